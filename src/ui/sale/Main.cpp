/*
 * Builds and runs the sales screen: the menu columns, the sale grid, the quick-pay and speed
 * buttons, the totals and the status bar. The constructor builds the widgets first, then creates
 * the controller FPosMain and hands it the grid and a set of callbacks, so the controller reaches
 * the form only through those. Input from the grid, buttons and timers mostly goes through Guard,
 * which turns an exception into a log entry and a message. FormResize brings captions, visible
 * buttons, fonts and column widths into line with the settings and the signed-on clerk, and runs
 * again on showing, resizing and menu redraws. Status messages come back through SetStatusMsg,
 * which shares the pMessage line with the change display and falls back to the idle text on a
 * timer.
 */
#include "ui/sale/Main.h"

#include <cstring>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleCommands.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "ui/print/RearDisplay.h"
#include "ui/sale/MainRules.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/ScreenHelpers.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/ProgressForm.h"

TfMain* fMain = nullptr;

namespace {

// A negative height leaves the panel free to stretch in its layout. The object name matters beyond
// styling, because NamedPanel finds panels by it.
QFrame* Panel(QWidget* parent, const char* name, int height = -1) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    if (height >= 0) f->setFixedHeight(height);
    return f;
}

// NoFocus keeps the keyboard focus where it is when a button is pressed, so typing and scanning go
// on into the sale grid after a click.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// With no Store loaded the industry counts as general retail, so the answer is false.
bool TableService() {
    const int industry = Store ? Store->GetIndustry() : indGeneralRetail;
    return industry == indFineDining || industry == indBistro;
}

// A Clerk object may exist with an empty number, which counts as nobody signed on. HasRight goes
// through this test first, so it gives false rather than touching a null Clerk.
bool SignedOn() { return Clerk && !Clerk->ClerkNumber().empty(); }
bool HasRight(int N) { return SignedOn() && Clerk->HasRight(N); }

}  // namespace

// The order is fixed: WireController passes ID_Sell to the controller and sets callbacks on it, so
// both the widgets and FPosMain must exist by then.
TfMain::TfMain(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("fMain");
    BuildForm();
    // Caption: the version without its build number and the terminal number.
    const std::string term = PosGlobals ? PosGlobals->TerminalID : std::string("000");
    setWindowTitle(AnsiToQ("Orvane POS Ver. " + GetAppVersion(false) + " - Term No. " + term));
    FBigMenu = std::make_unique<TfBigMenu>();
    FPosMain = std::make_unique<TPosMain>();
    WireController();
    WireSaleController(*FPosMain);
    WatchIdle();
    // The shopper link pictures, each only when its file is there.
    if (PosGlobals) {
        const std::string media = PosGlobals->MediaPath();
        // A picture that does not load leaves a null pixmap, which the status bar's ShopperPicture
        // callback answers with nullptr.
        FShopConnected.load(AnsiToQ(ResolveFileName(media, "fs_connected.gif")));
        FShopDisconnected.load(AnsiToQ(ResolveFileName(media, "fs_disconnected.gif")));
    }
}

// Clerk is a global that this form does not own, so its change callback is emptied before the form
// goes. The controller is destroyed here by hand, while the widgets its callbacks point at still
// exist.
TfMain::~TfMain() {
    ReleaseMenus(true, true);
    if (Clerk) Clerk->OnChange = nullptr;
    // its own destructor lets go of the sale hooks it set (MoneyHooks and the rest) while it
    // is still the controller: clearing MainController first left them calling a freed one
    FPosMain.reset();
}

