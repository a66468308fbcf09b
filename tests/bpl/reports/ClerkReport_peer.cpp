// The clerk report over a small sales journal worked by hand: the date range as a range
// of transactions, the three groupings with items and averages, a refund-only clerk,
// every clerk, the negatives; and the 30-day cash/card report with its share bars.
#include <algorithm>

#include "../print/ReceiptStore.h"
#include "TestSupport.h"
#include "bpl/reports/ZelClerkReport.h"
#include "common/Clock.h"
#include "ReportValues.h"

using namespace printtest;

namespace {

const std::string ItemRule = "                          --------------";
const std::string GrossSales = "  Gross Sales            ", GrossRefunds = "  Gross Refunds          ",
                  Average = "    Average                    ";
std::string Title(const std::string& Name) { return "\r\n\xA6" "T1Clerk - " + Name + "\xA6" "T0"; }
// An item's line: the description in 25 columns, then "%5.0f %8.2f".
std::string ItemLine(const char* Desc, const char* Figures) { return PadRight(Desc, 25) + Figures; }
TDateTime Nov(int Day) { return EncodeDate(2026, 11, Day); }

// The journal (the clock at 14/12/2026 15:00):
//   1001 11/12 Sam      Flat White (dept 1, group 1)  1 x 4.50
//   1002 12/12 Sam      Flat White 2 x 9.00, Toast (dept 3, group 2) 1 x 6.50
//   1003 13/12 Manager  refund of Latte (dept 1, group 1) -1 x -4.80, INVTOTAL -4.80
//   1004 14/12 Sam      Flat White 1 x 4.50, Toast refunded -1 x -6.50, the journal's last record
struct ClerkReport : TReceiptStore {
    TClerkReport report;

    void SetUp() override {
        TReceiptStore::SetUp();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 15, 0));
        Head(1001, Dec(11), "    2", "4.50");
        Line(1001, "    2", "1", "Flat White", 1, 1, "1", "4.50");
        Head(1002, Dec(12), "    2", "15.50");
        Line(1002, "    2", "1", "Flat White", 1, 1, "2", "9.00");
        Line(1002, "    2", "9", "Toast", 3, 2, "1", "6.50");
        Head(1003, Dec(13), "    1", "-4.80");
        Line(1003, "    1", "3", "Latte", 1, 1, "-1", "-4.80");
        Head(1004, Dec(14), "    2", "-2.00");
        Line(1004, "    2", "1", "Flat White", 1, 1, "1", "4.50");
        Line(1004, "    2", "9", "Toast", 3, 2, "-1", "-6.50");
        report.LoadClerks();
        report.Options.StartDate = EncodeDate(2026, 12, 12);
        report.Options.EndDate = EncodeDate(2026, 12, 14);
    }
    void TearDown() override {
        TClock::UseRealClock();
        TReceiptStore::TearDown();
    }
    void Head(int Number, TDateTime Day, const std::string& Clerk, const char* Total, const char* Cash = "0", const char* Card = "0",
              const char* Card6 = "0", const char* Change = "0") {
        DM->AppendRecord(DM->tPosHead,
                         {"NUMBER", "CLERK", "TR_TYPE", "INVTOTAL", "INVDATE", "TRN_TIME", "CASH_AMT", "CCARD1_AMT", "CCARD6_AMT",
                          "CHANGE_AMT"},
                         {PadLeft(std::to_string(Number), 9), Clerk, std::string("PUR"), C(Total),
                          Day, std::string("10:30:00"), C(Cash),
                          C(Card), C(Card6), C(Change)});
    }
    void Line(int Number, const std::string& Clerk, const char* Code, const char* Desc, int Dept, int Group, const char* Qty,
              const char* Total) {
        DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CLERK", "CODE", "DESC", "DEPT", "GROUP", "QTY", "LINETOT"},
                         {PadLeft(std::to_string(Number), 9), Clerk, std::string(Code), std::string(Desc), Currency(Dept), Currency(Group),
                          C(Qty), C(Total)});
    }
    std::vector<std::string> Sales(const std::string& Code, const std::string& Name) {
        std::vector<std::string> lines;
        report.ReportClerkSales(Code, Name, lines);
        return lines;
    }
};

using Lines = std::vector<std::string>;

