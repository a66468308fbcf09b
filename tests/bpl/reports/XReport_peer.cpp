// The X report's sections as printed text over a small set of running totals, and the
// run's refusals: a report whose base is 0, a report that closes the period, a table
// without the record, the transaction number refused, the running totals locked by
// another process. Expected lines were worked by hand from the column layout.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <filesystem>
#include <thread>
#include <sstream>

#include "../print/ReceiptStore.h"
#include "TestSupport.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/settings/CliConfig.h"
#include "dbf/DbfTable.h"
#include "ReportValues.h"

using namespace printtest;

namespace {

// The literal is split after \xA6 because a hex escape takes in every hex digit that follows, and
// both B and 1 are hex digits. Written as one piece it would no longer be the single byte followed
// by the text B1.
const std::string B1 = "\xA6" "B1", B0 = "\xA6" "B0";
// 26 blanks and 14 dashes make a 40-column line. The dashes stand under the figures, which take 5
// columns for the quantity and 9 for the amount after a 26-column name.
const std::string TotalRule = std::string(26, ' ') + std::string(14, '-');

// POSHEAD's records as python3-dbfread reads them: "NUMBER|TR_TYPE|CLERK" per line.
const char* kPosHead = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/POSHEAD.DBF', encoding='cp437'):
    print('%s|%s|%s' % (r['NUMBER'].strip(), r['TR_TYPE'], r['CLERK'].strip()))
)PY";

