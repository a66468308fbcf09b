// The misc payment operations menu on a started terminal: the rights of its operations,
// the drawer opening, the EFTPOS cash-out and the shopper deposit recorded (POSHEAD and
// the running totals read back by dbfread), the voucher balance of the shopper server
// (the store peer), and the part payments list.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <atomic>
#include <deque>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/sale/SellStore.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "ui/sale/Main.h"
#include "bpl/settings/zelCards.h"
#include "EftTerminalCard.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelPayMisc.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "ui/accounts/Debtors.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"
#include "ui/tender/Payout.h"
#include "ui/tender/R_PartPay.h"
#include "TestValues.h"
#include "ScreenPicture.h"

namespace {

using uitest::WhenModal;

// A frequent shopper of the sale. Its deposits go to the tracker table of the store,
// which does not hold this member: each is refused.
class TDepositShopper : public TPosShopper {
public:
    int NextDocketNumber() override { return 1; }
    void ProcessSale(Currency) override {}
    void SelectAccount(const std::string& A) override {
        SelectedAccount = A;
        AccountNum = A;
    }
    void Reload() override {}
};

struct PayMisc : TTerminalFixture {
    std::deque<Currency> amounts;   // answers to the money prompts
    std::deque<std::string> texts;  // answers to the text prompt; none left: the prompt is left (Skip)
    bool left = false;
    int unanswered = 0;   // prompts in a row with no answer: past one, a prompt that cannot be left (Exit)
    std::vector<std::string> prompts;
    std::vector<std::string> bugs;
    TDepositShopper shopper;
    TPosShopper* savedShopper = nullptr;

    void SetUp() override {
        TTerminalFixture::SetUp();
        MakeStore();
        ASSERT_TRUE(StartOnStore());
        LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        Store->SetDrawerPort("DRAWER1");   // the clerk's drawer: a job of its own
        Rights({5, 16, 20});
        auto money = [this](Currency v, const std::string& title) {
            prompts.push_back(title);
            if (amounts.empty()) return v;
            const Currency a = amounts.front();
            amounts.pop_front();
            return a;
        };
        Hub().OnKeyBoardMoney = money;
        fPayment->Session.Hooks.EnterMoney = money;
        Hub().OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            prompts.push_back(title);
            left = texts.empty();
            unanswered = left ? unanswered + 1 : 0;
            if (unanswered > 1) throw EAbort();
            if (left) return in;
            const std::string a = texts.front();
            texts.pop_front();
            return a;
        };
        Hub().OnKeyBoardLeft = [this](bool reset) {
            if (reset) left = false;
            return left;
        };
        Hub().OnBugTrack = [this](const std::string& s) { bugs.push_back(s); };
        savedShopper = Shopper;
    }
    void TearDown() override {
        Shopper = savedShopper;
        TTerminalFixture::TearDown();
    }
    // The staff clerk (group 2) signed on with these option rights.
    void Rights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        selltest::SetGroupOptions(data, 2, options);
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
    }
    std::string Py(const std::string& script, const char* file) {
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", "import dbfread,sys\n" + script, JoinPath(data, file)});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
    // The last POSHEAD row's fields, by name.
    std::string Head(const std::string& fields) {
        return Py("rows=list(dbfread.DBF(sys.argv[1],encoding='cp1252'))\n"
                  "r=rows[-1] if rows else {}\n"
                  "print('|'.join(str(r.get(f)).strip() for f in '" + fields + "'.split(',')))",
                  "POSHEAD.DBF");
    }
    int HeadCount() { return std::stoi(Py("print(len(dbfread.DBF(sys.argv[1])))", "POSHEAD.DBF")); }
    // Running-total rows "C/NN count amount" of the day, sorted.
    std::string Totals() {
        return Py("rows=[]\n"
                  "for r in dbfread.DBF(sys.argv[1]):\n"
                  " if r['QYES'] or r['DYES']: rows.append(r['CATEG']+'/'+r['NUMBR'].strip()+' %g %.2f' % (r['QYES'] or 0, r['DYES'] or 0))\n"
                  "for x in sorted(rows): print(x)",
                  "TRSUM100.DBF");
    }
    size_t Count(const std::string& what) {
        const std::string log = postest::ReadFile(peer->LogFile());
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }
    size_t Jobs() { return Count("PRINT\xA6PRINT\xA6"); }
    void WithShopper() {
        shopper.SelectAccount("SH1");
        shopper.DisplayName = "Ann Lee";
        Shopper = &shopper;
    }
};

