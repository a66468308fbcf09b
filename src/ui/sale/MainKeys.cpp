// The sales screen's keys: the application's key hook, the key router, the Enter key on
// the entry row, the function-number dispatcher, cell selection and typing in the grid,
// plus and minus, the keyboard button and the calculator.
#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include "bpl/shell/FailureText.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "ui/sale/LineValueCheck.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainRules.h"
#include "ui/sale/MainSettings.h"
#include "ui/sale/PopupMenu.h"
#include "ui/services/AnsiText.h"
#include "ui/services/TypedText.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/KeyEntryModel.h"
#include "ui/shell/PlaceholderForm.h"

extern char** environ;

namespace {

using MainRules::Trimmed;

bool Touch() { return Store ? Store->GetTouchScreen() : true; }
bool ClerkHas(int N) { return Clerk && !Clerk->ClerkNumber().empty() && Clerk->HasRight(N); }

// Qt's key as the Windows virtual key the router reads.
int VirtualKey(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return MainRules::vkReturn;
    case Qt::Key_Escape: return MainRules::vkEscape;
    case Qt::Key_Left: return MainRules::vkLeft;
    case Qt::Key_Up: return MainRules::vkUp;
    case Qt::Key_Right: return MainRules::vkRight;
    case Qt::Key_Down: return MainRules::vkDown;
    case Qt::Key_Delete: return MainRules::vkDelete;
    case Qt::Key_Backspace: return MainRules::vkBack;
    case Qt::Key_Asterisk: return (e->modifiers() & Qt::KeypadModifier) ? static_cast<int>(MainRules::vkMultiply) : static_cast<int>('*');
    default: break;
    }
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12) return MainRules::vkF1 + (e->key() - Qt::Key_F1);
    // Qt names "%", "&", "'", "(" and "." by their characters, which are the Windows codes
    // of the arrows and Delete: typed, they are characters.
    if (e->key() >= Qt::Key_Exclam && e->key() <= Qt::Key_Slash) return 0;
    return e->key() & 0xFFFF;
}

// TKeyObject: key presses of the sales screen go to its router first.
class TKeyObject : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!fMain) return false;
        if (e->type() == QEvent::Hide) {
            // A prompt, popup or dialog over the sales screen closed: the code cell takes
            // the keys again, once the window that closed has let go of them.
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->isWindow() && w != fMain && fMain->isVisible())
                QTimer::singleShot(0, fMain, [] {
                    if (fMain) fMain->RegainFocus();
                });
            return false;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto* w = qobject_cast<QWidget*>(o);
        // A key never reaches a window taken off the screen (a closed prompt).
        if (w && w->window()->isHidden() && w->window()->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
        if (!w || w->window() != fMain) return false;
        // While a sale is on its way to its posting the sales screen takes no keys.
        if (fMain->SaleBusy()) return true;
        // Each press once: at the widget that has the focus (or the form when none has).
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == fMain ? w != focus : w != fMain) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // A choice docked in the menu panel takes the keys while it is up.
        if (fMain->PopupMenu && fMain->PopupMenu->isVisible()) {
            fMain->PopupMenu->ChoiceKey(k->key());
            return true;
        }
        // a paste on the grid is typed text, never the key's letter nor lost
        if (k->matches(QKeySequence::Paste) && (!focus || focus == fMain->ID_Sell)) {
            const QString text = QGuiApplication::clipboard()->text();
            fMain->Guard([&] { fMain->Pasted(text); });
            return true;
        }
        bool consumed = true;
        fMain->Guard([&] { consumed = fMain->HandleKey(VirtualKey(k), (k->modifiers() & Qt::AltModifier) != 0); });
        // A prompt just closed and the window is still being given the keys back: what is
        // typed meanwhile is the code cell's, not lost.
        if (!consumed && !focus && fMain->GridHasKeys()) {
            fMain->RegainFocus();
            QApplication::sendEvent(fMain->ID_Sell, k);
            return true;
        }
        return consumed;
    }
};

}  // namespace

