/*
 * Edits one line of the current sale, either through a modal dialog or through the quantity,
 * price, discount and total operations, which run without opening it unless the line needs it. An
 * operation first stores the line number in FLine, and Line() turns that number into the sale's
 * own record. The answer comes from an on-screen keyboard or a button, is checked against clerk
 * rights, settings and value rules, and is then written into the record. The outcome is left in
 * Deleted and Modified, which the next operation or refill resets, so the caller has to read them
 * before starting another one.
 */
#include "ui/sale/PLUItem.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "ui/sale/LineValueCheck.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"
#include "ui/tender/SeatForm.h"

TfPLUItem* fPLUItem = nullptr;

namespace {

// Without PosGlobals the message is dropped silently, so callers must not depend on it having been
// seen.
void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// Without PosGlobals the answer is no, so a step that needs confirmation is not carried out.
bool Ask(const std::string& Text, const std::string& Caption) {
    return PosGlobals && PosGlobals->MessageYesNo(Text, Caption);
}

// False as well when there is no Clerk object, so features that depend on a right stay off.
bool ClerkHas(int Right) { return Clerk && Clerk->HasRight(Right); }

constexpr int kPriceN = 23;   // the item field id of Price<n>

// Clears bits 1 and 2 of STAT and keeps the others: 0x0017 becomes 0x0011. The cast is there
// because ~ and & work on int, while STAT is 16 bits wide.
void ClearOfferMarks(TSellItem& Line) { Line.STAT = static_cast<uint16_t>(Line.STAT & ~0x0006u); }

bool HideLevelPrice() { return MainSettings::StoreBool("Options", "HideLevelPrice", false); }

// Without a Store the six names are empty strings; LevelCaption still receives the level number
// beside the name.
std::array<std::string, 6> StoreLevelNames() {
    std::array<std::string, 6> names;
    if (Store) names = Store->GetPriceLevelNames();
    return names;
}

// The parent owns the button. NoFocus keeps a tap from taking the keyboard focus, and the name is
// copied into a QString, so a caller may pass the buffer of a temporary byte array.
QPushButton* Button(QWidget* Parent, const char* Name, const QString& Caption, int X, int Y, int W, int H) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(QLatin1String(Name));
    b->setGeometry(X, Y, W, H);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// Builds the controls at fixed positions and connects them; no sale data is read here, so the
// dialog can be created before there is a sale. The widgets are owned by their Qt parents, which
// is why the destructor deletes none of them.
TfPLUItem::TfPLUItem(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fPLUItem"));
    setWindowTitle(QStringLiteral("Item Details"));
    setModal(true);
    setFixedSize(640, 480);
    QFont big = font();
    big.setPointSize(12);

    lTitle = new QLabel(QStringLiteral("Item Edit"), this);
    lTitle->setObjectName(QStringLiteral("lTitle"));
    lTitle->setGeometry(0, 0, 640, 36);
    lTitle->setAlignment(Qt::AlignCenter);
    lTitle->setStyleSheet(QStringLiteral("background-color: navy; color: white; font: bold 16px;"));

    auto* l = new QLabel(QStringLiteral("Description"), this);
    l->setGeometry(12, 48, 100, 28);
    ID_Desc = new QLineEdit(this);
    ID_Desc->setObjectName(QStringLiteral("ID_Desc"));
    ID_Desc->setReadOnly(true);
    ID_Desc->setGeometry(112, 48, 400, 32);
    // The box is read-only; the filter lets a tap on it work like the Edit button beside it. The
    // discount and seat boxes get the same treatment.
    ID_Desc->installEventFilter(this);
    CM_KeyDesc = Button(this, "CM_KeyDesc", QStringLiteral("Edit"), 520, 46, 108, 36);

    l = new QLabel(QStringLiteral("Discount"), this);
    l->setGeometry(12, 90, 100, 28);
    ID_Disc = new QLineEdit(this);
    ID_Disc->setObjectName(QStringLiteral("ID_Disc"));
    ID_Disc->setReadOnly(true);
    ID_Disc->setGeometry(112, 90, 120, 32);
    ID_Disc->installEventFilter(this);
    CM_KeyDisc = Button(this, "CM_KeyDisc", QStringLiteral("Edit"), 240, 88, 108, 36);

    for (int n = 0; n < 6; ++n) {
        const QByteArray name = "RzBitBtn" + QByteArray::number(n + 1);
        // Three buttons to a row, 206 pixels apart, with rows 56 apart: n = 4 lands at x = 12 + 1
        // * 206 = 218 and y = 136 + 1 * 56 = 192.
        LevelButtons[n] = Button(this, name.constData(), QString(), 12 + (n % 3) * 206, 136 + (n / 3) * 56, 200, 50);
        LevelButtons[n]->setProperty("Tag", n + 1);
        // The lambda captures n by value and passes the level number 1 to 6, not the array index.
        connect(LevelButtons[n], &QPushButton::clicked, this, [this, n] { LevelClick(n + 1); });
    }

    btnKp8 = Button(this, "btnKp8", QStringLiteral("KP8"), 12, 256, 100, 44);
    btnKp8->setCheckable(true);
    btnStopTimed = Button(this, "btnStopTimed", QStringLiteral("Stop Timed Sale"), 118, 256, 160, 44);
    btnContinueTimed = Button(this, "btnContinueTimed", QStringLiteral("Continue Timed Sale"), 284, 256, 170, 44);
    btnChangeCond = Button(this, "btnChangeCond", QStringLiteral("Change Condiment"), 460, 256, 168, 44);

    gbShift = new QGroupBox(QStringLiteral(" Shift Plu "), this);
    gbShift->setObjectName(QStringLiteral("gbShift"));
    gbShift->setGeometry(12, 306, 616, 64);
    for (int n = 0; n < 4; ++n) {
        const QByteArray name = "btnShift" + QByteArray::number(n + 1);
        ShiftButtons[n] = Button(gbShift, name.constData(), QString(), 8 + n * 151, 18, 145, 40);
        connect(ShiftButtons[n], &QPushButton::clicked, this, [this, n] { ShiftClick(n + 1); });
    }

    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    Notebook->setGeometry(12, 376, 400, 92);
    auto* sec = new QWidget;
    sec->setObjectName(QStringLiteral("SecItem"));
    btnSwap = Button(sec, "btnSwap", QString(), 0, 0, 10, 10);
    btnSwap->hide();
    auto* prime = new QWidget;
    prime->setObjectName(QStringLiteral("PrimeItem"));
    l = new QLabel(QStringLiteral("Priority Level (Kitchen Print)"), prime);
    l->setGeometry(0, 0, 200, 24);
    ID_Priority = new QComboBox(prime);
    ID_Priority->setObjectName(QStringLiteral("ID_Priority"));
    ID_Priority->setGeometry(0, 26, 190, 32);
    l = new QLabel(QStringLiteral("Seat"), prime);
    l->setGeometry(206, 0, 60, 24);
    ID_Seat = new QLineEdit(prime);
    ID_Seat->setObjectName(QStringLiteral("ID_Seat"));
    ID_Seat->setReadOnly(true);
    ID_Seat->setGeometry(206, 26, 80, 32);
    ID_Seat->installEventFilter(this);
    CM_KeySeat = Button(prime, "CM_KeySeat", QStringLiteral("Edit"), 292, 24, 100, 36);
    // The order of these two calls fixes the page numbers that Fill selects by: 0 for sec, 1 for
    // prime. The notebook also takes ownership of both pages here, as they were created without a
    // parent.
    Notebook->addWidget(sec);
    Notebook->addWidget(prime);

    btnDelete = Button(this, "btnDelete", QStringLiteral("Delete &Item"), 420, 376, 100, 50);
    btnDone = Button(this, "btnDone", QStringLiteral("&Done"), 528, 376, 100, 50);
    btnDone->setFont(big);
    btnDone->setStyleSheet(QStringLiteral("color: palette(window-text); background-color: palette(button);"));

    connect(CM_KeyDesc, &QPushButton::clicked, this, [this] { CM_KeyDescClick(); });
    connect(CM_KeyDisc, &QPushButton::clicked, this, [this] { CM_KeyDiscClick(); });
    connect(btnKp8, &QPushButton::clicked, this, [this] { btnKp8Click(); });
    connect(btnStopTimed, &QPushButton::clicked, this, [this] { StopTimedClick(); });
    connect(btnContinueTimed, &QPushButton::clicked, this, [this] { ContinueTimedClick(); });
    connect(btnChangeCond, &QPushButton::clicked, this, [this] { btnChangeCondClick(); });
    // The activated signal comes from a user's choice and not from setCurrentIndex, so selecting
    // the line's priority in Fill does not write it back.
    connect(ID_Priority, qOverload<int>(&QComboBox::activated), this, [this](int i) { ID_PriorityChange(i); });
    connect(CM_KeySeat, &QPushButton::clicked, this, [this] { CM_KeySeatClick(); });
    connect(btnSwap, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnDone, &QPushButton::clicked, this, [this] { accept(); });
    // The newest dialog becomes the global one.
    fPLUItem = this;
}

TfPLUItem::~TfPLUItem() {
    // Cleared only while it still points here, so destroying an older dialog does not drop a newer
    // one.
    if (fPLUItem == this) fPLUItem = nullptr;
}

// Line numbers start at 1, so the initial FLine of 0 is refused like a number past the end. The
// lookup is repeated on each call because the sale may replace or remove lines between two
// operations; do not keep the reference across such a change.
TSellItem& TfPLUItem::Line() const {
    if (!CurrentSale || FLine < 1 || FLine > CurrentSale->ItemCount())
        throw EZelGeneralError("Sale line " + std::to_string(FLine) + " does not exist");
    return CurrentSale->Line(FLine);
}

// Works through the button's click(), so a tap on the box runs the same handler. Where Fill has
// disabled CM_KeyDisc for a line without LDISC, the discount box does not react either. The event
// is still passed on to QDialog.
bool TfPLUItem::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease) {
        if (o == ID_Desc && CM_KeyDesc->isEnabled()) CM_KeyDesc->click();
        else if (o == ID_Disc && CM_KeyDisc->isEnabled()) CM_KeyDisc->click();
        else if (o == ID_Seat && CM_KeySeat->isEnabled()) CM_KeySeat->click();
    }
    return QDialog::eventFilter(o, e);
}

