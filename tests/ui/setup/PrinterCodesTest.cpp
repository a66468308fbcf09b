// The printer codes page, docked in the navigator of a terminal started through the
// program's wiring on an mkstore store; PRNTCODE is read back by dbfread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "SetupFixture.h"
#include "bpl/data/ZelData.h"
#include "ui/setup/PrinterCodes.h"

using namespace setuptest;

struct PrinterCodes : SetupFixture {
    TfPrinterCodes* Open() {
        Start();
        return OpenPage();
    }
    // Opened on the navigator at the screen's size, as its pictures show it.
    TfPrinterCodes* OpenPage() {
        OpenSetup();
        nav->setGeometry(0, 0, 1024, 768);
        return OpenEntry<TfPrinterCodes>("Prnt Codes");
    }
    std::vector<std::string> Stored(const std::string& Fields = "NAME,O,I1,I0,INIT,BLANK") {
        return ReadRows(JoinPath(data, "PRNTCODE.DBF"), Fields);
    }
    // Typed into a box and left, as the clerk leaves it.
    static void Enter(TfPrinterCodes* p, const std::string& Field, const QString& Text) {
        QLineEdit* e = p->Edit(Field);
        ASSERT_NE(e, nullptr) << Field;
        e->setText(Text);
        emit e->editingFinished();
    }
    static void Click(QWidget* w) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
};

TEST_F(PrinterCodes, TheEntryAndTheKeyOpenThePageOnTheStoredRow) {
    TfPrinterCodes* p = Open();
    EXPECT_TRUE(nav->Status().isEmpty()) << nav->Status().toStdString();
    EXPECT_EQ(p->DBGrid1->rowCount(), 1);
    EXPECT_EQ(p->Edit("NAME")->text(), "ESC/POS");
    EXPECT_EQ(p->Edit("O")->text(), "27,112,0,25,250");
    EXPECT_EQ(p->Edit("INIT")->text(), "27,64,27,116,16");
    EXPECT_EQ(p->Edit("BLANK")->text(), "4");
    EXPECT_EQ(p->Edit("I0"), nullptr);   // the buzzer's off code has no box
    SavePicture(nav, "printer-codes.png");
    EXPECT_TRUE(CutTexts(p).empty());
}

TEST_F(PrinterCodes, ABadCodeIsRefusedAtEntryNamingTheFieldAndNothingIsWritten) {
    TfPrinterCodes* p = Open();
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Label;
    };
    const Case cases[] = {{"O", "27,300", "Open Drawer"},
                          {"B1", "a,b", "Double Size On"},
                          {"C", "27,,1", "Cut Code"},
                          {"INIT", "-1", "Initialise"}};
    const auto before = Stored("NAME,C,B1,O,INIT");
    for (const Case& c : cases) {
        messages.clear();
        const QString was = p->Edit(c.Field)->text();
        Enter(p, c.Field, c.Typed);
        EXPECT_TRUE(Said(std::string("Try Again: ") + c.Label + ": \"" + c.Typed + "\" is not a printer code")) << c.Field;
        EXPECT_EQ(p->Edit(c.Field)->text(), was) << c.Field;
    }
    nav->ClosePage();
    EXPECT_EQ(Stored("NAME,C,B1,O,INIT"), before);
}

TEST_F(PrinterCodes, LeavingThePagePostsTheRowAndKeepsTheBuzzerOffCode) {
    MakeStore();
    AppendRow(JoinPath(data, "PRNTCODE.DBF"), {{"NAME", "Impact"}, {"I0", "27,7,0"}, {"O", "27,112,1,50,50"}});
    ASSERT_TRUE(StartOnStore());
    Welcome().show();
    TfPrinterCodes* p = OpenPage();
    ASSERT_EQ(p->DBGrid1->rowCount(), 2);
    p->GoToRow(1);
    EXPECT_EQ(p->Edit("NAME")->text(), "Impact");
    EXPECT_EQ(p->Edit("INIT")->text(), "");
    Enter(p, "I1", " 27, 7 ");
    p->Edit("O")->setText("27,112,0,60,60");   // still in its box when the page goes
    Enter(p, "BLANK", "2");
    EXPECT_TRUE(messages.empty());
    nav->OpenPage("Close Setup");
    EXPECT_EQ(Stored(), (std::vector<std::string>{"NAME=ESC/POS|O=27,112,0,25,250|I1=|I0=|INIT=27,64,27,116,16|BLANK=4",
                                                  "NAME=Impact|O=27,112,0,60,60|I1=27, 7|I0=27,7,0|INIT=|BLANK=2"}));
    // Perl's XBase reads the same row.
    EXPECT_EQ(PerlXBase("my %r = $t->get_record_as_hash(1);"
                        "print join('|', map { s/^\\s+|\\s+$//gr } @r{qw(NAME O I0 INIT BLANK)});",
                        JoinPath(data, "PRNTCODE.DBF")),
              "Impact|27,112,0,60,60|27,7,0||2");
}

