// Menu buttons drawn by the painter in a started terminal: its menu model, the shapes
// start-up wrote into "Media", and count-downs from the store server peer.
#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <cmath>

#include "bpl/menu/ZelMenu.h"
#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelStartup.h"
#include "ui/sale/MenuButton.h"
#include "ui/shell/TerminalFixture.h"

namespace {

struct MenuButtons : TTerminalFixture {
    TZelMenu* menu = nullptr;
    std::vector<TPosMenuItem*> items;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal());
        menu = ZelMenu();
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override {
        if (menu) menu->ReleaseItems(items);
        TTerminalFixture::TearDown();
    }
    TPosMenuItem* Item(const std::string& title, int fg, int bg) {
        TPosMenuItem* i = menu->NewItem();
        i->Title = title;
        i->SetColours(fg, bg);
        items.push_back(i);
        return i;
    }
    void CountDown(const std::string& code, const std::string& qty, const std::string& reorder) {
        TRxTx r;
        r.AddTxFields({"PEER", "SET", "COUNTDOWN", "100", code, "=", qty, "Pie", reorder});
        ASSERT_TRUE(Hub().SendQuery(r, 3));
    }
    // The button drawn alone on a white canvas of its own size.
    QImage Render(TPosMenuItem& item, int w = 100, int h = 80) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TPosMenuItemPainter(*menu).Draw(item, p, QRect(0, 0, w, h));
        return img;
    }
    // A GIF picture of one colour in the terminal folder.
    std::string Picture(const std::string& name, int w, int h, QRgb colour) {
        const std::string palette{char(qRed(colour)), char(qGreen(colour)), char(qBlue(colour))};
        const std::string path = JoinPath(TerminalDir(), name);
        postest::WriteFile(path, EncodeGif(w, h, palette, std::string(static_cast<size_t>(w * h), '\0')));
        return path;
    }
};

// Pixels of colour c inside r.
int Count(const QImage& img, const QRect& r, QColor c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y) == c;
    return n;
}

// Text is drawn smoothed: its ink is any pixel close to its colour.
bool Near(QColor p, QColor c) {
    return std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 240;
}

int Ink(const QImage& img, const QRect& r, QColor c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += Near(img.pixelColor(x, y), c);
    return n;
}

// Columns of r holding a pixel of colour c: the ink's width.
int InkWidth(const QImage& img, const QRect& r, QColor c) {
    int first = -1, last = -1;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (Near(img.pixelColor(x, y), c)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(MenuButtons, FacesFollowColoursStylesAndShapes) {
    const QRect inside(4, 4, 92, 72);
    // Equal colour indexes: white text on black.
    {
        QImage img = Render(*Item("Tea", 3, 3));
        EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::black));
        EXPECT_GT(Ink(img, inside, Qt::white), 10);
        // A raised edge: white top-left, black bottom-right.
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(img.pixelColor(99, 79), QColor(Qt::black));
    }
    // A colour index outside the table draws the button-face colour.
    {
        TPosMenuItem* i = Item("Odd", 0, 0);
        i->FgColour = 0;
        i->BgColour = 45;
        EXPECT_EQ(Render(*i).pixelColor(5, 5), kButtonFace);
    }
    // Shaped buttons: a round style "2" shows the background inside and the face colour
    // in its corners; a missing shape is a flat face with the caption.
    menu->ShapedButtons = true;
    {
        TPosMenuItem* round = Item("", 0, 9);
        round->Style = "2";
        round->Shape = "Round Gradient.gib";
        QImage img = Render(*round, 120, 120);
        EXPECT_EQ(img.pixelColor(0, 0), kButtonFace);
        const QColor centre = img.pixelColor(60, 60);
        EXPECT_GT(centre.red(), centre.green() + 80) << centre.name().toStdString();
        EXPECT_EQ(centre.green(), centre.blue());

        TPosMenuItem* missing = Item("Soup", 0, 9);
        missing->Style = "2";
        missing->Shape = "Nothing.gib";
        img = Render(*missing);
        EXPECT_EQ(img.pixelColor(1, 1), kButtonFace);
        EXPECT_EQ(img.pixelColor(98, 78), kButtonFace);
        EXPECT_GT(Ink(img, inside, Qt::black), 10);   // the caption
    }
    menu->ShapedButtons = false;
}

