// The frequent-shopper browser on a started terminal, reached through the program's
// wiring: the sales screen's picker (Advanced and scan pages, expiry, the birthday
// greeting), new, deleted and renumbered members, the search tabs, touch-screen entry,
// the page docked under the navigator, a subscription worked by hand (refused a number,
// cut short and completed) and the History tab; tables read back by dbfread.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <deque>
#include <filesystem>
#include <map>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/sale/SellStore.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/sale/ZelSell.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfLocks.h"
#include "HeldRecord.h"
#include "KillAtStage.h"
#include "DropElsewhere.h"
#include "ui/accounts/FreqShop.h"
#include "ui/sale/Main.h"
#include "ui/setup/SetupFixture.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/Prompts.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"

namespace {

using setuptest::ReadRows;
using setuptest::SavePicture;
using setuptest::SetupFixture;

QWidget* ShopperPickerShown() { return fFreqShop && fFreqShop->isVisible() ? fFreqShop : nullptr; }

struct ShopperLocal : SetupFixture {
    std::deque<std::string> texts;   // answers to the text prompt ("!" cancels)
    std::vector<std::string> prompts;
    decltype(TPosGlobals::OnKeyBoardText) programText;   // the program's own text prompt

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        ASSERT_NE(fFreqShop, nullptr);
        ASSERT_TRUE(fMain && fMain->Seams.SelectShopper);
        programText = Hub().OnKeyBoardText;
        Hub().OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            prompts.push_back(title);
            if (texts.empty()) return in;
            std::string a = texts.front();
            texts.pop_front();
            if (a == "!") throw EAbort();
            return a;
        };
        Rights({25, 26, 27, 30});
    }
    // The staff clerk (group 2) signed on with these option rights.
    void Rights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        selltest::SetGroupOptions(data, 2, options);
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
    }
    void Member(const std::string& account, const std::string& surname, const std::string& first,
                std::vector<std::string> names = {}, std::vector<TFieldValue> values = {}) {
        DM->NewAccountNum = account;
        names.insert(names.end(), {"SURNAME", "FIRSTNAME", "CLUB"});
        values.insert(values.end(), {surname, first, std::string("VIP")});
        DM->AppendRecord(DM->tTracker, names, values);
    }
    std::string Path(const char* file) { return JoinPath(data, file); }
    std::vector<std::string> Members() { return ReadRows(Path("TRACKER.DBF"), "ACCOUNTNUM,SURNAME"); }
    // The page docked under the navigator, on its Edit tab.
    TfFreqShop* EditTab() {
        OpenSetup();
        QTest::mouseClick(nav->Button("Customers"), Qt::LeftButton);   // as a manager opens it
        auto* page = OpenEntry<TfFreqShop>("Frequent Shoppers");
        if (!page) return nullptr;
        page->PageKey(2);
        EXPECT_EQ(page->PC->currentIndex(), TfFreqShop::tsEdit);
        return page;
    }
    // Runs the sales screen's picker; Step runs on the shown picker.
    bool Pick(std::function<void(TfFreqShop&)> Step) {
        uitest::WhenShown(ShopperPickerShown, [Step](QWidget* w) { Step(*static_cast<TfFreqShop*>(w)); });
        return fMain->Seams.SelectShopper();
    }
    bool Said(const std::string& s) const {
        for (const auto& m : messages)
            if (m.find(s) != std::string::npos) return true;
        return false;
    }
};

QStringList Column(QTableWidget* g, int col) {
    QStringList s;
    for (int r = 0; r < g->rowCount(); ++r) s << g->item(r, col)->text();
    return s;
}

// Chosen on the Advanced page by the quick search, and cancelled: the greeting shows for
// the row under the cursor either way.
TEST_F(ShopperLocal, ThePickerOfTheSalesScreen) {
    Member("2001", "Smith", "Ann", {"BIRTHDAY"}, {EncodeDate(1990, DecodeDate(TClock::Now()).Month, DecodeDate(TClock::Now()).Day)});
    Member("2002", "Brown", "Bo");
    const struct {
        const char* typed;
        bool select;
        const char* shopper;
        std::vector<std::string> said;
    } cases[] = {
        {"SMI", true, "2001", {"Shopper Information: It is Ann Smith's Birthday today!"}},
        {"BRO", true, "2002", {}},
        {"SMI", false, "", {"Shopper Information: It is Ann Smith's Birthday today!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        EXPECT_TRUE(Pick([&](TfFreqShop& f) {
            EXPECT_EQ(f.Book->currentWidget(), f.Advanced);
            EXPECT_EQ(Column(f.Grid, 0), (QStringList{"1001", "2001", "2002"}));
            f.SortButtons[2]->click();
            EXPECT_EQ(Column(f.Grid, 2), (QStringList{"Brown", "Lee", "Smith"}));
            f.leQuickSearch->setText(c.typed);
            EXPECT_FALSE(f.leQuickSearch->styleSheet().contains("red"));
            if (std::string(c.typed) == "SMI") {
                f.resize(1000, 700);
                SavePicture(&f, "freqshop-advanced.png");
            }
            (c.select ? f.CM_Select : f.CM_Done)->click();
        }));
        EXPECT_EQ(Shopper->AccountNum, c.shopper);
        EXPECT_EQ(messages, c.said);
    }
    // A blank quick search after a failed one turns white again; an unknown text goes red.
    Pick([](TfFreqShop& f) {
        f.leQuickSearch->setText("ZZ");
        EXPECT_TRUE(f.leQuickSearch->styleSheet().contains("red"));
        f.leQuickSearch->setText("");
        EXPECT_FALSE(f.leQuickSearch->styleSheet().contains("red"));
        f.CM_Done->click();
    });
}

