// The frequent shoppers of a store that keeps them on the shopper server: the picker and
// member editor, the history report and the details form, on a terminal started the way
// posclient starts, against fsserver on loopback. The server's TRACKER is read back with
// python3-dbfread.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "HeldRecord.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/accounts/ZelLayby.h"
#include "bpl/accounts/ZelShopperHistory.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/reports/ZelClerkReport.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/SellStore.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/ZelPayMisc.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "ui/accounts/FSHistory.h"
#include "ui/accounts/FreqRemote.h"
#include "ui/accounts/FreqShop.h"
#include "ui/accounts/FsDetails.h"
#include "ui/accounts/Layby.h"
#include "ui/accounts/LaybyTerminal.h"
#include "ui/print/PrintPreview.h"
#include "ui/sale/Main.h"
#include "ui/shell/KeyBoard.h"
#include "ui/sale/ShopperServerTerminal.h"
#include "ui/shell/Prompts.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"
#include "TestValues.h"
#include "ScreenPicture.h"

namespace {

using uitest::WhenModal;
using uitest::WhenShown;
using shoppertest::AddRow;

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

struct ShopperRemote : shoppertest::TShopperServerTerminal {
    std::deque<std::string> texts;
    std::deque<Currency> amounts;
    std::vector<std::string> prompts;

    void TearDown() override {
        if (fPayment) fPayment->Session.Hooks.EnterMoney = nullptr;
        TShopperServerTerminal::TearDown();
    }
    void SetUp() override {
        TShopperServerTerminal::SetUp();
        MakeStores(false);
        Member("2001", "VIP", "20", "100");
        Rights({25, 26, 27, 30});
    }
    // The option rights of clerk 2, who signs on.
    void Rights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        selltest::SetGroupOptions(data, 2, options);
        if (Clerk) Clerk->SignOn("2");
    }
    void Start() {
        ASSERT_TRUE(StartTerminal("POS_TEST_REMOTE_FSPORT", "POS_TEST_REMOTE_PEERPORT")) << terminal->Failure;
        ASSERT_TRUE(WaitConnected());
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
        auto amount = [this](Currency v, const std::string& title) {
            prompts.push_back(title);
            if (amounts.empty()) return v;
            const Currency a = amounts.front();
            amounts.pop_front();
            return a;
        };
        Hub().OnKeyBoardMoney = amount;
        Hub().OnKeyBoardFloat = [amount](Currency v, bool, const std::string& title) { return amount(v, title); };
        Hub().OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            prompts.push_back(title);
            if (texts.empty()) return in;
            const std::string a = texts.front();
            texts.pop_front();
            return a;
        };
        ASSERT_NE(fFreqRemote, nullptr);
    }
    std::string ServerLog() { return postest::ReadFile(fs->LogFile()); }
    void Local(bool on) { Ini->SetShopLocal(on); }
    // The server's members: "number|surname|phone|dollars|points" by number.
    std::string Members() {
        const std::string file = dir.file("members.py");
        postest::WriteFile(file,
                           "import sys\nfrom dbfread import DBF\n"
                           "rows = sorted(DBF(sys.argv[1] + '/TRACKER.DBF', encoding='cp1252'), key=lambda r: r['ACCOUNTNUM'])\n"
                           "for r in rows:\n"
                           "    print('|'.join(str(r[f] if r[f] is not None else '').strip() for f in\n"
                           "                   ('ACCOUNTNUM', 'SURNAME', 'PHONE', 'DOLLAVAIL', 'TTL_PU_AMT')))\n");
        auto r = postest::RunProgram({"/usr/bin/python3", file, fsDir});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    // The member's history rows on the server: "code amount".
    std::string History(const std::string& account) {
        const std::string file = dir.file("history.py");
        postest::WriteFile(file, "import sys\nfrom dbfread import DBF\n"
                                 "for r in DBF(sys.argv[1] + '/TRACKLOG.DBF'):\n"
                                 "    if r['ACCOUNTNUM'].strip() == sys.argv[2]: print(r['PRODCODE'].strip(), r['AMOUNT'])\n");
        return postest::RunProgram({"/usr/bin/python3", file, fsDir, account}).out;
    }
    // Runs the picker with the steps queued for it once it is shown.
    bool Pick(std::function<void(TfFreqRemote&)> steps) {
        WhenShown([] { return static_cast<QWidget*>(fFreqRemote); }, [steps](QWidget*) { steps(*fFreqRemote); });
        return TfFreqRemote::SelectShopper(nullptr);
    }
    // The Advanced page's search with the criteria given (account, surname, first, phone).
    void Find(TfFreqRemote& f, const char* account, const char* surname = "", const char* first = "",
              const char* phone = "") {
        f.ID_FAcc->setText(account);
        f.ID_FSurname->setText(surname);
        f.ID_FFirst->setText(first);
        f.ID_FPhone->setText(phone);
        f.CM_Find->click();
    }
    std::vector<std::string> GridAccounts(TfFreqRemote& f) {
        std::vector<std::string> out;
        for (int r = 0; r < f.Grid->rowCount(); ++r) out.push_back(f.Grid->item(r, 0)->text().toStdString());
        return out;
    }
    void SelectRow(TfFreqRemote& f, const std::string& account) {
        for (int r = 0; r < f.Grid->rowCount(); ++r)
            if (f.Grid->item(r, 0)->text().toStdString() == account) f.Grid->selectRow(r);
    }
};

// ---- the Basic page

struct TScanCase {
    const char* Name;
    const char* Current;   // the sale's shopper before
    const char* Scan;
    bool Stays;            // the dialog stays open (then Cancel drops the shopper)
    const char* Message;   // the message shown, if any
    const char* After;     // the sale's shopper after
};

TEST_F(ShopperRemote, TheScanPageCutsTheCardAndKeepsOrDropsTheShopper) {
    AddRow(fsDir, "TRACKER.DBF", {"TRAKNUM.NTX"},
           {{"ACCOUNTNUM", "3001"}, {"SURNAME", "Old"}, {"FIRSTNAME", "Card"}, {"CLUB", "VIP"}, {"EXP_DATE", "20261201"}});
    AddRow(fsDir, "TRACKER.DBF", {"TRAKNUM.NTX"}, {{"ACCOUNTNUM", "20015"}, {"SURNAME", "Long"}, {"CLUB", "VIP"}, {"DOLLAVAIL", "0"}, {"TTL_PU_AMT", "0"}});
    Start();
    Store->SetFSExpiry(true);
    // FS Start 2, FS Length 5: the card's characters 2 to 6
    const TScanCase cases[] = {
        {"CardCut", "", "02001", false, "", "2001"},
        {"CardCutFromALongerCard", "", "0200155", false, "", "20015"},
        {"OneCharacter", "2001", "2", true, "", ""},
        {"EmptyKeepsTheShopper", "2001", "", false, "", "2001"},
        {"Unknown", "", "09999", true, "", ""},
        {"Expired", "", "03001", true, "Please Note: Frequent Shopper Card Expired", ""},
        {"BlanksAroundTheNumber", "", " 2001 ", false, "", "2001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Shopper->SelectAccount(c.Current);
        messages.clear();
        bool notFound = false, cleared = false, basic = false;
        const bool result = Pick([&](TfFreqRemote& f) {
            basic = f.Book->currentWidget() == f.pBasic;
            f.ID_ScanAccount->setText(c.Scan);
            f.btnScanSelect->click();
            if (f.Done()) return;
            notFound = f.lNotFound->isVisible();
            cleared = f.ID_ScanAccount->text().isEmpty();
            Picture(&f, "freqremote-basic.png");
            f.btnScanCancel->click();
        });
        EXPECT_TRUE(result);
        EXPECT_TRUE(basic);
        EXPECT_EQ(Shopper->AccountNum, c.After);
        if (c.Stays) {
            EXPECT_TRUE(cleared);
            EXPECT_EQ(notFound, std::string(c.Message).empty());
        }
        EXPECT_EQ(messages.empty() ? "" : messages.back(), c.Message);
    }
    // the window closed is Cancel
    Shopper->SelectAccount("2001");
    EXPECT_TRUE(Pick([](TfFreqRemote& f) { f.close(); }));
    EXPECT_EQ(Shopper->AccountNum, "");
    // the server away: the picker ends on the socket failure
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    EXPECT_FALSE(Pick([](TfFreqRemote& f) {
        f.ID_ScanAccount->setText("02001");
        f.btnScanSelect->click();
    }));
}

// ---- the Advanced pages

TEST_F(ShopperRemote, SearchSelectAndTheFailuresShown) {
    Start();
    std::vector<std::string> all, surname, account, quoted;
    bool result = Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        EXPECT_EQ(f.PC->currentWidget(), f.tsSearch);
        // no copy read yet: the Edit page is refused
        f.PC->setCurrentWidget(f.tsEdit);
        EXPECT_EQ(f.PC->currentWidget(), f.tsSearch);
        Find(f, "");
        all = GridAccounts(f);
        EXPECT_EQ(f.PC->currentWidget(), f.tsFilter);
        Find(f, "", "mEmBeR");
        surname = GridAccounts(f);
        Find(f, "", "", "", "0400 111");
        EXPECT_EQ(GridAccounts(f), std::vector<std::string>{"1001"});
        Find(f, "", "Lee\"' ]");
        quoted = GridAccounts(f);
        Find(f, "2001");
        account = GridAccounts(f);
        Picture(&f, "freqremote.png");
        f.CM_Select->click();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(all, (std::vector<std::string>{"1001", "2001"}));
    EXPECT_EQ(surname, std::vector<std::string>{"2001"});
    EXPECT_TRUE(quoted.empty());
    EXPECT_EQ(account, std::vector<std::string>{"2001"});
    EXPECT_EQ(Shopper->AccountNum, "2001");
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Select a shopper first"});
    // the empty search is the filter line alone
    EXPECT_NE(ServerLog().find("filter=\n"), std::string::npos) << ServerLog();

    // Cancel drops the shopper; the server away shows why the search failed
    messages.clear();
    result = Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        fs->Kill();
        WaitConnected(false);
        Find(f, "1001");
        EXPECT_EQ(f.PC->currentWidget(), f.tsSearch);
        f.RefreshClubs();
        f.CM_Done->click();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(Shopper->AccountNum, "");
    EXPECT_EQ(messages, (std::vector<std::string>{"POS: Find failed. The Frequent Shopper server is not connected.",
                                                  "POS: Clubs update failed. The Frequent Shopper server is not connected."}));
}

TEST_F(ShopperRemote, EditAddAndAdjustMembersOnTheServer) {
    Start();
    std::string before;
    std::vector<std::string> grid;
    std::string autoNumber, savedNumber;
    bool numberEnabled = true;
    before = Members();
    Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        Find(f, "");
        // 1001: a new surname, the phone cleared
        SelectRow(f, "1001");
        f.btnEdit->click();
        EXPECT_EQ(f.PC->currentWidget(), f.tsEdit);
        EXPECT_EQ(Text(f.EditFor("PHONE")), "0400 111 222");
        EXPECT_FALSE(f.CM_Select->isEnabled());
        f.EditFor("SURNAME")->setText("Leigh");
        f.EditFor("PHONE")->clear();
        Picture(&f, "freqremote-edit.png");
        f.btnSave->click();
        EXPECT_EQ(f.PC->currentWidget(), f.tsFilter);
        // 2001: 50 points off, 5.00 dollars on, each saved at once
        SelectRow(f, "2001");
        f.btnEdit->click();
        amounts = {Currency(-50), Currency::Parse("5.00")};
        f.btnAddPoints->click();
        SelectRow(f, "2001");
        f.btnEdit->click();
        // another terminal adds 3.00 while this one has the member open: both count
        Currency dollars, points;
        std::string error;
        ASSERT_TRUE(AdjustMemberRemote("2001", true, Currency(3), dollars, points, error)) << error;
        EXPECT_EQ(dollars, Currency(23));
        f.btnAddDollars->click();
        EXPECT_EQ(f.lDollars->text(), "28.00");
        // refused before anything is sent: a compulsory field, a value no line can carry
        SelectRow(f, "2001");
        f.btnEdit->click();
        f.EditFor("FIRSTNAME")->clear();
        f.btnSave->click();
        f.EditFor("FIRSTNAME")->setText("Pat");
        f.EditFor("SURNAME")->setText("A\xC2\xA6" "B");
        f.btnSave->click();
        f.EditFor("SURNAME")->setText("Member 2001");
        // a number in use, refused by the server
        f.PC->setCurrentWidget(f.tsFilter);
        f.btnAdd->click();
        f.EditFor("ACCOUNTNUM")->setText("1001");
        f.EditFor("FIRSTNAME")->setText("Dup");
        f.EditFor("SURNAME")->setText("Licate");
        f.EditFor("CLUB")->setText("VIP");
        f.btnSave->click();
        // numbered by the server
        Ini->WriteBoolSetting(80, true);
        f.PC->setCurrentWidget(f.tsFilter);
        f.btnAdd->click();
        autoNumber = Text(f.EditFor("ACCOUNTNUM"));
        numberEnabled = f.EditFor("ACCOUNTNUM")->isEnabled();
        f.EditFor("FIRSTNAME")->setText("New");
        f.EditFor("SURNAME")->setText("Comer");
        f.cbClub->setCurrentIndex(0);
        emit f.cbClub->activated(0);
        f.btnSave->click();
        savedNumber = Text(f.EditFor("ACCOUNTNUM"));
        grid = GridAccounts(f);
        f.CM_Done->click();
    });
    EXPECT_EQ(before, "1001|Lee|0400 111 222|0.0|0.0\n2001|Member 2001||20.0|100.0\n");
    EXPECT_EQ(autoNumber, "AUTO");
    EXPECT_EQ(savedNumber, "2002");   // the number the server gave, not "AUTO"
    EXPECT_FALSE(numberEnabled);
    EXPECT_EQ(grid, (std::vector<std::string>{"1001", "2001", "2002"}));
    EXPECT_EQ(Members(), "1001|Leigh||0.0|0.0\n2001|Member 2001||28.0|50.0\n2002|Comer||0.0|0.0\n");
    EXPECT_EQ(History("2001"), "ADD_POINT -50.0\nADD_DOLLAR 3.0\nADD_DOLLAR 5.0\n");
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Number", "Enter Money"}));
    const std::vector<std::string> want = {
        "POS: Saved successfully",
        "POS: Saved successfully",
        "POS: Saved successfully",
        "POS: Please enter all compulsory fields",
        "Sorry: Surname cannot hold the character '\xA6'",
        "POS: Failed to save. Card 1001 is already in use",
        "POS: Saved successfully",
    };
    EXPECT_EQ(messages, want);
}

