/*
 * Keeps a discount key's fields in step with its set-up row. Constructing a key loads the row; a
 * setter changes one field and then writes the whole row through Locate, which serves both
 * directions. Setting Updating to true holds back reading and writing, so a run of setters ends in
 * one save when it goes back to false.
 */
#include "bpl/sale/zelDiscount.h"

#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelTypes.h"
#include "dbf/DbfTable.h"

namespace {
std::unique_ptr<TPosDiscounts> gDiscountKeys = std::make_unique<TPosDiscounts>();
}
// Must stay below its owner, because variables in one file are initialised in order of definition.
TPosDiscounts* DiscountKeys = gDiscountKeys.get();

int TPosDiscount::RowNumber(int N) {
    ZelAssert(N > 0 && N <= TPosDiscounts::kCount, "discount key out of range", kUnit);
    return N <= 5 ? N * 100 + 89 : N * 100 + 189;
}

TPosDiscount::TPosDiscount(int N) : FNumber(RowNumber(N)) { Load(); }

void TPosDiscount::Locate(bool Saving) {
    // Load is held back as well as Save, so a reload cannot overwrite fields changed during a
    // batch.
    if (FUpdating) return;
    TTrSumRows rows(kUnit);
    // A key with no row gets one even on loading, starting with all seven weekday bits (64 + 32 +
    // ... + 1 = 127) and apply mode 2.
    rows.FindOrAppendRow("3", std::to_string(FNumber), {{"GLACCT1", "127"}, {"GLACCT2", "2"}});
    if (!Saving) {
        TDbfTable& t = rows.Table();
        FName = t.FieldByName("DESCRIP").AsString();
        FDays = SetupStrToInt(t.FieldByName("GLACCT1").AsString(), 0);
        FRate = SetupStrToCurr(t.FieldByName("QLY").AsString());
        FApply = SetupStrToInt(t.FieldByName("GLACCT2").AsString(), 0);
        FIgnoreItem = SetupStrToBool(t.FieldByName("P1").AsString());
        FLimit = SetupStrToCurr(t.FieldByName("P2").AsString());
        FPrintTotal = SetupStrToBool(t.FieldByName("P3").AsString());
        return;
    }
    rows.SaveRow([this](TDbfTable& t) {
        t.FieldByName("NUMBR").SetAsString(PadNumbr(std::to_string(FNumber)));
        t.FieldByName("DESCRIP").SetAsString(FName);
        t.FieldByName("GLACCT1").SetAsString(std::to_string(FDays));
        t.FieldByName("QLY").SetAsString(SetupCurrToStr(FRate));
        t.FieldByName("GLACCT2").SetAsString(std::to_string(FApply));
        t.FieldByName("P1").SetAsString(SetupBoolToStr(FIgnoreItem));
        t.FieldByName("P2").SetAsString(SetupCurrToStr(FLimit));
        t.FieldByName("P3").SetAsString(SetupBoolToStr(FPrintTotal));
    });
}

void TPosDiscount::Load() { Locate(false); }
void TPosDiscount::Save() { Locate(true); }

void TPosDiscount::SetName(const std::string& Value) { FName = Value; Save(); }
void TPosDiscount::SetDays(int Value) { FDays = Value; Save(); }
void TPosDiscount::SetRate(Currency Value) { FRate = Value; Save(); }
void TPosDiscount::SetApply(int Value) { FApply = Value; Save(); }
void TPosDiscount::SetIgnoreItem(bool Value) { FIgnoreItem = Value; Save(); }
void TPosDiscount::SetLimit(Currency Value) { FLimit = Value; Save(); }
void TPosDiscount::SetPrintTotal(bool Value) { FPrintTotal = Value; Save(); }
void TPosDiscount::SetUpdating(bool Value) {
    // The flag changes before Save, since Locate returns without writing while it is set.
    FUpdating = Value;
    if (!Value) Save();
}

