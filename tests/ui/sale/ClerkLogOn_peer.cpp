// The clerk log-on screen on a whole terminal against the store-server peer: the buttons
// by tab, the local fallback, signing on and off, refused and wrong entries, the timer;
// and the fingerprint form with the simulated reader.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <filesystem>
#include <functional>

#include "FprintSim.h"
#include "SalesScreenFixture.h"
#include "bpl/clerks/ZelFingerReader.h"
#include "bpl/settings/zelCards.h"
#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/sale/ClerkLogOn.h"
#include "ui/sale/FingerPrint.h"
#include "ui/shell/KeyBoard.h"

using namespace saletest;

namespace {

// Puts the real log-on screen in front of a peer that plays the store server, so a test can check
// captions, sent requests, messages and the status log together. The usual order is Start, then
// Request or SetClerkRow to place clerks, then Show. Show blocks in Execute while its step acts on
// the open screen, so expectations about the open screen belong inside the step. A picked clerk
// comes back as Show's result. The fingerprint tests further down build on this fixture but mostly
// run their own form.
struct ClerkScreen : TSalesScreen {
    TfClerkLogOn& F() { return *fClerkLogOn; }

    // Clerks 1 and 2 are given names only once the terminal is up. Neither gets a code here, which
    // is why "2" works as Sam's password in the tests that leave his row alone.
    void Start() {
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        ASSERT_NE(fClerkLogOn, nullptr);
        Request({"PEER", "SET", "CLERK", "100", "1", "=", "Manager"});
        Request({"PEER", "SET", "CLERK", "100", "2", "=", "Sam"});
    }
    // A plain substring search over the whole request log: a shortened line matches every longer
    // one that starts the same way, and the result says nothing about when or how often it was
    // sent.
    bool Sent(const std::string& line) { return Requests().find(line) != std::string::npos; }
    // Sets columns of a clerk's TRSUM row, as the back office would.
    void SetClerkRow(const std::string& number, std::initializer_list<std::pair<const char*, const char*>> values) {
        TDbfTable t;
        t.SetTableName(ResolveFileName(data, "TRSUM100.DBF"));
        t.Open();
        // Every row is visited, and only a category 5 row with the padded number is edited. A
        // number that matches no row changes nothing and reports nothing.
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("CATEG").AsString() == "5" && t.FieldByName("NUMBR").AsString() == PadNumbr(number)) {
                t.Edit();
                for (const auto& [field, value] : values) t.FieldByName(field).SetAsString(value);
                t.Post();
            }
        t.Close();
    }
    // The text is the name alone or the name and sales joined by a newline, as in "Sam\n$12.50",
    // and is empty for a free slot. A slot outside the grid makes at() throw.
    std::string Caption(int slot) { return QToAnsi(F().Buttons.at(static_cast<size_t>(slot))->text()); }
    // Runs the screen; Step runs once its buttons are filled, and must close it.
    std::string Show(const std::function<void()>& step) {
        // The callback has to be registered before Execute, which does not return until the screen
        // closes. The finder gives null until the screen is visible, so the step cannot start
        // early.
        uitest::WhenShown([] { return fClerkLogOn && fClerkLogOn->isVisible() ? fClerkLogOn : nullptr; },
                          [this, step](QWidget*) {
                              // The running timer is the sign that the buttons have been filled; a
                              // step started on visibility alone could read empty captions.
                              uitest::WaitFor([this] { return F().Timer1->isActive(); });
                              step();
                              // A step that picks a clerk has already closed the screen. For the
                              // others this reject is what lets Execute return.
                              if (F().isVisible()) F().reject();
                          });
        return F().Execute();
    }
    void SignOn(int slot, const std::string& name, const std::string& password) {
        F().ClerkButtonClick(slot);
        ASSERT_TRUE(F().SignOnPanel->isVisible());
        // A name missing from the list gives index -1, so no clerk is selected and Accept then
        // closes the panel without sending anything. The panel may already be open from an earlier
        // refusal when this runs.
        F().ID_ClerkName->setCurrentIndex(F().ID_ClerkName->findText(AnsiToQ(name)));
        F().ID_PassIn->setText(AnsiToQ(password));
        F().CM_SignOnAccept->click();
    }
    std::string StatusLog() { return postest::ReadFile(Hub().GetStatusFileName()); }
};