// With the shoppers kept on the server, the store's picker behind the sales screen's key
// hands the choice to the server form; it answers false at once, showing nothing, when the
// server cannot be reached.
TEST_F(ShopperRemote, TheStorePickerHandsOverToTheServerForm) {
    Start();
    Local(false);
    ASSERT_TRUE(fMain && fMain->Seams.SelectShopper);
    ASSERT_NE(fFreqShop, nullptr);
    Shopper->SelectAccount("");
    bool storeFormShown = true;
    WhenShown([] { return static_cast<QWidget*>(fFreqRemote); }, [&](QWidget*) {
        storeFormShown = fFreqShop->isVisible();
        fFreqRemote->ID_ScanAccount->setText("01001");
        fFreqRemote->btnScanSelect->click();
    });
    EXPECT_TRUE(fMain->Seams.SelectShopper());
    EXPECT_FALSE(storeFormShown);
    EXPECT_EQ(Shopper->AccountNum, "1001");
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    Hub().GetPosShopper()->ConnectWindowMs = 0;   // one refused try, no retries
    EXPECT_FALSE(fFreqShop->SelectShopper());
    EXPECT_FALSE(fFreqRemote->isVisible());
    EXPECT_EQ(Shopper->AccountNum, "1001");
}

// The misc payments' shopper operations with the server's picker cancelled, on either of
// its pages: the menu closes and nothing is said (the server is there); nothing is
// written. By clicks from the sales screen's Pay on an empty sale.
TEST_F(ShopperRemote, ACancelledPickerUnderTheMiscPaymentsSaysNothing) {
    Start();
    Local(false);
    const std::string members = Members();
    auto click = [](QWidget* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); };
    struct TCase {
        const char* operation;
        bool advanced;
    };
    for (const TCase& c : {TCase{"CM_PayLayby", false}, TCase{"CM_PayLayby", true}, TCase{"CM_ShopperDollars", false}}) {
        SCOPED_TRACE(std::string(c.operation) + (c.advanced ? " from the Advanced page" : ""));
        Shopper->SelectAccount("");
        messages.clear();
        codes = {"2"};   // the next sale's clerk
        bool menuShown = false;
        WhenShown([] { return static_cast<QWidget*>(qobject_cast<TfPayMisc*>(QApplication::activeModalWidget())); },
                  [&](QWidget* w) {
                      menuShown = true;
                      click(w->findChild<QPushButton*>(c.operation));
                  });
        WhenShown(fFreqRemote, [&] {
            if (c.advanced) {
                click(fFreqRemote->btnAdvanced);
                click(fFreqRemote->CM_Done);
            } else {
                click(fFreqRemote->btnScanCancel);
            }
        });
        click(fMain->btnPay);
        ASSERT_TRUE(uitest::WaitFor([] { return !fFreqRemote->isVisible() && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(menuShown);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        EXPECT_EQ(Shopper->AccountNum, "");
        EXPECT_EQ(Members(), members);
    }
}

// On a touch screen a press on a criterion or a member's field opens the text prompt
// (Exit keeps the text); the member's new phone is saved on the server. A keyboard
// terminal asks nothing.
TEST_F(ShopperRemote, TouchScreenEntry) {
    Start();
    Hub().OnKeyBoardText = [this](const std::string&, int, const std::string& title, bool) {
        prompts.push_back(title);
        const std::string a = texts.empty() ? std::string("!") : texts.front();
        if (!texts.empty()) texts.pop_front();
        if (a == "!") throw EAbort();
        return a;
    };
    auto press = [](QLineEdit* e) { QTest::mouseClick(e, Qt::LeftButton); };
    Store->SetTouchScreen(true);
    Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        texts = {"2001"};
        press(f.ID_FAcc);
        EXPECT_EQ(Text(f.ID_FAcc), "2001");
        f.CM_Find->click();
        EXPECT_EQ(GridAccounts(f), std::vector<std::string>{"2001"});
        SelectRow(f, "2001");
        f.btnEdit->click();
        texts = {"0411 222 333", "!"};
        press(f.EditFor("PHONE"));
        press(f.EditFor("SURNAME"));
        EXPECT_EQ(Text(f.EditFor("SURNAME")), "Member 2001");
        f.btnSave->click();
        f.CM_Done->click();
    });
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter String", "Enter String", "Enter String"}));
    EXPECT_EQ(Members(), "1001|Lee|0400 111 222|0.0|0.0\n2001|Member 2001|0411 222 333|20.0|100.0\n");
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Saved successfully"});
    Store->SetTouchScreen(false);
    Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        press(f.ID_FAcc);
        f.CM_Done->click();
    });
    EXPECT_EQ(prompts.size(), 3u);
}

// A change whose reply is lost is sent again with its key, and the server applies it once.
TEST_F(ShopperRemote, AnAdjustmentWhoseReplyIsLostIsAppliedOnce) {
    fs = std::make_unique<postest::TFsServerProcess>(fsDir, std::vector<std::string>{"--drop-reply", "1"});
    Start();
    Currency dollars, points;
    std::string error;
    ASSERT_TRUE(AdjustMemberRemote("2001", true, Currency(5), dollars, points, error)) << error;
    EXPECT_EQ(dollars, Currency(25));
    EXPECT_EQ(points, Currency(100));
    EXPECT_EQ(Members(), "1001|Lee|0400 111 222|0.0|0.0\n2001|Member 2001||25.0|100.0\n");
    EXPECT_EQ(History("2001"), "ADD_DOLLAR 5.0\n");
    const std::string log = ServerLog();
    size_t sent = 0;
    for (size_t at = log.find("ADD_DOLLAR=5.0000"); at != std::string::npos; at = log.find("ADD_DOLLAR=5.0000", at + 1)) ++sent;
    EXPECT_EQ(sent, 2u) << log;
    // a member the server does not have: its word is shown
    EXPECT_FALSE(AdjustMemberRemote("9999", true, Currency(5), dollars, points, error));
    EXPECT_EQ(error, "Unknown member 9999");
}

TEST_F(ShopperRemote, EditNumberMovesTheMemberOnTheServer) {
    Start();
    std::string shown;
    Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        Find(f, "2001");
        f.btnEdit->click();
        // a number the server's requests cannot carry is said and asked again at what was typed
        texts = {"30\xA6" "01", "3001"};
        messages.clear();
        f.btnEditNumber->click();
        shown = Text(f.EditFor("ACCOUNTNUM"));
        f.CM_Done->click();
    });
    EXPECT_EQ(shown, "3001");
    EXPECT_EQ(Members(), "1001|Lee|0400 111 222|0.0|0.0\n3001|Member 2001||20.0|100.0\n");
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter String", "Enter String"}));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Sorry: A/C Number cannot hold the character '\xA6'"), messages.end())
        << ::testing::PrintToString(messages);
}

struct TRightsCase {
    std::initializer_list<int> Rights;
    bool Add, Edit, Points, Dollars;
};

TEST_F(ShopperRemote, TheClerksRightsDecideWhatMayBeChanged) {
    Start();
    const TRightsCase cases[] = {
        {{}, false, false, false, false},
        {{25}, true, false, false, false},
        {{26}, false, true, false, false},
        {{26, 27}, false, true, true, false},
        {{26, 30}, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.Rights)));
        Rights(c.Rights);
        bool add = false, edit = false, points = false, dollars = false, receive = false, saves = true;
        Pick([&](TfFreqRemote& f) {
            receive = f.RzBitBtn1->isVisible();
            f.btnAdvanced->click();
            Find(f, "2001");
            add = f.btnAdd->isVisible();
            edit = f.btnEdit->isVisible();
            // the Edit page reached by its tab changes nothing without the right
            f.PC->setCurrentWidget(f.tsEdit);
            saves = f.btnSave->isVisible();
            f.PC->setCurrentWidget(f.tsFilter);
            f.btnEditClick(false);
            points = f.btnAddPoints->isVisible();
            dollars = f.btnAddDollars->isVisible();
            f.CM_Done->click();
        });
        EXPECT_EQ(add, c.Add);
        EXPECT_EQ(edit, c.Edit);
        EXPECT_FALSE(saves);
        EXPECT_EQ(points, c.Points);
        EXPECT_EQ(dollars, c.Dollars);
        EXPECT_EQ(receive, c.Dollars);
    }
}

// "Receive Dollars" on the Basic page: the deposit through the tender screen, credited on
// the server, and the member chosen again by its number with its new dollars.
TEST_F(ShopperRemote, ReceiveDollarsCreditsTheMemberAndChoosesItAgain) {
    Start();
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Shopper->SelectAccount("2001");
    Hub().SetTransNum("    1234");
    Hub().SetSaleType("SAL");
    fPayment->Session.Hooks.EnterMoney = [](Currency, const std::string&) { return Currency(15); };
    WhenShown(fPayment, [] {
        fPayment->Session.SetEditText(TTenderEdit::CashIn, "15.00");
        fPayment->Refresh();
        fPayment->CM_MethodOK->click();
    });
    bool done = false;
    EXPECT_TRUE(Pick([&](TfFreqRemote& f) {
        f.RzBitBtn1->click();
        done = f.Done();
    }));
    EXPECT_TRUE(done);
    EXPECT_EQ(Shopper->AccountNum, "2001");
    EXPECT_EQ(Hub().TransNum(), "    1234");
    EXPECT_EQ(Hub().SaleType(), "SAL");
    EXPECT_EQ(SaleMoney->Deposit(), Currency());
    EXPECT_EQ(Members(), "1001|Lee|0400 111 222|0.0|0.0\n2001|Member 2001||35.0|100.0\n");
    EXPECT_EQ(Shopper->DollarsAvailable, Currency(35));
    // without a shopper nothing is taken
    Shopper->SelectAccount("");
    Pick([&](TfFreqRemote& f) {
        f.RzBitBtn1->click();
        done = f.Done();
        f.btnScanCancel->click();
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(messages.back(), "Attention: Please select shopper first");
}

// The member editor docked in the setup navigator: no close panel, the search at once.
TEST_F(ShopperRemote, TheNavigatorsPage) {
    Start();
    QWidget host;
    host.resize(820, 620);
    TfFreqRemote page(TfZelChild::InPanel{}, &host);
    page.OpenPage();
    EXPECT_EQ(page.Book->currentWidget(), page.pAdvanced);
    EXPECT_EQ(page.PC->currentWidget(), page.tsSearch);
    EXPECT_TRUE(page.ClosePanel->isHidden());
    Find(page, "", "Lee");
    EXPECT_EQ(GridAccounts(page), std::vector<std::string>{"1001"});
    page.ClosePage();
    EXPECT_FALSE(page.ClosePanel->isHidden());
    EXPECT_NE(fFreqRemote, &page);   // the start-up's form stays the picker
}

// ---- the history report

TEST_F(ShopperRemote, TheHistoryReportFromTheServer) {
    const std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
        {{"PRODCODE", "11"}, {"GROUP", "1"}, {"DESCRIPTIO", "Flat White"}, {"AMOUNT", "9"}, {"QTY", "2"}, {"DOCKET", "501"},
         {"SALEDATE", "20261210"}},
        {{"PRODCODE", "12"}, {"GROUP", "1"}, {"DESCRIPTIO", "Muffin"}, {"AMOUNT", "4"}, {"QTY", "1"}, {"DOCKET", "501"},
         {"SALEDATE", "20261210"}},
        {{"PRODCODE", "balance"}, {"GROUP", "99"}, {"DESCRIPTIO", "Shopper Balance $20.00"}, {"AMOUNT", "20"},
         {"QTY", "0"}, {"DOCKET", "501"}, {"SALEDATE", "20261210"}},
        {{"PRODCODE", "Add_Point"}, {"GROUP", "99"}, {"DESCRIPTIO", "Manual"}, {"AMOUNT", "-50"}, {"QTY", "1"},
         {"DOCKET", "502"}, {"SALEDATE", "20261211"}},
    };
    for (const auto& r : rows) {
        auto values = r;
        values.push_back({"ACCOUNTNUM", "2001"});
        AddRow(fsDir, "TRACKLOG.DBF", {"TRACKLOG.NTX", "TRAKHIST.NTX"}, values);
    }
    // the store's own history of the member: one sale made here
    AddRow(data, "TRACKLOG.DBF", {"TRACKLOG.NTX", "TRAKHIST.NTX"},
           {{"ACCOUNTNUM", "2001"}, {"PRODCODE", "11"}, {"GROUP", "1"}, {"DESCRIPTIO", "Tea"}, {"AMOUNT", "3.5"},
            {"QTY", "1"}, {"DOCKET", "777"}, {"SALEDATE", "20261209"}});
    Start();
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    TClock::SetFixed(EncodeDateTime(2026, 12, 15, 9, 5));
    Shopper->SelectAccount("2001");
    const std::string rule(40, '-');
    const std::vector<std::string> last = {"- - - PRINTED on 15/12/2026 09:05 - - -", "      Store: 100 Till 001", rule,
                                           "Sale No: 502  - On: 11/12/2026", "Manual Add Points                 50.00",
                                           rule};
    std::vector<std::string> all = {"- - - PRINTED on 15/12/2026 09:05 - - -", "      Store: 100 Till 001", rule,
                                    "Sale No: 501  - On: 10/12/2026",
                                    "2 x Flat White                     9.00",
                                    "Muffin                             4.00",
                                    "                          --------------",
                                    "Shopper Dollar Balance            20.00",
                                    rule,
                                    "Sale No: 502  - On: 11/12/2026",
                                    "Manual Add Points                 50.00",
                                    rule};
    TfFSHistory form;
    EXPECT_EQ(form.seCount->value(), 10);
    EXPECT_EQ(form.seCount->maximum(), 100);
    form.seCount->setValue(1);
    EXPECT_EQ(form.ReportLines(), last);
    form.seCount->setValue(0);
    EXPECT_EQ(form.ReportLines(), all);

    // "&Show" previews; "&Print" sends the report to the receipt printer
    auto* print = dynamic_cast<TfPrintForm*>(Welcome().Links.Print);
    ASSERT_NE(print, nullptr);
    QString shown;
    WhenModal([&](QWidget* w) {
        shown = print->MemoText();
        Picture(w, "fshistory-preview.png");
        print->CM_Close->click();
    });
    form.btnShow->click();
    EXPECT_TRUE(shown.contains("Sale No: 501  - On: 10/12/2026")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Manual Add Points                 50.00")) << shown.toStdString();
    form.btnPrint->click();
    const std::string job = JoinPath(JoinPath(data, "Print"), "NRECEIPT.1");
    EXPECT_TRUE(uitest::WaitFor([&] {
        return postest::ReadFile(job).find("Manual Add Points                 50.00\r\n" + rule + "\r\n") != std::string::npos;
    })) << postest::ReadFile(job);
    EXPECT_NE(postest::ReadFile(job).find("2 x Flat White                     9.00\r\n"), std::string::npos);

    // the form, as the picker's History button shows it
    WhenShown([] { return dynamic_cast<TfFSHistory*>(QApplication::activeModalWidget()); }, [&](QWidget* w) {
        auto* h = dynamic_cast<TfFSHistory*>(w);
        EXPECT_EQ(h->lCustomer->text().toStdString(), "Customer: " + Shopper->DisplayName);
        Picture(w, "fshistory.png");
        h->btnDone->click();
    });
    Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        Find(f, "2001");
        f.CM_History->click();
        f.CM_Select->click();
    });

    // with the store keeping its shoppers, the store's own rows
    Local(true);
    EXPECT_EQ(form.ReportLines(), (std::vector<std::string>{"- - - PRINTED on 15/12/2026 09:05 - - -",
                                                            "      Store: 100 Till 001", rule,
                                                            "Sale No: 777  - On: 09/12/2026",
                                                            "Tea                                3.50", rule}));
    Local(false);
    // nobody's history, and the server away
    messages.clear();
    Shopper->SelectAccount("1001");
    EXPECT_TRUE(form.ReportLines().empty());
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    EXPECT_TRUE(form.ReportLines().empty());
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: There is no history for the selected shopper.",
                                                  "Sorry: Could not connect to Frequent Shopper server."}));
}

