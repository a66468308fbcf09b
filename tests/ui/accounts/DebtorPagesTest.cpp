// The debtors page: the chooser the program's SelectDebtor opens (sort orders, quick
// search, select, leaving with a debtor current), the page docked under the navigator's
// "Customers" / "Debtors", and the roads of the sale and tender screens that reach it;
// its maintenance (adding, editing, deleting, searching), settings and transactions,
// read back by dbfread.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelDebtor.h"
#include "bpl/accounts/ZelDebtorPages.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/SellStore.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/FileNames.h"
#include "common/TextCodec.h"
#include "dbf/DbfAliases.h"
#include "ui/services/AnsiText.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/accounts/Debtors.h"
#include "ui/setup/SetupFixture.h"
#include "ui/shell/UiDriver.h"
#include "DebtorPicker.h"
#include "DropElsewhere.h"
#include "HeldRecord.h"

namespace {

using setuptest::SetupFixture;

// Starts the program over the fixture's store, where the debtor ACME has account 1001, and adds a
// second one. The two names sort in opposite ways, so the order in which Column returns them tells
// which sort is in force.
struct DebtorPages : SetupFixture {
    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        // a second debtor, after ACME by trade name and before it by short name
        DM->AppendRecord(DM->tDebtorsLocal, {"ACCOUNTNUM", "SHRTNAME", "TNAME"},
                         {std::string(12, ' ') + "1002", std::string("AARDVARK"), std::string("Zed Traders")});
        // The tests call these two globals directly, so a null one ends the set-up here. After a
        // fatal failure in SetUp googletest does not run the test body.
        ASSERT_TRUE(SelectDebtor);
        ASSERT_TRUE(Debtors);
    }
    // Reads the first grid column, the short name, from top to bottom. One comparison of the list
    // therefore checks which debtors are shown and also their order.
    QStringList Column(TfDebtors* p) {
        QStringList s;
        for (int r = 0; r < p->Grid->rowCount(); ++r) s << p->Grid->item(r, 0)->text();
        return s;
    }
};

}  // namespace

TEST_F(DebtorPages, ChooserThroughTheProgram) {
    // No debtor is current, so the chooser has nothing to ask about clearing one, and the check
    // for no messages at the end can hold.
    Debtors->SelectAccount("");
    // The actions are handed over before SelectDebtor is called, because that call comes back only
    // once the chooser is closed. They run while it is up.
    uitest::WhenShown(PickerShown, [&](QWidget* w) {
        auto* p = static_cast<TfDebtors*>(w);
        // opened on the trade-name order
        EXPECT_EQ(Column(p), (QStringList{"ACME", "AARDVARK"}));
        p->btnSortShortName->click();
        EXPECT_EQ(Column(p), (QStringList{"AARDVARK", "ACME"}));
        struct TCase {
            const char* typed;
            const char* row;
            bool red;
        };
        // The rows stand as AARDVARK, ACME. "ac" finds ACME in spite of the case. "AB" falls
        // between the two and matches neither, so the box turns red with ACME current. "aa" moves
        // back to AARDVARK, so that "zz", which sorts after both, is seen to land on the last row
        // rather than to stay where it was.
        for (const TCase& c : {TCase{"ac", "ACME", false}, TCase{"AB", "ACME", true}, TCase{"aa", "AARDVARK", false},
                               TCase{"zz", "ACME", true}}) {
            SCOPED_TRACE(c.typed);
            p->leQuickSearch->setText(c.typed);
            EXPECT_EQ(p->Grid->item(p->Grid->currentRow(), 0)->text(), c.row);
            EXPECT_EQ(p->leQuickSearch->styleSheet().contains("red"), c.red);
        }
        // Ends the red state left by "zz" and makes ACME current, both for the picture and for the
        // Select that follows.
        p->leQuickSearch->setText("ACM");
        QApplication::processEvents();
        p->grab().save(QString::fromStdString(postest::GalleryDir() + "/debtors-browse.png"));
        p->CM_Select->click();
    });
    SelectDebtor(true);
    // Account numbers are kept right-aligned in 16 characters: twelve spaces and the four digits.
    // A comparison with the bare "1001" would fail.
    EXPECT_EQ(Debtors->AccountNum, std::string(12, ' ') + "1001");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// Done is pressed with a debtor current, once for each answer. No keeps the account and Yes
// empties it; the question is asked in both cases.
TEST_F(DebtorPages, LeavingWithADebtorCurrentAsks) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        // Selected again on each pass, so a pass does not depend on what the one before left
        // current. The messages are cleared after it, so only the chooser's own question is
        // counted.
        Debtors->SelectAccount(std::string(12, ' ') + "1001");
        messages.clear();
        yesNoAnswer = clear;
        uitest::WhenShown(PickerShown, [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Done->click(); });
        SelectDebtor(false);
        EXPECT_EQ(messages, std::vector<std::string>{"POS: Clear current debtor?"});
        EXPECT_EQ(Debtors->AccountNum, clear ? std::string() : std::string(12, ' ') + "1001");
    }
}

// The docked page differs from the chooser in two ways: it has no closing panel, as the navigator
// closes it, and it opens sorted by short name, while the chooser opens by trade name.
TEST_F(DebtorPages, DockedUnderTheNavigator) {
    OpenSetup();
    nav->OpenPage("Customers");
    auto* page = OpenEntry<TfDebtors>("Debtors");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->ClosePanel->isVisible());
    EXPECT_EQ(Column(page), (QStringList{"AARDVARK", "ACME"}));
    // The first debtor is the current record from the start.
    EXPECT_EQ(page->FieldEdits["SHRTNAME"]->text(), "AARDVARK");
    nav->ClosePage();
}

// The Edit tab is there for the manager who opened Setup, whoever signed on at the sales
// screen (or nobody, straight after start-up); a manager without the right has none.
TEST_F(DebtorPages, TheEditTabFollowsTheManagerWhoOpenedSetup) {
    // The first two cases change who is signed on while the same manager opens Setup, and the tab
    // stays. The third has clerk 1, who holds the rights, signed on while Sam opens Setup, and the
    // tab is gone: the rights of the clerk at the sales screen are not lent to the opener.
    struct TCase {
        const char* SignedOn;   // at the sales screen, "" nobody
        const char* Opener;
        const char* SamsRights;   // Sam's group's option rights
        bool Edit;
    };
    // One character for each right, counted from 1, so the single '1' stands at place 15. The
    // cases keep pointers into these two strings, which must therefore be declared before them and
    // stay unchanged while the loop runs.
    const std::string staff(30, '0'), managerOnly = "000000000000001000000000000000";
    const TCase cases[] = {{"", "1", staff.c_str(), true},
                           {"2", "1", staff.c_str(), true},
                           {"1", "2", managerOnly.c_str(), false}};   // a manager without right 17
    for (const TCase& c : cases) {
        // The rights belong to the group, so they are written to the store again in each pass
        // before anyone signs on or opens Setup.
        selltest::SetGroupOptions(data, 2, c.SamsRights);
        SCOPED_TRACE(std::string(c.SignedOn) + " / " + c.Opener);
        Clerk->SignOn(c.SignedOn);
        OpenSetup(c.Opener);
        nav->Button("Customers")->click();
        // The entry's button is there only after the "Customers" page has been built, so the test
        // waits for it instead of clicking at once.
        ASSERT_TRUE(uitest::WaitFor([&] { return nav->Button("Debtors") != nullptr; }));
        nav->Button("Debtors")->click();
        ASSERT_TRUE(uitest::WaitFor([&] { return nav->CurrentEntry() == "Debtors"; }));
        auto* p = dynamic_cast<TfDebtors*>(nav->CurrentPage());
        ASSERT_NE(p, nullptr);
        // The tab is hidden, not removed: indexOf still finds it, and its visibility is what has
        // to be compared.
        EXPECT_EQ(p->PC->isTabVisible(p->PC->indexOf(p->TS_Edit)), c.Edit);
        // Each pass opens Setup as a different clerk, so it must be fully closed first. The wait
        // ends when fSetup is off, and nav is then set to null so that the fixture keeps no
        // pointer to the closed navigator.
        nav->Button("Close Setup")->click();
        ASSERT_TRUE(uitest::WaitFor([&] { return !Welcome().fSetup; }));
        nav = nullptr;
    }
}

// ------------------------------------------------------------------ maintenance

