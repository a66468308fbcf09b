/*
 * Shows the six report records of the reports table and a set of general report settings on three
 * tabs. FCurrent is the record in hand, FRecord its values as last read, and FEditing tells that
 * the Details controls hold unsaved changes. MoveTo posts such changes, reads the next record and
 * shows it, while the print output and email choices are written at once. The general settings are
 * rows of Binder: they are loaded into FShown on opening and the changed ones are saved on
 * closing, after a pending record edit has been checked and posted.
 */
#include "ui/setup/ReportsEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "ui/controls/TabColours.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "bpl/data/ZelFieldCheck.h"

namespace {
void Tell(const std::string& Text, const char* Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The position of a letter is its entry in cbReportPrn: P is "POS Printer" at 0, N is "None" at 3,
// and S and A are "Screen" and "Ask" at 4 and 5. The letters and the entries added in ShowRecord
// must keep the same order.
const char kPrnLetters[] = "PCDNSA";
// In the order of the cbEmail entries: "+" is Automatic, "-" is Not at all and "?" is Ask. The
// index of the choice picks the sign to store.
const char* const kEmailSigns[3] = {"+", "-", "?"};
// In the order of the DB_Period entries, so index 2, "Month", is stored as "M".
const char* const kPeriods = "DWMY";
// The record number of the date-to-date report, counted from 1. It is also the last record, and so
// the upper limit for moving and for the rows of the grid.
constexpr int kDateToDate = 6;

// The section rows of the Details grid: caption, then the fields of "Include In Reports",
// "Skip Zero Amounts", "Ratio of Sales", "Always Clear" and "Print PLU Numbers".
const char* const kSections[9][6] = {
    {"Deparment Sales :", "DPTSALES", "DPT_0", "DPT_R", "DPT_C", nullptr},
    {"Group Sales :", "GROUPS", "GROUP_0", "GROUP_R", "GROUP_C", nullptr},
    {"Sales by Offer :", "OFFERS", "OFFER_0", "OFFER_R", "OFFER_C", nullptr},
    {"Sales Summary :", "SALES_SUM", "SALES_0", "SALES_R", "SALES_C", nullptr},
    {"Transaction Summary :", "TRANS_SUM", "TRANS_0", "TRANS_R", "TRANS_C", nullptr},
    {"Sales by Time :", "TIMESALES", "TIME_0", "TIME_R", "TIME_C", nullptr},
    {"Sales by Clerk :", "CLERKSALES", "CLERK_0", "CLERK_R", "CLERK_C", nullptr},
    {"Debtor Sales :", "DEBTSALES", "DEBT_0", "DEBT_R", "DEBT_C", nullptr},
    {"PLU Sales :", "PLUSALES", "PLU_0", "PLU_R", "PLU_C", "PLU_N"},
};

// A logical field as the page reads it: "T", "True" (and "Y") checked.
bool FlagOn(TDbfTable& T, const char* Field) {
    const QString v = AnsiToQ(TrimText(T.FieldByName(Field).RawText())).toUpper();
    return v == "T" || v == "TRUE" || v == "Y";
}

// Off when the settings are not there, which gives a Z report the shorter list of print outputs.
bool DevMode() { return LIni && LIni->ReadBoolSetting(sidDevMode); }
} // namespace

// An index outside 0 to 5, such as the -1 of a combo box with no choice, gives empty text.
std::string TfReports::PrnLetter(int Index) {
    return Index >= 0 && Index < 6 ? std::string(1, kPrnLetters[Index]) : std::string();
}

// Takes small letters as well, so "d" gives 2. Empty text, longer text and an unknown letter give
// -1, which shows as no choice.
int TfReports::PrnIndex(const std::string& Letter) {
    if (Letter.size() != 1) return -1;
    for (int i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>(Letter[0])) == kPrnLetters[i]) return i;
    return -1;
}

