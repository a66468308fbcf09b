// A debtor payment taken from the misc payment menu of a started terminal: the amount, the
// tender screen, the allocation form and the posting, read back by dbfread against the
// payment worked by hand (debtor 1001 owing 100.00 and 80.00 on two invoices).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelDebtor.h"
#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/link/ZelChat.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/sale/SellStore.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "KillAtStage.h"
#include "ui/accounts/DebtorPay.h"
#include "ui/accounts/Debtors.h"
#include "ui/accounts/RemoteDebtor.h"
#include "ui/accounts/RemoteDebtorTerminal.h"
#include "ui/controls/MsgBox.h"
#include "ui/services/AnsiText.h"
#include "ui/controls/GradBtn.h"
#include "ui/controls/MsgBox.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/HeldPostings.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/shell/Welcome.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"
#include "TestValues.h"
#include "DebtorPicker.h"

namespace {

using uitest::WhenModal;
using uitest::WhenShown;

enum class TAllocate { Process, Cancel };

// The remote look-up on screen, or null.
QWidget* LookUpShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfRemoteDebtor*>(w) && w->isVisible()) return w;
    return nullptr;
}

struct DebtorPayment : shoppertest::TShopperServerTerminal {
    std::deque<Currency> amounts;
    std::vector<std::string> prompts;
    std::string picture;   // a gallery picture of the allocation form
    std::function<Currency(Currency, const std::string&)> wiredMoney;   // the program's own: the real pad

    // Debtors:Remote, with fsserver as the shopper server.
    virtual bool Remote() const { return false; }

    void SetUp() override {
        TShopperServerTerminal::SetUp();
        MakeStore();
        if (Remote()) {
            mkstore::MakeFsServerFolder(fsDir);
            ASSERT_TRUE(accountstest::StartRemoteDebtors(*this));
        } else {
            ASSERT_TRUE(StartOnStore());
        }
        LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        Store->SetDrawerPort("DRAWER1");   // the clerk's drawer: a job of its own
        Rights({20});
        auto money = [this](Currency v, const std::string& title) {
            prompts.push_back(title + " " + (v.Round(2) == v ? v.ToString(2) : v.ToString(3)));
            if (amounts.empty()) return v;
            const Currency a = amounts.front();
            amounts.pop_front();
            return a;
        };
        wiredMoney = Hub().OnKeyBoardMoney;
        Hub().OnKeyBoardMoney = money;
        fPayment->Session.Hooks.EnterMoney = money;
        // Two open invoices of the demo debtor, the older first, and the balance they make.
        Invoice("501", EncodeDate(2026, 11, 2), "100.00");
        Invoice("502", EncodeDate(2026, 12, 1), "80.00");
        TDMTable& d = DM->tDebtorsLocal;
        d.Open();
        d.First();
        d.Edit();
        // remotely the charges are this terminal's, sent to the server as charge sales send them
        d.FieldByName(Remote() ? "DLOCBAL" : "CURRENTBAL").SetAsCurrency(C("180.00"));
        d.Post();
        d.Close();
        ASSERT_TRUE(Debtors);
        Debtors->SelectAccount(std::string(12, ' ') + "1001");
        if (Remote()) {
            Debtors->SyncRemoteBalance("");
            Debtors->SyncInvoices();
            ASSERT_TRUE(Debtors->RemoteOK());
            ASSERT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|180.00\n");
        }
        ASSERT_EQ(Debtors->Balance, C("180.00"));
    }
    void Invoice(const char* number, TDateTime date, const char* amount) {
        DM->AppendRecord(DM->tInvHead,
                         {"NUMBER", "CUSTOMER", "INVTOTAL", "OWING", "INVDATE", "TR_TYPE", "SYNC"},
                         {std::string(number), std::string(12, ' ') + "1001", C(amount), C(amount), date,
                          std::string("INV"), !Remote()});
    }
    void Rights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        selltest::SetGroupOptions(data, 2, options);
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
    }
    void Mode(int m) { Ini->WriteInteger("Options", "AllocateOldestInvoices", m); }
    std::string Py(const std::string& script, const char* file, const std::string& folder = {}) {
        auto run = postest::RunProgram(
            {"/usr/bin/python3", "-c", "import dbfread,sys\n" + script, JoinPath(folder.empty() ? data : folder, file)});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
    // Rows of a table, the named fields joined by '|', one line each.
    std::string Rows(const char* file, const std::string& fields, const std::string& folder = {}) {
        return Py("for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                  " print('|'.join(('%.2f' % v) if isinstance(v,float) else str(v).strip() for v in (r.get(f) for f in '" +
                      fields + "'.split(','))))",
                  file, folder);
    }
    std::string ServerRows(const char* file, const std::string& fields) { return Rows(file, fields, fsDir); }
    std::string Totals94() {
        return Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " if r['CATEG']=='2' and r['NUMBR'].strip()=='94': print('%g %.2f' % (r['QYES'] or 0, r['DYES'] or 0))",
                  "TRSUM100.DBF");
    }
    // Jobs at the peer's printers (the drawer and the receipts).
    size_t Jobs() {
        const std::string log = postest::ReadFile(peer->LogFile());
        size_t n = 0;
        for (size_t at = log.find("PRINT\xA6PRINT\xA6"); at != std::string::npos; at = log.find("PRINT\xA6PRINT\xA6", at + 1)) ++n;
        return n;
    }
    // The text of the receipt jobs the peer took after its log held Before.
    std::string ReceiptsAfter(const std::string& Before) {
        const std::string log = postest::ReadFile(peer->LogFile()).substr(Before.size());
        const std::string mark = "PRINT\xA6PRINT\xA6";
        std::string text;
        for (size_t at = log.find(mark + "RECEIPT."); at != std::string::npos; at = log.find(mark + "RECEIPT.", at + 1)) {
            const size_t from = at + mark.size();
            text += postest::ReadFile(JoinPath(Hub().PrintPath(), log.substr(from, log.find_first_of("\r\n", from) - from)));
        }
        return text;
    }
    int Count(const char* file) { return std::stoi(Py("print(len(dbfread.DBF(sys.argv[1])))", file)); }
    // The kept payments' marks in the data folder.
    std::vector<std::string> KeptMarks() {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(data))
            if (f.path().filename().string().rfind("KEPTPAY_", 0) == 0) names.push_back(f.path().filename().string());
        return names;
    }
    std::string Invoices() { return Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,CUSTOMER,INVTOTAL,OWING,SYNC,ACCBAL,DATASRCE,PRINTED,AGENT,TRNUM"); }
    std::string Balance() { return Rows("DEBTORS.DBF", "CURRENTBAL,DLOCBAL"); }
    // The dialogue from the menu on the current debtor, the amount asked as Arm sets up:
    // 150.00 cash tendered, allocated by the mode set.
    void PayFromMenu(const std::function<void()>& Arm = {}) {
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            WhenShown(PickerShown, [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Select->click(); });
            if (Arm) Arm();
            WhenShown(fPayment, [&] {
                fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(Currency::Parse("150.00"), true));
                fPayment->Refresh();
                WhenShown(fDebtorPayment, [&] { fDebtorPayment->CM_Select->click(); });
                fPayment->CM_MethodOK->click();
            });
            menu.CM_PayInvoice->click();
        });
        menu.ShowMenu();
    }
    // The whole dialogue from the menu: the amount, cash tendered, then the allocation form
    // (Meanwhile runs while it shows).
    void Pay(const char* amount, const char* tendered, TAllocate how, const std::function<void()>& Meanwhile = {}) {
        amounts = {C(amount)};
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            // the chooser opens on the current debtor; remotely the look-up first, and the
            // local page when the server cannot answer
            if (Remote())
                WhenShown(LookUpShown, [](QWidget* w) { static_cast<TfRemoteDebtor*>(w)->CM_ScanSelect->click(); });
            WhenShown(PickerShown, [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Select->click(); });
            WhenShown(fPayment, [&] {
                EXPECT_EQ(fPayment->windowTitle(), "Receive Debtor Payment");
                fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(C(tendered), true));
                fPayment->Refresh();
                WhenShown(fDebtorPayment, [&] {
                    if (!picture.empty()) {
                        QApplication::processEvents();
                        fDebtorPayment->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + picture));
                    }
                    if (Meanwhile) Meanwhile();
                    (how == TAllocate::Process ? fDebtorPayment->CM_Select : fDebtorPayment->btnCancel)->click();
                });
                fPayment->CM_MethodOK->click();
            });
            menu.CM_PayInvoice->click();
        });
        menu.ShowMenu();
    }
};

