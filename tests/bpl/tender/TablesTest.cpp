// The table map and the split lists without widgets.
#include <gtest/gtest.h>

#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/tender/ZelSplitBill.h"
#include "bpl/tender/ZelTables.h"
#include "common/DateTime.h"
#include "TestValues.h"

namespace {

// The closing marker carries a leading separator, unlike the opening one, and the status line
// follows it. A reply with the opening DATA but without this closing marker is refused.
std::vector<std::string> Reply(std::vector<std::string> lines) {
    lines.insert(lines.begin(), "DATA");
    lines.push_back(S + "DATA");
    lines.push_back("STAT" + S + "OK");
    return lines;
}

// number¦name¦state¦state2¦¦caption¦left¦top¦width¦height¦shape¦time¦drag¦note¦covers
std::string Line(const std::string& n, const std::string& name, const std::string& rest) { return n + S + name + S + rest; }

TEST(TableMap, GroupLinesFillTheirSlots) {
    TTableSlots slots;
    // The number modulo 100 picks the slot, so 248 lands in slot 48 while 3 and 7 are used
    // directly. The lines need not come in slot order.
    const auto reply = Reply({
        Line("149", "T149", "U" + S + S + S + S + "10" + S + "10" + S + "112" + S + "60" + S + "0"),
        Line("248", "t48", " " + S + "r" + S + S + "smith" + S + "500" + S + "300" + S + "0" + S + "50" + S + "0" + S + S + S + "late" + S + "4"),
        Line("3", "T3", "K" + S + S + S + "." + S + "0" + S + "0" + S + "112" + S + "60" + S + "0" + S + "14/12/2026 09:00:00"),
        Line("7", "T7", "" + S + "" + S + S + "" + S + "40" + S + "20" + S + "100" + S + "80" + S + "3" + S + S + "t3" + S + S + "x"),
    });
    ASSERT_TRUE(LoadGroupReply(reply, slots, 8));
    // 149 mod 100 is outside the map: nothing of it shows
    for (const auto& s : slots) EXPECT_NE(s.Name, "T149");
    const TTableSlot& t48 = slots[48];
    EXPECT_EQ(t48.Name, "t48");
    EXPECT_EQ(t48.State, 'R');              // first non-blank of the two states
    EXPECT_EQ(t48.Width, 112);              // width 0: the default size
    // The line sent a height of 50. With the width at 0 that height is dropped too, and both sizes
    // come from the 112 by 60 default.
    EXPECT_EQ(t48.Height, 60);
    EXPECT_EQ(t48.Caption, "SMITH <LATE>"); // upper case, the note appended
    EXPECT_EQ(t48.Covers, 4);
    const TTableSlot& t3 = slots[3];
    EXPECT_EQ(t3.Left, 3 * 112);            // left and top 0: the default grid place
    EXPECT_EQ(t3.Top, 0);
    EXPECT_EQ(t3.State, 'K');
    // The date is read day first, since 14 cannot be a month.
    EXPECT_EQ(FormatDateTime("hh:nn", t3.Time), "09:00");
    const TTableSlot& t7 = slots[7];
    EXPECT_EQ(t7.State, ' ');
    EXPECT_EQ(t7.Width, 80);                // Round: as wide as high
    // The drag target was sent as t3 and is stored in upper case, whereas a table name such as t48
    // keeps the case it was sent in.
    EXPECT_EQ(t7.DragTarget, "T3");
    EXPECT_EQ(t7.Covers, 0);                // not a number
    EXPECT_EQ(slots[5].Name, "");           // not in this refresh
}

TEST(TableMap, AReplyWithoutItsDataBlockIsMalformed) {
    TTableSlots slots;
    // A name left from before the load, so the last check can show that a failed load clears the
    // slots instead of keeping old ones.
    slots[2].Name = "T2";
    // Here the closing marker is absent, in the next reply the whole block is. An OK status does
    // not make up for either.
    EXPECT_FALSE(LoadGroupReply({"DATA", Line("2", "T2", "U"), "STAT" + S + "OK"}, slots, 8));
    EXPECT_FALSE(LoadGroupReply({"STAT" + S + "OK"}, slots, 8));
    EXPECT_EQ(slots[2].Name, "");           // no table can be picked until a good refresh
}

TEST(TableMap, HitTestPicksTheHigherSlotAndNeedsTheInside) {
    // Both slots keep the default 112 by 60 size, so slot 3 spans 0 to 112 across and slot 9 spans
    // 50 to 162. The point 60, 30 lies in both.
    TTableSlots slots;
    slots[3].Name = "A";
    slots[3].Left = 0, slots[3].Top = 0;
    slots[9].Name = "B";
    slots[9].Left = 50, slots[9].Top = 20;
    EXPECT_EQ(TableAt(slots, 60, 30), 9);
    EXPECT_EQ(TableAt(slots, 10, 10), 3);
    EXPECT_EQ(TableAt(slots, 0, 10), -1);    // on the edge is outside
    // The position and size stay in the slot; the empty name alone takes it out of the hit test.
    slots[9].Name.clear();                   // not in the last refresh
    EXPECT_EQ(TableAt(slots, 60, 30), 3);
}

TEST(TableMap, DragTargetsAreFollowedAndALoopEnds) {
    TTableSlots slots;
    slots[1].Name = "T1", slots[1].DragTarget = "T2";
    // The target T2 has to find the table named t2, so names are matched without regard to case.
    slots[2].Name = "t2", slots[2].DragTarget = "T3";
    slots[3].Name = "T3";
    EXPECT_EQ(ResolveDragTarget(slots, 1), 3);
    slots[3].DragTarget = "T1";              // two terminals joined them at once
    // T1, T2 and T3 now point round in a circle. The test asks only that the search ends on one of
    // them, not on which.
    const int end = ResolveDragTarget(slots, 1);
    EXPECT_TRUE(end >= 1 && end <= 3);
    // A target that names no table in the map leaves the drag on the table where it began.
    slots[4].Name = "T4", slots[4].DragTarget = "GONE";
    EXPECT_EQ(ResolveDragTarget(slots, 4), 4);
}

TEST(TableMap, ResizeAndMoveKeepTheirLimits) {
    // The minimum width of 37 applies to the rectangle only: a round table asked to be 20 by 20
    // stops at 30 by 30.
    struct Case {
        uint8_t shape;
        int x, y;
        int w, h;
    } cases[] = {
        {tsRect, 10, 10, 37, 30},     // never lower than 30 nor narrower than 37
        {tsRect, 200, 150, 200, 150},
        {tsRect, 36, 100, 37, 100},
        {tsSquare, 300, 70, 70, 70},  // square and round stay square
        {tsRound, 20, 20, 30, 30},
    };
    for (const Case& c : cases) {
        TTableSlot s;
        s.Shape = c.shape;
        ResizeTable(s, c.x, c.y, 0, 0);
        EXPECT_EQ(s.Width, c.w) << int(c.shape) << " " << c.x;
        EXPECT_EQ(s.Height, c.h) << int(c.shape) << " " << c.y;
    }
    TTableSlot s;
    EXPECT_TRUE(MoveTable(s, 900, 900, -10, -10, 500, 300));
    EXPECT_EQ(s.Left, 500 - 112);            // never off the map
    EXPECT_EQ(s.Top, 300 - 60);
    // The same pointer position gives the same clamped place, so nothing changed and the result is
    // false.
    EXPECT_FALSE(MoveTable(s, 900, 900, -10, -10, 500, 300));
    // With the offset of -10 the left edge would fall at -10; the lower limit holds it at 0.
    MoveTable(s, 0, 0, -10, -10, 500, 300);
    EXPECT_EQ(s.Left, 0);
}

TEST(TableMap, ABistroTabIsReleasedOnceItsDelayIsUp) {
    TTableSlots slots;
    slots[4].Name = "T4", slots[4].State = 'K', slots[4].Time = EncodeDateTime(2026, 12, 14, 9, 0);
    slots[6].Name = "T6", slots[6].State = 'K', slots[6].Time = EncodeDateTime(2026, 12, 14, 8, 0);
    slots[2].Name = "T2", slots[2].State = 'K';   // no stamp: never
    // A delay of 0 releases nothing, although T6 has been waiting for more than an hour.
    EXPECT_EQ(KitchenReleaseSlot(slots, EncodeDateTime(2026, 12, 14, 9, 9, 59), 0), -1);
    // One second short of ten minutes for T6, and T4's stamp still lies ahead.
    EXPECT_EQ(KitchenReleaseSlot(slots, EncodeDateTime(2026, 12, 14, 8, 9, 59), 10), -1);
    // Exactly ten minutes counts as up. T6 is due as well, after 70 minutes, but one call names
    // one slot and the lower one comes first.
    EXPECT_EQ(KitchenReleaseSlot(slots, EncodeDateTime(2026, 12, 14, 9, 10), 10), 4);   // slot order
    slots[4].State = 'U';
    EXPECT_EQ(KitchenReleaseSlot(slots, EncodeDateTime(2026, 12, 14, 9, 10), 10), 6);
}

TEST(TableMap, ClockFaces) {
    // Times are fractions of a day, so 45.0 / 1440 is 45 minutes. At 6 degrees a minute that gives
    // the 270 degree span.
    const TTableClock q = TableClock(45.0 / 1440);
    EXPECT_TRUE(q.Sector);
    EXPECT_FALSE(q.Yellow);
    EXPECT_DOUBLE_EQ(q.SpanDegrees, 270);
    EXPECT_EQ(q.HandX, -14);                  // nine o'clock
    EXPECT_EQ(q.HandY, 0);
    const TTableClock late = TableClock(61.0 / 1440);
    EXPECT_TRUE(late.Yellow);
    EXPECT_TRUE(late.HourText);
    const TTableClock fresh = TableClock(0);
    EXPECT_FALSE(fresh.Sector);               // a single line straight up
    // Y grows downwards, so a hand pointing up has a negative Y.
    EXPECT_EQ(fresh.HandY, -14);
}

TEST(TableMap, LockedTablesOfTheAllReply) {
    const auto reply = Reply({S + "T1" + S + "B" + S + S + S + S + "001", S + "T2" + S + "U" + S + S + S + S,
                              S + "T3" + S + "u" + S + S + S + S + "002", S + "T4" + S + "b" + S + S + S + S});
    std::vector<TLockedTable> out;
    ASSERT_TRUE(ParseLockedTables(reply, false, "001", out));
    // T2 is left out: state U and no terminal. T3 has the same state in lower case but names
    // terminal 002, and T4 is listed on its state b without a terminal.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].Table, "T1");
    EXPECT_EQ(out[1].Terminal, "002");
    EXPECT_EQ(out[2].Table, "T4");
    // The list is refilled, not appended to: three entries from the call before become one. T4
    // names no terminal and drops out here.
    ASSERT_TRUE(ParseLockedTables(reply, true, "001", out));   // only this terminal's
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Table, "T1");
}