// ---- the details form of the sales screen

TEST_F(ShopperRemote, TheDetailsFormSavesWhereTheShoppersAreKept) {
    Start();
    ASSERT_NE(fMain, nullptr);
    ASSERT_TRUE(fMain->Seams.ShowShopperDetails);
    // on the server: the phone cleared
    Shopper->SelectAccount("1001");
    std::string phone, points, opened;
    WhenModal([&](QWidget* w) {
        auto* d = dynamic_cast<TfFsDetails*>(w);
        ASSERT_NE(d, nullptr);
        phone = Text(d->EditFor("PHONE"));
        EXPECT_EQ(Text(d->EditFor("BIRTHDAY")), "");
        EXPECT_TRUE(d->EditFor("DOLLAVAIL")->isReadOnly());
        d->EditFor("PHONE")->clear();
        // the birthday through the date prompt, which opens twenty years back
        WhenShown([] { return dynamic_cast<TfDateEdit*>(QApplication::activeModalWidget()); }, [&](QWidget* p) {
            auto* prompt = dynamic_cast<TfDateEdit*>(p);
            opened = prompt->Edit1->text().toStdString();
            prompt->Edit1->setText(QString::fromStdString(FormatShortDate(EncodeDate(1990, 3, 2))));
            prompt->btnOK->click();
        });
        QTest::mouseClick(d->EditFor("BIRTHDAY"), Qt::LeftButton);
        EXPECT_EQ(Text(d->EditFor("BIRTHDAY")), "02/03/1990");
        Picture(w, "fsdetails.png");
        d->btnProceed->click();
    });
    fMain->Seams.ShowShopperDetails();
    EXPECT_EQ(phone, "0400 111 222");
    EXPECT_EQ(opened, FormatShortDate(EncodeDate(2006, 12, 14)));
    const std::string birthday = dir.file("birthday.py");
    postest::WriteFile(birthday, "import sys\nfrom dbfread import DBF\n"
                                 "print([str(r['BIRTHDAY']) for r in DBF(sys.argv[1] + '/TRACKER.DBF') if r['ACCOUNTNUM'].strip() == '1001'])\n");
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", birthday, fsDir}).out, "['1990-03-02']\n");
    EXPECT_EQ(Members(), "1001|Lee||0.0|0.0\n2001|Member 2001||20.0|100.0\n");

    // in the store's TRACKER: a new mobile; Cancel keeps what was there
    Local(true);
    Shopper->SelectAccount("");
    Shopper->SelectAccount("2001");
    for (const bool proceed : {true, false}) {
        WhenModal([&](QWidget* w) {
            auto* d = dynamic_cast<TfFsDetails*>(w);
            ASSERT_NE(d, nullptr);
            points = Text(d->EditFor("TTL_PU_AMT"));
            d->EditFor("MOBILE")->setText(proceed ? "0411 000 999" : "0499 999 999");
            (proceed ? d->btnProceed : d->btnCancel)->click();
        });
        fMain->Seams.ShowShopperDetails();
    }
    EXPECT_EQ(points.rfind("100", 0), 0u) << points;
    const std::string file = dir.file("mobile.py");
    postest::WriteFile(file, "import sys\nfrom dbfread import DBF\n"
                             "print([r['MOBILE'].strip() for r in DBF(sys.argv[1] + '/TRACKER.DBF') if r['ACCOUNTNUM'].strip() == '2001'])\n");
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", file, data}).out, "['0411 000 999']\n");
}


// ---- ShopperAwards: what a member is given and taken, once, on whichever side keeps it

struct ShopperAwards : ShopperRemote {
    // "dollars|points" of a member in the TRACKER of folder.
    std::string Figures(const std::string& folder, const std::string& account) {
        const std::string file = dir.file("figures.py");
        postest::WriteFile(file, "import sys\nfrom dbfread import DBF\n"
                                 "for r in DBF(sys.argv[1] + '/TRACKER.DBF'):\n"
                                 "    if r['ACCOUNTNUM'].strip() == sys.argv[2]:\n"
                                 "        print('%.2f|%.2f' % (r['DOLLAVAIL'] or 0, r['TTL_PU_AMT'] or 0))\n");
        return postest::RunProgram({"/usr/bin/python3", file, folder, account}).out;
    }
    // "code amount" of the member's history rows in the TRACKLOG of folder.
    std::string Rows(const std::string& folder, const std::string& account) {
        const std::string file = dir.file("rows.py");
        postest::WriteFile(file, "import sys\nfrom dbfread import DBF\n"
                                 "for r in DBF(sys.argv[1] + '/TRACKLOG.DBF'):\n"
                                 "    if r['ACCOUNTNUM'].strip() == sys.argv[2]: print(r['PRODCODE'].strip(), r['AMOUNT'])\n");
        return postest::RunProgram({"/usr/bin/python3", file, folder, account}).out;
    }
    // Another terminal's sale gives the member Points more, in the store's TRACKER.
    void OtherTerminalAddsPoints(const std::string& account, const char* points) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("TRACKER.DBF");
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (CalcTrim(t.FieldByName("ACCOUNTNUM").AsString()) == account) {
                ASSERT_TRUE(t.RLock(t.RecNo()));
                t.Edit();
                t.FieldByName("TTL_PU_AMT").SetAsCurrency(t.FieldByName("TTL_PU_AMT").AsCurrency() + Currency::Parse(points));
                t.Post();
                t.RUnlock(t.RecNo());
            }
        t.Close();
    }
};

// Club T: a point a dollar, 5.00 at 10 points. A layby's deposit of 2.00 takes the
// member's 8.8 points to 10.8: a reward of 5.00 and 0.8 points left. Another terminal's
// sale gives the member 0.5 points meanwhile. Deleted, the layby takes back its 2 points
// and the reward they reached: 9.3 points and no dollars, as if only the other sale had
// been; in the store's tables and on the shopper server alike.
TEST_F(ShopperAwards, DeletingALaybyTakesBackWhatItsDepositEarned) {
    Club("T", 1, 10, "5.00");
    Member("2002", "T", "0", "8.8");
    Member("2003", "T", "0", "8.8");
    Start();
    Rights({12, 25, 26, 27, 30});
    struct TCase {
        const char* name;
        bool local;
        const char* member;
    };
    for (const TCase& c : {TCase{"kept in the store", true, "2002"}, TCase{"kept on the server", false, "2003"}}) {
        SCOPED_TRACE(c.name);
        Local(c.local);
        const std::string folder = c.local ? data : fsDir;
        laybytest::MakeLayby(Hub(), "20.00", "2.00", c.member);
        ASSERT_EQ(Figures(folder, c.member), "5.00|0.80\n");
        if (c.local) {
            OtherTerminalAddsPoints(c.member, "0.5");
        } else {
            Currency dollars, points;
            std::string error;
            ASSERT_TRUE(AdjustMemberRemote(c.member, false, Currency::Parse("0.5"), dollars, points, error)) << error;
        }
        Shopper->SelectAccount("");
        Shopper->SelectAccount(c.member);
        yesNoAnswer = true;
        auto f = laybytest::Form(Welcome());
        ASSERT_NE(f, nullptr);
        WhenModal([&](QWidget*) { f->CM_Delete->click(); });
        f->ShowShopperLaybys();
        EXPECT_EQ(Figures(folder, c.member), "0.00|9.30\n");
        const std::string rows = Rows(folder, c.member);
        EXPECT_NE(rows.find("BONUS 5.0\n"), std::string::npos) << rows;
        EXPECT_NE(rows.find("BONUS -5.0\n"), std::string::npos) << rows;
        EXPECT_TRUE(TShopperOutbox().Waiting().empty());
    }
}

// A layby of 300.00 with 160.00 paid, redone and cut to 100.00: Total refuses it, saying
// why, and the sale stays with what was paid; nothing is posted. Brought to 180.00 it is
// posted owing 20.00.
TEST_F(ShopperAwards, ARedoneLaybyCutBelowWhatWasPaidIsRefused) {
    Start();
    Local(true);
    const std::string number = CalcTrim(laybytest::MakeLayby(Hub(), "300.00", "160.00", "2001"));
    auto laybys = [this] {
        const std::string file = dir.file("laybys.py");
        postest::WriteFile(file, "import sys\nfrom dbfread import DBF\n"
                                 "for r in DBF(sys.argv[1] + '/LAYBYHED.DBF'): print('%s|%.2f' % (r['NUMBER'].strip(), r['OWING']))\n");
        return postest::RunProgram({"/usr/bin/python3", file, data}).out;
    };
    ASSERT_EQ(laybys(), number + "|140.00\n");
    Shopper->SelectAccount("2001");
    yesNoAnswer = true;
    auto f = laybytest::Form(Welcome());
    ASSERT_NE(f, nullptr);
    WhenModal([&](QWidget*) { f->btnRedo->click(); });
    ASSERT_EQ(f->ShowShopperLaybys(), 3);
    // the 300.00 line out, one of 100.00 in
    MainController->DeleteItem(1, false, true);
    laybytest::SetLine(CurrentSale->Items(CurrentSale->ItemCount() + 1), "2", "100.00");
    MainController->RecalcTotals();
    messages.clear();
    yesNoAnswer = false;
    fMain->TotalClick(true);
    EXPECT_EQ(messages, (std::vector<std::string>{"VIP: Is this a VIP customer?",
                                                  "Sorry: This Layby is now $100.00, less than the $160.00 already paid "
                                                  "on it. Add to it, or delete the Layby to refund what was paid."}));
    EXPECT_EQ(laybys(), number + "|140.00\n");
    EXPECT_EQ(CurrentSale->ItemCount(), 1);
    EXPECT_EQ(SaleMoney->Deposit(), Currency::Parse("160.00"));
    laybytest::SetLine(CurrentSale->Items(2), "3", "80.00");
    MainController->RecalcTotals();
    fMain->TotalClick(true);
    EXPECT_EQ(CurrentSale->ItemCount(), 0);
    EXPECT_EQ(laybys(), number + "|20.00\n");
}

