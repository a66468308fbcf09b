/*
 * Checks the rules behind the sale's commands: recent items and void records, discount keys,
 * status texts, quick payments, price levels, idle times and layby captions. Most checks pass
 * plain values to a function and compare its answer. The discount tests instead build lines in the
 * fixture's Sale, let ChooseDiscount change them and read the result back through Keys(). Calls
 * within one test build on each other, since a key set by one call decides which lines the next
 * may take. Each test starts with an empty sale, as googletest makes a new fixture object for it.
 */
#include <gtest/gtest.h>

#include "SaleTestSupport.h"
#include "bpl/sale/ZelSaleCommands.h"

using namespace SaleCommands;

class SaleCommandsTest : public SaleTest {
protected:
    // Per line: discount key number, or '.' for none.
    std::string Keys() const {
        // Lines count from 1. The character arithmetic holds for key numbers 1 to 9 only; keys 0
        // and 4 on two lines give ".4".
        std::string s;
        for (int i = 1; i <= Sale.ItemCount(); ++i) s += Sale.Line(i).DISCRATE ? char('0' + Sale.Line(i).DISCRATE) : '.';
        return s;
    }
};

// Recent items are offered only while the sale holds both resumed and newly added lines, so
// clearing the one Resumed mark ends the offer again.
TEST_F(SaleCommandsTest, RecentItemsAndVoidRecords) {
    EXPECT_FALSE(OffersRecentItems(Sale));
    AddLine("1", "2.00").Resumed = true;
    EXPECT_FALSE(OffersRecentItems(Sale));   // only resumed lines
    AddLine("2", "3.00");
    EXPECT_TRUE(OffersRecentItems(Sale));
    Sale.Line(1).Resumed = false;
    EXPECT_FALSE(OffersRecentItems(Sale));   // a fresh sale

    struct TCase { int voids; bool resumed, recent; bool keeps, writes; };
    const TCase cases[] = {
        {0, false, false, false, false}, {0, true, true, false, false},
        {1, false, false, false, true},  {1, true, false, true, true},  {1, true, true, true, false},
        {2, false, false, true, true},   {2, true, true, true, true},
    };
    // The resumed flag goes only to the first function and recent only to the second. One void is
    // kept if the sale was resumed, and gets a cancel record unless recent is set; with two voids
    // both answers are true whatever the flag.
    for (const TCase& c : cases) {
        EXPECT_EQ(KeepsVoidRecords(c.voids, c.resumed), c.keeps) << c.voids << c.resumed;
        EXPECT_EQ(WritesCancelRecord(c.voids, c.recent), c.writes) << c.voids << c.recent;
    }
}

TEST_F(SaleCommandsTest, DiscountKeysOffered) {
    const TDateTime monday = EncodeDate(2026, 12, 14), sunday = EncodeDate(2026, 12, 13);
    // Days is a bit mask: 127 sets all seven weekdays, and 64 is Sunday. The rights text is read
    // by key number counted from 1, so key 3 needs a '1' as its third character.
    TDiscountKey k{3, "Staff", Currency(10), 127, 0};
    EXPECT_TRUE(DiscountOffered(k, "0010000000", monday));
    EXPECT_FALSE(DiscountOffered(k, "1101111111", monday));   // no right for key 3
    EXPECT_FALSE(DiscountOffered(k, "11", monday));           // rights too short
    k.Days = 64;                                              // Sundays only
    EXPECT_FALSE(DiscountOffered(k, "1111111111", monday));
    EXPECT_TRUE(DiscountOffered(k, "1111111111", sunday));
    // Days is still 64 here, so on a Sunday with full rights the blank name alone causes the
    // refusal.
    k.Name = "   ";
    EXPECT_FALSE(DiscountOffered(k, "1111111111", sunday));
}

TEST_F(SaleCommandsTest, ModeZeroReachesBackOverCondimentsToTheirMainLine) {
    AddLine("A", "5.00");
    AddLine("B", "8.00");
    AddCondiment("C1", "0.50");
    AddCondiment("C2", "0.50");
    const TDiscountKey k{4, "Happy", Currency(20), 127, 0};
    EXPECT_EQ(ChooseDiscount(Sale, k, true), 0);
    // The key goes on C2, C1 and B, walking back from the last line, and stops at B because it is
    // the first main line met. A stays without one.
    EXPECT_EQ(Keys(), ".444");
    EXPECT_EQ(Sale.Line(2).DISCOUNT, Currency(20));
    EXPECT_EQ(Sale.Line(2).DISCNAME, "Happy");
}

TEST_F(SaleCommandsTest, ModesOneAndTwoSkipOffersAndKeyedLinesAndRemoveClears) {
    AddLine("A", "5.00");
    AddLine("B", "8.00").STAT = 2;                 // in an offer
    // The reference is used only before the next AddLine, so it does not matter whether adding a
    // line moves the earlier ones.
    TSellItem& keyed = AddLine("C", "4.00");       // discounted by key 1 already
    keyed.DISCRATE = 1;
    keyed.DISCOUNT = Currency(5);
    AddLine("D", "6.00").SpecialPriced = true;
    const TDiscountKey two{2, "Staff", Currency(10), 127, 2};
    EXPECT_EQ(ChooseDiscount(Sale, two, false), 2);   // stays active
    EXPECT_EQ(Keys(), "2.1.");                        // special price skipped
    const TDiscountKey one{3, "Loyal", Currency(10), 127, 1};
    EXPECT_EQ(ChooseDiscount(Sale, one, true), 0);
    // A and C hold keys and B is in an offer, which leaves D. This call differs from the previous
    // one in mode and last argument, and here the special price does take the key.
    EXPECT_EQ(Keys(), "2.13");

    Sale.Line(2).DISCRATE = 5;   // an offer line's own key is kept by the removal
    // Key number 0 means removal. The keys stand at "2513" before it, and only the 5 on the offer
    // line survives.
    EXPECT_EQ(ChooseDiscount(Sale, TDiscountKey{0, "", Currency(), 127, 0}, true), 0);
    EXPECT_EQ(Keys(), ".5..");
    EXPECT_TRUE(Sale.Line(1).DISCOUNT.IsZero());
    EXPECT_EQ(Sale.Line(1).DISCNAME, "");
}