void InstallKeyRouter() {
    static TKeyObject* router = nullptr;
    if (router || !qApp) return;
    router = new TKeyObject(qApp);
    qApp->installEventFilter(router);
}

// ------------------------------------------------------------------ the router

bool TfMain::HandleKey(int Key, bool Alt) {
    using namespace MainRules;
    TSellGrid& g = *ID_Sell;
    TKeyQuery q;
    q.Key = Key;
    q.Alt = Alt;
    q.GridActive = GridHasKeys();
    q.Col = g.Col();
    q.Row = g.Row();
    q.EntryRow = g.RowCount() - 1;
    // Escape drops what was typed into a sold line's cell; the line keeps its value.
    if (Key == vkEscape && FEditCol >= 0) {
        DropCellEdit();
        return true;
    }
    const TKeyRoute route = RouteKey(q);
    TPosMain& c = *FPosMain;
    // Leaving the cell takes what was typed, or stays on it while it is refused.
    if (route.Action != TKeyAction::None && route.Action != TKeyAction::Swallow && !TakeCellEdit()) return true;
    switch (route.Action) {
    case TKeyAction::None: return false;
    case TKeyAction::EnterCode: EnterCode(); break;
    case TKeyAction::Left:
        c.RowEdited(g.Row());
        g.SetCol(LeftColumn(g.Col()));
        break;
    case TKeyAction::Up:
        c.RowEdited(g.Row());
        if (g.Row() > 1 && Clerk && Clerk->RequireRights({9})) g.SetRow(g.Row() - 1);
        break;
    case TKeyAction::Right:
        c.RowEdited(g.Row());
        if (!Trimmed(g.Cell(2, g.Row())).empty()) g.SetCol(RightColumn(g.Col()));
        break;
    case TKeyAction::Down:
        if (g.Row() == q.EntryRow) break;
        c.RowEdited(g.Row());
        g.SetRow(std::min(g.Row() + 1, g.RowCount() - 1));
        if (g.Row() == g.RowCount() - 1) g.SetCol(2);
        break;
    case TKeyAction::DeleteLine: c.DeleteItem(g.Row(), true, false); break;
    case TKeyAction::StarToQty: StarToQuantity(); break;
    case TKeyAction::Function: FunctionKeyPress(route.Function); break;
    case TKeyAction::Swallow: break;
    }
    return true;
}

bool TfMain::EnterCode() {
    if (!GridHasKeys()) return false;
    if (!TakeCellEdit()) return true;
    TSellGrid& g = *ID_Sell;
    const int entry = g.RowCount() - 1;
    if (g.Row() != entry) {
        HandleKey(MainRules::vkDown, false);
        return true;
    }
    const std::string code = Trimmed(g.Cell(2, entry));
    Status = TStatMsg::msOK;
    if (code.empty()) {
        if (g.Col() == 2) TotalClick(true);
        else g.SetCol(2);
        return true;
    }
    std::string account;
    if (MainRules::ShopperAccount(code, MainSettings::Text(136), MainSettings::Bool(194), account)) {
        if (Shopper) Shopper->SelectAccount(account);
        g.SetCell(2, entry, "");
        return true;
    }
    FPosMain->SellCode(code);
    return true;
}

// ------------------------------------------------------------------ function numbers

void TfMain::SB_1Click(QPushButton* Button) {
    if (PosGlobals) PosGlobals->GoodBeep();
    FunctionKeyPress(Button->property("Tag").toInt());
}