// The codes typed are written however the page is left: another navigator entry or Close
// Setup, clicked as the manager clicks them (the navigator is disabled while it switches).
// A bad code still in its box is refused there, the others are written.
TEST_F(PrinterCodes, TypedCodesAreWrittenWhenTheNavigatorLeavesThePage) {
    struct TCase {
        const char* Leave;
        const char* Drawer;   // typed into Open Drawer
        const char* Stored;   // the row afterwards
    };
    const TCase cases[] = {
        {"Reports", "27,112,0,60,60", "O=27,112,0,60,60|C=29,86,1|BLANK=6"},
        {"Close Setup", "27,112,0,70,70", "O=27,112,0,70,70|C=29,86,1|BLANK=6"},
        {"Customers", "27,300", "O=27,112,0,25,250|C=29,86,1|BLANK=6"},
    };
    MakeStore();
    ASSERT_TRUE(StartOnStore());
    Welcome().show();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Leave);
        TfPrinterCodes* p = nav ? OpenEntry<TfPrinterCodes>("Prnt Codes") : OpenPage();
        ASSERT_NE(p, nullptr);
        nav->activateWindow();
        ASSERT_TRUE(uitest::WaitFor([&] { return nav->isActiveWindow(); }));
        // Back to the stored codes first.
        p->Edit("O")->setText("27,112,0,25,250");
        p->PostRow();
        messages.clear();
        for (const auto& [field, text] : {std::pair<const char*, const char*>{"C", "29,86,1"}, {"BLANK", "6"}, {"O", c.Drawer}}) {
            QLineEdit* e = p->Edit(field);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, text);
        }
        nav->Button(c.Leave)->click();
        EXPECT_EQ(Stored("O,C,BLANK").front(), c.Stored);
        if (std::string(c.Drawer) == "27,300") {
            EXPECT_EQ(messages, (std::vector<std::string>{
                                    "Try Again: Open Drawer: \"27,300\" is not a printer code. Type decimal numbers from 0 "
                                    "to 255 separated by commas."}));
            EXPECT_EQ(nav->CurrentEntry(), c.Leave);
        } else {
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        }
        if (std::string(c.Leave) == "Close Setup") {
            EXPECT_TRUE(uitest::WaitFor([&] { return !Welcome().fSetup; }));
            nav = nullptr;
        }
    }
}

TEST_F(PrinterCodes, InsertAddsAnEmptyRowAndTouchPromptsWriteTheirAnswers) {
    TfPrinterCodes* p = Open();
    p->NavButton("Insert")->click();
    ASSERT_EQ(p->DBGrid1->rowCount(), 2);
    EXPECT_EQ(p->DBGrid1->currentRow(), 1);
    EXPECT_EQ(p->Edit("NAME")->text(), "");
    EXPECT_EQ(p->Edit("O")->text(), "");
    std::vector<std::string> asked;
    std::string answer;
    Hub().OnKeyBoardText = [&](const std::string&, int len, const std::string& title, bool) {
        asked.push_back(title + "/" + std::to_string(len));
        return answer;
    };
    std::string pad = "2.6";   // part of a line: refused by the box's label, never rounded
    Hub().OnKeyBoardFloat = [&](Currency, bool, const std::string& title) {
        asked.push_back(title);
        return Currency::Parse(pad);
    };
    p->Links.TouchScreen = [] { return false; };
    Click(p->Edit("NAME"));
    EXPECT_TRUE(asked.empty());
    p->Links.TouchScreen = [] { return true; };
    answer = "Slip";
    Click(p->Edit("NAME"));
    answer = "27,300";   // refused like a typed one
    Click(p->Edit("O"));
    answer = "27,112,0,25,250";
    Click(p->Edit("O"));
    const QString blank = p->Edit("BLANK")->text();
    Click(p->Edit("BLANK"));
    EXPECT_TRUE(Said("Try Again: Blank Lines must be a whole number")) << ::testing::PrintToString(messages);
    EXPECT_EQ(p->Edit("BLANK")->text(), blank);
    pad = "3";
    Click(p->Edit("BLANK"));
    EXPECT_EQ(asked, (std::vector<std::string>{"Enter String/20", "Enter String/20", "Enter String/20", "Enter Number",
                                               "Enter Number"}));
    EXPECT_TRUE(Said("Open Drawer: \"27,300\" is not a printer code"));
    EXPECT_EQ(p->Edit("BLANK")->text(), "3");
    p->NavButton("Post")->click();
    EXPECT_EQ(Stored("NAME,O,BLANK").back(), "NAME=Slip|O=27,112,0,25,250|BLANK=3");
    p->NavButton("First")->click();
    EXPECT_EQ(p->Edit("NAME")->text(), "ESC/POS");
}

// Blank lines the field cannot hold (a negative count from the touch prompt, a name too
// long) are told naming the box, the row keeps what it had, and the page stays up.
TEST_F(PrinterCodes, BlankLinesAndNameOutsideTheirFieldsAreRefused) {
    TfPrinterCodes* p = Open();
    const auto before = postest::ReadFile(JoinPath(data, "PRNTCODE.DBF"));
    struct TCase {
        const char* field;
        QString typed;
        const char* said;
    };
    const TCase cases[] = {
        {"BLANK", "-3", "Try Again: Blank Lines cannot be negative"},
        {"NAME", QString::fromUtf8("Epson \u20ac"), "Try Again: Name cannot hold the character '\x80'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.field);
        const QString was = p->Edit(c.field)->text();
        p->Edit(c.field)->setText(c.typed);
        messages.clear();
        p->NavButton("Post")->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(p->Edit(c.field)->text(), c.typed);
        EXPECT_EQ(postest::ReadFile(JoinPath(data, "PRNTCODE.DBF")), before);
        EXPECT_EQ(nav->CurrentPage(), p);
        p->Edit(c.field)->setText(was);
    }
    p->Edit("BLANK")->setText("3");
    p->NavButton("Post")->click();
    EXPECT_EQ(Stored("NAME,BLANK"), std::vector<std::string>{"NAME=ESC/POS|BLANK=3"});
}
