/*
 * Browses and edits the debtors, docked in the setup navigator or as a chooser. Load copies the
 * key fields into FRows and Fill sorts them into Grid, so grid row i is FRows[i]. Selecting a row
 * runs RowChanged, which posts a pending edit and then fills the boxes through ShowRecord.
 * FShownRec is the record in the boxes, FDirty marks unsaved typing and FLoading silences
 * RowChanged while code moves the selection. PostEdit signals a refusal, already told, with
 * EAbort, and whatever leaves a record has to call it first. PickDebtor runs the page in its own
 * event loop and hands the chosen account to Debtors.
 */
#include "ui/accounts/Debtors.h"

#include "ui/accounts/DebtorsTable.h"
#include "ui/setup/RecordHolds.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelDebtor.h"
#include "bpl/accounts/ZelDebtorPages.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "bpl/data/ZelFieldCheck.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "ui/controls/TabColours.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/shell/KeyEntryModel.h"

TDebtorsLinks DebtorsLinks;

namespace {

constexpr int kRightCreateAccount = 8;
constexpr int kRightEditDebtor = 17;

std::string Upper(std::string s) {
    // toupper is defined only for unsigned char values and EOF, so a byte above 127 in a signed
    // char has to be cast first.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Needs DM to be set. The callback's result is passed back, which is why callbacks with nothing to
// report return 0.
template <class F> auto WithDebtors(F&& Use) { return WithTable(DM->tDebtorsLocal, std::forward<F>(Use)); }

// Changes record Rec, the debtor Account, under its lock, read again once locked so that
// what another terminal wrote meanwhile (a balance) is not written back over; refused:
// said, EAbort. A record that no longer holds the debtor (deleted, or the table packed
// elsewhere so that another debtor sits there) is EDbfRecordGone, nothing changed.
void UnderRecordLock(TDMTable& t, uint32_t Rec, const std::string& Account, const std::function<void()>& Change) {
    t.GoTo(Rec);
    if (!DM->RLock(t)) {
        if (PosGlobals) PosGlobals->MessageOk("This debtor is being changed on another terminal. Try again.", "Sorry");
        throw EAbort();
    }
    try {
        t.Refresh();
        records::EnsureRecordHolds(t, Rec, "ACCOUNTNUM", Account);
        Change();
    } catch (...) {
        // Change may have failed between Edit and Post: the open edit is dropped while the lock is
        // still held, then the failure goes on to the caller.
        if (t.State() != TDataSetState::Browse) t.Cancel();
        t.RUnlock(Rec);
        throw;
    }
    t.RUnlock(Rec);
}

// The Edit page's text fields: field, label (empty: beside the one before).
struct TEditField {
    const char* Field;
    const char* Label;
};
// The order here is the order on the page and of the refusals. A field added here gets its box,
// its loading, its check and its saving from the loops below. The first entry needs a label, since
// an unlabelled box joins the row before it.
const TEditField kEditFields[] = {
    {"SHRTNAME", "Short Name"},   {"CNAME", "Title / First Name"}, {"CONTACT", "Contact"},
    {"TNAME", "Other Name"},      {"ADDR1", "Address"},            {"ADDR2", ""},
    {"CITY", "City / Code"},      {"PCODE", ""},                   {"PHONE", "Phone"},
    {"COMMENT", "Notes"},         {"INVCOMMENT", "Invoice Prompt"}, {"PADDR1", "Postal Address"},
    {"PADDR2", ""},               {"PCITY", "Postal City / Code"}, {"PPCODE", ""},
    {"EmlInvoice", "Email"},      {"LST_PU_DTE", "Last Purchase"}, {"LIMIT", "Limit   $"},
    {"DISC", "Discount (- for surcharge)"}};

// The label of a field's box as a message names it ("Limit", "Address").
std::string EditLabel(const std::string& Field) {
    // The last label seen is carried along, so an unlabelled field takes the one before it: ADDR2
    // gives "Address", PPCODE gives "Postal City / Code". A field not in the list ends with the
    // last label.
    std::string label;
    for (const TEditField& f : kEditFields) {
        if (*f.Label) label = f.Label;
        if (Field == f.Field) break;
    }
    // Cuts a remark in brackets: "Discount (- for surcharge)" becomes "Discount". Without a
    // bracket find gives npos and the whole text stays; the loop below then turns "Limit   $" into
    // "Limit".
    label = label.substr(0, label.find(" ("));
    while (!label.empty() && (label.back() == ' ' || label.back() == '$')) label.pop_back();
    return label;
}

}  // namespace

TfDebtors::TfDebtors(QWidget* Owner) : TfZelChild(QStringLiteral("Debtors"), Owner) { Build(); }

TfDebtors::TfDebtors(InPanel, QWidget* Host, TSetupLinksUi Links)
    : TfZelChild(InPanel{}, QStringLiteral("Debtors"), Host), FLinks(std::move(Links)) {
    Build();
}

void TfDebtors::Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

bool TfDebtors::Touch() const {
    // Without PosGlobals the answer is no, whatever the link or the store says; the percent pad in
    // EditClicked depends on that.
    return PosGlobals && (FLinks.TouchScreen ? FLinks.TouchScreen() : (Store && Store->GetTouchScreen()));
}

bool TfDebtors::HasRight(int N) const {
    // A link that is set decides alone here, even when it says no. RequireRight differs: after a
    // no from the link it still goes on to the clerk's own check.
    if (FLinks.ManagerRight) return FLinks.ManagerRight(N);
    return Clerk && Clerk->HasRight(N);
}

bool TfDebtors::RequireRight(int N) {
    if (FLinks.ManagerRight && FLinks.ManagerRight(N)) return true;
    return Clerk && Clerk->RequireRights({static_cast<uint8_t>(N)});
}

void TfDebtors::Build() {
    // the width a sub-entry of the navigator has on a 1024 x 768 screen
    resize(640, 600);
    auto* title = new QLabel(QStringLiteral("Debtors"), this);
    title->setObjectName("lCaption");
    QFont big = title->font();
    big.setPixelSize(22);
    big.setBold(true);
    title->setFont(big);
    title->setGeometry(10, 6, 200, 30);

    // The record navigator, beside the caption.
    HalcyonNavigator1 = new QWidget(this);
    HalcyonNavigator1->setObjectName("HalcyonNavigator1");
    HalcyonNavigator1->setGeometry(164, 4, 470, 36);
    auto* nav = new QHBoxLayout(HalcyonNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(2);
    auto navButton = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, HalcyonNavigator1);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setFixedHeight(34);
        nav->addWidget(b);
        return b;
    };
    nbInsert = navButton("nbInsert", "+", "Add a debtor");
    nbFirst = navButton("nbFirst", "|<", "First");
    nbPrior = navButton("nbPrior", "<", "Previous");
    nbNext = navButton("nbNext", ">", "Next");
    nbLast = navButton("nbLast", ">|", "Last");
    nbFind = navButton("nbFind", "Find", "Search");
    nbDelete = navButton("nbDelete", "-", "Delete the debtor");
    connect(nbInsert, &QPushButton::clicked, this, [this] { Insert(); });
    connect(nbFirst, &QPushButton::clicked, this, [this] { Move(0); });
    connect(nbPrior, &QPushButton::clicked, this, [this] { Move(1); });
    connect(nbNext, &QPushButton::clicked, this, [this] { Move(2); });
    connect(nbLast, &QPushButton::clicked, this, [this] { Move(3); });
    connect(nbFind, &QPushButton::clicked, this, [this] { PC->setCurrentWidget(TS_Search); });
    connect(nbDelete, &QPushButton::clicked, this, [this] { Delete(); });

