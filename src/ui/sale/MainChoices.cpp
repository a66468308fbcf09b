// The sales screen's side of the sale line dialog, the choice popup and the multi-part
// item builder: which grid touch opens what, and what the screen does with the line the
// dialog leaves.
#include <QLabel>

#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Format.h"
#include "ui/sale/Main.h"
#include "ui/sale/PLUItem.h"
#include "ui/sale/PizzaMenu.h"
#include "ui/sale/PopupMenu.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/PlaceholderForm.h"

// A touch on a part of a built item goes to the builder and never to the line dialog; a part with
// no main line above it opens nothing. Other touches are sorted by column, and AfterLineDialog
// then applies to the sale what the dialog left.
void TfMain::SoldLineTouched(int Col, int Row) {
    if (CurrentSale && Row >= 1 && Row <= CurrentSale->ItemCount() && CurrentSale->Line(Row).IsPizzaPart()) {
        // A part of a built item opens the builder on that item, when its main line is there.
        int main = Row;
        while (main >= 1 && CurrentSale->Line(main).IsPizzaPart()) --main;
        if (main >= 1) EditMultiPartItem(Row, -1);
        return;
    }
    if (!fPLUItem) {
        NotYet("The sale line dialog");
        return;
    }
    Guard([this, Col, Row] {
        switch (Col) {
        case 4: fPLUItem->ChangeQuantity(Row, 0); break;
        case 5:
            // A false answer only puts up the password status; AfterLineDialog still runs below.
            if (!fPLUItem->ChangePrice(Row)) SetStatusMsg(TStatMsg::msPassword);
            break;
        case 6: fPLUItem->ChangeDiscount(Row); break;
        case 7: fPLUItem->ChangeTotal(Row); break;
        default: fPLUItem->ShowLine(Row); break;
        }
        AfterLineDialog(fPLUItem->LineNo());
    });
}

void TfMain::StepLine(int Row, int Step) {
    if (!fPLUItem) {
        NotYet("The sale line dialog");
        return;
    }
    Guard([this, Row, Step] {
        fPLUItem->ChangeQuantity(Row, Step);
        AfterLineDialog(Row);
    });
}

// Reads the flags the dialog leaves behind: Deleted is looked at first, so a line both changed and
// deleted is simply removed. A row outside the sale is ignored.
void TfMain::AfterLineDialog(int Row) {
    if (!fPLUItem || !CurrentSale || Row < 1 || Row > CurrentSale->ItemCount()) return;
    TSellItem& line = CurrentSale->Line(Row);
    if (fPLUItem->Deleted) {
        std::string desc = line.DESC;
        // Pads or cuts the description to 33 characters, so the price starts in the same column.
        // The text is made before DeleteItem, while the line is still there to read.
        desc.resize(33, ' ');
        if (FPosMain->OnJournal) FPosMain->OnJournal(Format("%s%m\r\n****Deleted***", {desc, line.UnitPrice()}));
        FPosMain->DeleteItem(Row, false, false);
    } else if (fPLUItem->Modified) {
        // The level goes in before CalcLineTotal so that the line total is worked out with it;
        // zero or less keeps the line's level.
        if (fPLUItem->ChosenLevel > 0) line.SetLevel(fPLUItem->ChosenLevel);
        line.CalcLineTotal();
        FPosMain->DrawRow(Row);
        FPosMain->RecalcTotals();
        if (FPosMain->OnCountDown) FPosMain->OnCountDown();
        if (FPosMain->OnRearDisplay) FPosMain->OnRearDisplay(Row);
    }
    FocusSellGrid();
}

void TfMain::WireChoiceForms() {
    Seams.MakePopupMenu = [this](QWidget* Dock) {
        // A popup that exists is kept, whatever Dock is passed; FreePopupMenu must run before it
        // can be docked elsewhere.
        if (PopupMenu) return;
        PopupMenu = Dock ? new TfPopupMenu(TfZelChild::InPanel{}, Dock) : new TfPopupMenu(this);
        PopupMenu->OnChoose = [this](TPosMenuItem* Item) { SelectMenuItem(Item); };
        PopupMenu->OnMessage = [this](const std::string& Text) { pMessage->setText(AnsiToQ(Text)); };
    };
    Seams.FreePopupMenu = [this] {
        delete PopupMenu;
        PopupMenu = nullptr;
    };
    Seams.ShowPopupMenu = [this](TPosMenuItem* Item) {
        if (!PopupMenu) Seams.MakePopupMenu(nullptr);
        Guard([this, Item] { PopupMenu->ShowMenu(Item); });
    };
    Seams.SearchPopupMenu = [this](const std::string& Text) {
        if (!PopupMenu) Seams.MakePopupMenu(nullptr);
        Guard([this, Text] { PopupMenu->SearchItems(Text); });
    };
    Seams.HidePopupMenu = [this] {
        if (PopupMenu) PopupMenu->hide();
    };
    Seams.MultiPartBuilder = [this](TPosMenuItem* Item, int Line) {
        // Without an item, -1 makes EditMultiPartItem work the value out from the line.
        EditMultiPartItem(Line, Item ? std::atoi(SaleTrim(Item->PizzaNo).c_str()) : -1);
    };
    Seams.BuilderPriceLevel = [] { return ActiveBuilderLevel(); };
    if (fPLUItem) fPLUItem->OnEditPizza = [this](int Line) { EditMultiPartItem(Line, -1); };
}

void TfMain::EditMultiPartItem(int Line, int Value) {
    if (Value < 0 && CurrentSale) {
        // An item already built: layout 1 when one of its part lines is a plain item line.
        Value = 0;
        int main = Line;
        while (main > 1 && main <= CurrentSale->ItemCount() && CurrentSale->Line(main).IsPizzaPart()) --main;
        for (int i = main + 1; i <= CurrentSale->ItemCount() && CurrentSale->Line(i).IsPizzaPart(); ++i)
            if (CurrentSale->Line(i).LineKind() == 0) Value = 2;
    }
    Guard([this, Line, Value] { RunMultiPartBuilder(Value, Line, this); });
    FocusSellGrid();
}