// Another terminal holding a record lock of INVHEAD (the Clipper offset of the record)
// until it is let go: a python process, so nothing of this process runs in the child.
struct TLockHolder {
    pid_t pid = -1;
    int ready[2] = {-1, -1}, release[2] = {-1, -1};
    TLockHolder(const std::string& Folder, uint32_t Rec) {
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        const std::string file = JoinPath(Folder, "INVHEAD.DBF"), rec = std::to_string(Rec);
        const char* script =
            "import fcntl,sys\n"
            "f=open(sys.argv[1],'r+b')\n"
            "fcntl.lockf(f,fcntl.LOCK_EX|fcntl.LOCK_NB,1,1000000000+int(sys.argv[2]),0)\n"
            "sys.stdout.write('y');sys.stdout.flush()\n"
            "sys.stdin.read()\n";
        pid = fork();
        if (pid == 0) {
            close(release[1]);   // the test's end: its close lets go
            close(ready[0]);
            dup2(release[0], 0);
            dup2(ready[1], 1);
            execl("/usr/bin/python3", "python3", "-c", script, file.c_str(), rec.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        close(release[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
    }
    ~TLockHolder() {
        close(release[1]);
        close(ready[0]);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

}  // namespace

// The payment worked by hand: 150.00 received for invoices owing 100.00 (older) and 80.00,
// 200.00 cash tendered. 501 is paid whole, 502 keeps 30.00, the balance falls from 180.00
// to 30.00, the change is 50.00.
TEST_F(DebtorPayment, AllocatedToTheOldestInvoices) {
    Mode(1);
    const size_t jobs = Jobs();
    Pay("150.00", "200.00", TAllocate::Process);
    EXPECT_EQ(prompts.front(), "Enter Money 180.00");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    const std::string agent = Clerk->DisplayName();
    EXPECT_EQ(Invoices(), "501|INV|1001|100.00|0.00|True|None||None||\n"
                          "502|INV|1001|80.00|30.00|True|None||None||\n"
                          "1|PAY|1001|150.00|None|True|30.00|P|True|" + agent + "|1\n");
    EXPECT_EQ(Rows("ARPAYLOG.DBF", "CUSTOMER,INVNUMBER,AMOUNT,TOTALPAY,PAYNUMBER"),
              "1001|PAYMENT|None|150.00|1\n"
              "1001|501|100.00|150.00|1\n"
              "1001|502|50.00|150.00|1\n");
    EXPECT_EQ(Rows("Banking.dbf", "CHQNUM,PAYMETH,AMOUNT,CUSTOMER,STOR"), "||150.00|ACME|100\n");
    EXPECT_EQ(Rows("POSHEAD.DBF", "NUMBER,TR_TYPE,CUSTOMER,DEBTOR_ACC,INVTOTAL,CASH_AMT,CHANGE_AMT"),
              "1|PAY|Acme Pty Ltd|1001|150.00|200.00|50.00\n");
    EXPECT_EQ(Balance(), "30.00|0.00\n");
    EXPECT_EQ(Debtors->Balance, Currency::Parse("30.00"));
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_EQ(Jobs() - jobs, 2u);   // the drawer and the receipt
}

// Money that is not allocated stays on the PAY record as owing, whether the operator
// proceeds with it or cancels the allocation; a clerk in training writes nothing.
TEST_F(DebtorPayment, UnallocatedAndTraining) {
    struct TCase {
        const char* name;
        int mode;
        TAllocate how;
        bool training;
        const char* asked;     // the yes/no question, or ""
        const char* payRow;    // the new INVHEAD row, or "" for none
        size_t jobs;
    };
    const TCase cases[] = {
        {"nothing allocated, proceed", 0, TAllocate::Process, false, "POS: Amount is not fully balanced. Proceed?",
         "1|PAY|1001|50.00|50.00|True|130.00|P|True", 2},
        {"chosen, then cancelled", 2, TAllocate::Cancel, false, "", "2|PAY|1001|50.00|50.00|True|80.00|P|True", 2},
        {"training", 1, TAllocate::Process, true, "", "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // the form with the list of the two invoices
        picture = c.mode == 2 ? "debtor-payment.png" : "";
        Mode(c.mode);
        if (c.training) Rights({1, 20});
        messages.clear();
        const int heads = Count("POSHEAD.DBF");
        const std::string before = Invoices();
        const std::string log = Rows("ARPAYLOG.DBF", "INVNUMBER");
        const size_t jobs = Jobs();
        Pay("50.00", "50.00", c.how);
        EXPECT_EQ(messages, *c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
        const std::string after = Invoices();
        ASSERT_EQ(after.substr(0, before.size()), before);   // the invoices owe what they did
        const std::string added = after.substr(before.size());
        EXPECT_EQ(added.substr(0, added.find("|P|True|") == std::string::npos ? 0 : added.find("|P|True|") + 7),
                  c.payRow);
        EXPECT_EQ(Rows("ARPAYLOG.DBF", "INVNUMBER"), log);
        EXPECT_EQ(Count("POSHEAD.DBF") - heads, *c.payRow ? 1 : 0);
        EXPECT_EQ(Jobs() - jobs, c.jobs);
    }
}

// The store server refuses the number once: nothing is booked and the drawer stays shut
// until it gives one. Asked to try again, yes posts the payment once (the drawer and the
// receipt after the ask); no refuses it with nothing taken (a restart at the ask lost a
// payment whose cash was in the drawer: nothing was kept without a number).
TEST_F(DebtorPayment, NumberRefusedThenGiven) {
    Mode(1);
    struct TCase {
        bool again;
        int heads;
        const char* totals;
        const char* balance;
        size_t jobs;
    };
    for (const TCase& c : {TCase{false, 0, "", "180.00|0.00\n", 0}, TCase{true, 1, "1 150.00\n", "30.00|0.00\n", 2}}) {
        SCOPED_TRACE(c.again);
        ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6GLOBAL\xA6TRANS", 3000, false));
        const size_t jobs = Jobs();
        std::vector<size_t> jobsAtAsk;
        const auto answer = Hub().OnMessageYesNo;
        Hub().OnMessageYesNo = [&](const std::string& t, const std::string& cap) {
            jobsAtAsk.push_back(Jobs());
            messages.push_back(cap + ": " + t);
            return c.again;
        };
        messages.clear();
        Pay("150.00", "150.00", TAllocate::Process);
        Hub().OnMessageYesNo = answer;
        EXPECT_EQ(jobsAtAsk, std::vector<size_t>{jobs});
        ASSERT_EQ(messages.size(), c.again ? 1u : 2u) << ::testing::PrintToString(messages);
        EXPECT_NE(messages[0].find("Nothing is written and the drawer is shut. Try again?"), std::string::npos) << messages[0];
        if (!c.again) EXPECT_NE(messages[1].find("The debtor payment was not taken: "), std::string::npos) << messages[1];
        EXPECT_EQ(Count("POSHEAD.DBF"), c.heads);
        EXPECT_EQ(Totals94(), c.totals);
        EXPECT_EQ(Balance(), c.balance);
        EXPECT_EQ(Jobs() - jobs, c.jobs);
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
    }
}

// An invoice held by another terminal: the payment waits in the journal, the operator is
// told, and it is completed once the lock is gone, every row written once.
TEST_F(DebtorPayment, InvoiceLockedElsewhere) {
    Mode(1);
    {
        TLockHolder other(data, 2);   // invoice 502
        Pay("150.00", "150.00", TAllocate::Process);
        EXPECT_TRUE(Said("is stored but not fully posted yet")) << ::testing::PrintToString(messages);
        EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,OWING").substr(0, 19), "501|0.00\n502|80.00\n");
        EXPECT_FALSE(PostingJournal().Unfinished().empty());
    }
    Calc->ResumePostings();
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,OWING"), "501|0.00\n502|30.00\n1|None\n");
    EXPECT_EQ(Count("ARPAYLOG.DBF"), 3);
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    EXPECT_EQ(Count("Banking.dbf"), 1);
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_EQ(Balance(), "30.00|0.00\n");
}

// A terminal killed after the POSHEAD record is written and before the invoices: the next
// start completes the payment, and every table holds it once.
TEST_F(DebtorPayment, KilledAfterTheSalesHeader) {
    Mode(1);
    std::vector<TDebtorDoc> docs = LoadDebtorDocs(Debtors->AccountNum);
    DebtorAllocation::Auto(Currency::Parse("150.00"), docs);
    SaleMoney->SetTotalDue(Currency::Parse("150.00"));
    SaleMoney->SetCashAmt(Currency::Parse("150.00"));
    ASSERT_EQ(postest::RunKilledAtStage("write:tPosHead",
                                        [&] { PostDebtorPayment(Currency::Parse("150.00"), docs, "       77", {}); }),
              postest::kKilledAtStage);
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    EXPECT_EQ(Count("ARPAYLOG.DBF"), 0);
    Calc->ResumePostings();
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,OWING,TRNUM"), "501|INV|0.00|\n502|INV|30.00|\n1|PAY|None|77\n");
    EXPECT_EQ(Rows("ARPAYLOG.DBF", "INVNUMBER,AMOUNT,PAYNUMBER"), "PAYMENT|None|77\n501|100.00|77\n502|50.00|77\n");
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    EXPECT_EQ(Count("Banking.dbf"), 1);
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_EQ(Balance(), "30.00|0.00\n");
}

// Another terminal's work on debtor 1001 of the store, in a process of its own: its exit code
// (0 when it ran through).
int AtOtherTerminal(const std::string& Folder, const std::function<void(TDbfTable& Debtors)>& Work,
                    const char* Account = "1001") {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            TDbfTable t;
            t.SetTableName(JoinPath(Folder, "DEBTORS.DBF"));
            t.SetShowDeleted(true);
            t.Open();
            for (t.First(); !t.Eof(); t.Next())
                if (zeldata::TrimText(t.FieldByName("ACCOUNTNUM").AsString()) == Account) break;
            if (t.Eof()) _exit(3);
            Work(t);
            t.Close();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The other terminal's charge of Amount to the debtor Debtors stands on, posted through its
// own journal.
void ChargedAtOtherTerminal(TDbfTable& Debtors, const char* Amount, const std::string& Journal) {
    TPostStep s;
    s.Kind = TPostKind::Add;
    s.Table = DM->tDebtorsLocal.Name();
    s.RecNo = Debtors.RecNo();
    s.KeyField = "ACCOUNTNUM";
    s.Key = Debtors.FieldByName("ACCOUNTNUM").AsString();
    s.Fields = {{'+', "CURRENTBAL", Amount}};
    TPostJournal journal(Journal);
    TPostRunner(journal, DataModuleRunnerLinks()).Run("901", "SellLocal", {s});
}

// The debtor is deleted at another terminal while the payment is tendered: its posting
// fails, the payment is kept in the posting journal before the clerk is asked, and the
// clerk leaves. Another terminal brings the debtor back and charges it 20.00; the next
// start posts the kept payment once, as tendered. Worked by hand: 150.00 received, 501
// (100.00) paid whole, 502 keeps 30.00, the balance 180.00 + 20.00 - 150.00 = 50.00.
TEST_F(DebtorPayment, AKeptPaymentIsPostedAtTheNextStart) {
    Mode(1);
    // the clerk's drawer holds at most 100.00
    DM->AppendRecord(DM->tPrntPort, {"PORTID", "FILENAME", "PORTTYPE", "CASH", "MAXCASH"},
                     {std::string("100001"), std::string("DRAWER1"), std::string("N"), Currency::Parse("0"), Currency::Parse("100.00")});
    const std::string log = postest::ReadFile(peer->LogFile());
    std::vector<std::string> asked;
    Hub().OnMessageYesNo = [&](const std::string& t, const std::string& c) {
        asked.push_back(c + ": " + t);
        return t.find("Try again now?") == std::string::npos;   // the clerk leaves
    };
    // deleted once the amount is taken, as the allocation form shows
    Pay("150.00", "150.00", TAllocate::Process,
        [&] { EXPECT_EQ(AtOtherTerminal(data, [](TDbfTable& t) { t.Delete(); }), 0); });
    ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked) << ::testing::PrintToString(messages);
    EXPECT_NE(asked[0].find("is not on file"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("the payment is kept: it is posted at the next start"), std::string::npos) << asked[0];
    // nothing written, the payment in the journal
    EXPECT_EQ(Count("POSHEAD.DBF"), 0);
    EXPECT_EQ(Totals94(), "");
    const auto kept = PostingJournal().Unfinished();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].What, "KeptDebtorPayment");
    EXPECT_EQ(ReceiptsAfter(log), "") << "no receipt at the counter for a payment not posted";
    // the other terminal: the debtor back, and a charge of 20.00 posted to it
    ASSERT_EQ(AtOtherTerminal(data,
                              [&](TDbfTable& t) {
                                  t.Recall();
                                  ChargedAtOtherTerminal(t, "20", dir.file("other.jrnl"));
                              }),
              0);
    EXPECT_EQ(Balance(), "200.00|0.00\n");
    // the next start
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    EXPECT_EQ(Totals94(), "1 150.00\n");
    const std::string invoices = Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,OWING,ACCBAL");
    EXPECT_EQ(invoices, "501|INV|0.00|None\n502|INV|30.00|None\n1|PAY|None|50.00\n") << invoices;
    EXPECT_EQ(Rows("ARPAYLOG.DBF", "INVNUMBER,AMOUNT"), "PAYMENT|None\n501|100.00\n502|50.00\n");
    EXPECT_EQ(Count("Banking.dbf"), 1);
    EXPECT_EQ(Balance(), "50.00|0.00\n");
    // what the counter did not do: the receipt, printed as the payment is posted, and the
    // drawer's limit (150.00 over 100.00), told at the first sale
    const std::string printed = ReceiptsAfter(log);
    EXPECT_NE(printed.find("Payment Received   $    150.00"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("REPRINT"), std::string::npos) << printed;
    EXPECT_NE(Rows("PRNTPORT.DBF", "FILENAME,CASH,MAXCASH").find("DRAWER1|150.00|100.00"), std::string::npos)
        << Rows("PRNTPORT.DBF", "FILENAME,CASH,MAXCASH");
    EXPECT_EQ(Hub().DrawerOverLimit, Currency::Parse("150.00"));
    EXPECT_TRUE(KeptMarks().empty());
    // a second start finds nothing more to post
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    EXPECT_EQ(Balance(), "50.00|0.00\n");
}

// A kept payment whose debtor stays deleted: each sale rung meanwhile (its resume first)
// passes it by without a word (it is no sale the next posting completes: the start tells it),
// and keeps it, nothing written.
TEST_F(DebtorPayment, AKeptPaymentIsNoWaitingSaleToldAtEachSale) {
    Mode(1);
    Hub().OnMessageYesNo = [&](const std::string& t, const std::string&) { return t.find("Try again now?") == std::string::npos; };
    Pay("150.00", "150.00", TAllocate::Process,
        [&] { EXPECT_EQ(AtOtherTerminal(data, [](TDbfTable& t) { t.Delete(); }), 0); });
    ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
    messages.clear();
    Calc->ResumePostings();   // as before every sale
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(PostingJournal().Unfinished().size(), 1u);
    EXPECT_EQ(Count("POSHEAD.DBF"), 0);
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,OWING"), "501|100.00\n502|80.00\n");
}

// The same, and the clerk tries again once the other terminal has brought the debtor back:
// the payment is posted once and its kept record dropped, so a restart posts nothing more.
TEST_F(DebtorPayment, AKeptPaymentTriedAgainIsPostedOnce) {
    Mode(1);
    int asked = 0;
    Hub().OnMessageYesNo = [&](const std::string& t, const std::string&) {
        if (t.find("Try again now?") == std::string::npos) return true;
        ++asked;
        EXPECT_EQ(PostingJournal().Unfinished().size(), 1u);   // kept before the question
        EXPECT_EQ(AtOtherTerminal(data, [](TDbfTable& d) { d.Recall(); }), 0);
        return true;
    };
    Pay("150.00", "150.00", TAllocate::Process,
        [&] { EXPECT_EQ(AtOtherTerminal(data, [](TDbfTable& t) { t.Delete(); }), 0); });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,OWING,ACCBAL"), "501|INV|0.00|None\n502|INV|30.00|None\n1|PAY|None|30.00\n");
    EXPECT_EQ(Balance(), "30.00|0.00\n");
}

// A second terminal in a process of its own (its own posting journal) pays invoices of
// debtor 1001 with cash: Allocations by invoice number. Its exit code (0: posted).
int SecondTerminalPays(const std::string& Journal, const char* Amount, const std::map<std::string, const char*>& Allocations,
                       const char* TransNum) {
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        try {
            FinaliseLinks.JournalPath = Journal;
            Debtors->SelectAccount(std::string(12, ' ') + "1001");
            Debtors->LoadDebtor(Debtors->AccountNum, true, false);
            std::vector<TDebtorDoc> docs = LoadDebtorDocs(Debtors->AccountNum);
            for (auto& d : docs)
                if (Allocations.count(d.Number)) d.Allocation = Allocations.at(d.Number);
            SaleMoney->Clear();
            SaleMoney->SetTotalDue(Currency::Parse(Amount));
            SaleMoney->SetCashAmt(Currency::Parse(Amount));
            if (!PostDebtorPayment(Currency::Parse(Amount), docs, TransNum, {})) rc = 3;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "second terminal: %s\n", e.what());
            rc = 2;
        }
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The kept payment's invoice paid at another terminal before the restart: the kept
// allocation is decided again under each invoice's lock, never below what is owed, and
// what the invoices no longer take stays on the account as the payment's credit.
// Worked by hand: terminal 1 takes 150.00 for 501 (100.00) and 502 (50.00 of 80.00) and
// keeps it (the debtor deleted meanwhile). Terminal 2 brings the debtor back and pays
// 120.00: 501 100.00, 502 20.00 (balance 180.00 - 120.00 = 60.00, its PAY record 1). At the
// restart 501 owes nothing and takes 0.00; 502 owes 60.00 and takes 50.00, keeping 10.00;
// the PAY record 2 owes the 100.00 left; the balance 60.00 - 150.00 = -90.00.
TEST_F(DebtorPayment, AKeptPaymentsInvoicePaidAtAnotherTerminalIsNotPaidTwice) {
    Mode(1);
    Hub().OnMessageYesNo = [&](const std::string& t, const std::string&) { return t.find("Try again now?") == std::string::npos; };
    Pay("150.00", "150.00", TAllocate::Process,
        [&] { EXPECT_EQ(AtOtherTerminal(data, [](TDbfTable& t) { t.Delete(); }), 0); });
    ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
    ASSERT_EQ(AtOtherTerminal(data, [](TDbfTable& t) { t.Recall(); }), 0);
    ASSERT_EQ(SecondTerminalPays(dir.file("t2.jrnl"), "120.00", {{"501", "100.00"}, {"502", "20.00"}}, "      901"), 0);
    ASSERT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,OWING,ACCBAL"), "501|INV|0.00|None\n502|INV|60.00|None\n1|PAY|None|60.00\n");
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,OWING,ACCBAL"),
              "501|INV|0.00|None\n502|INV|10.00|None\n1|PAY|None|60.00\n2|PAY|100.00|-90.00\n");
    EXPECT_EQ(Rows("ARPAYLOG.DBF", "INVNUMBER,AMOUNT,TOTALPAY"),
              "PAYMENT|None|120.00\n501|100.00|120.00\n502|20.00|120.00\n"
              "PAYMENT|None|150.00\n501|0.00|150.00\n502|50.00|150.00\n");
    EXPECT_EQ(Balance(), "-90.00|0.00\n");
    EXPECT_EQ(Totals94(), "2 270.00\n");
    EXPECT_EQ(Count("POSHEAD.DBF"), 2);
    EXPECT_EQ(Count("Banking.dbf"), 2);
}

// A payment whose debtor is gone for good: the start posts nothing of it and shows it on
// the manager's screen; "Later" leaves it kept.
struct KeptForGood : DebtorPayment {
    void KeepIt() {
        Mode(1);
        // a second debtor the manager may post it to
        DM->AppendRecord(DM->tDebtorsLocal, {"ACCOUNTNUM", "SHRTNAME", "TNAME", "LIMIT", "CURRENTBAL", "DLOCBAL"},
                         {std::string(12, ' ') + "1002", std::string("BETA"), std::string("Beta Pty Ltd"), Currency::Parse("1000"),
                          Currency::Parse("0"), Currency::Parse("0")});
        Hub().OnMessageYesNo = [&](const std::string& t, const std::string&) { return t.find("Try again now?") == std::string::npos; };
        Pay("150.00", "150.00", TAllocate::Process,
            [&] { EXPECT_EQ(AtOtherTerminal(data, [](TDbfTable& t) { t.Delete(); }), 0); });
        ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
        ASSERT_EQ(KeptMarks().size(), 1u);
        // another terminal posts to the rows the decision will write: a charge of 20.00 to 1002
        ASSERT_EQ(AtOtherTerminal(data, [&](TDbfTable& t) { ChargedAtOtherTerminal(t, "20", dir.file("other.jrnl")); }, "1002"),
                  0);
        // the start: the screen names it; "Later"
        std::string shown;
        bool postTo = false, written = true;
        WhenModal([&](QWidget* w) {
            auto* f = qobject_cast<TfHeldPostings*>(w);
            ASSERT_NE(f, nullptr) << w->objectName().toStdString();
            f->resize(1024, 768);
            QApplication::processEvents();
            EXPECT_TRUE(f->grab().save(QString::fromStdString(postest::GalleryDir() + "/kept-payment-decision.png")));
            shown = f->lbHeld->item(0)->text().toStdString();
            postTo = f->btPostTo->isEnabled();
            written = f->btWritten->isEnabled();
            f->btLater->click();
        });
        terminal.reset();
        ASSERT_TRUE(StartOnStore());
        EXPECT_NE(shown.find("Debtor payment"), std::string::npos) << shown;
        EXPECT_NE(shown.find("150.00 from debtor 1001"), std::string::npos) << shown;
        EXPECT_NE(shown.find("not on file"), std::string::npos) << shown;
        EXPECT_TRUE(postTo);
        EXPECT_FALSE(written);
        EXPECT_EQ(Count("POSHEAD.DBF"), 0);
        EXPECT_EQ(PostingJournal().Unfinished().size(), 1u);
        Rights({20});
    }
    // The receipts printed since the peer's log held Before: the 150.00 payment's, once.
    std::string OneReceiptAfter(const std::string& Before) {
        const std::string printed = ReceiptsAfter(Before), line = "Payment Received   $    150.00";
        const size_t at = printed.find(line);
        EXPECT_NE(at, std::string::npos) << printed;
        EXPECT_TRUE(at == std::string::npos || printed.find(line, at + 1) == std::string::npos) << printed;
        return printed;
    }
    // The start menu's Utilities list, and a click on its row Caption.
    void Utility(const QString& Caption) {
        ClickUtility(Caption, [](TfBigMenu& menu) {
            menu.grab().save(QString::fromStdString(postest::GalleryDir() + "/utility-list.png"));
        });
    }
};

// Later, from the start menu's Utilities: a clerk who is no manager is refused; the
// manager posts it to debtor 1002 chosen again. Worked by hand: 1002 owes 20.00 (the other
// terminal's charge) and is credited 150.00: -130.00; its PAY record owes the whole 150.00
// (nothing of 1002 was allocated); the sales record names 1002; 1001's invoices stay; the
// receipt is printed at the posting.
TEST_F(KeptForGood, AManagerPostsItToADebtorChosenAgain) {
    KeepIt();
    const std::string log = postest::ReadFile(peer->LogFile());
    codes = {"2", "1"};
    bool refused = false, closed = false;
    WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfHeldPostings*>(w);
        ASSERT_NE(f, nullptr) << w->objectName().toStdString();
        f->btPostTo->click();
        refused = Said("Only a manager can decide");
        WhenShown(PickerShown, [](QWidget* p) {
            QTableWidget* grid = static_cast<TfDebtors*>(p)->Grid;
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, 0) && grid->item(r, 0)->text() == "BETA")
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(r, 0)).center());
            static_cast<TfDebtors*>(p)->CM_Select->click();
        });
        f->btPostTo->click();
        closed = !f->isVisible();
        if (!closed) f->btLater->click();
    });
    Utility("Stopped Postings...");
    EXPECT_TRUE(refused);
    EXPECT_TRUE(closed) << ::testing::PrintToString(messages);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,DEBTOR_ACC,CUSTOMER,INVTOTAL"), "PAY|1002|Beta Pty Ltd|150.00\n");
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,CUSTOMER,OWING,ACCBAL"),
              "501|INV|1001|100.00|None\n502|INV|1001|80.00|None\n1|PAY|1002|150.00|-130.00\n");
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-130.00\n");
    EXPECT_EQ(Count("ARPAYLOG.DBF"), 0);
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_NE(ReceiptsAfter(log).find("Payment Received   $    150.00"), std::string::npos) << ReceiptsAfter(log);
    EXPECT_TRUE(KeptMarks().empty());
    // nothing more at the next start, and the menu says so
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    messages.clear();
    Utility("Stopped Postings...");
    EXPECT_TRUE(Said("No posting is stopped at this terminal.")) << ::testing::PrintToString(messages);
}

