// The report options form as the start menu opens it through the program's wiring, on an
// mkstore store with a sale posted by the sale controller: sales by tender by department
// worked by hand on the receipt printer and on A4, best sellers of the day, the journal
// print; the A4 pages read back by pdftotext and drawn by pdftoppm.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest/QTest>

#include "../print/PdfPages.h"
#include "ReportTerminal.h"
#include "bpl/data/ZelData.h"
#include "bpl/print/VornCrystal.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/print/PrintPreview.h"
#include "ui/reports/BestWorst.h"
#include "ui/services/BandReport.h"

namespace {

using namespace pdfpages;

struct BestWorstForm : TReportTerminal {
    std::vector<QByteArray> pdfs;

    void SetUp() override {
        TReportTerminal::SetUp();
        Engine().OnRendered = [this](const QByteArray& Pdf) { pdfs.push_back(Pdf); };
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    }
    void TearDown() override {
        Engine().OnRendered = nullptr;
        TReportTerminal::TearDown();
    }
    static bandreport::TBandReportEngine& Engine() {
        auto* e = dynamic_cast<bandreport::TBandReportEngine*>(VornCrystal().Links.Engine());
        EXPECT_NE(e, nullptr);
        return *e;
    }
    // 4 x Long Black (4.00, Coffee) and 4 x Orange Juice (6.00, Drinks): 40.00, paid
    // 30.00 cash (10.00 change) and 20.00 on card 1.
    void PostTheSale() {
        if (!main) main = headless::MakeMain(grid, vip, statuses);
        main->ResetForNewSale();
        headless::SellTyped(*main, grid, statuses, "4", "4");
        headless::SellTyped(*main, grid, statuses, "6", "4");
        main->RecalcTotals();
        ASSERT_EQ(SaleMoney->CalcTotal(), C("40"));
        SaleMoney->ResetTotal(SaleMoney->CalcTotal());
        SaleMoney->SetNetSale(SaleMoney->CalcTotal());
        SaleMoney->SetCashAmt(C("30"));
        SaleMoney->SetCardAmount(1, C("20"));
        Calc->FinaliseSale(1);
        main->ResetForNewSale();
        Receipts();   // the sale's own receipt
        messages.clear();
    }
    // Opens the start menu's item; Step runs on the form.
    void Open(const char* Item, const std::function<void(TfBestWorstForm&)>& Step) {
        bool seen = false;
        uitest::WhenModal([&](QWidget* w) {
            auto* f = qobject_cast<TfBestWorstForm*>(w);
            if (!f) {
                ADD_FAILURE() << "not the report options form: " << w->objectName().toStdString();
                w->close();
                return;
            }
            seen = true;
            Step(*f);
            if (f->isVisible()) f->CM_DoneBW->click();
        });
        QAction* action = nullptr;
        for (QAction* a : Welcome().ReportPopup->actions())
            if (a->objectName() == Item) action = a;
        ASSERT_NE(action, nullptr) << Item;
        action->trigger();
        EXPECT_TRUE(seen) << Item;
    }
    // Answers the next message box with one of its option buttons.
    static void Answer(TquibButton* TMyMsgBox::*Button) {
        uitest::WhenModal([Button](QWidget* w) {
            auto* b = qobject_cast<TMyMsgBox*>(w);
            if (!b) {
                ADD_FAILURE() << "no message box";
                w->close();
                return;
            }
            (b->*Button)->Click();
        });
    }
    // Closes the print form once it shows an A4 report.
    static void ClosePreview() {
        uitest::WhenShown(
            [] {
                QWidget* w = QApplication::activeModalWidget();
                return dynamic_cast<TfPrintForm*>(w) ? w : nullptr;
            },
            [](QWidget* w) {
                EXPECT_EQ(dynamic_cast<TfPrintForm*>(w)->PageIndex(), TfPrintForm::pgCrystal);
                w->close();
            });
    }
    std::string SavePdf(size_t N, const std::string& Name) {
        EXPECT_GT(pdfs.size(), N);
        const std::string f = dir.file(Name);
        if (pdfs.size() > N) postest::WriteFile(f, std::string(pdfs[N].constData(), static_cast<size_t>(pdfs[N].size())));
        return f;
    }
    static void Picture(QWidget& W, const char* Name) {
        EXPECT_TRUE(W.grab().save(QString::fromStdString(postest::GalleryDir() + "/" + Name)));
    }
};

using SalesByTender = BestWorstForm;

// Worked by hand: Coffee 16.00 of the 40.00, so 16/40 of each tender: cash (30.00 less
// 10.00 change) 8.00 and card 1 8.00; Drinks 24.00: cash 12.00, card 1 12.00.
TEST_F(SalesByTender, ByDepartmentOnTheReceiptPrinterAndA4WorkedByHand) {
    PostTheSale();
    // The six card types as the terminal sets them up on first use (their rows of the
    // running totals are made then).
    for (int k = 1; k <= 6; ++k) Cards->Items(k);
    const std::string trsum = JoinPath(data, "TRSUM100.DBF");
    const std::string before = postest::ReadFile(trsum);
    std::vector<std::string> printed;
    Open("NewReport1", [&](TfBestWorstForm& f) {
        EXPECT_EQ(f.Page(), TfBestWorstForm::shGroups);
        EXPECT_EQ(f.lcaption->text(), "Tender");
        EXPECT_EQ(f.dtGroupStartDate->date(), QDate(2026, 12, 14));
        EXPECT_TRUE(f.rbDepartments->isChecked());
        EXPECT_EQ(f.ID_Clerk->itemText(0), "Manager");
        f.chAllClerks->setChecked(true);
        Picture(f, "tender-tab.png");
        Answer(&TMyMsgBox::CM_Opt2);   // "POS"
        f.CM_PrnBW->click();
        printed = Receipts(1);
        Answer(&TMyMsgBox::CM_Opt1);   // "A4"
        ClosePreview();
        f.CM_PrnBW->click();
    });
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_EQ(printed.size(), 1u);
    const std::string want = "All Clerks\r\n\r\nDate range: 14/12/2026 - 14/12/2026\r\n\r\n";
    EXPECT_NE(printed[0].find(want), std::string::npos) << printed[0];
    const std::string coffee = "1 - Coffee";
    const std::string coffeeBlock = "Cash                                8.00\r\n"
                                    "Card 1                              8.00\r\n"
                                    "                          --------------\r\n"
                                    "Total                              16.00\r\n";
    const std::string drinksBlock = "Cash                               12.00\r\n"
                                    "Card 1                             12.00\r\n"
                                    "                          --------------\r\n"
                                    "Total                              24.00\r\n";
    EXPECT_TRUE(InOrder(printed[0], {coffee, coffeeBlock, "2 - Drinks", drinksBlock, "Grand Total                        40.00"}))
        << printed[0];

    // The A4 page shows the same figures, and the running totals are as they were.
    EXPECT_EQ(postest::ReadFile(trsum), before);
    const std::string pdf = SavePdf(0, "tender.pdf");
    const auto pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(InOrder(pages[0], {"Sales by Tender", "From 14/12/2026 to 14/12/2026", "1", "Coffee", "4.00", "16.00",
                                   "8.00", "0.00", "8.00", "2", "Drinks", "4.00", "24.00", "12.00", "0.00", "12.00",
                                   "Total", "8.00", "40.00", "20.00", "0.00", "20.00"}))
        << pages[0];
    pdfpages::Picture(pdf, "tender-a4.png");
}

using BestWorst = BestWorstForm;

// The day's best sellers by quantity from the date range: both items with 4 each, Long
// Black first (seen first); then the same on A4; a number of items of 0 is refused.
TEST_F(BestWorst, BestByQuantityOfTheDayAsTextAndA4) {
    PostTheSale();
    std::vector<std::string> printed;
    Open("CM_BestWorst", [&](TfBestWorstForm& f) {
        EXPECT_EQ(f.Page(), TfBestWorstForm::shBestWorst);
        EXPECT_EQ(f.lcaption->text(), "BestWorst");
        EXPECT_EQ(f.ID_BWStart->date(), QDate(2026, 12, 14));
        EXPECT_EQ(f.ID_BWEnd->date(), QDate(2026, 12, 14));
        EXPECT_EQ(f.PCBW->currentIndex(), 0);
        EXPECT_TRUE(f.rbBest->isChecked());
        EXPECT_TRUE(f.rbQuantity->isChecked());
        EXPECT_EQ(f.ENumberItems->text(), "10");
        // On a touch-screen terminal the number prompt fills the box; its Exit keeps it.
        Store->SetTouchScreen(true);
        std::vector<std::string> prompts;
        Hub().OnKeyBoardFloat = [&](Currency Start, bool Negative, const std::string& Title) -> Currency {
            prompts.push_back(Title + "/" + Start.ToString(1) + (Negative ? "/neg" : ""));
            if (prompts.size() == 2) throw EAbort();
            return C("12.5");
        };
        QTest::mouseClick(f.ENumberItems, Qt::LeftButton);
        EXPECT_EQ(f.ENumberItems->text(), "12.5");
        QTest::mouseClick(f.ENumberItems, Qt::LeftButton);
        EXPECT_EQ(f.ENumberItems->text(), "12.5");
        EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Number/10.0", "Enter Number/12.5"}));
        Store->SetTouchScreen(false);
        Hub().OnKeyBoardFloat = nullptr;
        f.ENumberItems->setText("10");
        Picture(f, "bestworst-tab.png");
        f.CM_PrnBW->click();
        printed = Receipts(1);
        f.chPCPrinter->setChecked(true);
        ClosePreview();
        f.CM_PrnBW->click();
        f.ENumberItems->setText("0");
        f.CM_PrnBW->click();
    });
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(InOrder(printed[0], {"BEST SELLING PLU ITEMS - DATE TO DATE", "   From 14/12/26 To 14/12/26",
                                     "PLU Code         Description    Quantity",
                                     "       4             Long Black     4.00",
                                     "       6           Orange Juice     4.00", "END OF REPORT"}))
        << printed[0];
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Best/Worst Selling Items: Number of items to list must be a whole number from 1 to 999999"});
    const std::string pdf = SavePdf(0, "bestworst.pdf");
    const auto pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(InOrder(pages[0], {"Best / Worst Selling Items", "Period: 14/12/26 - 14/12/26", "4", "Long Black", "4.00",
                                   "16.00", "6", "Orange Juice", "4.00", "24.00"}))
        << pages[0];
    pdfpages::Picture(pdf, "bestworst-a4.png");
}

// The number of items typed into its box: anything but a whole number from 1 to 999999 is
// refused by the box's label and that range and nothing is printed; the range's ends are
// taken (1: the best seller alone).
TEST_F(BestWorst, TheNumberOfItemsIsRefusedByItsLabelAndRange) {
    PostTheSale();
    const std::string refused = "Best/Worst Selling Items: Number of items to list must be a whole number from 1 to 999999";
    struct TCase {
        const char* typed;
        bool taken;
    };
    const TCase cases[] = {{"0", false},    {"1000000", false}, {"-1", false},    {"2.5", false},
                           {"ten", false},  {"", false},        {"99999999999999999999", false},
                           {"999999", true}, {"1", true}};
    // typed on a keyboard: a click in the box opens no number pad
    const bool touch = Store->GetTouchScreen();
    Store->SetTouchScreen(false);
    Open("CM_BestWorst", [&](TfBestWorstForm& f) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.typed);
            messages.clear();
            QTest::mouseClick(f.ENumberItems, Qt::LeftButton);
            QTest::keyClick(f.ENumberItems, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(f.ENumberItems, Qt::Key_Delete);
            QTest::keyClicks(f.ENumberItems, QString::fromLatin1(c.typed));
            ASSERT_EQ(f.ENumberItems->text().toStdString(), c.typed);
            QTest::mouseClick(f.CM_PrnBW, Qt::LeftButton);
            if (!c.taken) {
                EXPECT_EQ(messages, std::vector<std::string>{refused});
                EXPECT_EQ(Receipts(), std::vector<std::string>{});
                continue;
            }
            EXPECT_EQ(messages, std::vector<std::string>{});
            const std::vector<std::string> printed = Receipts(1);
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_NE(printed[0].find("Long Black"), std::string::npos) << printed[0];
            EXPECT_EQ(printed[0].find("Orange Juice") != std::string::npos, std::string(c.typed) != "1") << printed[0];
        }
    });
    Store->SetTouchScreen(touch);
}

