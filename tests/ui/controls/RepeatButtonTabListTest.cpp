/*
 * Checks when a held TRepeatButton clicks, on a clock moved by hand, and how wide TddgTabListBox
 * makes its scroll range as items and tab stops change.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ControlsTestSupport.h"
#include "ui/controls/Lbtab.h"
#include "ui/controls/Rept_btn.h"

using namespace ctltest;

namespace {

TEST(RepeatButton, TapClicksOnReleaseAndHoldingRepeats) {
    TManualTimers clock;
    TRepeatButton b;
    std::vector<int64_t> clicks;
    b.OnClick = [&] { clicks.push_back(clock.Now()); };
    Press(&b, {5, 5});
    clock.Advance(100);
    EXPECT_TRUE(clicks.empty());
    Release(&b, {5, 5});
    EXPECT_EQ(clicks, std::vector<int64_t>({100}));

    clicks.clear();
    Press(&b, {5, 5});
    clock.Advance(1000);
    Release(&b, {5, 5});
    // Pressed at 100: the first repeat comes 400 later, at 500, then one each 100 up to 1100, and
    // the release adds its own click at 1100.
    EXPECT_EQ(clicks, std::vector<int64_t>({500, 600, 700, 800, 900, 1000, 1100, 1100}));

    // Released outside: no click on release, and moving out stops the repeats.
    clicks.clear();
    Press(&b, {5, 5});
    Move(&b, {100, 100});
    clock.Advance(1000);
    Release(&b, {100, 100});
    EXPECT_TRUE(clicks.empty());
}

TEST(RepeatButton, FailingRepeatStopsTheTimer) {
    TManualTimers clock;
    TRepeatButton b;
    int clicks = 0;
    b.OnClick = [&] {
        ++clicks;
        throw std::runtime_error("table locked");
    };
    Press(&b, {5, 5});
    EXPECT_THROW(clock.Advance(400), std::runtime_error);
    clock.Advance(1000);
    // The press itself does not click, so the one click is the repeat at 400 that failed.
    EXPECT_EQ(clicks, 1);
}

TEST(TabListBox, ScrollRangeCoversTheWidestItem) {
    TddgTabListBox box;
    const QString narrow = QStringLiteral("ab"), wide = QStringLiteral("abcdefghijklmnop\tqrstuvwxyz"),
                  middle = QStringLiteral("abcdefgh\tij");
    const int wn = box.ItemWidth(narrow), ww = box.ItemWidth(wide), wm = box.ItemWidth(middle);
    // The widths must differ, or the range could not tell which item set it.
    ASSERT_LT(wn, wm);
    ASSERT_LT(wm, ww);
    box.addItem(narrow);
    box.addItem(wide);
    box.addItem(middle);
    EXPECT_EQ(box.HorizontalExtent(), ww);
    // takeItem hands the item over to the caller, who has to delete it.
    delete box.takeItem(1);  // the widest goes
    EXPECT_EQ(box.HorizontalExtent(), wm);
    box.insertItem(0, wide);
    delete box.takeItem(1);  // the narrow one goes: nothing changes
    EXPECT_EQ(box.HorizontalExtent(), ww);

    // With this off, removing an item leaves the range alone, even though only the middle one
    // remains.
    box.SetSizeAfterDel(false);
    delete box.takeItem(0);
    EXPECT_EQ(box.HorizontalExtent(), ww);
}

TEST(TabListBox, TabStopsWidenItemsAndBadStopsAreRefused) {
    TddgTabListBox box;
    EXPECT_EQ(box.TabStops(), std::vector<int>({box.DialogUnitsToPixels(32)}));
    box.addItem(QStringLiteral("a\tb"));
    const int before = box.HorizontalExtent();
    box.SetTabStops({300});
    EXPECT_GT(box.HorizontalExtent(), before);
    EXPECT_GE(box.HorizontalExtent(), 300);
    try {
        // Stops have to ascend. The refused list changes nothing, so 300 is still in force at the
        // end.
        box.SetTabStops({200, 100});
        FAIL() << "descending stops accepted";
    } catch (const EddgTabListboxError& e) {
        EXPECT_STREQ(e.what(), "Failed to set tabs.");
    }
    EXPECT_EQ(box.TabStops(), std::vector<int>({300}));
}

TEST(TabListBox, WithoutHorizScrollNoRangeIsSet) {
    TddgTabListBox box;
    box.SetHorizScroll(false);
    box.addItem(QStringLiteral("a long item\twith a tab"));
    EXPECT_EQ(box.HorizontalExtent(), 0);
}

} // namespace
