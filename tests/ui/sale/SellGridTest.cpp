// The sell grid on its own: what a sold line repaints, and that the picture built line by
// line is the one a grid painted whole shows.
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/sale/PanelCache.h"
#include "ui/sale/SellGrid.h"
#include "ui/shell/UiDriver.h"

namespace {

constexpr int kCols = TSellGridModel::kCols;

// Collects what the grid's viewport is asked to paint.
struct TPainted : QObject {
    QRegion Region;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) Region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// A grid of the sales screen's look: header texts, column widths, fixed row height, and
// the entry row 1, as a new sale leaves it.
std::unique_ptr<TSellGrid> NewGrid() {
    auto g = std::make_unique<TSellGrid>();
    g->resize(600, 300);
    g->verticalHeader()->setDefaultSectionSize(30);
    const char* headers[kCols] = {"#", "Code", "Item", "Description", "Qty", "Price", "Disc", "Total"};
    const int widths[kCols] = {30, 0, 80, 190, 60, 70, 50, 80};
    for (int c = 0; c < kCols; ++c) {
        g->SetCell(c, 0, headers[c]);
        g->SetColumnWidth(c, widths[c]);
    }
    g->SetRowCount(2);
    g->SetRow(1);
    g->SetCell(0, 1, "1");
    return g;
}

// One line sold as the controller sells it: the entry row takes the line's texts, a new
// entry row is added under it and becomes the current row.
void SellLine(TSellGrid& g, int n) {
    const int row = g.RowCount() - 1;
    g.BeginUpdate();
    const std::string texts[kCols] = {std::to_string(row), "", std::to_string(1000 + n), "ITEM " + std::to_string(n),
                                      "1", "2.50", "", "2.50"};
    for (int c = 0; c < kCols; ++c) g.SetCell(c, row, texts[c]);
    g.SetRowCount(row + 2);
    for (int c = 0; c < kCols; ++c) g.SetCell(c, row + 1, c == 0 ? std::to_string(row + 1) : std::string());
    g.EndUpdate();
    g.SetRow(row + 1);
}

// The grid as its window's backing store holds it: what was last painted, piece by piece.
QImage OnScreen(TSellGrid& g) {
    QApplication::processEvents();
    return g.screen()->grabWindow(g.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Shown, and painted once.
void Show(TSellGrid& g) {
    TPainted painted;
    g.viewport()->installEventFilter(&painted);
    g.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return !painted.Region.isEmpty(); }));
    g.viewport()->removeEventFilter(&painted);
}

// Rows that are on screen, in viewport coordinates: from the top of the first to the
// bottom of the last (grid rows, 1 = the first sale line).
QRect RowsRect(TSellGrid& g, int first, int last) {
    const int top = g.rowViewportPosition(first - 1);
    const int bottom = g.rowViewportPosition(last - 1) + g.rowHeight(last - 1);
    return QRect(0, top, g.viewport()->width(), bottom - top);
}