// Seeds a small table of running totals and offers two ways into the engine. Engine and Section
// print one section with a hand-made definition and base, while RunX goes through RunReport and
// its table record. Both paths leave their output in memo, which is cleared before each print so
// that a test sees its own lines and no earlier ones.
struct XReport : TReceiptStore {
    void SetUp() override {
        TReceiptStore::SetUp();
        printer->Echo = true;
        // Coffee 2 for 9.00 (GST 0.82), a 21-character department, a group without sales,
        // discounts, hours and refunds.
        Rows({{"1", "01", "", "2", "9.00", "0.82"},
              {"1", "04", "Twenty-one characters", "1", "1.00", "0"},
              {"3", "89", "Discount", "1", "-5.00", "0"},
              {"3", "189", "Staff discount", "1", "5.00", "0"},
              {"4", "11", "10am to 11am", "4", "18.00", "0"},
              {"4", "111", "10am to 11am", "1", "18.00", "0"},
              {"2", "01", "Gross Sales", "4", "100.00", "0"},
              {"2", "13", "Refunds", "1", "3.00", "0"},
              {"2", "111", "GST Returns", "1", "0.30", "0"}});
    }
    // ZNoRefunds is reached through Config() and not through a member of the fixture, so a test
    // that turned it on must not leave it on for the next one, where the refund rows would then be
    // missing.
    void TearDown() override {
        Config().Reports.ZNoRefunds = false;
        TReceiptStore::TearDown();
    }
    // One running-total row as text. Numbr is given without its padding, and an empty Descrip
    // means that the description already in the table stays.
    struct TRowValues {
        const char *Categ, *Numbr, *Descrip, *Qty, *Dollars, *Gst;
    };
    // Updates a row if its category and number exist and appends it otherwise, so a test can call
    // this again to change a seeded row. Numbers are stored right-aligned in 5 characters, "01"
    // becoming three blanks and 01, and a search without that padding would miss the row and add a
    // duplicate. The table is closed after each row, so callers get it back closed.
    void Rows(std::initializer_list<TRowValues> Rows) {
        for (const auto& r : Rows) {
            TDMTable& t = DM->tTrSum;
            t.Open();
            bool found = false;
            // The break leaves the cursor on the matching row, which is the one that Edit below
            // then changes.
            for (t.First(); !t.Eof(); t.Next())
                if (t.FieldByName("CATEG").AsString() == r.Categ &&
                    t.FieldByName("NUMBR").AsString() == PadLeft(r.Numbr, 5)) {
                    found = true;
                    break;
                }
            if (!found) {
                t.Append();
                t.FieldByName("CATEG").SetAsString(r.Categ);
                t.FieldByName("NUMBR").SetAsString(PadLeft(r.Numbr, 5));
            } else {
                t.Edit();
            }
            // The seeded department 01 has an empty description here and still prints as "Coffee",
            // because the name already in the table is not overwritten.
            if (*r.Descrip) t.FieldByName("DESCRIP").SetAsString(r.Descrip);
            t.FieldByName("QYES").SetAsString(r.Qty);
            t.FieldByName("DYES").SetAsString(r.Dollars);
            t.FieldByName("GSTYES").SetAsString(r.Gst);
            t.Post();
            t.Close();
        }
    }
    // Report 2 with only the named flags on.
    static TReportDef Def(std::initializer_list<const char*> On, int OrderBy = 0) {
        // Flags gets an entry for the named flags alone. OrderBy matters to the item section: 0
        // lists by number, 1 by department and 2 by group.
        TReportDef d;
        d.Number = 2;
        d.RName = "DURING DAY X";
        d.RType = "D";
        d.XorZ = "X";
        for (const char* f : On) d.Flags[f] = true;
        d.OrderBy = OrderBy;
        return d;
    }
    // What one section prints, line by line (a line holding a break counts as two).
    std::vector<std::string> Section(TZelEndOfDay& e, char Categ, const char* Prefix, bool Total) {
        memo.clear();
        // PrintSection is called here without a run around it, so the running totals have to be
        // opened for it and closed again afterwards.
        DM->tTrSum.Open();
        e.PrintSection(Categ, Prefix, Total);
        DM->tTrSum.Close();
        return Lines();
    }
    std::vector<std::string> Lines() { return MemoLines(); }
    // A whole run of report 2 on the receipt printer, its lines.
    std::vector<std::string> RunX() {
        memo.clear();
        printer->ConnectReceiptPrinter();   // output "P": the receipt printer, its drawer
        TZelEndOfDay e(*printer, false);
        e.RunReport(2);
        // A message counts as a failure here, so this helper suits runs that are meant to
        // complete. The tests of refused runs call RunReport themselves and compare the messages.
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        return Lines();
    }
    // Prepares an engine for printing single sections without RunReport. With a base of 100 a
    // ratio can be read straight from the dollars: 9.00 prints as 9.0% and an average of 4.50 as
    // 4.5%.
    std::unique_ptr<TZelEndOfDay> Engine(const TReportDef& d) {
        auto e = std::make_unique<TZelEndOfDay>(*printer, false);
        e->Def = d;
        e->Base = C("100");
        return e;
    }
    // Reads the journal from disk with a separate program, so the check does not rest on the table
    // code under test. Each record gives one line, so an empty string means that nothing was
    // written and the count of newlines is the count of records.
    std::string PosHead() {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", kPosHead, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    // N is the record's position in the table's current order, counted from 1, and not a value
    // looked up in a field. N = 2 is one step past the first record, and the table must hold at
    // least N records.
    void SetReportField(int N, const char* Field, const std::string& Value) {
        TDMTable& t = DM->tReports;
        t.Open();
        t.First();
        for (int i = 1; i < N; ++i) t.Next();
        t.Edit();
        t.FieldByName(Field).SetAsString(Value);
        t.Post();
        t.Close();
    }
};

// Builds a line for reports with the ratio column: 20 columns of name, then 6 of ratio and 14 of
// figures. Without that column the name has 26, which is why the other expected lines pad to 26
// instead.
std::string L(const std::string& Descrip, const std::string& Rest) { return PadRight(Descrip, 20) + Rest; }

// Each case: the flags and settings, the section, and every line it prints.
TEST_F(XReport, SectionsAsPrinted) {
    // An empty list of lines means that the section must print nothing at all, not even its
    // heading. The timed and noRefunds members are settings outside the report definition and are
    // applied by the loop below.
    struct TCase {
        const char* name;
        std::initializer_list<const char*> flags;
        char categ;
        const char* prefix;
        bool total;
        bool timed, noRefunds;
        std::vector<std::string> lines;
    };
    // Coffee's average is 9.00 / 2 = 4.50, and the section total adds quantities 2 + 1 and dollars
    // 9.00 + 1.00. The 21-character name overflows the 20 columns left beside a ratio and so gets
    // a line of its own, but fits in 26 without one. The discount stored as -5.00 prints as a
    // surcharge of 5.00. Hour rows exist twice, as 11 with quantity 4 and as 111 with quantity 1,
    // and the timed setting decides which of the two is printed.
    const TCase cases[] = {
        {"departments, ratio on, zero rows shown",
         {"DPTSALES", "DPT_R"},
         '1', "DPT", true, false, false,
         {Rule, B1 + "DEPARTMENT SALES" + B0, "",
          L("Coffee", "  9.0%    2     9.00"),
          L("   Avg Sale", "  4.5%          4.50"),
          L("   Gst Amt", "  0.8%          0.82"),
          L("Drinks", "  0.0%    0     0.00"),
          L("Food", "  0.0%    0     0.00"),
          "Twenty-one characters", std::string(20, ' ') + "  1.0%    1     1.00",
          L("   Avg Sale", "  1.0%          1.00"),
          TotalRule, PadRight("Section Total", 26) + "    3    10.00"}},
        {"departments, ratio off, zero rows skipped",
         {"DPTSALES", "DPT_0"},
         '1', "DPT", true, false, false,
         {Rule, B1 + "DEPARTMENT SALES" + B0, "",
          PadRight("Coffee", 26) + "    2     9.00",
          PadRight("   Avg Sale", 26) + "          4.50",
          PadRight("   Gst Amt", 26) + "          0.82",
          PadRight("Twenty-one characters", 26) + "    1     1.00",
          PadRight("   Avg Sale", 26) + "          1.00",
          TotalRule, PadRight("Section Total", 26) + "    3    10.00"}},
        {"a section of zero rows skipping zeros",
         {"GROUPS", "GROUP_0"},
         '8', "GROUP", true, false, false,
         {Rule, B1 + "SALES BY GROUP" + B0, "", TotalRule, PadRight("Section Total", 26) + "    0     0.00"}},
        {"surcharge and discount rows",
         {"TRANS_SUM", "TRANS_0"},
         '3', "TRANS", false, false, false,
         {Rule, B1 + "TRANSACTION DETAILS" + B0, "",
          PadRight("% Surcharge", 26) + "    1     5.00",
          PadRight("Staff discount", 26) + "    1     5.00"}},
        {"hour rows without timed sales",
         {"TIMESALES", "TIME_0"},
         '4', "TIME", true, false, false,
         {Rule, B1 + "SALES BY TIME" + B0, "", PadRight("10am to 11am", 26) + "    4    18.00",
          TotalRule, PadRight("Section Total", 26) + "    4    18.00"}},
        {"per-sale rows with timed sales",
         {"TIMESALES", "TIME_0"},
         '4', "TIME", true, true, false,
         {Rule, B1 + "SALES BY TIME" + B0, "", PadRight("10am to 11am", 26) + "    1    18.00",
          TotalRule, PadRight("Section Total", 26) + "    1    18.00"}},
        {"refunds shown",
         {"SALES_SUM", "SALES_0"},
         '2', "SALES", false, false, false,
         {Rule, B1 + "SALES SUMMARY" + B0, "", PadRight("Gross Sales", 26) + "    4   100.00",
          PadRight("Refunds", 26) + "    1     3.00", PadRight("GST Returns", 26) + "    1     0.30"}},
        {"refunds hidden",
         {"SALES_SUM", "SALES_0"},
         '2', "SALES", false, false, true,
         {Rule, B1 + "SALES SUMMARY" + B0, "", PadRight("Gross Sales", 26) + "    4   100.00"}},
        {"a section neither printed nor cleared", {"DPT_0"}, '1', "DPT", true, false, false, {}},
    };
    for (const TCase& c : cases) {
        // Both settings are written for every case, also when false, because they would otherwise
        // carry over from the case before. The engine is new each time for the same reason.
        Ini->WriteBoolSetting(209, c.timed);
        Config().Reports.ZNoRefunds = c.noRefunds;
        auto e = Engine(Def(c.flags));
        EXPECT_EQ(Section(*e, c.categ, c.prefix, c.total), c.lines) << c.name;
    }
}

// The item section over four items with sales: Latte moved to department 3 (its number
// sorts before Orange Juice's, its department after), Orange Juice counted down to 7 on
// hand, Muffin's sales hidden by its status "#". Costs: 1.50, 2.00, 2.50 a unit.
TEST_F(XReport, ItemSalesAsPrinted) {
    // Writes sales and stock values straight into the item file through a table object of its own,
    // which is closed again before the report reads the file. Item codes are matched right-aligned
    // in 16 characters.
    auto item = [this](const std::string& Code, const std::vector<std::pair<std::string, std::string>>& Values) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__100.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("PLU_NUM").AsString() == PadLeft(Code, 16)) break;
        // An item that is not found ends the lambda here, before Edit could run without a current
        // record. The return leaves the lambda alone, and the test itself goes on with its failure
        // recorded.
        ASSERT_FALSE(t.Eof()) << Code;
        t.Edit();
        for (const auto& [name, value] : Values) t.FieldByName(name).SetAsString(value);
        t.Post();
        t.Close();
    };
    item("1", {{"QSALEP_YES", "2"}, {"DSALEP_YES", "9.00"}, {"COST", "1.50"}});
    item("3", {{"QSALEP_YES", "1"}, {"DSALEP_YES", "4.80"}, {"COST", "2.00"}, {"DEPT", "3"}});
    item("6", {{"QSALEP_YES", "1"}, {"DSALEP_YES", "6.00"}, {"COST", "2.50"}, {"COUNTDOWN", "T"}, {"PQTYONHAND", "7"}});
    // These 5.50 must stay out of every total below: 9.00 + 4.80 + 6.00 = 19.80 is the grand total
    // in all three orders.
    item("10", {{"QSALEP_YES", "1"}, {"DSALEP_YES", "5.50"}, {"PSTATUS", "#"}});
    const std::string D1 = "\xA6" "D1", D0 = "\xA6" "D0";
    // 25 columns and a 6-wide number end at column 31, the same column where the 5-wide quantity
    // after a 26-column name ends.
    const std::string remaining = PadRight("   Quantity Remaining", 25) + "     7";
    auto line = [](const char* Descrip, const char* Figures) { return PadRight(Descrip, 26) + Figures; };
    struct TCase {
        const char* name;
        std::initializer_list<const char*> flags;
        int order, pluRatio, decimals;
        std::vector<std::string> lines;
    };
    // The quantity keeps its 5 columns whatever the number of decimals: " 2.00" with 2, "    2"
    // with 0 and "2.000" with 3. In the margin case the 6 ratio columns hold the profit of the
    // row, for Flat White 9.00 less 2 x 1.50, which is 6.00.
    const TCase cases[] = {
        {"by department, no ratio",
         {"PLUSALES", "PLU_0"},
         1, 0, 2,
         {Rule, B1 + "Item Sales" + B0, "", "PLU items ordered by Department", Rule,
          Rule, D1 + "1   Coffee" + D0, Rule, line("Flat White", " 2.00     9.00"),
          TotalRule, line("Department Total", " 2.00     9.00"),
          Rule, D1 + "2   Drinks" + D0, Rule, line("Orange Juice", " 1.00     6.00"), remaining,
          TotalRule, line("Department Total", " 1.00     6.00"),
          Rule, D1 + "3   Food" + D0, Rule, line("Latte", " 1.00     4.80"),
          TotalRule, line("Department Total", " 1.00     4.80"),
          TotalRule, line("Grand Total", " 4.00    19.80")}},
        // margin: 9.00 - 3.00, 4.80 - 2.00, 6.00 - 2.50; grand profit 19.80 - 7.50 = 12.30, 62 %
        {"by number, margin in the ratio column",
         {"PLUSALES", "PLU_0", "PLU_R"},
         0, 1, 0,
         {Rule, B1 + "Item Sales" + B0, "", "PLU items in alpha-numeric order", Rule,
          L("Flat White", "$ 6.00    2     9.00"), L("Latte", "$ 2.80    1     4.80"),
          L("Orange Juice", "$ 3.50    1     6.00"), remaining,
          TotalRule, line("Grand Total", "    4    19.80"), PadRight("Grand Profit", 15) + "  $   12.30   62%"}},
        // without the ratio column no cost is collected: no profit lines
        {"by group with item numbers",
         {"PLUSALES", "PLU_0", "PLU_N"},
         2, 2, 3,
         {Rule, B1 + "Item Sales   PLU #" + B0, "", "PLU items ordered by Group", Rule,
          Rule, D1 + "1   Cafe" + D0, Rule,
          "1", line("Flat White", "2.000     9.00"), "3", line("Latte", "1.000     4.80"),
          "6", line("Orange Juice", "1.000     6.00"), remaining,
          TotalRule, line("Group Total", "4.000    19.80"),
          TotalRule, line("Grand Total", "4.000    19.80")}},
    };
    for (const TCase& c : cases) {
        LIni->WriteIntSetting(79, c.pluRatio);
        Ini->QuantityDecimals.SetValue(c.decimals);
        auto e = Engine(Def(c.flags, c.order));
        // PrintItemSales is called without a run, so the lists behind the headings are filled
        // here, with departments for order 1 and groups for order 2. Order 0 prints no headings
        // and needs neither.
        if (c.order == 1) DM->AddDepartments(e->GroupNames, &e->GroupNumbers);
        if (c.order == 2) DM->AddGroups(e->GroupNames, &e->GroupNumbers);
        memo.clear();
        e->PrintItemSales();
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
}

