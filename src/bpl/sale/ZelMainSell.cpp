// The selling side of the sale controller: codes typed or scanned, menu buttons, the
// popup-menu queue, the item's prompts (description, quantity, price, line total), price
// enquiry and item information, linked menus and items, and the delivery charge.
#include <algorithm>
#include <cctype>
#include <optional>

#include "bpl/sale/ZelBarcode.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "common/Cents.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"

namespace {

// ZelMainGrid.cpp writes the code column as a plain 2, so a change of column order has to be made
// in both units.
constexpr int kCodeCol = 2, kDescCol = 3, kQtyCol = 4, kPriceCol = 5;

TSaleGridView& Grid(TPosMain& m) {
    ZelAssert(m.SellGrid != nullptr, "SellGrid", TPosMain::kUnit);
    return *m.SellGrid;
}

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
    // can hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The quantity typed into the entry row: 1 when empty, 0 or not a number.
Currency RowQuantity(const std::string& text) {
    // A negative quantity is passed on as typed, so "-2" gives -2.
    Currency q;
    if (!Currency::TryParse(SaleTrim(text), q) || q.IsZero()) return Currency(1);
    return q;
}

// Clears the two bits of the mask and keeps the rest: 0x000F becomes 0x0009. The prompts call it
// before their pad opens, so the marks go even when the pad is left.
void ClearOfferMarks(TSellItem& line) { line.STAT = static_cast<uint16_t>(line.STAT & ~0x0006u); }

int QuantityDecimals() { return Ini ? Ini->QuantityDecimals.GetValue() : 2; }

bool IsCountDownItem(TSellItem& line) {
    if (Menu) return Menu->IsCountDownItem(line);
    // Without a Menu the answer comes from the item record found last, so it holds only until
    // another item is looked up.
    return (DMS && DMS->PluRecord().GetCountDown()) || !SaleTrim(line.LinkPlu).empty();
}

} // namespace

// Sells a code by way of a made-up menu button, so typed codes and buttons take the same path
// through SelectMenuItem. The button comes from the menu pool, or from the stack when there is no
// Menu.
void TPosMain::SellCode(const std::string& Code) {
    TPosMenuItem local;
    TPosMenuItem* item = Menu ? Menu->NewItem() : &local;
    item->MENU_NO.clear();
    item->L_PLU = true;
    item->PLU_NUM = Code;
    try {
        SelectMenuItem(item);
    } catch (...) {
        // The pool item is handed back on failure too, for instance when SelectMenuItem aborts
        // because no clerk was chosen; the stack item must never go to the pool.
        if (item != &local) Menu->ReleaseItem(item);
        throw;
    }
    if (item != &local) Menu->ReleaseItem(item);
}

void TPosMain::SelectMenuItem(TPosMenuItem* Item) {
    ZelAssert(Item != nullptr, "Item", kUnit);
    // Nothing is sold without a clerk: the screen asks for one first, and a cancelled
    // answer sells nothing.
    if (Clerk && Clerk->ClerkNumber().empty() && OnChangeClerk) {
        ChangeClerk();
        if (Clerk->ClerkNumber().empty()) throw EAbort();
    }
    // With L_PLU set, PLU_NUM is an item code to sell; otherwise it is the number of a menu to pop
    // up.
    if (Item->L_PLU) {
        TSaleGridView& grid = Grid(*this);
        // SellCurrentRow takes its code from the grid cell, so the code has to be written there
        // first.
        grid.SetCell(kCodeCol, grid.Row(), Item->PLU_NUM);
        // Asked before the sale, because the new line reads the pending level while it is being
        // made.
        if (FLevelShift && OnAskShiftLevel) OnAskShiftLevel();
        FMenuNumber = Item->MENU_NO;
        if (SellCurrentRow()) SetStatusMsg(TStatMsg::msOK);
        // Runs whether or not the item was sold: it adds a new entry row after a sale, and only
        // redraws the blank one otherwise.
        GotoNextLine();
    } else {
        QueuePopupMenu(Item->PLU_NUM);
    }
    // A search code sells nothing, so the popup queue is left as it stands.
    if (!Item->PLU_NUM.empty() && Item->PLU_NUM[0] == '?') return;
    if (Item->L_PLU && !SaleTrim(Item->PizzaNo).empty() && FStatus == TStatMsg::msOK) {
        if (OnPizzaMenu) OnPizzaMenu(Item);
    } else {
        ShowNextPopupMenu();
    }
}