TEST(SellGrid, ASoldLineRepaintsItsOwnRowAndTheNewEntryRowOnly) {
    struct TCase {
        const char* What;
        int LinesBefore;   // 2 fit the view with room; 20 overflow it, so each line scrolls
        bool AskedAtInsert = false;   // the rows are laid out as they come, as the sales form asks
    } cases[] = {{"room in the view", 2},
                 {"a full view that scrolls a row", 20},
                 {"a full view that scrolls a row, laid out as rows come", 20, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto g = NewGrid();
        if (c.AskedAtInsert)
            QObject::connect(g->Model(), &QAbstractItemModel::rowsInserted, g.get(),
                             [g = g.get()](const QModelIndex&, int first, int) {
                                 g->visualRect(g->Model()->index(first, 2));
                             });
        Show(*g);
        for (int i = 0; i < c.LinesBefore; ++i) SellLine(*g, i);
        OnScreen(*g);
        TPainted painted;
        g->viewport()->installEventFilter(&painted);
        SellLine(*g, c.LinesBefore);
        ASSERT_TRUE(uitest::WaitFor([&] { return !painted.Region.isEmpty(); }));
        QApplication::processEvents();
        g->viewport()->removeEventFilter(&painted);
        const int entry = g->RowCount() - 1;
        const QRect rows = RowsRect(*g, entry - 1, entry);
        EXPECT_TRUE(rows.contains(painted.Region.boundingRect()))
            << "painted " << painted.Region.boundingRect().y() << "+" << painted.Region.boundingRect().height()
            << ", the two rows " << rows.y() << "+" << rows.height();
        EXPECT_LT(painted.Region.boundingRect().height(), g->viewport()->height() / 2);
        // A key typed into the entry row, a row whose cells look by their texts alone,
        // repaints the code cell alone.
        g->OnPlainRow = [g = g.get()](int row) { return row == g->RowCount() - 1; };
        g->viewport()->installEventFilter(&painted);
        painted.Region = QRegion();
        g->SetCell(2, entry, "7");
        ASSERT_TRUE(uitest::WaitFor([&] { return !painted.Region.isEmpty(); }));
        g->viewport()->removeEventFilter(&painted);
        const QRect cell = g->visualRect(g->Model()->index(entry - 1, 2));
        EXPECT_TRUE(cell.contains(painted.Region.boundingRect()))
            << "painted " << painted.Region.boundingRect().x() << "+" << painted.Region.boundingRect().width();
    }
}

TEST(SellGrid, APictureBuiltLineByLineIsTheOneAGridPaintedWholeShows) {
    struct TCase {
        const char* What;
        int Lines;
        int ChangedRow;        // a cell written again after the lines (0: none)
        bool AskedAtInsert;    // the rows are laid out as they come, as the sales form asks
        int Cut = 0;           // lines taken off the end afterwards
        bool ScrolledUp = false;  // the view scrolled to its top before the last line
        bool Button = false;      // a button on the entry row's code cell, as the sales form shows
    } cases[] = {{"lines in a view with room", 3, 0, false},
                 {"lines past the bottom with a button on the entry row", 15, 0, true, 0, false, true},
                 {"a line sold with the view scrolled up, laid out as it comes", 15, 0, true, 0, true},
                 {"lines past the view's bottom", 15, 0, false},
                 {"lines past the bottom, laid out as they come", 15, 0, true},
                 {"a line above the bottom changed", 15, 12, false},
                 {"the lines cut back to fewer", 12, 0, false, 4},
                 {"lines past the bottom cut back to fewer", 21, 0, false, 9}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto step = NewGrid();
        if (c.AskedAtInsert)
            QObject::connect(step->Model(), &QAbstractItemModel::rowsInserted, step.get(),
                             [g = step.get()](const QModelIndex&, int first, int) {
                                 g->visualRect(g->Model()->index(first, 2));
                             });
        // The entry row looks by its texts alone: a code typed into it repaints its cell.
        step->OnPlainRow = [g = step.get()](int row) { return row == g->RowCount() - 1; };
        // The form's button, placed on the entry row whenever rows come, as the form places it.
        auto placeButton = [](TSellGrid& g, QWidget* button) {
            const QRect cell = g.visualRect(g.Model()->index(g.RowCount() - 2, 2));
            button->setGeometry(cell.right() - cell.height() + 2, cell.top() + 1, cell.height() - 2, cell.height() - 2);
        };
        auto addButton = [&placeButton](TSellGrid& g) {
            auto* button = new QPushButton(QStringLiteral("..."), g.viewport());
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(g.Model(), &QAbstractItemModel::rowsInserted, button,
                             [g = &g, button, placeButton] { placeButton(*g, button); });
            placeButton(g, button);
            button->show();
            return button;
        };
        if (c.Button) addButton(*step);
        auto* hidden = new QWidget(step->viewport());
        hidden->setGeometry(10, 40, 20, 20);
        hidden->hide();
        Show(*step);
        const int hiddenAt = hidden->y() + step->verticalHeader()->offset();
        const int lines = c.Lines;
        for (int i = 0; i < lines; ++i) {
            if (c.ScrolledUp && i == lines - 1) {
                step->verticalScrollBar()->setValue(0);
                OnScreen(*step);
            }
            SellLine(*step, i);
            OnScreen(*step);
            if (i < lines - 3) continue;
            step->SetCell(2, step->RowCount() - 1, std::to_string(i % 10));
            OnScreen(*step);
            step->SetCell(2, step->RowCount() - 1, "");
        }
        // A widget hidden on the rows moves with them, as a scroll of the whole view moves it.
        EXPECT_EQ(hidden->y() + step->verticalHeader()->offset(), hiddenAt);
        auto whole = NewGrid();
        QPushButton* wholeButton = c.Button ? addButton(*whole) : nullptr;
        for (int i = 0; i < lines; ++i) SellLine(*whole, i);
        if (c.ChangedRow > 0) {
            for (TSellGrid* g : {step.get(), whole.get()}) g->SetCell(5, c.ChangedRow, "9.99");
        }
        if (c.Cut > 0) {
            const int keep = lines - c.Cut;
            for (TSellGrid* g : {step.get(), whole.get()}) {
                g->SetRowCount(keep + 2);
                g->SetRow(keep + 1);
            }
        }
        const QImage built = OnScreen(*step);
        step->hide();
        Show(*whole);
        if (wholeButton) placeButton(*whole, wholeButton);
        const QImage painted = OnScreen(*whole);
        ASSERT_EQ(built.size(), painted.size());
        EXPECT_TRUE(built == painted) << "the grid built line by line differs from the grid painted whole";
    }
}

// The grid paints its rows itself: they must look as the table view paints the same model
// through the grid's delegate (cells, grid lines, colours, alignments, clipped texts).
TEST(SellGrid, ItsRowsLookAsTheTableViewPaintsThem) {
    struct TCase {
        const char* What;
        int Lines;
        bool Looks = false;    // colours, alignments, indents and a text too long for its cell
        int HiddenCol = -1;
        bool Disabled = false;
        bool Scrolled = false;  // lines past the bottom, the view in the middle
    } cases[] = {{"plain lines", 5},
                 {"coloured, aligned and overflowing texts", 6, true},
                 {"a hidden column", 6, true, 3},
                 {"a disabled grid", 6, true, -1, true},
                 {"lines past the bottom, scrolled to the middle", 24, true, -1, false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto g = NewGrid();
        if (c.Looks)
            g->OnLook = [g = g.get()](int col, int row) {
                TCellLook look;
                look.Text = g->Cell(col, row);
                if (row % 3 == 0) look.Background = QColor(0xE5, 0xE5, 0xE5);
                if (row % 4 == 1) look.Foreground = Qt::red;
                if (col == 3 && row % 2 == 0) look.Text = "A DESCRIPTION FAR TOO LONG FOR ITS OWN COLUMN " + look.Text;
                if (col == 4) look.Align = Qt::AlignHCenter | Qt::AlignVCenter;
                if (col >= 5) {
                    look.Align = Qt::AlignRight | Qt::AlignVCenter;
                    look.Indent = 4;
                }
                return look;
            };
        for (int i = 0; i < c.Lines; ++i) SellLine(*g, i);
        if (c.HiddenCol >= 0) g->SetColumnWidth(c.HiddenCol, 0);
        QTableView plain;
        plain.setModel(g->Model());
        plain.setItemDelegate(new TSellGridDelegate(g.get()));
        plain.verticalHeader()->hide();
        plain.verticalHeader()->setDefaultSectionSize(30);
        plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (int col = 0; col < kCols; ++col) {
            plain.setColumnWidth(col, g->columnWidth(col));
            plain.setColumnHidden(col, g->isColumnHidden(col));
        }
        plain.resize(g->size());
        g->setEnabled(!c.Disabled);
        plain.setEnabled(!c.Disabled);
        Show(*g);
        plain.show();
        // Their scroll bars differ in width: the viewports are made the same size.
        ASSERT_TRUE(uitest::WaitFor([&] { return plain.viewport()->isVisible() && g->viewport()->isVisible(); }));
        const QSize by = g->viewport()->size() - plain.viewport()->size();
        plain.resize(plain.size() + by);
        ASSERT_TRUE(uitest::WaitFor([&] { return plain.viewport()->size() == g->viewport()->size(); }))
            << plain.viewport()->width() << "x" << plain.viewport()->height() << " against " << g->viewport()->width()
            << "x" << g->viewport()->height();
        if (c.Scrolled) {
            g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum() / 2);
            plain.verticalScrollBar()->setValue(g->verticalScrollBar()->value());
        }
        const QImage ours = g->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage theirs = plain.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(ours == theirs) << "the grid's rows differ from the table view's";
    }
}

// A cell paints only itself: a text that fits is drawn whole, as an item view clipping to
// the cell draws it (the smoothed edge of a right-aligned text is not cut at its indent),
// and a text too long for its room is cut at the room's edges, the indents left bare.
TEST(SellGrid, ACellPaintsItselfOnlyAndCutsATextTooLongAtItsIndents) {
    struct TCase {
        const char* Text;
        Qt::Alignment Align;
        int Indent;
        bool Italic;
        bool TooLong;
    } cases[] = {{"4.50", Qt::AlignRight, 4, false, false},
                 {"jiffy W", Qt::AlignLeft, 0, false, false},      // j inks left of its advance
                 {"jiffy W", Qt::AlignLeft, 0, true, false},       // slanted glyphs ink right of theirs
                 {"Wolf", Qt::AlignRight, 0, true, false},
                 {"1", Qt::AlignHCenter, 2, false, false},
                 {"A DESCRIPTION FAR TOO LONG FOR ITS CELL", Qt::AlignRight, 4, false, true},
                 {"A DESCRIPTION FAR TOO LONG FOR ITS CELL", Qt::AlignLeft, 4, true, true}};
    auto g = NewGrid();
    const QRect cell(100, 10, 90, 30);
    const QColor outside(Qt::magenta), base(Qt::white);
    QPalette palette = g->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, Qt::black);
    TSellGridDelegate delegate(g.get());
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + (c.Italic ? " italic" : ""));
        g->OnLook = [&c](int, int) {
            TCellLook look;
            look.Text = c.Text;
            look.Align = c.Align | Qt::AlignVCenter;
            look.Indent = c.Indent;
            return look;
        };
        QFont font = g->font();
        font.setPixelSize(21);
        font.setItalic(c.Italic);
        auto paint = [&](bool clipToCell) {
            QImage image(290, 50, QImage::Format_ARGB32_Premultiplied);
            image.fill(outside);
            QPainter p(&image);
            if (clipToCell) p.setClipRect(cell);
            delegate.PaintCell(p, cell, palette, font, 5, 3);
            return image;
        };
        const QImage ours = paint(false);
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                if (!cell.contains(x, y)) ASSERT_EQ(ours.pixelColor(x, y), outside) << "painted outside the cell at " << x << "," << y;
        bool inked = false;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) inked = inked || ours.pixelColor(x, y) != base;
        EXPECT_TRUE(inked) << "no text drawn";
        if (!c.TooLong) {
            EXPECT_TRUE(ours == paint(true)) << "the text is cut inside its cell";
            continue;
        }
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int i = 0; i < c.Indent; ++i) {
                ASSERT_EQ(ours.pixelColor(cell.left() + i, y), base) << "ink in the left indent";
                ASSERT_EQ(ours.pixelColor(cell.right() - i, y), base) << "ink in the right indent";
            }
    }
}

