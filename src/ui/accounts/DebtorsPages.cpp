// The debtors page's Search, Settings, MYOB and Transactions pages.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "bpl/accounts/ZelAccountServices.h"
#include "common/Echo.h"
#include "bpl/accounts/ZelDebtor.h"
#include "bpl/accounts/ZelDebtorPages.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Cents.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/accounts/Debtors.h"

#include "ui/accounts/DebtorsTable.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/ScreenHelpers.h"
#include "ui/services/TypedText.h"

namespace {

// A settings text written as it is typed while the settings table can hold it; what the
// table cannot hold is never written and is told when the box is left.
void WriteAsTyped(QLineEdit* Edit, const char* Label, std::function<bool()> Loading,
                  std::function<void(const std::string&)> Write) {
    // Both handlers below share this check, so what is kept from the settings is exactly what gets
    // told on leaving. An empty result means the text fits. Label is held as a bare pointer, so
    // callers must pass text that outlives the edit, as the string literals here do.
    auto complaint = [Edit, Label] {
        TFieldRule rule = SettingRule(TDBFIni::kValueWidth);
        rule.Lines = false;   // one line: the on-screen keyboard could enter a break
        return TypedFieldComplaint(Label, rule, Edit->text());
    };
    // textChanged also fires when code calls setText, so Loading() has to be asked first;
    // otherwise filling the page would write the values straight back. The edit is also the
    // context object, which ends the connection when the edit is destroyed.
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, [Edit, Loading, Write, complaint] {
        if (Loading() || !complaint().empty()) return;
        try {
            Write(TypedText(Edit->text(), "").Text);   // refused by complaint() above
        } catch (const std::exception& e) {
            // A failed write is told here because the exception must not travel out of a slot into
            // Qt's event loop.
            if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The setting", "saved"), "Sorry");
        }
    });
    // A text that is too long or cannot be stored stays in the box, while the setting keeps the
    // last text that fitted. The message waits for editingFinished so that the operator is not
    // interrupted at each key.
    QObject::connect(Edit, &QLineEdit::editingFinished, Edit, [Loading, complaint] {
        if (const std::string c = complaint(); !c.empty() && !Loading() && PosGlobals) PosGlobals->MessageOk(c, "Sorry");
    });
}

// These ids are the keys under which ShowSettings reads and the change handlers write, so both
// sides must use the same constant. Despite its name, kAllocateOldestInvoices holds the combo's
// index, 0 to 2, and not a yes or no.
constexpr TSettingId kAllocateOldestInvoices = 10;
constexpr TSettingId kAskOrderNo = 77;
constexpr TSettingId kMyobPath = 181, kMyobVersion = 182, kMyobExport = 183, kMyobOrderInvoice = 184;
// kSecondInvDest is read and written through LIni, the other ids through Ini; mixing the two would
// show one value and store another.
constexpr TSettingId kDebtorsRemote = 202, kSecondInvDest = 204;

// The order matters: a caption's place becomes its button id and that id goes into the settings.
// Put new captions at the end, as the second destination does with "None", which gets id 4 after
// these four.
const QStringList kDestinations = {"Print debtors invoice to POS printer", "Print debtors invoice to A4 printer",
                                   "Ask at time of print", "Print debtors invoice to A4 to screen"};

// A titled group of radio buttons whose ids are their places.
QButtonGroup* RadioGroup(QWidget* Parent, const char* Name, const QString& Title, const QStringList& Items) {
    auto* box = new QGroupBox(Title, Parent);
    box->setObjectName(Name);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(6, 2, 6, 2);
    l->setSpacing(0);
    // The box owns the group as well as the buttons, and Box() finds its way back through this
    // parent. A group with another kind of parent would break that cast.
    auto* g = new QButtonGroup(box);
    g->setObjectName(Name);
    for (int i = 0; i < Items.size(); ++i) {
        auto* r = new QRadioButton(Items[i], box);
        // The explicit id makes checkedId() return the place in Items, 0 for the first. Without it
        // Qt hands out negative ids, which would be useless as stored values.
        g->addButton(r, i);
        l->addWidget(r);
    }
    return g;
}
// The cast is unchecked, so it holds only for groups whose parent is a QGroupBox, as RadioGroup
// makes them.
QGroupBox* Box(QButtonGroup* g) { return static_cast<QGroupBox*>(g->parent()); }
void Check(QButtonGroup* g, int Id) {
    // An id with no button leaves the group as it was, so a stored value out of range does no harm
    // to the present choice. setChecked does not raise idClicked, so restoring a choice this way
    // does not write it again.
    if (QAbstractButton* b = g->button(Id)) b->setChecked(true);
}

std::string Trim(const QLineEdit* e) { return zeldata::TrimText(QToAnsi(e->text())); }   // not stored: searches, a count of digits and the dialogs' starts