// Set aside on the screen the start shows: its money is posted (the tenders, "Debtor
// Payments" 1 / 150.00, the cash in drawer, its sales record), no debtor is credited (1002
// keeps the other terminal's 20.00, the invoices theirs), and the posting log says so.
TEST_F(KeptForGood, SetAsideItsMoneyStaysInTheDaysFigures) {
    KeepIt();
    const std::string cashBefore = Rows("TRSUM100.DBF", "CATEG,NUMBR,DYES");
    bool closed = false;
    WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfHeldPostings*>(w);
        ASSERT_NE(f, nullptr) << w->objectName().toStdString();
        // the manager's code on the on-screen keyboard (the start asks on the real one)
        TfKeyBoard& kb = *terminal->KeyBoard;
        WhenShown(&kb, [&kb] {
            kb.key("btn1")->click();
            kb.key("btnAccept")->click();
        });
        f->btSetAside->click();
        closed = !f->isVisible();
        if (!closed) f->btLater->click();
    });
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_TRUE(closed) << ::testing::PrintToString(messages);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,DEBTOR_ACC,INVTOTAL,CASH_AMT"), "PAY|1001|150.00|150.00\n");
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " if r['CATEG']=='2' and r['NUMBR'].strip()=='04': print('%.2f' % (r['DYES'] or 0))",
                  "TRSUM100.DBF"),
              "150.00\n")
        << cashBefore;
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,OWING"), "501|100.00\n502|80.00\n");
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|20.00\n");
    EXPECT_EQ(Count("ARPAYLOG.DBF"), 0);
    EXPECT_EQ(Count("Banking.dbf"), 0);
    const std::string logged = postest::ReadFile(PostingJournal().ExceptionPath());
    EXPECT_NE(logged.find("of 150.00 from debtor 1001 set aside by a manager"), std::string::npos) << logged;
    EXPECT_TRUE(KeptMarks().empty());
    // decided once: the next start shows nothing and posts nothing more
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
}

