#pragma once
// The toolbox every unit uses: cash and currency rounding, money and percent text, small
// text helpers, file and system helpers. Plain routines; the only state is
// CashRoundingMode and FetchSeparator.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Currency.h"
#include "DateTime.h"

// The cash-rounding step of CashRound: 0 = 0.05, 1 = 0.10, 2 = 0.50, 3 = 1.00. Set by
// the global state from Options:"Cash Payment Rounding"; any other value makes CashRound
// raise.
extern int CashRoundingMode;
// The field separator of Fetch and FetchUpper: the byte 0xA6 of the server line format.
extern char FetchSeparator;

// ---- Rounding and money text. Exact on the fixed-point value; halves away from zero.

// Rounded by CashRoundingMode; EZelGeneralError "CashRound error" for an unknown mode.
Currency CashRound(Currency value);
// Rounded to places decimals (places >= 4 leaves the value as it is; negative places
// round to tens, hundreds ...).
Currency RoundCurrency(Currency value, int places);
Currency RoundToWhole(Currency value);
Currency RoundTo05(Currency value);
Currency RoundTo50(Currency value);
Currency SumCurrency(std::span<const Currency> values);
Currency SumCurrency(std::initializer_list<Currency> values);
// "%0.2f" of the absolute value, the currency symbol in front with withSymbol, then "-"
// in front of all when the value is below zero (-0.0001 gives "-$0.00").
std::string MoneyToStr(bool withSymbol, Currency value);
// "%0.1f" of the percentage, "%" appended with withSign.
std::string PercentToStr(bool withSign, Currency value);

// ---- Text helpers (Windows-1252 bytes).

// True when no byte is above code 32.
bool IsBlank(std::string_view text);
// Pads to width with ch on the left (right); never cuts.
std::string PadLeft(std::string_view text, int width, char ch = ' ');
std::string PadRight(std::string_view text, int width, char ch = ' ');
// The part before (after) the first occurrence of sub; empty when sub is absent.
std::string TextBefore(std::string_view text, std::string_view sub);
std::string TextAfter(std::string_view text, std::string_view sub);
// Cuts the first field off line at FetchSeparator into token; without a separator the
// whole line is the token and the line becomes empty.
void Fetch(std::string& line, std::string& token);
// Fetch, then the token trimmed of blanks and control characters and upper-cased.
void FetchUpper(std::string& line, std::string& token);
// Index of the first entry equal to text without regard to ASCII case; -1 when none.
int IndexOfText(std::string_view text, std::span<const std::string> list);
int IndexOfText(std::string_view text, std::initializer_list<std::string_view> list);
// Index of the first entry that is that same object; -1 when none.
template <class T>
int IndexOfObject(const T* object, std::span<T* const> list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == object) return static_cast<int>(i);
    return -1;
}
std::string ConcatStrings(std::span<const std::string> list);
std::string ConcatStrings(std::initializer_list<std::string_view> list);
void ClearStrings(std::initializer_list<std::string*> vars);
// The text as date and time ("dd/mm/yyyy[ hh:nn[:ss]]" or a time alone); when it is
// none, the text without its "." read as a time of day; else 0.
TDateTime StrToDateTimeSafe(std::string_view text);

// ---- File and system helpers.

// Copies source over target; false on any failure, never raises. The target is written
// under a temporary name and renamed, so a failed copy never leaves half a file.
bool FileCopy(const std::string& source, const std::string& target);
// The file's last-write time in local time; the current date and time when the file
// cannot be found.
TDateTime FileModifiedTime(const std::string& path);
// True when the target is missing; false when the source is missing or both paths are
// the same text; else whether the source was written later than the target.
bool SourceIsNewer(const std::string& source, const std::string& target);
// A new empty file "zel*.tmp" in the system's temporary folder; EPosError with the
// system's reason when it cannot be made.
std::string MakeTempFileName();
// The program version "MM.mm.rr" or, with the build, "MM.mm.rr bbbb".
std::string GetAppVersion(bool withBuild);
std::string FormatAppVersion(int major, int minor, int release, int build, bool withBuild);
// Names the calling thread for a debugger (cut to the 15 bytes Linux keeps); never fails.
void SetThreadName(std::string_view name) noexcept;