TEST_F(PayMisc, RightsWithDevModeOffAndOn) {
    Rights({});
    struct TCase {
        const char* button;
        const char* refusal;
        bool devModeSkips;
        const char* prompt;   // what runs when it is skipped
    };
    const TCase cases[] = {
        {"CM_OpenDrawer", "The clerk that is logged on is not allowed to open the drawer using this method.", false, ""},
        {"CM_CashOut", "The clerk that is logged on is not allowed to pay cash out of the drawer.", true, "Pay out amount"},
        {"RzBitBtn1", "The clerk that is logged on is not allowed to pick up money", true, "Drawer Pickup Amount"},
        {"CM_PayInvoice", "", true, ""},
    };
    for (bool dev : {false, true}) {
        LIni->WriteBool("Options", "DevMode", dev);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.button) + (dev ? " in DevMode" : ""));
            messages.clear();
            prompts.clear();
            codes = {""};   // the clerk prompt: no other clerk
            TfPayMisc menu;
            bool stillOpen = false;
            // the invoice payment, let through, opens the program's debtor chooser: left
            if (dev && std::string(c.button) == "CM_PayInvoice")
                uitest::WhenShown(
                    [] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (qobject_cast<TfDebtors*>(w) && w->isVisible()) return w;
                        return static_cast<QWidget*>(nullptr);
                    },
                    [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Done->click(); });
            WhenModal([&](QWidget*) {
                menu.findChild<QPushButton*>(c.button)->click();
                QApplication::processEvents();
                stillOpen = menu.isVisible();
                if (stillOpen) menu.CM_Cancel->click();
            });
            EXPECT_EQ(menu.ShowMenu(), 2);
            const bool skipped = dev && c.devModeSkips;
            EXPECT_EQ(Said("Contact Store Manager: " + std::string(c.refusal)), !skipped && *c.refusal);
            if (*c.prompt) EXPECT_EQ(prompts, skipped ? std::vector<std::string>{c.prompt} : std::vector<std::string>{});
            // The invoice payment is refused without a word and leaves the menu open.
            EXPECT_EQ(stillOpen, !*c.refusal && !skipped);
        }
    }
    LIni->WriteBool("Options", "DevMode", false);
}

TEST_F(PayMisc, DrawerAndPaidOutFromTheMenu) {
    // A paid out in refund mode is a refund: "Pay Cash Out - Refund", -20.00.
    Hub().SetRefund(true);
    amounts = {C("20")};
    TfPayMisc menu;
    WhenModal([&](QWidget*) {
        EXPECT_EQ(menu.CM_CashOut->text(), "Pay Cash Out - Refund");
        EXPECT_FALSE(menu.btnVoucherBalance->isEnabled()) << "vouchers are local";
        EXPECT_EQ(menu.CM_PayLayby->text(), "Manage &Layby");
        Picture(&menu, "misc-menu.png");
        menu.CM_CashOut->click();
    });
    const size_t jobs = Jobs();
    EXPECT_EQ(menu.ShowMenu(), 2);
    Hub().SetRefund(false);
    EXPECT_EQ(Head("TR_TYPE,INVTOTAL,CASH_AMT"), "PO|-20.0|-20.0\n");
    EXPECT_EQ(Jobs() - jobs, 2u) << "the docket and the drawer";

    // Without Options:NSExplain the drawer opens at once: 3/95 and "NS".
    Ini->WriteBool("Options", "NSExplain", false);
    TfPayMisc open;
    WhenModal([&](QWidget*) { open.CM_OpenDrawer->click(); });
    EXPECT_EQ(open.ShowMenu(), 2);
    EXPECT_EQ(Head("TR_TYPE"), "NS\n");
    EXPECT_EQ(Jobs() - jobs, 3u);
    EXPECT_EQ(Totals(), "2/04 1 20.00\n3/90 1 -20.00\n3/95 1 0.00\n");
}

