/*
 * Runs the table screen: it draws the tables of the selected area as a clickable map, turns
 * clicks, drags and toolbar modes into TABLE requests, and holds further pages for resuming a
 * suspended sale, unlocking tables and listing waiting times. PickTable and PickSuspendedSale show
 * the dialog modally and return the name left in FResult. FSlots is the shared picture of the map:
 * server replies fill it, the mouse handlers hit-test it and BoxPaint draws it, while
 * PosGlobals->TableAction holds the mode that decides what a click does. Work on a table's sale
 * sets the sale ID, resumes the table, acts, then suspends or clears it. A partial transfer keeps
 * a copy on disk until the staying lines are parked again, and PickTable begins by recovering any
 * copy left behind.
 */
#include "ui/tender/Suspend.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <filesystem>
#include <fstream>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "ui/services/FailureText.h"
#include "ui/tender/Payment.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/ColorNames.h"
#include "common/FileNames.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/services/AnsiText.h"
#include "ui/tender/Covers.h"
#include "ui/tender/SplitBill.h"

namespace {

// The one limit for both kinds of exchange: Send hands it to Tx and Query hands it to SendQuery.
constexpr int kTimeOut = 3;
// The most customers a table's bill is split among (the share line's "1/n").
constexpr int64_t kMostCustomers = 99;

// These helpers give fixed answers while Store is null, so their callers need no check of their
// own: store number 100, suspend table 0, and table service and cash drawer off.
std::string StoreNo() { return Store ? Store->GetStoreNumber() : std::string("100"); }
int SuspendNo() { return Store ? Store->GetSuspendTableNo() : 0; }
bool TableService() { return Store && Store->IsTableService(); }
bool CashDrawer() { return Store && Store->GetCashDrawer(); }


// Without PosGlobals the answer is no, so whatever a caller guards with a question is not done
// when nobody can be asked.
bool Ask(const std::string& Text, const std::string& Caption) { return PosGlobals && PosGlobals->MessageYesNo(Text, Caption); }
void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// A settings colour (plain or system) for drawing.
QColor Colour(TColor c) { return QColor::fromRgb(ColorToRGB(c)); }
QColor BtnFace() { return Colour(StringToColor("clBtnFace")); }

// State must be 0 to 6, as it indexes both arrays unchecked. The order of the keys has to match
// TableStateIndex and kTableLegend, which use the same index. Example: State 4 reads TableColorR
// and falls back to clRed, both when the setting is absent and when its text can't be read as a
// colour.
QColor StateColour(int State) {
    static const char* keys[7] = {"TableColorA", "TableColorB", "TableColorU", "TableColorC", "TableColorR", "TableColorP", "TableColorK"};
    static const char* defaults[7] = {"clWhite", "clBtnFace", "clLime", "clYellow", "clRed", "clSkyBlue", "clBtnFace"};
    std::string text = Ini ? Ini->ReadString("Options", keys[State], defaults[State]) : defaults[State];
    TColor c = 0;
    if (!TryStringToColor(text, c)) c = StringToColor(defaults[State]);
    return Colour(c);
}

// A missing Ini counts as the setting being off.
bool SettingOn(TSettingId Id) { return Ini && Ini->ReadBoolSetting(Id); }

// The "Table Moved" slip and the kitchen's docket go through the receipt printer's owner.
TPosPrinter* Printer() { return PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr; }

} // namespace

// ---------------------------------------------------------------- the map widget

TTableBox::TTableBox(TfSuspendForm* Form, bool Legend, QWidget* Parent) : QWidget(Parent), FForm(Form), FLegend(Legend) {
    // With tracking off Qt delivers moves only while a button is held, so BoxMouseMove runs only
    // in the course of a press.
    setMouseTracking(false);
    // Qt no longer clears the background before a paint, so the paint routines must cover the
    // whole widget themselves. BoxPaint copies a pixmap of the full size, and the legend's cells
    // add up to the full width.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTableBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FLegend)
        FForm->boxLegendPaint(p);
    else
        FForm->BoxPaint(p);
}

void TTableBox::mousePressEvent(QMouseEvent* e) {
    // The legend strip shares this class but takes no part in clicks, drags or the column count,
    // hence the same test in each handler below.
    if (!FLegend) FForm->BoxMouseDown(e);
}
void TTableBox::mouseMoveEvent(QMouseEvent* e) {
    if (!FLegend) FForm->BoxMouseMove(e);
}
void TTableBox::mouseReleaseEvent(QMouseEvent* e) {
    if (!FLegend) FForm->BoxMouseUp(e);
}
void TTableBox::resizeEvent(QResizeEvent*) {
    if (!FLegend) FForm->FormResize();
}

// ---------------------------------------------------------------- construction

TfSuspendForm::TfSuspendForm(QWidget* p) : QDialog(p) {
    setObjectName("TfSuspend");
    setWindowTitle(QStringLiteral("Tables"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Book = new QStackedWidget(this);
    Book->setObjectName("Book");
    layout->addWidget(Book);
    BuildResumePage();
    BuildTablePage();
    BuildUnlockPage();
    BuildTimePage();
    StatusTimer = new QTimer(this);
    StatusTimer->setInterval(3000);
    connect(StatusTimer, &QTimer::timeout, this, [this] { StatusTimerTimer(); });
    // Connected after the four Build calls because adding the first page to the stack already
    // changes the current page, and BookPageChanged compares against page pointers that the later
    // builds set.
    connect(Book, &QStackedWidget::currentChanged, this, [this] { BookPageChanged(); });
    ResetSlots(FSlots);
    if (PosGlobals) PosGlobals->TableAction = tmNone;
    // The first form created becomes the global one. A second form leaves it alone, and the
    // destructor clears it only for the form that owns it.
    if (!fSuspend) fSuspend = this;
    // Tables this terminal left open when it stopped are released at start-up.
    if (PosGlobals && PosGlobals->OnSendQuery && Store && PosGlobals->OnGetPosServer &&
        PosGlobals->IsServerConnected())
        UnlockTables(true);
}

TfSuspendForm::~TfSuspendForm() {
    if (fSuspend == this) fSuspend = nullptr;
}

// Makes a hidden frame that belongs to no layout of the page, so it floats over the map until
// ShowPanel places it. It is parented to pgTableArray, which must therefore exist first.
QFrame* TfSuspendForm::Panel(const QString& Caption, const std::vector<std::pair<QString, std::function<void()>>>& Buttons) {
    auto* f = new QFrame(pgTableArray);
    f->setFrameShape(QFrame::Box);
    f->setLineWidth(2);
    f->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(f);
    auto* title = new QLabel(Caption, f);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(12);
    title->setFont(font);
    v->addWidget(title);
    for (const auto& [text, act] : Buttons) {
        auto* b = new QPushButton(text, f);
        // The object name is the caption without its spaces: "Remove Table" becomes
        // btnRemoveTable. BuildTablePage looks two buttons up by these names, so changing such a
        // caption makes that lookup return null.
        b->setObjectName("btn" + QString(text).remove(' '));
        b->setMinimumHeight(40);
        // The action is copied into the connection because the Buttons list is a temporary that is
        // gone once the panel has been built.
        connect(b, &QPushButton::clicked, this, [act = act] { act(); });
        v->addWidget(b);
    }
    f->hide();
    return f;
}

void TfSuspendForm::BuildResumePage() {
    pgResume = new QWidget;
    pgResume->setObjectName("Resume");
    auto* v = new QVBoxLayout(pgResume);
    lResumeCaption = new QLabel(QStringLiteral("Select Sale to Resume"), pgResume);
    v->addWidget(lResumeCaption);
    auto* h = new QHBoxLayout;
    lbResume = new QListWidget(pgResume);
    lbResume->setObjectName("lbResume");
    lbPreview = new QListWidget(pgResume);
    lbPreview->setObjectName("lbPreview");
    h->addWidget(lbResume);
    h->addWidget(lbPreview);
    v->addLayout(h);
    auto* buttons = new QHBoxLayout;
    btnResumeOK = new QPushButton(QStringLiteral("OK"), pgResume);
    btnResumeOK->setObjectName("btnResumeOK");
    btnResumeCancel = new QPushButton(QStringLiteral("Cancel"), pgResume);
    btnResumeCancel->setObjectName("btnResumeCancel");
    for (auto* b : {btnResumeOK, btnResumeCancel}) {
        b->setMinimumHeight(44);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    // This signal also fires when PickSuspendedSale selects row 0, which is how the first preview
    // appears without a click, and when the list is cleared, where lbResumeClick finds no item and
    // just empties the preview.
    connect(lbResume, &QListWidget::currentRowChanged, this, [this] { lbResumeClick(); });
    // Shared by the OK button and a double click. With no current row the result is empty, which
    // the caller reads as nothing chosen.
    auto ok = [this] {
        FResult = lbResume->currentItem() ? SaleTrim(QToAnsi(lbResume->currentItem()->text())) : std::string();   // not typed: the list's own rows
        accept();
    };
    connect(btnResumeOK, &QPushButton::clicked, this, ok);
    connect(lbResume, &QListWidget::itemDoubleClicked, this, ok);
    connect(btnResumeCancel, &QPushButton::clicked, this, [this] {
        FResult.clear();
        reject();
    });
    Book->addWidget(pgResume);
}

void TfSuspendForm::BuildTablePage() {
    pgTableArray = new QWidget;
    pgTableArray->setObjectName("TableArray");
    auto* v = new QVBoxLayout(pgTableArray);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    auto* bar = new QHBoxLayout;
    struct B {
        const char* Text;
        int Mode;
    } modes[] = {{"Kitchen", tmKitchen}, {"Bill", tmBill},   {"Copy", tmCopy},   {"Status", tmStatus}, {"Covers", tmCovers},
                 {"Times", tmTimes},     {"Pay", tmPay},     {"Setup", tmSetup}, {"Split", tmSplit},   {"Deposit", tmDeposit}};
    for (const B& m : modes) {
        auto* b = new QPushButton(QString::fromLatin1(m.Text), pgTableArray);
        b->setObjectName(QStringLiteral("btn") + m.Text);
        // Qt flips the check mark by itself on a click. btnSetupClick then calls UpdateToolbar,
        // which sets it again from TableAction, so a mode that was refused doesn't stay lit.
        b->setCheckable(true);
        b->setMinimumHeight(44);
        // The Ignored policy drops the width each caption asks for, so the buttons share the bar
        // evenly and long captions can't force the window wider.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Copied by value for the lambda, because m and the modes array end with this method while
        // the connection lives on.
        const int mode = m.Mode;
        connect(b, &QPushButton::clicked, this, [this, mode] { btnSetupClick(mode); });
        ModeButtons[m.Mode] = b;
        bar->addWidget(b);
    }
    btnReprint = new QPushButton(QStringLiteral("Reprint"), pgTableArray);
    btnReprint->setObjectName("btnReprint");
    btnOTC = new QPushButton(QStringLiteral("OTC"), pgTableArray);
    btnOTC->setObjectName("btnOTC");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pgTableArray);
    btnCancel->setObjectName("btnCancel");
    for (auto* b : {btnReprint, btnOTC, btnCancel}) {
        b->setMinimumHeight(44);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        bar->addWidget(b);
    }
    connect(btnReprint, &QPushButton::clicked, this, [] {
        if (TPosPrinter* pr = Printer()) pr->ReprintLastReceipt();
    });
    connect(btnOTC, &QPushButton::clicked, this, [this] {
        if (FInClick || FDragging) return;
        // The result is the fixed word OTC whatever name PickTable has put on the button, and
        // PickTable tests for exactly that word.
        Close("OTC");
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Close(""); });
    v->addLayout(bar);
    ID_Tab = new QTabBar(pgTableArray);
    ID_Tab->setObjectName("ID_Tab");
    ID_Tab->setExpanding(false);
    connect(ID_Tab, &QTabBar::currentChanged, this, [this](int i) { ID_TabChange(i); });
    v->addWidget(ID_Tab);
    Box = new TTableBox(this, false, pgTableArray);
    Box->setObjectName("Box");
    v->addWidget(Box, 1);
    boxLegend = new TTableBox(this, true, pgTableArray);
    boxLegend->setObjectName("boxLegend");
    boxLegend->setFixedHeight(24);
    v->addWidget(boxLegend);

    // The numbers 0 to 3 are the cases of StatusButtonClick, so the two lists have to change
    // together.
    StatusPanel = Panel(QStringLiteral("Table Status"), {{"Table Available", [this] { StatusButtonClick(0); }},
                                                         {"Needs Cleaning", [this] { StatusButtonClick(1); }},
                                                         {"Reserve Table", [this] { StatusButtonClick(2); }},
                                                         {"Name Table", [this] { StatusButtonClick(3); }},
                                                         {"Cancel", [this] { StatusPanel->hide(); }}});
    StatusPanel->setObjectName("StatusPanel");
    SetupPanel = Panel(QStringLiteral("Table Control"), {{"Remove Table", [this] { CM_RemoveClick(); }},
                                                         {"Drag Table", [this] { btnDragClick(); }},
                                                         {"Rect", [this] { ShapeClick(tsRect); }},
                                                         {"Square", [this] { ShapeClick(tsSquare); }},
                                                         {"Oval", [this] { ShapeClick(tsOval); }},
                                                         {"Round", [this] { ShapeClick(tsRound); }},
                                                         {"Cancel", [this] { SetupPanel->hide(); }}});
    SetupPanel->setObjectName("SetupPanel");
    btnRemove = SetupPanel->findChild<QPushButton*>("btnRemoveTable");
    btnDrag = SetupPanel->findChild<QPushButton*>("btnDragTable");

    BillSplitPanel = Panel(QStringLiteral("Print Bill"), {});
    BillSplitPanel->setObjectName("BillSplitPanel");
    // The cast relies on Panel giving every frame a QVBoxLayout. The controls below are appended
    // under the caption it has already placed there.
    auto* bv = static_cast<QVBoxLayout*>(BillSplitPanel->layout());
    tabSplitMode = new QTabBar(BillSplitPanel);
    tabSplitMode->setObjectName("tabSplitMode");
    tabSplitMode->addTab(QStringLiteral("Details"));
    tabSplitMode->addTab(QStringLiteral("Summary"));
    bv->addWidget(tabSplitMode);
    auto* row = new QHBoxLayout;
    auto* down = new QPushButton(QStringLiteral("-"), BillSplitPanel);
    down->setObjectName("btnDown");
    edCustomers = new QLineEdit(QStringLiteral("2"), BillSplitPanel);
    edCustomers->setObjectName("edCustomers");
    edCustomers->setAlignment(Qt::AlignCenter);
    auto* up = new QPushButton(QStringLiteral("+"), BillSplitPanel);
    up->setObjectName("btnUp");
    row->addWidget(down);
    row->addWidget(edCustomers);
    row->addWidget(up);
    bv->addLayout(row);
    // Text that isn't a whole number of at least 1 counts as 1, so pressing + after "abc" or "0"
    // gives 2, and - stops at 1. There is no upper limit here: + after 99 shows 100, which
    // btnPrintBillClick then refuses.
    auto count = [this] {
        bool ok = false;
        const int n = edCustomers->text().trimmed().toInt(&ok);
        return ok && n >= 1 ? n : 1;
    };
    connect(up, &QPushButton::clicked, this, [this, count] { edCustomers->setText(QString::number(count() + 1)); });
    connect(down, &QPushButton::clicked, this, [this, count] { edCustomers->setText(QString::number(std::max(1, count() - 1))); });
    auto* digits = new QHBoxLayout;
    for (int d = 2; d <= 7; ++d) {
        auto* b = new QPushButton(QString::number(d), BillSplitPanel);
        b->setObjectName(QStringLiteral("btnCustomers%1").arg(d));
        connect(b, &QPushButton::clicked, this, [this, d] { edCustomers->setText(QString::number(d)); });
        digits->addWidget(b);
    }
    bv->addLayout(digits);
    auto* print = new QPushButton(QStringLiteral("Print"), BillSplitPanel);
    print->setObjectName("btnPrintBill");
    print->setMinimumHeight(40);
    connect(print, &QPushButton::clicked, this, [this] { btnPrintBillClick(); });
    bv->addWidget(print);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), BillSplitPanel);
    cancel->setObjectName("btnSplitCancel");
    connect(cancel, &QPushButton::clicked, BillSplitPanel, &QWidget::hide);
    bv->addWidget(cancel);
    // Index 1 is the Summary tab. PrintTableBill reads the tab once more, since this signal comes
    // only when the tab changes.
    connect(tabSplitMode, &QTabBar::currentChanged, this, [this](int) {
        if (PosGlobals) PosGlobals->BillSplitMode = tabSplitMode->currentIndex() == 1;
    });
    Book->addWidget(pgTableArray);
}

