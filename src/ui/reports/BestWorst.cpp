/*
 * Collects the options for the best/worst, journal and tender reports on the pages of one dialog,
 * and also prints unused vouchers and owing invoices, which have no page of their own. A Show
 * method selects its page, sets starting values and runs the dialog; the Print button then acts on
 * the visible page. The print methods copy the widgets into an options struct, let the report code
 * build its lines or tables, and hand the result to the callbacks in Links. A callback that isn't
 * set is skipped silently.
 */
#include "ui/reports/BestWorst.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "bpl/data/ZelData.h"
#include "bpl/link/ZelChat.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"

namespace {

// Day 0 of a TDateTime is 30 December 1899, so the value 2 is 1 January 1900.
const QDate kDayZero(1899, 12, 30);
// The fraction is the time of day and is dropped: 45000.75, six in the evening, gives the same
// date as 45000, 15 March 2023.
QDate DayOf(TDateTime When) { return kDayZero.addDays(static_cast<qint64>(std::floor(When.Value))); }
// The reverse of DayOf. The result is a whole number, that is midnight at the start of the day,
// for end dates as well.
TDateTime DateFrom(const QDate& Day) { return TDateTime(static_cast<double>(kDayZero.daysTo(Day))); }

// Indexed by the page number, so the order must stay that in which the constructor adds the pages
// to PageControl.
const char* const kCaptions[] = {"BestWorst", "PrintJournal", "Tender", "Progress"};

QRadioButton* Radio(const char* Name, const char* Caption, QWidget* Parent) {
    auto* r = new QRadioButton(QString::fromLatin1(Caption), Parent);
    r->setObjectName(QString::fromLatin1(Name));
    return r;
}

QDateEdit* DateEdit(const char* Name, QWidget* Parent) {
    auto* d = new QDateEdit(Parent);
    d->setObjectName(QString::fromLatin1(Name));
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    return d;
}

QCheckBox* Box(const char* Name, const char* Caption, QWidget* Parent) {
    auto* c = new QCheckBox(QString::fromLatin1(Caption), Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

// Two radio buttons side by side in a titled box, the first checked.
QGroupBox* Pair(const char* Title, QRadioButton* A, QRadioButton* B, QWidget* Parent) {
    auto* g = new QGroupBox(QString::fromLatin1(Title), Parent);
    auto* l = new QHBoxLayout(g);
    // Radio buttons exclude one another among the children of one parent. Moving the two into
    // their own box keeps Best/Worst from unchecking Quantity/Dollar, which were created on the
    // same page.
    A->setParent(g);
    B->setParent(g);
    l->addWidget(A);
    l->addWidget(B);
    A->setChecked(true);
    return g;
}

// A start and an end date with the button that copies the start into the end.
QGridLayout* DateRange(QDateEdit* Start, QDateEdit* End, QPushButton* Copy) {
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Start Date")), 0, 0);
    g->addWidget(Start, 0, 1);
    g->addWidget(Copy, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("End Date")), 1, 0);
    g->addWidget(End, 1, 1);
    // End is the context object, so the connection goes away with it. The start date is read at
    // the click, not when the range is built.
    QObject::connect(Copy, &QPushButton::clicked, End, [Start, End] { End->setDate(Start->date()); });
    return g;
}

QPushButton* CopyButton(const char* Name, QWidget* Parent) {
    auto* b = new QPushButton(QStringLiteral("= Start"), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setToolTip(QStringLiteral("End date = start date"));
    return b;
}

}  // namespace

// Builds all the pages once; the Show methods later just switch between them. The widgets have Qt
// parents that delete them, so the destructor has nothing to do.
TfBestWorstForm::TfBestWorstForm(TBestWorstLinks L, QWidget* Parent) : QDialog(Parent), Links(std::move(L)) {
    setObjectName(QStringLiteral("fBestWorst"));
    setWindowTitle(QStringLiteral("Report Options"));
    QFont big = font();
    big.setPointSize(12);
    setFont(big);

    lcaption = new QLabel(this);
    lcaption->setObjectName(QStringLiteral("lcaption"));
    QFont title = big;
    title.setBold(true);
    title.setPointSize(14);
    lcaption->setFont(title);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // ---- best and worst
    auto* bw = new QWidget(PageControl);
    bw->setObjectName(QStringLiteral("shBestWorst"));
    rbBest = Radio("rbBest", "Best", bw);
    rbWorst = Radio("rbWorst", "Worst", bw);
    rbQuantity = Radio("rbQuantity", "Quantity", bw);
    rbDollar = Radio("rbDollar", "Dollar", bw);
    PCBW = new QTabWidget(bw);
    PCBW->setObjectName(QStringLiteral("PCBW"));
    auto* range = new QWidget(PCBW);
    range->setObjectName(QStringLiteral("TabSheet1"));
    range->setAutoFillBackground(true);
    range->setStyleSheet(QStringLiteral("#TabSheet1 { background: #eef4ff; }"));
    ID_BWStart = DateEdit("ID_BWStart", range);
    ID_BWEnd = DateEdit("ID_BWEnd", range);
    SpeedButton2 = CopyButton("SpeedButton2", range);
    auto* rangeLayout = new QVBoxLayout(range);
    rangeLayout->addLayout(DateRange(ID_BWStart, ID_BWEnd, SpeedButton2));
    auto* totals = new QWidget(PCBW);
    totals->setObjectName(QStringLiteral("ZRange"));
    totals->setStyleSheet(QStringLiteral("#ZRange { background: #f4fff0; }"));
    // The button named RDay stands for the week. PrintBestWorst passes the three choices on as
    // period 0, 1 and 2, in the order shown here.
    RDay = Radio("RDay", "Week", totals);
    RMonth = Radio("RMonth", "Month", totals);
    RYear = Radio("RYear", "Year", totals);
    auto* totalsLayout = new QHBoxLayout(totals);
    for (QRadioButton* r : {RDay, RMonth, RYear}) totalsLayout->addWidget(r);
    RDay->setChecked(true);
    PCBW->addTab(range, QStringLiteral("Date to Date Range"));
    PCBW->addTab(totals, QStringLiteral("PLU File Running Totals"));
    ID_PrepItems = Box("ID_PrepItems", "Exclude Condiments / Prep Items", bw);
    ENumberItems = new QLineEdit(QStringLiteral("10"), bw);
    ENumberItems->setObjectName(QStringLiteral("ENumberItems"));
    ENumberItems->setMaximumWidth(90);
    // Lets eventFilter see a press on the number before the edit itself does, to open the number
    // pad on a touch screen.
    ENumberItems->installEventFilter(this);
    chPCPrinter = Box("chPCPrinter", "Print to PC Printer", bw);
    auto* bwLayout = new QVBoxLayout(bw);
    auto* choices = new QHBoxLayout;
    choices->addWidget(Pair("Type of Report", rbBest, rbWorst, bw));
    choices->addWidget(Pair("Best / Worst Determined by", rbQuantity, rbDollar, bw));
    bwLayout->addLayout(choices);
    auto* period = new QGroupBox(QStringLiteral("Period"), bw);
    (new QVBoxLayout(period))->addWidget(PCBW);
    bwLayout->addWidget(period);
    bwLayout->addWidget(ID_PrepItems);
    auto* number = new QHBoxLayout;
    number->addWidget(new QLabel(QStringLiteral("Number of items to list"), bw));
    number->addWidget(ENumberItems);
    number->addStretch();
    bwLayout->addLayout(number);
    bwLayout->addWidget(chPCPrinter);
    PageControl->addWidget(bw);

    // ---- journal print
    auto* pj = new QWidget(PageControl);
    pj->setObjectName(QStringLiteral("shPrintJournal"));
    ID_StartDate = DateEdit("ID_StartDate", pj);
    ID_EndDate = DateEdit("ID_EndDate", pj);
    SpeedButton1 = CopyButton("SpeedButton1", pj);
    ID_StartTime = new QComboBox(pj);
    ID_StartTime->setObjectName(QStringLiteral("ID_StartTime"));
    ID_EndTime = new QComboBox(pj);
    ID_EndTime->setObjectName(QStringLiteral("ID_EndTime"));
    // Both boxes get the same list, and the print takes the index of the chosen entry, not its
    // text. ShowPrintJournal selects index 24, so the list needs at least 25 entries.
    for (const std::string& h : JournalHourNames()) {
        ID_StartTime->addItem(AnsiToQ(h));
        ID_EndTime->addItem(AnsiToQ(h));
    }
    rbDateOnly = Radio("rbDateOnly", "Date Only", pj);
    rbDateTime = Radio("rbDateTime", "Date && Time", pj);
    // Qt reads a single ampersand in a caption as a shortcut mark; the doubled one shows as one
    // plain character.
    rbDateTime->setText(QStringLiteral("Date && Time"));
    ID_PJItems = Box("ID_PJItems", "Include Items", pj);
    auto* pjLayout = new QVBoxLayout(pj);
    pjLayout->addLayout(DateRange(ID_StartDate, ID_EndDate, SpeedButton1));
    auto* times = new QGridLayout;
    times->addWidget(new QLabel(QStringLiteral("Start Time"), pj), 0, 0);
    times->addWidget(ID_StartTime, 0, 1);
    times->addWidget(new QLabel(QStringLiteral("End Time"), pj), 1, 0);
    times->addWidget(ID_EndTime, 1, 1);
    pjLayout->addLayout(times);
    pjLayout->addWidget(Pair("Type", rbDateOnly, rbDateTime, pj));
    pjLayout->addWidget(ID_PJItems);
    pjLayout->addStretch();
    PageControl->addWidget(pj);

    // ---- sales by tender
    auto* tg = new QWidget(PageControl);
    tg->setObjectName(QStringLiteral("shGroups"));
    dtGroupStartDate = DateEdit("dtGroupStartDate", tg);
    dtGroupEndDate = DateEdit("dtGroupEndDate", tg);
    rbGroups = Radio("rbGroups", "Groups", tg);
    rbDepartments = Radio("rbDepartments", "Departments", tg);
    ID_Clerk = new QComboBox(tg);
    ID_Clerk->setObjectName(QStringLiteral("ID_Clerk"));
    ID_Clerk->setMinimumWidth(240);
    chAllClerks = Box("chAllClerks", "Do &all the Clerks", tg);
    auto* tgLayout = new QVBoxLayout(tg);
    auto* tgDates = new QGridLayout;
    tgDates->addWidget(new QLabel(QStringLiteral("Start Date"), tg), 0, 0);
    tgDates->addWidget(dtGroupStartDate, 0, 1);
    tgDates->addWidget(new QLabel(QStringLiteral("End Date"), tg), 1, 0);
    tgDates->addWidget(dtGroupEndDate, 1, 1);
    tgLayout->addLayout(tgDates);
    auto* within = Pair(" Tender within ", rbGroups, rbDepartments, tg);
    // Pair has just checked its first button, Groups. Checking Departments afterwards makes it the
    // starting choice and unchecks the other, so this must stay below the call.
    rbDepartments->setChecked(true);
    tgLayout->addWidget(within);
    auto* clerks = new QGroupBox(QStringLiteral(" Filter Clerks "), tg);
    auto* clerksLayout = new QVBoxLayout(clerks);
    ID_Clerk->setParent(clerks);
    chAllClerks->setParent(clerks);
    clerksLayout->addWidget(ID_Clerk);
    clerksLayout->addWidget(chAllClerks);
    connect(chAllClerks, &QCheckBox::toggled, ID_Clerk, [this](bool All) { ID_Clerk->setEnabled(!All); });
    tgLayout->addWidget(clerks);
    tgLayout->addStretch();
    PageControl->addWidget(tg);

    // ---- progress
    auto* progress = new QLabel(QStringLiteral("Processing Data. Please Wait . . ."), PageControl);
    progress->setObjectName(QStringLiteral("shProcessing"));
    progress->setAlignment(Qt::AlignCenter);
    PageControl->addWidget(progress);

    CM_PrnBW = new QPushButton(QStringLiteral("&Print"), this);
    CM_PrnBW->setObjectName(QStringLiteral("CM_PrnBW"));
    // Enter in the dialog presses Print.
    CM_PrnBW->setDefault(true);
    CM_DoneBW = new QPushButton(QStringLiteral("&Close"), this);
    CM_DoneBW->setObjectName(QStringLiteral("CM_DoneBW"));
    for (QPushButton* b : {CM_PrnBW, CM_DoneBW}) b->setMinimumSize(160, 50);
    connect(CM_PrnBW, &QPushButton::clicked, this, [this] { CM_PrnBWClick(); });
    connect(CM_DoneBW, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CM_PrnBW);
    buttons->addWidget(CM_DoneBW);

    auto* all = new QVBoxLayout(this);
    all->addWidget(lcaption);
    all->addWidget(PageControl);
    all->addLayout(buttons);
    setMinimumWidth(560);

    const QDate today = DayOf(TClock::Today());
    // The tender dates are set here and not in ShowTender, so a range chosen earlier stays for as
    // long as the form exists.
    dtGroupStartDate->setDate(today);
    dtGroupEndDate->setDate(today);
    chAllClerks->setChecked(Config().UI.RpTenderAllClerks);
    // Needed beside the toggled connection: setting a box to the state it already has sends no
    // signal, so the list's state is set directly here.
    ID_Clerk->setEnabled(!chAllClerks->isChecked());
}

TfBestWorstForm::~TfBestWorstForm() = default;

// Moves the page and its caption together. Going through PageControl directly would leave the old
// caption standing.
void TfBestWorstForm::SelectPage(TPage P) {
    PageControl->setCurrentIndex(P);
    lcaption->setText(QString::fromLatin1(kCaptions[P]));
}

int TfBestWorstForm::Page() const { return PageControl->currentIndex(); }

// The client configuration is written only when the choice changed.
void TfBestWorstForm::SaveAllClerks() {
    if (Config().UI.RpTenderAllClerks == chAllClerks->isChecked()) return;
    Config().UI.RpTenderAllClerks = chAllClerks->isChecked();
    Config().Save();
}

// The Close button, Escape and the window's own close button all end in done, so the all-clerks
// choice is kept whichever way the dialog is left.
void TfBestWorstForm::done(int Result) {
    SaveAllClerks();
    QDialog::done(Result);
}

// Handles just a mouse press on the item count, and only with a touch screen set in the store and
// PosGlobals there to show the pad. Anything else goes to the base class, so the edit stays usable
// from a keyboard.
bool TfBestWorstForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != ENumberItems || Event->type() != QEvent::MouseButtonPress || !Store || !Store->GetTouchScreen() ||
        !PosGlobals)
        return QDialog::eventFilter(Watched, Event);
    Currency now;
    // Text that isn't a number starts the pad at zero instead of raising an error.
    if (!Currency::TryParse(QToAnsi(ENumberItems->text().trimmed()), now)) now = Currency();   // not stored: the pad's start
    try {
        // The four decimals are trimmed in two steps: "10.0000" loses its zeros to become "10."
        // and then the point to become "10". The point stops the first step, so the zero of the
        // ten survives.
        std::string text = PosGlobals->KeyBoardFloat(now, false, "Enter Number").ToString(4);
        // the shortest decimal text: "12.5", not "12.5000"
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') text.pop_back();
        ShowWhole(ENumberItems, AnsiToQ(text));
    } catch (const EAbort&) {
        // the prompt's Exit keeps the number
    }
    // The press counts as handled even after an abort, so the edit doesn't act on it as well.
    return true;
}

