/*
 * Shows a grid of buttons for the clerks logged on at the store and returns the number of the one
 * picked. Execute prepares the screen and runs it modally; the clerk list loads once the event
 * loop turns, and from then on a timer refreshes FSlots from the clerk server. FSlots and Buttons
 * run in parallel, one entry per grid slot, and captions are written from the slots. FLogOff
 * decides whether a touch picks a clerk or logs one off. Clerk touches and sign-on run through
 * Guarded, which holds the timer still meanwhile.
 */
#include "ui/sale/ClerkLogOn.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"

TfClerkLogOn* fClerkLogOn = nullptr;

namespace {

constexpr QRgb kLogOffColour = 0x004E98;   // the colour value 0x984E00 (blue, green, red)
constexpr int kPanelWidth = 1000;
constexpr int kPanelHeight = 560;

// Runs one guarded action; a touch while one runs is dropped.
template <typename F>
void Guarded(TLockSection& Lock, const std::string& Name, QTimer* Timer, F&& Action) {
    if (Lock.IsLocked(Name)) return;
    Lock.Enter(Name);
    // The timer is stopped so that a refresh cannot rewrite the slots while the action waits on a
    // message box or keyboard. Its earlier state is kept, because an action that runs before
    // LoadClerks has started the timer must not start it.
    const bool timerWasOn = Timer->isActive();
    Timer->stop();
    // Releases the lock and restarts the timer in a destructor, so this also happens when the
    // action throws. Without it an exception would leave the name locked and later touches
    // dropped.
    struct TLeave {
        TLockSection& L;
        const std::string& N;
        QTimer* T;
        bool On;
        ~TLeave() {
            L.Leave(N);
            if (On) T->start();
        }
    } leave{Lock, Name, Timer, timerWasOn};
    Action();
}

void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

std::string Trimmed(const std::string& Text) {
    const size_t b = Text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here: substr with npos as its start would throw.
    if (b == std::string::npos) return std::string();
    return Text.substr(b, Text.find_last_not_of(" \t\r\n") - b + 1);
}

// Text that gives no number counts as zero, so both are turned away by the callers.
bool NonZeroNumber(const std::string& Number) {
    const std::optional<int> n = ClerkPositionValue(Number);
    return n && *n != 0;
}

void Colour(QWidget* W, QRgb Rgb) {
    // The selector matches the object name set in the constructor, so the two must change
    // together. The mask drops the alpha byte and the zero padding keeps six digits: 0x004E98
    // becomes 004e98.
    W->setStyleSheet(QStringLiteral("QDialog#fClerkLogOn { background: #%1; } QLabel { color: white; }")
                         .arg(Rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

}  // namespace

TfClerkLogOn::TfClerkLogOn(QWidget* parent) : QDialog(parent) {
    setObjectName("fClerkLogOn");
    setWindowTitle(QStringLiteral("Clerk Log On"));
    auto* layout = new QVBoxLayout(this);
    ID_ClkTab = new QTabBar(this);
    ID_ClkTab->setObjectName("ID_ClkTab");
    ID_ClkTab->addTab(QStringLiteral("Sales"));
    ID_ClkTab->addTab(QStringLiteral("Non Sales"));
    layout->addWidget(ID_ClkTab);
    PanelClerk = new QWidget(this);
    PanelClerk->setObjectName("PanelClerk");
    PanelClerk->setFixedSize(kPanelWidth, kPanelHeight);
    layout->addWidget(PanelClerk);
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label3 = new QLabel(this);
    Label3->setObjectName("Label3");
    for (QLabel* l : {Label2, Label3}) {
        QFont f = l->font();
        f.setPointSize(14);
        l->setFont(f);
        layout->addWidget(l);
    }
    auto* row = new QHBoxLayout;
    auto button = [this, row](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumHeight(48);
        row->addWidget(b);
        return b;
    };
    RzBitBtn1 = button("RzBitBtn1", QStringLiteral("Log On"));
    btnLogOff = button("btnLogOff", QStringLiteral("Log Off"));
    RzBitBtn2 = button("RzBitBtn2", QStringLiteral("Reprint"));
    CM_LogOff = button("CM_LogOff", QStringLiteral("Change Clerk\nLog On/Off"));
    CM_LogOff->hide();
    layout->addLayout(row);

    // The sign-on panel, over the button area.
    SignOnPanel = new QFrame(this);
    SignOnPanel->setObjectName("SignOnPanel");
    SignOnPanel->setFrameShape(QFrame::Panel);
    SignOnPanel->setAutoFillBackground(true);
    SignOnPanel->setFixedSize(420, 220);
    auto* grid = new QVBoxLayout(SignOnPanel);
    grid->addWidget(new QLabel(QStringLiteral("Clerk Name"), SignOnPanel));
    ID_ClerkName = new QComboBox(SignOnPanel);
    ID_ClerkName->setObjectName("ID_ClerkName");
    grid->addWidget(ID_ClerkName);
    grid->addWidget(new QLabel(QStringLiteral("Password"), SignOnPanel));
    ID_PassIn = new QLineEdit(SignOnPanel);
    ID_PassIn->setObjectName("ID_PassIn");
    ID_PassIn->setEchoMode(QLineEdit::Password);
    ID_PassIn->installEventFilter(this);
    grid->addWidget(ID_PassIn);
    auto* panelRow = new QHBoxLayout;
    CM_SignOnCancel = new QPushButton(QStringLiteral("Cancel"), SignOnPanel);
    CM_SignOnCancel->setObjectName("CM_SignOnCancel");
    CM_SignOnAccept = new QPushButton(QStringLiteral("Accept"), SignOnPanel);
    CM_SignOnAccept->setObjectName("CM_SignOnAccept");
    for (QPushButton* b : {CM_SignOnCancel, CM_SignOnAccept}) {
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        panelRow->addWidget(b);
    }
    grid->addLayout(panelRow);
    SignOnPanel->hide();

    // Only set up here; LoadClerks starts it after the first refresh.
    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerInterval);
    connect(Timer1, &QTimer::timeout, this, &TfClerkLogOn::Timer1Timer);
    // Connected after the tabs are added, since adding the first one already emits currentChanged,
    // before the timer and slots exist.
    connect(ID_ClkTab, &QTabBar::currentChanged, this, [this] {
        Guarded(FLock, "TfClerkLogOn.ID_SalesClick", Timer1, [this] { RefreshButtons(); });
    });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { SetMode(false); });
    connect(CM_LogOff, &QPushButton::clicked, this, [this] { SetMode(false); });
    connect(btnLogOff, &QPushButton::clicked, this, [this] { SetMode(true); });
    connect(RzBitBtn2, &QPushButton::clicked, this, &TfClerkLogOn::ReprintClick);
    connect(CM_SignOnCancel, &QPushButton::clicked, SignOnPanel, &QWidget::hide);
    connect(CM_SignOnAccept, &QPushButton::clicked, this, &TfClerkLogOn::SignOnAcceptClick);

    // The hook tells Timer1Timer when a message box is up, so the screen is not raised over it. It
    // captures this, which is why the destructor has to take it out again.
    GetMsgBox()->SetShowHideHook([this](TMyMsgBox* Box) { FMsgBoxUp = Box != nullptr; });
    SetMode(false);
    fClerkLogOn = this;
}

TfClerkLogOn::~TfClerkLogOn() {
    // A later instance may have taken over the global pointer, so only its own address is cleared.
    if (fClerkLogOn == this) fClerkLogOn = nullptr;
    GetMsgBox()->SetShowHideHook(nullptr);
}

void TfClerkLogOn::MakeButtons() {
    const TClerkGrid grid = TClerkGrid::FromSettings(MainSettings::Int(1), MainSettings::Int(2));
    // The buttons are rebuilt only when the grid settings changed. FGrid starts at 0 by 0, so the
    // first real grid always gets built.
    if (grid.Columns == FGrid.Columns && grid.Rows == FGrid.Rows) return;
    for (QPushButton* b : Buttons) delete b;
    Buttons.clear();
    FGrid = grid;
    // Sized together with Buttons, so that a slot number is a valid index into both.
    FSlots.assign(static_cast<size_t>(FGrid.Slots()), TSlot());
    // Whole-number division drops the remainder: 3 columns give buttons 333 wide, and the panel
    // shrinks below from 1000 to 999 to fit them.
    const int w = kPanelWidth / FGrid.Columns;
    const int h = kPanelHeight / FGrid.Rows;
    // Only whole buttons show.
    PanelClerk->setFixedSize(w * FGrid.Columns, h * FGrid.Rows);
    QFont f = font();
    f.setPointSize(16);
    f.setBold(true);
    for (int slot = 0; slot < FGrid.Slots(); ++slot) {
        auto* b = new QPushButton(PanelClerk);
        b->setObjectName(QStringLiteral("CM_ClerkBtn%1").arg(slot));
        // Slots run left to right, then down: with 4 columns, slot 5 lands in column 1 of row 1,
        // both counted from 0.
        b->setGeometry((slot % FGrid.Columns) * w, (slot / FGrid.Columns) * h, w, h);
        b->setFont(f);
        b->setProperty("tag", slot);
        b->show();
        connect(b, &QPushButton::clicked, this, [this, slot] { ClerkButtonClick(slot); });
        Buttons.push_back(b);
    }
    adjustSize();
}

// With no current tab the bar reports -1, which is taken as the first tab to keep positions from
// going negative.
int TfClerkLogOn::Tab() const { return ID_ClkTab->currentIndex() < 0 ? 0 : ID_ClkTab->currentIndex(); }

// The result of exec is not needed: Prepare empties FPicked and only a successful pick in
// ClerkButtonClick fills it, so closing the screen any other way returns an empty string.
std::string TfClerkLogOn::Execute() {
    Prepare();
    ID_ClkTab->setCurrentIndex(0);
    exec();
    Timer1->stop();
    return FPicked;
}

void TfClerkLogOn::Prepare() {
    SignOnPanel->hide();
    SetMode(false);
    FPicked.clear();
    MakeButtons();
    // The list and FNumbers are matched by index, so they are emptied together here and filled
    // together in LoadClerks.
    ID_ClerkName->clear();
    FNumbers.clear();
    FPasswords.clear();
    // Queued, so the clerk rows are read when the event loop that exec starts gets to it, and the
    // screen need not wait for the read before it opens.
    QMetaObject::invokeMethod(this, [this] { LoadClerks(); }, Qt::QueuedConnection);
}

void TfClerkLogOn::LoadClerks() {
    try {
        for (const TClerkRow& r : ReadClerkRows()) {
            if (!NonZeroNumber(r.Number) || !r.Active) continue;
            ID_ClerkName->addItem(AnsiToQ(r.Name));
            FNumbers.push_back(r.Number);
            FPasswords[r.Number] = ClerkPassword(r);
        }
    } catch (const std::exception& e) {
        // A failed read is logged and the screen carries on with the clerks added so far; the
        // refresh and the timer start below still happen.
        if (PosGlobals) PosGlobals->BugTrack(std::string("Clerk log on: ") + e.what());
    }
    RefreshButtons();
    Timer1->start();
}

void TfClerkLogOn::RefreshButtons() {
    // Emptied first, so a clerk who has logged off elsewhere does not linger in a slot.
    for (TSlot& s : FSlots) s = TSlot();
    const bool sales = MainSettings::Bool(11);
    std::vector<TClerkRow> local;
    auto readLocal = [&local] {
        try {
            local = ReadClerkRows();
        } catch (const std::exception& e) {
            if (PosGlobals) PosGlobals->BugTrack(std::string("Clerk log on: ") + e.what());
        }
    };
    std::vector<TClerkOnServer> rows;
    const TClerkListResult result = ClerkServer::All(rows);
    if (result == TClerkListResult::NoData) return;
    // The local rows are read only when needed: for the sales figures, or to stand in for the
    // server's list when that call failed.
    if (sales || result == TClerkListResult::Failed) readLocal();
    if (result == TClerkListResult::Failed) {
        // The store server is away: the clerks' own rows say where they are.
        const std::string store = ClerkServer::StoreNo();
        for (const TClerkRow& r : local) {
            // A row without a store counts as being at this one; only a different, filled-in store
            // rules it out.
            if (r.Number.empty() || !r.Active || (!r.Store.empty() && r.Store != store)) continue;
            if (const auto slot = FGrid.SlotOf(r.Position, Tab()))
                FSlots[static_cast<size_t>(*slot)] = {r.Number, r.Name, sales ? r.Sales : std::string()};
        }
    } else {
        for (const TClerkOnServer& c : rows) {
            const auto slot = FGrid.SlotOf(c.Position, Tab());
            // A clerk whose position has no slot on the current tab and grid is left out.
            if (!slot) continue;
            TSlot& s = FSlots[static_cast<size_t>(*slot)];
            s.Number = c.Number;
            s.Name = c.Name;
            // The sales figure comes from the local rows, matched by name; the first row with that
            // name wins.
            if (sales)
                for (const TClerkRow& r : local)
                    if (r.Name == c.Name) {
                        s.Sales = r.Sales;
                        break;
                    }
        }
    }
    WriteCaptions();
}

void TfClerkLogOn::WriteCaptions() {
    for (size_t i = 0; i < FSlots.size() && i < Buttons.size(); ++i) {
        const TSlot& s = FSlots[i];
        // The amount shows only beside a name: "Ann" with sales "12.50" gives "Ann", a break, then
        // "$12.50".
        const std::string caption = !s.Name.empty() && !s.Sales.empty() ? s.Name + "\r$" + s.Sales : s.Name;
        // A carriage return breaks the line on the button.
        Buttons[i]->setText(AnsiToQ(caption).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }
}

void TfClerkLogOn::OpenSignOn(int Slot) {
    FSignOnSlot = Slot;
    // No clerk is preselected, so Accept without a choice just closes the panel in
    // SignOnAcceptClick.
    ID_ClerkName->setCurrentIndex(-1);
    ID_PassIn->clear();
    // The panel and PanelClerk are both children of the dialog, so this centre can be used for the
    // move without converting coordinates.
    const QPoint centre = PanelClerk->geometry().center();
    SignOnPanel->move(centre.x() - SignOnPanel->width() / 2, centre.y() - SignOnPanel->height() / 2);
    SignOnPanel->show();
    SignOnPanel->raise();
}

void TfClerkLogOn::InvalidPassword(const std::string& Number) {
    // The typed password is never written anywhere.
    if (PosGlobals) PosGlobals->BugTrack("Clerk log on failed: wrong password for clerk " + Number);
    Tell("An invalid password was entered for the clerk. Try Again.", "Invalid Password");
}

// In log-on mode a blank slot opens the sign-on panel and a filled one picks its clerk and closes
// the screen. In log-off mode a blank slot goes back to log-on mode and a filled one asks for the
// clerk's code first.
void TfClerkLogOn::ClerkButtonClick(int Slot) {
    if (Slot < 0 || static_cast<size_t>(Slot) >= FSlots.size()) return;
    Guarded(FLock, "TfClerkLogOn.CM_ClerkBtnClick", Timer1, [this, Slot] {
        // A reference into FSlots: it stays valid through RefreshButtons, which overwrites the
        // entries in place and never resizes the vector.
        TSlot& s = FSlots[static_cast<size_t>(Slot)];
        if (!FLogOff) {
            if (s.Number.empty()) {
                OpenSignOn(Slot);
                return;
            }
            if (!NonZeroNumber(s.Number)) {
                Tell("Clerk with the number value of zero are not allowed", "Sorry");
                return;
            }
            std::string name;
            if (DM) DM->GetClerkName(s.Number, name);
            if (!name.empty()) {
                FPicked = s.Number;
                accept();
                return;
            }
            // A clerk unknown here is logged off on the server and the button offered again.
            ClerkServer::Off(s.Number);
            FPicked.clear();
            OpenSignOn(Slot);
            return;
        }
        if (s.Number.empty()) {
            SetMode(false);
            return;
        }
        TClerkInfo info;
        if (DM) DM->GetClerkDrawer(s.Number, info, false);
        const std::string typed =
            PosGlobals ? PosGlobals->KeyBoardClerkNumber("", true, "Enter Clerk ID") : std::string();   // left: blank, refused as a wrong code
        // A clerk without a code uses the clerk number instead: clerk 7 with no code types 7.
        const std::string password = info.Code.empty() ? s.Number : info.Code;
        if (Trimmed(typed) != password) {
            InvalidPassword(s.Number);
            return;
        }
        ClerkServer::Off(s.Number);
        s = TSlot();
        // Needed ahead of RefreshButtons, which returns before writing captions when the server
        // answers NoData; the freed button is blanked either way.
        WriteCaptions();
        RefreshButtons();
        SetMode(false);
    });
}

void TfClerkLogOn::SignOnAcceptClick() {
    Guarded(FLock, "TfClerkLogOn.CM_SignOnAcceptClick", Timer1, [this] {
        const int index = ID_ClerkName->currentIndex();
        // Covers both no choice (-1) and an index past the numbers loaded.
        if (index < 0 || static_cast<size_t>(index) >= FNumbers.size()) {
            SignOnPanel->hide();
            return;
        }
        const std::string number = FNumbers[static_cast<size_t>(index)];
        const std::string typed = QToAnsi(ID_PassIn->text());   // not stored: compared with the code
        // Emptied before the check, so after a wrong password the panel stays open with a clean
        // box for the next try.
        ID_PassIn->clear();
        if (typed != FPasswords[number]) {
            InvalidPassword(number);
            return;
        }
        SignOnPanel->hide();
        if (FLogOff) {
            if (FSignOnSlot >= 0 && static_cast<size_t>(FSignOnSlot) < FSlots.size())
                FSlots[static_cast<size_t>(FSignOnSlot)] = TSlot();
            WriteCaptions();
            SetMode(false);
            return;
        }
        // The position packs tab and slot into one number: slot 7 is "7" on the first tab and
        // "107" on the second. RefreshButtons then places the clerk from the server's answer.
        ClerkServer::On(number, std::to_string(Tab() * 100 + FSignOnSlot));
        RefreshButtons();
    });
}

// Sets the flag that ClerkButtonClick and SignOnAcceptClick go by, and changes labels and
// background with it so the user sees which mode a touch will act in.
void TfClerkLogOn::SetMode(bool LogOff) {
    FLogOff = LogOff;
    Label2->setText(LogOff ? QStringLiteral("Click on clerk to log off.") : QStringLiteral("Click on clerk to use in sale."));
    Label3->setText(LogOff ? QStringLiteral("Click on blank to cancel the operation.")
                           : QStringLiteral("Click on blank to add a clerk."));
    Colour(this, LogOff ? kLogOffColour : 0x008000);
}

void TfClerkLogOn::Timer1Timer() {
    // Stopped during the refresh and started again after it, so a slow server call cannot pile up
    // ticks. Once the screen is hidden it is not restarted.
    Timer1->stop();
    // Coming to the front would cover an open message box or keyboard, so only that part is
    // skipped; the slots are refreshed regardless.
    if (!FMsgBoxUp && !FKeyboardUp) {
        raise();
        activateWindow();
        ++FFrontCount;
    }
    RefreshButtons();
    if (isVisible()) Timer1->start();
}

void TfClerkLogOn::ReprintClick() {
    // Marks the screen as busy so the timer does not raise it during the reprint; TClear resets
    // the flag even when printing throws.
    FMsgBoxUp = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FMsgBoxUp};
    if (PosGlobals && PosGlobals->OnGetPosPrinter)
        if (TPosPrinter* p = PosGlobals->GetPosPrinter()) p->ReprintLastReceipt();
}

bool TfClerkLogOn::eventFilter(QObject* Watched, QEvent* Event) {
    // On a touch screen the password comes from the on-screen keyboard.
    if (Watched == ID_PassIn && Event->type() == QEvent::MouseButtonPress && Store && Store->GetTouchScreen() &&
        PosGlobals) {
        ShowWhole(ID_PassIn, AnsiToQ(Trimmed(PosGlobals->KeyBoardClerkNumber("", true, "Enter Clerk ID"))));   // left: the box emptied, nobody signed on
        // Returning true swallows the press, so the box does not handle it as well. Without a
        // touch screen the event goes on and the password is typed as usual.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