namespace {

// Writes a date the way Python prints one, so that it can be looked up in what Read returns: 2
// December 2026 gives "2026-12-02". The ten characters and their end mark fit the buffer of 16.
std::string Iso(TDateTime d) {
    const TDateParts p = DecodeDate(d);
    char s[16];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    return s;
}

// The page docked under the navigator, opened by a clerk who is also signed on and trusted
// (the manager holds every right, Sam only the manager's right 15), and readers of what
// it wrote.
struct DebtorMaintenance : DebtorPages {
    // One queue serves the text, number and percent prompts, so the answers must stand in the
    // order in which the prompts come up, whatever their kind.
    std::deque<std::string> typed;        // answers of the on-screen keyboard
    std::vector<std::string> prompts;     // "title/length" of each keyboard prompt
    // The debtors folder as this test found it. TearDown writes it back, and the path test also
    // uses it as a folder that is known to hold the debtors.
    std::string aliasWas;
    // A copy of the page's hooks. Tests replace some of them with lambdas that hold references to
    // their own local variables, so the old ones must be back before another test uses the page.
    TDebtorsLinks linksWas;

    void SetUp() override {
        DebtorPages::SetUp();
        selltest::SetGroupOptions(data, 2, "000000000000001000000000000000");
        aliasWas = TDbfAliases::Instance().Get("DEBTORSPATH");
        linksWas = DebtorsLinks;
        // Notes the prompt before it looks for an answer, so a prompt that gets none is still
        // recorded. An empty queue throws EAbort instead of answering with an empty string,
        // because an empty string is an answer the tests give on purpose, for instance to clear a
        // date.
        Hub().OnKeyBoardText = [this](const std::string&, int Len, const std::string& Title, bool) {
            prompts.push_back(Title + "/" + std::to_string(Len));
            if (typed.empty()) throw EAbort();
            std::string t = typed.front();
            typed.pop_front();
            return t;
        };
        // Number prompts are noted by title alone. Percent prompts get " -" after the title when a
        // negative value is allowed, as in "Enter Percent -".
        Hub().OnKeyBoardFloat = [this](Currency, bool, const std::string& Title) {
            prompts.push_back(Title);
            return Currency::Parse(Next().c_str());
        };
        Hub().OnKeyBoardPercent = [this](Currency, bool Negative, const std::string& Title) {
            prompts.push_back(Title + (Negative ? " -" : ""));
            return Currency::Parse(Next().c_str());
        };
    }
    void TearDown() override {
        // The alias list lives as long as the process: the next test finds its own store.
        TDbfAliases::Instance().Write("DEBTORSPATH", aliasWas);
        DebtorsLinks = linksWas;
        DebtorPages::TearDown();
    }
    // Takes the next answer for the number and percent prompts. The text prompt goes through the
    // same steps on the same queue, so the order is kept across all three.
    std::string Next() {
        if (typed.empty()) throw EAbort();
        std::string t = typed.front();
        typed.pop_front();
        return t;
    }
    void SignOn(const char* Number) {
        Clerk->SignOn(Number);
        Clerk->ClerkTrusted = true;
    }
    // The parameter hides the global Clerk inside this method, so the signing on has to go through
    // SignOn. The same number opens Setup, and that decides whether the Edit tab is shown. The
    // result can be null, so callers assert it before use.
    TfDebtors* Page(const char* Clerk = "1") {
        SignOn(Clerk);
        OpenSetup(Clerk);
        nav->OpenPage("Customers");
        return OpenEntry<TfDebtors>("Debtors");
    }
    // Returns one line for each record that is not deleted, in file order, as "[value]|[value]".
    // The brackets make the leading spaces of an account visible, and an empty field gives "[]".
    // Numbers and logicals appear as Python prints them, such as 2500.0 and True. Fields is split
    // at each comma, so it must hold no spaces.
    std::string Read(const std::string& Fields) {
        return PythonText("for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                          "  print('|'.join('[%s]' % ('' if r[f] is None else r[f]) for f in sys.argv[2].split(',')))\n",
                          {JoinPath(data, "DEBTORS.DBF"), Fields});
    }
    // Runs the script with dbfread and sys already imported and ends each line it printed with a
    // newline. The number of newlines is therefore the number of rows, which the delete test
    // counts on.
    std::string PythonText(const std::string& Script, const std::vector<std::string>& Args) {
        std::string out;
        for (const std::string& l : setuptest::PythonLines("import dbfread,sys\n" + Script, Args)) out += l + "\n";
        return out;
    }
    // The demo debtor's balances, written as another terminal would (a table of its own).
    void SetBalance(const char* Current, const char* Local) {
        // A table object of its own, with no index chosen, so First lands on the first record of
        // the file, account 1001. The program's open tables are not moved, and the page meets the
        // change as one made from outside.
        TDbfTable d;
        d.SetTableName(JoinPath(data, "DEBTORS.DBF"));
        d.Open();
        d.First();
        d.Edit();
        d.FieldByName("CURRENTBAL").SetAsCurrency(Currency::Parse(Current));
        d.FieldByName("DLOCBAL").SetAsCurrency(Currency::Parse(Local));
        d.Post();
        d.Close();
    }
    // The short name in the current grid row. Call it only while a row is current, since without
    // one there is no cell to read.
    QString Shown(TfDebtors* p) { return p->Grid->item(p->Grid->currentRow(), 0)->text(); }
    // The account is stored just as it is given, so the caller pads it to 16 characters, or leaves
    // it unpadded on purpose. The trade name becomes the short name and " Ltd", which the search
    // test relies on when it looks for "jones l".
    void AddDebtor(const std::string& Account, const std::string& Short, const std::string& Phone,
                   const std::string& Balance = "0") {
        DM->AppendRecord(DM->tDebtorsLocal, {"ACCOUNTNUM", "SHRTNAME", "TNAME", "PHONE", "CURRENTBAL"},
                         {Account, Short, Short + " Ltd", Phone, Currency::Parse(Balance.c_str())});
    }
};

}  // namespace

