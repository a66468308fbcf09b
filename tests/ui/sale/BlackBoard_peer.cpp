// The specials board on a whole terminal: who may change it, how it is kept in the data
// folder's "blackboard.txt", touch editing line by line and printing in double size.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <deque>
#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "ui/print/PrintPreview.h"
#include "ui/sale/BlackBoard.h"
#include "ui/sale/Main.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/KeyBoardHandlers.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/shell/WorkingForms.h"

namespace {

struct BlackBoard : TTerminalFixture {
    std::deque<std::string> answers;   // the "Enter String" prompt's answers
    std::vector<std::string> asked;
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        Hub().OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            asked.push_back(title + ":" + in);
            if (answers.empty()) return in;
            std::string a = answers.front();
            answers.pop_front();
            return a;
        };
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    }
    void TearDown() override {
        if (Clerk) Clerk->SetClerk("");
        TTerminalFixture::TearDown();
    }
    std::string File() { return JoinPath(data, "blackboard.txt"); }
    std::string Saved() { return std::filesystem::exists(File()) ? postest::ReadFile(File()) : std::string("(none)"); }
    void Write(const std::string& Text) { postest::WriteFile(File(), Text); }
    void SignOn(const char* Code) {
        Clerk->SetClerk("");
        Clerk->SignOn(Code);
    }
};

// A manager (right 15) changes the board; it is written whole and read back next time.
TEST_F(BlackBoard, AManagerEditsAndTheBoardIsSaved) {
    Write("Soup of the day\r\nFish & chips\r\n");
    SignOn("1");
    uitest::WhenModal([](QWidget* w) {
        auto* board = dynamic_cast<TfBlackBoard*>(w);
        ASSERT_NE(board, nullptr);
        EXPECT_FALSE(board->mSpecials->isReadOnly());
        EXPECT_EQ(board->mSpecials->toPlainText(), QStringLiteral("Soup of the day\nFish & chips"));
        board->mSpecials->setPlainText(QStringLiteral("Soup of the day\nFish & chips $12\nCr\u00E8me br\u00FBl\u00E9e"));
        QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
        EXPECT_TRUE(board->grab().save(QString::fromStdString(postest::GalleryDir() + "/blackboard.png")));
        board->mSpecials->setPlainText(QStringLiteral("Soup of the day\nFish & chips $12\nPie \u00A6B0 \u00E9"));
        QTest::mouseClick(board->Label2, Qt::LeftButton);
    });
    ShowBlackBoard(nullptr);
    // the typed separator is gone; the text is Windows-1252
    EXPECT_EQ(Saved(), "Soup of the day\r\nFish & chips $12\r\nPie B0 \xE9\r\n");
}

// A clerk without right 15 reads and prints but cannot change it; closing writes nothing.
TEST_F(BlackBoard, AClerkReadsAndPrintsOnly) {
    Write("Soup\r\n");
    SignOn("2");
    TfBlackBoard board;
    board.LoadLines(TfBlackBoard::ReadBoard());
    EXPECT_TRUE(board.mSpecials->isReadOnly());
    board.mSpecials->setPlainText(QStringLiteral("changed anyway"));
    board.mSpecialsClick();
    EXPECT_TRUE(asked.empty());
    board.SaveIfChanged();
    EXPECT_EQ(Saved(), "Soup\r\n");

    board.LoadLines({"Soup", "Pie"});
    const std::string before = postest::ReadFile(peer->LogFile());
    board.RzBitBtn1Click();
    const std::string preview = postest::ReadFile(JoinPath(TerminalDir(), "INVOICE.WPI"));
    EXPECT_EQ(preview.substr(0, 25), "\xA6" "B1Soup\xA6" "B0\r\n\xA6" "B1Pie\xA6" "B0\r\n\r\n");
    EXPECT_GT(postest::ReadFile(peer->LogFile()).size(), before.size());
}

// Printing an empty board sends an empty text.
TEST_F(BlackBoard, AnEmptyBoardPrintsAnEmptyText) {
    SignOn("2");
    TfBlackBoard board;
    board.LoadLines(TfBlackBoard::ReadBoard());
    board.RzBitBtn1Click();
    const std::string preview = postest::ReadFile(JoinPath(TerminalDir(), "INVOICE.WPI"));
    EXPECT_EQ(preview.substr(0, 2), "\r\n");
    EXPECT_EQ(preview.find("\xA6" "B1"), std::string::npos);
}

// A manager clearing the board deletes the file; opening again shows an empty board.
TEST_F(BlackBoard, ClearingDeletesTheFile) {
    Write("Soup\r\n");
    SignOn("1");
    {
        TfBlackBoard board;
        board.LoadLines(TfBlackBoard::ReadBoard());
        board.mSpecials->clear();
        board.SaveIfChanged();
    }
    EXPECT_EQ(Saved(), "(none)");
    TfBlackBoard again;
    again.LoadLines(TfBlackBoard::ReadBoard());
    EXPECT_TRUE(again.mSpecials->toPlainText().isEmpty());
}