TfReports::TfReports(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, QStringLiteral("Report Editor"), Host), Links(std::move(L)) {
    PC = SetupPageTabs(this, "fReports", "PC");
    auto sheet = [this](const char* name, const char* caption) { return AddSheet(PC, name, caption); };
    QWidget* reports = sheet("TabSheet1", "Reports");
    QWidget* details = sheet("TS_Reports", "Details");
    QWidget* eod = sheet("TS_Settings", "End of day");
    auto check = [](QWidget* parent, const char* name, const QString& label) {
        auto* c = new QCheckBox(label, parent);
        c->setObjectName(name);
        return c;
    };

    // --- Reports
    {
        auto* v = new QVBoxLayout(reports);
        auto* g = new QGroupBox(" Reports Print Output ", reports);
        auto* gl = new QGridLayout(g);
        DBGrid1 = new QTableWidget(6, 3, g);
        DBGrid1->setObjectName("DBGrid1");
        DBGrid1->setHorizontalHeaderLabels({"Report name", "Print output", "Email"});
        DBGrid1->verticalHeader()->hide();
        DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
        DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
        DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        DBGrid1->setFixedHeight(DBGrid1->horizontalHeader()->sizeHint().height() +
                                6 * DBGrid1->verticalHeader()->defaultSectionSize() + 4);
        gl->addWidget(DBGrid1, 0, 0, 1, 2);
        gl->addWidget(new QLabel("Print output for the selected report"), 1, 0);
        cbReportPrn = new QComboBox(g);
        cbReportPrn->setObjectName("cbReportPrn");
        gl->addWidget(cbReportPrn, 1, 1);
        gl->addWidget(new QLabel("Email for the selected report"), 2, 0);
        cbEmail = new QComboBox(g);
        cbEmail->setObjectName("cbEmail");
        cbEmail->addItems({"Automatic", "Not at all", "Ask when report is taken"});
        gl->addWidget(cbEmail, 2, 1);
        v->addWidget(g);
        auto* ratio = new QGroupBox(" Ratio column in PLU sales ", reports);
        ratio->setObjectName("rgPluRatio");
        auto* rl = new QHBoxLayout(ratio);
        for (const char* s : {"Print ratio", "Print margin", "Print markup", "Print on hand"})
            rl->addWidget(new QRadioButton(s, ratio));
        v->addWidget(ratio);
        v->addWidget(check(reports, "chZeroSkipShift", "Zero skip Shift report totals"));
        v->addWidget(check(reports, "chTimedSales", "Sales by time show No of sales"));
        v->addWidget(check(reports, "chOpenSales", "Print open sales on the end of day "));
        v->addStretch(1);
        // ShowRecord moves the current cell itself, and without the FLoading test that would call
        // MoveTo again from inside it. Grid rows count from 0 and records from 1, so row 2 asks
        // for record 3.
        connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
            if (!FLoading && row >= 0) MoveTo(row + 1);
        });
        connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { PC->setCurrentIndex(1); });
        // This signal also comes when code fills the list or sets the choice. The FLoading test
        // keeps ShowRecord from writing to the table a value it is just putting on the screen.
        connect(cbReportPrn, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (!FLoading) PostAtOnce("PRN", PrnLetter(i));
        });
        connect(cbEmail, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (!FLoading) PostAtOnce("EMAIL", i >= 0 && i < 3 ? kEmailSigns[i] : "");
        });
    }

    // --- Details
    {
        auto* v = new QVBoxLayout(details);
        auto* top = new QGridLayout;
        top->addWidget(new QLabel("Report Name :"), 0, 0);
        DBEdit1 = new QLineEdit(details);
        DBEdit1->setObjectName("DBEdit1");
        DBEdit1->setMaxLength(16);
        top->addWidget(DBEdit1, 0, 1);
        auto* type = new QGroupBox("Report Type", details);
        auto* tl = new QGridLayout(type);
        DB_XorZ = new QComboBox(type);
        DB_XorZ->setObjectName("DB_XorZ");
        DB_XorZ->addItems({"X", "Z"});
        DB_Period = new QComboBox(type);
        DB_Period->setObjectName("DB_Period");
        DB_Period->addItems({"Day", "Week", "Month", "Year"});
        auto* xzLabel = new QLabel("Report Type", type);
        xzLabel->setObjectName("lbXorZ");
        auto* periodLabel = new QLabel("Report Period", type);
        periodLabel->setObjectName("lbPeriod");
        tl->addWidget(xzLabel, 0, 0);
        tl->addWidget(DB_XorZ, 0, 1);
        tl->addWidget(periodLabel, 0, 2);
        tl->addWidget(DB_Period, 0, 3);
        D2DPanel = new QLabel("Date to Date Report", type);
        D2DPanel->setObjectName("D2DPanel");
        tl->addWidget(D2DPanel, 1, 0, 1, 4);
        top->addWidget(type, 1, 0, 1, 2);
        v->addLayout(top);

        auto* grid = new QGridLayout;
        grid->setVerticalSpacing(2);
        const char* heads[5] = {"Include In Reports", "Skip Zero Amounts", "Ratio of Sales", "Always Clear",
                                "Print PLU Numbers"};
        for (int c = 0; c < 5; ++c) {
            auto* h = new QLabel(heads[c], details);
            h->setAlignment(Qt::AlignCenter);
            grid->addWidget(h, 0, c + 1);
        }
        for (int r = 0; r < 9; ++r) {
            grid->addWidget(new QLabel(kSections[r][0], details), r + 1, 0);
            for (int c = 1; c < 6; ++c)
                if (kSections[r][c]) {
                    // The box is named after its table field, and ReadRecord, ShowRecord and Post
                    // all walk kSections to reach field and box by that one name. A new flag needs
                    // an entry there and a column in the table.
                    auto* box = check(details, kSections[r][c], {});
                    grid->addWidget(box, r + 1, c, Qt::AlignCenter);
                    // The clicked signal comes from the user and not from setChecked, so filling
                    // the boxes does not start an edit.
                    connect(box, &QCheckBox::clicked, this, [this] { DetailsChanged(); });
                }
        }
        v->addLayout(grid);
        auto* order = new QGroupBox("Order PLU Items by", details);
        order->setObjectName("DBRadioGroup1");
        auto* ol = new QHBoxLayout(order);
        for (const char* s : {"PLU Number", "Department", "Group"}) {
            auto* r = new QRadioButton(s, order);
            ol->addWidget(r);
            connect(r, &QRadioButton::clicked, this, [this] { DetailsChanged(); });
        }
        v->addWidget(order);
        auto* nav = new QHBoxLayout;
        nav->setObjectName("HalcyonNavigator1");
        const char* buttons[7][2] = {{"nbFirst", "|<"}, {"nbPrior", "<"}, {"nbNext", ">"},    {"nbLast", ">|"},
                                     {"nbEdit", "Edit"}, {"nbPost", "Post"}, {"nbCancel", "Cancel"}};
        for (auto& b : buttons) {
            auto* p = new QPushButton(b[1], details);
            p->setObjectName(b[0]);
            nav->addWidget(p);
        }
        nav->addStretch(1);
        v->addLayout(nav);
        v->addStretch(1);
        auto button = [this](const char* name) { return findChild<QPushButton*>(name); };
        connect(button("nbFirst"), &QPushButton::clicked, this, [this] { MoveTo(1); });
        connect(button("nbPrior"), &QPushButton::clicked, this, [this] { MoveTo(std::max(1, FCurrent - 1)); });
        // On record 6 this asks for record 6 again, which posts a pending edit and reads the
        // record once more.
        connect(button("nbNext"), &QPushButton::clicked, this, [this] { MoveTo(std::min(kDateToDate, FCurrent + 1)); });
        connect(button("nbLast"), &QPushButton::clicked, this, [this] { MoveTo(kDateToDate); });
        // Marks the record as being edited without a change. A Post straight after finds no
        // differences and writes nothing.
        connect(button("nbEdit"), &QPushButton::clicked, this, [this] { FEditing = true; });
        connect(button("nbPost"), &QPushButton::clicked, this, [this] {
            // Post throws when the name is refused or the write fails, and an exception must not
            // leave a Qt slot, so it is turned into a message here.
            try {
                Post();
            } catch (const std::exception& e) {
                Tell(FailureText(e, "The report settings", "saved"), "POS");
            }
        });
        connect(button("nbCancel"), &QPushButton::clicked, this, [this] { Cancel(); });
        // Like activated on the two combo boxes below, textEdited is raised by the user's own
        // changes and not by setText, so showing a record does not mark it as edited.
        connect(DBEdit1, &QLineEdit::textEdited, this, [this] { DetailsChanged(); });
        connect(DB_XorZ, &QComboBox::activated, this, [this] { DetailsChanged(); });
        connect(DB_Period, &QComboBox::activated, this, [this] { DetailsChanged(); });
    }

    // --- End of day
    {
        auto* v = new QVBoxLayout(eod);
        auto* g = new QGridLayout;
        g->addWidget(check(eod, "chWarnOpenSales", "Warn about open sales"), 0, 0);
        g->addWidget(check(eod, "chOpenDrawers", "Open all drawers "), 1, 0);
        g->addWidget(check(eod, "chDontPrintRefunds", "Do not print refunds"), 2, 0);
        g->addWidget(check(eod, "chCashup", "Enable Cashup"), 0, 1);
        g->addWidget(check(eod, "chResetFlag", "Reset flag number"), 1, 1);
        v->addLayout(g);
        auto* z = new QGroupBox("At the end of a Z Report : ", eod);
        auto* zl = new QGridLayout(z);
        auto edit = [z](const char* name, int width) {
            auto* e = new QLineEdit(z);
            e->setObjectName(name);
            e->setMinimumWidth(width);
            return e;
        };
        zl->addWidget(new QLabel("1."), 0, 0);
        zl->addWidget(check(z, "ID_OptExport", "Create an export file"), 0, 1);
        zl->addWidget(check(z, "chExportSales", "Export to HQ"), 1, 1);
        zl->addWidget(check(z, "chCsvReports", "Use CSV format"), 2, 1);
        zl->addWidget(check(z, "chExportToSumma", "Export in Summa format"), 3, 1);
        zl->addWidget(new QLabel("Store ID for Summa"), 4, 1);
        zl->addWidget(edit("leSummaStoreId", 120), 4, 2);
        auto* ftp = new QGroupBox(" FTP Comms ", z);
        auto* fl = new QGridLayout(ftp);
        auto ftpEdit = [ftp](const char* name) {
            auto* e = new QLineEdit(ftp);
            e->setObjectName(name);
            e->setMinimumWidth(240);
            return e;
        };
        fl->addWidget(new QLabel("Ftp server location"), 0, 0);
        fl->addWidget(ftpEdit("eSummaServer"), 0, 1);
        fl->addWidget(new QLabel("Ftp user login"), 1, 0);
        fl->addWidget(ftpEdit("eSummaLogin"), 1, 1);
        fl->addWidget(new QLabel("Ftp user password"), 2, 0);
        // Typed to replace the password; the stored one is never shown.
        auto* pw = ftpEdit("eSummaPassword");
        pw->setEchoMode(QLineEdit::Password);
        fl->addWidget(pw, 2, 1);
        fl->addWidget(new QLabel("Ftp folder"), 3, 0);
        fl->addWidget(ftpEdit("leFtpFolder"), 3, 1);
        zl->addWidget(ftp, 5, 1, 1, 2);
        zl->addWidget(new QLabel("2."), 6, 0);
        zl->addWidget(new QLabel("Email the report to:"), 6, 1);
        zl->addWidget(edit("ID_SalesEmail", 240), 6, 2);
        zl->setColumnStretch(3, 1);
        v->addWidget(z);
        v->addStretch(1);
    }
    ColourTabSheets(PC);
    AddRows();
    findChild<QLineEdit*>("ID_SalesEmail")->installEventFilter(this);
}

