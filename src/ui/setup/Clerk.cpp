/*
 * Edits clerks and clerk groups on a two-tab page, with dialogs for adding a clerk and enrolling a
 * finger. Clerks are the rows with CATEG "5" in the store's TRSUM table, which also holds their
 * sales totals; groups are rows of CLERKGRP. Each operation opens the table anew, finds the row,
 * writes it under a lock after checking that it is still the row on screen, and then shows it
 * again from disk. FRecNos pairs grid rows with record numbers, and FShownRights remembers the
 * rights last shown. FLoading keeps program changes to the check lists from being saved. Groups
 * must be loaded before the grid, which shows their names.
 */
#include "ui/setup/Clerk.h"

#include <array>
#include <tuple>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/clerks/ZelFingerReader.h"
#include "bpl/sale/ZelKep.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/data/ZelFieldCheck.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/setup/RecordHolds.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"

namespace {
// Without PosGlobals the message is dropped silently, so callers need no check of their own before
// telling the operator something.
void Tell(const std::string& Text, const char* Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The position is the meaning: entry i names character i of a group's OPTIONS string. Inserting or
// reordering a name would give stored groups different rights; "Allow Discounts", at index 2, is
// the third character.
const char* const kOptionRightNames[30] = {
    "Training Mode", "Allow Price Change", "Allow Discounts", "Allow Split Tender", "Allow Cash Paid Out",
    "Compulsory Tender", "Allow Account override", "Allow Create Account", "Allow Modify Sale",
    "Allow Item Delete Before Suspend", "Allow Item Delete After Suspend", "Allow Cancel Sale",
    "Allow Exit Sale Screen", "Allow Refund Mode", "Manager", "Allow Open Drawer", "Allow Debtor Editing",
    "Allow Price Level change", "Allow Debtor Sale", "Allow Debtor Payments", "Allow Eftpos Settlement",
    "Ingenico Control Panel", "Allow Dollar Discount", "Allow Giveaway", "Create F/S", "Edit F/S", "Edit F/S Points",
    "Stock Transfer", "Don't Sign Off", "Edit F/S Dollars"};
// Positions match the characters of REPORTS in the same way. LoadReportNames can replace the texts
// at indexes 1 to 6, but a replaced text still stands for the same character.
const char* const kReportRightNames[19] = {
    "End of Shift Report", "End of Day Report", "End of Week Report", "End of Month Report", "End of Year Report",
    "Custom Report 5", "Date to Date Report", "Best/Worst Report", "Paid Out Report", "Print Journal", "PLU List",
    "Outstanding Laybys", "Time in Attendance", "Clerk Report", "Reorder Report", "Sales by Tender",
    "Unused Vouchers", "Countdown Report", "Stock Valuation"};
// The cell gets the same four dots for each stored code, so the grid tells that a code exists but
// not how long it is.
const char* const kMask = "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F";   // four dots

// Values come back trimmed, so they compare equal whatever padding the table holds. Code that
// needs the leading spaces of NUMBR reads the field directly instead.
std::string Field(TDbfTable& t, const char* Name) { return TrimText(t.FieldByName(Name).AsString()); }

// A clerk's row as the grid showed it: another terminal may have deleted the clerk since,
// so the row is checked under its lock before anything is written.
void PostClerk(TDbfTable& t, const std::string& Number, const std::function<void()>& Fill) {
    PostRecord(t, false, [&] {
        // Number must come from the grid or another earlier reading, not from the row as it is
        // now: comparing the row with itself would never notice that the record has come to hold
        // another clerk.
        records::EnsureRecordHolds(t, t.RecNo(), {{"CATEG", "5"}, {"NUMBR", Number}});
        Fill();
    });
}

// Right-aligns a number in five characters, the form in which NUMBR is compared and appended: "7"
// becomes four spaces and "7". Five characters or more come back trimmed but otherwise unchanged.
std::string PadNumber(const std::string& Number) {
    std::string n = TrimText(Number);
    while (n.size() < 5) n.insert(n.begin(), ' ');
    return n;
}

QListWidget* CheckList(QWidget* Parent, const char* Name) {
    auto* l = new QListWidget(Parent);
    l->setObjectName(Name);
    return l;
}

void FillCheckList(QListWidget* List, const QStringList& Items) {
    List->clear();
    for (const auto& i : Items) {
        auto* it = new QListWidgetItem(i, List);
        // The flags leave out selection and editing, so an entry can be ticked but neither
        // highlighted nor renamed.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

// Turns the ticks into the stored form, one character per entry in list order: ticked, unticked,
// ticked gives "101". ShowListText is the reverse.
std::string ListText(const QListWidget* List) {
    std::string s;
    for (int i = 0; i < List->count(); ++i) s += List->item(i)->checkState() == Qt::Checked ? '1' : '0';
    return s;
}

// Entries past the end of the text are shown unticked, and characters past the end of the list are
// ignored. "10" on three entries ticks the first only.
void ShowListText(QListWidget* List, const std::string& Text) {
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(i < int(Text.size()) && Text[size_t(i)] == '1' ? Qt::Checked : Qt::Unchecked);
}

// The terminal's on-screen keyboard; the "clerks" job has none and asks in a plain box
// (the code hidden as it is typed). Cancel or Exit raises the silent abort.
std::string AskText(const std::string& Now, int Len, const char* Title, bool Password) {
    // The two hooks are tested separately, so a program that has set only one of them gets the
    // plain box for the other kind of text.
    if (Password && PosGlobals && PosGlobals->OnKeyBoardPassword) return PosGlobals->OnKeyBoardPassword(Now, Len, Title);
    if (!Password && PosGlobals && PosGlobals->OnKeyBoardText) return PosGlobals->OnKeyBoardText(Now, Len, Title, true);
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(Title);
    box.setLabelText(Title);
    box.setTextEchoMode(Password ? QLineEdit::Password : QLineEdit::Normal);
    box.setTextValue(AnsiToQ(Now));
    if (auto* edit = box.findChild<QLineEdit*>()) edit->setMaxLength(Len);
    for (;;) {
        // Cancel leaves by exception and not by an empty string, so a caller can tell "cleared the
        // text" from "changed nothing".
        if (box.exec() != QDialog::Accepted) throw EAbort();
        // asked again with the reason: a character no table holds is never taken as "?"
        const TTypedText typed = TypedText(box.textValue(), Title);
        if (typed.Ok()) return typed.Text.substr(0, size_t(Len));
        // The loop keeps the same box, so what was typed stays in it and only the label changes to
        // the reason.
        box.setLabelText(AnsiToQ("Sorry: " + typed.Complaint));
    }
}

// CLERKGRP of the data folder, opened for one use.
void OpenGroups(TDbfTable& t) {
    t.SetDatabaseName(PosGlobals ? PosGlobals->DataPath() : std::string());
    t.SetTableName("CLERKGRP.DBF");
    t.Open();
}
} // namespace

// Opens the TRSUM table of this store, with store "100" when there are no settings. Index files
// that are not in the folder are passed over, so the table opens without them. The caller owns the
// table object and gets it open but not placed on any particular clerk.
void OpenClerkTotals(TDbfTable& t) {
    const std::string folder = PosGlobals ? PosGlobals->DataPath() : std::string();
    const std::string store = Ini ? Ini->GetStoreNumber() : std::string("100");
    t.SetDatabaseName(folder);
    t.SetTableName("TRSUM" + store + ".DBF");
    t.SetTranslateASCII(true);
    t.Open();
    std::string found;
    // The number index first: the append under lock seeks on it.
    for (const std::string& tag : {"TRNUM" + store + ".NTX", "TRNAM" + store + ".NTX"})
        if (FindFileNoCase(folder, tag, found)) NtxOpenIndex(t, tag);
    // Index 0 is the number order only if that file was there to be opened first. With just the
    // name index present, 0 would mean the name order, so the file is looked for again.
    if (FindFileNoCase(folder, "TRNUM" + store + ".NTX", found)) t.SetActiveIndex(0);
}

// Splits a log-on code over the fields P9 and P5: the first 16 characters and the next 16. A
// 20-character code gives 16 and 4, a code of up to 16 leaves the second part empty, and anything
// past 32 is dropped.
std::pair<std::string, std::string> SplitClerkCode(const std::string& Code) {
    const std::string c = Code.substr(0, 32);
    return {c.substr(0, 16), c.size() > 16 ? c.substr(16) : std::string()};
}

// Tells whether a clerk's row still carries figures, which decides if DeleteClerk may remove it.
// The names are built from prefix and period, such as QYES or GSTMTD, followed by WEEK1 to WEEK5.
// Each field is tested by itself rather than summed, so a sale of 50 and a refund of -50 cannot
// cancel out. Fields the table lacks count as zero.
bool RowHasTotals(TDbfTable& t) {
    for (const char* prefix : {"Q", "D", "GST", "DISCD", "SALEQ", "TIP"})
        for (const char* period : {"YES", "WTD", "MTD", "YTD"}) {
            TDbfField* f = t.FindField(std::string(prefix) + period);
            if (f && f->AsCurrency() != Currency()) return true;
        }
    for (int w = 1; w <= 5; ++w)
        if (TDbfField* f = t.FindField("WEEK" + std::to_string(w)); f && f->AsCurrency() != Currency()) return true;
    return false;
}

// ------------------------------------------------------------------ TfClerks

TfClerks::TfClerks() : TfZelChild(QStringLiteral("Clerk Setup")) { Build(); }

TfClerks::TfClerks(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, QStringLiteral("Clerk Setup"), Host), Links(std::move(L)) {
    Build();
}

// Builds both tabs and connects their signals, but reads no table; OpenPage does that. The rights
// lists are filled before their itemChanged signals are connected, so building the page cannot
// trigger a save.
void TfClerks::Build() {
    setObjectName("fClerks");
    resize(662, 560);
    auto* box = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName("PageControl1");
    box->addWidget(Pages);
    // --- Clerks
    auto* clerks = new QWidget;
    clerks->setObjectName("tsClerk");
    Pages->addTab(clerks, "Clerks");
    auto* cv = new QVBoxLayout(clerks);
    cv->addWidget(new QLabel("Select clerk to edit", clerks));
    DBGrid1 = new QTableWidget(0, cCount, clerks);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({"Number", "Name", "Group", "Active", "Righthanded", "Password", "Drawer", "Payroll"});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    // Every column inside the page, Payroll too: the name takes what the others leave.
    const int widths[cCount] = {58, 0, 80, 50, 102, 70, 58, 64};
    // A width of 0 marks the name column, which is stretched below instead of being given a size.
    for (int c = 0; c < cCount; ++c)
        if (widths[c]) DBGrid1->setColumnWidth(c, widths[c]);
    DBGrid1->horizontalHeader()->setSectionResizeMode(cName, QHeaderView::Stretch);
    DBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cv->addWidget(DBGrid1, 1);
    lLoggedOn = new QLabel("Logged on:", clerks);
    lLoggedOn->setObjectName("lLoggedOn");
    cv->addWidget(lLoggedOn);
    auto* buttons = new QHBoxLayout;
    CM_SelNew = new QPushButton("&New", clerks);
    CM_SelNew->setObjectName("CM_SelNew");
    CM_SelKill = new QPushButton("&Delete", clerks);
    CM_SelKill->setObjectName("CM_SelKill");
    btnFingerPrints = new QPushButton("Finger Print Enrollment", clerks);
    btnFingerPrints->setObjectName("btnFingerPrints");
    btnFingerPrints->hide();
    lKep = new QLabel("KEP ON", clerks);
    lKep->setObjectName("lKep");
    QFont bold = lKep->font();
    bold.setBold(true);
    lKep->setFont(bold);
    lKep->hide();
    buttons->addWidget(CM_SelNew);
    buttons->addWidget(CM_SelKill);
    buttons->addWidget(btnFingerPrints);
    buttons->addStretch(1);
    buttons->addWidget(lKep);
    cv->addLayout(buttons);
    connect(btnFingerPrints, &QPushButton::clicked, this, [this] { EnrolFinger(DBGrid1->currentRow()); });
    connect(CM_SelNew, &QPushButton::clicked, this, [this] { NewClerk(); });
    connect(CM_SelKill, &QPushButton::clicked, this, [this] { DeleteClerk(DBGrid1->currentRow()); });
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) { CellClick(r, c); });
    // Emptying the grid also changes the current cell, with row -1. The label then loses its
    // terminal instead of keeping that of the clerk shown before.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int r) {
        const QTableWidgetItem* it = r >= 0 ? DBGrid1->item(r, cNumber) : nullptr;
        lLoggedOn->setText("Logged on: " + (it ? it->data(Qt::UserRole).toString() : QString()));
    });
    // --- Groups
    auto* groups = new QWidget;
    groups->setObjectName("tsGroups");
    Pages->addTab(groups, "Groups");
    auto* gl = new QGridLayout(groups);
    lbGroups = CheckList(groups, "DBGrid2");
    gl->addWidget(new QLabel("Groups", groups), 0, 0);
    gl->addWidget(lbGroups, 1, 0);
    chlOptions = CheckList(groups, "chlOptions");
    chlReports = CheckList(groups, "chlReports");
    chlDiscounts = CheckList(groups, "chlDiscounts");
    gl->addWidget(new QLabel("Clerk Options", groups), 0, 1);
    gl->addWidget(chlOptions, 1, 1);
    gl->addWidget(new QLabel("Clerk Reports", groups), 0, 2);
    gl->addWidget(chlReports, 1, 2);
    gl->addWidget(new QLabel("Discounts", groups), 0, 3);
    gl->addWidget(chlDiscounts, 1, 3);
    // The rights' long names get the room; group names and discount keys are short.
    const int stretch[4] = {2, 4, 3, 2};
    for (int c = 0; c < 4; ++c) gl->setColumnStretch(c, stretch[c]);
    QStringList options;
    for (const char* o : kOptionRightNames) options << o;
    FillCheckList(chlOptions, options);
    QStringList reports;
    for (const char* r : kReportRightNames) reports << r;
    FillCheckList(chlReports, reports);
    FillCheckList(chlDiscounts, {});
    connect(lbGroups, &QListWidget::currentRowChanged, this, [this](int r) { ShowGroup(r); });
    for (QListWidget* l : {chlOptions, chlReports, chlDiscounts})
        connect(l, &QListWidget::itemChanged, this, [this] {
            // Qt sends itemChanged for ticks and texts set by the program as well as for clicks.
            // Without this test, showing a group would write it straight back to the table.
            if (!FLoading) SaveGroup();
        });
}

