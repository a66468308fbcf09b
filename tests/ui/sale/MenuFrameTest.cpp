// The paged button grid in a started terminal (its menu sizes and settings), driven by
// real mouse clicks on the grid.
#include <QApplication>
#include <QMouseEvent>

#include "bpl/menu/ZelMenu.h"
#include "bpl/settings/ZelIni.h"
#include "ui/sale/F_Menu.h"
#include "ui/shell/TerminalFixture.h"

namespace {

struct MenuFrame : TTerminalFixture {
    TZelMenu* menu = nullptr;
    TPosMenuList items;
    std::unique_ptr<TMenuFrame> frame;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal());
        menu = ZelMenu();
        ASSERT_NE(menu, nullptr);
        frame = std::make_unique<TMenuFrame>();
        frame->Items = &items;
        QObject::connect(frame->MGrid, &QTableWidget::cellClicked, [this] { frame->MGridClick(); });
    }
    void TearDown() override {
        frame.reset();
        if (menu) menu->ReleaseItems(items);
        TTerminalFixture::TearDown();
    }
    // A title and n buttons.
    void Buttons(int n) {
        menu->ReleaseItems(items);
        for (int i = 0; i <= n; ++i) {
            TPosMenuItem* item = menu->NewItem();
            item->Title = std::to_string(i);
            items.Add(item);
        }
    }
    // One column of ten rows (cell height gap + ButHgt; the layout keeps gap + 4 spare).
    void TenRows(int kind = 1) {
        frame->Kind = kind;
        const int cell = menu->GetButGap() + menu->GetButHgt();
        frame->resize(120, 10 * cell + menu->GetButGap() + 4);
        frame->show();
        frame->LayoutGrid();
    }
    // The values of the cells in the grid's order (down the column).
    std::vector<int> Page() {
        std::vector<int> out;
        for (int c = 0; c < frame->MGrid->columnCount(); ++c)
            for (int r = 0; r < frame->MGrid->rowCount(); ++r) out.push_back(frame->CellToIndex(c, r));
        return out;
    }
    QPoint Centre(int col, int row) {
        return frame->MGrid->visualRect(frame->MGrid->model()->index(row, col)).center();
    }
    void Click(int col, int row) {
        QWidget* vp = frame->MGrid->viewport();
        const QPoint p = Centre(col, row);
        QMouseEvent press(QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(vp, &release);
    }
};

using V = std::vector<int>;

