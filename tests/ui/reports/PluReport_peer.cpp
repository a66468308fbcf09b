// The item listings as the start menu opens them through the program's wiring: the item
// list and the reorder report on the receipt printer, and the reorder report and stock
// valuation on A4 through their templates, read back by pdftotext.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "../print/PdfPages.h"
#include "ReportTerminal.h"
#include "bpl/print/VornCrystal.h"
#include "ui/print/PrintPreview.h"
#include "ui/reports/PluReport.h"
#include "ui/services/BandReport.h"

namespace {

// Item 1 (Flat White, department 1 "Coffee"): REORDER 5, MAXSTOCK 20, 3 on hand, cost
// 2.00. Worked by hand: order 20 - 3 = 17 worth 17 x 2.00 = $34.00; stock value 3 x 2.00.
struct PluReport : TReportTerminal {
    // PDFs handed over by the report engine since the last SavePdf, which checks that there is
    // exactly one and then empties the list.
    std::vector<QByteArray> pdfs;

    void SetUp() override {
        // The base fixture starts the terminal first; the table, the engine and the start menu
        // used below depend on it.
        TReportTerminal::SetUp();
        TDMTable& t = DM->tEditPLU;
        t.Open();
        // Item 1 is looked up by its number, not its position, so the order of the store's records
        // doesn't matter.
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("PLU_NUM").AsInteger() == 1) {
                t.Edit();
                t.FieldByName("REORDER").SetAsString("5");
                t.FieldByName("MAXSTOCK").SetAsString("20");
                t.FieldByName("PQTYONHAND").SetAsString("3");
                t.FieldByName("COST").SetAsString("2.00");
                t.Post();
            }
        // Read while the table is still open. The item list test expects this figure twice, as the
        // total and as the number printed.
        items = t.RecordCount();
        t.Close();
        // The hook captures this fixture, so TearDown has to clear it before the fixture goes
        // away.
        Engine().OnRendered = [this](const QByteArray& Pdf) { pdfs.push_back(Pdf); };
    }
    void TearDown() override {
        Engine().OnRendered = nullptr;
        // The A4 reports leave the print form showing, so it is hidden while the terminal still
        // exists. The null checks let this run when the start failed partway.
        if (terminal && terminal->Forms && terminal->Forms->Print) terminal->Forms->Print->hide();
        TReportTerminal::TearDown();
    }
    static bandreport::TBandReportEngine& Engine() {
        // The program's wiring must have installed a TBandReportEngine, since the cast gives null
        // for another engine type.
        return *dynamic_cast<bandreport::TBandReportEngine*>(VornCrystal().Links.Engine());
    }
    // The start menu's report item Name, with Drive run on the form it opens.
    void Open(const char* Name, const std::function<void(TfPluReportForm&)>& Drive) {
        bool seen = false;
        // Set up before the trigger below, because the form is modal and is driven while trigger()
        // is still running. Another dialog is closed and leaves seen false, so the test fails
        // instead of waiting on it.
        uitest::WhenModal([&](QWidget* w) {
            auto* f = qobject_cast<TfPluReportForm*>(w);
            if (!f) {
                w->close();
                return;
            }
            seen = true;
            Drive(*f);
            // A failed ASSERT inside Drive returns from Drive alone, so the form is still closed
            // here.
            f->CM_Done->click();
        });
        QAction* item = nullptr;
        for (QAction* a : Welcome().ReportPopup->actions())
            if (a->objectName() == Name) item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_TRUE(seen);
    }
    // Writes the one PDF rendered since the last call into the test's folder and returns its path.
    // Clearing the list lets the next case count from zero again.
    std::string SavePdf(const std::string& Name) {
        EXPECT_EQ(pdfs.size(), 1u);
        const std::string f = dir.file(Name);
        // The length is passed explicitly because PDF data may contain zero bytes, which would cut
        // short a plain C string.
        if (!pdfs.empty()) postest::WriteFile(f, std::string(pdfs.back().constData(), static_cast<size_t>(pdfs.back().size())));
        pdfs.clear();
        return f;
    }
    uint32_t items = 0;
};

