/*
 * Drives TfKeyBoard through its buttons and key events and checks, prompt by prompt, what each
 * Enter call returns and how the form looks meanwhile. An Enter call returns only when its pad
 * closes, so a test first hands WhenShown a lambda with the clicks, then makes the call, during
 * which the lambda runs. What must be seen while the pad is open is therefore read inside the
 * lambda, often into locals that are checked afterwards. The outside world (beeps, timer, card
 * reader, memory keys, serial port) is replaced by functions set on kb.Services. Several tests
 * also save a picture of the pad to the gallery folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "TestSupport.h"
#include "UiDriver.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"
#include "TestValues.h"

namespace {

using uitest::WaitFor;
using uitest::WhenShown;

// Each test gets a fresh form and fresh counters, but the prompts within one test share them, so a
// setting or counter left by one prompt is still there for the next.
class KeyBoardForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The conditional yields the counter itself, not a copy, so the increment lands on
        // whichever of the two was chosen.
        kb.Services.PlayBeep = [this](bool bad) { (bad ? badBeeps : goodBeeps)++; };
    }
    // A failed ASSERT leaves only this helper: an unknown name fails the test, but the caller's
    // remaining clicks still run.
    void Click(const char* name) {
        QPushButton* b = kb.key(name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    void Clicks(std::initializer_list<const char*> names) {
        for (const char* n : names) Click(n);
    }
    QString FieldText() const { return kb.activeEdit()->text(); }
    // Sends the key straight to the field and returns when it is handled, whatever has the focus.
    // The event carries a key code but no text, so it suits Esc, Enter and the minus check, not
    // typing characters.
    void PressKey(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(kb.activeEdit(), &press);
    }

    TfKeyBoard kb;
    int goodBeeps = 0;
    int badBeeps = 0;
};

TEST_F(KeyBoardForm, MoneyTypedAmountAndCancel) {
    QString shown;
    bool allSelected = false;
    WhenShown(&kb, [&] {
        shown = FieldText();
        allSelected = kb.activeEdit()->selectedText() == shown;
        // The whole "$12.50" is selected when the pad opens, so the first digit replaces it and
        // the result is 7, not 12.507.
        Clicks({"btn7", "btnAccept"});
    });
    EXPECT_EQ(kb.EnterMoney(C("12.5"), "Enter Money"), C("7"));
    EXPECT_EQ(shown, "$12.50");
    EXPECT_TRUE(allSelected);
    EXPECT_EQ(kb.Mode(), TKeyMode::Money);
    EXPECT_GE(goodBeeps, 2);

    // Typed, then cancelled with Esc: the amount given comes back, not the typed one.
    WhenShown(&kb, [&] {
        Clicks({"btn9", "btn9"});
        EXPECT_EQ(FieldText(), "$99");
        PressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(kb.EnterMoney(C("12.5"), "Enter Money"), C("12.5"));

    // Quick buttons and Cancel only: the keypad is out of sight; Cancel keeps the value.
    const TQuickList notes = {{"Five", "5.00"}, {"Ten", "10.00"}};
    WhenShown(&kb, [&] {
        EXPECT_FALSE(kb.key("SpeedButton53")->isHidden());
        // The form gives up the 311 pixels of the keypad from its full width of 604.
        EXPECT_EQ(kb.width(), 604 - 311);
        // click() works on a hidden button too, so the 3 is sent although the keypad is out of
        // sight; Cancel must still give back 2.
        Clicks({"btn3", "SpeedButton53"});
    });
    EXPECT_EQ(kb.EnterMoney(C("2"), "Tender", &notes, 2), C("2"));

    // One click is enough: a quick button closes the pad with its own amount. The second entry,
    // Ten, gives 10 and QuickIndex 1, as the index counts from 0.
    WhenShown(&kb, [&] { Click("SpeedButtonS2"); });
    EXPECT_EQ(kb.EnterMoney(C("2"), "Tender", &notes, 0), C("10"));
    EXPECT_TRUE(kb.QuickUsed);
    EXPECT_EQ(kb.QuickIndex, 1);
}

TEST_F(KeyBoardForm, MoneyDeleteAndInvalidTextAsksAgain) {
    WhenShown(&kb, [&] {
        // The amount is still selected, so one delete takes all of it and leaves the "$".
        // Accepting that lone sign means zero, unlike the wholly empty field below, where Enter
        // returns the 12.5 given.
        Click("CM_NumDel");
        EXPECT_EQ(FieldText(), "$");
        Click("btnAccept");
    });
    EXPECT_EQ(kb.EnterMoney(C("12.5"), "Enter Money"), Currency());

    // Emptied with the physical keys: the value given.
    WhenShown(&kb, [&] {
        kb.activeEdit()->clear();
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(kb.EnterMoney(C("12.5"), "Enter Money"), C("12.5"));

}

// What is no number (a lone point or sign, two points, letters from a keyboard) is refused
// on the pad itself, by Accept or Enter: its title says so, the pad stays open with the
// text to mend, and only the mended number comes back; never the value given or 0.
TEST_F(KeyBoardForm, APadRefusesWhatIsNoNumberAndKeepsItToMend) {
    enum TPad { Money, Number, Percent };
    // Every row is refused first and then mended from the text it left: "$." plus 5 reads as 0.5,
    // and "$1.2.3" less two characters as 1.2. In the last row 12.34567 has five decimals and one
    // delete brings it to 12.3456.
    const struct {
        TPad Pad;
        std::vector<const char*> Keys;   // the pad's buttons
        const char* Typed;               // or keys of a keyboard
        bool Enter;                      // the keyboard's Enter in place of Accept
        const char* Told;
        std::vector<const char*> Mend;
        const char* Result;
    } cases[] = {
        {Money, {"CM_DecPt"}, nullptr, false, "Sorry: \"$.\" is not a number", {"btn5"}, "0.5"},
        {Money, {"SB_Minus"}, nullptr, true, "Sorry: \"-\" is not a number", {"btn3"}, "-3"},
        {Money, {}, "$1.2.3", false, "Sorry: \"$1.2.3\" is not a number", {"CM_NumDel", "CM_NumDel"}, "1.2"},
        {Number, {"CM_DecPt"}, nullptr, false, "Sorry: \".\" is not a number", {"btn7"}, "0.7"},
        {Number, {"SB_Minus"}, nullptr, true, "Sorry: \"-\" is not a number", {"btn2"}, "-2"},
        {Percent, {}, "ab", true, "Sorry: \"ab\" is not a number", {"CM_NumDel", "CM_NumDel", "btn4"}, "4"},
        {Percent, {"CM_DecPt"}, nullptr, false, "Sorry: \".%\" is not a number", {"btn5"}, "0.5"},
        {Percent, {"btn1", "btn2", "CM_DecPt", "btn3", "btn4", "btn5", "btn6", "btn7"}, nullptr, false,
         "Sorry: A number takes at most 4 decimals", {"CM_NumDel"}, "12.3456"},
    };
    QImage shot;
    for (const auto& c : cases) {
        // A row without Typed must have at least one entry in Keys, since its first key names the
        // row here.
        SCOPED_TRACE(std::string(c.Typed ? c.Typed : c.Keys.front()) + " -> " + c.Result);
        QString told, kept, typed;
        bool open = false;
        WhenShown(&kb, [&] {
            // Also removes the "$" or "%". The decimal point key puts it back, hence "$." and ".%"
            // in the messages, while the minus key on the money pad leaves a bare "-".
            kb.activeEdit()->clear();
            for (const char* k : c.Keys) Click(k);
            if (c.Typed) QTest::keyClicks(kb.activeEdit(), c.Typed);
            // Read before Accept, to be compared with the text after the refusal: the pad must not
            // tidy or clear what was typed.
            typed = FieldText();
            if (c.Enter) PressKey(Qt::Key_Return);
            else Click("btnAccept");
            open = kb.isVisible();
            told = kb.findChild<QLabel*>("ID_Cap0")->text();
            kept = FieldText();
            if (c.Pad == Percent && c.Typed) shot = kb.grab().toImage();
            for (const char* k : c.Mend) Click(k);
            Click("btnAccept");
        });
        // The 12.5 given is no row's result, so a pad that fell back to it, or to zero, would
        // fail.
        const Currency got = c.Pad == Money    ? kb.EnterMoney(C("12.5"), "Enter Money")
                             : c.Pad == Number ? kb.EnterFloat(C("12.5"), true, "Enter Number")
                                               : kb.EnterPercent(C("12.5"), true, "Enter Percent");
        EXPECT_EQ(got, C(c.Result));
        EXPECT_TRUE(open);
        EXPECT_EQ(told, c.Told);
        EXPECT_EQ(kept, typed);
        EXPECT_GE(badBeeps, 1);
    }
    // QImage::save does not create folders; mkpath also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    EXPECT_TRUE(shot.save(QString::fromStdString(postest::GalleryDir() + "/percent-pad-not-a-number.png")));
}

// The percent pad starts from every decimal of the value it is given: accepted untouched,
// the value comes back as it was, never rounded to the one decimal a rate usually shows.
TEST_F(KeyBoardForm, ThePercentPadStartsFromTheWholeValue) {
    // At least one decimal is shown, so 7 becomes "7.0%", and more only where the value has them:
    // 0.0125 keeps all four.
    const struct {
        const char* Value;
        const char* Shown;
    } cases[] = {{"12.34", "12.34%"}, {"12.5", "12.5%"}, {"7", "7.0%"}, {"0.0125", "0.0125%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        QString shown;
        WhenShown(&kb, [&] {
            shown = FieldText();
            Click("btnAccept");
        });
        EXPECT_EQ(kb.EnterPercent(C(c.Value), false, "Enter Percent"), C(c.Value));
        EXPECT_EQ(shown, c.Shown);
    }
}

TEST_F(KeyBoardForm, PercentFloatAndInteger) {
    WhenShown(&kb, [&] {
        EXPECT_TRUE(kb.key("SB_Minus")->isHidden());
        Clicks({"btn5"});
        EXPECT_EQ(FieldText(), "5%");
        // The cursor stays in front of the "%", so the next digit goes between: "5%" then 0 makes
        // "50%", read as 50.
        EXPECT_EQ(kb.activeEdit()->cursorPosition(), 1);
        Clicks({"btn0", "btnAccept"});
    });
    EXPECT_EQ(kb.EnterPercent(C("12.5"), false, "Discount"), C("50"));
    // The one form serves all prompts, so a key hidden for one of them has to be back when it
    // ends.
    EXPECT_FALSE(kb.key("SB_Minus")->isHidden());

    WhenShown(&kb, [&] {
        kb.activeEdit()->setText("2.3456");
        Click("btnAccept");
    });
    EXPECT_EQ(kb.EnterFloat(C("1"), true, "Weight"), C("2.3456"));

    // Integer: "-" swallowed, blank refused, "00" and "." hidden during the prompt.
    WhenShown(&kb, [&] {
        EXPECT_TRUE(kb.key("CM_Num00")->isHidden());
        EXPECT_FALSE(kb.key("btnReprint")->isHidden());
        // A starting value of 0 is shown as an empty field, not as "0". The minus is swallowed, so
        // the Accept below still meets a blank field.
        EXPECT_EQ(FieldText(), "");
        PressKey(Qt::Key_Minus);
        Click("btnAccept");                 // blank: ignored
        EXPECT_TRUE(kb.isVisible());
        Clicks({"btn4", "btn2", "btnAccept"});
    });
    EXPECT_EQ(kb.EnterInteger(0, "Covers"), 42);
    EXPECT_FALSE(kb.key("CM_Num00")->isHidden());
    EXPECT_FALSE(kb.key("CM_DecPt")->isHidden());

    WhenShown(&kb, [&] {
        Click("btn8");
        PressKey(Qt::Key_Escape);
    });
    // Esc drops the 8 typed and gives back the 3 passed in.
    EXPECT_EQ(kb.EnterInteger(3, "Covers"), 3);
}

// The number pad and the money pad take the digits as typed: a fifth decimal or a number
// past the largest is refused on the pad itself (its title says why, the digits stay to be
// mended), never rounded; the mended number comes back exactly. A sign, leading zeros and
// exactly four decimals are taken as typed.
TEST_F(KeyBoardForm, TheNumberPadRefusesWhatItsResultCannotHold) {
    // The limit 922337203685477 has 15 digits. Sixteen nines exceed it, and so would the fifteen
    // left after one delete, so the row needs two deletes to reach 99999999999999. Zeros at the
    // end do not count as decimals: 7.500000 is taken at once as 7.5.
    const struct {
        bool Money;
        std::vector<const char*> Keys;
        // Null for a row that the first Accept takes; Mend is then empty.
        const char* Told;
        std::vector<const char*> Mend;   // deletes and keys that make it fit
        const char* Result;
    } cases[] = {
        {false, {"btn1", "CM_DecPt", "btn2", "btn3", "btn4", "btn5", "btn6"}, "Sorry: A number takes at most 4 decimals",
         {"CM_NumDel"}, "1.2345"},
        {false, {"btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9", "btn9",
          "btn9", "btn9"},
         "Sorry: A number must be at most 922337203685477", {"CM_NumDel", "CM_NumDel"}, "99999999999999"},
        {false, {"btn7", "CM_DecPt", "btn5", "btn0", "btn0", "btn0", "btn0", "btn0"}, nullptr, {}, "7.5"},
        {false, {"SB_Minus", "btn0", "btn0", "btn0", "btn3", "CM_DecPt", "btn1", "btn2", "btn3", "btn4"}, nullptr, {}, "-3.1234"},
        {true, {"btn2", "CM_DecPt", "btn3", "btn4", "btn5", "btn6", "btn7"}, "Sorry: A number takes at most 4 decimals",
         {"CM_NumDel"}, "2.3456"},
        {true, {"SB_Minus", "btn0", "btn0", "btn4", "CM_DecPt", "btn1", "btn2", "btn3", "btn4"}, nullptr, {}, "-4.1234"},
    };
    QImage shot;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Money ? "money " : "number ") + c.Result);
        QString told, kept, typed;
        bool open = false;
        WhenShown(&kb, [&] {
            kb.activeEdit()->clear();
            for (const char* k : c.Keys) Click(k);
            typed = FieldText();
            Click("btnAccept");
            open = kb.isVisible();
            told = kb.findChild<QLabel*>("ID_Cap0")->text();
            kept = FieldText();
            // Later rows overwrite earlier ones, so the saved picture is the refusal of the
            // sixteen nines.
            if (c.Told && !c.Money) shot = kb.grab().toImage();
            for (const char* k : c.Mend) Click(k);
            // In a row without Told the first Accept has already taken the number, and this second
            // click must not change the result.
            Click("btnAccept");
        });
        EXPECT_EQ(c.Money ? kb.EnterMoney(C("1"), "Enter Money") : kb.EnterFloat(C("1"), true, "Enter Number"), C(c.Result));
        // The title and the kept text mean something only where the pad refused.
        if (!c.Told) continue;
        EXPECT_TRUE(open);
        EXPECT_EQ(told, c.Told);
        EXPECT_EQ(kept, typed);
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    EXPECT_TRUE(shot.save(QString::fromStdString(postest::GalleryDir() + "/number-pad-refused.png")));
}

TEST_F(KeyBoardForm, ClerkNumberCutsSwipesButNotReaderCodes) {
    bool timer = true;
    // Holds the callback for as long as the prompt listens, so the test can play the card reader;
    // KepStop empties it, which shows below that listening ended.
    std::function<void(const std::string&)> reader;
    kb.Services.GetLogonTimer = [&] { return timer; };
    kb.Services.SetLogonTimer = [&](bool on) { timer = on; };
    kb.Services.KepListen = [&](std::function<void(const std::string&)> cb) {
        reader = std::move(cb);
        return true;
    };
    kb.Services.KepStop = [&] { reader = nullptr; };

    bool timerDuring = true;
    WhenShown(&kb, [&] {
        // The log-on timer has to be off while the pad is open; its state can only be caught from
        // in here.
        timerDuring = timer;
        EXPECT_TRUE(kb.findChild<QWidget*>("lKEP")->isVisible());
        kb.activeEdit()->setText("%12345?");
        Click("btnAccept");
    });
    EXPECT_EQ(kb.EnterClerkNumber("", false, "Clerk"), "12345");
    EXPECT_FALSE(timerDuring);
    EXPECT_TRUE(timer);             // given back its previous state
    EXPECT_FALSE(reader);           // the reader stopped

    WhenShown(&kb, [&] { Clicks({"btn1", "btn2", "btn3", "btnAccept"}); });
    EXPECT_EQ(kb.EnterClerkNumber("", true, "Password"), "123");
    EXPECT_EQ(kb.activeEdit()->echoMode(), QLineEdit::Normal);

    // A code from the reader ends the prompt by itself, without Accept, and keeps the % and ? that
    // are cut from the same kind of text in the field.
    WhenShown(&kb, [&] { reader("%98765?"); });
    EXPECT_EQ(kb.EnterClerkNumber("", false, "Clerk"), "%98765?");
    EXPECT_TRUE(kb.ReaderUsed);

    // Fingerprint log-on: the keyboard stays hidden unless "/nofp" is passed.
    kb.Services.SimpleClerk = [] { return 2; };
    kb.Services.FingerPrintIdentify = [] { return std::string("77"); };
    // Nothing is queued for this call: it has to return the fingerprint's clerk without opening
    // the pad, as nobody would be there to close it.
    EXPECT_EQ(kb.EnterClerkNumber("", false, "Clerk"), "77");
    WhenShown(&kb, [&] {
        // The "/nofp" switch must not turn up as text in the field.
        EXPECT_EQ(FieldText(), "");
        Clicks({"btn5", "btnAccept"});
    });
    EXPECT_EQ(kb.EnterClerkNumber("/nofp", false, "Clerk"), "5");
}

TEST_F(KeyBoardForm, TextShiftMemoryAndExit) {
    WhenShown(&kb, [&] {
        EXPECT_EQ(FieldText(), "old");
        // Shift stays on until pressed again and gives the small letter: with it on, the three
        // keys write q!+, and with it off, Q1=. The first character replaces the selected "old".
        Clicks({"btnShift", "btnQ", "btnNum1", "btnEq", "btnShift", "btnQ", "btnNum1", "btnEq"});
        Click("btnOK");
    });
    EXPECT_EQ(kb.EnterText("old", 0, "Name", false), "q!+Q1=");

    // Memory keys: the setting's texts, "Set" stores the field in a key.
    std::map<int, std::string> written;
    // Key 2 holds a single-byte é (E9). The field shows it as Unicode, and both the result and the
    // text stored in key 4 must come back as that same byte.
    kb.Services.ReadMemoryKey = [](int n) { return n == 2 ? std::string("Caf\xE9") : "mem" + std::to_string(n); };
    kb.Services.WriteMemoryKey = [&](int n, const std::string& t) { written[n] = t; };
    WhenShown(&kb, [&] {
        EXPECT_EQ(kb.key("btnMem1")->text(), "mem1");
        kb.activeEdit()->clear();
        Click("btnMem2");
        EXPECT_EQ(FieldText(), AnsiToQ("Caf\xE9"));
        // btnPgm makes the next memory key store the field instead of typing its text, and applies
        // to that one key only: it is released again afterwards.
        Clicks({"btnPgm", "btnMem4"});
        EXPECT_FALSE(kb.key("btnPgm")->isChecked());
        Click("btnOK");
    });
    EXPECT_EQ(kb.EnterText("", 0, "Name", false), "Caf\xE9");
    EXPECT_EQ(written[4], "Caf\xE9");

    // Required text: Enter ignored while blank.
    kb.RequireText = true;
    WhenShown(&kb, [&] {
        // Blanks alone count as no text, so OK leaves the pad open.
        kb.activeEdit()->setText("  ");
        Click("btnOK");
        EXPECT_TRUE(kb.isVisible());
        Clicks({"SpeedButton10", "btnA", "btnOK"});
    });
    EXPECT_EQ(kb.EnterText("", 0, "Name", false), "A");
    kb.RequireText = false;

    // A full field sounds the error beep and keeps its text.
    WhenShown(&kb, [&] {
        // Moving the cursor to the end undoes the selection; otherwise Z would replace "AB"
        // instead of meeting a full field.
        kb.activeEdit()->setCursorPosition(2);
        const int before = badBeeps;
        Click("btnZ");
        EXPECT_EQ(badBeeps, before + 1);
        EXPECT_EQ(FieldText(), "AB");
        Click("btnSkip");
    });
    EXPECT_EQ(kb.EnterText("AB", 2, "Code", true), "AB");

    WhenShown(&kb, [&] { Clicks({"btnX", "cm_cancel"}); });
    EXPECT_THROW(kb.EnterText("in", 0, "Name", true), EAbort);

    WhenShown(&kb, [&] { Clicks({"btnX", "btnOK"}); });
    EXPECT_EQ(kb.EnterPassword("", 0, "Password"), "X");
    WhenShown(&kb, [&] {
        EXPECT_EQ(kb.activeEdit()->echoMode(), QLineEdit::Password);
        // The letter keys already give capitals, so only small letters put in directly show that
        // the prompt itself turns a password into capitals.
        kb.activeEdit()->setText("secret");
        Click("btnOK");
    });
    EXPECT_EQ(kb.EnterPassword("", 0, "Password"), "SECRET");
    EXPECT_EQ(kb.activeEdit()->echoMode(), QLineEdit::Normal);
}

TEST_F(KeyBoardForm, MultKeyClosesWithItsValue) {
    WhenShown(&kb, [&] {
        EXPECT_FALSE(kb.key("sbMult")->isHidden());
        // The multiply key ends the prompt in place of OK. The text returned is what was typed,
        // and MultValue holds the same 2.5 as a number.
        Clicks({"btnNum2", "btnDot", "btnNum5", "sbMult"});
    });
    EXPECT_EQ(kb.EnterTextMult("", 0, "Code", true), "2.5");
    EXPECT_TRUE(kb.MultUsed);
    EXPECT_FLOAT_EQ(kb.MultValue, 2.5f);
    EXPECT_TRUE(kb.key("sbMult")->isHidden());
}

TEST_F(KeyBoardForm, ScannerTypesThroughPty) {
    int master = -1, slave = -1;
    char name[128] = {};
    // A pseudo-terminal serves as the serial port: the form opens the slave end by its name, and
    // what the test writes to the master end arrives there as scanned data.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string claimedFor;
    bool released = false;
    kb.Services.Scanner = [&] { return TScannerSettings{true, "COM7", 9600}; };
    // The settings name COM7, but the path returned here is the one the form opens, so this is
    // where the pseudo-terminal gets in.
    kb.Services.ClaimPort = [&](const std::string& port, const std::string& owner) {
        claimedFor = port + "/" + owner;
        return std::string(name);
    };
    kb.Services.ReleasePort = [&](const std::string&) { released = true; };

    WhenShown(&kb, [&] {
        ASSERT_EQ(write(master, "9300\r\n", 6), 6);
        // Scanned data arrives on its own time, so the first code must be in the field before the
        // second is sent. Line ends are dropped, CR LF as well as CR alone, and do not close the
        // pad: the second code is added to the first.
        WaitFor([&] { return FieldText() == "9300"; });
        ASSERT_EQ(write(master, "1234\r", 5), 5);
        WaitFor([&] { return FieldText() == "93001234"; });
        Click("btnOK");
    });
    EXPECT_EQ(kb.EnterTextScanner("", 0, "Scan", true), "93001234");
    EXPECT_EQ(claimedFor, "COM7/Barcode Scanner");
    EXPECT_TRUE(released);
    // Closed only after the prompt has returned, since closing the master end hangs up the port
    // the form is reading.
    close(master);
    close(slave);

    // A port that does not open: typing still works, the fault is logged.
    std::string logged;
    kb.Services.BugTrack = [&](const std::string& t) { logged = t; };
    kb.Services.ClaimPort = [](const std::string&, const std::string&) { return std::string("/nonexistent/tty"); };
    WhenShown(&kb, [&] { Clicks({"btnA", "btnOK"}); });
    EXPECT_EQ(kb.EnterTextScanner("", 0, "Scan", true), "A");
    EXPECT_NE(logged.find("Barcode Scanner"), std::string::npos);
}

} // namespace

// The clerk prompt shows its clerk picture, not a character no installed font carries.
TEST_F(KeyBoardForm, TheClerkPromptShowsItsPicture) {
    QImage shot;
    WhenShown(&kb, [&] {
        auto* picture = kb.findChild<QLabel*>("Image1");
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible());
        EXPECT_TRUE(picture->text().isEmpty());
        ASSERT_FALSE(picture->pixmap().isNull());
        // a head and shoulders: dark in the middle, clear in the top corners
        const QImage img = picture->pixmap().toImage();
        // Tests opacity, not colour: nearly solid a quarter of the way down the middle, fully
        // transparent near the corner. A picture with a filled background would fail the second
        // check.
        EXPECT_GT(qAlpha(img.pixel(img.width() / 2, img.height() / 4)), 200);
        EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);
        shot = kb.grab().toImage();
        Clicks({"btn1", "btnAccept"});
    });
    EXPECT_EQ(kb.EnterClerkNumber("", true, "Enter Clerk ID"), "1");
    // A failed ASSERT in the lambda leaves only the lambda, so shot is still null here and the
    // test stops before saving.
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    EXPECT_TRUE(shot.save(QString::fromStdString(postest::GalleryDir() + "/clerk-id-pad.png")));
}
