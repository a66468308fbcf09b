// The shift snapshot and the clerk tender chart as the sales screen's manager menu opens
// them through the program's wiring, on an mkstore store with the store server: the last
// hour's bars and figures, the month chart with Prev and Next, and Print as "POS" (the
// cash/card report at the receipt printer) and "A4" (the form's picture to the default
// queue of a private CUPS server).
#include <gtest/gtest.h>

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>

#include "CupsServer.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "dbf/NtxDbfIndex.h"
#include "ReportTerminal.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/reports/ShiftSnapshot.h"
#include "ui/sale/Main.h"
#include "ui/shell/WorkingForms.h"

namespace {

struct ShiftSnapshotForm : TReportTerminal {
    void SetUp() override {
        TReportTerminal::SetUp();
        Store->SetTouchScreen(false);
    }
    void Open(int Page) {
        ASSERT_NE(terminal->Forms->Main, nullptr);
        codes = {"1"};   // the manager's code at the check
        terminal->Forms->Main->ShiftSnapshotClick(Page);   // the menu item's handler, after the manager check
    }
    static void Picture(QWidget* W, const char* Name) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
        W->resize(1024, 768);
        EXPECT_TRUE(W->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + Name)));
    }
    // The box of Print answered with one of its two options.
    static void AnswerPrint(bool A4) {
        uitest::WhenModal([A4](QWidget* w) {
            auto* box = qobject_cast<TMyMsgBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->lMsg->text(), "Select printer");
            (A4 ? box->CM_Opt1 : box->CM_Opt2)->Click();
        });
    }
};

std::vector<double> Values(QLineSeries* S) {
    std::vector<double> out;
    for (const QPointF& p : S->points()) out.push_back(p.y());
    return out;
}