TEST_F(PluReport, StartMenuItemListPrintsEveryItemOnTheReceiptPrinter) {
    Open("PLUReport1", [&](TfPluReportForm& f) {
        EXPECT_EQ(f.lCaption->text(), "PLU Report");
        EXPECT_EQ(f.Pages->currentIndex(), 0);
        EXPECT_TRUE(f.rbNoGrouping->isChecked());
        EXPECT_EQ(f.cbPluFilter->currentText(), "Departments");
        EXPECT_EQ(f.cbPluFilter->itemText(1), "Coffee");
        // Choosing a grouping retitles and refills the filter. The choice is undone before
        // printing, as the receipt is expected in plain alpha-numeric order.
        f.rbGroups->click();
        EXPECT_EQ(f.gbPluFilter->title(), " Filter groups ");
        EXPECT_EQ(f.cbPluFilter->currentText(), "Groups");
        f.rbNoGrouping->click();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
        EXPECT_TRUE(f.grab().save(QString::fromStdString(postest::GalleryDir() + "/plu-report.png")));
        f.btnPrint->click();
    });
    const auto printed = Receipts(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(pdfpages::InOrder(printed[0], {"PLU List", "Printed: 14/12/26 17:45", "PLU items in alpha-numeric order",
                                               "Total number of PLU items: " + std::to_string(items),
                                               "       1             Flat White     4.50",
                                               "Number of printed PLU items: " + std::to_string(items)}));
}

TEST_F(PluReport, ReorderOnTheReceiptPrinterWorkedByHand) {
    Open("ReorderReport1", [&](TfPluReportForm& f) {
        EXPECT_EQ(f.lCaption->text(), "Reorder Report");
        // The same form class serves both menu items; the reorder report opens on page 1, the item
        // list on page 0.
        EXPECT_EQ(f.Pages->currentIndex(), 1);
        EXPECT_EQ(f.cbDept->currentText(), "ALL Departments");
        f.btnPrint->click();
    });
    const auto printed = Receipts(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(pdfpages::InOrder(printed[0], {"Reorder report", "                 On Hand Reorder    Cost",
                                               "1    Coffee", "1         Flat White",
                                               "                    3.00   17.00  $34.00",
                                               "Number of printed PLU items: 1"}));
    EXPECT_EQ(printed[0].find("Drinks"), std::string::npos) << "a department without items loses its heading";
}

// The PC printer: report.dbf feeds the two templates, shown on the print form's report page.
TEST_F(PluReport, ReorderAndStockValuationOnA4) {
    // One A4 report: the menu item's object name, the tick that selects A4, the file names for the
    // PDF and its picture, and the texts expected in page order.
    struct TCase {
        const char* Item;
        std::function<void(TfPluReportForm&)> Tick;
        const char *Pdf, *Picture;
        std::vector<std::string> Texts;
    };
    // The reorder figures run reorder level 5.00, maximum 20.00, on hand 3.00, cost 2.00. In the
    // valuation the last 3.00 is the total quantity, which item 1 alone makes up.
    const std::vector<TCase> cases = {
        {"ReorderReport1", [](TfPluReportForm& f) { f.chReorderA4->setChecked(true); }, "reorder.pdf", "reorder-a4.png",
         {"Reorder Report", "Coffee", "S1", "Flat White", "5.00", "20.00", "3.00", "2.00"}},
        {"R1", [](TfPluReportForm& f) { f.chStkValA4->setChecked(true); }, "stock.pdf",
         "stock-value-a4.png", {"Stock Valuation", "Coffee", "S1", "Flat White", "3.00", "2.00", "Total quantity", "3.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        Open(c.Item, [&](TfPluReportForm& f) {
            c.Tick(f);
            f.btnPrint->click();
        });
        const std::string pdf = SavePdf(c.Pdf);
        const auto pages = pdfpages::PdfPages(pdf);
        // Stops here if the page count is wrong, since pages[0] is read next.
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pdfpages::InOrder(pages[0], c.Texts));
        pdfpages::Picture(pdf, c.Picture);
        EXPECT_TRUE(Receipts().empty()) << "nothing on the receipt printer";
    }
}

}  // namespace