// Rows hidden by ZNoRefunds still reach the history of a daily Z.
TEST_F(XReport, HiddenRefundRowsStayInTheHistory) {
    Config().Reports.ZNoRefunds = true;
    auto e = Engine(Def({"SALES_SUM", "SALES_0"}));
    // The printed lines are ignored in this test. What counts is that the rows which the "refunds
    // hidden" case leaves off the paper, 13 and 111, are still collected in History.
    e->DailyZ = true;
    Section(*e, '2', "SALES", false);
    std::vector<std::string> kept;
    // The number is kept with its left padding, so the blanks are cut off before comparing: "
    // 13" becomes 13. A number of blanks alone would make substr throw.
    for (const auto& h : e->History) kept.push_back(h.CATEG + "/" + h.NUMBR.substr(h.NUMBR.find_first_not_of(' ')) + " " + h.DYES.ToString(2));
    EXPECT_EQ(kept, (std::vector<std::string>{"2/01 100.00", "2/13 3.00", "2/111 0.30"}));
    EXPECT_EQ(e->History[0].TERMINAL, "001");
    EXPECT_EQ(e->History[0].TR_TIME, "1030");
}

// The text is always 6 wide, so 150 gives up its decimal to fit. 0.05 of 100 is exactly half a
// tenth of a percent and must become 0.1, where rounding half to even would give 0.0. The negative
// case shows that the sign does not change the direction, and a base of 0 yields 0 instead of a
// division.
TEST_F(XReport, RatioTextRoundsHalfAwayFromZero) {
    auto e = Engine(Def({}));
    struct TCase {
        const char *dollars, *base, *text, *value;
    };
    for (const TCase& c : {TCase{"1", "3", " 33.3%", "33.3"}, TCase{"2", "3", " 66.7%", "66.7"},
                           TCase{"-2", "3", "-66.7%", "-66.7"}, TCase{"150", "100", "  150%", "150"},
                           TCase{"0.05", "100", "  0.1%", "0.1"}, TCase{"5", "0", "  0.0%", "0"}}) {
        e->Base = C(c.base);
        const auto [text, value] = e->RatioText(C(c.dollars), C("1"));
        EXPECT_EQ(text, c.text) << c.dollars << "/" << c.base;
        EXPECT_EQ(value, C(c.value)) << c.dollars << "/" << c.base;
    }
}