// Stacks three bands: the body with the menu columns beside the main panel, the speed buttons, and
// the status bar. In the main panel only the grid has a stretch factor, so it takes up the height
// that hidden panels such as PartPayPanel leave free. Widgets are parented to the form or its
// panels, so Qt deletes them with it.
void TfMain::BuildForm() {
    setFixedSize(1024, 700);
    QFont tahoma(QStringLiteral("Tahoma"));
    setFont(tahoma);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    root->addLayout(body, 1);

    // The menu columns: the names above, the two button grids below.
    MenuPanel = Panel(this, "MenuPanel");
    MenuPanel->setFixedWidth(201);
    auto* menuLayout = new QVBoxLayout(MenuPanel);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    auto* menuName = Panel(MenuPanel, "MenuNamePanel", 23);
    menuName->setStyleSheet(QStringLiteral("background: black; color: white;"));
    ID_MenuNameLeft = new QLabel(QStringLiteral("Main Menu"), menuName);
    ID_MenuNameLeft->setObjectName("ID_MenuNameLeft");
    ID_MenuNameRight = new QLabel(menuName);
    ID_MenuNameRight->setObjectName("ID_MenuNameRight");
    menuLayout->addWidget(menuName);
    auto* menuBody = new QWidget(MenuPanel);
    menuBody->setObjectName("MenuBody");
    menuLayout->addWidget(menuBody, 1);
    BuildMenuColumns(menuBody);
    body->addWidget(MenuPanel);

    auto* mainPanel = Panel(this, "MainPanel");
    auto* main = new QVBoxLayout(mainPanel);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    body->addWidget(mainPanel, 1);

    TrainPanel = Panel(mainPanel, "TrainPanel", 78);
    auto* train = new QVBoxLayout(TrainPanel);
    train->setContentsMargins(4, 2, 4, 2);
    train->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    ID_StoreName = new QLabel(TrainPanel);
    ID_StoreName->setObjectName("ID_StoreName");
    ID_StoreName->setAlignment(Qt::AlignCenter);
    QFont title = tahoma;
    title.setBold(true);
    title.setPixelSize(18);
    ID_StoreName->setFont(title);
    ID_TableName = new QLabel(QStringLiteral("#"), TrainPanel);
    ID_TableName->setObjectName("ID_TableName");
    titleRow->addWidget(ID_StoreName, 1);
    titleRow->addWidget(ID_TableName);
    train->addLayout(titleRow);
    pMessage = new QLabel(TrainPanel);
    pMessage->setObjectName("pMessage");
    pMessage->setFixedHeight(46);
    pMessage->setAlignment(Qt::AlignCenter);
    train->addWidget(pMessage);
    main->addWidget(TrainPanel);

    auto* gridPanel = Panel(mainPanel, "GridPanel");
    auto* gridLayout = new QVBoxLayout(gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    ID_Sell = new TSellGrid(gridPanel);
    QFont gridFont(QStringLiteral("Arial Narrow"));
    gridFont.setBold(true);
    gridFont.setPixelSize(15);
    ID_Sell->setFont(gridFont);
    gridLayout->addWidget(ID_Sell);
    // On the grid's viewport, not over it: a button over the viewport would stop the grid
    // from scrolling its rows by copying them, and every sold line would repaint it whole.
    CM_Keyboard = Button(ID_Sell->viewport(), "CM_Keyboard", QStringLiteral("..."));
    CM_Keyboard->hide();
    // Handlers are wrapped in Guard because an exception must not escape from a slot into Qt's
    // event loop.
    connect(CM_Keyboard, &QPushButton::clicked, this, [this] { Guard([this] { CM_KeyboardClick(); }); });
    main->addWidget(gridPanel, 1);

    auto* panel1 = Panel(mainPanel, "Panel1", 51);
    auto* row1 = new QHBoxLayout(panel1);
    row1->setContentsMargins(4, 2, 4, 2);
    pnlItemsCount = Panel(panel1, "pnlItemsCount");
    auto* items = new QHBoxLayout(pnlItemsCount);
    items->setContentsMargins(0, 0, 0, 0);
    auto* lblItems = new QLabel(QStringLiteral("Items"), pnlItemsCount);
    lblItems->setObjectName("lblItems");
    ID_Count = new TTextBox(pnlItemsCount);
    ID_Count->setObjectName("ID_Count");
    ID_Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);   // as an edit of this name is
    ID_Count->setFixedWidth(70);
    items->addWidget(lblItems);
    items->addWidget(ID_Count);
    row1->addWidget(pnlItemsCount);
    RzBitBtn1 = Button(panel1, "RzBitBtn1", QStringLiteral("+"));
    RzBitBtn2 = Button(panel1, "RzBitBtn2", QStringLiteral("-"));
    for (auto* b : {RzBitBtn1, RzBitBtn2}) {
        b->setFixedSize(60, 45);
        row1->addWidget(b);
    }
    // Plus and minus share one handler, which is given the direction as 1 or -1.
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { Guard([this] { RzBitBtn1Click(1); }); });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { Guard([this] { RzBitBtn1Click(-1); }); });
    row1->addStretch();
    pLaybyPanel = Panel(panel1, "pLaybyPanel");
    auto* lay = new QHBoxLayout(pLaybyPanel);
    lay->setContentsMargins(0, 0, 0, 0);
    btnLayby = Button(pLaybyPanel, "btnLayby", QStringLiteral("Layby"));
    lay->addWidget(btnLayby);
    pLaybyPanel->hide();
    connect(btnLayby, &QPushButton::clicked, this, [this] { Guard([this] { LaybyKeyClick(); }); });
    row1->addWidget(pLaybyPanel);
    main->addWidget(panel1);

    QuickPayPanel = Panel(mainPanel, "QuickPayPanel", 52);
    auto* quick = new QHBoxLayout(QuickPayPanel);
    quick->setContentsMargins(4, 2, 4, 2);
    bQuickDue = Button(QuickPayPanel, "bQuickDue", QStringLiteral("Due"));
    bQuick50 = Button(QuickPayPanel, "bQuick50", QStringLiteral("$50"));
    bQuick20 = Button(QuickPayPanel, "bQuick20", QStringLiteral("$20"));
    bQuick10 = Button(QuickPayPanel, "bQuick10", QStringLiteral("$10"));
    bQuick5 = Button(QuickPayPanel, "bQuick5", QStringLiteral("$5"));
    bBillPrint = Button(QuickPayPanel, "bBillPrint", QStringLiteral("Bill Print"));
    for (auto* b : {bQuickDue, bQuick50, bQuick20, bQuick10, bQuick5, bBillPrint}) {
        b->setFixedHeight(46);
        quick->addWidget(b);
    }
    // The quick-pay buttons (MainCommands.cpp).
    for (auto* b : {bQuickDue, bQuick50, bQuick20, bQuick10, bQuick5})
        connect(b, &QPushButton::clicked, this, [this, b] {
            // The button is captured by value, as the loop variable is gone by the time of the
            // click. The four cash buttons share QuickCashClick, which is given the button
            // pressed.
            Guard([this, b] { b == bQuickDue ? QuickDueClick() : QuickCashClick(b); });
        });
    connect(bBillPrint, &QPushButton::clicked, this, [this] { Guard([this] { BillPrintClick(); }); });
    main->addWidget(QuickPayPanel);

    PartPayPanel = Panel(mainPanel, "PartPayPanel", 39);
    PartPayPanel->hide();
    main->addWidget(PartPayPanel);

    auto* panel2 = Panel(mainPanel, "Panel2", 35);
    auto* row2 = new QHBoxLayout(panel2);
    row2->setContentsMargins(4, 0, 4, 0);
    RefundLabel = new QLabel(QStringLiteral("Refund"), panel2);
    RefundLabel->setObjectName("RefundLabel");
    RefundLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    RefundLabel->hide();
    lTotal = new QLabel(QStringLiteral("Balance"), panel2);
    lTotal->setObjectName("lTotal");
    QFont big = tahoma;
    big.setBold(true);
    big.setPixelSize(22);
    lTotal->setFont(big);
    ID_Total = new TTextBox(panel2);
    ID_Total->setObjectName("ID_Total");
    ID_Total->setAlignment(Qt::AlignRight);
    ID_Total->setFont(big);
    ID_Total->setFixedWidth(180);
    // The total box has no click signal connected, so eventFilter catches the mouse press on it
    // and calls ID_TotalClick.
    ID_Total->installEventFilter(this);
    row2->addWidget(RefundLabel);
    row2->addStretch();
    row2->addWidget(lTotal);
    row2->addWidget(ID_Total);
    main->addWidget(panel2);

    SpeedPanel = Panel(this, "SpeedPanel", 61);
    root->addWidget(SpeedPanel);
    BuildSpeedButtons();

    StatusBar = new TMainStatusBar(this);
    StatusBar->Text[1] = "Clerk: ";
    // The English locale is named outright, so the month and AM/PM read the same whatever the
    // machine's language, as in "3 Mar, 02:05 PM".
    StatusBar->ClockText = [] {
        return QToAnsi(QLocale(QLocale::English).toString(QDateTime::currentDateTime(), QStringLiteral("d MMM, hh:mm AP")));
    };
    // Returns a pointer to one of the form's own pixmaps, valid as long as the form lives, or
    // nullptr for no picture: when the shop is local or when the file did not load. Without a
    // PosGlobals, a shopper hook or a shopper object it counts as disconnected.
    StatusBar->ShopperPicture = [this]() -> const QPixmap* {
        if (Ini && Ini->GetShopLocal()) return nullptr;
        const bool connected = PosGlobals && PosGlobals->OnGetPosShopper && PosGlobals->GetPosShopper() &&
                               PosGlobals->GetPosShopper()->Connected();
        const QPixmap& p = connected ? FShopConnected : FShopDisconnected;
        return p.isNull() ? nullptr : &p;
    };
    StatusBar->OnDoubleClick = [this](int x) { StatusBarMouseUp(x); };
    root->addWidget(StatusBar);

    ClockTimer = new QTimer(this);
    // The clock text shows whole minutes, so a repaint every five seconds keeps it no more than
    // about five seconds late.
    ClockTimer->setInterval(5000);
    connect(ClockTimer, &QTimer::timeout, this, [this] { ClockTimerTimer(); });
    ClockTimer->start();
    TimerStatus = new QTimer(this);
    TimerStatus->setInterval(2000);
    // Single shot, and started afresh by each timed message in SetStatusMsg, so a message stays
    // two seconds from the latest one before the controller is asked for msOK.
    TimerStatus->setSingleShot(true);
    connect(TimerStatus, &QTimer::timeout, this, [this] { FPosMain->SetStatusMsg(TStatMsg::msOK); });
    LogonTimer = new QTimer(this);
    // Only set up here: showEvent starts it and hideEvent stops it.
    LogonTimer->setInterval(100);
    connect(LogonTimer, &QTimer::timeout, this, [this] { Guard([this] { LogonTimerTimer(); }); });
    InstallInputWatch();

    // The grid's own wiring to the form.
    ID_Sell->OnSelectCell = [this](int col, int row) {
        // Stays false when the handler throws, so a failed selection is answered as refused.
        // Capturing by reference is fine because Guard runs the action before it returns.
        bool selected = false;
        Guard([&] { selected = ID_SellSelectCell(col, row, true); });
        return selected;
    };
    ID_Sell->OnTyped = [this](const QString& t) { Guard([&] { Typed(t); }); };
    ID_Sell->OnStar = [this] { StarToQuantity(); };
    ID_Sell->OnLook = [this](int col, int row) { return CellLook(col, row); };
    ID_Sell->OnPlainRow = [](int row) { return PlainRow(row); };
    ID_Sell->OnTopLeftChanged = [this] { ID_SellTopLeftChanged(); };
    // A new or removed line moves the entry row, and the keyboard button with it.
    connect(ID_Sell->Model(), &QAbstractItemModel::rowsInserted, this, [this] { ID_SellTopLeftChanged(); });
    connect(ID_Sell->Model(), &QAbstractItemModel::rowsRemoved, this, [this] { ID_SellTopLeftChanged(); });
    ID_Sell->OnTotal = [this](const std::string& t) { ID_Total->setText(AnsiToQ(t)); };
    // The count arrives as text. atoi reads its leading whole number for the layby caption, so
    // "12" gives 12, "2.5" gives 2, and text without a leading number gives 0.
    ID_Sell->OnItemCount = [this](const std::string& t) {
        ID_Count->setText(AnsiToQ(t));
        btnLayby->setText(AnsiToQ(SaleCommands::LaybyCaption(MainSettings::Text(72), std::atoi(t.c_str()))));
    };
    ID_Sell->OnTableLabel = [this](const std::string& t) { ID_TableName->setText(AnsiToQ(t)); };
    // Only the text is taken: a call with visible false leaves the message as it stands, and the
    // panel itself is not hidden.
    ID_Sell->OnChangePanel = [this](bool visible, const std::string& t) {
        if (visible) pMessage->setText(AnsiToQ(t));
    };
}

