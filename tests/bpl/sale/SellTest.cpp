// The sale: growing and walking the list, ordering, consolidation, package spreading,
// roll-up, splitting, tax, part payments and the void record of a deleted line.
#include "SaleTestSupport.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/shell/ZelTypes.h"

namespace {

// Joins the codes in list order with commas, so one comparison checks both the order and the
// number of lines. An empty sale gives an empty string.
std::string Codes(TSell& s) {
    std::string out;
    for (int i = 1; i <= s.ItemCount(); ++i) out += (i > 1 ? "," : "") + s.Line(i).CODE;
    return out;
}

// Items creates the lines up to the index asked for, each with its index and owner set, while Line
// and DeleteItem accept existing lines only. Indexes start at 1. The refused calls leave the count
// at 3.
TEST_F(SaleTest, ItemsGrowsOnReadButLineDoesNot) {
    Sale.Items(3);
    EXPECT_EQ(Sale.ItemCount(), 3);
    EXPECT_EQ(Sale.Line(3).Index(), 3);
    EXPECT_EQ(Sale.Line(2).Owner(), &Sale);
    EXPECT_THROW(Sale.Line(4), EAssertionFailed);
    EXPECT_THROW(Sale.Items(0), EAssertionFailed);
    EXPECT_THROW(Sale.DeleteItem(4), EAssertionFailed);
    EXPECT_EQ(Sale.ItemCount(), 3);
}

// Next hands out the current line and then steps on, so the loop tests Eof before each call. An
// appended line belongs to the receiving sale, and CopyGroupTo adds to what is already there
// instead of replacing it.
TEST_F(SaleTest, WalkAndAppend) {
    AddLine("1", "1");
    AddLine("2", "1");
    TSell copy;
    Sale.First();
    while (!Sale.Eof()) copy.Append(*Sale.Next());
    EXPECT_EQ(Codes(copy), "1,2");
    EXPECT_EQ(copy.Line(2).Owner(), &copy);
    Sale.CopyGroupTo(2, copy);
    EXPECT_EQ(Codes(copy), "1,2,2");
}

TEST_F(SaleTest, OrderByItemNumberIsNumericAndStable) {
    AddLine("100", "1").DESC = "a";
    AddLine("20", "1");
    AddCondiment("C", "0");
    AddLine("100", "1").DESC = "b";
    AddLine("5", "1");
    Sale.OrderBy(2);
    EXPECT_EQ(Codes(Sale), "5,20,C,100,100");
    EXPECT_EQ(Sale.Line(4).DESC, "a");
    EXPECT_EQ(Sale.Line(5).DESC, "b");
    EXPECT_EQ(OrderScratchSale->ItemCount(), 0);
}

// A condiment at the top has no main line to follow, so it stays in front while the lines behind
// it are sorted by DEPT.
TEST_F(SaleTest, OrderKeepsALeadingCondimentFirst) {
    AddCondiment("C", "0");
    AddLine("9", "1").DEPT = 9;
    AddLine("3", "1").DEPT = 3;
    Sale.OrderBy(3);
    EXPECT_EQ(Codes(Sale), "C,3,9");
}

TEST_F(SaleTest, OrderBySeatThenGroupAndUnknownKey) {
    TSellItem& a = AddLine("A", "1");
    a.SEAT = "2";
    a.GROUP = 1;
    TSellItem& b = AddLine("B", "1");
    b.SEAT = "1";
    b.GROUP = 2;
    TSellItem& c = AddLine("C", "1");
    c.SEAT = "1";
    c.GROUP = 1;
    // The first key decides and the second breaks ties: C and B share seat 1 and are ordered by
    // group 1 and 2, then comes A at seat 2 although its group is 1.
    Sale.OrderByKeys(1, 4);
    EXPECT_EQ(Codes(Sale), "C,B,A");
    // An unknown key does not throw. It leaves the order alone and reports through the message
    // hook.
    Sale.OrderBy(7);
    EXPECT_EQ(Codes(Sale), "C,B,A");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Program Error: Internal error in TSell.OrderBy.");
}

// A main line and its condiments merge as one group, and each line adds its own quantity: 1 + 1 =
// 2 for both the item and the condiment.
TEST_F(SaleTest, ConsolidationMergesEqualGroups) {
    AddLine("1", "5.00");
    AddCondiment("C1", "0.50");
    AddLine("1", "5.00");
    AddCondiment("C1", "0.50");
    Sale.Consolidate(0);
    ASSERT_EQ(Codes(Sale), "1,C1");
    EXPECT_EQ(Sale.Line(1).QTY, C("2"));
    EXPECT_EQ(Sale.Line(2).QTY, C("2"));
}

// Equal main lines are not enough for a merge. Joining these two would lose which item had C1 and
// which had C2.
TEST_F(SaleTest, ConsolidationKeepsDifferentCondimentsApart) {
    AddLine("1", "5.00");
    AddCondiment("C1", "0.50");
    AddLine("1", "5.00");
    AddCondiment("C2", "0.50");
    Sale.Consolidate(0);
    EXPECT_EQ(Codes(Sale), "1,C1,1,C2");
}

// The quantities differ, but both groups have one condiment per item (2 to 2 and 1 to 1), so they
// match. Quantities add to 3, and the line totals add as well: 10.00 + 5.00 and 1.00 + 0.50.
TEST_F(SaleTest, ConsolidationByProportionAndTotals) {
    AddLine("1", "5.00", "2").LINETOT = C("10.00");
    AddCondiment("C1", "0.50", "2").LINETOT = C("1.00");
    AddLine("1", "5.00", "1").LINETOT = C("5.00");
    AddCondiment("C1", "0.50", "1").LINETOT = C("0.50");
    Sale.Consolidate(0);
    ASSERT_EQ(Codes(Sale), "1,C1");
    EXPECT_EQ(Sale.Line(1).QTY, C("3"));
    EXPECT_EQ(Sale.Line(2).QTY, C("3"));
    EXPECT_EQ(Sale.Line(1).LINETOT, C("15.00"));
    EXPECT_EQ(Sale.Line(2).LINETOT, C("1.50"));
}

TEST_F(SaleTest, ConsolidationRules) {
    // A refund never merges with a sale of the same item.
    AddLine("1", "5.00", "-1");
    AddLine("1", "5.00", "1");
    // Seats count in mode 1 only; levels in mode 0 only.
    AddLine("2", "5.00").SEAT = "1";
    AddLine("2", "5.00").SEAT = "2";
    // Mode 1 has to run first, because mode 0 merges the two seats and nothing would be left to
    // keep apart. The merged line remembers its seats in SeatList, with a comma after each.
    Sale.Consolidate(1);
    EXPECT_EQ(Codes(Sale), "1,1,2,2");
    Sale.Consolidate(0);
    EXPECT_EQ(Codes(Sale), "1,1,2");
    EXPECT_EQ(Sale.Line(3).SeatList, "1,2,");
    Sale.Clear();
    AddLine("3", "5.00").LEVEL = 1;
    TSellItem& l = AddLine("3", "5.00");
    // The level 2 price is made equal to level 1, so the two lines differ in level alone and not
    // in price.
    l.PRICE[1] = C("5.00");
    l.LEVEL = 2;
    Sale.Consolidate(0);
    EXPECT_EQ(Sale.ItemCount(), 2);
    Sale.Consolidate(1);
    EXPECT_EQ(Sale.ItemCount(), 1);
}

// Each item weighs 4.00 of 12.00, so its share of 10.00 is 3.33 and a cent is left over. The first
// item takes it, which keeps the total at exactly 10.00. The head drops to zero, or the package
// would be charged twice, and the items lose their package status and become discounted lines.
TEST_F(SaleTest, PackageTenDollarsSpreadsThirtyFourThirtyThreeThirtyThree) {
    TSellItem& head = AddLine("P", "10.00");
    head.PSTATUS = "SP";
    for (const char* c : {"A", "B", "D"}) AddLine(c, "4.00").PSTATUS = "S";
    Sale.SpreadPackagePrices();
    EXPECT_EQ(Sale.Line(2).UnitPrice(), C("3.34"));
    EXPECT_EQ(Sale.Line(3).UnitPrice(), C("3.33"));
    EXPECT_EQ(Sale.Line(4).UnitPrice(), C("3.33"));
    EXPECT_EQ(Sale.Line(2).LINETOT, C("3.34"));
    EXPECT_EQ(Sale.Line(2).PSTATUS, "");
    EXPECT_TRUE(Sale.Line(2).LDISC);
    EXPECT_EQ(Sale.Line(1).UnitPrice(), C("0"));
    EXPECT_EQ(Sale.Line(1).LINETOT, C("0"));
    EXPECT_EQ(Sale.TotalLineTotals(false), C("10.00"));
}

TEST_F(SaleTest, PackageSpreadByWeight) {
    AddLine("P", "9.00").PSTATUS = "SP";
    AddLine("A", "2.00").PSTATUS = "S";
    AddLine("B", "4.00").PSTATUS = "S";
    Sale.SpreadPackagePrices();
    EXPECT_EQ(Sale.Line(2).UnitPrice(), C("3.00"));
    EXPECT_EQ(Sale.Line(3).UnitPrice(), C("6.00"));
}

TEST_F(SaleTest, RollupForReceipt) {
    SaleHooks.Settings = [] { TSaleSettings s; s.ReceiptRollup = true; return s; };
    AddLine("1", "5.00");
    AddCondiment("C1", "0.50", "2");
    AddCondiment("C2", "1.00");
    AddLine("2", "3.00");
    AddLine("P", "0").LPREP = true;
    Sale.RollupForReceipt();
    EXPECT_EQ(Codes(Sale), "1,2");
    // The condiments are removed and their value is kept on the main line: 2 * 0.50 + 1 * 1.00 =
    // 2.00. The item's own 5.00 is not part of it. The LPREP line is dropped too.
    EXPECT_EQ(Sale.Line(1).RolledUpValue, C("2.00"));
}

// Keeping 2 of 5 leaves 2 on the old line and puts 3 on a new group at the end of the sale, whose
// index is returned. C1 has one per item and is divided the same way, but the single C2 stays
// whole with the kept part. Item and kitchen quantities each still add up to 5.
TEST_F(SaleTest, SplitKeepingTwoOfFive) {
    TSellItem& m = AddLine("1", "5.00", "5");
    m.KPQTY = C("5");
    AddCondiment("C1", "0.50", "5").KPQTY = C("5");
    AddCondiment("C2", "0.50", "1");
    AddLine("2", "1.00");
    TMemoryGrid grid;
    int refreshed = 0;
    SaleHooks.Grid = [&grid]() -> TSaleGridView* { return &grid; };
    SaleHooks.RefreshGrid = [&refreshed] { ++refreshed; };
    int at = Sale.SplitLine(1, C("2"));
    ASSERT_EQ(Codes(Sale), "1,C1,C2,2,1,C1");
    EXPECT_EQ(at, 5);
    EXPECT_EQ(Sale.Line(1).QTY, C("2"));
    EXPECT_EQ(Sale.Line(1).KPQTY, C("2"));
    EXPECT_EQ(Sale.Line(2).QTY, C("2"));
    EXPECT_EQ(Sale.Line(3).QTY, C("1"));
    EXPECT_EQ(Sale.Line(5).QTY, C("3"));
    EXPECT_EQ(Sale.Line(5).KPQTY, C("3"));
    EXPECT_EQ(Sale.Line(6).QTY, C("3"));
    EXPECT_EQ(Sale.Line(6).KPQTY, C("3"));
    EXPECT_EQ(refreshed, 1);
    // The grid moves to the row below the six lines of the sale.
    EXPECT_EQ(grid.Row(), 7);
}

// Only 2 of the 5 have a kitchen quantity. The kept line takes these first, up to its own 3, and
// the new line gets what remains, 0, so the sum stays 2.
TEST_F(SaleTest, SplitNeverDoublesTheKitchenQuantity) {
    AddLine("1", "5.00", "5").KPQTY = C("2");
    Sale.SplitLine(1, C("3"));
    EXPECT_EQ(Sale.Line(1).KPQTY, C("2"));
    EXPECT_EQ(Sale.Line(2).KPQTY, C("0"));
}

TEST_F(SaleTest, SaleTaxWithADiscountRatioAndRefund) {
    for (int i = 0; i < 2; ++i) {
        TSellItem& l = AddLine("1", "11.00");
        l.LINETOT = C("11.00");
        l.TAX = 1;
        l.TaxRate = C("10");
    }
    TSellItem& n = AddLine("N", "11.00");
    n.LINETOT = C("11.00");
    n.PSTATUS = "N";
    TSellItem& u = AddLine("U", "5.00");
    u.LINETOT = C("5.00");
    // Prices include the tax: 22.00 at 10% holds 22.00 * 10 / 110 = 2.00. Mode 1 gives the taxed
    // sales without tax, 20.00, and mode 2 the untaxed sales, 5.00. The line with status "N"
    // appears in neither.
    EXPECT_EQ(Sale.GetGST(0), C("2.00"));
    EXPECT_EQ(Sale.GetGST(1), C("20.00"));
    EXPECT_EQ(Sale.GetGST(2), C("5.00"));
    // The ratio scales the tax, 2.00 * 0.9 = 1.80, and it is still in force when the refund flag
    // turns the sign.
    SaleMoney->SetDiscountRatio(C("0.9"));
    EXPECT_EQ(Sale.GetGST(0), C("1.80"));
    Globals->SetRefund(true);
    EXPECT_EQ(Sale.GetGST(0), C("-1.80"));
    EXPECT_THROW(Sale.GetGST(5), EZelGeneralError);
}

TEST_F(SaleTest, TotalsAndSavings) {
    TSellItem& a = AddLine("1", "2.00", "3");
    a.LINETOT = C("6.00");
    a.Cost = C("1.10");
    a.OfferId = "OF1";
    a.OfferSaving = C("0.25");
    a.OfferPrice = C("1.75");
    TSellItem& b = AddLine("2", "2.00", "2");
    b.LINETOT = C("3.00");
    b.Resumed = true;
    b.SpecialPriced = true;
    b.ManualPrice = C("1.50");
    b.PriceOverridden = true;
    TSellItem& w = AddLine("3", "1.00", "0.75");
    w.WeighItem = true;
    EXPECT_EQ(Sale.TotalLineTotals(false), C("9.00"));
    EXPECT_EQ(Sale.TotalLineTotals(true), C("6.00"));
    EXPECT_EQ(Sale.TotalQuantity(false), C("6"));
    EXPECT_EQ(Sale.TotalQuantity(true), C("4"));
    EXPECT_EQ(Sale.TotalCost(), C("3.30"));
    // Savings are per unit times quantity: the offer gives 0.25 * 3 = 0.75 and the overridden
    // price (2.00 - 1.50) * 2 = 1.00.
    EXPECT_EQ(Sale.GetTotalSaved(), C("1.75"));
}

TEST_F(SaleTest, PartPaymentsStopAtOneHundred) {
    for (int i = 1; i <= 100; ++i) Sale.AddPartPay().CODE = "PPCASH";
    // PartPay takes a number from 1, while the Index stored in the record counts from 0.
    EXPECT_EQ(Sale.PartPay(100).Index, 99);
    // EXPECT_THROW checks the type only, so the inner catch compares the text and throws again for
    // the outer check.
    EXPECT_THROW(
        {
            try {
                Sale.AddPartPay();
            } catch (const EZelGeneralError& e) {
                EXPECT_STREQ(e.what(), "MyPartPay is out of control");
                throw;
            }
        },
        EZelGeneralError);
    EXPECT_EQ(Sale.PartPayCount, 100);
    EXPECT_THROW(Sale.PartPay(0), EAssertionFailed);
    EXPECT_THROW(Sale.PartPay(102), EAssertionFailed);
    // Lowering the count also shortens the stored list, so the dropped payments do not linger
    // behind it.
    Sale.SetPartPayCount(3);
    EXPECT_EQ(Sale.MyPartPayLength(), 3);
}

TEST_F(SaleTest, RecordPartPaymentOfCashWithChange) {
    SaleHooks.ClerkNumber = [] { return std::string("7"); };
    SaleMoney->SetNetSale(C("80.00"));
    SaleMoney->SetCashAmt(C("60.00"));
    SaleMoney->SetTip(C("2.00"));
    Sale.RecordPartPayment(false);
    // 82.00 due; 60.00 tendered, no change.
    ASSERT_EQ(Sale.PartPayCount, 2);
    EXPECT_EQ(Sale.PartPay(1).CODE, "PPCASH");
    EXPECT_EQ(Sale.PartPay(1).Amount, C("60.00"));
    EXPECT_EQ(Sale.PartPay(1).CLERK, "7");
    EXPECT_EQ(Sale.PartPay(1).TIME, "1030");
    EXPECT_EQ(Sale.PartPay(1).DATE, "20261214");
    // The tip gets a record of its own and is then cleared from the money, so that it is not due a
    // second time. PartPaid counts the cash only.
    EXPECT_EQ(Sale.PartPay(2).CODE, "PPTIP");
    EXPECT_EQ(SaleMoney->PartPaid(), C("60.00"));
    EXPECT_EQ(SaleMoney->Tip(), C("0"));
}

// 60.00 tendered for 50.00 gives 10.00 change, so just 50.00 is recorded as paid. Without a tip
// there is no second record.
TEST_F(SaleTest, RecordPartPaymentKeepsTheCashLessChange) {
    SaleMoney->SetNetSale(C("50.00"));
    SaleMoney->SetCashAmt(C("60.00"));
    Sale.RecordPartPayment(false);
    ASSERT_EQ(Sale.PartPayCount, 1);
    EXPECT_EQ(Sale.PartPay(1).Amount, C("50.00"));
    EXPECT_EQ(SaleMoney->PartPaid(), C("50.00"));
}

TEST_F(SaleTest, ApplyPartPaysToMoney) {
    auto add = [this](const char* code, const char* amount) {
        TIPartPay& p = Sale.AddPartPay();
        p.CODE = code;
        p.Amount = C(amount);
    };
    add("ppcash", "10.00");
    add("PPCARD3", "5.00");
    add("PPCUST2", "1.00");
    add("PPCASH", "2.00");
    // Codes match in either case, and repeated ones add up: 10.00 + 2.00 = 12.00 cash. The digit
    // at the end of a card or custom code picks the slot.
    Sale.ApplyPartPaysToMoney();
    EXPECT_EQ(SaleMoney->CashAmt(), C("12.00"));
    EXPECT_EQ(SaleMoney->GetCardAmount(3), C("5.00"));
    EXPECT_EQ(SaleMoney->CustomAmt(2), C("1.00"));
    add("PPBITCOIN", "1.00");
    EXPECT_THROW(Sale.ApplyPartPaysToMoney(), EZelGeneralError);
}

// Adds to the sale fixture the two tables that a void record is written to, in a temporary folder,
// and hooks with fixed store, clerk and transaction numbers.
class DeleteAndSaveTest : public SaleTest {
protected:
    void SetUp() override {
        SaleTest::SetUp();
        Globals->SetDataPath(Dir.path());
        TDbfTable::CreateTable(Dir.file("POSHEAD.DBF"),
                               {{"TR_TYPE", 'C', 3}, {"INVDATE", 'D', 8}, {"STORNUM", 'C', 3}, {"TERMINAL", 'C', 3},
                                {"TRN_TIME", 'C', 8}, {"NUMBER", 'C', 10}, {"CLERK", 'C', 6}, {"COMMENT", 'C', 40},
                                {"NAME", 'C', 30}, {"PHONE", 'C', 20}});
        TDbfTable::CreateTable(Dir.file("POSLINE.DBF"), PosLineFields());
        SaleHooks.StoreNumber = [] { return std::string("100"); };
        SaleHooks.ClerkNumber = [] { return std::string("12"); };
        SaleHooks.NextTransNo = [] { return std::string("5001"); };
    }
    // LINETOT has four decimals here, so the column itself would not round a total to cents.
    static std::vector<TDbfFieldDef> PosLineFields() {
        return {{"CODE", 'C', 16},    {"TRSNUM", 'C', 10},   {"DESC", 'C', 40},     {"QTY", 'N', 12, 4},
                {"PRICE", 'N', 12, 4}, {"DISCOUNT", 'N', 8, 4}, {"STORENUM", 'C', 3}, {"TERMINAL", 'C', 3},
                {"STAX", 'N', 1},      {"CLERK", 'C', 6},     {"TIME", 'C', 4},      {"DISCRATE", 'N', 2},
                {"DISCNAME", 'C', 20}, {"DEPT", 'N', 4},      {"GROUP", 'N', 4},     {"PRTPRICE", 'L', 1},
                {"LCOND", 'L', 1},     {"LPREP", 'L', 1},     {"LRED", 'L', 1},      {"LEVEL", 'N', 2},
                {"PSTATUS", 'C', 4},   {"LINETOT", 'N', 14, 4}, {"LDISC", 'L', 1},   {"STAT", 'N', 6},
                {"SN", 'C', 20}};
    }
    postest::TTempDir Dir;
};

TEST_F(DeleteAndSaveTest, VoidRecordWrittenThenLineRemoved) {
    Globals->Reason = "Wrong item";
    TSellItem& l = AddLine("42", "3.00", "2");
    l.LINETOT = C("6.00");
    l.TIME = "1025";
    AddLine("43", "1.00");
    // The record is a header of type DEL plus the deleted line, tied together by the number from
    // NextTransNo. That number is used for the record alone, and the sale's own number, empty
    // here, is put back afterwards.
    Sale.DeleteAndSave(1);
    EXPECT_EQ(Codes(Sale), "43");
    EXPECT_EQ(Globals->TransNum(), "") << "back to the saved number";
    // The pointer is kept in a variable because head only refers to the table it owns.
    auto headTable = OpenTable(Dir.path(), "POSHEAD");
    TDbfTable& head = *headTable;
    ASSERT_EQ(head.RecordCount(), 1u);
    EXPECT_EQ(head.FieldByName("TR_TYPE").AsString(), "DEL");
    EXPECT_EQ(head.FieldByName("NUMBER").AsString(), "5001");
    EXPECT_EQ(head.FieldByName("CLERK").AsString(), "12");
    EXPECT_EQ(head.FieldByName("COMMENT").AsString(), "Wrong item");
    EXPECT_EQ(head.FieldByName("INVDATE").AsDateTime(), EncodeDate(2026, 12, 14));
    auto lineTable = OpenTable(Dir.path(), "POSLINE");
    TDbfTable& line = *lineTable;
    ASSERT_EQ(line.RecordCount(), 1u);
    EXPECT_EQ(line.FieldByName("CODE").AsString(), "42");
    EXPECT_EQ(line.FieldByName("TRSNUM").AsString(), "5001");
    EXPECT_EQ(line.FieldByName("QTY").AsCurrency(), C("2"));
}

TEST_F(DeleteAndSaveTest, NoVoidRecordInTrainingOrWhenSettingsSaySo) {
    SaleHooks.ClerkTraining = [] { return true; };
    AddLine("42", "3.00");
    Sale.DeleteAndSave(1);
    // Training is switched off again so that the second deletion depends on the setting alone:
    // mode 1 skips a line that was not resumed. Both lines leave the sale although nothing is
    // written.
    SaleHooks.ClerkTraining = nullptr;
    SaleHooks.Settings = [] { TSaleSettings s; s.RecordVoids = 1; return s; };
    AddLine("43", "3.00");
    Sale.DeleteAndSave(1);
    EXPECT_EQ(Sale.ItemCount(), 0);
    EXPECT_EQ(OpenTable(Dir.path(), "POSHEAD")->RecordCount(), 0u);
}

// The check comes before the line is removed, so a refused deletion leaves the sale as it was.
TEST_F(DeleteAndSaveTest, AnOpenTableIsAProgrammingError) {
    SaleHooks.IsTableOpen = [](const std::string& t) { return t == "POSLINE"; };
    AddLine("42", "3.00");
    EXPECT_THROW(Sale.DeleteAndSave(1), EAssertionFailed);
    EXPECT_EQ(Sale.ItemCount(), 1);
}

TEST_F(DeleteAndSaveTest, PosLineRoundsTheLineTotalHalfAway) {
    struct TCase { const char* total; const char* stored; };
    for (TCase c : {TCase{"1.2345", "1.23"}, TCase{"1.2350", "1.24"}, TCase{"-1.2350", "-1.24"}}) {
        TSellItem& l = AddLine("9", "1.00");
        l.LINETOT = C(c.total);
        l.WritePosLine();
    }
    // Items grows the sale by a blank line, which must not add a fourth record.
    TSellItem& empty = Sale.Items(Sale.ItemCount() + 1);
    empty.WritePosLine();   // no code: nothing written
    auto t = OpenTable(Dir.path(), "POSLINE");
    ASSERT_EQ(t->RecordCount(), 3u);
    for (const char* want : {"1.23", "1.24", "-1.24"}) {
        EXPECT_EQ(t->FieldByName("LINETOT").AsCurrency(), C(want));
        t->Next();
    }
}

} // namespace
