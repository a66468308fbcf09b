// The rules of the sale line dialog without its widgets, and the item search over the
// item cache and the item table of a store.
#include "bpl/clerks/ClerkTestStore.h"
#include "SellStore.h"
#include "bpl/sale/ZelItemSearch.h"
#include "bpl/sale/ZelLineChange.h"
#include "bpl/menu/ZelMultiPart.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/zelDiscount.h"
#include "TestValues.h"

using namespace selltest;

namespace {

// A step down from zero or above stops at 0, so 0.5 - 1 gives 0 and not -0.5. A quantity already
// below zero steps freely both ways: -1 goes to -2, and -0.5 + 1 goes through zero to 0.5.
TEST(LineChange, QuantityStepsNeverCrossZeroFromAbove) {
    struct Case {
        const char* Old;
        int Step;
        const char* Want;
    } cases[] = {{"1", -1, "0"}, {"0", -1, "0"}, {"0.5", -1, "0"}, {"2", -1, "1"}, {"1", 1, "2"},
                 {"-1", -1, "-2"}, {"-2", 1, "-1"}, {"-0.5", 1, "0.5"}};
    for (const auto& c : cases) EXPECT_EQ(SteppedQuantity(C(c.Old), c.Step), C(c.Want)) << c.Old << " " << c.Step;
}

// Right 9 is the gate for both answers. With it, right 2 opens the free price and right 18 the
// level list; the set {2, 18} without 9 opens neither.
TEST(LineChange, PriceRightsNeedModifySaleWithPriceOrLevel) {
    struct Case {
        std::set<int> Rights;
        bool Free, Levels;
    } cases[] = {{{9, 2}, true, false}, {{9, 18}, false, true}, {{9, 2, 18}, true, true}, {{2, 18}, false, false}, {{}, false, false}};
    for (const auto& c : cases) {
        const TPriceRights r = PriceRightsOf([&](int n) { return c.Rights.count(n) > 0; });
        EXPECT_EQ(r.FreePrice, c.Free);
        EXPECT_EQ(r.LevelList, c.Levels);
    }
}

TEST(LineChange, LevelChoicesShowNamesAndOnlyPricesAboveZero) {
    // Index 0 of both arrays is level 1. The trailing blanks of the first name must be gone from
    // the choice, and levels without a name still get an entry, so the choice's index stays tied
    // to its level.
    const std::array<std::string, 6> names = {"Normal  ", "Happy", "", "", "", "Staff"};
    const std::array<Currency, 6> prices = {C("4.5"), C("0"), C("3"), C("0"), C("0"), C("-1")};
    const auto q = LevelQuickChoices(names, prices);
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].Name, "Normal");
    EXPECT_EQ(q[0].Value, "4.50");
    EXPECT_EQ(q[1].Value, "");
    EXPECT_EQ(q[2].Value, "3.00");
    EXPECT_EQ(q[5].Value, "");
    // LevelCaption takes the level counted from 1 and falls back to it when the name is empty.
    EXPECT_EQ(LevelCaption("", 4), "Price Level 4");
    EXPECT_EQ(LevelCaption(" Happy ", 2), "Happy");
}

TEST(LineChange, ShiftedCodesOfWholeNumbersOnly) {
    // The blanks are trimmed and the code is first brought back to its rest below the shift: 20005
    // leaves 5, and then 0 to 5 shifts of 10000 are added. The code asked for is therefore in the
    // list itself.
    EXPECT_EQ(ShiftedCodes("  20005", 10000), (std::vector<std::string>{"5", "10005", "20005", "30005", "40005", "50005"}));
    EXPECT_EQ(ShiftedCodes("5", 1).size(), 7u);
    EXPECT_TRUE(ShiftedCodes("A5", 10000).empty());
    EXPECT_TRUE(ShiftedCodes("", 10000).empty());
}