// Makes the speed buttons from one table, whose order is their order in SpeedButtons and so on the
// bar. btnPay must stay the last entry, because FormResize passes the last index to
// PlaceSpeedButtons as the Pay button's; a new button goes in before it.
void TfMain::BuildSpeedButtons() {
    struct TButtonDef {
        QPushButton** Target;
        const char* Name;
        int Tag;
        const char* Caption;
    };
    // Target is the address of the member pointer, so the loop can fill in each member as it makes
    // the button.
    const TButtonDef defs[] = {
        {&SB_1, "SB_1", 1, "Manager"},           {&btnChangeMenu, "btnChangeMenu", 13, "Change|Menu"},
        {&SB_2, "SB_2", 2, "Cancel"},            {&SB_3, "SB_3", 3, "Clerk"},
        {&CM_PrintLast, "CM_PrintLast", 4, "Reprint"}, {&btnItemExtra, "btnItemExtra", 5, "Seat|Warranty"},
        {&btnPriceLevel, "btnPriceLevel", 14, "Price|Level"}, {&btnDiscount, "btnDiscount", 6, "Discount"},
        {&btnRefund, "btnRefund", -7, "Refund"}, {&btnExportSales, "btnExportSales", -7, "Export"},
        {&btnPluShift, "btnPluShift", -7, "Plu|Shift"}, {&btnVip, "btnVip", 7, "VIP"},
        {&btnDetails, "btnDetails", 9, "Details"}, {&btnShopper, "btnShopper", 10, "Shopper"},
        {&btnDebtor, "btnDebtor", -10, "Debtor"}, {&btnSpecials, "btnSpecials", -7, "Blackboard"},
        {&btnSuspend, "btnSuspend", 11, "Suspend"}, {&btnPay, "btnPay", 12, "Pay"},
    };
    QFont small = font();
    small.setPixelSize(12);
    for (const auto& s : defs) {
        QPushButton* b = Button(SpeedPanel, s.Name, MakeMultiLineCaption(QString::fromLatin1(s.Caption)));
        b->setFont(small);
        b->setProperty("Tag", s.Tag);
        // A provisional place; FormResize works out the real left edge and width once it knows
        // which buttons show.
        b->setGeometry(0, 4, 50, 53);
        *s.Target = b;
        SpeedButtons.push_back(b);
        // Tag -7 marks the four buttons kept off the shared SB_1Click handler: btnRefund,
        // btnExportSales, btnPluShift and btnSpecials are each connected below. btnDebtor has -10,
        // so it still takes the shared one. Another button given -7 needs its own connection or it
        // does nothing.
        if (s.Tag != -7) connect(b, &QPushButton::clicked, this, [this, b] { Guard([this, b] { SB_1Click(b); }); });
    }
    // The buttons with their own handlers reach the screens that own them.
    connect(btnRefund, &QPushButton::clicked, this, [this] { Guard([this] { ShowRefundMenu(); }); });
    // The two toggles stay down until pressed again.
    connect(btnExportSales, &QPushButton::clicked, this, [this] {
        // Qt has already lifted the button when clicked is emitted, so its own state says nothing
        // about the toggle. The new state is the opposite of the controller's flag, put on the
        // button first and then read back from it.
        btnExportSales->setDown(!FPosMain->FExportSale);
        Guard([this] { FPosMain->SetExportSale(btnExportSales->isDown()); });
    });
    connect(btnPluShift, &QPushButton::clicked, this, [this] {
        // Worked from the controller's flag for the same reason as the export toggle.
        btnPluShift->setDown(!FPosMain->FLevelShift);
        FPosMain->FLevelShift = btnPluShift->isDown();
    });
    connect(btnSpecials, &QPushButton::clicked, this, [this] { Guard([this] { BlackBoardClick(); }); });
    btnSuspend->setText(MakeMultiLineCaption(btnSuspend->text()));
}