TEST_F(ClerkScreen, ButtonsShowTheClerksOfTheTabWithTheirSales) {
    Start();
    // This column feeds the dollar line of the caption: 12.50 in the row shows as $12.50 under the
    // name.
    SetClerkRow("2", {{"DYES", "12.50"}});
    SetClerkRow("1", {{"DYES", "3.00"}});
    Request({"CLERK", "100", "ON", "2", "3"});
    Request({"CLERK", "100", "ON", "1", "0"});
    Request({"CLERK", "100", "ON", "1x", "x"});       // no position: skipped
    Request({"CLERK", "100", "ON", "7", "99"});       // beyond the grid: ignored
    const std::string picked = Show([this] {
        EXPECT_EQ(F().windowTitle().toStdString(), "Clerk Log On");
        // Fifteen slots mean indexes 0 to 14 on a tab, so position 99 above has no button to land
        // on.
        EXPECT_EQ(F().Grid().Slots(), 15);
        EXPECT_EQ(Caption(3), "Sam\n$12.50");
        EXPECT_EQ(Caption(0), "Manager\n$3.00");
        EXPECT_EQ(F().Label2->text().toStdString(), "Click on clerk to use in sale.");
        EXPECT_TRUE(F().grab().save(QString::fromStdString(postest::GalleryDir() + "/clerk-logon.png"), "PNG"));
        // Sales texts off: names alone.
        Ini->WriteBoolSetting(11, false);
        // The setting is read when the buttons are filled, so a change shows only after a refresh.
        F().RefreshButtons();
        EXPECT_EQ(Caption(3), "Sam");
        Ini->WriteBoolSetting(11, true);
        // Moved to 105: only on "Non Sales".
        Request({"CLERK", "100", "ON", "2", "105"});
        F().RefreshButtons();
        EXPECT_EQ(Caption(3), "");
        // No RefreshButtons call follows, so this also checks that changing the tab refills the
        // grid by itself.
        F().ID_ClkTab->setCurrentIndex(1);
        EXPECT_EQ(Caption(5), "Sam\n$12.50");
        EXPECT_EQ(Caption(0), "");
        // A touch on a logged-on clerk picks the clerk.
        F().ClerkButtonClick(5);
    });
    EXPECT_EQ(picked, "2");
    EXPECT_FALSE(F().isVisible());
}

TEST_F(ClerkScreen, WithTheServerAwayTheClerksRowsPlaceTheButtons) {
    Start();
    // P10 is the position used when the server cannot be asked. It differs from the server's 7 on
    // purpose, so the caption shows which source placed Sam.
    SetClerkRow("2", {{"P10", "4"}});
    SetClerkRow("1", {{"P10", "1"}, {"STORE", "200"}});   // another store's clerk
    Request({"CLERK", "100", "ON", "2", "7"});
    Show([this] {
        EXPECT_EQ(Caption(7), "Sam");
        // Until here the server's position 7 wins over the row's 4. After the kill the same
        // refresh must move Sam to slot 4 and leave out clerk 1, whose row names store 200.
        peer->Kill();
        F().RefreshButtons();
        EXPECT_EQ(Caption(7), "");
        EXPECT_EQ(Caption(4), "Sam");
        EXPECT_EQ(Caption(1), "");
        // The fallback keeps to the tabs too: position 4 lies on the first one, so slot 4 of the
        // second stays empty.
        F().ID_ClkTab->setCurrentIndex(1);
        EXPECT_EQ(Caption(4), "");
    });
}