// A font colour too close to its face (contrast below 3:1 by WCAG's formula) is drawn in
// black or white, whichever contrasts more; a readable one is kept.
TEST_F(MenuButtons, TextTooCloseToItsFaceTurnsBlackOrWhite) {
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::red, Qt::red), 1.0, 1e-9);
    struct TCase {
        QColor Text, Face, Shown;
    };
    for (const TCase& c : {TCase{Qt::black, QColor(0, 0, 128), Qt::white},        // black on navy
                           TCase{Qt::black, QColor(128, 0, 0), Qt::white},        // black on maroon
                           TCase{Qt::white, Qt::yellow, Qt::black},               // white on yellow
                           TCase{Qt::white, QColor(255, 128, 255), Qt::black},    // white on pink
                           TCase{Qt::black, Qt::yellow, Qt::black},               // kept
                           TCase{Qt::white, QColor(0, 0, 128), Qt::white},        // kept
                           TCase{QColor(255, 0, 0), Qt::white, QColor(255, 0, 0)}})   // 4:1, kept
        EXPECT_EQ(ReadableText(c.Text, c.Face), c.Shown) << c.Text.name().toStdString() << " on "
                                                         << c.Face.name().toStdString();
    // Every pair of the button colour table reads at 3:1 or better.
    for (int fg = 0; fg < 40; ++fg)
        for (int bg = 0; bg < 40; ++bg)
            EXPECT_GE(ContrastRatio(ReadableText(MenuColour(fg), MenuColour(bg)), MenuColour(bg)), 3.0) << fg << " on " << bg;
    // Drawn: black text asked on navy shows white.
    int black = -1, navy = -1;
    for (int i = 0; i < 40; ++i) {
        if (MenuColour(i) == QColor(Qt::black)) black = i;
        if (MenuColour(i) == QColor(0, 0, 128)) navy = i;
    }
    ASSERT_GE(black, 0);
    ASSERT_GE(navy, 0);
    const QImage img = Render(*Item("Long Black", black, navy));
    EXPECT_GT(Ink(img, QRect(4, 4, 92, 72), Qt::white), 10);
    EXPECT_EQ(Count(img, QRect(4, 4, 92, 72), Qt::black), 0);
}