// The scan page with the card cut from position 2 for 5 characters; an unknown card says
// so and stays; an expired card is not taken.
TEST_F(ShopperLocal, TheScanPage) {
    Member("01234", "Card", "Cut");
    Member("01299", "Old", "Card", {"EXP_DATE"}, {TDateTime(DateOf(TClock::Now()).Value - 1)});
    Store->SetQuickFS(true);
    Store->SetFSExpiry(true);
    Config().UI.LastFsSearchField = 1;
    Ini->FSStart.SetValue(2);
    Ini->FSLength.SetValue(5);
    EXPECT_TRUE(Pick([&](TfFreqShop& f) {
        EXPECT_EQ(f.Book->currentWidget(), f.Basic);
        EXPECT_EQ(f.lQuickSearchOn->text(), "Quick search on Account code");
        f.eScanAccount->setText("0099999999");
        f.btnScanSelect->click();
        EXPECT_TRUE(f.lNotFound->isVisible());
        EXPECT_EQ(f.eScanAccount->text(), "");
        f.eScanAccount->setText("0012995555");
        f.btnScanSelect->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(Shopper->AccountNum, "");
        f.eScanAccount->setText("0012345678");
        SavePicture(&f, "freqshop-basic.png");
        emit f.eScanAccount->returnPressed();
    }));
    EXPECT_EQ(Shopper->AccountNum, "01234");
    EXPECT_EQ(messages, std::vector<std::string>{"Please Note: Frequent Shopper Card Expired"});
}

TEST_F(ShopperLocal, NewMembers) {
    auto insert = [&] {
        Pick([](TfFreqShop& f) {
            f.btnInsert->click();
            f.CM_Done->click();
        });
    };
    // numbered from AutoGenStart past those in use, without a prompt
    Ini->WriteBoolSetting(80, true);
    Ini->WriteIntSetting(83, 1);
    Member("1", "One", "A");
    Member("2", "Two", "B");
    Member("4", "Four", "C");
    insert();
    EXPECT_TRUE(prompts.empty());
    auto rows = ReadRows(Path("TRACKER.DBF"), "ACCOUNTNUM,SINCE");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.back(), "ACCOUNTNUM=3|SINCE=" + FormatDateTime("yyyy-mm-dd", TClock::Now()));
    // asked: blank or cancelled adds nothing, a number in use is refused, a new one is taken
    Ini->WriteBoolSetting(80, false);
    const struct {
        const char* typed;
        const char* said;
        size_t members;
    } cases[] = {{"  ", "", 5}, {"!", "", 5}, {" 3 ", "POS: Duplicate Account Number", 5}, {" m77 ", "", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        prompts.clear();
        texts = {c.typed};
        insert();
        EXPECT_EQ(prompts, std::vector<std::string>{"Enter Unique A/C Number"});
        EXPECT_EQ(messages, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        EXPECT_EQ(Members().size(), c.members);
    }
    EXPECT_EQ(Members().back(), "ACCOUNTNUM=M77|SURNAME=");
    // one the field and the server's requests cannot carry: said, and asked again at it
    messages.clear();
    prompts.clear();
    texts = {"m\xA6" "8", "m8"};
    insert();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Unique A/C Number", "Enter Unique A/C Number"}));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: A/C Number cannot hold the character '\xA6'"});
    EXPECT_EQ(Members().back(), "ACCOUNTNUM=M8|SURNAME=");
    // without right 25 nothing is asked or added
    Rights({26});
    prompts.clear();
    codes = {};
    insert();
    EXPECT_EQ(Members().size(), 7u);
}

// Numbered automatically from 1 with members 1, 2 and 4, member 2 deleted on the picker: the
// next new member is 3, not 2 (the store's sales and history still name card 2), then 5.
TEST_F(ShopperLocal, ADeletedMembersNumberIsNotGivenAgain) {
    Ini->WriteBoolSetting(80, true);
    Ini->WriteIntSetting(83, 1);
    Member("1", "One", "A");
    Member("2", "Two", "B");
    Member("4", "Four", "C");
    Pick([](TfFreqShop& f) {
        f.leQuickSearch->setText("2");
        EXPECT_EQ(f.CurrentAccount(), "2");
        f.btnDelete->click();
        f.CM_Done->click();
    });
    EXPECT_EQ(messages, std::vector<std::string>{"Confirm: Delete record?"});
    for (int i = 0; i < 2; ++i)
        Pick([](TfFreqShop& f) {
            f.btnInsert->click();
            f.CM_Done->click();
        });
    const auto rows = Members();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
              (std::vector<std::string>{"ACCOUNTNUM=1|SURNAME=One", "ACCOUNTNUM=4|SURNAME=Four", "ACCOUNTNUM=3|SURNAME=",
                                        "ACCOUNTNUM=5|SURNAME="}));
}