// At 17:45: 2 x Flat White (9.00, cost 1.10 each) for 10.00 cash and a Toast (6.50, no
// cost) on card 1, both now: the latest quarter holds 15.50, the hour's item sales are
// 15.50, its item cost 2.20 and the profit 13.30.
TEST_F(ShiftSnapshotForm, LastHourFromTheManagerMenu) {
    {
        TTableOnTag items(DM->tPLU_, "PLNML100");
        ASSERT_TRUE(NtxFindKey(DM->tPLU_, PadPluNum("1"), false));
        DM->tPLU_.Edit();
        DM->tPLU_.FieldByName("COST").SetAsCurrency(C("1.10"));
        DM->tPLU_.Post();
    }
    Sale("1", "2", "10.00");
    Sale("9", "1", "0", "6.50");
    bool seen = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfShiftSnapshot*>(w);
        ASSERT_NE(f, nullptr);
        seen = true;
        EXPECT_EQ(f->windowTitle(), "Shift Snapshot");
        EXPECT_EQ(f->PageControl->currentWidget(), f->tsShift);
        EXPECT_FALSE(f->RzBitBtn2->isVisible());
        ASSERT_EQ(f->ShiftBars->count(), 4);
        EXPECT_DOUBLE_EQ(f->ShiftBars->at(3), 15.50);
        EXPECT_EQ(f->ShiftBars->color(), QColor(Qt::red));
        EXPECT_EQ(f->lHourItemSales->text(), "$15.50");
        EXPECT_EQ(f->lHourItemCost->text(), "$2.20");
        EXPECT_EQ(f->lHourProfit->text(), "$13.30");
        EXPECT_EQ(f->lHourLabour->text(), "N/A");
        EXPECT_EQ(f->lShiftLabour->text(), "N/A");
        EXPECT_EQ(f->lOpenSales->text(), "$0.00");
        Picture(f, "shift-snapshot.png");
        f->CM_Close->click();
    });
    Open(0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// The manager's own month: 9.00 cash (10.00 less 1.00 change) and 6.50 on card on the
// 14th, for the clerk and the store alike; Prev shows November, Next twice January 2027;
// "POS" prints the cash/card report; "A4" sends the form's picture as a PDF.
TEST_F(ShiftSnapshotForm, ClerkTenderMonthAndPrint) {
    Sale("1", "2", "10.00");
    Sale("9", "1", "0", "6.50");
    ASSERT_EQ(Receipts(2).size(), 2u);   // the two sales' own
    postest::TTempDir cupsDir;
    postest::TCupsServer cups(cupsDir.path());
    ASSERT_TRUE(cups.Ready) << cups.Log();
    ASSERT_EQ(postest::RunProgram({"/usr/sbin/lpadmin", "-h", cups.Server, "-d", "POSRAW"}).exitCode, 0);
    ::setenv("CUPS_SERVER", cups.Server.c_str(), 1);
    std::vector<std::string> printed;
    QByteArray pdf;
    bool seen = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfShiftSnapshot*>(w);
        ASSERT_NE(f, nullptr);
        seen = true;
        EXPECT_EQ(f->windowTitle(), "Clerk Tender");
        EXPECT_EQ(f->PageControl->currentWidget(), f->tsTender);
        EXPECT_EQ(f->SelectedClerk(), "1");
        EXPECT_EQ(f->ClerkTenderChart->chart()->title(), "Clerk Tender for " + f->cbClerk->currentText());
        EXPECT_EQ(f->lInterval->text(), "01/12/2026 - 31/12/2026");
        std::vector<double> cash(31, 0.0), card(31, 0.0);
        cash[13] = 9.00;
        card[13] = 6.50;
        EXPECT_EQ(Values(f->ClerkCashSeries), cash);
        EXPECT_EQ(Values(f->StoreCashSeries), cash);
        EXPECT_EQ(Values(f->ClerkCardSeries), card);
        EXPECT_EQ(Values(f->StoreCardSeries), card);
        EXPECT_EQ(f->ClerkCashSeries->color(), f->StoreCashSeries->color());
        EXPECT_EQ(f->ClerkCardSeries->color(), f->StoreCardSeries->color());
        EXPECT_NE(f->ClerkCashSeries->color(), f->ClerkCardSeries->color());
        Picture(f, "clerk-tender.png");

        f->btnPrevMonth->click();
        EXPECT_EQ(f->lInterval->text(), "01/11/2026 - 30/11/2026");
        EXPECT_EQ(Values(f->ClerkCashSeries), std::vector<double>(30, 0.0));
        f->RzBitBtn1->click();
        f->RzBitBtn1->click();
        EXPECT_EQ(f->lInterval->text(), "01/01/2027 - 31/01/2027");

        AnswerPrint(false);
        f->RzBitBtn2->click();
        printed = Receipts(1);
        AnswerPrint(true);
        pdf = f->TenderPdf();
        f->RzBitBtn2->click();
        f->CM_Close->click();
    });
    Open(1);
    ::unsetenv("CUPS_SERVER");
    EXPECT_TRUE(seen);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find("Cash/card report for last 30 days"), std::string::npos) << printed[0];
    EXPECT_NE(printed[0].find(PadLeft("$9.00", 20) + PadLeft("$6.50", 10)), std::string::npos) << printed[0];
    EXPECT_TRUE(uitest::WaitFor([&] { return cups.Bytes().size() >= static_cast<size_t>(pdf.size()); }, 15000))
        << cups.Log();
    EXPECT_EQ(cups.Bytes().rfind("%PDF-", 0), 0u);
}

// No queue to print on: the operator is told, nothing else happens.
TEST_F(ShiftSnapshotForm, A4WithoutAQueueSaysSo) {
    ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfShiftSnapshot*>(w);
        ASSERT_NE(f, nullptr);
        AnswerPrint(true);
        f->RzBitBtn2->click();
        f->CM_Close->click();
    });
    Open(1);
    ::unsetenv("CUPS_SERVER");
    EXPECT_EQ(messages, std::vector<std::string>{"Clerk Tender: There is no A4 printer to print the chart on"});
}

}  // namespace