TEST_F(ClerkScreen, AFreeSlotSignsAClerkOnWithThePassword) {
    Start();
    Show([this] {
        F().ClerkButtonClick(6);
        F().ID_ClerkName->setCurrentIndex(F().ID_ClerkName->findText("Sam"));
        F().ID_PassIn->setText("8431");
        EXPECT_TRUE(F().grab().save(QString::fromStdString(postest::GalleryDir() + "/clerk-signon.png"), "PNG"));
        // Goes through the same entry again with the panel already open, this time pressing
        // Accept.
        SignOn(6, "Sam", "8431");
        EXPECT_EQ(messages, (std::vector<std::string>{"Invalid Password: An invalid password was entered for the clerk. Try Again."}));
        EXPECT_TRUE(F().SignOnPanel->isVisible());
        // The line stops after ON so that it covers every clerk and slot. The literal is split
        // after \xA6 because a hex escape takes in all following hex digits, and "100" would
        // become part of it.
        EXPECT_FALSE(Sent("CLERK\xA6" "100\xA6ON"));
        // With no code in the clerk's row, the clerk number itself is the password.
        SignOn(6, "Sam", "2");
        EXPECT_FALSE(F().SignOnPanel->isVisible());
        EXPECT_TRUE(Sent("CLERK\xA6" "100\xA6ON\xA6" "2\xA6" "6"));
        EXPECT_EQ(Caption(6), "Sam");
        // On a touch screen the password comes from the keyboard's masked prompt.
        Store->SetTouchScreen(true);
        F().ClerkButtonClick(8);
        // The spaces check that the answer is trimmed before it goes into the field, which must
        // then hold just "2".
        codes = {" 2 "};
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The event goes straight to the field because it is the mouse press on it, not typing,
        // that brings up the prompt.
        QApplication::sendEvent(F().ID_PassIn, &press);
        EXPECT_EQ(F().ID_PassIn->text().toStdString(), "2");
        // Cancel and an Accept with no name close the panel and send nothing.
        F().ClerkButtonClick(8);
        F().CM_SignOnCancel->click();
        EXPECT_FALSE(F().SignOnPanel->isVisible());
        F().ClerkButtonClick(8);
        F().ID_ClerkName->setCurrentIndex(-1);
        F().CM_SignOnAccept->click();
        EXPECT_FALSE(F().SignOnPanel->isVisible());
    });
    const std::string log = StatusLog();
    EXPECT_NE(log.find("clerk 2"), std::string::npos);
    // The refused entry must reach neither the status log nor the server, while the log still has
    // to name clerk 2.
    EXPECT_EQ(log.find("8431"), std::string::npos);
    EXPECT_EQ(Requests().find("8431"), std::string::npos);
}

TEST_F(ClerkScreen, LogOffModeAsksTheClerksCodeAndFreesTheSlot) {
    Start();
    Request({"CLERK", "100", "ON", "2", "2"});
    Show([this] {
        F().btnLogOff->click();
        EXPECT_TRUE(F().LogOffMode());
        EXPECT_EQ(F().Label2->text().toStdString(), "Click on clerk to log off.");
        EXPECT_EQ(F().Label3->text().toStdString(), "Click on blank to cancel the operation.");
        EXPECT_TRUE(F().grab().save(QString::fromStdString(postest::GalleryDir() + "/clerk-logoff.png"), "PNG"));
        // A wrong code is refused; a second touch while the prompt is up is dropped.
        int prompts = 0;
        // Replaces the fixture's prompt so that the test can act while the first touch is still
        // waiting for its answer.
        Hub().OnKeyBoardClerkNumber = [this, &prompts](const std::string&, bool password, const std::string& title) {
            ++prompts;
            EXPECT_TRUE(password);
            EXPECT_EQ(title, "Enter Clerk ID");
            // This touch re-enters the handler from inside its own prompt. If it were not dropped,
            // it would call this function again and the count of prompts would pass 1.
            F().ClerkButtonClick(2);
            return std::string(prompts == 1 ? "5" : " 2 ");
        };
        F().ClerkButtonClick(2);
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(Caption(2), "Sam");
        // A wrong code leaves the mode on, so the clerk can touch the same button again without
        // pressing log off first.
        EXPECT_TRUE(F().LogOffMode());
        F().ClerkButtonClick(2);
        EXPECT_EQ(prompts, 2);
        EXPECT_TRUE(Sent("CLERK\xA6" "100\xA6OFF\xA6" "2"));
        EXPECT_EQ(Caption(2), "");
        // The number behind the button has to go as well as the caption, or a later touch would
        // still find a clerk in the slot.
        EXPECT_EQ(F().SlotNumber(2), "");
        EXPECT_FALSE(F().LogOffMode());
        // A free slot in log-off mode cancels.
        F().btnLogOff->click();
        F().ClerkButtonClick(9);
        EXPECT_FALSE(F().LogOffMode());
        EXPECT_FALSE(F().SignOnPanel->isVisible());
        // The count is still 2, so cancelling on a free slot asked for no code.
        EXPECT_EQ(prompts, 2);
    });
}