// Puts the report definitions' own names on the rights list. It handles its own failures, so an
// unreadable REPORTS table costs only the names and the rest of the page still loads.
void TfClerks::LoadReportNames() {
    // Entries 2-7 take the names of the first six report definitions.
    try {
        TDbfTable t;
        t.SetDatabaseName(PosGlobals ? PosGlobals->DataPath() : std::string());
        std::string found;
        if (!FindFileNoCase(t.DatabaseName(), "REPORTS.DBF", found)) return;
        t.SetTableName("REPORTS.DBF");
        t.Open();
        // Starts at index 1 because the first entry keeps its fixed name. The first definition
        // replaces "End of Day Report" and the sixth, at index 6, "Date to Date Report". With
        // fewer definitions the remaining entries keep their fixed names.
        int i = 1;
        for (t.First(); !t.Eof() && i <= 6; t.Next(), ++i)
            chlReports->item(i)->setText(AnsiToQ(Field(t, "RNAME")));
        t.Close();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The report names", "read"), "POS");
    }
}

// Rebuilds the list with ten entries, key n standing for character n-1 of DISCOUNTS, so key 3 is
// the third character. A key without a name still gets an entry, "Discount 3", because leaving it
// out would shift the keys after it. The new entries are unticked, so a group has to be shown
// afterwards.
void TfClerks::LoadDiscountNames() {
    QStringList names;
    for (int n = 1; n <= 10; ++n) {
        std::string name = DiscountKeys ? TrimText(DiscountKeys->Items(n).Name()) : std::string();
        names << (name.empty() ? QString("Discount %1").arg(n) : AnsiToQ(name));
    }
    FillCheckList(chlDiscounts, names);
}

