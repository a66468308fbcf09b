/*
 * Lets a clerk find, edit, add, delete and renumber a store's frequent shoppers, as a modal picker
 * for the sale's shopper or docked as a setup page. Members are read from DM->tTracker into FRows
 * in the order FOrder, and FCur is the index of the current one, shared by the tabs. Typed changes
 * stay in the Edit boxes until PostEdit compares them with FLoaded and writes what differs; GoRow
 * and TabChanged call it before leaving the Edit tab's member. A save reloads FRows, so row
 * pointers taken earlier go stale. SelectShopper runs its own event loop until Finish, then passes
 * the result to Shopper.
 */
#include "ui/accounts/FreqShop.h"

#include "bpl/data/ZelFieldCheck.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <functional>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Echo.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/accounts/Club.h"
#include "ui/accounts/FSHistory.h"
#include "ui/accounts/FreqRemote.h"
#include "ui/accounts/FreqShopSale.h"
#include "ui/accounts/TouchText.h"
#include "ui/setup/RecordHolds.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/shell/Prompts.h"

// The first free-standing form made; the docked constructor leaves it alone. The destructor clears
// it only when it still points at the form being destroyed, so a second form can go without taking
// the first one's pointer with it.
TfFreqShop* fFreqShop = nullptr;

using freqshop::Trim;
using freqshop::Upper;

namespace {

void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// Without PosGlobals there is nobody to ask and the answer counts as No, so a question such as
// "Delete record?" then leaves the record alone.
bool Ask(const std::string& Text, const std::string& Caption) { return PosGlobals && PosGlobals->MessageYesNo(Text, Caption); }

// The member's text fields on the Edit tab: field, caption, column, row.
struct TEditField {
    const char* Field;
    const char* Caption;
    int Col, Row;
};
const TEditField kEditFields[] = {
    {"ACCOUNTNUM", "A/C Number", 0, 0}, {"TITLE", "Title", 0, 1},          {"FIRSTNAME", "First Name", 0, 2},
    {"SURNAME", "Surname", 0, 3},       {"ADDR1", "Address 1", 0, 4},      {"ADDR2", "Address 2", 0, 5},
    {"CITY", "City", 0, 6},             {"PCODE", "P/Code", 0, 7},         {"PHONE", "Phone", 0, 8},
    {"MOBILE", "Mobile", 0, 9},         {"EMAIL", "Email", 1, 0},          {"MESSAGE", "Message", 1, 1},
    {"DELIVERY", "Del Instruct", 1, 2}, {"BIRTHDAY", "Birthday", 1, 4},    {"EXP_DATE", "Expiry Date", 1, 5},
    {"DEBTOR", "Debtor Acc.", 1, 6},
};

bool IsDateField(const std::string& Field) { return Field == "BIRTHDAY" || Field == "EXP_DATE"; }

// Both a null field and an empty date give "", so a box without a date and a cleared one compare
// as equal in PostEdit and no change is seen.
std::string DateText(TDbfField& F) {
    if (F.IsNull()) return {};
    const TDateTime d = F.AsDateTime();
    return d.IsEmpty() ? std::string() : FormatDateTime("dd/mm/yyyy", d);
}

// The quick-search field of the scan page: 0 phone, 1 account code, 2 surname.
int QuickSearchField() { return std::clamp(Config().UI.LastFsSearchField, 0, 2); }
// Its Browse order: phone, account, surname.
int ScanOrder() {
    // Indexed by the quick-search field, giving the order numbers SetSortOrder takes, which count
    // from 1. A stored setting of 7 is clamped to 2 and yields order 3, the surname; setting 0
    // yields 4, the phone. The clamp is what keeps the index inside these three entries.
    static const int kOrders[] = {4, 1, 3};
    return kOrders[QuickSearchField()];
}

// A member number typed here goes into TRACKER's ACCOUNTNUM and the shopper server's
// requests: held to that field, a refusal said and asked again at what was typed. nullopt
// when the prompt was left.
std::optional<std::string> AskMemberNumber(const std::string& Start, const std::string& Title) {
    if (!PosGlobals) return std::nullopt;
    // The limits come from the table's own ACCOUNTNUM field when the data module is there, else
    // from a width of 16, the length H_NaviInsert cuts a new number to. The same rule sets the
    // prompt's width and decides the refusal, so the two cannot disagree.
    const TFieldRule rule = TextRuleOf(DM ? &DM->tTracker : nullptr, "ACCOUNTNUM", 16);
    return AskTextUntilTaken(
        "A/C Number", rule, Start,
        [&](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, Title, true); },
        [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
}

}  // namespace

TfFreqShop::TfFreqShop(QWidget* Owner) : TfZelChild(QStringLiteral("Frequent Shoppers"), Owner) {
    Build();
    if (!fFreqShop) fFreqShop = this;
}

TfFreqShop::TfFreqShop(InPanel, QWidget* Host) : TfZelChild(InPanel{}, QStringLiteral("Frequent Shoppers"), Host) {
    Build();
}

TfFreqShop::~TfFreqShop() {
    if (fFreqShop == this) fFreqShop = nullptr;
    // Closes what is still open from this form's OpenTables. After a normal ClosePage or
    // SelectShopper both flags are already false and this does nothing.
    CloseTables();
}

// ---------------------------------------------------------------- layout

namespace {

QPushButton* Button(const char* name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setMinimumHeight(38);
    return b;
}

QTableWidget* Table(const char* name, const QStringList& heads) {
    auto* g = new QTableWidget(0, static_cast<int>(heads.size()));
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(heads);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return g;
}

QHBoxLayout* Row(std::initializer_list<QWidget*> Widgets, bool StretchFirst = false) {
    auto* h = new QHBoxLayout;
    if (StretchFirst) h->addStretch();
    for (QWidget* w : Widgets) h->addWidget(w);
    return h;
}

}  // namespace

void TfFreqShop::Build() {
    setWindowTitle(QStringLiteral("Frequent Shoppers"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    Book = new QStackedWidget;
    Book->setObjectName("Book");
    top->addWidget(Book);

    // The scan page.
    Basic = new QWidget;
    Basic->setObjectName("Basic");
    auto* basic = new QVBoxLayout(Basic);
    lNotFound = new QLabel(QStringLiteral("Account Not Found"));
    lNotFound->setObjectName("lNotFound");
    lNotFound->setStyleSheet("color: red; font-weight: bold;");
    lNotFound->setVisible(false);
    lQuickSearchOn = new QLabel;
    lQuickSearchOn->setObjectName("lQuickSearchOn");
    eScanAccount = new QLineEdit;
    eScanAccount->setObjectName("eScanAccount");
    eScanAccount->setMinimumSize(380, 36);
    // Enter in the box presses Select, so a scanner that ends its code with Enter needs no touch
    // of the screen. The button is made on the next line; the lambda reads the member when it
    // runs, not when it is connected.
    connect(eScanAccount, &QLineEdit::returnPressed, this, [this] { btnScanSelect->click(); });
    btnScanSelect = Button("btnScanSelect", "Select");
    CM_ScanCancel = Button("CM_ScanCancel", "Cancel");
    CM_Advanced = Button("CM_Advanced", "&Advanced");
    btnReceiveDollars = Button("btnReceiveDollars", "Receive Dollars");
    connect(btnScanSelect, &QPushButton::clicked, this, &TfFreqShop::btnScanSelectClick);
    connect(CM_ScanCancel, &QPushButton::clicked, this, [this] { Finish(mrAbort); });
    connect(CM_Advanced, &QPushButton::clicked, this, &TfFreqShop::CM_AdvancedClick);
    connect(btnReceiveDollars, &QPushButton::clicked, this, &TfFreqShop::btnReceiveDollarsQClick);
    // the label keeps its room while hidden, so the page does not jump
    QSizePolicy keep = lNotFound->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    lNotFound->setSizePolicy(keep);
    basic->addWidget(lNotFound);
    basic->addWidget(lQuickSearchOn);
    basic->addWidget(eScanAccount);
    basic->addLayout(Row({btnScanSelect, CM_ScanCancel, CM_Advanced}));
    basic->addLayout(Row({btnReceiveDollars}));
    basic->addStretch();
    Book->addWidget(Basic);

    // The advanced page: tabs, navigator, close panel.
    Advanced = new QWidget;
    Advanced->setObjectName("Advanced");
    auto* advanced = new QVBoxLayout(Advanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    PC = new QTabWidget;
    PC->setObjectName("PC");
    auto* browse = new QWidget;
    auto* edit = new QWidget;
    auto* search = new QWidget;
    auto* filter = new QWidget;
    auto* history = new QWidget;
    // The adding order fixes the tab indexes. The ts constants are compared with them and passed
    // to setCurrentIndex, and PageKey turns keys 1 to 5 into indexes 0 to 4, so a tab added or
    // moved here must be matched in those places.
    PC->addTab(browse, QStringLiteral("Browse"));
    PC->addTab(edit, QStringLiteral("Edit"));
    PC->addTab(search, QStringLiteral("Search"));
    PC->addTab(filter, QStringLiteral("Filter"));
    PC->addTab(history, QStringLiteral("History"));
    advanced->addWidget(PC, 1);

    auto* b = new QVBoxLayout(browse);
    Grid = Table("Grid", {"A/C Number", "Name", "Surname", "Phone", "Address 1", "Address 2"});
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { CM_Select->click(); });
    // A click or arrow key in the grid moves the current member. FLoading is set while Fill and
    // GoRow work on the grid themselves, so their own selections do not come back through here and
    // overwrite FCur halfway.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!FLoading && row >= 0) FCur = row;
    });
    b->addWidget(Grid, 1);
    const char* sortNames[6] = {"btnSortNum", "btnSortName", "btnSortSurname", "btnSortPhone", "btnSortAddr1",
                                "btnSortAddr2"};
    const char* sortTexts[6] = {"&A/C Number", "&Name", "&Surname", "&Phone", "Address &1", "Address &2"};
    auto* sorts = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        SortButtons[i] = Button(sortNames[i], sortTexts[i]);
        sorts->addWidget(SortButtons[i], i / 3, i % 3);
        // Order numbers count from 1 while the buttons count from 0: the button at i = 4 sits in
        // the second row, second place, and asks for order 5, Address 1. The same numbers are used
        // by ScanOrder and BrowseRows.
        connect(SortButtons[i], &QPushButton::clicked, this, [this, i] { SetSortOrder(i + 1); });
    }
    b->addLayout(sorts);
    auto* quick = new QLabel(QStringLiteral("&Quick search "));
    leQuickSearch = new QLineEdit;
    leQuickSearch->setObjectName("leQuickSearch");
    leQuickSearch->setMinimumHeight(34);
    quick->setBuddy(leQuickSearch);
    connect(leQuickSearch, &QLineEdit::textChanged, this, &TfFreqShop::leQuickSearchChange);
    b->addLayout(Row({quick, leQuickSearch}));