void TfSuspendForm::BuildUnlockPage() {
    pgUnlock = new QWidget;
    pgUnlock->setObjectName("UnlockTable");
    auto* v = new QVBoxLayout(pgUnlock);
    auto* title = new QLabel(QStringLiteral("Tick the tables to unlock"), pgUnlock);
    v->addWidget(title);
    UnlockGrid = new QTableWidget(0, 2, pgUnlock);
    UnlockGrid->setObjectName("UnlockGrid");
    UnlockGrid->setHorizontalHeaderLabels({QStringLiteral("Table"), QStringLiteral("Terminal")});
    UnlockGrid->horizontalHeader()->setStretchLastSection(true);
    UnlockGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    UnlockGrid->verticalHeader()->hide();
    v->addWidget(UnlockGrid);
    auto* h = new QHBoxLayout;
    btnUnlockOK = new QPushButton(QStringLiteral("OK"), pgUnlock);
    btnUnlockOK->setObjectName("btnUnlockOK");
    btnUnlockCancel = new QPushButton(QStringLiteral("Cancel"), pgUnlock);
    btnUnlockCancel->setObjectName("btnUnlockCancel");
    for (auto* b : {btnUnlockOK, btnUnlockCancel}) {
        b->setMinimumHeight(44);
        h->addWidget(b);
    }
    v->addLayout(h);
    connect(btnUnlockOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnUnlockCancel, &QPushButton::clicked, this, &QDialog::reject);
    Book->addWidget(pgUnlock);
}

void TfSuspendForm::BuildTimePage() {
    pgTimeOfSale = new QWidget;
    pgTimeOfSale->setObjectName("TimeOfSale");
    auto* v = new QVBoxLayout(pgTimeOfSale);
    lTimeHeading = new QLabel(pgTimeOfSale);
    lTimeHeading->setObjectName("lTimeHeading");
    v->addWidget(lTimeHeading);
    TimeList = new QListWidget(pgTimeOfSale);
    TimeList->setObjectName("TimeList");
    v->addWidget(TimeList);
    btnTimeOK = new QPushButton(QStringLiteral("OK"), pgTimeOfSale);
    btnTimeOK->setObjectName("btnTimeOK");
    btnTimeOK->setMinimumHeight(44);
    v->addWidget(btnTimeOK);
    // OK goes back to the map instead of ending the dialog. The page has to be switched before the
    // refresh, because UpdateTableStates returns at once unless the map page is current.
    connect(btnTimeOK, &QPushButton::clicked, this, [this] {
        setWindowTitle(FSavedCaption);
        Book->setCurrentWidget(pgTableArray);
        UpdateTableStates();
    });
    Book->addWidget(pgTimeOfSale);
}

// ---------------------------------------------------------------- server exchanges

bool TfSuspendForm::Send(const std::string& Line) { return PosGlobals && PosGlobals->Tx(Line, kTimeOut, true); }

// FRxTx is one shared buffer: each query wipes the previous reply. A caller must read what it
// needs from FRxTx before anything else sends a query, and that includes GetText, GetTableValue
// and UpdateTableStates.
bool TfSuspendForm::Query(const std::string& Line) {
    FRxTx.Clear();
    FRxTx.AddTx(Line);
    return PosGlobals && PosGlobals->SendQuery(FRxTx, kTimeOut);
}

// A field of the GET reply's first line; empty when the exchange fails.
std::string TfSuspendForm::GetText(const std::string& Table, int Field) {
    if (!Query(FormatRequest("TABLE\xA6%s\xA6GET\xA6%s\xA6%d", {StoreNo(), Table, int64_t(SuspendNo())}))) return {};
    const auto f = ZelProtocol::SplitFields(FRxTx.CurrentLine());
    // Field counts from 1, so field 8 is element 7 of the split line. A reply with fewer fields
    // gives an empty text, the same as a failed exchange.
    return Field >= 1 && static_cast<size_t>(Field) <= f.size() ? SaleTrim(f[static_cast<size_t>(Field - 1)]) : std::string();
}

// Typed text goes into a request's field: held to its width and one line without the
// separator; a refusal names the box and its limit and the prompt reopens at what was typed.
std::optional<std::string> TfSuspendForm::AskText(const std::string& Label, const std::string& Start, int Length) {
    // No value means nothing could be asked. Callers that rename a table stop on no value but
    // accept an empty text, which they turn into "."; callers that need a name or a reservation
    // treat the two alike.
    if (!PosGlobals || !PosGlobals->OnKeyBoardText) return std::nullopt;
    const TFieldRule rule = TextRuleOf(nullptr, Label, Length);
    return AskTextUntilTaken(
        Label, rule, Start, [&](const std::string& s) { return PosGlobals->AskText(s, Length, "Enter " + Label, true); },
        [](const std::string& why) { Say(why, "Sorry"); });
}

// '!' stands for a state that could not be read. TableClick opens nothing on it and TransferTable
// refuses it.
char TfSuspendForm::TableState(const std::string& Table) { return DM ? DM->GetTableStatus(Table) : '!'; }

void TfSuspendForm::SetState(const std::string& Table, char State, const std::string& Details) {
    // SET lines are positional, with ten separators after the 0: the state follows the second,
    // details the third, caption the fifth, left, top, width and height the sixth to ninth, and
    // shape the tenth. The other SET requests fill other places in the same line, so the count
    // must stay. The literal is broken before the 0 because "\xA60" would be read as a single hex
    // escape; requests that go on with A or D are broken for the same reason.
    Send(FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6" "0\xA6\xA6%s\xA6%s\xA6\xA6\xA6\xA6\xA6\xA6\xA6",
                       {StoreNo(), Table, std::string(1, State), Details}));
}