// Reads the groups again in table order, so that row i of the list is FGroups[i]. Failures are
// left to the caller.
void TfClerks::LoadGroups() {
    FGroups.clear();
    TDbfTable t;
    OpenGroups(t);
    for (t.First(); !t.Eof(); t.Next()) FGroups.push_back({Field(t, "NUMBER"), Field(t, "NAME")});
    t.Close();
    // Clearing the list moves its current row, which would call ShowGroup halfway through the
    // reload.
    const QSignalBlocker quiet(lbGroups);
    lbGroups->clear();
    for (const auto& g : FGroups) lbGroups->addItem(AnsiToQ(g.Name));
    // No group counts as shown until ShowGroup runs, and until then SaveGroup returns without
    // writing.
    FGroupRow = -1;
}

// Loads everything the page shows. Report and discount names come first because they set up the
// check lists, then groups, then the grid, which needs the group names. The first group is
// selected only after the loading, and that selection is what fills the rights lists.
void TfClerks::OpenPage() {
    FLoading = true;
    try {
        LoadReportNames();
        LoadDiscountNames();
        // The drawers the print server knows, the default first.
        FDrawers = {QString()};
        if (PosGlobals && !PosGlobals->CommandLineMode)
            if (TPosPrinter* p = PosGlobals->GetPosPrinter()) {
                std::vector<std::string> list;
                p->GetPrinterList(&list, true);
                // Only the part of a list entry before the separator character is kept. An entry
                // without it is taken whole, since the search then gives the string's largest
                // length.
                for (const auto& e : list) FDrawers << AnsiToQ(e.substr(0, e.find('\xA6')));
            }
        LoadGroups();
        LoadGrid();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The clerks", "read"), "POS");
    }
    FLoading = false;
    if (lbGroups->count()) lbGroups->setCurrentRow(0);
    // Enrolment replaces the outside program of old terminals; the "clerks" job has no reader.
    const bool commandLine = PosGlobals && PosGlobals->CommandLineMode;
    btnFingerPrints->setVisible(!commandLine && Ini && Ini->ReadIntSetting(148) == 2);
    ListenForBands();
    TfZelChild::OpenPage();
}

