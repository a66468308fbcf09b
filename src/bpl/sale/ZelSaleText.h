#pragma once
// Small helpers shared by the sale units: trimming business text and the operator's
// message box through the global state (the plain dialogs before it exists).
#include <string>
#include <string_view>

std::string SaleTrim(std::string_view s);
// The same text without a copy; inline, as the offers ask it of every line of a re-pricing.
inline std::string_view SaleTrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}
void SaleMessage(const std::string& Text, const std::string& Caption);