Currency TfSuspendForm::GetTableValue(const std::string& Table, int Mode, int& Covers) {
    if (!Query(FormatRequest("TABLE\xA6%s\xA6VALUE\xA6%s\xA6%d", {StoreNo(), Table, int64_t(Mode)}))) return Currency();
    Currency value;
    if (!Currency::TryParse(SaleTrim(FRxTx.GetValue("VALUE")), value)) value = Currency();   // not typed
    const std::string covers = SaleTrim(FRxTx.GetValue("COVERS"));
    // Fewer than ten digits keeps stoi within the range of int, the largest being 999999999. An
    // empty or non-numeric count is reported as -1, which sets it apart from a real 0.
    bool ok = !covers.empty() && covers.size() < 10 && covers.find_first_not_of("0123456789") == std::string::npos;
    Covers = ok ? std::stoi(covers) : -1;
    return value;
}

// Names comes back empty both when the exchange fails and when nothing is suspended, and
// PickSuspendedSale treats the two alike. Each name is the first field of its line. They sort as
// text, so "T10" comes before "T2".
void TfSuspendForm::GetSuspendedNames(std::vector<std::string>& Names) {
    Names.clear();
    if (!Query(FormatRequest("TABLE\xA6%s\xA6NAMES\xA6%d", {StoreNo(), int64_t(SuspendNo())}))) return;
    std::vector<std::string> lines;
    ReplyDataBlock(FRxTx.Rx, lines);
    for (const auto& l : lines)
        if (!SaleTrim(l).empty()) Names.push_back(SaleTrim(ZelProtocol::SplitFields(l).front()));
    std::sort(Names.begin(), Names.end());
}

// ---------------------------------------------------------------- resume page

std::string TfSuspendForm::PickSuspendedSale() {
    std::vector<std::string> names;
    GetSuspendedNames(names);
    if (names.empty()) return {};
    // A single suspended sale is taken without showing the page, so the user sees the list only
    // when there is a real choice.
    if (names.size() == 1) return names.front();
    setWindowTitle(QStringLiteral("Resumed Transaction Selection"));
    lResumeCaption->setText(QStringLiteral("Select Sale to Resume"));
    lbResume->clear();
    for (const auto& n : names) lbResume->addItem(AnsiToQ(n));
    Book->setCurrentWidget(pgResume);
    lbResume->setCurrentRow(0);
    // Emptied just before the dialog runs, so closing the window without OK returns nothing
    // instead of an earlier choice.
    FResult.clear();
    exec();
    return SaleTrim(FResult);
}

void TfSuspendForm::lbResumeClick() {
    lbPreview->clear();
    QListWidgetItem* item = lbResume->currentItem();
    if (!item || !DM) return;
    if (!Query(FormatRequest("TABLE\xA6%s\xA6PREVIEW\xA6%s\xA6" "9998", {StoreNo(), QToAnsi(item->text())}))) return;   // not typed: the list's own rows
    // Trouble with the local table costs only the preview: it is logged, and the sale can still be
    // chosen and resumed.
    try {
        if (!DM->LoadReplyIntoTable(FRxTx, DM->tLocalSuspend)) return;
        TDbfTable& t = DM->tLocalSuspend;
        // The table is shared through DM, so it is closed afterwards only if it was opened here.
        const bool wasOpen = t.Active();
        if (!wasOpen) t.Open();
        for (t.First(); !t.Eof(); t.Next()) lbPreview->addItem(AnsiToQ(SaleTrim(t.FieldByName("DESCR").AsString())));
        if (!wasOpen) t.Close();
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->BugTrack(std::string("TfSuspend.lbResumeClick - ") + e.what());
    }
}

// ---------------------------------------------------------------- the map page

void TfSuspendForm::LoadAreas() {
    std::vector<std::string> areas;
    std::string text = Ini ? Ini->ReadStringSetting(27) : std::string("Main\r\nBistro\r\nBar\r\nOutside\r\nRestaurant");
    size_t at = 0;
    // Takes one area per line. A '\r' before the '\n' stays on the piece for SaleTrim, blank lines
    // are skipped, and the last line needs no line end: find then returns npos and the loop
    // breaks. A setting with no usable line still yields the one area "Main".
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        std::string a = SaleTrim(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (!a.empty()) areas.push_back(a);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    if (areas.empty()) areas.push_back("Main");
    // The tabs are rebuilt only when the list differs, so the selected area survives from one
    // opening of the screen to the next.
    if (areas != FAreas) {
        FAreas = areas;
        // Removing and adding tabs moves the current index, and each move would run ID_TabChange
        // with a server query against half-built tabs. The signals stay blocked until index 0 is
        // set; the call at the end of this method does the loading once.
        QSignalBlocker block(ID_Tab);
        while (ID_Tab->count()) ID_Tab->removeTab(0);
        for (const auto& a : areas) ID_Tab->addTab(AnsiToQ(a));
        ID_Tab->setCurrentIndex(0);
    }
    // Each tab gets an equal share of the width, capped at 200 pixels when it is put in the style
    // sheet. A 940 pixel page with 5 tabs gives (940 - 50) / 5 = 178; with 2 tabs it gives 445,
    // which is cut to 200.
    const int w = std::max(1, (ID_Tab->parentWidget()->width() - 50) / std::max(1, ID_Tab->count()));
    ID_Tab->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px; min-height: 28px; }").arg(std::min(w, 200)));
    boxLegend->setVisible(SettingOn(25));
    ID_TabChange(ID_Tab->currentIndex());
}

void TfSuspendForm::ID_TabChange(int) {
    // The slots are emptied before the new area loads, so tables of the previous area can't be
    // drawn or clicked if the exchange below fails.
    ResetSlots(FSlots);
    FBackground = QPixmap();
    if (SettingOn(25) && LIni && ID_Tab->currentIndex() >= 0) {
        // The setting, the area name and ".bmp" are simply run together, so a folder in the
        // setting must bring its own separator: "plans/" and "Bar" give "plans/Bar.bmp". The tab
        // index is also the index into FAreas, which LoadAreas keeps in step.
        const std::string plan = LIni->ReadStringSetting(26) + FAreas[static_cast<size_t>(ID_Tab->currentIndex())] + ".bmp";
        const std::string path = ResolveFileName(TerminalDir(), plan);
        if (!plan.empty() && std::filesystem::exists(path)) FBackground.load(QString::fromStdString(path));
    }
    if (TableService()) UpdateTableStates();
    Box->update();
}

std::string TfSuspendForm::PickTable(bool CounterSale) {
    FCounterSale = CounterSale;
    setWindowTitle(CounterSale ? QStringLiteral("Select Destination Table for Counter Sale") : QStringLiteral("Select Active Table"));
    btnOTC->setText(AnsiToQ(Store ? Store->GetOTCName() : std::string("OTC")));
    // A counter sale is looking for a table to go to, so the choice of no table is switched off.
    btnOTC->setEnabled(!CounterSale);
    // A flag left set would make UpdateTableStates and BoxMouseDown return at once, and the map
    // would stand still.
    FInClick = FDragging = false;
    if (PosGlobals) PosGlobals->TableAction = tmNone;
    // Done before the map is loaded, so the first refresh already shows a table whose lines have
    // just been put back.
    RecoverTransfer();
    FResult.clear();
    FChosen.clear();
    StatusPanel->hide();
    SetupPanel->hide();
    BillSplitPanel->hide();
    Book->setCurrentWidget(pgTableArray);
    // Called by hand because the stack sends no signal when the map page was already the current
    // one.
    BookPageChanged();
    LoadAreas();
    // The refresh runs every 3 s while the map shows, and never behind a message box.
    TMyMsgBox* box = GetMsgBox();
    const TMyMsgBox::TShowHideHook previous = box->ShowHideHook();
    // The hook stands in for the one found in place and passes each call on to it. It holds this
    // form's pointer, so it must be taken off again once exec returns, which the line restoring
    // previous does.
    box->SetShowHideHook([this, previous](TMyMsgBox* b) {
        FBoxUp = b != nullptr;
        if (FBoxUp)
            StatusTimer->stop();
        else if (FTimerWanted && isVisible())
            StatusTimer->start();
        if (previous) previous(b);
    });
    // Says that the map is running. Every place that restarts the timer checks this flag first, so
    // work that finishes after the dialog has ended can't start it again.
    FTimerWanted = true;
    StatusTimer->start();
    exec();
    FTimerWanted = false;
    StatusTimer->stop();
    box->SetShowHideHook(previous);
    const std::string table = SaleTrim(FResult);
    if (PosGlobals) {
        // AreaIndex counts from 1, with 0 kept for OTC: the first tab gives 1. The fields are also
        // set when the screen was cancelled, and the surcharge is loaded after them.
        if (table == "OTC" || ID_Tab->currentIndex() < 0) {
            PosGlobals->AreaName = "OTC";
            PosGlobals->AreaIndex = 0;
        } else {
            PosGlobals->AreaName = FAreas[static_cast<size_t>(ID_Tab->currentIndex())];
            PosGlobals->AreaIndex = ID_Tab->currentIndex() + 1;
        }
        if (PosGlobals->SurchargeInfo && PosGlobals->Links.LoadSurcharge) PosGlobals->Links.LoadSurcharge(*PosGlobals->SurchargeInfo);
    }
    return table;
}

bool TfSuspendForm::StatusTimerOn() const { return StatusTimer->isActive(); }

// Ends the dialog with the given table. Cancelling goes through accept as well, so callers tell it
// by the empty name and not by the dialog's return code. Without a visible dialog only the result
// is set and the panels are hidden.
void TfSuspendForm::Close(const std::string& Table) {
    FResult = Table;
    StatusPanel->hide();
    SetupPanel->hide();
    BillSplitPanel->hide();
    if (isVisible()) accept();
}

// Reloads the slots of the current area. It returns at once during a click or drag, because a
// reply would overwrite the slot being moved or used. Calls made from TableClick, or from a
// transfer started by the mouse, therefore do nothing; the refresh happens when BoxMouseDown or
// BoxMouseUp calls it after clearing the flags.
void TfSuspendForm::UpdateTableStates() {
    if (FInClick || FDragging || Book->currentWidget() != pgTableArray) return;
    const bool wasOn = StatusTimer->isActive();
    // Stopped so that no tick can start a second refresh while this exchange or its message box is
    // still open.
    StatusTimer->stop();
    const bool sent = ID_Tab->currentIndex() >= 0 &&
                      Query(RequestLine({"TABLE", StoreNo(), "GROUP", std::to_string(ID_Tab->currentIndex())}));
    if (!sent) {
        // With the names gone, a click finds no table to act on, so a sale can't be opened from
        // data that may be out of date.
        for (TTableSlot& s : FSlots) s.Name.clear();
    } else if (!LoadGroupReply(FRxTx.Rx, FSlots, FColumns)) {
        const std::string log = "TfSuspend.UpdateTableStates - Malformed server response";
        if (PosGlobals) PosGlobals->BugTrack(log);
        // Once per run of failures on screen; the rest only in the log.
        if (!FMalformedShown) {
            FMalformedShown = true;
            Say("Malformed server response", "Tables update");
        }
    } else {
        // Only a well-formed reply ends the run of failures. An exchange that fails altogether
        // leaves the flag as it is.
        FMalformedShown = false;
    }
    Box->update();
    // Starts again only if it was running on entry. A caller that stopped the timer itself keeps
    // it stopped and restarts it when its own work is done.
    if (wasOn && FTimerWanted && !FBoxUp) StatusTimer->start();
}