TEST(TableMap, WaitingTimes) {
    const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 5);
    EXPECT_EQ(WaitingTime("0930", now), "00:35");
    // 23:50 is later than 10:05, so a day is added: 10 minutes to midnight plus 10:05 gives 10:15.
    EXPECT_EQ(WaitingTime("2350", now), "10:15");   // sold before midnight
    // Four characters but not four digits, so the text comes back unchanged.
    EXPECT_EQ(WaitingTime("9:30", now), "9:30");
}

// ---- split lists

struct SplitLists : ::testing::Test {
    TSell snapshot;
    // Lines: "descr qty [seat]" main lines, "+descr" a condiment of the main line above.
    void Add(const std::string& descr, const char* qty, const std::string& seat = "", bool linked = false, const char* kp = "0") {
        TSellItem l(nullptr);
        l.DESC = descr;
        l.QTY = Currency::Parse(qty);
        l.SEAT = seat;
        // KPQTY is how much of the line has already been sent; the last test splits it between two
        // sales.
        l.KPQTY = Currency::Parse(kp);
        if (linked) {
            l.PSTATUS = "S";
            l.LCOND = true;
        }
        snapshot.Append(l);
    }
    static std::string Show(const TSplitList& L) {
        std::string out;
        for (const auto& l : L) out += (out.empty() ? "" : ", ") + std::string(l.Linked ? "+" : "") + l.Descr + " " + l.Qty.ToString(1);
        return out;
    }
};