TEST_F(DebtorMaintenance, AddingADebtor) {
    // An account stored in lower case and not right-aligned. Typing "ABC" later must still find it
    // and show this debtor instead of adding a second one.
    AddDebtor(" abc ", "ABC OLD", "");
    struct TCase {
        const char* clerk;
        std::vector<std::string> codes;   // the clerk prompt, then the price level
        std::vector<std::string> typed;   // the account number
        const char* message;
        const char* current;              // the row shown afterwards ("" any)
        const char* added;                // the record added ("" none)
    };
    const std::string today = Iso(TClock::Today());
    // An empty number adds nothing and says nothing, and a number in use goes to its debtor. "
    // new7 " is trimmed, put in upper case and padded with twelve spaces to 16 characters, and it
    // also becomes the short name. Price level 8 is refused, yet the debtor is added with the
    // level left empty.
    const TCase cases[] = {
        {"2", {""}, {}, "Sorry: You are not allowed to add a new customer. Contact your manager", "", ""},
        {"1", {}, {""}, "", "", ""},
        {"1", {}, {"ABC"}, "", "ABC OLD", ""},
        {"1", {"3"}, {" new7 "}, "", "NEW7", "[            NEW7]|[NEW7]|[3]"},
        {"1", {"8"}, {"x9"}, "Sorry: Incorrect value. Price level must be from 1 to 6.", "X9",
         "[              X9]|[X9]|[]"},
        // one no account can hold: said, asked again at what was typed, mended
        {"1", {"2"}, {"Y\xA6" "5", "Y5"}, "Sorry: A/C Number cannot hold the character '\xA6'", "Y5",
         "[              Y5]|[Y5]|[2]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed.empty() ? std::string("refused") : c.typed.front());
        TfDebtors* p = Page(c.clerk);
        ASSERT_NE(p, nullptr);
        // Read in each pass, because the debtors added by earlier cases stay in the table. A new
        // record goes to the end, so the expected result is this text and one more line.
        const std::string before = Read("ACCOUNTNUM,SHRTNAME,PRICELVL");
        messages.clear();
        prompts.clear();
        codes = c.codes;
        typed = {c.typed.begin(), c.typed.end()};
        p->nbInsert->click();
        EXPECT_EQ(messages.empty() ? std::string() : messages.front(), c.message);
        // Every code must have been used. One left over would mean that the clerk or price level
        // prompt did not come up.
        EXPECT_TRUE(codes.empty());
        const std::string after = Read("ACCOUNTNUM,SHRTNAME,PRICELVL");
        if (*c.added) {
            EXPECT_EQ(after, before + c.added + "\n");
            EXPECT_NE(Read("SINCE").find(today), std::string::npos);
        } else {
            EXPECT_EQ(after, before);
        }
        if (!c.typed.empty()) {
            EXPECT_EQ(prompts.front(), "Enter Unique A/C Number/16");
        }
        // Finding an existing debtor and adding a new one end alike: that debtor is current and
        // the Edit tab is open.
        if (*c.current) {
            EXPECT_EQ(Shown(p).toStdString(), c.current);
            EXPECT_EQ(p->PC->currentWidget(), p->TS_Edit);
        }
        nav->ClosePage();
    }
}

TEST_F(DebtorMaintenance, EditPageByTouch) {
    // Written before the page opens. The balance box shows the two parts together: 150.00 and
    // 30.50 give 180.50.
    SetBalance("150.00", "30.50");
    TfDebtors* p = Page();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->PC->isTabVisible(p->PC->indexOf(p->TS_Edit)));
    // Puts AARDVARK in row 0 and ACME after it. The move to row 0 further down is then certain to
    // leave ACME, and leaving it is what saves the edit.
    p->btnSortShortName->click();
    ASSERT_TRUE(p->GoToAccount(std::string(12, ' ') + "1001"));
    p->PC->setCurrentWidget(p->TS_Edit);
    EXPECT_EQ(p->mmoCurBal->toPlainText(), "180.50");
    const std::string before = Read("CONTACT,LIMIT,DISC,PRICELVL,STOPCREDIT,LST_PU_DTE");

    // A date that does not exist is refused and nothing is written.
    typed = {"31/02/2026"};
    QTest::mouseClick(p->FieldEdits["LST_PU_DTE"], Qt::LeftButton);
    // Moving to the next debtor saves first. As the save is refused, the move does not happen
    // either, and ACME is still current.
    p->nbNext->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Last Purchase must be a date (dd/mm/yyyy)"});
    EXPECT_EQ(Read("CONTACT,LIMIT,DISC,PRICELVL,STOPCREDIT,LST_PU_DTE"), before);
    EXPECT_EQ(Shown(p), "ACME");

    messages.clear();
    prompts.clear();
    // The answers in the order of the clicks: an empty date, which clears the field, then the
    // contact, the limit and two discounts. -5.125 has three decimals and would be refused by the
    // save, so the discount is asked for a second time and becomes -5.
    typed = {"", "Jo Bloggs", "2500", "-5.125", "-5"};
    QTest::mouseClick(p->FieldEdits["LST_PU_DTE"], Qt::LeftButton);
    QTest::mouseClick(p->FieldEdits["CONTACT"], Qt::LeftButton);
    QTest::mouseClick(p->FieldEdits["LIMIT"], Qt::LeftButton);
    QTest::mouseClick(p->FieldEdits["DISC"], Qt::LeftButton);
    EXPECT_EQ(p->FieldEdits["DISC"]->text(), "-5.125");   // as typed, for the save to refuse: never rounded
    QTest::mouseClick(p->FieldEdits["DISC"], Qt::LeftButton);
    p->PriceLevel->setCurrentIndex(4);
    // Qt sends activated only when a person picks an entry, not when code sets the index. The test
    // sends it itself, or the page would not learn of the choice.
    emit p->PriceLevel->activated(4);
    p->StopCredit->click();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter String/10", "Enter String/30", "Enter Number", "Enter Percent -",
                                                 "Enter Percent -"}));
    QApplication::processEvents();
    setuptest::SavePicture(p, "debtors-edit.png");
    SetBalance("99.00", "0");   // a charge elsewhere while the page is open stays
    p->Grid->setCurrentCell(0, 0);   // moving to another debtor posts the edit
    EXPECT_EQ(Shown(p), "AARDVARK");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // The balance is the 99.00 written from outside, not the 150.00 the page was opened with:
    // saving the edited fields does not put back an old balance. The cleared date reads back as
    // "[]".
    EXPECT_NE(Read("ACCOUNTNUM,CONTACT,LIMIT,DISC,PRICELVL,STOPCREDIT,LST_PU_DTE,CURRENTBAL")
                  .find("[            1001]|[Jo Bloggs]|[2500.0]|[-5.0]|[4]|[True]|[]|[99.0]"),
              std::string::npos)
        << Read("ACCOUNTNUM,CONTACT,LIMIT,DISC,PRICELVL,STOPCREDIT,LST_PU_DTE,CURRENTBAL");
    nav->ClosePage();
}

// What a field cannot hold, typed into the Edit tab, is told naming the box and its limit
// and writes nothing; the page stays with everything typed, in Setup and in the chooser
// the sales screen opens. Another terminal's charge meanwhile is kept by the later save.
TEST_F(DebtorMaintenance, ValuesTheFieldsCannotHoldAreRefusedAndKeepThePage) {
    const std::string file = JoinPath(data, "DEBTORS.DBF");
    struct TCase {
        const char* field;
        std::string typed;
        const char* said;
    };
    // Each case puts one bad value in one box. The list covers too large, negative, not a number,
    // too many decimals, and characters that the table's text cannot hold.
    const TCase cases[] = {
        {"LIMIT", "999999999999", "Sorry: Limit must be at most 999999999.99"},
        {"LIMIT", "-5", "Sorry: Limit cannot be negative"},
        {"LIMIT", "abc", "Sorry: Limit must be a number"},
        {"DISC", "123456", "Sorry: Discount must be at most 99999.99"},
        {"DISC", "1.255", "Sorry: Discount takes at most 2 decimals"},
        {"CONTACT", "Jo \xA6 Co", "Sorry: Contact cannot hold the character '\xA6'"},
        {"COMMENT", "50 \x80", "Sorry: Notes cannot hold the character '\x80'"},
    };
    TfDebtors* p = Page();
    ASSERT_NE(p, nullptr);
    p->btnSortShortName->click();
    ASSERT_TRUE(p->GoToAccount(std::string(12, ' ') + "1001"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.field);
        p->PC->setCurrentWidget(p->TS_Edit);
        // The whole file is compared, byte for byte, so even a change in its header or in another
        // record would show.
        const std::string before = postest::ReadFile(file);
        // A good value typed beside the bad one in each pass. It must not be written by itself
        // when the save is refused, and it must still be in its box afterwards.
        QLineEdit* phone = p->FieldEdits["PHONE"];
        phone->clear();
        QTest::keyClicks(phone, "555 1234");
        QLineEdit* e = p->FieldEdits[c.field];
        e->clear();
        // The cases hold Windows-1252 bytes, so they are turned into UTF-8 for typing, and the
        // text of the box is turned back before it is compared with the same bytes.
        uitest::TypeText(e, QString::fromStdString(Cp1252ToUtf8(c.typed)));
        messages.clear();
        p->nbNext->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(postest::ReadFile(file), before);
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(Shown(p), "ACME");
        EXPECT_EQ(p->PC->currentWidget(), p->TS_Edit);
        EXPECT_EQ(QToAnsi(e->text()), c.typed);
        EXPECT_EQ(phone->text(), "555 1234");
        // "1" is valid in each of these boxes. With the old fault gone, the next case has a single
        // bad box and a single message. These values stay unsaved until the corrected limit is
        // saved below, since each save before that is refused.
        e->clear();
        QTest::keyClicks(e, "1");
    }
    // Leaving the page through the navigator with a bad box keeps it as well.
    QLineEdit* limit = p->FieldEdits["LIMIT"];
    limit->clear();
    QTest::keyClicks(limit, "999999999999");
    messages.clear();
    yesNoAnswer = false;   // "Leave it without saving them?": No
    QTest::mouseClick(nav->Button("Customers"), Qt::LeftButton);
    // The refusal comes first and the question after it. The answer is No, so the navigator stays
    // on this page.
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Limit must be at most 999999999.99",
                                                  "Unsaved Changes: The changes on this page were not saved.\r\n\r\nLeave it without saving them?"}));
    EXPECT_EQ(nav->CurrentPage(), p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(nav->Status(), "");
    // Another terminal charges the debtor; the corrected limit is saved beside its balance.
    SetBalance("42.00", "0");
    limit->clear();
    // Exactly the limit that the message names, so the largest allowed value is shown to be
    // accepted.
    QTest::keyClicks(limit, "999999999.99");
    messages.clear();
    p->nbNext->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // One save writes the new limit and the phone number that was kept through all the refusals,
    // while the 42.00 charged from outside stays.
    EXPECT_NE(Read("ACCOUNTNUM,PHONE,LIMIT,CURRENTBAL").find("[            1001]|[555 1234]|[999999999.99]|[42.0]"),
              std::string::npos)
        << Read("ACCOUNTNUM,PHONE,LIMIT,CURRENTBAL");
    nav->ClosePage();

    // A new account number the table cannot hold is refused before anything is added.
    const std::string before = postest::ReadFile(file);
    p = Page();
    // Only one answer is given. After the refusal the prompt comes up again, finds the queue empty
    // and aborts, so the add ends with one message and without a new record.
    typed = {"AB\xA6" "C"};
    messages.clear();
    p->nbInsert->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: A/C Number cannot hold the character '\xA6'"});
    EXPECT_EQ(postest::ReadFile(file), before);
    nav->ClosePage();
}

