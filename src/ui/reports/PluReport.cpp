/*
 * Collects the options for four item listings, one per page of a stacked widget, and sends the
 * chosen listing to the receipt printer or to a Crystal template. ShowReport prepares the lists
 * and selects the page, and Options later reads that page index back to decide which filter
 * applies. CM_PrintClick passes the options to a fresh TPluReport, which yields text lines and,
 * for A4, also table rows through a callback. The page index is the link between all of these, so
 * the order of the pages must agree with TPluPage.
 */
#include "ui/reports/PluReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "ui/print/PrintPreview.h"
#include "ui/reports/ReportFormParts.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

namespace {

// "number=name" pairs shown by their name, with the number kept as the item's data.
void FillPairs(QComboBox* Box, const char* AllNumber, const char* AllName, bool Groups) {
    Box->clear();
    Box->addItem(QString::fromLatin1(AllName), QString::fromLatin1(AllNumber));
    std::vector<std::string> names, numbers;
    // Without a data module the box still gets its "All" entry, so the form can open and a choice
    // can be read from it.
    if (DM) {
        if (Groups)
            DM->AddGroups(names, &numbers);
        else
            DM->AddDepartments(names, &numbers);
    }
    // The two lists are matched by position, and the loop stops at the shorter one so that neither
    // is read past its end. The numbers are trimmed here because they later serve as the report's
    // filter.
    for (size_t i = 0; i < names.size() && i < numbers.size(); ++i)
        Box->addItem(AnsiToQ(names[i]), AnsiToQ(zeldata::TrimText(numbers[i])));
    Box->setCurrentIndex(0);
}

// The chosen number; empty for the "All" entry.
std::string ChosenNumber(const QComboBox* Box) {
    // Index 0 is the "All" entry and -1 means an empty box. Both give an empty filter, so the
    // words "All" and "ALL" stored as data never reach the report.
    return Box->currentIndex() <= 0 ? std::string() : QToAnsi(Box->currentData().toString());
}

}  // namespace