TEST_F(SaleCommandsTest, StatusLineTexts) {
    EXPECT_EQ(TareText(C("0.125"), 3), "Tare Weight for Scales: 0.125");
    // 12 characters get the prefix, 16 do not.
    EXPECT_EQ(DebtorText("Jones", "&Co Ltd", false, Currency()), "Debtor: Jones &&Co Ltd");
    EXPECT_EQ(DebtorText("Jo", "Smith", false, Currency()), "Debtor: Jo Smith");
    // The name is 13 characters long and still gets the prefix.
    EXPECT_EQ(DebtorText("Acme", "Hardware", false, Currency()), "Debtor: Acme Hardware");
    // 9 + 1 + 7 is 17, the bare name; the prefix would have made it 25.
    EXPECT_EQ(DebtorText("Acme Hard", "Limited", false, Currency()).size(), 17u);
    EXPECT_EQ(DebtorText("Acme", "Bldrs", true, C("1234.5")), "Acme Bldrs [$1,234.50]");
    EXPECT_EQ(DebtorText("Ab", "Cdefghi", false, Currency()), "Debtor: Ab Cdefghi");        // 10
    EXPECT_EQ(DebtorText("Abcdefg", "Hijklmno", false, Currency()), "Abcdefg Hijklmno");  // 16
    EXPECT_EQ(ShopperText("Mr", "Bo", Currency(2)), "Shopper: Mr Bo [$2.00]");
    EXPECT_EQ(ShopperText("Mrs", "Jane Citizen", C("12.5")), "Mrs Jane Citizen [$12.50]");
}

TEST_F(SaleCommandsTest, QuickPayAmounts) {
    struct TCase { const char* caption; bool ok; const char* amount; };
    const TCase cases[] = {{"$5", true, "5"}, {"$50", true, "50"}, {"Due", false, "0"}, {"$", false, "0"}, {"$1e3", false, "0"}};
    for (const TCase& c : cases) {
        // The amount is compared only on success, so the "0" in the refused rows is never tested.
        // "$1e3" shows that an exponent is not accepted as a number.
        Currency a;
        EXPECT_EQ(QuickAmount(c.caption, a), c.ok) << c.caption;
        if (c.ok) EXPECT_EQ(a, C(c.amount)) << c.caption;
    }
    struct TDue { const char* cell; const char* amount; const char* complaint; };
    const TDue dues[] = {
        {"100", "100", ""},
        {" 20.00 ", "37.50", ""},     // not above the total
        {"12AB", "37.50", ""},        // a code, not money
        {"", "37.50", ""},
        {"99999.99", "99999.99", ""},
        // more than the keypad types: refused, nothing to tender
        {"1234567", "0", "Cash Amount takes at most $99999.99"},
        {"100000", "0", "Cash Amount takes at most $99999.99"},
        {"40.505", "0", "Cash Amount takes at most 2 decimals"},
    };
    for (const TDue& d : dues) {
        // Starting from "stale" proves that a successful call empties the complaint. A usable cell
        // counts only above the 37.50 total: 100 is taken, while 20.00 falls back to 37.50.
        std::string why = "stale";
        EXPECT_EQ(DueAmount(d.cell, C("37.50"), why), C(d.amount)) << d.cell;
        EXPECT_EQ(why, d.complaint) << d.cell;
    }
    EXPECT_TRUE(TakesCurrencySymbol("bQuick10"));
    EXPECT_FALSE(TakesCurrencySymbol("bQuick5"));
    EXPECT_FALSE(TakesCurrencySymbol("bQuickDue"));
}

// Price levels outside 0 to 6 fall back to 0, and a length tag is the length less one. An idle
// limit is reached at equality, and a limit of 0 switches the timeout off.
TEST_F(SaleCommandsTest, PriceLevelsIdleAndLayby) {
    EXPECT_EQ(FixedPriceLevel(0), 0);
    EXPECT_EQ(FixedPriceLevel(6), 6);
    EXPECT_EQ(FixedPriceLevel(7), 0);
    EXPECT_EQ(FixedPriceLevel(-1), 0);
    EXPECT_EQ(FixedPriceLength(3), 3);
    EXPECT_EQ(FixedPriceLength(4), 0);
    EXPECT_EQ(LengthTag(1), 0);
    EXPECT_EQ(LengthTag(2), 1);
    EXPECT_EQ(LengthTag(3), 2);
    EXPECT_FALSE(LogonTimedOut(0.5, 0.49));
    EXPECT_TRUE(LogonTimedOut(0.5, 0.5));
    EXPECT_FALSE(LogonTimedOut(0, 100));
    EXPECT_TRUE(AutoSuspendDue(2, 2.0, true, "T12"));
    EXPECT_FALSE(AutoSuspendDue(2, 2.0, true, "OTC"));
    EXPECT_FALSE(AutoSuspendDue(2, 2.0, false, "T12"));
    EXPECT_FALSE(AutoSuspendDue(0, 99, true, "T12"));
    EXPECT_EQ(LaybyCaption("Layby", 0), "Find Layby");
    EXPECT_EQ(LaybyCaption("Layby", 2), "Layby Pay");
}