// Another process packs the debtors table, or deletes a debtor, while the page shows it (a
// program that does not wait for this terminal): the record the page holds now holds
// another debtor, is cut off the file, or is deleted. A save or a delete is refused in the
// page's words and writes nothing (the debtor moved into the record keeps its own values);
// a refused save keeps what was typed, and the page is left only when the manager says so.
TEST_F(DebtorMaintenance, ADebtorMovedOrCutOffByAPackElsewhereIsNeverWrittenOver) {
    // A Python script, run as a process of its own. It takes the table, "pack" or "mark", and the
    // number of the record to drop.
    const char* other = accountstest::kDropElsewhere;
    const std::string file = JoinPath(data, "DEBTORS.DBF");
    // The common end of the save and the delete message, so both are held to the same words.
    const std::string gone = "the record was removed at another terminal meanwhile. Nothing was changed.";
    struct TCase {
        bool save;             // the Edit page's save, else the delete button
        const char* shown;     // the debtor on the page
        const char* how;       // "pack": the table packed without this debtor; "mark": it deleted
        const char* target;    // the debtor the other process drops
    };
    // Packing 2001 away while 2002 is shown moves 2002 down by one record and puts 2003 into the
    // record the page still holds. Packing 2003 away leaves the page on a record past the end of
    // the file. "mark" deletes the shown debtor where it stands. Each of the three is tried with a
    // save and with a delete.
    const TCase cases[] = {{true, "2002", "pack", "2001"}, {true, "2003", "pack", "2003"},
                           {true, "2002", "mark", "2002"}, {false, "2002", "pack", "2001"},
                           {false, "2003", "pack", "2003"}, {false, "2002", "mark", "2002"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.save ? "save " : "delete ") + c.shown + " " + c.how + " " + c.target);
        // Added in this order so that their records follow one another. That is what lets the pack
        // move 2003 into the place of 2002.
        for (const char* a : {"2001", "2002", "2003"}) AddDebtor(std::string(12, ' ') + a, std::string("D") + a, "100");
        TfDebtors* p = Page();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->GoToAccount(std::string(12, ' ') + c.shown));
        uint32_t rec = 0;
        {
            // The record number is looked up in each pass, because deletes and packs in earlier
            // passes change where the debtors stand. The block closes this table before the other
            // process works on the file.
            TDbfTable d;
            d.SetTableName(file);
            d.Open();
            for (d.First(); !d.Eof(); d.Next())
                if (d.FieldByName("ACCOUNTNUM").AsString() == std::string(12, ' ') + c.target) rec = d.RecNo();
        }
        ASSERT_GT(rec, 0u);
        QLineEdit* phone = p->FieldEdits["PHONE"];
        if (c.save) {
            p->PC->setCurrentWidget(p->TS_Edit);
            phone->setFocus();
            phone->selectAll();
            QTest::keyClicks(phone, "555 0000");
        }
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", other, file, c.how, std::to_string(rec)});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        // Taken after the other process has finished, so whatever differs from it later was
        // written by the page.
        const std::string left = postest::ReadFile(file);
        const std::string rows = Read("ACCOUNTNUM,SHRTNAME,PHONE");
        messages.clear();
        yesNoAnswer = true;
        if (c.save) {
            // Next is the button that starts the save on this page. The refusal keeps the page
            // where it is, with the phone number still typed in.
            QTest::mouseClick(p->nbNext, Qt::LeftButton, {}, p->nbNext->rect().center());
            EXPECT_EQ(messages, std::vector<std::string>{"Sorry: The debtor could not be saved: " + gone});
        } else {
            QTest::mouseClick(p->nbDelete, Qt::LeftButton, {}, p->nbDelete->rect().center());
            EXPECT_EQ(messages, (std::vector<std::string>{std::string("Confirm: Delete debtor D") + c.shown + "?",
                                                          "Sorry: The debtor could not be deleted: " + gone}));
        }
        // Compared inside EXPECT_TRUE so that a failure prints the rows of the table rather than
        // the raw bytes of two files.
        EXPECT_TRUE(postest::ReadFile(file) == left) << Read("ACCOUNTNUM,SHRTNAME,PHONE");
        EXPECT_EQ(Read("ACCOUNTNUM,SHRTNAME,PHONE"), rows);
        EXPECT_TRUE(p->isVisible());
        if (c.save) {
            EXPECT_EQ(phone->text(), "555 0000");
            EXPECT_EQ(p->PC->currentWidget(), p->TS_Edit);
            // left through the navigator without saving, as the manager agrees
            messages.clear();
            QTest::mouseClick(nav->Button("Customers"), Qt::LeftButton);
            ASSERT_FALSE(messages.empty());
            // Leaving tries to save once more, so the refusal can come before the question; only
            // the last message is compared. yesNoAnswer is still true here, so the page is left
            // and the edit dropped.
            EXPECT_EQ(messages.back(), "Unsaved Changes: The changes on this page were not saved.\r\n\r\nLeave it without saving them?");
            EXPECT_EQ(nav->CurrentPage(), nullptr);
            EXPECT_TRUE(postest::ReadFile(file) == left);
        } else {
            nav->ClosePage();
        }
        // the next case starts from the three again
        TDbfTable d;
        d.SetTableName(file);
        d.Open();
        std::vector<uint32_t> added;   // a delete moves on: found first, deleted after
        // The leading space ties the match to the start of the padded number: " 200" is found in
        // 2001 to 2003 but not in 1001 or 1002.
        for (d.First(); !d.Eof(); d.Next())
            if (d.FieldByName("ACCOUNTNUM").AsString().find(" 200") != std::string::npos) added.push_back(d.RecNo());
        for (uint32_t r : added) {
            d.GoTo(r);
            d.Delete();
        }
        ASSERT_EQ(Read("ACCOUNTNUM").find(" 200"), std::string::npos);
        // The cases share one table, so after a failure the rest would start from rows in an
        // unknown state and report faults of their own.
        if (HasFailure()) break;
    }
}

// The chooser the sales screen opens: a too wide limit is told, and the chooser stays up
// with what was typed when the clerk will not leave without saving; Exit works once the
// value fits.
TEST_F(DebtorMaintenance, TheChooserKeepsAValueItCannotSave) {
    SignOn("1");
    const std::string file = JoinPath(data, "DEBTORS.DBF");
    const std::string before = postest::ReadFile(file);
    // Set to true only inside the lambda, so the test also fails if the chooser never comes up.
    bool stayed = false;
    uitest::WhenShown(PickerShown, [&](QWidget* w) {
        auto* p = static_cast<TfDebtors*>(w);
        p->btnSortShortName->click();
        p->GoToAccount(std::string(12, ' ') + "1001");
        p->PC->setCurrentWidget(p->TS_Edit);
        QLineEdit* limit = p->FieldEdits["LIMIT"];
        limit->clear();
        QTest::keyClicks(limit, "999999999999");
        messages.clear();
        // Done saves before it closes. The save is refused and the question about leaving is
        // answered with No, so the chooser must still be visible after this click.
        p->CM_Done->click();
        stayed = p->isVisible() && limit->text() == "999999999999";
        EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Limit must be at most 999999999.99", "Sorry: Leave without saving?"}));
        EXPECT_EQ(postest::ReadFile(file), before);
        limit->clear();
        // A value that fits, so the second Done saves and closes the chooser. SelectDebtor below
        // returns only then.
        QTest::keyClicks(limit, "250");
        p->CM_Done->click();
    });
    // Set here but used by the lambda above, which runs inside SelectDebtor.
    yesNoAnswer = false;
    // With no debtor current, Done does not ask whether to clear one, and the two expected
    // messages stay the only ones.
    Debtors->SelectAccount("");
    SelectDebtor(false);
    EXPECT_TRUE(stayed);
    EXPECT_NE(Read("ACCOUNTNUM,LIMIT").find("[            1001]|[250.0]"), std::string::npos) << Read("ACCOUNTNUM,LIMIT");
}