    BuildEditTab(edit);

    auto* s = new QGridLayout(search);
    auto criterion = [&](const char* name, const QString& caption, int row) {
        auto* l = new QLabel(caption);
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setMinimumHeight(34);
        l->setBuddy(e);
        s->addWidget(l, row, 0);
        s->addWidget(e, row, 1, 1, 2);
        connect(e, &QLineEdit::returnPressed, this, [this] { CM_Find->click(); });
        return e;
    };
    eAccount = criterion("eAccount", "A/C Number", 0);
    eSurname = criterion("eSurname", "Surname", 1);
    eFirstName = criterion("eFirstName", "First Name", 2);
    ePhone = criterion("ePhone", "Phone", 3);
    CM_Find = Button("CM_Find", "&Find Now");
    CM_Clear = Button("CM_Clear", "&Clear Fields");
    s->addWidget(CM_Find, 4, 1);
    s->addWidget(CM_Clear, 4, 2);
    s->setRowStretch(5, 1);
    connect(CM_Find, &QPushButton::clicked, this, &TfFreqShop::CM_FindClick);
    connect(CM_Clear, &QPushButton::clicked, this, &TfFreqShop::CM_ClearClick);

    auto* f = new QVBoxLayout(filter);
    FilterGrid = Table("FilterGrid", {"A/C Number", "Name", "Surname", "Street", "Suburb", "P/Code"});
    f->addWidget(FilterGrid);
    // FFiltered maps a line of this grid to an index in FRows. LoadRows empties the map while the
    // grid may still show its old lines, for example after a delete made on this tab, so the line
    // is checked against the map's size before it is used.
    connect(FilterGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!FLoading && row >= 0 && row < static_cast<int>(FFiltered.size())) FCur = static_cast<int>(FFiltered[row]);
    });
    connect(FilterGrid, &QTableWidget::cellDoubleClicked, this, [this] { CM_Select->click(); });

    BuildHistoryTab(history);
    // Connected after the tabs are added: adding the first tab to a QTabWidget already changes its
    // current index, and TabChanged would then run against pages and buttons that do not exist
    // yet.
    connect(PC, &QTabWidget::currentChanged, this, &TfFreqShop::TabChanged);

    Navigator = new QWidget;
    Navigator->setObjectName("Navigator");
    btnInsert = Button("btnInsert", "Insert");
    btnTop = Button("btnTop", "|<");
    btnPrior = Button("btnPrior", "<");
    btnNext = Button("btnNext", ">");
    btnBottom = Button("btnBottom", ">|");
    btnFind = Button("btnFind", "Find");
    btnDelete = Button("btnDelete", "Delete");
    btnPost = Button("btnPost", "Post");
    // two rows, so that the docked page fits the navigator's panel
    auto* n = new QGridLayout;
    n->setContentsMargins(0, 0, 0, 0);
    int at = 0;
    for (QPushButton* x : {btnInsert, btnTop, btnPrior, btnNext, btnBottom, btnFind, btnDelete, btnPost}) {
        n->addWidget(x, at / 4, at % 4);
        ++at;
    }
    Navigator->setLayout(n);
    advanced->addWidget(Navigator);
    connect(btnInsert, &QPushButton::clicked, this, &TfFreqShop::H_NaviInsert);
    connect(btnTop, &QPushButton::clicked, this, [this] { GoRow(0); });
    connect(btnPrior, &QPushButton::clicked, this, [this] { GoRow(FCur - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { GoRow(FCur + 1); });
    connect(btnBottom, &QPushButton::clicked, this, [this] { GoRow(static_cast<int>(FRows.size()) - 1); });
    connect(btnFind, &QPushButton::clicked, this, &TfFreqShop::H_NaviFindClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfFreqShop::H_NaviDelete);
    connect(btnPost, &QPushButton::clicked, this, &TfFreqShop::H_NaviPost);

    ClosePanel = new QWidget;
    ClosePanel->setObjectName("ClosePanel");
    CM_History = Button("CM_History", "&History");
    CM_Select = Button("CM_Select", "Select");
    CM_Done = Button("CM_Done", "Cancel");
    CM_Select->setDefault(true);
    auto* c = new QHBoxLayout(ClosePanel);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(CM_History);
    c->addStretch();
    c->addWidget(CM_Select);
    c->addWidget(CM_Done);
    advanced->addWidget(ClosePanel);
    connect(CM_History, &QPushButton::clicked, this, &TfFreqShop::CM_HistoryClick);
    connect(CM_Select, &QPushButton::clicked, this, &TfFreqShop::CM_SelectClick);
    connect(CM_Done, &QPushButton::clicked, this, &TfFreqShop::CM_DoneClick);
    Book->addWidget(Advanced);
    ShowBook(Advanced);

    // on a touch screen the text edits take the on-screen prompt; the dates their prompt
    auto* touch = new TTouchTextEntry(this);
    for (QLineEdit* e : {leQuickSearch, eAccount, eSurname, eFirstName, ePhone, eScanAccount}) e->installEventFilter(touch);
    for (auto& [field, e] : Edits) e->installEventFilter(IsDateField(field) ? static_cast<QObject*>(this) : touch);
}

// A press on a date box opens the date prompt in place of the caret. The event is swallowed by
// returning true even when AskDate declines, for instance because no member is loaded. Build
// installs this filter on the two date boxes, the other boxes getting the touch prompt instead.
bool TfFreqShop::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress)
        for (const char* field : {"BIRTHDAY", "EXP_DATE"})
            if (o == Edits[field]) {
                AskDate(field);
                return true;
            }
    return TfZelChild::eventFilter(o, e);
}