// The refresh comes first, so the release check judges the newest states and times.
void TfSuspendForm::StatusTimerTimer() {
    UpdateTableStates();
    ReleaseKitchenTables();
}

// Finds a kitchen table whose delay has run out, prints its order and clears it, at most one table
// per check. A delay of 0, or no Ini, switches this off.
void TfSuspendForm::ReleaseKitchenTables() {
    static TDateTime lastCheck;
    const int delay = Ini ? Ini->ReadIntSetting(38) : 0;
    if (delay <= 0 || !MainController) return;
    const TDateTime now = TClock::Now();
    // TDateTime values count days, so 20.0 / 86400 is 20 seconds. With a tick every 3 seconds the
    // check below runs on about every seventh tick. The static time is shared by all forms.
    if (now.Value - lastCheck.Value < 20.0 / 86400) return;
    lastCheck = now;
    const int slot = KitchenReleaseSlot(FSlots, now, delay);
    if (slot < 0) return;
    const bool wasOn = StatusTimer->isActive();
    StatusTimer->stop();
    PosGlobals->SetSaleID(FSlots[static_cast<size_t>(slot)].Name);
    MainController->SetBistro(false);
    // A table that can't be resumed is neither printed nor cleared. It stays on the map and can be
    // picked again at a later check, 20 seconds on at the earliest.
    if (MainController->ResumeTable(true, false)) {
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) CurrentSale->Line(i).KPQTY = Currency();
        if (TPosPrinter* pr = Printer()) pr->PrintKitchenOrder(*CurrentSale, false);
        MainController->ClearTable();
    }
    UpdateTableStates();
    // The refresh above found the timer stopped and left it that way, so it is started here,
    // unless a message box is up or the dialog has ended.
    if (wasOn && FTimerWanted && !FBoxUp) StatusTimer->start();
}

// ---------------------------------------------------------------- clicks