// Member 2001 holds 20.00. "Add dollars" of -50.00 is refused at the terminal; another
// terminal takes 15.00 off while this one has the member open, so -10.00 is refused by the
// server; -5.00 takes the member to nothing. The server refuses a request that would go
// below it whoever sends it. Points likewise: 150 of the 100 held are refused. Dollars
// typed with a fraction of a cent are refused before anything is sent.
TEST_F(ShopperAwards, AddDollarsNeverTakesAMemberBelowNothing) {
    Start();
    struct TCase {
        const char* name;
        const char* other;   // taken off by another terminal meanwhile, or ""
        const char* typed;
        const char* said;
        bool points = false;
    };
    const TCase cases[] = {
        {"points beyond those held", "", "-150", "POS: Member 2001 has 100.00 points: 150.00 cannot be taken off", true},
        {"a fraction of a cent", "", "5.005", "POS: Add dollars takes at most 2 decimals"},
        {"more than held", "", "-50.00", "POS: Member 2001 has $20.00: $50.00 cannot be taken off"},
        {"spent elsewhere meanwhile", "-15.00", "-10.00", "POS: Failed to save. Member 2001 has $5.00: $10.00 cannot be taken off"},
        {"all that is left", "", "-5.00", "POS: Saved successfully"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Pick([&](TfFreqRemote& f) {
            f.btnAdvanced->click();
            Find(f, "2001");
            SelectRow(f, "2001");
            f.btnEdit->click();
            if (*c.other) {
                Currency dollars, points;
                std::string error;
                ASSERT_TRUE(AdjustMemberRemote("2001", true, Currency::Parse(c.other), dollars, points, error)) << error;
            }
            amounts = {Currency::Parse(c.typed)};
            (c.points ? f.btnAddPoints : f.btnAddDollars)->click();
            f.CM_Done->click();
        });
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
    }
    EXPECT_EQ(Members(), "1001|Lee|0400 111 222|0.0|0.0\n2001|Member 2001||0.0|100.0\n");
    EXPECT_EQ(History("2001"), "ADD_DOLLAR -15.0\nADD_DOLLAR -5.0\n");
    Currency dollars, points;
    std::string error;
    EXPECT_FALSE(AdjustMemberRemote("2001", true, Currency::Parse("-0.01"), dollars, points, error));
    EXPECT_EQ(error, "Member 2001 has $0.00: $0.01 cannot be taken off");
    EXPECT_FALSE(AdjustMemberRemote("2001", false, Currency::Parse("-100.01"), dollars, points, error));
    EXPECT_EQ(error, "Member 2001 has 100.00 points: 100.01 cannot be taken off");
}

// A new member numbered by the server whose reply is lost: the save is sent again with its
// key and the member is added once, the number the server gave shown.
TEST_F(ShopperAwards, ANewMemberWhoseReplyIsLostIsAddedOnce) {
    fs = std::make_unique<postest::TFsServerProcess>(fsDir, std::vector<std::string>{"--drop-reply", "1"});
    Start();
    Ini->WriteBoolSetting(80, true);
    std::vector<std::string> grid;
    Pick([&](TfFreqRemote& f) {
        f.btnAdvanced->click();
        Find(f, "");
        f.btnAdd->click();
        f.EditFor("FIRSTNAME")->setText("New");
        f.EditFor("SURNAME")->setText("Comer");
        f.cbClub->setCurrentIndex(0);
        emit f.cbClub->activated(0);
        f.btnSave->click();
        // an operator told it failed saves again
        if (!messages.empty() && messages.back() != "POS: Saved successfully") f.btnSave->click();
        grid = GridAccounts(f);
        f.CM_Done->click();
    });
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Saved successfully"});
    EXPECT_EQ(grid, (std::vector<std::string>{"1001", "2001", "2002"}));
    EXPECT_EQ(Members(), "1001|Lee|0400 111 222|0.0|0.0\n2001|Member 2001||20.0|100.0\n2002|Comer||0.0|0.0\n");
}

// ---- LaybyLoyalty: what a layby's money earns, what its deletion gives back, and whose it
// stays when the card is renumbered; in the store's tables and on the shopper server alike

struct LaybyLoyalty : ShopperAwards {
    void SetUp() override {
        ShopperAwards::SetUp();
        Club("ONE", 1, 0, "0");   // a point a dollar, no rewards
    }
    void Start() {
        ShopperAwards::Start();
        Rights({12, 25, 26, 27, 30});
    }
    // A layby of Total for the member taken by the sale engine as the tender screen leaves
    // it: the deposit, the cash handed over, card 1 and the shopper dollars tendered.
    std::string MakeLayby(const std::string& member, const char* total, const char* deposit, const char* cash,
                          const char* card = "0", const char* dollars = "0") {
        const Currency t = Currency::Parse(total);
        Shopper->SelectAccount("");
        Shopper->SelectAccount(member);
        TSell& s = *CurrentSale;
        s.Clear();
        laybytest::SetLine(s.Items(1), "1", total);
        Hub().SetSaleType("LBY");
        SaleMoney->Clear();
        SaleMoney->ResetTotal(t);
        SaleMoney->SetNetSale(t);
        SaleMoney->SetDeposit(Currency::Parse(deposit));
        SaleMoney->SetCashAmt(Currency::Parse(cash));
        SaleMoney->SetCardAmount(1, Currency::Parse(card));
        SaleMoney->SetFSAmt(Currency::Parse(dollars));
        Hub().GrossSale = t;
        Hub().LaybySeq = 1;
        std::string number;
        DM->GetNextTransNo(false, number);
        Hub().SetTransNum(number);
        Calc->FinaliseSale(1);
        s.Clear();
        return Hub().TransNum();
    }
    // Work done by terminal 002 in a process of its own, with its own journal and locks (the
    // shopper server's link is this terminal's); the test fails unless it ran through.
    void AsOtherTerminal(const std::string& Journal, const std::function<void()>& Work) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                FinaliseLinks.JournalPath = Journal;
                Hub().TerminalID = "002";
                Shopper = nullptr;
                Work();
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "terminal 002's work was not posted";
    }
    // Drawer A is clerk 1's (NRECEIPT), drawer B clerk 2's (NKITCHEN); the business-
    // intelligence files are written.
    void TwoDrawers() {
        for (const auto& [clerk, drawer] : {std::pair{"1", "NRECEIPT"}, std::pair{"2", "NKITCHEN"}}) {
            TDMTable& t = DM->tTrSum;
            const bool opened = !t.Active();
            if (opened) t.Open();
            ASSERT_TRUE(t.Locate({"CATEG", "NUMBR"}, {std::string("5"), PadLeft(clerk, 5)})) << clerk;
            t.Edit();
            t.FieldByName("P4").SetAsString(drawer);
            t.Post();
            if (opened) t.Close();
        }
        LIni->WriteBoolSetting(14, true);
        LIni->WriteStringSetting(71, "S1");
        till = Hub().TerminalID;
    }
    // 10:05 on the Day of December at this terminal, the clerk signed on.
    void OnDay(int Day, const char* ClerkNo) {
        TClock::SetFixed(EncodeDateTime(2026, 12, Day, 10, 5));
        Hub().TerminalID = till;
        Clerk->SignOn(ClerkNo);
        Clerk->ClerkTrusted = true;
    }
    // Terminal 002 in a process of its own (its own journal and locks) sells 4.50 cash on
    // drawer B (clerk 2): the same running-totals rows and drawer as this terminal's.
    void OtherTerminalSells() {
        std::string number;
        DM->GetNextTransNo(false, number);
        for (TDMTable* t : DM->Tables())
            if (t->Active()) t->Close();
        AsOtherTerminal(dir.file("t002-" + std::to_string(++sold) + ".jrnl"), [&] {
            Clerk->SignOn("2");
            const Currency a = Currency::Parse("4.50");
            TPostingPlan plan;
            plan.Add("2", "01", "Gross Sales", 1, a);
            plan.Add("2", "02", "Net Sales", 1, a);
            plan.Add("2", "03", "Number of Customers", 1, 0);
            Calc->CashInDrawer(1, a, &plan);
            std::vector<TPostStep> steps = TotalSteps(plan);
            const TDateTime now = TClock::Now();
            steps.push_back(CaptureAppend(DM->tPosHead, "POSNUMHD", "NUMBER", [&](TDbfTable& t) {
                t.FieldByName("NUMBER").SetAsString(PadLeft(CalcTrim(number), 9));
                t.FieldByName("TR_TYPE").SetAsString("PUR");
                t.FieldByName("TERMINAL").SetAsString("002");
                t.FieldByName("STORNUM").SetAsString(Store->GetStoreNumber());
                t.FieldByName("CLERK").SetAsString("2");
                t.FieldByName("DRAWER").SetAsString("NKITCHEN");
                t.FieldByName("INVDATE").SetAsDateTime(now);
                t.FieldByName("TRN_TIME").SetAsString("10:06:00");
                t.FieldByName("INVTOTAL").SetAsCurrency(a);
                t.FieldByName("CASH_AMT").SetAsCurrency(a);
            }));
            TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run(number, "Sale", steps);
        });
    }
    // "drawer net cash" of this terminal's shift by drawer; then the shift's Z closes it.
    std::string Shift() {
        TShiftScan scan;
        scan.GatherShiftData(TShiftScan::DrawerIndex, false);
        std::string out;
        for (size_t i = 0; i < scan.Names.size() && i < scan.Data.size(); ++i)
            out += CalcTrim(scan.Names[i]) + " " + scan.Data[i].A[saNetSales].ToString(2) + " " +
                   scan.Data[i].A[saCash].ToString(2) + "\n";
        yesNoAnswer = true;   // "Clear the Sales Journal?"
        EXPECT_NO_THROW(terminal->Forms->Print->PrintShiftReport());
        return out;
    }
    // The X: "net cash" (2/02, 2/04).
    std::string X() { return Total("2", "02").ToString(2) + " " + Total("2", "04").ToString(2); }
    // The 30-day cash/card report's cash of the block titled Title.
    static std::string CashOf(const std::vector<std::string>& Lines, const std::string& Title) {
        for (size_t i = 0; i + 2 < Lines.size(); ++i)
            if (Lines[i].rfind(Title, 0) == 0) return CalcTrim(Lines[i + 2].substr(0, 20));
        return "no " + Title;
    }
    std::string till;
    int sold = 0;
    // The member's layby redone on the sales screen with a 3.00 line more (the layby screen's
    // Redo; the sales screen holds the layby then), nothing tendered, no tax invoice;
    // Meanwhile runs before the Total. Posts: the sale is to be stored.
    void RedoWithALineMore(const std::string& member, const std::function<void()>& Meanwhile = nullptr,
                           bool Posts = true) {
        Shopper->SelectAccount("");
        Shopper->SelectAccount(member);
        yesNoAnswer = true;
        {
            auto f = laybytest::Form(Welcome());
            ASSERT_NE(f, nullptr);
            WhenModal([&](QWidget*) { f->btnRedo->click(); });
            ASSERT_EQ(f->ShowShopperLaybys(), 3);
        }
        ASSERT_NE(fMain, nullptr);
        laybytest::SetLine(CurrentSale->Items(CurrentSale->ItemCount() + 1), "2", "3.00");
        MainController->RecalcTotals();
        if (Meanwhile) Meanwhile();
        yesNoAnswer = false;
        fMain->TotalClick(true);
        if (Posts) ASSERT_EQ(CurrentSale->ItemCount(), 0) << ::testing::PrintToString(messages);
    }
    // A payment of the member's layby as the layby screen takes it: the row locked, the
    // tender (cash handed over and shopper dollars), the payment posted.
    void Pay(const std::string& number, const char* cash, const char* dollars = "0") {
        TDMTable& t = DM->tLaybyHead;
        t.Open();
        ASSERT_TRUE(NtxFindKey(t, number, true));
        ASSERT_TRUE(layby::LockRow());
        SaleMoney->Clear();
        SaleMoney->ResetTotal(t.FieldByName("OWING").AsCurrency());
        const Currency paid = Currency::Parse(cash) + Currency::Parse(dollars);
        SaleMoney->SetDeposit(std::min(paid, t.FieldByName("OWING").AsCurrency()));
        SaleMoney->SetNetSale(SaleMoney->Deposit());
        SaleMoney->SetDepositMode(true);
        SaleMoney->SetCashAmt(Currency::Parse(cash));
        SaleMoney->SetFSAmt(Currency::Parse(dollars));
        layby::PostPayment(SaleMoney->GetTenderTotal() - SaleMoney->GetChange(), layby::TakeNumber());
        t.Close();
    }
    // Delete on the member's layby screen, as the clerk presses it.
    void Delete(const std::string& member, const std::function<void()>& Meanwhile = nullptr) {
        Shopper->SelectAccount("");
        Shopper->SelectAccount(member);
        yesNoAnswer = true;
        auto f = laybytest::Form(Welcome());
        ASSERT_NE(f, nullptr);
        WhenModal([&](QWidget*) {
            if (Meanwhile) Meanwhile();
            QTest::mouseClick(f->CM_Delete, Qt::LeftButton, {}, f->CM_Delete->rect().center());
            if (f->isVisible()) f->CM_Close->click();
        });
        f->ShowShopperLaybys();
    }
    std::string Py(const std::string& script, const std::string& file) {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c", "import dbfread,sys\n" + script, JoinPath(data, file)});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    // DYES of a running-totals row.
    Currency Total(const char* categ, const char* numbr) {
        const std::string out = Py("print(sum((r['DYES'] or 0) for r in dbfread.DBF(sys.argv[1]) if str(r['CATEG']).strip()"
                                   " == '" + std::string(categ) + "' and r['NUMBR'].strip() == '" + numbr + "'))",
                                   "TRSUM100.DBF");
        return Currency::Parse(CalcTrim(out.substr(0, out.find('\n'))).c_str());
    }
    // "CASH_AMT|FS_AMT" of the refund record of a layby, "" when there is none.
    std::string Refund(const std::string& number) {
        return Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " if r['TR_TYPE'].strip() == 'LBR' and r['LAYBY_ACC'].strip() == '" + CalcTrim(number) + "':\n"
                  "  print('%.2f|%.2f' % (r['CASH_AMT'] or 0, r['FS_AMT'] or 0))",
                  "POSHEAD.DBF");
    }
    // The card From renumbered To on the server form, as the clerk does it.
    void Renumber(const char* From, const char* To) {
        Pick([&](TfFreqRemote& f) {
            f.btnAdvanced->click();
            Find(f, From);
            QTest::mouseClick(f.btnEdit, Qt::LeftButton, {}, f.btnEdit->rect().center());
            texts = {To};
            QTest::mouseClick(f.btnEditNumber, Qt::LeftButton, {}, f.btnEditNumber->rect().center());
            f.CM_Done->click();
        });
    }
    // One line waits for the card From, the server is away. The server back, the card is
    // renumbered To: its figures are Before until the outbox is sent, then After.
    void RenumberAndSend(const char* From, const char* To, const char* Before, const char* After) {
        ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u) << ::testing::PrintToString(TShopperOutbox().Waiting());
        fs->Restart();
        ASSERT_TRUE(WaitConnected());
        Renumber(From, To);
        ASSERT_EQ(Figures(fsDir, To), Before);
        EXPECT_TRUE(TShopperOutbox().Flush());
        EXPECT_EQ(Figures(fsDir, To), After);
        EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
    }
    // The member buys 20.00 of shopper dollars with cash while the server is away (killed):
    // the credit waits in the outbox.
    void BuyDollarsWhileAway(const std::string& member) {
        Shopper->SelectAccount("");
        Shopper->SelectAccount(member);
        fs->Kill();
        WaitConnected(false);
        BuyDollars();
    }
    // The selected member buys 20.00 of shopper dollars with cash.
    void BuyDollars() {
        std::string number;
        DM->GetNextTransNo(false, number);
        Hub().SetTransNum(number);
        Hub().SetSaleType("FSD");
        SaleMoney->Clear();
        SaleMoney->SetNetSale(Currency::Parse("20.00"));
        SaleMoney->SetCashAmt(Currency::Parse("20.00"));
        PostShopperDeposit(ShopperDepositCredit());
    }
    // Card From renumbered To by another terminal: the request its server form sends, on its
    // own link (a reply the server drops changes nothing here; the tables are read back).
    void RenumberElsewhere(const char* From, const char* To) {
        TPosChat other;
        other.SetClientPort(fs->Port());
        ASSERT_TRUE(other.TryConnect());
        TRxTx ask;
        ask.AddTxFields({"SHOPPER", "EDIT_NUMBER", From, To, "2"});
        other.SendQuery(ask, 3);
        other.Disconnect();
    }
    // Members kept here, a pair for each of Count cases: Prefix + case + "1" (50.00 dollars,
    // 3.2 points) and Prefix + case + "3" (50.00 dollars, 10 points).
    void StartWithKeptMembers(const std::string& Prefix, size_t Count) {
        for (size_t i = 0; i < Count; ++i) {
            Member(Prefix + std::to_string(i) + "1", "ONE", "50", "3.2");
            Member(Prefix + std::to_string(i) + "3", "ONE", "50", "10");
        }
        Start();
        Local(true);
    }
    // A layby of 5.00 with 2.00 cash for the kept member whose TRACKER record is Rec, while
    // another terminal holds that record: its points wait here. The layby's number.
    std::string LaybyWhileItsRowIsHeld(const std::string& Member, uint32_t Rec) {
        shoppertest::TOtherRecordLock held(data, "TRACKER.DBF", Rec);
        EXPECT_TRUE(held.Locked);
        return CalcTrim(MakeLayby(Member, "5.00", "2.00", "2.00"));
    }
    // The member job waiting in the outbox is run and cut at Stage (as a terminal stopped
    // there): it stays unfinished in the posting journal.
    void CutWaitingJobAt(const std::string& Stage) {
        PostingStageHook = [Stage, cut = false](const std::string& At) mutable {
            if (!cut && At == Stage) {
                cut = true;
                throw EZelGeneralError("cut");
            }
        };
        EXPECT_FALSE(TShopperOutbox().Flush());
        PostingStageHook = nullptr;
        ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
    }
    // "NUMBER|CUSTOMER" of the laybys and "TR_TYPE|CUSTOMER" of the sales that name a member.
    std::string Named(const char* file, const char* what) {
        return Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " if (r['CUSTOMER'] or '').strip(): print('%s|%s' % (r['" + std::string(what) +
                      "'].strip(), r['CUSTOMER'].strip()))",
                  file);
    }
};