// The run's refusals write no journal record.
TEST_F(XReport, ARunWithoutGrossSalesPrintsAndWritesNothing) {
    StartPrintPeer();
    // This changes the seeded gross sales row and adds none. With its dollars at 0 the report has
    // no base for its ratios.
    Rows({{"2", "01", "", "0", "0", "0"}});
    memo.clear();
    TZelEndOfDay e(*printer, false);
    EXPECT_THROW(e.RunReport(2), EAbort);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Unable to generate report.: There are zero gross sales for the selected period."}));
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(PosHead(), "");
    // A refused run must close the running totals as well, or the next user of the table would
    // find it open.
    EXPECT_FALSE(DM->tTrSum.Active());
    // A period without columns ("Q") has no base either.
    messages.clear();
    // Gross sales are put back to 5.00 first, so that the period type alone can be the cause of
    // the second refusal.
    Rows({{"2", "01", "", "1", "5.00", "0"}});
    SetReportField(2, "RTYPE", "Q");
    EXPECT_THROW(e.RunReport(2), EAbort);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(PosHead(), "");
}

// (A Z refused for want of its counter row: ZClose_peer.cpp.)
TEST_F(XReport, AMissingRecordIsRefusedBeforeAnythingIsWritten) {
    TZelEndOfDay e(*printer, false);
    EXPECT_THROW(e.RunReport(7), EAbort);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("REPORTS"), std::string::npos) << messages[0];
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(PosHead(), "");
}