    PC = new QTabWidget(this);
    PC->setObjectName("PC");
    PC->setGeometry(6, 44, 628, 480);
    auto sheet = [this](const char* name, const char* caption) { return AddSheet(PC, name, caption); };
    TS_Browse = sheet("TS_Browse", "Browse");
    TS_Edit = sheet("TS_Edit", "Edit");
    TS_Search = sheet("TS_Search", "Search");
    TS_Settings = sheet("TS_Settings", "Settings");
    tabMyob = sheet("tabMyob", "MYOB");
    tsOutstanding = sheet("tsOutstanding", "Transactions");
    ColourTabSheets(PC);
    // The pages are filled after all sheets exist, because each builder puts its controls on its
    // sheet.
    BuildBrowse();
    BuildEdit();
    BuildSearch();
    BuildSettings();
    BuildMyob();
    BuildTransactions();
    // Connected last: adding the first tab already changes the current page, and PageChanged uses
    // controls the builders above have to make first.
    connect(PC, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

    ClosePanel = new QWidget(this);
    ClosePanel->setObjectName("ClosePanel");
    ClosePanel->setGeometry(0, 530, 640, 70);
    auto closeButton = [this](const char* name, const QString& text, int x) {
        auto* b = new QPushButton(text, ClosePanel);
        b->setObjectName(name);
        b->setGeometry(x, 10, 112, 44);
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        return b;
    };
    // Select stays where it was on the wider page
    CM_Select = closeButton("CM_Select", "&Select", 406);
    CM_Done = closeButton("CM_Done", "&Exit", 524);
    // Both post a pending edit first; one that cannot be written keeps the page open.
    auto finish = [this](bool Selected) {
        if (PostOrDrop()) emit Finished(Selected);
    };
    // finish is a local of Build, so each connection keeps its own copy; a reference would dangle
    // once Build returns.
    connect(CM_Select, &QPushButton::clicked, this, [finish] { finish(true); });
    connect(CM_Done, &QPushButton::clicked, this, [finish] { finish(false); });
}

void TfDebtors::BuildBrowse() {
    Grid = new QTableWidget(0, 3, TS_Browse);
    Grid->setObjectName("Grid");
    Grid->setHorizontalHeaderLabels({"Short Name", "Trade Name", "CNAME"});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid->setGeometry(6, 6, 610, 370);
    // Goes through the Select button, so a pending edit is posted before the choice is reported.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { CM_Select->click(); });
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int was, int) {
        // Moving between columns of one row is ignored; it would reload the boxes for nothing.
        if (row != was) RowChanged();
    });

    auto button = [this](const char* name, const QString& text, int x, int w) {
        auto* b = new QPushButton(text, TS_Browse);
        b->setObjectName(name);
        b->setGeometry(x, 388, w, 40);
        return b;
    };
    btnSortShortName = button("btnSortShortName", "Sorting: &Short Name", 6, 164);
    btnTnameSort = button("btnTnameSort", "Sorting: &Trade Name", 174, 164);
    connect(btnSortShortName, &QPushButton::clicked, this, [this] { SortBy(1); });
    connect(btnTnameSort, &QPushButton::clicked, this, [this] { SortBy(2); });
    auto* quick = new QLabel(QStringLiteral("&Quick Search"), TS_Browse);
    quick->setGeometry(346, 388, 100, 40);
    leQuickSearch = new QLineEdit(TS_Browse);
    leQuickSearch->setObjectName("leQuickSearch");
    leQuickSearch->setGeometry(446, 392, 170, 32);
    leQuickSearch->setMaxLength(40);
    // The filter brings up the on-screen keyboard when the box is pressed on a touch screen.
    leQuickSearch->installEventFilter(this);
    quick->setBuddy(leQuickSearch);
    connect(leQuickSearch, &QLineEdit::textChanged, this, &TfDebtors::QuickSearch);
}