TEST_F(ClerkScreen, ClerksTheTerminalCannotTakeAreRefusedOrLoggedOff) {
    Start();
    Request({"PEER", "SET", "CLERK", "100", "0", "=", "Nobody"});
    Request({"PEER", "SET", "CLERK", "100", "77", "=", "Ghost"});
    Request({"CLERK", "100", "ON", "0", "1"});
    Request({"CLERK", "100", "ON", "77", "4"});
    Request({"PEER", "SET", "CLERK", "100", "77", "=", ""});   // no longer known here
    Show([this] {
        F().ClerkButtonClick(1);
        EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Clerk with the number value of zero are not allowed"}));
        EXPECT_FALSE(F().SignOnPanel->isVisible());
        messages.clear();
        // Clerk 77 still holds slot 4 but no longer has a name. One touch sends the log-off and
        // then treats the slot as free, which opens the sign-on panel without a message.
        F().ClerkButtonClick(4);
        EXPECT_TRUE(Sent("CLERK\xA6" "100\xA6OFF\xA6" "77"));
        EXPECT_TRUE(F().SignOnPanel->isVisible());
        EXPECT_TRUE(messages.empty());
        // A clock-on the server refuses shows nothing and leaves the slot free.
        F().CM_SignOnCancel->click();
        // Set only now, so that the clock-on below is the one it refuses.
        Request({"PEER", "SET", "CLERKFAIL", "=", "Time clock closed"});
        SignOn(8, "Sam", "2");
        // The request did go out, so the empty caption below shows that the button follows the
        // server's answer and not the attempt.
        EXPECT_TRUE(Sent("CLERK\xA6" "100\xA6ON\xA6" "2\xA6" "8"));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(Caption(8), "");
    });
}

TEST_F(ClerkScreen, TheTimerRefreshesBehindABoxOrTheKeyboard) {
    Start();
    Show([this] {
        const int front = F().FrontCount();
        // The handler is called directly instead of waiting for the interval. With nothing in
        // front of the screen, it refreshes and brings itself forward once.
        F().Timer1Timer();
        EXPECT_EQ(F().FrontCount(), front + 1);
        EXPECT_TRUE(F().Timer1->isActive());
        // The keyboard is up: refreshed, not brought forward.
        Request({"CLERK", "100", "ON", "2", "5"});
        // The flag is up only for this one tick. Sam's caption in slot 5 proves the refresh ran,
        // and the unchanged front count proves that the keyboard stayed on top.
        fKeyBoard->Services.SetLogonKeyboardUp(true);
        F().Timer1Timer();
        fKeyBoard->Services.SetLogonKeyboardUp(false);
        EXPECT_EQ(F().FrontCount(), front + 1);
        EXPECT_EQ(Caption(5), "Sam");
        // A message box is up.
        bool boxSeen = false;
        // Registered before ShowOk, which blocks until the box is closed. The tick inside must see
        // the box and leave it in front.
        uitest::WhenModal([this, &boxSeen](QWidget* box) {
            boxSeen = F().MessageBoxUp();
            F().Timer1Timer();
            static_cast<QDialog*>(box)->done(mrOk);
        });
        GetMsgBox()->ShowOk(QStringLiteral("Paper low"), QStringLiteral("POS"));
        EXPECT_TRUE(boxSeen);
        EXPECT_FALSE(F().MessageBoxUp());
        EXPECT_EQ(F().FrontCount(), front + 1);
        // "Reprint" reprints the last receipt.
        Welcome().Links.GetPosPrinter = [this]() -> TPosPrinter* { return &printer; };
        F().RzBitBtn2->click();
        EXPECT_EQ(printer.Steps, (std::vector<std::string>{"reprint"}));
        EXPECT_FALSE(F().MessageBoxUp());
    });
    // Closing the screen has to stop the timer, or it would go on refreshing a hidden screen.
    EXPECT_FALSE(F().Timer1->isActive());
}