// A press on the email box goes to the touch prompt, whose result decides whether the box still
// gets the press. Other events, and presses on a disabled box, take the base class's way.
bool TfReports::eventFilter(QObject* o, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (e->type() != QEvent::MouseButtonPress || !edit || !edit->isEnabled()) return TfZelChild::eventFilter(o, e);
    try {
        return TouchTextEntry(Links, edit);
    } catch (const EAbort&) {
        return true;   // the prompt's Exit: nothing changes
    }
}

// The first text of each row is the object name of a control made in the constructor. OpenPage and
// ClosePage find the control by it and FShown is keyed by it, so renaming a control means renaming
// its row too.
void TfReports::AddRows() {
    auto& b = Binder;
    b.Add(SettingRow("rgPluRatio", "Ratio column in PLU sales", 79));
    b.Add(SettingRow("chZeroSkipShift", "Zero skip Shift report totals", 123));
    b.Add(SettingRow("chTimedSales", "Sales by time show No of sales", 209));
    b.Add(SettingRow("chOpenSales", "Print open sales on the end of day", 210));
    b.Add(SettingRow("chWarnOpenSales", "Warn about open sales", 174));
    tConfig& c = Config();
    b.Add(ConfigBool("chOpenDrawers", "Open all drawers", c.Printing.RptOpenDrawers));
    b.Add(ConfigBool("chDontPrintRefunds", "Do not print refunds", c.Reports.ZNoRefunds));
    b.Add(SettingRow("chCashup", "Enable Cashup", 137));
    b.Add(SettingRow("chResetFlag", "Reset flag number", 147));
    b.Add(CustomRow(
        "ID_OptExport", "Create an export file", [] { return BoolText(Store->GetExport()); },
        [](const std::string& v) { Store->SetExport(v == "1"); }));
    b.Add(SettingRow("chExportSales", "Export to HQ", 153));
    b.Add(SettingRow("chCsvReports", "Use CSV format", 57));
    b.Add(SettingRow("chExportToSumma", "Export in Summa format", 14));
    b.Add(SettingRow("leSummaStoreId", "Store ID for Summa", 71));
    b.Add(SettingRow("eSummaServer", "Ftp server location", 54));
    b.Add(SettingRow("eSummaLogin", "Ftp user login", 55));
    // Reads as empty, so the box opens blank and FShown holds a blank for it. Left alone, it does
    // not differ and is not saved; typed text differs and is written. Clearing the box therefore
    // keeps the password that is stored.
    b.Add(CustomRow(
        "eSummaPassword", "Ftp user password", [] { return std::string(); },
        [](const std::string& v) {
            if (!v.empty()) LIni->WriteStringSetting(56, v);   // sealed by the settings
        },
        false));
    b.Add(SettingRow("leFtpFolder", "Ftp folder", 132));
    {
        TBindRow r = CustomRow(
            "ID_SalesEmail", "Email the report to", [] { return Store->GetEmail(); },
            [](const std::string& v) { Store->SetEmail(v); });
        r.InConfig = true;
        b.Add(r);
    }
}

