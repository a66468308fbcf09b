// Writes a picture of every control and box into the build folder's gallery, so their
// look can be reviewed without running the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ControlsTestSupport.h"
#include "TestSupport.h"
#include "ui/controls/ColourGr.h"
#include "ui/controls/GradBtn.h"
#include "ui/controls/Lbtab.h"
#include "ui/controls/MsgBox.h"
#include "ui/controls/MsgPictures.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/controls/QUIBControls.h"
#include "ui/controls/Rept_btn.h"
#include "ui/controls/SpinQUIB.h"
#include "ui/controls/TabColours.h"
#include "ui/controls/WinColors.h"

using namespace ctltest;

namespace {

QString GalleryDir() { return QString::fromStdString(postest::GalleryDir()); }

// Grabs the widget and notes the path only once the PNG is written. A failed ASSERT leaves just
// this function, not the test that called it, so the caller carries on and the missing entry shows
// up in the count at the end.
void Save(QWidget* w, const char* name, std::vector<QString>& written) {
    const QString path = GalleryDir() + "/" + name + ".png";
    ASSERT_TRUE(w->grab().save(path, "PNG")) << path.toStdString();
    written.push_back(path);
}

TEST(Gallery, WritesAPictureOfEveryControlAndBox) {
    ASSERT_TRUE(QDir().mkpath(GalleryDir()));
    std::vector<QString> written;

    {
        QWidget row;
        row.setStyleSheet(QString());
        auto* lay = new QHBoxLayout(&row);
        TImageList images;
        images.Width = images.Height = 18;
        images.Images = {MsgPicture(TMsgPicture::Tick, 18, 18)};
        // Builds one button in the row. The fixed size keeps the captions and styles comparable
        // side by side, and only a button added with picture set gets the tick.
        auto add = [&](const QString& caption, TquibDrawStyle style, bool enabled, bool picture) {
            auto* b = new TquibButton(&row);
            b->setFixedSize(120, 44);
            b->SetCaption(caption);
            b->SetDrawStyle(style);
            b->setEnabled(enabled);
            if (picture) b->SetImageList(&images);
            lay->addWidget(b);
        };
        add("&Yes", dsXPStyle, true, true);
        add("XP style", dsXPStyle, true, false);
        add("Disabled", dsXPStyle, false, false);
        add("Older style", dsOlderStyle, true, false);
        add("Flat", dsFlat, true, false);
        // The row is not shown before it is grabbed, so it has to be sized here from its layout;
        // otherwise the picture would not fit the buttons.
        row.adjustSize();
        Save(&row, "quib-buttons", written);
    }
    {
        QWidget col;
        auto* lay = new QVBoxLayout(&col);
        auto* menu = new TGradBtn(&col);  // as on the start menu
        menu->setFixedSize(300, 55);
        menu->SetBeginColor(Qt::black);
        menu->SetEndColor(WinColor(0x969696));
        menu->SetGradientStyle(gsHorizontal);
        menu->SetFancyFrame(true);
        menu->SetBtnFrameSize(5);
        menu->SetTextStyle(tsInset);
        menu->SetTxtHiliteClr(Qt::black);
        menu->SetTxtShadowClr(Qt::white);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(23);
        f.setBold(true);
        menu->setFont(f);
        // Red is the low byte, so this is red 255, green 177, blue 11: an orange caption.
        menu->SetFontColor(WinColor(0x0BB1FF));
        menu->SetShowFocus(false);
        menu->SetCaption(QStringLiteral("&Sales"));
        lay->addWidget(menu);
        const std::pair<TPreset, const char*> presets[] = {
            {TPreset::None, "None"},         {TPreset::GoldCoast, "GoldCoast"}, {TPreset::LimeBox, "LimeBox"},
            {TPreset::Aluminum, "Aluminum"}, {TPreset::SunRise, "SunRise"},     {TPreset::BrassedOff, "BrassedOff"}};
        for (const auto& [p, name] : presets) {
            auto* b = new TGradBtn(&col);
            b->setFixedSize(300, 40);
            // DesignPreset is the call that applies a preset's colours and gradient; the caption
            // is set afterwards to name the preset in the picture.
            b->DesignPreset(p);
            b->SetCaption(QString::fromLatin1(name));
            lay->addWidget(b);
        }
        col.adjustSize();
        Save(&col, "grad-buttons", written);
    }
    {
        TColourGrid grid;
        grid.SetGridOrdering(go8x5);
        grid.resize(320, 150);
        // The two picks land on the blue and the white square, so the picture shows a white label
        // and a black one.
        grid.SetForegroundIndex(12);
        grid.SetBackgroundIndex(15);
        Save(&grid, "colour-grid", written);
    }
    {
        QWidget form;
        auto* lay = new QHBoxLayout(&form);
        auto* spin = new TQUIBSpinEdit(&form);
        spin->SetSpinWidth(27);
        spin->SetValue(12);
        spin->setFixedSize(110, 36);
        lay->addWidget(spin);
        auto* rep = new TRepeatButton(&form);
        rep->SetGlyph(TSpinButton::ArrowGlyph(true));
        rep->setFixedSize(30, 30);
        lay->addWidget(rep);
        form.adjustSize();
        Save(&form, "spin-edit-and-repeat-button", written);
    }
    {
        TddgTabListBox list;
        list.resize(320, 110);
        // Each item below has two tab characters, so the two stops place its second and third
        // columns.
        list.SetTabStops({70, 200});
        list.addItem(QStringLiteral("Table\tCovers\tTotal"));
        list.addItem(QStringLiteral("12\t4\t86.50"));
        list.addItem(QStringLiteral("14\t2\t31.00"));
        list.addItem(QStringLiteral("Patio 3\t6\t154.20"));
        Save(&list, "tab-list-box", written);
    }
    {
        QTabWidget pages;
        pages.resize(520, 120);
        for (const char* t : {"Store", "Hardware", "Payments", "Reports", "Items"})
            pages.addTab(new QLabel(QStringLiteral("  page")), QString::fromLatin1(t));
        ColourTabSheets(&pages);
        // Selects the second tab, so the picture shows its page and how a current tab looks beside
        // the others.
        pages.setCurrentIndex(1);
        Save(&pages, "tab-sheets", written);
    }

    // One box serves all the shots below, so each must be closed before the next is shown.
    TMyMsgBox* box = GetMsgBox();
    const QString msg = QStringLiteral("The sale has not been saved.\nSave it now?");
    // Takes a picture of a modal box. The callback is registered before show() runs, because a
    // modal show does not return until the box is closed, and it is the callback that closes it by
    // clicking closer. The click follows Save even when saving fails, so a failed picture does not
    // leave the box waiting. The closer has to be a button that the given kind of box offers.
    auto shoot = [&](const char* name, std::function<void()> show, TquibButton* closer) {
        // The name and closer are copied into the callback; written and box are taken by
        // reference, as they belong to the test and outlast the call.
        WhenVisible(box, [&, name, closer] {
            Save(box, name, written);
            closer->Click();
        });
        show();
    };
    shoot("mymsgbox-ok", [&] { box->ShowOk(QStringLiteral("Sale saved."), "Pos Message Box"); }, box->CM_Yes);
    shoot("mymsgbox-cancel", [&] { box->ShowCancel(QStringLiteral("Printer out of paper."), "Pos"); }, box->CM_Cancel);
    shoot("mymsgbox-yesno", [&] { box->ShowYesNo(msg, "Pos"); }, box->CM_No);
    shoot("mymsgbox-yesnocancel", [&] { box->ShowYesNoCancel(msg, "Pos"); }, box->CM_Cancel);
    shoot("mymsgbox-options2", [&] { box->ShowOptions2(QStringLiteral("Eat here or take away?"), "Pos", "Eat here", "Take away"); },
          box->CM_Cancel);
    // Closed through its first option button, unlike the two-option box above, which is closed
    // through CM_Cancel.
    shoot("mymsgbox-options3", [&] { box->ShowOptions3(QStringLiteral("The store server does not answer."), "Pos", "Retry", "Cancel", "Work offline"); },
          box->CM_Opt1);
    shoot("mymsgbox-confirm", [&] { box->ShowConfirm(QStringLiteral("Sell 3 items on account?"), "Pos", "Sell"); }, box->CM_No);
    // This one does not wait for an answer, so it is grabbed directly on the next line without a
    // callback, and it stays up until MyMsgHide.
    MyMsgShow(QStringLiteral("Please wait - talking to the store server"), "Pos");
    Save(box, "mymsgbox-wait", written);
    MyMsgHide();

    TfMsgBox* f = GetFMsgBox();
    // Works like shoot for the second kind of box, but closes the window itself, so no button has
    // to be named for each shot.
    auto fshoot = [&](const char* name, std::function<void()> show) {
        WhenVisible(f, [&, name] {
            Save(f, name, written);
            f->close();
        });
        show();
    };
    fshoot("fmsgbox-ok", [] { MsgBoxOk("Card payment", "The card was declined."); });
    fshoot("fmsgbox-yesno", [] { MsgBoxYesNo("Void sale", "Void the whole sale?"); });
    fshoot("fmsgbox-choice", [] { MsgBoxChoice("", "Print Receipt To - ", "PO&S Printer", "P&C Printer", "None"); });

    // Six control pictures, seven answered boxes, the waiting box and three from the second box
    // make 17. Adding or dropping a picture means changing this number.
    EXPECT_EQ(written.size(), 17u);
    // Keeps each picture under 40960 bytes.
    for (const QString& p : written) EXPECT_LT(QFileInfo(p).size(), 40 * 1024) << p.toStdString();
}

} // namespace
