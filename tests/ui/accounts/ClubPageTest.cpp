// The clubs page: docked under the navigator's "Customers" / "Clubs" it opens and closes
// CLUB itself; as the dialog over the shopper browser's open CLUB it leaves it open. New
// codes, the start date and the touch prompts, read back from CLUB.DBF by dbfread.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "DropElsewhere.h"
#include "HeldRecord.h"
#include "ui/accounts/Club.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/setup/SetupFixture.h"
#include "ui/shell/Prompts.h"
#include "ui/shell/UiDriver.h"

namespace {

using namespace setuptest;

template <class W> W* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<W*>(w); p && p->isVisible()) return p;
    return nullptr;
}

struct ClubPage : SetupFixture {
    std::vector<std::string> answers;   // to the text prompt, in order
    std::vector<std::string> prompts;   // "title len" of each text prompt

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        Hub().OnKeyBoardText = [this](const std::string&, int len, const std::string& title, bool) {
            prompts.push_back(title + " " + std::to_string(len));
            if (answers.empty()) return std::string();
            std::string a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        messages.clear();
    }
    TfClub* Open() {
        OpenSetup();
        nav->OpenPage("Customers");
        return OpenEntry<TfClub>("Clubs");
    }
    std::string Table() { return JoinPath(data, "CLUB.DBF"); }
    std::vector<std::string> Rows(const std::string& fields = "CLUB") { return ReadRows(Table(), fields); }
    QStringList Codes(TfClub* p) {
        QStringList s;
        for (int r = 0; r < p->DBGrid1->rowCount(); ++r) s << p->DBGrid1->item(r, 0)->text();
        return s;
    }
    // Answers the date prompt with Day ("dd/mm/yyyy") once it shows.
    void AnswerDate(TDateTime Day) {
        uitest::WhenShown(Shown<TfDateEdit>, [Day](QWidget* w) {
            auto* d = static_cast<TfDateEdit*>(w);
            d->Edit1->setText(QString::fromStdString(FormatDateTime("dd/mm/yyyy", Day)));
            d->btnOK->click();
        });
    }
};

} // namespace

// Another terminal packs the clubs while one is shown: the club that moves into its record
// is not deleted in its place.
TEST_F(ClubPage, AClubMovedByAPackElsewhereIsNotDeletedInPlaceOfTheOneShown) {
    TfClub* p = Open();
    ASSERT_NE(p, nullptr);
    answers = {"GOLD"};
    p->NavButton("Insert")->click();
    p->NavButton("Post")->click();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"CLUB=VIP", "CLUB=GOLD"}));
    ASSERT_EQ(Codes(p), (QStringList{"GOLD", "VIP"}));
    p->DBGrid1->setCurrentCell(1, 0);   // VIP, the first record
    auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, Table(), "pack", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    yesNoAnswer = true;
    messages.clear();
    p->NavButton("Delete")->click();
    EXPECT_EQ(Rows(), std::vector<std::string>{"CLUB=GOLD"}) << "GOLD moved into VIP's record";
    bool told = false;
    for (const std::string& m : messages) told = told || m.find("removed at another terminal") != std::string::npos;
    EXPECT_TRUE(told) << ::testing::PrintToString(messages);
    nav->ClosePage();
}

