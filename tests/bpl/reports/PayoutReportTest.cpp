// The paid-out report over a small journal worked by hand: reasons in order with their
// subtotals, a reason adding up to nothing, the grand total, one clerk, an empty range and
// the cancelled sales (of that type alone, not a charge or cash-out).
#include <gtest/gtest.h>

#include "../sale/SellStore.h"
#include "bpl/reports/ZelPayoutReport.h"
#include "common/MiscFuncs.h"
#include "TestValues.h"
#include "ReportValues.h"

namespace {

const std::string Columns = "    Date    Time         Clerk    Amount";
const std::string OneClerkColumns = "    Date    Time                  Amount";

// The journal (clerk 1 renamed "Manager Michael", 15 characters; clerk 2 "Sam"):
//   PO 10/12 Sam     Milk          100.00  (before the range)
//   PO 12/12 Sam     Milk            5.00
//   PO 13/12 Manager Bread           3.00
//   PO 13/12 Manager Refund error    2.00
//   PO 13/12 Manager Refund error   -2.00
//   PO 14/12 Sam     Milk            7.50
//   C  13/12 Sam     Wrong table    12.00 (a cancelled sale)
struct PayoutReport : selltest::TSellStore {
    TPayoutReport report;

    void SetUp() override {
        selltest::TSellStore::SetUp();
        TDMTable& t = DM->tTrSum;
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("CATEG").AsString() == "5" && t.FieldByName("NUMBR").AsString() == "    1") {
                t.Edit();
                t.FieldByName("DESCRIP").SetAsString("Manager Michael");
                t.Post();
            }
        t.Close();
        Head("PO", Dec(10), "    2", "Milk", "100.00");
        Head("PO", Dec(12), "    2", "Milk", "5.00");
        Head("PO", Dec(13), "    1", "Bread", "3.00");
        Head("PO", Dec(13), "    1", "Refund error", "2.00");
        Head("PO", Dec(13), "    1", "Refund error", "-2.00");
        Head("PO", Dec(14), "    2", "Milk", "7.50", "09:15:00");
        Head("C", Dec(13), "    2", "Wrong table", "0", "11:00:00", "12.00");
        // A charge sale and a cash-out: their types start with C but are not cancelled sales.
        Head("CHG", Dec(13), "    2", "Account", "0", "11:30:00", "40.00");
        Head("CSH", Dec(13), "    2", "", "20.00", "11:45:00", "20.00");
        report.LoadClerks();
        report.FromDate = Dec(12);
        report.ToDate = Dec(14);
    }
    void Head(const char* Type, TDateTime Day, const char* Clerk, const char* Reason, const char* Cash,
              const char* Time = "10:30:00", const char* Total = "0") {
        static int number = 0;
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "CLERK", "TR_TYPE", "COMMENT", "INVDATE", "TRN_TIME", "CASH_AMT", "INVTOTAL"},
                         {PadLeft(std::to_string(++number), 9), std::string(Clerk), std::string(Type), std::string(Reason),
                          Day, std::string(Time), C(Cash), C(Total)});
    }
};

TEST_F(PayoutReport, ReasonsComeTogetherWithTheirSubtotalsAndTheTotal) {
    // A reason starting with a letter beyond ASCII sorts after the others, as its byte does.
    Head("PO", Dec(13), "    2", "\xC9" "clairs", "1.25", "08:00:00");
    EXPECT_EQ(report.Build(),
              (std::vector<std::string>{
                  Rule, " MONEY PAID OUT 12/12/2026 - 14/12/2026", Rule + "\r\n", Columns, Rule,
                  "\r\nBread", Rule, "13/12/2026 10:30Manager Michae     $3.00",
                  SubRule, "                        Subtotal - $3.00",
                  "\r\nMilk", Rule, "12/12/2026 10:30           Sam     $5.00",
                  "14/12/2026 09:15           Sam     $7.50",
                  SubRule, "                       Subtotal - $12.50",
                  // Two paid-outs that cancel out: no subtotal.
                  "\r\nRefund error", Rule, "13/12/2026 10:30Manager Michae     $2.00",
                  "13/12/2026 10:30Manager Michae    -$2.00",
                  "\r\n\xC9" "clairs", Rule, "13/12/2026 08:00           Sam     $1.25",
                  SubRule, "                        Subtotal - $1.25",
                  "\r\n" + SubRule, "                          Total - $16.75", Rule}));
    EXPECT_FALSE(DM->tPosHead.Active());
}

TEST_F(PayoutReport, OneClerkEmptyRangeAndCancelledSales) {
    struct TCase {
        const char* Name;
        int Kind;
        TDateTime From, To;
        const char* Clerk;
        std::vector<std::string> Want;
    };
    const std::vector<TCase> cases = {
        {"Sam alone", 0, Dec(12), Dec(14), "2",
         {Rule, " MONEY PAID OUT 12/12/2026 - 14/12/2026", "BY: Sam", Rule + "\r\n", OneClerkColumns, Rule,
          "\r\nMilk", Rule, "12/12/2026 10:30                   $5.00", "14/12/2026 09:15                   $7.50",
          SubRule, "                       Subtotal - $12.50", "\r\n" + SubRule,
          "                          Total - $12.50", Rule}},
        {"nothing in the range", 0, Dec(1), Dec(2), "",
         {Rule, " MONEY PAID OUT 01/12/2026 - 02/12/2026", Rule + "\r\n", Columns, Rule, "\r\n" + SubRule,
          "                           Total - $0.00", Rule}},
        {"cancelled sales", 1, Dec(12), Dec(14), "",
         {Rule, " CANCELLED SALES 12/12/2026 - 14/12/2026", Rule + "\r\n", Columns, Rule, "\r\nWrong table", Rule,
          "13/12/2026 11:00           Sam    $12.00", SubRule, "                       Subtotal - $12.00",
          "\r\n" + SubRule, "                          Total - $12.00", Rule}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        report.Kind = c.Kind;
        report.FromDate = c.From;
        report.ToDate = c.To;
        report.Clerk = c.Clerk;
        EXPECT_EQ(report.Build(), c.Want);
    }
}

}  // namespace
