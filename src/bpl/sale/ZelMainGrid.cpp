// The sale grid kept in step with CurrentSale, the running totals, row edits and line
// deletion of the sale controller.
#include <string>

#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelMainUtil.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelPricingPass.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"

namespace {

// Columns written by a line: number, seat, code, description, quantity, price, discount, total.
constexpr int kGridCols = 8;
constexpr int kSidExplainDelete = 92;
constexpr int kRightDeleteBeforeSuspend = 10;
constexpr int kRightDeleteAfterSuspend = 11;

using mainutil::Sale;

// With no clerk signed on this is false, so a deletion then falls back on the manager password.
bool ClerkHas(int Right) { return Clerk && Clerk->HasRight(Right); }

// A copy of the line for the kitchen's void docket.
TSellItem& CopyToKitchenVoid(const TSellItem& Line) {
    ZelAssert(KitchenVoidSale != nullptr, "KitchenVoidSale is not made", TPosMain::kUnit);
    // Asking for the item one past the count adds a new line at the end. The caller gets the copy
    // by reference and zeroes its QTY or KPQTY, leaving the line in the sale as it was.
    TSellItem& copy = KitchenVoidSale->Items(KitchenVoidSale->ItemCount() + 1);
    copy.Assign(&Line);
    return copy;
}

} // namespace

// A row past the last sale line is blanked, number included; the row of a sale line is written by
// the line itself.
void TPosMain::DrawRow(int Row) {
    Require(SellGrid != nullptr, "SellGrid");
    TSell& sale = Sale();
    if (Row > sale.ItemCount()) {
        for (int c = 0; c < kGridCols; ++c) SellGrid->SetCell(c, Row, std::string());
        return;
    }
    sale.Line(Row).ShowInGrid();
    // The last line sitting in the grid's last row means the entry row was just used, so a fresh
    // one is added. With 3 lines and 4 rows the grid grows to 5 and row 4 is drawn blank; that
    // inner call ends there, since row 4 is past the item count.
    if (Row == sale.ItemCount() && SellGrid->RowCount() == Row + 1) {
        SellGrid->SetRowCount(Row + 2);
        DrawRow(Row + 1);
        CheckItemCount();
        sale.SetLastChange(TClock::Now());
    }
}

void TPosMain::RefreshGrid() {
    Require(SellGrid != nullptr, "SellGrid");
    SellGrid->BeginUpdate();
    try {
        // One heading row, the sale lines and one entry row. The cursor is pulled back inside the
        // new size before anything is drawn, and only the entry row is drawn here, not the lines.
        SellGrid->SetRowCount(Sale().ItemCount() + 2);
        if (SellGrid->Row() > SellGrid->RowCount() - 1) SellGrid->SetRow(SellGrid->RowCount() - 1);
        DrawRow(SellGrid->RowCount() - 1);
        CheckItemCount();
        RecalcTotals();
    } catch (...) {
        // BeginUpdate must be matched on the failing path too, as CheckItemCount and RecalcTotals
        // can both throw.
        SellGrid->EndUpdate();
        throw;
    }
    SellGrid->EndUpdate();
}

void TPosMain::ClearEntryRow() {
    Require(SellGrid != nullptr, "SellGrid");
    TSell& sale = Sale();
    // The entry row is the last row. A sale line that already sits there, left by a sale that was
    // not completed, is removed before the row is blanked.
    int entry = SellGrid->RowCount() - 1;
    if (entry < 1) return;
    while (sale.ItemCount() >= entry) sale.DeleteItem(entry);
    DrawRow(entry);
    // DrawRow blanked the number cell as well, so the row number is written back after it.
    SellGrid->SetCell(0, entry, std::to_string(entry));
}

void TPosMain::CheckItemCount() {
    Require(SellGrid != nullptr, "SellGrid");
    int items = Sale().ItemCount();
    // The rule the grid code rests on: 3 lines need 5 rows. Row numbers serve directly as line
    // numbers, so going on with a mismatch would edit or delete the wrong line.
    if (SellGrid->RowCount() != items + 2)
        throw EZelGeneralError(Format("Internal failure - items count: %d/%d", {items, SellGrid->RowCount() - 2}));
}

void TPosMain::GotoNextLine() {
    Require(SellGrid != nullptr, "SellGrid");
    int row = SellGrid->Row();
    if (row == 0) throw EZelGeneralError("TPosMain.GotoNextLine");
    // If a line was just sold into the last row, this draw adds the next entry row, which must
    // exist before the cursor can move to it.
    if (row == SellGrid->RowCount() - 1) DrawRow(row);
    // A touch screen jumps straight to the entry row; with a keyboard the cursor steps down one
    // row and stops at the last. Without a Store the till counts as a touch screen.
    bool touch = Store ? Store->GetTouchScreen() : true;
    if (touch)
        SellGrid->SetRow(SellGrid->RowCount() - 1);
    else if (SellGrid->Row() < SellGrid->RowCount() - 1)
        SellGrid->SetRow(SellGrid->Row() + 1);
    SellGrid->SetCol(2);
    RecalcTotals();
}