// Two boards open: the manager's edit stays when the reader closes last.
TEST_F(BlackBoard, AReaderClosingLastKeepsTheManagersText) {
    Write("Old special\r\n");
    SignOn("2");
    TfBlackBoard reader;
    reader.LoadLines(TfBlackBoard::ReadBoard());
    SignOn("1");
    TfBlackBoard manager;
    manager.LoadLines(TfBlackBoard::ReadBoard());
    manager.mSpecials->setPlainText(QStringLiteral("New special"));
    manager.SaveIfChanged();
    reader.SaveIfChanged();
    EXPECT_EQ(Saved(), "New special\r\n");
}

// Touch editing: a blank answer deletes the line under the caret, an answer replaces it,
// and a touch below the last line adds one.
TEST_F(BlackBoard, TouchEditingLineByLine) {
    SignOn("1");
    TfBlackBoard board;
    board.resize(308, 433);
    board.LoadLines({"Soup", "Pie", "Tart"});
    auto caretOn = [&](int row) {
        QTextCursor c(board.mSpecials->document()->findBlockByNumber(row));
        board.mSpecials->setTextCursor(c);
    };
    caretOn(1);
    answers = {""};
    board.mSpecialsClick();
    EXPECT_EQ(board.Lines(), (std::vector<std::string>{"Soup", "Tart"}));
    caretOn(0);
    answers = {"Pea soup"};
    board.mSpecialsClick();
    EXPECT_EQ(board.Lines(), (std::vector<std::string>{"Pea soup", "Tart"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"Enter String:Pie", "Enter String:Soup"}));
    // a line holding the printer's markup separator: said, and asked again at what was typed
    caretOn(1);
    asked.clear();
    messages.clear();
    answers = {"Ta\xA6" "B1rt", "Tart tatin"};
    board.mSpecialsClick();
    EXPECT_EQ(board.Lines(), (std::vector<std::string>{"Pea soup", "Tart tatin"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"Enter String:Tart", "Enter String:Ta\xA6" "B1rt"}));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Special cannot hold the character '\xA6'"});

    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    answers = {"Scones"};
    QTest::mouseClick(board.mSpecials->viewport(), Qt::LeftButton, {}, QPoint(20, board.mSpecials->viewport()->height() - 5));
    ASSERT_TRUE(uitest::WaitFor([&] { return board.Lines().size() == 3; }));
    EXPECT_EQ(board.Lines(), (std::vector<std::string>{"Pea soup", "Tart tatin", "Scones"}));
    EXPECT_EQ(asked.back(), "Enter String:");
    board.hide();
}

} // namespace

namespace {

// The sales screen's "Blackboard" button opens the board.
TEST_F(BlackBoard, OpensFromTheSalesScreen) {
    Write("Soup\r\n");
    SignOn("2");
    ASSERT_NE(fMain, nullptr);
    bool opened = false;
    uitest::WhenModal([&opened](QWidget* w) {
        auto* board = dynamic_cast<TfBlackBoard*>(w);
        ASSERT_NE(board, nullptr);
        opened = board->mSpecials->toPlainText() == QStringLiteral("Soup");
        QTest::mouseClick(board->Label2, Qt::LeftButton);
    });
    fMain->btnSpecials->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(Saved(), "Soup\r\n");
}

} // namespace

namespace {

// With the program's own keyboard: a refused line is asked again at what was typed, and
// Escape there leaves the prompt with the line as it was (the prompt has no cancel, and the
// refused text it starts from would be refused again for ever).
TEST_F(BlackBoard, EscapeOnARefusedLineLeavesItAsItWas) {
    ASSERT_NE(fKeyBoard, nullptr);
    InstallKeyboardHandlers(Hub(), *fKeyBoard);
    SignOn("1");
    TfBlackBoard board;
    board.resize(308, 433);
    board.LoadLines({"Soup", "Pie"});
    board.mSpecials->setTextCursor(QTextCursor(board.mSpecials->document()->findBlockByNumber(1)));
    messages.clear();
    std::vector<std::string> starts;
    uitest::WhenModal([&](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr);
        starts.push_back(QToAnsi(kb->activeEdit()->text()));
        uitest::WhenModal([&](QWidget* again) {
            auto* kb2 = dynamic_cast<TfKeyBoard*>(again);
            ASSERT_NE(kb2, nullptr);
            starts.push_back(QToAnsi(kb2->activeEdit()->text()));
            QTest::keyClick(kb2->activeEdit(), Qt::Key_Escape);
        });
        kb->activeEdit()->setText(QString::fromLatin1("Pi\xA6" "e"));
        kb->key("btnAccept")->click();
    });
    board.mSpecialsClick();
    EXPECT_EQ(starts, (std::vector<std::string>{"Pie", "Pi\xA6" "e"}));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Special cannot hold the character '\xA6'"});
    EXPECT_EQ(board.Lines(), (std::vector<std::string>{"Soup", "Pie"}));
}

} // namespace
