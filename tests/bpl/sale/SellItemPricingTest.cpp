// The pricing of one line: level fall-back, limits, quantity breaks, key discounts with
// their shared dollar limit, special prices, debtor terms, surcharges, time slots and tax.
#include <functional>
#include <optional>

#include "SaleTestSupport.h"
#include "bpl/sale/ZelPricingPass.h"
#include "bpl/shell/ZelTypes.h"

namespace {

// Name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores. Level is the level the line stands at after pricing, which may differ from the one
// Build gave it.
struct TPricingCase {
    const char* Name;
    // Builds the sale and returns the position of the line to price.
    std::function<int(SaleTest& t, TSell& sale)> Build;
    // The price of one unit before the line's own discount or surcharge: a 2.00 line at 30 % off
    // has 2.00 here and 1.40 in LineTotal.
    const char* UnitPrice;
    const char* LineTotal;
    int Level;
};

class PricingTable : public SaleTest, public ::testing::WithParamInterface<TPricingCase> {
public:
    // Replaces the whole discount-key hook, so a second call would forget the first key; other
    // keys get a default TDiscountKeyInfo. The lambda keeps the limit pointer and not its text, so
    // pass a string literal.
    void UseKey(int key, const char* limit) {
        SaleHooks.DiscountKey = [key, limit](int k) {
            TDiscountKeyInfo info;
            if (k == key) info.DollarLimit = C(limit);
            return info;
        };
    }
};

// Two lines of 10.00 at 40 % under keys firstKey and 2 (5.00 limit on key 2).
int KeyedPair(SaleTest& t, int firstKey, int priced) {
    // The cast holds because the builders run only from PriceAndCheck, which hands them a
    // PricingTable; a plain SaleTest here would be undefined behaviour.
    static_cast<PricingTable&>(t).UseKey(2, "5.00");
    for (int key : {firstKey, 2}) {
        TSellItem& l = t.AddLine("1", "10.00");
        l.DISCRATE = key;
        // 40 % of 10.00 is 4.00 a line. With both lines on key 2 the first takes 4.00 of the 5.00
        // limit and the second gets the last 1.00, ending at 9.00. With firstKey 3 the second line
        // has the limit to itself and ends at 6.00.
        l.DISCOUNT = C("40");
    }
    return priced;
}

// A 2.00 line with a special price during this month, and a key discount.
int OnSpecial(SaleTest& t, const char* discount, bool dated) {
    TSellItem& l = t.AddLine("1", "2.00");
    l.SPECIAL1 = C("1.50");
    // A discount of 30 takes 0.60 off the 2.00 and gives 1.40, so the line keeps its normal price
    // and the 1.50 special is left out; with 0 the special becomes the unit price.
    l.DISCOUNT = C(discount);
    if (dated) {
        // The range has to contain the test clock's day, 14 December 2026, or the special would
        // not be in force and the dated cases would fail.
        l.STARTDATE = EncodeDate(2026, 12, 1);
        l.ENDDATE = EncodeDate(2026, 12, 31);
    }
    return 1;
}

// A 2.00 line taken back (quantity -1) with a special of Special during this month: a
// refund is at the special only where the special is below the price, as a sale is.
int RefundOnSpecial(SaleTest& t, const char* special, const char* qty = "-1") {
    // Both signs of quantity come through here: at -1 a 1.50 special gives -1.50, a 3.00 one
    // leaves the refund at -2.00, and -0.50 is ignored for a sale and a refund alike.
    TSellItem& l = t.AddLine("1", "2.00", qty);
    l.SPECIAL1 = C(special);
    l.STARTDATE = EncodeDate(2026, 12, 1);
    l.ENDDATE = EncodeDate(2026, 12, 31);
    return 1;
}

// A 10.00 line with 8.00 at level 2, a key discount, and the sale's customer.
int LevelTwoAtEight(SaleTest& t, const char* discount, TSaleCustomer customer) {
    // The customer is captured by value, since the hook is called during pricing, after this
    // function has returned.
    SaleHooks.Customer = [customer] { return customer; };
    TSellItem& l = t.AddLine("1", "10.00");
    // PRICE counts from 0 while LEVEL counts from 1, so PRICE[1] is the price at level 2.
    l.PRICE[1] = C("8.00");
    l.DISCOUNT = C(discount);
    return 1;
}

// Level 0 stands for no level of the debtor's own: the line then stays at level 1 and only a
// debtor discount can change its total.
TSaleCustomer Debtor(int level) {
    TSaleCustomer c;
    c.DebtorAccount = "D1";
    c.DebtorPriceLevel = level;
    return c;
}

// The discount is a percentage and may be negative, which marks the price up: -10 on the 8.00 of
// level 2 gives a total of 8.80, while the unit price stays 8.00.
TSaleCustomer DebtorWithDiscount(int level, const char* discount) {
    TSaleCustomer c = Debtor(level);
    c.DebtorDiscount = C(discount);
    return c;
}

TSaleCustomer Shopper(int level) {
    TSaleCustomer c;
    c.ShopperAccount = "FS1";
    c.ShopperPriceLevel = level;
    return c;
}

const TPricingCase kCases[] = {
    {"AllPricesZero", [](SaleTest& t, TSell&) { t.AddLine("1", "0"); return 1; }, "0", "0", 1},
    {"LevelFourFallsBackToThree",
     [](SaleTest& t, TSell&) {
         TSellItem& l = t.AddLine("1", "3.00");
         l.PRICE[2] = C("2.00");
         // Level 4 has no price, so pricing steps down to level 3 and writes that level back to
         // the line.
         l.LEVEL = 4;
         return 1;
     },
     "2.00", "2.00", 3},
    {"LevelFourZeroAllowed",
     [](SaleTest& t, TSell&) {
         TSellItem& l = t.AddLine("1", "3.00");
         l.PRICE[2] = C("2.00");
         l.LEVEL = 4;
         // With zero prices allowed the empty level 4 is taken as it is: no fall-back, and the
         // line costs nothing.
         l.AllowZeroPrice = true;
         return 1;
     },
     "0", "0", 4},
    {"BreakAtFiveGivesLevelTwo",
     [](SaleTest& t, TSell&) {
         TSellItem& l = t.AddLine("1", "1.00", "7");
         l.PRICE[1] = C("0.90");
         l.PRICE[2] = C("0.80");
         // Break n leads to level n + 1: 7 reaches the 5 but not the 10, so level 2 applies and 7
         // x 0.90 = 6.30.
         l.SetQtyBreak(1, C("5"));
         l.SetQtyBreak(2, C("10"));
         return 1;
     },
     "0.90", "6.30", 2},
    {"BreakAtTenGivesLevelThree",
     [](SaleTest& t, TSell&) {
         // Reaching the break exactly is enough: 10 gives level 3 and 10 x 0.80 = 8.00.
         TSellItem& l = t.AddLine("1", "1.00", "10");
         l.PRICE[1] = C("0.90");
         l.PRICE[2] = C("0.80");
         l.SetQtyBreak(1, C("5"));
         l.SetQtyBreak(2, C("10"));
         return 1;
     },
     "0.80", "8.00", 3},
    {"SharedDollarLimitLeavesOneDollar", [](SaleTest& t, TSell&) { return KeyedPair(t, 2, 2); }, "10.00", "9.00", 1},
    {"DollarLimitFirstLineFull", [](SaleTest& t, TSell&) { return KeyedPair(t, 2, 1); }, "10.00", "6.00", 1},
    {"OtherKeyDoesNotShareTheLimit", [](SaleTest& t, TSell&) { return KeyedPair(t, 3, 2); }, "10.00", "6.00", 1},
    {"SpecialPriceBetweenDatesReplacesThePrice", [](SaleTest& t, TSell&) { return OnSpecial(t, "0", true); }, "1.50", "1.50", 1},
    {"KeyDiscountBeatsSpecialPrice", [](SaleTest& t, TSell&) { return OnSpecial(t, "30", true); }, "2.00", "1.40", 1},
    {"SpecialPriceWithoutDatesIgnored", [](SaleTest& t, TSell&) { return OnSpecial(t, "0", false); }, "2.00", "2.00", 1},
    {"ARefundTakesACheaperSpecial", [](SaleTest& t, TSell&) { return RefundOnSpecial(t, "1.50"); }, "1.50", "-1.50", 1},
    {"ARefundNeverTakesADearerSpecial", [](SaleTest& t, TSell&) { return RefundOnSpecial(t, "3.00"); }, "2.00", "-2.00", 1},
    // a special below nothing (a typing slip) never sells the item for less than nothing
    {"ANegativeSpecialNeverSells", [](SaleTest& t, TSell&) { return RefundOnSpecial(t, "-0.50", "1"); }, "2.00", "2.00", 1},
    {"ANegativeSpecialNeverTakesARefund", [](SaleTest& t, TSell&) { return RefundOnSpecial(t, "-0.50"); }, "2.00", "-2.00", 1},
    {"TimeSlotsRepeatTheLastSlot",
     [](SaleTest& t, TSell&) {
         // The quantity of a time-charged line is in minutes. 80 outlasts the 60 minutes of the
         // two slots, so charging has to go on past the last one; the charge shows in the total
         // only, with a unit price of 0.
         TSellItem& l = t.AddLine("1", "2.00", "80");
         l.TIMESALE = "POOL";
         l.SlotMinutes[0] = C("30");
         l.SlotPrices[0] = C("5.00");
         l.SlotMinutes[1] = C("30");
         l.SlotPrices[1] = C("4.00");
         return 1;
     },
     "0", "15.00", 1},
    {"UnitPriceRoundedBeforeTheTotal",
     [](SaleTest& t, TSell&) { t.AddLine("1", "1.005", "3"); return 1; }, "1.005", "3.03", 1},
    {"DebtorLevelLeavesAKeyDiscountAlone", [](SaleTest& t, TSell&) { return LevelTwoAtEight(t, "10", Debtor(2)); }, "10.00", "9.00", 1},
    {"DebtorLevelTakenWhenCheaper", [](SaleTest& t, TSell&) { return LevelTwoAtEight(t, "0", Debtor(2)); }, "8.00", "8.00", 2},
    {"DebtorDiscountWithoutLevel", [](SaleTest& t, TSell&) { return LevelTwoAtEight(t, "0", DebtorWithDiscount(0, "5")); }, "10.00", "9.50", 1},
    {"DebtorMarkUpAtItsLevel", [](SaleTest& t, TSell&) { return LevelTwoAtEight(t, "0", DebtorWithDiscount(2, "-10")); }, "8.00", "8.80", 2},
    {"ShopperClubLevel", [](SaleTest& t, TSell&) { return LevelTwoAtEight(t, "0", Shopper(2)); }, "8.00", "8.00", 2},
    {"SurchargePercentAdded",
     [](SaleTest& t, TSell&) {
         PosGlobals->SurchargeInfo->Apply = true;
         // The percentage goes on the line total, 10.00 + 1.00 = 11.00, and the unit price stays
         // as it was.
         PosGlobals->SurchargeInfo->Percent = C("10");
         t.AddLine("1", "10.00");
         return 1;
     },
     "10.00", "11.00", 1},
    {"SurchargeSkipsUntaxedStatus",
     [](SaleTest& t, TSell&) {
         PosGlobals->SurchargeInfo->Apply = true;
         PosGlobals->SurchargeInfo->Percent = C("10");
         t.AddLine("1", "10.00").PSTATUS = "N";
         return 1;
     },
     "10.00", "10.00", 1},
    {"SurchargeDayPriceLevel",
     [](SaleTest& t, TSell&) {
         PosGlobals->SurchargeInfo->Apply = true;
         // No percentage is set, so the whole change comes from the move to level 3 and its 12.00.
         PosGlobals->SurchargeInfo->PriceLevel = 3;
         TSellItem& l = t.AddLine("1", "10.00");
         l.PRICE[2] = C("12.00");
         return 1;
     },
     "12.00", "12.00", 3},
    {"PackageComponentIsFree",
     [](SaleTest& t, TSell&) { t.AddLine("1", "4.00").PSTATUS = "S"; return 1; }, "0", "0", 1},
};

// Build must run first, as it sets the hooks and globals that pricing reads. The position it
// returns counts from 1.
void PriceAndCheck(PricingTable& t, TSell& sale, bool inOnePass) {
    const TPricingCase& c = t.GetParam();
    int at = c.Build(t, sale);
    TSellItem& line = sale.Line(at);
    {
        // The optional lets one block serve both modes: when filled, the pass covers the pricing
        // of all lines and ends at the closing brace, before the results are checked.
        std::optional<TSalePricingPass> pass;
        if (inOnePass) pass.emplace();
        // Every line is priced, not just the checked one, because lines under one key share its
        // dollar limit.
        for (int i = 1; i <= sale.ItemCount(); ++i) sale.Line(i).CalcLineTotal();
    }
    EXPECT_EQ(line.UnitPrice(), C(c.UnitPrice));
    EXPECT_EQ(line.LINETOT, C(c.LineTotal));
    EXPECT_EQ(line.LEVEL, c.Level);
}

TEST_P(PricingTable, PricesTheLine) { PriceAndCheck(*this, Sale, false); }

// A whole-sale re-pricing reads the customer, settings and day once: the same prices.
TEST_P(PricingTable, PricesTheLineTheSameInOneWholeSalePass) { PriceAndCheck(*this, Sale, true); }

INSTANTIATE_TEST_SUITE_P(Cases, PricingTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SaleTest, QuantityLimitIsTenThousand) {
    TSellItem& l = AddLine("1", "1.00");
    l.SetQty(C("10000"));
    EXPECT_EQ(l.QTY, C("10000"));
    // Just over the limit: the value is refused whole, not cut down, so the line keeps its earlier
    // quantity and one message is shown.
    l.SetQty(C("10000.0001"));
    EXPECT_EQ(l.QTY, C("10000"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Sorry: Quantity value too big");
    l.SetPrice(C("10000.01"));
    EXPECT_EQ(Messages.back(), "Sorry: Price value too big");
    // A refused price must not leave the line marked as manually priced.
    EXPECT_FALSE(l.PriceOverridden);
}

TEST_F(SaleTest, NegativeQuantityNeedsTheRefundRight) {
    TSellItem& l = AddLine("1", "1.00", "2");
    // Every right but 14 is granted, so the refusal can come from that right alone.
    SaleHooks.ClerkHasRight = [](int right) { return right != 14; };
    l.SetQty(C("-1"));
    EXPECT_EQ(l.QTY, C("2"));
    SaleHooks.ClerkHasRight = [](int) { return true; };
    l.SetQty(C("-1"));
    EXPECT_EQ(l.QTY, C("-1"));
}

TEST_F(SaleTest, CondimentsFollowTheMainLineQuantity) {
    AddLine("1", "5.00", "2");
    AddCondiment("C1", "0.50", "2");
    AddCondiment("C2", "0.50", "1");
    // This line has the same quantity as the first main line, so it would change too if the update
    // ran on past the condiments.
    AddLine("2", "3.00", "2");
    // C1 had the main line's quantity of 2 and follows it to 3; C2 had a quantity of its own, 1,
    // and keeps it.
    Sale.Line(1).SetQty(C("3"));
    EXPECT_EQ(Sale.Line(2).QTY, C("3"));
    EXPECT_EQ(Sale.Line(3).QTY, C("1"));
    EXPECT_EQ(Sale.Line(4).QTY, C("2")) << "stops at the next main line";
    EXPECT_EQ(Sale.ItemCount(), 4);
}

TEST_F(SaleTest, LineTaxOfEachKind) {
    TSellItem& l = AddLine("1", "11.00");
    // Set by hand, since GetGST works from the line total and no pricing has run here.
    l.LINETOT = C("11.00");
    l.TAX = 1;
    l.TaxRate = C("10");
    // The total includes the tax: 11.00 x 10 / 110 = 1.00. Kind 0 is the tax, kind 1 the amount
    // without it, and kind 2 is 0 for a taxed line in an ordinary sale.
    EXPECT_EQ(l.GetGST(0), C("1.00"));
    EXPECT_EQ(l.GetGST(1), C("10.00"));
    EXPECT_EQ(l.GetGST(2), C("0"));
    l.TAX = 0;
    EXPECT_EQ(l.GetGST(0), C("0"));
    EXPECT_EQ(l.GetGST(2), C("11.00"));
    SaleHooks.ExportSale = [] { return true; };
    l.TAX = 1;
    EXPECT_EQ(l.GetGST(0), C("0"));
    // In an export sale kind 0 drops to 0 and kind 2 gives 10 % of the whole total, 1.10.
    EXPECT_EQ(l.GetGST(2), C("1.10"));
    EXPECT_THROW(l.GetGST(3), EZelGeneralError);
}

TEST_F(SaleTest, DiscountRefusedOnANonDiscountableLine) {
    TSellItem& l = AddLine("1", "10.00");
    l.LDISC = false;
    l.SetDiscount(C("10"));
    EXPECT_EQ(l.DISCOUNT, C("0"));
    // This key setting lets a discount through on a line that is otherwise closed to discounts;
    // LDISC is still false below.
    SaleHooks.DiscountKey = [](int) { TDiscountKeyInfo k; k.IgnoreIfNotDiscountable = true; return k; };
    l.DISCRATE = 4;
    l.SetDiscount(C("10"));
    EXPECT_EQ(l.DISCOUNT, C("10"));
}

TEST_F(SaleTest, DisplayDescriptionCarriesTheLevelName) {
    TSellItem& l = AddLine("1", "10.00");
    l.DESC = "Coffee";
    // LevelNames counts from 0, so this is the name of level 2.
    l.LevelNames[1] = "Large";
    l.LEVEL = 2;
    EXPECT_EQ(l.DisplayDescription(), "Coffee Large");
    l.LCOND = true;
    EXPECT_EQ(l.DisplayDescription(), "Coffee");
    // Cleared again so that the setting alone accounts for the missing level name below.
    l.LCOND = false;
    SaleHooks.Settings = [] { TSaleSettings s; s.AddNameToItems = false; return s; };
    EXPECT_EQ(l.DisplayDescription(), "Coffee");
}

TEST_F(SaleTest, RunningTimeChargeCountsWholeMinutesUp) {
    TSellItem& l = AddLine("1", "2.00");
    l.TIMESALE = "POOL";
    l.DATE = "20261214";
    l.TIME = "1000";
    EXPECT_EQ(l.Qty(), C("30"));
    TClock::Advance(1);
    EXPECT_EQ(l.Qty(), C("31"));
    // Once an end time is set the clock no longer counts: 10:00 to 10:45 is 45 minutes, less the 5
    // unused, leaving 40. TDateTime is in days, hence the division by 1440.
    l.TIME_END = EncodeDateTime(2026, 12, 14, 10, 45);
    l.TIMEUNUSED = TDateTime(5.0 / 1440);
    EXPECT_EQ(l.Qty(), C("40"));
}

TEST_F(SaleTest, ShowInGridWritesTheRowOfTheLine) {
    TMemoryGrid grid;
    SaleHooks.Grid = [&grid]() -> TSaleGridView* { return &grid; };
    AddLine("1", "1.00");
    TSellItem& l = AddLine("77", "2.50", "3");
    l.SEAT = "4";
    l.DISCOUNT = C("12.5");
    l.CalcLineTotal();
    l.ShowInGrid();
    EXPECT_EQ(grid.Cell(0, 2), "2");
    EXPECT_EQ(grid.Cell(1, 2), "4");
    EXPECT_EQ(grid.Cell(2, 2), "77");
    EXPECT_EQ(grid.Cell(4, 2), "3.00");
    EXPECT_EQ(grid.Cell(5, 2), "2.50");
    EXPECT_EQ(grid.Cell(6, 2), "12.5000");
    // 3 x 2.50 = 7.50, less 12.5 % is 6.5625, shown as 6.56. Rounding the discounted unit price
    // first would give 2.19 x 3 = 6.57.
    EXPECT_EQ(grid.Cell(7, 2), "6.56");
    EXPECT_FALSE(l.Modified);
}

TEST_F(SaleTest, AssignCopiesEveryFieldButTheOwner) {
    TSellItem& a = AddLine("1", "1.00");
    a.LevelNames[3] = "Jug";
    a.KP[5] = true;
    a.SlotPrices[11] = C("9");
    a.SN = "X1";
    TSell other;
    TSellItem& b = other.Items(1);
    b.Assign(&a);
    // The line still belongs to its own sale after the copy; the values below sit deep in the
    // arrays to show that these are copied beyond their first entries.
    EXPECT_EQ(b.Owner(), &other);
    EXPECT_EQ(b.LevelNames[3], "Jug");
    EXPECT_TRUE(b.KP[5]);
    EXPECT_EQ(b.SlotPrices[11], C("9"));
    EXPECT_EQ(b.SN, "X1");
    EXPECT_THROW(b.Assign(nullptr), EAssertionFailed);
    EXPECT_THROW(b.LevelPrice(7), EAssertionFailed);
}

} // namespace

// A recalculation records the line's base price: its price at the level the line came with,
// before a manual price, whatever level the recalculation then moves it to; the next one starts
// from the level the last one left. Worked by hand on a line of 10.00 (8.00 at level 2, 12.00
// at level 3), priced alone and in a whole-sale pass.
TEST_F(SaleTest, BasePriceIsThePriceAtTheLevelTheLineCameWith) {
    struct TCase {
        const char* Name;
        std::function<void(SaleTest& t, TSellItem& line)> Set;
        // LastBasePrice after the first recalculation, and below it after a second one on the same
        // line with nothing reset between.
        const char* First;
        const char* Second;
    };
    const TCase cases[] = {
        {"plain", [](SaleTest&, TSellItem&) {}, "10.00", "10.00"},
        {"a manual price", [](SaleTest&, TSellItem& l) { l.SetPrice(C("7.00")); }, "10.00", "10.00"},
        {"a quantity break to level 2",
         [](SaleTest&, TSellItem& l) {
             // 6 passes the break at 5. The first run records 10.00 from level 1 and leaves the
             // line at level 2, so the second records 8.00.
             l.QTY = C("6");
             l.SetQtyBreak(1, C("5"));
         },
         "10.00", "8.00"},
        {"the surcharge's day level 3",
         [](SaleTest& t, TSellItem&) {
             t.Globals->SurchargeInfo->Apply = true;
             t.Globals->SurchargeInfo->PriceLevel = 3;
         },
         "10.00", "12.00"},
        {"an export sale at level 2",
         [](SaleTest&, TSellItem&) {
             SaleHooks.ExportSale = [] { return true; };
             SaleHooks.Settings = [] {
                 TSaleSettings s;
                 s.NoGstLevel = 2;
                 return s;
             };
         },
         "10.00", "8.00"},
        {"a debtor's cheaper level 2", [](SaleTest&, TSellItem&) { SaleHooks.Customer = [] { return Debtor(2); }; }, "10.00",
         "8.00"},
        {"the shopper's club level 2",
         [](SaleTest&, TSellItem&) {
             // Unlike the debtor's level, the club level already counts in the first base price,
             // so both runs give 8.00.
             SaleHooks.Customer = [] {
                 TSaleCustomer c;
                 c.ShopperAccount = "FS1";
                 c.ShopperPriceLevel = 2;
                 return c;
             };
         },
         "8.00", "8.00"},
        {"an offer's price",
         [](SaleTest&, TSellItem& l) {
             // The offer's price stands in for the level price as the base, in both runs.
             l.OfferId = "D";
             l.OfferPrice = C("6.00");
         },
         "6.00", "6.00"},
        {"a time-charged line at level 2",
         [](SaleTest&, TSellItem& l) {
             // Charging by slots does not touch the base: it stays the 8.00 of the level the line
             // came with.
             l.LEVEL = 2;
             l.TIMESALE = "POOL";
             l.SlotMinutes[0] = C("30");
             l.SlotPrices[0] = C("5.00");
         },
         "8.00", "8.00"},
    };
    for (const TCase& c : cases) {
        for (bool inOnePass : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (inOnePass ? ", in one pass" : ", alone"));
            // Hooks, surcharge and sale are put back for each run, or one case's settings would
            // leak into the next. The surcharge is overwritten in place, so the pointer stays
            // valid.
            SaleHooks = TSaleHooks{};
            *Globals->SurchargeInfo = TSurchargeInfo{};
            Sale.Clear();
            TSellItem& line = AddLine("1", "10.00");
            line.PRICE[1] = C("8.00");
            line.PRICE[2] = C("12.00");
            c.Set(*this, line);
            for (const char* expected : {c.First, c.Second}) {
                // Each recalculation opens a pass of its own, which ends with the iteration, so
                // only the line's state carries over to the second.
                std::optional<TSalePricingPass> pass;
                if (inOnePass) pass.emplace();
                line.CalcLineTotal();
                EXPECT_EQ(line.LastBasePrice, C(expected));
            }
        }
    }
}
