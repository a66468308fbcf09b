// A sale written to the local suspended-sale table and read back: the time order of
// lines and part payments, the sale bits of STATUS, and what a resumed line keeps.
#include "SaleTestSupport.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "common/FileNames.h"

namespace {

// Most tests here fill Sale through Line and Pay, park it with SaveSaleToLocalSuspend and then
// look either at the raw rows of SUSPEND.DBF or at a second TSell filled by
// LoadSaleFromLocalSuspend. SetUp puts an empty SUSP_100.DBF in a temporary data folder, and the
// local table takes its field layout from it. The discount key, the VIP flag and the sale flag are
// not part of TSell: they live in Key and Globals, and travel through the table with the sale.
class SuspendTest : public SaleTest {
protected:
    void SetUp() override {
        SaleTest::SetUp();
        Globals->SetDataPath(Data.path());
        SourcePath = Data.file("SUSP_100.DBF");
        TDbfTable::CreateTable(SourcePath, SuspendTableFields());
        // Both hooks reach the same Key: a save reads what the test put there, and a load writes
        // its result where the test can check it.
        SaleHooks.GetDiscountKey = [this] { return Key; };
        SaleHooks.SetDiscountKey = [this](int k) { Key = k; };
    }

    // LINETOT is preset to the price of one unit, so a test that changes the quantity or price and
    // needs the right total has to call CalcLineTotal itself.
    TSellItem& Line(const std::string& code, const char* time, const char* price = "2.00") {
        TSellItem& l = AddLine(code, price);
        l.TIME = time;
        l.DATE = "20261214";
        l.LINETOT = l.PRICE[0];
        return l;
    }
    // Uses the same date as Line, so between lines and payments only TIME decides the order.
    TIPartPay& Pay(const char* code, const char* time, const char* amount) {
        TIPartPay& p = Sale.AddPartPay();
        p.CODE = code;
        p.DESC = code;
        p.TIME = time;
        p.DATE = "20261214";
        p.Amount = C(amount);
        return p;
    }

    // CODE, PSTATUS and STATUS of each row.
    std::vector<std::tuple<std::string, std::string, int64_t>> Rows() {
        TDbfTable t;
        t.SetDatabaseName(TerminalDir());
        t.SetTableName("SUSPEND.DBF");
        t.Open();
        std::vector<std::tuple<std::string, std::string, int64_t>> out;
        // No index is chosen, so the rows come in file order, which is the order the save wrote
        // them in.
        for (t.First(); !t.Eof(); t.Next())
            out.emplace_back(t.FieldByName("CODE").AsString(), t.FieldByName("PSTATUS").AsString(),
                             t.FieldByName("STATUS").AsInteger());
        return out;
    }