void TfSuspendForm::TableClick(int X, int Y) {
    const bool wasOn = StatusTimer->isActive();
    StatusTimer->stop();
    // Restarts the timer on every way out of this method, whether by break, by return or by an
    // exception. It does not when Close has hidden the dialog or a message box is still up.
    struct TRestore {
        TfSuspendForm* F;
        bool On;
        ~TRestore() {
            if (On && F->FTimerWanted && !F->FBoxUp && F->isVisible()) F->StatusTimer->start();
        }
    } restore{this, wasOn};

    // ResolveDragTarget can give another slot than the one pressed, so everything below works with
    // slot. Only AddTable is handed the pressed one.
    int slot = FPressedSlot >= 0 ? ResolveDragTarget(FSlots, FPressedSlot) : -1;
    if (slot >= 0 && !FSlots[static_cast<size_t>(slot)].HasTable()) slot = -1;
    FChosenSlot = slot;
    FChosen = slot >= 0 ? FSlots[static_cast<size_t>(slot)].Name : std::string();
    char st = '?';
    if (!FChosen.empty()) {
        // The state is asked for anew, because the one on the map may be a few seconds old and
        // another terminal may have taken the table since. '?' remains when no table was hit.
        st = TableState(FChosen);
        FSlots[static_cast<size_t>(slot)].State = st;
    }
    FChosenState = st;
    const bool table = !FChosen.empty();
    const int mode = PosGlobals ? PosGlobals->TableAction : 0;
    auto setMode = [](int m) {
        if (PosGlobals) PosGlobals->TableAction = static_cast<uint8_t>(m);
    };
    // Tests the state against a list of letters: in("UP") is true for 'U' and 'P'. The space in "
    // CR" counts too and stands for an available table.
    auto in = [st](const char* set) { return std::string(set).find(st) != std::string::npos; };

    switch (mode) {
    case tmNone:
        if (!table) break;
        // A 'B' table isn't opened or changed from here; the click just asks for fresh states.
        if (st == 'B') {
            UpdateTableStates();
        } else if (st == 'C') {
            if (Ask("Has this table been cleaned?", "Table Status")) SetState(FChosen, ' ', "");
            UpdateTableStates();
        } else if (st == 'R') {
            const std::string details = GetText(FChosen, 8);
            if (Ask("Reserved: " + details + "\r\nHave the people for this table arrived?", "Table Status"))
                SetState(FChosen, ' ', "");
            UpdateTableStates();
        } else if (st != '!' && st != '?') {
            // The remaining states, such as ' ', 'U', 'P' and 'K', end the dialog with this table
            // as the result.
            Close(FChosen);
        }
        break;
    case tmKitchen:
        // TableAction is left as it is, here and in tmPay, so the code that called PickTable can
        // still see which mode the table was picked in.
        if (table && in("KPU")) {
            PosGlobals->SetSaleID(FChosen);
            Close(FChosen);
        }
        break;
    case tmBill:
        if (table && in("UP")) btnPrintBillClick();
        break;
    case tmCopy:
        if (!table) {
            Say("Please select a table or cancel copy", "Error");
            break;
        }
        // The first click of a copy only remembers the source and moves on to tmPaste. The next
        // table clicked becomes the destination, and clicks on blank space in between are ignored.
        FCopySlot = slot;
        FCopyName = FChosen;
        setMode(tmPaste);
        break;
    case tmPaste:
        if (!table) break;
        // Ended before the transfer starts, so an exception in TransferTable can't leave a paste
        // waiting for the next click.
        setMode(tmNone);
        TransferTable(FCopyName, FChosen);
        break;
    case tmStatus:
        if (!table) break;
        setMode(tmNone);
        if (in(" CR")) {
            ShowPanel(StatusPanel);
        } else if (st == 'P') {
            Say("The status cant be changed until table is paid off.", "Change Status");
        } else if (st == 'U') {
            const std::string caption = FSlots[static_cast<size_t>(slot)].Caption;
            // A caption of "." stands for none. It opens the prompt empty, and an empty answer is
            // sent as "." again, so the field in the request is never blank. StatusButtonClick
            // keeps the same rule.
            const std::optional<std::string> typed = AskText("Customer Name", caption == "." ? std::string() : caption, 25);
            if (!typed) break;
            std::string name = SaleTrim(*typed);
            if (name.empty()) name.push_back('.');
            Send(FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6" "0\xA6\xA6\xA6\xA6\xA6%s\xA6\xA6\xA6\xA6\xA6", {StoreNo(), FChosen, name}));
        } else {
            Say("The status of this table can not be changed at the moment.", "Change Status");
        }
        break;
    case tmCovers: {
        setMode(tmNone);
        if (!table) break;
        int covers = 0;
        if (Query(RequestLine({"TABLE", StoreNo(), "COVERS", "GET", FChosen}))) {
            const std::string c = SaleTrim(FRxTx.GetValue("COVERS"));
            // Accepts at most nine digits, as GetTableValue does. Any other reply lets the dialog
            // start at 0.
            if (!c.empty() && c.size() < 10 && c.find_first_not_of("0123456789") == std::string::npos) covers = std::stoi(c);
        }
        TfCovers dialog(this);
        covers = dialog.AskCovers(covers);
        Send(RequestLine({"TABLE", StoreNo(), "COVERS", "SET", FChosen, std::to_string(covers)}));
        break;
    }
    case tmTimes:
        setMode(tmNone);
        if (table && in("KPU")) ShowTimeOfSale();
        break;
    case tmPay:
        // Only where the sales screen tenders (no "Accept No Tender").
        if (table && in("UP") && !CashDrawer()) {
            PosGlobals->SetSaleID(FChosen);
            Close(FChosen);
        }
        break;
    case tmSetup:
        if (!table)
            AddTable(X, Y, FPressedSlot);
        else if (in(" CR"))
            ShowPanel(SetupPanel);
        break;
    case tmSplit:
        // The panel works on FChosen and FChosenSlot set above; its Print button calls
        // btnPrintBillClick later, when this click is over.
        if (table && in("UP")) ShowPanel(BillSplitPanel);
        break;
    case tmDeposit:
        if (table && !CashDrawer()) TakeDeposit();
        break;
    default:
        break;
    }
    UpdateToolbar();
    Box->update();
}

// Centres a panel on the page and makes it at least 260 wide: on a 940 pixel page a panel of 260
// starts at x = 340. It has to be raised because it is a sibling of the map and would otherwise
// lie behind it.
void TfSuspendForm::ShowPanel(QFrame* P) {
    P->adjustSize();
    P->resize(std::max(P->width(), 260), P->height());
    P->move((pgTableArray->width() - P->width()) / 2, (pgTableArray->height() - P->height()) / 2);
    P->raise();
    P->show();
}

// Acts on the table that TableClick last chose. The slot is changed along with the request, and
// the refresh at the end then replaces it with what the server holds. That refresh does run, since
// a panel button is pressed outside any map click.
void TfSuspendForm::StatusButtonClick(int Which) {
    StatusPanel->hide();
    if (FChosenSlot < 0 || FChosen.empty()) return;
    TTableSlot& s = FSlots[static_cast<size_t>(FChosenSlot)];
    switch (Which) {
    case 0:
        s.State = ' ';
        SetState(FChosen, ' ', "");
        s.Caption.clear();
        s.Time = TDateTime();
        break;
    case 1:
        s.State = 'C';
        SetState(FChosen, 'C', "");
        s.Caption.clear();
        s.Time = TDateTime();
        break;
    case 2: {
        // A cancelled prompt and an empty one both leave the table unreserved.
        const std::string details = SaleTrim(AskText("Reservation Details", "", 25).value_or(std::string()));
        if (details.empty()) break;
        s.State = 'R';
        // Puts the reservation text on the map only where the table has no caption of its own; a
        // real name is kept.
        if (s.Caption.empty() || s.Caption == ".") s.Caption = TableUpper(details);
        SetState(FChosen, 'R', details);
        break;
    }
    case 3: {
        const std::optional<std::string> typed = AskText("Name", s.Caption == "." ? std::string() : s.Caption, 25);
        if (!typed) break;
        std::string name = SaleTrim(*typed);
        if (name.empty()) name.push_back('.');
        Send(FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6" "0\xA6\xA6\xA6\xA6\xA6%s\xA6\xA6\xA6\xA6\xA6", {StoreNo(), FChosen, name}));
        break;
    }
    }
    UpdateTableStates();
}

// ---------------------------------------------------------------- toolbar

void TfSuspendForm::btnSetupClick(int Mode) {
    if (!PosGlobals) return;
    const int now = PosGlobals->TableAction;
    // With any mode active, every mode button turns it off instead of switching over: pressing Pay
    // while Bill is on gives tmNone, and a second press gives tmPay.
    int next = now != tmNone ? tmNone : Mode;
    if (now == tmPaste && Mode == tmCopy) next = tmNone;
    if (next == tmSetup) {
        // RequireManager is reached only when the clerk lacks the right. With no clerk at all,
        // setup is refused.
        const bool allowed = Clerk && (Clerk->HasRight(15) || Clerk->RequireManager());
        if (!allowed) next = tmNone;
        // Forgets a table drag left half done in an earlier setup, so the next press of "Drag
        // Table" picks a source again.
        FDragSource = -1;
    }
    PosGlobals->TableAction = static_cast<uint8_t>(next);
    StatusPanel->hide();
    SetupPanel->hide();
    BillSplitPanel->hide();
    UpdateToolbar();
    Box->update();
    boxLegend->update();
}

// Runs after each mode change and also at the end of every paint, so it must stay cheap and must
// not ask the map to repaint. During setup only the Setup button stays enabled among the mode
// buttons. Copy looks pressed in both halves of a copy, tmCopy and tmPaste.
void TfSuspendForm::UpdateToolbar() {
    const int mode = PosGlobals ? PosGlobals->TableAction : 0;
    for (auto& [m, b] : ModeButtons) {
        b->setEnabled(mode != tmSetup || m == tmSetup);
        b->setChecked(m == mode || (m == tmCopy && mode == tmPaste));
    }
    ModeButtons[tmDeposit]->setEnabled(mode != tmSetup && !CashDrawer());
    ModeButtons[tmCopy]->setText(mode == tmPaste ? QStringLiteral("Paste") : QStringLiteral("Copy"));
    ModeButtons[tmSetup]->setText(mode == tmSetup ? QStringLiteral("End Setup") : QStringLiteral("Setup"));
}

// ---------------------------------------------------------------- setup mode

void TfSuspendForm::AddTable(int X, int Y, int Slot) {
    int slot = -1;
    if (Slot >= 0 && FSlots[static_cast<size_t>(Slot)].Name.empty()) {
        Say("Table already exists. It will be renamed", "Table Create");
        slot = Slot;
    } else {
        // '?' marks a free slot; the first one is taken.
        for (int i = 0; i < kTableSlots && slot < 0; ++i)
            if (FSlots[static_cast<size_t>(i)].State == '?') slot = i;
    }
    if (slot < 0) {
        Say("No more tables can be added", "Table Create");
        return;
    }
    const std::string name = SaleTrim(AskText("Table Name", "", 8).value_or(std::string()));
    if (name.empty()) return;
    // This finds clashes within the area on display, because FSlots holds just that one. A name
    // taken elsewhere can be refused only by the server, through the Send below.
    for (const TTableSlot& s : FSlots)
        if (s.Name == name) {
            Say("A table with this name already exists", "Table Create");
            return;
        }
    // The number joins area and slot: the third tab has index 2, so its slot 7 becomes 207. Slot
    // numbers must stay below 100 for this to be unique across areas.
    const int number = std::max(0, ID_Tab->currentIndex()) * 100 + slot;
    const std::string line = RequestLine({"TABLE", StoreNo(), "NEW", name, std::to_string(number), " ", " ", "", "0", "",
                                          std::to_string(X - 56), std::to_string(Y - 56), std::to_string(kTableWidth),
                                          std::to_string(kTableHeight), ""});
    if (!Send(line)) {
        Say("The table name is already in use: " + name, "Table Create");
        return;
    }
    // Repeats in the slot what was just sent, so the table appears without waiting for a refresh.
    // The clicked point ends up 56 pixels in from the left and top edges: a click at 300, 200
    // gives Left 244 and Top 144.
    TTableSlot& s = FSlots[static_cast<size_t>(slot)];
    s.Name = name;
    s.State = ' ';
    s.Left = X - 56;
    s.Top = Y - 56;
    s.Width = kTableWidth;
    s.Height = kTableHeight;
    Box->update();
}

// Removes the chosen table from the server and the map. A table with money on it is refused before
// the question is asked.
void TfSuspendForm::CM_RemoveClick() {
    SetupPanel->hide();
    if (FChosen.empty() || FChosenSlot < 0) return;
    int covers = 0;
    if (!GetTableValue(FChosen, 0, covers).IsZero()) {
        Say("An active table is not able to be removed!", "Invalid Operation");
        return;
    }
    if (!Ask("Remove the selected table?", "Are you Sure?")) return;
    Send(FormatRequest("TABLE\xA6%s\xA6" "DELETE\xA6%s\xA6%d", {StoreNo(), FChosen, int64_t(SuspendNo())}));
    TTableSlot& s = FSlots[static_cast<size_t>(FChosenSlot)];
    // '?' hands the slot back to AddTable, which searches for that state.
    s.Name = " ";
    s.State = '?';
    s.Caption.clear();
    s.Time = TDateTime();
    Box->update();
}

// Works in two presses. The first stores the chosen table as the source; after another table has
// been chosen, the second sends the pair. Choosing table 4, pressing, choosing table 7 and
// pressing again sends DRAG 4 7.
void TfSuspendForm::btnDragClick() {
    SetupPanel->hide();
    if (FChosenSlot < 0) return;
    if (FDragSource < 0) {
        FDragSource = FChosenSlot;
        Say("Select destination table and click \"Drag Table\" again", "Information");
        return;
    }
    const std::string source = FSlots[static_cast<size_t>(FDragSource)].Name;
    // Choosing the source itself the second time offers to undo the drag, which is sent as a table
    // dragged onto itself.
    if (FChosenSlot == FDragSource) {
        if (Ask("Cancel drag of this table", "Confirmation"))
            Send(FormatRequest("TABLE\xA6%s\xA6" "DRAG\xA6%s\xA6%s", {StoreNo(), source, source}));
    } else if (!FSlots[static_cast<size_t>(FChosenSlot)].DragTarget.empty()) {
        Say("Destination table has already been dragged", "Error");
    } else {
        Send(FormatRequest("TABLE\xA6%s\xA6" "DRAG\xA6%s\xA6%s", {StoreNo(), source, FChosen}));
    }
    // Cleared whatever the outcome, so after a refusal the next press starts with a new source.
    FDragSource = -1;
    UpdateTableStates();
}

void TfSuspendForm::ShapeClick(int Shape) {
    SetupPanel->hide();
    if (FChosenSlot < 0) return;
    TTableSlot& s = FSlots[static_cast<size_t>(FChosenSlot)];
    s.Shape = static_cast<uint8_t>(Shape);
    // Square and round tables take their height as the width: 120 by 80 becomes 80 by 80.
    if (Shape == tsSquare || Shape == tsRound) s.Width = s.Height;
    Send(FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6" "0\xA6\xA6\xA6\xA6\xA6\xA6\xA6\xA6\xA6\xA6%d", {StoreNo(), s.Name, int64_t(Shape)}));
    Box->update();
}

void TfSuspendForm::SendTableGeometry(int Slot) {
    const TTableSlot& s = FSlots[static_cast<size_t>(Slot)];
    Send(FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6" "0\xA6\xA6\xA6\xA6\xA6\xA6%d\xA6%d\xA6%d\xA6%d\xA6",
                       {StoreNo(), s.Name, int64_t(s.Left), int64_t(s.Top), int64_t(s.Width), int64_t(s.Height)}));
}

// ---------------------------------------------------------------- mouse

void TfSuspendForm::BoxMouseDown(QMouseEvent* e) {
    if (FInClick || FDragging) return;
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    const int s = TableAt(FSlots, x, y);
    const int mode = PosGlobals ? PosGlobals->TableAction : 0;
    if (e->button() == Qt::RightButton && mode == tmSetup && s >= 0) {
        FResizing = true;
        FPressedSlot = s;
        // Keeps the difference between pointer and size, so the table doesn't jump when the resize
        // begins. Pressing at x = 300 on a table 100 wide stores 200; with the pointer at 320 that
        // leaves a width of 120, before whatever limits ResizeTable sets.
        FCornerX = x - FSlots[static_cast<size_t>(s)].Width;
        FCornerY = y - FSlots[static_cast<size_t>(s)].Height;
        Box->setCursor(Qt::SizeFDiagCursor);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // Holds off further presses and refreshes while TableClick runs, since its prompts let other
    // events through.
    FInClick = true;
    if (s < 0) {
        FPressedSlot = -1;
        // Exceptions are caught here and in BoxMouseUp because Qt doesn't support them leaving an
        // event handler. An escape would also leave FInClick set and the map dead.
        try {
            TableClick(x, y);
        } catch (const std::exception& ex) {
            if (PosGlobals) PosGlobals->BugTrack(std::string("TfSuspend.TableClick - ") + ex.what());
        }
    } else if (FSlots[static_cast<size_t>(s)].State != 'B') {
        // A press on a table is not yet a click: BoxMouseUp decides between a click, a move and a
        // transfer. This cursor must be matched by the restoreOverrideCursor there. A 'B' table
        // starts nothing and falls through to the refresh.
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
        FPressedSlot = s;
        // The distance from the pointer to the table's corner, so the table keeps its place under
        // the pointer while it moves.
        FOffsetX = FSlots[static_cast<size_t>(s)].Left - x;
        FOffsetY = FSlots[static_cast<size_t>(s)].Top - y;
        FMoved = false;
        FPressedOnTable = true;
        FDragging = true;
    }
    // Has to be cleared before the refresh, which returns at once while it is set.
    FInClick = false;
    if (!FDragging) UpdateTableStates();
}

void TfSuspendForm::BoxMouseMove(QMouseEvent* e) {
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    if (FResizing && FPressedSlot >= 0) {
        ResizeTable(FSlots[static_cast<size_t>(FPressedSlot)], x, y, FCornerX, FCornerY);
        Box->update();
        return;
    }
    const int mode = PosGlobals ? PosGlobals->TableAction : 0;
    // Tables follow the pointer in setup mode only. In other modes a drag leaves them in place,
    // and just the slot under the release point counts. FMoved is set when MoveTable reports a
    // move, so a press without one still ends as a click.
    if (FDragging && mode == tmSetup && FPressedSlot >= 0) {
        if (MoveTable(FSlots[static_cast<size_t>(FPressedSlot)], x, y, FOffsetX, FOffsetY, Box->width(), Box->height()))
            FMoved = true;
        Box->update();
    }
}

void TfSuspendForm::BoxMouseUp(QMouseEvent* e) {
    const int mode = PosGlobals ? PosGlobals->TableAction : 0;
    if (FResizing) {
        FResizing = false;
        Box->unsetCursor();
        // One exchange on release, not one per mouse move.
        if (FPressedSlot >= 0) SendTableGeometry(FPressedSlot);
        return;
    }
    if (e->button() != Qt::LeftButton || !FDragging || !FPressedOnTable) return;
    FInClick = true;
    // FInClick has been set by now and takes over from FDragging, so there is no gap in which a
    // refresh could replace the slots during the work below.
    FDragging = false;
    FPressedOnTable = false;
    QApplication::restoreOverrideCursor();
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    FDropSlot = TableAt(FSlots, x, y);
    try {
        // Three endings are acted on: a table moved in setup sends its new place, a drop on
        // another table outside setup starts a transfer, and a release on the same table is a
        // click. A drop on blank space gives slot -1 and does nothing.
        if (mode == tmSetup && FMoved) {
            SendTableGeometry(FPressedSlot);
        } else if (FDropSlot != FPressedSlot && mode != tmSetup && FDropSlot >= 0) {
            // A first filter from the map's own state. TransferTable reads both states again
            // before it acts.
            const char st = FSlots[static_cast<size_t>(FPressedSlot)].State;
            if (st == 'K' || st == 'P' || st == 'U')
                TransferTable(FSlots[static_cast<size_t>(FPressedSlot)].Name, FSlots[static_cast<size_t>(FDropSlot)].Name);
        } else if (FDropSlot == FPressedSlot && !FMoved) {
            TableClick(x, y);
        }
    } catch (const std::exception& ex) {
        if (PosGlobals) PosGlobals->BugTrack(std::string("TfSuspend.BoxMouseUp - ") + ex.what());
    }
    FInClick = false;
    UpdateTableStates();
}

// ---------------------------------------------------------------- drawing

void TfSuspendForm::BoxPaint(QPainter& P) {
    // The settings are read once a paint.
    TMapLook look;
    for (int i = 0; i < 7; ++i) look.States[i] = StateColour(i);
    look.Face = BtnFace();
    look.Colours = SettingOn(28);
    look.Area = ID_Tab->currentIndex() >= 0 ? FAreas[static_cast<size_t>(ID_Tab->currentIndex())] : std::string();
    look.ShowCovers = Ini && Ini->ReadBool("Area." + look.Area, "ShowCovers", false);
    // The off-screen picture is kept between paints and made anew only when the map's size has
    // changed.
    if (FOffscreen.size() != Box->size()) FOffscreen = QPixmap(Box->size());
    {
        // This painter lives in its own block so that it has finished with FOffscreen before the
        // picture is copied to the screen.
        QPainter p(&FOffscreen);
        p.setPen(Qt::black);
        p.setBrush(look.Face);
        if (SettingOn(25) && !FBackground.isNull())
            p.drawPixmap(FOffscreen.rect(), FBackground);
        else
            p.fillRect(FOffscreen.rect(), look.Face);
        for (int i = 0; i < kTableSlots; ++i) DrawTable(p, i, look);
    }
    P.drawPixmap(0, 0, FOffscreen);
    // Brings the buttons into line with TableAction even when the mode was changed without going
    // through btnSetupClick, as PickTable and TakeDeposit do.
    UpdateToolbar();
}

namespace {
// Text centred on X with its top at Y (one shaping: the rectangle centres it).
void CentredText(QPainter& P, int X, int Y, const QString& Text) {
    // The rectangle reaches 1000 pixels to either side of X, so X = 500 gives -500 to 1500 and the
    // text is centred on 500 without being measured.
    P.drawText(QRect(X - 1000, Y, 2000, 1000), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Text);
}
} // namespace

void TfSuspendForm::DrawTable(QPainter& P, int Slot, const TMapLook& Look) {
    const TTableSlot& s = FSlots[static_cast<size_t>(Slot)];
    // A state without an index, such as a free slot, is not drawn. The test also guards
    // Look.States, which has just 7 entries.
    const int state = TableStateIndex(s.State);
    if (state < 0 || !s.HasTable()) return;
    const bool colours = Look.Colours, showCovers = Look.ShowCovers;
    const std::string& area = Look.Area;
    P.save();
    P.setRenderHint(QPainter::Antialiasing, s.Shape == tsOval || s.Shape == tsRound);
    P.setPen(Qt::black);
    P.setBrush(colours ? Look.States[state] : Look.Face);
    const int l = s.Left, t = s.Top, r = s.Left + s.Width, b = s.Top + s.Height;
    if (FCaptionFits.size() <= static_cast<size_t>(Slot)) FCaptionFits.resize(static_cast<size_t>(Slot) + 1);
    TCaptionFit& fit = FCaptionFits[static_cast<size_t>(Slot)];
    // Fitting a caption measures it many times, so the result is kept per slot and redone only
    // when caption, width or base font changes. Anything else that comes to influence the fit must
    // be added to this test.
    if (fit.Width != s.Width || fit.Caption != s.Caption || fit.Base != Box->font()) {
        fit.Caption = s.Caption;
        fit.Width = s.Width;
        fit.Base = Box->font();
        QFont font = fit.Base;
        // The caption shrinks to fit, then loses letters below 8 point.
        QString caption = s.Caption == "." ? QString() : AnsiToQ(s.Caption);
        // A font set in pixels reports a point size of -1, so 9 is used instead.
        int size = font.pointSize() > 0 ? font.pointSize() : 9;
        font.setPointSize(size);
        // Goes down a point at a time and stops at 7: when 8 is still too wide, size drops to 7
        // and the loop ends. What remains too wide is then shortened.
        while (size >= 8 && !caption.isEmpty() && QFontMetrics(font).horizontalAdvance(caption) > s.Width)
            font.setPointSize(--size);
        // Then the longest beginning that fits (found by halving: each width shapes the text).
        const QFontMetrics metrics(font);
        if (!caption.isEmpty() && metrics.horizontalAdvance(caption) > s.Width) {
            // The first fits letters are known to fit and the first over letters are known not to.
            // With 10 letters of which 6 fit: (0,10) tries 5 and gives (5,10), 7 gives (5,7), 6
            // gives (6,7), and the caption is cut to 6. It can end at 0, and then no caption is
            // drawn.
            int fits = 0, over = static_cast<int>(caption.size());
            while (over - fits > 1) {
                const int mid = (fits + over) / 2;
                (metrics.horizontalAdvance(caption.left(mid)) > s.Width ? over : fits) = mid;
            }
            caption.truncate(fits);
        }
        fit.Font = font;
        fit.Shown = caption;
    }
    const QFont& font = fit.Font;
    const QString& caption = fit.Shown;
    P.setFont(font);
    const QString name = AnsiToQ(s.Name);
    int iconX = 0, iconY = 0;
    if (s.Shape == tsRect || s.Shape == tsSquare) {
        P.drawRect(l, t, s.Width, s.Height);
        // The icon takes the left end, so the name is centred between l + kTableIcon and r.
        CentredText(P, (l + r + kTableIcon) / 2, t + 12, name);
        iconX = l + 2;
        iconY = t + 2;
        if (!caption.isEmpty() && caption != ".") CentredText(P, (l + r) / 2, t + 40, caption);
        if (showCovers && s.Covers != 0) {
            QFont small = font;
            small.setPointSize(8);
            P.setFont(small);
            CentredText(P, r - 6, t + 2, QString::number(s.Covers));
            P.setFont(font);
        }
    } else if (s.Shape == tsOval || s.Shape == tsRound) {
        // One pixel up and left, because the stored picture has a margin of one pixel around the
        // ellipse. The fill is the brush set above, so the colour settings apply here too.
        P.drawPixmap(l - 1, t - 1, RoundShape(s.Width, s.Height, P.brush().color()));
        QString label = name;
        if (showCovers && s.Covers > 0) label += QStringLiteral(" - ") + QString::number(s.Covers);
        CentredText(P, (l + r) / 2, (t + b - kTableIcon) / 2 - 20, label);
        iconX = (l + r - kTableIcon) / 2;
        iconY = (t + b - kTableIcon) / 2;
        if (!caption.isEmpty() && caption != ".") CentredText(P, (l + r) / 2, (t + b) / 2 + 20, caption);
    } else {
        // The early way out needs its own restore to match the save above.
        P.restore();
        return;
    }
    if (!colours) {
        const std::string media = JoinPath(TerminalDir(), "Media");
        // Without state colours each state has a picture named after the area and the state index
        // plus one: index 2 in area "Bar" is "Bar3.bmp".
        const std::string file = ResolveFileName(media, area + std::to_string(state + 1) + ".bmp");
        QPixmap icon;
        if (std::filesystem::exists(file)) icon.load(QString::fromStdString(file));
        if (!icon.isNull()) {
            P.drawPixmap(iconX, iconY, kTableIcon, kTableIcon, icon);
        } else {
            // The state's own mark: a small square in its colour.
            P.setBrush(Look.States[state]);
            P.drawRoundedRect(iconX + 4, iconY + 4, kTableIcon - 8, kTableIcon - 8, 4, 4);
            P.drawText(QRect(iconX, iconY, kTableIcon, kTableIcon), Qt::AlignCenter, QString(QChar(s.State == ' ' ? '-' : s.State)));
        }
    } else if (s.Time.Value > 0) {
        // The clock is drawn only with state colours on, for a table that has a time. Otherwise
        // the same spot holds the icon or the mark.
        DrawClock(P, iconX, iconY, s);
    }
    P.restore();
}

const QPixmap& TfSuspendForm::RoundShape(int Width, int Height, const QColor& Fill) {
    // Looking up a new combination of size and colour adds an empty pixmap, and isNull then tells
    // that it still has to be drawn. Later paints just copy it.
    QPixmap& shape = FRoundShapes[{Width, Height, Fill.rgba()}];
    if (shape.isNull()) {
        // A pixel of room on each side for the outline's antialiased edge.
        shape = QPixmap(Width + 2, Height + 2);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(Fill);
        p.drawEllipse(1, 1, Width, Height);
    }
    return shape;
}

// Draws how long the table has been open, from a difference in days that TableClock turns into a
// text, a filled sector or a hand. The brush is put back at the end; the smaller font of the text
// case is undone by the restore in DrawTable.
void TfSuspendForm::DrawClock(QPainter& P, int X, int Y, const TTableSlot& S) {
    const TTableClock c = TableClock(TClock::Now().Value - S.Time.Value);
    const QBrush saved = P.brush();
    if (c.Yellow) P.setBrush(Qt::yellow);
    const QRect face(X, Y, kTableIcon, kTableIcon);
    P.drawEllipse(face);
    const int cx = X + kTableIcon / 2, cy = Y + kTableIcon / 2;
    if (c.HourText) {
        QFont f = P.font();
        f.setPointSize(8);
        P.setFont(f);
        CentredText(P, cx, cy - 6, QStringLiteral("1 hr"));
    } else if (c.Sector) {
        // Qt measures pie angles in sixteenths of a degree, and a negative span runs clockwise. A
        // SpanDegrees of 90 becomes -1440, a quarter from 12 to 3 o'clock.
        P.setBrush(Qt::black);
        // From 12 o'clock clockwise to the hand: Qt counts counter-clockwise from 3 o'clock.
        P.drawPie(face, 90 * 16, -static_cast<int>(c.SpanDegrees * 16));
    } else {
        P.drawLine(cx, cy, cx + c.HandX, cy + c.HandY);
    }
    // Twelve hour marks from 80 % of the radius to the rim, worked out once.
    static const std::array<QLineF, 12> marks = [] {
        std::array<QLineF, 12> m;
        for (int i = 0; i < 12; ++i) {
            const double a = i * 2 * M_PI / 12;
            // The cosine is negated because y grows downwards, which puts mark 0 at 12 o'clock.
            // Mark 3 has sine 1 and cosine 0, so it runs from (13.6, 0) to (17, 0), at 3 o'clock.
            m[static_cast<size_t>(i)] = QLineF(std::sin(a) * 17 * 0.8, -std::cos(a) * 17 * 0.8, std::sin(a) * 17, -std::cos(a) * 17);
        }
        return m;
    }();
    // The marks are stored around the origin, so the painter is moved to the clock's centre and
    // back again afterwards.
    P.translate(cx, cy);
    P.drawLines(marks.data(), static_cast<int>(marks.size()));
    P.translate(-cx, -cy);
    P.setBrush(saved);
}

// Setup mode replaces the colour key with an instruction, which is why btnSetupClick repaints this
// strip as well. The cells use the same index as StateColour, so kTableLegend must keep that
// order.
void TfSuspendForm::boxLegendPaint(QPainter& P) {
    const QRect r = boxLegend->rect();
    if (PosGlobals && PosGlobals->TableAction == tmSetup) {
        P.fillRect(r, Qt::red);
        P.setPen(Qt::white);
        P.drawText(r, Qt::AlignCenter,
                   QStringLiteral("Setup Mode - Press any blank space to add a new table - Press any table to change its "
                                  "properties - Hold and Drag to move position"));
        return;
    }
    const int w = r.width() / 7;
    for (int i = 0; i < 7; ++i) {
        // The last cell takes what the division leaves over: 940 / 7 is 134, six cells make 804,
        // and the seventh is 136 wide, so no strip stays unpainted.
        const QRect cell(i * w, 0, i == 6 ? r.width() - 6 * w : w, r.height());
        P.fillRect(cell, StateColour(i));
        P.setPen(Qt::black);
        P.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kTableLegend[i]));
    }
    P.setPen(Qt::black);
    P.drawLine(0, 0, r.width(), 0);
}

// ---------------------------------------------------------------- layout

void TfSuspendForm::BookPageChanged() {
    QWidget* page = Book->currentWidget();
    // Only the page shown sizes the window.
    for (int i = 0; i < Book->count(); ++i)
        Book->widget(i)->setSizePolicy(Book->widget(i) == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                       Book->widget(i) == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    if (page == pgTableArray) {
        // Fitting sets this flag while it changes the geometry, and the default size must not undo
        // it then.
        if (!FFitting) {
            resize(940, 560);
            move(screen.center() - rect().center());
            FitToSalesScreen();
        }
    } else if (page == pgTimeOfSale) {
        resize(640, 440);
        move(screen.center() - rect().center());
    } else if (page == pgUnlock) {
        resize(480, 400);
    } else if (page == pgResume) {
        resize(600, 420);
    }
}

// Lays the map over the sales window, which it finds by object name among the top-level windows.
// Without one, the default size from BookPageChanged stands.
void TfSuspendForm::FitToSalesScreen() {
    if (!SettingOn(25) || Book->currentWidget() != pgTableArray || FFitting) return;
    QWidget* sales = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "TfMain") sales = w;
    if (!sales) return;
    // setGeometry raises a move event, and moveEvent calls this method again; the flag stops that
    // circle. Taking 24 off the height keeps the lowest 24 pixels of the sales window in view.
    FFitting = true;
    setGeometry(sales->x(), sales->y(), sales->width(), sales->height() - 24);
    FFitting = false;
}

// Works out how many standard tables fit each way. UpdateTableStates hands FColumns to
// LoadGroupReply, and the lower limit of 1 holds even while the map has no size yet.
void TfSuspendForm::FormResize() {
    FColumns = std::max(1, Box->width() / kTableWidth);
    FRows = std::max(1, Box->height() / kTableHeight);
}

void TfSuspendForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

void TfSuspendForm::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // While the map fits the sales window, a user who drags the dialog away sees it go straight
    // back.
    FitToSalesScreen();
}