// Starts the prompt at the date in the box when that parses. Otherwise a birthday starts 7300 days
// back, which is 20 times 365 and so a few days short of twenty calendar years, and an expiry date
// starts today. The result goes into the box only; PostEdit stores it later like typed text.
void TfFreqShop::AskDate(const std::string& Field) {
    QLineEdit* e = Edits[Field];
    if (!FEditLoaded || !e->isEnabled() || e->isReadOnly()) return;
    TDateTime when;
    if (!TryParseShortDate(Trim(QToAnsi(e->text())), when))   // not stored: the date picker's start, a date or none
        when = Field == "BIRTHDAY" ? TDateTime(TClock::Today().Value - 7300) : TClock::Today();
    if (EditDateTime(when, "", false)) e->setText(AnsiToQ(FormatDateTime("dd/mm/yyyy", DateOf(when))));
}

void TfFreqShop::BuildEditTab(QWidget* Tab) {
    auto* g = new QGridLayout(Tab);
    g->setVerticalSpacing(4);
    // Each form column takes two grid columns, one for the label and one for the box: column 1
    // puts its label in grid column 2 and its box in 3. Exactly one of Pair and Widget is used, a
    // null Widget meaning that the layout goes in.
    auto place = [g](QWidget* Label, QLayout* Pair, QWidget* Widget, int Col, int At) {
        g->addWidget(Label, At, Col * 2);
        if (Widget) g->addWidget(Widget, At, Col * 2 + 1);
        else g->addLayout(Pair, At, Col * 2 + 1);
    };
    for (const TEditField& f : kEditFields) {
        auto* e = new QLineEdit;
        e->setObjectName(QStringLiteral("ed") + QString::fromLatin1(f.Field));
        e->setMinimumWidth(80);
        if (IsDateField(f.Field)) e->setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
        Edits[f.Field] = e;
        // these two share their row with a button (below)
        if (f.Field == std::string("ACCOUNTNUM") || f.Field == std::string("DEBTOR")) continue;
        auto* l = new QLabel(QString::fromLatin1(f.Caption));
        l->setBuddy(e);
        place(l, nullptr, e, f.Col, f.Row);
    }
    // These two are changed through their buttons: the number by btnEditNumClick, which has to
    // renumber more than this one field, and the debtor by the chooser, which fills the box.
    // PostEdit skips ACCOUNTNUM but does save a changed DEBTOR.
    Edits["ACCOUNTNUM"]->setReadOnly(true);
    Edits["DEBTOR"]->setReadOnly(true);
    btnEditNum = Button("btnEditNum", "Edit Number");
    connect(btnEditNum, &QPushButton::clicked, this, &TfFreqShop::btnEditNumClick);
    place(new QLabel(QStringLiteral("A/C Number")), Row({Edits["ACCOUNTNUM"], btnEditNum}), nullptr, 0, 0);
    cbClub = new QComboBox;
    cbClub->setObjectName("cbClub");
    CM_EditClubs = Button("CM_EditClubs", "&Edit");
    connect(CM_EditClubs, &QPushButton::clicked, this, &TfFreqShop::CM_EditClubsClick);
    place(new QLabel(QStringLiteral("Club")), Row({cbClub, CM_EditClubs}), nullptr, 1, 3);
    // the debtor chooser keeps the button name and caption the stores know it by
    RzBitBtn3 = Button("RzBitBtn3", "Print Preview");
    RzBitBtn3->setToolTip(QStringLiteral("Choose the member's debtor account"));
    connect(RzBitBtn3, &QPushButton::clicked, this, &TfFreqShop::RzBitBtn3Click);
    place(new QLabel(QStringLiteral("Debtor Acc.")), Row({Edits["DEBTOR"], RzBitBtn3}), nullptr, 1, 6);
    ShutEdits();   // opened by the first member the Edit tab shows
    auto shown = [&](const char* caption, const char* name, int row) {
        auto* v = new QLabel;
        v->setObjectName(name);
        place(new QLabel(QString::fromLatin1(caption)), nullptr, v, 1, row);
        return v;
    };
    lLastPurchase = shown("Last Purchase", "lLastPurchase", 7);
    lPoints = shown("Current Points", "lPoints", 8);
    lDollars = shown("Available $", "lDollars", 9);
    lSince = shown("Customer Since", "lSince", 10);
    btnReceiveSubscrption = Button("btnReceiveSubscrption", "Receive Subscription");
    connect(btnReceiveSubscrption, &QPushButton::clicked, this, &TfFreqShop::btnReceiveSubscrptionClick);
    btnReceiveDollarsQ = Button("btnReceiveDollarsQ", "Receive Dollars");
    connect(btnReceiveDollarsQ, &QPushButton::clicked, this, &TfFreqShop::btnReceiveDollarsQClick);
    g->addLayout(Row({btnReceiveSubscrption, btnReceiveDollarsQ}), 11, 0, 1, 4);
    g->setRowStretch(12, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

void TfFreqShop::BuildHistoryTab(QWidget* Tab) {
    auto* v = new QVBoxLayout(Tab);
    HeadGrid = Table("HeadGrid", {"Date", "Time", "Transaction", "Total"});
    LineGrid = Table("LineGrid", {"Code", "Description", "QTY", "Price"});
    for (QTableWidget* t : {HeadGrid, LineGrid}) t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    LineGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    auto* grids = new QHBoxLayout;
    grids->addWidget(HeadGrid);
    grids->addWidget(LineGrid);
    v->addLayout(grids, 1);
    // The one place that follows a choice of sale. BackClick, ForwardClick, CM_PrintClick and
    // btnJumpNumClick just select a row in HeadGrid and rely on this to set FSale and show the
    // lines, so FSale and the highlighted row stay together.
    connect(HeadGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (FLoading || row < 0) return;
        FSale = row;
        ShowHistoryLines();
    });
    auto* l = new QLabel(QStringLiteral("Select sale #"));
    eSaleNum = new QLineEdit;
    eSaleNum->setObjectName("eSaleNum");
    eSaleNum->setMaximumWidth(140);
    connect(eSaleNum, &QLineEdit::returnPressed, this, &TfFreqShop::btnJumpNumClick);
    btnJumpNum = Button("btnJumpNum", "Go");
    btnBack = Button("btnBack", "<");
    btnForward = Button("btnForward", ">");
    RzBitBtn1 = Button("RzBitBtn1", "Add Items to Current Sale");
    CM_Print = Button("CM_Print", "&Print");
    btnJumpNum->setMaximumWidth(70);
    btnBack->setMaximumWidth(60);
    btnForward->setMaximumWidth(60);
    v->addLayout(Row({l, eSaleNum, btnJumpNum, btnBack, btnForward}));
    v->addLayout(Row({RzBitBtn1, CM_Print}));
    connect(btnJumpNum, &QPushButton::clicked, this, &TfFreqShop::btnJumpNumClick);
    connect(btnBack, &QPushButton::clicked, this, &TfFreqShop::BackClick);
    connect(btnForward, &QPushButton::clicked, this, &TfFreqShop::ForwardClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TfFreqShop::RzBitBtn1Click);
    connect(CM_Print, &QPushButton::clicked, this, &TfFreqShop::CM_PrintClick);
}

// ---------------------------------------------------------------- tables and rows

void TfFreqShop::OpenTables() {
    if (!DM) return;
    // Each flag records that this form opened the table itself; a table that was already active
    // belongs to someone else and CloseTables leaves it open. Calls therefore go in pairs: a
    // second call before CloseTables would find the tables active and forget that they have to be
    // closed here.
    FOpenedTracker = !DM->tTracker.Active();
    if (FOpenedTracker) {
        DM->tTracker.IndexName = "TRAKNUM";
        DM->tTracker.Open();
    }
    FOpenedClub = !DM->tClub.Active();
    if (FOpenedClub) DM->tClub.Open();
    LoadRows();
}

void TfFreqShop::CloseTables() {
    if (!DM) return;
    if (FOpenedTracker && DM->tTracker.Active()) DM->tTracker.Close();
    if (FOpenedClub && DM->tClub.Active()) DM->tClub.Close();
    FOpenedTracker = FOpenedClub = false;
}

void TfFreqShop::LoadRows() {
    // The current member is remembered by record number, not by index, because its index changes
    // with the order and with members added or deleted. It has to be taken before FRows is
    // cleared, as Current reads from it.
    const uint32_t keep = Current() ? Current()->RecNo : 0;
    FRows.clear();
    FFiltered.clear();
    if (!DM || !DM->tTracker.Active()) return;
    FRows = freqshop::BrowseRows(DM->tTracker, FOrder);
    // the club list of the Edit tab
    cbClub->clear();
    cbClub->addItem(QString(), QString());
    TDMTable& c = DM->tClub;
    if (c.Active())
        for (c.First(); !c.Eof(); c.Next())
            if (!c.Deleted())
                cbClub->addItem(AnsiToQ(Trim(c.FieldByName("CLUBDESC").AsString())),
                                AnsiToQ(Trim(c.FieldByName("CLUB").AsString())));
    // No member is current while the list is rebuilt. On the Edit tab the GoRow calls below go
    // through PostEdit, which returns at once when Current is null. With the old index kept, the
    // boxes of one member would be compared with, and perhaps written to, whichever member now has
    // that index.
    FCur = -1;
    Fill();
    if (keep) GoRow(RowOf(keep));
}

std::string TfFreqShop::SortKey(const TRow& R) const { return freqshop::BrowseKey(R, FOrder); }

void TfFreqShop::Fill() {
    const uint32_t keep = Current() ? Current()->RecNo : 0;
    FLoading = true;
    Grid->setRowCount(static_cast<int>(FRows.size()));
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TRow& r = FRows[i];
        const std::string cells[] = {r.Account, r.FirstName, r.Surname, r.Phone, r.Addr1, r.Addr2};
        for (int c = 0; c < 6; ++c) Grid->setItem(static_cast<int>(i), c, new QTableWidgetItem(AnsiToQ(cells[c])));
    }
    FLoading = false;
    // Cleared again so that GoRow starts with no member and PostEdit has nothing to save. Coming
    // from LoadRows, keep is 0 and the first row is taken; LoadRows then moves to the remembered
    // member itself.
    FCur = -1;
    GoRow(keep ? RowOf(keep) : 0);
}