// On screen, at an odd place in its window (the groove's dither follows the position): a
// grid whose lines overflow it, at three places, and one whose lines fit (no range).
TEST(SellGrid, TheScrollBarLooksAsTheFlatStyleDrawsIt) {
    for (int lines : {30, 3}) {
        SCOPED_TRACE(lines);
        QWidget window;
        window.resize(640, 320);
        auto g = NewGrid();
        g->setParent(&window);
        g->move(1, 2);
        for (int i = 0; i < lines; ++i) SellLine(*g, i);
        QScrollBar* ours = g->verticalScrollBar();
        TPainted oursPainted, plainPainted;
        ours->installEventFilter(&oursPainted);
        window.show();
        const QRect at(ours->mapTo(&window, QPoint()), ours->size());
        std::unique_ptr<QStyle> flat(QStyleFactory::create(QStringLiteral("Windows")));
        ASSERT_TRUE(flat);
        QWidget other;
        other.resize(window.size());
        QScrollBar plain(Qt::Vertical, &other);
        plain.setStyle(flat.get());
        plain.setPalette(ours->palette());
        plain.setGeometry(at);
        plain.installEventFilter(&plainPainted);
        other.show();
        ASSERT_TRUE(uitest::WaitFor([&] { return !oursPainted.Region.isEmpty() && !plainPainted.Region.isEmpty(); }));
        ours->removeEventFilter(&oursPainted);
        plain.removeEventFilter(&plainPainted);
        auto onScreen = [](QWidget& w, const QRect& r) {
            QApplication::processEvents();
            return w.screen()->grabWindow(w.winId(), r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
                QImage::Format_RGB32);
        };
        auto same = [&] {
            plain.setRange(ours->minimum(), ours->maximum());
            plain.setPageStep(ours->pageStep());
            plain.setValue(ours->value());
            return onScreen(window, at) == onScreen(other, at);
        };
        for (int value : {0, ours->maximum() / 2, ours->maximum()}) {
            SCOPED_TRACE(value);
            ours->setValue(value);
            EXPECT_TRUE(same());
        }
        // Lines sold one by one, the view kept at its last row: the slider moves and shrinks
        // (past the view's bottom) or the bar stays without a range. Only the slider's old
        // and new places are repainted, the arrows not.
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(lines + i);
            const QRect arrows[] = {QRect(0, 0, ours->width(), ours->width()),
                                    QRect(0, ours->height() - ours->width(), ours->width(), ours->width())};
            onScreen(window, at);
            ours->installEventFilter(&oursPainted);
            oursPainted.Region = QRegion();
            SellLine(*g, lines + i);
            EXPECT_TRUE(same());
            ours->removeEventFilter(&oursPainted);
            if (lines > 3)
                for (const QRect& arrow : arrows) EXPECT_FALSE(oursPainted.Region.intersects(arrow));
        }
        // Paged back to the top and down again, as the clerk's touch does.
        for (auto action : {QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderPageStepAdd,
                            QAbstractSlider::SliderToMaximum}) {
            ours->triggerAction(action);
            EXPECT_TRUE(same());
        }
    }
}