TEST_F(ClerkScreen, ClerkCodesAreNeverShownOrLogged) {
    Start();
    // P9 holds the clerk's own code. Once it is filled, the number alone no longer signs the clerk
    // on.
    SetClerkRow("2", {{"P9", "7391"}});
    Request({"CLERK", "100", "ON", "2", "0"});
    Show([this] {
        SignOn(3, "Sam", "2");      // the number is no password for a clerk with a code
        SignOn(3, "Sam", "7391");
        EXPECT_EQ(Caption(3), "Sam");
        // Looks through every child widget, so a code left behind in the password field is caught
        // as well as one on a label or button. Widgets without a text property give an invalid
        // value and pass.
        for (QWidget* w : F().findChildren<QWidget*>()) {
            const QVariant text = w->property("text");
            EXPECT_FALSE(text.isValid() && text.toString().contains(QStringLiteral("7391"))) << w->objectName().toStdString();
        }
        // The combo box is checked item by item because a text property would not list its
        // entries.
        for (int i = 0; i < F().ID_ClerkName->count(); ++i) EXPECT_FALSE(F().ID_ClerkName->itemText(i).contains("7391"));
        F().btnLogOff->click();
        codes = {"7390", "7391"};
        F().ClerkButtonClick(3);
        F().ClerkButtonClick(3);
        EXPECT_TRUE(Sent("CLERK\xA6" "100\xA6OFF\xA6" "2"));
    });
    // One message for the wrong sign-on password and one for the wrong log-off code 7390; the two
    // correct entries add none.
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(StatusLog().find("7391"), std::string::npos);
    EXPECT_EQ(StatusLog().find("7390"), std::string::npos);
}

TEST_F(ClerkScreen, WithSimpleClerkOneTheSalesScreenOpensForTheTouchedClerk) {
    Start();
    Ini->WriteIntSetting(148, 1);
    Request({"CLERK", "100", "ON", "2", "3"});
    // Show is not used here because the screen is opened by the welcome form's button, not by a
    // direct Execute.
    uitest::WhenShown([] { return fClerkLogOn && fClerkLogOn->isVisible() ? fClerkLogOn : nullptr; },
                      [this](QWidget*) {
                          // The screen can be visible before its buttons are filled, and a click
                          // on slot 3 too early would count as a touch on a free slot.
                          uitest::WaitFor([this] { return Caption(3) == "Sam"; });
                          F().Buttons[3]->click();
                      });
    Welcome().CM_MainClick();
    ASSERT_TRUE(uitest::WaitFor([] { return Clerk && Clerk->ClerkNumber() == "2"; }));
    EXPECT_TRUE(uitest::WaitFor([] { return fMain->isVisible(); }));
    Ini->WriteIntSetting(148, 0);
}

// ------------------------------------------------------------------ fingerprint

struct FingerPrint : ClerkScreen {
    // Only borrowed: the factory hands ownership to its caller. It is null until a form asks for a
    // reader, and each new form replaces it, so use it only while the latest form exists.
    TSimulatedFingerReader* reader = nullptr;
    // This and extractError are copied into a reader when it is made, so they must be set before
    // the form is constructed.
    bool failStart = false;
    int extractError = 0;
    std::string folder;

    void StartFingers() {
        Start();
        FingerReaderFactory() = [this] {
            auto r = std::make_unique<TSimulatedFingerReader>();
            r->FailStart = failStart;
            r->ExtractError = extractError;
            reader = r.get();
            return std::unique_ptr<TFingerReader>(std::move(r));
        };
        // Clears templates left by an earlier run, so that which file matches first, or that none
        // does, depends only on what the test enrols.
        folder = FingerPrintFolder(TerminalDir());
        std::filesystem::remove_all(folder);
        folder = FingerPrintFolder(TerminalDir());
    }
    void TearDown() override {
        // The path is still empty when StartFingers was not reached, and then there is nothing to
        // remove.
        if (!folder.empty()) std::filesystem::remove_all(folder);
        // The factory is shared by the whole program and the test's version captures this fixture,
        // so it must not outlive it.
        FingerReaderFactory() = MakeFingerReader;
        ClerkScreen::TearDown();
    }
    // The file name carries the clerk code and the content stands for the finger: "2.fpt" holding
    // "finger-sam" means that this finger belongs to clerk 2.
    void Enrol(const std::string& code, const std::string& finger) { postest::WriteFile(folder + "/" + code + ".fpt", finger); }
    std::string Memo(TfFingerPrintForm& f) { return f.Memo1->toPlainText().toStdString(); }
};