// Sells the code in the cursor row, asks the item's prompts in order, then goes round again for
// each linked item. True means the last line attempted stayed in the sale.
bool TPosMain::SellCurrentRow() {
    Require(bool(OnSearchPLU), "OnSearchPLU");
    TSaleGridView& grid = Grid(*this);
    int row = grid.Row();
    std::string code = SaleTrim(grid.Cell(kCodeCol, row));
    if (code.empty()) return false;
    for (;;) {
        if (code[0] == '?') {
            // The text after the question mark goes to the search: "?milk" searches for "milk".
            // The cell is emptied so the search text is not taken for a code.
            OnSearchPLU(code.substr(1));
            grid.SetCell(kCodeCol, row, "");
            return false;
        }
        grid.SetCell(kCodeCol, row, code);
        if (!FindPLUItem(code, true)) {
            // Price enquiry and item information are meant for one item; left on after a failed
            // lookup, they would catch the next code sold.
            FPriceEnquiry = false;
            FItemInfo = false;
            return false;
        }
        // FindPLUItem has just added the line at the end, so the item count is its 1-based index.
        const int index = CurrentSale->ItemCount();
        TSellItem& line = CurrentSale->Line(index);
        if (Config().Debug.KpNumbers)
            GlobalsBugTrack(Format("enter plu %s %s kprn%d", {code, line.DESC, static_cast<int64_t>(line.KP[0] ? 1 : 0)}));
        if (DMS && DMS->PluRecord().GetPStatus().find('M') != std::string::npos) {
            QueuePopupMenu(code);
            grid.SetCell(kCodeCol, row, "");
            return false;
        }
        // A prompt of the item left or refused sells nothing: the line goes as if it was
        // never sold (no void, count-down and stock given back), the entry row ready again.
        Currency stockTaken;
        // Holds stockTaken by reference: a prompt left before the stock step gives back zero, one
        // left later gives back exactly what was taken. It returns false so that a caller can
        // leave with its result.
        auto withdraw = [&](TStatMsg why) {
            WithdrawLine(index, stockTaken);
            FPriceEnquiry = false;
            FItemInfo = false;
            SetStatusMsg(why);
            grid.SetCell(kCodeCol, row, "");
            return false;
        };
        if (line.AskDesc) {
            try {
                AskDescription(index);
            } catch (const EAbort&) {
                return withdraw(TStatMsg::msUserCancelled);
            }
            line.AskDesc = false;
        }
        const bool submenuAskQty = Ini && Ini->AllowSubmenuAskQty.GetValue();
        // While linked menus or items are waiting, the quantity is asked only if the setting
        // allows it.
        if (line.AskQty && (submenuAskQty || (FPendingMenus.empty() && FPendingItems.empty()))) {
            // What the line was sold at, already counted down and taken from stock: 1, -1 in
            // a refund, or a quantity typed before the code. Only the difference moves.
            const Currency sold = line.QTY;
            if (!AskQuantity(index)) return withdraw(TStatMsg::msUserCancelled);
            line.AskQty = false;
            if (IsCountDownItem(line)) {
                // Example: sold at 1 and 5 typed asks the server for 4 more. If all 4 are granted
                // they are added to CountedDown, which DeleteOneLine later uses to give them back.
                // If only 3 are granted, those 3 are returned and the line goes back to 1.
                const Currency extra = line.QTY - sold;
                Currency taken;
                const bool answered = ReduceCountDownOnServer(line, extra, taken);
                if (answered && taken >= extra) line.CountedDown += taken;
                if (!answered || taken < extra) {
                    if (answered && !taken.IsZero()) {
                        Currency back;
                        ReduceCountDownOnServer(line, -taken, back);
                    }
                    if (PosGlobals) PosGlobals->MessageOk("Could not countdown the amount specified", "Sorry");
                    line.SetQty(sold);
                    line.CalcLineTotal();
                    DrawRow(index);
                    RecalcTotals();
                }
                if (OnCountDown) OnCountDown();
            }
            if (Links.UpdatePluSubOnHand) {
                // Worked out after the count-down step, so a quantity that was put back there
                // gives a difference of zero and moves no stock.
                stockTaken = line.QTY - sold;
                Links.UpdatePluSubOnHand(line, stockTaken);
            }
            // shown to the customer once a price or line total asked after it is taken
            const bool priceAsked = (line.LCALC && !line.PricePending) || line.AskPrice;
            if (OnRearDisplay && !priceAsked) {
                line.CalcLineTotal();
                OnRearDisplay(index);
            }
        }
        // A line total asked here takes the place of the price prompt; the two are never both
        // asked for one line.
        if (line.LCALC && !line.PricePending) {
            if (!AskLineTotal(index)) return withdraw(TStatMsg::msUserCancelled);
            if (OnRearDisplay) OnRearDisplay(index);
        } else if (line.AskPrice) {
            // AskPrice compares the sign of LINETOT before and after, so the total must be current
            // before the pad opens.
            line.CalcLineTotal();
            if (!AskPrice(index)) return withdraw(TStatMsg::msUserCancelled);
            // A zero price is let through while popup menus are queued. Otherwise the line is
            // taken back before the message appears, so the sale is already in order while the
            // operator reads it.
            if (line.RefusesZeroPrice() && FPendingPopups.empty()) {
                withdraw(TStatMsg::msNotZeroPrice);
                if (PosGlobals) PosGlobals->MessageESC("Attempt to sell non-zero priced item for $0.00", "Zero Price Error");
                return false;
            }
            if (OnRearDisplay) {
                line.CalcLineTotal();
                OnRearDisplay(index);
            }
            line.AskPrice = false;
        }
        if (FPriceEnquiry) {
            FPriceEnquiry = false;
            // A weighed item quotes the price of the amount weighed: 0.5 at 12.00 shows 6.00.
            // Other items quote the unit price whatever the quantity.
            Currency amount = line.WeighItem && line.QTY > Currency() ? line.UnitPrice() * line.QTY : line.UnitPrice();
            const bool sell = PosGlobals && PosGlobals->MessageYesNo(Format("%s     $%-7.2f", {line.DESC, amount}), "Price Enquiry");
            if (!sell) return withdraw(TStatMsg::msOK);   // only asked about: never sold, no void
        }
        if (FItemInfo) {
            FItemInfo = false;
            // The line was made only to look the item up; its stock code is read before the
            // withdrawal removes it.
            if (OnStockLookup) OnStockLookup(line.STOKCODE);
            return withdraw(TStatMsg::msOK);
        }
        if (!FPendingMenus.empty()) {
            while (!FPendingMenus.empty()) {
                // Taken from the back because the popup queue also shows its last entry first. For
                // linked menus A and B, B is queued first and A ends on top, so A is shown first.
                std::string menu = FPendingMenus.back();
                FPendingMenus.pop_back();
                QueuePopupMenu(menu);
            }
            return true;
        }
        // Switched off before the linked items are sold, so a refund marked for this item does not
        // carry over to them.
        if (PosGlobals) PosGlobals->RefundItem = false;
        if (FPendingItems.empty()) return true;
        // FindPLUItem sells only into the entry row, so the cursor must move there, and row be
        // read again, before the next pass.
        GotoNextLine();
        row = grid.Row();
        const std::string entry = FPendingItems.front();
        FPendingItems.erase(FPendingItems.begin());
        // "COLA=2" sells COLA with 2 in the quantity cell. Without an equals sign the cell stays
        // empty and RowQuantity makes it 1.
        const size_t eq = entry.find('=');
        code = SaleTrim(entry.substr(0, eq));
        grid.SetCell(kQtyCol, row, eq == std::string::npos ? std::string() : entry.substr(eq + 1));
        // An entry without a code ends the chain; the line sold before it still counts as sold.
        if (code.empty()) return true;
    }
}