// The header keeps its measured height only while nothing it is measured from changes.
TEST(SellGrid, TheHeaderIsAsHighAsItsTextsAndFontMakeIt) {
    auto g = NewGrid();
    Show(*g);
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(g->Model());
    for (int c = 0; c < kCols; ++c) plain.setSectionHidden(c, g->isColumnHidden(c));
    auto expectSame = [&](const char* what) {
        SCOPED_TRACE(what);
        plain.setFont(g->horizontalHeader()->font());
        QApplication::processEvents();
        EXPECT_EQ(g->horizontalHeader()->sizeHint(), plain.sizeHint());
        EXPECT_EQ(g->horizontalHeader()->height(), plain.sizeHint().height());
    };
    expectSame("as made");
    const int before = g->horizontalHeader()->height();
    QFont big = g->font();
    big.setPointSize(big.pointSize() * 2);
    g->setFont(big);
    g->SetRowCount(g->RowCount() + 1);  // a layout, as a sold line makes
    expectSame("a font twice the size");
    EXPECT_GT(g->horizontalHeader()->height(), before);
    g->SetCell(3, 0, "Description\nof the item");
    g->SetRowCount(g->RowCount() + 1);
    expectSame("a header text of two lines");
    g->SetColumnWidth(3, 0);
    plain.setSectionHidden(3, true);
    g->SetRowCount(g->RowCount() + 1);
    expectSame("that column hidden");
}

