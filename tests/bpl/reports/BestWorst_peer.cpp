// The small back-office reports over sales journals worked by hand: best and worst
// sellers (running totals and date range), the journal print, sales by tender with its
// shares and A4 tables (read back by dbfread), the unused-voucher reply and the owing
// invoices.
#include <filesystem>

#include "../print/CrystalStore.h"
#include "TestSupport.h"
#include "bpl/reports/ZelBestWorst.h"
#include "bpl/settings/zelCards.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"
#include "ReportValues.h"

using namespace printtest;

namespace {

using Lines = std::vector<std::string>;
using TValues = std::vector<std::pair<std::string, std::string>>;

struct Reports : TReceiptStore {
    void SetUp() override {
        TReceiptStore::SetUp();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 15, 0));
    }
    void TearDown() override {
        TClock::UseRealClock();
        TReceiptStore::TearDown();
    }
    // A row through the data module, so that its indexes follow: values as text.
    void Row(TDMTable& Table, const TValues& Values) {
        std::vector<std::string> names;
        std::vector<TFieldValue> values;
        for (const auto& [f, v] : Values) {
            names.push_back(f);
            values.emplace_back(v);
        }
        DM->AppendRecord(Table, names, values);
    }
    // A sale's header: number, day, type and the other values.
    void Head(int Number, int Day, const char* Type, TValues More = {}) {
        More.insert(More.begin(), {{"NUMBER", PadLeft(std::to_string(Number), 9)},
                                   {"INVDATE", FormatDateTime("yyyymmdd", Dec(Day))},
                                   {"TR_TYPE", Type},
                                   {"TERMINAL", "001"},
                                   {"STORNUM", "100"},
                                   {"CLERK", "    2"},
                                   {"TRN_TIME", "10:30:00"}});
        Row(DM->tPosHead, More);
    }
    void Line(int Number, const char* Code, const char* Desc, const char* Qty, const char* Total, TValues More = {}) {
        More.insert(More.begin(), {{"TRSNUM", PadLeft(std::to_string(Number), 9)},
                                   {"CODE", Code},
                                   {"DESC", Desc},
                                   {"QTY", Qty},
                                   {"PRICE", Total},
                                   {"LINETOT", Total}});
        Row(DM->tPosLine, More);
    }
    // Sets the week's running totals of the items by code; every other item's are 0.
    void WeekTotals(const std::vector<std::tuple<std::string, const char*, const char*>>& Totals) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__100.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.FieldByName("QSALEP_WTD").SetAsString("0");
            t.FieldByName("DSALEP_WTD").SetAsString("0");
            for (const auto& [code, qty, dollars] : Totals)
                if (std::string(dbfvalue::Trim(t.FieldByName("PLU_NUM").AsString())) == code) {
                    t.FieldByName("QSALEP_WTD").SetAsString(qty);
                    t.FieldByName("DSALEP_WTD").SetAsString(dollars);
                }
            t.Post();
        }
        t.Close();
    }
    static std::vector<std::string> Codes(const std::vector<TBestWorstRow>& Rows) {
        std::vector<std::string> out;
        for (const auto& r : Rows) out.push_back(r.Code);
        return out;
    }
};

// ------------------------------------------------------------------ best and worst sellers

using BestWorst = Reports;