bool TPosMain::FindPLUItem(const std::string& Code, bool LinkMenus) {
    ZelAssert(!FLoading, "FLoading", kUnit);
    TSaleGridView& grid = Grid(*this);
    const int last = grid.RowCount() - 1;
    // Sold lines are never overwritten: a cursor on an earlier row is moved to the entry row after
    // a message.
    if (grid.Row() != last) {
        if (PosGlobals) PosGlobals->MessageOk("Current row is already used. Pos will sell to a new row", "POS");
        grid.SetRow(last);
    }
    const int row = grid.Row();
    // Checked before anything is added: the entry row must be the one right after the last line,
    // or the new line would be shown against the wrong row.
    if (row != CurrentSale->ItemCount() + 1)
        throw EZelGeneralError(Format("Item Count Mismatch: %d && %d", {static_cast<int64_t>(row), static_cast<int64_t>(CurrentSale->ItemCount())}));
    // Done only for the first line of a sale.
    if (row == 1 && Store) Store->RefreshPluData(4);
    std::string code = Upper(SaleTrim(Code));
    // Only a 13-character code is tried as a barcode with a price in it. Decoding may change the
    // code, which is why it is written back to the cell; the amount waits in FEmbeddedAmount for
    // the new line.
    if (code.size() == 13) {
        Currency amount;
        if (DecodePriceEmbedded(code, amount, StorePriceEmbedRules())) {
            FEmbeddedPrice = true;
            FEmbeddedAmount = amount;
            grid.SetCell(kCodeCol, row, code);
        }
    }
    TStatMsg status = TStatMsg::msNotFound;
    ZelAssert(DMS != nullptr, "DMS", kUnit);
    TSQL_PLU& item = DMS->PluRecord();
    if (!code.empty() && item.Find(code)) {
        const Currency qty = RowQuantity(grid.Cell(kQtyCol, row));
        // A message item puts its caption in the journal and adds no line; its status is not OK,
        // so the caller sees it as not sold.
        if (item.GetBooleanField("IsMsg")) {
            if (OnJournal) OnJournal("\xFF" + item.GetCaption());
            status = TStatMsg::msMessage;
        } else {
            status = SellNewLine(LinkMenus, qty);
        }
    }
    // A barcode price belongs to its own code: one no line took (not found, a message
    // item, a refused line, a package part) must not price the next item.
    FEmbeddedPrice = false;
    FEmbeddedMetered = false;
    if (status != TStatMsg::msOK) {
        SetStatusMsg(status);
        grid.SetCell(kCodeCol, row, "");
    }
    return status == TStatMsg::msOK;
}