// ------------------------------------------------------------------ the table

TDbfTable& TfReports::Table() {
    if (!DM) throw EPosError("The data module is not open");
    TDbfTable& t = DM->tReports;
    if (!t.Active()) {
        t.Open();
        // Remembers that the page opened the table itself, so ClosePage leaves a table that was
        // already open as it found it.
        FOpened = true;
    }
    t.First();
    for (int i = 1; i < FCurrent && !t.Eof(); ++i) t.Next();
    if (t.Eof())
        throw EZelGeneralError("Report " + std::to_string(FCurrent) + " is not defined: " + t.TableName() +
                               " has no record " + std::to_string(FCurrent) + ".");
    return t;
}

// Brings the record into the same text form that the controls give, flags as the text of a boolean
// and the order as a plain number, because Post compares the two as strings to find what changed.
void TfReports::ReadRecord() {
    TDbfTable& t = Table();
    FRecord.clear();
    for (const char* f : {"RNAME", "XORZ", "RTYPE", "PRN", "EMAIL"}) FRecord[f] = TrimText(t.FieldByName(f).AsString());
    // A number stored with other spelling, such as "01", becomes "1" and then matches the radio
    // button's index text.
    FRecord["ORDERBY"] = std::to_string(NumberOr(TrimText(t.FieldByName("ORDERBY").AsString()), 0));
    for (auto& s : kSections)
        for (int c = 1; c < 6; ++c)
            if (s[c]) FRecord[s[c]] = BoolText(FlagOn(t, s[c]));
}