// Gives the controller its grid and its ways back to the form. The callbacks capture this form, so
// the controller must not outlive it, which owning it through FPosMain ensures.
void TfMain::WireController() {
    TPosMain& c = *FPosMain;
    // A plain pointer for the rest of the program; FPosMain keeps the ownership.
    MainController = &c;
    c.SellGrid = ID_Sell;
    c.CM_VIP = &FVip;
    c.SetActiveMenu("");
    c.FRefundLabel = [this](bool v) { RefundLabel->setVisible(v); };
    c.FTotalLabel = [this](bool v) { lTotal->setVisible(v); };
    c.OnChangeClerk = [this] { LogOnClerk(); };
    c.OnSetStatusMsgEvent = [this](TStatMsg m) { SetStatusMsg(m); };
    // With no Clerk the right is refused.
    c.OnClerkPassword = [](const TPermArray& rights) { return Clerk && Clerk->RequireRights(rights); };
    // The list of rights is ignored here: a manager is asked for whatever the caller passed.
    c.OnManagerPassword = [](const TPermArray&) { return Clerk && Clerk->RequireManager(); };
    c.OnShowProgress = [this](int a, int b, int m) { PosMainShowProgress(a, b, m); };
    c.OnHideProgress = [this] { PosMainHideProgress(); };
    // The layout follows the loading, since FormResize calls LayoutMenus and must work on the
    // menus just loaded.
    c.OnRedrawMenu = [this] {
        LoadMenus(5);
        FormResize();
    };
    WireEvents();
}

