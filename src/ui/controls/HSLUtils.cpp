/*
 * Converts packed colours to hue, saturation and lightness and back in float arithmetic, with red
 * in the lowest byte. RGBToHSL picks the hue sector from the largest channel. HSLToRGB derives two
 * bounds from lightness and saturation and has HueToRGB interpolate between them once per channel,
 * a third of a turn apart.
 */
#include "ui/controls/HSLUtils.h"

#include <cmath>
#include <stdexcept>

namespace {

// Nearest integer, halves to even (the default rounding mode).
int Round(float v) { return int(std::nearbyint(v)); }

} // namespace

void RGBToHSL(uint32_t rgb, float& h, float& s, float& l) {
    const float r = float(rgb & 0xFF) / 255.0f;
    const float g = float((rgb >> 8) & 0xFF) / 255.0f;
    const float b = float((rgb >> 16) & 0xFF) / 255.0f;
    const float mx = MaxFloat(MaxFloat(r, g), b);
    const float mn = MinFloat(MinFloat(r, g), b);
    l = (mx + mn) / 2.0f;
    // A grey has no hue, and returning here keeps d from being a zero divisor below.
    if (mx == mn) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    const float d = mx - mn;
    s = l < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    // Pure blue (r 0, g 0, b 1) takes the last branch: 0 / 1 + 4 = 4, then 4 / 6 gives about
    // 0.667.
    if (mx == r) h = (g - b) / d;
    else if (mx == g) h = (b - r) / d + 2.0f;
    else h = (r - g) / d + 4.0f;
    h /= 6.0f;
    if (h < 0.0f) h += 1.0f;
}

int HueToRGB(float m1, float m2, float h) {
    if (h < 0.0f) h += 1.0f;
    else if (h > 1.0f) h -= 1.0f;
    float v;
    if (6.0f * h < 1.0f) v = m1 + (m2 - m1) * h * 6.0f;
    else if (2.0f * h < 1.0f) v = m2;
    else if (3.0f * h < 2.0f) v = m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
    else v = m1;
    const int c = Round(v * 255.0f);
    if (c < 0 || c > 255) throw std::out_of_range("colour channel out of range");
    return c;
}

uint32_t HSLToRGB(float h, float s, float l) {
    if (s == 0.0f) {
        const int c = Round(l * 255.0f);
        if (c < 0 || c > 255) throw std::out_of_range("colour channel out of range");
        return uint32_t(c) | (uint32_t(c) << 8) | (uint32_t(c) << 16);
    }
    const float q = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const int r = HueToRGB(p, q, h + 1.0f / 3.0f);
    const int g = HueToRGB(p, q, h);
    const int b = HueToRGB(p, q, h - 1.0f / 3.0f);
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