TEST_F(XReport, TheRefusedTransactionNumberPrintsAndWritesNothing) {
    StartPrintPeer();
    ASSERT_TRUE(Peer({"PEER", "REFUSE", "1", "GLOBAL"}));
    memo.clear();
    TZelEndOfDay e(*printer, false);
    // The type of the exception is left open here. The test is about the state afterwards: nothing
    // printed, no journal record and the totals closed.
    EXPECT_ANY_THROW(e.RunReport(2));
    EXPECT_TRUE(memo.empty()) << ::testing::PrintToString(memo);
    EXPECT_EQ(PosHead(), "");
    EXPECT_FALSE(DM->tTrSum.Active());
}

// A second process holds the running totals' table lock.
struct XReportLocked : XReport {
    // Process id of the child that holds the lock, or -1 when there is none. Release relies on
    // this to do nothing when called a second time.
    pid_t holder = -1;
    int release[2] = {-1, -1};
    // Forks a child that locks the table and keeps it until told to stop. Two pipes set the order:
    // the child reports on ready once it has the lock, then blocks on release. When Hold returns
    // without a failure the lock is therefore in place, and a run started next is sure to meet it.
    void Hold() {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        const std::string path = DM->tTrSum.FullPath();
        holder = fork();
        if (holder == 0) {
            // The child opens the file through its own table object, by the path taken before the
            // fork, and leaves the inherited data module untouched.
            TDbfTable t;
            t.SetTableName(path);
            t.Open();
            t.FLock();
            char c = 1;
            (void)!write(ready[1], &c, 1);
            (void)!read(release[0], &c, 1);
            t.Unlock();
            // Leaves without running exit handlers or static destructors. The child is a copy of
            // the test process, and a normal exit would repeat the parent's clean-up and flush its
            // buffered output a second time.
            _exit(0);
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
    }
    // Tells the child to unlock and waits until it has exited, so the lock is gone on return. Two
    // tests call this from a watcher thread, which must be joined before TearDown calls it again,
    // since holder has no protection of its own.
    void Release() {
        if (holder <= 0) return;
        char c = 1;
        (void)!write(release[1], &c, 1);
        int status = 0;
        waitpid(holder, &status, 0);
        holder = -1;
    }
    void TearDown() override {
        // Comes before the base class's clean-up, so that a test which never released the lock
        // does not leave a child behind with the store's table open.
        Release();
        XReport::TearDown();
    }
};

TEST_F(XReportLocked, ALockHeldPastTenTriesRefusesTheRun) {
    StartPrintPeer();
    Hold();
    // A minute is far longer than the tries should take, so the run ends by the count of tries and
    // not by the time-out. The time-out has a test of its own, with 300 ms.
    DM->FLockTimeoutMs = 60000;
    memo.clear();
    TZelEndOfDay e(*printer, false);
    // Released once the tenth try failed (the log says so): granted late, so refused.
    const std::string log = TDM::StatusFileName();
    // RunReport blocks this thread while it tries for the lock, so the release has to come from a
    // second one. It watches the status file, which may not exist before the first failure is
    // logged.
    std::thread watcher([this, log] {
        while (!std::filesystem::exists(log) || postest::ReadFile(log).find("TDM.FLock - Failed") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Release();
    });
    EXPECT_THROW(e.RunReport(2), EAbort);
    watcher.join();
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to open the database: This operation requires exclusive use "
                                                  "of files.\r\nIs someone else using the system?"}));
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(PosHead(), "");
    EXPECT_FALSE(DM->tTrSum.Active());
}