// The columns come from Headers, so code that fills the grid must supply its cells in the same
// order. Whole-row single selection makes the current row stand for one record.
QTableWidget* ReadOnlyGrid(QWidget* Parent, const char* Name, const QStringList& Headers) {
    auto* g = new QTableWidget(0, int(Headers.size()), Parent);
    g->setObjectName(Name);
    g->setHorizontalHeaderLabels(Headers);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return g;
}

std::string Money(TDbfField& f) { return "$" + f.AsCurrency().ToString(2); }

}  // namespace

// ------------------------------------------------------------------------------ Search

void TfDebtors::BuildSearch() {
    auto* grid = new QGridLayout(TS_Search);
    grid->setContentsMargins(20, 20, 20, 20);
    // Builds one labelled box on the given grid row. The event filter passes the box's events
    // through the page's own eventFilter; a box added without it would miss that handling.
    auto edit = [&](const char* name, const char* label, int len, int row) {
        auto* e = new QLineEdit(TS_Search);
        e->setObjectName(name);
        e->setMaxLength(len);
        e->installEventFilter(this);
        grid->addWidget(new QLabel(QString::fromLatin1(label), TS_Search), row, 0);
        grid->addWidget(e, row, 1, 1, 2);
        return e;
    };
    ID_FAcc = edit("ID_FAcc", "Short Name", 20, 0);
    // The label, not the member's name, tells what is searched: ID_FSurname takes the contact and
    // ID_FFirstName the trade name. FindNow passes the four boxes on in this same order.
    ID_FSurname = edit("ID_FSurname", "Contact", 30, 1);
    ID_FFirstName = edit("ID_FFirstName", "Trade Name", 40, 2);
    ID_FPhone = edit("ID_FPhone", "Phone", 20, 3);
    CM_Find = new QPushButton(QStringLiteral("&Find Now"), TS_Search);
    CM_Find->setObjectName("CM_Find");
    CM_Clear = new QPushButton(QStringLiteral("C&lear Fields"), TS_Search);
    CM_Clear->setObjectName("CM_Clear");
    for (QPushButton* b : {CM_Find, CM_Clear}) {
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        b->setMinimumHeight(44);
    }
    grid->addWidget(CM_Find, 4, 1);
    grid->addWidget(CM_Clear, 4, 2);
    // Row 5 is empty and takes the spare height, which keeps the boxes and buttons together at the
    // top.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    connect(CM_Find, &QPushButton::clicked, this, [this] { FindNow(); });
    // Only the boxes are emptied; the list and its current row stay where they are.
    connect(CM_Clear, &QPushButton::clicked, this, [this] {
        for (QLineEdit* e : {ID_FAcc, ID_FSurname, ID_FFirstName, ID_FPhone}) e->clear();
    });
}

void TfDebtors::FindNow() {
    if (!FOpen || !DM) return;
    const std::string filter =
        DebtorSearchFilter(Trim(ID_FAcc), Trim(ID_FSurname), Trim(ID_FFirstName), Trim(ID_FPhone));
    // With no condition there is nothing to look for, so the search ends without a message and the
    // current debtor stays.
    if (filter.empty()) return;
    // Zero can stand for "not found" because DBF record numbers start at 1.
    uint32_t found = 0;
    try {
        found = WithTable(DM->tDebtorsLocal, [&](TDMTable& t) -> uint32_t {
            // The expression is compiled once against the open table and then applied to one
            // record after another. A failure in compiling or reading ends in the handler below
            // and leaves the current row alone.
            const TDbfTable::TFilter match = DbfCompileFilter(t, filter);
            // The first match in the order the operator sees.
            for (const TRow& r : FRows) {
                // The filter looks at the table's current record, so the table must stand on the
                // row's record before the test. Only records listed in FRows are tried.
                t.GoTo(r.RecNo);
                if (match(t.CurrentRecord())) return r.RecNo;
            }
            return 0;
        });
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The debtor", "found"), "Search Failed");
        return;
    }
    if (!found) {
        Tell("Nobody found on current search !", "Search Failed");
        return;
    }
    // The row is selected first so that the Edit page opens on the debtor just found and not on
    // the one that was current before.
    SelectRecNo(found);
    ShowEditPage();
}

// ---------------------------------------------------------------- Settings and MYOB