void TfMain::FunctionKeyPress(int Number) {
    static const char* const kSection = "TfMain.FunctionKeyPress";
    if (PosGlobals) PosGlobals->DebugMark("FunctionKeyPress");
    if (FPosMain->FLoading || LockSection.IsLocked(kSection) || SaleBusy()) return;
    if (PosGlobals && PosGlobals->SaleType() == "LBY" && MainRules::LaybyRefuses(Number)) {
        Tell("This operation is not allowed during " + MainSettings::Text(72) + " edit", "Sorry");
        return;
    }
    // Cancel drops a typed cell with the sale; nothing else runs past a refused one.
    if (Number == 2) DropCellEdit();
    else if (!TakeCellEdit()) return;
    LockSection.Enter(kSection);
    struct TLeave {
        TLockSection& S;
        ~TLeave() { S.Leave(kSection); }
    } leave{LockSection};
    if (FBigMenu) FBigMenu->hide();
    switch (Number) {
    case 1: ShowManagerMenu(); break;
    case 2: CancelSale(); break;
    case 3: ChangeClerk(); break;
    case 4: {
        TPosPrinter* p = PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr;
        if (p) p->ReprintLastReceipt();
        else NotYet("Reprint");
        FocusSellGrid();
        break;
    }
    case 5: ItemExtrasKey(); break;
    case 6: ShowDiscountMenu(); break;
    case 7: MakeVip(); break;
    case 8: RefundKey(); break;
    case 9: ShowItemInfo(); break;
    case 10: SelectShopper(); break;
    case 11: FPosMain->SuspendResumeButton(); break;
    case 12: TotalClick(true); break;
    case 13: ChangeMenu(); break;
    case 14: PriceLevelKey(); break;
    case -10: DebtorBrowseClick(); break;
    default: Tell("Function Key F" + std::to_string(Number) + " Pressed!", "Hello"); break;
    }
    if (PosGlobals) PosGlobals->DebugElapsed("***** FunctionKeyPress *****");
}

void TfMain::ID_TotalClick() {
    static const char* const kSection = "TfMain.ID_TotalClick";
    if (LockSection.IsLocked(kSection)) return;
    LockSection.Enter(kSection);
    struct TLeave {
        TLockSection& S;
        ~TLeave() { S.Leave(kSection); }
    } leave{LockSection};
    TotalClick(true);
}

// ------------------------------------------------------------------ the grid

bool TfMain::ID_SellSelectCell(int Col, int Row, bool IsTouch) {
    using namespace MainRules;
    TSellGrid& g = *ID_Sell;
    // A click in the cell being typed into goes on typing; anywhere else leaves it first.
    if (FEditCol >= 0) {
        if (Col == FEditCol && Row == FEditRow) return true;
        if (!TakeCellEdit()) return false;
    }
    g.Tag = Row;
    const int lines = CurrentSale ? CurrentSale->ItemCount() : 0;
    TCellQuery q;
    q.Touch = IsTouch && Touch();
    q.Col = Col;
    q.Row = Row;
    q.LineCount = lines;
    q.CodeBlank = Trimmed(g.Cell(2, Row)).empty();
    q.CalcQty = Row >= 1 && Row <= lines && CurrentSale->Line(Row).LCALC;
    q.RightDiscounts = ClerkHas(3);
    q.RightModify = ClerkHas(9);
    switch (SelectCell(q)) {
    case TCellAnswer::Select: return true;
    case TCellAnswer::Refused: return false;
    case TCellAnswer::NotPermitted:
        SetStatusMsg(TStatMsg::msNotPermit);
        if (PosGlobals) PosGlobals->BadBeep();
        FocusSellGrid();
        return false;
    case TCellAnswer::AskQuantity: {
        if (!PosGlobals) return false;
        // left: the entry row keeps the quantity it had
        const std::optional<Currency> typed = PosGlobals->AskFloat(Currency(), ClerkHas(14), "Enter Quantity");
        if (!typed) return false;
        const Currency qty = *typed;
        // every decimal the pad took: the quantity cell's text is what is sold
        if (const std::string why = EntryQuantityComplaint(FloatFieldText(qty)); !why.empty()) {
            Refuse(why);
            return false;
        }
        g.SetCell(4, Row, FloatFieldText(qty));
        g.SetRow(Row);
        g.SetCol(2);
        return false;
    }
    case TCellAnswer::LineDialog: SoldLineTouched(Col, Row); return false;
    case TCellAnswer::ClearOffer:
        CurrentSale->Line(Row).STAT &= static_cast<uint16_t>(~0x6u);
        return true;
    case TCellAnswer::AskPrice: {
        TSellItem& line = CurrentSale->Line(Row);
        // A typed price is a price change: rights 9 and 2, as free price entry asks.
        if (!Clerk || !Clerk->RequireRights({2, 9})) {
            SetStatusMsg(TStatMsg::msNotPermit);
            return false;
        }
        line.STAT &= static_cast<uint16_t>(~0x6u);
        const Currency was = line.UnitPrice();
        const Currency price = PosGlobals ? PosGlobals->KeyBoardMoney(was, "Enter Money") : was;   // left: answers was, unchanged
        if (price != was) {
            // the pad's answer is held to the line's price as a typed one is
            const std::string why = TakeLineValue(TLineValue::Price, line, FloatFieldText(price));
            if (!why.empty()) {
                Refuse(why);
                return true;
            }
            g.SetCell(5, Row, FormatMoneyDec(line.UnitPrice(), false));
            FPosMain->RecalcTotals();
        }
        return true;
    }
    }
    return true;
}