    postest::TTempDir Data;
    std::string SourcePath;
    int Key = 0;
};

// Both lines are added before both payments, so A can only land between PPCARD1 and PPCASH if the
// save merges the two groups by TIME.
TEST_F(SuspendTest, LinesAndPaymentsInTimeOrderWithTheSaleBits) {
    Line("A", "1005").STAT = 0x0002;
    Line("B", "1020");
    Pay("PPCARD1", "1005", "1.00");
    Pay("PPCASH", "1010", "5.00");
    Key = 3;
    Globals->VIP = true;
    SaveSaleToLocalSuspend(Sale, SourcePath);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(std::get<0>(rows[0]), "PPCARD1") << "a payment in the same minute comes first";
    EXPECT_EQ(std::get<0>(rows[1]), "A");
    EXPECT_EQ(std::get<0>(rows[2]), "PPCASH");
    EXPECT_EQ(std::get<0>(rows[3]), "B");
    EXPECT_EQ(std::get<1>(rows[0]), "PP");
    // The key starts at bit 12, so 3 gives 3 x 4096 = 12288, and VIP is bit 15, 32768: 45056 in
    // all. Payment rows carry these bits too; line A adds its own STAT of 2 for 45058.
    EXPECT_EQ(std::get<2>(rows[0]), 12288 + 32768);
    EXPECT_EQ(std::get<2>(rows[1]), 2 + 12288 + 32768);
    EXPECT_EQ(std::get<2>(rows[3]), 12288 + 32768);
}

// Three bits hold keys 0 to 7. Shifted into place, 9 would be 36864, which contains the 32768 of
// the VIP bit. The key is dropped whole and logged, not cut to its low bits, which would leave 1 x
// 4096 instead of 0.
TEST_F(SuspendTest, AKeyBeyondSevenNeverSetsTheVipBit) {
    Line("A", "1005");
    Key = 9;
    Globals->VIP = false;
    SaveSaleToLocalSuspend(Sale, SourcePath);
    EXPECT_EQ(std::get<2>(Rows()[0]), 0);
    ASSERT_FALSE(BugLog.empty());
    EXPECT_NE(BugLog.back().find("Discount key 9"), std::string::npos);
    // The largest legal values fill the word exactly: 0x0FFF + 0x7000 + 0x8000 = 0xFFFF. In the
    // next check the top four bits of STAT itself are masked off and key 10 is dropped, so 0xF001
    // leaves 0x0001.
    EXPECT_EQ(EncodeSuspendStatus(0x0FFF, 7, true), 0xFFFF);
    EXPECT_EQ(EncodeSuspendStatus(0xF001, 10, false), 0x0001);
}

TEST_F(SuspendTest, TheStructureComesFromTheStoreTable) {
    std::vector<TDbfFieldDef> fields = SuspendTableFields();
    for (auto& f : fields)
        if (f.Name == "DESCR") f.Width = 25;
    // Replaces the table made in SetUp, so the changed width is found only in the store's file and
    // not in SuspendTableFields.
    TDbfTable::CreateTable(SourcePath, fields);
    // Fifteen characters more than the field holds: the save has to cut the text to 25, not refuse
    // the row.
    Line("A", "1005").DESC = std::string(40, 'x');
    SaveSaleToLocalSuspend(Sale, SourcePath);
    TDbfTable t;
    t.SetDatabaseName(TerminalDir());
    t.SetTableName("SUSPEND.DBF");
    t.Open();
    EXPECT_EQ(t.FieldByName("DESCR").Size(), 25);
    t.First();
    EXPECT_EQ(t.FieldByName("DESCR").AsString(), std::string(25, 'x'));
}

TEST_F(SuspendTest, ASaleComesBackAsItWasParked) {
    Globals->SaleFlag = "T12";
    Globals->SetSaleID("TABLE5");
    TSellItem& a = Line("101", "1005", "4.00");
    a.DESC = "Coffee";
    // LEVEL counts from 1 and the arrays from 0, so LEVEL 2 picks index 1: the price 4.50 rather
    // than 4.00, and the name that turns the description into "Coffee Large" on loading.
    a.LevelNames[1] = "Large";
    a.PRICE[1] = C("4.50");
    a.LEVEL = 2;
    a.QTY = C("2");
    a.DISCOUNT = C("10");
    a.DISCRATE = 3;
    a.DISCNAME = "Staff";
    a.KP[2] = true;
    a.KP_symp[7] = true;
    a.SetSeat("12");
    a.TAX = 1;
    a.MIX = "M1";
    // The gaps matter: XL has to come back at index 5, so empty names may not be squeezed out.
    a.PizzaNames = {"S", "M", "L", "", "", "XL"};
    a.STARTDATE = EncodeDate(2026, 12, 1);
    a.ENDDATE = EncodeDate(2026, 12, 31);
    a.SPECIAL1 = C("4.20");
    a.CalcLineTotal();
    TSellItem& c = Line("C1", "1006", "0.50");
    c.LCOND = true;
    c.QTY = C("2");
    c.Notes = "";
    Pay("PPCASH", "1010", "50.00");
    Pay("PPCASHOUT", "1010", "20.00");
    Pay("PPTIP", "1011", "3.00");
    Key = 5;
    Globals->VIP = true;
    Currency total = a.LINETOT;
    SaveSaleToLocalSuspend(Sale, SourcePath);

    // These hooks are set after the save, so the rate of 10 has to be looked up from tax code 1
    // while loading. ItemNotes offers a text for every code, to show that a line parked without
    // notes stays without them.
    SaleHooks.TaxRate = [](int code) { return code == 1 ? C("10") : Currency(); };
    SaleHooks.ItemNotes = [](const std::string&) { return std::string("Hot!"); };
    // Wiped so that the 5, the VIP flag and T12 checked at the end can only have come from the
    // table.
    Key = 0;
    Globals->VIP = false;
    Globals->SaleFlag.clear();
    TSell back;
    LoadSaleFromLocalSuspend(back, false, false);
    ASSERT_EQ(back.ItemCount(), 2);
    TSellItem& r = back.Line(1);
    EXPECT_EQ(r.CODE, "101");
    EXPECT_EQ(r.DESC, "Coffee Large");
    EXPECT_EQ(r.QTY, C("2"));
    EXPECT_EQ(r.LEVEL, 2);
    EXPECT_EQ(r.UnitPrice(), C("4.50"));
    EXPECT_FALSE(r.PriceOverridden);
    EXPECT_EQ(r.DISCOUNT, C("10"));
    EXPECT_EQ(r.DISCRATE, 3);
    EXPECT_EQ(r.DISCNAME, "Staff");
    EXPECT_TRUE(r.KP[2]);
    EXPECT_TRUE(r.KP_symp[7]);
    EXPECT_EQ(r.SEAT, "12");
    EXPECT_EQ(r.SeatList, "12,");
    EXPECT_EQ(r.TaxRate, C("10"));
    EXPECT_EQ(r.MIX, "M1");
    EXPECT_EQ(r.LINETOT, total);
    EXPECT_EQ(r.STARTDATE, EncodeDate(2026, 12, 1));
    EXPECT_EQ(r.SPECIAL1, C("4.20"));
    EXPECT_EQ(r.PizzaNames[5], "XL");
    EXPECT_EQ(r.PizzaNames[1], "M");
    EXPECT_EQ(r.TIME, "1005");
    EXPECT_TRUE(r.Resumed);
    EXPECT_TRUE(r.PRTPRICE);
    EXPECT_EQ(r.Notes, "") << "NOTELEN 0 brings no notes";
    TSellItem& rc = back.Line(2);
    EXPECT_TRUE(rc.LCOND);
    // A line that never had a seat comes back with two blanks in SEAT, and those blanks must not
    // become an entry in SeatList.
    EXPECT_EQ(rc.SEAT, "  ");
    EXPECT_EQ(rc.SeatList, "");
    EXPECT_EQ(rc.STARTDATE, EncodeDate(2026, 12, 12)) << "empty dates become two days ago";
    ASSERT_EQ(back.PartPayCount, 3);
    EXPECT_EQ(back.PartPay(1).CODE, "PPCASH");
    EXPECT_EQ(back.PartPay(2).CODE, "PPCASHOUT");
    EXPECT_EQ(back.PartPay(3).Amount, C("3.00"));
    EXPECT_EQ(back.PartPay(3).TIME, "1011");
    // 50.00 cash less 20.00 cash out is 30.00; the tip is counted apart, or this would be 33.00.
    EXPECT_EQ(SaleMoney->PartPaid(), C("30.00"));
    EXPECT_EQ(SaleMoney->Tip(), C("3.00"));
    EXPECT_EQ(Key, 5);
    EXPECT_TRUE(Globals->VIP);
    EXPECT_EQ(Globals->SaleFlag, "T12");
}

TEST_F(SuspendTest, NotesShopperAndDebtorOfTheFirstRow) {
    SaleHooks.Customer = [] {
        TSaleCustomer c;
        c.ShopperAccount = "FS9";
        c.DebtorAccount = "DEB1";
        return c;
    };
    Line("101", "1005").Notes = "Hot!";
    SaveSaleToLocalSuspend(Sale, SourcePath);
    // Without the customer hook, the two accounts can reach the load only through the parked row.
    SaleHooks.Customer = nullptr;
    std::string shopper, debtor;
    int resumed = 0, progress = 0;
    SaleHooks.SetFrequentShopper = [&shopper](const std::string& a) { shopper = a; };
    SaleHooks.SelectDebtor = [&debtor](const std::string& a) { debtor = a; return true; };
    SaleHooks.DebtorResumed = [&resumed] { ++resumed; };
    // Keeps just the last position reported, which is 1 for a single row.
    SaleHooks.ShowProgress = [&progress](int, int pos, int) { progress = pos; };
    SaleHooks.ItemNotes = [](const std::string& code) { return code == "101" ? std::string("Hot!") : std::string(); };
    TSell back;
    LoadSaleFromLocalSuspend(back, false, true);
    EXPECT_EQ(back.Line(1).Notes, "Hot!");
    EXPECT_EQ(shopper, "FS9");
    EXPECT_EQ(debtor, "DEB1");
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(Globals->SaleType(), "CHG");
    EXPECT_EQ(progress, 1);
}

TEST_F(SuspendTest, ANonNumericTimeReadsAsMidnight) {
    Line("A", "1005");
    SaveSaleToLocalSuspend(Sale, SourcePath);
    {
        auto t = OpenTable(TerminalDir(), "SUSPEND.DBF");
        t->Edit();
        // Four characters, but not all digits.
        t->FieldByName("TIME").SetAsString("10:5");
        t->Post();
    }
    TSell back;
    LoadSaleFromLocalSuspend(back, false, false);
    ASSERT_EQ(back.ItemCount(), 1);
    EXPECT_EQ(back.Line(1).TIME, "0000");
    EXPECT_NO_THROW(back.Line(1).SaleTime());
    // SaleTime throws on a time that is not a number, so it is the load's replacement by 0000 that
    // keeps a damaged row usable.
    back.Line(1).TIME = "1x";
    EXPECT_THROW(back.Line(1).SaleTime(), EConvertError);
}

TEST_F(SuspendTest, TimeChargedLineReloadsItsSlots) {
    std::vector<TDbfFieldDef> f = {{"NAME", 'C', 20}};
    for (int n = 1; n <= 12; ++n) f.push_back({"QTY" + std::to_string(n), 'N', 6, 0});
    for (int n = 1; n <= 12; ++n) f.push_back({"PRICE" + std::to_string(n), 'N', 10, 2});
    TDbfTable::CreateTable(Data.file("TIMESALE.DBF"), f);
    {
        auto table = OpenTable(Data.path(), "TIMESALE");
        TDbfTable& t = *table;
        t.Append();
        t.FieldByName("NAME").SetAsString("POOL");
        t.FieldByName("QTY1").SetAsInteger(30);
        t.FieldByName("PRICE1").SetAsCurrency(C("5.00"));
        t.FieldByName("QTY2").SetAsInteger(30);
        t.FieldByName("PRICE2").SetAsCurrency(C("4.00"));
        t.Post();
    }
    TSellItem& l = Line("T", "1000");
    l.SetTimeSale("POOL");
    EXPECT_EQ(l.TIMESALE, "POOL");
    EXPECT_EQ(l.SlotPrices[1], C("4.00"));
    // From 10:00 to 11:20 is 80 minutes, the figure Qty gives after the reload in place of the QTY
    // field.
    l.TIME_END = EncodeDateTime(2026, 12, 14, 11, 20);
    SaveSaleToLocalSuspend(Sale, SourcePath);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "POS: There is stop timed sale");
    TSell back;
    LoadSaleFromLocalSuspend(back, false, false);
    TSellItem& r = back.Line(1);
    EXPECT_EQ(r.SlotMinutes[0], C("30"));
    // The value counts days, so the tolerance is under a hundredth of a second.
    EXPECT_NEAR(r.TIME_END.Value, l.TIME_END.Value, 1e-7);
    EXPECT_EQ(r.Qty(), C("80"));
    r.CalcLineTotal();
    EXPECT_EQ(r.LINETOT, C("15.00"));
    // No row has this name, so the line ends up with no time sale instead of keeping POOL.
    r.SetTimeSale("DARTS");
    EXPECT_EQ(r.TIMESALE, "");
}

} // namespace

