/*
 * Drives two message boxes, the one GetMsgBox returns and the one GetFMsgBox returns. A modal call
 * blocks until the box is answered, so a test first registers an action with WhenVisible or When
 * and then makes the call. The action runs while the box is up, reads what it shows and presses
 * something that closes it; the call then returns its result for checking. The boxes are shared
 * between tests, so a box left open or a hook left set would carry over.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "ControlsTestSupport.h"
#include "bpl/shell/ZelAppLock.h"
#include "ui/services/AppLockQt.h"
#include "ui/controls/MsgBox.h"
#include "ui/controls/MsgBoxEvents.h"
#include "ui/controls/MyMsgBox.h"

using namespace ctltest;

namespace {

// Marks a key that has to leave the box open. It shares the enter and esc columns with the mr
// results, so it must differ from each of those in the table.
constexpr int kNoEffect = -1;

TMyMsgBox* Box() { return GetMsgBox(); }

// Sends key to the box once it is up; when the key does not close it, presses closer.
void KeyOnceUp(int key, TquibButton* closer, bool* hadEffect, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The action runs after this function has returned, hence the captures by value. hadEffect
    // points at the caller's variable, which must live until the show call is over.
    WhenVisible(Box(), [=] {
        Key(Box()->Panel1, key, mods);
        *hadEffect = !Box()->isVisible();
        // A key without effect leaves the modal call blocked; this press lets it return.
        if (!*hadEffect) closer->Click();
    });
}

TEST(MyMsgBox, EnterAndEscPerVariant) {
    TMyMsgBox* b = Box();
    const QString m = QStringLiteral("Question?"), c = QStringLiteral("Pos");
    // closerResult is what pressing closer returns. ShowConfirm answers with a bool, which its
    // lambda turns into mrYes or mrNone to fit the table.
    struct Case {
        const char* name;
        std::function<int()> show;
        int enter, esc;  // the result, or kNoEffect
        TquibButton* closer;
        int closerResult;
    } cases[] = {
        {"ShowOk", [&] { return b->ShowOk(m, c); }, mrYes, mrYes, b->CM_Yes, mrYes},
        {"ShowCancel", [&] { return b->ShowCancel(m, c); }, kNoEffect, mrCancel, b->CM_Cancel, mrCancel},
        {"ShowYesNo", [&] { return b->ShowYesNo(m, c); }, mrYes, kNoEffect, b->CM_No, mrNo},
        {"ShowYesNoCancel", [&] { return b->ShowYesNoCancel(m, c); }, mrYes, mrCancel, b->CM_No, mrNo},
        {"ShowOptions2", [&] { return b->ShowOptions2(m, c, "Dine in", "Take away"); }, kNoEffect, mrCancel,
         b->CM_Opt2, mrNo},
        {"ShowOptions3", [&] { return b->ShowOptions3(m, c, "Cash", "Card", "Account"); }, kNoEffect, kNoEffect,
         b->CM_Opt3, mrAbort},
        {"ShowConfirm", [&] { return b->ShowConfirm(m, c, "Sell") ? mrYes : mrNone; }, mrYes, kNoEffect, b->CM_No,
         mrNone},
    };
    for (const Case& cs : cases) {
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            const int want = key == Qt::Key_Return ? cs.enter : cs.esc;
            bool hadEffect = false;
            KeyOnceUp(key, cs.closer, &hadEffect);
            const int got = cs.show();
            // hadEffect is needed besides the result: ShowCancel returns mrCancel for both keys,
            // for Escape by the key and for Enter only by way of the closer.
            EXPECT_EQ(hadEffect, want != kNoEffect) << cs.name << " key " << key;
            // Example: ShowYesNo with Escape has want -1, so the box stays up, CM_No is pressed
            // and mrNo is expected.
            EXPECT_EQ(got, want != kNoEffect ? want : cs.closerResult) << cs.name << " key " << key;
            EXPECT_FALSE(b->isVisible());
        }
    }
    // The accelerator of "&No".
    bool hadEffect = false;
    // Yes is the closer here, so a dead accelerator would come back as mrYes and not pass for
    // mrNo.
    KeyOnceUp(Qt::Key_N, b->CM_Yes, &hadEffect, Qt::AltModifier);
    EXPECT_EQ(b->ShowYesNo(m, c), mrNo);
    EXPECT_TRUE(hadEffect);
}

TEST(MyMsgBox, LongTextIsCutAndLineCountSetsTheAlignment) {
    TMyMsgBox* b = Box();
    // The message is cut after 200 characters and gets three dots; exactly 200 stay whole. In the
    // last case "a\nb\n" takes 4 of them, which leaves 196 for the z's. Two lines are still
    // centred, three go to the left, and a lone "\r" breaks a line as "\n" does.
    struct Case {
        QString msg, shown;
        Qt::Alignment align;
    } cases[] = {
        {QString(250, 'x'), QString(200, 'x') + "...", Qt::AlignCenter},
        {QString(200, 'y'), QString(200, 'y'), Qt::AlignCenter},
        {"one\r\ntwo", "one\r\ntwo", Qt::AlignCenter},
        {"one\ntwo\rthree", "one\ntwo\rthree", Qt::AlignLeft | Qt::AlignVCenter},
        // The count uses the whole message, not the cut one.
        {"a\nb\n" + QString(250, 'z'), "a\nb\n" + QString(196, 'z') + "...", Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const Case& c : cases) {
        QString shown;
        Qt::Alignment align;
        WhenVisible(b, [&] {
            shown = b->lMsg->text();
            align = b->lMsg->alignment();
            b->CM_Yes->Click();
        });
        b->ShowOk(c.msg, "Pos");
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(align, c.align) << c.msg.left(20).toStdString();
    }
    // A break at the end opens no further line, "\r\n" counts once, and an empty text has no line
    // at all.
    EXPECT_EQ(MsgLineCount("a\r\nb\r\n"), 2);
    EXPECT_EQ(MsgLineCount(""), 0);
}

TEST(MyMsgBox, CaptionsAndPicturesAreTakenBackForTheNextCall) {
    TMyMsgBox* b = Box();
    WhenVisible(b, [b] { b->CM_Yes->Click(); });
    b->ShowOk("m", "c");
    QString yes, no;
    bool yesShown = false, noShown = false;
    // press is a parameter and gone when the action runs, so it is copied; the other variables
    // belong to the test and are filled through references.
    auto capture = [&](TquibButton* press) {
        WhenVisible(b, [&, press] {
            yes = b->CM_Yes->Caption();
            no = b->CM_No->Caption();
            yesShown = b->CM_Yes->isVisible();
            noShown = b->CM_No->isVisible();
            press->Click();
        });
    };
    capture(b->CM_Yes);
    b->ShowYesNo("m", "c");
    EXPECT_EQ(yes, "Yes");
    EXPECT_EQ(no, "&No");

    capture(b->CM_Yes);
    EXPECT_TRUE(b->ShowConfirm("m", "c", "Sell"));
    EXPECT_EQ(yes, "Sell");
    EXPECT_EQ(no, "Cancel");
    EXPECT_EQ(b->CM_Yes->Caption(), "Yes");
    EXPECT_EQ(b->CM_No->Caption(), "&No");

    // Neither of the expected values 0 and -1, so an action that never ran cannot pass.
    int picture = -2;
    WhenVisible(b, [&] {
        picture = b->CM_Opt2->ImageIndex();
        b->CM_Opt2->Click();
    });
    EXPECT_EQ(b->ShowOptions3("m", "c", "Retry", "Cancel", "Skip"), mrNo);
    EXPECT_EQ(picture, 0);  // the cross
    WhenVisible(b, [&] {
        picture = b->CM_Opt2->ImageIndex();
        b->CM_Opt1->Click();
    });
    EXPECT_EQ(b->ShowOptions2("m", "c", "A", "Cancel"), mrYes);
    EXPECT_EQ(picture, -1);
    // All buttons stand in one row along the bottom.
    EXPECT_EQ(b->CM_Opt1->y(), b->height() - int(60 * b->Scale() + 0.5));
    EXPECT_EQ(b->CM_Cancel->y(), b->CM_Opt1->y());
}

// With no window manager to draw a title bar, every box shows its caption itself.
TEST(MyMsgBox, EveryBoxDrawsItsCaptionInsideItself) {
    TMyMsgBox* b = Box();
    QString shown;
    WhenVisible(b, [&] {
        shown = b->lCaption->text();
        b->CM_Opt3->Click();
    });
    b->ShowOptions3("m", "Store server", "Retry", "Cancel", "Work offline");
    EXPECT_EQ(shown, "Store server");
    b->ShowNonModal("Please wait", "Printing");
    EXPECT_EQ(b->lCaption->text(), "Printing");
    EXPECT_TRUE(b->lCaption->isVisible());
    EXPECT_GE(b->lMsg->y(), b->lCaption->geometry().bottom());
    // No answer closes this box; left open, it would already be visible when the next test waits
    // for it.
    b->hide();
}

TEST(MyMsgBox, ModalCallHidesTheCallersWaitMessageFirst) {
    TMyMsgBox* b = Box();
    MyMsgShow("Please wait", "Pos");
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->IsWaitMessage());
    EXPECT_FALSE(b->CM_Yes->isVisible());

    QString shown;
    // The wait message makes the box visible already, so WhenVisible could fire on it. The
    // condition waits for the question itself.
    When([b] { return b->isVisible() && !b->IsWaitMessage(); },
         [&] {
             shown = b->lMsg->text();
             Key(b->Panel1, Qt::Key_Return);
         });
    EXPECT_EQ(b->ShowYesNo("Print the receipt?", "Pos"), mrYes);
    EXPECT_EQ(shown, "Print the receipt?");
    EXPECT_FALSE(b->isVisible());

    // A second wait message replaces the first; hiding is done by MyMsgHide.
    MyMsgShow("Step 1", "Pos");
    MyMsgShow("Step 2", "Pos");
    EXPECT_EQ(b->lMsg->text(), "Step 2");
    MyMsgHide();
    EXPECT_FALSE(b->isVisible());
}

// Two modal calls share one box. The first question is up when a timer makes the second call from
// within the first one's event loop; the box must keep showing "first" until Alt+N answers it, and
// then show "second", which Enter answers.
TEST(MyMsgBox, AModalCallDuringAModalShowingWaitsForTheAnswer) {
    TMyMsgBox* b = Box();
    int inner = mrNone;
    bool innerStarted = false;
    When([b] { return b->isVisible() && b->lMsg->text() == "first"; },
         [&] {
             // Through a timer, because a direct call would block here and the next When would
             // never be registered.
             QTimer::singleShot(0, [&] {
                 innerStarted = true;
                 inner = b->ShowOk("second", "Pos");
             });
             When([&] { return innerStarted; },
                  [&] {
                      EXPECT_EQ(b->lMsg->text(), "first");  // still the first question
                      Key(b->Panel1, Qt::Key_N, Qt::AltModifier);
                      When([b] { return b->isVisible() && b->lMsg->text() == "second"; },
                           [b] { Key(b->Panel1, Qt::Key_Return); });
                  });
         });
    EXPECT_EQ(b->ShowYesNo("first", "Pos"), mrNo);
    // inner is already set here: its call is nested in the first one, which cannot return before
    // it.
    EXPECT_EQ(inner, mrYes);
}

TEST(MyMsgBox, ShowHideHookSeesTheBoxComeAndGo) {
    TMyMsgBox* b = Box();
    std::vector<TMyMsgBox*> seen;
    b->SetShowHideHook([&](TMyMsgBox* x) { seen.push_back(x); });
    WhenVisible(b, [b] { b->CM_Cancel->Click(); });
    EXPECT_EQ(MyMsgCancel("No paper", "Printer"), mrCancel);
    EXPECT_EQ(seen, std::vector<TMyMsgBox*>({b, nullptr}));
    // The hook refers to the local vector and the box outlives the test, so it is removed here.
    b->SetShowHideHook({});
    MyMsgShow("wait", "Pos");  // the wait message is no modal showing
    MyMsgHide();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(FMsgBox, ResultsOfTheButtonsKeysAndCloseBox) {
    TfMsgBox* f = GetFMsgBox();
    auto keyOnceUp = [f](int key, QToolButton* closer, bool* hadEffect) {
        WhenVisible(f, [=] {
            Key(f->focusWidget() ? f->focusWidget() : f, key);
            *hadEffect = !f->isVisible();
            if (!*hadEffect) closer->click();
        });
    };
    bool effect = false;
    // btnYes as closer gives mrOk too, so only effect shows that Enter did it.
    keyOnceUp(Qt::Key_Return, f->btnYes, &effect);
    EXPECT_EQ(MsgBoxOk("Sale", "Sale saved"), mrOk);
    EXPECT_TRUE(effect);
    EXPECT_EQ(f->btnYes->text(), "OK");
    // Escape presses the only button of a one-button box.
    keyOnceUp(Qt::Key_Escape, f->btnYes, &effect);
    EXPECT_EQ(MsgBoxOk("Sale", "Sale saved"), mrOk);
    EXPECT_TRUE(effect);

    // From here the closer is the opposite answer, so the result alone shows which button the key
    // pressed.
    keyOnceUp(Qt::Key_Return, f->btnNo, &effect);
    EXPECT_TRUE(MsgBoxYesNo("Void", "Void the sale?"));
    EXPECT_EQ(f->btnYes->text(), "Yes");
    keyOnceUp(Qt::Key_Escape, f->btnYes, &effect);
    EXPECT_FALSE(MsgBoxYesNo("Void", "Void the sale?"));
    EXPECT_TRUE(effect);
    WhenVisible(f, [f] { f->close(); });  // the close icon
    EXPECT_FALSE(MsgBoxYesNo("Void", "Void the sale?"));
    WhenVisible(f, [f] { f->close(); });
    // MsgBoxYesNo gives false for the close icon as it does for No; ShowMsgBox tells them apart by
    // returning mrCancel.
    EXPECT_EQ(ShowMsgBox("Void", "Void the sale?", MsgDlgSet({mbYes, mbNo})), mrCancel);
}

TEST(FMsgBox, ChoicesWithPrinterPicturesOnlyForThePosPrinter) {
    TfMsgBox* f = GetFMsgBox();
    bool pictures = false, yesShown = true;
    WhenVisible(f, [&] {
        pictures = !f->btnCust1->icon().isNull() && !f->btnCust2->icon().isNull();
        yesShown = f->btnYes->isVisible();
        f->btnCust2->click();
    });
    EXPECT_EQ(MsgBoxChoice("", "Print Receipt To - ", "PO&S Printer", "P&C Printer", "None"), mrCancel);
    EXPECT_TRUE(pictures);
    EXPECT_FALSE(yesShown);

    WhenVisible(f, [&] {
        // One icon is enough to fail here, whereas the POS printer choice above needs both.
        pictures = !f->btnCust1->icon().isNull() || !f->btnCust2->icon().isNull();
        f->btnCust3->click();
    });
    EXPECT_EQ(MsgBoxChoice("Where to?", "Print", "Screen", "Printer", "None"), mrAbort);
    EXPECT_FALSE(pictures);

    bool effect = false;
    WhenVisible(f, [&] {
        Key(f->focusWidget(), Qt::Key_Return);
        effect = !f->isVisible();
    });
    EXPECT_EQ(MsgBoxChoice("Where to?", "Print", "Screen", "Printer", "None"), mrYes);
    EXPECT_TRUE(effect);
}

TEST(FMsgBox, FormHeightFollowsTheMessage) {
    TfMsgBox* f = GetFMsgBox();
    int shortH = 0, longH = 0, buttonBottomGap = 0;
    WhenVisible(f, [&] {
        shortH = f->height();
        f->btnYes->click();
    });
    MsgBoxOk("Note", "Short");
    WhenVisible(f, [&] {
        longH = f->height();
        buttonBottomGap = f->height() - f->btnYes->geometry().bottom();
        f->btnYes->click();
    });
    MsgBoxOk("Note", QString("A rather long message that wraps over several lines of the label. ").repeated(4));
    EXPECT_GT(longH, shortH);
    // bottom() is top + height - 1, so a button from 213 with height 83 ends at 295 and leaves 11
    // pixels in a form of 306.
    EXPECT_EQ(buttonBottomGap, 306 - (213 + 83 - 1));  // the buttons moved with the bottom edge
}

TEST(MsgBoxEvents, AnsiTextIsConvertedAtTheEdge) {
    TfMsgBox* f = GetFMsgBox();
    QString header;
    WhenVisible(f, [&] {
        header = f->pHeader->text();
        f->btnYes->click();
    });
    // In Windows-1252 the byte E9 is an e with acute and 80 the euro sign; read as Latin-1, 80
    // would be a control character. The expected header holds both in UTF-8.
    EXPECT_TRUE(PosMsgYesNo("Pay by card?", "Caf\xE9 \x80"));
    EXPECT_EQ(header, QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"));

    EXPECT_TRUE(PosMsgWait("Connecting to the store server", "Pos"));
    EXPECT_TRUE(GetMsgBox()->IsWaitMessage());
    PosMsgHide();
    EXPECT_FALSE(GetMsgBox()->isVisible());
    WhenVisible(GetMsgBox(), [] { GetMsgBox()->CM_No->Click(); });
    EXPECT_EQ(PosMsgCancelYesNo("Keep the sale?", "Pos"), mrNo);
}

} // namespace

namespace {

TEST(MsgBoxInputLock, BoxesShownInsideAWaitGetTheirInput) {
    InstallQtAppLock();
    int small = mrNone;
    bool big = false;
    // Started from inside the lock's pump, the way a wait for the server asks a question.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            WhenVisible(GetMsgBox(), [] { Key(GetMsgBox()->Panel1, Qt::Key_Return); });
            small = GetMsgBox()->ShowYesNo("Retry the server?", "Pos");
            TfMsgBox* f = GetFMsgBox();
            WhenVisible(f, [f] { Key(f->focusWidget(), Qt::Key_Return); });
            big = MsgBoxYesNo("Server", "Work offline?");
        },
        Qt::QueuedConnection);
    // Runs the queued call, so both boxes come up inside the pump. A box cut off from its input
    // would never be answered and this would not return.
    AppLock().ProcessMessages();
    EXPECT_EQ(small, mrYes);
    EXPECT_TRUE(big);
}

} // namespace