TEST_F(PayMisc, EftposCashOut) {
    Cards->Items(1).SetName("Visa");
    Cards->Items(2).SetName("Eftpos");
    Cards->Items(2).SetCashOut(true);
    Cards->Items(2).SetLinked2Eft(true);
    LIni->WriteString("Store", "EFTPOS Port", "None");
    Hub().CardNo[1] = "4111222233334444";
    amounts = {C("40")};
    TfPayMisc menu;
    WhenModal([&](QWidget*) {
        uitest::WhenShown(fPayment, [&] {
            EXPECT_EQ(fPayment->windowTitle(), "Receive CashOut");
            EXPECT_EQ(fPayment->ID_Pay->count(), 1);
            Picture(fPayment, "tender-cashout.png");
            fPayment->CM_MethodOK->click();
        });
        menu.btnEftposCashout->click();
    });
    EXPECT_EQ(menu.ShowMenu(), 1);
    EXPECT_EQ(prompts, (std::vector<std::string>{"Cash out amount"}));
    EXPECT_TRUE(Said("Credit Card Confirmation: Credit Card Payment is: $40.00")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Head("TR_TYPE,CASHOUT,CCARD2_AMT,CCARD2_NUM,CASH_AMT"), "CSH|40.0|40.0|4444|0.0\n");
    EXPECT_EQ(Totals(), "2/04 1 -40.00\n2/06 1 40.00\n3/65 1 40.00\n3/77 1 40.00\n");

    // No number from the server: nothing is asked, nothing is charged.
    ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6GLOBAL\xA6TRANS", 3000, false));
    prompts.clear();
    const int heads = HeadCount();
    TfPayMisc away;
    WhenModal([&](QWidget*) {
        uitest::WhenShown(fPayment, [&] { fPayment->CM_MethodCancel->click(); });
        away.btnEftposCashout->click();
    });
    away.ShowMenu();
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(HeadCount(), heads);
}

// The cash-out on the EFTPOS terminal (a Cadmus played on a pseudo-terminal): the terminal
// is asked for a cash-out of 40.00; its approval writes "CSH", its decline writes nothing.
TEST_F(PayMisc, EftposCashOutOnTheTerminal) {
    efttest::TPtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    std::atomic<bool> approve{true};
    pty.Script = [&approve](const std::string& r) {
        if (r.rfind("CSH", 0) != 0) return std::vector<std::string>{};
        return std::vector<std::string>{approve ? "\x02" "APPROVED TRAN 000321 \x03" : "\x02" "DECLINED 51\x03"};
    };
    efttest::TTerminalCard card(pty, 2, "Eftpos");
    Hub().CardNo[1] = "4111222233334444";
    const struct {
        bool approve;
        int heads;   // POSHEAD rows added
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.approve ? "approved" : "declined");
        approve = c.approve;
        amounts = {C("40")};
        const int heads = HeadCount();
        const size_t frames = pty.Frames().size();
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            uitest::WhenShown(fPayment, [&] {
                EXPECT_EQ(fPayment->windowTitle(), "Receive CashOut");
                fPayment->CM_MethodOK->click();
                if (fPayment->isVisible()) fPayment->CM_MethodCancel->click();   // the declined card
            });
            menu.btnEftposCashout->click();
        });
        menu.ShowMenu();
        ASSERT_EQ(pty.Frames().size(), frames + 1);
        EXPECT_EQ(pty.Frames().back(), "CSH,1,000040.00");
        EXPECT_EQ(HeadCount(), heads + c.heads);
    }
    EXPECT_EQ(Head("TR_TYPE,CASHOUT,CCARD2_AMT,CCARD2_NUM,CASH_AMT"), "CSH|40.0|40.0|4444|0.0\n");
    EXPECT_EQ(Totals(), "2/04 1 -40.00\n2/06 1 40.00\n3/65 1 40.00\n3/77 1 40.00\n");
}