// ------------------------------------------------------------------ showing and layout

void TfMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    ID_SellTopLeftChanged();
    // Both flags are cleared on each opening, so a mode left on when the screen was last hidden
    // does not carry over into the next sale.
    FPosMain->FPriceEnquiry = false;
    FPosMain->FItemInfo = false;
    if (!FPosMain->FActiveMenu.empty()) LoadMenus(5);
    ShowMenus();
    // In table service the button shows the current seat, so an FSeat of "4" reads "Seat = 4";
    // other industries get the fixed caption.
    btnItemExtra->setText(TableService() ? AnsiToQ("Seat = " + FPosMain->FSeat) : QStringLiteral("Item\nExtras"));
    FormResize();
    pnlItemsCount->setVisible(Config().MainMenu.ShowItemCountPanel != 0);
    LogonTimer->start();
    // Guarded on its own, so a device that fails to start is reported and the screen still opens
    // with the focus in the grid.
    Guard([this] { StartDevices(); });
    FocusSellGrid();
}

void TfMain::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    LogonTimer->stop();
    StopScanner();
    JournalText("Selling screen exited");
}

void TfMain::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FormResize();
}

void TfMain::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // The destructor releases the menus again, so ReleaseMenus has to bear a second call. OnLeave
    // comes last and may be unset.
    ReleaseMenus(true, true);
    if (OnLeave) OnLeave();
}

void TfMain::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (MainSettings::Bool(sidDevMode) || !isVisible()) return;
    QScreen* s = screen();
    if (!s) return;
    TFormRect place;
    // Moving the form raises another moveEvent, so the comparison with the present position is
    // what ends the chain: once the form stands at the wanted place, no further move is made. An
    // empty rectangle is ignored.
    if (Config().Debug.FitForm(this, isVisible(), s->geometry().width(), s->geometry().height(), place) &&
        place.Width > 0 && place.Height > 0 && (place.Left != x() || place.Top != y()))
        move(place.Left, place.Top);
}