void TfClerks::ClosePage() {
    // The reader is shared by the program, so it is told to stop only if this page was the one
    // listening.
    if (FListening) PosKep().Listen(nullptr);
    FListening = false;
    lKep->hide();
    TfZelChild::ClosePage();
}

// The page can be destroyed without having been closed, and the reader must not keep a callback
// that belongs to it.
TfClerks::~TfClerks() {
    if (FListening) PosKep().Listen(nullptr);
}

// Starts the band reader and keeps it going: each read handles one band and then calls this method
// again. While a band is handled no further one can come in, so the question in BandRead is not
// interrupted by a second read.
void TfClerks::ListenForBands() {
    // The reader's callback and the queued answer can both outlive the page. The guarded pointer
    // turns null when the page is destroyed, and it is also tested after BandRead's caller has
    // been queued.
    QPointer<TfClerks> self(this);
    // A read stops the reader; the answer is handled (and the reader restarted) once the
    // reader's own data event has returned.
    PosKep().Listen([self](const std::string& Code) {
        QTimer::singleShot(0, self, [self, Code] {
            if (!self) return;
            self->FListening = false;
            self->BandRead(Code);
            self->ListenForBands();
        });
    });
    // The reader is asked whether it really started, so "KEP ON" shows only while bands can be
    // read.
    FListening = PosKep().Listening();
    lKep->setVisible(FListening);
}

// Makes the band's code the password of the clerk selected in the grid, once the operator agrees.
// With no clerk selected the band is ignored.
void TfClerks::BandRead(const std::string& Code) {
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= int(FRecNos.size()) || !PosGlobals) return;
    try {
        TDbfTable t;
        OpenClerkTotals(t);
        t.GoTo(FRecNos[size_t(row)]);
        if (PosGlobals->MessageYesNo("Use this wristband to sign on " + Field(t, "DESCRIP") + "?", "Confirm"))
            SetClerkCode(t, ShownNumber(row), Code);
        t.Close();
    } catch (const std::exception& e) {
        Tell(WriteFailure("The clerk", e), "POS");
    }
    // The reload empties the grid and with it the selection. The row is chosen again so that the
    // next band still goes to the same clerk.
    LoadGrid();
    DBGrid1->setCurrentCell(row, cNumber);
}

std::string TfClerks::ShownNumber(int Row) const {
    const QTableWidgetItem* cell = DBGrid1->item(Row, cNumber);
    return cell ? TrimText(QToAnsi(cell->text())) : std::string();   // not typed: the grid's own text
}

// Gives the clerk t stands on a new code and returns true only when it was written. An unchanged
// code, one in use and one the fields refuse all return false, the last two with a message. Both
// CellClick and BandRead come through here, so typed codes and bands obey the same rules.
bool TfClerks::SetClerkCode(TDbfTable& t, const std::string& Number, const std::string& Code) {
    const auto [p9, p5] = SplitClerkCode(Code);
    // This test has to come before the search: the search covers the clerk's own row too and would
    // report an unchanged code as already used.
    if (TrimText(p9) == Field(t, "P9") && TrimText(p5) == Field(t, "P5")) return false;
    // The search uses a second table object so that t stays on the clerk's record for the write
    // below.
    TDbfTable all;
    OpenClerkTotals(all);
    bool used = false;
    // Both halves must match for a code to count as taken, so codes that share their first 16
    // characters but differ later are distinct here. Inactive clerks are searched too, and their
    // codes stay reserved.
    for (all.First(); !all.Eof() && !used; all.Next())
        used = Field(all, "CATEG") == "5" && Field(all, "P9") == TrimText(p9) && Field(all, "P5") == TrimText(p5);
    all.Close();
    if (used) {
        Tell("This password is already used", "POS");
        return false;
    }
    TCheckedWrite w(t);
    w.Set("P9", "Password", p9).Set("P5", "Password", p5);
    // Both halves are checked before either is stored, so a refused second half cannot leave half
    // of a new code in the row.
    if (!w.Ok()) {
        Tell(w.Complaints().front(), "Sorry");
        return false;
    }
    PostClerk(t, Number, [&] { w.Store(); });
    return true;
}

// The name of the row's fingerprint template, which the log-on signs on with: the code,
// or the number without one.
static std::string FingerCode(TDbfTable& t) {
    TDbfField& p9 = t.FieldByName("P9");
    // P9 is padded to its full width before P5 is added, because spaces at the end of the first
    // half belong to the middle of the code. With a P9 of 16 characters, "abc" followed by 13
    // spaces and "xy" stays 18 characters long instead of shrinking to "abcxy".
    const std::string code = TrimText(PadRight(p9.AsString(), p9.Size()) + t.FieldByName("P5").AsString());
    return code.empty() ? Field(t, "NUMBR") : code;
}

// Reads the clerk's name and code and closes the table before the dialog opens, so the table is
// not kept open while the operator works at the reader. The dialog is shown only if the reader
// started; otherwise Start has already told the operator.
void TfClerks::EnrolFinger(int Row) {
    if (Row < 0 || Row >= int(FRecNos.size())) {
        Tell("Select the clerk whose finger is to be enrolled", "POS");
        return;
    }
    std::string name, code;
    try {
        TDbfTable t;
        OpenClerkTotals(t);
        t.GoTo(FRecNos[size_t(Row)]);
        code = FingerCode(t);
        name = Field(t, "DESCRIP");
        t.Close();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The clerk", "read"), "POS");
        return;
    }
    TfEnrolFinger dlg(name, code, this);
    if (dlg.Start()) dlg.exec();
}