TEST_F(PayMisc, ShopperDeposits) {
    WithShopper();
    CustomTenders->Items(1).SetName("Gift Card");
    struct TCase {
        const char* name;
        bool training;
        const char* custom;   // paid with the custom tender, else cash
        const char* cash;
        const char* credited;
        int heads;            // new POSHEAD rows
        int copies;           // receipts chosen on the tender screen
        size_t jobs;          // the drawer and the receipts
    };
    const TCase cases[] = {
        {"cash with change", false, "", "60", "50", 1, 1, 2},
        {"a custom tender", false, "50", "", "50", 1, 1, 2},
        {"a member not on file", false, "", "50", "50", 1, 2, 3},
        {"training", true, "", "50", "50", 0, 2, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.training)
            Rights({1});
        else
            Rights({5, 16, 20});
        bugs.clear();
        const int heads = HeadCount();
        const size_t jobs = Jobs();
        const std::string logged = postest::ReadFile(Hub().GetStatusFileName());
        amounts = {C("50")};
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            uitest::WhenShown(fPayment, [&] {
                EXPECT_EQ(fPayment->windowTitle(), "Receive Shopper Deposit");
                if (*c.custom) {
                    for (int i = 0; i < fPayment->ID_Pay->count(); ++i)
                        if (fPayment->ID_Pay->item(i)->text().startsWith("Gift Card"))
                            emit fPayment->ID_Pay->itemClicked(fPayment->ID_Pay->item(i));
                } else {
                    fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(C(c.cash), true));
                }
                for (int i = 1; i < c.copies; ++i) fPayment->btnCopies->click();
                fPayment->Refresh();
                fPayment->CM_MethodOK->click();
            });
            menu.CM_ShopperDollars->click();
        });
        EXPECT_EQ(menu.ShowMenu(), 2);
        EXPECT_EQ(SaleMoney->NetSale(), C(c.credited));
        EXPECT_EQ(HeadCount() - heads, c.heads);
        // The deposit receipt in the copies chosen, in training too; no placeholder.
        EXPECT_EQ(Jobs() - jobs, c.jobs);
        EXPECT_FALSE(Said("POS: ")) << ::testing::PrintToString(messages);
        const std::string log = postest::ReadFile(Hub().GetStatusFileName()).substr(logged.size());
        if (c.training) {
            EXPECT_TRUE(bugs.empty());
            EXPECT_EQ(log.find("not credited"), std::string::npos) << log;
            continue;
        }
        // The records stand whatever the credit does; the member SH1 is not in TRACKER, so
        // nothing is credited, and the log says so.
        EXPECT_EQ(Head("TR_TYPE,CUSTOMER"), "FSD|SH1\n");
        EXPECT_NE(log.find("not credited: frequent shopper SH1 is not on file"), std::string::npos) << log;
    }
    // The store server refusing the number and the clerk giving up at the ask: nothing is
    // taken (no drawer, receipt or record; the totals below stand). The drawer had opened
    // and the failure left the menu as an error, the money in the drawer and not recorded.
    Rights({5, 16, 20});
    ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6GLOBAL\xA6TRANS", 3000, false));
    const int heads = HeadCount();
    const size_t jobs = Jobs();
    amounts = {C("50")};
    messages.clear();
    yesNoAnswer = false;
    TfPayMisc refused;
    WhenModal([&](QWidget*) {
        uitest::WhenShown(fPayment, [&] {
            fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(C("50"), true));
            fPayment->Refresh();
            fPayment->CM_MethodOK->click();
        });
        refused.CM_ShopperDollars->click();
    });
    EXPECT_EQ(refused.ShowMenu(), 2);
    yesNoAnswer = true;
    EXPECT_TRUE(Said("Nothing is written and the drawer is shut. Try again?")) << ::testing::PrintToString(messages);
    EXPECT_TRUE(Said("Sorry: The shopper deposit was not taken: ")) << ::testing::PrintToString(messages);
    EXPECT_EQ(HeadCount(), heads);
    EXPECT_EQ(Jobs(), jobs);
    // Three deposits of 50: 3/64, the cash of two (less the change) and the gift card.
    EXPECT_EQ(Totals(), "2/04 2 100.00\n2/09 1 50.00\n3/102 1 50.00\n3/64 3 150.00\n3/80 2 100.00\n");
}