void TfDebtors::BuildEdit() {
    auto* grid = new QGridLayout(TS_Edit);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    int row = -1, col = 0;
    for (const TEditField& f : kEditFields) {
        auto* e = new QLineEdit(TS_Edit);
        e->setObjectName(f.Field);
        e->installEventFilter(this);
        // Keyed by the DBF field name, which is how ShowRecord and PostEdit find the field that
        // belongs to a box.
        FieldEdits[f.Field] = e;
        SetBoxLabel(e, AnsiToQ(EditLabel(f.Field)));   // a continuation line is named as its refusals name it
        // textEdited comes from typing and not from setText, so filling the boxes in ShowRecord
        // does not mark the record as changed.
        connect(e, &QLineEdit::textEdited, this, [this] { FDirty = true; });
        if (*f.Label) {
            ++row;
            col = 0;
            grid->addWidget(new QLabel(QString::fromLatin1(f.Label), TS_Edit), row, 0);
            grid->addWidget(e, row, 1, 1, 1);
        } else {
            col = 1;
            grid->addWidget(e, row, 2, 1, 1);
        }
        (void)col;
    }
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Price Level"), TS_Edit), row, 0);
    PriceLevel = new QComboBox(TS_Edit);
    PriceLevel->setObjectName("PRICELVL");
    // The items run from 0 without a gap, so the index is the level itself and PostEdit can store
    // currentIndex().
    for (int i = 0; i <= 6; ++i) PriceLevel->addItem(QString::number(i));
    // activated, like clicked on the check box below, comes only from the operator, so showing a
    // record leaves FDirty alone.
    connect(PriceLevel, &QComboBox::activated, this, [this] { FDirty = true; });
    grid->addWidget(PriceLevel, row, 1);
    StopCredit = new QCheckBox(QStringLiteral("Stop Credit"), TS_Edit);
    StopCredit->setObjectName("STOPCREDIT");
    StopCredit->setStyleSheet("color: black;");
    connect(StopCredit, &QCheckBox::clicked, this, [this] { FDirty = true; });
    grid->addWidget(StopCredit, row, 2);
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Current Balance"), TS_Edit), row, 0);
    mmoCurBal = new QPlainTextEdit(TS_Edit);
    mmoCurBal->setObjectName("mmoCurBal");
    mmoCurBal->setReadOnly(true);
    mmoCurBal->setFixedHeight(30);
    grid->addWidget(mmoCurBal, row, 1);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);
    grid->setRowStretch(row + 1, 1);
}

// Reads the table once into FRows. The grid still shows the old rows afterwards, so Fill has to
// follow.
void TfDebtors::Load() {
    FRows.clear();
    FOpen = false;
    if (!DM) return;
    WithDebtors([&](TDMTable& t) {
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.Deleted()) continue;
            // The account is kept as the field gives it, untrimmed, because GoToAccount and the
            // check under the record lock compare it whole. The names are trimmed for sorting and
            // display.
            FRows.push_back({t.FieldByName("ACCOUNTNUM").AsString(), zeldata::TrimText(t.FieldByName("SHRTNAME").AsString()),
                             zeldata::TrimText(t.FieldByName("TNAME").AsString()),
                             zeldata::TrimText(t.FieldByName("CNAME").AsString()), t.RecNo()});
        }
        return 0;
    });
    // Set only after the whole table was read; a read that throws leaves it false and OpenPage
    // then hides the debtor pages.
    FOpen = true;
}