// A member owing on a layby stays; one whose laybys are paid goes; "100" goes while "1001"
// owes.
TEST_F(ShopperLocal, DeletingAMemberWithLaybys) {
    Member("100", "Hundred", "A");
    DM->AppendRecord(DM->tLaybyHead, {"CUSTOMER", "NUMBER", "INVTOTAL", "OWING"},
                     {std::string("1001"), std::string("     L1"), Currency::Parse("50"), Currency::Parse("20")});
    DM->AppendRecord(DM->tLaybyHead, {"CUSTOMER", "NUMBER", "INVTOTAL", "OWING"},
                     {std::string("100"), std::string("     L2"), Currency::Parse("50"), Currency()});
    auto remove = [&](const char* account) {
        Pick([account](TfFreqShop& f) {
            f.leQuickSearch->setText(account);
            EXPECT_EQ(f.CurrentAccount(), account);
            f.btnDelete->click();
            f.CM_Done->click();
        });
    };
    remove("1001");
    EXPECT_EQ(messages, std::vector<std::string>{"Outstanding Laybys: This customer still has outstanding Laybys. As a "
                                                 "result, they may not be deleted from the system."});
    // without right 26 (and no code typed) nothing is asked or deleted
    Rights({25});
    messages.clear();
    remove("100");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Members().size(), 2u);
    Rights({26});
    messages.clear();
    remove("100");
    EXPECT_EQ(messages, std::vector<std::string>{"Confirm: Delete record?"});
    EXPECT_EQ(setuptest::PythonLines("import dbfread,sys\n"
                                     "for r in dbfread.DBF(sys.argv[1]).deleted: print(r['ACCOUNTNUM'].strip())\n",
                                     {Path("TRACKER.DBF")}),
              std::vector<std::string>{"100"});
}

TEST_F(ShopperLocal, TheSearchTabs) {
    Member("0012", "Smith", "Ann", {"ADDR1"}, {std::string("1 Low St")});
    Member("00123", "Goldsmith", "Bob");
    Member("77", "Jones", "Cy");
    const struct {
        const char *account, *surname;
        int tab;
        const char* current;
        std::vector<std::string> said;
    } cases[] = {
        {"", "smi", TfFreqShop::tsFilter, "0012", {}},
        {"0012", "", TfFreqShop::tsEdit, "0012", {}},
        {"", "\") .OR. (\"", TfFreqShop::tsSearch, nullptr, {"Search Failed: Nobody found on current search !"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.surname);
        messages.clear();
        Pick([&](TfFreqShop& f) {
            f.btnFind->click();
            EXPECT_EQ(f.PC->currentIndex(), TfFreqShop::tsSearch);
            f.eAccount->setText(c.account);
            f.eSurname->setText(c.surname);
            const std::string before = f.CurrentAccount();
            f.CM_Find->click();
            EXPECT_EQ(f.PC->currentIndex(), c.tab);
            EXPECT_EQ(f.CurrentAccount(), c.current ? c.current : before);
            if (c.tab == TfFreqShop::tsFilter) {
                EXPECT_EQ(Column(f.FilterGrid, 2), (QStringList{"Smith", "Goldsmith"}));
                EXPECT_EQ(Column(f.FilterGrid, 3), (QStringList{"1 Low St", ""}));
                f.FilterGrid->setCurrentCell(1, 0);
                EXPECT_EQ(f.CurrentAccount(), "00123");
                f.PC->setCurrentIndex(TfFreqShop::tsBrowse);
                EXPECT_EQ(f.CurrentAccount(), "00123");
            }
            f.CM_Done->click();
        });
        EXPECT_EQ(messages, c.said);
    }
}

// Renumbering moves the member's sales, laybys and points history; every row of "1001"
// stays. A number in use is refused.
TEST_F(ShopperLocal, RenumberingAMember) {
    Member("100", "Hundred", "A");
    for (const char* who : {"100", "1001", " 100"}) {
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "TR_TYPE", "CUSTOMER"},
                         {std::string("      9") + who[1], std::string("S"), std::string(who)});
        DM->AppendRecord(DM->tLaybyHead, {"CUSTOMER", "NUMBER", "OWING"},
                         {std::string(who), std::string("     L") + who[1], Currency::Parse("5")});
    }
    DM->AppendRecord(DM->tTrackLog, {"ACCOUNTNUM", "DOCKET"}, {std::string("100"), std::string("7")});
    DM->AppendRecord(DM->tTrackLog, {"ACCOUNTNUM", "DOCKET"}, {std::string("1001"), std::string("8")});
    auto renumber = [&](const char* to) {
        texts = {to};
        Pick([](TfFreqShop& f) {
            f.leQuickSearch->setText("100");
            EXPECT_EQ(f.CurrentAccount(), "100");
            f.PC->setCurrentIndex(TfFreqShop::tsEdit);
            f.btnEditNum->click();
            f.CM_Done->click();
        });
    };
    renumber("1001");
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: This number is already used"});
    // a layby of the member held by another process: what can move moves, and the run is
    // finished by the next posting once the row is free
    messages.clear();
    {
        postest::THeldRecord held(Path("LAYBYHED.DBF"), 3u);
        renumber(" 2000 ");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Sorry: The number is changed where it could be; the rest follows at the next posting or start", 0), 0u)
            << messages[0];
        EXPECT_EQ(ReadRows(Path("LAYBYHED.DBF"), "CUSTOMER").back(), "CUSTOMER=100");
    }
    Calc->ResumePostings();
    EXPECT_EQ(ReadRows(Path("POSHEAD.DBF"), "CUSTOMER"),
              (std::vector<std::string>{"CUSTOMER=2000", "CUSTOMER=1001", "CUSTOMER=2000"}));
    EXPECT_EQ(ReadRows(Path("LAYBYHED.DBF"), "CUSTOMER"),
              (std::vector<std::string>{"CUSTOMER=2000", "CUSTOMER=1001", "CUSTOMER=2000"}));
    EXPECT_EQ(ReadRows(Path("TRACKLOG.DBF"), "ACCOUNTNUM"),
              (std::vector<std::string>{"ACCOUNTNUM=2000", "ACCOUNTNUM=1001"}));
    EXPECT_EQ(Members(), (std::vector<std::string>{"ACCOUNTNUM=1001|SURNAME=Lee", "ACCOUNTNUM=2000|SURNAME=Hundred"}));
}