// Refills the three columns for up to six records and reuses cells that exist. It leaves the
// cursor behind the rows it has read, which does no harm because Table seeks the current record
// again for the next caller.
void TfReports::RefreshGrid() {
    if (!DM) return;
    TDbfTable& t = Table();
    t.First();
    for (int r = 0; r < kDateToDate && !t.Eof(); ++r, t.Next()) {
        const char* fields[3] = {"RNAME", "PRN", "EMAIL"};
        for (int c = 0; c < 3; ++c) {
            const QString v = AnsiToQ(TrimText(t.FieldByName(fields[c]).AsString()));
            if (auto* it = DBGrid1->item(r, c)) it->setText(v);
            else DBGrid1->setItem(r, c, new QTableWidgetItem(v));
        }
    }
}

// The record's values into the controls, and the rules that hang on it.
void TfReports::ShowRecord() {
    // Holds back the grid and combo box handlers while the controls are filled. The guard's
    // destructor clears the flag on each way out, an exception included; if it stayed set, later
    // choices of the user would be ignored.
    FLoading = true;
    struct TDone {
        bool& F;
        ~TDone() { F = false; }
    } done{FLoading};
    const bool d2d = FCurrent == kDateToDate;
    // The date-to-date report has no X or Z type and no period to choose, so those controls give
    // way to its own label.
    for (const char* n : {"DB_XorZ", "DB_Period", "lbXorZ", "lbPeriod"}) findChild<QWidget*>(n)->setVisible(!d2d);
    D2DPanel->setVisible(d2d);
    // With an edit pending the Details controls keep what was typed. This matters when PostAtOnce
    // shows the record again after a print output or email choice was written.
    if (!FEditing) {
        DBEdit1->setText(AnsiToQ(FRecord["RNAME"]));
        DB_XorZ->setCurrentIndex(DB_XorZ->findText(AnsiToQ(FRecord["XORZ"]), Qt::MatchFixedString));
        // Anything but a single known letter leaves the period without a choice: "W" selects index
        // 1, empty text selects none.
        const size_t p = FRecord["RTYPE"].size() == 1 ? std::string(kPeriods).find(FRecord["RTYPE"][0]) : std::string::npos;
        DB_Period->setCurrentIndex(p == std::string::npos ? -1 : int(p));
        for (auto& s : kSections)
            for (int c = 1; c < 6; ++c)
                if (s[c]) findChild<QCheckBox*>(s[c])->setChecked(FRecord[s[c]] == "1");
        SetBoundValue(findChild<QWidget*>("DBRadioGroup1"), FRecord["ORDERBY"]);
    }
    // "Screen" and "Ask" only where a report may stop for them.
    if (cbReportPrn->count() < 4) cbReportPrn->addItems({"POS Printer", "PC Printer", "PC Printer - Direct", "None"});
    // A report that is not of type Z gets all six outputs, and so does a Z report in developer
    // mode. The list is adjusted by adding or removing the last two entries, so the first four
    // keep their indexes.
    const bool full = FRecord["XORZ"] != "Z" || DevMode();
    if (full && cbReportPrn->count() < 6) cbReportPrn->addItems({"Screen", "Ask"});
    while (!full && cbReportPrn->count() > 4) cbReportPrn->removeItem(cbReportPrn->count() - 1);
    if (!FEditing) {
        const int prn = PrnIndex(FRecord["PRN"]);
        // A Z report stored with "S" has index 4 but a list of four entries, so no choice is
        // shown. The stored letter stays, as the handler does not write while FLoading is set.
        cbReportPrn->setCurrentIndex(prn < cbReportPrn->count() ? prn : -1);
        int email = -1;
        for (int i = 0; i < 3; ++i)
            if (FRecord["EMAIL"] == kEmailSigns[i]) email = i;
        cbEmail->setCurrentIndex(email);
    }
    // Still under FLoading, so selecting the row does not call MoveTo.
    if (DBGrid1->currentRow() != FCurrent - 1) DBGrid1->setCurrentCell(FCurrent - 1, 0);
}