int TfFreqShop::RowOf(uint32_t RecNo) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].RecNo == RecNo) return static_cast<int>(i);
    return -1;
}

// The pointer reaches into FRows and lasts until the next LoadRows. PostEdit may reload, so a row
// is best fetched after it, as CM_SelectClick does. Null means an empty list or a reload in
// progress.
const TfFreqShop::TRow* TfFreqShop::Current() const {
    return FCur >= 0 && FCur < static_cast<int>(FRows.size()) ? &FRows[static_cast<size_t>(FCur)] : nullptr;
}

std::string TfFreqShop::CurrentAccount() const { return Current() ? Current()->Account : std::string(); }

// Moves to a row, saving the Edit tab's member first; a refused save leaves the current member and
// the typed text as they are. The index is clamped, so callers need no checks: "<" on the first
// row asks for -1 and stays at 0, and RowOf's -1 for a member no longer listed also ends on the
// first row.
void TfFreqShop::GoRow(int Row) {
    if (FRows.empty()) {
        FCur = -1;
        return;
    }
    if (FTab == tsEdit && !PostEdit()) return;
    FCur = std::clamp(Row, 0, static_cast<int>(FRows.size()) - 1);
    FLoading = true;
    Grid->selectRow(FCur);
    Grid->setCurrentCell(FCur, 0);
    FLoading = false;
    if (FTab == tsEdit) LoadEdit();
}

void TfFreqShop::SetSortOrder(int Tag) {
    if (Tag < 1 || Tag > 6) return;
    // The table is read again only for a different order. SelectShopper and OpenPage set FOrder
    // before OpenTables and call this afterwards with the same number, so that call merely colours
    // the button and moves the focus and the members are read once.
    const bool reorder = Tag != FOrder;
    FOrder = Tag;
    for (int i = 0; i < 6; ++i)
        SortButtons[i]->setStyleSheet(i + 1 == Tag ? QStringLiteral("background: palette(highlight); color: palette(highlighted-text);")
                                                   : QString());
    // the rows in the new order, as its index holds them
    if (reorder) LoadRows();
    leQuickSearch->setFocus();
}

void TfFreqShop::leQuickSearchChange(const QString& Text) {
    if (Text.isEmpty()) {
        leQuickSearch->setStyleSheet(QString());
        return;
    }
    // Finds the first row whose key is not less than the text, which works because FRows is sorted
    // by that same key. With BROWN and SMITH listed by surname, "S" goes to SMITH. "C" goes there
    // too, but the box turns red because SMITH does not begin with C. Text past the last key moves
    // nothing and turns red as well.
    const std::string want = Upper(QToAnsi(Text));
    // the nearest key at or after the text in the active order
    int row = -1;
    for (size_t i = 0; i < FRows.size() && row < 0; ++i)
        if (Upper(SortKey(FRows[i])) >= want) row = static_cast<int>(i);
    const bool found = row >= 0 && Upper(SortKey(FRows[static_cast<size_t>(row)])).compare(0, want.size(), want) == 0;
    if (row >= 0) GoRow(row);
    leQuickSearch->setStyleSheet(found ? QString() : QStringLiteral("background: red;"));
}

// ---------------------------------------------------------------- the Edit tab

void TfFreqShop::ShutEdits() {
    // shut until a member is loaded: typed with none, it had no row to go to
    for (auto& [field, e] : Edits) e->setEnabled(false);
    cbClub->setEnabled(false);
}

void TfFreqShop::LoadEdit() {
    // Everything is emptied and shut before the row is looked at, so with no current member the
    // tab shows blank, disabled boxes and PostEdit, seeing FEditLoaded false, has nothing to save.
    FLoaded.clear();
    FEditLoaded = false;
    const TRow* r = Current();
    for (auto& [field, e] : Edits) e->clear();
    cbClub->setCurrentIndex(0);
    ShutEdits();
    for (QLabel* l : {lLastPurchase, lPoints, lDollars, lSince}) l->clear();
    if (!r || !DM) return;
    TDMTable& t = DM->tTracker;
    t.GoTo(r->RecNo);
    for (auto& [field, e] : Edits) {
        // A field the table does not have leaves its box disabled and gets no entry in FLoaded;
        // PostEdit skips boxes without an entry, so it never tries to write a missing field.
        TDbfField* f = t.FindField(field);
        if (!f) {
            e->setEnabled(false);
            continue;
        }
        const std::string value = IsDateField(field) ? DateText(*f) : Trim(f->AsString());
        FLoaded[field] = value;
        e->setText(AnsiToQ(value));
        e->setEnabled(true);
        // A date box takes the 10 characters of dd/mm/yyyy; the others take as many as their field
        // is wide.
        e->setMaxLength(IsDateField(field) ? 10 : f->Size());
    }
    const std::string club = Trim(t.FieldByName("CLUB").AsString());
    FLoaded["CLUB"] = club;
    // A code that is not in the club table, such as one whose club was deleted, is added as an
    // entry of its own. Without it the box would fall back to the blank entry, and PostEdit would
    // take that for a change and wipe the member's club.
    int at = cbClub->findData(AnsiToQ(club));
    if (at < 0 && !club.empty()) {
        cbClub->addItem(AnsiToQ(club), AnsiToQ(club));
        at = cbClub->count() - 1;
    }
    cbClub->setCurrentIndex(std::max(at, 0));
    cbClub->setEnabled(true);
    lLastPurchase->setText(AnsiToQ(DateText(t.FieldByName("LST_PU_DTE"))));
    lPoints->setText(AnsiToQ(Trim(t.FieldByName("TTL_PU_AMT").AsString())));
    lDollars->setText(AnsiToQ(MoneyToStr(true, t.FieldByName("DOLLAVAIL").AsCurrency())));
    lSince->setText(AnsiToQ(DateText(t.FieldByName("SINCE"))));
    // Set last, when each box and FLoaded agree. From here PostEdit may treat a difference between
    // them as typed by the clerk.
    FEditLoaded = true;
}