TEST_F(DebtorMaintenance, RightsGuardEditingAndDeleting) {
    AddDebtor("            2001", "OWES", "", "12.50");
    AddDebtor("            2002", "SQUARE", "", "0");
    // Owing nothing here but 5.00 not yet sent to the server.
    DM->AppendRecord(DM->tDebtorsLocal, {"ACCOUNTNUM", "SHRTNAME", "CURRENTBAL", "DLOCBAL"},
                     {std::string("            2003"), std::string("PENDING"), Currency(), Currency(5)});
    struct TCase {
        const char* clerk;
        std::vector<std::string> codes;
        bool yes;
        const char* row;
        const char* message;
        bool deleted;
    };
    // Clerk 2 lacks the right and is asked for a code: an empty one is refused, while "1" lets the
    // delete go on to its question. SQUARE is removed in the last case only, because two earlier
    // cases still need it. PENDING shows that DLOCBAL alone is enough to refuse a delete.
    const TCase cases[] = {
        {"2", {""}, true, "SQUARE", "Sorry: You are not allowed to delete a customer. Contact your manager", false},
        {"2", {"1"}, false, "SQUARE", "Confirm: Delete debtor SQUARE?", false},
        {"2", {"1"}, true, "OWES", "Error: Can't delete a debtor that has a current balance", false},
        {"1", {}, true, "PENDING", "Error: Can't delete a debtor that has a current balance", false},
        {"1", {}, true, "SQUARE", "Confirm: Delete debtor SQUARE?", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.clerk) + " " + c.row);
        TfDebtors* p = Page(c.clerk);
        ASSERT_NE(p, nullptr);
        // Editing is the manager's only.
        EXPECT_EQ(p->PC->isTabVisible(p->PC->indexOf(p->TS_Edit)), std::string(c.clerk) == "1");
        const std::string before = Read("SHRTNAME");
        p->leQuickSearch->setText(c.row);
        ASSERT_EQ(Shown(p), c.row);
        messages.clear();
        codes = c.codes;
        yesNoAnswer = c.yes;
        p->nbDelete->click();
        EXPECT_TRUE(codes.empty());
        ASSERT_FALSE(messages.empty());
        // The last message decides. For a debtor with a balance the confirmation comes first and
        // the refusal after the Yes, so the list can hold two.
        EXPECT_EQ(messages.back(), c.message);
        std::string expected = before;
        // Cuts the deleted debtor's whole line out of the earlier text: the name, its two brackets
        // and the newline. For SQUARE that is 6 + 3 = 9 characters.
        if (c.deleted) expected.erase(expected.find(std::string("[") + c.row + "]\n"), std::strlen(c.row) + 3);
        EXPECT_EQ(Read("SHRTNAME"), expected);
        // Read gives one line for each debtor, so the newlines in the expected text are the number
        // of rows the grid must show.
        EXPECT_EQ(p->Grid->rowCount(), int(std::count(expected.begin(), expected.end(), '\n')));
        nav->ClosePage();
    }
}

// A delete refused (the debtor owes, or another terminal holds the row) keeps what was typed
// on the Edit page: it is still there, still unsaved, and saved when the manager moves on.
TEST_F(DebtorMaintenance, ARefusedDeleteKeepsTheEditsOnTheForm) {
    const std::string file = JoinPath(data, "DEBTORS.DBF");
    AddDebtor("            2001", "OWES", "100", "12.50");
    AddDebtor("            2002", "HELD", "100", "0");
    AddDebtor("            2003", "NEXT", "100", "0");
    struct TCase {
        const char* row;
        bool held;   // the row held at another terminal, else it owes
        const char* message;
    };
    // The two refusals come from different places: the first from the balance in the record, the
    // second from a row lock held by another process. Both come after the confirmation, so both
    // messages are expected in each case.
    const TCase cases[] = {
        {"OWES", false, "Error: Can't delete a debtor that has a current balance"},
        {"HELD", true, "Sorry: This debtor is being changed on another terminal. Try again."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.row);
        TfDebtors* p = Page();
        ASSERT_NE(p, nullptr);
        p->leQuickSearch->setText(c.row);
        ASSERT_EQ(Shown(p), c.row);
        p->PC->setCurrentWidget(p->TS_Edit);
        QLineEdit* phone = p->FieldEdits["PHONE"];
        phone->setFocus();
        phone->selectAll();
        QTest::keyClicks(phone, "555 0101");
        const std::string before = postest::ReadFile(file);
        // Held through a pointer so that the lock can be let go in the middle of a pass, before
        // the save that has to succeed. If an assertion ends the test early, the pointer lets it
        // go as well.
        std::unique_ptr<postest::THeldRecord> held;
        if (c.held) {
            uint32_t rec = 0;
            TDbfTable d;
            d.SetTableName(file);
            d.Open();
            // Stops at the first record whose short name begins with the case's name. Comparing
            // only the start keeps trailing blanks in the field from mattering.
            for (d.First(); !d.Eof() && !rec; d.Next())
                if (d.FieldByName("SHRTNAME").AsString().rfind(c.row, 0) == 0) rec = d.RecNo();
            ASSERT_GT(rec, 0u);
            held = std::make_unique<postest::THeldRecord>(file, rec);
        }
        messages.clear();
        yesNoAnswer = true;
        QTest::mouseClick(p->nbDelete, Qt::LeftButton, {}, p->nbDelete->rect().center());
        EXPECT_EQ(messages, (std::vector<std::string>{std::string("Confirm: Delete debtor ") + c.row + "?", c.message}));
        EXPECT_TRUE(postest::ReadFile(file) == before);
        EXPECT_EQ(phone->text(), "555 0101");
        // The row must be free before the next step, or the save would meet the same lock as the
        // delete did. For a debtor that owes there is nothing held and this does nothing.
        held.reset();
        // still a change of this page: moving on saves it
        messages.clear();
        QTest::mouseClick(p->nbNext, Qt::LeftButton, {}, p->nbNext->rect().center());
        EXPECT_TRUE(messages.empty()) << messages.front();
        // The number typed before the refused delete has now reached the debtor's own row: the
        // edit was still pending and was not thrown away with the delete.
        EXPECT_NE(Read("SHRTNAME,PHONE").find(std::string("[") + c.row + "]|[555 0101]"), std::string::npos)
            << Read("SHRTNAME,PHONE");
        nav->ClosePage();
    }
}

// Removes the outbox file before and after each test, both times while the base fixture's store is
// set up. A line left there by one test would make the page refuse a delete in another.
struct DebtorDelete : DebtorMaintenance {
    void SetUp() override {
        DebtorMaintenance::SetUp();
        std::filesystem::remove(DebtorOutboxPath());
    }
    void TearDown() override {
        std::filesystem::remove(DebtorOutboxPath());
        DebtorMaintenance::TearDown();
    }
};

// Remote debtors with the shopper server away. A sale of 5.00 to ONSEND moved from DLOCBAL
// into this terminal's outbox: its record shows no balance, yet the server has not got it.
// LATE shows none when the list is read, then another terminal books 3.00 to it. Deleting
// either is refused; CLEAR goes. Each by a click on the page's delete button.
TEST_F(DebtorDelete, RefusedWhileThisTerminalsOutboxHoldsTheAccount) {
    AddDebtor("            2005", "ONSEND", "", "0");
    AddDebtor("            2006", "LATE", "", "0");
    AddDebtor("            2007", "CLEAR", "", "0");
    // Remote debtors must be on before the sale below, so that the 5.00 goes into the outbox
    // instead of staying in the debtor's row.
    Ini->WriteBoolSetting(202, true);
    Debtors->SelectAccount("            2005");
    Debtors->Sell(Currency(5));
    Debtors->SelectAccount("");
    // Makes sure of the starting point: both balance fields of ONSEND read zero, so a refusal can
    // come only from the outbox, which the next check shows to hold the account.
    ASSERT_NE(Read("SHRTNAME,CURRENTBAL,DLOCBAL").find("[ONSEND]|[0.0]|[0.0]"), std::string::npos)
        << Read("SHRTNAME,CURRENTBAL,DLOCBAL");
    ASSERT_TRUE(DebtorOutboxWaits("            2005"));
    const struct {
        const char* Row;
        bool OtherTerminalBooks;
        bool Deleted;
    } cases[] = {{"ONSEND", false, false}, {"LATE", true, false}, {"CLEAR", false, true}};
    // One page serves all three cases, so its list was read before the booking to LATE. The
    // refusal there shows that the delete looks at the row again and does not rely on what the
    // page had loaded.
    TfDebtors* p = Page("1");
    ASSERT_NE(p, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row);
        p->leQuickSearch->setText(c.Row);
        ASSERT_EQ(Shown(p), c.Row);
        if (c.OtherTerminalBooks) {
            TDbfTable d;
            d.SetTableName(JoinPath(data, "DEBTORS.DBF"));
            d.Open();
            for (d.First(); !d.Eof(); d.Next())
                if (d.FieldByName("SHRTNAME").AsString().rfind(c.Row, 0) == 0) break;
            // Books as another terminal does: the row is locked, changed, posted and unlocked,
            // through a table of its own. The lock is gone before the delete, so the refusal is
            // about the 3.00 and not about a row in use.
            ASSERT_TRUE(d.RLock(d.RecNo()));
            d.Edit();
            d.FieldByName("DLOCBAL").SetAsCurrency(Currency(3));
            d.Post();
            d.RUnlock(d.RecNo());
            d.Close();
        }
        const std::string before = Read("SHRTNAME");
        messages.clear();
        yesNoAnswer = true;
        QTest::mouseClick(p->nbDelete, Qt::LeftButton, {}, p->nbDelete->rect().center());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), c.Deleted ? "Confirm: Delete debtor CLEAR?"
                                             : "Error: Can't delete a debtor that has a current balance");
        // The row must be missing exactly when the case expects a delete, so a refused delete that
        // still removed the debtor would fail as well.
        EXPECT_EQ(Read("SHRTNAME").find(std::string("[") + c.Row + "]") == std::string::npos, c.Deleted) << Read("SHRTNAME");
    }
    EXPECT_TRUE(DebtorOutboxWaits("            2005")) << "the unsent line stays for the server";
    Ini->WriteBoolSetting(202, false);
}