namespace {

// The words a sale grid cell is named by: its column's title.
std::string CellTitle(const TSellGrid& g, int Col) {
    const std::string t = Trimmed(g.Cell(Col, 0));
    return t.empty() || t == "@" ? std::string(Col == 2 ? "Code" : Col == 4 ? "Qty" : "Price") : t;
}

}  // namespace

void TfMain::Pasted(const QString& Text) {
    TSellGrid& g = *ID_Sell;
    // checked whole before any of it is typed
    const TTypedText typed = TypedText(Text, CellTitle(g, g.Col()));
    if (!typed.Ok()) {
        Refuse(typed.Complaint + ". Nothing was pasted.");
        return;
    }
    for (const QChar c : Text)
        if (!c.isPrint() && c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            Refuse(CellTitle(g, g.Col()) + " cannot hold a tab or a control character. Nothing was pasted.");
            return;
        }
    bool afterCr = false;
    for (const QChar c : Text) {
        // CR, LF and CR LF each end a line: an Enter
        if (c == QLatin1Char('\r') || (c == QLatin1Char('\n') && !afterCr)) HandleKey(MainRules::vkReturn, false);
        afterCr = c == QLatin1Char('\r');
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) Typed(QString(c));
    }
}

void TfMain::Typed(const QString& Text) {
    TSellGrid& g = *ID_Sell;
    const int row = g.Row(), col = g.Col();
    // a character Windows-1252 has no byte for is refused by the cell, never typed as "?"
    if (!Text.isEmpty())
        if (const TTypedText typed = TypedText(Text, CellTitle(g, col)); !typed.Ok()) {
            Refuse(typed.Complaint);
            return;
        }
    const int lines = CurrentSale ? CurrentSale->ItemCount() : 0;
    const bool sold = row >= 1 && row <= lines;
    if (col == 2) {
        std::string cell = g.Cell(2, row);
        if (Text.isEmpty()) {
            if (!cell.empty()) cell.pop_back();
        } else {
            cell += QToAnsi(Text);
        }
        g.SetCell(2, row, cell);
        if (sold && Trimmed(cell).empty()) {
            FPosMain->RowEdited(row);
            g.SetRow(g.RowCount() - 1);
        }
        return;
    }
    if (!sold || col < 3 || col > 6) return;
    // Column 4 takes a minus only from a clerk who may refund.
    if (col == 4 && Text == QStringLiteral("-") && !ClerkHas(14)) return;
    // A typed price is a price change: rights 9 and 2, as free price entry asks.
    if (col == 5 && (!ClerkHas(9) || !ClerkHas(2))) {
        SetStatusMsg(TStatMsg::msNotPermit);
        if (PosGlobals) PosGlobals->BadBeep();
        return;
    }
    // The text is only kept while typing: the line takes it when the cell is left.
    std::string text = (FEditCol == col && FEditRow == row) ? g.Cell(col, row) : std::string();
    if (Text.isEmpty()) {
        if (!text.empty()) text.pop_back();
    } else {
        text += QToAnsi(Text);
    }
    FEditCol = col;
    FEditRow = row;
    FEditRefusal.clear();
    g.SetCell(col, row, text);
}

