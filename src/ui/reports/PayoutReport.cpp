/*
 * Lets the user pick a range of days and a clerk, then builds a listing from them and passes its
 * lines to a print callback. ShowForm fixes the kind of report, refills the clerk list and resets
 * the dates before it runs the form modally. Button1Click copies those choices into FReport,
 * builds it and hands over the lines, so FKind and the list must be set by ShowForm first.
 */
#include "ui/reports/PayoutReport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/reports/ReportFormParts.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

namespace {

// A TDateTime counts days from this date, so 2.0 is 1 January 1900.
const QDate kDayZero(1899, 12, 30);

// The floor drops the time of day: 45000.75 becomes day 45000, which is 15 March 2023.
QDate DayOf(TDateTime When) { return kDayZero.addDays(static_cast<qint64>(std::floor(When.Value))); }
// The result has no time part, so both ends of the range reach the report as midnight at the start
// of their day.
TDateTime DateFrom(const QDate& Day) { return TDateTime(static_cast<double>(kDayZero.daysTo(Day))); }

}  // namespace

TfPayoutRepForm::TfPayoutRepForm(std::function<void(const std::vector<std::string>&)> Print, QWidget* parent)
    : QDialog(parent), FPrint(std::move(Print)) {
    setObjectName(QStringLiteral("fPayoutRep"));
    setWindowTitle(QStringLiteral("Paid Out Report"));
    lCaption = reportform::Caption(this);

    CClerks = new QComboBox(this);
    CClerks->setObjectName(QStringLiteral("CClerks"));
    CClerks->setMinimumWidth(260);
    dtFrom = reportform::DateEdit(this, "dtFrom");
    dtTo = reportform::DateEdit(this, "dtTo");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("From"), this), 0, 0);
    grid->addWidget(dtFrom, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("To"), this), 1, 0);
    grid->addWidget(dtTo, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Clerk"), this), 2, 0);
    grid->addWidget(CClerks, 2, 1);

    QHBoxLayout* buttons =
        reportform::PrintCloseRow(this, btnPrint, btnClose, "btnPrint", "btnClose", [this] { Button1Click(); });

    auto* all = new QVBoxLayout(this);
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->addWidget(lCaption);
    all->addLayout(grid);
    all->addSpacing(12);
    all->addLayout(buttons);
}

void TfPayoutRepForm::ShowForm(int Kind) {
    FKind = Kind == 1 ? 1 : 0;
    lCaption->setText(QString::fromLatin1(TPayoutReport::Caption(FKind)));
    btnPrint->setProperty("tag", FKind);
    CClerks->clear();
    CClerks->addItem(QStringLiteral("All"), QString());
    // A failed read is told but doesn't stop the form, which still opens with at least the "All"
    // entry.
    try {
        if (DM) DM->CheckTrSum("TPayoutR.ShowForm");
        FReport.LoadClerks();
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The clerks", "read"), "Paid Out Report");
    }
    for (const std::string& c : FReport.Clerks) {
        // An entry "12=Ann" shows Ann and keeps 12 as its data. Without an equals sign the text is
        // blank and the whole entry is the number.
        const size_t eq = c.find('=');
        CClerks->addItem(AnsiToQ(eq == std::string::npos ? std::string() : c.substr(eq + 1)),
                         AnsiToQ(c.substr(0, eq)));
    }
    CClerks->setCurrentIndex(0);
    dtFrom->setDate(DayOf(TClock::Now()));
    dtTo->setDate(DayOf(TClock::Now()));
    exec();
}

void TfPayoutRepForm::Button1Click() {
    FReport.Kind = FKind;
    FReport.FromDate = DateFrom(dtFrom->date());
    FReport.ToDate = DateFrom(dtTo->date());
    FReport.Clerk = QToAnsi(CClerks->currentData().toString());
    // This also covers a failure inside the print callback. EAbort ends the run without a message,
    // and in either case the form stays open for another try.
    try {
        const std::vector<std::string> lines = FReport.Build();
        if (FPrint) FPrint(lines);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        if (PosGlobals)
            PosGlobals->MessageOk("The report was not printed: " + FailureReason(e, "The paid out report was not printed"),
                                  "Paid Out Report");
    }
}
