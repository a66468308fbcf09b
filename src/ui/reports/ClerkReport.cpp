/*
 * Lets the operator pick a clerk, a date range, a grouping and a report type, and sends the
 * finished report lines to a print callback. The constructor builds the widgets and fills the
 * clerk list from Report; ShowModal then sets the dates and the first clerk and runs the dialog.
 * Print copies the choices into Report before asking it for lines, while the cash/card button asks
 * for its lines without that copy. Both hand the result to the same callback and turn a failure
 * into a message.
 */
#include "ui/reports/ClerkReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

namespace {

// Day 0 of TDateTime.
const QDate kDayZero(1899, 12, 30);

// Rounds down to whole days, so the time of day is dropped: 2.75 gives day 2, 1 January 1900.
QDate DayOf(TDateTime When) { return kDayZero.addDays(static_cast<qint64>(std::floor(When.Value))); }
// The reverse of DayOf: the result is a whole number, midnight at the start of the day, so 1
// January 1900 gives 2.0.
TDateTime DateFrom(const QDate& Day) { return TDateTime(static_cast<double>(kDayZero.daysTo(Day))); }

// Radio buttons under one parent exclude each other, so Parent must be the group box: with the
// dialog as parent, picking a report type would clear the grouping.
QRadioButton* Radio(const char* Name, const char* Caption, QWidget* Parent) {
    auto* r = new QRadioButton(QString::fromLatin1(Caption), Parent);
    r->setObjectName(QString::fromLatin1(Name));
    return r;
}

}  // namespace

TfClerkReportForm::TfClerkReportForm(std::function<void(const std::vector<std::string>&)> Print, QWidget* parent)
    : QDialog(parent), FPrint(std::move(Print)) {
    setObjectName(QStringLiteral("fClerkReport"));
    setWindowTitle(QStringLiteral("Clerk Report"));
    QFont big = font();
    big.setPointSize(12);
    setFont(big);

    lClerk = new QLabel(QStringLiteral("Clerk"), this);
    ID_Clerk = new QComboBox(this);
    ID_Clerk->setObjectName(QStringLiteral("ID_Clerk"));
    ID_Clerk->setMinimumWidth(260);
    auto dateEdit = [this](const char* Name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(Name));
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        return d;
    };
    ID_StartDate = dateEdit("ID_StartDate");
    ID_EndDate = dateEdit("ID_EndDate");
    auto* top = new QGridLayout;
    top->addWidget(lClerk, 0, 0);
    top->addWidget(ID_Clerk, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Start Date"), this), 1, 0);
    top->addWidget(ID_StartDate, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("End Date"), this), 2, 0);
    top->addWidget(ID_EndDate, 2, 1);

    auto* groupBy = new QGroupBox(QStringLiteral("Group By"), this);
    groupBy->setObjectName(QStringLiteral("ID_GroupBy"));
    rbDepartment = Radio("rbDepartment", "Department", groupBy);
    rbGroup = Radio("rbGroup", "Group", groupBy);
    rbNoGrouping = Radio("rbNoGrouping", "No Grouping", groupBy);
    auto* g = new QVBoxLayout(groupBy);
    for (QRadioButton* r : {rbDepartment, rbGroup, rbNoGrouping}) g->addWidget(r);
    rbDepartment->setChecked(true);

    auto* type = new QGroupBox(QStringLiteral("Report Type"), this);
    type->setObjectName(QStringLiteral("rgReportType"));
    rbSales = Radio("rbSales", "Sales", type);
    rbNegatives = Radio("rbNegatives", "Negatives", type);
    auto* t = new QVBoxLayout(type);
    t->addWidget(rbSales);
    t->addWidget(rbNegatives);
    t->addStretch();
    rbSales->setChecked(true);
    auto* choices = new QHBoxLayout;
    choices->addWidget(groupBy);
    choices->addWidget(type);

    auto box = [this](const char* Name, const char* Caption) {
        auto* c = new QCheckBox(QString::fromLatin1(Caption), this);
        c->setObjectName(QString::fromLatin1(Name));
        return c;
    };
    ID_ShowItems = box("ID_ShowItems", "Show all PLU Items (Always True for \"No Grouping\")");
    ID_ShowAverages = box("ID_ShowAverages", "Show Averages");
    ID_DoAll = box("ID_DoAll", "Do &all the Clerks");
    // toggled also fires when code changes the tick, so the clerk list follows either way.
    connect(ID_DoAll, &QCheckBox::toggled, this, [this] { ID_DoAllClick(); });

    auto button = [this](const char* Name, const char* Caption) {
        auto* b = new QPushButton(QString::fromLatin1(Caption), this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setMinimumSize(180, 50);
        return b;
    };
    CM_PrnRPT = button("CM_PrnRPT", "&Print");
    btnCashCards = button("btnCashCards", "Cash/cards report");
    CM_DoneBW = button("CM_DoneBW", "&Close");
    // Return prints; the form stays open afterwards, so further reports can be run before Close.
    CM_PrnRPT->setDefault(true);
    connect(CM_PrnRPT, &QPushButton::clicked, this, [this] { CM_PrnRPTClick(); });
    connect(btnCashCards, &QPushButton::clicked, this, [this] { btnCashCardsClick(); });
    connect(CM_DoneBW, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCashCards);
    buttons->addStretch();
    buttons->addWidget(CM_PrnRPT);
    buttons->addWidget(CM_DoneBW);

    auto* all = new QVBoxLayout(this);
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->addLayout(top);
    all->addLayout(choices);
    for (QCheckBox* c : {ID_ShowItems, ID_ShowAverages, ID_DoAll}) all->addWidget(c);
    all->addSpacing(12);
    all->addLayout(buttons);

    // Entries go in with the order of ClerkNames because the combo's index is later passed back as
    // Report.Selected; sorting the combo or adding an extra entry would select the wrong clerk.
    Report.LoadClerks();
    for (const std::string& n : Report.ClerkNames) ID_Clerk->addItem(AnsiToQ(n));
}