bool TfMain::TakeCellEdit(bool Say) {
    if (FEditCol < 0) return true;
    TSellGrid& g = *ID_Sell;
    const int col = FEditCol, row = FEditRow;
    const std::optional<TLineValue> what = LineValueOfColumn(col);
    if (!what || !CurrentSale || row < 1 || row > CurrentSale->ItemCount()) {
        FEditCol = FEditRow = -1;
        FEditRefusal.clear();
        return true;
    }
    TSellItem& line = CurrentSale->Line(row);
    const std::string why = TakeLineValue(*what, line, g.Cell(col, row));
    if (!why.empty()) {
        // the cell keeps what was typed and stays the current one until mended or dropped
        FEditRefusal = why;
        g.SetRow(row);
        g.SetCol(col);
        g.viewport()->update();
        if (Say) Refuse(why);
        return false;
    }
    FEditCol = FEditRow = -1;
    FEditRefusal.clear();
    line.ShowInGrid();
    FPosMain->RecalcTotals();
    g.viewport()->update();
    return true;
}

void TfMain::Refuse(const std::string& Why) {
    if (PosGlobals) PosGlobals->BadBeep();
    Tell(Why, "Sorry");
}

void TfMain::DropCellEdit() {
    if (FEditCol < 0) return;
    const int row = FEditRow;
    FEditCol = FEditRow = -1;
    FEditRefusal.clear();
    if (CurrentSale && row >= 1 && row <= CurrentSale->ItemCount()) CurrentSale->Line(row).ShowInGrid();
    ID_Sell->viewport()->update();
}

void TfMain::StarToQuantity() {
    TSellGrid& g = *ID_Sell;
    if (g.Col() != 2) return;
    const int row = g.Row();
    // The code cell's text is the next line's quantity: refused here, kept to be mended,
    // rather than sold as one.
    const std::string text = g.Cell(2, row);
    if (const std::string why = EntryQuantityComplaint(text); !why.empty()) {
        Refuse(why);
        return;
    }
    g.SetCell(4, row, text);
    g.SetCell(2, row, "");
}

bool TfMain::PlainRow(int Row) { return Row < 1 || Row > (CurrentSale ? CurrentSale->ItemCount() : 0); }

TCellLook TfMain::CellLook(int Col, int Row) {
    TCellLook look;
    look.Text = ID_Sell->Cell(Col, Row);
    if (PlainRow(Row)) return look;
    TSellItem& line = CurrentSale->Line(Row);
    if (line.Modified && !FPosMain->FLoading) FPosMain->RecalcTotals();
    // Background: resumed and time-charged lines, lines of the wrong sign, the highlight.
    const QColor resumed = QColor(0xE5, 0xE5, 0xE5);
    if (line.Resumed || !line.TIMESALE.empty()) look.Background = resumed;
    const Currency value = line.QTY * line.UnitPrice() * (Currency(1) - line.DISCOUNT / Currency(100));
    const bool refund = PosGlobals && PosGlobals->Refund();
    if ((!refund && value < Currency()) || (refund && value > Currency())) {
        QColor c = look.Background.isValid() ? look.Background : resumed;
        c.setRed(255);
        look.Background = c;
    }
    if (ID_Sell->Tag == Row) look.Background = QColor(0xA6, 0xCA, 0xF0);
    switch (line.LineKind()) {
    case 1: look.Foreground = Qt::blue; break;
    case 2:
        look.Foreground = Qt::red;
        if (Col == 2) look.Text.clear();
        break;
    case 3: look.Foreground = QColor(0x80, 0, 0); break;
    default: break;
    }
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The cell being typed into shows what was typed; refused, in red until mended.
    if (Col == FEditCol && Row == FEditRow) {
        if (Col != 3) look.Align = right;
        if (!FEditRefusal.empty()) {
            look.Background = QColor(0xC0, 0, 0);
            look.Foreground = Qt::white;
            look.Own = true;
        }
        return look;
    }
    switch (Col) {
    case 4: {
        look.Align = right;
        look.Indent = 4;
        bool sameAsMain = false;
        if (line.LineKind() != 0 && !MainSettings::Bool(5)) {
            for (int r = Row - 1; r >= 1; --r)
                if (CurrentSale->Line(r).IsMainLine()) {
                    sameAsMain = CurrentSale->Line(r).QTY == line.QTY;
                    break;
                }
        }
        if (sameAsMain) look.Text.clear();
        else if (line.WeighItem)
            look.Text = Format("%.3f kg%s", {line.QTY, std::string(line.PackageWeight.IsZero() ? "" : " N")});
        else
            look.Text = FormatQty(line.QTY);
        break;
    }
    case 5:
    case 7:
        look.Align = right;
        look.Text = FormatMoneyDec(Col == 5 ? line.UnitPrice() : line.LINETOT, false);
        if (line.StatBit(1)) look.Background = QColor(0xB0, 0xFF, 0xFF);
        break;
    case 6:
        look.Align = right;
        look.Text = FormatPercent(line.DISCOUNT, false);
        break;
    default: break;
    }
    return look;
}