TEST_F(SplitLists, MovingPartOfALineTakesCopiesOfItsCondiments) {
    Add("Steak", "3");
    Add("Rare", "3", "", true);
    Add("Refund", "-3");
    Add("Half", "0.5");
    TSplitList later, now = SplitLinesOf(snapshot);
    EXPECT_EQ(SplitMainIndex(now, 1), 0);                 // a condiment selects its main line
    // A quantity is asked for when it is whole and larger than one, whatever its sign. The second
    // argument makes a single unit ask as well.
    EXPECT_TRUE(SplitAsksQuantity(Currency(3), false));
    EXPECT_FALSE(SplitAsksQuantity(Currency::Parse("0.5"), false));
    EXPECT_FALSE(SplitAsksQuantity(Currency(1), false));
    EXPECT_TRUE(SplitAsksQuantity(Currency(1), true));
    EXPECT_TRUE(SplitAsksQuantity(Currency(-3), false));
    EXPECT_FALSE(SplitAsksQuantity(Currency::Parse("2.5"), false));

    // Index 1 is the condiment, yet its main line moves. One steak of three goes over, while Rare
    // keeps its full 3 on both sides, as condiment quantities are not divided.
    ASSERT_TRUE(MoveSplitLine(now, later, 1, Currency(1)));
    EXPECT_EQ(Show(later), "Steak 1.0, +Rare 3.0");
    EXPECT_EQ(Show(now), "Steak 2.0, +Rare 3.0, Refund -3.0, Half 0.5");
    ASSERT_TRUE(MoveSplitLine(now, later, 2, Currency(-1)));   // "only 1" keeps the sign
    EXPECT_EQ(Show(now), "Steak 2.0, +Rare 3.0, Refund -2.0, Half 0.5");
    EXPECT_FALSE(MoveSplitLine(now, later, 0, Currency(5)));   // more than there is: nothing
    EXPECT_EQ(Show(now), "Steak 2.0, +Rare 3.0, Refund -2.0, Half 0.5");
    ASSERT_TRUE(MoveSplitLine(now, later, 0, Currency(2)));    // all of it: the group goes
    EXPECT_EQ(Show(now), "Refund -2.0, Half 0.5");
    // The result tells which lists hold lines: 1 for both, 2 when the second is empty, 3 when the
    // first is.
    EXPECT_EQ(SplitResult(later, now), 1);
    EXPECT_EQ(SplitResult(later, {}), 2);
    EXPECT_EQ(SplitResult({}, now), 3);

    TSplitLine back;
    ASSERT_TRUE(TSplitLine::Parse(later[1].Text(), back));
    // The tab-separated fields are the linked flag, quantity, description, seat (empty here) and
    // the line's number in the sale, counted from 1.
    EXPECT_EQ(later[1].Text(), "1\t3\tRare\t\t2");
    EXPECT_TRUE(back.Linked);
    // A decimal comma is refused.
    EXPECT_FALSE(TSplitLine::Parse("0\t1,5\tx\t\t1", back));
    Currency q;
    EXPECT_TRUE(ParseSplitQuantity("0.3", q));
    // Raw counts ten-thousandths, so 0.3 is 3000.
    EXPECT_EQ(q.Raw(), 3000);                                  // exact, no floating point
}