// Debtors kept here. A charge of 5.00 to HERE stopped at this terminal after its intent,
// before its row (its balance is still 0.00), and one of 5.00 to THERE stopped likewise at
// another terminal (its own journal; its claim marks the row): both are on their way to
// the row, and deleting either is refused, as the balance would land on a deleted row.
// FREE goes. Each by a click on the page's delete button; resumed, HERE owes 5.00.
TEST_F(DebtorDelete, RefusedWhileABookingStoppedMidwayWaits) {
    AddDebtor("            2008", "HERE", "", "0");
    AddDebtor("            2009", "THERE", "", "0");
    AddDebtor("            2010", "FREE", "", "0");
    // Called at each stage of a posting. Throwing at "intent" leaves the journal with a booking
    // that was announced and not finished, while the debtor's row has not been changed.
    const auto cut = [](const std::string& Stage) {
        if (Stage == "intent") throw EZelGeneralError("cut");
    };
    Debtors->SelectAccount("            2008");
    PostingStageHook = cut;
    EXPECT_THROW(Debtors->SellLocal(Currency(5)), EZelGeneralError);
    // Taken away at once, since the hook is global and would also stop the Resume at the end of
    // the test.
    PostingStageHook = nullptr;
    Debtors->SelectAccount("");
    // Makes sure the cut came where it should. Without this one unfinished entry the refusal for
    // HERE would prove nothing.
    ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
    // A second process plays the other terminal. What it changes in memory, such as the journal
    // path and the hook, stays its own; only what it writes to the files reaches this one.
    const pid_t pid = fork();
    if (pid == 0) {
        // The exit code tells the parent what happened. 0 means the booking was stopped at its
        // intent, 2 that something else was thrown, and 1 that the row was not found, could not be
        // locked, or the posting ran to its end.
        int rc = 1;
        try {
            // A journal of its own keeps this booking out of the parent's unfinished list. The
            // page can learn of it only by the claim on the row.
            FinaliseLinks.JournalPath = JoinPath(data, "t2.jrnl");
            TDMTable& t = DM->tDebtorsLocal;
            if (!t.Active()) t.Open();
            // The loop has no body: it only moves the table to account 2009, or to the end if
            // there is none, which the next test catches.
            for (t.First(); !t.Eof() && t.FieldByName("ACCOUNTNUM").AsString().find("2009") == std::string::npos; t.Next()) {
            }
            if (!t.Eof() && DM->RLock(t)) {
                TPostStep booking = DebtorBookingStep(t, Currency(5), true, false);
                booking.Claims = true;   // as a charge sale books it
                PostingStageHook = cut;
                try {
                    TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run("77", "Sale", {booking});
                } catch (const EZelGeneralError&) {
                    rc = 0;
                }
            }
        } catch (...) {
            rc = 2;
        }
        // _exit ends the child without running destructors or exit handlers, so it cannot tear
        // down the store that the parent is still using. It does not write out buffered output
        // either, so that is done first.
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    // The parent goes on only when the child has ended, so the claim is on the row before the page
    // is opened. An abnormal end fails the check that follows, as does any code but 0.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other terminal's charge was not stopped";
    // Both rows still show 0.00. A delete that looked only at the balances would let these debtors
    // go.
    ASSERT_NE(Read("SHRTNAME,CURRENTBAL").find("[HERE]|[0.0]"), std::string::npos) << Read("SHRTNAME,CURRENTBAL");
    ASSERT_NE(Read("SHRTNAME,CURRENTBAL").find("[THERE]|[0.0]"), std::string::npos);
    TfDebtors* p = Page("1");
    ASSERT_NE(p, nullptr);
    for (const auto& [row, deleted] : {std::pair{"HERE", false}, std::pair{"THERE", false}, std::pair{"FREE", true}}) {
        SCOPED_TRACE(row);
        p->leQuickSearch->setText(row);
        ASSERT_EQ(Shown(p), row);
        messages.clear();
        yesNoAnswer = true;
        QTest::mouseClick(p->nbDelete, Qt::LeftButton, {}, p->nbDelete->rect().center());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), deleted ? std::string("Confirm: Delete debtor FREE?")
                                           : std::string("Error: Can't delete a debtor that has a current balance"));
        EXPECT_EQ(Read("SHRTNAME").find(std::string("[") + row + "]") == std::string::npos, deleted) << Read("SHRTNAME");
    }
    // Finishes the booking in this terminal's own journal, so HERE goes from 0.00 to 5.00. Had the
    // delete been allowed, the charge would now have no debtor to go to. The booking to THERE is
    // in the other journal and is not part of this step.
    TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume();
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_NE(Read("SHRTNAME,CURRENTBAL").find("[HERE]|[5.0]"), std::string::npos) << Read("SHRTNAME,CURRENTBAL");
}

TEST_F(DebtorMaintenance, SearchFindsWhatHoldsEveryTerm) {
    // The two SMITH names differ in phone number, so a search can be narrowed by a second term. By
    // short name SMITHERS comes before SMITHS, which decides what "smith" alone finds.
    AddDebtor("            3001", "SMITHS", "555 1234");
    AddDebtor("            3002", "SMITHERS", "999 0000");
    AddDebtor("            3003", "JONES", "5551");
    AddDebtor("            3004", "AB\"C", "");
    // Terms left empty do not appear in the filter. The others are put in upper case, tested with
    // $, which means "is contained in", and joined with AND, so one debtor has to meet them all.
    EXPECT_EQ(DebtorSearchFilter("Smith", "", "", "555"), "(\"SMITH\"$UPPER(SHRTNAME))AND(\"555\"$UPPER(PHONE))");
    TfDebtors* p = Page();
    ASSERT_NE(p, nullptr);
    p->btnSortShortName->click();
    p->nbFind->click();
    ASSERT_EQ(p->PC->currentWidget(), p->TS_Search);
    EXPECT_FALSE(p->HalcyonNavigator1->isEnabled());
    struct TCase {
        const char *shortName, *contact, *trade, *phone;
        const char* found;   // "" nobody
    };
    // "jones" with "999" finds nobody, though each term fits some debtor: JONES has phone 5551 and
    // the 999 number belongs to SMITHERS. A quote inside a term is searched for like any other
    // character, and the last two cases, written like pieces of a filter, must be taken as plain
    // text and match nobody.
    const TCase cases[] = {
        {"smith", "", "", "555", "SMITHS"},
        {"smith", "", "", "", "SMITHERS"},
        {"", "", "", "5551", "JONES"},
        {"", "", "jones l", "", "JONES"},
        {"jones", "", "", "999", ""},
        {"b\"c", "", "", "", "AB\"C"},
        {"\")+.T.+(\"", "", "", "", ""},
        {"", "", "", "\"$PHONE.OR.\"\"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.shortName) + "/" + c.trade + "/" + c.phone);
        p->PC->setCurrentWidget(p->TS_Search);
        // A successful search moves to another debtor and to the Edit tab. Tab, order and row are
        // therefore set back in each pass, so that the result cannot come from the case before.
        p->SortBy(1);
        p->Grid->setCurrentCell(0, 0);
        p->CM_Clear->click();
        p->ID_FAcc->setText(c.shortName);
        // The box names do not follow their use: ID_FSurname takes the contact and ID_FFirstName
        // the trade name.
        p->ID_FSurname->setText(c.contact);
        p->ID_FFirstName->setText(c.trade);
        p->ID_FPhone->setText(c.phone);
        // Kept so that a failed search can be shown to leave the current debtor where it was.
        const QString was = Shown(p);
        messages.clear();
        p->CM_Find->click();
        if (*c.found) {
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
            EXPECT_EQ(Shown(p).toStdString(), c.found);
            EXPECT_EQ(p->PC->currentWidget(), p->TS_Edit);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{"Search Failed: Nobody found on current search !"});
            EXPECT_EQ(Shown(p), was);
        }
    }
    p->PC->setCurrentWidget(p->TS_Search);
    p->CM_Clear->click();
    p->ID_FAcc->setText("smith");
    QApplication::processEvents();
    setuptest::SavePicture(p, "debtors-search.png");
    // Fills a second box, so that the Clear below has more than one to empty.
    p->ID_FPhone->setText("555");
    p->CM_Clear->click();
    for (QLineEdit* e : {p->ID_FAcc, p->ID_FSurname, p->ID_FFirstName, p->ID_FPhone}) EXPECT_TRUE(e->text().isEmpty());
    nav->ClosePage();
}