// Writes the title and the details as two lines. The handler is tested before GetPosPrinter is
// called, and without a printer the entry is skipped while the change to the line stands.
void TfPLUItem::Journal(const std::string& Title, const std::string& Details) {
    TPosPrinter* p = PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr;
    if (p) p->AddToJournal(Title + "\r\n" + Details);
}

// ------------------------------------------------------------------ filling

void TfPLUItem::ShowLine(int LineNumber) {
    FLine = LineNumber;
    // Filling comes first, so a line number that does not exist throws before a dialog appears.
    Fill();
    // An open dialog is only refreshed: a second exec() would nest another modal loop, and the
    // shift buttons keep the codes they were loaded with.
    if (isVisible()) return;
    LoadShiftButtons();
    // Blocks until the dialog closes, so Deleted and Modified are final when ShowLine returns.
    exec();
}

// Copies the line into the controls and resets the result flags. A handler that calls this after a
// change must therefore set Modified afterwards, as ShiftClick does.
void TfPLUItem::Fill() {
    TSellItem& line = Line();
    // Makes ID_PriorityChange ignore changes while the list is rebuilt.
    FFilling = true;
    ID_Priority->clear();
    for (int n = 0; n < 100; ++n) ID_Priority->addItem(AnsiToQ(Ini ? Ini->GetPriorityName(n) : std::to_string(n)));
    // The list holds entries 0 to 99 and the index is the priority itself. A KPORDER of 120 shows
    // entry 99, but the line keeps its 120 until another entry is picked.
    ID_Priority->setCurrentIndex(std::clamp(line.KPORDER, 0, 99));
    FFilling = false;
    Deleted = false;
    Modified = false;
    ID_Desc->setText(AnsiToQ(line.DESC));
    ID_Disc->setText(AnsiToQ(Format("%.1f%%", {line.DISCOUNT})));
    ID_Seat->setText(AnsiToQ(line.SEAT));
    const bool timed = !SaleTrim(line.TIMESALE).empty();
    btnStopTimed->setVisible(timed);
    btnContinueTimed->setVisible(timed);
    // A TIME_END of zero means the counter is running, so just one of the two buttons is enabled:
    // Stop while it runs, Continue once it has been stopped.
    btnContinueTimed->setEnabled(line.TIME_END.Value != 0);
    btnStopTimed->setEnabled(line.TIME_END.Value == 0);
    // A line that is not a main line belongs to the main line above it. It gets the condiment
    // button, while a main line gets the same button as "Edit Pizza" if one of its PizzaNames is
    // not blank.
    const bool linked = !line.IsMainLine();
    bool pizzaNames = false;
    for (const auto& n : line.PizzaNames) pizzaNames = pizzaNames || !SaleTrim(n).empty();
    btnChangeCond->setVisible(linked || pizzaNames);
    btnChangeCond->setText(linked ? QStringLiteral("Change Condiment") : QStringLiteral("Edit Pizza"));
    CM_KeyDisc->setEnabled(line.LDISC);
    // Priority and seat are offered for main lines in a store with table service; otherwise page 0
    // is shown, whose one button is hidden.
    Notebook->setCurrentIndex(!linked && Store && Store->IsTableService() ? 1 : 0);
    const std::array<std::string, 6> names = StoreLevelNames();
    const bool rights = ClerkHas(9) && ClerkHas(18);
    const bool hide = HideLevelPrice();
    for (int n = 1; n <= 6; ++n) {
        QPushButton* b = LevelButtons[n - 1];
        const Currency price = line.LevelPrice(n);
        // A level can be picked if it has a price above zero and the clerk holds both rights 9 and
        // 18. The price appears in the caption under the same condition, unless HideLevelPrice is
        // set.
        const bool on = price > Currency() && rights;
        b->setEnabled(on);
        std::string caption = LevelCaption(names[static_cast<size_t>(n - 1)], n) + "\n";
        if (on && !hide) caption += FormatMoneyDec(price, true);
        b->setText(AnsiToQ(caption));
    }
    ChosenLevel = 0;
    btnKp8->setChecked(line.KP[7]);
}