void TPosMain::FocusGrid(bool ToLastRow) {
    if (!SellGrid) return;
    SellGrid->SetFocus();
    if (ToLastRow) {
        SellGrid->SetRow(SellGrid->RowCount() - 1);
        SellGrid->SetCol(2);
    }
}

void TPosMain::RecalcTotals() {
    Require(SellGrid != nullptr, "SellGrid");
    // Totals are refused while a sale is loading, when the lines may still be incomplete.
    Require(!FLoading, "FLoading");
    ZelAssert(PosGlobals != nullptr && SaleMoney != nullptr, "the global state is not made", kUnit);
    TPosGlobals& g = *PosGlobals;
    TSell& sale = Sale();
    // The totals are cleared first because the sum is added to CalcTotal further down; without
    // this every recalculation would pile onto the last one.
    SaleMoney->ClearTotals();
    g.GrossSale = Currency();
    g.NumItems = Currency();
    g.VouchBuy = Currency();
    g.SetSurchAmt(Currency());
    if (sale.ItemCount() > 0) SellGrid->ShowChangePanel(false, std::string());
    // The customer, settings, decimals and date read once; the sale counts again only the
    // lines handed out since its last count (all of them when any of those changed).
    const TSalePricingPass pass;
    const int decimals = MoneySettings().DollarDecimals;
    const TSell::TSaleSums& sums = sale.SumsForTotals(pass.Generation(), decimals);
    g.NumItems = Currency::FromRaw(sums.Count);
    g.GrossSale = Currency::FromRaw(sums.Gross);
    g.VouchBuy = Currency::FromRaw(sums.Vouchers);
    SaleMoney->AddToCalcTotal(Currency::FromRaw(sums.Total), decimals);
    g.SetSurchAmt(Currency::FromRaw(sums.Surcharge));
    // The total due stays the whole sale, while the label shows what is left to pay: with a total
    // of 50.00 and 20.00 part paid, TotalDue is 50.00 and the label reads 30.00.
    SaleMoney->SetTotalDue(SaleMoney->CalcTotal());
    SellGrid->SetTotalText(MoneyToStr(true, SaleMoney->CalcTotal() - SaleMoney->PartPaid()));
    SaleMoney->CalcDiscountRatio();
    SellGrid->SetItemCountText(Format("%.0f", {Currency::FromRaw(sums.MainItems)}));
}

// Handles a change in the code cell: a new code is sold, an unchanged one is ignored, and an
// emptied one removes the line. DeleteOneLine relies on that last case.
void TPosMain::RowEdited(int Row) {
    Require(SellGrid != nullptr, "SellGrid");
    if (Row > kMaxLines) {
        SetStatusMsg(TStatMsg::ms500Limit);
        ClearEntryRow();
        return;
    }
    TSell& sale = Sale();
    std::string code = SaleTrim(SellGrid->Cell(2, Row));
    // Without this test, leaving a sold row with its code untouched would try to sell the item
    // again.
    if (Row >= 1 && Row <= sale.ItemCount() && SaleTrim(sale.Line(Row).CODE) == code) return;
    if (!code.empty()) {
        // SelectMenuItem sets the menu number and calls SellCurrentRow directly, so a code
        // arriving here did not come from a button and must not carry the number of an earlier
        // one.
        FMenuNumber.clear();
        SellCurrentRow();
        return;
    }
    int last = SellGrid->RowCount() - 1;
    if (Row >= 1 && Row < last && Row <= sale.ItemCount()) {
        // The rows below move up one and the number column is rewritten instead of copied.
        // Deleting row 2 of 4 lines copies rows 3 to 5 onto 2 to 4; the grid then shrinks from 6
        // rows to 5, which fits the 3 lines left.
        for (int r = Row; r < last; ++r) {
            for (int c = 1; c < kGridCols; ++c) SellGrid->SetCell(c, r, SellGrid->Cell(c, r + 1));
            SellGrid->SetCell(0, r, std::to_string(r));
        }
        sale.DeleteAndSave(Row);
        SellGrid->SetRowCount(last);
    }
    ClearEntryRow();
    CheckItemCount();
}

void TPosMain::DeleteOneLine(int Row, bool& CountDownGiven) {
    TSellItem& line = Sale().Line(Row);
    // the line gives back what the count-down granted it, nothing for a line it never counted
    if (!line.CountedDown.IsZero()) {
        GiveBackCountDown(line);
        CountDownGiven = true;
    }
    // A negative quantity puts stock back; for a refund line, whose QTY is below zero, the same
    // call takes it off again. Stock and void both read the line, so they must come before
    // RowEdited deletes it.
    if (Links.UpdatePluSubOnHand) Links.UpdatePluSubOnHand(line, -line.QTY);
    if (Links.VoidItem)
        Links.VoidItem(line);
    else if (Calc)
        Calc->VoidItem(line);
    // The empty code cell is what makes RowEdited take its delete branch.
    SellGrid->SetCell(2, Row, std::string());
    RowEdited(Row);
}