// ------------------------------------------------------------------ buttons

void TfMain::RzBitBtn1Click(int Tag) {
    if (SaleBusy() || !TakeCellEdit()) return;
    TSellGrid& g = *ID_Sell;
    int row = g.Tag;
    if (Trimmed(g.Cell(2, row)).empty()) --row;
    const int lines = CurrentSale ? CurrentSale->ItemCount() : 0;
    if (row < 1 || row > lines) return;
    TSellItem& line = CurrentSale->Line(row);
    if (line.WeighItem) {
        SetStatusMsg(TStatMsg::msWeighUntouchabale);
        if (PosGlobals) PosGlobals->BadBeep();
        return;
    }
    if (line.StatBit(1)) {
        if (Tag > 0) {
            const std::string code = line.CODE;
            g.SetRow(g.RowCount() - 1);
            g.SetCell(2, g.Row(), code);
            FPosMain->SellCode(code);
        } else {
            Tell("Not allowed for discounted items", "POS");
        }
        FocusSellGrid();
        return;
    }
    StepLine(row, Tag > 0 ? 1 : -1);
}

void TfMain::CM_KeyboardClick() {
    if (!TakeCellEdit()) return;
    TSellGrid& g = *ID_Sell;
    g.SetRow(g.RowCount() - 1);
    g.SetCol(2);
    if (!PosGlobals) return;
    // The "Mult" key of the text prompt comes with the keyboard's item entry; the text is sold.
    // Left (Escape, Skip, Exit), the pad sells nothing: not even the code the cell held.
    std::optional<std::string> text;
    try {
        text = PosGlobals->AskText(g.Cell(2, g.Row()), 0, "Enter String", true);   // not stored: an item code, looked up
    } catch (const EAbort&) {
        return;
    }
    if (!text || Trimmed(*text).empty()) return;
    g.SetCell(2, g.Row(), *text);
    FPosMain->SellCode(Trimmed(*text));
}

void TfMain::miCalculatorClick() {
    // An argument vector, never a shell line.
    std::string program = CalculatorProgram;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        const std::string told = "The calculator could not be started. The details are in the log.";
        LogFailureDetail(told, program + ": " + std::strerror(rc));
        Tell(told, "POS");
        return;
    }
    ++Calculators;
    // Reaped when it ends so that it leaves no zombie behind.
    QObject* reaper = new QObject(this);
    auto* t = new QTimer(reaper);
    QObject::connect(t, &QTimer::timeout, reaper, [reaper, pid] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != 0) reaper->deleteLater();
    });
    t->start(1000);
}