TEST_F(SplitLists, BySeatMovesEachGroupOfTheSeat) {
    Add("Soup", "1", "1");
    Add("Bread", "1", "1", true);
    Add("Fish", "1", "2");
    Add("Cake", "2", "1");
    TSplitList later, now = SplitLinesOf(snapshot);
    MoveSplitSeat(now, later, "1", snapshot);
    // Going from the end puts Cake ahead of Soup, but within a group the condiment still follows
    // its main line.
    EXPECT_EQ(Show(later), "Cake 2.0, Soup 1.0, +Bread 1.0");  // searched from the end
    EXPECT_EQ(Show(now), "Fish 1.0");
    MoveSplitSeat(now, later, " ", snapshot);
    EXPECT_EQ(Show(now), "Fish 1.0");
}

TEST_F(SplitLists, ASplitLineNeverMarksAnUnsentUnitSent) {
    Add("Wine", "3", "", false, "2");
    Add("Chips", "2", "", false, "0");
    TSplitList later, now = SplitLinesOf(snapshot);
    // Two of the three wines were sent. Capping each side at its own quantity would give 1 and 2,
    // three sent in all, so the sent units have to be shared out.
    ASSERT_TRUE(MoveSplitLine(now, later, 0, Currency(2)));    // 1 stays right, 2 go left
    TSell a, b;
    LoadSaleFromSplitList(snapshot, now, now, true, a);
    // The right side has already taken one of the two sent wines, which leaves one for the two
    // wines here. Both calls are given the same right-hand list.
    LoadSaleFromSplitList(snapshot, later, now, false, b);
    ASSERT_EQ(a.ItemCount(), 2);
    ASSERT_EQ(b.ItemCount(), 1);
    EXPECT_EQ(a.Line(1).QTY, Currency(1));
    EXPECT_EQ(a.Line(1).KPQTY, Currency(1));
    EXPECT_EQ(a.Line(2).KPQTY, Currency());                    // never sent stays unsent
    EXPECT_EQ(b.Line(1).QTY, Currency(2));
    EXPECT_EQ(b.Line(1).KPQTY, Currency(1));                   // 2 sent in all, not 3
}

} // namespace