void TfDebtors::BuildSettings() {
    auto* outer = new QVBoxLayout(TS_Settings);
    outer->setContentsMargins(2, 4, 2, 4);
    outer->setSpacing(4);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(4);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    outer->addLayout(columns);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    outer->addLayout(grid);
    outer->addStretch(1);
    // The button ids of these four groups are what gets stored, directly or packed, so captions
    // must not change places. In the docket group, for instance, 0 is no docket, 1 asks and 2
    // always prints.
    ID_InvoiceStyle = RadioGroup(TS_Settings, "ID_InvoiceStyle", "Debtors First Invoice Destination", kDestinations);
    ID_DeliveryDocket = RadioGroup(TS_Settings, "ID_DeliveryDocket", "Delivery Docket printing",
                                   {"No Docket printing", "Ask at time of print", "Always print Docket"});
    ID_InvoiceStyle_2 = RadioGroup(TS_Settings, "ID_InvoiceStyle_2", "Debtors Second Invoice Destination",
                                   kDestinations + QStringList{"None"});
    ID_DebtRecType = RadioGroup(TS_Settings, "ID_DebtRecType", "Debtors receipt style",
                                {"Tax Invoice", "Transaction Record"});
    // the destinations' longest caption whole in either column
    for (QButtonGroup* g : {ID_InvoiceStyle, ID_DeliveryDocket, ID_InvoiceStyle_2, ID_DebtRecType})
        if (auto* l = Box(g)->layout()) l->setContentsMargins(4, 2, 2, 2);
    left->addWidget(Box(ID_InvoiceStyle));
    left->addWidget(Box(ID_DeliveryDocket));
    right->addWidget(Box(ID_InvoiceStyle_2));
    right->addWidget(Box(ID_DebtRecType));

    // Puts the label in column col and the box in col + 1, so the column after col must be free. A
    // len of 0 sets no limit of its own and leaves Qt's default.
    auto edit = [&](const char* name, const char* label, int len, int row, int col) {
        auto* e = new QLineEdit(TS_Settings);
        e->setObjectName(name);
        if (len) e->setMaxLength(len);
        e->installEventFilter(this);
        grid->addWidget(new QLabel(QString::fromLatin1(label), TS_Settings), row, col);
        grid->addWidget(e, row, col + 1);
        return e;
    };
    ID_CrystalFile = edit("ID_CrystalFile", "Report template file", 0, 2, 0);
    // Read-only, so that a path comes in through the file dialog of ChooseTemplate, which checks
    // it before it is stored.
    ID_CrystalFile->setReadOnly(true);
    CM_Search = new QPushButton(QStringLiteral("..."), TS_Settings);
    CM_Search->setObjectName("CM_Search");
    CM_Search->setFixedWidth(40);
    grid->addWidget(CM_Search, 2, 2);
    // Three characters are enough for the upper limit of 999 that is checked when the box is left.
    ID_InvCount = edit("ID_InvCount", "Number of A4 invoices to print", 3, 3, 0);
    auto* charge = new QGroupBox(QStringLiteral("Debtor Charge"), TS_Settings);
    auto* cl = new QGridLayout(charge);
    cl->setContentsMargins(6, 2, 6, 2);
    ID_optDebtChqName = new QLineEdit(charge);
    ID_optDebtChqName->setObjectName("ID_optDebtChqName");
    ID_OptDebtChqRec = new QLineEdit(charge);
    ID_OptDebtChqRec->setObjectName("ID_OptDebtChqRec");
    for (QLineEdit* e : {ID_optDebtChqName, ID_OptDebtChqRec}) {
        e->setMaxLength(25);
        e->installEventFilter(this);
    }
    cl->addWidget(new QLabel(QStringLiteral("Entry Caption"), charge), 0, 0);
    cl->addWidget(ID_optDebtChqName, 0, 1);
    cl->addWidget(new QLabel(QStringLiteral("Receipt Label"), charge), 1, 0);
    cl->addWidget(ID_OptDebtChqRec, 1, 1);
    // The charge box spans rows 2 to 4 in column 3, beside the template, invoice count and balance
    // rows; items put into those rows must stay within columns 0 to 2.
    grid->addWidget(charge, 2, 3, 3, 1);
    ID_OptPrtBal = new QCheckBox(QStringLiteral("Print Outstanding Balance to POS Printer"), TS_Settings);
    ID_OptPrtBal->setObjectName("ID_OptPrtBal");
    grid->addWidget(ID_OptPrtBal, 4, 0, 1, 3);
    chAskOrderNo = new QCheckBox(QStringLiteral("Ask for a Purchase Order No."), TS_Settings);
    chAskOrderNo->setObjectName("chAskOrderNo");
    grid->addWidget(chAskOrderNo, 5, 0, 1, 2);
    chRemoteDebtors = new QCheckBox(QStringLiteral("Remote Debtors (by F/S Server)"), TS_Settings);
    chRemoteDebtors->setObjectName("chRemoteDebtors");
    grid->addWidget(chRemoteDebtors, 5, 2, 1, 2);
    eDebtorsPath = edit("eDebtorsPath", "Debtors path (requires restart)", 0, 6, 0);
    eDebtorsPath->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Invoices Allocation"), TS_Settings), 7, 0);
    cbbAllocateInvoices = new QComboBox(TS_Settings);
    cbbAllocateInvoices->setObjectName("cbbAllocateInvoices");
    cbbAllocateInvoices->addItems({"Allocate no invoices to a payment", "Automatically Allocate against Oldest Invoices",
                                   "Select what invoices to allocate against"});
    // The size follows the minimum of 24 characters set below instead of the longest entry, so the
    // long captions do not force the page wider.
    cbbAllocateInvoices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbbAllocateInvoices->setMinimumContentsLength(24);
    grid->addWidget(cbbAllocateInvoices, 7, 1, 1, 3);
    lCrystal = new QLabel(QStringLiteral("Crystal reports not operational -> Check that it is installed correctly"),
                          TS_Settings);
    // Built with the other controls but shown or hidden by ShowSettings, according to whether
    // Crystal is installed.
    lCrystal->setObjectName("lCrystal");
    lCrystal->setStyleSheet("color: red;");
    lCrystal->setWordWrap(true);
    grid->addWidget(lCrystal, 8, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Every control writes its setting as soon as it changes.
    auto written = [this](auto&& Write) {
        return [this, Write] {
            if (FLoading) return;
            try {
                Write();
            } catch (const std::exception& e) {
                Tell(FailureText(e, "The setting", "saved"), "Sorry");
            }
        };
    };
    // The first destination and the docket choice are kept in one stored value, so a click in
    // either group writes both.
    connect(ID_InvoiceStyle, &QButtonGroup::idClicked, this, written([this] { WriteForInvoices(); }));
    connect(ID_DeliveryDocket, &QButtonGroup::idClicked, this, written([this] { WriteForInvoices(); }));
    connect(ID_InvoiceStyle_2, &QButtonGroup::idClicked, this,
            written([this] { LIni->WriteIntSetting(kSecondInvDest, ID_InvoiceStyle_2->checkedId()); }));
    connect(ID_DebtRecType, &QButtonGroup::idClicked, this,
            written([this] { Ini->WriteInteger("Options", "Receipt Debtor Type", ID_DebtRecType->checkedId()); }));
    connect(CM_Search, &QPushButton::clicked, this, written([this] { ChooseTemplate(); }));
    connect(ID_InvCount, &QLineEdit::editingFinished, this, written([this] {
                std::string complaint;
                // Without a valid count, TypedCount leaves its reason in complaint; the setting
                // then keeps its old number and the box the typed text. Typing 12 stores 12, and 0
                // is within the allowed range.
                const auto n = TypedCount("Number of A4 invoices to print", Trim(ID_InvCount), 0, 999, complaint);
                if (!n) {
                    Tell(complaint, "Sorry");
                    return;
                }
                Ini->WriteInteger("Print", "NumRcpt13", int(*n));
            }));
    // WriteAsTyped is a free function and cannot see FLoading, so it gets this small question
    // instead. It is asked at each change, not once when connecting.
    auto loading = [this] { return FLoading; };
    WriteAsTyped(ID_optDebtChqName, "Entry Caption", loading,
                 [](const std::string& v) { Ini->WriteString("Options", "Debt Chg Name", v); });
    WriteAsTyped(ID_OptDebtChqRec, "Receipt Label", loading,
                 [](const std::string& v) { Ini->WriteString("Options", "Debt Chg Rec", v); });
    connect(ID_OptPrtBal, &QCheckBox::clicked, this, written([this] { Store->SetPrtBal(ID_OptPrtBal->isChecked()); }));
    connect(chAskOrderNo, &QCheckBox::clicked, this,
            written([this] { Ini->WriteBoolSetting(kAskOrderNo, chAskOrderNo->isChecked()); }));
    connect(chRemoteDebtors, &QCheckBox::clicked, this, written([this] {
                // The setting is written before the mode is switched. If the write throws, the
                // wrapper tells it and neither the balance nor the link is touched.
                Ini->WriteBoolSetting(kDebtorsRemote, chRemoteDebtors->isChecked());
                // What this terminal held back for the server becomes part of the balance.
                if (!chRemoteDebtors->isChecked() && Debtors) Debtors->SwitchToLocalMode();
                // remote debtors need the shopper server, whatever the shoppers use
                if (chRemoteDebtors->isChecked()) ConnectDebtorsLink(false);
            }));
    // activated is raised by the operator's choice and not by setCurrentIndex. The index itself is
    // stored, so the order of the entries must stay as it is.
    connect(cbbAllocateInvoices, &QComboBox::activated, this,
            written([this] { Ini->WriteIntSetting(kAllocateOldestInvoices, cbbAllocateInvoices->currentIndex()); }));
}

void TfDebtors::BuildMyob() {
    auto* l = new QVBoxLayout(tabMyob);
    l->setContentsMargins(20, 10, 20, 10);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Path to Export the Data"), tabMyob));
    eMyobPath = new QLineEdit(tabMyob);
    eMyobPath->setObjectName("eMyobPath");
    eMyobPath->setMaxLength(25);
    eMyobPath->installEventFilter(this);
    row->addWidget(eMyobPath, 1);
    l->addLayout(row);
    rgMyobVersion = RadioGroup(tabMyob, "rgMyobVersion", " Version of MYOB ", {"AccountingRight Premier", "AccountingRight Plus"});
    rgMyobExport = RadioGroup(tabMyob, "rgMyobExport", " Export with ", {"Item Detail ", "Department Totals"});
    rgMyobOrder = RadioGroup(tabMyob, "rgMyobOrder", " Export as ", {"Order", "Invoice"});
    for (QButtonGroup* g : {rgMyobVersion, rgMyobExport, rgMyobOrder}) l->addWidget(Box(g));
    l->addStretch(1);
    // Unlike the wrapper in BuildSettings, this one uses the id that idClicked passes and stores
    // it unchanged. For rgMyobOrder that means 0 for "Order" and 1 for "Invoice".
    auto written = [this](QButtonGroup* g, TSettingId Id) {
        connect(g, &QButtonGroup::idClicked, this, [this, Id](int v) {
            if (!FLoading) Ini->WriteIntSetting(Id, v);
        });
    };
    written(rgMyobVersion, kMyobVersion);
    written(rgMyobExport, kMyobExport);
    written(rgMyobOrder, kMyobOrderInvoice);
    // Saved while typing, under the same width rule as the debtor charge texts. ShowSettings fills
    // this box too, so the FLoading test is needed here as well.
    WriteAsTyped(eMyobPath, "Path to Export the Data", [this] { return FLoading; },
                 [](const std::string& v) { Ini->WriteStringSetting(kMyobPath, v); });
}

void TfDebtors::ShowSettings(bool Show) {
    // The tab is shown or hidden before the settings are looked at, so its visibility follows Show
    // even when there are no settings to load.
    PC->setTabVisible(PC->indexOf(TS_Settings), Show);
    if (!Show || !Ini || !LIni || !Store) return;
    // From here on the controls are filled by code. The setText calls raise textChanged, and
    // without this flag the text boxes would write back what was just read.
    FLoading = true;
    // Read once and taken apart into destination and docket choice; WriteForInvoices puts the two
    // together again.
    const int invoices = Store->GetCrystalForInvoices();
    Check(ID_InvoiceStyle, InvoiceDestinationChoice(invoices));
    Check(ID_DeliveryDocket, InvoiceDocketChoice(invoices));
    Check(ID_InvoiceStyle_2, LIni->ReadIntSetting(kSecondInvDest));
    Check(ID_DebtRecType, Ini->ReadInteger("Options", "Receipt Debtor Type", 0));
    ID_CrystalFile->setText(AnsiToQ(Store->GetCrystalInvoiceFile()));
    ID_InvCount->setText(QString::number(Ini->ReadInteger("Print", "NumRcpt13", 1)));
    ID_OptPrtBal->setChecked(Store->GetPrtBal());
    // The defaults here are only shown. With FLoading set they are not stored, so an untouched
    // setting stays unset until the operator changes the text.
    ID_optDebtChqName->setText(AnsiToQ(Ini->ReadString("Options", "Debt Chg Name", "customer Purchase Order number")));
    ID_OptDebtChqRec->setText(AnsiToQ(Ini->ReadString("Options", "Debt Chg Rec", "Order No.")));
    chAskOrderNo->setChecked(Ini->ReadBoolSetting(kAskOrderNo));
    chRemoteDebtors->setChecked(Ini->ReadBoolSetting(kDebtorsRemote));
    cbbAllocateInvoices->setCurrentIndex(Ini->ReadIntSetting(kAllocateOldestInvoices));
    eDebtorsPath->setText(AnsiToQ(TDbfAliases::Instance().Get("DEBTORSPATH")));
    eMyobPath->setText(AnsiToQ(Ini->ReadStringSetting(kMyobPath)));
    Check(rgMyobVersion, Ini->ReadIntSetting(kMyobVersion));
    Check(rgMyobExport, Ini->ReadIntSetting(kMyobExport));
    Check(rgMyobOrder, Ini->ReadIntSetting(kMyobOrderInvoice));
    lCrystal->setVisible(!Store->IsCrystalInstalled());
    FLoading = false;
}

// checkedId() is -1 while nothing is chosen, and max turns that into the first choice. With docket
// 2 and no destination the call is CrystalForInvoices(2, 0). Both arguments are plain numbers,
// docket first, so swapping them would still compile.
void TfDebtors::WriteForInvoices() {
    Store->SetCrystalForInvoices(
        CrystalForInvoices(std::max(0, ID_DeliveryDocket->checkedId()), std::max(0, ID_InvoiceStyle->checkedId())));
}

void TfDebtors::ChooseTemplate() {
    if (!DebtorsLinks.ChooseFile) return;
    QString start = ID_CrystalFile->text().trimmed();
    // With no template chosen yet, the dialog starts at Invoice1.rpt in the data folder, a name
    // that also fits the dialog's filter.
    if (start.isEmpty()) start = AnsiToQ(JoinPath(PosGlobals ? PosGlobals->DataPath() : std::string(), "Invoice1.rpt"));
    const QString chosen = DebtorsLinks.ChooseFile(this, QStringLiteral("Find template file for Crystal reports invoices"),
                                                   QStringLiteral("Invoice Files (Invoice*.rpt)"), start);
    // An empty answer means the dialog was cancelled, so the box and the setting stay as they are.
    if (chosen.isEmpty()) return;
    const TFieldRule rule = SettingRule(TDBFIni::kValueWidth);
    std::string file;
    // The path is held to the width the settings table can keep. If it is refused, the function
    // returns before the box or the setting changes.
    if (!ChosenPathText(chosen, "Report template file", &rule, file)) return;
    // The box is filled from the converted text and not from the dialog's answer, so it shows what
    // will be stored.
    ID_CrystalFile->setText(AnsiToQ(file));
    Store->SetCrystalInvoiceFile(file);   // checked above
}

void TfDebtors::ChooseDebtorsPath() {
    // The same variable carries the starting folder into the dialog and the chosen folder out of
    // it.
    std::string folder = Trim(eDebtorsPath);
    if (!DebtorsLinks.BrowseFolder || !DebtorsLinks.BrowseFolder(this, folder)) return;
    std::string found;
    // The operator is asked only when debtors.dbf is missing from the folder, the case of its name
    // being ignored. A "no" keeps the old path, and so does having no PosGlobals to ask through.
    if (!FindFileNoCase(folder, "debtors.dbf", found) &&
        !(PosGlobals && PosGlobals->MessageYesNo("Debtors data not found in this path. Proceed anyway?", "Warning")))
        return;
    eDebtorsPath->setText(AnsiToQ(folder));
    // Written at once; the tables take it at the next start.
    TDbfAliases::Instance().Write("DEBTORSPATH", folder);
}

// ----------------------------------------------------------------------- Transactions

void TfDebtors::BuildTransactions() {
    auto* l = new QVBoxLayout(tsOutstanding);
    l->setContentsMargins(6, 6, 6, 6);
    InvGrid = ReadOnlyGrid(tsOutstanding, "InvGrid",
                           {"Date", "Number", "Type", "Invoice Value", "Owing", "Trans No.", "Order No.", "Balance after"});
    LineGrid = ReadOnlyGrid(tsOutstanding, "LineGrid", {"Code", "Description", "Qty", "Price"});
    // Replaces the even stretch set by ReadOnlyGrid: eight columns need their own widths, and the
    // last one takes what is left.
    InvGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    InvGrid->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(InvGrid, 3);
    l->addWidget(LineGrid, 2);
    auto* row = new QHBoxLayout;
    auto* box = new QGroupBox(tsOutstanding);
    box->setObjectName("rgSelect");
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(6, 0, 6, 0);
    rgSelect = new QButtonGroup(box);
    rgSelect->setObjectName("rgSelect");
    // The ids follow the captions: 0 for all invoices and 1 for unpaid ones. LoadInvoices tests
    // for 1, so the order of the two texts is fixed.
    int id = 0;
    for (const char* text : {"All invoices", "Unpaid invoices"}) {
        auto* r = new QRadioButton(QString::fromLatin1(text), box);
        rgSelect->addButton(r, id++);
        bl->addWidget(r);
    }
    // Unpaid invoices are the starting choice. Checking the button from code does not raise
    // idClicked, so nothing is loaded while the page is being built.
    rgSelect->button(1)->setChecked(true);
    row->addWidget(box);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), tsOutstanding);
        b->setObjectName(name);
        b->setMinimumHeight(36);
        row->addWidget(b);
        return b;
    };
    RzBitBtn1 = button("RzBitBtn1", "Print Outstanding");
    btnPrintSelected = button("btnPrintSelected", "Reprint Invoice");
    btnCopy = button("btnCopy", "Refund Transaction");
    l->addLayout(row);
    connect(rgSelect, &QButtonGroup::idClicked, this, [this] { LoadInvoices(); });
    // The signal also comes when only the column changes. Comparing the rows saves reading the
    // whole line table again for the same invoice.
    connect(InvGrid, &QTableWidget::currentCellChanged, this, [this](int r, int, int was, int) {
        if (r != was) LoadLines();
    });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { PrintOutstanding(); });
    connect(btnPrintSelected, &QPushButton::clicked, this, [this] { ReprintInvoice(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { RefundInvoice(); });
}

// The debtor's invoices (the trimmed CUSTOMER equal to the trimmed account), all or the
// unpaid ones, oldest first; the last becomes current.
void TfDebtors::LoadInvoices() {
    // Emptying and refilling the grid moves its current cell, which would run LoadLines against a
    // half-filled FInvoices. The signals stay blocked to the end of the function, which is why
    // LoadLines is called by hand there.
    const QSignalBlocker quiet(InvGrid);
    InvGrid->setRowCount(0);
    FInvoices.clear();
    const std::string account = zeldata::TrimText(CurrentAccount());
    const bool unpaid = rgSelect->checkedId() == 1;
    // Date keeps the field's own text for sorting, apart from the date shown in the first cell,
    // whose format need not sort by age.
    struct TLine {
        std::string Date, Cells[8];
        TInvoice Invoice;
    };
    std::vector<TLine> lines;
    if (DM && !account.empty()) {
        try {
            WithTable(DM->tInvHead, [&](TDMTable& t) {
                // Reads the whole table in one pass and picks the debtor's records by comparing
                // trimmed text, so padding in CUSTOMER does not matter.
                for (t.First(); !t.Eof(); t.Next()) {
                    if (t.Deleted() || zeldata::TrimText(t.FieldByName("CUSTOMER").AsString()) != account) continue;
                    // Unpaid means an amount owing other than zero, so an invoice with a negative
                    // amount owing, a credit, stays in the list as well.
                    if (unpaid && t.FieldByName("OWING").AsCurrency().IsZero()) continue;
                    TLine l;
                    l.Date = t.FieldByName("INVDATE").AsString();
                    // A blank date is shown as an empty cell and never reaches the date
                    // conversion.
                    const std::string date = zeldata::TrimText(l.Date).empty() ? std::string()
                                                                               : FormatShortDate(t.FieldByName("INVDATE").AsDateTime());
                    l.Invoice = {zeldata::TrimText(t.FieldByName("NUMBER").AsString()),
                                 zeldata::TrimText(t.FieldByName("ORDERNO").AsString())};
                    // The cells must stand in the order of the captions given to InvGrid in
                    // BuildTransactions.
                    const std::string cells[8] = {date,
                                                  l.Invoice.Number,
                                                  zeldata::TrimText(t.FieldByName("TR_TYPE").AsString()),
                                                  Money(t.FieldByName("INVTOTAL")),
                                                  Money(t.FieldByName("OWING")),
                                                  zeldata::TrimText(t.FieldByName("TRNUM").AsString()),
                                                  l.Invoice.OrderNo,
                                                  Money(t.FieldByName("ACCBAL"))};
                    std::copy(std::begin(cells), std::end(cells), l.Cells);
                    lines.push_back(std::move(l));
                }
            });
        } catch (const std::exception& e) {
            // The lines were collected outside the try block, so those read before the failure are
            // still listed after the message.
            Tell(FailureText(e, "The invoices", "read"), "Error");
        }
    }
    // Invoices with the same date keep the order in which the table gave them, and blank dates
    // sort to the top.
    std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) { return a.Date < b.Date; });
    InvGrid->setRowCount(int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        for (int c = 0; c < 8; ++c) InvGrid->setItem(int(i), c, new QTableWidgetItem(AnsiToQ(lines[i].Cells[c])));
        // FInvoices runs parallel to the grid: entry i belongs to row i. LoadLines, ReprintInvoice
        // and RefundInvoice rely on this, so the grid must not be sorted or changed on its own.
        FInvoices.push_back(lines[i].Invoice);
    }
    btnPrintSelected->setEnabled(!FInvoices.empty());
    btnCopy->setEnabled(!FInvoices.empty());
    // The rows run from oldest to newest, so the last one is the latest invoice. With three
    // invoices row 2 becomes current.
    if (!FInvoices.empty()) InvGrid->setCurrentCell(int(FInvoices.size()) - 1, 0);
    // Also needed when no invoice is listed, because it clears the lines of the debtor shown
    // before.
    LoadLines();
}

