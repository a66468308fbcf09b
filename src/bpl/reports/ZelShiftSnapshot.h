#pragma once
// The shift snapshot: the last hour of every terminal's trading in quarter hours, the open
// sales and the shift's item sales and cost; and the month of cash and card takings of the
// store and of one clerk. The snapshot form shows what these gather.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bpl/shell/ZelMiscFuncs.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TDbfRecord;

// The quarter of the last hour a moment falls in: 1 the oldest to 4 the latest; 0 at or
// before Now - 1 hour and after Now.
int QuarterOfHour(TDateTime Now, TDateTime When);
// The same for a suspended line of day Date ("yyyymmdd") and time Time (hhnn): placed by
// minutes since midnight, so that 13:20 at 14:05 is the oldest quarter.
int QuarterOfLine(TDateTime Now, const std::string& Date, int Time);

class TShiftSnapshot {
public:
    // Element 0 holds what lies outside the hour; 1 to 4 the quarters. After LoadLastHour
    // element 1 is the whole hour; Quarters keeps the four as they were.
    std::vector<TStatInfo> Data;
    std::array<Currency, 4> Quarters{};
    Currency HourItemCost, OpenValue, OpenCost;
    // The shift's item sales and cost from the running totals (2/02, 2/35); false: missing.
    bool HaveShiftSales = false, HaveShiftCost = false;
    Currency ShiftSales, ShiftCost;

    void LoadLastHour();
    // The element of the current POSHEAD record; the items of a sale in the hour add to
    // the hour's item cost.
    size_t QuarterIndex(std::vector<std::string>& Names, const TDbfRecord& Record);
    void LoadOpenSales();

private:
    void LoadShiftTotals();
    Currency LookupItemCost(const std::string& Code);
    Currency SaleItemCost(const std::string& Number);
    TDateTime FNow;
};

// One day of the month chart.
struct TTenderDay {
    Currency StoreCash, StoreCard, ClerkCash, ClerkCard;
};

// Cash and card takings per day of one month, of the store and of one clerk.
class TClerkTender {
public:
    TDateTime First, Last;            // the month shown
    std::vector<TTenderDay> Days;     // day d at d - 1

    void ShowMonth(TDateTime Day);
    void PrevMonth() { ShowMonth(TDateTime(First.Value - 1)); }
    void NextMonth() { ShowMonth(TDateTime(Last.Value + 1)); }
    // Every record of the month, all types and terminals; Clerk is compared trimmed.
    // Progress gets 40 once the journal is open, then 40 + 2 x the day read.
    void Load(const std::string& Clerk, const std::function<void(int)>& Progress = {});
};