// Fills the grid from the table and FRecNos with it: entry r is the record behind row r, and every
// click relies on that. The two are therefore filled in the same pass, and a skipped record gets
// neither.
void TfClerks::LoadGrid() {
    // OpenPage calls this with the flag already set, so the earlier value is put back rather than
    // a plain false.
    const bool was = FLoading;
    FLoading = true;
    DBGrid1->setRowCount(0);
    FRecNos.clear();
    TDbfTable t;
    OpenClerkTotals(t);
    for (t.First(); !t.Eof(); t.Next()) {
        // The number is compared untrimmed, with its three leading spaces, so only a NUMBR of
        // exactly that form is left out.
        if (Field(t, "CATEG") != "5" || t.FieldByName("NUMBR").AsString() == "   00") continue;
        const int r = DBGrid1->rowCount();
        DBGrid1->insertRow(r);
        FRecNos.push_back(t.RecNo());
        const std::string group = Field(t, "P1");
        // The group's number stands in until a name is found, so a clerk whose group no longer
        // exists still shows which one was stored.
        QString groupName = AnsiToQ(group);
        for (const auto& g : FGroups)
            if (g.Number == group) groupName = AnsiToQ(g.Name);
        const std::string drawer = Field(t, "P4");
        const bool coded = !Field(t, "P9").empty() || !Field(t, "P5").empty();
        const QString cells[cCount] = {AnsiToQ(Field(t, "NUMBR")),
                                       AnsiToQ(Field(t, "DESCRIP")),
                                       groupName,
                                       t.FieldByName("ACTIVE").AsBoolean() ? "Yes" : "No",
                                       t.FieldByName("P8").AsBoolean() ? "Yes" : "No",
                                       coded ? QString::fromUtf8(kMask) : QString(),
                                       drawer.empty() ? QString("Default") : AnsiToQ(drawer),
                                       AnsiToQ(Field(t, "P6"))};
        for (int c = 0; c < cCount; ++c) DBGrid1->setItem(r, c, new QTableWidgetItem(cells[c]));
        // P10 has no column of its own. It travels with the number cell and is read by the "Logged
        // on" label when the row is selected.
        DBGrid1->item(r, cNumber)->setData(Qt::UserRole, AnsiToQ(Field(t, "P10")));
    }
    t.Close();
    FLoading = was;
}

// Treats a click as an edit of that column: yes/no cells flip, group and drawer step to the next
// choice, and name, payroll and password ask for text. Whatever the outcome, the grid is loaded
// again at the end, so it shows what is stored and not what was asked for.
void TfClerks::CellClick(int Row, int Col) {
    if (Row < 0 || Row >= int(FRecNos.size()) || !PosGlobals) return;
    try {
        TDbfTable t;
        OpenClerkTotals(t);
        t.GoTo(FRecNos[size_t(Row)]);
        const std::string number = ShownNumber(Row);
        switch (Col) {
        case cActive:
        case cRight: {
            // The click asks for the opposite of what the cell shows, written under the lock: a
            // change another terminal made first is kept, not turned back.
            const char* f = Col == cActive ? "ACTIVE" : "P8";
            const QTableWidgetItem* cell = DBGrid1->item(Row, Col);
            // Example: the cell shows "Yes" and another terminal has just stored No. The click
            // writes No, whereas flipping the stored value would have switched it back to Yes.
            const bool shown = cell ? cell->text() == "Yes" : t.FieldByName(f).AsBoolean();
            PostClerk(t, number, [&] { t.FieldByName(f).SetAsBoolean(!shown); });
            break;
        }
        case cName:
        case cPayroll: {
            const char* f = Col == cName ? "DESCRIP" : "P6";
            const std::string was = Field(t, f);
            AskUntilWritten(
                "The clerk", was,
                [&](const std::string& Start) {
                    // The prompt takes at most 30 characters for a name and 16 for a payroll
                    // number, or fewer where the table's field is narrower.
                    return AskText(Start, std::min(Col == cName ? 30 : 16, FieldPromptWidth(t, f)), "Enter String", false);
                },
                [&](const std::string& Text) {
                    // An answer equal to the old text ends here without a lock or a write.
                    if (Text == was) return;
                    TFieldRule rule = FieldRuleOf(t, f);
                    rule.Required = Col == cName;   // as a new clerk's
                    if (const std::string c = FieldComplaint(Col == cName ? "Name" : "Payroll", rule, Text); !c.empty()) {
                        Tell(c, "Sorry");
                        return;
                    }
                    PostClerk(t, number, [&] {
                        TCheckedWrite(t).Set(f, Col == cName ? "Name" : "Payroll", Text, Col == cName ? TCheckedWrite::kRequired : 0).Store();
                    });
                },
                [](const std::string& Said) { Tell(Said, "POS"); });
            break;
        }
        case cGroup: {
            // The groups in turn: the next group's number.
            if (FGroups.empty()) break;
            PostClerk(t, number, [&] {
                // The stored group is read under the lock, so the step starts from what the row
                // holds now. The remainder wraps round: with three groups, index 2 leads to 3 % 3
                // = 0, the first.
                const std::string g = Field(t, "P1");
                size_t i = 0;
                while (i < FGroups.size() && FGroups[i].Number != g) ++i;
                t.FieldByName("P1").SetAsString(FGroups[(i + 1) % FGroups.size()].Number);
            });
            break;
        }
        case cDrawer: {
            PostClerk(t, number, [&] {
                const QString d = AnsiToQ(Field(t, "P4"));
                // A drawer that is no longer listed has index -1, so the next one is entry 0, the
                // default. From the last entry the remainder leads back to the default as well.
                const QString next = FDrawers.isEmpty() ? QString() : FDrawers[(FDrawers.indexOf(d) + 1) % FDrawers.size()];
                t.FieldByName("P4").SetAsString(QToAnsi(next));   // not typed: a listed drawer
            });
            break;
        }
        case cPassword: {
            // The masked prompt, empty: the stored code is never shown. The band reader
            // rests meanwhile, so a band cannot answer behind the prompt.
            if (FListening) PosKep().Listen(nullptr);
            FListening = false;
            lKep->hide();
            std::string code;
            // Cancelling the prompt raises an exception. The reader has to be started again on
            // that way out too, or bands would stay dead until the page is next opened.
            try {
                code = AskText("", 32, "Enter Clerk ID", true);
            } catch (...) {
                ListenForBands();
                throw;
            }
            ListenForBands();
            // An empty or blank answer leaves the stored code alone, so a password cannot be
            // cleared from here.
            if (!TrimText(code).empty()) SetClerkCode(t, number, code);
            break;
        }
        default: break;
        }
        t.Close();
    } catch (const EAbort&) {
        // the prompt's Exit
    } catch (const std::exception& e) {
        Tell(WriteFailure("The clerk", e), "POS");
    }
    LoadGrid();
    // The reload dropped the current cell; choosing it again lets repeated clicks and the band
    // reader go on with the same clerk.
    DBGrid1->setCurrentCell(Row, Col);
}

