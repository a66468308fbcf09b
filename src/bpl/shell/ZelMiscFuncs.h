#pragma once
// Helpers of the business layer that carry no business rule of their own: the
// re-entrancy guard of the busiest screen actions, field values as display text, the
// statistics adder of the shift and clerk reports, fixed-width text and folder creation
// with a visible failure. The field splitter TAwkParser lives in common/MiniAwk.h, Fetch,
// FetchUpper and SetThreadName in common/MiscFuncs.h, SecondAppLock in ZelAppLock.h.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Currency.h"
#include "common/MiniAwk.h"

class TDbfField;

// Keeps a guarded action from running twice at once (main thread only). The pattern:
//   if (Section.IsLocked(name)) return;  Section.Enter(name);  try { ... } Leave(name).
// Enter waits, pumping the main thread's work, while the section is held, so an action
// must never enter a section it already holds.
class TLockSection {
public:
    bool IsLocked(const std::string& Name) const;
    void Enter(const std::string& Name);
    void Leave(const std::string& Name);
    int Count() const { return FCount; }

private:
    int FCount = 0;
};

// A date field in the short date format, a date-time field as date, a blank and the
// time; any other field as its text. A blank date is an empty text.
// (Making a folder with its message is TPosGlobals::MakeDirectory.)
std::string FieldToText(const TDbfField& Field);

// One element of the statistics of the shift and clerk reports.
struct TStatInfo {
    int32_t Count = 0;
    std::array<Currency, 14> A{};          // A1..A14 at [0..13]
    std::array<Currency, 6> Amounts{};     // cards 1 to 6
    std::array<Currency, 10> Custom{};     // custom tenders 1 to 10
};
// Adds Source's count and every amount to Target: a summary of several drawers keeps
// their vouchers, cash out and debtor payments too.
void AddStatInfo(TStatInfo& Target, const TStatInfo& Source);

// Blanks appended up to Width, then cut to Width.
std::string FixWidth(std::string_view Text, int Width);
