/*
 * Drives the screen helpers on real Qt widgets and checks what a user would see: text, selection,
 * focus, alignment, pixels and geometry. The folder chooser runs a modal loop that blocks its
 * caller, so its test queues a zero-delay timer first and works the dialog from inside that loop.
 * Pictures are painted in memory or written to a temporary folder, then sampled at single points.
 * The last test also leaves a screenshot in the gallery folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QImage>
#include <QTreeView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "TestSupport.h"
#include "../shell/UiDriver.h"
#include "ui/controls/RightEdit.h"
#include "ui/services/AnsiText.h"
#include "ui/services/ScreenHelpers.h"

namespace {

// With fix on, a blank text passes as it is and a text that cannot be used becomes 0.00 and
// passes, as do the twenty nines. With fix off, a blank or unusable text fails and is left
// unchanged, but selected and focused for retyping.
TEST(ScreenHelpers, ValidateFloatEdit) {
    struct TCase { const char* text; bool fix; bool valid; const char* after; };
    const TCase cases[] = {
        {"12.50", false, true, "12.50"}, {"-3", false, true, "-3"},    {" 7 ", true, true, " 7 "},
        {"", true, true, ""},            {"", false, false, ""},       {"1,5x", true, true, "0.00"},
        {"1,5x", false, false, "1,5x"},  {"$5", false, false, "$5"},   {"99999999999999999999", true, true, "0.00"},
    };
    QWidget form;
    auto* other = new QLineEdit(&form);
    auto* edit = new QLineEdit(&form);
    form.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.fix ? " fixed" : ""));
        // Focus goes elsewhere before each case; otherwise focus left by an earlier failing case
        // would satisfy the check below without the helper moving it.
        other->setFocus();
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(ValidateFloatEdit(edit, c.fix), c.valid);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.after));
        if (!c.valid) {
            EXPECT_EQ(edit->selectedText(), edit->text());
            EXPECT_EQ(form.focusWidget(), edit);
        }
    }
    // With fix on even a blank edit passes, so false here can only come from the widget being no
    // edit, or null.
    QLabel label(QStringLiteral("12"));
    EXPECT_FALSE(ValidateFloatEdit(&label, true));
    EXPECT_FALSE(ValidateFloatEdit(nullptr, true));
}

TEST(ScreenHelpers, EditsShowAmountsRightAligned) {
    QWidget cashup;
    cashup.setObjectName(QStringLiteral("FCASHUP"));
    QWidget sales;
    sales.setObjectName(QStringLiteral("fMain"));
    // This edit has no name of its own, so only the form's name can make it right-aligned.
    auto* onCashup = new TEdit(&cashup);
    auto* total = new TEdit(&sales);
    total->setObjectName(QStringLiteral("id_total"));
    auto* plain = new TEdit(&sales);
    plain->setObjectName(QStringLiteral("eName"));
    auto* libraryEdit = new QLineEdit(&sales);
    // The name matches the total's apart from case, which leaves the widget's class as the
    // difference that counts.
    libraryEdit->setObjectName(QStringLiteral("ID_Total"));
    auto* price = new TDBEdit(&sales);
    price->SetDataField(QStringLiteral("SELL_PRICE"));
    auto* priceName = new TDBEdit(&sales);
    priceName->SetDataField(QStringLiteral("PriceName"));
    // The edits get their names and fields after construction, so the alignment is read only once
    // the forms are shown.
    cashup.show();
    sales.show();
    auto right = [](QLineEdit* e) { return (e->alignment() & Qt::AlignRight) != 0; };
    EXPECT_TRUE(right(onCashup));
    EXPECT_TRUE(right(total));
    EXPECT_FALSE(right(plain));
    EXPECT_FALSE(right(libraryEdit));   // only the program's own edits
    EXPECT_TRUE(right(price));
    EXPECT_FALSE(right(priceName));
    EXPECT_TRUE(EditWantsRightAlign(QStringLiteral("idQuickPay"), QString()));
    EXPECT_TRUE(EditWantsRightAlign(QStringLiteral("x"), QStringLiteral("gbAddDebtor")));
    // One letter more than the total's name is no match, so a name that merely starts the same
    // stays left-aligned.
    EXPECT_FALSE(EditWantsRightAlign(QStringLiteral("ID_Totals"), QStringLiteral("fMain")));
}

TEST(ScreenHelpers, BrowseForFolder) {
    postest::TTempDir dir;
    std::string folder = dir.path();
    // The é is one byte in the program's 8-bit text. Getting the same bytes back below proves the
    // conversion to Qt's Unicode and back.
    const std::string chosen = dir.file("Caf\xE9");
    ASSERT_TRUE(QDir().mkpath(AnsiToQ(chosen)));

    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Please specify a directory"));
        EXPECT_EQ(dlg->directory().absolutePath(), AnsiToQ(dir.path()));
        dlg->setDirectory(AnsiToQ(chosen));
        // QFileDialog's accept is protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    EXPECT_TRUE(BrowseForFolder(nullptr, folder));
    EXPECT_EQ(folder, chosen + "/");

    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dlg->reject();
    });
    EXPECT_FALSE(BrowseForFolder(nullptr, folder));
    // Cancelling leaves the caller's folder as the first choice set it, with its closing slash.
    EXPECT_EQ(folder, chosen + "/");
}

TEST(ScreenHelpers, GridCheckBoxShrinksTheCellAndShowsTheTick) {
    auto draw = [](bool checked, QRect& rect) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        QPainter p(&img);
        p.setBackground(Qt::white);
        DrawGridCheckBox(p, rect, checked);
        return img;
    };
    QRect r1(5, 5, 30, 20), r2(5, 5, 30, 20);
    QImage ticked = draw(true, r1), empty = draw(false, r2);
    // The cell loses 2 pixels on each side: 5 + 2 = 7, 30 - 4 = 26 and 20 - 4 = 16.
    EXPECT_EQ(r1, QRect(7, 7, 26, 16));
    EXPECT_NE(ticked, empty);
    EXPECT_EQ(ticked.pixelColor(1, 1), QColor(Qt::red));   // outside the cell: untouched
    // This corner lies in the original cell but outside the shrunken one, so the margin is painted
    // as well.
    EXPECT_NE(ticked.pixelColor(5, 5), QColor(Qt::red));
}

TEST(ScreenHelpers, ButtonPictureWithCaption) {
    postest::TTempDir dir;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 200));
    for (int x = 10; x < 20; ++x)
        for (int y = 0; y < 10; ++y) picture.setPixelColor(x, y, QColor(0xFF, 0, 0xFF));
    const std::string path = dir.file("key.bmp");
    ASSERT_TRUE(picture.save(AnsiToQ(path)));

    QPushButton button(QStringLiteral("7"));
    button.resize(82, 62);
    SetButtonImage(&button, path);
    // The picture takes the button's size less 2 each way. The 20 x 10 bitmap is thus stretched 4
    // times across and 6 times down, and its blue half ends at x = 40.
    ASSERT_EQ(button.iconSize(), QSize(80, 60));
    QImage glyph = button.icon().pixmap(QSize(80, 60)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(glyph.pixelColor(2, 2), QColor(0, 0, 200));   // the picture, stretched
    EXPECT_EQ(glyph.pixelColor(78, 2).alpha(), 0);          // fuchsia is transparent
    // The caption is drawn into the icon itself, so any pixel in the left half that is not the
    // picture's blue counts as part of it.
    int captionPixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            if (glyph.pixelColor(x, y) != QColor(0, 0, 200)) ++captionPixels;
    EXPECT_GT(captionPixels, 0);

    QPushButton none(QStringLiteral("8"));
    none.resize(82, 62);
    SetButtonImage(&none, dir.file("missing.bmp"));
    EXPECT_TRUE(none.icon().isNull());
}

TEST(ScreenHelpers, ComponentToText) {
    QWidget form;
    form.setObjectName(QStringLiteral("fPay"));
    auto* button = new QPushButton(QStringLiteral("It's OK"), &form);
    button->setObjectName(QStringLiteral("bOK"));
    new QLabel(&form);   // unnamed: not listed
    const QString text = ComponentToText(&form);
    EXPECT_TRUE(text.startsWith(QStringLiteral("object fPay: QWidget\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("  object bOK: QPushButton\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("    text = 'It''s OK'\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("    enabled = True\n")));
    // The button's end is directly followed by the form's, one level of two spaces further out.
    EXPECT_TRUE(text.endsWith(QStringLiteral("  end\nend\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("QLabel")));
}

} // namespace

// The file dialogs show a long file name and its date whole.
TEST(FileDialogs, NamesAndDatesAreNotCut) {
    postest::TTempDir dir;
    const std::string name = "Backup of store 100 taken before the end of year 2024-06-30.zip";
    postest::WriteFile(dir.file(name), "x");
    postest::WriteFile(dir.file("PosSetup.dbf"), "x");
    QFileDialog dialog(nullptr, QStringLiteral("Where should the backup file go?"), QString::fromStdString(dir.path()));
    PrepareFileDialog(dialog);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    auto* model = view->model();
    // Qt's file model reads the folder in the background, so the rows appear some time after the
    // dialog does.
    ASSERT_TRUE(uitest::WaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }));
    QApplication::processEvents();
    const QFontMetrics fm(view->font());
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QString text = model->index(row, column, view->rootIndex()).data().toString();
            // the icon and the margins come on top of the text
            EXPECT_GE(view->columnWidth(column), fm.horizontalAdvance(text)) << text.toStdString();
        }
    }
    // A kiosk shows no window title: the caption stands inside the dialog, above the list.
    auto* caption = dialog.findChild<QLabel*>(QStringLiteral("lCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), dialog.windowTitle());
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(dialog.rect().contains(caption->geometry()));
    // The list may sit inside nested widgets, so its top is mapped to the dialog's coordinates
    // before the two are compared.
    EXPECT_LT(caption->geometry().bottom(), view->mapTo(&dialog, QPoint(0, 0)).y());
    // Saving an image does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(postest::GalleryDir() + "/file-dialog.png")));
}
