// The X report of a terminal started through the program's wiring, after sales posted
// through that wiring: the start menu's "DURING DAY X" (report 2, shown on the screen)
// prints the department section worked by hand below and records one "X" in the journal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <algorithm>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/sale/SaleTestSupport.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/print/PrintPreview.h"
#include "ui/sale/HeadlessSale.h"
#include "ui/shell/TerminalFixture.h"
#include "ScreenTestGuard.h"

namespace {

const char* kPosHead = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/POSHEAD.DBF', encoding='cp437'):
    print('%s|%.2f' % (r['TR_TYPE'], r['INVTOTAL'] or 0))
)PY";

struct XReportRun : TTerminalFixture {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    int vip = 0;
    std::vector<TStatMsg> statuses;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        main = headless::MakeMain(grid, vip, statuses);
        main->ResetForNewSale();
        ASSERT_NO_THROW(Clerk->SignOn("1"));   // the manager
    }
    void TearDown() override {
        main.reset();
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }
    void Sell(const std::string& code, const std::string& qty = "") {
        grid.SetCell(4, grid.Row(), qty);
        main->SellCode(code);
        ASSERT_FALSE(statuses.empty());
        ASSERT_EQ(statuses.back(), TStatMsg::msOK) << code;
    }
    void Total() {
        main->RecalcTotals();
        SaleMoney->ResetTotal(SaleMoney->CalcTotal());
        SaleMoney->SetNetSale(SaleMoney->CalcTotal());
    }
    std::string PosHead() {
        const std::string script = dir.file("poshead.py");
        postest::WriteFile(script, kPosHead);
        const auto r = postest::RunProgram({"/usr/bin/python3", script, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

std::string L(const std::string& Descrip, const std::string& Rest) { return PadRight(Descrip, 20) + Rest; }

// 2 x Flat White (item 1, 4.50, Coffee) and 1 x Orange Juice (item 6, 6.00, Drinks) paid
// 20.00 cash; 1 x Toast (item 9, 6.50, Food) on card 1. Gross sales 21.50. GST at 10 %
// inside the price, per line: 9.00/11 = 0.82, 6.00/11 = 0.55, 6.50/11 = 0.59.
// Ratios: 9.00/21.50 = 41.86 %, 6.00/21.50 = 27.91 %, 6.50/21.50 = 30.23 %;
// 4.50/21.50 = 20.93 %, 0.82/21.50 = 3.81 %, 0.55/21.50 = 2.56 %, 0.59/21.50 = 2.74 %.
TEST_F(XReportRun, XReportOfThreeSalesPostedThroughTheWiring) {
    Sell("1", "2");
    Sell("6");
    Total();
    SaleMoney->SetCashAmt(C("20.00"));
    Calc->FinaliseSale(1);
    main->ResetForNewSale();
    Sell("9");
    Total();
    SaleMoney->SetCardAmount(1, C("6.50"));
    Calc->FinaliseSale(1);
    ASSERT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\n");
    messages.clear();

    auto* print = terminal->Forms->Print;
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->MakeEndOfDay);
    // The preview as the manager sees it, then closed.
    bool seen = false;
    uitest::WhenReady([print] { return print->isVisible() && QApplication::activeModalWidget() == print; },
                      [print, &seen] {
                          QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
                          print->grab().save(QString::fromStdString(postest::GalleryDir() + "/x-report-preview.png"));
                          seen = true;
                          print->CM_Close->click();
                      });
    // The start menu's report list for the manager, then report 2: shown on the screen (PRN "S").
    Welcome().PrepareReportList(Clerk->ReportRights());
    Welcome().CM_EndOfDayClick(2);
    EXPECT_TRUE(seen);
    // The manager has no drawer of his own; the screen report tells so, as a sale does.
    std::erase(messages, std::string("POS: No cash drawer is set up"));
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

    std::vector<std::string> lines;
    for (const auto& m : print->MemoLines()) {
        std::string line = TPosPrinter::StripMarkup(m);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    const auto from = std::find(lines.begin(), lines.end(), "DEPARTMENT SALES");
    ASSERT_NE(from, lines.end()) << ::testing::PrintToString(lines);
    const std::vector<std::string> departments(from, std::min(from + 15, lines.end()));
    EXPECT_EQ(departments, (std::vector<std::string>{
                               "DEPARTMENT SALES",
                               "",
                               L("Coffee", " 41.9%    2     9.00"),
                               L("   Avg Sale", " 20.9%          4.50"),
                               L("   Gst Amt", "  3.8%          0.82"),
                               L("Drinks", " 27.9%    1     6.00"),
                               L("   Avg Sale", " 27.9%          6.00"),
                               L("   Gst Amt", "  2.6%          0.55"),
                               L("Food", " 30.2%    1     6.50"),
                               L("   Avg Sale", " 30.2%          6.50"),
                               L("   Gst Amt", "  2.7%          0.59"),
                               std::string(26, ' ') + std::string(14, '-'),
                               PadRight("Section Total", 26) + "    4    21.50",
                               std::string(40, '-'),
                               "SALES SUMMARY",
                           }));
    EXPECT_EQ(lines.front().find("DURING DAY X"), std::string::npos);   // the receipt header comes first
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DURING DAY X"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "----------- END OF REPORT -------------"), lines.end());
    // The journal gains the report's record.
    EXPECT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\nX|0.00\n");
}

} // namespace