TEST(LineChange, DiscountChoicesApplyExactlyTheKeyShown) {
    clerktest::TStoreFolder store;
    TPosDiscounts keys;
    // Keys 2, 5 and 9 have names; 5 is not valid today, 9 has no rate.
    const TDateTime today = TClock::Today();
    for (int n : {2, 5, 9}) {
        keys.Items(n).SetName("Key" + std::to_string(n));
        keys.Items(n).SetRate(Currency(n));
        keys.Items(n).SetDays(TPosDiscount::kEveryDay);
    }
    // Takes today's bit out of the full week's mask, so the test holds on whichever weekday it
    // runs.
    keys.Items(5).SetDays(TPosDiscount::kEveryDay & ~TPosDiscount::DayBit(DayOfWeek(today)));
    keys.Items(9).SetRate(Currency());
    bool wide = false;
    auto q = DiscountQuickChoices(keys, today, true, wide);
    EXPECT_TRUE(wide);
    // With three named keys the list is widened: the choices sit at the even indexes 0, 2 and 4
    // with a dummy after each. Keys that can't be used today keep their place and only lose their
    // value.
    ASSERT_EQ(q.size(), 6u);   // each followed by "Dummy=0"
    EXPECT_EQ(q[0].Name, "Key2");
    EXPECT_EQ(q[0].Value, "2.0%");
    EXPECT_EQ(q[1].Name, "Dummy");
    EXPECT_EQ(q[1].Value, "0");
    EXPECT_EQ(q[2].Value, "");   // not today
    EXPECT_EQ(q[4].Value, "");   // no rate
    // The index in the list is not the key number, so it has to be mapped back: index 2 is key 5
    // here. A dummy (index 1) and an index past the end (6) both give 0, meaning no key.
    EXPECT_EQ(QuickChoiceKey(q, 0), 2);
    EXPECT_EQ(QuickChoiceKey(q, 2), 5);
    EXPECT_EQ(QuickChoiceKey(q, 4), 9);
    EXPECT_EQ(QuickChoiceKey(q, 1), 0);
    EXPECT_EQ(QuickChoiceKey(q, 6), 0);
    // Without the price rights the rates are not shown.
    q = DiscountQuickChoices(keys, today, false, wide);
    EXPECT_EQ(q[0].Value, "");
    // Six named keys or more: no widening.
    for (int n : {1, 3, 4}) keys.Items(n).SetName("K" + std::to_string(n));
    q = DiscountQuickChoices(keys, today, true, wide);
    EXPECT_FALSE(wide);
    ASSERT_EQ(q.size(), 6u);
    // Without dummies the index counts the named keys in order: 1, 2, 3, 4, 5, 9. Index 3 is key 4
    // and index 5 is key 9, where the widened list had 9 at index 4.
    EXPECT_EQ(QuickChoiceKey(q, 3), 4);
    EXPECT_EQ(QuickChoiceKey(q, 5), 9);
}

// ------------------------------------------------------------------ the item search

struct SearchStore : TSellStore {
    void SetUp() override {
        TSellStore::SetUp();
        Item("201", "Caffe Latte Large", "5.00", {{"NOTES", "Double shot, almond milk"}});
        Item("202", "Large Iced Latte", "5.50");
        // This caption and the next differ in what follows "50", so a "%" taken as a wildcard
        // would find both 203 and 204 for the text "50%".
        Item("203", "50% Off Cake", "2.00");
        Item("204", "500 Club Cake", "3.00");
        Item("205", "Cake_of_day", "4.00", {{"NOTES", "Ask the kitchen"}});
        Open();
    }
    // Keeps the order of the hits, so comparing the codes also checks the order in which a search
    // returns them.
    std::vector<std::string> Codes(const std::vector<TSearchHit>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h.PluNum);
        return out;
    }
    std::vector<std::string> Cache(const std::string& text, const std::string& fields = "Caption", bool start = false) {
        return Codes(SearchItemCache(*dms, PlanItemSearch(text, fields), start));
    }
    // Takes the same plan as Cache() but reads the table file in the data folder instead of dms,
    // so one expected list can be held against both searches.
    std::vector<std::string> Table(const std::string& text, const std::string& fields = "Caption") {
        return Codes(SearchItemTable(JoinPath(data, "PLU__100.DBF"), PlanItemSearch(text, fields)));
    }
};

TEST_F(SearchStore, WordsMatchInAnyOrderOnBothPaths) {
    struct Case {
        const char* Text;
        std::vector<std::string> Want;   // caption order
    } cases[] = {
        {"latte large", {"201", "202"}},
        {"large latte", {"201", "202"}},
        {"LATTE iced", {"202"}},
        {"50%", {"203"}},             // "%" is no wildcard
        {"cake_", {"205"}},           // nor is "_"
        {"nothing here", {}},
    };
    // Both searches must agree in content and in order. "latte large" and "large latte" give the
    // same list because the words are matched separately and the hits are ordered by caption, not
    // by how well they match.
    for (const auto& c : cases) {
        EXPECT_EQ(Cache(c.Text), c.Want) << c.Text;
        EXPECT_EQ(Table(c.Text), c.Want) << c.Text;
    }
    // mkstore's "Latte" and "Latte 15" are found too.
    EXPECT_EQ(Cache("latte").size(), 4u);
}

TEST_F(SearchStore, NotesSearchStartAndFields) {
    // A leading "?" is cut off the text and turns the search to the notes, whatever fields the
    // caller named: Caption is replaced here, not added to.
    const TItemSearchPlan notes = PlanItemSearch("?almond", "Caption");
    EXPECT_TRUE(notes.Notes);
    EXPECT_EQ(notes.Text, "almond");
    EXPECT_EQ(notes.Fields, (std::vector<std::string>{"Notes"}));
    EXPECT_EQ(Cache("?almond"), (std::vector<std::string>{"201"}));
    EXPECT_EQ(Table("?KITCHEN"), (std::vector<std::string>{"205"}));
    auto hits = SearchItemCache(*dms, notes, false);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Notes, "Double shot, almond milk");
    // SearchStart: the field begins with the word.
    EXPECT_EQ(Cache("large", "Caption", true), (std::vector<std::string>{"202"}));
    EXPECT_EQ(Cache("50", "Caption", true), (std::vector<std::string>{"203", "204"}));
    // Two fields: a match in either.
    auto both = Cache("S20", "Caption;StockCode");
    // The hits are not in code order, so they are sorted before the comparison. The codes are
    // strings, which puts "20" before "201".
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"20", "201", "202", "203", "204", "205"}));
}