void TfDebtors::Fill() {
    // Remembered by record number because sorting moves the rows. When only the order changes, the
    // operator stays on the same debtor.
    const uint32_t keep = CurrentRecNo();
    auto key = [this](const TRow& r) { return Upper(FOrder == 2 ? r.Trade : r.Short); };
    // Case is ignored, and a stable sort keeps equal names in their former order: going from short
    // name to trade name, debtors with the same trade name stay sorted by short name.
    std::stable_sort(FRows.begin(), FRows.end(), [&](const TRow& a, const TRow& b) { return key(a) < key(b); });
    {
        // Refilling must not run RowChanged while the grid and FRows are out of step. The block
        // ends before SelectRecNo, whose signal is wanted.
        const QSignalBlocker quiet(Grid);
        Grid->setRowCount(static_cast<int>(FRows.size()));
        for (size_t i = 0; i < FRows.size(); ++i) {
            const TRow& r = FRows[i];
            const std::string cells[] = {r.Short, r.Trade, r.Contact};
            for (int c = 0; c < 3; ++c) Grid->setItem(static_cast<int>(i), c, new QTableWidgetItem(AnsiToQ(cells[c])));
        }
    }
    SelectRecNo(keep ? keep : (FRows.empty() ? 0 : FRows.front().RecNo));
}

uint32_t TfDebtors::CurrentRecNo() const {
    const int row = Grid->currentRow();
    // Qt gives -1 when no row is current. The answer 0 means no record, since DBF record numbers
    // start at 1.
    if (row < 0 || row >= static_cast<int>(FRows.size())) return 0;
    return FRows[static_cast<size_t>(row)].RecNo;
}

void TfDebtors::SelectRecNo(uint32_t RecNo) {
    // A record number not in the list falls back to the first row. An empty list changes nothing.
    int row = FRows.empty() ? -1 : 0;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].RecNo == RecNo) row = static_cast<int>(i);
    if (row < 0) return;
    // Setting the cell that is already current sends no signal, so RowChanged is called directly;
    // after a sort the same row may hold another record.
    if (row == Grid->currentRow()) {
        RowChanged();
        return;
    }
    Grid->setCurrentCell(row, 0);
    Grid->selectRow(row);
}

bool TfDebtors::GoToAccount(const std::string& Account) {
    for (const TRow& r : FRows)
        if (r.Account == Account) {
            SelectRecNo(r.RecNo);
            return true;
        }
    return false;
}

// Moving to another record posts what was changed on the one left; a change that cannot
// be written keeps that record current.
void TfDebtors::RowChanged() {
    if (FLoading) return;
    // A re-sort can end on the record being edited; reloading it would wipe what was typed.
    if (FDirty && FShownRec == CurrentRecNo()) return;   // the same record, still being edited
    if (FDirty && FShownRec) {
        try {
            PostEdit();
        } catch (const EAbort&) {
            // Going back to the refused record must neither post it again nor reload it, so the
            // RowChanged this sets off is silenced and the typed text stays in the boxes.
            FLoading = true;
            SelectRecNo(FShownRec);
            FLoading = false;
            return;
        }
    }
    // A save may have re-sorted the rows, but Fill kept the newly chosen record current, so this
    // shows the one the operator moved to.
    ShowRecord();
    if (tsOutstanding && PC->currentWidget() == tsOutstanding) LoadInvoices();
}

void TfDebtors::SortBy(int Order) {
    if (Order != 1 && Order != 2) return;
    FOrder = Order;
    Fill();
}

// Relies on FRows being sorted by the same upper-cased key. With ADAMS, BAKER and BROWN, "br"
// selects BROWN; "bl" also stops at BROWN but turns the box red, because BROWN does not begin with
// it.
void TfDebtors::QuickSearch(const QString& Text) {
    if (Text.isEmpty()) return;
    const std::string want = Upper(QToAnsi(Text));
    bool found = false;
    int row = -1;
    for (size_t i = 0; i < FRows.size(); ++i) {
        const std::string key = Upper(FOrder == 2 ? FRows[i].Trade : FRows[i].Short);
        if (key >= want) {
            row = static_cast<int>(i);
            found = key.compare(0, want.size(), want) == 0;
            break;
        }
    }
    // What was typed sorts after every key, as "z" would above: the last row is selected and the
    // box turns red.
    if (row < 0 && !FRows.empty()) row = static_cast<int>(FRows.size()) - 1;
    if (row >= 0) SelectRecNo(FRows[static_cast<size_t>(row)].RecNo);
    leQuickSearch->setStyleSheet(found ? QString() : QStringLiteral("background: red;"));
}

std::string TfDebtors::AccountOf(uint32_t Rec) const {
    for (const TRow& r : FRows)
        if (r.RecNo == Rec) return r.Account;
    // An empty account for a record that is not listed; UnderRecordLock then compares the record
    // against that.
    return {};
}