// Offers the codes that ShiftedCodes derives from the line's code, up to four that the PLU table
// knows. Unknown codes are skipped without leaving a gap, since the button index advances only
// after a successful Find.
void TfPLUItem::LoadShiftButtons() {
    for (QPushButton* b : ShiftButtons) {
        b->hide();
        b->setProperty("Tag", QString());
    }
    int used = 0;
    if (DMS) {
        const int64_t shift = MainSettings::Int(135);
        for (const std::string& code : ShiftedCodes(Line().CODE, shift)) {
            if (used >= 4) break;
            if (!DMS->PluRecord().Find(code)) continue;
            QPushButton* b = ShiftButtons[used++];
            // GetCaption reads the record that Find has just positioned, so the caption must be
            // taken before the next code is looked up.
            b->setText(AnsiToQ(DMS->PluRecord().GetCaption()));
            b->setProperty("Tag", AnsiToQ(code));
            b->show();
        }
    }
    // A single match gives nothing to choose between, so neither the button nor the group is
    // shown; the group needs at least two.
    if (used == 1) ShiftButtons[0]->hide();
    gbShift->setVisible(used > 1);
}

// ------------------------------------------------------------------ quantity, price, discount, total

void TfPLUItem::ChangeQuantity(int LineNumber, int Step) {
    FLine = LineNumber;
    Deleted = Modified = false;
    TSellItem& line = Line();
    if (line.WeighItem) {
        Say("Qty cannot be changed for a weighed item", "POS");
        return;
    }
    // A resumed line asks for right 9 before its quantity may change, whether it is stepped or
    // typed.
    if (line.Resumed && !(Clerk && Clerk->RequireRights({9}))) return;
    ClearOfferMarks(line);
    Currency qty;
    if (Step != 0) {
        qty = SteppedQuantity(line.QTY, Step);
    } else {
        if (!PosGlobals) return;
        qty = PosGlobals->KeyBoardFloat(line.QTY, ClerkHas(14), "Enter Quantity");   // left: answers the line's quantity, unchanged
    }
    // Leaving the keyboard gives back the present quantity, which ends here with both flags false.
    if (qty == line.QTY) return;
    const bool countDown = Menu && Menu->IsCountDownItem(line);
    // Without MainController the callback is empty, and ChangeLineQuantity is handed that empty
    // value.
    const auto stock = MainController ? MainController->Links.UpdatePluSubOnHand : nullptr;
    switch (ChangeLineQuantity(line, FLine, qty, countDown, stock)) {
    case TQtyChange::Unchanged: return;
    case TQtyChange::CountDownShort: Say("Countdown PLU item not available for change", "Sorry"); return;
    case TQtyChange::Changed: break;
    }
    // A quantity that ends at zero is reported as a deletion: Deleted is set, Modified stays false
    // and no journal entry is written. Removing the line is left to the caller.
    if (line.QTY.IsZero()) {
        Deleted = true;
        return;
    }
    Modified = true;
    Journal("Quantity is changed", Format("%s %f", {line.DESC, line.QTY}));
}