TEST_F(DebtorMaintenance, SettingsAreWrittenAtOnce) {
    Ini->WriteBoolSetting(202, true);   // remote debtors
    SetBalance("150.00", "30.00");
    TfDebtors* p = Page();
    ASSERT_NE(p, nullptr);
    p->PC->setCurrentWidget(p->TS_Settings);
    EXPECT_TRUE(p->chRemoteDebtors->isChecked());
    EXPECT_FALSE(p->lCrystal->isVisible());

    // From here on each control is changed once and nothing is saved by hand; the values are read
    // from the settings tables further down.
    p->ID_DeliveryDocket->button(2)->click();
    p->ID_InvoiceStyle->button(1)->click();
    p->ID_InvoiceStyle_2->button(4)->click();
    p->cbbAllocateInvoices->setCurrentIndex(2);
    // Setting the index from code does not send activated, so the test sends it for the page to
    // write the choice.
    emit p->cbbAllocateInvoices->activated(2);
    p->chAskOrderNo->click();
    p->ID_OptPrtBal->click();
    p->ID_DebtRecType->button(1)->click();
    p->ID_optDebtChqName->setText("Job number");
    p->ID_OptDebtChqRec->setText("Job");
    typed = {"3"};
    QTest::mouseClick(p->ID_InvCount, Qt::LeftButton);
    p->rgMyobExport->button(1)->click();
    p->rgMyobOrder->button(1)->click();
    QString start;
    // Stands in for the file dialog. It notes the file it is told to start from, and it gives a
    // result only if the page passed a title, so a dialog without one fails the later check of the
    // invoice file.
    DebtorsLinks.ChooseFile = [&](QWidget*, const QString& Title, const QString&, const QString& Start) {
        start = Start;
        return Title.isEmpty() ? QString() : QStringLiteral("/reports/Invoice2.rpt");
    };
    p->CM_Search->click();
    EXPECT_EQ(start.toStdString(), JoinPath(Hub().DataPath(), "Invoice1.rpt"));
    p->chRemoteDebtors->click();
    QApplication::processEvents();
    setuptest::SavePicture(p, "debtors-settings.png");
    // The export folder comes from the folder dialog, whole however long it is.
    const std::string exportFolder = dir.path() + "/exports/for-the-accounts/";
    // The dialog's contract: the chosen folder is put into the string passed by reference, and
    // true means it was accepted.
    DebtorsLinks.BrowseFolder = [&](QWidget*, std::string& Folder) {
        Folder = exportFolder;
        return true;
    };
    QTest::mouseClick(p->eMyobPath, Qt::LeftButton);

    // Read while the page is still open. This is what shows that each change was written at once
    // and not when the page was left.
    const auto terminalSettings = setuptest::ReadSettings(TerminalTable());
    const auto storeSettings = setuptest::ReadSettings(StoreTable());
    struct TCase {
        bool terminal;
        const char *key, *value;
    };
    // The first field tells whether the key belongs to this terminal's table or to the store's.
    // Two choices share one value: the delivery docket's 2 and the invoice style's 1 are stored as
    // "21". The check boxes that were on read "0" after their one click.
    for (const TCase& c : {TCase{true, "Crystal:ForInvoices", "21"}, TCase{true, "Print:SecondInvDest", "4"},
                           TCase{true, "Crystal:InvoiceFile", "/reports/Invoice2.rpt"},
                           TCase{false, "Options:AllocateOldestInvoices", "2"}, TCase{false, "Debtors:AskOrderNo", "0"},
                           TCase{false, "Options:PrtBal", "0"}, TCase{false, "Options:Receipt Debtor Type", "1"},
                           TCase{false, "Options:Debt Chg Name", "Job number"}, TCase{false, "Options:Debt Chg Rec", "Job"},
                           TCase{false, "Print:NumRcpt13", "3"}, TCase{false, "Myob:Export", "1"},
                           TCase{false, "Myob:OrderInvoice", "1"}, TCase{false, "Debtors:Remote", "0"},
                           TCase{false, "Myob:Path", exportFolder.c_str()}}) {
        SCOPED_TRACE(c.key);
        const auto& s = c.terminal ? terminalSettings : storeSettings;
        const auto at = s.find(c.key);
        ASSERT_NE(at, s.end());
        EXPECT_EQ(at->second, c.value);
    }
    // Remote off: what this terminal held back is booked into the balance.
    EXPECT_EQ(Read("ACCOUNTNUM,CURRENTBAL,DLOCBAL"), "[            1001]|[180.0]|[0.0]\n[            1002]|[]|[]\n");
    nav->ClosePage();

    // A page opened again shows what was written.
    p = OpenEntry<TfDebtors>("Debtors");
    ASSERT_NE(p, nullptr);
    // The docket and the invoice style come back as 2 and 1, so the shared "21" is taken apart
    // again when the page loads.
    EXPECT_EQ(p->ID_DeliveryDocket->checkedId(), 2);
    EXPECT_EQ(p->ID_InvoiceStyle->checkedId(), 1);
    EXPECT_EQ(p->ID_InvoiceStyle_2->checkedId(), 4);
    EXPECT_EQ(p->cbbAllocateInvoices->currentIndex(), 2);
    EXPECT_EQ(p->ID_InvCount->text(), "3");
    EXPECT_EQ(p->ID_CrystalFile->text(), "/reports/Invoice2.rpt");
    EXPECT_EQ(p->rgMyobExport->checkedId(), 1);
    p->PC->setCurrentWidget(p->tabMyob);
    QApplication::processEvents();
    setuptest::SavePicture(p, "debtors-myob.png");
    nav->ClosePage();
}

TEST_F(DebtorMaintenance, TheDebtorsPathIsWrittenToTheAliasFile) {
    const std::string empty = dir.path() + "/elsewhere/";
    std::filesystem::create_directories(empty);
    std::string offered;
    // Notes the folder the page offers before replacing it, so that the starting folder can be
    // compared with the path shown.
    DebtorsLinks.BrowseFolder = [&](QWidget*, std::string& Folder) {
        offered = Folder;
        Folder = empty;
        return true;
    };
    TfDebtors* p = Page();
    ASSERT_NE(p, nullptr);
    p->PC->setCurrentWidget(p->TS_Settings);
    const QString was = p->eDebtorsPath->text();
    // No comes first and must leave the path as it was. The Yes pass then starts from the same
    // path, which is why the folder offered last is still the old one.
    for (bool proceed : {false, true}) {
        SCOPED_TRACE(proceed);
        messages.clear();
        yesNoAnswer = proceed;
        QTest::mouseClick(p->eDebtorsPath, Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{"Warning: Debtors data not found in this path. Proceed anyway?"});
        // The alias file itself is read, not the list in memory, so a path that was changed only
        // for the running program would not pass.
        const std::string file = postest::ReadFile(TDbfAliases::Instance().FileName());
        EXPECT_EQ(file.find("DEBTORSPATH=" + empty) != std::string::npos, proceed) << file;
        EXPECT_EQ(p->eDebtorsPath->text(), proceed ? AnsiToQ(empty) : was);
    }
    EXPECT_EQ(offered, QToAnsi(was));
    // A folder holding the debtors is taken without asking.
    messages.clear();
    DebtorsLinks.BrowseFolder = [&](QWidget*, std::string& Folder) {
        Folder = aliasWas;
        return true;
    };
    QTest::mouseClick(p->eDebtorsPath, Qt::LeftButton);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_NE(postest::ReadFile(TDbfAliases::Instance().FileName()).find("DEBTORSPATH=" + aliasWas), std::string::npos);
    nav->ClosePage();
}

TEST_F(DebtorMaintenance, WithoutTheDebtorsOnlyTheSettingsAreUsable) {
    const std::string empty = dir.path() + "/nothing/";
    std::filesystem::create_directories(empty);
    // Set before the page is opened, since the page looks for the debtors while it opens and
    // arranges its tabs by the result.
    TDbfAliases::Instance().Set("DEBTORSPATH", empty);
    TfDebtors* p = Page();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Error: POS cant find debtors"});
    // Collects the visible tabs in their order, so the comparison also fails if any other tab is
    // left showing.
    QStringList tabs;
    for (int i = 0; i < p->PC->count(); ++i)
        if (p->PC->isTabVisible(i)) tabs << p->PC->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Settings", "MYOB"}));
    EXPECT_EQ(p->PC->currentWidget(), p->TS_Settings);
    EXPECT_FALSE(p->HalcyonNavigator1->isEnabled());
    nav->ClosePage();
}