// Saves the boxes that differ from FLoaded. True means the caller may go on: saved, nothing to
// save, or the change dropped for lack of the right. False means the clerk was told why and the
// typed text is still in the boxes, so the caller has to stay on this member.
bool TfFreqShop::PostEdit() {
    const TRow* r = Current();
    if (!FEditLoaded || !r || !DM) return true;
    // Every box against its field first: all refusals named at once, the page kept.
    auto labelOf = [](const std::string& Field) {
        for (const TEditField& f : kEditFields)
            if (Field == f.Field) return std::string(f.Caption);
        return Field;
    };
    std::vector<std::string> refused;
    QLineEdit* first = nullptr;
    auto refuse = [&](const std::string& Field, std::string Complaint) {
        refused.push_back(std::move(Complaint));
        if (!first && Edits.count(Field)) first = Edits[Field];
    };
    std::map<std::string, std::string> now;
    for (auto& [field, e] : Edits) {
        if (!FLoaded.count(field) || field == "ACCOUNTNUM") continue;
        const TTypedText typed = TypedText(e->text(), labelOf(field));
        if (typed.Ok()) now[field] = Trim(typed.Text);
        else refuse(field, typed.Complaint);
    }
    now["CLUB"] = Trim(QToAnsi(cbClub->currentData().toString()));   // not typed: a club's code
    std::map<std::string, std::string> changed;
    // Only differing fields go further, so a field another terminal has changed since LoadEdit is
    // not overwritten by an untouched box. The comparison is of text: 1/2/1990 typed over
    // 01/02/1990 counts as a change and goes through the date check.
    for (auto& [field, value] : now)
        if (FLoaded[field] != value) changed[field] = value;
    std::map<std::string, TDateTime> dates;
    for (auto& [field, value] : changed) {
        if (IsDateField(field)) {
            TDateTime d;
            // An emptied date is a valid change, stored below by clearing the field. Parsed dates
            // are kept in their own map, so the value written is the very one that was checked
            // here.
            if (value.empty()) continue;
            if (TryParseShortDate(value, d)) dates[field] = d;
            else refuse(field, labelOf(field) + " '" + EchoOf(value) + "' is not a valid date");
        } else if (DM->tTracker.FindField(field)) {
            const std::string complaint = FieldComplaint(labelOf(field), FieldRuleOf(DM->tTracker, field), value);
            if (!complaint.empty()) refuse(field, complaint);
        }
    }
    if (!refused.empty()) {
        Say(RefusalText(refused), "Sorry");
        if (first) first->setFocus();
        return false;
    }
    if (changed.empty()) return true;
    // The right is asked for only once there is a valid change to save, so looking through members
    // needs none. When it is refused the stored values are put back and true is returned: the
    // change is dropped and the clerk can move on.
    if (!Allowed(26)) {
        LoadEdit();
        return true;
    }
    TDMTable& t = DM->tTracker;
    try {
        t.GoTo(r->RecNo);   // gone when the table was packed shorter elsewhere
        PostRecord(t, false, [&] {
            // The record number alone does not prove that this is still the same member, because a
            // pack elsewhere can move records. The account number read with the row is checked
            // against the record before the first field is set.
            records::EnsureRecordHolds(t, r->RecNo, "ACCOUNTNUM", r->Account);
            for (auto& [field, value] : changed) {
                TDbfField& f = t.FieldByName(field);
                if (IsDateField(field)) {
                    if (value.empty()) f.Clear();
                    else f.SetAsDateTime(dates[field]);
                } else {
                    f.SetAsString(field == "DEBTOR" ? Upper(value) : value);   // checked above
                }
            }
        });
    } catch (const std::exception& e) {
        Say("The member could not be saved: " + FailureReason(e, "The member could not be saved"), "Sorry");
        return false;
    }
    // The reload puts the member where its new key belongs in the order, and LoadEdit makes the
    // saved values the new base for comparison. Left out, the next PostEdit would see the same
    // change again.
    LoadRows();
    LoadEdit();
    return true;
}

void TfFreqShop::H_NaviPost() { PostEdit(); }

// ---------------------------------------------------------------- tabs

void TfFreqShop::TabChanged(int Index) {
    const int was = FTab;
    if (was == Index) return;
    // Done while FTab still says Edit, since the save and its reload depend on it. When the save
    // is refused the tab widget has already switched, so it is set back with its signals blocked;
    // otherwise that step would come in here again.
    if (was == tsEdit && !PostEdit()) {
        QSignalBlocker block(PC);
        PC->setCurrentIndex(tsEdit);
        return;
    }
    FTab = Index;
    if (was == tsFilter) FFiltered.clear();   // the filter holds only while its tab shows
    if (was == tsHistory) TS_HistoryHide();
    if (was == tsEdit) {
        FEditLoaded = false;
        ShutEdits();   // saved: they hold no member until the tab shows one again
    }
    switch (Index) {
    case tsEdit: LoadEdit(); break;
    case tsHistory: TS_HistoryShow(); break;
    case tsBrowse: GoRow(FCur); break;
    default: break;
    }
}

void TfFreqShop::H_NaviFindClick() { PC->setCurrentIndex(tsSearch); }

void TfFreqShop::CM_ClearClick() {
    for (QLineEdit* e : {eAccount, eSurname, eFirstName, ePhone, eScanAccount}) e->clear();
    lNotFound->hide();
}

void TfFreqShop::CM_FindClick() {
    if (!DM || !DM->tTracker.Active()) return;
    const std::string filter = freqshop::MemberSearchFilter(QToAnsi(eAccount->text()), QToAnsi(eSurname->text()),   // not stored: a search
                                                            QToAnsi(eFirstName->text()), QToAnsi(ePhone->text()));   // not stored: a search
    std::vector<uint32_t> found;
    TDMTable& t = DM->tTracker;
    if (!filter.empty()) {
        // The filter sits on the table the rest of the program shares, so it is taken off on both
        // ways out. Left on after an exception, it would hide the other members from the next
        // reader.
        DbfSetFilterText(t, filter);
        try {
            for (t.First(); !t.Eof(); t.Next()) found.push_back(t.RecNo());
        } catch (...) {
            DbfSetFilterText(t, "");
            throw;
        }
        DbfSetFilterText(t, "");
    }
    if (found.empty()) {
        Say("Nobody found on current search !", "Search Failed");
        return;
    }
    if (found.size() == 1) {
        GoRow(RowOf(found.front()));
        PC->setCurrentIndex(tsEdit);
        return;
    }
    FFiltered.clear();
    for (uint32_t rec : found)
        if (int row = RowOf(rec); row >= 0) FFiltered.push_back(static_cast<size_t>(row));
    GoRow(static_cast<int>(FFiltered.front()));
    PC->setCurrentIndex(tsFilter);
    FillFilter();
}

void TfFreqShop::FillFilter() {
    FLoading = true;
    FilterGrid->setRowCount(static_cast<int>(FFiltered.size()));
    for (size_t i = 0; i < FFiltered.size(); ++i) {
        const TRow& r = FRows[FFiltered[i]];
        const std::string cells[] = {r.Account, r.FirstName, r.Surname, r.Addr1, r.City, r.PCode};
        for (int c = 0; c < 6; ++c) FilterGrid->setItem(static_cast<int>(i), c, new QTableWidgetItem(AnsiToQ(cells[c])));
    }
    FLoading = false;
    // Selected with FLoading off again, so the grid's handler makes the first hit the current
    // member. The clerk can then press Select without touching a row.
    if (!FFiltered.empty()) FilterGrid->selectRow(0);
}

// ---------------------------------------------------------------- the History tab

