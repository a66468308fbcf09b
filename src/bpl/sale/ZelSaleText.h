#pragma once
// Small helpers shared by the sale units: trimming business text and the operator's
// message box through the global state (the plain dialogs before it exists).
#include <string>
#include <string_view>

std::string SaleTrim(std::string_view s);
// The same text without a copy.
std::string_view SaleTrimView(std::string_view s);
void SaleMessage(const std::string& Text, const std::string& Caption);