TfPluReportForm::TfPluReportForm(TfPrintForm* Print, QWidget* parent) : QDialog(parent), FPrint(Print) {
    setObjectName(QStringLiteral("fPluReport"));
    setWindowTitle(QStringLiteral("PLU Reports"));
    lCaption = reportform::Caption(this);

    auto box = [](const char* Name, const char* Caption, QWidget* Parent) {
        auto* c = new QCheckBox(QString::fromLatin1(Caption), Parent);
        c->setObjectName(QString::fromLatin1(Name));
        return c;
    };
    auto combo = [](const char* Name, QWidget* Parent) {
        auto* c = new QComboBox(Parent);
        c->setObjectName(QString::fromLatin1(Name));
        c->setMinimumWidth(280);
        return c;
    };
    auto page = [](const char* Name) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(Name));
        return w;
    };
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    QWidget* tsPlu = page("tsPlu");
    auto* groupBy = new QGroupBox(QStringLiteral(" Group Items By "), tsPlu);
    groupBy->setObjectName(QStringLiteral("rgGroupBy"));
    rbNoGrouping = new QRadioButton(QStringLiteral("No Grouping"), groupBy);
    rbDepartments = new QRadioButton(QStringLiteral("Departments"), groupBy);
    rbGroups = new QRadioButton(QStringLiteral("PLU Groups"), groupBy);
    auto* g = new QVBoxLayout(groupBy);
    for (QRadioButton* r : {rbNoGrouping, rbDepartments, rbGroups}) {
        g->addWidget(r);
        // Changing the choice fires this signal twice, once for the button going off and once for
        // the one going on. Testing On refills the filter list once per change.
        connect(r, &QRadioButton::toggled, this, [this](bool On) {
            if (On) rgGroupByClick();
        });
    }
    gbPluFilter = new QGroupBox(QStringLiteral(" Filter departments "), tsPlu);
    gbPluFilter->setObjectName(QStringLiteral("gbPluFilter"));
    cbPluFilter = combo("cbPluFilter", gbPluFilter);
    (new QVBoxLayout(gbPluFilter))->addWidget(cbPluFilter);
    auto* pl = new QHBoxLayout(tsPlu);
    pl->addWidget(groupBy);
    pl->addWidget(gbPluFilter, 0, Qt::AlignTop);

    auto deptRow = [](QWidget* Parent, QComboBox* Box) {
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("Department"), Parent));
        h->addWidget(Box);
        h->addStretch();
        return h;
    };
    QWidget* tsReorder = page("tsReorder");
    cbDept = combo("cbDept", tsReorder);
    chReorderA4 = box("chReorderA4", "Print to PC printer", tsReorder);
    auto* rl = new QVBoxLayout(tsReorder);
    rl->addLayout(deptRow(tsReorder, cbDept));
    rl->addWidget(chReorderA4);
    rl->addStretch();

    QWidget* tsCountDown = page("tsCountDown");
    chIgnoreNegatives = box("chIgnoreNegatives", "Ignore negatives", tsCountDown);
    chIgnoreZeroCost = box("chIgnoreZeroCost", "Ignore items with no cost", tsCountDown);
    auto* cl = new QVBoxLayout(tsCountDown);
    cl->addWidget(chIgnoreNegatives);
    cl->addWidget(chIgnoreZeroCost);
    cl->addStretch();

    QWidget* tsStkValid = page("tsStkValid");
    cbDeptSV = combo("cbDeptSV", tsStkValid);
    chStkValA4 = box("chStkValA4", "Print to PC printer", tsStkValid);
    chStkAllowNegative = box("chStkAllowNegative", "Allow Zero and Negative Qty on Hand", tsStkValid);
    auto* sl = new QVBoxLayout(tsStkValid);
    sl->addLayout(deptRow(tsStkValid, cbDeptSV));
    sl->addWidget(chStkValA4);
    sl->addWidget(chStkAllowNegative);
    sl->addStretch();
    // The order here sets the page indexes 0 to 3, which ShowReport takes as its argument and
    // Options casts to TPluPage. A page added or moved here needs the same change in that enum.
    for (QWidget* w : {tsPlu, tsReorder, tsCountDown, tsStkValid}) Pages->addWidget(w);

    QHBoxLayout* buttons =
        reportform::PrintCloseRow(this, btnPrint, CM_Done, "btnPrint", "CM_Done", [this] { CM_PrintClick(); });

    auto* all = new QVBoxLayout(this);
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->addWidget(lCaption);
    all->addWidget(Pages);
    all->addSpacing(12);
    all->addLayout(buttons);
}

void TfPluReportForm::ShowReport(int Page) {
    // An index outside 0 to 3 falls back to the item list, which keeps the cast to TPluPage below
    // within the four pages.
    if (Page < 0 || Page > 3) Page = 0;
    rbDepartments->setChecked(true);
    // When Departments is still checked from an earlier showing, setChecked changes nothing and
    // sends no signal. The direct call makes sure the filter list is read again.
    rgGroupByClick();
    FillPairs(cbDept, "ALL", "ALL Departments", false);
    FillPairs(cbDeptSV, "ALL", "ALL Departments", false);
    lCaption->setText(QString::fromLatin1(TPluReport::Caption(static_cast<TPluPage>(Page))) +
                      QStringLiteral(" Report"));
    // The item list opens ungrouped. The signal this sends refills the filter with departments
    // again, since only the PLU Groups button switches it to groups.
    if (Page == 0) rbNoGrouping->setChecked(true);
    Pages->setCurrentIndex(Page);
    exec();
}

void TfPluReportForm::rgGroupByClick() {
    const bool groups = rbGroups->isChecked();
    gbPluFilter->setTitle(groups ? QStringLiteral(" Filter groups ") : QStringLiteral(" Filter departments "));
    // Refilling puts the box back on its first entry, so a department number can't stay behind as
    // the filter for groups.
    FillPairs(cbPluFilter, "All", groups ? "Groups" : "Departments", groups);
}