// Whether a thread of this process sleeps right now: the run sleeps only between two tries
// of the table lock.
bool Sleeping(pid_t Thread) {
    // On Linux this file starts with the number of the system call in which the thread is blocked,
    // or with the word "running". The word cannot be read as a number, so a running thread gives
    // false. Both sleep calls are accepted, as the C library may use either.
    std::ifstream in("/proc/self/task/" + std::to_string(Thread) + "/syscall");
    long call = -1;
    return (in >> call) && (call == SYS_clock_nanosleep || call == SYS_nanosleep);
}

TEST_F(XReportLocked, ALockReleasedWithinTenTriesLetsTheRunComplete) {
    StartPrintPeer();
    Hold();
    DM->FLockTimeoutMs = 60000;
    memo.clear();
    printer->ConnectReceiptPrinter();   // output "P": the receipt printer, its drawer
    TZelEndOfDay e(*printer, false);
    // Released once the run has been refused the lock and waits to try again.
    const pid_t runner = static_cast<pid_t>(syscall(SYS_gettid));
    // Lets the watcher stop when the run finishes without ever having been seen asleep. It is
    // atomic because both threads use it at once, while sawWaiting is written by the watcher alone
    // and read here after the join.
    std::atomic<bool> ended{false};
    bool sawWaiting = false;
    std::thread watcher([&] {
        while (!ended && !(sawWaiting = Sleeping(runner))) std::this_thread::yield();
        Release();
    });
    // An exception is caught and recorded here, so the lines below still run. Leaving the test
    // with the watcher unjoined would end the whole process.
    EXPECT_NO_THROW(e.RunReport(2));
    ended = true;
    watcher.join();
    // Without this check the test could pass although the run never had to wait for the lock.
    EXPECT_TRUE(sawWaiting);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    const std::string log = TDM::StatusFileName();
    EXPECT_TRUE(!std::filesystem::exists(log) || postest::ReadFile(log).find("TDM.FLock - Failed") == std::string::npos);
    std::string text;
    for (const auto& l : Lines()) text += l + "\n";
    EXPECT_NE(text.find("----------- END OF REPORT -------------"), std::string::npos) << text;
    const std::string head = PosHead();
    EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 1) << head;
    EXPECT_NE(head.find("|X|"), std::string::npos) << head;
    EXPECT_FALSE(DM->tTrSum.Active());
}