void TfDebtors::LoadLines() {
    // Cleared before the checks, so that no lines of another invoice remain when the function
    // returns early.
    LineGrid->setRowCount(0);
    const int row = InvGrid->currentRow();
    // currentRow() is -1 when nothing is current, and the upper bound keeps the index within
    // FInvoices.
    if (!DM || row < 0 || row >= int(FInvoices.size())) return;
    const std::string number = FInvoices[size_t(row)].Number;
    try {
        WithTable(DM->tInvLine, [&](TDMTable& t) {
            for (t.First(); !t.Eof(); t.Next()) {
                // INVNUM is trimmed because the number kept in FInvoices is trimmed too; a padded
                // value would not match otherwise.
                if (t.Deleted() || zeldata::TrimText(t.FieldByName("INVNUM").AsString()) != number) continue;
                const int r = LineGrid->rowCount();
                LineGrid->insertRow(r);
                const std::string cells[4] = {zeldata::TrimText(t.FieldByName("ITEMCODE").AsString()),
                                              zeldata::TrimText(t.FieldByName("DESC").AsString()),
                                              zeldata::TrimText(t.FieldByName("QTY").AsString()),
                                              Money(t.FieldByName("PRICE"))};
                // The grid takes ownership of the items, and setRowCount(0) deletes them at the
                // next load.
                for (int c = 0; c < 4; ++c) LineGrid->setItem(r, c, new QTableWidgetItem(AnsiToQ(cells[c])));
            }
        });
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The invoice lines", "read"), "Error");
    }
}