void TfFreqShop::TS_HistoryShow() {
    // The navigator goes away while the sales are listed, so its buttons cannot move to another
    // member under them. TS_HistoryHide brings it back, which is why each way out of this tab has
    // to run that method.
    Navigator->hide();
    FSales.clear();
    FSale = -1;
    HeadGrid->setRowCount(0);
    LineGrid->setRowCount(0);
    const TRow* r = Current();
    if (!r || !DM) return;
    TDMTable& h = DM->tPosHead;
    TTableOnTag head(h, "POSNUMHD");
    h.SetActiveIndex(-1);
    // With the index off, the whole header table is read in record order and deleted records are
    // skipped by hand. A sale is kept when its customer is this account and CustomerIsMember
    // accepts it. FSales keeps record numbers in the order read, so the last entry counts as the
    // newest.
    for (h.First(); !h.Eof(); h.Next())
        if (!h.Deleted() && Trim(h.FieldByName("CUSTOMER").AsString()) == Upper(r->Account) &&
            freqshop::CustomerIsMember(h))
            FSales.push_back(h.RecNo());
    FLoading = true;
    HeadGrid->setRowCount(static_cast<int>(FSales.size()));
    for (size_t i = 0; i < FSales.size(); ++i) {
        h.GoTo(FSales[i]);
        const std::string cells[] = {DateText(h.FieldByName("INVDATE")), Trim(h.FieldByName("TRN_TIME").AsString()),
                                     Trim(h.FieldByName("NUMBER").AsString()),
                                     MoneyToStr(false, h.FieldByName("INVTOTAL").AsCurrency())};
        for (int c = 0; c < 4; ++c) HeadGrid->setItem(static_cast<int>(i), c, new QTableWidgetItem(AnsiToQ(cells[c])));
    }
    FLoading = false;
    // at the newest sale
    if (!FSales.empty()) {
        FSale = static_cast<int>(FSales.size()) - 1;
        HeadGrid->selectRow(FSale);
        ShowHistoryLines();
    }
}

// Runs Do with the header on the chosen sale and the line table limited to that sale's lines.
// False means no sale is chosen and Do was not called. The range is cleared even when Do throws,
// so a failed print or load does not leave the shared line table showing one sale.
bool TfFreqShop::OnSale(const std::function<void(TDMTable& Head, TDMTable& Lines)>& Do) {
    if (FSale < 0 || FSale >= static_cast<int>(FSales.size()) || !DM) return false;
    TDMTable& h = DM->tPosHead;
    TTableOnTag head(h, "POSNUMHD");
    h.GoTo(FSales[static_cast<size_t>(FSale)]);
    // Taken untrimmed, since the lines are looked up by the number with its leading spaces, in the
    // form btnJumpNumClick pads a typed one to.
    const std::string number = h.FieldByName("NUMBER").AsString();
    TDMTable& l = DM->tPosLine;
    TTableOnTag lines(l, "POSNUMLN");
    // a sale without a number has no lines
    const std::string key = Trim(number).empty() ? std::string("!") : number;
    NtxSetRange(l, key, key);
    try {
        Do(h, l);
    } catch (...) {
        NtxClearRange(l);
        throw;
    }
    NtxClearRange(l);
    return true;
}

void TfFreqShop::ShowHistoryLines() {
    LineGrid->setRowCount(0);
    OnSale([this](TDMTable&, TDMTable& l) {
        for (int row = 0; !l.Eof(); l.Next(), ++row) {
            LineGrid->setRowCount(row + 1);
            const std::string cells[] = {Trim(l.FieldByName("CODE").AsString()), Trim(l.FieldByName("DESC").AsString()),
                                         Trim(l.FieldByName("QTY").AsString()),
                                         MoneyToStr(false, l.FieldByName("PRICE").AsCurrency())};
            for (int c = 0; c < 4; ++c) LineGrid->setItem(row, c, new QTableWidgetItem(AnsiToQ(cells[c])));
        }
    });
}

void TfFreqShop::TS_HistoryHide() {
    FSales.clear();
    FSale = -1;
    HeadGrid->setRowCount(0);
    LineGrid->setRowCount(0);
    Navigator->setVisible(true);
}

void TfFreqShop::BackClick() {
    if (FSale > 0) HeadGrid->selectRow(FSale - 1);
}

void TfFreqShop::ForwardClick() {
    if (FSale + 1 < static_cast<int>(FSales.size())) HeadGrid->selectRow(FSale + 1);
}

void TfFreqShop::CM_PrintClick() {
    const int keep = FSale;
    if (!OnSale([](TDMTable& h, TDMTable& l) { TfJournal::ReprintTransaction(h, l); })) return;
    // Reading the list again puts the choice on the last sale, so the sale that was printed is
    // selected once more afterwards.
    TS_HistoryShow();
    if (keep < static_cast<int>(FSales.size())) HeadGrid->selectRow(keep);
}

void TfFreqShop::RzBitBtn1Click() {
    if (!OnSale([](TDMTable&, TDMTable& l) { TfJournal::LoadSaleLines(l, 0); })) return;
    FreqShopSale::SaleLinesLoaded();
    CM_Select->click();
}

void TfFreqShop::btnJumpNumClick() {
    // placeholder
    const std::string typed = Trim(QToAnsi(eSaleNum->text()));   // not stored: a search
    eSaleNum->clear();
    if (typed.empty() || !DM) return;
    // Numbers are stored right-aligned in nine places, so 123 is looked for as six spaces and 123.
    // The search covers this member's listed sales alone; another member's sale number is reported
    // as not found.
    const std::string padded = PadLeft(typed, 9);
    int at = -1;
    {
        TDMTable& h = DM->tPosHead;
        // The inner block ends this hold on the header table before a row is selected below,
        // because that selection runs OnSale, which takes the same table on a tag of its own.
        TTableOnTag head(h, "POSNUMHD");
        for (size_t i = 0; i < FSales.size() && at < 0; ++i) {
            h.GoTo(FSales[i]);
            if (h.FieldByName("NUMBER").AsString() == padded) at = static_cast<int>(i);
        }
    }
    if (at < 0) {
        Say(Format("Sale #%s not found", {typed}), "Sorry");
        return;
    }
    HeadGrid->selectRow(at);
    if (Ask("Reprint sale receipt?", "Confirm")) CM_PrintClick();
}

// ---------------------------------------------------------------- members

bool TfFreqShop::Allowed(int Right) { return Clerk && Clerk->RequireRights({static_cast<uint8_t>(Right)}); }

void TfFreqShop::H_NaviInsert() {
    // Unsaved edits go first, as the new member takes over the Edit tab. Right 25 guards adding;
    // saving, deleting and renumbering use 26.
    if (!DM || !DM->tTracker.Active() || !PostEdit() || !Allowed(25)) return;
    TDMTable& t = DM->tTracker;
    std::string number;
    // With setting 80 on, a free number is looked up, starting from what setting 83 gives. If the
    // setting is off or no number comes back, the clerk is asked, and leaving that prompt adds
    // nothing.
    if (Ini && Ini->ReadBoolSetting(80)) number = freqshop::NextFreeAccountNumber(t, Ini->ReadIntSetting(83));
    if (number.empty()) {
        try {
            const std::optional<std::string> typed = AskMemberNumber("", "Enter Unique A/C Number");
            if (!typed) return;
            number = *typed;
        } catch (const EAbort&) {
            return;
        }
    }
    number = Upper(Trim(number));
    if (number.empty()) return;
    if (freqshop::AccountInUse(t, number)) {
        Say("Duplicate Account Number", "POS");
        PC->setCurrentIndex(tsBrowse);
        return;
    }
    // Has to be set before Append, which takes the number from here. The record number is read
    // straight after the post, before LoadRows goes through the table again.
    DM->NewAccountNum = number.substr(0, 16);
    t.Append();   // the data module stamps the number and SINCE and posts
    if (t.State() != TDataSetState::Browse) t.Post();
    const uint32_t added = t.RecNo();
    t.Unlock();
    LoadRows();
    GoRow(RowOf(added));
    PC->setCurrentIndex(tsEdit);
}

