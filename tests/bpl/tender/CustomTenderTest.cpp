/*
 * Checks how the ten custom tenders are kept as store rows, Items(1) to Items(10) being numbers
 * 102 to 111. Each test first opens its own TStoreFolder, changes tenders through their setters
 * and reads the rows back by number, so it compares what was saved and not what the object holds.
 * A message is spread over three columns and reaches the store with the next setter that saves.
 */
#include <gtest/gtest.h>

#include "bpl/clerks/ClerkTestStore.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/shell/ZelTypes.h"

using clerktest::TStoreFolder;

TEST(CustomTender, MessageIsSplitIntoThreeParts) {
    TStoreFolder store;
    TPosCustomTenders tenders;
    TPosCustomTender& t1 = tenders.Items(1);
    EXPECT_EQ(t1.Number(), 102);
    struct TCase { std::string message, p2, p3, p4, readBack; };
    const std::string m48 = "ABCDEFGHIJKLMNOPabcdefghijklmnop0123456789ABCDEF";
    // P2, P3 and P4 take 16 characters each and read back without trailing blanks, so joining them
    // must pad a part to 16 first. In "Thank you, come again" the 16th character is a blank: P2
    // shows 15 characters, yet the message comes back whole.
    const TCase cases[] = {
        {"12345678901234567890", "1234567890123456", "7890", "", "12345678901234567890"},
        {m48, m48.substr(0, 16), m48.substr(16, 16), m48.substr(32), m48},
        {m48 + "XYZ", m48.substr(0, 16), m48.substr(16, 16), m48.substr(32), m48},   // cut to 48
        {"short", "short", "", "", "short"},
        {"", "", "", "", ""},
        // blanks where the parts meet stay in the message
        {"Thank you, come again", "Thank you, come", "again", "", "Thank you, come again"},
        {"Paid by voucher                 thanks", "Paid by voucher", "", "thanks",
         "Paid by voucher                 thanks"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        t1.SetMessage(c.message);
        t1.SetName("Voucher");   // saves the message with it
        auto row = store.RowsOf("102").at(0);
        EXPECT_EQ(row["P2"], c.p2);
        EXPECT_EQ(row["P3"], c.p3);
        EXPECT_EQ(row["P4"], c.p4);
        // Drops the text held in memory, so Message() has to be rebuilt from the three columns.
        t1.Reload();
        EXPECT_EQ(t1.Message(), c.readBack);
        EXPECT_EQ(TPosCustomTender(1).Message(), c.readBack);
    }
}

TEST(CustomTender, MessageWaitsForTheNextSave) {
    TStoreFolder store;
    TPosCustomTender t(2);
    t.SetMessage("Not yet");
    EXPECT_EQ(store.RowsOf("103").at(0)["P2"], "");
    t.SetCopies(3);
    auto row = store.RowsOf("103").at(0);
    EXPECT_EQ(row["P2"], "Not yet");
    EXPECT_EQ(row["P1"], "3");
}

TEST(CustomTender, RowsAndCopies) {
    TStoreFolder store(std::vector<clerktest::TRow>{{{"CATEG", "3"}, {"NUMBR", "  104"}, {"DESCRIP", "Gift"}, {"P1", "2"}, {"DYES", "12"}},
                        {{"CATEG", "3"}, {"NUMBR", "  105"}, {"DESCRIP", "Odd"}, {"P1", "two"}}});
    TPosCustomTenders tenders;
    EXPECT_EQ(tenders.Items(10).Number(), 111);
    EXPECT_EQ(tenders.Items(1).Copies(), 1);   // appended, P1 empty
    EXPECT_EQ(tenders.Items(3).Name(), "Gift");
    EXPECT_EQ(tenders.Items(3).Copies(), 2);
    EXPECT_EQ(tenders.Items(4).Copies(), 1);   // not a number
    // Rows 102..111 once each; the appended ones carry only CATEG and NUMBR.
    for (int n = 102; n <= 111; ++n) ASSERT_EQ(store.RowsOf(std::to_string(n)).size(), 1u) << n;
    auto appended = store.RowsOf("111").at(0);
    EXPECT_EQ(appended["RAWNUMBR"], "  111");
    EXPECT_EQ(appended["GLACCT1"], "");
    EXPECT_EQ(appended["DESCRIP"], "");

    // Until SetUpdating(false) the setters leave the row alone; that call then writes both
    // changes.
    tenders.Items(3).SetUpdating(true);
    tenders.Items(3).SetName("Gift Card");
    tenders.Items(3).SetCopies(4);
    EXPECT_EQ(store.RowsOf("104")[0]["DESCRIP"], "Gift");
    tenders.Items(3).SetUpdating(false);
    auto row = store.RowsOf("104").at(0);
    EXPECT_EQ(row["DESCRIP"], "Gift Card");
    EXPECT_EQ(row["P1"], "4");
    // A column that the test never set through the tender must survive the save.
    EXPECT_EQ(row["DYES"], "12");

    EXPECT_THROW(tenders.Items(11), EAssertionFailed);
    EXPECT_THROW(TPosCustomTender(0), EAssertionFailed);
    ASSERT_NE(CustomTenders, nullptr);
    EXPECT_EQ(CustomTenders->Count(), 10);
}