// Finds the rights first, then asks for a price until one is acceptable, then writes it. True is
// also the answer when the rights allow neither a free price nor the level list, and the line is
// then left alone; false means that the entry was aborted or that an exception was caught.
bool TfPLUItem::ChangePrice(int LineNumber, bool LevelList) {
    FLine = LineNumber;
    Deleted = Modified = false;
    try {
        TSellItem& line = Line();
        TPriceRights rights;
        // The signed-on clerk needs right 9 together with right 2 or 18. Otherwise a clerk code is
        // asked for, and a blank one leaves both rights off.
        if (Clerk && Clerk->HasRight(9) && (Clerk->HasRight(2) || Clerk->HasRight(18))) {
            rights = PriceRightsOf([](int r) { return Clerk->HasRight(r); });
        } else if (PosGlobals) {
            // A passing clerk with the rights may authorise it; the code is never logged.
            const std::string code = PosGlobals->KeyBoardClerkNumber("", true, "Enter Clerk ID");   // left: no code, no rights: nothing changes
            if (!SaleTrim(code).empty()) {
                // The rights are read from this local clerk and serve this one price change.
                // Whatever SignOn throws ends in the handlers below, which answer false.
                TPosClerk temporary;
                temporary.SignOn(code);
                rights = PriceRightsOf([&temporary](int r) { return temporary.HasRight(r); });
            }
        }
        if (!rights.FreePrice && !rights.LevelList) return true;
        ClearOfferMarks(line);
        Currency old = line.UnitPrice();
        // A negative item is keyed in without its sign and gets it back after the entry: a line at
        // -5.00 is offered as 5.00, and an answer of 6.00 is stored as -6.00.
        if (line.NegativeItem) old = old.Abs();
        // Bit 0 is set when level prices are to be hidden, bit 1 when the clerk may not enter a
        // free price; with both the value is 3.
        const int flags = (HideLevelPrice() ? 1 : 0) | (rights.FreePrice ? 0 : 2);
        Currency answer;
        std::vector<TQuickChoice> choices;
        TQuickList quick;
        if (LevelList && rights.LevelList) {
            std::array<Currency, 6> prices{};
            for (int n = 1; n <= 6; ++n) prices[static_cast<size_t>(n - 1)] = line.LevelPrice(n);
            choices = LevelQuickChoices(StoreLevelNames(), prices);
            for (const auto& c : choices) quick.push_back({c.Name, c.Value});
        }
        for (;;) {
            if (fKeyBoard) answer = fKeyBoard->EnterMoney(old, "Enter Money", quick.empty() ? nullptr : &quick, flags);   // left: answers old, unchanged
            else answer = PosGlobals ? PosGlobals->KeyBoardMoney(old, "Enter Money") : old;   // left: answers old, unchanged
            // This applies to negative items too, because their sign is added after the entry.
            if (answer < Currency()) {
                Say("Price cannot be negative", "Sorry");
                continue;
            }
            // held to the decimals the line is charged at, as a price typed in the grid
            const std::string why =
                answer == old ? std::string() : LineAmountComplaint(TLineValue::Price, line, line.NegativeItem ? -answer : answer);
            // An answer equal to old has no complaint, so an unchanged price is accepted even if
            // it would fail the check for a new one.
            if (why.empty()) break;
            Say(why, "Sorry");
        }
        // a negative item's price is its answer negated: compared as such, an answer equal to
        // the old one (a left pad) keeps the line as it was rather than selling it positive
        const Currency price = line.NegativeItem ? -answer : answer;
        if (line.UnitPrice() != price) line.SetPrice(price);
        // Modified and the journal entry depend on the answer differing from the price offered, so
        // leaving the keyboard reports no change.
        if (answer != old) {
            Modified = true;
            line.SetPrice(line.NegativeItem ? -answer : answer);
            Journal("Price is changed", Format("%s %m", {line.DESC, line.UnitPrice()}));
        }
        return true;
    } catch (const EAbort&) {
        // An abort is the clerk's own choice and is not logged. Other exceptions are recorded
        // through BugTrack and stop here, including the one Line() throws for a missing line.
        return false;
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->BugTrack(std::string("Price change: ") + e.what());
        return false;
    }
}