// Without PosGlobals the message is dropped, so callers can't take it as seen.
void TfBestWorstForm::Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// Each showing starts with today's date and the date range tab. The report type, the item count
// and the check boxes keep what was last chosen on this form.
void TfBestWorstForm::ShowBestWorst() {
    SelectPage(shBestWorst);
    const QDate today = DayOf(TClock::Today());
    ID_BWStart->setDate(today);
    ID_BWEnd->setDate(today);
    PCBW->setCurrentIndex(0);
    exec();
}

void TfBestWorstForm::ShowPrintJournal() {
    SelectPage(shPrintJournal);
    const QDate today = DayOf(TClock::Today());
    // The default reaches 30 days back and includes both ends: on 31 March it runs from 1 March,
    // 31 days in all.
    ID_StartDate->setDate(today.addDays(-30));
    ID_EndDate->setDate(today);
    ID_StartTime->setCurrentIndex(0);
    ID_EndTime->setCurrentIndex(24);
    rbDateOnly->setChecked(true);
    ID_PJItems->setChecked(false);
    exec();
}

// Refills the clerk list at each showing. FClerkEntries keeps the raw entries in the same order as
// the combo box, because PrintTender uses the combo's index to find the entry; sorting or
// filtering one alone would pick the wrong clerk.
void TfBestWorstForm::ShowTender() {
    SelectPage(shGroups);
    // The clerks with a number, shown by name.
    ID_Clerk->clear();
    FClerkEntries.clear();
    if (DM) {
        try {
            DM->FillClerkList(FClerkEntries);
        } catch (const std::exception& e) {
            Tell("The clerk list could not be read: " + FailureReason(e, "The clerk list could not be read"), "Sales by Tender");
        }
    }
    for (const std::string& e : FClerkEntries) {
        // The entry is split at the first equals sign: "7=Bar staff" is shown as "Bar staff". An
        // entry without the sign is shown whole.
        const size_t eq = e.find('=');
        ID_Clerk->addItem(AnsiToQ(eq == std::string::npos ? e : e.substr(eq + 1)).trimmed());
    }
    if (ID_Clerk->count() > 0) ID_Clerk->setCurrentIndex(0);
    exec();
}

