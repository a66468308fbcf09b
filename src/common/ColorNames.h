#pragma once
// Colours as the settings files keep them: a TColor number (0x00BBGGRR, or a system
// colour 0xFF0000nn) written as its name where it has one ("clTeal", "clBtnFace"), else
// as a number. The screens turn a TColor into RGB with ColorToRGB.
#include <cstdint>
#include <string>
#include <string_view>

using TColor = int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The colour's name, else "$" and eight hex digits, the form the older files carry.
std::string ColorToString(TColor c);
// A name (any letter case), a decimal number or "$"/"0x" hex. False on anything else.
bool TryStringToColor(std::string_view text, TColor& out);
// Raises EConvertError on a text that names no colour.
TColor StringToColor(std::string_view text);
// True and the name when the colour has one.
bool ColorToIdent(TColor c, std::string& name);

// 0x00RRGGBB for drawing: plain colours swap their bytes, system colours take the
// usual desktop values; clNone and clDefault give white.
uint32_t ColorToRGB(TColor c);