// ---------------------------------------------------------------- bill, deposit, times

void TfSuspendForm::btnPrintBillClick() {
    // Read before the panel is hidden, as it tells the two callers apart: a click in Bill mode
    // prints the whole bill, the panel's Print button a share. With 4 customers the count passed
    // on is 4.
    const bool fromPanel = BillSplitPanel->isVisible();
    int customers = 1;
    if (fromPanel) {
        // the share printed is 1/customers of the bill: a count, refused before the table is resumed
        std::string why;
        // not stored: a count, its check refuses anything but digits
        const std::optional<int64_t> n = TypedCount("Customers", QToAnsi(edCustomers->text()), 1, kMostCustomers, why);
        if (!n) {
            if (PosGlobals) PosGlobals->MessageOk(why, "Sorry");
            return;
        }
        customers = static_cast<int>(*n);
    }
    BillSplitPanel->hide();
    if (FChosen.empty() || !MainController || !PosGlobals) return;
    if (Config().Tables.AskBeforeClerk) {
        // The clerk is asked for when the store wants it each time or when nobody is signed on. It
        // happens before the resume, so the sale is taken up under the right clerk.
        const bool signedOn = Clerk && !SaleTrim(Clerk->ClerkNumber()).empty();
        if ((Store && Store->GetPopClerk()) || !signedOn) MainController->ChangeClerk();
    }
    PosGlobals->SetWhen(TClock::Now());
    // ResumeTable works on the current sale ID, so this has to come first. The other methods that
    // resume a table keep the same order.
    PosGlobals->SetSaleID(FChosen);
    if (!MainController->ResumeTable(true, false)) {
        UpdateTableStates();
        return;
    }
    // Set after the resume has succeeded, and left alone for a bill without the panel.
    if (fromPanel) PosGlobals->BillSplit = customers;
    PrintTableBill();
    const std::string table = FChosen;
    MainController->SuspendTable();
    // The bill is out, so the table becomes 'P' once it has been parked. In that state it can
    // still be billed again, paid or split, but Status mode refuses to change it.
    if (FChosenSlot >= 0) FSlots[static_cast<size_t>(FChosenSlot)].State = 'P';
    if (DM) DM->SetTableStatus("Sus1", table, 'U', 'P', ' ');
    FChosen.clear();
    FChosenSlot = -1;
    Close("");
}