// Runs the print that belongs to the visible page and is the one place where its errors are
// reported. An abort passes without a message, and the dialog stays open so the options can be
// changed and tried again.
void TfBestWorstForm::CM_PrnBWClick() {
    try {
        switch (Page()) {
        case shBestWorst: PrintBestWorst(); break;
        case shPrintJournal: CM_PrnPJClick(); break;
        case shGroups: PrintTender(); break;
        default: break;
        }
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell("The report was not printed: " + FailureReason(e, "The report was not printed"), "Report");
    }
}

void TfBestWorstForm::PrintBestWorst() {
    TBestWorstReport report;
    TBestWorstOptions& o = report.Options;
    o.Worst = rbWorst->isChecked();
    o.ByDollar = rbDollar->isChecked();
    // The first tab means a search between the two dates; the other uses the running totals, for
    // which the period counts.
    o.Range = PCBW->currentIndex() == 0;
    o.Period = RYear->isChecked() ? 2 : RMonth->isChecked() ? 1 : 0;
    o.Start = DateFrom(ID_BWStart->date());
    o.End = DateFrom(ID_BWEnd->date());
    o.ExcludePrep = ID_PrepItems->isChecked();
    o.Number = QToAnsi(ENumberItems->text());   // not stored: a number of items, refused unless digits
    const bool pc = chPCPrinter->isChecked();
    try {
        // Called for its exception alone. A count that can't be used is refused here, before the
        // wait message and a possibly long search.
        TBestWorstReport::ItemCount(o.Number);
    } catch (const EZelGeneralError& e) {
        Tell(FailureText(e, "The number of items", "taken"), "Best/Worst Selling Items");
        return;
    }
    // The wait message belongs to the date search. The same condition guards both places that hide
    // it, so the three must change together.
    if (o.Range && PosGlobals)
        PosGlobals->MessageWait("Searching for the PLU items that match your search criteria.", "Processing Date");
    std::vector<TBestWorstRow> rows;
    try {
        rows = report.Rows();
    } catch (...) {
        // Hidden before the error goes on, or the wait message would still be up when the error is
        // shown.
        if (o.Range && PosGlobals) PosGlobals->MessageHide();
        throw;
    }
    if (o.Range && PosGlobals) PosGlobals->MessageHide();
    // Only a date search stops at an empty result; with running totals an empty list goes on to be
    // printed.
    if (o.Range && rows.empty()) {
        Tell("There are no PLU items to print. Try selecting a different date range.", "Sorry");
        return;
    }
    // Without the PC printer box the report goes out as text lines and ends here. The table and
    // formula below serve the A4 report alone.
    if (!pc) {
        if (Links.ShowAndPrintReport) Links.ShowAndPrintReport(report.TextLines(rows));
        return;
    }
    // Written before RunA4 is called, so the rows of this run are in place when the report starts.
    report.WriteReportTable(rows);
    auto& formulas = CrystalInvoice().Formulas;
    // The period goes in as a quoted text, since a report formula needs quotes around a string
    // constant.
    formulas.emplace_back("ShownPeriod", "'" + report.ShownPeriod() + "'");
    // The formula list belongs to CrystalInvoice and outlives this call. The destructor takes the
    // entry out again even when RunA4 throws, so it can't reach a later report.
    struct TDropFormula {
        std::vector<std::pair<std::string, std::string>>& f;
        ~TDropFormula() { std::erase_if(f, [](const auto& p) { return p.first == "ShownPeriod"; }); }
    } drop{formulas};
    if (Links.RunA4) Links.RunA4(JoinPath(TerminalDir(), "POS-b-w.rpt"), false);
}