TEST_F(XReportLocked, ALockHeldPastTheTimeOutIsTheDataModulesError) {
    StartPrintPeer();
    Hold();
    // Short enough for the time-out to strike while the child still holds the lock, which nobody
    // releases before TearDown. The error then comes as EDataModule and not as the EAbort of a run
    // that used up its tries.
    DM->FLockTimeoutMs = 300;
    TZelEndOfDay e(*printer, false);
    EXPECT_THROW(e.RunReport(2), EDataModule);
    EXPECT_EQ(PosHead(), "");
    EXPECT_FALSE(DM->tTrSum.Active());
}

TEST_F(XReport, ARunPrintsEverySectionAndRecordsAnX) {
    StartPrintPeer();
    const auto lines = RunX();
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // Only the presence of each heading is checked here, since the exact lines of the sections
    // have tests of their own.
    for (const char* part : {"DURING DAY X", "DEPARTMENT SALES", "SALES SUMMARY", "TRANSACTION DETAILS",
                             "SALES BY TIME", "SALES BY CLERK", "Item Sales", "----------- END OF REPORT -------------"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    const std::string head = PosHead();
    EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 1) << head;
    EXPECT_NE(head.find("|X|2"), std::string::npos) << head;   // clerk 2 signed on
    EXPECT_FALSE(DM->tTrSum.Active());
}

// The shoppers' balances under the sales summary, summed over every live row of TRACKER:
// the demo member's zero row, three balances and a deleted one (50.00 dollars, 40 points).
// Points are kept to 4 decimals: 3 x 0.3350 = 1.0050 prints 1.01 (a binary sum prints
// 1.00, cents summed row by row 1.02). A second terminal then adds a shopper (3.33, 2
// points) and lifts S2's dollars from 0.20 to 1.00 between two runs. The shopper screen
// may leave the table open on another index under a filter: the sums are still of every
// row, and the table is left as it stood.
struct XReportShoppers : XReport {
    // Runs the whole report and cuts out what stands between the last summary row and the heading
    // of the transaction details. The rule printed above that heading falls inside the cut, so the
    // expected lists end with one. If the summary row were missing, the result would be empty.
    std::vector<std::string> Balances() {
        const auto lines = RunX();
        std::vector<std::string> out;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind("GST Returns", 0) == 0)   // the summary's last row
                for (size_t j = i + 1; j < lines.size() && lines[j].find("TRANSACTION DETAILS") == std::string::npos; ++j)
                    out.push_back(lines[j]);
        return out;
    }
    // Takes the data module as an argument, so the same helper can write as this terminal or as
    // the second one.
    void Shopper(TDM& Dm, const char* Account, const char* Dollars, const char* Points) {
        Dm.AppendRecord(Dm.tTracker, {"ACCOUNTNUM", "SURNAME", "DOLLAVAIL", "TTL_PU_AMT"},
                        {std::string(Account), std::string("Shopper ") + Account, C(Dollars), C(Points)});
    }
};