void TfReports::MoveTo(int N) {
    try {
        // Runs before FCurrent changes, since Post writes to the record FCurrent points at. If it
        // throws, the move ends there with the old record still in hand.
        if (FEditing) Post();
        // Numbers below 1 become 1 and numbers above 6 become 6.
        FCurrent = std::clamp(N, 1, kDateToDate);
        ReadRecord();
        ShowRecord();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The report settings", "read"), "POS");
    }
}

void TfReports::DetailsChanged() {
    if (!FLoading) FEditing = true;
}

// The name is the one Details value that is typed; the others are picked from fixed choices and
// need no check. A refusal is thrown as ESetupValue, so it stops both Post and the closing of the
// page before anything is written.
void TfReports::CheckDetails() {
    if (!FEditing) return;
    const std::string c = TypedFieldComplaint("Report Name", FieldRuleOf(Table(), "RNAME"), DBEdit1->text());
    if (!c.empty()) throw ESetupValue(c);
}

void TfReports::Post() {
    if (!FEditing) return;
    CheckDetails();
    std::map<std::string, std::string> now;
    now["RNAME"] = TypedText(DBEdit1->text(), "").Text;   // refused by CheckDetails above
    // The type and period controls are hidden for the date-to-date record, so their values are not
    // collected and its stored fields stay as they are.
    if (FCurrent != kDateToDate) {
        // With nothing chosen the stored value is taken over, which then counts as unchanged. A
        // type the list does not know is so kept and not blanked by saving another field. The
        // period below works the same way.
        now["XORZ"] = DB_XorZ->currentIndex() < 0 ? FRecord["XORZ"] : QToAnsi(DB_XorZ->currentText());   // not typed: a listed choice
        const int p = DB_Period->currentIndex();
        now["RTYPE"] = p < 0 ? FRecord["RTYPE"] : std::string(1, kPeriods[p]);
    }
    for (auto& s : kSections)
        for (int c = 1; c < 6; ++c)
            if (s[c]) now[s[c]] = BoundValue(findChild<QCheckBox*>(s[c]));
    const std::string order = BoundValue(findChild<QWidget*>("DBRadioGroup1"));
    // No button is chosen when the stored order matches none of the three, and then the field is
    // left out of the write.
    if (order != "-1") now["ORDERBY"] = order;
    // Only what was changed is written: an untouched field keeps its stored bytes.
    std::erase_if(now, [this](const auto& kv) { return FRecord[kv.first] == kv.second; });
    // With all values equal to the stored ones there is no write, but the edit still ends and the
    // record is read and shown again below.
    if (!now.empty()) {
        TDbfTable& t = Table();
        PostRecord(t, false, [&] {
            for (auto& [field, value] : now) {
                TDbfField& f = t.FieldByName(field);
                // Logical columns get a boolean made from the box's "1"; the text columns and the
                // order number are set from their text.
                if (f.Def().Type == 'L') f.SetAsBoolean(value == "1");
                else f.SetAsString(value);   // checked above
            }
        });
    }
    // Cleared before ShowRecord, which would otherwise skip the Details controls and leave the
    // typed text in place of the record as it is now stored.
    FEditing = false;
    ReadRecord();
    RefreshGrid();
    ShowRecord();
}