// The mkstore club VIP has a member: deleting it asks, naming how many. A new code is
// trimmed and upper-cased; one in use, in any case, is refused without a word.
TEST_F(ClubPage, NewCodesAreUpperCaseAndUnique) {
    TfClub* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Codes(p), QStringList{"VIP"});
    EXPECT_FALSE(p->btnDone->isVisible());
    for (bool agree : {false, true}) {
        yesNoAnswer = agree;
        messages.clear();
        p->NavButton("Delete")->click();
        EXPECT_EQ(messages, std::vector<std::string>{"Are you sure?: The club VIP is used by 1 member. Delete it?"});
        EXPECT_EQ(Codes(p).size(), agree ? 0 : 1);
    }
    messages.clear();
    struct TCase {
        const char* typed;
        std::vector<std::string> stored;   // CLUB.DBF's live codes afterwards
    };
    const TCase cases[] = {
        {" vip ", {"CLUB=VIP"}},
        {"Vip", {"CLUB=VIP"}},
        {"", {"CLUB=VIP"}},
        {"GOLDMEMBER", {"CLUB=VIP", "CLUB=GOLDMEMBER"}},   // ten characters, whole
        {"goldmember", {"CLUB=VIP", "CLUB=GOLDMEMBER"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        answers = {c.typed};
        p->NavButton("Insert")->click();
        EXPECT_EQ(prompts, std::vector<std::string>{"Enter Unique Club Code 10"});
        p->NavButton("Post")->click();
        EXPECT_EQ(Rows(), c.stored);
    }
    EXPECT_EQ(Codes(p), (QStringList{"GOLDMEMBER", "VIP"}));
    // A code changed on the Edit tab keeps the same rules.
    p->DBGrid1->setCurrentCell(0, 0);
    QLineEdit* code = p->FieldEdit("CLUB");
    for (const char* typed : {"vip", ""}) {
        code->setText(typed);
        emit code->editingFinished();
        EXPECT_EQ(code->text(), "GOLDMEMBER") << typed;
    }
    code->setText(" gold ");
    emit code->editingFinished();
    p->NavButton("Post")->click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"CLUB=VIP", "CLUB=GOLD"}));
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // a code the field cannot hold is said by its box and asked again at what was typed
    prompts.clear();
    answers = {"GO\xA6LD", "SILVER"};
    p->NavButton("Insert")->click();
    p->NavButton("Post")->click();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Unique Club Code 10", "Enter Unique Club Code 10"}));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Code cannot hold the character '\xA6'"});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"CLUB=VIP", "CLUB=GOLD", "CLUB=SILVER"}));
    nav->ClosePage();
    EXPECT_FALSE(DM->tClub.Active());
}

TEST_F(ClubPage, StartDateIsNeverBeforeToday) {
    TfClub* p = Open();
    ASSERT_NE(p, nullptr);
    const TDateTime today = TClock::Today();
    DM->tClub.First();
    const TDateTime was = DM->tClub.FieldByName("STARTDATE").AsDateTime();
    struct TCase {
        double offset;
        std::vector<std::string> said;
    };
    for (const TCase& c : {TCase{-1, {"Sorry: This date cannot be earlier than today"}}, TCase{0, {}}, TCase{30, {}}}) {
        SCOPED_TRACE(c.offset);
        messages.clear();
        const TDateTime day(today.Value + c.offset);
        // a refusal leaves the date it had
        AnswerDate(day);
        p->StartDateClick();
        EXPECT_EQ(messages, c.said);
        p->NavButton("Post")->click();
        const TDateTime want = c.said.empty() ? day : was;
        EXPECT_EQ(Rows("STARTDATE"), std::vector<std::string>{"STARTDATE=" + FormatDateTime("yyyy-mm-dd", want)});
        EXPECT_EQ(p->FieldEdit("STARTDATE")->text().toStdString(), FormatDateTime("dd/mm/yyyy", want));
    }
    nav->ClosePage();
}