std::string TfDebtors::CurrentAccount() const {
    const int row = Grid->currentRow();
    if (row < 0 || row >= static_cast<int>(FRows.size())) return {};
    return FRows[static_cast<size_t>(row)].Account;
}

// The Edit page and the balance show the current record.
void TfDebtors::ShowRecord() {
    const uint32_t rec = CurrentRecNo();
    FLoading = true;
    // Unsaved typing is dropped here, so callers post it or get leave to drop it first.
    FDirty = false;
    FShownRec = rec;
    if (!rec || !DM) {
        for (auto& [name, e] : FieldEdits) e->clear();
        mmoCurBal->clear();
        FLoading = false;
        return;
    }
    try {
        WithDebtors([&](TDMTable& t) {
            t.GoTo(rec);
            for (auto& [name, e] : FieldEdits) {
                TDbfField& f = t.FieldByName(name);
                // A DBF date is stored in eight characters but shown with separators, so its box
                // takes ten. Other boxes take as many characters as the field is wide.
                e->setMaxLength(f.DataType() == 'D' ? 10 : f.Size());
                if (f.DataType() == 'D') e->setText(zeldata::TrimText(f.AsString()).empty() ? QString() : AnsiToQ(FormatShortDate(f.AsDateTime())));
                else if (f.DataType() == 'N') e->setText(AnsiToQ(f.AsCurrency().ToString(2)));
                else e->setText(AnsiToQ(zeldata::TrimText(f.AsString())));
            }
            const int level = static_cast<int>(t.FieldByName("PRICELVL").AsInteger());
            // A stored level outside 0 to 6 has no entry in the list and is shown as 0.
            PriceLevel->setCurrentIndex(level >= 0 && level <= 6 ? level : 0);
            StopCredit->setChecked(t.FieldByName("STOPCREDIT").AsBoolean());
            // what this terminal still has to send the server is the debtor's too
            const Currency balance = t.FieldByName("CURRENTBAL").AsCurrency() + t.FieldByName("DLOCBAL").AsCurrency() +
                                     DebtorOutboxAmount(t.FieldByName("ACCOUNTNUM").AsString());
            // The sum of three parts: 100.00 in CURRENTBAL, 20.00 in DLOCBAL and 5.00 still to be
            // sent show as 125.00.
            mmoCurBal->setPlainText(AnsiToQ(balance.ToString(2)));
            return 0;
        });
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The balance", "read"), "Error");
    }
    FLoading = false;
}

void TfDebtors::ShowBalance() { ShowRecord(); }

// Works in two passes: first every box is checked without writing, then all are stored under the
// record lock. It saves FShownRec and not the grid's current row, because RowChanged calls it when
// the grid has already moved on. Nothing changed means nothing to do; EAbort means the clerk has
// been told and the typing is still there.
void TfDebtors::PostEdit() {
    if (!FDirty || !DM) return;
    const uint32_t rec = FShownRec;
    if (!rec) return;
    // Every box against the field that stores it, all refusals told at once; nothing is
    // written while one stands and the page keeps what was typed.
    const std::string complaints = WithDebtors([&](TDMTable& t) {
        // This one only gathers the refusals; Store is not called on it, so the record stays
        // untouched.
        TCheckedWrite w(t);
        // in the page's order, as the clerk reads the boxes
        for (const TEditField& f : kEditFields) {
            const std::string name = f.Field;
            // The limit may not be negative and the short name may not be blank. DISC gets no such
            // flag, since a negative discount is a surcharge.
            const unsigned flags = name == "LIMIT" ? TCheckedWrite::kUnsigned
                                   : name == "SHRTNAME" ? TCheckedWrite::kRequired : 0u;
            SetTyped(w, name, EditLabel(name), FieldEdits[name]->text(), flags, true);
        }
        return w.Message();
    });
    if (!complaints.empty()) {
        // The refusals are about boxes on this page, so it is brought up before they are told.
        PC->setCurrentWidget(TS_Edit);
        Tell(complaints, "Sorry");
        throw EAbort();
    }
    WithDebtors([&](TDMTable& t) {
        // A write that fails is told and leaves the record and the page as they were.
        try {
            UnderRecordLock(t, rec, AccountOf(rec), [&] {
                t.Edit();
                TCheckedWrite w(t);
                // No flags this time: the first pass has already held the same texts to them.
                for (auto& [name, e] : FieldEdits) SetTyped(w, name, EditLabel(name), e->text(), 0, true);
                w.Store();
                t.FieldByName("PRICELVL").SetAsInteger(PriceLevel->currentIndex());   // a choice, not typed
                t.FieldByName("STOPCREDIT").SetAsBoolean(StopCredit->isChecked());
                t.Post();
            });
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            Tell(WriteFailure("The debtor", e), "Sorry");
            throw EAbort();
        }
        // The row takes its names from the stored record while the table still stands on it, so
        // the sort and the grid show what was saved.
        for (TRow& r : FRows)
            if (r.RecNo == rec) {
                r.Short = zeldata::TrimText(t.FieldByName("SHRTNAME").AsString());
                r.Trade = zeldata::TrimText(t.FieldByName("TNAME").AsString());
                r.Contact = zeldata::TrimText(t.FieldByName("CNAME").AsString());
            }
        return 0;
    });
    FDirty = false;
    // Fill selects the record again; silenced, this does not run ShowRecord in the middle of a
    // save. A caller that moves on shows the next record itself.
    FLoading = true;
    Fill();
    FLoading = false;
}

