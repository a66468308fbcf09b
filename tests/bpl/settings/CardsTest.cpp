/*
 * Checks the card set-up that is kept as rows of category 3 in the TRSUM100 table. Tests start
 * from a store folder, empty or filled with chosen rows, change cards through TPosCards or
 * TPosCard, and read the rows back, so they judge what reached the table and not what the object
 * remembers. Cards 1 to 6 use the row numbers 76, 77, 78, 82, 83 and 84. The EFTPOS link goes to
 * the terminal settings instead. The last two tests set a second process and a second table handle
 * against the card's own saves.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "bpl/clerks/ClerkTestStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"

using clerktest::TStoreFolder;

TEST(Cards, CardFourOnAnEmptyTableIsAppendedAtItsRow) {
    TStoreFolder store;
    TPosCards cards;
    TPosCard& card = cards.Items(4);
    EXPECT_EQ(card.Number(), 82);
    EXPECT_EQ(card.Name(), "");
    EXPECT_EQ(card.Minimum(), Currency());
    EXPECT_EQ(card.Surcharge(), Currency());
    EXPECT_EQ(card.SurchargeType(), 0);
    EXPECT_FALSE(card.CashOut());

    // Cards 1..3 were made first, each on its own row; nothing else was written.
    auto rows = store.Rows();
    // An ASSERT, because the loop below indexes four rows.
    ASSERT_EQ(rows.size(), 4u);
    // Numbers are right-aligned to five places, and the fourth card jumps from 78 to 82.
    const char* numbers[] = {"   76", "   77", "   78", "   82"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i]["CATEG"], "3");
        EXPECT_EQ(rows[i]["RAWNUMBR"], numbers[i]);
        EXPECT_EQ(rows[i]["DESCRIP"], "");
        EXPECT_EQ(rows[i]["P1"], "");
        EXPECT_EQ(rows[i]["DYES"], "");
    }
    // The store's index knows the new rows.
    TDbfTable t;
    // The table is opened afresh, so the index is checked as another user of the files would find
    // it.
    t.SetDatabaseName(store.dir.path());
    t.SetTableName("TRSUM100");
    t.Open();
    NtxOpenIndex(t, "TRNUM100");
    NtxSelectTag(t, "TRNUM100");
    // The key is the category followed by the five-place number: "3" and "   82".
    ASSERT_TRUE(NtxFindKey(t, "3   82", true));
    EXPECT_EQ(t.RecNo(), 4u);

    // A card made again finds its row.
    TPosCard again(4);
    EXPECT_EQ(store.Rows().size(), 4u);
}

TEST(Cards, SaveWritesOnlyTheSetupColumns) {
    // The row mixes spellings on purpose: "True" and "-1" both read as true, and a blank P3 reads
    // as type 0. QYES, DYES and DYTD stand for columns that a save must leave alone.
    TStoreFolder store(std::vector<clerktest::TRow>{{{"CATEG", "3"}, {"NUMBR", "   76"}, {"DESCRIP", "Visa"}, {"P1", "10"}, {"P2", "1.5"},
                         {"P3", ""}, {"P4", "-1"}, {"P5", "True"}, {"P6", "-1"}, {"P7", "100"}, {"QYES", "3"},
                         {"DYES", "45.5"}, {"DYTD", "900.25"}}});
    TPosCards cards;
    TPosCard& visa = cards.Items(1);
    EXPECT_EQ(visa.Name(), "Visa");
    EXPECT_EQ(visa.Minimum(), Currency(10));
    EXPECT_EQ(visa.Surcharge(), Currency::Parse("1.5"));
    EXPECT_EQ(visa.SurchargeType(), 0);
    EXPECT_TRUE(visa.CashOut());
    EXPECT_TRUE(visa.Sign());
    EXPECT_TRUE(visa.Linked2EftDefault());
    EXPECT_EQ(visa.SurchargeThreshold(), Currency(100));

    // There is no separate save call: each setter has written the row by the time it is read
    // below.
    visa.SetName("Visa Card");
    visa.SetSurchargeType(1);
    visa.SetCashOut(false);
    visa.SetSurchargeThreshold(Currency::Parse("250.75"));
    auto row = store.RowsOf("76").at(0);
    EXPECT_EQ(row["DESCRIP"], "Visa Card");
    EXPECT_EQ(row["P1"], "10");
    EXPECT_EQ(row["P2"], "1.5");
    EXPECT_EQ(row["P3"], "1");
    EXPECT_EQ(row["P4"], "0");
    // No setter touched this one, yet "True" has become "-1": a save writes the set-up columns
    // again from the card's values, not just the changed one.
    EXPECT_EQ(row["P5"], "-1");
    EXPECT_EQ(row["P6"], "-1");   // never written here
    EXPECT_EQ(row["P7"], "250.75");
    EXPECT_EQ(row["QYES"], "3");
    EXPECT_EQ(row["DYES"], "45.5");
    EXPECT_EQ(row["DYTD"], "900.25");
}

TEST(Cards, UpdatingHoldsTheSaveUntilCleared) {
    TStoreFolder store;
    TPosCards cards;
    TPosCard& card = cards.Items(2);
    card.SetUpdating(true);
    card.SetName("Amex");
    card.SetSurcharge(Currency(3));
    // The row is already there, since asking for the card added it, but the held name has not
    // reached it.
    EXPECT_EQ(store.RowsOf("77").at(0)["DESCRIP"], "");
    // Clearing the flag does the save, and both held changes arrive together.
    card.SetUpdating(false);
    auto row = store.RowsOf("77").at(0);
    EXPECT_EQ(row["DESCRIP"], "Amex");
    EXPECT_EQ(row["P2"], "3");
    // A newly made card reads the table, so the name does not come from the first object.
    EXPECT_EQ(TPosCard(2).Name(), "Amex");
}

TEST(Cards, EftposLinkIsATerminalSettingWithTheRowAsDefault) {
    TStoreFolder store(std::vector<clerktest::TRow>{{{"CATEG", "3"}, {"NUMBR", "   76"}, {"P6", "-1"}}});
    TPosCards cards;
    // With no terminal setting yet, the answer comes from P6: "-1" gives true for card 1, and the
    // row newly added for card 2 gives false.
    EXPECT_TRUE(cards.Items(1).GetLinked2Eft());
    EXPECT_FALSE(cards.Items(2).GetLinked2Eft());
    cards.Items(1).SetLinked2Eft(false);
    // The setting is named after the row number, 76, not the card's position, 1. Its "0" now wins
    // over the "-1" in the row, which stays as it was.
    EXPECT_EQ(store.terminal["Cards:Linked2Eft76"], "0");
    EXPECT_FALSE(cards.Items(1).GetLinked2Eft());
    cards.Items(2).SetLinked2Eft(true);
    EXPECT_EQ(store.terminal["Cards:Linked2Eft77"], "1");
    EXPECT_TRUE(cards.Items(2).GetLinked2Eft());
    EXPECT_EQ(store.RowsOf("76").at(0)["P6"], "-1");
}

TEST(Cards, OutOfRangeAndOpenTotalsAreRefused) {
    TStoreFolder store;
    TPosCards cards;
    EXPECT_THROW(cards.Items(0), EAssertionFailed);
    EXPECT_THROW(cards.Items(7), EAssertionFailed);
    {
        // The block limits how long the totals are open; they must be closed again before the rows
        // are read below.
        TTrSumRows open("test");
        try {
            TPosCard card(1);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "made while the totals were open";
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find("Source/Client/PosBPL/dbf/zelCards"), std::string::npos) << e.what();
        }
    }
    // None of the three refusals may have added a row on the way.
    EXPECT_TRUE(store.Rows().empty());
    // A store folder without the table: a clear error, nothing made.
    std::remove(store.dir.file("TRSUM100.DBF").c_str());
    EXPECT_ANY_THROW(TPosCard(1));
}

TEST(Cards, MoneyReadsTheSurchargeOfTheCards) {
    TStoreFolder store(std::vector<clerktest::TRow>{{{"CATEG", "3"}, {"NUMBR", "   77"}, {"P2", "2.5"}, {"P3", "0"}, {"P7", "500"}},
                        {{"CATEG", "3"}, {"NUMBR", "   84"}, {"P2", "0.75"}, {"P3", "1"}}});
    TPosCards cards;
    // The global points at a local object, so it and the hook are cleared at the end of the test.
    Cards = &cards;
    ConnectCardSurcharges();
    TCardSurcharge two = MoneyHooks.CardSurcharge(2);
    EXPECT_EQ(two.Value, Currency::Parse("2.5"));
    EXPECT_EQ(two.Type, 0);
    EXPECT_EQ(two.Threshold, Currency(500));
    // Card 6 reads row 84.
    TCardSurcharge six = MoneyHooks.CardSurcharge(6);
    EXPECT_EQ(six.Value, Currency::Parse("0.75"));
    EXPECT_EQ(six.Type, 1);
    // Past the last card the hook answers with a zero surcharge, where Items(7) throws.
    EXPECT_EQ(MoneyHooks.CardSurcharge(7).Value, Currency());
    Cards = nullptr;
    MoneyHooks.CardSurcharge = nullptr;
}

// Another terminal posts sales to the card's row while this one saves the card's set-up
// again and again: every posting and the last name survive, and racing first reads of a
// missing row add it once.
TEST(Cards, SaveWhileAnotherProcessPostsKeepsBoth) {
    TStoreFolder store;
    constexpr int kPostings = 60;
    constexpr int kSaves = 40;
    // The pipe is a starting gate: the child waits for one byte, so both processes begin on the
    // table at about the same time.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With its own copy of the write end closed, the child's read returns 0 if the parent goes
        // away without writing, and it exits instead of waiting for ever.
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 1) _exit(2);
        // The exit code tells the parent what went wrong: 2 no start byte, 3 row not found, 4 lock
        // refused, 5 an exception.
        int rc = 0;
        try {
            TPosCards racing;
            racing.Items(5);   // may append the rows, or find the parent's
            TDbfTable t;
            t.SetDatabaseName(store.dir.path());
            t.SetTableName("TRSUM100");
            t.SetTranslateASCII(true);
            t.Open();
            NtxOpenIndex(t, "TRNUM100");
            NtxOpenIndex(t, "TRNAM100");
            NtxSelectTag(t, "TRNUM100");
            for (int i = 0; i < kPostings; ++i) {
                if (!NtxFindKey(t, "3   83", true)) { rc = 3; break; }
                // The lock is taken before the old amounts are read and held until the new ones
                // are posted. Otherwise a save from the parent could fall between the two.
                if (!t.RLock()) { rc = 4; break; }
                t.Edit();
                t.FieldByName("QYES").SetAsCurrency(t.FieldByName("QYES").AsCurrency() + Currency(1));
                t.FieldByName("DYES").SetAsCurrency(t.FieldByName("DYES").AsCurrency() + Currency::Parse("2.5"));
                t.Post();
                // Letting go after each posting gives the parent's saves a chance to come in
                // between.
                t.RUnlock(t.RecNo());
            }
            t.Close();
        } catch (...) {
            rc = 5;
        }
        // _exit skips destructors and exit handlers, so the child's copy of the store folder is
        // not torn down under the parent and the test run does not go on twice.
        _exit(rc);
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    TPosCards cards;
    TPosCard& card = cards.Items(5);
    // Each round saves twice, so 80 saves run against 60 postings on the same row.
    for (int i = 1; i <= kSaves; ++i) {
        card.SetName("Card " + std::to_string(i));
        card.SetMinimum(Currency(i));
    }
    int status = 0;
    // The rows are read only after the child has ended, when every posting is in.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto rows = store.RowsOf("83");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["DESCRIP"], "Card " + std::to_string(kSaves));
    EXPECT_EQ(rows[0]["P1"], std::to_string(kSaves));
    EXPECT_EQ(rows[0]["QYES"], std::to_string(kPostings));
    // 60 postings of 2.5 make 150. Comparing as money keeps the way the column writes its decimals
    // out of it.
    EXPECT_EQ(Currency::Parse(rows[0]["DYES"]), Currency::Parse("2.5") * kPostings);
    // Cards 1..4 came before card 5 in both processes, each row once.
    for (const char* n : {"76", "77", "78", "82"}) EXPECT_EQ(store.RowsOf(n).size(), 1u) << n;
}

// A row another terminal keeps locked: the save is refused with a clear error, nothing is
// written and the refusal is in the bug log.
TEST(Cards, SaveOfARowLockedElsewhereWritesNothing) {
    TStoreFolder store(std::vector<clerktest::TRow>{{{"CATEG", "3"}, {"NUMBR", "   76"}, {"DESCRIP", "Visa"}}});
    TPosGlobals globals;
    PosGlobals = &globals;
    std::string log;
    // The lambda holds a reference to log, so PosGlobals is reset before the test returns.
    globals.OnBugTrack = [&](const std::string& line) { log += line + "\n"; };
    TPosCard card(1);
    TDbfTable other;
    other.SetDatabaseName(store.dir.path());
    other.SetTableName("TRSUM100");
    other.Open();
    // The table has a single row, so the first record is the card's.
    other.First();
    ASSERT_TRUE(other.RLock());
    EXPECT_THROW(card.SetName("Visa Debit"), EZelGeneralError);
    EXPECT_NE(log.find("TDM.RLock - Failed on"), std::string::npos) << log;
    other.Unlock();
    EXPECT_EQ(store.RowsOf("76").at(0)["DESCRIP"], "Visa");
    // The same card object can save once the lock is gone; the refusal did not leave it unusable.
    card.SetName("Visa Debit");
    EXPECT_EQ(store.RowsOf("76").at(0)["DESCRIP"], "Visa Debit");
    other.Close();
    PosGlobals = nullptr;
}