// On a touch screen the text and number fields take the prompts; the price level spin,
// the offer list (from offers.dbf) and the check box write the row as well.
TEST_F(ClubPage, FieldsReachTheRow) {
    AppendRow(JoinPath(data, "offers.dbf"), {{"OFFERNAME", "Two for one"}, {"OFFERID", "A1"}});
    AppendRow(JoinPath(data, "offers.dbf"), {{"OFFERNAME", "Half price"}, {"OFFERID", "B2"}});
    TfClub* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(p->cbOffer->count(), 3);
    EXPECT_EQ(p->cbOffer->itemText(0), "");
    EXPECT_EQ(p->cbOffer->itemText(2), "Half price");
    std::vector<std::string> numbers;
    Hub().OnKeyBoardFloat = [&](Currency Value, bool Negative, const std::string& Title) {
        numbers.push_back(Title + " " + Value.ToString(2) + (Negative ? " negative" : ""));
        return Currency::Parse("7.5");
    };
    Store->SetTouchScreen(true);
    answers = {"Gold Coast Club"};
    QTest::mouseClick(p->FieldEdit("CLUBDESC"), Qt::LeftButton);
    QTest::mouseClick(p->FieldEdit("DISC"), Qt::LeftButton);
    Store->SetTouchScreen(false);
    EXPECT_EQ(prompts, std::vector<std::string>{"Enter String 30"});
    EXPECT_EQ(numbers, std::vector<std::string>{"Enter Number 0.00"});
    p->ID_PriceLevel->setValue(4);
    p->cbOffer->setCurrentIndex(2);
    emit p->cbOffer->activated(2);
    p->cbDispName->click();   // DISPNAME was on
    QLineEdit* fee = p->FieldEdit("MEMCOST");
    fee->setText("25");
    emit fee->editingFinished();
    p->NavButton("Post")->click();
    EXPECT_EQ(Rows("CLUB,CLUBDESC,DISC,PRICELEVEL,OFFER,DISPNAME,MEMCOST"),
              std::vector<std::string>{"CLUB=VIP|CLUBDESC=Gold Coast Club|DISC=7.5|PRICELEVEL=4|OFFER=B2|DISPNAME=|MEMCOST=25.0"});
    // the spin follows the row
    p->NavButton("First")->click();
    EXPECT_EQ(p->ID_PriceLevel->value(), 4);
    EXPECT_EQ(p->cbOffer->currentText(), "Half price");
    p->Tabs->setCurrentWidget(p->tsEdit);
    SavePicture(nav, "clubs-page.png");
    EXPECT_EQ(CutTexts(p), std::vector<std::string>{});
    // docked whole in the navigator's panel, with no scrolling
    EXPECT_LE(p->width(), nav->pParent->width()) << p->minimumSizeHint().width();
    nav->ClosePage();
}

// The shopper browser's dialog: over its open CLUB, on the Edit tab, with "&Done"; CLUB is
// still open for the browser afterwards.
TEST_F(ClubPage, AsADialogClubStaysOpen) {
    DM->tClub.Open();
    DM->tClub.First();
    bool sawDone = false;
    uitest::WhenShown(Shown<TfClub>, [&](QWidget* w) {
        auto* p = static_cast<TfClub*>(w);
        sawDone = p->btnDone->isVisible();
        EXPECT_EQ(p->Tabs->currentWidget(), p->tsEdit);
        EXPECT_EQ(p->FieldEdit("CLUB")->text(), "VIP");
        QLineEdit* name = p->FieldEdit("CLUBDESC");
        name->setText("Very Important People");
        emit name->editingFinished();
        SavePicture(p, "clubs-dialog.png");
        p->btnDone->click();
    });
    EXPECT_TRUE(TfClub::Execute(&Welcome()));
    EXPECT_TRUE(sawDone);
    EXPECT_TRUE(DM->tClub.Active());
    EXPECT_EQ(Rows("CLUB,CLUBDESC"), std::vector<std::string>{"CLUB=VIP|CLUBDESC=Very Important People"});
    // closed without Done: not OK, still open
    uitest::WhenShown(Shown<TfClub>, [](QWidget* w) { w->close(); });
    EXPECT_FALSE(TfClub::Execute(&Welcome()));
    EXPECT_TRUE(DM->tClub.Active());
    DM->tClub.Close();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// A discount too wide for DISC N(8,2), typed or entered on the touch prompt, is told naming
// the box and its limit; the new row keeps its code and what else was typed, and nothing
// reaches CLUB.DBF until the value fits.
TEST_F(ClubPage, AValueTooWideKeepsTheNewRow) {
    TfClub* p = Open();
    ASSERT_NE(p, nullptr);
    const std::string before = postest::ReadFile(Table());
    answers = {"gold", "Gold Members"};
    p->NavButton("Insert")->click();
    ASSERT_EQ(DM->tClub.State(), TDataSetState::Insert);
    Store->SetTouchScreen(true);
    QTest::mouseClick(p->FieldEdit("CLUBDESC"), Qt::LeftButton);
    Hub().OnKeyBoardFloat = [](Currency, bool, const std::string&) { return Currency::Parse("123456"); };
    messages.clear();
    QTest::mouseClick(p->FieldEdit("DISC"), Qt::LeftButton);
    Store->SetTouchScreen(false);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Discount must be at most 99999.99"});
    EXPECT_EQ(DM->tClub.State(), TDataSetState::Insert);
    EXPECT_EQ(p->FieldEdit("CLUB")->text(), "GOLD");
    EXPECT_EQ(p->FieldEdit("CLUBDESC")->text(), "Gold Members");
    EXPECT_EQ(p->FieldEdit("DISC")->text(), "123456");

    // Typed: Post and leaving the page refuse it the same way.
    QLineEdit* fee = p->FieldEdit("MEMCOST");
    fee->setFocus();
    uitest::TypeText(fee, "123456789");
    messages.clear();
    p->NavButton("Post")->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Discount must be at most 99999.99"});
    EXPECT_EQ(postest::ReadFile(Table()), before);
    messages.clear();
    yesNoAnswer = false;   // "Leave it without saving them?": No
    QTest::mouseClick(nav->Button("Customers"), Qt::LeftButton);
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Discount must be at most 99999.99",
                                                  "Unsaved Changes: The changes on this page were not saved.\r\n\r\nLeave it without saving them?"}));
    EXPECT_EQ(nav->CurrentPage(), p);
    EXPECT_EQ(postest::ReadFile(Table()), before);

    // Another terminal adds a club meanwhile; the corrected row is added beside it.
    AppendRow(Table(), {{"CLUB", "OTHER"}, {"CLUBDESC", "From terminal 2"}});
    p->FieldEdit("DISC")->setText("12.5");
    messages.clear();
    p->NavButton("Post")->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Membership Fee must be at most 9999999.99"});
    p->FieldEdit("MEMCOST")->setText("15");
    messages.clear();
    p->NavButton("Post")->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Rows("CLUB,CLUBDESC,DISC,MEMCOST"),
              (std::vector<std::string>{"CLUB=VIP|CLUBDESC=Very Important|DISC=|MEMCOST=",
                                        "CLUB=OTHER|CLUBDESC=From terminal 2|DISC=|MEMCOST=",
                                        "CLUB=GOLD|CLUBDESC=Gold Members|DISC=12.5|MEMCOST=15.0"}));
    nav->ClosePage();
}