// A refused edit is told; the operator may leave it: the record shows as stored again.
bool TfDebtors::PostOrDrop() {
    try {
        PostEdit();
        return true;
    } catch (const EAbort&) {
    }
    // FDirty still stands after a refusal, because PostEdit clears it only once the record is
    // stored. When there is no way to ask, the page stays.
    if (!FDirty || !PosGlobals || !PosGlobals->MessageYesNo("Leave without saving?", "Sorry")) return false;
    FDirty = false;
    ShowRecord();
    return true;
}

bool TfDebtors::eventFilter(QObject* Watched, QEvent* Event) {
    // The two folder edits open their dialog on any screen; the others take the
    // on-screen keyboard on a touch screen.
    if (Event->type() == QEvent::MouseButtonPress)
        if (auto* e = qobject_cast<QLineEdit*>(Watched); e && (e == eDebtorsPath || e == eMyobPath || Touch())) {
            // Returning true swallows the press, so the box does not handle it as well.
            EditClicked(e);
            return true;
        }
    return TfZelChild::eventFilter(Watched, Event);
}

// Escape in the chooser is its Exit.
void TfDebtors::keyPressEvent(QKeyEvent* Event) {
    // Going through the Exit button posts a pending edit or asks about it first. Docked, the key
    // is left to the base class.
    if (!Embedded() && Event->key() == Qt::Key_Escape) {
        CM_Done->click();
        return;
    }
    TfZelChild::keyPressEvent(Event);
}

// Touch-screen entry: the on-screen keyboard fills the edit clicked.
void TfDebtors::EditClicked(QLineEdit* Edit) {
    // Read-only or disabled boxes take no entry, except the debtors path: read-only blocks typing
    // there but not the folder dialog.
    if ((Edit->isReadOnly() && Edit != eDebtorsPath) || !Edit->isEnabled()) return;
    const QString was = Edit->text();
    try {
        const std::string name = Edit->objectName().toStdString();
        if (name == "LIMIT" || Edit == ID_InvCount) {
            TouchNumberEntry(FLinks, Edit);
        } else if (name == "DISC") {
            Currency now;
            if (!Currency::TryParse(zeldata::TrimText(QToAnsi(Edit->text())), now)) now = Currency();   // not stored: the pad's start
            if (PosGlobals->OnKeyBoardPercent) {
                const Currency v = PosGlobals->OnKeyBoardPercent(now, true, "Enter Percent");
                ShowWhole(Edit, AnsiToQ(PadAnswerText(v, 2, v.ToString(2))));   // a third decimal: the save refuses it
            }
        } else if (Edit == eDebtorsPath) {
            ChooseDebtorsPath();
            return;
        } else if (Edit == eMyobPath) {
            std::string folder = QToAnsi(Edit->text());   // not stored: the folder dialog's start
            if (DebtorsLinks.BrowseFolder && DebtorsLinks.BrowseFolder(this, folder)) {
                // 25 characters limit what is typed, not a folder chosen in the dialog.
                Edit->setMaxLength(std::max(25, int(folder.size())));
                Edit->setText(AnsiToQ(folder));
            }
        } else {
            TouchTextEntry(FLinks, Edit);
        }
    } catch (const EAbort&) {
        return;
    }
    // A pad or dialog left without a change ends here, so it does not mark the record as edited.
    if (Edit->text() == was) return;
    if (FieldEdits.count(Edit->objectName().toStdString())) FDirty = true;
    // setText sends neither of these signals, so they are sent by hand and the handlers act as if
    // the text had been typed.
    emit Edit->textEdited(Edit->text());
    emit Edit->editingFinished();
}

// The Edit page, or Browse for a clerk who may not edit.
void TfDebtors::ShowEditPage() {
    PC->setCurrentWidget(PC->isTabVisible(PC->indexOf(TS_Edit)) ? TS_Edit : TS_Browse);
}

void TfDebtors::PageChanged() {
    QWidget* page = PC->currentWidget();
    // On the other pages the record buttons are disabled, so the debtor cannot be changed from
    // there.
    HalcyonNavigator1->setEnabled(page == TS_Browse || page == TS_Edit || page == tsOutstanding);
    if (page == TS_Search) ID_FAcc->setFocus();
    if (page == tsOutstanding) LoadInvoices();
    else {
        // Leaving the Transactions page empties both grids together with FInvoices, and coming
        // back loads them again for the debtor then current.
        InvGrid->setRowCount(0);
        LineGrid->setRowCount(0);
        FInvoices.clear();
    }
}

