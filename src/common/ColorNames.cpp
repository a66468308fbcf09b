/*
 * Converts between TColor numbers and their names through one constant table, scanned in order in
 * both directions. Writing falls back to hex digits when no name matches, and reading falls back
 * to the integer parser of the settings storage. ColorToRGB works apart from the names: it
 * reorders the bytes of a plain colour and takes a system colour from a second table by its low
 * byte.
 */
#include "ColorNames.h"

#include <strings.h>

#include <cstdio>

#include "Errors.h"
#include "IniObjectStorage.h"

namespace {

struct TColorName {
    const char* Name;
    TColor Value;
};

// The 0xFF top byte marks a system colour, and ColorToRGB tests for it. Sys(15) is 0xFF00000F, a
// negative TColor.
constexpr int32_t Sys(int index) { return static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(index)); }

// Index 25 has no name here, so that colour is written as "$FF000019", though kSystemRGB holds a
// value for it.
constexpr TColorName kColors[] = {
    {"clBlack", 0x000000},    {"clMaroon", 0x000080},   {"clGreen", 0x008000},
    {"clOlive", 0x008080},    {"clNavy", 0x800000},     {"clPurple", 0x800080},
    {"clTeal", 0x808000},     {"clGray", 0x808080},     {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},      {"clLime", 0x00FF00},     {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},     {"clFuchsia", 0xFF00FF},  {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},    {"clMedGray", 0xA4A0A0},
    {"clScrollBar", Sys(0)},  {"clBackground", Sys(1)}, {"clActiveCaption", Sys(2)},
    {"clInactiveCaption", Sys(3)}, {"clMenu", Sys(4)},  {"clWindow", Sys(5)},
    {"clWindowFrame", Sys(6)}, {"clMenuText", Sys(7)},  {"clWindowText", Sys(8)},
    {"clCaptionText", Sys(9)}, {"clActiveBorder", Sys(10)}, {"clInactiveBorder", Sys(11)},
    {"clAppWorkSpace", Sys(12)}, {"clHighlight", Sys(13)}, {"clHighlightText", Sys(14)},
    {"clBtnFace", Sys(15)},   {"clBtnShadow", Sys(16)}, {"clGrayText", Sys(17)},
    {"clBtnText", Sys(18)},   {"clInactiveCaptionText", Sys(19)}, {"clBtnHighlight", Sys(20)},
    {"cl3DDkShadow", Sys(21)}, {"cl3DLight", Sys(22)},  {"clInfoText", Sys(23)},
    {"clInfoBk", Sys(24)},    {"clHotLight", Sys(26)},  {"clGradientActiveCaption", Sys(27)},
    {"clGradientInactiveCaption", Sys(28)}, {"clMenuHighlight", Sys(29)}, {"clMenuBar", Sys(30)},
    {"clNone", clNone},       {"clDefault", clDefault},
};

// Usual desktop values of the system colours, 0x00RRGGBB, by index.
constexpr uint32_t kSystemRGB[31] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0xB5B5B5, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

} // namespace

bool ColorToIdent(TColor c, std::string& name) {
    for (const auto& e : kColors)
        if (e.Value == c) {
            name = e.Name;
            return true;
        }
    return false;
}

std::string ColorToString(TColor c) {
    std::string name;
    if (ColorToIdent(c, name)) return name;
    char buf[16];
    // The cast lets system colours, which are negative, print as plain hex; 0x123456 gives
    // "$00123456".
    std::snprintf(buf, sizeof buf, "$%.8X", static_cast<uint32_t>(c));
    return buf;
}

bool TryStringToColor(std::string_view text, TColor& out) {
    for (const auto& e : kColors)
        if (text.size() == std::char_traits<char>::length(e.Name) &&
            strncasecmp(text.data(), e.Name, text.size()) == 0) {
            out = e.Value;
            return true;
        }
    return TryParseIniInteger(text, out);
}

TColor StringToColor(std::string_view text) {
    TColor c = 0;
    if (!TryStringToColor(text, c)) throw EConvertError("'" + std::string(text) + "' is not a valid colour");
    return c;
}

uint32_t ColorToRGB(TColor c) {
    auto u = static_cast<uint32_t>(c);
    if ((u & 0xFF000000u) == 0xFF000000u) {
        // Only the low byte selects the entry; an index of 31 or more gives black.
        uint32_t idx = u & 0xFFu;
        return idx < std::size(kSystemRGB) ? kSystemRGB[idx] : 0;
    }
    // Must come before the byte swap: the low three bytes of clDefault are zero, so it would turn
    // out black.
    if (c == clNone || c == clDefault) return 0xFFFFFF;
    // clNavy, 0x800000, becomes 0x000080; the top byte is dropped.
    return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}
