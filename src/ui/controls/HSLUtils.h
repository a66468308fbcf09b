#pragma once
// Colours between RGB (0x00BBGGRR) and hue, saturation and lightness (0..1 each).
#include <cstdint>

void RGBToHSL(uint32_t rgb, float& h, float& s, float& l);
uint32_t HSLToRGB(float h, float s, float l);
// One channel (0..255) from a hue and the two intermediate values of HSLToRGB;
// a value outside 0..255 throws std::out_of_range.
int HueToRGB(float m1, float m2, float h);
inline float MaxFloat(float a, float b) { return a > b ? a : b; }
inline float MinFloat(float a, float b) { return a < b ? a : b; }