// Reads the settings afresh on each run, so a changed setting or clerk shows after the next call.
// The steps depend on each other: button visibility is settled before the widths are shared out,
// and the grid font is set before the line-number column is measured with it.
void TfMain::FormResize() {
    using namespace MainRules;
    LayoutMenus();
    // 2. title and clerk
    ID_StoreName->setText(HasRight(1) ? QStringLiteral("Training Mode")
                                      : AnsiToQ(MainSettings::StoreText("Reg", "RegOwner", "")));
    // Nobody signed on (the pad was cancelled): the panel says so.
    StatusBar->Text[1] = SignedOn() ? "Clk: " + Clerk->Name() : std::string("Clerk: ");
    TrainPanel->setToolTip(QString());
    // 3. which speed buttons show
    bool surchargeLevel = false;
    // A surcharge at price level 2 or higher, together with setting 150, hides btnPriceLevel even
    // when setting 122 would show it. At level 1, or with no SurchargeInfo, setting 122 alone
    // decides.
    if (PosGlobals && PosGlobals->SurchargeInfo) surchargeLevel = PosGlobals->SurchargeInfo->PriceLevel >= 2;
    btnDebtor->setVisible(MainSettings::Bool(94));
    btnExportSales->setVisible(MainSettings::Bool(113));
    btnChangeMenu->setVisible(MainSettings::Bool(119));
    btnPriceLevel->setVisible(MainSettings::Bool(122) && !(surchargeLevel && MainSettings::Bool(150)));
    btnVip->setVisible(MainSettings::Bool(120));
    btnDetails->setVisible(MainSettings::Bool(118));
    btnSuspend->setVisible(MainSettings::Bool(121));
    btnItemExtra->setVisible(MainSettings::Bool(103));
    btnShopper->setVisible(MainSettings::Bool(207));
    btnPluShift->setVisible(MainSettings::Bool(143));
    btnSpecials->setVisible(MainSettings::Bool(166));
    KeepFocus = MainSettings::TermBool("MainForm", "AllowOnIdle", true);
    // 4. the suspend caption, 5. the widths
    btnSuspend->setText(MakeMultiLineCaption(AnsiToQ(MainSettings::Text(173))));
    std::vector<bool> visible;
    // isHidden asks only whether the button itself was hidden. isVisible would be false for every
    // button while the form is not on screen, and the bar would be laid out empty.
    for (QPushButton* b : SpeedButtons) visible.push_back(!b->isHidden());
    const double paySize = MainSettings::Money(64).ToDouble();
    // The form's width stands in while the panel has none. The last argument is the index of
    // btnPay, 17 for the 18 buttons in the table.
    const auto places = PlaceSpeedButtons(SpeedPanel->width() > 0 ? SpeedPanel->width() : width(), paySize, visible,
                                          static_cast<int>(SpeedButtons.size()) - 1);
    for (size_t i = 0; i < SpeedButtons.size(); ++i)
        if (places[i].Visible) SpeedButtons[i]->setGeometry(places[i].Left, 4, places[i].Width, 53);
    // 6. enabled states
    const bool clerkInterrupt = Store && Store->GetIndustry() == indClerkInterrupt;
    SB_3->setEnabled(!clerkInterrupt);
    // Without a Store the Pay button stays enabled.
    btnPay->setEnabled(!(Store && Store->GetCashDrawer()));
    btnPriceLevel->setEnabled(HasRight(18));
    // 7. the grid's rows and lines
    ID_Sell->verticalHeader()->setDefaultSectionSize(MainSettings::TermInt("MainForm", "SellRowHeight", 30));
    QFont f = ID_Sell->font();
    // QFont refuses a point size of zero or less, so 1 is the floor. The point size replaces the
    // 15 pixels set in BuildForm.
    f.setPointSize(std::max(1, MainSettings::TermInt("MainForm", "FontSize", 12)));
    ID_Sell->setFont(f);
    ID_Sell->setShowGrid(!MainSettings::Bool(177));
    // 8. the columns
    std::vector<std::string> stored;
    // UpgradeColumns also fills stored with values to write back. The loop below writes them to
    // the same key in turn, so the last one remains.
    const std::string value = UpgradeColumns(MainSettings::TermText("MainForm", "Columns", kDefaultColumns), &stored);
    for (const auto& v : stored) MainSettings::WriteTermText("MainForm", "Columns", v);
    // The widths depend on the clerk's right 3 and on table service as well as on the stored
    // setting, so a change of clerk can change the columns.
    const TWeights weights = ApplyWeightRules(ParseWeights(value), HasRight(3), TableService());
    // The null entry is the price column, column 5, which is headed with the currency string.
    const char* headers[kColumns] = {"#", "@", "Code", "Description", "Qty", nullptr, "-%", "Total"};
    for (int c = 0; c < kColumns; ++c)
        ID_Sell->SetCell(c, 0, headers[c] ? std::string(headers[c]) : FormatSettings.CurrencyString);
    const int gridWidth = ID_Sell->width();
    TWidths widths = ColumnWidths(gridWidth, weights);
    // A sale can pass 100 lines (hospitality): the line-number column holds three digits,
    // taken from the description's room.
    const int lineNoRoom = QFontMetrics(f).horizontalAdvance(QStringLiteral("999")) + 6;
    if (widths[0] > 0 && widths[0] < lineNoRoom) {
        // Moves width from the description without taking it below lineNoRoom, and the sum stays
        // the same. With lineNoRoom 30, a line-number column of 22 and a description of 200, need
        // is min(8, 170) = 8, giving 30 and 192. With a description of 34 only 4 can move, giving
        // 26 and 30. A line-number column of width 0 is left alone by the test above.
        const int need = std::min(lineNoRoom - widths[0], std::max(widths[3] - lineNoRoom, 0));
        widths[0] += need;
        widths[3] -= need;
    }
    for (int c = 0; c < kColumns; ++c) ID_Sell->SetColumnWidth(c, widths[static_cast<size_t>(c)]);
    // 9.
    ID_SellTopLeftChanged();
    StatusBar->update();
}