void TfPLUItem::ChangeDiscount(int LineNumber, bool KeyList) {
    FLine = LineNumber;
    Deleted = Modified = false;
    TSellItem& line = Line();
    if (!(Clerk && Clerk->RequireRights({3, 9}))) return;
    // With setting 185 on, a line already on special is discounted without this question.
    if (line.SpecialPriced && !MainSettings::Bool(185) && !Ask("Item already on Special - Continue?", "POS")) return;
    bool wide = false;
    std::vector<TQuickChoice> choices;
    // The list of discount keys is built when the caller asks for it; the dialog's own Edit button
    // passes false and gets plain entry. The call may also set wide, which goes on to the
    // keyboard.
    if (KeyList && DiscountKeys)
        choices = DiscountQuickChoices(*DiscountKeys, TClock::Today(), ClerkHas(9) && ClerkHas(2), wide);
    TQuickList quick;
    for (const auto& c : choices) quick.push_back({c.Name, c.Value});
    const bool negative = MainSettings::Bool(6);
    Currency answer;
    int key = 0;
    for (;;) {
        bool quickUsed = false;
        int index = 0;
        if (fKeyBoard) {
            answer = fKeyBoard->EnterPercent(line.DISCOUNT, negative, "Enter Discount", quick.empty() ? nullptr : &quick, wide);   // left: Cancelled below
            // Left without Accept: the line keeps its discount, even one above this clerk's limit.
            if (fKeyBoard->Cancelled) return;
            // A quick choice counts only if a list was offered, because the index is looked up in
            // choices below.
            quickUsed = fKeyBoard->QuickUsed && !quick.empty();
            index = fKeyBoard->QuickIndex;
        } else if (PosGlobals && PosGlobals->OnKeyBoardPercent) {
            answer = PosGlobals->OnKeyBoardPercent(line.DISCOUNT, negative, "Enter Discount");   // left: answers the line's discount, unchanged
        } else {
            return;
        }
        // A discount picked from the list ends the loop before the clerk's limit is tested; the
        // limit applies to typed values.
        if (quickUsed) {
            key = QuickChoiceKey(choices, index);
            break;
        }
        key = 0;
        const Currency limit = Clerk ? Clerk->MaxDiscount() : Currency(100);
        // With a limit of 10, an answer of 10 passes, while 15 brings the message and the question
        // again.
        if (answer <= limit) break;
        Say("Maximum manual discount permitted for this clerk is " + FormatPercent(limit, true), "Sorry!");
    }
    // Cuts an answer such as 120 to 100. The comparison below uses the cut value, so a line
    // already at 100 then stays unmodified.
    if (answer > Currency(100)) answer = Currency(100);
    if (answer == line.DISCOUNT) return;
    Modified = true;
    // A typed discount passes key 0, so the line does not go on naming a key chosen earlier.
    // DISCNAME is filled from the key table only for a listed key.
    line.SetDiscountKey(key);
    line.SetDiscount(answer);
    if (key > 0 && DiscountKeys) line.DISCNAME = DiscountKeys->Items(key).Name();
    Journal("Discount is changed", Format("%s %s", {line.DESC, FormatPercent(answer, true)}));
}