// Shows the progress page while the lines are collected and returns to the journal page on success
// and on failure. Left on the progress page, the Print button would do nothing.
void TfBestWorstForm::CM_PrnPJClick() {
    SelectPage(shProcessing);
    TJournalPrintOptions o;
    o.Start = DateFrom(ID_StartDate->date());
    o.End = DateFrom(ID_EndDate->date());
    o.WithHours = rbDateTime->isChecked();
    // The hours go in as list positions. They are filled in even for a date-only print, where
    // WithHours is false.
    o.StartHour = ID_StartTime->currentIndex();
    o.EndHour = ID_EndTime->currentIndex();
    o.Items = ID_PJItems->isChecked();
    std::vector<std::string> lines;
    try {
        lines = JournalPrintLines(o);
    } catch (...) {
        SelectPage(shPrintJournal);
        throw;
    }
    SelectPage(shPrintJournal);
    if (Links.ShowAndPrintReport) Links.ShowAndPrintReport(lines);
}

void TfBestWorstForm::PrintTender() {
    TTenderReport report;
    TTenderOptions& o = report.Options;
    o.Start = DateFrom(dtGroupStartDate->date());
    o.End = DateFrom(dtGroupEndDate->date());
    o.Groups = rbGroups->isChecked();
    o.AllClerks = chAllClerks->isChecked();
    // The index is -1 when the list is empty. The range check then leaves ClerkEntry as the
    // options struct made it.
    const int clerk = ID_Clerk->currentIndex();
    if (!o.AllClerks && clerk >= 0 && clerk < static_cast<int>(FClerkEntries.size()))
        o.ClerkEntry = FClerkEntries[static_cast<size_t>(clerk)];
    // Collected before the printer is asked for, because both outputs draw on the same data and an
    // error then shows before the operator has to choose.
    report.Collect();
    const int choice = GetMsgBox()->ShowOptions2(QStringLiteral("Select printer"), QStringLiteral("Sales by tender"),
                                                 QStringLiteral("A4"), QStringLiteral("POS"));
    // Yes is the A4 button and No the POS button; any other answer prints nothing.
    if (choice == mrYes) {
        report.WriteA4Tables();
        if (Links.RunA4) Links.RunA4(JoinPath(TerminalDir(), "TbSReport.rpt"), false);
    } else if (choice == mrNo) {
        if (Links.PrintLines) Links.PrintLines(report.TextLines());
    }
}