// On a touch screen a press on a text edit opens the program's text prompt, whose Exit
// keeps the text, and a press on a date opens the date prompt: the birthday 7300 days
// back, the expiry at today. What was chosen is saved. A keyboard terminal types.
TEST_F(ShopperLocal, TouchScreenEntry) {
    Hub().OnKeyBoardText = programText;
    TfKeyBoard* kb = terminal->KeyBoard.get();
    ASSERT_NE(kb, nullptr);
    std::vector<std::string> shown;   // what each prompt opened with
    auto type = [&](const char* text, const char* picture = nullptr) {
        uitest::WhenShown(kb, [&shown, kb, text, picture] {
            shown.push_back(kb->activeEdit()->text().toStdString());
            if (picture) SavePicture(kb, picture);
            if (*text) {
                kb->activeEdit()->setText(text);
                kb->key("btnOK")->click();
            } else {
                kb->key("cm_cancel")->click();
            }
        });
    };
    auto date = [&](TDateTime to, const char* picture = nullptr) {
        uitest::WhenShown([] { return dynamic_cast<TfDateEdit*>(QApplication::activeModalWidget()); },
                          [&shown, to, picture](QWidget* p) {
                              auto* prompt = static_cast<TfDateEdit*>(p);
                              shown.push_back(prompt->Edit1->text().toStdString());
                              if (picture) SavePicture(prompt, picture);
                              prompt->Edit1->setText(QString::fromStdString(FormatShortDate(to)));
                              prompt->btnOK->click();
                          });
    };
    auto press = [](QLineEdit* e) { QTest::mouseClick(e, Qt::LeftButton); };
    const TDateTime today = TClock::Today();
    std::string phone, mobile;
    Store->SetTouchScreen(true);
    Pick([&](TfFreqShop& f) {
        f.SortButtons[2]->click();
        type("LE");
        press(f.leQuickSearch);
        EXPECT_EQ(f.leQuickSearch->text(), "LE");
        EXPECT_FALSE(f.leQuickSearch->styleSheet().contains("red"));
        f.PC->setCurrentIndex(TfFreqShop::tsEdit);
        phone = f.Edits["PHONE"]->text().toStdString();
        mobile = f.Edits["MOBILE"]->text().toStdString();
        type("0400 123 456", "freqshop-touch-text.png");
        press(f.Edits["PHONE"]);
        type("");
        press(f.Edits["MOBILE"]);
        date(EncodeDate(1990, 3, 2), "freqshop-touch-date.png");
        press(f.Edits["BIRTHDAY"]);
        date(EncodeDate(2027, 6, 30));
        press(f.Edits["EXP_DATE"]);
        EXPECT_EQ(f.Edits["BIRTHDAY"]->text(), "02/03/1990");
        f.btnPost->click();
        f.PC->setCurrentIndex(TfFreqShop::tsSearch);
        type("lee");
        press(f.eSurname);
        EXPECT_EQ(f.eSurname->text(), "lee");
        f.CM_Done->click();
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"", phone, mobile, FormatShortDate(TDateTime(today.Value - 7300)),
                                               FormatShortDate(today), ""}));
    EXPECT_EQ(ReadRows(Path("TRACKER.DBF"), "PHONE,MOBILE,BIRTHDAY,EXP_DATE"),
              std::vector<std::string>{"PHONE=0400 123 456|MOBILE=" + mobile + "|BIRTHDAY=1990-03-02|EXP_DATE=2027-06-30"});
    // a keyboard terminal asks nothing: the press goes to the edit
    Store->SetTouchScreen(false);
    Pick([&](TfFreqShop& f) {
        f.PC->setCurrentIndex(TfFreqShop::tsEdit);
        press(f.Edits["PHONE"]);
        EXPECT_FALSE(kb->isVisible());
        f.CM_Done->click();
    });
    EXPECT_EQ(shown.size(), 6u);
}