TStatMsg TPosMain::SellNewLine(bool LinkMenus, Currency Qty) {
    ZelAssert(!FLoading, "FLoading", kUnit);
    Require(bool(OnShowItemInfo), "OnShowItemInfo");
    Require(bool(OnGetWeight), "OnGetWeight");
    if (SellGrid) SellGrid->ShowChangePanel(false, "");
    // Asking for the item one past the count adds the line, and SellPLU then fills it from the
    // item record that FindPLUItem has just found.
    return CurrentSale->Items(CurrentSale->ItemCount() + 1).SellPLU(LinkMenus, Qty);
}

bool TPosMain::QueuePopupMenu(const std::string& MenuNo) {
    // A menu number has exactly five characters; anything else queues nothing.
    if (MenuNo.size() != 5 || !Menu) return false;
    std::vector<TPosMenuItem*> buttons;
    bool queued = false;
    try {
        Menu->LoadMenu(MenuNo, buttons);
        // The first entry stands for the menu itself, so a menu with just that one entry has no
        // buttons to show and is not queued.
        if (buttons.size() > 1) {
            TPosMenuItem* title = Menu->NewItem();
            // A copy is queued because every loaded entry, the first included, goes back to the
            // pool below.
            title->Assign(*buttons.front());
            FPendingPopups.push_back(title);
            FCurrentPopup = title;
            queued = true;
        }
    } catch (...) {
        Menu->ReleaseItems(buttons);
        throw;
    }
    Menu->ReleaseItems(buttons);
    return queued;
}

