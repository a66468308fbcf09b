// The item listings as printed text over five items worked by hand: the item list with
// and without grouping and filter, the reorder report, the count-down report with and
// without negatives, the stock valuation with and without zero and negative stock.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "../sale/SellStore.h"
#include "bpl/reports/ZelPluReport.h"
#include "common/MiscFuncs.h"
#include "ReportValues.h"

namespace {

const std::string Printed = "Printed: 14/12/26 10:30";
std::string Title(const char* Text) { return "\xA6" "B1" + std::string(Text) + "\xA6" "B0"; }
std::vector<std::string> Heading(const char* Text) { return {Rule, Text, Rule}; }

// The store's items (departments 1 Coffee, 2 Drinks, 3 Food; groups 1 Cafe, 2 Kitchen):
//   code caption                               dept grp price  reorder max on-hand cost countdown
//   1    Flat White                            1    1    4.50  5       20  3       2.00 yes
//   2    Latte                                 1    1    4.80  0       0   -2      1.50 yes
//   3    Orange juice                          2    1    3.00  4       0   1       0    no
//   4    Toast with jam and butter (25)        3    2    6.50  2       10  0       1.25 yes
//   5    Large breakfast with eggs and bacon   3    2   15.00  0       0   4       2.50 yes
struct PluReport : selltest::TSellStore {
    TPluReport report;