// Docked under "Customers": the Edit tab saves what was typed; a bad date saves nothing.
TEST_F(ShopperLocal, DockedUnderTheNavigator) {
    DM->AppendRecord(DM->tPosHead, {"NUMBER", "TR_TYPE", "CUSTOMER", "INVTOTAL", "TRN_TIME", "INVDATE"},
                     {std::string("       41"), std::string("S"), std::string("1001"), Currency::Parse("9"),
                      std::string("10:15:00"), EncodeDate(2026, 12, 14)});
    DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "DESC", "QTY", "PRICE"},
                     {std::string("       41"), std::string("12"), std::string("Flat White"), Currency::Parse("2"),
                      Currency::Parse("4.50")});
    OpenSetup();
    nav->OpenPage("Customers");
    auto* page = OpenEntry<TfFreqShop>("Frequent Shoppers");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->ClosePanel->isVisible());
    EXPECT_EQ(Column(page->Grid, 0), QStringList{"1001"});
    page->PC->setCurrentIndex(TfFreqShop::tsHistory);
    EXPECT_EQ(Column(page->HeadGrid, 2), QStringList{"41"});
    EXPECT_EQ(Column(page->LineGrid, 1), QStringList{"Flat White"});
    SavePicture(nav, "freqshop-history.png");
    page->PageKey(2);
    EXPECT_EQ(page->PC->currentIndex(), TfFreqShop::tsEdit);
    EXPECT_EQ(page->Edits["SURNAME"]->text(), "Lee");
    page->Edits["PHONE"]->setText("");
    page->Edits["BIRTHDAY"]->setText("31/02/1990");
    page->btnPost->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Birthday '31/02/1990' is not a valid date"});
    page->Edits["BIRTHDAY"]->setText("03/02/1990");
    page->Edits["MESSAGE"]->setText(QString::fromUtf8("Café"));
    page->btnPost->click();
    SavePicture(nav, "freqshop-edit.png");
    // the table keeps its text in code page 437
    EXPECT_EQ(setuptest::PythonLines("import dbfread,sys\n"
                                     "for r in dbfread.DBF(sys.argv[1],encoding='cp437'):\n"
                                     "  print(repr(r['PHONE'].strip()), r['BIRTHDAY'], r['MESSAGE'].strip())\n",
                                     {Path("TRACKER.DBF")}),
              std::vector<std::string>{"'' 1990-02-03 Café"});
    nav->ClosePage();
}

// A surname or message the member table (code page 437) cannot hold is told naming the
// box; the member keeps what it had and the page what was typed. Another terminal's change
// to the member meanwhile stays beside the corrected save.
TEST_F(ShopperLocal, TextTheMemberTableCannotHoldIsRefused) {
    auto* page = EditTab();
    ASSERT_NE(page, nullptr);
    const std::string before = postest::ReadFile(Path("TRACKER.DBF"));
    struct TCase {
        const char* field;
        QString typed;
        const char* said;
    };
    const TCase cases[] = {
        {"SURNAME", QString::fromUtf8("Lee¦Smith"), "Sorry: Surname cannot hold the character '\xA6'"},
        {"MESSAGE", QString::fromUtf8("Owes €5"), "Sorry: Message cannot hold the character '\x80'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.field);
        page->Edits["PHONE"]->setText("555 0101");
        page->Edits[c.field]->setText(c.typed);
        messages.clear();
        page->btnPost->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(postest::ReadFile(Path("TRACKER.DBF")), before);
        EXPECT_EQ(page->Edits[c.field]->text(), c.typed);
        EXPECT_EQ(page->Edits["PHONE"]->text(), "555 0101");
        page->Edits[c.field]->setText(c.field == std::string("SURNAME") ? "Lee" : "");
    }
    // Terminal 2 gives the member an e-mail address; this one saves the phone.
    {
        TDbfTable t;
        t.SetTableName(Path("TRACKER.DBF"));
        t.Open();
        t.First();
        t.Edit();
        t.FieldByName("EMAIL").SetAsString("lee@example.com");
        t.Post();
        t.Close();
    }
    messages.clear();
    page->btnPost->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(ReadRows(Path("TRACKER.DBF"), "SURNAME,PHONE,EMAIL"),
              std::vector<std::string>{"SURNAME=Lee|PHONE=555 0101|EMAIL=lee@example.com"});
    nav->ClosePage();
}

// The members' Edit tab names every box it refuses at once and keeps the page.
TEST_F(ShopperLocal, TheEditTabNamesEveryRefusalAtOnce) {
    auto* page = EditTab();
    ASSERT_NE(page, nullptr);
    const std::string before = postest::ReadFile(Path("TRACKER.DBF"));
    std::map<std::string, QString> was;
    for (const char* f : {"SURNAME", "MESSAGE", "BIRTHDAY"}) was[f] = page->Edits[f]->text();
    page->Edits["SURNAME"]->setText(QString::fromUtf8("Lee¦Smith"));
    page->Edits["MESSAGE"]->setText(QString::fromUtf8("Owes €5"));
    page->Edits["BIRTHDAY"]->setText("31/02/1990");
    messages.clear();
    QTest::mouseClick(page->btnPost, Qt::LeftButton);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Birthday '31/02/1990' is not a valid date\r\n"
                                                 "Message cannot hold the character '\x80'\r\n"
                                                 "Surname cannot hold the character '\xA6'"});
    EXPECT_EQ(postest::ReadFile(Path("TRACKER.DBF")), before);
    EXPECT_EQ(page->Edits["MESSAGE"]->text(), QString::fromUtf8("Owes €5"));
    for (const auto& [f, text] : was) page->Edits[f]->setText(text);
    nav->ClosePage();
    EXPECT_EQ(postest::ReadFile(Path("TRACKER.DBF")), before);
}

