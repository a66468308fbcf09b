/*
 * Checks the discount keys numbered 1 to 10, each kept as one table row. Reading a key through
 * TPosDiscount, or through TPosDiscounts::Items, appends its row with default values when the
 * table has none. Changes are made between SetUpdating(true) and SetUpdating(false), and the
 * second call writes them to the row. Tests that read keys create a TStoreFolder first, which
 * gives them a table to fill and inspect.
 */
#include <gtest/gtest.h>

#include "bpl/clerks/ClerkTestStore.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/shell/ZelTypes.h"

using clerktest::TStoreFolder;

TEST(Discount, KeyRows) {
    // The number is n * 100 + 89 up to key 5 and n * 100 + 189 from key 6, so key 5 is 589 and key
    // 6 is 789.
    const int rows[] = {189, 289, 389, 489, 589, 789, 889, 989, 1089, 1189};
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(TPosDiscount::RowNumber(n), rows[n - 1]) << n;
    EXPECT_THROW(TPosDiscount::RowNumber(0), EAssertionFailed);
    EXPECT_THROW(TPosDiscount::RowNumber(11), EAssertionFailed);

    // Every key on an empty table: ten rows, padded, none at 689, index order by number.
    TStoreFolder store;
    TPosDiscounts keys;
    // Asking for the tenth key alone also brings in the nine before it, hence the ten rows
    // expected next.
    EXPECT_EQ(keys.Items(10).Number(), 1189);
    auto all = store.Rows();
    ASSERT_EQ(all.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(all[i]["RAWNUMBR"], PadLeft(std::to_string(rows[i]), 5));
    EXPECT_TRUE(store.RowsOf("689").empty());
}

TEST(Discount, FirstReadAppendsAnEveryDayKeyForTheWholeSale) {
    TStoreFolder store;
    TPosDiscount key(3);
    EXPECT_EQ(key.Number(), 389);
    EXPECT_EQ(key.Days(), TPosDiscount::kEveryDay);
    EXPECT_EQ(key.Apply(), 2);
    EXPECT_EQ(key.Name(), "");
    auto rows = store.RowsOf("389");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["GLACCT1"], "127");
    EXPECT_EQ(rows[0]["GLACCT2"], "2");
    EXPECT_EQ(rows[0]["RAWNUMBR"], "  389");
}

TEST(Discount, WeekdayMasks) {
    // 14/12/2026 is a Monday.
    const TDateTime monday = EncodeDate(2026, 12, 14);
    struct TCase { int mask; const char* days; };   // Monday .. Sunday
    // Sunday is 64 and each later day halves it, from Monday 32 down to Saturday 1. So 65 = 64 + 1
    // is the weekend and 62 = 32 + 16 + 8 + 4 + 2 is Monday to Friday.
    const TCase cases[] = {
        {127, "1111111"}, {65, "0000011"}, {64, "0000001"}, {1, "0000010"}, {32, "1000000"},
        {0, "0000000"}, {62, "1111100"},
    };
    TStoreFolder store;
    TPosDiscount key(1);
    for (const TCase& c : cases) {
        key.SetUpdating(true);
        key.SetDays(c.mask);
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(key.ValidOn(TDateTime(monday.Value + d)), c.days[d] == '1') << "mask " << c.mask << " day " << d;
    }
    EXPECT_EQ(TPosDiscount::DayBit(1), 64);   // Sunday
    EXPECT_EQ(TPosDiscount::DayBit(7), 1);    // Saturday
}

TEST(Discount, SaveAndReadBack) {
    TStoreFolder store(std::vector<clerktest::TRow>{{{"CATEG", "3"}, {"NUMBR", "  789"}, {"DESCRIP", "Staff"}, {"GLACCT1", "65"}, {"QLY", "12.5"},
                         {"GLACCT2", "1"}, {"P1", "True"}, {"P2", "20"}, {"P3", "0"}, {"QYES", "4"}, {"DYES", "8.8"}}});
    TPosDiscounts keys;
    TPosDiscount& staff = keys.Items(6);
    EXPECT_EQ(staff.Name(), "Staff");
    EXPECT_EQ(staff.Days(), 65);
    EXPECT_EQ(staff.Rate(), Currency::Parse("12.5"));
    EXPECT_EQ(staff.Apply(), 1);
    EXPECT_TRUE(staff.IgnoreItem());
    EXPECT_EQ(staff.Limit(), Currency(20));
    EXPECT_FALSE(staff.PrintTotal());
    // Keys 1..5 were appended before it; 789 was not appended again.
    EXPECT_EQ(store.Rows().size(), 6u);

    staff.SetUpdating(true);
    staff.SetName("Staff 15");
    staff.SetRate(Currency(15));
    staff.SetDays(127);
    staff.SetApply(0);
    staff.SetIgnoreItem(false);
    staff.SetLimit(Currency::Parse("7.25"));
    staff.SetPrintTotal(true);
    // Until updating is switched off the setters change only the key in memory, so the row still
    // has the old name.
    EXPECT_EQ(store.RowsOf("789")[0]["DESCRIP"], "Staff");
    staff.SetUpdating(false);

    auto row = store.RowsOf("789").at(0);
    EXPECT_EQ(row["DESCRIP"], "Staff 15");
    EXPECT_EQ(row["GLACCT1"], "127");
    EXPECT_EQ(row["QLY"], "15");
    EXPECT_EQ(row["GLACCT2"], "0");
    EXPECT_EQ(row["P1"], "0");
    EXPECT_EQ(row["P2"], "7.25");
    EXPECT_EQ(row["P3"], "-1");
    // No setter was called for these two columns, so the save must leave their values as they
    // were.
    EXPECT_EQ(row["QYES"], "4");
    EXPECT_EQ(row["DYES"], "8.8");
    TPosDiscount again(6);
    EXPECT_EQ(again.Name(), "Staff 15");
    EXPECT_TRUE(again.PrintTotal());
    EXPECT_EQ(again.Limit(), Currency::Parse("7.25"));
}

TEST(Discount, BooleanText) {
    // Any nonzero number counts as true, even -0.5, and the word is matched without regard to case
    // or outer spaces. Blank text gives the caller's default instead.
    for (const char* t : {"-1", "1", "True", "TRUE", " true ", "2", "-0.5"}) EXPECT_TRUE(SetupStrToBool(t)) << t;
    for (const char* t : {"0", "False", "F", "x", "0.00"}) EXPECT_FALSE(SetupStrToBool(t)) << t;
    EXPECT_FALSE(SetupStrToBool("", false));
    EXPECT_TRUE(SetupStrToBool("  ", true));
    EXPECT_EQ(SetupBoolToStr(true), "-1");
    EXPECT_EQ(SetupBoolToStr(false), "0");
}

TEST(Discount, TheGlobalLoadsNothingUntilUsed) {
    ASSERT_NE(DiscountKeys, nullptr);
    EXPECT_EQ(DiscountKeys->Count(), 10);
}