// The hand-worked deposit on the sales screen, key by key: member 1001 holds 3.2 points
// (its club VIP here a point a dollar). Croissant (5.00) typed, Layby, 2.00 on the keyboard
// as the deposit, a $5 note on the tender screen: 3.00 change, 2.00 kept: 5.2 points, not
// the 8.2 the note would give.
TEST_F(LaybyLoyalty, TheHandWorkedDepositOnTheSalesScreen) {
    AddRow(data, "CLUB.DBF", {"CLUB.NTX"}, {{"CLUB", "PT1"}, {"CLUBDESC", "A point a dollar"}, {"CLUBPTS", "1"},
                                             {"CLUBREWRD", "0"}, {"CLUBDOLL", "0"}, {"DISPNAME", "F"}});
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "TRACKER.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (CalcTrim(t.FieldByName("ACCOUNTNUM").AsString()) == "1001") {
                t.Edit();
                t.FieldByName("CLUB").SetAsString("PT1");
                t.FieldByName("TTL_PU_AMT").SetAsCurrency(Currency::Parse("3.2"));
                t.Post();
            }
        t.Close();
    }
    Start();
    Local(true);
    InstallKeyRouter();
    codes = {"2"};
    Welcome().CM_MainClick();
    ASSERT_TRUE(uitest::WaitFor([] { return fMain->StartMessages == 1; }));
    ASSERT_TRUE(uitest::WaitFor([] { return Clerk && Clerk->ClerkNumber() == "2"; }));
    Shopper->SelectAccount("1001");
    fMain->activateWindow();
    fMain->FocusSellGrid();
    fMain->ID_Sell->setFocus();
    ASSERT_TRUE(uitest::WaitFor([] { return QApplication::focusWidget() == fMain->ID_Sell; }));
    auto press = [](int key, const QString& text) {
        QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : fMain;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text), up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &down);
        QApplication::sendEvent(w, &up);
    };
    press(Qt::Key_1, "1");
    press(Qt::Key_1, "1");
    press(Qt::Key_Return, "\r");
    ASSERT_TRUE(uitest::WaitFor([] { return CurrentSale->ItemCount() == 1; }));
    ASSERT_EQ(CurrentSale->Items(1).LINETOT, Currency::Parse("5.00"));
    WhenShown(fKeyBoard, [] {
        fKeyBoard->key("btn2")->click();
        fKeyBoard->key("btnAccept")->click();
    });
    std::string due;
    WhenShown(fPayment, [&] {
        QTest::mouseClick(fPayment->findChild<QPushButton*>("SpeedButton5"), Qt::LeftButton);
        due = fPayment->ID_DiffCap->text().toStdString() + " " + fPayment->ID_Difference->text().simplified().toStdString();
        QTest::mouseClick(fPayment->CM_MethodOK, Qt::LeftButton);
    });
    yesNoAnswer = false;
    QTest::mouseClick(fMain->btnLayby, Qt::LeftButton, {}, fMain->btnLayby->rect().center());
    ASSERT_TRUE(uitest::WaitFor([] { return CurrentSale->ItemCount() == 0 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(due, "Change $ 3.00");
    EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                 " if r['TR_TYPE'].strip() == 'LBY': print('%.2f|%.2f' % (r['CASH_AMT'], r['CHANGE_AMT']))",
                 "POSHEAD.DBF"),
              "5.00|3.00\n");
    EXPECT_EQ(Figures(data, "1001"), "0.00|5.20\n");
}

// A layby deposit of 2.00 for a member of 50.00 dollars and 3.2 points, tendered four ways.
struct TDepositWay {
    const char *Name, *Cash, *Card, *Dollars;
    const char* Deposited;   // "dollars|points" after the deposit
    const char* Refund;      // the refund record of its deletion: "cash|dollars"
    const char* Drawer;      // cash in drawer (2/04) after the delete, less before the deposit
};
const TDepositWay kDepositWays[] = {
    {"a $5 note", "5.00", "0", "0", "50.00|5.20\n", "-2.00|0.00\n", "0.00"},
    {"a card", "0", "2.00", "0", "50.00|5.20\n", "-2.00|0.00\n", "-2.00"},
    {"shopper dollars", "0", "0", "2.00", "48.00|3.20\n", "0.00|-2.00\n", "0.00"},
    {"cash and dollars", "1.00", "0", "1.00", "49.00|4.20\n", "-1.00|-1.00\n", "0.00"},
    {"dollars and a $5 note", "5.00", "0", "1.00", "49.00|4.20\n", "-1.00|-1.00\n", "0.00"},
    {"a card and a $5 note", "5.00", "1.00", "0", "50.00|5.20\n", "-2.00|0.00\n", "-1.00"},
};

// Club ONE gives a point a dollar. Each member holds 50.00 dollars and 3.2 points; a layby
// of 5.00 takes a deposit of 2.00, tendered four ways; meanwhile another terminal's sale
// gives the member 0.5 points; then the layby is deleted.
//   - a $5 note: 3.00 change, 2.00 kept: 2 points (5.2). Back: 2.00 cash; drawer +2 -2.
//   - card 1: 2 points. Back: 2.00 cash (cards go back as cash); drawer -2.00.
//   - shopper dollars: no points, 48.00 dollars. Back: 2.00 dollars, no cash; drawer 0.
//   - 1.00 cash and 1.00 dollars: 1 point, 49.00. Back: 1.00 of each; drawer 0.
//   - 1.00 dollars and a $5 note: 4.00 change, 1.00 kept: as 1.00 cash and 1.00 dollars.
//   - card 1 1.00 and a $5 note: 4.00 change, 1.00 kept: 2 points. Back: 2.00 cash; drawer
//     +1 -2 = -1.00.
// After the delete every member holds 50.00 and 3.70 points: the other sale's only.
TEST_F(LaybyLoyalty, EachPartOfADepositEarnsAndGoesBackTheWayItCameIn) {
    for (size_t i = 1; i <= 2 * std::size(kDepositWays); ++i) Member(std::to_string(3100 + i), "ONE", "50", "3.2");
    Start();
    int n = 0;
    for (const bool local : {true, false}) {
        Local(local);
        const std::string folder = local ? data : fsDir;
        for (const TDepositWay& c : kDepositWays) {
            SCOPED_TRACE(std::string(local ? "kept in the store: " : "kept on the server: ") + c.Name);
            const std::string member = std::to_string(3100 + ++n);
            const Currency drawer = Total("2", "04"), spent = Total("2", "27");
            const std::string number = MakeLayby(member, "5.00", "2.00", c.Cash, c.Card, c.Dollars);
            EXPECT_EQ(Figures(folder, member), c.Deposited);
            if (local) {
                OtherTerminalAddsPoints(member, "0.5");
            } else {
                Currency dollars, points;
                std::string error;
                ASSERT_TRUE(AdjustMemberRemote(member, false, Currency::Parse("0.5"), dollars, points, error)) << error;
            }
            Delete(member);
            EXPECT_EQ(Refund(number), c.Refund);
            EXPECT_EQ(Figures(folder, member), "50.00|3.70\n");
            EXPECT_EQ(Total("2", "04") - drawer, Currency::Parse(c.Drawer));
            EXPECT_EQ(Total("2", "27"), spent);   // the dollars used went back
            EXPECT_TRUE(TShopperOutbox().Waiting().empty());
        }
    }
}

// AccruePointsLayby: the deposit of 2.00 ($5 note) earns 2 points; a payment of 2.00 (1.00
// cash, 1.00 shopper dollars) and the last 1.00 in cash complete it. On, the completing
// payment earns on what the payments kept less their dollars, 2.00: 3.2 + 2 + 2 = 7.2, as a
// sale of 5.00 with 1.00 in dollars would (not on the whole 5.00 again: 10.2). Off, the
// deposit's only: 5.2. Either way the 1.00 of dollars is spent: 49.00.
TEST_F(LaybyLoyalty, TheCompletingPaymentEarnsOnlyWhatWasNotEarned) {
    Member("3201", "ONE", "50", "3.2");
    Member("3202", "ONE", "50", "3.2");
    Start();
    Local(true);
    const struct {
        const char* Member;
        bool Accrue;
        const char* After;
    } cases[] = {{"3201", true, "49.00|7.20\n"}, {"3202", false, "49.00|5.20\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Accrue);
        Ini->WriteBoolSetting(76, c.Accrue);
        const std::string number = MakeLayby(c.Member, "5.00", "2.00", "5.00");
        Pay(number, "1.00", "1.00");
        Pay(number, "1.00");
        EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]): print('%.2f' % r['OWING'])", "LAYBYHED.DBF").substr(0, 4), "0.00");
        EXPECT_EQ(Figures(data, c.Member), c.After);
    }
}

// The layby screen lists the layby (2.00 paid of 5.00); before Delete is pressed another
// terminal takes a payment of 1.00 cash. The refund is decided under the row's lock: 3.00,
// not the 2.00 the list showed, and the row is gone. With the row held at another terminal
// Delete changes nothing.
TEST_F(LaybyLoyalty, APaymentTakenElsewhereMeanwhileIsRefundedToo) {
    Member("3301", "ONE", "50", "3.2");
    Start();
    Local(true);
    const std::string number = MakeLayby("3301", "5.00", "2.00", "2.00");
    uint32_t rec = 0;
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "LAYBYHED.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("NUMBER").AsString() == number) rec = t.RecNo();
    }
    ASSERT_GT(rec, 0u);
    {
        shoppertest::TOtherRecordLock held(data, "LAYBYHED.DBF", rec);
        ASSERT_TRUE(held.Locked);
        messages.clear();
        Delete("3301");
        EXPECT_TRUE(Said("Sorry: This Layby is in use at another terminal. Try again.")) << ::testing::PrintToString(messages);
        EXPECT_EQ(Refund(number), "");
    }
    Delete("3301", [&] {
        // the other terminal's payment: its row change and its payment record
        TDM other;
        other.SetDataPath(data);
        other.OnGetStoreNumber = [] { return std::string("100"); };
        TDMTable& lay = other.tLaybyHead;
        lay.Open();
        ASSERT_TRUE(lay.Locate({"NUMBER"}, {number}));
        ASSERT_TRUE(lay.RLock());
        lay.Edit();
        lay.FieldByName("OWING").SetAsCurrency(lay.FieldByName("OWING").AsCurrency() - Currency(1));
        lay.FieldByName("SALENUMBER").SetAsInteger(2);
        lay.Post();
        lay.Unlock();
        lay.Close();
        other.AppendRecord(other.tPosHead, {"TR_TYPE", "NUMBER", "LAYBY_ACC", "CUSTOMER", "CASH_AMT", "STORNUM", "TERMINAL"},
                           {std::string("LPY"), std::string("   900001"), number, std::string("3301"), Currency(1),
                            std::string("100"), std::string("002")});
    });
    EXPECT_EQ(Refund(number), "-3.00|0.00\n");
    EXPECT_EQ(Named("LAYBYHED.DBF", "NUMBER"), "");
}

// Member 3401 (on the server) takes a layby with 2.00 cash: 5.2 points there. The card is
// renumbered 3402 on the server form: this store's layby and sale follow it, so the
// member's layby screen under the new number lists it, and its deletion takes the 2 points
// back from 3402 on the server; nothing waits for the old number.
TEST_F(LaybyLoyalty, ACardRenumberedOnTheServerTakesItsLaybysAlong) {
    Member("3401", "ONE", "50", "3.2");
    Start();
    Local(false);
    const std::string number = CalcTrim(MakeLayby("3401", "5.00", "2.00", "2.00"));
    ASSERT_EQ(Figures(fsDir, "3401"), "50.00|5.20\n");
    Renumber("3401", "3402");
    ASSERT_EQ(Figures(fsDir, "3402"), "50.00|5.20\n");
    EXPECT_EQ(Named("LAYBYHED.DBF", "NUMBER"), number + "|3402\n");
    EXPECT_EQ(Named("POSHEAD.DBF", "TR_TYPE"), "LBY|3402\n");
    Delete("3402");
    EXPECT_EQ(Refund(number), "-2.00|0.00\n");
    EXPECT_EQ(Figures(fsDir, "3402"), "50.00|3.20\n");
    EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
}

// Member 3601 (on the server) takes a layby of 5.00 with 2.00 cash: 5.2 points. It is redone
// on the sales screen with a 3.00 line more (8.00, the 2.00 paid as its deposit, nothing
// tendered): the points stay 5.2, and its record still says the deposit was 2.00 cash.
// Deleted, the 2 points the deposit earned go back (3.2) and the 2.00 as cash.
TEST_F(LaybyLoyalty, ARedoneLaybyDeletedTakesBackWhatItsDepositEarned) {
    Member("3601", "ONE", "50", "3.2");
    Start();
    Local(false);
    const std::string number = CalcTrim(MakeLayby("3601", "5.00", "2.00", "2.00"));
    ASSERT_EQ(Figures(fsDir, "3601"), "50.00|5.20\n");
    ASSERT_NO_FATAL_FAILURE(RedoWithALineMore("3601"));
    EXPECT_EQ(Figures(fsDir, "3601"), "50.00|5.20\n");
    // the deposit stays on the earlier version, kept as its own record; the redone layby
    // took nothing
    EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                 " print('%s|%.2f|%.2f' % (r['TR_TYPE'].strip(), r['INVTOTAL'], r['CASH_AMT'] or 0))",
                 "POSHEAD.DBF"),
              "LBD|5.00|2.00\nLBR|5.00|0.00\nLBY|8.00|0.00\n");
    Clerk->SignOn("2");   // the finished sale signed the clerk off
    Clerk->ClerkTrusted = true;
    Delete("3601");
    EXPECT_EQ(Refund(number), "-2.00|0.00\n");
    EXPECT_EQ(Figures(fsDir, "3601"), "50.00|3.20\n");
}

// The 2.00 deposit tendered each way of EachPartOfADepositEarnsAndGoesBackTheWayItCameIn,
// the layby redone on the sales screen with a 3.00 line more, then deleted. The redo moves
// no money and no points; the delete gives back each part the way it came in and takes back
// what the deposit earned. The cards took 2.00 and 1.00 all the same: the shift report says so, as
// the running totals' cards (2/06) do.
TEST_F(LaybyLoyalty, ARedoneLaybyGivesBackEachPartOfItsDeposit) {
    for (size_t i = 1; i <= std::size(kDepositWays); ++i) Member(std::to_string(3700 + i), "ONE", "50", "3.2");
    Start();
    Local(false);
    int n = 0;
    for (const TDepositWay& c : kDepositWays) {
        SCOPED_TRACE(c.Name);
        const std::string member = std::to_string(3700 + ++n);
        const Currency drawer = Total("2", "04"), spent = Total("2", "27");
        const std::string number = CalcTrim(MakeLayby(member, "5.00", "2.00", c.Cash, c.Card, c.Dollars));
        ASSERT_EQ(Figures(fsDir, member), c.Deposited);
        const Currency deposited = Total("2", "04"), used = Total("2", "27");
        ASSERT_NO_FATAL_FAILURE(RedoWithALineMore(member));
        EXPECT_EQ(Figures(fsDir, member), c.Deposited);
        EXPECT_EQ(Total("2", "04"), deposited);
        EXPECT_EQ(Total("2", "27"), used);
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
        Delete(member);
        EXPECT_EQ(Refund(number), c.Refund);
        EXPECT_EQ(Figures(fsDir, member), "50.00|3.20\n");
        EXPECT_EQ(Total("2", "04") - drawer, Currency::Parse(c.Drawer));
        EXPECT_EQ(Total("2", "27"), spent);
        EXPECT_TRUE(TShopperOutbox().Waiting().empty());
    }
    TShiftScan scan;
    scan.GatherShiftData(TShiftScan::DrawerIndex, false);
    Currency cards;
    for (const TStatInfo& e : scan.Data) cards += e.Amounts[0];
    EXPECT_EQ(cards, Currency::Parse("3.00"));   // 2.00 and 1.00
    EXPECT_EQ(Total("2", "06"), cards);
}