// With no member in the store the Edit tab's boxes are empty and shut, so nothing typed
// there is dropped without a word; a new member opens them and takes what is typed.
TEST_F(ShopperLocal, WithNoMemberShownTheEditBoxesAreEmptyAndShut) {
    {
        TDbfTable t;   // every member deleted, as another terminal would
        t.SetDatabaseName(data);
        t.SetTableName("TRACKER.DBF");
        t.Open();
        for (uint32_t r = 1; r <= t.RecordCount(); ++r) {
            t.GoTo(r);
            if (!t.Deleted()) t.Delete();
        }
        t.Close();
    }
    auto* page = EditTab();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->CurrentAccount(), "");
    const std::string before = postest::ReadFile(Path("TRACKER.DBF"));
    for (auto& [field, e] : page->Edits) {
        SCOPED_TRACE(field);
        EXPECT_EQ(e->text(), "");
        EXPECT_FALSE(e->isEnabled());
        QTest::keyClicks(e, "7");
        EXPECT_EQ(e->text(), "");
    }
    EXPECT_FALSE(page->cbClub->isEnabled());
    Ini->WriteBoolSetting(80, true);   // numbered without a prompt
    Ini->WriteIntSetting(83, 1);
    QTest::mouseClick(page->btnInsert, Qt::LeftButton);
    ASSERT_NE(page->CurrentAccount(), "");
    for (const char* f : {"TITLE", "SURNAME", "MESSAGE"}) EXPECT_TRUE(page->Edits[f]->isEnabled()) << f;
    EXPECT_TRUE(page->cbClub->isEnabled());
    page->Edits["SURNAME"]->setFocus();
    QTest::keyClicks(page->Edits["SURNAME"], "Lee");
    messages.clear();
    QTest::mouseClick(page->btnPost, Qt::LeftButton);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Members(), std::vector<std::string>{"ACCOUNTNUM=" + page->CurrentAccount() + "|SURNAME=Lee"});
    nav->ClosePage();
    EXPECT_NE(postest::ReadFile(Path("TRACKER.DBF")), before);
}

// Another terminal deletes the member shown, or packs the member table so that another
// member sits in its record: a save or delete here is refused, nothing written, and the
// Edit page keeps what was typed.
TEST_F(ShopperLocal, AMemberMovedOrCutOffByAPackElsewhereIsNeverWrittenOver) {
    for (const char* a : {"3001", "3002", "3003"}) Member(a, std::string("S") + a, "F");
    std::vector<std::string> names = {"TRACKER.DBF"};
    for (const char* n : {"TRAKNAME", "TRAKNUM", "TRAKPHON", "TRAKFNAM", "TRAKADR1", "TRAKADR2"})
        names.push_back(std::string(n) + ".NTX");
    std::map<std::string, std::string> first;   // each case starts from these bytes
    for (const std::string& n : names) first[n] = postest::ReadFile(Path(n.c_str()));
    const std::string file = Path("TRACKER.DBF");
    const std::string gone = "the record was removed at another terminal meanwhile. Nothing was changed.";
    struct TCase {
        bool save;            // the Edit page's save, else the delete button
        const char* shown;    // the member on the page
        const char* how;      // "pack": the table packed without the target; "mark": the target deleted
        const char* target;
    };
    const TCase cases[] = {{true, "3002", "pack", "3001"},  {true, "3003", "pack", "3003"},
                           {true, "3002", "mark", "3002"},  {false, "3002", "pack", "3001"},
                           {false, "3003", "pack", "3003"}, {false, "3002", "mark", "3002"}};
    OpenSetup();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.save ? "save " : "delete ") + c.shown + " " + c.how + " " + c.target);
        nav->OpenPage("Customers");
        auto* page = OpenEntry<TfFreqShop>("Frequent Shoppers");
        ASSERT_NE(page, nullptr);
        page->PageKey(1);   // the page is kept between openings: back to the list
        QTest::keyClicks(page->leQuickSearch, c.shown);
        ASSERT_EQ(page->CurrentAccount(), c.shown);
        uint32_t rec = 0;
        {
            TDbfTable d;
            d.SetTableName(file);
            d.Open();
            for (d.First(); !d.Eof(); d.Next())
                if (freqshop::Trim(d.FieldByName("ACCOUNTNUM").AsString()) == c.target) rec = d.RecNo();
        }
        ASSERT_GT(rec, 0u);
        QLineEdit* phone = page->Edits["PHONE"];
        if (c.save) {
            page->PageKey(2);
            ASSERT_EQ(page->PC->currentIndex(), TfFreqShop::tsEdit);
            phone->setFocus();
            QTest::keyClicks(phone, "555 0000");
        }
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, c.how,
                                        std::to_string(rec)});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const std::string left = postest::ReadFile(file);
        const std::vector<std::string> rows = ReadRows(file, "ACCOUNTNUM,SURNAME,PHONE");
        messages.clear();
        if (c.save) {
            QTest::mouseClick(page->btnPost, Qt::LeftButton, {}, page->btnPost->rect().center());
            EXPECT_EQ(messages, std::vector<std::string>{"Sorry: The member could not be saved: " + gone});
            EXPECT_EQ(phone->text(), "555 0000");
            EXPECT_EQ(page->PC->currentIndex(), TfFreqShop::tsEdit);
            phone->clear();   // given up, so the page closes without a save
        } else {
            QTest::mouseClick(page->btnDelete, Qt::LeftButton, {}, page->btnDelete->rect().center());
            EXPECT_EQ(messages, (std::vector<std::string>{"Confirm: Delete record?",
                                                          "Sorry: The member could not be deleted: " + gone}));
        }
        EXPECT_TRUE(postest::ReadFile(file) == left);
        EXPECT_EQ(ReadRows(file, "ACCOUNTNUM,SURNAME,PHONE"), rows);
        nav->ClosePage();
        for (const auto& [n, bytes] : first) postest::WriteFile(Path(n.c_str()), bytes);
        if (HasFailure()) break;
    }
}