// A box left while another terminal's process holds its row: the person reads the page's
// words (no path, no engine text), the engine's text goes to the log, CLUB.DBF is untouched
// and the box keeps what was typed; once the row is let go, leaving the box again writes it.
TEST_F(ClubPage, ARowHeldAtAnotherTerminalIsToldInThePagesWordsAndTheBoxKeepsItsText) {
    TfClub* p = Open();
    ASSERT_NE(p, nullptr);
    p->Tabs->setCurrentWidget(p->tsEdit);
    const std::string before = postest::ReadFile(Table());
    const std::string log = TDM::StatusFileName();
    const size_t logged = postest::ReadFile(log).size();
    postest::THeldRecord held(Table(), 1);
    QLineEdit* desc = p->FieldEdit("CLUBDESC");
    desc->setFocus();
    QTest::keyClick(desc, Qt::Key_A, Qt::ControlModifier);
    uitest::TypeText(desc, "Gold Coast Club");
    messages.clear();
    QTest::keyClick(desc, Qt::Key_Return);
    ASSERT_EQ(messages, std::vector<std::string>{
                            "POS: The club could not be saved: a record is in use at another terminal. Try again in a moment."});
    EXPECT_EQ(desc->text(), "Gold Coast Club");
    EXPECT_EQ(postest::ReadFile(Table()), before);
    const std::string added = postest::ReadFile(log).substr(logged);
    EXPECT_NE(added.find("The club could not be saved: "), std::string::npos) << added;
    EXPECT_NE(added.find("record 1 is locked by another user"), std::string::npos) << added;
    EXPECT_NE(added.find(data), std::string::npos) << added;   // the store's path: in the log only
    // as the program shows it
    TMyMsgBox* box = GetMsgBox();
    uitest::WhenShown(box, [box] {
        SavePicture(box, "failure-held-row.png");
        box->CM_Yes->Click();
    });
    box->ShowOk(QString::fromStdString(messages[0].substr(5)), "POS");

    held.Release();
    messages.clear();
    QTest::keyClick(desc, Qt::Key_Return);
    p->NavButton("Post")->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Rows("CLUB,CLUBDESC"), std::vector<std::string>{"CLUB=VIP|CLUBDESC=Gold Coast Club"});
    nav->ClosePage();
}
