#pragma once
// Business text is single-byte Windows-1252 ("ANSI"), as the DBF files, the settings
// tables and the server lines carry it. Screens and logs convert at their edge.
#include <string>
#include <string_view>

// The field separator of the store-server line format and of Fetch.
inline constexpr char kFieldSep = '\xA6';
inline constexpr std::string_view kFieldSepStr = "\xA6";

// Windows-1252 to UTF-8. The five bytes that Windows-1252 leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) become the C1 control characters of the same value, so
// every byte survives a round trip.
std::string Cp1252ToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252. Characters with no Windows-1252 byte become '?'; malformed
// UTF-8 raises EConvertError.
std::string Utf8ToCp1252(std::string_view utf8);
// Same, but reports instead of replacing: false when a character has no byte.
bool TryUtf8ToCp1252(std::string_view utf8, std::string& out);

// Code page 437 (the OEM tables) to and from Windows-1252. A character with no
// counterpart keeps its byte when that byte reads back as the same character (the box
// drawing bytes); otherwise it is written as the other xBase stations write it: an
// accented letter as its base letter, a few signs as their nearest plain sign ("¦" as
// "|", quotes as '"'), the rest as '?'.
std::string Oem437ToCp1252(std::string_view oem);
std::string Cp1252ToOem437(std::string_view ansi);
char Oem437ToCp1252Char(char c);
char Cp1252ToOem437Char(char c);
