// The journal's transaction time text, as the header loader and the paid-out report read it,
// and the tender arithmetic of a media change.
#include <gtest/gtest.h>

#include "bpl/reports/ZelJournal.h"
#include "bpl/shell/ZelGlobals.h"

namespace {

TEST(JournalTime, ReadsTheTextOrItsUndottedFormElseMidnight) {
    struct TCase { const char* text; const char* shown; };
    for (const TCase& c : {TCase{"10:15:00", "10:15"}, TCase{"9:05", "09:05"}, TCase{"23:59:59", "23:59"},
                           TCase{"10:15.", "10:15"}, TCase{"10.15", "00:00"}, TCase{"", "00:00"},
                           TCase{"junk", "00:00"}, TCase{"25:00", "00:00"}})
        EXPECT_EQ(TfJournal::FormatTrnTime(c.text), c.shown) << c.text;
}

}  // namespace

// ---- media change: the tender arithmetic of a move, before anything is written

struct MediaChangeTenders : ::testing::Test {
    TCalc calc;
    TCalc* saved = nullptr;
    void SetUp() override {
        saved = Calc;
        Calc = &calc;
    }
    void TearDown() override { Calc = saved; }
    static Currency C(const char* t) { return Currency::Parse(t); }
    // The plan's rows as "categ/numbr qty amount".
    static std::vector<std::string> Rows(const TTenderMove& m) {
        std::vector<std::string> out;
        for (const auto& s : m.Plan.Steps())
            out.push_back(s.Categ + "/" + s.Numbr + " " + s.Qty.ToString(0) + " " + s.Amount.ToString(2));
        return out;
    }
};

// A card gives what it holds and half a cent more at most; a refund's card takes back what
// it paid out, to the same half cent.
TEST_F(MediaChangeTenders, ACardGivesWhatItHoldsToHalfACent) {
    struct TCase { const char* held; const char* value; bool refund; bool accepted; };
    for (const TCase& c : {TCase{"1.00", "1.005", false, true}, TCase{"1.00", "1.006", false, false},
                           TCase{"-1.00", "1.005", true, true}, TCase{"-1.00", "1.006", true, false}}) {
        TTenderMove m;
        m.Now["CCARD1_AMT"] = C(c.held);
        Currency value = c.refund ? C(c.value) : -C(c.value);
        const bool ok = c.refund ? TfJournal::AddToTender(m, 4, value) : TfJournal::TakeFromTender(m, 4, value);
        EXPECT_EQ(ok, c.accepted) << c.held << " " << c.value;
        EXPECT_EQ(m.Get("CCARD1_AMT"), c.accepted ? C(c.held) + value : C(c.held)) << c.value;
        EXPECT_EQ(m.Plan.Steps().empty(), !c.accepted) << c.value;
    }
}

// $3.00 cash with $2.00 change holds $1.00: asked for $5 it gives that dollar, and cash
// taken and cash in drawer fall by it.
TEST_F(MediaChangeTenders, CashFoldsTheChangeAndGivesAllItHolds) {
    TTenderMove m;
    m.Now["CASH_AMT"] = C("3.00");
    m.Now["CHANGE_AMT"] = C("2.00");
    Currency value = C("-5");
    ASSERT_TRUE(TfJournal::TakeFromTender(m, 0, value));
    EXPECT_EQ(value, C("-1.00"));
    EXPECT_EQ(m.Get("CASH_AMT"), Currency());
    EXPECT_EQ(m.Get("CHANGE_AMT"), Currency());
    EXPECT_EQ(m.Added["CASH_AMT"], C("-3.00"));
    EXPECT_EQ(m.Added["CHANGE_AMT"], C("-2.00"));
    EXPECT_EQ(Rows(m), (std::vector<std::string>{"3/80 -1 -1.00", "2/04 -1 -1.00"}));
    EXPECT_EQ(m.Plan.DrawerCash, C("-1.00"));
    // Only the tenders of a sale move.
    Currency other = C("1");
    EXPECT_FALSE(TfJournal::TakeFromTender(m, 10, other));
    EXPECT_FALSE(TfJournal::AddToTender(m, -1, other));
}

TEST_F(MediaChangeTenders, TheTypedAmountIsANumberOrNothingMoves) {
    struct TCase { const char* text; bool read; const char* amount; };
    for (const TCase& c : {TCase{"$5", true, "5"}, TCase{"$-5", true, "5"}, TCase{"-$1.25", true, "1.25"},
                           TCase{"0", true, "0"}, TCase{"$0.00", true, "0"}, TCase{"abc", false, "0"},
                           TCase{"$-", false, "0"}, TCase{"", false, "0"}, TCase{"5x", false, "0"}}) {
        Currency a;
        EXPECT_EQ(TfJournal::ReadMoveAmount(c.text, a), c.read) << c.text;
        if (c.read) EXPECT_EQ(a, C(c.amount)) << c.text;
    }
}