// The terminal stopped once the set-aside's money is posted and before the posting log's
// line (the only word that no debtor was credited): the start posts nothing more of it and
// writes the line, once.
TEST_F(KeptForGood, SetAsideStoppedBeforeItsLogLineIsLoggedAtTheStart) {
    KeepIt();
    const std::string number = PostingJournal().Unfinished().at(0).TransNum;
    ASSERT_EQ(postest::RunKilledAtStage("done", [&] { SetAsideKeptDebtorPayment(number); }), postest::kKilledAtStage);
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,DEBTOR_ACC,INVTOTAL,CASH_AMT"), "PAY|1001|150.00|150.00\n");
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|20.00\n");
    EXPECT_EQ(Count("ARPAYLOG.DBF"), 0);
    const std::string logged = postest::ReadFile(PostingJournal().ExceptionPath());
    const std::string line = "of 150.00 from debtor 1001 set aside by a manager";
    ASSERT_NE(logged.find(line), std::string::npos) << logged;
    EXPECT_EQ(logged.find(line, logged.find(line) + 1), std::string::npos) << logged;
    EXPECT_TRUE(KeptMarks().empty());
}

// The terminal stopped between the payment's record and its mark: the start writes the mark,
// so that a Z at any terminal names the payment.
TEST_F(KeptForGood, AKeptPaymentWithoutItsMarkGetsItAtTheStart) {
    KeepIt();
    const std::vector<std::string> marks = KeptMarks();
    ASSERT_EQ(marks.size(), 1u);
    terminal.reset();
    ASSERT_TRUE(std::filesystem::remove(data + "/" + marks[0]));
    WhenModal([](QWidget* w) {
        if (auto* f = qobject_cast<TfHeldPostings*>(w)) f->btLater->click();
    });
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(KeptMarks(), marks);
    const std::vector<TKeptPaymentMark> named = KeptPaymentMarks();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].Account, "1001");
    EXPECT_EQ(named[0].Payment, Currency::Parse("150.00"));
}

// The terminal's posting journal lost while a payment is kept there (emptied, or its folder
// replaced): the mark is the last trace of the money taken. The start keeps it and says so,
// and a Z at any terminal still names it.
TEST_F(KeptForGood, AMarkWhoseRecordIsLostStaysAndIsTold) {
    KeepIt();
    const std::string journal = PostingJournal().Path();
    terminal.reset();
    ASSERT_TRUE(std::filesystem::remove(journal));
    std::string told;
    WhenShown([] { return static_cast<QWidget*>(GetFMsgBox()); }, [&](QWidget*) {
        told = GetFMsgBox()->mMsg->text().toStdString();
        GetFMsgBox()->btnYes->click();
    });
    ASSERT_TRUE(StartOnStore());
    EXPECT_NE(told.find("no longer in its posting journal and was never posted"), std::string::npos) << told;
    EXPECT_EQ(KeptMarks().size(), 1u);
    const std::vector<TKeptPaymentMark> named = KeptPaymentMarks();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].Payment, Currency::Parse("150.00"));
    EXPECT_EQ(Count("POSHEAD.DBF"), 0);
}

