/*
 * Replaces a multi-part item in the current sale by selling its new lines at the end of the list,
 * deleting the old ones and moving the new ones into their place. A copy of the sale taken at the
 * start is put back when a line cannot be sold. The work runs on the global CurrentSale and on the
 * main screen's grid and pending popups, so both the sale and the grid must exist.
 */
#include "bpl/menu/ZelMultiPart.h"

#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"

namespace {

void DropLastPopup(TPosMain& Main) {
    if (Main.FPendingPopups.empty()) return;
    TPosMenuItem* last = Main.FPendingPopups.back();
    Main.FPendingPopups.pop_back();
    if (Main.FCurrentPopup == last) Main.FCurrentPopup = nullptr;
    if (Menu) Menu->ReleaseItem(last);
}

// Sells a code on the entry row; true when the sale got its line.
bool SellLine(TPosMain& Main, const std::string& Code, bool Main_) {
    // Success is judged by the line count alone: a code that adds no line, or more than one,
    // counts as failed.
    TSell& sale = *CurrentSale;
    const int before = sale.ItemCount();
    TSaleGridView& grid = *Main.SellGrid;
    grid.SetRow(grid.RowCount() - 1);
    if (Main_) {
        grid.SetCell(2, grid.Row(), Code);
        if (Main.SellCurrentRow()) Main.SetStatusMsg(TStatMsg::msOK);
        Main.GotoNextLine();
    } else {
        // A part uses up one showing of the newest pending popup, never going below zero.
        if (!Main.FPendingPopups.empty() && Main.FPendingPopups.back()->Shown > 0) --Main.FPendingPopups.back()->Shown;
        Main.SellCode(Code);
    }
    return sale.ItemCount() == before + 1;
}

}  // namespace

int MultiPartLineCount(const TSell& Sale, int MainLine, int Layout) {
    int n = 1;
    while (MainLine + n <= Sale.ItemCount()) {
        const TSellItem& l = Sale.Line(MainLine + n);
        const bool belongs = Layout == 1 ? l.IsPizzaPart() : l.LineKind() != 0;
        if (!belongs) break;
        ++n;
    }
    return n;
}

bool RebuildMultiPartItem(TPosMain& Main, const TMultiPartBuild& Build, std::string& Error) {
    ZelAssert(CurrentSale != nullptr && Main.SellGrid != nullptr, "RebuildMultiPartItem", TPosMain::kUnit);
    TSell& sale = *CurrentSale;
    TSell kept;
    sale.CopyTo(kept);
    const int firstNew = sale.ItemCount() + 1;
    auto undo = [&](const std::string& Why) {
        // The new lines go with their count-down given back; the sale is as it was.
        while (sale.ItemCount() >= firstNew) {
            sale.Line(sale.ItemCount()).SetNoVoidRecord(true);
            Main.DeleteItem(sale.ItemCount(), false, true);
        }
        kept.CopyTo(sale);
        Main.RefreshGrid();
        Error = Why;
        return false;
    };
    if (!SellLine(Main, Build.MainCode, true)) return undo("The item " + Build.MainCode + " could not be sold again");
    // Must come before the parts are sold, since selling a part counts down whichever popup is
    // then last.
    for (int s = 0; s < Build.Sections; ++s) DropLastPopup(Main);
    TSellItem* mainLine = &sale.Line(sale.ItemCount());
    mainLine->SetLevel(Build.Level);
    mainLine->PizzaNames = Build.TabCaptions;
    // Three types give 0.3333 each; without types the quantity stays 1.
    const Currency share = Build.TypeCount > 0 ? (Currency(1) / Currency(Build.TypeCount)).Round(4) : Currency(1);
    for (const auto& part : Build.Parts) {
        if (!SellLine(Main, part.Code, false)) return undo("The part " + part.Code + " could not be sold");
        TSellItem& line = sale.Line(sale.ItemCount());
        line.SetPizzaPart(true);
        line.SetLevel(Build.Level);
        if (Build.Layout == 1) {
            // Lines flagged LCOND or LPREP keep their own price and names but still take the share
            // as quantity.
            if (!line.LCOND && !line.LPREP) {
                line.PizzaNames = Build.TabCaptions;
                if (Build.PizzaDearest) line.SetPrice(Build.DearestPrice);
            }
            line.SetQty(share);
        }
        line.CalcLineTotal();
    }
    // Every new line stands: the old ones go.
    const int newCount = sale.ItemCount() - firstNew + 1;
    // The controller's deletion of the main line takes its parts and linked lines with it.
    const int oldCount = MultiPartLineCount(sale, Build.MainLine, Build.Layout);
    for (int i = Build.MainLine; i < Build.MainLine + oldCount; ++i) sale.Line(i).SetNoVoidRecord(true);
    Main.DeleteItem(Build.MainLine, false, true);
    // Moving the last line to the same place each time keeps the order: X Y A B with target 2
    // becomes X B Y A, then X A B Y.
    for (int i = 0; i < newCount; ++i) sale.MoveItem(sale.ItemCount(), Build.MainLine);
    Main.RefreshGrid();
    for (int r = 1; r <= sale.ItemCount(); ++r) Main.DrawRow(r);
    Main.RecalcTotals();
    return true;
}