    void SetUp() override {
        selltest::TSellStore::SetUp();
        TDMTable& t = DM->tEditPLU;
        t.SetExclusive(true);
        t.Open();
        t.Zap();
        t.Close();
        t.SetExclusive(false);
        Add("1", "Flat White", 1, 1, "4.50", "5", "20", "3", "2.00", true);
        Add("2", "Latte", 1, 1, "4.80", "0", "0", "-2", "1.50", true);
        Add("3", "Orange juice", 2, 1, "3.00", "4", "0", "1", "0", false);
        Add("4", "Toast with jam and butter", 3, 2, "6.50", "2", "10", "0", "1.25", true);
        Add("5", "Large breakfast with eggs and bacon", 3, 2, "15.00", "0", "0", "4", "2.50", true);
    }
    void Add(const char* Code, const char* Caption, int Dept, int Group, const char* Price, const char* Reorder,
             const char* Max, const char* OnHand, const char* Cost, bool CountDown) {
        TDMTable& t = DM->tEditPLU;
        t.Open();
        t.Append();
        t.FieldByName("PLU_NUM").SetAsString(PadLeft(Code, 16));
        t.FieldByName("STOKCODE").SetAsString(std::string("S") + Code);
        t.FieldByName("CAPTION").SetAsString(Caption);
        t.FieldByName("DEPT").SetAsInteger(Dept);
        t.FieldByName("GROUP").SetAsInteger(Group);
        t.FieldByName("PRICE1").SetAsString(Price);
        t.FieldByName("REORDER").SetAsString(Reorder);
        t.FieldByName("MAXSTOCK").SetAsString(Max);
        t.FieldByName("PQTYONHAND").SetAsString(OnHand);
        t.FieldByName("COST").SetAsString(Cost);
        t.FieldByName("COUNTDOWN").SetAsBoolean(CountDown);
        t.Post();
        t.Close();
    }
    std::vector<std::string> Run(TPluReportOptions Options) {
        report.Options = Options;
        return report.Build(TClock::Now());
    }
};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> Parts) {
    std::vector<std::string> all;
    for (const auto& p : Parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The item list's three caption lengths: one line below 23 characters, the price on a
// line of its own from 23, and the caption on a line of its own (never cut) from 32.
const std::vector<std::string> kFlatWhite = {"       1             Flat White     4.50"};
const std::vector<std::string> kLatte = {"       2                  Latte     4.80"};
const std::vector<std::string> kJuice = {"       3           Orange juice     3.00"};
const std::vector<std::string> kToast = {"       4       Toast with jam and butter", PadLeft("6.50", 40)};
const std::vector<std::string> kBreakfast = {"       5", "     Large breakfast with eggs and bacon",
                                             PadLeft("15.00", 40)};

TEST_F(PluReport, ItemListInCodeOrderOrGroupedWithOnlyTheFilteredHeadingLeft) {
    struct TCase {
        const char* Name;
        TPluReportOptions Options;
        std::vector<std::string> Want;
        int Listed;
    };
    const std::vector<TCase> cases = {
        {"ungrouped, all",
         {TPluPage::List, TPluGrouping::None, ""},
         Join({{Title("PLU List"), Printed, Rule, "PLU items in alpha-numeric order", Rule,
                "Total number of PLU items: 5"},
               kFlatWhite, kLatte, kJuice, kToast, kBreakfast, {Rule, "Number of printed PLU items: 5"}}),
         5},
        {"by department, department 3",
         {TPluPage::List, TPluGrouping::Department, "3"},
         Join({{Title("PLU List"), Printed, Rule, "PLU items ordered by department", "Total number of PLU items: 5"},
               Heading("3    Food"), kToast, kBreakfast, {Rule, "Number of printed PLU items: 2"}}),
         2},
        {"by group, all",
         {TPluPage::List, TPluGrouping::Group, ""},
         Join({{Title("PLU List"), Printed, Rule, "PLU items ordered by group", "Total number of PLU items: 5"},
               Heading("1    Cafe"), kFlatWhite, kLatte, kJuice, Heading("2    Kitchen"), kToast, kBreakfast,
               {Rule, "Number of printed PLU items: 5"}}),
         5},
        {"ungrouped, department 2",
         {TPluPage::List, TPluGrouping::None, "2"},
         Join({{Title("PLU List"), Printed, Rule, "PLU items in alpha-numeric order", Rule,
                "Total number of PLU items: 5"},
               kJuice, {Rule, "Number of printed PLU items: 1"}}),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Run(c.Options), c.Want);
        EXPECT_EQ(report.Listed, c.Listed);
    }
    // The order is the report's own: the table is closed and its index left as it was.
    EXPECT_FALSE(DM->tEditPLU.Active());
}

// Flat White: REORDER 5, MAXSTOCK 20, 3 on hand, cost 2.00: order 17, worth $34.00. Toast:
// 0 of 2 on hand, order 10 at 1.25. Orange juice has no MAXSTOCK, Latte no REORDER.
TEST_F(PluReport, ReorderListsItemsBelowTheirLevelWithTheQuantityToOrder) {
    const std::vector<std::string> head = {Title("Reorder report"), Printed, Rule,
                                           "                 On Hand Reorder    Cost"};
    const std::vector<std::string> flat = {"1         Flat White                    ",
                                           "                    3.00   17.00  $34.00"};
    const std::vector<std::string> toast = {"4         Toast with jam and butter     ",
                                            "                    0.00   10.00  $12.50"};
    EXPECT_EQ(Run({TPluPage::Reorder, TPluGrouping::None, ""}),
              Join({head, Heading("1    Coffee"), flat, Heading("3    Food"), toast,
                    {Rule, "Number of printed PLU items: 2"}}));
    EXPECT_EQ(Run({TPluPage::Reorder, TPluGrouping::None, "1"}),
              Join({head, Heading("1    Coffee"), flat, {Rule, "Number of printed PLU items: 1"}}));
}

// Count-down items by department with each department's subtotal, the last one's too.
TEST_F(PluReport, CountdownSubtotalsEveryDepartmentAndIgnoresNegativesOnRequest) {
    const std::vector<std::string> head = {Title("Countdown Report"), Printed, Rule,
                                           "          Qty       Cost      Value"};
    const std::string flat = "         Flat White      3      2      6";
    const std::string latte = "              Latte     -2    1.5     -3";
    const std::vector<std::string> food = {"Toast with jam and       0   1.25      0",
                                           "Large breakfast wit      4    2.5     10",
                                           SubRule,
                                           "                      4.00         10.00"};
    TPluReportOptions o{TPluPage::Countdown, TPluGrouping::None, ""};
    EXPECT_EQ(Run(o), Join({head, Heading("1    Coffee"),
                            {flat, latte, SubRule, "                      1.00          3.00"},
                            Heading("3    Food"), food,
                            {Rule, "              Total   5.00         13.00", Rule,
                             "Number of printed PLU items: 4"}}));
    o.IgnoreNegatives = true;
    EXPECT_EQ(Run(o), Join({head, Heading("1    Coffee"),
                            {flat, SubRule, "                      3.00          6.00"},
                            Heading("3    Food"), food,
                            {Rule, "              Total   7.00         16.00", Rule,
                             "Number of printed PLU items: 3"}}));
}

// Items with a cost and stock; zero and negative stock on request; cost 0 never.
TEST_F(PluReport, StockValuationNeverListsAnItemWithoutCost) {
    const std::vector<std::string> head = {Title("Stock Valuation"), Printed, Rule,
                                           "   Stock Code      Qty     Cost    Value"};
    const std::vector<std::string> flat = {"Flat White", "           S1     3.00 $   2.00 $   6.00"};
    const std::vector<std::string> breakfast = {"Large breakfast with eggs and bacon",
                                                "           S5     4.00 $   2.50 $  10.00"};
    TPluReportOptions o{TPluPage::StockValue, TPluGrouping::None, ""};
    EXPECT_EQ(Run(o), Join({head, Heading("1    Coffee"), flat, Heading("3    Food"), breakfast,
                            {Rule, "Total             7.00          $  16.00", Rule,
                             "Number of printed PLU items: 2"}}));
    o.AllowNegative = true;
    EXPECT_EQ(Run(o), Join({head, Heading("1    Coffee"), flat,
                            {"Latte", "           S2    -2.00 $   1.50 $  -3.00"}, Heading("3    Food"),
                            {"Toast with jam and butter", "           S4     0.00 $   1.25 $   0.00"}, breakfast,
                            {Rule, "Total             5.00          $  13.00", Rule,
                             "Number of printed PLU items: 4"}}));
}

// The listing's order is the items' department and code whatever order their records are
// in: "10" comes after "2" within its department, a later record of department 2 before
// department 3; a hidden item ('#') and a deleted one are never listed nor counted.
TEST_F(PluReport, DepartmentsAndCodesInOrderWhateverTheRecordOrder) {
    Add("10", "Ten", 1, 1, "1.00", "0", "0", "2", "1.00", true);
    Add("6", "Six", 2, 1, "2.00", "0", "0", "1", "3.00", false);
    Add("12", "Hidden", 1, 1, "1.00", "0", "0", "9", "9.00", true);
    Add("13", "Deleted", 1, 1, "1.00", "0", "0", "9", "9.00", true);
    // marked on the file itself: the item screen's rules ask before hiding or deleting
    TDbfTable t;
    t.SetDatabaseName(DM->tEditPLU.DatabaseName());
    t.SetTableName(DM->tEditPLU.TableName());
    t.Open();
    t.GoTo(8);
    t.Edit();
    t.FieldByName("PSTATUS").SetAsString("#");
    t.Post();
    t.GoTo(9);
    t.Delete();
    t.Close();
    const std::vector<std::string> flat = {"Flat White", "           S1     3.00 $   2.00 $   6.00"};
    const std::vector<std::string> breakfast = {"Large breakfast with eggs and bacon",
                                                "           S5     4.00 $   2.50 $  10.00"};
    EXPECT_EQ(Run({TPluPage::StockValue, TPluGrouping::None, ""}),
              Join({{Title("Stock Valuation"), Printed, Rule, "   Stock Code      Qty     Cost    Value"},
                    Heading("1    Coffee"), flat, {"Ten", "          S10     2.00 $   1.00 $   2.00"},
                    Heading("2    Drinks"), {"Six", "           S6     1.00 $   3.00 $   3.00"}, Heading("3    Food"),
                    breakfast,
                    {Rule, "Total            10.00          $  21.00", Rule, "Number of printed PLU items: 4"}}));
    // Coffee's subtotal comes when the next item in order is of another department.
    EXPECT_EQ(Run({TPluPage::Countdown, TPluGrouping::None, ""}),
              Join({{Title("Countdown Report"), Printed, Rule, "          Qty       Cost      Value"},
                    Heading("1    Coffee"),
                    {"         Flat White      3      2      6", "              Latte     -2    1.5     -3",
                     "                Ten      2      1      2", SubRule, "                      3.00          5.00"},
                    Heading("3    Food"),
                    {"Toast with jam and       0   1.25      0", "Large breakfast wit      4    2.5     10", SubRule,
                     "                      4.00         10.00"},
                    {Rule, "              Total   7.00         15.00", Rule, "Number of printed PLU items: 5"}}));
}

// The report table of the A4 templates gets the rows instead of the text lines.
TEST_F(PluReport, PcPrinterRowsCarryTheDepartmentAndItsName) {
    std::vector<TPluReportRow> rows;
    report.AddRow = [&](const TPluReportRow& Row) { rows.push_back(Row); };
    Run({TPluPage::Reorder, TPluGrouping::None, ""});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].StokCode, "S1");
    EXPECT_EQ(rows[0].Caption, "Flat White");
    EXPECT_EQ(rows[0].Reorder, C("5"));
    EXPECT_EQ(rows[0].MaxStock, C("20"));
    EXPECT_EQ(rows[0].OnHand, C("3"));
    EXPECT_EQ(rows[0].Cost, C("2"));
    EXPECT_EQ(rows[0].GroupNumber, "1");
    EXPECT_EQ(rows[0].GroupName, "Coffee");
    EXPECT_EQ(rows[1].GroupName, "Food");
}

}  // namespace