void TfClerks::NewClerk() {
    TfNewClerk dlg(FGroups, this);
    if (dlg.exec() == QDialog::Accepted) LoadGrid();
}

// Deletes a clerk only when the row holds no totals; otherwise it offers to make the clerk
// inactive, which keeps the figures. The fingerprint template goes with a deleted row.
void TfClerks::DeleteClerk(int Row) {
    if (Row < 0 || Row >= int(FRecNos.size()) || !PosGlobals) return;
    try {
        TDbfTable t;
        OpenClerkTotals(t);
        t.GoTo(FRecNos[size_t(Row)]);
        const std::string number = ShownNumber(Row);
        const std::string name = Field(t, "DESCRIP");
        // Deleting the row would drop its totals from the X and Z reports.
        if (RowHasTotals(t)) {
            if (PosGlobals->MessageYesNo(name + " has sales totals for this period and cannot be deleted.\n"
                                                "Make the clerk inactive instead?",
                                         "Confirm"))
                PostClerk(t, number, [&] { t.FieldByName("ACTIVE").SetAsBoolean(false); });
        } else if (PosGlobals->MessageYesNo("Delete " + name + "?", "Confirm")) {
            // Deleting does not go through PostClerk, so the same protection is built here by
            // hand: lock, read the row again, check that it is still this clerk, and only then
            // delete. Checking before the lock would leave time for another terminal to change the
            // row.
            if (!t.RLock(t.RecNo(), 10, 100)) throw EPosError("The clerk's row is in use on another terminal");
            t.Refresh();
            records::EnsureRecordHolds(t, t.RecNo(), {{"CATEG", "5"}, {"NUMBR", number}});
            // The template's name comes from the row's code or number, so it has to be read while
            // the row still exists.
            const std::string code = FingerCode(t);
            t.Delete();
            // the finger of a clerk who is gone must not sign anybody on
            std::string failure;
            // The removal is noted before the local file is tried, so a failure on this terminal
            // does not keep the others from hearing of it.
            NoteFingerRemoved(PosGlobals->DataPath(), code);   // and on every other terminal
            // The row is already deleted by now, so a template that cannot be removed is logged
            // and told but does not undo the deletion.
            if (!RemoveFingerTemplate(FingerPrintFolder(TerminalDir()), code, failure)) {
                PosGlobals->BugTrack(failure + " (" + name + ")");
                Tell(failure, "POS");
            }
        }
        t.Close();
    } catch (const std::exception& e) {
        Tell(WriteFailure("The clerk", e), "POS");
    }
    LoadGrid();
}

namespace {
// The order OPTIONS, REPORTS, DISCOUNTS is shared with the lists arrays in ShowRights and
// SaveGroup and with the array PaddedRights returns. Changing one means changing all of them.
const char* const kRightFields[3] = {"OPTIONS", "REPORTS", "DISCOUNTS"};

// The group's rights as the check lists show them: older set-up wrote shorter strings.
std::array<std::string, 3> PaddedRights(TDbfTable& t) {
    std::string r = Field(t, "REPORTS"), d = Field(t, "DISCOUNTS");
    // Missing characters are filled with '1', so a right the group's string never mentioned counts
    // as granted. A REPORTS of "101" becomes "101" followed by sixteen '1's. Strings that are
    // already longer are not cut.
    r.resize(std::max<size_t>(r.size(), 19), '1');
    d.resize(std::max<size_t>(d.size(), 10), '1');
    return {PadClerkOptions(Field(t, "OPTIONS")), r, d};
}
} // namespace

// Shows the three strings and remembers them as the state that SaveGroup compares the ticks with.
// Both must happen together: a remembered string that differs from the ticks would make untouched
// rights look changed.
void TfClerks::ShowRights(const std::array<std::string, 3>& Rights) {
    const bool was = FLoading;
    FLoading = true;
    QListWidget* lists[3] = {chlOptions, chlReports, chlDiscounts};
    for (int i = 0; i < 3; ++i) {
        FShownRights[i] = Rights[size_t(i)];
        ShowListText(lists[i], Rights[size_t(i)]);
    }
    FLoading = was;
}

// Finds the group by its number, shows its rights and, where a stored string was too short, writes
// the padded form back. Selecting a group can therefore write to the table. Row -1, sent when
// nothing is selected, is ignored.
void TfClerks::ShowGroup(int Row) {
    if (Row < 0 || Row >= int(FGroups.size())) return;
    FGroupRow = Row;
    // Cleared first so that the record of the group shown before cannot be taken for this one's.
    FGroupRec = 0;
    try {
        TDbfTable t;
        OpenGroups(t);
        const std::string number = FGroups[size_t(Row)].Number;
        for (t.First(); !t.Eof(); t.Next()) {
            if (Field(t, "NUMBER") != number) continue;
            FGroupRec = t.RecNo();
            std::array<std::string, 3> rights = PaddedRights(t);
            bool padded = false;
            // Compares the padded strings with the stored ones, so a group whose three strings are
            // already complete is shown without a lock or a write.
            for (int i = 0; i < 3; ++i) padded = padded || rights[size_t(i)] != Field(t, kRightFields[i]);
            // Kept padded from now on: the row as it is under its lock.
            if (padded)
                PostRecord(t, false, [&] {
                    records::EnsureRecordHolds(t, FGroupRec, "NUMBER", number);
                    // Padded again from the row as read under the lock; the strings computed above
                    // may be out of date by now, and writing them could undo another terminal's
                    // change.
                    rights = PaddedRights(t);
                    for (int i = 0; i < 3; ++i) t.FieldByName(kRightFields[i]).SetAsString(rights[size_t(i)]);
                });
            ShowRights(rights);
            break;
        }
        t.Close();
    } catch (const std::exception& e) {
        Tell(WriteFailure("The clerk group", e), "POS");
    }
}