using JournalPrint = BestWorstForm;

TEST_F(JournalPrint, ThisTerminalsSaleWithItemsAndTenders) {
    PostTheSale();
    std::vector<std::string> printed;
    Open("PrintJournal1", [&](TfBestWorstForm& f) {
        EXPECT_EQ(f.Page(), TfBestWorstForm::shPrintJournal);
        EXPECT_EQ(f.ID_StartDate->date(), QDate(2026, 11, 14));
        EXPECT_EQ(f.ID_StartTime->currentText(), "Start of Day");
        EXPECT_EQ(f.ID_EndTime->currentText(), "End of Day");
        EXPECT_EQ(f.ID_StartTime->count(), 25);
        f.ID_PJItems->setChecked(true);
        f.rbDateTime->setChecked(true);
        f.ID_StartTime->setCurrentIndex(17);   // 5:00 PM: the sale was rung up at 17:45
        Picture(f, "print-journal-tab.png");
        f.CM_PrnBW->click();
        printed = Receipts(1);
    });
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(InOrder(printed[0], {"Transact. from 14/11/26 to 14/12/26", "During the hours of 5:00 PM to End of Day",
                                     "14/12/26  17:45", "Long Black", "   4.00  $  16.00", "Orange Juice",
                                     "   4.00  $  24.00", "                            ----------", "  Cash       $  30.00",
                                     "$  20.00"}))
        << printed[0];
}