TEST_F(SearchStore, FieldNamesOutsideTheCacheAreLeftOutAndTheTableStays) {
    const int before = dms->CountRows("PLU_Item");
    // Field names are matched against a known list without regard to case and come back in the
    // list's spelling, so "caption" becomes "Caption" and the other two names never get into the
    // plan.
    const TItemSearchPlan plan = PlanItemSearch("latte", "caption; drop table PLU_Item; Nonsense");
    EXPECT_EQ(plan.Fields, (std::vector<std::string>{"Caption"}));
    EXPECT_EQ(Cache("latte", "caption; drop table PLU_Item").size(), 4u);
    EXPECT_EQ(dms->CountRows("PLU_Item"), before);
    // A plan is not left without a field: an empty list and one with only unknown names both fall
    // back to Caption.
    EXPECT_EQ(PlanItemSearch("x", "").Fields, (std::vector<std::string>{"Caption"}));
    EXPECT_EQ(PlanItemSearch("x", "Bogus").Fields, (std::vector<std::string>{"Caption"}));
    // A word that tries to leave its literal stays a word.
    EXPECT_TRUE(Cache("' OR 1=1 --").empty());
    // In a table filter a quote would end the string and .OR. .T. would make the condition true
    // for all records. An empty result shows that the text was only compared.
    EXPECT_TRUE(Table("\" .OR. .T. .OR. \"").empty());
    EXPECT_EQ(LikePattern("a%b_c\\", false), "%a\\%b\\_c\\\\%");
    EXPECT_EQ(LikePattern("a", true), "a%");
}

}  // namespace

// ------------------------------------------------------------------ the builder's rebuild

namespace {

struct RebuildStore : TSellStore {
    std::vector<std::string> Codes() {
        std::vector<std::string> out;
        for (int i = 1; i <= Sale().ItemCount(); ++i) out.push_back(SaleTrim(Sale().Line(i).CODE));
        return out;
    }
};

TEST_F(RebuildStore, NewLinesTakeTheItemsPlaceOrTheItemStaysWhole) {
    Item("60", "Pizza", "8.00");
    Item("61", "Olives", "2.00", {{"CONDIMENT", "T"}});
    Item("62", "Cheese", "1.50", {{"CONDIMENT", "T"}});
    Open();
    ASSERT_TRUE(Sell("6"));
    ASSERT_TRUE(Sell("60"));
    ASSERT_TRUE(Sell("7"));
    TMultiPartBuild b;
    b.Layout = 2;
    // The line number counts from 1, so 2 is the pizza sold between the items 6 and 7. Having a
    // line on each side shows whether the rebuilt lines land in the right place.
    b.MainLine = 2;
    b.MainCode = "60";
    b.Parts = {{"61", false}, {"62", false}};
    std::string error;
    ASSERT_TRUE(RebuildMultiPartItem(*main, b, error)) << error;
    EXPECT_EQ(Codes(), (std::vector<std::string>{"6", "60", "61", "62", "7"}));
    EXPECT_TRUE(Sale().Line(3).IsPizzaPart());
    const Currency total = Sale().TotalLineTotals(false);
    EXPECT_EQ(total, Currency::Parse("21.50"));   // 6.00 + 8.00 + 2.00 + 1.50 + 4.00

    // A part gone from the cache: the new lines go, the item stays as it was.
    b.Parts = {{"62", false}, {"999", false}};
    // The first part can be sold and the second can't, so a failure halfway has to take back lines
    // already added. The codes, the total and the grid's 7 rows (5 lines + 2) must all be as
    // before the call.
    EXPECT_FALSE(RebuildMultiPartItem(*main, b, error));
    EXPECT_EQ(error, "The part 999 could not be sold");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"6", "60", "61", "62", "7"}));
    EXPECT_EQ(Sale().TotalLineTotals(false), total);
    EXPECT_EQ(grid.RowCount(), 7);

    // Layout 1 halves: a share of the item each.
    b.Layout = 1;
    b.Parts = {{"61", true}, {"62", true}};
    // Each half gets one part in TypeCount of the item, here 1 / 2 = 0.5.
    b.TypeCount = 2;
    ASSERT_TRUE(RebuildMultiPartItem(*main, b, error)) << error;
    // The sale still held 61 and 62 from the first rebuild. They appear once here, so a rebuild
    // replaces the item's earlier parts instead of adding to them.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"6", "60", "61", "62", "7"}));
    EXPECT_EQ(Sale().Line(3).QTY, Currency::Parse("0.5"));
    EXPECT_EQ(Sale().Line(4).QTY, Currency::Parse("0.5"));
}

}  // namespace