namespace {

// The item list's line by caption length at each edge.
TEST(PluReportLayout, ItemListCaptionTakesOneTwoOrThreeLines) {
    struct TCase {
        std::string Caption;
        std::vector<std::string> Want;
    };
    const std::string c22(22, 'a'), c23(23, 'b'), c31(31, 'c'), c32(32, 'd');
    const std::vector<TCase> cases = {
        {c22, {"    1234 " + c22 + "    12.50"}},
        {c23, {"    1234 " + std::string(8, ' ') + c23, PadLeft("12.50", 40)}},
        {c31, {"    1234 " + c31, PadLeft("12.50", 40)}},
        {c32, {"    1234", std::string(8, ' ') + c32, PadLeft("12.50", 40)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption.size());
        TPluReport report;
        std::vector<TPluReport::TLine> lines;
        TPluReport::TItem item;
        item.PluNum = "1234";
        item.Caption = c.Caption;
        item.Price = Currency::Parse("12.50");
        report.AddItemLine(item, lines);
        std::vector<std::string> texts;
        for (const auto& l : lines) texts.push_back(l.Text);
        EXPECT_EQ(texts, c.Want);
        EXPECT_EQ(report.Listed, 1);
    }
}

}  // namespace

namespace {

// Overwrites a field of record RecNo in the file itself, as another program might have
// written it.
void PatchField(const std::string& File, uint32_t RecNo, const std::string& Field, const std::string& Bytes) {
    std::fstream f(File, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[32];
    f.read(reinterpret_cast<char*>(head), 32);
    const uint32_t headerLen = head[8] | (head[9] << 8), recordLen = head[10] | (head[11] << 8);
    uint32_t offset = 1;
    for (uint32_t at = 32; at + 32 <= headerLen; at += 32) {
        char d[32];
        f.seekg(at);
        f.read(d, 32);
        if (d[0] == '\x0D') break;
        const unsigned char width = static_cast<unsigned char>(d[16]);
        if (std::string(d, strnlen(d, 11)) == Field) {
            ASSERT_EQ(Bytes.size(), width);
            f.seekp(headerLen + (RecNo - 1) * recordLen + offset);
            f.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
            return;
        }
        offset += width;
    }
    FAIL() << "no field " << Field;
}

// A department that is not a whole number: the print stops with an error naming the
// field and its text, and the item table is left closed with its own order.
TEST_F(PluReport, ADepartmentThatIsNoNumberStopsThePrintWithAClearError) {
    PatchField(JoinPath(data, "PLU__100.DBF"), 3, "DEPT", "  A1");
    const std::string order = DM->tEditPLU.IndexName;
    for (TPluGrouping g : {TPluGrouping::Department, TPluGrouping::None}) {
        try {
            Run({TPluPage::List, g, ""});
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("field DEPT holds '  A1', not a number"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(DM->tEditPLU.Active());
        EXPECT_EQ(DM->tEditPLU.IndexName, order);
    }
}

}  // namespace