TEST_F(FingerPrint, TheFirstMatchingTemplateGivesTheClerkCode) {
    StartFingers();
    Enrol("12", "finger-a");
    // Both templates match the same finger. File names compare as text, so "12.fpt" comes before
    // "3.fpt" and the result is 12, although 3 is the smaller number.
    Enrol("3", "finger-a");
    TfFingerPrintForm form(nullptr, nullptr);
    EXPECT_EQ(form.windowTitle().toStdString(), "Clerk Registration");
    EXPECT_EQ(form.Label1->text().toStdString(), "Press Fingerprint Reader");
    uitest::WhenShown(&form, [this, &form] {
        reader->Touch("finger-z");
        EXPECT_EQ(Memo(form), "Match not found");
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.grab().save(QString::fromStdString(postest::GalleryDir() + "/fingerprint.png"), "PNG"));
        // A match closes the form by itself; the unmatched touch before it only added a line.
        reader->Touch("finger-a");
    });
    std::string code;
    EXPECT_EQ(form.Execute(code), "12");
    EXPECT_EQ(code, "12");
    EXPECT_EQ(Memo(form), "Match not found\nMatch found: clerk ");   // code 12 is no clerk's
    EXPECT_EQ(StatusLog().find("12.fpt"), std::string::npos);
}

TEST_F(FingerPrint, FailuresAreListedAndTheFormStays) {
    StartFingers();
    {
        TfFingerPrintForm form(nullptr, nullptr);
        uitest::WhenShown(&form, [this, &form] {
            reader->Touch("finger-a");   // an empty folder
            EXPECT_EQ(Memo(form), "Match not found");
            Enrol("2", "");               // unreadable: skipped, named, logged
            reader->Touch("finger-a");
            EXPECT_EQ(Memo(form), "Match not found\nCould not read the fingerprint template 2.fpt\nMatch not found");
            form.btnClose->click();
        });
        EXPECT_EQ(form.Execute(), "");
        EXPECT_NE(StatusLog().find("2.fpt cannot be read; it is skipped"), std::string::npos) << StatusLog();
    }
    {
        // the clerk whose file sorts after the unreadable one still signs on
        Enrol("3", "finger-a");
        TfFingerPrintForm form(nullptr, nullptr);
        uitest::WhenShown(&form, [this] { reader->Touch("finger-a"); });
        EXPECT_EQ(form.Execute(), "3");
    }
    // From here each new reader fails to extract. The template for "finger-a" is still enrolled,
    // so the memo line comes from the extraction and not from a missing match.
    extractError = 7;
    {
        TfFingerPrintForm form(nullptr, nullptr);
        uitest::WhenShown(&form, [this, &form] {
            reader->Touch("finger-a");
            EXPECT_EQ(Memo(form), "Failed to extract, code 7");
            form.btnClose->click();
        });
        EXPECT_EQ(form.Execute(), "");
    }
    failStart = true;
    messages.clear();
    TfFingerPrintForm form(nullptr, nullptr);
    // The message appears during construction, before the form is shown. The form must still open
    // and close normally afterwards, with no clerk as the result.
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Could not initialise FingerPrint subsystem"}));
    uitest::WhenShown(&form, [&form] { form.btnClose->click(); });
    EXPECT_EQ(form.Execute(), "");
}

