// The frequent-shopper browser on a started terminal, reached through the program's
// wiring: the sales screen's picker (Advanced and scan pages, expiry, the birthday
// greeting), new, deleted and renumbered members, the search tabs, the page docked under
// the navigator and a subscription worked by hand; tables read back by dbfread.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <deque>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/sale/SellStore.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "dbf/DbfLocks.h"
#include "ui/accounts/FreqShop.h"
#include "ui/sale/Main.h"
#include "ui/setup/SetupFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"

namespace {

using setuptest::ReadRows;
using setuptest::SavePicture;
using setuptest::SetupFixture;

QWidget* PickerShown() { return fFreqShop && fFreqShop->isVisible() ? fFreqShop : nullptr; }

struct ShopperLocal : SetupFixture {
    std::deque<std::string> texts;   // answers to the text prompt ("!" cancels)
    std::vector<std::string> prompts;

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        ASSERT_NE(fFreqShop, nullptr);
        ASSERT_TRUE(fMain && fMain->Seams.SelectShopper);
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
    // Runs the sales screen's picker; Step runs on the shown picker.
    bool Pick(std::function<void(TfFreqShop&)> Step) {
        uitest::WhenShown(PickerShown, [Step](QWidget* w) { Step(*static_cast<TfFreqShop*>(w)); });
        return fMain->Seams.SelectShopper();
    }
    bool Said(const std::string& s) const {
        for (const auto& m : messages)
            if (m.find(s) != std::string::npos) return true;
        return false;
    }
};

// A record of a table locked by another process for the length of a scope.
class THeldRecord {
public:
    THeldRecord(const std::string& Path, uint32_t RecNo) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        FChild = fork();
        if (FChild == 0) {
            const int fd = open(Path.c_str(), O_RDWR);
            const char ok = fd >= 0 && dbflock::Lock(fd, dbflock::kRecordBase + RecNo, 1) ? '1' : '0';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            for (;;) pause();
        }
        char ok = '0';
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, '1');
        close(ready[0]);
        close(ready[1]);
    }
    ~THeldRecord() {
        kill(FChild, SIGKILL);
        waitpid(FChild, nullptr, 0);
    }

private:
    pid_t FChild = -1;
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
    // without right 25 nothing is asked or added
    Rights({26});
    prompts.clear();
    codes = {};
    insert();
    EXPECT_EQ(Members().size(), 6u);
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

// Renumbering moves the member's sales and laybys; its points history, and every row of
// "1001", stay. A number in use is refused.
TEST_F(ShopperLocal, RenumberingAMember) {
    Member("100", "Hundred", "A");
    for (const char* who : {"100", "1001", " 100"}) {
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "TR_TYPE", "CUSTOMER"},
                         {std::string("      9") + who[1], std::string("S"), std::string(who)});
        DM->AppendRecord(DM->tLaybyHead, {"CUSTOMER", "NUMBER", "OWING"},
                         {std::string(who), std::string("     L") + who[1], Currency::Parse("5")});
    }
    DM->AppendRecord(DM->tTrackLog, {"ACCOUNTNUM", "DOCKET"}, {std::string("100"), std::string("7")});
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
    messages.clear();
    {
        // a layby of the member held by another process: nothing moves
        THeldRecord held(Path("LAYBYHED.DBF"), 3);
        renumber("2000");
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: A sale or Layby of this member is in use at another "
                                                     "terminal: nothing was changed"});
        EXPECT_EQ(ReadRows(Path("POSHEAD.DBF"), "CUSTOMER"),
                  (std::vector<std::string>{"CUSTOMER=100", "CUSTOMER=1001", "CUSTOMER=100"}));
        EXPECT_EQ(Members().front(), "ACCOUNTNUM=1001|SURNAME=Lee");
        EXPECT_EQ(Members().back(), "ACCOUNTNUM=100|SURNAME=Hundred");
    }
    messages.clear();
    renumber(" 2000 ");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(ReadRows(Path("POSHEAD.DBF"), "CUSTOMER"),
              (std::vector<std::string>{"CUSTOMER=2000", "CUSTOMER=1001", "CUSTOMER=2000"}));
    EXPECT_EQ(ReadRows(Path("LAYBYHED.DBF"), "CUSTOMER"),
              (std::vector<std::string>{"CUSTOMER=2000", "CUSTOMER=1001", "CUSTOMER=2000"}));
    EXPECT_EQ(ReadRows(Path("TRACKLOG.DBF"), "ACCOUNTNUM"), std::vector<std::string>{"ACCOUNTNUM=100"});
    EXPECT_EQ(Members(), (std::vector<std::string>{"ACCOUNTNUM=1001|SURNAME=Lee", "ACCOUNTNUM=2000|SURNAME=Hundred"}));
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
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: '31/02/1990' is not a valid date"});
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

// The tender screen's layby step and the misc payments reach the same picker; "Receive
// Dollars" asks for a shopper first.
TEST_F(ShopperLocal, TheRoadsOfTheTenderAndMiscPaymentScreens) {
    auto choose = [](TfFreqShop& f) {
        f.leQuickSearch->setText("1001");
        f.CM_Select->click();
    };
    Shopper->SelectAccount("");
    uitest::WhenShown(PickerShown, [&](QWidget* w) { choose(*static_cast<TfFreqShop*>(w)); });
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
    uitest::WhenShown(PickerShown, [&](QWidget* w) { choose(*static_cast<TfFreqShop*>(w)); });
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