// Dates and clerk are reset on each call; the grouping, report type and tick boxes keep their last
// state.
int TfClerkReportForm::ShowModal() {
    const TDateTime today = TClock::Today();
    // Thirty days back: opened on 31 March, the range starts on 1 March.
    ID_StartDate->setDate(DayOf(TDateTime(today.Value - 30)));
    ID_EndDate->setDate(DayOf(today));
    if (ID_Clerk->count() > 0) ID_Clerk->setCurrentIndex(0);
    return exec();
}

// Only greys the clerk out; the selection is kept and comes back when the tick is removed.
void TfClerkReportForm::ID_DoAllClick() {
    const bool one = !ID_DoAll->isChecked();
    lClerk->setEnabled(one);
    ID_Clerk->setEnabled(one);
}

TClerkReportOptions TfClerkReportForm::Options() const {
    TClerkReportOptions o;
    o.StartDate = DateFrom(ID_StartDate->date());
    o.EndDate = DateFrom(ID_EndDate->date());
    // Department is the fallback when neither of the other two is checked.
    o.GroupBy = rbGroup->isChecked()        ? TClerkGrouping::Group
                : rbNoGrouping->isChecked() ? TClerkGrouping::None
                                            : TClerkGrouping::Department;
    // Passed as ticked, even with No Grouping; the rule in the box's caption is not applied here.
    o.ShowItems = ID_ShowItems->isChecked();
    o.ShowAverages = ID_ShowAverages->isChecked();
    o.DoAll = ID_DoAll->isChecked();
    o.Negatives = rbNegatives->isChecked();
    return o;
}

// Without a callback the lines are dropped silently.
void TfClerkReportForm::Hand(const std::vector<std::string>& Lines) {
    if (FPrint) FPrint(Lines);
}

void TfClerkReportForm::CM_PrnRPTClick() {
    Report.Options = Options();
    // The index is -1 when the clerk list is empty, and is passed on even when all clerks are
    // chosen.
    Report.Selected = ID_Clerk->currentIndex();
    // Building and printing share one try, so a failure in either gives the same message. An abort
    // is caught first and ends quietly, leaving the form open.
    try {
        Hand(Report.Report());
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        const std::string lead = "The clerk report was not printed";
        if (PosGlobals) PosGlobals->MessageOk(lead + ": " + FailureReason(e, lead), "Clerk Report");
    }
}

void TfClerkReportForm::btnCashCardsClick() {
    try {
        Hand(Report.CashCardReport());
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        const std::string lead = "The cash/card report was not printed";
        if (PosGlobals) PosGlobals->MessageOk(lead + ": " + FailureReason(e, lead), "Clerk Report");
    }
}