TEST_F(MenuButtons, TheTintCurveClampsLightness) {
    // A mid-grey picture with a mask whose left half is outside the button.
    QImage grey(20, 20, QImage::Format_RGB32), mask(20, 20, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    mask.fill(Qt::black);
    QPainter(&mask).fillRect(0, 0, 10, 20, Qt::white);
    struct Case {
        QColor tint;
        int grey;   // what mid-grey becomes
    } cases[] = {{Qt::white, 230}, {Qt::black, 26}};
    for (const Case& c : cases) {
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TPosMenuItemPainter::DrawPicture(p, QRect(0, 0, 40, 40), &grey, &mask, c.tint, kButtonFace);
        p.end();
        EXPECT_EQ(img.pixelColor(5, 20), kButtonFace);
        EXPECT_NEAR(img.pixelColor(30, 20).red(), c.grey, 1) << c.tint.name().toStdString();
        // Without its mask a picture keeps its own colours.
        QPainter q(&img);
        TPosMenuItemPainter::DrawPicture(q, QRect(0, 0, 40, 40), &grey, nullptr, c.tint, kButtonFace);
        q.end();
        EXPECT_EQ(img.pixelColor(30, 20), QColor(128, 128, 128));
    }
}

TEST_F(MenuButtons, CaptionsShowTitlesPicturesAndAmpersands) {
    // "." without a picture shows the caption.
    TPosMenuItem* dot = Item(".", 0, 15);
    dot->Caption = "Latte";
    EXPECT_EQ(Render(*dot), Render(*Item("Latte", 0, 15)));
    // With a picture, the picture sits centred above a "." (a little ink, no caption).
    TPosMenuItem* pictured = Item(".", 0, 15);
    pictured->Caption = "Latte";
    pictured->PicturePath = Picture("cup.gif", 20, 20, qRgb(255, 0, 0));
    QImage img = Render(*pictured);
    EXPECT_EQ(Count(img, QRect(0, 0, 100, 80), Qt::red), 400);
    // Centred across the face (less its 3-pixel border), text below it.
    int top = -1, bottom = -1;
    for (int y = 0; y < 80; ++y)
        if (img.pixelColor(45, y) == QColor(Qt::red)) {
            if (top < 0) top = y;
            bottom = y;
        }
    ASSERT_GE(top, 3);
    EXPECT_EQ(bottom - top, 19);
    EXPECT_EQ(img.pixelColor(40, top), QColor(Qt::red));
    EXPECT_NE(img.pixelColor(39, top), QColor(Qt::red));
    const int dotInk = Ink(img, QRect(3, bottom + 1, 94, 76 - bottom), Qt::black);
    EXPECT_EQ(Ink(img, QRect(3, 3, 94, top - 3), Qt::black), 0);
    EXPECT_GT(dotInk, 0);
    EXPECT_LT(dotInk, Ink(Render(*Item("Latte", 0, 15)), QRect(3, 3, 94, 74), Qt::black));
    // A picture that does not load is left out.
    pictured->PicturePath = JoinPath(TerminalDir(), "missing.gif");
    pictured->Invalidate();
    EXPECT_EQ(Render(*pictured), Render(*Item("Latte", 0, 15)));
    // Style "1" stretches the picture over the whole face.
    menu->ShapedButtons = true;
    TPosMenuItem* stretched = Item("", 0, 15);
    stretched->Style = "1";
    stretched->PicturePath = Picture("cup.gif", 20, 20, qRgb(255, 0, 0));
    EXPECT_EQ(Count(Render(*stretched), QRect(0, 0, 100, 80), Qt::red), 8000);
    menu->ShapedButtons = false;
    // One "&" shows as it is.
    const QRect inside(3, 3, 94, 74);
    EXPECT_GT(InkWidth(Render(*Item("A&B", 0, 15)), inside, Qt::black),
              InkWidth(Render(*Item("AB", 0, 15)), inside, Qt::black) + 3);
}

TEST_F(MenuButtons, CountDownsAreDrawnOverTheFaceOnEveryPaint) {
    CountDown("1", "5.000", "10");
    CountDown("2", "0.000", "10");
    CountDown("3", "12.000", "10");
    menu->RefreshCountDown();
    struct Case {
        const char* code;
        bool rising, falling, number;   // the two strokes and the white box of the number
        const char* text;
    } cases[] = {{"1", true, false, true, " 5 "}, {"2", true, true, false, ""}, {"3", false, false, true, " 12 "}};
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(8);
    const QFontMetrics fm(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TPosMenuItem* i = Item("Pie", 0, 7);   // silver: the strokes invert it to (63, 63, 63)
        i->PLU_NUM = c.code;
        const QImage img = Render(*i);
        const QColor inverted(63, 63, 63);
        // A quarter of the way along each stroke (the middle is crossed by both).
        EXPECT_EQ(img.pixelColor(8 + 21, 72 - 16) == inverted, c.rising);
        EXPECT_EQ(img.pixelColor(8 + 21, 8 + 16) == inverted, c.falling);
        EXPECT_EQ(img.pixelColor(6, 5) == QColor(Qt::white), c.number);
        if (c.number) {
            // The white box is exactly as wide as the text " Q ".
            const int w = fm.horizontalAdvance(QString::fromLatin1(c.text));
            EXPECT_EQ(img.pixelColor(5 + w - 1, 5), QColor(Qt::white));
            EXPECT_NE(img.pixelColor(5 + w + 1, 5), QColor(Qt::white));
        }
    }
    // A clean item is only blitted on the next paint, while its overlay is drawn again.
    TPosMenuItem* i = Item("Pie", 0, 7);
    i->PLU_NUM = "2";
    Render(*i);
    const int rendered = TPosMenuItemPainter::FacesRendered();
    const QImage again = Render(*i);
    EXPECT_EQ(TPosMenuItemPainter::FacesRendered(), rendered);
    EXPECT_EQ(again.pixelColor(8 + 21, 8 + 16), QColor(63, 63, 63));
    i->Invalidate();
    Render(*i);
    EXPECT_EQ(TPosMenuItemPainter::FacesRendered(), rendered + 1);
    Render(*i, 90, 80);   // a new size renders again
    EXPECT_EQ(TPosMenuItemPainter::FacesRendered(), rendered + 2);
    // An item given back to the pool drops its face.
    menu->ReleaseItem(i);
    EXPECT_EQ(MenuItemFace(*i), nullptr);
}

TEST_F(MenuButtons, ThePictureCacheListsTheStartUpShapes) {
    std::vector<std::string> names;
    MenuPictures().GetImageNames(".gib", names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"3D Gradient", "3D Rectangle", "3D Round", "Gradient", "Round Gradient"}));
    EXPECT_NE(MenuPictures().FindImage("Round Gradient.gib"), nullptr);
    EXPECT_NE(MenuPictures().FindImage("Round Gradient.gim"), nullptr);
    EXPECT_EQ(MenuPictures().FindImage("round gradient.gib"), nullptr);
}