void TfPLUItem::ChangeTotal(int LineNumber) {
    FLine = LineNumber;
    Deleted = Modified = false;
    if (FLine < CurrentSale->ItemCount() && !CurrentSale->Line(FLine + 1).IsMainLine()) {
        ShowLine(FLine);
        return;
    }
    TSellItem& line = Line();
    if (!PosGlobals) return;
    // held to the money decimals the total is kept at; asked again until it is, or left
    Currency total;
    for (;;) {
        total = PosGlobals->KeyBoardMoney(line.LINETOT, "Enter Money");   // left: answers the line's total, unchanged
        // The present total is not checked again, so leaving the keyboard ends the loop.
        const std::string why = total == line.LINETOT ? std::string() : LineAmountComplaint(TLineValue::Total, line, total);
        if (why.empty()) break;
        Say(why, "Sorry");
    }
    line.SetLineTotal(total);
    Modified = true;
}

// ------------------------------------------------------------------ the dialog's controls

void TfPLUItem::CM_KeyDescClick() {
    // Setting 22 frees the description for everyone; RequireRights is reached only when it is off.
    if (!(MainSettings::Bool(22) || (Clerk && Clerk->RequireRights({9})))) return;
    if (!PosGlobals) return;
    TSellItem& line = Line();
    std::optional<std::string> text;
    // held to the line's DESC, which the table requests also carry
    const TFieldRule rule = TextRuleOf(DM ? &DM->tPosLine : nullptr, "DESC", 50);
    try {
        text = AskTextUntilTaken(
            "Description", rule, line.DESC,
            [&](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, "Enter Description", true); },   // left: Skip keeps it, Exit leaves
            [](const std::string& why) { Say(why, "Sorry"); });
    } catch (const EAbort&) {
        return;
    }
    if (!text || *text == line.DESC) return;
    line.SetDescription(*text);
    // Shows what the line holds after the setter rather than the text as typed.
    ID_Desc->setText(AnsiToQ(line.DESC));
    Modified = true;
}