TEST_F(PayMisc, VoucherBalanceAndHistory) {
    Ini->WriteBool("Store", "ShopLocal", false);
    Hub().GetPosShopper()->ServerAddress = "127.0.0.1";
    ASSERT_TRUE(Hub().GetPosShopper()->Connect());
    ASSERT_TRUE(Hub().Tx("VOUCHER\xA6" "ADD\xA6" "V9\xA6" "25.5", 3000, false));
    // Sales of the voucher and of another, one before December 2010 that stops the walk.
    TDbfTable t;
    t.SetTableName(JoinPath(data, "POSHEAD.DBF"));
    t.Open();
    auto row = [&](const char* date, const char* number, const char* voucher, const char* amount) {
        t.Append();
        t.FieldByName("INVDATE").SetAsString(date);
        t.FieldByName("TRN_TIME").SetAsString("10:15:00");
        t.FieldByName("NUMBER").SetAsString(number);
        t.FieldByName("VOUCH_NUM").SetAsString(voucher);
        t.FieldByName("VOUCH_AMT").SetAsString(amount);
        t.Post();
    };
    row("20100915", "1", "V9", "5");
    row("20101130", "2", "V9", "6");
    row("20101201", "3", "V9", "7");
    row("20110102", "4", "V1", "8");
    row("20261214", "5", "V9", "9.5");
    t.Close();
    const std::vector<std::string> lines = VoucherHistoryLines("V9");
    const std::vector<std::string> expected = {
        "\xA6" "B1Voucher Transactions\xA6" "B1",
        "Voucher No: V9",
        "\r\n      Date      Time    Number     Value",
        std::string(40, '-'),
        "14/12/2026  10:15:00         5      9.50",
        "01/12/2010  10:15:00         3      7.00",
        "                          --------------",
        "                             Sales:    2",
    };
    EXPECT_EQ(lines, expected);

    struct TCase {
        const char* typed;
        bool yes;
        const char* said;     // empty: nothing
        size_t jobs;
        const char* mended = "";   // typed when the prompt opens again
    };
    const TCase cases[] = {
        {"V9", false, "POS: Voucher Balance $25.50", 0},
        {"V9", true, "", 1},
        {"V7", false, "POS: Voucher not found", 0},
        {"", false, "", 0},
        {"V\xA6" "9", false, "Sorry: Voucher Number cannot hold the character '\xA6'", 0, "V9"},
        // left where it is asked again: at once, nothing asked of the server
        {"V\xA6" "8", false, "Sorry: Voucher Number cannot hold the character '\xA6'", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        texts = {c.typed};
        if (*c.mended) texts.push_back(c.mended);
        yesNoAnswer = c.yes;
        const size_t jobs = Jobs(), asked = Count("VOUCHER\xA6" "ADD\xA6");
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            EXPECT_TRUE(menu.btnVoucherBalance->isEnabled());
            menu.btnVoucherBalance->click();
        });
        EXPECT_EQ(menu.ShowMenu(), 1);
        if (*c.said) EXPECT_EQ(std::count(messages.begin(), messages.end(), c.said), 1) << ::testing::PrintToString(messages);
        if (c.yes) EXPECT_TRUE(Said("POS: List the tranctions that the voucher was used on?"));
        EXPECT_EQ(Jobs() - jobs, c.jobs);
        EXPECT_EQ(Count("VOUCHER\xA6" "ADD\xA6") - asked, *c.typed && (!strchr(c.typed, '\xA6') || *c.mended) ? 1u : 0u);
        EXPECT_TRUE(texts.empty()) << "asked as often as answered";
    }
    // A failed exchange shows nothing.
    messages.clear();
    ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6VOUCHER", 3000, false));
    texts = {"V9"};
    TfPayMisc menu;
    WhenModal([&](QWidget*) { menu.btnVoucherBalance->click(); });
    menu.ShowMenu();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The sales screen's part payment through the program's wiring: 20.00 of a bill taken in
// cash, recorded as part payments of the sale.
TEST_F(PayMisc, PartPaymentOfABill) {
    SaleMoney->Clear();
    SaleMoney->ResetTotal(C("50"));
    SaleMoney->SetNetSale(C("50"));
    SaleMoney->SetTotalDue(C("50"));
    amounts = {C("60"), C("20")};
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, fPayment);
        EXPECT_EQ(fPayment->windowTitle(), "Receive Part Payment");
        Picture(fPayment, "tender-part-payment.png");
        fPayment->CM_MethodOK->click();
    });
    EXPECT_TRUE(fPayment->PayPart(1));
    EXPECT_TRUE(Said("Sorry: The part payment is more than the amount due ($50.00)."));
    EXPECT_EQ(SaleMoney->Deposit(), C("20"));
    EXPECT_EQ(SaleMoney->CashAmt(), C("20"));
}