TEST_F(MenuButtons, GalleryOfButtons) {
    QImage sheet(1024, 768, QImage::Format_RGB32);
    sheet.fill(kButtonFace);
    QPainter p(&sheet);
    TPosMenuItemPainter painter(*menu);
    int x = 10, y = 10;
    auto place = [&](TPosMenuItem* i, int w = 150, int h = 110) {
        painter.Draw(*i, p, QRect(x, y, w, h));
        x += w + 10;
        if (x + 160 > 1024) {
            x = 10;
            y += 130;
        }
    };
    place(Item("Plain", 0, 11));
    place(Item("White on black", 4, 4));
    TPosMenuItem* pic = Item("Cup", 0, 14);
    pic->PicturePath = Picture("cupg.gif", 32, 32, qRgb(128, 64, 0));
    place(pic);
    CountDown("1", "5.000", "10");
    CountDown("2", "0.000", "10");
    CountDown("3", "12.000", "10");
    menu->RefreshCountDown();
    for (const char* code : {"1", "2", "3"}) {
        TPosMenuItem* i = Item(std::string("Pie ") + code, 0, 19);
        i->PLU_NUM = code;
        place(i);
    }
    menu->ShapedButtons = true;
    TPosMenuItem* stretched = Item("", 0, 15);
    stretched->Style = "1";
    stretched->PicturePath = pic->PicturePath;
    place(stretched);
    const int colours[] = {9, 12, 2, 11, 13};
    int n = 0;
    for (const char* shape : {"3D Gradient", "3D Rectangle", "3D Round", "Gradient", "Round Gradient"}) {
        TPosMenuItem* i = Item(shape, 15, colours[n++]);
        i->Style = "2";
        i->Shape = std::string(shape) + ".gib";
        place(i);
    }
    menu->ShapedButtons = false;
    p.end();
    ASSERT_TRUE(sheet.save(QString::fromStdString(postest::GalleryDir() + "/menu-buttons.png"), "PNG"));
}

} // namespace