void TfSuspendForm::PrintTableBill() {
    if (!MainController || !PosGlobals) return;
    if (!MainController->FBistroTab && Store && Store->GetAskDelivery()) MainController->AskDeliveryCharge();
    // The order counts: offers change the lines, the totals are added up from the changed lines,
    // and the amount due is worked out last, after the surcharge has been loaded.
    if (Offers) Offers->ApplyToSale();
    MainController->RecalcTotals();
    if (PosGlobals->SurchargeInfo && PosGlobals->Links.LoadSurcharge) PosGlobals->Links.LoadSurcharge(*PosGlobals->SurchargeInfo);
    if (SaleMoney) SaleMoney->SetTotalDue(SaleMoney->CalcTotal());
    PosGlobals->BillSplitMode = tabSplitMode->currentIndex() == 1;
    if (TPosPrinter* pr = Printer()) pr->PrintSale(PosGlobals->SaleID(), 1, PosGlobals->BillSplit, 2);
}

// Resumes the table, takes a part payment on it and parks it again. Each hook and object it needs
// is checked first, so that nothing is resumed that couldn't be completed.
void TfSuspendForm::TakeDeposit() {
    if (FChosen.empty() || !MainController || !PosGlobals || !fPayment || !CurrentSale) return;
    PosGlobals->SetSaleID(FChosen);
    if (!MainController->ResumeTable(false, false)) {
        UpdateTableStates();
        return;
    }
    if (fPayment->PayPart(PaymentMode::PartPay)) {
        try {
            CurrentSale->RecordPartPayment();
        } catch (const std::exception& e) {
            // nothing of it was posted or recorded: the table goes back as it was
            if (SaleMoney) SaleMoney->ClearTenders();
            // An EAbort ends the deposit without a message; other errors show their reason. The
            // tenders are dropped before the table is parked, so a failed deposit isn't stored
            // with it.
            const std::string lead = "The deposit was not taken";
            if (!dynamic_cast<const EAbort*>(&e)) Say(lead + ": " + FailureReason(e, lead), "POS");
        }
    }
    // Reached after a payment, a refusal and a failure alike, because a table that was resumed
    // must be suspended again.
    MainController->SuspendTable();
    PosGlobals->TableAction = tmNone;
    UpdateTableStates();
}

void TfSuspendForm::ShowTimeOfSale() {
    if (FChosen.empty() || !DM) return;
    // Kept for the page's OK button, which puts it back when it returns to the map.
    FSavedCaption = windowTitle();
    lTimeHeading->setText(AnsiToQ("Table: " + FChosen));
    if (!Query(FormatRequest("TABLE\xA6%s\xA6PREVIEW\xA6%s\xA6" "0", {StoreNo(), FChosen}))) return;
    std::vector<std::string> block;
    if (!ReplyDataBlock(FRxTx.Rx, block)) return;
    TimeList->clear();
    TimeList->addItem(QStringLiteral("Item\tWaiting For\tSold By"));
    try {
        DM->LoadReplyIntoTable(FRxTx, DM->tLocalSuspend);
        TDbfTable& t = DM->tLocalSuspend;
        const bool wasOpen = t.Active();
        if (!wasOpen) t.Open();
        const TDateTime now = TClock::Now();
        for (t.First(); !t.Eof(); t.Next()) {
            std::string clerk;
            DM->GetClerkName(SaleTrim(t.FieldByName("CLERK").AsString()), clerk);
            TimeList->addItem(AnsiToQ(SaleTrim(t.FieldByName("DESCR").AsString()) + "\t" +
                                      WaitingTime(SaleTrim(t.FieldByName("TIME").AsString()), now) + "\t" + SaleTrim(clerk)));
        }
        if (!wasOpen) t.Close();
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->BugTrack(std::string("TfSuspend.ShowTimeOfSale - ") + e.what());
        // Stays on the map page when the lines can't be read, rather than showing half a list.
        return;
    }
    // Columns at 300 and 400 pixels.
    TimeList->setStyleSheet(QString());
    FChosen.clear();
    setWindowTitle(QStringLiteral("Time of Sale"));
    // From here the refresh returns early, since the map is no longer the current page, until OK
    // switches back.
    Book->setCurrentWidget(pgTimeOfSale);
}

// ---------------------------------------------------------------- unlocking

void TfSuspendForm::UnlockTables(bool Automatic) {
    if (!Automatic && !(LIni && LIni->ReadBoolSetting(sidDevMode)) &&
        !Ask("Locked Tables are possibly just open on another terminal - have you checked?", "Confirm"))
        return;
    if (!Query(FormatRequest("TABLE\xA6%s\xA6" "ALL\xA6%d", {StoreNo(), int64_t(SuspendNo())}))) return;
    // ParseLockedTables gets this terminal's number along with Automatic, because at start-up no
    // one is asked whether a table is in use on another terminal.
    const std::string term = LIni ? LIni->ReadString("Store", "TermID", "000") : std::string("000");
    if (!ParseLockedTables(FRxTx.Rx, Automatic, term, FLocked)) return;
    if (FLocked.empty()) {
        if (!Automatic) Say("There are no tables which require unlocking at the present time.", "Nothing to do");
        return;
    }
    std::vector<std::string> unlock;
    if (Automatic) {
        for (const auto& l : FLocked) unlock.push_back(l.Table);
    } else {
        UnlockGrid->setRowCount(static_cast<int>(FLocked.size()));
        for (size_t i = 0; i < FLocked.size(); ++i) {
            auto* item = new QTableWidgetItem(AnsiToQ(FLocked[i].Table));
            // Leaves out the editable flag, so a table name can be ticked but not overtyped.
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Unchecked);
            UnlockGrid->setItem(static_cast<int>(i), 0, item);
            UnlockGrid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(AnsiToQ(FLocked[i].Terminal)));
        }
        const QString title = windowTitle();
        setWindowTitle(QStringLiteral("Unlock Tables"));
        Book->setCurrentWidget(pgUnlock);
        // Nothing is unlocked unless the page is ended with OK, and then just the ticked rows.
        const int result = exec();
        setWindowTitle(title);
        if (result != QDialog::Accepted) return;
        // Row i of the grid is entry i of FLocked. Sorting the grid would break that link and
        // unlock the wrong table.
        for (int i = 0; i < UnlockGrid->rowCount(); ++i)
            if (UnlockGrid->item(i, 0)->checkState() == Qt::Checked) unlock.push_back(FLocked[static_cast<size_t>(i)].Table);
    }
    for (const auto& table : unlock)
        if (Send(FormatRequest("TABLE\xA6%s\xA6UNLOCK\xA6%s\xA6%d", {StoreNo(), table, int64_t(SuspendNo())})) && PosGlobals)
            PosGlobals->BugTrack(std::string(Automatic ? "Table unlocked automatically: " : "Table unlocked manually: ") + table);
}