void TfDebtors::PrintOutstanding() {
    // The account is passed on as stored, without the trimming that LoadInvoices uses for its
    // comparison.
    const std::string account = CurrentAccount();
    if (account.empty() || !DebtorsLinks.PrintInvoicesOwing) return;
    DebtorsLinks.PrintInvoicesOwing(account);
    // The list is read again once the report returns, which also puts the current row back on the
    // last invoice.
    LoadInvoices();
}

namespace {
// The POSHEAD record of the sale that made an invoice, newest first; 0 for none. ORDERNO
// is compared trimmed: charge sales write the invoice number without padding.
uint32_t SaleOfInvoice(TDbfTable& Head, const std::string& InvoiceNumber) {
    const std::string want = zeldata::TrimText(InvoiceNumber);
    // Last and Prior follow the order set on Head, so the caller must choose it first; both
    // callers select POSNUMHD. Going backwards, the first undeleted match wins when several sales
    // carry the same invoice number.
    for (Head.Last(); !Head.Bof(); Head.Prior()) {
        if (!Head.Deleted() && zeldata::TrimText(Head.FieldByName("ORDERNO").AsString()) == want) return Head.RecNo();
        if (Head.RecNo() <= 1) break;
    }
    return 0;
}
}  // namespace

void TfDebtors::ReprintInvoice() {
    const int row = InvGrid->currentRow();
    if (!DM || !PosGlobals || row < 0 || row >= int(FInvoices.size())) return;
    // The reprint loads the invoice's sale into the sale: one being rung up stays.
    if (CurrentSale && CurrentSale->ItemCount() > 0) {
        Tell("Finish the current sale before reprinting an invoice", "POS");
        return;
    }
    // A copy, so the reprint does not depend on FInvoices staying unchanged.
    const TInvoice inv = FInvoices[size_t(row)];
    try {
        // ReprintSale is not given the order number as an argument; it is left in PosGlobals
        // before the call.
        PosGlobals->OrderNo = inv.OrderNo;
        TTableOnTag head(DM->tPosHead, "POSNUMHD");
        const uint32_t rec = SaleOfInvoice(DM->tPosHead, inv.Number);
        // This return also skips the clearing at the end, which is not needed as nothing has been
        // loaded by then.
        if (!rec) {
            Tell("Can't find invoice " + inv.Number + " in POSHEAD", "POS");
            return;
        }
        DM->tPosHead.GoTo(rec);
        const std::string number = DM->tPosHead.FieldByName("NUMBER").AsString();
        TTableOnTag lines(DM->tPosLine, "POSNUMLN");
        // Removes the range on every way out of the block, a throw included, so later readers of
        // the line table do not see one sale only. It is declared after lines and therefore
        // destroyed before it. The catch-all is needed because an exception leaving a destructor
        // would end the program.
        struct TRange {
            TDbfTable& L;
            ~TRange() {
                try {
                    NtxClearRange(L);
                } catch (...) {
                }
            }
        } range{DM->tPosLine};
        // The same number as lower and upper bound leaves just this sale's lines in the range. It
        // is used as read from the field, untrimmed.
        NtxSetRange(DM->tPosLine, number, number);
        TfJournal::ReprintSale(DM->tPosHead, DM->tPosLine, false);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The sale", "reprinted"), "POS");
    }
    // The printed sale is not the clerk's to go on with.
    if (CurrentSale) CurrentSale->Clear();
    if (SaleMoney) SaleMoney->Clear();
}

void TfDebtors::RefundInvoice() {
    const int row = InvGrid->currentRow();
    if (!DM || row < 0 || row >= int(FInvoices.size())) return;
    const std::string invoice = FInvoices[size_t(row)].Number;
    // Stays empty when no sale is found, and that is what the check after the try block tests. A
    // failure in reading gets its own message and returns earlier.
    std::string number;
    try {
        TTableOnTag head(DM->tPosHead, "POSNUMHD");
        if (const uint32_t rec = SaleOfInvoice(DM->tPosHead, invoice)) {
            DM->tPosHead.GoTo(rec);
            number = DM->tPosHead.FieldByName("NUMBER").AsString();
        }
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The invoice's sale", "found"), "POS");
        return;
    }
    if (number.empty()) {
        Tell("Can't find invoice " + invoice + " in POSHEAD", "POS");
        return;
    }
    // Docked, the page stays open and passes the sale number straight to the sales screen. As a
    // chooser it has to close first, so the refund is only noted.
    if (Embedded()) {
        if (DebtorsLinks.RefundTransaction) DebtorsLinks.RefundTransaction(number);
        return;
    }
    // Set before the signal, because a directly connected receiver runs inside emit and must
    // already find the number there.
    FRefund = number;
    emit Finished(true);
}