TEST_F(MenuFrame, FirstPagesFillAsTheButtonCountAllows) {
    TenRows();
    ASSERT_EQ(frame->Rows, 10);
    ASSERT_EQ(frame->MGrid->columnCount(), 1);
    struct Case {
        int buttons;
        V page;
    } cases[] = {
        {9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {11, {1, 2, 3, 4, 5, 6, 7, 8, 9, -2}},
        {30, {1, 2, 3, 4, 5, 6, 7, 8, 9, -2}},
    };
    for (const Case& c : cases) {
        Buttons(c.buttons);
        frame->TopIndex = 0;
        EXPECT_EQ(Page(), c.page) << c.buttons;
    }
    // 11 buttons: the second page holds the last two between the paging cells.
    Buttons(11);
    Click(0, 9);
    EXPECT_EQ(frame->TopIndex, 10);
    EXPECT_EQ(Page(), (V{-1, 10, 11, 0, 0, 0, 0, 0, 0, 0}));
    Click(0, 0);
    EXPECT_EQ(frame->TopIndex, 0);
}

TEST_F(MenuFrame, NextAndPreviousWalkThePagesAndDropsLandBetweenThem) {
    TenRows();
    Buttons(30);
    const QPoint next = Centre(0, 9);
    EXPECT_EQ(frame->DropIndexAt(next.x(), next.y()), 10);
    std::vector<int> tops;
    for (int i = 0; i < 3; ++i) {
        Click(0, 9);
        tops.push_back(frame->TopIndex);
        EXPECT_EQ(frame->ClickedIndex, TMenuFrame::kNextPage);
        if (i == 0) EXPECT_EQ(frame->DropIndexAt(next.x(), next.y()), 18);
    }
    EXPECT_EQ(tops, (V{10, 18, 26}));
    // The last page: items 26 to 30 and nothing after them.
    EXPECT_EQ(Page(), (V{-1, 26, 27, 28, 29, 30, 0, 0, 0, 0}));
    const QPoint empty = Centre(0, 7), item = Centre(0, 2), previous = Centre(0, 0);
    EXPECT_EQ(frame->DropIndexAt(empty.x(), empty.y()), 31);
    EXPECT_EQ(frame->DropIndexAt(item.x(), item.y()), 27);
    EXPECT_EQ(frame->DropIndexAt(previous.x(), previous.y()), 25);
    EXPECT_EQ(frame->MouseToIndex(-5, -5), 0);
    for (int i = 0; i < 3; ++i) {
        Click(0, 0);
        tops.push_back(frame->TopIndex);
    }
    EXPECT_EQ(tops, (V{10, 18, 26, 18, 10, 0}));
    // An item cell reports its index and leaves the page alone.
    Click(0, 4);
    EXPECT_EQ(frame->ClickedIndex, 5);
    EXPECT_EQ(frame->TopIndex, 0);
}

TEST_F(MenuFrame, SettingsChooseColumnsOrderAndWidths) {
    const int gap = menu->GetButGap();
    // Two main columns, numbered down then across, or across then down.
    Ini->MainCols.SetValue(2);
    TenRows();
    Buttons(30);
    ASSERT_EQ(frame->MGrid->columnCount(), 2);
    EXPECT_EQ(frame->FrameWidth, 2 * (gap + menu->GetButWid()) + gap + 2);
    EXPECT_EQ(frame->CellToIndex(0, 1), 2);
    EXPECT_EQ(frame->CellToIndex(1, 0), 11);
    Ini->WriteBoolSetting(138, true);
    EXPECT_EQ(frame->CellToIndex(0, 1), 3);
    EXPECT_EQ(frame->CellToIndex(1, 0), 2);
    Ini->WriteBoolSetting(138, false);
    // No second menu: two columns of no width.
    Ini->SecCols.SetValue(0);
    TenRows(2);
    EXPECT_EQ(frame->MGrid->columnCount(), 2);
    EXPECT_EQ(frame->FrameWidth, gap + 2);
    // The builder's column setting 0 lays out two columns over the frame's width.
    Ini->WriteIntSetting(3, 0);
    TenRows(0);
    EXPECT_EQ(frame->MGrid->columnCount(), 2);
    EXPECT_EQ(frame->Rows, 10);
    EXPECT_EQ(frame->MGrid->columnWidth(0), 120 / 2 - menu->GetPopButGap());
}

TEST_F(MenuFrame, TinyFramesStillLayOut) {
    Buttons(3);
    // 20 pixels: one row of one cell, which shows the first button (no room for paging).
    frame->Kind = 1;
    frame->resize(120, 20);
    frame->show();
    frame->LayoutGrid();
    EXPECT_EQ(frame->Rows, 1);
    EXPECT_EQ(Page(), (V{1}));
    Click(0, 0);
    EXPECT_EQ(frame->ClickedIndex, 1);
    // A popup level whose cell height comes out 0 takes ten rows.
    frame->Kind = 3;
    frame->resize(120, 8);
    frame->LayoutGrid();
    EXPECT_EQ(frame->Rows, 10);
    EXPECT_EQ(frame->CellToIndex(0, 2), 3);
    EXPECT_EQ(frame->CellToIndex(1, 0), 0);   // beyond the items
    // A hidden frame is not laid out.
    frame->hide();
    frame->Kind = 1;
    frame->LayoutGrid();
    EXPECT_EQ(frame->Rows, 10);
}

} // namespace