void TfFreqShop::H_NaviDelete() {
    const TRow* r = Current();
    if (!r || !DM || !Allowed(26)) return;
    if (!r->Account.empty()) {
        TDMTable& lay = DM->tLaybyHead;
        // The layby table is closed again only if it was opened here, also when the count throws.
        // A member with laybys still owing is refused before the clerk is asked to confirm.
        const bool opened = !lay.Active();
        if (opened) lay.Open();
        int owing = 0;
        try {
            owing = freqshop::CountOwingLaybys(lay, r->Account);
        } catch (...) {
            if (opened) lay.Close();
            throw;
        }
        if (opened) lay.Close();
        if (owing > 0) {
            const std::string naming = Ini ? Ini->ReadStringSetting(72) : std::string("Layby");
            Say("This customer still has outstanding " + naming + "s. As a result, they may not be deleted from the system.",
                "Outstanding " + naming + "s");
            return;
        }
    }
    if (!Ask("Delete record?", "Confirm")) return;
    TDMTable& t = DM->tTracker;
    try {
        t.GoTo(r->RecNo);   // gone when the table was packed shorter elsewhere
        if (!DM->RLock(t)) {
            Say("This member is in use at another terminal", "Sorry");
            return;
        }
        try {
            // Read afresh under the lock and compared with the account in the row, so a record
            // that another terminal has changed into a different member is not deleted. The lock
            // is released on failure too.
            t.Refresh();
            records::EnsureRecordHolds(t, r->RecNo, "ACCOUNTNUM", r->Account);
            t.Delete();
        } catch (...) {
            t.Unlock();
            throw;
        }
        t.Unlock();
    } catch (const std::exception& e) {
        Say("The member could not be deleted: " + FailureReason(e, "The member could not be deleted"), "Sorry");
        return;
    }
    // The boxes still hold the deleted member, so they are marked as not loaded and FCur is
    // cleared; the reload then has nothing to save or to return to. Going to the old index shows
    // the member that followed: deleting the last of five asks for index 4 of four rows and is
    // clamped to 3.
    FEditLoaded = false;
    const int row = FCur;
    FCur = -1;
    LoadRows();
    GoRow(row);
    // GoRow returns early when no member is left, so this call is what empties and shuts the boxes
    // after the last delete.
    if (FTab == tsEdit) LoadEdit();
}

void TfFreqShop::btnEditNumClick() {
    const TRow* r = Current();
    if (!r || !DM || !PostEdit() || !Allowed(26)) return;
    std::string number;
    try {
        const std::optional<std::string> typed = AskMemberNumber("", "");
        if (!typed) return;
        number = *typed;
    } catch (const EAbort&) {
        return;
    }
    number = Upper(Trim(number));
    const std::string old = r->Account;
    if (number.empty() || number == old) return;
    TDMTable& t = DM->tTracker;
    if (freqshop::AccountInUse(t, number)) {
        Say("This number is already used", "Sorry");
        return;
    }
    if (const std::string why = freqshop::RenumberWaitsFor(old); !why.empty()) {
        Say(why, "Sorry");
        return;
    }
    // one run of the posting journal: what a crash or a held row stops is finished later
    try {
        freqshop::RenumberMember(*DM, r->RecNo, old, number);
    } catch (const std::exception& e) {
        const std::string lead = "The number is changed where it could be; the rest follows at the next posting or start";
        Say(lead + ": " + FailureReason(e, lead), "Sorry");
    }
    // Runs after a reported failure as well, since the number may be changed by then. Shopper
    // would otherwise go on holding the old number.
    if (Shopper && freqshop::SameCard(Shopper->AccountNum, old)) Shopper->SelectAccount(number);
    LoadRows();
    if (FTab == tsEdit) LoadEdit();
}

void TfFreqShop::RzBitBtn3Click() {
    const TRow* r = Current();
    if (!r || !DM || !Debtors) return;
    Debtors->SelectShortName(QToAnsi(Edits["DEBTOR"]->text()));   // not stored: a search
    if (SelectDebtor) SelectDebtor(true);
    if (!Trim(Debtors->AccountNum).empty()) {
        // The tab is switched before the text is set, because showing the Edit tab loads the
        // stored values and would overwrite the chosen debtor.
        if (FTab != tsEdit) PC->setCurrentIndex(tsEdit);
        Edits["DEBTOR"]->setText(AnsiToQ(Trim(Debtors->ShortName)));
    }
    Debtors->SelectAccount("");
}

void TfFreqShop::CM_EditClubsClick() {
    // Saved first because LoadRows empties the club box and the boxes are then loaded again; the
    // reload is what brings new or renamed clubs into the list.
    if (!PostEdit()) return;
    TfClub::Execute(this);
    LoadRows();
    if (FTab == tsEdit) LoadEdit();
}

void TfFreqShop::CM_HistoryClick() {
    if (!PostEdit()) return;
    const std::string account = CurrentAccount();
    if (account.empty()) {
        Say("No Frequent Shopper Selected.", "Information");
        return;
    }
    if (Shopper && Shopper->AccountNum != account) Shopper->SelectAccount(account);
    TfFSHistory::ShowModalFor(this);
}

void TfFreqShop::btnReceiveSubscrptionClick() {
    if (!PostEdit()) return;
    const TRow* r = Current();
    if (!r || r->Account.empty()) return;
    if (FreqShopSale::ReceiveSubscription(r->RecNo)) {
        LoadRows();
        if (FTab == tsEdit) LoadEdit();
    }
}

void TfFreqShop::btnReceiveDollarsQClick() {
    // Works on the account selected in Shopper, not on the row highlighted here. Both Receive
    // Dollars buttons come this way.
    if (!Shopper || Trim(Shopper->SelectedAccount).empty()) {
        Say("Please select shopper first", "Attention");
        return;
    }
    FreqShopSale::ReceiveDollars(this);
    LoadRows();
    if (FTab == tsEdit) LoadEdit();
}

// ---------------------------------------------------------------- the picker

void TfFreqShop::FormShow() {
    const bool dollars = Clerk && Clerk->HasRight(30);
    btnReceiveDollars->setVisible(dollars);
    btnReceiveDollarsQ->setVisible(dollars);
    btnReceiveSubscrption->setVisible(Clerk && Clerk->HasRight(27) && FreqShopSale::MembershipTerminal());
    const int field = QuickSearchField();
    Config().UI.LastFsSearchField = field;
    static const char* const kLabels[] = {"Phone Number", "Account code", "Surname"};
    lQuickSearchOn->setText(QStringLiteral("Quick search on ") + QString::fromLatin1(kLabels[field]));
    if (Book->currentWidget() == Basic) {
        // SetSortOrder ends by putting the focus in the quick search, so the scan box has to take
        // the focus after it.
        SetSortOrder(ScanOrder());
        eScanAccount->setFocus();
    } else if (FTab == tsSearch) {
        eAccount->setFocus();
    }
}

void TfFreqShop::Finish(int Result) {
    // The result is stored before the signal goes out. SelectShopper checks FResult before it
    // enters its loop, so a result that came early does not leave it waiting for a signal already
    // sent.
    FResult = Result;
    emit Finished(Result);
}

void TfFreqShop::CM_SelectClick() {
    if (FTab == tsHistory) PC->setCurrentIndex(tsBrowse);
    if (!PostEdit()) return;
    // Fetched after PostEdit, since a save rebuilds FRows. With no member the dialog ends as
    // cancelled; an expired card, where the store checks expiry, leaves it open for another
    // choice.
    const TRow* r = Current();
    if (!r || r->Account.empty()) {
        Say("No Frequent Shopper was selected.", "Information");
        Finish(mrAbort);
        return;
    }
    if (Store && Store->GetFSExpiry() && DM) {
        DM->tTracker.GoTo(r->RecNo);
        if (freqshop::CardExpired(DM->tTracker.FieldByName("EXP_DATE").AsDateTime(), TClock::Now())) {
            Say("Frequent Shopper Card Expired", "Please Note");
            return;
        }
    }
    Finish(mrOk);
}