// The largest difference of a colour channel between two pictures of one size.
int Worst(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// The total box drawn with its panel copied looks as the application's style draws it:
// the panel's antialiased edge is blended once into the copy and once onto the window, so
// a channel may differ by the rounding of one blend.
TEST(SellGrid, TheTotalBoxLooksAsTheApplicationStyleDrawsIt) {
    // Laid out as the sales screen lays it out: in a row of fixed height beside a stretch.
    QWidget window, other;
    TTextBox ours;
    QLineEdit plain;
    QFont big = ours.font();
    big.setBold(true);
    big.setPixelSize(22);
    ours.setAlignment(Qt::AlignRight);
    plain.setAlignment(Qt::AlignRight);
    plain.setReadOnly(true);
    plain.setFocusPolicy(Qt::NoFocus);  // as on the sales screen: never the focus frame
    for (QWidget* box : std::initializer_list<QWidget*>{&ours, &plain}) {
        QWidget* top = box == &ours ? &window : &other;
        top->resize(260, 60);
        auto* row = new QFrame(top);
        row->setGeometry(3, 5, 250, 35);
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(4, 0, 4, 0);
        lay->addStretch();
        lay->addWidget(box);
        box->setFont(big);
        box->setFixedWidth(180);
    }
    window.show();
    other.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return ours.isVisible() && plain.isVisible(); }));
    EXPECT_EQ(ours.sizeHint(), plain.sizeHint());
    EXPECT_EQ(ours.geometry(), plain.geometry());
    auto onScreen = [](QWidget& w) {
        QApplication::processEvents();
        QWidget* top = w.window();
        const QPoint at = w.mapTo(top, QPoint());
        return top->screen()->grabWindow(top->winId(), at.x(), at.y(), w.width(), w.height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    };
    struct TStep {
        const char* Text;
        bool Enabled;
        Qt::Alignment Align = Qt::AlignRight;
        int Pixels = 22;   // the font's size: the text's line and the box's height change
    } steps[] = {{"12.50", true},  {"$1,234.95", true}, {"0.00", false}, {"", true},
                 {"7.25", true, Qt::AlignLeft}, {"Qy", true, Qt::AlignHCenter},
                 {"$12,345,678,901.95", true},   // too long for the box: its end in view
                 {"3", true, Qt::AlignRight, 15}, {"45.10", true, Qt::AlignLeft, 17},
                 {"\xC5\xC9|gj\xC7", true, Qt::AlignLeft, 17},   // inked above and below the font's height
                 {"$(|[{\xA7}]|)", true, Qt::AlignLeft, 17}};      // signs alone, inked as far
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Text);
        big.setPixelSize(step.Pixels);
        for (QWidget* box : std::initializer_list<QWidget*>{&ours, &plain}) box->setFont(big);
        ASSERT_TRUE(uitest::WaitFor([&] { return ours.geometry() == plain.geometry(); }));
        ours.setText(QString::fromLatin1(step.Text));
        plain.setText(QString::fromLatin1(step.Text));
        ours.setAlignment(step.Align);
        plain.setAlignment(step.Align);
        for (QWidget* box : std::initializer_list<QWidget*>{&ours, &plain}) box->setEnabled(step.Enabled);
        EXPECT_EQ(ours.text(), plain.text());
        const QImage a = onScreen(ours), b = onScreen(plain);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LE(Worst(a, b), 2);
    }
    // A new text repaints the box's inside alone: neither the panels its rounded corners
    // show through nor its own edge.
    ours.setEnabled(true);
    plain.setEnabled(true);
    ours.setText(QStringLiteral("1.00"));
    onScreen(ours);
    TPainted under;
    for (QWidget* w : {&window, ours.parentWidget(), static_cast<QWidget*>(&ours)}) w->installEventFilter(&under);
    for (const char* text : {"12.00", "123.45", "$1,234.95"}) {
        SCOPED_TRACE(text);
        ours.setText(QString::fromLatin1(text));
        plain.setText(QString::fromLatin1(text));
        const QImage a = onScreen(ours), b = onScreen(plain);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LE(Worst(a, b), 2);
    }
    EXPECT_TRUE(under.Region.isEmpty()) << "painted under the box's inside";
}

}  // namespace