void TPosMain::DeleteItem(int Row, bool Ask, bool SkipRights) {
    Require(bool(OnCountDown), "OnCountDown");
    Require(bool(OnManagerPassword), "OnManagerPassword");
    Require(bool(OnClerkPassword), "OnClerkPassword");
    Require(SellGrid != nullptr, "SellGrid");
    TSell& sale = Sale();
    if (Row < 1 || Row > sale.ItemCount()) return;
    ZelAssert(PosGlobals != nullptr, "the global state is not made", kUnit);
    TPosGlobals& g = *PosGlobals;
    auto refused = [&] {
        SetStatusMsg(TStatMsg::msNotPermit);
        g.BadBeep();
    };
    if (!SkipRights) {
        // A resumed line asks for more: a clerk with the right still has to enter the clerk
        // password, and one without it needs the manager password. For a line not yet parked the
        // right alone is enough.
        if (sale.Line(Row).Resumed) {
            if (ClerkHas(kRightDeleteAfterSuspend)) {
                if (!OnClerkPassword(TPermArray{})) return;
            } else if (!OnManagerPassword(TPermArray{})) {
                refused();
                return;
            }
        } else if (!ClerkHas(kRightDeleteBeforeSuspend) && !OnManagerPassword(TPermArray{})) {
            refused();
            return;
        }
    }
    if (Ask) {
        // With this setting on, OnExplainDelete replaces the yes/no question, and a false answer
        // from it keeps the line.
        if (Ini && Ini->ReadBoolSetting(kSidExplainDelete)) {
            if (OnExplainDelete && !OnExplainDelete(Row)) return;
        } else if (!g.MessageYesNo("Delete item: " + SellGrid->Cell(3, Row) + "?", "Delete Item")) {
            return;
        }
    }
    if (Config().Debug.KpNumbers) g.BugTrack("delete item " + sale.Line(Row).DESC);

    bool countDown = false;
    if (sale.Line(Row).IsMainLine()) {
        // Read before the loop, because the first pass deletes the line it describes.
        bool pizzaFirst = sale.Line(Row).IsPizzaPart();
        for (;;) {
            TSellItem& line = sale.Line(Row);
            if (line.Resumed) CopyToKitchenVoid(line).QTY = Currency();
            DeleteOneLine(Row, countDown);
            if (IsBlank(SellGrid->Cell(2, Row)) || Row > sale.ItemCount()) break;
            TSellItem& next = sale.Line(Row);
            // Starting on a pizza part, only further pizza parts go; otherwise both sub-lines and
            // pizza parts go, up to the next ordinary main line.
            bool more = pizzaFirst ? next.IsPizzaPart() : (!next.IsMainLine() || next.IsPizzaPart());
            if (!more) break;
        }
    } else {
        // A sub-line is deleted alone, but the kitchen needs its whole group, so the search walks
        // up to the main line that heads it.
        int first = Row;
        while (first > 1 && !sale.Line(first).IsMainLine()) --first;
        // Worked out afresh on each call, since the deletions in between shorten the group.
        auto groupEnd = [&] {
            int end = first;
            while (end + 1 <= sale.ItemCount() && !sale.Line(end + 1).IsMainLine()) ++end;
            return end;
        };
        bool resumed = sale.Line(Row).Resumed;
        if (resumed)
            for (int j = first, end = groupEnd(); j <= end; ++j) CopyToKitchenVoid(sale.Line(j)).QTY = Currency();
        // Lines of kind 2 directly after a line of kind 1 go with it. The kind is read now because
        // the line is gone once DeleteOneLine returns.
        bool package = sale.Line(Row).LineKind() == 1;
        DeleteOneLine(Row, countDown);
        if (package)
            while (Row <= sale.ItemCount() && sale.Line(Row).LineKind() == 2) DeleteOneLine(Row, countDown);
        if (resumed)
            for (int j = first, end = groupEnd(); j <= end; ++j) CopyToKitchenVoid(sale.Line(j)).KPQTY = Currency();
    }
    SellGrid->SetRow(SellGrid->RowCount() - 1);
    // Offers are applied again before the totals, as the lines that are left may no longer earn
    // the same ones.
    if (Offers) Offers->ApplyToSale();
    RecalcTotals();
    if (countDown) OnCountDown();
}

void TPosMain::SetExportSale(bool Value) {
    // The flag is set before the lines are marked changed and redrawn, so that they are worked out
    // under the new mode.
    FExportSale = Value;
    TSell& sale = Sale();
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        TSellItem& line = sale.Line(i);
        line.Changed();
        line.ShowInGrid();
    }
    RecalcTotals();
    // Only an OK status is set again; any other message stays on the screen.
    if (FStatus == TStatMsg::msOK) SetStatusMsg(TStatMsg::msOK);
}

void TPosMain::ResetAllPrices() {
    TSell& sale = Sale();
    // Neither the grid nor the totals are brought up to date by this method itself; a caller that
    // needs them must see to it.
    for (int i = 1; i <= sale.ItemCount(); ++i) sale.Line(i).ResetPrice();
}