// A store's three days with one layby, worked by hand. Drawer A is clerk 1's (NRECEIPT),
// drawer B clerk 2's (NKITCHEN); terminal 002, its own process, sells 4.50 cash on drawer B
// between the steps.
//   15/12 A: member 3801's layby of 5.00, 2.00 cash down (5.2 points)   net 5.00  cash 2.00
//   15/12 B: terminal 002 sale                                          net 4.50  cash 4.50
//   16/12 B: the layby redone with a 3.00 line more (8.00), nothing tendered: net +3.00, cash 0
//   16/12 B: terminal 002 sale                                          net 4.50  cash 4.50
//   17/12 B: the layby deleted: 2.00 cash back (3.2 points)             net -8.00 cash -2.00
// The X (running totals, read after each day): net 9.50, 17.00, 9.00; cash 6.50, 11.00,
// 9.00; the drawers A 2.00 and B 7.00. Terminal 001's shift, closed each day, by drawer:
// day 1 A 5.00/2.00, day 2 B 3.00/0.00 (A nothing), day 3 B -8.00/-2.00. The 30-day
// cash/card report: clerk 1 2.00, clerk 2 7.00, all 9.00 (= the X's cash). The BI files
// send the deposit's cash once more under the earlier version's own number, dated the day
// it was taken, and nothing under the redone layby's: the layby's number keeps its day-1
// line until it is sent again without tenders.
using LaybyRedo = LaybyLoyalty;
TEST_F(LaybyRedo, EachDepositStaysOnTheDrawerAndDayItWasTaken) {
    Member("3801", "ONE", "50", "3.2");
    Start();
    Local(false);
    ASSERT_NO_FATAL_FAILURE(TwoDrawers());
    auto day = [&](int Day, const char* ClerkNo) { OnDay(Day, ClerkNo); };
    auto otherTerminalSells = [&] { OtherTerminalSells(); };
    auto shift = [&] { return Shift(); };
    auto x = [&] { return X(); };

    day(15, "1");
    shift();   // the shift starts here
    const std::string number = CalcTrim(MakeLayby("3801", "5.00", "2.00", "2.00"));
    ASSERT_EQ(Figures(fsDir, "3801"), "50.00|5.20\n");
    otherTerminalSells();
    EXPECT_EQ(x(), "9.50 6.50");
    EXPECT_EQ(shift(), "NRECEIPT 5.00 2.00\n");

    day(16, "2");
    ASSERT_NO_FATAL_FAILURE(RedoWithALineMore("3801"));
    EXPECT_EQ(Figures(fsDir, "3801"), "50.00|5.20\n");
    {
        // the layby's history: the deposit, taken on the 15th, and no payment
        Shopper->SelectAccount("");
        Shopper->SelectAccount("3801");
        auto f = laybytest::Form(Welcome());
        ASSERT_NE(f, nullptr);
        QString history;
        WhenModal([&](QWidget*) {
            f->CM_History->click();
            history = f->Memo->toPlainText();
            Picture(f.get(), "layby-redone-history.png");
            f->CM_Close->click();
        });
        f->ShowShopperLaybys();
        const std::string h = history.toStdString();
        const size_t deposit = h.find("D E P O S I T");
        EXPECT_NE(deposit, std::string::npos) << h;
        EXPECT_NE(h.find("Payment Date : 15/12/2026", deposit), std::string::npos) << h;
        const size_t cash = h.find("CASH Tendered", deposit);
        ASSERT_NE(cash, std::string::npos) << h;
        EXPECT_EQ(CalcTrim(h.substr(cash + 13, h.find('\n', cash) - cash - 13)), "$        2.00") << h;
        EXPECT_EQ(h.find("P A Y M E N T"), std::string::npos) << h;
    }
    otherTerminalSells();
    EXPECT_EQ(x(), "17.00 11.00");
    EXPECT_EQ(shift(), "NKITCHEN 3.00 0.00\n");

    day(17, "2");
    Delete("3801");
    EXPECT_EQ(Refund(number), "-2.00|0.00\n");
    EXPECT_EQ(Figures(fsDir, "3801"), "50.00|3.20\n");
    EXPECT_EQ(x(), "9.00 9.00");
    EXPECT_EQ(shift(), "NKITCHEN -8.00 -2.00\n");

    // The journal as dbfread reads it: "type number layby date drawer total cash".
    const std::string heads = Py("for r in dbfread.DBF(sys.argv[1]):\n"
                                 " print(r['TR_TYPE'].strip(), r['NUMBER'].strip(), (r['LAYBY_ACC'] or '').strip(),"
                                 " r['INVDATE'].day, r['DRAWER'].strip(), '%.2f' % (r['INVTOTAL'] or 0), '%.2f' % (r['CASH_AMT'] or 0))",
                                 "POSHEAD.DBF");
    std::vector<std::string> rows;   // the shift reports' own records left out
    std::istringstream in(heads);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("SH", 0) != 0) rows.push_back(l);
    // the layby's records: the earlier version where it lay, its take-back, the redone layby
    // (deleted), its refund; each with its own number
    auto has = [&](const std::string& Type, const std::string& Rest) {
        return std::count_if(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.rfind(Type + " ", 0) == 0 && r.size() >= Rest.size() && r.compare(r.size() - Rest.size(), Rest.size(), Rest) == 0;
        });
    };
    EXPECT_EQ(has("LBD", number + " 15 NRECEIPT 5.00 2.00"), 1) << heads;
    EXPECT_EQ(has("LBR", " 16 NKITCHEN 5.00 0.00"), 1) << heads;
    EXPECT_EQ(has("LBD", " 16 NKITCHEN 8.00 0.00"), 1) << heads;   // the redone layby, deleted
    EXPECT_EQ(has("LBR", number + " 17 NKITCHEN 8.00 -2.00"), 1) << heads;
    EXPECT_EQ(rows.size(), 6u) << heads;
    EXPECT_EQ(Py("print(' '.join('%s=%.2f' % (r['FILENAME'].strip(), r['CASH']) for r in dbfread.DBF(sys.argv[1])"
                 " if r['FILENAME'].strip() in ('NRECEIPT', 'NKITCHEN')))",
                 "PRNTPORT.DBF"),
              "NRECEIPT=2.00 NKITCHEN=7.00\n");

    TClerkReport report;
    report.LoadClerks();
    const std::vector<std::string> lines = report.CashCardReport();
    auto cashOf = [&](const std::string& Title) { return CashOf(lines, Title); };
    EXPECT_EQ(cashOf("1\t"), "$2.00") << ::testing::PrintToString(lines);
    EXPECT_EQ(cashOf("2\t"), "$7.00") << ::testing::PrintToString(lines);
    EXPECT_EQ(cashOf("All clerks:"), "$9.00") << ::testing::PrintToString(lines);

    // The BI lines of cash, "key amount" with the day of the key's lines, in the order sent.
    const std::string bi = Py("import os\n"
                              "d = os.path.dirname(sys.argv[1])\n"
                              "days = {}\n"
                              "for l in open(d + '/sbiTransaction.txt'):\n"
                              " f = l.strip().split(',')\n"
                              " days.setdefault(f[0], []).append(f[5][6:8])\n"
                              "for l in open(d + '/sbiTransactionPaymentMethods.txt'):\n"
                              " f = l.strip().split(',')\n"
                              " if f[1] == '0': print(f[0][5:], f[3], '/'.join(days[f[0]]))\n",
                              "POSHEAD.DBF");
    EXPECT_EQ(bi.find(number + " 2 15/16/16\n"), 0u) << bi;   // the day-1 line; its later lines carry no cash
    EXPECT_NE(bi.find(" 2 15\n"), std::string::npos) << bi;     // the earlier version's own number, day 1
    EXPECT_NE(bi.find(" -2 17\n"), std::string::npos) << bi;    // the refund
    EXPECT_EQ(std::count(bi.begin(), bi.end(), '\n'), 5) << bi; // and terminal 002's two sales
    TClock::UseRealClock();
}

// A sale of 18.00 paid in two parts at terminal 001, worked by hand. Drawer A is clerk 1's
// (NRECEIPT), drawer B clerk 2's (NKITCHEN); terminal 002, its own process, sells 4.50 cash
// on drawer B after each part; terminal 001's shift is closed by its Z between the parts.
//   15/12 A: part payment 8.00, 10.00 cash handed over, 2.00 change   net 0.00   cash 8.00
//   15/12 B: terminal 002 sale                                         net 4.50   cash 4.50
//   16/12 B: the rest, 10.00 cash, ends the sale                       net 18.00  cash 10.00
//   16/12 B: terminal 002 sale                                         net 4.50   cash 4.50
// The X (running totals, no day Z between): day 1 net 4.50 cash 12.50; day 2 net 27.00
// cash 27.00. Terminal 001's shift by drawer: day 1 A 0.00/8.00, day 2 B 18.00/10.00. The
// drawers: A 8.00, B 19.00. The 30-day cash/card report: clerk 1 8.00, clerk 2 19.00, all
// 27.00 (= the X's cash). The BI files: the part payment's 8.00 under its own number on the
// 15th, the sale's 10.00 on the 16th. The receipt still shows 18.00 cash.
using PartPayments = LaybyLoyalty;
TEST_F(PartPayments, EachPaymentStaysOnTheDrawerClerkAndDayItWasTaken) {
    Start();
    Local(false);
    ASSERT_NO_FATAL_FAILURE(TwoDrawers());
    Shopper->SelectAccount("");
    OnDay(15, "1");
    Shift();   // the shift starts here
    messages.clear();
    TSell& sale = *CurrentSale;
    sale.Clear();
    laybytest::SetLine(sale.Items(1), "1", "18.00");
    Hub().SetSaleType("PUR");
    Hub().SetTransNum("");
    Hub().GrossSale = Currency::Parse("18.00");
    // the tender screen's part payment: 8.00 of the 18.00, 10.00 handed over
    SaleMoney->Clear();
    SaleMoney->ResetTotal(Currency::Parse("18.00"));
    SaleMoney->SetNetSale(Currency::Parse("8.00"));
    SaleMoney->SetCashAmt(Currency::Parse("10.00"));
    ASSERT_EQ(SaleMoney->GetChange(), Currency::Parse("2.00"));
    sale.RecordPartPayment();
    SaleMoney->ClearTenders();
    SaleMoney->SetNetSale(Currency::Parse("18.00"));
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    OtherTerminalSells();
    EXPECT_EQ(X(), "4.50 12.50");
    EXPECT_EQ(Shift(), "NRECEIPT 0.00 8.00\n");

    OnDay(16, "2");
    messages.clear();
    ASSERT_EQ(sale.ItemCount(), 1);
    ASSERT_EQ(sale.PartPayCount, 1);
    ASSERT_EQ(SaleMoney->GetTotalDue(), Currency::Parse("10.00"));
    SaleMoney->SetCashAmt(Currency::Parse("10.00"));
    Calc->FinaliseSale(1);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(SaleMoney->CashAmt(), Currency::Parse("18.00"));   // the receipt's tenders
    OtherTerminalSells();
    EXPECT_EQ(X(), "27.00 27.00");
    EXPECT_EQ(Shift(), "NKITCHEN 18.00 10.00\n");

    // "type day drawer clerk terminal total cash change", the shift reports' records left out
    const std::string heads = Py("for r in dbfread.DBF(sys.argv[1]):\n"
                                 " t = r['TR_TYPE'].strip()\n"
                                 " if not t.startswith('SH'): print(t, r['INVDATE'].day, r['DRAWER'].strip(),"
                                 " r['CLERK'].strip(), r['TERMINAL'].strip(), '%.2f' % (r['INVTOTAL'] or 0),"
                                 " '%.2f' % (r['CASH_AMT'] or 0), '%.2f' % (r['CHANGE_AMT'] or 0))",
                                 "POSHEAD.DBF");
    EXPECT_EQ(heads, "DPY 15 NRECEIPT 1 " + till + " 0.00 10.00 2.00\n"
                     "PUR 15 NKITCHEN 2 002 4.50 4.50 0.00\n"
                     "PUR 16 NKITCHEN 2 " + till + " 18.00 10.00 0.00\n"
                     "PUR 16 NKITCHEN 2 002 4.50 4.50 0.00\n");
    EXPECT_EQ(Py("print(' '.join('%s=%.2f' % (r['FILENAME'].strip(), r['CASH']) for r in dbfread.DBF(sys.argv[1])"
                 " if r['FILENAME'].strip() in ('NRECEIPT', 'NKITCHEN')))",
                 "PRNTPORT.DBF"),
              "NRECEIPT=8.00 NKITCHEN=19.00\n");
    TClerkReport report;
    report.LoadClerks();
    const std::vector<std::string> lines = report.CashCardReport();
    EXPECT_EQ(CashOf(lines, "1\t"), "$8.00") << ::testing::PrintToString(lines);
    EXPECT_EQ(CashOf(lines, "2\t"), "$19.00") << ::testing::PrintToString(lines);
    EXPECT_EQ(CashOf(lines, "All clerks:"), "$27.00") << ::testing::PrintToString(lines);
    // The BI cash lines, "amount day" in the order sent.
    EXPECT_EQ(Py("import os\n"
                 "d = os.path.dirname(sys.argv[1])\n"
                 "days = {}\n"
                 "for l in open(d + '/sbiTransaction.txt'):\n"
                 " f = l.strip().split(',')\n"
                 " days[f[0]] = f[5][6:8]\n"
                 "for l in open(d + '/sbiTransactionPaymentMethods.txt'):\n"
                 " f = l.strip().split(',')\n"
                 " if f[1] == '0': print(f[3], days[f[0]])\n",
                 "POSHEAD.DBF"),
              "8 15\n4.5 15\n10 16\n4.5 16\n");
    TClock::UseRealClock();
}

// Member 3901's layby of 5.00 with 2.00 down is on this terminal's sales screen for its
// redo when terminal 002 (its own process) takes a 1.00 payment into it. The redo would
// have kept 2.00 as paid and lost the 1.00 (owing 6.00 of 8.00): it is refused, nothing is
// written, and the layby owes 2.00 with both its payments.
TEST_F(LaybyRedo, APaymentTakenElsewhereMeanwhileRefusesTheRedo) {
    Member("3901", "ONE", "50", "3.2");
    Start();
    Local(false);
    const std::string number = MakeLayby("3901", "5.00", "2.00", "2.00");
    auto payElsewhere = [&] {
        std::string paid;
        DM->GetNextTransNo(false, paid);
        AsOtherTerminal(dir.file("t002-pay.jrnl"), [&] {
            TDMTable& t = DM->tLaybyHead;
            if (!t.Active()) t.Open();
            NtxSelectTag(t, "LYBNUMHD");
            if (!NtxFindKey(t, number, true) || !layby::LockRow()) throw EZelGeneralError("the layby is not there");
            SaleMoney->Clear();
            SaleMoney->ResetTotal(t.FieldByName("OWING").AsCurrency());
            SaleMoney->SetDeposit(Currency::Parse("1.00"));
            SaleMoney->SetNetSale(Currency::Parse("1.00"));
            SaleMoney->SetDepositMode(true);
            SaleMoney->SetCashAmt(Currency::Parse("1.00"));
            layby::PostPayment(Currency::Parse("1.00"), paid);
        });
    };
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(RedoWithALineMore("3901", payElsewhere, false));
    const std::string said = ::testing::PrintToString(messages);
    EXPECT_NE(said.find("was paid or changed at another terminal since it was taken back (paid 3.00, not 2.00)"),
              std::string::npos) << said;
    EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]): print('%.2f|%.2f' % (r['INVTOTAL'], r['OWING']))", "LAYBYHED.DBF"),
              "5.00|2.00\n");
    EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                 " print('%s|%.2f|%.2f' % (r['TR_TYPE'].strip(), r['INVTOTAL'] or 0, r['CASH_AMT'] or 0))",
                 "POSHEAD.DBF"),
              "LBY|5.00|2.00\nLPY|1.00|1.00\n");
    EXPECT_EQ(Total("3", "91"), Currency::Parse("3.00"));   // the deposit and the payment, once
    EXPECT_EQ(Total("3", "99"), Currency::Parse("5.00"));
}