using OwingVouchers = BestWorstForm;

// Crystal:ForInvoices 12 asks where to; "A4 Screen" shows debtor 1001's 100.00 invoice
// less its 20.00 credit on the preview, and the question whether to itemise was asked.
TEST_F(OwingVouchers, OwingInvoicesAskTheDestinationAndShowA4) {
    Store->SetCrystalForInvoices(12);
    auto inv = [](const char* Number, const char* Type, const char* Owing, int Day) {
        DM->AppendRecord(DM->tInvHead, {"CUSTOMER", "NUMBER", "TR_TYPE", "OWING", "INVTOTAL", "INVDATE"},
                         {std::string("1001"), PadLeft(Number, 9), std::string(Type), C(Owing), C(Owing),
                          EncodeDate(2026, 12, Day)});
    };
    inv("5001", "INV", "100", 1);
    inv("5002", "PCR", "20", 2);
    std::vector<std::string> asked;
    uitest::WhenModal([&](QWidget* w) {
        auto* b = qobject_cast<TMyMsgBox*>(w);
        ASSERT_NE(b, nullptr);
        asked.push_back(b->lMsg->text().toStdString());
        b->CM_Opt3->Click();   // "A4 Screen"
    });
    ClosePreview();
    std::unique_ptr<TfBestWorst> form = Welcome().Links.MakeBestWorst(&Welcome());
    ASSERT_NE(form, nullptr);
    form->PrintInvoicesOwing("1001");
    EXPECT_EQ(asked, std::vector<std::string>{"Select print destination"});
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Itemise invoices?"});
    const std::string pdf = SavePdf(0, "owing.pdf");
    const auto pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(InOrder(pages[0], {"Invoices Owing", "1001", "5001", "100.00", "5002", "-20.00", "Total", "80.00"}))
        << pages[0];
    pdfpages::Picture(pdf, "owing-a4.png");
}

} // namespace