// "Post to a debtor..." stopped at each point between its posting and its receipt, and
// another terminal charging 1002 20.00 again before the restart: the restart completes it
// once and prints its receipt once; one stopped while its receipt went to the printer prints
// again marked as a reprint (the paper may be out). Worked by hand: 1002 owes 20.00 + 20.00
// and is credited 150.00: -110.00; its PAY record owes the whole 150.00 and recorded the
// balance of its own posting (20.00 - 150.00 = -130.00); 2/94 1 / 150.00.
struct KeptPostedThenStopped : KeptForGood, ::testing::WithParamInterface<const char*> {};

TEST_P(KeptPostedThenStopped, TheRestartPrintsItsReceiptOnce) {
    KeepIt();
    const std::string number = PostingJournal().Unfinished().at(0).TransNum;
    const std::string log = postest::ReadFile(peer->LogFile());
    ASSERT_EQ(postest::RunKilledAtStage(GetParam(), [&] { PostKeptDebtorPaymentTo(number, "1002"); }),
              postest::kKilledAtStage);
    ASSERT_EQ(ReceiptsAfter(log), "");
    ASSERT_EQ(AtOtherTerminal(data, [&](TDbfTable& t) { ChargedAtOtherTerminal(t, "20", dir.file("other2.jrnl")); }, "1002"),
              0);
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,DEBTOR_ACC,INVTOTAL"), "PAY|1002|150.00\n");
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,CUSTOMER,OWING,ACCBAL"),
              "501|INV|1001|100.00|None\n502|INV|1001|80.00|None\n1|PAY|1002|150.00|-130.00\n");
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-110.00\n");
    EXPECT_EQ(Totals94(), "1 150.00\n");
    EXPECT_TRUE(KeptMarks().empty());
    const std::string printed = ReceiptsAfter(log);
    const std::string line = "Payment Received   $    150.00";
    ASSERT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_EQ(printed.find(line, printed.find(line) + 1), std::string::npos) << printed;
    EXPECT_EQ(printed.find("REPRINT on") != std::string::npos, std::string(GetParam()) == "kept-receipt") << printed;
    EXPECT_TRUE(TShopperOutbox(OwedReceiptsPath()).Waiting().empty());
    // owed no more: the next start prints nothing
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(ReceiptsAfter(log), printed);
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-110.00\n");
}

// intent: the posting's intent written, nothing else; done: posted, its kept record open;
// kept-ended: the record ended, the receipt owed; kept-receipt: going to the printer.
INSTANTIATE_TEST_SUITE_P(Stops, KeptPostedThenStopped,
                         ::testing::Values("intent", "done", "kept-ended", "kept-receipt"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n;
                             for (const char* c = i.param; *c; ++c) n += *c == '-' ? '_' : *c;
                             return n;
                         });

// The marks a manager clears from "Stopped Postings...": this terminal's mark whose payment
// its journal lost (never posted), and a mark that cannot be read (at any terminal when its
// terminal cannot be told). A clerk who is no manager is refused; each clear leaves the
// posting log what the mark said; a Z then names neither.
TEST_F(KeptForGood, AManagerClearsAMarkNoPaymentStandsBehind) {
    KeepIt();
    const std::string journal = PostingJournal().Path();
    terminal.reset();
    ASSERT_TRUE(std::filesystem::remove(journal));
    WhenShown([] { return static_cast<QWidget*>(GetFMsgBox()); }, [&](QWidget*) { GetFMsgBox()->btnYes->click(); });
    ASSERT_TRUE(StartOnStore());
    Rights({20});
    postest::WriteFile(data + "/KEPTPAY_777.DAT", std::string("\x01\x02garbled\n"));
    ASSERT_EQ(KeptPaymentMarks().size(), 2u);
    EXPECT_EQ(KeptPaymentMarks()[1].Unreadable, "KEPTPAY_777.DAT");
    codes = {"2", "1", "1"};
    std::vector<std::string> rows;
    bool refused = false, closed = false;
    WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfHeldPostings*>(w);
        ASSERT_NE(f, nullptr) << w->objectName().toStdString();
        f->resize(1024, 768);
        QApplication::processEvents();
        EXPECT_TRUE(f->grab().save(QString::fromStdString(postest::GalleryDir() + "/kept-payment-marks.png")));
        for (int i = 0; i < f->lbHeld->count(); ++i) rows.push_back(f->lbHeld->item(i)->text().toStdString());
        EXPECT_FALSE(f->btPostTo->isEnabled());
        EXPECT_FALSE(f->btSetAside->isEnabled());
        ASSERT_TRUE(f->btClearMark->isEnabled());
        QTest::mouseClick(f->btClearMark, Qt::LeftButton);
        refused = Said("Only a manager can decide");
        QTest::mouseClick(f->btClearMark, Qt::LeftButton);
        ASSERT_EQ(f->lbHeld->count(), 1);
        f->lbHeld->setCurrentRow(0);
        QTest::mouseClick(f->btClearMark, Qt::LeftButton);
        closed = !f->isVisible();
        if (!closed) f->btLater->click();
    });
    Utility("Stopped Postings...");
    ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
    EXPECT_NE(rows[0].find("The mark of debtor payment"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("of 150.00 from debtor 1001"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("The mark KEPTPAY_777.DAT of no terminal that can be told cannot be read"), std::string::npos)
        << rows[1];
    EXPECT_TRUE(refused);
    EXPECT_TRUE(closed) << ::testing::PrintToString(messages);
    EXPECT_TRUE(KeptMarks().empty());
    EXPECT_TRUE(KeptPaymentMarks().empty());
    const std::string logged = postest::ReadFile(PostingJournal().ExceptionPath());
    EXPECT_NE(logged.find("of 150.00 from debtor 1001"), std::string::npos) << logged;
    EXPECT_NE(logged.find("|150.00|"), std::string::npos) << logged;   // what it read
    EXPECT_NE(logged.find("KEPTPAY_777.DAT"), std::string::npos) << logged;
    EXPECT_NE(logged.find("cleared by a manager at terminal"), std::string::npos) << logged;
    EXPECT_EQ(Count("POSHEAD.DBF"), 0);
    messages.clear();
    Utility("Stopped Postings...");
    EXPECT_TRUE(Said("No posting is stopped at this terminal.")) << ::testing::PrintToString(messages);
}

// A mark of a payment still kept here that cannot be read is written again at the start.
TEST_F(KeptForGood, AnUnreadableMarkOfAPaymentKeptHereIsWrittenAgainAtTheStart) {
    KeepIt();
    const std::vector<std::string> marks = KeptMarks();
    ASSERT_EQ(marks.size(), 1u);
    terminal.reset();
    postest::WriteFile(data + "/" + marks[0], std::string("001\xA6garbled"));
    WhenModal([](QWidget* w) {
        if (auto* f = qobject_cast<TfHeldPostings*>(w)) f->btLater->click();
    });
    ASSERT_TRUE(StartOnStore());
    const std::vector<TKeptPaymentMark> named = KeptPaymentMarks();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].Unreadable, "");
    EXPECT_EQ(named[0].Payment, Currency::Parse("150.00"));
    EXPECT_TRUE(LostPaymentMarks().empty());
}

// A mark of a payment still kept here, damaged while the terminal runs: "Stopped Postings..."
// writes it again and never offers it to clear (the Z would lose the payment until the
// next start).
TEST_F(KeptForGood, AnUnreadableMarkOfAPaymentStillKeptIsNeverCleared) {
    KeepIt();
    const std::vector<std::string> marks = KeptMarks();
    ASSERT_EQ(marks.size(), 1u);
    postest::WriteFile(data + "/" + marks[0], std::string("001\xA6garbled"));
    codes = {"1"};
    std::vector<bool> clearable;
    WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfHeldPostings*>(w);
        ASSERT_NE(f, nullptr) << w->objectName().toStdString();
        for (int i = 0; i < f->lbHeld->count(); ++i) {
            QTest::mouseClick(f->lbHeld->viewport(), Qt::LeftButton, {}, f->lbHeld->visualItemRect(f->lbHeld->item(i)).center());
            clearable.push_back(f->btClearMark->isEnabled());
            if (f->btClearMark->isEnabled()) QTest::mouseClick(f->btClearMark, Qt::LeftButton);
            if (!f->isVisible()) return;
        }
        f->btLater->click();
    });
    Utility("Stopped Postings...");
    EXPECT_EQ(clearable, std::vector<bool>{false});
    const std::vector<TKeptPaymentMark> named = KeptPaymentMarks();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].Unreadable, "");
    EXPECT_EQ(named[0].Payment, Currency::Parse("150.00"));
    EXPECT_EQ(PostingJournal().Unfinished().size(), 1u);
}