// Member 3501 (on the server) takes a layby with 2.00 cash: 5.2 points. It is deleted while
// the server is away, so its take-back of the 2 points waits here under 3501. The server
// back, the card is renumbered 3502 on the server form: the waiting take-back follows the
// card, and once the outbox is sent 3502 has 3.2 points; nothing waits.
TEST_F(LaybyLoyalty, ATakeBackWaitingForARenumberedCardFollowsIt) {
    Member("3501", "ONE", "50", "3.2");
    Start();
    Local(false);
    const std::string number = CalcTrim(MakeLayby("3501", "5.00", "2.00", "2.00"));
    ASSERT_EQ(Figures(fsDir, "3501"), "50.00|5.20\n");
    Delete("3501", [&] {
        fs->Kill();
        WaitConnected(false);
    });
    EXPECT_EQ(Refund(number), "-2.00|0.00\n");
    RenumberAndSend("3501", "3502", "50.00|5.20\n", "50.00|3.20\n");
}

// Member 3801 (on the server, 50.00 dollars) buys 20.00 of shopper dollars with cash while
// the server is away: the credit waits here under 3801. The server back, the card is
// renumbered 3802 on the server form: the waiting credit follows the card, and once the
// outbox is sent 3802 holds 70.00; nothing waits.
TEST_F(LaybyLoyalty, ADepositWaitingForARenumberedCardFollowsIt) {
    Member("3801", "ONE", "50", "3.2");
    Start();
    Local(false);
    BuyDollarsWhileAway("3801");
    RenumberAndSend("3801", "3802", "50.00|3.20\n", "70.00|3.20\n");
}

// Card AB01 (on the server, 50.00 dollars, 3.2 points) typed "ab01" at the sale: its
// layby's 2.00 deposit earns 2 points on AB01 (5.2), and the layby is kept under AB01. A
// credit of 20.00 queued under "ab01" by an earlier version while the server was away and
// the card renumbered AB02 on the server form: the credit follows the card, 70.00. With the
// members kept here, "cd01" earns on CD01 likewise.
TEST_F(LaybyLoyalty, ACardWithLettersIsTheSameCardInAnyCase) {
    Member("AB01", "ONE", "50", "3.2");
    Member("CD01", "ONE", "50", "3.2");
    Start();
    Local(false);
    const std::string number = CalcTrim(MakeLayby("ab01", "5.00", "2.00", "2.00"));
    EXPECT_EQ(Figures(fsDir, "AB01"), "50.00|5.20\n");
    EXPECT_EQ(Named("LAYBYHED.DBF", "NUMBER"), number + "|AB01\n");
    EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
    fs->Kill();
    WaitConnected(false);
    TShopperOutbox().Add({"SHOPPER\xA6" "DOLLARS\xA6" "ab01\xA6" "0\xA6" "-20.00\xA6" "0\xA6" "T1/2"});
    RenumberAndSend("AB01", "AB02", "50.00|5.20\n", "70.00|5.20\n");
    EXPECT_EQ(Named("LAYBYHED.DBF", "NUMBER"), number + "|AB02\n");
    // kept here: card CD01 typed "cd01" is found and earns on CD01 as well
    Local(true);
    const std::string here = CalcTrim(MakeLayby("cd01", "5.00", "2.00", "2.00"));
    EXPECT_EQ(Figures(data, "CD01"), "50.00|5.20\n");
    EXPECT_EQ(Named("LAYBYHED.DBF", "NUMBER"), number + "|AB02\n" + here + "|CD01\n");
}

// Member 3901 (on the server) takes a layby with 2.00 cash: 5.2 points. Its deletion is
// cut after its first write (the sale marked deleted), so the posting waits here with its
// refund record and take-back for 3901. While another terminal holds the layby's row the
// posting cannot finish, and the card is not renumbered (the server keeps 3901); once the
// row is free the renumber finishes the deletion first, and its records and take-back
// follow the card: 3902 has 3.2 points, nothing waits.
TEST_F(LaybyLoyalty, ADeletionCutMidwayIsFinishedBeforeItsCardIsRenumbered) {
    Member("3901", "ONE", "50", "3.2");
    Start();
    Local(false);
    const std::string number = CalcTrim(MakeLayby("3901", "5.00", "2.00", "2.00"));
    ASSERT_EQ(Figures(fsDir, "3901"), "50.00|5.20\n");
    PostingStageHook = [](const std::string& Stage) {
        if (Stage == "write:tPosHead") throw EZelGeneralError("cut");
    };
    Delete("3901");
    PostingStageHook = nullptr;
    QTest::qWait(0);   // the failure's box
    ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
    ASSERT_EQ(Refund(number), "");
    {
        postest::THeldRecord held(JoinPath(data, "LAYBYHED.DBF"), 1);
        messages.clear();
        Renumber("3901", "3902");
        EXPECT_EQ(Figures(fsDir, "3901"), "50.00|5.20\n");
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().find("Card 3901 cannot be renumbered yet"), std::string::npos)
            << ::testing::PrintToString(messages);
    }
    Renumber("3901", "3902");
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Refund(number), "-2.00|0.00\n");
    EXPECT_EQ(Named("POSHEAD.DBF", "TR_TYPE"), "LBD|3902\nLBR|3902\n");
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_EQ(Figures(fsDir, "3902"), "50.00|3.20\n");
    EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
}

// A member (on the server, 50.00 dollars) buys 20.00 of shopper dollars with cash while the
// server is away: the credit waits here. The server back, it takes the credit and its reply
// is lost: the credit waits still and is sent again, as is, after the card was renumbered
// meanwhile, or after that and a restart of the server. The server credits it once: 70.00.
// Renumbered at another terminal, nothing here moves the waiting line: the credit still
// reaches the card under its new number, once, whether the server took it before the
// renumber or not.
TEST_F(LaybyLoyalty, ADepositWhoseReplyIsLostIsCreditedOnce) {
    struct TCase {
        const char *Name, *Before, *After;
        bool Restarted, TakenFirst = true, Elsewhere = false;
        const char* Via = nullptr;   // renumbered twice, through this number
    } cases[] = {{"sent again as is", "4001", "4001", false},
                 {"renumbered before the resend", "4101", "4102", false},
                 {"renumbered and the server restarted", "4201", "4202", true},
                 {"renumbered elsewhere before it was taken", "4301", "4302", false, false, true},
                 {"renumbered elsewhere before it was taken, the server restarted", "4401", "4402", true, false, true},
                 {"renumbered elsewhere after it was taken", "4501", "4502", false, true, true},
                 {"renumbered elsewhere after it was taken, the server restarted", "4601", "4602", true, true, true},
                 {"renumbered twice elsewhere, the server restarted between", "4701", "4703", true, true, true, "4702"}};
    for (const TCase& c : cases) Member(c.Before, "ONE", "50", "3.2");
    fs = std::make_unique<postest::TFsServerProcess>(fsDir, std::vector<std::string>{"--drop-reply", "1"});
    Start();
    Local(false);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = c.Before, after = c.After;
        const bool renumbered = before != after;
        BuyDollarsWhileAway(before);
        ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u);
        fs->Restart();   // it takes the next change and loses its reply
        ASSERT_TRUE(WaitConnected());
        if (c.TakenFirst) {
            EXPECT_FALSE(TShopperOutbox().Flush());
            ASSERT_EQ(Figures(fsDir, before), "70.00|3.20\n");
            ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u);
        }
        if (c.Via) {
            RenumberElsewhere(c.Before, c.Via);
            fs->Restart();
            ASSERT_TRUE(WaitConnected());
            RenumberElsewhere(c.Via, c.After);
        } else if (c.Elsewhere) {
            RenumberElsewhere(c.Before, c.After);
        } else if (renumbered) {
            Renumber(c.Before, c.After);
        }
        ASSERT_EQ(Figures(fsDir, after), c.TakenFirst ? "70.00|3.20\n" : "50.00|3.20\n");
        if (c.Restarted) fs->Restart();
        ASSERT_TRUE(WaitConnected());
        // a restarted server loses the reply of its next change again: sent once more
        EXPECT_TRUE(TShopperOutbox().Flush() || (WaitConnected() && TShopperOutbox().Flush()));
        EXPECT_EQ(Figures(fsDir, after), "70.00|3.20\n");
        EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
    }
}

// The TRACKER record of a member in folder (0: none).
uint32_t MemberRow(const std::string& Folder, const std::string& Account) {
    TDbfTable t;
    t.SetTableName(JoinPath(Folder, "TRACKER.DBF"));
    t.Open();
    uint32_t rec = 0;
    for (t.First(); !t.Eof(); t.Next())
        if (CalcTrim(t.FieldByName("ACCOUNTNUM").AsString()) == Account) rec = t.RecNo();
    return rec;
}

// Another terminal of the store (data folder Data) in a process of its own (its own
// folder, posting journal and shopper outbox) renumbers card From, kept here, To as its
// member screen does (OnServer: the card renumbered on the shopper server, this store's
// records follow it as the server form moves them); Cut: its run stops once the sales'
// records moved, before the member's own row. From empty: it finishes what its journal
// holds, as at its next posting or start. Its exit code (0: done, 4: cut).
int AtAnotherTerminal(const std::string& Data, const std::string& Folder, const std::string& From,
                      const std::string& To, bool Cut = false, bool OnServer = false) {
    mkdir(Folder.c_str(), 0700);
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        try {
            setenv("POS_TERMINAL_DIR", Folder.c_str(), 1);
            if (From.empty()) {
                TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
                runner.Resume();
            } else if (!freqshop::RenumberWaitsFor(From).empty()) {
                rc = 3;
            } else {
                const uint32_t rec = OnServer ? 0 : MemberRow(Data, From);
                if (Cut)
                    PostingStageHook = [](const std::string& Stage) {
                        if (Stage == "write:tPosHead") throw EZelGeneralError("cut");
                    };
                try {
                    freqshop::RenumberMember(*DM, rec, From, To);
                } catch (const EZelGeneralError&) {
                    rc = Cut ? 4 : 2;
                }
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "other terminal: %s\n", e.what());
            rc = 2;
        }
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Members kept here. Member N1 (50.00 dollars, 3.2 points, a point a dollar) takes a layby
// of 5.00 with 2.00 cash while another terminal holds the member's row: the 2 points wait
// here under N1. That terminal renumbers the card N2 (the layby's sale and row follow it);
// a debtor's payment and a table move that name "N1" in CUSTOMER are no member's and keep
// it. Once the outbox runs, the points reach N2: 3.2 + 2 = 5.2, never dropped for want of
// card N1. Its number given to another card meanwhile (N3 with 10 points becomes N1), that
// card is not credited. A renumber cut before the member's own row leaves the points
// waiting; finished at that terminal, they reach N2.
TEST_F(LaybyLoyalty, PointsWaitingHereFollowACardRenumberedAtAnotherTerminal) {
    const struct {
        const char* Name;
        bool Reuse, Cut;
    } cases[] = {{"renumbered", false, false}, {"its number given to another card", true, false},
                 {"the renumber cut before the member's row", false, true}};
    StartWithKeptMembers("47", std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.Name);
        const std::string n = "47" + std::to_string(i), old = n + "1", now = n + "2", other = dir.file("t2-" + n);
        const uint32_t rec = MemberRow(data, old);
        ASSERT_GT(rec, 0u);
        const std::string number = LaybyWhileItsRowIsHeld(old, rec);
        ASSERT_EQ(Figures(data, old), "50.00|3.20\n");
        ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u) << ::testing::PrintToString(TShopperOutbox().Waiting());
        Shopper->SelectAccount("");
        if (i == 0) {
            DM->AppendRecord(DM->tPosHead, {"TR_TYPE", "NUMBER", "CUSTOMER", "STORNUM"},
                             {std::string("PAY"), std::string("   900101"), old, std::string("100")});
            DM->AppendRecord(DM->tPosHead, {"TR_TYPE", "NUMBER", "CUSTOMER", "STORNUM"},
                             {std::string("M"), std::string("   900102"), old, std::string("100")});
        }
        ASSERT_EQ(AtAnotherTerminal(data, other, old, now, c.Cut), c.Cut ? 4 : 0);
        if (c.Reuse) ASSERT_EQ(AtAnotherTerminal(data, other, n + "3", old), 0);
        if (c.Cut) {
            EXPECT_FALSE(TShopperOutbox().Flush());
            EXPECT_EQ(Figures(data, old), "50.00|3.20\n");
            ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u);
            ASSERT_EQ(AtAnotherTerminal(data, other, "", ""), 0);
        }
        EXPECT_TRUE(TShopperOutbox().Flush());
        EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
        EXPECT_EQ(Figures(data, now), "50.00|5.20\n");
        EXPECT_EQ(Figures(data, old), c.Reuse ? "50.00|10.00\n" : "");
        EXPECT_EQ(Named("LAYBYHED.DBF", "NUMBER").find(number + "|" + now + "\n") != std::string::npos, true)
            << Named("LAYBYHED.DBF", "NUMBER");
        if (i == 0) EXPECT_EQ(Named("POSHEAD.DBF", "TR_TYPE"), "LBY|" + now + "\nPAY|" + old + "\nM|" + old + "\n");
    }
}

// Members kept here. Member N1 (50.00 dollars, 3.2 points) buys 20.00 of shopper dollars
// with cash while another terminal holds the member's row: the credit is queued here. That
// terminal renumbers the card N2; at this terminal's next posting the credit reaches N2,
// 70.00, never skipped for want of a row of N1. Its number given to another card meanwhile
// (N3 with 10 points becomes N1), that card keeps its 50.00.
TEST_F(LaybyLoyalty, DollarsQueuedHereFollowACardRenumberedAtAnotherTerminal) {
    const struct {
        const char* Name;
        bool Reuse;
    } cases[] = {{"renumbered", false}, {"its number given to another card", true}};
    StartWithKeptMembers("49", std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.Name);
        const std::string n = "49" + std::to_string(i), old = n + "1", now = n + "2";
        const uint32_t rec = MemberRow(data, old);
        ASSERT_GT(rec, 0u);
        Shopper->SelectAccount("");
        Shopper->SelectAccount(old);
        {
            shoppertest::TOtherRecordLock held(data, "TRACKER.DBF", rec);
            ASSERT_TRUE(held.Locked);
            BuyDollars();
        }
        Shopper->SelectAccount("");
        ASSERT_EQ(Figures(data, old), "50.00|3.20\n");
        ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
        ASSERT_EQ(AtAnotherTerminal(data, dir.file("t2-" + n), old, now), 0);
        if (c.Reuse) ASSERT_EQ(AtAnotherTerminal(data, dir.file("t2-" + n), n + "3", old), 0);
        Calc->ResumePostings();
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_EQ(Figures(data, now), "70.00|3.20\n");
        EXPECT_EQ(Figures(data, old), c.Reuse ? "50.00|10.00\n" : "");
    }
}