TPluReportOptions TfPluReportForm::Options() const {
    TPluReportOptions o;
    o.Page = static_cast<TPluPage>(Pages->currentIndex());
    o.GroupBy = rbGroups->isChecked()        ? TPluGrouping::Group
                : rbDepartments->isChecked() ? TPluGrouping::Department
                                             : TPluGrouping::None;
    // Each page has its own filter box, and just the visible page's one is read. The count-down
    // page has none, so its Filter keeps the value it has in a new TPluReportOptions.
    switch (o.Page) {
    case TPluPage::List: o.Filter = ChosenNumber(cbPluFilter); break;
    case TPluPage::Reorder: o.Filter = ChosenNumber(cbDept); break;
    case TPluPage::StockValue: o.Filter = ChosenNumber(cbDeptSV); break;
    default: break;
    }
    // These three are copied whatever page is showing, so a box ticked on another page is still
    // passed along with that page's options.
    o.IgnoreNegatives = chIgnoreNegatives->isChecked();
    o.IgnoreZeroCost = chIgnoreZeroCost->isChecked();
    o.AllowNegative = chStkAllowNegative->isChecked();
    return o;
}

void TfPluReportForm::CM_PrintClick() {
    TPluReport report;
    report.Options = Options();
    // The A4 boxes keep their state while their page is hidden, so each one counts only together
    // with its own page. A tick left on the reorder page doesn't send a stock valuation to A4.
    const bool a4 = (report.Options.Page == TPluPage::Reorder && chReorderA4->isChecked()) ||
                    (report.Options.Page == TPluPage::StockValue && chStkValA4->isChecked());
    // This stays null for a receipt listing, and the closing steps below use that to tell whether
    // there is a table to close.
    TDbfTable* table = nullptr;
    if (PosGlobals) PosGlobals->ShowProgress("Collecting data...");
    report.Progress = [](int Percent) {
        if (PosGlobals) PosGlobals->SetProgress(Percent);
    };
    try {
        if (a4) {
            CrystalInvoice().CreateReportTable(table, TPluReport::ReportTableDefs());
            table->Open();
            // The callback captures the pointer by value, so it has to be made after
            // CreateReportTable has filled it in. Made earlier, it would hold null. It must also
            // be set before Build runs, as that is where the rows come from.
            report.AddRow = [table](const TPluReportRow& Row) {
                table->Append();
                table->FieldByName("stokcode").SetAsString(Row.StokCode);
                table->FieldByName("CAPTION").SetAsString(Row.Caption);
                table->FieldByName("reorder").SetAsCurrency(Row.Reorder);
                table->FieldByName("maxstock").SetAsCurrency(Row.MaxStock);
                table->FieldByName("PQTYONHAND").SetAsCurrency(Row.OnHand);
                table->FieldByName("COST").SetAsCurrency(Row.Cost);
                table->FieldByName("grpnumber").SetAsString(Row.GroupNumber);
                table->FieldByName("grpname").SetAsString(Row.GroupName);
                table->Post();
            };
        }
        const std::vector<std::string> lines = report.Build(TClock::Now());
        if (PosGlobals) PosGlobals->HideProgress();
        // The table is closed before the template is run, when the last row has been posted.
        if (table) table->Close();
        // With no print form there is nowhere to send the result, so the finished listing is
        // dropped without a message.
        if (!FPrint) return;
        if (a4) {
            const char* file = report.Options.Page == TPluPage::StockValue ? "POSStkValue.rpt" : "PosReorder.rpt";
            // The runner is an optional hook and is tested before the call. The preview page is
            // shown in either case.
            if (FPrint->RunCrystalReport) FPrint->RunCrystalReport(JoinPath(TerminalDir(), file), 1, false);
            FPrint->ShowCrystalPage();
        } else {
            // The text lines are built for an A4 run as well, but they are printed on this path
            // alone.
            FPrint->PosPrinter.PrintLines(lines, true, false);
        }
    } catch (const EAbort&) {
        if (PosGlobals) PosGlobals->HideProgress();
    } catch (const std::exception& e) {
        if (PosGlobals) {
            // The progress display is taken down before the message, so the two aren't on the
            // screen together.
            PosGlobals->HideProgress();
            PosGlobals->MessageOk("The report was not printed: " + FailureReason(e, "The item report was not printed"),
                                  "PLU Reports");
        }
    }
    // This matters after an exception, which skips the close above and can leave the table open.
    // After a normal run the table is no longer active and nothing happens here.
    if (table && table->Active()) table->Close();
}