// Asks the shopper server for the unused vouchers and shows the list. In local shopper mode it
// stops before any query is sent.
void TfBestWorstForm::PrintUnusedVouchers() {
    if (Ini && Ini->GetShopLocal()) {
        Tell("This function is disabled in local shopper mode", "Sorry");
        return;
    }
    // The link is asked for only when a handler is installed to supply it; otherwise it stays null
    // and ends in the same error message as a failed query.
    TPosChat* link = PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
    TRxTx rx;
    rx.AddTxFields({"VOUCHER", "UNUSED"});
    if (!link || !link->SendQuery(rx, 3)) {
        // The reason is taken from the reply first, then from the last server status, and a fixed
        // text fills in when both are empty.
        const std::string stat = rx.GetStat().empty() ? LastServerStatus() : rx.GetStat();
        Tell(stat.empty() ? std::string("The frequent-shopper server did not answer") : stat, "Shopper Server error");
        return;
    }
    std::vector<std::string> lines;
    try {
        lines = UnusedVoucherLines(rx.Rx);
    } catch (const EZelGeneralError& e) {
        Tell(FailureText(e, "The vouchers", "read"), "Sorry");
        return;
    }
    if (Links.ShowAndPrintReport) Links.ShowAndPrintReport(lines);
}

void TfBestWorstForm::PrintInvoicesOwing(const std::string& Account) {
    // The last digit of the setting picks the destination, so 12 and 2 both mean to ask. Without a
    // Store it is 0, the plain text report.
    int destination = Store ? Store->GetCrystalForInvoices() % 10 : 0;
    if (destination == 2) {
        const int r = GetMsgBox()->ShowOptions3(QStringLiteral("Select print destination"), QStringLiteral("Report"),
                                                QStringLiteral("POS Print"), QStringLiteral("A4 Print"),
                                                QStringLiteral("A4 Screen"));
        // The buttons become the codes used below: POS Print 0, A4 Print 1 and A4 Screen 3.
        destination = r == mrYes ? 0 : r == mrNo ? 1 : r == mrAbort ? 3 : 2;
    }
    TOwingOptions o;
    o.Customer = Account;
    o.A4 = destination == 1 || destination == 3;
    // Without PosGlobals the question can't be put and the invoices are not itemised.
    o.Itemise = PosGlobals && PosGlobals->MessageYesNo("Itemise invoices?", "POS");
    try {
        // Runs for both routes and ahead of either output; the A4 route calls its report
        // afterwards and makes no use of the lines.
        const std::vector<std::string> lines = InvoicesOwingLines(o);
        if (o.A4) {
            // The flag is true for A4 Print and false for A4 Screen.
            if (Links.RunA4) Links.RunA4(JoinPath(TerminalDir(), "debt_amt.rpt"), destination == 1);
        } else if (Links.OutputReport) {
            Links.OutputReport(lines);
        }
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell("The owing invoices were not printed: " + FailureReason(e, "The owing invoices were not printed"), "Report");
    }
    // Reached after a failure as well, since errors are reported above and not passed on to the
    // caller.
    close();
}
