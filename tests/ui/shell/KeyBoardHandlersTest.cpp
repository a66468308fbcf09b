/*
 * Drives a TfKeyBoard through the handlers InstallKeyboardHandlers puts on a TPosGlobals, and
 * checks the values, beeps and messages that come back through the hub. A prompt call does not
 * return until its pad is closed, so the keystrokes are queued first and the call that opens the
 * pad comes after them.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "UiDriver.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/KeyBoardHandlers.h"
#include "ui/shell/Prompts.h"
#include "TestValues.h"

namespace {

using uitest::WhenShown;

TEST(KeyBoardHandlers, EveryKeyboardEventIsAnsweredByTheForm) {
    TPosGlobals globals;
    TfKeyBoard kb;
    int good = 0, bad = 0;
    globals.OnGoodBeep = [&] { ++good; };
    globals.OnBadBeep = [&] { ++bad; };
    InstallKeyboardHandlers(globals, kb);
    // Queues one answer for the next prompt; it must come before the call that opens the pad.
    auto type = [&](const QString& text, const char* accept) {
        WhenShown(&kb, [&kb, text, accept] {
            kb.activeEdit()->setText(text);
            kb.key(accept)->click();
        });
    };

    type("$7.25", "btnAccept");
    EXPECT_EQ(globals.KeyBoardMoney(C("12.5"), "Enter Money"), C("7.25"));

    // as typed, digit for digit (a fifth decimal is refused on the pad: KeyBoardForm)
    type("2.3456", "btnAccept");
    EXPECT_EQ(globals.KeyBoardFloat(C("1"), false, "Weight"), C("2.3456"));
    // An emptied field gives zero here, not the 1 passed in.
    type("", "btnAccept");
    EXPECT_EQ(globals.KeyBoardFloat(C("1"), false, "Weight"), Currency());

    type("15%", "btnAccept");
    EXPECT_EQ(globals.OnKeyBoardPercent(C("10"), false, "Discount"), C("15"));

    // A card swipe loses its leading % and trailing ?.
    type("%12345?", "btnAccept");
    EXPECT_EQ(globals.KeyBoardClerkNumber("", false, "Clerk"), "12345");

    type("Table 4", "btnOK");
    EXPECT_EQ(globals.KeyBoardText("", 20, "Name", true), "Table 4");

    type("pass", "btnOK");
    EXPECT_EQ(globals.OnKeyBoardPassword("", 10, "Password"), "PASS");

    // Cancel does not hand back "x"; it leaves the call as EAbort.
    WhenShown(&kb, [&kb] { kb.key("cm_cancel")->click(); });
    EXPECT_THROW(globals.KeyBoardText("x", 0, "Name", true), EAbort);

    // Keys sound through the hub: a key, then a full field.
    WhenShown(&kb, [&kb] {
        // Behind the "A", so B fills the field of two and C is refused: good beeps for B and OK,
        // the bad one for C.
        kb.activeEdit()->setCursorPosition(1);
        kb.key("btnB")->click();
        kb.key("btnC")->click();
        kb.key("btnOK")->click();
    });
    const int goodBefore = good;
    EXPECT_EQ(globals.KeyBoardText("A", 2, "Code", false), "AB");
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(good, goodBefore + 2);
}

TEST(KeyBoardHandlers, RefusedDatesAreToldThroughTheHub) {
    TPosGlobals globals;
    TfKeyBoard kb;
    std::string told;
    globals.OnMessageOk = [&](const std::string& text, const std::string&) {
        told = text;
        return true;
    };
    InstallKeyboardHandlers(globals, kb);
    TDateTime value = EncodeDate(2026, 5, 1);
    // The refused text leaves the dialog open, so Cancel is needed to end it.
    uitest::WhenModal([](QWidget* dlg) {
        dlg->findChild<QLineEdit*>("Edit1")->setText("x");
        dlg->findChild<QPushButton*>("btnOK")->click();
        dlg->findChild<QPushButton*>("btnCancel")->click();
    });
    EXPECT_FALSE(EditDateTime(value, "Date", false));
    EXPECT_EQ(told, "'x' is not a valid date");
    // The hook outlasts this test, while globals and told do not.
    SetPromptMessageHook(nullptr);
}

} // namespace