void TfPLUItem::CM_KeyDiscClick() {
    // ChangeDiscount starts by clearing Modified. Without this copy, editing the description and
    // then leaving the discount unchanged would lose the first change.
    const bool wasModified = Modified;
    ChangeDiscount(FLine, false);
    Modified = Modified || wasModified;
    ID_Disc->setText(AnsiToQ(Format("%.1f%%", {Line().DISCOUNT})));
}

// Sells the line at the price of level n, from 1 to 6. If the line already has that price,
// Modified and ChosenLevel stay as they are. The dialog remains open.
void TfPLUItem::LevelClick(int n) {
    TSellItem& line = Line();
    ClearOfferMarks(line);
    const Currency level = line.LevelPrice(n);
    const Currency old = line.UnitPrice();
    if (old != level) {
        line.SetPrice(level);
        Modified = true;
        ChosenLevel = n;
    }
}

// While checked, the line's KP flags are reduced to the eighth one. With the first and third set
// before, checking leaves just KP[7], and unchecking brings back the first and third from KP_symp.
void TfPLUItem::btnKp8Click() {
    TSellItem& line = Line();
    if (btnKp8->isChecked()) {
        line.KP_symp = line.KP;   // kept to be put back
        line.KP.fill(false);
        line.KP[7] = true;
    } else {
        line.KP = line.KP_symp;
    }
}

void TfPLUItem::StopTimedClick() {
    if (!Ask("Are you sure to stop the counter for this item?", "POS")) return;
    btnContinueTimed->setEnabled(true);
    btnStopTimed->setEnabled(false);
    // A TIME_END other than zero is what marks the counter as stopped, here and in Fill.
    Line().TIME_END = TClock::Now();
}

void TfPLUItem::ContinueTimedClick() {
    if (!Ask("Are you sure to continue the counter for this item?", "POS")) return;
    btnContinueTimed->setEnabled(false);
    btnStopTimed->setEnabled(true);
    TSellItem& line = Line();
    // Adds the length of the pause to the unused time: stopped at 10:00 and continued at 10:15
    // with 0:05 already unused gives 0:20. TIME_END has to be cleared after this, because the sum
    // needs the moment of stopping.
    line.TIMEUNUSED = TDateTime(TClock::Now().Value + line.TIMEUNUSED.Value - line.TIME_END.Value);
    line.TIME_END = TDateTime();
}