// Where is 0 for first, 1 for previous and 2 for next; any other value goes to the last. A refused
// edit stops the move.
void TfDebtors::Move(int Where) {
    if (FRows.empty()) return;
    try {
        PostEdit();
    } catch (const EAbort&) {
        return;
    }
    const int last = static_cast<int>(FRows.size()) - 1;
    // Read after PostEdit, because saving can re-sort: a debtor renamed from ADAMS to YOUNG has
    // moved, and Next goes on from the new place. With no current row, -1, both steps land on row
    // 0.
    int row = Grid->currentRow();
    row = Where == 0 ? 0 : Where == 1 ? std::max(0, row - 1) : Where == 2 ? std::min(last, row + 1) : last;
    SelectRecNo(FRows[static_cast<size_t>(row)].RecNo);
}

void TfDebtors::Insert() {
    if (!FOpen || !Clerk || !PosGlobals) return;
    try {
        // The pending edit goes first; a refusal ends the insert before anything is asked.
        PostEdit();
        if (!RequireRight(kRightCreateAccount)) {
            Tell("You are not allowed to add a new customer. Contact your manager", "Sorry");
            return;
        }
        // held to both fields it fills (below), a refusal said and asked again at what was typed
        TFieldRule rule = TextRuleOf(&DM->tDebtorsLocal, "ACCOUNTNUM", 16);
        // The narrower field sets the limit: widths of 10 and 8 would allow 8 characters.
        rule.Def.Width = std::min(rule.Def.Width, TextRuleOf(&DM->tDebtorsLocal, "SHRTNAME", 16).Def.Width);
        const std::optional<std::string> typed = AskTextUntilTaken(
            "A/C Number", rule, "",
            [&rule](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, "Enter Unique A/C Number", true); },
            [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
        if (!typed) return;
        const std::string key = NewDebtorKey(*typed);
        // An answer that leaves no key adds nothing and says nothing.
        if (key.empty()) return;
        // The number is the account and the first short name: it must fit both.
        const std::string complaint = WithDebtors([&](TDMTable& t) {
            std::string c = FieldComplaint("A/C Number", FieldRuleOf(t, "ACCOUNTNUM"), key);
            return c.empty() ? FieldComplaint("Short Name", FieldRuleOf(t, "SHRTNAME"), key) : c;
        });
        if (!complaint.empty()) {
            Tell(complaint, "Sorry");
            return;
        }
        // A number already in use does not make a second record: the debtor that has it is
        // selected and opened instead.
        const uint32_t existing = WithDebtors([&](TDMTable& t) { return FindDebtorAccount(t, key); });
        if (existing) {
            SelectRecNo(existing);
            ShowEditPage();
            return;
        }
        // Names and values belong together by position, so whatever is added to one list needs its
        // partner in the other.
        std::vector<std::string> names = {"ACCOUNTNUM", "SHRTNAME", "SINCE"};
        std::vector<TFieldValue> values = {StoredDebtorAccount(key), key, TClock::Now()};
        if (Touch()) {
            const std::string level = zeldata::TrimText(PosGlobals->KeyBoardClerkNumber("1", false, "Enter price level"));
            // Exactly one digit from 1 to 6 is taken. "7", "12" or an empty answer is told, and
            // the debtor is still added, without a price level.
            if (level.size() == 1 && level[0] >= '1' && level[0] <= '6') {
                names.push_back("PRICELVL");
                values.emplace_back(level);
            } else {
                Tell("Incorrect value. Price level must be from 1 to 6.", "Sorry");
            }
        }
        DM->AppendRecord(DM->tDebtorsLocal, names, values);   // checked above
        Load();
        Fill();
        // Looks for the account in the form it was stored in, since Load keeps the field as it is.
        GoToAccount(StoredDebtorAccount(key));
        ShowEditPage();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The debtor", "added"), "Sorry");
    }
}

void TfDebtors::Delete() {
    const uint32_t rec = CurrentRecNo();
    if (!rec || !Clerk || !PosGlobals) return;
    try {
        if (!RequireRight(kRightEditDebtor)) {
            Tell("You are not allowed to delete a customer. Contact your manager", "Sorry");
            return;
        }
        const std::string name = FRows[static_cast<size_t>(Grid->currentRow())].Short;
        if (!PosGlobals->MessageYesNo("Delete debtor " + name + "?", "Confirm")) return;
        WithDebtors([&](TDMTable& t) {
            // The account goes along with the record number, so a record that holds another debtor
            // by now is not deleted.
            UnderRecordLock(t, rec, AccountOf(rec), [&] { t.Delete(); });
            return 0;
        });
        // It also has to come before Fill, whose selection would otherwise try to post the edit of
        // the record just deleted.
        FDirty = false;   // only once deleted: a refused delete keeps what was typed
        // After the delete the same index holds the next debtor. If the last of five rows, index
        // 4, was deleted, four rows remain and min(4, 3) selects the new last one.
        const int row = Grid->currentRow();
        Load();
        Fill();
        if (!FRows.empty()) SelectRecNo(FRows[static_cast<size_t>(std::min<int>(row, int(FRows.size()) - 1))].RecNo);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The debtor", "deleted"), "Sorry");
    }
}

void TfDebtors::OpenPage() {
    if (Embedded()) {
        ClosePanel->hide();
        // Docked there is nothing to select or exit, so the page gives up the height of the hidden
        // panel.
        resize(width(), height() - ClosePanel->height());
    }
    try {
        Load();
    } catch (const std::exception& e) {
        // A failed read becomes a closed state and not an error here: the page still opens, with
        // the debtor pages hidden, and the message comes at the end.
        FRows.clear();
        FOpen = false;
    }
    for (QWidget* w : {TS_Browse, TS_Edit, TS_Search, tsOutstanding}) PC->setTabVisible(PC->indexOf(w), FOpen);
    // Has to follow the loop, which shows the Edit tab with the others; this then takes it away
    // from a clerk without the right.
    PC->setTabVisible(PC->indexOf(TS_Edit), FOpen && HasRight(kRightEditDebtor));
    SortBy(1);
    ShowSettings(true);
    TfZelChild::OpenPage();
    if (!FOpen) {
        PC->setCurrentWidget(TS_Settings);
        HalcyonNavigator1->setEnabled(false);
        Tell("POS cant find debtors", "Error");
    } else {
        PC->setCurrentWidget(TS_Browse);
        // When Browse is already the current page, setting it sends no signal, so the navigator
        // and the transaction grids are brought into line by hand.
        PageChanged();
    }
}

void TfDebtors::ClosePage() {
    // A refused edit (told) keeps the page up with what was typed.
    try {
        PostEdit();
    } catch (const EAbort&) {
        // Told already; docked, the page stays with what was typed.
        if (Embedded()) throw;
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The debtor", "saved"), "Sorry");
        // Told already, so the caller gets the same EAbort as for a refused edit and the docked
        // page stays.
        if (Embedded()) throw EAbort();
    }
    TfZelChild::ClosePage();
}

// Shows the page until a debtor is chosen or the operator exits. The page lives on the stack for
// the whole call, so its rows and FRefund last through all rounds.
void TfDebtors::PickDebtor(bool CloseAfter) {
    (void)CloseAfter;   // the rows are read once; DEBTORS is never left open by the chooser
    if (!Debtors) return;
    TfDebtors page(QApplication::activeWindow());
    page.OpenPage();
    // Comes after OpenPage, which switches the settings on.
    page.ShowSettings(false);
    page.SortBy(2);
    // The Edit page is opened only if a debtor is loaded, is found in the list and the clerk may
    // see that page; otherwise Browse stays.
    if (!zeldata::TrimText(Debtors->AccountNum).empty() && page.GoToAccount(Debtors->AccountNum) &&
        page.PC->isTabVisible(page.PC->indexOf(page.TS_Edit)))
        page.PC->setCurrentWidget(page.TS_Edit);
    page.setWindowModality(Qt::ApplicationModal);
    for (;;) {
        bool selected = false;
        // Each round has its own loop, and the connection ends with it, so an answer is handled
        // once. selected is declared before the loop because the handler writes to it.
        QEventLoop loop;
        connect(&page, &TfDebtors::Finished, &loop, [&](bool s) {
            selected = s;
            loop.quit();
        });
        // Goes back to trade name order in each round, whatever order the operator chose in the
        // last one.
        page.SortBy(2);
        page.show();
        loop.exec();
        page.hide();
        // Exit keeps the loaded debtor unless the clerk agrees to clear it.
        if (!selected) {
            if (!zeldata::TrimText(Debtors->AccountNum).empty() && PosGlobals &&
                PosGlobals->MessageYesNo("Clear current debtor?", "POS"))
                Debtors->SelectAccount("");
            return;
        }
        // Select pressed on the Search page does not choose anyone; the page is simply shown
        // again.
        if (page.PC->currentWidget() == page.TS_Search) continue;
        const std::string account = page.CurrentAccount();
        if (!zeldata::TrimText(account).empty()) Debtors->SelectAccount(account);
        // A transaction marked for refund ends the chooser at once. It is handed on after
        // SelectAccount, so the debtor is already chosen when the refund starts.
        if (!page.FRefund.empty()) {
            if (DebtorsLinks.RefundTransaction) DebtorsLinks.RefundTransaction(page.FRefund);
            return;
        }
        // Ends only when a debtor is really loaded; if the selection gave none, the page comes up
        // again.
        if (!zeldata::TrimText(Debtors->AccountNum).empty()) return;
    }
}