void TfReports::Cancel() {
    // Must come before MoveTo, which would post the edit that is being dropped. Moving to the same
    // record then reads it again and refills the controls.
    FEditing = false;
    MoveTo(FCurrent);
}

// Writes one field of the current record without ending a Details edit: FEditing stays as it was,
// and the typed values wait for their own Post.
void TfReports::PostAtOnce(const char* Field, const std::string& Value) {
    try {
        TDbfTable& t = Table();
        PostRecord(t, false, [&] { t.FieldByName(Field).SetAsString(Value); });
        // Follows the write, so a failed post leaves FRecord with the value that was last read.
        FRecord[Field] = Value;
        RefreshGrid();
        ShowRecord();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The report settings", "saved"), "POS");
    }
}

// ------------------------------------------------------------------ open and close

void TfReports::OpenPage() {
    CheckEditsOnLeave(this, Binder);
    FShown.clear();
    try {
        if (Ini) Ini->Reload();
        for (const auto& r : Binder.Rows()) {
            QWidget* w = findChild<QWidget*>(QString::fromStdString(r.Control));
            SetBoundValue(w, r.Read());
            // Taken back from the control and not from the row, so a value that the control shows
            // in another form does not look changed at the close. If a read throws, the rows after
            // it get no entry here.
            FShown[r.Control] = BoundValue(w);
        }
        FEditing = false;
        // Set before RefreshGrid and ReadRecord, because both reach the table through Table, which
        // seeks this record.
        FCurrent = 1;
        RefreshGrid();
        ReadRecord();
        ShowRecord();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The report settings", "read"), "POS");
    }
    PC->setCurrentIndex(0);
    if (Embedded()) TfZelChild::OpenPage();
}

void TfReports::ClosePage() {
    SaveDisabled(this, [this] {
        RefuseUntypable(this, Binder);
        // Collects the settings that differ from FShown, so a value nobody touched is not written
        // over what is stored.
        TBindValues values;
        for (const auto& r : Binder.Rows()) {
            const std::string v = BoundValue(findChild<QWidget*>(QString::fromStdString(r.Control)));
            // A row whose load failed is not written: its control never showed the stored value.
            auto it = FShown.find(r.Control);
            if (it != FShown.end() && it->second != v) values[r.Control] = v;
        }
        // Every value is checked before the report or a setting is written.
        Binder.Check(values);
        // Checks the report name here, ahead of Post, so a refused name stops the close while both
        // the record and the settings are still unwritten.
        CheckDetails();
        // A Details edit still pending is kept, as moving to another report would.
        if (FEditing) Post();
        Binder.Save(values);
        // After a successful save the saved values become the ones to compare with, so a second
        // close does not write them again.
        for (auto& [k, v] : values) FShown[k] = v;
    });
    if (FOpened && DM) DM->tReports.Close();
    FOpened = false;
    if (Embedded()) TfZelChild::ClosePage();
}