// For a main line this hands over to the pizza builder and closes the dialog. For a linked line it
// finds the menu its condiment came from and offers that menu's items in a popup.
void TfPLUItem::btnChangeCondClick() {
    TSellItem& line = Line();
    if (line.IsMainLine()) {
        if (OnEditPizza) OnEditPizza(FLine);
        accept();
        return;
    }
    CondimentEntries.clear();
    int main = FLine - 1;
    while (main >= 1 && !CurrentSale->Line(main).IsMainLine()) --main;
    if (main < 1 || !Menu) return;
    const std::string code = SaleTrim(line.CODE);
    for (const std::string& menuNo : CurrentSale->Line(main).Menus) {
        // Menu numbers that are not five characters long after trimming are passed over.
        if (SaleTrim(menuNo).size() != 5) continue;
        std::vector<TPosMenuItem*> items;
        Menu->LoadMenu(SaleTrim(menuNo), items);
        bool holds = false;
        // The loop starts at 1, so element 0 is not considered. A menu qualifies if one of its PLU
        // items has the line's present code; the first such menu supplies the whole list.
        for (size_t i = 1; i < items.size(); ++i) holds = holds || (items[i]->L_PLU && SaleTrim(items[i]->PLU_NUM) == code);
        if (holds)
            for (size_t i = 1; i < items.size(); ++i)
                if (items[i]->L_PLU)
                    CondimentEntries.emplace_back(SaleTrim(items[i]->PLU_NUM),
                                                  items[i]->Title == "." ? items[i]->Caption : items[i]->Title);
        // Runs before the break, so the items are released for the matching menu too. The entries
        // hold copies of the strings and outlive them.
        Menu->ReleaseItems(items);
        if (holds) break;
    }
    if (CondimentEntries.empty()) return;
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("CondimentMenu"));
    for (const auto& [plu, caption] : CondimentEntries) {
        QAction* a = popup.addAction(AnsiToQ(caption));
        // Copied so that the handler owns its code and does not refer into CondimentEntries.
        const std::string chosen = plu;
        connect(a, &QAction::triggered, this, [this, chosen] { CondimentChosen(chosen); });
    }
    popup.exec(btnChangeCond->mapToGlobal(QPoint(0, btnChangeCond->height())));
}

// If the code is not found, the line stays as it is and the dialog stays open. Otherwise code,
// description and the six level prices are taken from the record Find has positioned, and the
// dialog closes.
void TfPLUItem::CondimentChosen(const std::string& Code) {
    if (!DMS || !DMS->PluRecord().Find(Code)) return;
    TSQL_PLU& item = DMS->PluRecord();
    TSellItem& line = Line();
    line.SetCode(SaleTrim(item.GetPLUNum()));
    line.SetDescription(item.GetCaption());
    for (int n = 1; n <= 6; ++n) line.SetLevelPrice(n, item.GetIndexedFieldCurrency(n, kPriceN));
    Modified = true;
    accept();
}

void TfPLUItem::ShiftClick(int n) {
    const std::string code = QToAnsi(ShiftButtons[n - 1]->property("Tag").toString());
    if (!DMS || !DMS->PluRecord().Find(code)) {
        Say("Can't find the shifted plu", "Sorry");
        return;
    }
    const Currency qty = Line().QTY;
    // The shifted item is sold as a new last line and takes the old line's place only
    // once it sold: a refusal leaves the line as it was.
    const int last = CurrentSale->ItemCount() + 1;
    if (CurrentSale->Items(last).SellPLU(false, qty) != TStatMsg::msOK) return;
    // Guards against a sale that answered OK without adding a line, as there would be nothing to
    // copy.
    if (CurrentSale->ItemCount() < last) return;
    TSellItem sold = CurrentSale->Line(last);
    CurrentSale->DeleteItem(last);
    CurrentSale->SetItem(FLine, sold);
    Fill();
    // Set after Fill, which clears it.
    Modified = true;
}

void TfPLUItem::ID_PriorityChange(int Index) {
    if (FFilling || Index < 0) return;
    Line().KPORDER = Index;
}

void TfPLUItem::CM_KeySeatClick() {
    const std::string seat = SelectSeat();
    // An empty answer or "-" means no seat was chosen, and the line keeps its present one.
    if (seat.empty() || seat == "-") return;
    TSellItem& line = Line();
    line.SetSeat(seat);
    ID_Seat->setText(AnsiToQ(line.SEAT));
    Modified = line.Modified;
}

// Serves both delete buttons. The line is still in the sale when the dialog closes; the caller
// removes it on seeing Deleted.
void TfPLUItem::DeleteClick() {
    Deleted = true;
    accept();
}
