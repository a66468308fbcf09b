#pragma once

#include <string>

#include "common/DateTime.h"

// The rules a printed report draws: across the page, and over a column's total.
inline const std::string Rule(40, '-');
inline const std::string SubRule = "                          --------------";

// A day of the reports' month.
inline TDateTime Dec(int Day) { return EncodeDate(2026, 12, Day); }