// ---------------------------------------------------------------- transfers

void TfSuspendForm::NewSale() {
    // Used where a transfer ends without SuspendTable, to let go of the sale that was resumed for
    // it.
    if (MainController) MainController->ResetForNewSale();
    if (PosGlobals) PosGlobals->SetSaleID("");
}

// Moves everything parked on Source to Destination on the server. The slip, the calculation record
// and the log follow only when the server has accepted, so they don't report a move that failed. A
// kitchen transfer prints no slip.
void TfSuspendForm::TransferStep(const std::string& Source, const std::string& Destination, bool Bistro) {
    if (!Send(RequestLine({"TABLE", StoreNo(), "TRANSFER", Source, Destination}))) return;
    if (!Bistro)
        if (TPosPrinter* pr = Printer()) pr->PrintTableMovedSlip(Source, Destination);
    if (Calc) Calc->WriteTableMove(Source, Destination);
    TableLog({"Transfer table", Source, Destination});
}

// Holds both tables, resumes the source and lets the split dialog decide what moves. The drag on
// the map and the copy and paste mode both end here.
void TfSuspendForm::TransferTable(const std::string& SourceIn, const std::string& DestinationIn) {
    const std::string Source = SaleTrim(SourceIn), Destination = SaleTrim(DestinationIn);
    if (Source.empty() || Destination.empty() || Source == Destination || !MainController || !PosGlobals || !DM) return;
    const char S = TableState(Source), D = TableState(Destination);
    // The destination must be free or in the same state as the source: 'U' to ' ' or to 'U' goes
    // ahead, 'U' to 'P' is refused.
    if (S == '!' || D == '!' || (D != ' ' && D != S)) return;
    const bool bistro = S == 'K';
    MainController->SetBistro(false);
    PosGlobals->SetSaleID(Source);
    // A clash with another terminal's transfer is a failed hold; other errors pass on.
    if (!Send(RequestLine({"TABLE", StoreNo(), "HOLD", Source, Destination}))) return;
    // Prepared once the hold is granted. The failed resume below and the normal end both have to
    // send it, or the pair would stay held.
    const std::string unhold = RequestLine({"TABLE", StoreNo(), "UNHOLD", Source, Destination});
    if (!MainController->ResumeTable(false, false)) {
        // Puts the destination back to D, the state read before the hold. The other endings do the
        // same for the tables they leave unchanged.
        DM->SetTableStatus("SusTxfr6", Destination, 'B', D, ' ');
        Send(unhold);
        return;
    }
    // Read straight after the resume, because PartialTransfer overwrites the shared count while it
    // parks the two parts.
    const int covers = PosGlobals->Covers;
    TfSplitBill* split = fSplitBill;
    // 2 means nothing moves, 3 means everything does, and any other result is a partial transfer.
    // Without a split dialog the whole table goes.
    const int result = split ? split->TransferItems(Source, Destination) : 3;
    if (result == 2) {
        DM->SetTableStatus("SusTxfr1", Source, 'B', S, ' ');
        DM->SetTableStatus("SusTxfr4", Destination, 'B', D, ' ');
        NewSale();
    } else if (result == 3) {
        DM->SetTableStatus("SusTxfr2", Source, 'B', S, ' ');
        DM->SetTableStatus("SusTxfr5", Destination, 'B', D, ' ');
        NewSale();
        if (TPosPrinter* pr = Printer()) pr->AddToJournal("Everything is transferred from " + Source + " to " + Destination);
        TransferStep(Source, Destination, bistro);
        // The destination takes over the kitchen state, as it now holds a kitchen order.
        if (bistro) DM->SetTableStatus("SusTxfr5", Destination, 'B', 'K', ' ');
    } else {
        PartialTransfer(Source, Destination, S, D, bistro, covers);
    }
    Send(unhold);
    UpdateTableStates();
}

// The names are fixed, so a terminal can keep one unfinished transfer at a time. This file holds
// the staying lines; the text file beside it holds the table's name and how far the transfer got.
std::string TfSuspendForm::RecoveryPath() { return JoinPath(TerminalDir(), "TXFRSAVE.DBF"); }

namespace {
std::string RecoveryNote() { return JoinPath(TerminalDir(), "TXFRSAVE.TXT"); }
} // namespace

// Saves the staying lines, clears the source, parks the moving lines on the now empty source and
// has the server transfer that to the destination; then it resumes the source once more and parks
// the staying lines there. C is the table's covers before the move, E the number that go along.
void TfSuspendForm::PartialTransfer(const std::string& Source, const std::string& Destination, char S, char D, bool Bistro,
                                    int C) {
    TfSplitBill* split = fSplitBill;
    int E = 0;
    // The answer is kept between 0 and C, so neither part can have a negative count. With C = 5,
    // an answer of 2 gives 2 to the destination and leaves 3, and an answer of 9 gives 5 and 0.
    // Below 2 covers nothing is asked and all of them stay.
    if (C >= 2 && MainController->OnGetCovers) E = std::clamp(MainController->OnGetCovers(), 0, C);
    // The shopper and both captions are read before the source is cleared, as each part is parked
    // later in a sale resumed from an emptied table.
    const std::string shopper = MainController->OnGetFrequentShopper ? MainController->OnGetFrequentShopper() : std::string();
    const std::string sourceCaption = GetText(Source, 10), destCaption = GetText(Destination, 10);
    auto restoreShopper = [&] {
        if (!shopper.empty() && MainController->OnSetFrequentShopper) MainController->OnSetFrequentShopper(shopper);
    };
    // Names Source for both parts, since the moving lines are parked there too before the server
    // passes them on.
    auto coversSet = [&](int n) {
        PosGlobals->SetCovers(n);
        Send(RequestLine({"TABLE", StoreNo(), "COVERS", "SET", Source, std::to_string(n)}));
    };
    // The staying lines are written beside the program before the table is cleared, and
    // dropped only once they are parked again.
    split->TakeLaterItems();
    const std::string source = ResolveFileName(PosGlobals->DataPath(), "SUSP_" + StoreNo() + ".DBF");
    SaveSaleToLocalSuspend(*CurrentSale, source);
    // Copies the local suspend file written on the line above. This form of copy_file throws on
    // failure, which leaves the method before ClearTable, so the table is not emptied without a
    // copy on disk.
    std::filesystem::copy_file(LocalSuspendPath(), RecoveryPath(), std::filesystem::copy_options::overwrite_existing);
    {
        // The note has one line so far, the table's name. RecoverTransfer takes that as not yet
        // cleared and puts nothing back. The block closes the file, so it is written out before
        // the clear begins.
        std::ofstream note(RecoveryNote(), std::ios::binary | std::ios::trunc);
        note << Source << "\n";
    }

    PosGlobals->SetSaleID(Source);
    MainController->ClearTable();
    std::error_code ec;
    if (TableState(Source) != ' ') {
        // Not cleared: the table still holds every line, so nothing is to be put back.
        std::filesystem::remove(RecoveryNote(), ec);
        // Goes after the note. Recovery needs both files, so stopping between the two removals
        // leaves nothing that would be acted on.
        std::filesystem::remove(RecoveryPath(), ec);
        DM->SetTableStatus("SusTxfr4", Destination, 'B', D, ' ');
        NewSale();
        return;
    }
    {
        // Adds the second line, so the note for table 12 now reads "12" and "cleared". From this
        // point an interrupted transfer leads RecoverTransfer to put the staying lines back.
        std::ofstream note(RecoveryNote(), std::ios::binary | std::ios::app);
        note << "cleared\n";
    }
    PosGlobals->SetSaleID(Source);
    // This return, and the three further down that follow a failed resume or suspend, leave both
    // files in place, so the next PickTable can recover the lines.
    if (!MainController->ResumeTable(false, false)) return;
    split->TakeNowItems();
    MainController->SetBistro(Bistro);
    coversSet(E);
    restoreShopper();
    // The destination keeps its own caption if it has one and otherwise takes over the source's.
    MainController->SetTableStatus(destCaption.empty() ? sourceCaption : destCaption);
    if (!MainController->SuspendTable()) return;

    // Taken out of 'B' before the server is asked to transfer onto it.
    DM->SetTableStatus("SusTxfr7", Destination, 'B', D, ' ');
    if (TPosPrinter* pr = Printer()) pr->AddToJournal("Partial transfer from " + Source + " to " + Destination);
    TransferStep(Source, Destination, Bistro);

    PosGlobals->SetSaleID(Source);
    if (!MainController->ResumeTable(false, false)) return;
    split->TakeLaterItems();
    MainController->SetBistro(Bistro);
    // What didn't move stays: 5 covers with 2 moved leaves 3.
    coversSet(C - E);
    restoreShopper();
    MainController->SetTableStatus(sourceCaption.empty() ? std::string(".") : sourceCaption);
    CurrentSale->SetLastChange(TClock::Now());
    if (!MainController->SuspendTable()) return;
    // Reached only after the staying lines are parked on the source, when the copy is no longer
    // needed.
    std::filesystem::remove(RecoveryNote(), ec);
    std::filesystem::remove(RecoveryPath(), ec);
    (void)S;
}

// Finishes what an interrupted PartialTransfer left undone. It needs both files and does nothing
// without them, so it can run each time the table screen opens.
void TfSuspendForm::RecoverTransfer() {
    std::ifstream note(RecoveryNote(), std::ios::binary);
    if (!note || !MainController || !PosGlobals || !std::filesystem::exists(RecoveryPath())) return;
    std::string table, stage;
    std::getline(note, table);
    std::getline(note, stage);
    // Closed before the file may be removed below, because some platforms refuse to delete an open
    // file.
    note.close();
    table = SaleTrim(table);
    std::error_code ec;
    if (table.empty() || SaleTrim(stage) != "cleared") {
        // Stopped before the table was cleared: it still holds them.
        std::filesystem::remove(RecoveryNote(), ec);
        std::filesystem::remove(RecoveryPath(), ec);
        return;
    }
    // Whatever the table holds now (the lines to move when the transfer stopped before
    // moving them, or nothing) stays; the kept lines are added to it.
    PosGlobals->SetSaleID(table);
    // When the table can't be resumed, both files stay and the next opening of the screen tries
    // again.
    if (!MainController->ResumeTable(false, false)) return;
    std::filesystem::copy_file(RecoveryPath(), LocalSuspendPath(), std::filesystem::copy_options::overwrite_existing);
    MainController->LoadSuspendedSale(true);
    if (!MainController->SuspendTable()) return;
    // The files go only after the table has been parked with its lines, and the message comes
    // last, when there is nothing left to fail.
    std::filesystem::remove(RecoveryNote(), ec);
    std::filesystem::remove(RecoveryPath(), ec);
    Say("The items left on table " + table + " by an unfinished transfer were put back on it.", "Table Transfer");
}