void TPosMain::ShowNextPopupMenu() {
    Require(bool(OnHidePopupMenu), "OnHidePopupMenu");
    Require(bool(OnShowPopupMenu), "OnShowPopupMenu");
    while (!FPendingPopups.empty()) {
        TPosMenuItem* popup = FPendingPopups.back();
        // The popup stays in the queue while it is shown, and each call counts one showing. With
        // MAX at 2 it is shown twice; the third call drops it and moves on to the one beneath.
        ++popup->Shown;
        if (popup->Shown <= popup->MAX) {
            // OK on the popup closes the one shown, whichever was queued last.
            FCurrentPopup = popup;
            OnShowPopupMenu(popup);
            return;
        }
        FPendingPopups.pop_back();
        // The pointer is cleared before the item goes back to the pool, so ClosePopupMenu cannot
        // release it a second time.
        if (FCurrentPopup == popup) FCurrentPopup = nullptr;
        if (Menu) Menu->ReleaseItem(popup);
    }
    OnHidePopupMenu();
    // Package mode lasts until the last queued popup is gone.
    FPackageMode = false;
}

void TPosMain::ClosePopupMenu() {
    if (FCurrentPopup) {
        auto it = std::find(FPendingPopups.begin(), FPendingPopups.end(), FCurrentPopup);
        // Taken out of the queue before its release, since the queue would otherwise keep a
        // pointer to a returned item. A closed popup goes for good, even with showings left under
        // its MAX.
        if (it != FPendingPopups.end()) FPendingPopups.erase(it);
        if (Menu) Menu->ReleaseItem(FCurrentPopup);
        FCurrentPopup = nullptr;
    }
    ShowNextPopupMenu();
}