// Runs after each tick the operator changes, so there is no separate save step. It merges the
// changes into the stored row instead of writing the lists over it.
void TfClerks::SaveGroup() {
    if (FGroupRow < 0 || FGroupRow >= int(FGroups.size())) return;
    // Taken as a copy because the recovery below reloads FGroups and still needs the number
    // afterwards.
    const std::string number = FGroups[size_t(FGroupRow)].Number;
    QListWidget* lists[3] = {chlOptions, chlReports, chlDiscounts};
    try {
        TDbfTable t;
        OpenGroups(t);
        // Known by its number: a pack at another terminal moves the group to another record.
        // Not found, the record shown is refused below under its lock.
        for (t.First(); !t.Eof(); t.Next())
            if (Field(t, "NUMBER") == number) {
                FGroupRec = t.RecNo();
                break;
            }
        t.GoTo(FGroupRec);
        std::array<std::string, 3> rights;
        // Only the rights changed here since the group was shown go into the row as it is
        // now: a right another terminal changed meanwhile is kept.
        PostRecord(t, false, [&] {
            records::EnsureRecordHolds(t, FGroupRec, "NUMBER", number);
            rights = PaddedRights(t);
            for (int i = 0; i < 3; ++i) {
                const std::string shown = ListText(lists[i]);
                std::string& stored = rights[size_t(i)];
                // The loop below writes by list position, so the stored string must be at least as
                // long as the list.
                if (stored.size() < shown.size()) stored.resize(shown.size(), '0');
                // Example: "110" was shown, the operator unticks the second right, and another
                // terminal has meanwhile stored "111". The list now reads "100"; only position 1
                // differs from what was shown, so the row becomes "101" and the other terminal's
                // third right survives.
                for (size_t c = 0; c < shown.size(); ++c)
                    if (c >= FShownRights[i].size() || shown[c] != FShownRights[i][c]) stored[c] = shown[c];
                t.FieldByName(kRightFields[i]).SetAsString(stored);
            }
        });
        t.Close();
        // Shows the merged result, which brings in rights changed elsewhere and makes it the base
        // for the next tick.
        ShowRights(rights);
    } catch (const std::exception& e) {
        Tell(WriteFailure("The clerk group", e), "POS");
        // The lists show the group as stored again; a group deleted elsewhere leaves the list.
        try {
            LoadGroups();
            size_t row = 0;
            while (row < FGroups.size() && FGroups[row].Number != number) ++row;
            // LoadGroups left no current row, so selecting one calls ShowGroup and reads the
            // stored rights again. If the group is gone, the first one is shown.
            if (!FGroups.empty()) lbGroups->setCurrentRow(int(row < FGroups.size() ? row : 0));
        } catch (const std::exception& again) {
            Tell(FailureText(again, "The clerk groups", "read"), "POS");
        }
    }
}

// ------------------------------------------------------------------ TfEnrolFinger

TfEnrolFinger::TfEnrolFinger(const std::string& Name, const std::string& Code, QWidget* Parent)
    : QDialog(Parent), FCode(Code) {
    setObjectName("fEnrolFinger");
    setWindowTitle("Finger Print Enrollment");
    auto* box = new QVBoxLayout(this);
    auto* who = new QLabel("Enrolling " + AnsiToQ(Name), this);
    QFont f = who->font();
    f.setPointSize(16);
    f.setBold(true);
    who->setFont(f);
    who->setAlignment(Qt::AlignCenter);
    box->addWidget(who);
    lStatus = new QLabel("Place the finger on the reader", this);
    lStatus->setObjectName("lStatus");
    lStatus->setAlignment(Qt::AlignCenter);
    lStatus->setWordWrap(true);
    box->addWidget(lStatus, 1);
    auto* row = new QHBoxLayout;
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setMinimumHeight(40);
    row->addStretch(1);
    row->addWidget(btnCancel);
    box->addLayout(row);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 220);
}

// The reader's callbacks hold a plain pointer to this dialog, so capture is stopped before the
// dialog goes. This also covers Cancel, which merely closes it.
TfEnrolFinger::~TfEnrolFinger() {
    if (FReader) FReader->StopCapture();
}

// Gets a reader and starts the enrolment; the dialog should be run only when this returns true. No
// factory, no reader and a failed start all end in the same message, and the reader's own error
// text, if there is one, goes to the log. Progress and the final result then arrive through the
// two callbacks.
bool TfEnrolFinger::Start() {
    std::string error;
    if (FingerReaderFactory()) FReader = FingerReaderFactory()();
    const bool started = FReader && FReader->StartEnrol(
        [this](int Done, int Of, const std::string& Retry) {
            // An empty Retry means the touch counted, for example "Touch 2 of 4 taken". Otherwise
            // the reader's reason is shown and the operator tries again.
            lStatus->setText(Retry.empty() ? QString("Touch %1 of %2 taken: place the finger again").arg(Done).arg(Of)
                                           : "Place the finger again: " + QString::fromStdString(Retry));
        },
        [this](const std::string& Template, const std::string& Error) { Done(Template, Error); }, error);
    if (!started) {
        if (PosGlobals && !error.empty()) PosGlobals->BugTrack("Fingerprint reader: " + error);
        Tell("Could not initialise FingerPrint subsystem", "Sorry");
    }
    return started;
}

