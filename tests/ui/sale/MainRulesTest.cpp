// The sales screen's layout and key rules as plain tables: the grid's columns, the
// speed-button strip, which cells a touch or a key may select, where keys go, and the
// tender limits.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/sale/MainRules.h"
#include "TestValues.h"

using namespace MainRules;

namespace {
}  // namespace

TEST(MainRules, ColumnSettingIsUpgradedTwiceAndStoredEachTime) {
    std::vector<std::string> stored;
    // A six-weight list takes two steps: a leading 5 makes seven weights, then a trailing 20 makes
    // eight. Each step stores its own result, so the vector holds the intermediate list as well as
    // the final one.
    EXPECT_EQ(UpgradeColumns("5,20,75,20,20,20", &stored), "5,5,20,75,20,20,20,20");
    EXPECT_EQ(stored, (std::vector<std::string>{"5,5,20,75,20,20,20", "5,5,20,75,20,20,20,20"}));
    stored.clear();
    // A seven-weight list needs only the second step, hence a single stored value.
    EXPECT_EQ(UpgradeColumns("5,5,20,75,20,20,20", &stored), "5,5,20,75,20,20,20,20");
    EXPECT_EQ(stored.size(), 1u);
    stored.clear();
    // Eight weights count as current, so nothing is rewritten, whatever the numbers are.
    EXPECT_EQ(UpgradeColumns("1,2,3,4,5,6,7,8", &stored), "1,2,3,4,5,6,7,8");
    EXPECT_TRUE(stored.empty());
    // Too short, not numbers, negative: the default weights, and nothing is stored.
    const TWeights def{5, 5, 20, 75, 20, 20, 20, 20};
    // Four of these lists lack eight usable weights even though three of them have eight fields,
    // so counting commas is not enough: "5,,20,..." fails on its empty second field and "-75" on
    // its sign.
    for (const char* bad : {"5,5", "", "a,b,c,d,e,f,g,h", "5,5,20,-75,20,20,20,20", "5,,20,75,20,20,20,20"}) {
        stored.clear();
        EXPECT_EQ(ParseWeights(UpgradeColumns(bad, &stored)), def) << bad;
        EXPECT_TRUE(stored.empty()) << bad;
    }
    // Weights past the eighth are dropped and don't spoil the list.
    EXPECT_EQ(ParseWeights("1,2,3,4,5,6,7,8,9"), (TWeights{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MainRules, WeightsFollowTheDiscountRightAndTableService) {
    const TWeights w = ParseWeights(kDefaultColumns);
    struct {
        bool discounts, tables;
        int seat, discount;
    } cases[] = {{false, false, 0, 0}, {true, false, 0, 20}, {false, true, 5, 0}, {true, true, 5, 20}};
    // Index 1 keeps its 5 only with table service and index 6 its 20 only with the discount right.
    // The four cases show that neither switch affects the other, and index 3 stands for the
    // weights that neither touches.
    for (const auto& c : cases) {
        const TWeights r = ApplyWeightRules(w, c.discounts, c.tables);
        EXPECT_EQ(r[1], c.seat);
        EXPECT_EQ(r[6], c.discount);
        EXPECT_EQ(r[3], 75);
    }
}

TEST(MainRules, ColumnWidthsShareTheGridAndNeverDivideByZero) {
    // 823 px grid, default weights without discount and seat: sum 160, 803 px to share.
    const TWidths w = ColumnWidths(823, ApplyWeightRules(ParseWeights(kDefaultColumns), false, false));
    // Each share is cut to whole pixels and loses 2 more: 803 * 5 / 160 = 25.09 gives 23, 803 * 20
    // / 160 = 100.4 gives 98, and 803 * 75 / 160 = 376.4 gives 374. A zero weight stays at 0 and
    // does not become -2.
    EXPECT_EQ(w, (TWidths{23, 0, 98, 374, 98, 98, 0, 98}));
    // All weights zero make the sum zero, the case that would otherwise divide by zero.
    EXPECT_EQ(ColumnWidths(823, TWeights{}), TWidths{});
    EXPECT_EQ(ColumnWidths(0, ParseWeights(kDefaultColumns)), TWidths{});   // a grid with no room
}

TEST(MainRules, SpeedButtonsShareThePanel) {
    const std::vector<bool> all(18, true);
    // 18 buttons, pay size 1: w = (1000 - 19 * 4) / 18 = 51.33.
    auto p = PlaceSpeedButtons(1000, 1, all, 17);
    EXPECT_EQ(p[0].Left, 4);
    EXPECT_EQ(p[0].Width, 51);
    EXPECT_EQ(p[1].Left, 59);
    // Positions are rounded from the exact pitch of 55.33, giving 889 here. Adding up the rounded
    // width of 51 plus 4 would give 884, and the error would grow along the strip.
    EXPECT_EQ(p[16].Left, static_cast<int>(std::lround(16 * (924.0 / 18 + 4) + 4)));
    // The last argument, 17, is the index of the pay button. Its right edge is pinned to 998,
    // where an ordinary 4 px gap would leave it at 996.
    EXPECT_EQ(p[17].Left + p[17].Width, 998);   // pay ends 2 px before the edge
    // Pay size 1.5: 18.5 units.
    p = PlaceSpeedButtons(1000, 1.5, all, 17);
    // Seventeen ordinary buttons plus 1.5 make 18.5 units, and the gaps are counted as units plus
    // one, so 922 / 18.5 = 49.84 rounds to 50.
    EXPECT_EQ(p[0].Width, static_cast<int>(std::lround((1000 - 19.5 * 4) / 18.5)));
    EXPECT_EQ(p[17].Left + p[17].Width, 998);
    // Hidden buttons take no room and the visible ones close up.
    std::vector<bool> some = all;
    some[1] = some[2] = false;
    p = PlaceSpeedButtons(1000, 1, some, 17);
    EXPECT_FALSE(p[1].Visible);
    EXPECT_EQ(p[3].Left, p[0].Left + p[0].Width + 4);
    // Sixteen visible buttons need 17 gaps: 932 / 16 = 58.25, so the width is 58 and button 3
    // starts at 66, right after button 0.
    EXPECT_EQ(p[0].Width, static_cast<int>(std::lround((1000 - 17 * 4) / 16.0)));
    // Nothing to share: nothing placed, no division.
    p = PlaceSpeedButtons(1000, 0, std::vector<bool>(1, true), 0);
    // The only button is the pay button with size 0, so the units add up to zero.
    EXPECT_FALSE(p[0].Visible);
}

TEST(MainRules, CellSelectionByTouchAndKeyboard) {
    // In the rows below, r3 fills RightDiscounts and r9 fills RightModify. From the keyboard,
    // column 6 of a sold line needs both rights, while the touch rows reach the line dialog with
    // neither.
    struct {
        bool touch;
        int col, row;
        bool codeBlank, calcQty, r3, r9;
        TCellAnswer want;
    } cases[] = {
        // keyboard on the entry row (row 3 of 2 lines): free, column 4 included
        {false, 2, 3, true, false, false, false, TCellAnswer::Select},
        {false, 4, 3, true, false, false, false, TCellAnswer::Select},
        {false, 6, 3, true, false, false, false, TCellAnswer::Select},
        // keyboard on a sold line
        {false, 2, 1, false, false, false, false, TCellAnswer::Select},
        {false, 3, 1, false, false, false, false, TCellAnswer::NotPermitted},
        {false, 3, 1, false, false, false, true, TCellAnswer::Select},
        {false, 4, 1, false, false, false, true, TCellAnswer::Select},
        {false, 5, 1, false, false, false, true, TCellAnswer::AskPrice},
        {false, 6, 1, false, false, false, true, TCellAnswer::NotPermitted},
        {false, 6, 1, false, false, true, false, TCellAnswer::NotPermitted},
        {false, 6, 1, false, false, true, true, TCellAnswer::ClearOffer},
        {false, 7, 1, false, false, true, true, TCellAnswer::NotPermitted},
        {false, 7, 1, false, true, true, true, TCellAnswer::Select},
        // touch
        {true, 4, 3, true, false, false, false, TCellAnswer::AskQuantity},
        {true, 4, 3, false, false, false, false, TCellAnswer::Refused},
        {true, 2, 3, true, false, false, false, TCellAnswer::Select},
        {true, 3, 2, false, false, false, false, TCellAnswer::LineDialog},
        {true, 6, 2, false, false, false, false, TCellAnswer::LineDialog},
        {true, 7, 2, false, false, false, false, TCellAnswer::NotPermitted},
        {true, 7, 2, false, true, false, false, TCellAnswer::LineDialog},
    };
    for (const auto& c : cases) {
        TCellQuery q;
        q.Touch = c.touch;
        q.Col = c.col;
        q.Row = c.row;
        // Two sold lines make rows 1 and 2 sold and row 3 the entry row, which the table's row
        // numbers depend on.
        q.LineCount = 2;
        q.CodeBlank = c.codeBlank;
        q.CalcQty = c.calcQty;
        q.RightDiscounts = c.r3;
        q.RightModify = c.r9;
        EXPECT_EQ(SelectCell(q), c.want) << "touch " << c.touch << " col " << c.col << " row " << c.row;
    }
}

TEST(MainRules, KeyTable) {
    // The grid field says whether the grid is active: without it Return and Down do nothing, yet
    // F1 still works. The function field is 0 unless the action is Function.
    struct {
        int key;
        bool alt, grid;
        int col, row;
        TKeyAction want;
        int function;
    } cases[] = {
        {vkReturn, false, true, 2, 3, TKeyAction::EnterCode, 0},
        {vkReturn, false, false, 2, 3, TKeyAction::None, 0},
        {vkLeft, false, true, 5, 1, TKeyAction::Left, 0},
        {vkUp, false, true, 2, 2, TKeyAction::Up, 0},
        {vkRight, false, true, 2, 2, TKeyAction::Right, 0},
        {vkDown, false, false, 2, 2, TKeyAction::None, 0},
        {vkDelete, false, true, 2, 1, TKeyAction::DeleteLine, 0},
        {vkDelete, false, true, 2, 3, TKeyAction::None, 0},   // the entry row is the grid's
        {vkDelete, false, true, 3, 1, TKeyAction::None, 0},
        {vkMultiply, false, true, 2, 3, TKeyAction::StarToQty, 0},
        {vkMultiply, false, true, 4, 3, TKeyAction::None, 0},
        {vkF1, false, false, 2, 3, TKeyAction::Function, 1},
        {vkF1 + 4, true, true, 2, 3, TKeyAction::None, 0},    // Alt+F5 does nothing
        {vkF12, false, true, 2, 3, TKeyAction::Function, 12},
        {'7', false, true, 2, 1, TKeyAction::Swallow, 0},     // typing over a sold code
        {'7', false, true, 2, 3, TKeyAction::None, 0},
        {'7', false, true, 3, 1, TKeyAction::None, 0},
    };
    for (const auto& c : cases) {
        TKeyQuery q;
        q.Key = c.key;
        q.Alt = c.alt;
        q.GridActive = c.grid;
        q.Col = c.col;
        q.Row = c.row;
        // Rows 1 and 2 are therefore sold lines, which is why Delete and a digit act differently
        // in row 1 and row 3.
        q.EntryRow = 3;
        const TKeyRoute r = RouteKey(q);
        EXPECT_EQ(r.Action, c.want) << "key " << c.key;
        EXPECT_EQ(r.Function, c.function) << "key " << c.key;
    }
    // Pairs of start and result. Going left from 4 skips column 3 and lands on 2; columns 2, 7 and
    // 0 stay where they are.
    const int left[][2] = {{2, 2}, {3, 2}, {4, 2}, {5, 4}, {6, 5}, {7, 7}, {0, 0}};
    for (const auto& l : left) EXPECT_EQ(LeftColumn(l[0]), l[1]);
    // Going right also skips column 3, and stops at 6 without entering 7.
    const int right[][2] = {{2, 4}, {3, 4}, {4, 5}, {5, 6}, {6, 6}, {7, 7}};
    for (const auto& r : right) EXPECT_EQ(RightColumn(r[0]), r[1]);
}

TEST(MainRules, TenderLimitsQuickPayAndLaybyKeys) {
    // Both limits are inclusive and differ by sign: a million upwards, but only a hundred thousand
    // downwards.
    EXPECT_TRUE(SaleValueAllowed(C("1000000.00")));
    EXPECT_FALSE(SaleValueAllowed(C("1000000.01")));
    EXPECT_TRUE(SaleValueAllowed(C("-100000.00")));
    EXPECT_FALSE(SaleValueAllowed(C("-100000.01")));
    EXPECT_TRUE(QuickPayCovers(C("50"), C("42.30")));
    EXPECT_FALSE(QuickPayCovers(C("20"), C("42.30")));
    EXPECT_TRUE(QuickPayCovers(C("20"), C("-12")));
    // Comparing amount >= value alone would accept zero against zero, so this case needs its own
    // rule.
    EXPECT_FALSE(QuickPayCovers(C("0"), C("0")));
    // The sign is ignored for 1, 10 and 11; -7 shows that a negative number is not refused merely
    // for being negative.
    for (int f : {1, 10, 11, -1, -10, -11}) EXPECT_TRUE(LaybyRefuses(f)) << f;
    for (int f : {2, 3, 12, -7}) EXPECT_FALSE(LaybyRefuses(f)) << f;
}

TEST(MainRules, ShopperPrefixAndTheRedPart) {
    std::string account;
    // A prefix of blanks matches no code; otherwise it would turn ordinary codes into shopper
    // accounts.
    EXPECT_FALSE(ShopperAccount("FS123", "  ", false, account));
    EXPECT_FALSE(ShopperAccount("123", "FS", false, account));
    // The prefix matches regardless of case. The flag decides whether it stays in the account:
    // false strips it, true keeps the code as typed.
    ASSERT_TRUE(ShopperAccount("fs123", "FS", false, account));
    EXPECT_EQ(account, "123");
    ASSERT_TRUE(ShopperAccount("fs123", "FS", true, account));
    EXPECT_EQ(account, "fs123");
    std::string normal, red;
    SplitRed(LastSaleText("$15.80", "$20.00", "$4.20"), normal, red);
    // The space before "Change" stays with the normal part, so the red part starts exactly at the
    // word.
    EXPECT_EQ(normal, "Sale: $15.80 Tender: $20.00 ");
    EXPECT_EQ(red, "Change: $4.20");
}