// A mark's file names its terminal, so a mark garbled inside is offered to clear only at that
// terminal (another terminal's may stand for a payment its keeper writes again at its start);
// the Z names both. A mark of the earlier name of a payment kept here takes the new name at
// the start, and the payment is named once.
TEST_F(KeptForGood, AGarbledMarkIsClearedOnlyAtTheTerminalItsFileNames) {
    KeepIt();
    const std::string number = zeldata::TrimText(PostingJournal().Unfinished().at(0).TransNum);
    const std::string here = Hub().TerminalID;
    ASSERT_EQ(KeptMarks(), std::vector<std::string>{"KEPTPAY_" + here + "-" + number + ".DAT"});
    // kept under the earlier name: the start names it anew
    terminal.reset();
    std::filesystem::rename(data + "/" + KeptMarks()[0], data + "/KEPTPAY_" + number + ".DAT");
    WhenModal([](QWidget* w) {
        if (auto* f = qobject_cast<TfHeldPostings*>(w)) f->btLater->click();
    });
    ASSERT_TRUE(StartOnStore());
    ASSERT_EQ(KeptMarks(), std::vector<std::string>{"KEPTPAY_" + here + "-" + number + ".DAT"});
    ASSERT_EQ(KeptPaymentMarks().size(), 1u);
    EXPECT_EQ(KeptPaymentMarks()[0].Payment, Currency::Parse("150.00"));
    const std::string other = here == "002" ? "003" : "002";
    postest::WriteFile(data + "/KEPTPAY_" + other + "-778.DAT", std::string("\x01\x02garbled\n"));
    postest::WriteFile(data + "/KEPTPAY_" + here + "-779.DAT", std::string("\x01\x02garbled\n"));
    std::vector<std::string> offered;
    for (const TLostPaymentMark& m : LostPaymentMarks()) offered.push_back(m.File + ": " + m.Text);
    ASSERT_EQ(offered.size(), 1u) << ::testing::PrintToString(offered);
    EXPECT_EQ(offered[0].rfind("KEPTPAY_" + here + "-779.DAT: The mark KEPTPAY_" + here + "-779.DAT of terminal " + here, 0), 0u)
        << offered[0];
    EXPECT_THROW(ClearLostPaymentMark("KEPTPAY_" + other + "-778.DAT"), std::exception);
    std::set<std::string> named;
    for (const TKeptPaymentMark& m : KeptPaymentMarks()) named.insert(m.Terminal + " " + m.Unreadable);
    EXPECT_EQ(named, (std::set<std::string>{here + " ", other + " KEPTPAY_" + other + "-778.DAT",
                                            here + " KEPTPAY_" + here + "-779.DAT"}));
}

// Owed receipts cut or garbled (outside damage) at the start: a line that cannot be read
// whole prints nothing (a cut number could name another sale, a cut line its own posted
// receipt again) and is told in the posting log; a whole line still prints.
TEST_F(KeptForGood, AnOwedReceiptLineCutOrGarbledPrintsNothingAndIsTold) {
    KeepIt();
    const std::string number = PostingJournal().Unfinished().at(0).TransNum;
    PostKeptDebtorPaymentTo(number, "1002");
    const std::string log = postest::ReadFile(peer->LogFile());
    ASSERT_TRUE(TShopperOutbox(OwedReceiptsPath()).Waiting().empty());
    const std::string sep = "\xA6";
    for (const std::string& cut : {number, number + sep + "1" + sep + "Q", number + sep + "x", "\x01\x02" + sep + "1"}) {
        postest::WriteFile(OwedReceiptsPath(), cut);
        terminal.reset();
        ASSERT_TRUE(StartOnStore());
        EXPECT_EQ(ReceiptsAfter(log), "") << cut;
        EXPECT_TRUE(TShopperOutbox(OwedReceiptsPath()).Waiting().empty()) << cut;
    }
    const std::string logged = postest::ReadFile(PostingJournal().ExceptionPath());
    EXPECT_NE(logged.find("owed as \"" + number + "\" is not printed: its line in"), std::string::npos) << logged;
    EXPECT_NE(logged.find("is not printed: its sales record is not on file"), std::string::npos) << logged;
    // the whole line still prints, once
    postest::WriteFile(OwedReceiptsPath(), number + sep + "1\n");
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    const std::string printed = ReceiptsAfter(log);
    const std::string line = "Payment Received   $    150.00";
    ASSERT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_EQ(printed.find(line, printed.find(line) + 1), std::string::npos) << printed;
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-130.00\n");
}

// The owed receipt of a kept payment posted to 1002 that does not go out: its job refused by
// the receipt printer's queue, or no job at all (the store server gone). The clerk is told,
// the line stays owed, and the next start (the queue taking jobs, the server back) prints it
// once: after a refused job as a reprint (it was handed over once: the queue may have printed
// part of it), after no job as an original. The posting stands whatever the printer did:
// 1002 owes 20.00 (the other terminal's charge) less 150.00 = -130.00.
struct TNotOut {
    const char* name;
    bool refuse;        // else the server is gone
    const char* told;
    const char* owed;   // the line's end after the number
    bool reprint;
};
struct ReceiptNotOut : KeptForGood, ::testing::WithParamInterface<TNotOut> {};

TEST_P(ReceiptNotOut, StaysOwedAndIsTold) {
    const TNotOut& c = GetParam();
    auto refuse = [&](const char* Why) {
        TRxTx r;
        r.AddTxFields({"PEER", "SET", "PRINTREFUSED", "RECEIPT", "=", Why});
        ASSERT_TRUE(Hub().SendQuery(r, 3));
    };
    KeepIt();
    const std::string number = PostingJournal().Unfinished().at(0).TransNum;
    if (c.refuse) refuse("Printer offline");
    else peer->Kill();
    messages.clear();
    PostKeptDebtorPaymentTo(number, "1002");
    EXPECT_TRUE(Said(c.told)) << ::testing::PrintToString(messages);
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-130.00\n");
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(TShopperOutbox(OwedReceiptsPath()).Waiting(), std::vector<std::string>{number + c.owed});
    EXPECT_NE(postest::ReadFile(PostingJournal().ExceptionPath())
                  .find("The receipt of the kept debtor payment " + zeldata::TrimText(number) + " was not printed: "),
              std::string::npos);
    // the next start, the queue taking jobs again
    if (c.refuse) refuse("");
    const std::string before = postest::ReadFile(peer->LogFile());
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    const std::string printed = OneReceiptAfter(before);
    EXPECT_EQ(printed.find("REPRINT on") != std::string::npos, c.reprint) << printed;
    EXPECT_TRUE(TShopperOutbox(OwedReceiptsPath()).Waiting().empty());
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-130.00\n");
}

INSTANTIATE_TEST_SUITE_P(Printing, ReceiptNotOut,
                         ::testing::Values(TNotOut{"refused", true, " was not printed: Printer offline. It is kept",
                                                   "\xA6" "1\xA6P", true},
                                           TNotOut{"no_job", false,
                                                   " was not printed: the store server gave no print job. It is kept",
                                                   "\xA6" "1", false}),
                         [](const ::testing::TestParamInfo<TNotOut>& i) { return std::string(i.param.name); });