// A subscription of 25.00 paid in cash: the new expiry one year from the club's start,
// the "FSS" record of 25.00 with its cash, once. Too early and no fee are refused.
TEST_F(ShopperLocal, ASubscriptionWorkedByHand) {
    const TDateTime start = EncodeDate(2026, 12, 1);
    // the demo club asks no fee; a clerk without right 27 has no button
    Pick([](TfFreqShop& f) {
        f.PC->setCurrentIndex(TfFreqShop::tsEdit);
        f.btnReceiveSubscrption->click();
        f.CM_Done->click();
    });
    EXPECT_EQ(messages, std::vector<std::string>{"Subscription: The fee for subscription is not set"});
    Rights({25, 26, 30});
    Pick([](TfFreqShop& f) {
        f.PC->setCurrentIndex(TfFreqShop::tsEdit);
        EXPECT_FALSE(f.btnReceiveSubscrption->isVisible());
        EXPECT_TRUE(f.btnReceiveDollarsQ->isVisible());
        f.CM_Done->click();
    });
    Rights({27});
    messages.clear();
    {
        TDMTable& c = DM->tClub;
        c.Open();
        c.First();
        c.Edit();
        c.FieldByName("MEMCOST").SetAsString("25");
        c.FieldByName("STARTDATE").SetAsDateTime(start);
        c.Post();
        c.Close();
    }
    auto subscribe = [&](bool pay) {
        if (pay)
            uitest::WhenShown(fPayment, [] {
                fPayment->Session.SetEditText(TTenderEdit::CashIn, "25.00");
                fPayment->Refresh();
                fPayment->CM_MethodOK->click();
            });
        Pick([](TfFreqShop& f) {
            f.PC->setCurrentIndex(TfFreqShop::tsEdit);
            EXPECT_TRUE(f.btnReceiveSubscrption->isVisible());
            f.btnReceiveSubscrption->click();
            f.CM_Done->click();
        });
    };
    const size_t heads = ReadRows(Path("POSHEAD.DBF"), "NUMBER").size();
    // the store server refuses the number: no tender is asked and nothing is written
    ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6GLOBAL\xA6TRANS", 3000, false));
    subscribe(false);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind("Subscription: ", 0), 0u) << messages[0];
    EXPECT_EQ(ReadRows(Path("TRACKER.DBF"), "EXP_DATE"), std::vector<std::string>{"EXP_DATE="});
    EXPECT_EQ(ReadRows(Path("POSHEAD.DBF"), "NUMBER").size(), heads);
    messages.clear();
    subscribe(true);
    EXPECT_EQ(ReadRows(Path("TRACKER.DBF"), "EXP_DATE"), std::vector<std::string>{"EXP_DATE=2027-12-01"});
    auto rows = ReadRows(Path("POSHEAD.DBF"), "TR_TYPE,CUSTOMER,INVTOTAL,CASH_AMT,CHANGE_AMT");
    ASSERT_EQ(rows.size(), heads + 1);
    EXPECT_EQ(rows.back(), "TR_TYPE=FSS|CUSTOMER=1001|INVTOTAL=25.0|CASH_AMT=25.0|CHANGE_AMT=");
    messages.clear();
    subscribe(false);
    EXPECT_EQ(messages, std::vector<std::string>{"Subscription: Too early to ask for the fee - expire date is OK"});
    EXPECT_EQ(ReadRows(Path("POSHEAD.DBF"), "NUMBER").size(), heads + 1);
}

// A subscription's posting cut short after the sale's record, before the member's expiry:
// the next start completes it, and the record, its cash and the expiry are there once.
TEST_F(ShopperLocal, ASubscriptionCutShortIsCompletedOnce) {
    const Currency fee = Currency::Parse("25");
    ASSERT_EQ(postest::RunKilledAtStage("begin:tTracker", [&] {
                  Shopper->SelectAccount("1001");
                  Hub().SetTransNum("       77");
                  Hub().SetSaleType("FSS");
                  SaleMoney->Clear();
                  SaleMoney->AddToCalcTotal(fee);
                  SaleMoney->SetTotalDue(fee);
                  SaleMoney->SetCashAmt(fee);
                  SaleMoney->SetNetSale(fee);
                  TDMTable& t = DM->tTracker;
                  t.Open();
                  t.First();
                  freqshop::PostSubscription(t, EncodeDate(2027, 12, 1));
              }),
              postest::kKilledAtStage);
    const std::string record = "NUMBER=77|TR_TYPE=FSS|CUSTOMER=1001|INVTOTAL=25.0|CASH_AMT=25.0";
    auto fss = [&] {
        std::vector<std::string> out;
        for (const auto& r : ReadRows(Path("POSHEAD.DBF"), "NUMBER,TR_TYPE,CUSTOMER,INVTOTAL,CASH_AMT"))
            if (r.find("TR_TYPE=FSS") != std::string::npos) out.push_back(r);
        return out;
    };
    EXPECT_EQ(fss(), std::vector<std::string>{record});
    EXPECT_EQ(ReadRows(Path("TRACKER.DBF"), "EXP_DATE"), std::vector<std::string>{"EXP_DATE="});
    EXPECT_FALSE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Calc->ResumePostings(), 1);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(fss(), std::vector<std::string>{record});
    EXPECT_EQ(ReadRows(Path("TRACKER.DBF"), "EXP_DATE"), std::vector<std::string>{"EXP_DATE=2027-12-01"});
}