// On the shopper server: member 5001 (50.00 dollars) buys 20.00 of shopper dollars with
// cash while the server is away: the credit waits here under 5001. Another terminal of the
// store renumbers the card 5002 on its server form (this store's sale follows the card) and
// then card 5003 (10 points) 5001. The credit reaches 5002 (70.00), not the card that now
// holds 5001, which keeps its 50.00.
TEST_F(LaybyLoyalty, DollarsWaitingHereForTheServerFollowACardWhoseNumberIsGivenToAnother) {
    Member("5001", "ONE", "50", "3.2");
    Member("5003", "ONE", "50", "10");
    Start();
    Local(false);
    BuyDollarsWhileAway("5001");
    ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u) << ::testing::PrintToString(TShopperOutbox().Waiting());
    Shopper->SelectAccount("");
    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    RenumberElsewhere("5001", "5002");
    ASSERT_EQ(AtAnotherTerminal(data, dir.file("t2"), "5001", "5002", false, true), 0);
    RenumberElsewhere("5003", "5001");
    ASSERT_EQ(Figures(fsDir, "5001"), "50.00|10.00\n");
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
    EXPECT_EQ(Figures(fsDir, "5002"), "70.00|3.20\n");
    EXPECT_EQ(Figures(fsDir, "5001"), "50.00|10.00\n");
}


// Members kept here. Member N1 (50.00 dollars, 3.2 points, a point a dollar) takes a layby
// of 5.00 with 2.00 cash; its points job is cut midway (after its intent; after the member's
// row; after the sale line's history row, before the balance row; after every write was
// synced, before its end). Then card N1 becomes N2 at another terminal (this terminal's
// unfinished job unknown to it); once also with N1 then given to another card (N3, 10
// points), and once at this terminal (which first finishes the job under N1). Resumed,
// the job finishes on the card its sale names: N2 holds 5.20,
// its two history rows are there once each under N2, nothing waits, the card now holding
// N1 keeps its 10 points, and the posting log says where what was left went.
TEST_F(LaybyLoyalty, AMemberJobCutMidwayFollowsACardRenumberedMeanwhile) {
    enum TWhere { Here, Elsewhere, Reused };
    struct TCase {
        const char* Stage;
        TWhere Where;
    };
    // here, the renumber finishes it first; the number given to another card before the
    // job wrote anything
    std::vector<TCase> cases = {{"write:tTracker", Here}, {"intent", Reused}};
    for (const char* stage : {"intent", "write:tTracker", "write:tTrackLog", "synced:tTrackLog"})
        cases.push_back({stage, Elsewhere});
    StartWithKeptMembers("53", cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(std::string(c.Stage) + (c.Where == Here ? ", here" : c.Where == Elsewhere ? ", elsewhere" : ", reused"));
        const std::string n = "53" + std::to_string(i), old = n + "1", now = n + "2", other = dir.file("t2-" + n);
        const uint32_t rec = MemberRow(data, old);
        ASSERT_GT(rec, 0u);
        const std::string number = LaybyWhileItsRowIsHeld(old, rec);
        Shopper->SelectAccount("");
        ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u) << ::testing::PrintToString(TShopperOutbox().Waiting());
        const std::string stage = c.Stage;
        ASSERT_NO_FATAL_FAILURE(CutWaitingJobAt(stage));
        if (c.Where == Here) {
            ASSERT_EQ(freqshop::RenumberWaitsFor(old), "");
            freqshop::RenumberMember(*DM, rec, old, now);
        } else {
            ASSERT_EQ(AtAnotherTerminal(data, other, old, now), 0);
            if (c.Where == Reused) ASSERT_EQ(AtAnotherTerminal(data, other, n + "3", old), 0);
        }
        Calc->ResumePostings();
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_TRUE(TShopperOutbox().Flush());
        EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
        EXPECT_EQ(Figures(data, now), "50.00|5.20\n");
        EXPECT_EQ(Figures(data, old), c.Where == Reused ? "50.00|10.00\n" : "");
        EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                     " if r['DOCKET'].strip() == '" + number + "':\n"
                     "  print('%s|%s|%.2f' % (r['ACCOUNTNUM'].strip(), r['PRODCODE'].strip(), r['AMOUNT'] or 0))",
                     "TRACKLOG.DBF"),
                  now + "|1|5.00\n" + now + "|BALANCE|50.00\n");
        const std::string log = std::filesystem::exists(PostingJournal().ExceptionPath())
                                    ? postest::ReadFile(PostingJournal().ExceptionPath())
                                    : std::string();
        // told where work was left for the new number
        EXPECT_EQ(log.find(old + " is " + now + " now") != std::string::npos,
                  c.Where != Here && stage != "synced:tTrackLog")
            << log;
    }
}


// Members kept here. Member N1 (50.00 dollars, 3.2 points, a point a dollar) takes a layby of
// 5.00 with a deposit of 2.00 while another terminal holds the member's row: the points job
// waits here; in some cases it is then cut midway. Meanwhile other terminals, each its own
// process, change the card more than once; then this terminal resumes, and the layby may be
// deleted or completed here. Worked by hand:
//   - 2.00 cash: +2 points, 5.20; rows "1 5.00" and "BALANCE 50.00" (the dollars then held).
//   - 1.00 cash and 1.00 of dollars: +1 point and -1.00: 49.00|4.20; rows "1 5.00" and
//     "PTS 1.00" (dollars paid).
//   - deleted: the cash back and the points taken back, the dollars given back: 50.00|3.20;
//     the take-back's row "BALANCE 50.00", or "REFUND 1.00" when dollars go back.
//   - completed with 3.00 cash (points on laybys off): the deposit's points only, 5.20.
// Every row and figure is on the card the sale names last, once; the cards the job passed
// through hold nothing of it, and nothing waits.
struct TCardChange {
    const char* Name;
    const char* Cut;        // the stage its run is cut at, "" when it only waits
    const char *Cash, *Dollars;
    std::vector<const char*> Path;   // the card's numbers after N1, each made by another terminal
    const char* After;      // "" (nothing), "delete" or "complete", at this terminal
    const char *Figures, *Rows;
};
struct LaybyCardChanges : LaybyLoyalty {
    void Run(const std::string& Prefix, const std::vector<TCardChange>& Cases) {
        StartWithKeptMembers(Prefix, Cases.size());
        Ini->WriteBoolSetting(76, false);   // a completing payment earns nothing more
        for (size_t i = 0; i < Cases.size(); ++i) {
            const TCardChange& c = Cases[i];
            SCOPED_TRACE(c.Name);
            const std::string n = Prefix + std::to_string(i), first = n + "1", other = dir.file("t2-" + n);
            const std::string last = n + c.Path.back();
            const uint32_t rec = MemberRow(data, first);
            ASSERT_GT(rec, 0u);
            std::string stored;   // the layby's number as stored
            {
                shoppertest::TOtherRecordLock held(data, "TRACKER.DBF", rec);
                ASSERT_TRUE(held.Locked);
                stored = MakeLayby(first, "5.00", "2.00", c.Cash, "0", c.Dollars);
            }
            const std::string number = CalcTrim(stored);
            Shopper->SelectAccount("");
            ASSERT_EQ(Figures(data, first), "50.00|3.20\n");
            ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u) << ::testing::PrintToString(TShopperOutbox().Waiting());
            const std::string stage = c.Cut;
            if (!stage.empty()) ASSERT_NO_FATAL_FAILURE(CutWaitingJobAt(stage));
            std::string from = first;
            for (const char* to : c.Path) {
                ASSERT_EQ(AtAnotherTerminal(data, other, from, n + to), 0) << from << " to " << n + to;
                from = n + to;
            }
            if (!stage.empty()) Calc->ResumePostings();
            if (std::string(c.After) == "delete") {
                Delete(last);
                EXPECT_EQ(Refund(number), "-" + std::string(c.Cash) + "|" +
                                              (std::string(c.Dollars) == "0" ? std::string("0.00") : "-" + std::string(c.Dollars)) + "\n");
            } else if (std::string(c.After) == "complete") {
                Pay(stored, "3.00");
                EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                             " if r['NUMBER'].strip() == '" + number + "': print('%.2f' % r['OWING'])",
                             "LAYBYHED.DBF"),
                          "0.00\n");
            }
            EXPECT_TRUE(TShopperOutbox().Flush());
            EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
            EXPECT_TRUE(PostingJournal().Unfinished().empty());
            EXPECT_EQ(Figures(data, last), c.Figures);
            for (const char* was : {"1", "2", "4"})
                if (n + was != last) EXPECT_EQ(Figures(data, n + was), "") << n + was;
            EXPECT_EQ(Figures(data, n + "3"), "50.00|10.00\n");   // the other card of the pair
            std::string rows;   // the deposit's history, each on the card the sale names last
            for (size_t at = 0, nl; (nl = std::string(c.Rows).find('\n', at)) != std::string::npos; at = nl + 1)
                rows += last + "|" + std::string(c.Rows).substr(at, nl - at + 1);
            EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                         " if r['DOCKET'].strip() == '" + number + "':\n"
                         "  print('%s|%s|%.2f' % (r['ACCOUNTNUM'].strip(), r['PRODCODE'].strip(), r['AMOUNT'] or 0))",
                         "TRACKLOG.DBF"),
                      rows);
            // nothing of the sale's history stays under a number the card left
            const std::string all = Py("for r in dbfread.DBF(sys.argv[1]):\n"
                                       " if r['ACCOUNTNUM'].strip().startswith('" + n + "'): print(r['ACCOUNTNUM'].strip())",
                                       "TRACKLOG.DBF");
            for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
                EXPECT_EQ(all.substr(at, nl - at), last);
            EXPECT_EQ(Named("LAYBYHED.DBF", "NUMBER").find(number + "|" + last + "\n") != std::string::npos,
                      std::string(c.After) != "delete")
                << Named("LAYBYHED.DBF", "NUMBER");
        }
    }
};

// The job cut midway, the card renumbered twice or renumbered and back.
TEST_F(LaybyCardChanges, AMemberJobCutMidwayFollowsTheCardThroughTwoRenumbersOrBack) {
    Run("55", {{"cut at the member's row, renumbered twice", "write:tTracker", "2.00", "0", {"2", "4"}, "",
                "50.00|5.20\n", "1|5.00\nBALANCE|50.00\n"},
               {"cut after its intent, renumbered twice", "intent", "2.00", "0", {"2", "4"}, "", "50.00|5.20\n",
                "1|5.00\nBALANCE|50.00\n"},
               {"cut at the first history row, renumbered and back", "write:tTrackLog", "2.00", "0", {"2", "1"}, "",
                "50.00|5.20\n", "1|5.00\nBALANCE|50.00\n"},
               {"cut at the member's row with dollars spent, renumbered twice", "write:tTracker", "1.00", "1.00",
                {"2", "4"}, "", "49.00|4.20\n", "1|5.00\nPTS|1.00\n"},
               {"cut after its intent with dollars spent, renumbered and back", "intent", "1.00", "1.00", {"2", "1"}, "",
                "49.00|4.20\n", "1|5.00\nPTS|1.00\n"}});
}

// The job waiting or cut midway, the card renumbered, then the layby deleted or completed
// here before the job ran.
TEST_F(LaybyCardChanges, AMemberJobFollowsTheCardThroughTheLaybysDeletionOrCompletion) {
    Run("56", {{"waiting, renumbered twice, then deleted", "", "2.00", "0", {"2", "4"}, "delete", "50.00|3.20\n",
                "1|5.00\nBALANCE|50.00\n"},
               {"waiting with dollars spent, renumbered, then deleted", "", "1.00", "1.00", {"2"}, "delete",
                "50.00|3.20\n", "1|5.00\nPTS|1.00\n"},
               {"cut at the member's row, renumbered, then deleted", "write:tTracker", "2.00", "0", {"2"}, "delete",
                "50.00|3.20\n", "1|5.00\nBALANCE|50.00\n"},
               {"waiting, renumbered and back, then completed", "", "2.00", "0", {"2", "1"}, "complete",
                "50.00|5.20\n", "1|5.00\nBALANCE|50.00\n"},
               {"cut at the first history row, renumbered twice, then completed", "write:tTrackLog", "2.00", "0",
                {"2", "4"}, "complete", "50.00|5.20\n", "1|5.00\nBALANCE|50.00\n"}});
}

// On the shopper server: member N1 (50.00 dollars, 3.2 points) takes a layby of 5.00 with
// 2.00 cash: the server takes its job (5.20, the sale line's and the balance's history
// rows), and the terminal stops before the job leaves its outbox: it waits still, as a
// job that went out in part would. The card is renumbered N2 on this terminal's server
// form (this store's sale and the waiting job follow it) or by another terminal on its own
// link (nothing here moves), and the server restarts. Sent again, nothing is taken twice:
// N2 holds 5.20 and the two history rows once each; N1 is no card's number.
TEST_F(LaybyLoyalty, AMemberJobCutMidwayOnTheServerIsTakenOnceByTheRenumberedCard) {
    const struct {
        const char *Name, *Before, *After;
        bool Here;
    } cases[] = {{"renumbered here", "5401", "5402", true}, {"renumbered elsewhere", "5501", "5502", false}};
    for (const auto& c : cases) Member(c.Before, "ONE", "50", "3.2");
    Start();
    Local(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string job;
        PostingStageHook = [&job](const std::string& Stage) {
            if (Stage != "done" || !job.empty()) return;
            for (const std::string& l : TShopperOutbox().Waiting())
                if (l.rfind("SHOPJOB\xA6", 0) == 0) job = l;
        };
        const std::string number = CalcTrim(MakeLayby(c.Before, "5.00", "2.00", "2.00"));
        PostingStageHook = nullptr;
        Shopper->SelectAccount("");
        ASSERT_FALSE(job.empty());
        ASSERT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
        ASSERT_EQ(Figures(fsDir, c.Before), "50.00|5.20\n");
        TShopperOutbox().Add({job});   // the stop before it left the outbox
        if (c.Here) Renumber(c.Before, c.After);
        else RenumberElsewhere(c.Before, c.After);
        ASSERT_EQ(Figures(fsDir, c.After), "50.00|5.20\n");
        fs->Restart();
        ASSERT_TRUE(WaitConnected());
        EXPECT_TRUE(TShopperOutbox().Flush());
        EXPECT_TRUE(TShopperOutbox().Waiting().empty()) << ::testing::PrintToString(TShopperOutbox().Waiting());
        EXPECT_EQ(Figures(fsDir, c.After), "50.00|5.20\n");
        EXPECT_EQ(Rows(fsDir, c.After), "1 5.0\nBALANCE 50.0\n");
        EXPECT_EQ(Figures(fsDir, c.Before), "");
        EXPECT_NE(Named("LAYBYHED.DBF", "NUMBER").find(number + "|" + (c.Here ? c.After : c.Before) + "\n"),
                  std::string::npos)
            << Named("LAYBYHED.DBF", "NUMBER");
    }
}

}  // namespace