// Puts CM_Keyboard at the right end of the code cell in the entry row, or hides it when that cell
// is out of view, its column is hidden or the store has no touch screen. With no Store a touch
// screen is assumed. It has to run after anything that moves rows or columns.
void TfMain::ID_SellTopLeftChanged() {
    const bool touch = Store ? Store->GetTouchScreen() : true;
    const int entry = ID_Sell->RowCount() - 1;
    // Grid rows count the heading as row 0 while the model does not, hence the minus one: with a
    // RowCount of 4 the entry row is 3 in the grid and 2 in the model.
    const QModelIndex i = ID_Sell->Model()->index(entry - 1, 2);
    const QRect cell = i.isValid() ? ID_Sell->visualRect(i) : QRect();
    const bool inView = cell.isValid() && ID_Sell->viewport()->rect().intersects(cell);
    if (!touch || ID_Sell->isColumnHidden(2) || !inView) {
        CM_Keyboard->hide();
        return;
    }
    const QPoint at = ID_Sell->viewport()->mapTo(CM_Keyboard->parentWidget(), cell.topLeft());
    const int h = std::max(ID_Sell->rowHeight(i.row()) - 2, 10);
    const int w = h;
    // A square a little lower than the row. For a row height of 30 the side is 28; in a cell 100
    // wide starting at 50 the button starts at 50 + 100 - 28 + 2 = 124 and ends 2 pixels past the
    // cell.
    CM_Keyboard->setGeometry(at.x() + cell.width() - w + 2, at.y() + 1, w, h);
    CM_Keyboard->show();
    CM_Keyboard->raise();
}

// May be called at any time: it does nothing when the form or grid is hidden or disabled.
void TfMain::FocusSellGrid() {
    if (!isVisible() || !isEnabled() || !ID_Sell->isEnabled() || !ID_Sell->isVisible()) return;
    ID_Sell->setFocus(Qt::OtherFocusReason);
}