namespace {

struct ParkedFuel : SuspendTest {};

// A pump's 20 L at 1.459/L is 29.18, charged whole and rounded once; parked and taken
// back it stays 29.18 (not 20 x 1.46), and so does a line sold beside it at its rounded price.
TEST_F(ParkedFuel, APumpLineComesBackAtTheMeteredPrice) {
    TSellItem& fuel = Line("1", "1005", "0");
    fuel.SetQty(C("20"));
    fuel.SetPrice(C("1.459"));
    // Has to be set before CalcLineTotal: with the price rounded to 1.46 first, the total would be
    // 29.20.
    fuel.MeteredPrice = true;
    fuel.CalcLineTotal();
    ASSERT_EQ(fuel.LINETOT, C("29.18"));
    TSellItem& shelf = Line("2", "1006", "2.50");
    shelf.SetQty(C("2"));
    shelf.CalcLineTotal();
    ASSERT_EQ(shelf.LINETOT, C("5.00"));
    SaveSaleToLocalSuspend(Sale, SourcePath);

    TSell back;
    LoadSaleFromLocalSuspend(back, false, false);
    ASSERT_EQ(back.ItemCount(), 2);
    // Worked out again, so the checks below test the reloaded price, quantity and metered mark and
    // not just a stored LINETOT.
    for (int i = 1; i <= 2; ++i) back.Line(i).CalcLineTotal();
    EXPECT_TRUE(back.Line(1).MeteredPrice);
    EXPECT_EQ(back.Line(1).UnitPrice(), C("1.459"));
    EXPECT_EQ(back.Line(1).LINETOT, C("29.18"));
    // The metered mark must not leak into the line's STAT.
    EXPECT_EQ(back.Line(1).STAT, 0);
    EXPECT_FALSE(back.Line(2).MeteredPrice);
    EXPECT_EQ(back.Line(2).LINETOT, C("5.00"));
    EXPECT_EQ(back.TotalLineTotals(false), C("34.18"));
}

}  // namespace

