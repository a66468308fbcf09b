#pragma once

#include <string>

#include "common/Currency.h"

// Values the tests write the same way everywhere. One definition each, so that test files
// compiled together (the unity build) share it.

// An amount as a test writes it: C("12.50").
inline Currency C(const char* text) { return Currency::Parse(text); }

// The field separator of the link's lines and the server's requests.
inline const std::string S = "\xA6";
