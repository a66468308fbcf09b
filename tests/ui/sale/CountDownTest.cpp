// The count-down editor in a terminal started as posclient starts it, against the store
// server peer (and a scripted server for a partial grant), driven from its modal loop.
#include <QPushButton>
#include <QTableWidget>
#include <deque>

#include "ScriptedServer.h"
#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelProtocol.h"
#include "common/Clock.h"
#include "ui/sale/CountDown.h"
#include "ui/shell/Chat.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "TestValues.h"

namespace {

struct CountDownEditor : TTerminalFixture {
    std::deque<Currency> answers;   // the operator's quantities; empty: the value shown
    std::vector<std::string> prompts;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal());
        ASSERT_NE(fCountDown, nullptr);
        Hub().OnKeyBoardFloat = [this](Currency v, bool, const std::string& title) {
            prompts.push_back(title + " " + v.ToString(3));
            if (answers.empty()) return v;
            Currency a = answers.front();
            answers.pop_front();
            return a;
        };
    }
    void TearDown() override {
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }
    void Seed(const std::string& code, const std::string& qty, const std::string& caption) {
        TRxTx r;
        r.AddTxFields({"PEER", "SET", "COUNTDOWN", "100", code, "=", qty, caption, "2"});
        ASSERT_TRUE(Hub().SendQuery(r, 3));
    }
    std::string Requests() { return postest::ReadFile(peer->LogFile()); }
    size_t Reductions() {
        const std::string log = Requests();
        size_t n = 0;
        for (size_t at = 0; (at = log.find("REDUCEBY", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    std::string Cell(int row, int col) {
        QTableWidgetItem* i = fCountDown->StringGrid1->item(row, col);
        return i ? i->text().toStdString() : "?";
    }
    // Runs the editor; steps run inside its modal loop, then Done closes it.
    void RunEditor(std::function<void()> steps) {
        uitest::WhenModal([steps](QWidget*) {
            steps();
            fCountDown->btnDone->click();
        });
        fCountDown->Execute();
        EXPECT_FALSE(fCountDown->Timer1Enabled());
    }
};

TEST_F(CountDownEditor, QuantitiesAreSetByDifferenceAndRefreshedEveryFiveSeconds) {
    Seed("50", "10.000", "Pie");
    Seed("52", "3.000", "Cake");
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 0));
    RunEditor([this] {
        EXPECT_EQ(fCountDown->windowTitle().toStdString(), "Countdown PLU Items Editor");
        ASSERT_EQ(fCountDown->StringGrid1->rowCount(), 3);
        EXPECT_EQ(Cell(0, 1), "PLU #");
        EXPECT_EQ(Cell(1, 1), "50");
        EXPECT_EQ(Cell(1, 3), "10.000");
        EXPECT_TRUE(fCountDown->Timer1Enabled());
        // 10 to 12: two more pies, sent as a reduction of -2.
        answers = {Currency(12)};
        emit fCountDown->StringGrid1->cellClicked(1, 3);
        EXPECT_EQ(prompts.back(), "Enter Quantity 10.000");
        EXPECT_EQ(Cell(1, 3), "12.000");
        EXPECT_NE(Requests().find("REDUCEBY" + S + "50" + S + "-2.000"), std::string::npos);
        // The same value, a negative one and another column send nothing.
        const size_t sent = Reductions();
        answers = {Currency(12), Currency(-4)};
        emit fCountDown->StringGrid1->cellClicked(1, 3);
        emit fCountDown->StringGrid1->cellClicked(1, 3);
        emit fCountDown->StringGrid1->cellClicked(1, 2);
        emit fCountDown->StringGrid1->cellClicked(0, 3);
        EXPECT_EQ(Reductions(), sent);
        EXPECT_EQ(prompts.size(), 3u);
        EXPECT_TRUE(fCountDown->Timer1Enabled());   // restarted after each edit

        // Another terminal sells cake: shown once the clock has moved on 5 seconds.
        Seed("52", "1.000", "Cake");
        uitest::WaitFor([] { return false; }, 300);
        EXPECT_EQ(Cell(2, 3), "3.000");
        TClock::Advance(5);
        EXPECT_TRUE(uitest::WaitFor([this] { return Cell(2, 3) == "1.000"; }));

        // A refused reduction: the grid shows the server's figures again.
        Seed("50", "5.000", "Pie");   // the grid still says 12
        answers = {Currency(2)};
        emit fCountDown->StringGrid1->cellClicked(1, 3);
        EXPECT_EQ(Cell(1, 3), "5.000");
        fCountDown->resize(560, 300);
        ASSERT_TRUE(fCountDown->grab().save(QString::fromStdString(postest::GalleryDir() + "/countdown-editor.png"), "PNG"));
    });
}

TEST_F(CountDownEditor, NoItemsLeaveOnlyTheHeader) {
    RunEditor([this] {
        ASSERT_EQ(fCountDown->StringGrid1->rowCount(), 1);
        EXPECT_EQ(Cell(0, 3), "Quantity");
        emit fCountDown->StringGrid1->cellClicked(0, 3);
        fCountDown->EditQuantity(1);
        EXPECT_TRUE(prompts.empty());
    });
}

TEST_F(CountDownEditor, APartialGrantReloadsTheGrid) {
    TScriptedServer server;
    server.SetReply("DATA\r\n50" + S + "Pie" + S + "10.000" + S + "2\r\n" + S + "DATA\r\nSTAT" + S + "OK" + S + "\r\n");
    TPosChat& link = terminal->Chat->PosChat();
    link.Disconnect();
    link.ServerAddress = "127.0.0.1";
    link.SetClientPort(server.Port());
    ASSERT_TRUE(link.Connect());
    RunEditor([&] {
        ASSERT_EQ(fCountDown->StringGrid1->rowCount(), 2);
        // Asked for 3 off, the server takes 1 and now has 9.
        server.SetReply("QTY" + S + "1.000\r\nDATA\r\n50" + S + "Pie" + S + "9.000" + S + "2\r\n" + S +
                        "DATA\r\nSTAT" + S + "OK" + S + "\r\n");
        answers = {Currency(7)};
        emit fCountDown->StringGrid1->cellClicked(1, 3);
        EXPECT_EQ(Cell(1, 3), "9.000");
        EXPECT_NE(server.Requests().back().find("SUMMARY"), std::string::npos);
    });
    link.Disconnect();
}

} // namespace
