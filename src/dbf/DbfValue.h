#pragma once
// Field descriptors and the text forms of dBASE III+ values, shared by the dataset, the
// record view handed to filters and indexes, and the expression layer.
//   C  space-padded text          N/F  right-aligned number, rounded half away from zero
//   D  "YYYYMMDD" or 8 blanks     L    'T'/'F' ('?' or blank: unset, reads false)
//   M  10-byte block number of the .dbt (blank: no memo)
// A blank N, F, D, L (or C) field is null; a number of asterisks (an overflow another
// engine stored) reads as 0. Writing a number too wide for its field raises EOverflow.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Currency.h"
#include "common/DateTime.h"

struct TDbfFieldDef {
    std::string Name;   // upper case, at most 10 characters
    char Type = 'C';    // C N F D L M
    int Width = 0;
    int Decimals = 0;
    int Offset = 0;     // from the start of the record (byte 0 is the delete flag)
};

namespace dbfvalue {

std::string_view TrimRight(std::string_view s);
std::string_view Trim(std::string_view s);
bool IsBlank(std::string_view raw);
// Blanks, zeros or a mix of them ("       0" as one writer stores an empty date).
bool IsEmptyDate(std::string_view raw);

// Reading the stored text. Unparseable numbers give false from the Try forms.
bool TryParseCurrency(std::string_view raw, Currency& out);   // blank/asterisks: 0
bool TryParseDouble(std::string_view raw, double& out);       // blank/asterisks: 0
bool ParseLogical(std::string_view raw);                      // T t Y y: true

// Number text for a field of width/decimals, right-aligned into dst (width bytes).
// False when the text is wider than the field (dst untouched).
bool FormatCurrency(Currency v, int width, int decimals, char* dst);
bool FormatDouble(double v, int width, int decimals, char* dst);   // NaN/inf: false
bool FormatInteger(int64_t v, int width, int decimals, char* dst);

// Rounds the decimal text of a number ("-1.005") to n decimals, halves away from zero;
// never returns "-0".
std::string RoundDecimalText(std::string_view text, int decimals);
// The shortest decimal text of a double that reads back as the same value.
std::string ShortestText(double v);

} // namespace dbfvalue
