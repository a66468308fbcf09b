// The program's EFTPOS form on a started terminal, its serial terminal played on a
// pseudo-terminal: the wait window while the terminal answers, and its Cancel.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "bpl/settings/ZelIni.h"
#include "bpl/tender/EftPtyTerminal.h"
#include "bpl/tender/ZelTenderServices.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/shell/WorkingForms.h"
#include "ui/tender/EftPos.h"
#include "TestValues.h"

namespace {

// Each test gets its own pseudo-terminal. A test sets the terminal's replies in pty->Script, then
// calls fEftPos, with any action on the wait window queued beforehand through WhenShown.
struct EftPosForm : TTerminalFixture {
    std::unique_ptr<efttest::TPtyTerminal> pty;
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal());
        pty = std::make_unique<efttest::TPtyTerminal>();
        ASSERT_TRUE(pty->Ok());
        // The same settings as TTerminalCard: 0 in setting 58 is the Cadmus terminal, and false in
        // 19 makes the call wait for the answer.
        LIni->WriteIntSetting(58, 0);
        LIni->WriteString("Store", "EFTPOS Port", pty->Name());
        Ini->WriteBoolSetting(19, false);
        Ini->WriteIntSetting(17, 30);
    }
    void TearDown() override {
        // The port is closed while the pty it is open on still exists. The null check matters
        // because TearDown also runs when an assertion in SetUp failed.
        if (fEftPos) fEftPos->ClosePort();
        pty.reset();
        TTerminalFixture::TearDown();
    }
    TfEftPosForm& Form() { return *terminal->Forms->EftPos; }
};

} // namespace

TEST_F(EftPosForm, TheWaitWindowShowsTheTerminalsReplyUntilCancel) {
    ASSERT_EQ(fEftPos, static_cast<TfEftPos*>(&Form()));
    pty->Script = [](const std::string&) {
        // The literals are split after \x02 because a hex escape takes every hex digit that
        // follows: "\x02C" would be one character. The third reply has no \x03, yet must still be
        // listed.
        return std::vector<std::string>{"\x02" "SWIPE OR INSERT CARD\x03", "\x02" "CREDIT ACCOUNT\x03",
                                        "\x02" "ENTER PIN"};
    };
    bool pictured = false;
    // Queued before Purchase, which returns only once the window is done with.
    uitest::WhenShown(&Form(), [&] {
        ASSERT_TRUE(uitest::WaitFor([&] { return Form().lbResponse->count() == 3; }));
        EXPECT_EQ(Form().lWaiting->text(), "Waiting for EFTPOS response...");
        EXPECT_EQ(Form().lbResponse->item(0)->text(), "<stx>SWIPE OR INSERT CARD<etx>");
        EXPECT_EQ(Form().lReceivedBytes->text(),
                  QString("%1 bytes received so far").arg(Form().ReplyBuffer().size()));
        EXPECT_LE(Form().lTimer->text().toInt(), 30);
        QApplication::processEvents();
        Form().grab().save(QString::fromStdString(postest::GalleryDir() + "/eftpos-wait.png"));
        pictured = true;
        Form().btnCancel->click();
    });
    EXPECT_FALSE(fEftPos->Purchase(C("12.50"), {}, {}));
    // A failed ASSERT in the callback leaves only the callback, so this shows that it ran through
    // to the picture.
    EXPECT_TRUE(pictured);
    EXPECT_EQ(Form().Result(), 3);
    EXPECT_FALSE(Form().isVisible());
    // 12.50 goes out zero-padded to six digits before the point.
    EXPECT_EQ(pty->Frames(), std::vector<std::string>{"PUR,1,000012.50,000000.00"});
    // Cancelled after the request went out: the next request asks the clerk first.
    EXPECT_TRUE(Form().Pending().Active);
}

TEST_F(EftPosForm, AnApprovalClosesTheWindowAndClosingItGivesTwo) {
    pty->Script = [](const std::string& r) {
        // Only a purchase is answered. The refund below gets no reply, so its window stays up
        // until closed, giving 2 where Cancel gave 3.
        return r.rfind("PUR", 0) == 0 ? std::vector<std::string>{"\x02" "APPROVED\x03"} : std::vector<std::string>{};
    };
    EXPECT_TRUE(fEftPos->Purchase(C("8"), {}, {}));
    EXPECT_FALSE(Form().isVisible());
    uitest::WhenShown(&Form(), [&] { Form().close(); });
    EXPECT_FALSE(fEftPos->Refund(C("8")));
    EXPECT_EQ(Form().Result(), 2);
}