// The week's running totals: the number asked for is the number listed, highest first;
// the condiment "Extra shot" (95) leads until condiments and prep items are excluded.
TEST_F(BestWorst, RunningTotalsListTheNumberAskedForInOrder) {
    WeekTotals({{"1", "30", "135"}, {"2", "29", "130.50"}, {"3", "28", "134.40"}, {"4", "27", "108"},
                {"5", "26", "130"},  {"6", "25", "150"},    {"7", "24", "96"},     {"8", "23", "80.50"},
                {"9", "22", "143"},  {"10", "21", "115.50"}, {"11", "20", "100"},  {"95", "99", "49.50"}});
    TBestWorstReport r;
    r.Options.Range = false;
    struct TCase {
        const char* What;
        bool Worst, Dollar, Exclude;
        const char* Number;
        Lines Want;
    } cases[] = {
        {"best by quantity, 10", false, false, false, "10", {"95", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"condiments excluded", false, false, true, "10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"best by dollars, 3", false, true, true, "3", {"6", "9", "1"}},
        {"worst by quantity among the sold, 2", true, false, true, "40", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        r.Options.Worst = c.Worst;
        r.Options.ByDollar = c.Dollar;
        r.Options.ExcludePrep = c.Exclude;
        r.Options.Number = c.Number;
        const auto rows = r.Rows();
        if (c.Want.empty()) {
            // Worst first: the unsold items (0) lead, and the last listed sold the most.
            ASSERT_FALSE(rows.empty());
            EXPECT_TRUE(rows.front().Qty.IsZero());
            for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].Qty, rows[i].Qty);
            continue;
        }
        EXPECT_EQ(Codes(rows), c.Want);
    }
    // The text of the Worst/Dollar choice: its title and column heading.
    r.Options = {};
    r.Options.Range = false;
    r.Options.Worst = true;
    r.Options.ByDollar = true;
    r.Options.Period = 1;
    const Lines text = r.TextLines({{"6", "Orange Juice", C("25"), C("150")}});
    EXPECT_EQ(text, (Lines{"Store: 100", "", Rule, "", "WOSRT SELLING PLU ITEMS - MONTH TO DATE", "",
                           "PLU Code         Description    Dollars", Rule,
                           "       6           Orange Juice      150", "\r\n" + Rule, "            END OF REPORT",
                           Rule + "\r\n"}));
    EXPECT_FALSE(DM->tEditPLU.Active());
}

// The journal from 10/12 to 14/12 (the 9th and a charge sale outside it):
//   101 10/12 PUR  Long Black 2 x 4.00, Orange Juice 1 x 6.00
//   102 11/12 LBY  Orange Juice 3 x 6.00 (" 6 " keyed with blanks)
//   103 12/12 RCH  Toast 1 x 6.50, a part payment "PP"
//   104 12/12 CHG  Long Black 9 x 4.00: a charge sale counts for nothing
//   105 13/12 PUR  Flat White 2 x 4.50, an extra shot (condiment) 5 x 0.50
//   100 09/12 PUR  Toast 9 x 6.50: before the range
TEST_F(BestWorst, DateRangeCountsSalesLaybysAndRoomChargesInFirstSeenOrder) {
    Head(100, 9, "PUR");
    Line(100, "9", "Toast", "9", "58.50");
    Head(101, 10, "PUR");
    Line(101, "4", "Long Black", "2", "8.00");
    Line(101, "6", "Orange Juice", "1", "6.00");
    Head(102, 11, "LBY");
    Line(102, " 6 ", "Orange Juice", "3", "18.00");
    Head(103, 12, "RCH");
    Line(103, "9", "Toast", "1", "6.50");
    Line(103, "PP", "Part payment", "1", "20.00");
    Head(104, 12, "CHG");
    Line(104, "4", "Long Black", "9", "36.00");
    Head(105, 13, "PUR");
    Line(105, "1", "Flat White", "2", "9.00");
    Line(105, "95", "Extra shot", "5", "2.50", {{"LCOND", "T"}});

    TBestWorstReport r;
    r.Options.Start = Dec(10);
    r.Options.End = Dec(14);
    struct TCase {
        const char* What;
        bool Worst, Dollar, Exclude;
        const char* Number;
        std::vector<std::tuple<std::string, const char*, const char*>> Want;   // code, qty, dollars
    } cases[] = {
        {"best by quantity, all", false, false, false, "10",
         {{"95", "5", "2.50"}, {"6", "4", "24.00"}, {"4", "2", "8.00"}, {"1", "2", "9.00"}, {"9", "1", "6.50"}}},
        {"a tie at the boundary: the code seen first", false, false, true, "2", {{"6", "4", "24.00"}, {"4", "2", "8.00"}}},
        {"best by dollars, 1: LINETOT, 3 x 6.00 is 18.00", false, true, true, "1", {{"6", "4", "24.00"}}},
        {"worst by quantity, 1", true, false, true, "1", {{"9", "1", "6.50"}}},
        {"worst by dollars, 2", true, true, true, "2", {{"9", "1", "6.50"}, {"4", "2", "8.00"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        r.Options.Worst = c.Worst;
        r.Options.ByDollar = c.Dollar;
        r.Options.ExcludePrep = c.Exclude;
        r.Options.Number = c.Number;
        const auto rows = r.Rows();
        ASSERT_EQ(rows.size(), c.Want.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Code, std::get<0>(c.Want[i]));
            EXPECT_EQ(rows[i].Qty, C(std::get<1>(c.Want[i])));
            EXPECT_EQ(rows[i].Dollar, C(std::get<2>(c.Want[i])));
        }
    }
    r.Options.Worst = false;
    r.Options.ByDollar = true;
    r.Options.Number = "2";
    EXPECT_EQ(r.TextLines(r.Rows()),
              (Lines{"Store: 100", "", Rule, "", "BEST SELLING PLU ITEMS - DATE TO DATE", "   From 10/12/26 To 14/12/26", "",
                     "PLU Code         Description    Dollars", Rule, "       6           Orange Juice    24.00",
                     "       1             Flat White     9.00", "\r\n" + Rule, "            END OF REPORT", Rule + "\r\n"}));
    EXPECT_EQ(r.ShownPeriod(), "10/12/26 - 14/12/26");

    // A range without sales lists nothing and leaves POSHEAD as it found it.
    r.Options.Start = r.Options.End = Dec(1);
    EXPECT_TRUE(r.Rows().empty());
    EXPECT_FALSE(DM->tPosHead.Active());
    EXPECT_FALSE(DM->tPosHead.Filtered());
    EXPECT_FALSE(DM->tPosLine.Active());
    // A number of items that is not a whole number of at least 1 is refused.
    for (const char* bad : {"0", "abc", "2.5", "", "-3"}) {
        SCOPED_TRACE(bad);
        r.Options.Number = bad;
        EXPECT_THROW(r.Rows(), EZelGeneralError);
    }
}

// The range's sales in date order whatever their order in the journal, over a journal
// whose lines are found sale by sale (a short range) and read whole (a range holding most
// of the journal): 301 (11/12) was written after 300 (12/12), so in a tie its item comes
// first, also when only one of them is listed; 200 (01/12) holds enough lines that a short
// range looks its sales' lines up.
TEST_F(BestWorst, SalesCountInDateOrderWhetherTheirLinesAreLookedUpOrReadWhole) {
    // 200's lines written in one go, then the module's indexes built again over them.
    uint32_t perBlock = 0;
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "POSLINE.DBF"));
        t.SetExclusive(true);
        t.Open();
        perBlock = t.RecordsPerBlock();
        for (uint32_t n = 0; n < 12 * perBlock; ++n) {
            t.Append();
            for (const auto& [f, v] : TValues{{"TRSNUM", PadLeft("200", 9)}, {"CODE", "7"}, {"DESC", "Muffin"}, {"QTY", "1"},
                                              {"PRICE", "3.00"}, {"LINETOT", "3.00"}})
                t.FieldByName(f).SetAsString(v);
            t.Post();
        }
    }
    DM->tPosLine.Open();
    NtxReindex(DM->tPosLine);
    DM->tPosLine.Close();
    Head(200, 1, "PUR");
    Head(300, 12, "PUR");
    Line(300, "A", "Apple Slice", "1", "5.00");
    Line(300, "C", "Cookie", "2", "4.00");
    Head(301, 11, "PUR");
    Line(301, "B", "Banana Bread", "1", "5.00");
    Line(301, "C", "Cookie", "1", "2.00");
    TBestWorstReport r;
    r.Options.End = Dec(12);
    for (const auto& [what, from, number, want] :
         {std::tuple{"looked up sale by sale", 11, "10", Lines{"C", "B", "A"}},
          std::tuple{"read whole", 1, "10", Lines{"7", "C", "B", "A"}},
          std::tuple{"read whole, a tie at the boundary: the item met first", 1, "3", Lines{"7", "C", "B"}},
          std::tuple{"looked up, a tie at the boundary", 11, "2", Lines{"C", "B"}}}) {
        SCOPED_TRACE(what);
        r.Options.Start = Dec(from);
        r.Options.Number = number;
        const auto rows = r.Rows();
        EXPECT_EQ(Codes(rows), want);
        for (const auto& row : rows)
            if (row.Code == "C") {
                EXPECT_EQ(row.Qty, C("3"));
                EXPECT_EQ(row.Dollar, C("6.00"));
            } else if (row.Code == "7") {
                EXPECT_EQ(row.Qty, Currency(static_cast<int>(12 * perBlock)));
            }
    }
}

