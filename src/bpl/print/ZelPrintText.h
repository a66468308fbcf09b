#pragma once
// Text helpers of the print units: names and codes from the tables are compared trimmed
// of blanks and upper-cased in ASCII only (Windows-1252 letters stay as they are).
#include <string>
#include <string_view>

namespace printtext {

inline std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

inline std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace printtext