void TfFreqShop::CM_DoneClick() {
    if (FTab == tsHistory) PC->setCurrentIndex(tsBrowse);
    // Cancel gives up the choice of shopper, not the typed edit, which is still offered for
    // saving. A refusal is told but does not keep the dialog open.
    PostEdit();
    Finish(mrAbort);
}

void TfFreqShop::ShowBook(QWidget* Page) {
    // the hidden page takes no room: the scan page alone is small
    for (QWidget* p : {Basic, Advanced})
        p->setSizePolicy(p == Page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                         p == Page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    Book->setCurrentWidget(Page);
    if (Embedded()) return;
    if (Page == Basic) {
        adjustSize();
        resize(minimumSizeHint());
    } else {
        resize(1000, 700);
    }
}

void TfFreqShop::CM_AdvancedClick() {
    ShowBook(Advanced);
    PC->setCurrentIndex(tsBrowse);
    FormShow();
}

void TfFreqShop::btnScanSelectClick() {
    std::string text = Trim(QToAnsi(eScanAccount->text()));   // not stored: a search
    const int field = QuickSearchField();
    if (field == 1 && Ini) text = freqshop::ScanCut(text, Ini->FSStart.GetValue(), Ini->FSLength.GetValue());
    // SortKey gives the key of the active order, so the list must be in the scan order before keys
    // are compared; the clerk may have picked another one on the Browse tab.
    if (FOrder != ScanOrder()) SetSortOrder(ScanOrder());
    const std::string want = Upper(Trim(text));
    int row = -1;
    // The whole key has to match, apart from case and outer spaces, unlike the nearest match of
    // the quick search. If two members share the surname SMITH, the first in the order is taken.
    // Empty text never matches and shows the not-found label.
    for (size_t i = 0; i < FRows.size() && row < 0 && !want.empty(); ++i)
        if (Upper(Trim(SortKey(FRows[i]))) == want) row = static_cast<int>(i);
    if (row < 0) {
        lNotFound->show();
        eScanAccount->clear();
        return;
    }
    lNotFound->hide();
    GoRow(row);
    const TRow& r = FRows[static_cast<size_t>(row)];
    if (Store && Store->GetFSExpiry() && DM) {
        DM->tTracker.GoTo(r.RecNo);
        if (freqshop::CardExpired(DM->tTracker.FieldByName("EXP_DATE").AsDateTime(), TClock::Now())) {
            // an expired card is not taken
            Say("Frequent Shopper Card Expired", "Please Note");
            eScanAccount->clear();
            return;
        }
    }
    if (Shopper) Shopper->SelectAccount(r.Account);
    Finish(mrOk);
}

void TfFreqShop::Greet() {
    const TRow* r = Current();
    if (!r || !DM || !DM->tTracker.Active()) return;
    TDMTable& t = DM->tTracker;
    t.GoTo(r->RecNo);
    const std::string text = freqshop::BirthdayGreeting(t.FieldByName("BIRTHDAY").AsDateTime(), r->FirstName, r->Surname,
                                                        TClock::Now());
    if (!text.empty()) Say(text, "Shopper Information");
}

// Runs the picker and leaves the outcome in Shopper: the chosen account, or "" when cancelled.
// True means just that the dialog ran. When the shoppers are not local, one attempt is made to
// connect, and false is returned without a link.
bool TfFreqShop::SelectShopper() {
    if (Ini && !Ini->GetShopLocal()) {
        TPosChat* link = PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
        if (!link) return false;
        if (!link->Connected()) link->TryConnect();
        if (!link->Connected()) return false;
        return TfFreqRemote::SelectShopper(this);
    }
    // read once, in the order shown first: the account's, or the scan page's
    const bool scan = Store && Store->GetQuickFS();
    FOrder = scan ? ScanOrder() : 1;
    OpenTables();
    // Closes the tables on each way out, exceptions included, and marks the boxes as not loaded so
    // that they are not saved later. Being a local object it runs after Greet, which still needs
    // TRACKER open.
    struct TClose {
        TfFreqShop* F;
        ~TClose() {
            F->FEditLoaded = false;
            F->CloseTables();
        }
    } close{this};
    CM_ClearClick();
    ShowBook(scan ? Basic : Advanced);
    {
        // The last run may have ended on another tab. The signals are blocked and FTab is set by
        // hand, so TabChanged does not try to save or load anything on the way back to Browse.
        QSignalBlocker block(PC);
        PC->setCurrentIndex(tsBrowse);
        FTab = tsBrowse;
    }
    SetSortOrder(FOrder);
    if (Shopper && !Shopper->AccountNum.empty())
        for (size_t i = 0; i < FRows.size(); ++i)
            if (Upper(FRows[i].Account) == Upper(Shopper->AccountNum)) GoRow(static_cast<int>(i));
    FormShow();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
    FResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    {
        QEventLoop loop;
        connect(this, &TfFreqShop::Finished, &loop, &QEventLoop::quit);
        show();
        // Made once at start-up, it lies under the forms made since (the misc payments
        // menu) until raised; there is no window manager to do it.
        raise();
        activateWindow();
        if (FResult == mrNone) loop.exec();
        hide();
    }
    // Select and Cancel leave the History tab themselves, but the window's close box ends the
    // dialog without doing so. The sales are dropped here and the navigator shown again for the
    // next run.
    if (FTab == tsHistory) {
        QSignalBlocker block(PC);
        TS_HistoryHide();
        PC->setCurrentIndex(tsBrowse);
        FTab = tsBrowse;
    }
    if (Shopper) {
        // A cancelled pick also clears the shopper the sale had before. On OK the account is set
        // only if it differs, as the scan page has already selected it.
        if (FResult != mrOk) Shopper->SelectAccount("");
        else if (const std::string a = CurrentAccount(); a != Shopper->AccountNum) Shopper->SelectAccount(a);
    }
    Greet();
    return true;
}

void TfFreqShop::PageKey(int Key) {
    if (Book->currentWidget() != Advanced) return;
    // F1 to F5 open the five tabs in order and F11 presses Cancel; on the scan page the function
    // keys do nothing. keyPressEvent passes F1 as 1.
    if (Key >= 1 && Key <= 5) PC->setCurrentIndex(Key - 1);
    else if (Key == 11) CM_Done->click();
}

void TfFreqShop::keyPressEvent(QKeyEvent* e) {
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12) {
        PageKey(e->key() - Qt::Key_F1 + 1);
        return;
    }
    // Escape presses the Cancel of the page in view. Docked there is no dialog to cancel, so the
    // key goes on to the base class.
    if (e->key() == Qt::Key_Escape && !Embedded()) {
        (Book->currentWidget() == Basic ? CM_ScanCancel : CM_Done)->click();
        return;
    }
    TfZelChild::keyPressEvent(e);
}

void TfFreqShop::closeEvent(QCloseEvent* e) {
    if (!Embedded() && isVisible() && FResult == mrNone) {
        // the window's close box is Cancel
        e->ignore();
        Finish(mrAbort);
        return;
    }
    TfZelChild::closeEvent(e);
}

// ---------------------------------------------------------------- docked

void TfFreqShop::OpenPage() {
    // Set before OpenTables so that the members are read once, by account number.
    FOrder = 1;
    OpenTables();
    ShowBook(Advanced);
    PC->setCurrentIndex(tsBrowse);
    CM_ClearClick();
    if (Embedded()) {
        ClosePanel->hide();
        CM_EditClubs->hide();
        // the navigator's panel
        resize(640, 680);
    }
    SetSortOrder(1);
    FormShow();
    TfZelChild::OpenPage();
}

void TfFreqShop::ClosePage() {
    // A refused edit (told) keeps the page up with what was typed.
    if (!PostEdit()) throw EAbort();
    TfZelChild::ClosePage();
    FEditLoaded = false;
    CM_EditClubs->show();
    ClosePanel->show();
    // The member last current here becomes the shopper. FEditLoaded is already off, and the
    // buttons OpenPage hid are shown again, before the tables are closed.
    if (Shopper) Shopper->SelectAccount(CurrentAccount());
    CloseTables();
}