// When some widget of the program has the focus, only the grid itself counts. When none has, the
// keys are taken as the grid's as long as the form and grid are usable and no dialog or popup is
// up.
bool TfMain::GridHasKeys() const {
    const QWidget* focus = QApplication::focusWidget();
    if (focus) return focus == ID_Sell;
    return isVisible() && isEnabled() && ID_Sell->isVisible() && ID_Sell->isEnabled() &&
           !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

void TfMain::RegainFocus() {
    if (!isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    // Another window of ours that is up and has the keys (a free-standing popup) keeps them.
    QWidget* active = QApplication::activeWindow();
    // A null active window means that none of the program's windows is active, and then the form
    // does take the keys back.
    if (active && active != this && active->isVisible()) return;
    // The window is activated before the grid is focused, since keys reach a widget only in the
    // active window.
    activateWindow();
    FocusSellGrid();
}

// The totals are worked again before the rear display asks for one, so the customer sees the
// amount of the sale as it now stands.
void TfMain::ShowTotal(bool RearDisplay) {
    FPosMain->RecalcTotals();
    if (RearDisplay && SaleMoney && fRearDisplay)
        fRearDisplay->ShowPairs("Total", FormatMoney(SaleMoney->CalcTotal(), true), "", "");
}

// An argument of -1 leaves that value as it is: (0, -1, 50) sets only the range and (-1, 10, -1)
// only moves the bar. The range goes first because QProgressBar ignores a value outside it.
void TfMain::PosMainShowProgress(int ProgMin, int ProgPos, int ProgMax) {
    if (!fProgress) return;
    if (!fProgress->isVisible()) fProgress->show();
    if (ProgMin != -1) fProgress->ProgressBar->setMinimum(ProgMin);
    if (ProgMax != -1) fProgress->ProgressBar->setMaximum(ProgMax);
    if (ProgPos != -1) fProgress->ProgressBar->setValue(ProgPos);
}

void TfMain::PosMainHideProgress() {
    if (fProgress && fProgress->isVisible()) fProgress->hide();
}

void TfMain::ClockTimerTimer() { StatusBar->update(); }

// Only the last 32 pixels of the bar respond, from X = 992 on a bar 1024 wide. The local-shop test
// comes before the manager's, so nobody is asked for a manager when there is no server to set.
void TfMain::StatusBarMouseUp(int X) {
    if (X < StatusBar->width() - 32) return;
    if (Ini && Ini->GetShopLocal()) return;
    // Re-pointing the shopper server is a manager's business.
    if (!Clerk || !Clerk->RequireManager()) return;
    if (PosGlobals && PosGlobals->OnGetPosShopper)
        if (TPosChat* shop = PosGlobals->GetPosShopper()) shop->AskServerAddress();
}

namespace {
// A style is only set again when it changes: a new style sheet re-polishes the panel.
void SetStyle(QWidget* w, const QString& style) {
    if (w->styleSheet() != style) w->setStyleSheet(style);
}
}  // namespace

// Handles three kinds of message: msChange only sets the style and has no time limit, msOK shows
// the idle line, and the others show their text until TimerStatus runs out. The form's Status and
// the controller's FStatus are set together at the top, so they agree whichever way the method
// leaves.
void TfMain::SetStatusMsg(TStatMsg Msg) {
    Status = Msg;
    if (FPosMain) FPosMain->FStatus = Msg;
    if (Msg == TStatMsg::msChange) {
        // The change display writes the text itself, and it stays until the next sale: a
        // status shown before the tender must not clear it when its timer runs out.
        TimerStatus->stop();
        SetStyle(pMessage, QStringLiteral("color: red; font-weight: bold; font-size: 24pt;"));
        return;
    }
    if (Msg == TStatMsg::msOK) {
        // OkLineText sets colour as well as returning the text. It is used as an index into
        // kOkStyles, so it must stay within 0 to 3.
        int colour = 0;
        const QString text = AnsiToQ(OkLineText(colour));
        if (pMessage->text() != text) pMessage->setText(text);
        static const QString kOkStyles[] = {
            QStringLiteral("color: red; font-weight: bold; font-size: 16pt;"),
            QStringLiteral("color: navy; font-weight: bold; font-size: 16pt;"),
            QStringLiteral("color: green; font-weight: bold; font-size: 16pt;"),
            QStringLiteral("color: black; background: #80ff80; font-weight: bold; font-size: 16pt;")};
        SetStyle(pMessage, kOkStyles[colour]);
        return;
    }
    const QString text = AnsiToQ(StatMsgText(Msg));
    if (pMessage->text() != text) pMessage->setText(text);
    SetStyle(pMessage, QStringLiteral("color: black; background: #80ff80; font-size: 18pt;"));
    TimerStatus->start();
    if (Msg == TStatMsg::msNotFound) {
        // Store:PLUNotFound: 1 beep, 2 message, 3 both.
        const int mode = Store ? Store->GetPLUNotFound() : 0;
        if ((mode == 1 || mode == 3) && PosGlobals) PosGlobals->BadBeep();
        // Column 2 of the current row holds the code that was looked up. With a mode outside 1 to
        // 3 the clerk gets only the status line.
        if (mode == 2 || mode == 3) Tell("PLU item not found: " + ID_Sell->Cell(2, ID_Sell->Row()), "Sorry");
    }
}

// Without a PosGlobals the message is dropped.
void TfMain::Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

void TfMain::NotYet(const char* What) { Tell(QToAnsi(TfPlaceholderForm::NotYet(QString::fromLatin1(What))), "POS"); }

// Each name is kept between bars, so one that is part of another is not taken for it: "|Scale|" is
// not found in "|Scale Tare|". The list belongs to the form, so a new form logs each name once
// more.
void TfMain::LogOnce(const char* What) {
    const std::string tag = std::string("|") + What + "|";
    if (FLogged.find(tag) != std::string::npos) return;
    FLogged += tag;
    GlobalsBugTrack(std::string(What) + " is not available in this version; left out.");
}

void TfMain::HandleUserMessage(int Param) {
    if (Param == 0 && StartFlag) {
        // Cleared before the work starts, so a second message 0 arriving while TimerInitTimer runs
        // cannot start it again.
        StartFlag = false;
        ++StartMessages;
        Guard([this] { TimerInitTimer(); });
    } else if (Param == 1) {
        Guard([this] { CM_SynchroniseDataClick(); });
    }
}

// Runs Action at once and in place, so callers may capture locals by reference. EAbort ends the
// action without a word, and its handler stands first because C++ takes the first one that fits.
// Other standard exceptions are logged and told to the clerk; anything not derived from
// std::exception passes through.
void TfMain::Guard(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        GlobalsBugTrack(std::string("Sales screen: ") + e.what());
        Tell(FailureText(e, "That", "done"), "Error");
    }
}

bool TfMain::eventFilter(QObject* o, QEvent* e) {
    if (o == ID_Total && e->type() == QEvent::MouseButtonPress) {
        // A total box dimmed under a choice takes no press.
        if (ID_Total->isEnabled()) Guard([this] { ID_TotalClick(); });
        // The press is swallowed whether or not the box is enabled, so the text box itself does
        // not get it.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// The queued call runs from the event loop after the present handler has returned. With the form
// as its context object, Qt drops it if the form is destroyed first.
void TfMain::PostUserMessage(int Param) {
    QMetaObject::invokeMethod(this, [this, Param] { HandleUserMessage(Param); }, Qt::QueuedConnection);
}

void TfMain::CM_SynchroniseDataClick() {
    if (!DMS) return;
    // Caught here rather than left to the caller's Guard, so that the message names the task that
    // failed.
    try {
        DMS->Refresh(false, false);
    } catch (const std::exception& e) {
        Tell("Synchronise Data failed: " + FailureReason(e, "Synchronise Data failed"), "POS");
    }
}

QWidget* TfMain::SellPanel() const { return NamedPanel("GridPanel"); }
QWidget* TfMain::MenuNamePanel() const { return NamedPanel("MenuNamePanel"); }

// Remembers each panel by name to spare a search of the widget tree on every call. A name that was
// not found is searched for again next time, so a panel built later is still picked up. The cache
// keeps the pointer to the name and not a copy, so callers must pass string literals or other text
// that outlives the form.
QWidget* TfMain::NamedPanel(const char* Name) const {
    for (auto& [name, panel] : FNamedPanels)
        if (std::strcmp(name, Name) == 0) {
            if (!panel) panel = findChild<QWidget*>(QLatin1String(Name));
            return panel;
        }
    QWidget* found = findChild<QWidget*>(QLatin1String(Name));
    FNamedPanels.emplace_back(Name, found);
    return found;
}