void TPosMain::AskDescription(int Row) {
    if (Row < 1 || Row > CurrentSale->ItemCount() || !PosGlobals) return;
    TSellItem& line = CurrentSale->Line(Row);
    // Held to the line's DESC, which the table requests also carry: what it cannot hold is
    // said and asked again at what was typed.
    const TFieldRule rule = TextRuleOf(DM ? &DM->tPosLine : nullptr, "DESC", 50);
    const std::optional<std::string> text = AskTextUntilTaken(
        "Description", rule, line.DESC,
        [&](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, "Enter Description", true); },   // left: Skip keeps the item's own description; Exit takes the line back
        [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
    if (!text) return;
    line.SetDescription(*text);
    if (SellGrid) SellGrid->SetCell(kDescCol, Row, line.DisplayDescription());
}

bool TPosMain::AskPrice(int Row) {
    // True when there is nothing to ask, because SellCurrentRow withdraws the line on false.
    if (Row < 1 || Row > CurrentSale->ItemCount() || !PosGlobals) return true;
    TSellItem& line = CurrentSale->Line(Row);
    ClearOfferMarks(line);
    const Currency unit = line.UnitPrice();
    // A negative item is shown and typed without its sign: a unit price of -5.00 is offered as
    // 5.00, and an answer of 6.00 or -6.00 is stored as -6.00.
    const Currency proposed = line.NegativeItem ? unit.Abs() : unit;
    const std::optional<Currency> typed = PosGlobals->AskMoney(proposed, "Enter Money");
    if (!typed) return false;
    const Currency answer = *typed;
    if (answer == proposed) return true;
    const Currency price = line.NegativeItem ? -answer.Abs() : answer;
    if (!line.TakesPrice(price, true)) return false;
    // Noted before the price changes; a line total that crosses zero makes the whole grid refresh
    // at the end.
    const bool wasNegative = line.LINETOT < Currency();
    line.SetPrice(price);
    line.CalcLineTotal();
    if (SellGrid) SellGrid->SetCell(kPriceCol, Row, FormatMoneyDec(line.UnitPrice(), false));
    DrawRow(Row);
    RecalcTotals();
    if ((line.LINETOT < Currency()) != wasNegative) RefreshGrid();
    return true;
}

bool TPosMain::AskQuantity(int Row) {
    if (Row < 1 || Row > CurrentSale->ItemCount() || !PosGlobals) return true;
    TSellItem& line = CurrentSale->Line(Row);
    ClearOfferMarks(line);
    const Currency old = line.QTY;
    Currency qty;
    std::string described;
    if (line.DoubleQty) {
        // Two pads, each starting at 1, are multiplied: 2.5 and 4 give a quantity of 10, and the
        // description then names both figures.
        const std::optional<Currency> first = PosGlobals->AskFloat(Currency(1), true, Config().UI.DoubleQtyCaption1);
        if (!first) return false;
        const std::optional<Currency> second = PosGlobals->AskFloat(Currency(1), true, Config().UI.DoubleQtyCaption2);
        if (!second) return false;
        const Currency a = *first, b = *second;
        try {
            qty = a * b;
        } catch (const EOverflow&) {
            qty = line.MaxQty + Currency(1);   // refused below as too big
        }
        described = Format("%s %f x %f", {line.DESC, a, b});
    } else {
        const std::optional<Currency> typed = PosGlobals->AskFloat(old, true, "Enter Quantity");
        if (!typed) return false;
        qty = *typed;
    }
    // A refused quantity leaves the line as it was: its description names the two
    // quantities only once the line holds their product.
    const bool taken = qty == old || line.TakesQty(qty, true);
    if (taken && !described.empty()) line.SetDescription(described);
    if (taken && qty != old) {
        // A newly typed quantity also stops SellCurrentRow from asking for the line total
        // afterwards, as that prompt depends on LCALC.
        line.LCALC = false;
        line.SetQty(qty);
    }
    line.CalcLineTotal();
    if (SellGrid) SellGrid->SetCell(kQtyCol, Row, Format("%0.*f", {static_cast<int64_t>(QuantityDecimals()), line.QTY}));
    DrawRow(Row);
    RecalcTotals();
    if ((line.QTY < Currency()) != (old < Currency())) RefreshGrid();
    // A refused quantity also ends here with true: the line stays in the sale at its old quantity,
    // and only a pad that was left returns false.
    return true;
}

bool TPosMain::AskLineTotal(int Row) {
    if (Row < 1 || Row > CurrentSale->ItemCount() || !PosGlobals) return true;
    TSellItem& line = CurrentSale->Line(Row);
    ClearOfferMarks(line);
    const Currency old = line.LINETOT;
    const std::optional<Currency> typed = PosGlobals->AskMoney(old, "Enter Money");
    if (!typed) return false;
    const Currency total = *typed;
    // An unchanged total returns before the line checks or stores anything, so confirming the
    // offered amount changes nothing.
    if (total == old) return true;
    if (!line.TakesLineTotal(total, true)) return false;
    line.SetLineTotal(total);
    if (SellGrid) SellGrid->SetCell(kPriceCol, Row, FormatMoneyDec(total, false));
    DrawRow(Row);
    RecalcTotals();
    if ((total < Currency()) != (old < Currency())) RefreshGrid();
    return true;
}

void TPosMain::AskDeliveryCharge() {
    // A sale gets at most one delivery charge from here; if a line already has the code, nothing
    // is asked.
    for (int i = 1; i <= CurrentSale->ItemCount(); ++i)
        if (SaleTrim(CurrentSale->Line(i).CODE) == "DELIVERY") return;
    if (!PosGlobals || !PosGlobals->MessageYesNo("Does this sale need to have a delivery charge added?", "Delivery")) return;
    ZelAssert(DMS != nullptr, "DMS", kUnit);
    // The item is made the first time a charge is needed, and its price is asked only then; later
    // sales find it and sell it at the stored price.
    if (!DMS->PluRecord().Find("DELIVERY")) {
        // the charge is money taken from the customer, in cents; the pad answers up to 4 decimals
        Currency charge;
        for (;;) {
            // left: no charge, and no item made at 0 for every later sale
            const std::optional<Currency> typed = PosGlobals->AskMoney(Currency(), "Delivery Charge");
            if (!typed) return;
            charge = *typed;
            // An amount that is not in whole cents, such as 4.505, brings a message and the pad
            // again.
            const std::string why = CentsComplaint("Delivery Charge", charge);
            if (why.empty()) break;
            PosGlobals->MessageOk(why, "Sorry");
        }
        DMS->AddQuickPLU("DELIVERY", charge);
    }
    // Sold like any typed code, so the clerk check and the item's own prompts apply; offers and
    // totals follow once the line is in the sale.
    SellCode("DELIVERY");
    if (Offers) Offers->ApplyToSale();
    RecalcTotals();
}