// The whole road through the program's wiring: Total on a sale without lines opens the
// menu; a paid out of 12.50 is recorded and its docket queued; 1,200.00 is refused.
TEST_F(PayMisc, TotalOnAnEmptySaleOpensTheMenu) {
    ASSERT_NE(fMain, nullptr);
    ASSERT_NE(CurrentSale, nullptr);
    ASSERT_EQ(CurrentSale->ItemCount(), 0);
    for (const char* amount : {"12.50", "1200"}) {
        SCOPED_TRACE(amount);
        Rights({5, 16, 20});   // the sale's end logs the clerk off in some set-ups
        prompts.clear();
        amounts = {C(amount), Currency()};
        const size_t jobs = Jobs();
        const int heads = HeadCount();
        bool shown = false;
        WhenModal([&](QWidget* w) {
            auto* menu = qobject_cast<TfPayMisc*>(w);
            ASSERT_NE(menu, nullptr);
            shown = menu->windowTitle() == "Misc Payment Operations";
            menu->CM_CashOut->click();
        });
        fMain->TotalClick(true);
        EXPECT_TRUE(shown);
        if (std::string(amount) == "12.50") {
            EXPECT_EQ(HeadCount(), heads + 1);
            EXPECT_EQ(Head("TR_TYPE,INVTOTAL"), "PO|12.5\n");
            EXPECT_EQ(Jobs() - jobs, 2u) << "the docket and the drawer";
        } else {
            EXPECT_EQ(prompts, (std::vector<std::string>{"Pay out amount", "Pay out amount"})) << "refused and asked again";
            EXPECT_EQ(HeadCount(), heads);
        }
    }
    EXPECT_EQ(Totals(), "2/04 1 -12.50\n3/90 1 12.50\n");
}

TEST(PartPayList, RowsAndAmountsLineUp) {
    const std::string S = "\xA6";
    EXPECT_EQ(TfR_PartPay::ListMeasureItem("Sam" + S + "1405"), 18);
    const std::string entry = "Sam" + S + "1405" + S + "Cash$5.00" + S + "Visa$1234.50" + S + "Cheque$0.75";
    EXPECT_EQ(TfR_PartPay::ListMeasureItem(entry), 66);
    const auto item = TfR_PartPay::ListDrawItem(entry, 1, 0, 100, 400);
    EXPECT_EQ(item.Background, 0xE8E8FFu);
    EXPECT_EQ(TfR_PartPay::ListDrawItem(entry, 2, 0, 0, 400).Background, 0xE8FFE8u);
    ASSERT_EQ(item.Texts.size(), 13u);
    EXPECT_EQ(item.Texts[0].Text, "Taken By: Sam  At: 14:05");
    EXPECT_EQ(item.Texts[0].X, 2);
    EXPECT_EQ(item.Texts[0].Y, 102);
    // Per tender: the name at 22, "$" ending at right - 90, whole part ending and decimals
    // starting at right - 50, 16 pixels apart.
    const char* whole[] = {"5", "1234", "0"};
    for (int i = 0; i < 3; ++i) {
        const auto* t = &item.Texts[static_cast<size_t>(1 + i * 4)];
        EXPECT_EQ(t[0].X, 22);
        EXPECT_EQ(t[0].Y, 118 + 16 * i);
        EXPECT_EQ(t[1].Text, "$");
        EXPECT_TRUE(t[1].RightAligned && t[1].X == 310);
        EXPECT_EQ(t[2].Text, whole[i]);
        EXPECT_TRUE(t[2].RightAligned && t[2].X == 350);
        EXPECT_TRUE(!t[3].RightAligned && t[3].X == 350 && t[3].Text[0] == '.');
    }

    TfR_PartPay list;
    list.Fill({"Sam" + S + "1405" + S + "Cash$5.00" + S + "Visa$7.50", "Jo" + S + "1410" + S + "Cash$20.00",
               entry});
    bool panel = false;
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, &list);
        panel = list.ButtonPanel->isVisible();
        EXPECT_EQ(list.List->visualItemRect(list.List->item(2)).height(), 66);
        Picture(&list, "part-payments.png");
        list.CM_OK->click();
    });
    list.OpenPage();
    EXPECT_TRUE(panel);
    EXPECT_FALSE(list.isVisible());
}

} // namespace