// report.dbf for the A4 template, read back by dbfread.
TEST_F(BestWorst, ReportTableHoldsTheListedRows) {
    TBestWorstReport r;
    r.WriteReportTable({{"6", "Orange Juice", C("4"), C("24")}, {"4", "Long Black", C("2"), C("8")}});
    const auto rows = ReadWithPeers(JoinPath(TerminalDir(), "report.dbf"))["dbfread"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Lines{"CODE:C:16:0", "NAME:C:50:0", "QTY:N:12:3", "DOLLAR:N:12:3", "LASTSOLD:D:8:0"}));
    EXPECT_EQ(rows[1], (Lines{"6", "Orange Juice", "4.0000", "24.0000", "-"}));
    EXPECT_EQ(rows[2], (Lines{"4", "Long Black", "2.0000", "8.0000", "-"}));
}

// ------------------------------------------------------------------------- journal print

using JournalPrint = Reports;

TEST_F(JournalPrint, HoursTerminalTendersAndItems) {
    Head(201, 14, "PUR", {{"TRN_TIME", "17:00:00"}, {"CASH_AMT", "9.00"}, {"CCARD1_AMT", "2.00"}});
    Line(201, "1", "Flat White with a long name", "2", "9.00");
    Head(202, 14, "PUR", {{"TRN_TIME", "17:01:00"}, {"CASH_AMT", "4.00"}});
    Head(203, 14, "PUR", {{"TRN_TIME", "08:59:00"}, {"CASH_AMT", "4.00"}});
    Head(204, 14, "PUR", {{"TRN_TIME", "9:00"}, {"CASH_AMT", "4.00"}, {"TERMINAL", "002"}});
    Head(205, 14, "NS", {{"TRN_TIME", "half past"}});
    Head(206, 14, "PUR", {{"TRN_TIME", "09:00:00"}, {"VOUCH_AMT", "5.00"}, {"SALE_ID", "T12"}});
    Cards->Items(1).SetName("Mastercard Gold");   // longer than 8 characters
    TJournalPrintOptions o;
    o.Start = o.End = Dec(14);
    const std::string top = "Transact. on term. 001 100";
    const std::string printed = "Printed 14/12/26 15:00:00", from = "Transact. from 14/12/26 to 14/12/26";
    const std::string sale201 = "14/12/26  17:00:00 - Sam";
    const std::string stamp201 = "PUR 100       201";
    struct TCase {
        const char* What;
        bool Hours;
        int StartHour, EndHour;
        bool Items;
        Lines Want;
    } cases[] = {
        {"9:00 AM to 5:00 PM", true, 9, 17, false,
         {top, Rule, printed, from, "During the hours of 9:00 AM to 5:00 PM", Rule, sale201,
          stamp201 + "  Cash       $   9.00", stamp201 + " Masterca  $   2.00", Rule,
          "14/12/26  09:00:00 - Sam", "PUR 100       206  Voucher    $   5.00", Rule}},
        {"from the start of the day, with items: a bad time is midnight", true, 0, 9, true,
         {top, Rule, printed, from, "During the hours of Start of Day to 9:00 AM", Rule,
          "14/12/26  08:59:00 - Sam", "                            ----------", "PUR 100       203  Cash       $   4.00", Rule,
          "14/12/26  half pas - Sam", "                            ----------", "NS  100       205", Rule,
          "14/12/26  09:00:00 - Sam", "                            ----------", "PUR 100       206  Voucher    $   5.00", Rule}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        o.WithHours = c.Hours;
        o.StartHour = c.StartHour;
        o.EndHour = c.EndHour;
        o.Items = c.Items;
        EXPECT_EQ(JournalPrintLines(o), c.Want);
    }
    // Items: the code on its own line, then the description cut to 20.
    o.WithHours = false;
    o.Items = true;
    const Lines all = JournalPrintLines(o);
    const auto at = std::find(all.begin(), all.end(), sale201);
    ASSERT_NE(at, all.end());
    EXPECT_EQ(*(at + 1), "1");
    EXPECT_EQ(*(at + 2), "Flat White with a lo    2.00  $   9.00");
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.find("Table ID") != std::string::npos; }), 0);

    // The journal's day order, not its record order: a sale of the 13th recorded after the
    // 14th's prints first; the 12th's is outside the range.
    Head(207, 13, "PUR", {{"TRN_TIME", "16:00:00"}, {"CHQ_AMT", "3.50"}});
    Head(208, 12, "PUR", {{"TRN_TIME", "16:00:00"}, {"CHQ_AMT", "1.00"}});
    o.Start = Dec(13);
    o.Items = false;
    const Lines two = JournalPrintLines(o);
    ASSERT_GE(two.size(), 8u);
    EXPECT_EQ(Lines(two.begin() + 4, two.begin() + 8),
              (Lines{Rule, "13/12/26  16:00:00 - Sam", "PUR 100       207  Cheque     $   3.50", Rule}));
    EXPECT_EQ(std::count(two.begin(), two.end(), "PUR 100       208  Cheque     $   1.00"), 0);
    EXPECT_EQ(std::count(two.begin(), two.end(), stamp201 + "  Cash       $   9.00"), 1);
}