// The queue still refusing at the next start: the receipt stays owed (as a reprint), is
// logged again and nothing reaches the queue; the start after, the queue taking jobs, prints
// it once with the reprint banner. 1002 stays at -130.00 throughout.
TEST_F(KeptForGood, AReceiptRefusedAgainAtTheNextStartStaysOwedUntilTheQueueTakesIt) {
    auto refuse = [&](const char* Why) {
        TRxTx r;
        r.AddTxFields({"PEER", "SET", "PRINTREFUSED", "RECEIPT", "=", Why});
        ASSERT_TRUE(Hub().SendQuery(r, 3));
    };
    auto notPrinted = [&] {
        const std::string logged = postest::ReadFile(PostingJournal().ExceptionPath());
        size_t n = 0;
        for (size_t at = logged.find(" was not printed: "); at != std::string::npos; at = logged.find(" was not printed: ", at + 1))
            ++n;
        return n;
    };
    KeepIt();
    const std::string number = PostingJournal().Unfinished().at(0).TransNum;
    const std::vector<std::string> owed{number + "\xA6" "1\xA6P"};
    refuse("Printer offline");
    PostKeptDebtorPaymentTo(number, "1002");
    ASSERT_EQ(TShopperOutbox(OwedReceiptsPath()).Waiting(), owed);
    ASSERT_EQ(notPrinted(), 1u);
    // the start tells the clerk in a box over the start screen
    std::vector<std::string> boxes;
    WhenShown([]() -> QWidget* { return qobject_cast<TfMsgBox*>(QApplication::activeModalWidget()); }, [&](QWidget* w) {
        auto* box = static_cast<TfMsgBox*>(w);
        boxes.push_back(box->mMsg->text().toStdString());
        QPixmap shot(1024, 768);
        shot.fill(Qt::darkGray);
        QPainter painter(&shot);
        painter.drawPixmap(box->geometry().topLeft(), box->grab());
        painter.end();
        EXPECT_TRUE(shot.save(QString::fromStdString(postest::GalleryDir() + "/kept-receipt-refused-at-start.png")));
        QTest::mouseClick(box->btnYes->isVisible() ? box->btnYes : box->btnNo, Qt::LeftButton);
    });
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(boxes, std::vector<std::string>{"The receipt of the kept debtor payment " + zeldata::TrimText(number) +
                                              " was not printed: Printer offline. It is kept and printed at the next "
                                              "start or kept payment posted."});
    EXPECT_EQ(TShopperOutbox(OwedReceiptsPath()).Waiting(), owed);
    EXPECT_EQ(notPrinted(), 2u);
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-130.00\n");
    refuse("");
    const std::string before = postest::ReadFile(peer->LogFile());
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_NE(OneReceiptAfter(before).find("REPRINT on"), std::string::npos);
    EXPECT_TRUE(TShopperOutbox(OwedReceiptsPath()).Waiting().empty());
    EXPECT_EQ(notPrinted(), 2u);
    // printed: a further start prints nothing
    const std::string after = postest::ReadFile(peer->LogFile());
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    EXPECT_EQ(ReceiptsAfter(after), "");
    EXPECT_EQ(Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1002|-130.00\n");
}

// The receipt owed when debtor 1002 is deleted (at another terminal) before it prints: the
// start prints it with the account and name its sales record holds, no balance, and owes
// it no more.
TEST_F(KeptForGood, AReceiptOwedToADebtorDeletedSinceIsPrintedAsRecorded) {
    KeepIt();
    const std::string number = PostingJournal().Unfinished().at(0).TransNum;
    const std::string log = postest::ReadFile(peer->LogFile());
    ASSERT_EQ(postest::RunKilledAtStage("kept-ended", [&] { PostKeptDebtorPaymentTo(number, "1002"); }),
              postest::kKilledAtStage);
    ASSERT_EQ(AtOtherTerminal(data, [](TDbfTable& t) { t.Delete(); }, "1002"), 0);
    terminal.reset();
    ASSERT_TRUE(StartOnStore());
    const std::string printed = OneReceiptAfter(log);
    EXPECT_NE(printed.find("Beta Pty Ltd"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Acc Code: 1002"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("TOTAL OUTSTANDING"), std::string::npos) << printed;
    EXPECT_TRUE(TShopperOutbox(OwedReceiptsPath()).Waiting().empty());
    EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,DEBTOR_ACC,CUSTOMER,INVTOTAL"), "PAY|1002|Beta Pty Ltd|150.00\n");
}

// An earlier payment left 50.00 unallocated (its PAY row is listed, its sale is the PAY
// record). "Print Invoice" on a row reprints that row's transaction through the journal,
// and the payment being taken still posts its own tenders; a row whose sale is not on
// file says so. A reprint of the receipt changes no file.
TEST_F(DebtorPayment, ReprintsLeaveThePaymentAndTheFiles) {
    Mode(0);
    Pay("50.00", "50.00", TAllocate::Process);
    Mode(2);
    messages.clear();
    const std::string unbalanced = "POS: Amount is not fully balanced. Proceed?";
    struct TCase {
        const char* row;          // the list row's NUMBER
        const char* notOnFile;    // the message of a sale not on file, or ""
        bool reprinted;
    };
    const TCase cases[] = {
        {"501", "POS: Can't find invoice 501 in POSHEAD", false},
        {"1", "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.row);
        messages.clear();
        const std::string before = postest::ReadFile(peer->LogFile());
        std::string printed;   // the receipts printed by the reprint
        amounts = {Currency::Parse("150.00")};
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            WhenShown(PickerShown, [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Select->click(); });
            WhenShown(fPayment, [&] {
                fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(Currency::Parse("200.00"), true));
                fPayment->Refresh();
                WhenShown(fDebtorPayment, [&] {
                    auto* list = fDebtorPayment->lvInvoices;
                    for (int r = 0; r < list->rowCount(); ++r)
                        if (list->item(r, 1)->text() == c.row) list->selectRow(r);
                    ASSERT_EQ(list->item(list->currentRow(), 1)->text(), c.row);
                    EXPECT_TRUE(fDebtorPayment->rzbtbtnPrint->isEnabled());
                    fDebtorPayment->rzbtbtnPrint->click();
                    printed = ReceiptsAfter(before);
                    // the form and its allocations stay as they were
                    EXPECT_TRUE(fDebtorPayment->isVisible());
                    EXPECT_EQ(fDebtorPayment->lblUnallocated->text(), "$150.00");
                    fDebtorPayment->CM_Select->click();
                });
                fPayment->CM_MethodOK->click();
            });
            menu.CM_PayInvoice->click();
        });
        menu.ShowMenu();
        const std::vector<std::string> said =
            *c.notOnFile ? std::vector<std::string>{c.notOnFile, unbalanced} : std::vector<std::string>{unbalanced};
        EXPECT_EQ(messages, said);
        // the earlier payment's receipt: 50.00 received, as a reprint
        EXPECT_EQ(printed.find("REPRINT on") != std::string::npos, c.reprinted) << printed;
        EXPECT_EQ(printed.find("Payment Received   $     50.00") != std::string::npos, c.reprinted) << printed;
        // the new PAY record carries this payment's tenders, not the reprinted one's
        const std::string heads = Rows("POSHEAD.DBF", "TR_TYPE,INVTOTAL,CASH_AMT,CHANGE_AMT");
        EXPECT_EQ(heads.substr(heads.rfind("PAY|")), "PAY|150.00|200.00|50.00\n");
        EXPECT_EQ(Debtors->AccountNum, std::string(12, ' ') + "1001");
    }

    // the receipt of the last payment again: a reprint, and every file as it was
    auto files = [&] {
        std::map<std::string, std::string> all;
        for (const auto& f : std::filesystem::directory_iterator(data))
            if (f.is_regular_file()) all[f.path().filename().string()] = postest::ReadFile(f.path().string());
        return all;
    };
    TDMTable& head = DM->tPosHead;
    head.Open();
    head.Last();
    ASSERT_EQ(zeldata::TrimText(head.FieldByName("TR_TYPE").AsString()), "PAY");
    const auto before = files();
    const std::string log = postest::ReadFile(peer->LogFile());
    fDebtorPayment->Reprint(1);
    head.Close();
    const std::string printed = ReceiptsAfter(log);
    EXPECT_NE(printed.find("REPRINT on"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Payment Received   $    150.00"), std::string::npos) << printed;
    EXPECT_TRUE(files() == before);
}

// Remotely (fsserver): the debtor is looked up on the server, and the payment's balance
// and invoices reach it; with the server down the payment is kept here and sent later.
// The server's invoices after the payment: sent in number order, each replacing its old row.
const char* const kServerInvoices = "0011|PAY|None\n501|INV|0.00\n502|INV|30.00\n";

struct RemoteDebtorPayment : DebtorPayment {
    bool Remote() const override { return true; }
    std::string ServerInvoices() { return ServerRows("INVHEAD.DBF", "NUMBER,TR_TYPE,OWING"); }
};

TEST_F(RemoteDebtorPayment, BalanceAndInvoicesReachTheServer) {
    Mode(1);
    Pay("150.00", "200.00", TAllocate::Process);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // the PAY invoice carries the store's prefix (001) in remote mode
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,OWING,SYNC"), "501|0.00|True\n502|30.00|True\n0011|None|True\n");
    EXPECT_EQ(Balance(), "30.00|0.00\n");
    EXPECT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|30.00\n");
    EXPECT_EQ(ServerInvoices(), kServerInvoices);
}

TEST_F(RemoteDebtorPayment, ServerDownKeepsThePaymentUntilItIsBack) {
    Mode(1);
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    Pay("150.00", "200.00", TAllocate::Process);
    // the look-up fell back to the local page; the balance and the invoices wait here
    // told after the balance and after the invoices (the link also asks about the address)
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "POS: Failed to connect to FS server. Data has been stored locally."),
              2)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,OWING,SYNC"), "501|0.00|False\n502|30.00|False\n0011|None|False\n");
    EXPECT_EQ(Debtors->Balance, Currency::Parse("30.00"));
    EXPECT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|180.00\n");
    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    // the next exchange of any debtor sends them
    Debtors->SyncRemoteBalance("");
    Debtors->SyncInvoices();
    EXPECT_TRUE(Debtors->RemoteOK());
    EXPECT_EQ(Balance(), "30.00|0.00\n");
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,SYNC"), "501|True\n502|True\n0011|True\n");
    EXPECT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|30.00\n");
    EXPECT_EQ(ServerInvoices(), kServerInvoices);
}

// An amount at "Enter Money" that cannot be a payment (negative, past the cent, or more than the debtor's
// fields hold) is refused with a message in the clerk's words, never a column's name, and
// asked again at what was typed; the amount then given is taken and posted.
TEST_F(DebtorPayment, ANegativeOrTooLargeAmountIsRefusedAndAskedAgain) {
    Mode(1);
    // the money pad answers up to 4 decimals: a third one is no amount of money received
    amounts = {Currency::Parse("-20.00"), Currency::Parse("99999999999999.00"), Currency::Parse("12.345"),
               Currency::Parse("150.00")};
    PayFromMenu();
    // each refused amount is offered again to be mended
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Money 180.00", "Enter Money -20.00",
                                                 "Enter Money 99999999999999.00", "Enter Money 12.345"}));
    ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "Sorry: A payment cannot be negative (-20.00). Enter the amount received.");
    const std::string told = "Sorry: The account 1001 cannot take 99999999999999.00: a payment must be at most 9";
    EXPECT_EQ(messages[1].substr(0, told.size()), told);
    EXPECT_NE(messages[1].find(".99. Nothing was booked."), std::string::npos) << messages[1];
    EXPECT_EQ(messages[2], "Sorry: The account 1001 cannot take 12.345: a payment takes at most 2 decimals. Nothing was booked.");
    EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,INVTOTAL"), "PAY|150.00\n");
    EXPECT_EQ(Balance(), "30.00|0.00\n");
}

// The same refusal typed on the real pad: 12.345 is refused by the account, the pad opens
// again at what was typed, and 150.00 typed over it is booked (501 paid, 502 keeps 30.00).
TEST_F(DebtorPayment, AnAmountRefusedOnThePadIsMendedThere) {
    Mode(1);
    Hub().OnKeyBoardMoney = wiredMoney;
    std::vector<std::string> shown;
    auto type = [&](std::vector<const char*> keys) {
        shown.push_back(fKeyBoard->activeEdit()->text().toStdString());
        for (const char* k : keys) fKeyBoard->key(k)->click();
        fKeyBoard->key("btnAccept")->click();
    };
    PayFromMenu([&] {
        WhenShown(fKeyBoard, [&] {
            WhenShown(fKeyBoard, [&] {
                fKeyBoard->grab().save(QString::fromStdString(postest::GalleryDir() + "/debtor-pay-pad-again.png"));
                type({"btn1", "btn5", "btn0"});
            });
            type({"btn1", "btn2", "CM_DecPt", "btn3", "btn4", "btn5"});
        });
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"$180.00", "$12.345"}));
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Sorry: The account 1001 cannot take 12.345: a payment takes at most 2 decimals. Nothing was booked."});
    EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,INVTOTAL"), "PAY|150.00\n");
    EXPECT_EQ(Balance(), "30.00|0.00\n");
}