// One clerk, the three groupings: every figure from the journal above, 12/12 to 14/12,
// so 1001 stays out and 1004, the last record, is in.
TEST_F(ClerkReport, SalesOfOneClerkByEachGroupingWorkedByHand) {
    struct TCase {
        const char* What;
        TClerkGrouping GroupBy;
        bool Items, Averages;
        Lines Want;
    };
    const TCase cases[] = {
        {"department, items, averages", TClerkGrouping::Department, true, true,
         {Title("Sam"), Rule,
          Rule, "1   Coffee",
          ItemLine("Flat White", "    3    13.50"),
          ItemRule,
          GrossSales + "    3    13.50",
          Average + "    4.50",
          Rule, "3   Food",
          ItemLine("Toast", "    1     6.50"),
          ItemLine("Toast", "   -1     6.50"),
          ItemRule,
          GrossSales + "    1     6.50",
          Average + "    6.50",
          GrossRefunds + "    1     6.50",
          Average + "    6.50"}},
        {"group, totals only", TClerkGrouping::Group, false, false,
         {Title("Sam"), Rule,
          Rule, "1   Cafe",
          GrossSales + "    3    13.50",
          Rule, "2   Kitchen",
          GrossSales + "    1     6.50",
          GrossRefunds + "    1     6.50"}},
        {"no grouping: every item and one totals block", TClerkGrouping::None, false, false,
         {Title("Sam"), Rule, Rule,
          ItemLine("Flat White", "    3    13.50"),
          ItemLine("Toast", "    1     6.50"),
          ItemLine("Toast", "   -1     6.50"),
          ItemRule,
          GrossSales + "    4    20.00",
          GrossRefunds + "    1     6.50"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        report.Options.GroupBy = c.GroupBy;
        report.Options.ShowItems = c.Items;
        report.Options.ShowAverages = c.Averages;
        EXPECT_EQ(Sales("2", "Sam"), c.Want);
    }
}

// The manager's only sale in the range is a refund: refund lines only, the amount
// positive, the item's count negative.
TEST_F(ClerkReport, RefundOnlyClerkAndNothingToReport) {
    report.Options.ShowItems = true;
    EXPECT_EQ(Sales("1", "Manager"), (Lines{Title("Manager"), Rule, Rule, "1   Coffee",
                                            ItemLine("Latte", "   -1     4.80"), ItemRule,
                                            GrossRefunds + "    1     4.80"}));
    // Only 14/12: the manager has nothing, told under the title; under "Do all the
    // Clerks" the manager adds no lines at all.
    report.Options.StartDate = EncodeDate(2026, 12, 14);
    EXPECT_EQ(Sales("1", "Manager"), (Lines{Title("Manager"), Rule, "Nothing to report!"}));
    report.Options.DoAll = true;
    EXPECT_EQ(Sales("1", "Manager"), Lines{});
    // Nothing on or after the start date: no title either.
    report.Options.StartDate = report.Options.EndDate = EncodeDate(2026, 12, 15);
    EXPECT_EQ(Sales("2", "Sam"), Lines{"Nothing to report!"});
}

TEST_F(ClerkReport, WholeReportForAllClerksSalesAndNegatives) {
    ASSERT_EQ(report.ClerkNames, (Lines{"Manager", "Sam"}));
    report.Options.DoAll = true;
    report.Options.GroupBy = TClerkGrouping::Group;
    const Lines head = {"\xA6" "B1CLERK REPORT\xA6" "B0", "   From 12/12/2026 to 14/12/2026"};
    const Lines end = {Rule, "            END OF REPORT", Rule};
    Lines want = head;
    want.insert(want.end(), {"   Sorted by Group", Rule, Title("Manager"), Rule, Rule, "1   Cafe",
                             GrossRefunds + "    1     4.80", Title("Sam"), Rule, Rule, "1   Cafe",
                             GrossSales + "    3    13.50", Rule, "2   Kitchen",
                             GrossSales + "    1     6.50", GrossRefunds + "    1     6.50"});
    want.insert(want.end(), end.begin(), end.end());
    EXPECT_EQ(report.Report(), want);

    // Negatives of every clerk with all types: the manager's refund (INVTOTAL < 0) and
    // Sam's 1004 (-2.00); Sam's ordinary sales never; 1001 is before the start.
    report.Options.Negatives = true;
    want = head;
    want.insert(want.end(), {"   Sorted by Group", Rule, Title("Manager"), Rule, "\r\nRefunds", "--------------",
                             "13/12/2026 10:30 1003   Table ", PadRight("", 30) + "    -$4.80", ItemRule,
                             "               Total" + PadLeft("-$4.80", 20), Title("Sam"), Rule, "\r\nRefunds",
                             "--------------", "14/12/2026 10:30 1004   Table ", PadRight("", 30) + "    -$2.00", ItemRule,
                             "               Total" + PadLeft("-$2.00", 20)});
    want.insert(want.end(), end.begin(), end.end());
    EXPECT_EQ(report.Report(), want);
    EXPECT_FALSE(DM->tPosHead.Active());
    EXPECT_FALSE(DM->tPosLine.Active());

    // One clerk, not every one: the selected one only.
    report.Options = TClerkReportOptions{report.Options.StartDate, report.Options.EndDate};
    report.Selected = 0;
    const Lines one = report.Report();
    ASSERT_GE(one.size(), 6u);
    EXPECT_EQ(one[3], Rule);
    EXPECT_EQ(one[4], Title("Manager"));
    EXPECT_EQ(std::count(one.begin(), one.end(), Title("Sam")), 0);
}

// Cash and card per clerk: the share of cash rounded to a whole percent, the bar two
// stars for each five percent.
TEST_F(ClerkReport, CashCardLineShares) {
    struct TCase {
        const char *Cash, *Card;
        Lines Want;
    };
    const auto text = [](const char* Cash, const char* Card, const char* Percent) {
        return PadLeft(Cash, 20) + PadLeft(Card, 10) + (Percent[0] ? PadLeft(Percent, 10) : std::string()) + "\r\n";
    };
    const TCase cases[] = {
        {"0", "12.00", {std::string(40, '-'), text("$0.00", "$12.00", "0.0%")}},
        {"12.00", "0", {std::string(40, '*'), text("$12.00", "$0.00", "100.0%")}},
        {"0", "0", {text("$0.00", "$0.00", "")}},
        {"30.00", "10.00", {std::string(30, '*') + std::string(10, '-'), text("$30.00", "$10.00", "75.0%")}},
        {"2.00", "1.00", {std::string(26, '*') + std::string(14, '-'), text("$2.00", "$1.00", "67.0%")}},   // 66.67 -> 67
        {"-30.00", "10.00", {std::string(40, '*'), text("-$30.00", "$10.00", "100.0%")}},   // refunds above sales
        {"30.00", "-40.00", {std::string(40, '-'), text("$30.00", "-$40.00", "0.0%")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Cash) + " / " + c.Card);
        TStatInfo info;
        info.A[1] = C(c.Cash);
        info.Amounts[0] = C(c.Card);
        Lines lines;
        TClerkReport::CashCardLine(info, lines);
        EXPECT_EQ(lines, c.Want);
    }
}

// The last 30 days are the days after 14/11: a sale on 14/11 is out, 15/11 in (the
// journal's 1001-1004 count, with no money); every clerk in order of first appearance,
// a code not among the clerks as unknown, a blank one left out; cards 1 to 6 together;
// the cash less the change given back.
TEST_F(ClerkReport, CashCardReportOfTheLast30Days) {
    Head(1005, Nov(14), "    2", "99.00", "99.00");         // 14/11: out
    Head(1006, Nov(15), "    2", "20.00", "15.00", "5.00", "3.00", "3.00");   // 15.00 tendered, 3.00 back
    Head(1007, Nov(16), "    9", "4.00", "0", "4.00");
    Head(1008, Nov(16), "     ", "7.00", "7.00");
    Head(1009, Dec(14), "    1", "10.00", "10.00");
    const Lines got = report.CashCardReport();
    const Lines want = {
        "Cash/card report for last 30 days\r\n14/11/2026 - 14/12/2026\r\n",
        "                Cash      Card         %",
        Rule,
        "    2\tSam",
        std::string(24, '*') + std::string(16, '-'),
        PadLeft("$12.00", 20) + PadLeft("$8.00", 10) + PadLeft("60.0%", 10) + "\r\n",
        "    1\tManager",
        std::string(40, '*'),
        PadLeft("$10.00", 20) + PadLeft("$0.00", 10) + PadLeft("100.0%", 10) + "\r\n",
        "    9\tUnknown clerk",
        std::string(40, '-'),
        PadLeft("$0.00", 20) + PadLeft("$4.00", 10) + PadLeft("0.0%", 10) + "\r\n",
        "All clerks:",
        std::string(26, '*') + std::string(14, '-'),   // 22 of 34: 64.7 % rounds to 65
        PadLeft("$22.00", 20) + PadLeft("$12.00", 10) + PadLeft("65.0%", 10) + "\r\n",
        "\r\n            END OF REPORT",
    };
    EXPECT_EQ(got, want);
}

}  // namespace
