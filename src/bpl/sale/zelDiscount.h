#pragma once
// The store's ten discount keys: named percentage discounts on set-up rows of the running
// totals, offered on certain weekdays to clerks holding the matching discount right.
#include <memory>
#include <string>
#include <vector>

#include "bpl/settings/ZelSetupList.h"

#include "common/Currency.h"
#include "common/DateTime.h"

class TPosDiscount {
public:
    static constexpr const char* kUnit = "Source/Client/PosBPL/dbf/zelDiscount";
    static constexpr int kEveryDay = 127;
    // 189, 289, 389, 489, 589 for keys 1..5, then 789 .. 1189 (689 is not used).
    static int RowNumber(int N);
    // The bit of a weekday in the mask: Sunday 64 .. Saturday 1 (DayOfWeek 1 = Sunday).
    static int DayBit(int DayOfWeek) { return 1 << (7 - DayOfWeek); }

    explicit TPosDiscount(int N);

    int Number() const { return FNumber; }
    const std::string& Name() const { return FName; }
    int Days() const { return FDays; }
    Currency Rate() const { return FRate; }
    // 0 the last item sold, 1 all items up to the current one, 2 all items and the rest of the sale.
    int Apply() const { return FApply; }
    bool IgnoreItem() const { return FIgnoreItem; }
    Currency Limit() const { return FLimit; }
    bool PrintTotal() const { return FPrintTotal; }
    bool Updating() const { return FUpdating; }
    // Whether the mask holds the weekday of Day.
    bool ValidOn(TDateTime Day) const { return (FDays & DayBit(DayOfWeek(Day))) != 0; }

    void SetName(const std::string& Value);
    void SetDays(int Value);
    void SetRate(Currency Value);
    void SetApply(int Value);
    void SetIgnoreItem(bool Value);
    void SetLimit(Currency Value);
    void SetPrintTotal(bool Value);
    void SetUpdating(bool Value);

    void Load();
    void Save();

private:
    void Locate(bool Saving);

    int FNumber;
    std::string FName;
    int FDays = 0;
    Currency FRate, FLimit;
    int FApply = 0;
    bool FIgnoreItem = false, FPrintTotal = false, FUpdating = false;
};

class TPosDiscounts : public TSetupList<TPosDiscount, 10> {
public:
    TPosDiscounts() : TSetupList("discount key out of range") {}
};

// Made when the program starts and freed when it ends; keys load on first use.
extern TPosDiscounts* DiscountKeys;
