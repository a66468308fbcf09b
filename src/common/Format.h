#pragma once
// Delphi-style Format for the report and receipt layouts:
//   "%" ["-"] [width | "*"] ["." (precision | "*")] type
// with the types d (integer; precision = minimum digits), u, x (upper-case hex),
// f (fixed, default 2 decimals), n (as f with thousands separators), m (money with the
// currency symbol and thousands separators, default CurrencyDecimals), s (text or a
// character; precision cuts), g (general: the shortest text, no trailing zeros) and "%%". Width pads with blanks on the left, or on the
// right with "-"; nothing is ever cut by the width.
//
// Money (Currency) is formatted from its fixed-point value and rounded half away from
// zero exactly like RoundCurrency; floating values are rounded the same way on their
// shortest decimal text, so 2.675 gives 2.68 whether it came as Currency or as double.
// A type that does not fit its argument, or a missing argument, raises EConvertError.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Currency.h"

// The number formats of the program (locale 3081).
struct TFormatSettings {
    std::string CurrencyString = "$";
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    int CurrencyDecimals = 2;
};
extern TFormatSettings FormatSettings;

class TFormatArg {
public:
    enum class TKind { Int, Money, Float, Text };

    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    TFormatArg(T v) : FKind(TKind::Int), FInt(static_cast<int64_t>(v)) {}
    TFormatArg(Currency v) : FKind(TKind::Money), FMoney(v) {}
    TFormatArg(double v) : FKind(TKind::Float), FFloat(v) {}
    TFormatArg(char c) : FKind(TKind::Text), FText(&FChar, 1), FChar(c) {}
    TFormatArg(const char* s) : FKind(TKind::Text), FText(s ? s : "") {}
    TFormatArg(std::string_view s) : FKind(TKind::Text), FText(s) {}
    TFormatArg(const std::string& s) : FKind(TKind::Text), FText(s) {}

    TFormatArg(const TFormatArg& o) : FKind(o.FKind), FInt(o.FInt), FMoney(o.FMoney), FFloat(o.FFloat), FText(o.FText), FChar(o.FChar) {
        if (o.FText.data() == &o.FChar) FText = std::string_view(&FChar, 1);
    }
    TFormatArg& operator=(const TFormatArg&) = delete;

    TKind Kind() const { return FKind; }
    int64_t Int() const { return FInt; }
    Currency Money() const { return FMoney; }
    double Float() const { return FFloat; }
    std::string_view Text() const { return FText; }

private:
    TKind FKind;
    int64_t FInt = 0;
    Currency FMoney;
    double FFloat = 0.0;
    std::string_view FText;
    char FChar = 0;
};

std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args);

// Fixed-point text of a money value: "-" for negatives (never "-0.00"), the given
// decimals (0..18), rounded half away from zero; with thousands separators on request.
std::string FormatFixed(Currency value, int decimals, bool thousands = false);
