// Smaller rules of a line: happy hour, void-record modes, the over-the-counter level,
// amount-entered quantities, refunds, pizza bits, kitchen flags, and a line rebuilt
// from a sales record.
#include "SaleTestSupport.h"
#include "bpl/settings/ZelIni.h"

namespace {

TEST_F(SaleTest, HappyHourSetsItsLevelOrAdjustsLevelOne) {
    TSellItem& l = AddLine("1", "4.00");
    // PRICE is indexed from 0 and LEVEL from 1, so PRICE[2] holds the price of level 3.
    l.PRICE[2] = C("3.00");
    l.ApplyHappyHour();
    EXPECT_EQ(l.LEVEL, 1);
    SaleHooks.HappyHour = [] { return THappyHourState{true, 3, Currency()}; };
    // Changed applies the happy hour itself, so the new state reaches LEVEL without a direct call
    // to ApplyHappyHour.
    l.Changed();
    EXPECT_EQ(l.LEVEL, 3);
    // A happy hour on level 1 adds its amount to the level 1 price: 4.00 - 0.50 = 3.50. The line
    // has to come back from level 3 for this, or the sum would start from 3.00.
    SaleHooks.HappyHour = [] { return THappyHourState{true, 1, C("-0.50")}; };
    l.ApplyHappyHour();
    EXPECT_EQ(l.UnitPrice(), C("3.50"));
    // Without SpecialDiscount a happy hour stays away from an item on special.
    SaleHooks.Settings = [] { TSaleSettings s; s.SpecialDiscount = false; return s; };
    SaleHooks.HappyHour = [] { return THappyHourState{true, 3, Currency()}; };
    // The special covers the test clock's day, 14 December 2026. The level therefore stays at 1
    // although the hook offers 3.
    l.STARTDATE = EncodeDate(2026, 12, 1);
    l.ENDDATE = EncodeDate(2026, 12, 31);
    l.ApplyHappyHour();
    EXPECT_EQ(l.LEVEL, 1);
    SaleHooks.ExportSale = [] { return true; };
    // Level 5 is neither the default 1 nor the happy hour's 3, so any move made by Changed would
    // show.
    l.LEVEL = 5;
    l.Changed();
    EXPECT_EQ(l.LEVEL, 5) << "no happy hour in an export sale";
}

// NoVoidRecord answers in the negative: true means that deleting the line writes nothing. In these
// cases mode 0 writes nothing even for a resumed line, mode 1 writes for a resumed line but not
// for a new one, and mode 2 writes unless SetNoVoidRecord flagged the line. The unlisted mode 7
// gives the same answer as mode 2 for an unflagged line.
TEST_F(SaleTest, VoidRecordModes) {
    TSellItem& l = AddLine("1", "1.00");
    struct TCase { int mode; bool resumed, flagged, noRecord; };
    for (TCase c : {TCase{0, true, false, true}, TCase{1, false, false, true}, TCase{1, true, false, false},
                    TCase{2, false, false, false}, TCase{2, false, true, true}, TCase{7, false, false, false}}) {
        SaleHooks.Settings = [c] { TSaleSettings s; s.RecordVoids = c.mode; return s; };
        l.Resumed = c.resumed;
        l.SetNoVoidRecord(c.flagged);
        EXPECT_EQ(l.NoVoidRecord(), c.noRecord) << "mode " << c.mode;
    }
}

TEST_F(SaleTest, OverTheCounterLevel) {
    SaleHooks.OTCPriceLevel = [] { return 2; };
    TSellItem& l = AddLine("1", "4.00");
    l.PRICE[1] = C("3.80");
    // The level 2 price is in place, but it waits for the sale ID "OTC"; until then the line sells
    // at level 1.
    EXPECT_EQ(l.UnitPrice(), C("4.00"));
    Globals->SetSaleID("OTC");
    // BasePrice has to be checked before UnitPrice. It finds the level 2 price without storing the
    // level, while UnitPrice sets LEVEL to 2 as a side effect and would hide that difference.
    EXPECT_EQ(l.BasePrice(), C("3.80"));
    EXPECT_EQ(l.LEVEL, 1) << "BasePrice leaves the level";
    EXPECT_EQ(l.UnitPrice(), C("3.80"));
    EXPECT_EQ(l.LEVEL, 2);
}

// With LCALC set, the total is given and the quantity follows from the discounted price: 2.00 less
// 20% is 1.60, and 8.00 / 1.60 = 5. Leaving the discount out would give 4.
TEST_F(SaleTest, AmountEnteredLineWorksOutItsQuantity) {
    TSellItem& l = AddLine("1", "2.00");
    l.LCALC = true;
    l.DISCOUNT = C("20");
    l.SetLineTotal(C("8.00"));
    EXPECT_EQ(l.QTY, C("5"));
    l.Negate();
    EXPECT_EQ(l.LINETOT, C("-8.00"));
    l.ResetPrice();
    EXPECT_EQ(l.DISCOUNT, C("0"));
    EXPECT_EQ(l.LEVEL, 1);
}

TEST_F(SaleTest, PizzaBitKitchenFlagsAndLineKinds) {
    TSellItem& l = AddLine("1", "1.00");
    // The value has bit 1 set and the top four bits set. Setting the pizza bit turns on bit 0,
    // keeps bit 1 and clears the top four, which gives 0x0003.
    l.STAT = 0xF002;
    l.SetPizzaPart(true);
    EXPECT_EQ(l.STAT, 0x0003);
    EXPECT_TRUE(l.IsPizzaPart());
    EXPECT_TRUE(l.StatBit(1));
    l.KP[0] = l.KP[7] = true;
    EXPECT_EQ(l.KitchenPrinterFlags(), "10000001");
    struct TCase { const char* pstatus; bool cond; int kind; };
    // "SP" gives kind 0 even with LCOND set, so the package head is not taken for a condiment.
    // "xK" and "MS" show that the letter counts when it is not the first in PSTATUS.
    for (TCase c : {TCase{"SP", true, 0}, TCase{"xK", false, 3}, TCase{"S", true, 2}, TCase{"MS", false, 1},
                    TCase{"", false, 0}}) {
        l.PSTATUS = c.pstatus;
        l.LCOND = c.cond;
        EXPECT_EQ(l.LineKind(), c.kind) << c.pstatus;
    }
}

TEST_F(SaleTest, GroupsOfTheSale) {
    AddLine("1", "5.00", "2");
    AddCondiment("C1", "0.50", "2");
    AddLine("2", "3.00", "4").PSTATUS = "SP";
    AddLine("3", "1.00").PSTATUS = "S";
    EXPECT_EQ(Sale.NextMainIndex(2), 3);
    EXPECT_EQ(Sale.NextMainIndex(4), -1);
    // An index outside the list raises nothing here: NextMainIndex(0) returns -1, and
    // LastMainQty(9) below falls back to a quantity of 1.
    EXPECT_EQ(Sale.NextMainIndex(0), -1);
    EXPECT_EQ(Sale.LastMainQty(2), C("2"));
    EXPECT_EQ(Sale.LastMainQty(4), C("4"));
    EXPECT_EQ(Sale.LastMainQty(9), C("1"));
    // The group price adds unit prices, 5.00 + 0.50, and ignores the quantity of 2.
    EXPECT_EQ(Sale.GroupPrice(1), C("5.50"));
    int i = 1;
    Sale.SkipLinkedLines(i);
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(Sale.HasPackageItems());
    Sale.MoveItem(3, 1);
    EXPECT_EQ(Sale.Line(1).CODE, "2");
    // Adding and moving lines leave the change time empty; SetQty is what stamps it with the
    // clock.
    EXPECT_EQ(Sale.LastChange(), TDateTime());
    Sale.Line(2).SetQty(C("3"));
    EXPECT_EQ(Sale.LastChange(), TClock::Now());
}

TEST_F(SaleTest, ALineRebuiltFromASalesRecord) {
    postest::TTempDir dir;
    TDbfTable::CreateTable(dir.file("REC.DBF"),
                           {{"CODE", 'C', 16},    {"PRICE", 'N', 12, 4}, {"LEVEL", 'N', 2},    {"PRTPRICE", 'L', 1},
                            {"DISCOUNT", 'N', 8, 4}, {"DESC", 'C', 40},   {"QTY", 'N', 12, 4},  {"LINETOT", 'N', 14, 4},
                            {"STAX", 'N', 1},      {"CLERK", 'C', 6},     {"TIME", 'C', 4},     {"LDISC", 'L', 1},
                            {"DISCRATE", 'N', 2},  {"DISCNAME", 'C', 20}, {"DEPT", 'N', 4},     {"GROUP", 'N', 4},
                            {"LCOND", 'L', 1},     {"LPREP", 'L', 1},     {"LRED", 'L', 1},     {"STAT", 'N', 6},
                            {"DESC2", 'C', 1}});
    auto table = OpenTable(dir.path(), "REC");
    TDbfTable& t = *table;
    t.Append();
    t.FieldByName("CODE").SetAsString("55");
    t.FieldByName("PRICE").SetAsCurrency(C("2.75"));
    t.FieldByName("LEVEL").SetAsInteger(2);
    t.FieldByName("DESC").SetAsString("Muffin");
    t.FieldByName("QTY").SetAsCurrency(C("2"));
    t.FieldByName("LINETOT").SetAsCurrency(C("5.50"));
    t.FieldByName("STAX").SetAsInteger(1);
    t.FieldByName("STAT").SetAsInteger(2);
    t.Post();
    SaleHooks.TaxRate = [](int) { return C("10"); };
    // The lookup supplies what the record does not hold, such as printers and priority. Its prices
    // differ from the recorded 2.75, so the checks can tell which source was used.
    SaleHooks.LookupItem = [](const std::string& code, TItemFacts& f) {
        if (code != "55") return false;
        f.KP[1] = true;
        f.Priority = 4;
        f.Prices = {C("3.00"), C("2.90"), Currency(), Currency(), Currency(), Currency()};
        return true;
    };
    // With false the recorded price stands, and it is also stored as PRICE[0] although the
    // recorded level is 2.
    Sale.AddItemFromDataset(t, false);
    TSellItem& l = Sale.Line(1);
    EXPECT_EQ(l.CODE, "55");
    EXPECT_EQ(l.UnitPrice(), C("2.75"));
    EXPECT_EQ(l.PRICE[0], C("2.75"));
    EXPECT_EQ(l.LEVEL, 2);
    EXPECT_TRUE(l.KP[1]);
    EXPECT_EQ(l.KPORDER, 4);
    EXPECT_EQ(l.TaxRate, C("10"));
    EXPECT_EQ(l.STAT, 2);
    // With true the same record, still current in the table, is priced from the lookup: level 2
    // gives 2.90.
    Sale.AddItemFromDataset(t, true);
    EXPECT_EQ(Sale.Line(2).UnitPrice(), C("2.90"));
}

TEST_F(SaleTest, PartPaymentFromASalesRecordIsDatedTwoThousandSix) {
    postest::TTempDir dir;
    // The table has a time but no date field, so the payment's date cannot come from the record
    // and is a fixed value.
    TDbfTable::CreateTable(dir.file("PP.DBF"), {{"TIME", 'C', 4}, {"PRICE", 'N', 12, 2}, {"CODE", 'C', 12},
                                               {"DESC", 'C', 20}, {"CLERK", 'C', 6}});
    auto table = OpenTable(dir.path(), "PP");
    TDbfTable& t = *table;
    t.Append();
    t.FieldByName("TIME").SetAsString("0915");
    t.FieldByName("PRICE").SetAsCurrency(C("12.50"));
    t.FieldByName("CODE").SetAsString("PPCHEQUE");
    t.Post();
    Sale.AddPartPayFromDataset(t);
    ASSERT_EQ(Sale.PartPayCount, 1);
    EXPECT_EQ(Sale.PartPay(1).DATE, "20060101");
    EXPECT_EQ(Sale.PartPay(1).Amount, C("12.50"));
    EXPECT_EQ(Sale.PartPay(1).CODE, "PPCHEQUE");
}

// A plain TEST is used because CreateGlobals has to make the sales itself. The inner block ends
// the life of g, so the checks after it see what its destruction leaves: the current and previous
// sales are gone, while the scratch sale for ordering remains.
TEST(SaleGlobals, CreateGlobalsMakesTheThreeSales) {
    postest::TTempDir dir;
    {
        TPosGlobals g;
        PosGlobals = &g;
        g.OnBugTrack = [](const std::string&) {};
        g.SetDataPath(dir.path());
        TDBFIni::CreateSettingsTable(dir.file("Tovrin.dbf"));
        g.CreateGlobals(true);
        ASSERT_NE(CurrentSale, nullptr);
        ASSERT_NE(KitchenVoidSale, nullptr);
        ASSERT_NE(PreviousSale, nullptr);
        EXPECT_NE(CurrentSale, PreviousSale);
        EXPECT_EQ(CurrentSale->Name(), "Sell");
        // The sale engine reads the settings tables once they exist.
        EXPECT_EQ(SaleSettings().RecordVoids, 2);
        Ini->WriteIntSetting(91, 0);
        Ini->WriteBool("PriceLevel", "AddNameToItems", false);
        Ini->WriteInteger("Order", "Receipt Second", 1);
        // The settings are fetched again after the writes. SpecialDiscount was not written and
        // keeps its default of true.
        TSaleSettings s = SaleSettings();
        EXPECT_EQ(s.RecordVoids, 0);
        EXPECT_FALSE(s.AddNameToItems);
        EXPECT_EQ(s.ReceiptSecond, 1);
        EXPECT_TRUE(s.SpecialDiscount);
    }
    EXPECT_EQ(CurrentSale, nullptr);
    EXPECT_EQ(PreviousSale, nullptr);
    EXPECT_NE(OrderScratchSale, nullptr);
}

} // namespace