TEST_F(XReportShoppers, BalancesSumEveryLiveRowWhateverTheScreenLeftAndSeeAnotherTerminal) {
    StartPrintPeer();
    // An empty figure stands for a line that must not be printed, so two empty ones leave a blank
    // line and two rules. Each balance line is 26 columns of text and a 14-wide figure, as wide as
    // the rest of the report.
    auto outstanding = [](const char* Points, const char* Dollars) {
        std::vector<std::string> l = {"", Rule};
        if (*Points) l.push_back("Outstanding F/S Points    " + PadLeft(Points, 14));
        if (*Dollars) l.push_back("Outstanding F/S Dollars   " + PadLeft(Dollars, 14));
        l.push_back(Rule);   // the next section's
        return l;
    };
    EXPECT_EQ(Balances(), outstanding("", "")) << "the demo member's zero row alone";
    Shopper(*DM, "S1", "12.10", "0.3350");
    Shopper(*DM, "S2", "0.20", "0.3350");
    Shopper(*DM, "S3", "50.00", "40");
    Shopper(*DM, "S4", "7.75", "0.3350");
    {
        // S3 is deleted through a separate table object, under a record lock. Its 50.00 must then
        // be missing from the sum: 12.10 + 0.20 + 7.75 = 20.05.
        TDbfTable t;
        t.SetTableName(DM->tTracker.FullPath());
        t.Open();
        ASSERT_TRUE(t.Locate({"ACCOUNTNUM"}, {"S3"}));
        ASSERT_TRUE(t.RLock());
        t.Delete();
        t.Close();
    }
    EXPECT_EQ(Balances(), outstanding("1.01", "20.05"));

    {
        TDM other;   // a second terminal on the same folder
        other.SetDataPath(data);
        other.OnGetStoreNumber = [] { return std::string("100"); };
        Shopper(other, "S5", "3.33", "2");
        TDMTable& t = other.tTracker;
        t.Open();
        ASSERT_TRUE(t.Locate({"ACCOUNTNUM"}, {"S2"}));
        ASSERT_TRUE(t.RLock());
        t.Edit();
        t.FieldByName("DOLLAVAIL").SetAsCurrency(C("1.00"));
        t.Post();
        t.Unlock();
        t.Close();
    }
    // 12.10 + 1.00 + 7.75 + 3.33; 1.0050 + 2
    const auto after = outstanding("3.01", "24.18");
    EXPECT_EQ(Balances(), after);
    // The table was closed before the run and must be closed after it. The block below checks the
    // opposite case, where it is found open.
    EXPECT_FALSE(DM->tTracker.Active());

    TDMTable& tracker = DM->tTracker;
    const std::string index = tracker.IndexName;
    tracker.IndexName = "TRAKNAME";
    // The filter lets S4 alone through, so a sum that obeyed it would show 7.75 dollars instead of
    // 24.18.
    tracker.SetFilterText("ACCOUNTNUM='S4'");
    tracker.SetFiltered(true);
    tracker.Open();
    tracker.First();
    ASSERT_FALSE(tracker.Eof());
    // Position and index are noted before the run, because summing every row has to move through
    // the table and both must come back unchanged.
    const uint32_t at = tracker.RecNo();
    const int activeIndex = tracker.ActiveIndexNo();
    EXPECT_EQ(Balances(), after) << "over a filtered table";
    EXPECT_TRUE(tracker.Active());
    EXPECT_EQ(tracker.RecNo(), at);
    EXPECT_EQ(tracker.ActiveIndexNo(), activeIndex);
    EXPECT_EQ(tracker.FilterText(), "ACCOUNTNUM='S4'");
    EXPECT_TRUE(tracker.Filtered());
    EXPECT_EQ(tracker.FieldByName("ACCOUNTNUM").AsString(), "S4");
    // Filter and index belong to the data module's shared table object, so they are put back once
    // the table is closed.
    tracker.Close();
    tracker.SetFiltered(false);
    tracker.SetFilterText("");
    tracker.IndexName = index;
}

} // namespace