// ------------------------------------------------------------------------ sales by tender

using SalesByTender = Reports;

TEST_F(SalesByTender, SharesWorkedByHand) {
    struct TCase {
        const char* What;
        Currency Amount;
        std::vector<Currency> Lines, Want;
    } cases[] = {
        {"60/40 of 50.00", C("50"), {C("60"), C("40")}, {C("30"), C("20")}},
        {"three lines of 10.00 share 10.00", C("10"), {C("10"), C("10"), C("10")}, {C("3.33"), C("3.33"), C("3.34")}},
        {"nothing to share", Currency(), {C("4"), C("6")}, {Currency(), Currency()}},
        // a sale and its refund on one docket: the last line takes all, nothing divides by 0
        {"lines adding up to nothing", C("5"), {C("4"), C("-4")}, {Currency(), C("5")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(TTenderReport::Shares(c.Amount, c.Lines), c.Want);
    }
}

// 301: 100.00 of department 1 (60.00) and 2 (40.00), 50.00 cash (70.00 less 20.00 change)
// and 50.00 on card 1. 302: 10.00 cash of which 2.00 cash out, all department 3. 303-305
// are a layby, a charge and a room charge: never counted. 306 is the manager's.
TEST_F(SalesByTender, DepartmentsShareEachSalesTenders) {
    Head(301, 14, "PUR", {{"INVTOTAL", "100"}, {"CASH_AMT", "70"}, {"CHANGE_AMT", "20"}, {"CCARD1_AMT", "50"}});
    Line(301, "1", "Flat White", "2", "60.00", {{"DEPT", "1"}, {"GROUP", "1"}});
    Line(301, "6", "Orange Juice", "1", "40.00", {{"DEPT", "2"}, {"GROUP", "2"}});
    Head(302, 14, "PUR", {{"INVTOTAL", "8"}, {"CASH_AMT", "10"}, {"CASHOUT", "2"}});
    Line(302, "9", "Toast", "1", "8.00", {{"DEPT", "3"}, {"GROUP", "2"}});
    for (int n : {303, 304, 305}) {
        Head(n, 14, n == 303 ? "LBY" : n == 304 ? "CHG" : "RCH", {{"INVTOTAL", "5"}, {"CASH_AMT", "5"}});
        Line(n, "9", "Toast", "1", "5.00", {{"DEPT", "3"}});
    }
    Head(306, 14, "PUR", {{"INVTOTAL", "4"}, {"CHQ_AMT", "4"}, {"CLERK", "    1"}});
    Line(306, "4", "Long Black", "1", "4.00", {{"DEPT", "1"}});
    Cards->Items(1).SetName("Visa");
    Cards->Items(3).SetName("");

    TTenderReport r;
    r.Options.Start = r.Options.End = Dec(14);
    r.Collect();
    ASSERT_GE(r.Entries.size(), 3u);
    auto entry = [&](const char* Number) -> const TTenderFigures& {
        for (const auto& e : r.Entries)
            if (e.Number == Number) return e;
        ADD_FAILURE() << "no entry " << Number;
        return r.Entries.front();
    };
    EXPECT_EQ(entry("1").Total, C("64"));
    EXPECT_EQ(entry("1").Cash, C("30"));
    EXPECT_EQ(entry("1").Cheque, C("4"));
    EXPECT_EQ(entry("1").Cards[0], C("30"));
    EXPECT_EQ(entry("1").Qty, C("3"));
    EXPECT_EQ(entry("2").Total, C("40"));
    EXPECT_EQ(entry("2").Cash, C("20"));
    EXPECT_EQ(entry("2").Cards[0], C("20"));
    EXPECT_EQ(entry("3").Total, C("8"));
    EXPECT_EQ(entry("3").Cash, C("8"));   // 10.00 less the 2.00 handed out

    // Only Sam (clerk 2), as the text prints it.
    r.Options.AllClerks = false;
    r.Options.ClerkEntry = "    2=Sam";
    r.Collect();
    const Lines text = r.TextLines();
    const Lines want = {"\xA6" "B1  Sales by Tender\xA6" "B0\r\n",
                        "Clerk: Sam\r\n",
                        "Date range: 14/12/2026 - 14/12/2026\r\n",
                        "\xA6" "B11 - Coffee\xA6" "B0",
                        "Cash                               30.00",
                        "Visa                               30.00",
                        "                          --------------",
                        "Total                              60.00",
                        "",
                        "\xA6" "B12 - Drinks\xA6" "B0",
                        "Cash                               20.00",
                        "Visa                               20.00",
                        "                          --------------",
                        "Total                              40.00",
                        "",
                        "\xA6" "B13 - Food\xA6" "B0",
                        "Cash                                8.00",
                        "                          --------------",
                        "Total                               8.00",
                        "",
                        "Grand Total                       108.00\r\n"};
    EXPECT_EQ(text, want);
    EXPECT_EQ(TTenderReport::CardLabel(3), "Card 3");
}

// A department whose number is not a number prints as a plain name line; the A4 tables
// hold the listed entries and the running totals stay byte for byte as they were.
// 307: 20.00 of department 3 paid in two parts, 8.00 by Visa (its own record, 308) and the
// 12.00 cash that ended it, which alone is on the sale's record. 309, the same sale as an
// older terminal wrote it, carries both on its record. Each is paid 12.00 cash, 8.00 card.
TEST_F(SalesByTender, APartPaidSaleIsSharedWithEveryPayment) {
    Head(308, 14, "DPY", {{"INVTOTAL", "0"}, {"CCARD1_AMT", "8"}});
    Head(307, 14, "PUR", {{"INVTOTAL", "20"}, {"CASH_AMT", "12"}});
    Head(309, 14, "PUR", {{"INVTOTAL", "20"}, {"CASH_AMT", "12"}, {"CCARD1_AMT", "8"}});
    for (int n : {307, 309}) {
        Line(n, "9", "Toast", "4", "20.00", {{"DEPT", "3"}});
        Line(n, "PPCARD1", "Visa", "0", "8.00", {{"LINETOT", "0"}, {"PSTATUS", "PP"}});
        Line(n, "PPCASH", "Cash", "0", "12.00", {{"LINETOT", "0"}, {"PSTATUS", "PP"}});
    }
    TTenderReport r;
    r.Options.Start = r.Options.End = Dec(14);
    r.Collect();
    for (const auto& e : r.Entries)
        if (e.Number == "3") {
            EXPECT_EQ(e.Total, C("40"));
            EXPECT_EQ(e.Cash, C("24"));
            EXPECT_EQ(e.Cards[0], C("16"));
            return;
        }
    ADD_FAILURE() << "no department 3";
}

TEST_F(SalesByTender, OddDepartmentAndA4TablesLeaveTheRunningTotalsAlone) {
    Row(DM->tTrSum, {{"CATEG", "1"}, {"NUMBR", "   x1"}, {"DESCRIP", "Odd"}});
    Head(401, 14, "PUR", {{"INVTOTAL", "10"}, {"CASH_AMT", "10"}});
    Line(401, "9", "Toast", "1", "10.00", {{"DEPT", "3"}});
    TTenderReport r;
    r.Options.Start = r.Options.End = Dec(14);
    r.Collect();
    const Lines text = r.TextLines();
    const auto odd = std::find(text.begin(), text.end(), "Odd");
    ASSERT_NE(odd, text.end());
    EXPECT_EQ(*(odd + 1), "");

    const std::string trsum = JoinPath(data, "TRSUM100.DBF");
    const std::string before = postest::ReadFile(trsum);
    r.WriteA4Tables();
    EXPECT_EQ(postest::ReadFile(trsum), before);
    const auto head = ReadWithPeers(JoinPath(TerminalDir(), "REPORT1.DBF"))["dbfread"];
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head[1], (Lines{"2", "-", "2026-12-14", "2026-12-14"}));
    const auto rows = ReadWithPeers(JoinPath(TerminalDir(), "report.dbf"))["dbfread"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "Food");
    EXPECT_EQ(rows[1][1], "3");
    EXPECT_EQ(rows[1][2], "10.0000");
    EXPECT_EQ(rows[1][7], "10.0000");
    EXPECT_EQ(rows[1].back(), "2026-12-14");
}

// ------------------------------------------------------------------------ vouchers, owing

using OwingVouchers = Reports;

TEST_F(OwingVouchers, VoucherRepliesWithAndWithoutABlock) {
    const std::string s = "\xA6";
    const Lines head = {"\xA6" "B1Unused Vouchers\xA6" "B0", " Sell Date              Number  Unused $", Rule};
    EXPECT_EQ(UnusedVoucherLines({"STAT" + s + "OK", "DATA", s + "DATA"}), head);
    Lines want = head;
    want.push_back("01/12/2026               V12AB     30.00");
    EXPECT_EQ(UnusedVoucherLines({"DATA", "01/12/2026" + s + " v12ab " + s + "30.00", s + "DATA"}), want);
    EXPECT_THROW(UnusedVoucherLines({"STAT" + s + "OK"}), EZelGeneralError);
    EXPECT_THROW(UnusedVoucherLines({"DATA"}), EZelGeneralError);
}

// Account 100 owes 100.00 on an invoice less a 20.00 credit; account 1001 (a name that
// begins with the other's) owes 50.00 on an invoice of two lines.
TEST_F(OwingVouchers, InvoicesOwingByCustomer) {
    TDbfAliases::Instance().Write("DEBTORSPATH", data + "/");
    auto inv = [&](const char* Customer, const char* Number, const char* Type, const char* Owing, int Day) {
        DM->AppendRecord(DM->tInvHead, {"CUSTOMER", "NUMBER", "TR_TYPE", "OWING", "INVTOTAL", "INVDATE"},
                         {std::string(Customer), PadLeft(Number, 9), std::string(Type), C(Owing), C(Owing), Dec(Day)});
    };
    inv("100", "5001", "INV", "100", 1);
    inv("100", "5002", "PCR", "20", 2);
    inv("1001", "5003", "INV", "50", 3);
    inv("1001", "5004", "INV", "0", 4);   // paid: not owing
    DM->AppendRecord(DM->tInvLine, {"INVNUM", "DESC", "QTY", "PRICE"},
                     {PadLeft("5003", 9), std::string("A very long description of the goods"), C("2"), C("20")});
    DM->AppendRecord(DM->tInvLine, {"INVNUM", "DESC", "QTY", "PRICE"}, {PadLeft("5003", 9), std::string("Freight"), C("1"), C("10")});
    // The debtor 1001 of the store gets its names; 100 has no debtor record.
    TDMTable& debtor = DM->tDebtorsLocal;
    debtor.Open();
    for (debtor.First(); !debtor.Eof(); debtor.Next())
        if (std::string(dbfvalue::Trim(debtor.FieldByName("ACCOUNTNUM").AsString())) == "1001") {
            debtor.Edit();
            debtor.FieldByName("CNAME").SetAsString("  Jo Bloggs");
            debtor.FieldByName("TNAME").SetAsString("Bloggs Co");
            debtor.Post();
        }
    debtor.Close();

    TOwingOptions o;
    o.Customer = "100";
    const Lines one = InvoicesOwingLines(o);
    EXPECT_EQ(one, (Lines{"\xA6" "B1Invoices Owing\xA6" "B0", Rule, "\xA6" "B1Customer - 100\xA6" "B0", Rule,
                          "01/12/2026 INV            5001   $100.00", "02/12/2026 PCR            5002    $20.00",
                          "                          --------------", "                             2    $80.00",
                          "\r\n                         Total    $80.00"}));
    o.Customer = "";
    o.Itemise = true;
    const Lines all = InvoicesOwingLines(o);
    const Lines tail = {"\xA6" "B1Customer - Jo Bloggs Bloggs Co\xA6" "B0", Rule, "03/12/2026 INV            5003    $50.00",
                        "  A very long descriptio      2   $20.00", "                 Freight      1   $10.00",
                        "                          --------------", "                             1    $50.00",
                        "\r\n                         Total   $130.00"};
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(Lines(all.end() - static_cast<long>(tail.size()), all.end()), tail);

    // A4: a heading row per customer and a row per invoice, credits negative.
    o.A4 = true;
    EXPECT_TRUE(InvoicesOwingLines(o).empty());
    const auto rows = ReadWithPeers(JoinPath(TerminalDir(), "report.dbf"))["dbfread"];
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], (Lines{"100", "100", "-", "-", "0.0000"}));
    EXPECT_EQ(rows[2], (Lines{"5001", "100", "-", "100.0000", "1.0000"}));
    EXPECT_EQ(rows[3], (Lines{"5002", "100", "-", "-20.0000", "1.0000"}));
    EXPECT_EQ(rows[4], (Lines{"1001", "Jo Bloggs Bloggs Co", "-", "-", "0.0000"}));
    EXPECT_EQ(rows[5], (Lines{"5003", "Jo Bloggs Bloggs Co", "-", "50.0000", "1.0000"}));
}

} // namespace