// Ends the enrolment. The template is saved only if the reader reported no error, and a failed
// save is treated like a failed reading: the reason is told and the dialog is rejected.
void TfEnrolFinger::Done(const std::string& Template, const std::string& Error) {
    std::string failure = Error;
    if (failure.empty()) FSaved = SaveFingerTemplate(FingerPrintFolder(TerminalDir()), FCode, Template, failure);
    if (FSaved) {
        // Accepted before the message, so the enrolment window is already hidden when the operator
        // reads it.
        accept();
        Tell("The fingerprint is saved", "POS");
        return;
    }
    Tell("The fingerprint was not saved: " + failure, "Sorry");
    reject();
}

// ------------------------------------------------------------------ TfNewClerk

TfNewClerk::TfNewClerk(const std::vector<TClerkGroupEntry>& Groups, QWidget* Parent) : QDialog(Parent), FGroups(Groups) {
    setObjectName("fNewClerk");
    setWindowTitle("Add new clerk");
    auto* f = new QFormLayout(this);
    eName = new QLineEdit(this);
    eName->setObjectName("eName");
    eName->setMaxLength(30);
    eNumber = new QLineEdit(this);
    eNumber->setObjectName("eNumber");
    eNumber->setMaxLength(5);
    ePassword = new QLineEdit(this);
    ePassword->setObjectName("ePassword");
    ePassword->setMaxLength(32);
    ePassword->setEchoMode(QLineEdit::Password);
    cbGroup = new QComboBox(this);
    cbGroup->setObjectName("cbGroup");
    // Each entry carries its group number as data; the save stores that number, while the operator
    // sees just the name.
    for (const auto& g : FGroups) cbGroup->addItem(AnsiToQ(g.Name), AnsiToQ(g.Number));
    // No group is chosen beforehand. The operator has to pick one, as btnSaveClick refuses an
    // index below 0, so a new clerk never gets a group's rights by accident.
    cbGroup->setCurrentIndex(-1);
    f->addRow("Name", eName);
    f->addRow("Number", eNumber);
    f->addRow("Password", ePassword);
    f->addRow("Group", cbGroup);
    auto* row = new QHBoxLayout;
    btnSave = new QPushButton("Save", this);
    btnSave->setObjectName("btnSave");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    row->addStretch(1);
    row->addWidget(btnSave);
    row->addWidget(cancel);
    f->addRow(row);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 200);
}

// Checks the boxes in stages: characters the tables cannot hold, then missing entries, then the
// limits of each field, then duplicates. Each refusal returns with the dialog still open and its
// entries kept; it is accepted only after the clerk is stored. A password is not required.
void TfNewClerk::btnSaveClick() {
    std::vector<std::string> refused;
    const std::string name = TrimText(TypedText(eName->text(), "Name", refused));
    const std::string number = TrimText(TypedText(eNumber->text(), "Number", refused));
    // Unlike name and number, the password is not trimmed, as spaces can be part of a code.
    const std::string code = TypedText(ePassword->text(), "Password", refused);
    if (!refused.empty()) {
        Tell(RefusalText(refused), "Sorry");
        return;
    }
    if (name.empty() || number.empty() || cbGroup->currentIndex() < 0) {
        Tell("Please fill all compulsory fields", "POS");
        return;
    }
    const std::string padded = PadNumber(number);
    // Plain names, not a structured binding: the save below captures them.
    const std::pair<std::string, std::string> split = SplitClerkCode(code);
    const std::string& p9 = split.first;
    const std::string& p5 = split.second;
    try {
        TDbfTable t;
        OpenClerkTotals(t);
        // Every box against its field, all refusals at once, before the clerk is added.
        std::string refused;
        // P9 and P5 share the label "Password", so both halves can give the same complaint. A text
        // that is already in the list is not added twice.
        for (const auto& [field, label, value] : {std::tuple<const char*, const char*, std::string>{"DESCRIP", "Name", name},
                                                  {"NUMBR", "Number", padded}, {"P9", "Password", p9}, {"P5", "Password", p5}})
            if (const std::string c = FieldComplaint(label, FieldRuleOf(t, field), value);
                !c.empty() && refused.find(c) == std::string::npos)
                refused += (refused.empty() ? "" : "\r\n") + c;
        if (!refused.empty()) {
            t.Close();
            Tell(refused, "Sorry");
            return;
        }
        bool used = false;
        for (t.First(); !t.Eof() && !used; t.Next()) {
            if (Field(t, "CATEG") != "5") continue;
            // The number is compared in its padded form, as the table holds it. An empty password
            // is left out of the comparison, or it would match every clerk who has none.
            used = t.FieldByName("NUMBR").AsString() == padded || (!TrimText(code).empty() && Field(t, "P9") == TrimText(p9));
        }
        bool created = false;
        uint32_t rec = 0;
        // Appended under the table's append lock: two terminals never add the same clerk.
        if (!used) rec = TCalc::FindOrAppendTotal(t, "5", padded, name, created);
        // Covers both ways a number can be taken: found by the search above, in which case nothing
        // was appended, or found by the append itself because another terminal added it in
        // between. Either way the existing row is left untouched.
        if (!created) {
            t.Close();
            Tell("This number or password are already being used", "POS");
            return;
        }
        t.GoTo(rec);
        // The append gave the row just its category, number and name, so the code, group, active
        // mark and store follow in a second write to the record it returned.
        PostRecord(t, false, [&] {
            t.FieldByName("P9").SetAsString(p9);   // checked above
            t.FieldByName("P5").SetAsString(p5);   // checked above
            t.FieldByName("P1").SetAsString(QToAnsi(cbGroup->currentData().toString()));
            t.FieldByName("ACTIVE").SetAsBoolean(true);
            // The store number is written only where the table has such a field and the settings
            // are loaded.
            if (TDbfField* s = t.FindField("STORE"); s && Ini) s->SetAsString(Ini->GetStoreNumber());
        });
        t.Close();
    } catch (const std::exception& e) {
        Tell(WriteFailure("The clerk", e), "POS");
        return;
    }
    accept();
}