namespace {

// Debtor 1001 with two invoices: 500 paid, 501 owing 9.00 from charge sale 601 (two Flat
// White); invoice 502 owing 4.00 has no sale in the journal.
struct DebtorTransactions : DebtorMaintenance {
    void SetUp() override {
        DebtorMaintenance::SetUp();
        // Sends receipts to a printer, so that a reprint leaves as a print job that Printed can
        // find.
        LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        const std::string account = std::string(12, ' ') + "1001";
        struct TInv {
            const char *number, *total, *owing, *order;
            int day;
        };
        // Only 501 gets a TRNUM, 601, which is the link to its sale. 500 owes nothing, so it is
        // left out of the unpaid list; 502 owes but has no sale to reprint or to refund.
        for (const TInv& i : {TInv{"500", "20.00", "0", "", 1}, TInv{"501", "9.00", "9.00", "PO-77", 2},
                              TInv{"502", "4.00", "4.00", "", 3}})
            DM->AppendRecord(DM->tInvHead, {"NUMBER", "CUSTOMER", "INVTOTAL", "OWING", "INVDATE", "TR_TYPE", "ORDERNO", "TRNUM"},
                             {std::string(i.number), account, Currency::Parse(i.total), Currency::Parse(i.owing),
                              EncodeDate(2026, 12, i.day), std::string("INV"), std::string(i.order),
                              std::string(i.number == std::string("501") ? "601" : "")});
        // Another debtor's invoice never shows.
        DM->AppendRecord(DM->tInvHead, {"NUMBER", "CUSTOMER", "INVTOTAL", "OWING", "TR_TYPE"},
                         {std::string("503"), std::string(12, ' ') + "1002", Currency::Parse("7.00"),
                          Currency::Parse("7.00"), std::string("INV")});
        // Two at 4.50 make the 9.00 that the invoice and the sale both carry.
        DM->AppendRecord(DM->tInvLine, {"INVNUM", "QTY", "ITEMCODE", "DESC", "PRICE"},
                         {std::string("501"), Currency(2), std::string("1"), std::string("Flat White"),
                          Currency::Parse("4.50")});
        // The sale's number is right-aligned in nine characters and its ORDERNO holds the invoice
        // number. The sale line below must carry the number padded in the same way to belong to
        // this sale.
        DM->AppendRecord(DM->tPosHead,
                         {"NUMBER", "TR_TYPE", "SALE_ID", "DEBTOR_ACC", "ORDERNO", "INVDATE", "TRN_TIME", "CLERK",
                          "TERMINAL", "STORNUM", "INVTOTAL"},
                         {std::string("      601"), std::string("CHG"), std::string("OTC"), account, std::string("501"),
                          EncodeDate(2026, 12, 2), std::string("10:15:00"), std::string("1"), std::string("001"),
                          std::string("100"), Currency::Parse("9.00")});
        DM->AppendRecord(DM->tPosLine,
                         {"TRSNUM", "CODE", "DESC", "QTY", "PRICE", "LINETOT", "CLERK", "TIME", "LEVEL", "STAX"},
                         {std::string("      601"), std::string("1"), std::string("Flat White"), Currency(2),
                          Currency::Parse("4.50"), Currency::Parse("9.00"), std::string("1"), std::string("1010"), 1, 1});
    }
    std::string Log() { return postest::ReadFile(peer->LogFile()); }
    // What the receipt jobs sent to the peer after the log's first From bytes hold.
    std::string Printed(size_t From) {
        // Each job in the log is the mark followed by a file name that runs to the end of its
        // line, or to the end of the log if the line is not finished yet. The file is looked up in
        // the print folder without regard to case, and a name that is not found adds nothing, so a
        // caller can keep asking until the text is there.
        const std::string log = Log(), mark = "PRINT\xA6PRINT\xA6";
        std::string text;
        for (size_t at = log.find(mark, From); at != std::string::npos; at = log.find(mark, at + 1)) {
            const size_t start = at + mark.size(), end = log.find_first_of("\r\n", start);
            const std::string job = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
            std::string file;
            if (FindFileNoCase(Hub().PrintPath(), job, file)) text += postest::ReadFile(file);
        }
        return text;
    }
    // The invoice numbers, from the second grid column, in the order shown.
    QStringList Numbers(TfDebtors* p) {
        QStringList s;
        for (int r = 0; r < p->InvGrid->rowCount(); ++r) s << p->InvGrid->item(r, 1)->text();
        return s;
    }
};

}  // namespace

TEST_F(DebtorTransactions, ReprintAndRefundFromTheChooser) {
    // The chooser is opened straight from the program and not through Page, so the clerk has to be
    // signed on here.
    SignOn("1");
    Debtors->SelectAccount(std::string(12, ' ') + "1001");
    uitest::WhenShown(PickerShown, [&](QWidget* w) {
        auto* p = static_cast<TfDebtors*>(w);
        p->PC->setCurrentWidget(p->tsOutstanding);
        EXPECT_TRUE(p->HalcyonNavigator1->isEnabled());
        // Unpaid first, the last current with its lines.
        EXPECT_EQ(Numbers(p), (QStringList{"501", "502"}));
        EXPECT_EQ(p->InvGrid->currentRow(), 1);
        // Switches from the unpaid invoices to all of them. 500 is now first, so 501 is found in
        // row 1 and 502 in row 2.
        p->rgSelect->button(0)->click();
        EXPECT_EQ(Numbers(p), (QStringList{"500", "501", "502"}));
        p->InvGrid->setCurrentCell(1, 0);
        ASSERT_EQ(p->LineGrid->rowCount(), 1);
        EXPECT_EQ(p->LineGrid->item(0, 1)->text(), "Flat White");
        EXPECT_EQ(p->InvGrid->item(1, 4)->text(), "$9.00");
        EXPECT_EQ(p->InvGrid->item(1, 5)->text(), "601");
        EXPECT_EQ(p->InvGrid->item(1, 6)->text(), "PO-77");
        QApplication::processEvents();
        setuptest::SavePicture(p, "debtors-transactions.png");

        // The invoice without a sale is said; the reprint of 501 reaches the receipt printer.
        p->InvGrid->setCurrentCell(2, 0);
        p->btnPrintSelected->click();
        p->btnCopy->click();
        EXPECT_EQ(messages, (std::vector<std::string>{"POS: Can't find invoice 502 in POSHEAD",
                                                      "POS: Can't find invoice 502 in POSHEAD"}));
        messages.clear();
        // Earlier jobs stay in the log, so the search for the reprint starts at its present
        // length.
        const size_t before = Log().size();
        p->InvGrid->setCurrentCell(1, 0);
        p->btnPrintSelected->click();
        // The job is handled by the peer and its log is written in its own time, so the test waits
        // for the text rather than looking once.
        EXPECT_TRUE(uitest::WaitFor([&] { return Printed(before).find("Flat White") != std::string::npos; }))
            << Log().substr(before) << ::testing::PrintToString(messages);
        EXPECT_EQ(CurrentSale->ItemCount(), 0);   // nothing of the reprint stays in the sale
        EXPECT_TRUE(p->isVisible());
        p->btnCopy->click();   // closes the chooser
    });
    SelectDebtor(false);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // The charge sale came back negated, for its refund, on the chooser's debtor.
    ASSERT_EQ(CurrentSale->ItemCount(), 1);
    EXPECT_EQ(CurrentSale->Line(1).DESC, "Flat White");
    // The quantity of 2 comes back as -2. Line counts from 1, so this is the only line of the
    // sale.
    EXPECT_EQ(CurrentSale->Line(1).QTY, Currency(-2));
    EXPECT_EQ(Debtors->AccountNum, std::string(12, ' ') + "1001");
}

TEST_F(DebtorTransactions, PrintOutstandingReachesTheOwingReport) {
    std::vector<std::string> asked;
    // Replaces the report with a list of the accounts asked for. Comparing the whole list later
    // shows that the button asks once, and with the padded account number.
    DebtorsLinks.PrintInvoicesOwing = [&](const std::string& Account) { asked.push_back(Account); };
    TfDebtors* p = Page();
    ASSERT_NE(p, nullptr);
    // The docked page opens on the first debtor by short name, AARDVARK, so the test has to move
    // to the one with the two unpaid invoices.
    ASSERT_TRUE(p->GoToAccount(std::string(12, ' ') + "1001"));
    p->PC->setCurrentWidget(p->tsOutstanding);
    EXPECT_EQ(Numbers(p), (QStringList{"501", "502"}));
    p->RzBitBtn1->click();
    EXPECT_EQ(asked, std::vector<std::string>{std::string(12, ' ') + "1001"});
    EXPECT_EQ(Numbers(p), (QStringList{"501", "502"}));
    // Another debtor: its own invoices.
    ASSERT_TRUE(p->GoToAccount(std::string(12, ' ') + "1002"));
    // The list follows the debtor without the tab being opened again: 503 belongs to account 1002
    // and takes the place of 501 and 502.
    EXPECT_EQ(Numbers(p), (QStringList{"503"}));
    nav->ClosePage();
}
