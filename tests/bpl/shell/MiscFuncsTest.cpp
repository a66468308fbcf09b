/*
 * Checks four shell helpers on small values: text cut or padded to a width, one statistics record
 * added into another, a named lock, and a table field turned into display text. The lock test
 * marks its own thread as the main one, because the call that frees the waiting entry goes through
 * the main thread's queue. The field test works on a real DBF table in a temporary folder.
 */
#include <gtest/gtest.h>

#include "bpl/shell/ZelMiscFuncs.h"
#include "common/MainThread.h"
#include "TestSupport.h"
#include "common/DateTime.h"
#include "dbf/DbfTable.h"

namespace {

TEST(ZelMiscFuncs, FixWidthPadsAndCuts) {
    EXPECT_EQ(FixWidth("abc", 5), "abc  ");
    EXPECT_EQ(FixWidth("abcdefg", 5), "abcde");
    EXPECT_EQ(FixWidth("", 2), "  ");
    EXPECT_EQ(FixWidth("abc", 0), "");
}

// Every amount is added, vouchers (A8), cash out (A9) and debtor payments (A12) too: a
// summary of two drawers must not drop them.
TEST(ZelMiscFuncs, AddStatInfoAddsTheCountAndEveryAmount) {
    TStatInfo t, s;
    t.Count = 2;
    s.Count = 3;
    for (size_t i = 0; i < 14; ++i) {
        t.A[i] = Currency::FromUnits(100);
        s.A[i] = Currency::FromUnits(static_cast<int64_t>(i + 1));
    }
    for (size_t i = 0; i < 6; ++i) s.Amounts[i] = Currency::FromUnits(7);
    // Amounts and Custom are not filled in t, so the sums expected below equal the values in s.
    for (size_t i = 0; i < 10; ++i) s.Custom[i] = Currency::FromUnits(static_cast<int64_t>(20 + i));
    AddStatInfo(t, s);
    EXPECT_EQ(t.Count, 5);
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(t.A[i], Currency::FromUnits(100 + static_cast<int64_t>(i + 1))) << "A" << i + 1;
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(t.Amounts[i], Currency::FromUnits(7));
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(t.Custom[i], Currency::FromUnits(static_cast<int64_t>(20 + i)));
}

TEST(ZelMiscFuncs, LockSectionDropsASecondPressAndWaitsForTheHolder) {
    TLockSection section;
    const std::string name = "TfMain.ID_TotalClick";
    EXPECT_FALSE(section.IsLocked(name));
    section.Enter(name);
    EXPECT_TRUE(section.IsLocked(name));   // a second press returns at once
    // A nested entry waits, pumping the main thread, until the holder leaves.
    MainThread::MarkCurrentAsMain();
    // Posted before the second Enter, since that call does not return while the name is held.
    MainThread::Post([&] { section.Leave(name); });
    section.Enter(name);
    // The posted Leave ended the first hold, so one entry is left and a single Leave frees the
    // name.
    EXPECT_EQ(section.Count(), 1);
    section.Leave(name);
    EXPECT_FALSE(section.IsLocked(name));
}

} // namespace

TEST(ZelMiscFuncs, FieldToTextShowsDatesInTheShortFormat) {
    postest::TTempDir dir;
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("F.DBF");
    t.CreateTable({{"NAME", 'C', 8, 0}, {"QTY", 'N', 6, 2}, {"WHEN", 'D', 8, 0}});
    t.Open();
    t.Append();
    t.FieldByName("NAME").SetAsString("Latte");
    t.FieldByName("QTY").SetAsString("2.5");
    t.FieldByName("WHEN").SetAsString("20240229");
    t.Post();
    t.Append();
    // Posted with no field set, which gives the blank date read after Next.
    t.Post();
    t.First();
    EXPECT_EQ(FieldToText(t.FieldByName("NAME")), "Latte");
    EXPECT_EQ(FieldToText(t.FieldByName("QTY")), t.FieldByName("QTY").AsString());
    EXPECT_EQ(FieldToText(t.FieldByName("WHEN")), "29/02/2024");
    t.Next();
    EXPECT_EQ(FieldToText(t.FieldByName("WHEN")), "");  // a blank date
    t.Close();
}