// The History tab of a member with two sales: "Go" finds a sale by its number (or says
// it is not on file) and reprints it only when asked, "&Print" reprints the sale shown at
// the receipt printer, "Add Items to Current Sale" sells its lines at the prices paid
// then and chooses the member.
TEST_F(ShopperLocal, TheHistoryTab) {
    auto sale = [&](const char* number, const char* code, const char* desc, const char* qty, const char* price,
                    const char* total) {
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "TR_TYPE", "CUSTOMER", "INVTOTAL", "INVDATE"},
                         {PadLeft(number, 9), std::string("S"), std::string("1001"), Currency::Parse(total),
                          EncodeDate(2026, 12, 14)});
        DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "DESC", "QTY", "PRICE", "LINETOT"},
                         {PadLeft(number, 9), std::string(code), std::string(desc), Currency::Parse(qty),
                          Currency::Parse(price), Currency::Parse(total)});
    };
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    sale("41", "12", "Flat White", "2", "3.95", "7.90");
    sale("42", "13", "Scone", "1", "3.00", "3.00");
    Shopper->SelectAccount("");
    auto jobs = [&] {
        // the receipt printer's jobs, in the order the store server named them
        std::map<int, std::string> byNumber;
        for (const auto& e : std::filesystem::directory_iterator(Hub().PrintPath()))
            if (const std::string n = e.path().filename().string(); n.rfind("NRECEIPT.", 0) == 0)
                byNumber[std::stoi(n.substr(9))] = postest::ReadFile(e.path().string());
        std::string text;
        for (const auto& [n, t] : byNumber) text += t;
        return text;
    };
    std::string printed;
    EXPECT_TRUE(Pick([&](TfFreqShop& f) {
        f.PC->setCurrentIndex(TfFreqShop::tsHistory);
        EXPECT_EQ(Column(f.HeadGrid, 2), (QStringList{"41", "42"}));
        EXPECT_EQ(Column(f.LineGrid, 1), QStringList{"Scone"});
        const struct {
            const char* typed;
            bool yes;
            const char* said;
            QString line;
        } cases[] = {
            {"99", true, "Sorry: Sale #99 not found", "Scone"},
            {"41", false, "Confirm: Reprint sale receipt?", "Flat White"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            messages.clear();
            yesNoAnswer = c.yes;
            f.eSaleNum->setText(c.typed);
            emit f.eSaleNum->returnPressed();
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            EXPECT_EQ(f.eSaleNum->text(), "");
            EXPECT_EQ(Column(f.LineGrid, 1), QStringList{c.line});
        }
        EXPECT_EQ(jobs(), "");
        f.CM_Print->click();
        // the whole receipt: up to its last line
        EXPECT_TRUE(uitest::WaitFor([&] { return jobs().find("Total Items: 2\r\n") != std::string::npos; })) << jobs();
        printed = jobs();
        EXPECT_EQ(Column(f.LineGrid, 1), QStringList{"Flat White"});
        f.RzBitBtn1->click();
    }));
    for (const char* line : {"Sale No. 41             14/12/2026", "  Customer Code 1001\r\n", "  12 Flat White",
                             "  2.00 @ $3.95\r\n", "TOTAL   $      7.90"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    EXPECT_EQ(printed.find("Scone"), std::string::npos) << printed;
    EXPECT_EQ(Shopper->AccountNum, "1001");
    ASSERT_EQ(CurrentSale->ItemCount(), 1);
    TSellItem& line = CurrentSale->Line(1);
    EXPECT_EQ(freqshop::Trim(line.CODE), "12");
    EXPECT_EQ(line.QTY, Currency(2));
    EXPECT_EQ(line.UnitPrice(), Currency::Parse("3.95"));
    EXPECT_EQ(CurrentSale->TotalLineTotals(false), Currency::Parse("7.90"));
}

// The tender screen's layby step and the misc payments reach the same picker; "Receive
// Dollars" asks for a shopper first.
TEST_F(ShopperLocal, TheRoadsOfTheTenderAndMiscPaymentScreens) {
    auto choose = [](TfFreqShop& f) {
        f.leQuickSearch->setText("1001");
        f.CM_Select->click();
    };
    Shopper->SelectAccount("");
    uitest::WhenShown(ShopperPickerShown, [&](QWidget* w) { choose(*static_cast<TfFreqShop*>(w)); });
    ASSERT_TRUE(fPayment && fPayment->Session.Hooks.SelectShopper);
    fPayment->Session.Hooks.SelectShopper();
    EXPECT_EQ(Shopper->AccountNum, "1001");

    // the deposit's amount is asked once the member is chosen; none is given
    Shopper->SelectAccount("");
    std::vector<std::string> asked;
    auto money = [&asked](Currency, const std::string& title) {
        asked.push_back(title);
        return Currency();
    };
    Hub().OnKeyBoardMoney = money;
    fPayment->Session.Hooks.EnterMoney = money;
    uitest::WhenShown(ShopperPickerShown, [&](QWidget* w) { choose(*static_cast<TfFreqShop*>(w)); });
    TfPayMisc menu;
    menu.CM_ShopperDollarsClick();
    EXPECT_EQ(asked, std::vector<std::string>{"Shopper Deposit"});
    EXPECT_EQ(Shopper->AccountNum, "1001");
    EXPECT_FALSE(Said("not available")) << ::testing::PrintToString(messages);

    Shopper->SelectAccount("");
    messages.clear();
    Pick([](TfFreqShop& f) {
        f.PC->setCurrentIndex(TfFreqShop::tsEdit);
        f.btnReceiveDollarsQ->click();
        f.CM_Done->click();
    });
    EXPECT_EQ(messages, std::vector<std::string>{"Attention: Please select shopper first"});
}

} // namespace