namespace {

struct ParkedQuantity : SuspendTest {
    void TearDown() override {
        // Cleared so that the missing right does not carry over to a later test.
        SaleHooks.ClerkHasRight = nullptr;
        SuspendTest::TearDown();
    }
};

// A line taken back (2 at -2.00 each) is parked by a clerk who may; the clerk who recalls
// it has no right to key a negative quantity, yet the line comes back as it was parked:
// -2 for -4.00, not 0.
TEST_F(ParkedQuantity, ALineComesBackWithItsQuantityWhoeverRecallsIt) {
    TSellItem& back = Line("1", "1005");
    back.SetQty(C("-2"));
    back.CalcLineTotal();
    ASSERT_EQ(back.LINETOT, C("-4.00"));
    SaveSaleToLocalSuspend(Sale, SourcePath);

    // Set only after the park, so the recall alone runs without right 14.
    SaleHooks.ClerkHasRight = [](int right) { return right != 14; };
    TSell recalled;
    LoadSaleFromLocalSuspend(recalled, false, false);
    ASSERT_EQ(recalled.ItemCount(), 1);
    // Recalculated from the loaded quantity: had that been refused and left at 0, the total would
    // be 0 too.
    recalled.Line(1).CalcLineTotal();
    EXPECT_EQ(recalled.Line(1).QTY, C("-2"));
    EXPECT_EQ(recalled.Line(1).LINETOT, C("-4.00"));
}

}  // namespace