// An amount to pay typed for one invoice (a double click on its row) past the cent is refused
// and asked again, never rounded into the allocation.
TEST_F(DebtorPayment, AnAllocationPastTheCentIsRefusedAndAskedAgain) {
    Mode(1);
    Pay("150.00", "150.00", TAllocate::Process, [&] {
        amounts = {C("12.345"), C("100.00")};
        QTableWidget* rows = fDebtorPayment->findChild<QTableWidget*>("lvInvoices");
        ASSERT_TRUE(rows && rows->rowCount() >= 1);
        const QPoint at = rows->visualItemRect(rows->item(0, 1)).center();
        // a double click as the mouse sends it: the first press and release, then the double click
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(rows->item(0, 4)->text().toStdString(), "$100.00");
    });
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Money 180.00", "Enter Money 100.00", "Enter Money 12.345"}));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Sorry: Amt to pay takes at most 2 decimals");
    EXPECT_NE(Rows("ARPAYLOG.DBF", "INVNUMBER,AMOUNT").find("501|100.00\n"), std::string::npos)
        << Rows("ARPAYLOG.DBF", "INVNUMBER,AMOUNT");
}

// Remote debtors (fsserver as the shopper server): what the terminal shows and checks of a
// balance while an amount waits to reach the server, and a payment whose money is taken
// while another terminal holds the invoice counter.
struct RemoteDebtors : RemoteDebtorPayment {
    // The balance the debtor page shows for the current debtor, reached as the operator
    // reaches it: the look-up, which falls back to the page while the server is down.
    std::string PageBalance() {
        std::string shown;
        WhenShown(LookUpShown, [](QWidget* w) { static_cast<TfRemoteDebtor*>(w)->CM_ScanSelect->click(); });
        WhenShown(PickerShown, [&](QWidget* w) {
            auto* page = static_cast<TfDebtors*>(w);
            shown = page->mmoCurBal->toPlainText().toStdString();
            page->CM_Select->click();
        });
        SelectDebtor(false);
        return shown;
    }
    // What "Enter Money" proposes: the payment dialogue from the menu, ended there with 0.
    std::string Proposed() {
        prompts.clear();
        amounts = {Currency()};
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            WhenShown(LookUpShown, [](QWidget* w) { static_cast<TfRemoteDebtor*>(w)->CM_ScanSelect->click(); });
            WhenShown(PickerShown, [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Select->click(); });
            menu.CM_PayInvoice->click();
        });
        menu.ShowMenu();
        return prompts.empty() ? std::string() : prompts.back();
    }
    // One request line to the shopper server over the terminal's own link.
    bool Send(const std::string& Line) {
        TRxTx rx;
        rx.AddTx(Line);
        return Hub().GetPosShopper()->SendQuery(rx, 3);
    }
    std::vector<std::string> Outbox() { return TShopperOutbox(DebtorOutboxPath()).Waiting(); }
};

// The server is down: the payment of 150.00 waits in the outbox. The page, the payment
// prompt and the debtor object show one balance: 180.00 less the payment, plus 20.00 a
// second terminal charged to the same debtor meanwhile (its DLOCBAL, not yet sent).
TEST_F(RemoteDebtors, AnAmountWaitingForTheServerIsInEveryBalanceShown) {
    Mode(1);
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    Pay("150.00", "200.00", TAllocate::Process);
    ASSERT_EQ(Outbox().size(), 1u);
    EXPECT_EQ(Balance(), "180.00|0.00\n");
    {
        // the second terminal's booking, under the record's lock
        TDbfTable d;
        d.SetTableName(JoinPath(data, "DEBTORS.DBF"));
        d.Open();
        d.First();
        ASSERT_TRUE(d.RLock(d.RecNo()));
        d.Edit();
        d.FieldByName("DLOCBAL").SetAsCurrency(Currency::Parse("20.00"));
        d.Post();
        d.RUnlock(d.RecNo());
        d.Close();
    }
    EXPECT_EQ(PageBalance(), "50.00");
    EXPECT_EQ(Proposed(), "Enter Money 50.00");
    EXPECT_EQ(Debtors->Balance, Currency::Parse("50.00"));
    // once the server has both, the same figure is its own
    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    Debtors->SyncRemoteBalance("");
    EXPECT_TRUE(Outbox().empty());
    EXPECT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|50.00\n");
    EXPECT_EQ(Balance(), "50.00|0.00\n");
    EXPECT_EQ(Debtors->Balance, Currency::Parse("50.00"));
}

// The payment's amount reached the server but its reply was lost, and a second terminal
// charged 20.00 there since: a look-up merging the server's record counts the amount once
// (the credit limit is checked against this balance), and the resend settles it on the
// server's figure without applying it again.
TEST_F(RemoteDebtors, AReplyLostAmountCountsOnceAfterALookUp) {
    Mode(1);
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    Pay("150.00", "200.00", TAllocate::Process);
    const auto waiting = Outbox();
    ASSERT_EQ(waiting.size(), 1u);
    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(Send(waiting[0]));   // applied; the terminal never stored the reply
    ASSERT_TRUE(Send(std::string("DEBTOR\xA6" "DBALANCE\xA6") + std::string(12, ' ') +
                     "1001\xA6" "20.00\xA6SELL\xA6" "20.00\xA6" "14/12/2026\xA6T2.7"));
    ASSERT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|50.00\n");
    WhenShown(LookUpShown, [](QWidget* w) {
        auto* f = static_cast<TfRemoteDebtor*>(w);
        f->ID_ScanAccount->setText("1001");
        f->CM_ScanSelect->click();
    });
    SelectDebtor(false);
    EXPECT_EQ(zeldata::TrimText(Debtors->AccountNum), "1001");
    EXPECT_EQ(Debtors->Balance, Currency::Parse("30.00"));
    EXPECT_EQ(Outbox().size(), 1u);
    Debtors->SyncRemoteBalance("");
    EXPECT_TRUE(Outbox().empty());
    EXPECT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|50.00\n");
    EXPECT_EQ(Balance(), "50.00|0.00\n");
    EXPECT_EQ(Debtors->Balance, Currency::Parse("50.00"));
}

// Another terminal holds the invoice counter the whole time the payment is posted (its
// charge sale takes invoice 0011 meanwhile): the tendered money is posted at once, nothing
// asks whether to give it up, and the PAY record waits for a number. The next start writes
// it with the next free number, once.
TEST_F(RemoteDebtors, TenderedMoneyIsPostedWhileTheInvoiceCounterIsHeld) {
    Mode(1);
    yesNoAnswer = false;   // the old question's "No" gave the money up
    {
        shoppertest::TOtherRecordLock counter(data, "K7SETUP.DBF", 1);
        ASSERT_TRUE(counter.Locked);
        Pay("150.00", "200.00", TAllocate::Process);
        EXPECT_FALSE(Said("could not be posted")) << ::testing::PrintToString(messages);
        EXPECT_TRUE(Said("Another terminal holds the invoice numbers")) << ::testing::PrintToString(messages);
        EXPECT_EQ(Rows("POSHEAD.DBF", "TR_TYPE,INVTOTAL,CASH_AMT,CHANGE_AMT"), "PAY|150.00|200.00|50.00\n");
        EXPECT_EQ(Totals94(), "1 150.00\n");
        EXPECT_EQ(Count("ARPAYLOG.DBF"), 3);
        EXPECT_EQ(Count("Banking.dbf"), 1);
        EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,OWING"), "501|INV|0.00\n502|INV|30.00\n");
        EXPECT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|30.00\n");
        EXPECT_EQ(TShopperOutbox(DebtorPayRecordsPath()).Waiting().size(), 1u);
        DM->AppendRecord(DM->tInvHead, {"NUMBER", "CUSTOMER", "INVTOTAL", "OWING", "TR_TYPE", "SYNC"},
                         {std::string("0011"), std::string(12, ' ') + "1001", Currency::Parse("20.00"), Currency::Parse("20.00"),
                          std::string("INV"), false});
    }
    Calc->ResumePostings();
    Calc->ResumePostings();
    EXPECT_TRUE(TShopperOutbox(DebtorPayRecordsPath()).Waiting().empty());
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,INVTOTAL,OWING,ACCBAL,SYNC,TRNUM"),
              "501|INV|100.00|0.00|None|True|\n502|INV|80.00|30.00|None|True|\n0011|INV|20.00|20.00|None|False|\n"
              "0012|PAY|150.00|None|30.00|False|1\n");
}

// Remote debtors with a shopper link that was never started (the shoppers kept in the store,
// "Remote Debtors" ticked since): the look-up starts it and finds the server's debtor, and
// the payment taken then reaches the server.
TEST_F(RemoteDebtors, TheLookUpStartsTheShopperLinkItNeeds) {
    Mode(1);
    Link().Disconnect();
    ASSERT_TRUE(WaitConnected(false));
    ASSERT_FALSE(Link().WantConnected());
    Debtors->SelectAccount("");
    WhenShown(LookUpShown, [](QWidget* w) {
        auto* f = static_cast<TfRemoteDebtor*>(w);
        f->ID_ScanAccount->setText("1001");
        f->CM_ScanSelect->click();
    });
    WhenShown(PickerShown, [](QWidget* w) {
        ADD_FAILURE() << "the local page was shown";
        static_cast<TfDebtors*>(w)->CM_Done->click();
    });
    SelectDebtor(false);
    uitest::CancelPendingAnswers();
    EXPECT_TRUE(Link().Connected());
    EXPECT_EQ(zeldata::TrimText(Debtors->AccountNum), "1001");
    Pay("150.00", "150.00", TAllocate::Process);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(ServerRows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL"), "1001|30.00\n");
}