TEST_F(FingerPrint, LogonAndLogoffFollowTheKeyboardsKeys) {
    StartFingers();
    Enrol("2", "finger-sam");
    QPushButton* on = fKeyBoard->key("btnOn");
    QPushButton* off = fKeyBoard->key("btnOff");
    for (bool shown : {false, true}) {
        on->setVisible(shown);
        // The first round leaves the log-off key checked, so both keys are cleared to make the
        // second round prove the transfer again.
        on->setChecked(false);
        off->setChecked(false);
        TfFingerPrintForm form(on, off);
        uitest::WhenShown(&form, [this, &form, shown] {
            EXPECT_EQ(form.btnOn->isVisible(), shown);
            EXPECT_EQ(form.btnOff->isVisible(), shown);
            // The press must carry over to the keyboard's own key when the form ends, even in the
            // round where the form's buttons are hidden.
            form.btnOff->click();
            reader->Touch("finger-sam");
        });
        EXPECT_EQ(form.Execute(), "2");
        EXPECT_EQ(Memo(form), "Match found: clerk 2");
        EXPECT_FALSE(on->isChecked());
        EXPECT_TRUE(off->isChecked());
    }
    // The keyboard is shared, so its two keys are put back for whatever uses it next.
    on->setChecked(false);
    off->setChecked(false);
    on->hide();
}

TEST_F(FingerPrint, WithSimpleClerkTwoAFingerSignsTheClerkOn) {
    StartFingers();
    Enrol("2", "finger-sam");
    Ini->WriteIntSetting(148, 2);
    // The prompt is the real keyboard's.
    Hub().OnKeyBoardClerkNumber = [](const std::string& Value, bool PassWord, const std::string& Title) {
        return fKeyBoard->EnterClerkNumber(Value, PassWord, Title);
    };
    // The form is created deep inside the click below, so it can only be found as the active modal
    // window. The cast gives null for any other window, and the search goes on.
    uitest::WhenShown([] { return dynamic_cast<TfFingerPrintForm*>(QApplication::activeModalWidget()); },
                      [this](QWidget*) { reader->Touch("finger-sam"); });
    Welcome().CM_MainClick();
    ASSERT_TRUE(uitest::WaitFor([] { return Clerk && Clerk->ClerkNumber() == "2"; }));
    // "/nofp" asks on the keypad.
    bool keypad = false;
    // Records which window became modal: it has to be the keyboard itself, not a fingerprint form.
    // Rejecting it lets the blocking call below return.
    uitest::WhenModal([&keypad](QWidget* w) {
        keypad = w == fKeyBoard;
        fKeyBoard->reject();
    });
    fKeyBoard->EnterClerkNumber("/nofp", true, "Enter Clerk ID");
    EXPECT_TRUE(keypad);
    Ini->WriteIntSetting(148, 0);
}

// The program's own reader (libfprint) on its simulated match-on-chip device.
TEST_F(FingerPrint, TheProgramsReaderSignsTheClerkOnByFinger) {
    StartFingers();
    // Undoes the factory set by StartFingers, so the form gets the real reader and the reader
    // pointer of the fixture stays null. Touches therefore go through the socket.
    FingerReaderFactory() = MakeFingerReader;
    // The socket sits one level above the template folder, so it is not among the files searched
    // for a match.
    const std::string socket = folder + "/../reader.sock";
    postest::UseSimulatedFingerReader(socket);
    const std::string sam = postest::EnrolFinger(socket, "sam");
    // An empty template would be skipped as unreadable, and the test would then fail later at the
    // match instead of here.
    ASSERT_FALSE(sam.empty());
    Enrol("2", sam);
    TfFingerPrintForm form(nullptr, nullptr);
    uitest::WhenShown(&form, [&socket] {
        // The reader opens on a worker thread, slowly on a loaded machine.
        EXPECT_TRUE(postest::FingerCommandWhenListening(socket, "INSERT sam",
                                                        [](const std::function<bool()>& c) { uitest::WaitFor(c, 60000); }));
        // The scan can only follow the insert, since the device has to hold the finger before it
        // can recognise it.
        EXPECT_TRUE(postest::FingerCommand(socket, "SCAN sam"));
    });
    EXPECT_EQ(form.Execute(), "2");
    EXPECT_EQ(Memo(form), "Match found: clerk 2");
    postest::StopUsingSimulatedFingerReader();
}

}  // namespace
