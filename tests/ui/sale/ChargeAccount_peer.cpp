// The debtor account of a sale through the program's own wiring: a terminal on an mkstore
// store with the store-server peer and, as its frequent-shopper server, fsserver on its
// own folder. DEBTORS on both sides is read back with python3-dbfread; every figure was
// worked by hand from the sale.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "bpl/accounts/ZelDebtor.h"
#include "bpl/sale/SaleTestSupport.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/shell/ZelAppLock.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/sale/ShopperServerTerminal.h"
#include "ui/shell/TerminalFixture.h"
#include "TestValues.h"

namespace {

constexpr const char* kChildVar = "POS_TEST_CHARGE_CHILD";   // the parent's folder
constexpr const char* kStageVar = "POS_TEST_CHARGE_STAGE";   // "stage#n": killed at its n-th time
constexpr const char* kFsPortVar = "POS_TEST_CHARGE_FSPORT";  // the parent's servers
constexpr const char* kPeerPortVar = "POS_TEST_CHARGE_PEERPORT";
constexpr const char* kCommonVar = "POS_TEST_CHARGE_COMMON";   // the parent's alias folder
constexpr int kKilled = 3;

std::string Pad(const std::string& account) { return std::string(16 - account.size(), ' ') + account; }

struct ChargeAccount : shoppertest::TShopperServerTerminal {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    int vip = 0;

    void TearDown() override {
        main.reset();
        TShopperServerTerminal::TearDown();
    }
    // The store (with a second debtor 1002 on both sides), the shopper server, and the
    // store setting Debtors:Remote.
    void MakeStores(bool remote) {
        MakeStore();
        mkstore::MakeFsServerFolder(fsDir, 2);
        AddDebtor(data, "1002");
        TDBFIni store;
        store.SetFileName(JoinPath(data, "Tovrin.INI"));
        store.WriteBoolSetting(202, remote);
        store.WriteString("Store", "ShopServer", "127.0.0.1");
    }
    static void AddDebtor(const std::string& folder, const std::string& account) {
        TDbfTable t;
        t.SetDatabaseName(folder);
        t.SetTableName("DEBTORS.DBF");
        t.Open();
        for (const char* ix : {"ACCTNUM.NTX", "SHRTNME.NTX", "LONGNAME.NTX"}) NtxOpenIndex(t, ix);
        t.Append();
        t.FieldByName("ACCOUNTNUM").SetAsString(Pad(account));
        t.FieldByName("SHRTNAME").SetAsString("D" + account);
        t.FieldByName("CURRENTBAL").SetAsString("0");
        t.FieldByName("DLOCBAL").SetAsString("0");
        t.Post();
        t.Close();
    }
    bool Start() { return StartTerminal(kFsPortVar, kPeerPortVar); }
    // One DEBTORS field of an account as dbfread reads it, on the terminal's or the
    // server's side.
    std::string Read(const std::string& folder, const std::string& account, const std::string& fields) {
        const std::string script = dir.file("read.py");
        postest::WriteFile(script, "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1] + '/DEBTORS.DBF'):\n"
                                   "    if r['ACCOUNTNUM'].strip() == sys.argv[2]:\n"
                                   "        print('|'.join(str(r[f]) for f in sys.argv[3].split(',')))\n");
        auto r = postest::RunProgram({"/usr/bin/python3", script, folder, account, fields});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }
    std::string Local(const std::string& account, const std::string& fields = "CURRENTBAL,DLOCBAL") {
        return Read(data, account, fields);
    }
    std::string Server(const std::string& account) { return Read(fsDir, account, "CURRENTBAL"); }
    // Sets columns of an account through the data module.
    void SetLocal(const std::string& account, const std::vector<std::pair<std::string, std::string>>& values) {
        TDMTable& t = DM->tDebtorsLocal;
        t.Open();
        ASSERT_TRUE(NtxFindKey(t, Pad(account), true));
        ASSERT_TRUE(DM->RLock(t));
        t.Edit();
        for (const auto& [k, v] : values) t.FieldByName(k).SetAsString(v);
        t.Post();
        t.Unlock();
        t.Close();
    }
    std::string ServerLog() { return postest::ReadFile(fs->LogFile()); }
    // The sales road's controller, the manager signed on.
    void NewSale() {
        main = std::make_unique<TPosMain>();
        WireSaleController(*main);
        main->SellGrid = &grid;
        main->CM_VIP = &vip;
        main->OnSetStatusMsgEvent = [](TStatMsg) {};
        main->OnShowItemInfo = [](const std::string&) {};
        main->OnSearchPLU = [](const std::string& c) { ADD_FAILURE() << "searched " << c; };
        main->OnGetWeight = [] { return Currency(); };
        main->OnCountDown = [] {};
        main->OnJournal = [](const std::string&) {};
        AnswerScreenEvents(*main);
        main->ResetForNewSale();
        ASSERT_NO_THROW(Clerk->SignOn("1"));
    }
    // A charge sale on the sales road: two Flat Whites (2 x 4.50 = 9.00) charged to 1001.
    void ChargeSale() {
        NewSale();
        grid.SetCell(4, grid.Row(), "2");
        main->SellCode("1");
        main->RecalcTotals();
        ASSERT_EQ(SaleMoney->CalcTotal(), C("9.00"));
        Debtors->SelectAccount(Pad("1001"));
        ASSERT_EQ(Debtors->ShortName, "ACME");
        Hub().SetSaleType("CHG");
        SaleMoney->ResetTotal(C("9.00"));
        SaleMoney->SetNetSale(C("9.00"));
        SaleMoney->SetChargeAmt(C("9.00"));
        Hub().GrossSale = C("9.00");
        Calc->FinaliseSale(1);
    }
};

// The edge cases of a debtor account, worked by hand, locally (CURRENTBAL is the balance)
// and remotely (fsserver's balance comes back into CURRENTBAL; DLOCBAL only while pending).
void EdgeCases(ChargeAccount& T, bool remote) {
    const std::string today = "2026-12-14";
    TPosDebtors& d = *Debtors;
    // sell 10.00 on 5.00
    T.SetLocal("1001", {{"CURRENTBAL", "5"}});
    if (remote) ASSERT_EQ(T.ServerLog().find("DBALANCE"), std::string::npos);
    d.SelectAccount(Pad("1001"));
    EXPECT_EQ(d.Balance, C("5"));
    if (remote) {
        // the server starts at 0: it is the master; a first sync makes it 5 as well
        T.SetLocal("1001", {{"DLOCBAL", "5"}, {"CURRENTBAL", "0"}});
        d.SyncSale();
        EXPECT_EQ(T.Server("1001"), "5.0");
    }
    EXPECT_TRUE(d.Sell(C("10.00")));
    EXPECT_EQ(T.Local("1001", "CURRENTBAL,DLOCBAL,UPD,LST_PU_AMT,LST_PU_DTE"), "15.0|0.0|True|10.0|" + today);
    EXPECT_EQ(d.Balance, C("15"));
    EXPECT_TRUE(d.RemoteOK());
    if (remote) EXPECT_EQ(T.Server("1001"), "15.0");
    // pay 15.00: UPD stays as it was
    T.SetLocal("1001", {{"UPD", "F"}});
    EXPECT_TRUE(d.Pay(C("15.00")));
    EXPECT_EQ(T.Local("1001", "CURRENTBAL,DLOCBAL,UPD,LST_PY_AMT"), "0.0|0.0|False|15.0");
    // refund 20.00: a sale of -20.00
    EXPECT_TRUE(d.Sell(C("-20.00")));
    EXPECT_EQ(T.Local("1001", "CURRENTBAL,LST_PU_AMT"), "-20.0|-20.0");
    EXPECT_EQ(d.Balance, C("-20"));
    if (remote) {
        EXPECT_NE(T.ServerLog().find("DBALANCE" + S + Pad("1001") + S + "-20.00" + S + "SELL" + S + "-20.00" + S +
                                     "14/12/2026" + S),
                  std::string::npos);
        EXPECT_EQ(T.Server("1001"), "-20.0");
    }
    // an unknown account: no debtor is loaded (the last one is not kept), nothing booked
    d.SelectAccount(Pad("9999"));
    EXPECT_EQ(d.AccountNum, "");
    EXPECT_FALSE(d.Sell(C("1.00")));
    EXPECT_EQ(T.Local("1001", "CURRENTBAL"), "-20.0");
    // a blank account clears the debtor
    d.SelectAccount(Pad("1001"));
    d.SelectAccount("");
    EXPECT_EQ(d.ShortName, "");
    EXPECT_EQ(d.Balance, C("0"));
}

TEST_F(ChargeAccount, EdgeCasesLocally) {
    MakeStores(false);
    ASSERT_TRUE(Start()) << terminal->Failure;
    EdgeCases(*this, false);
    // switching to local mode folds a pending balance in: 100.00 + 7.50
    SetLocal("1002", {{"CURRENTBAL", "100"}, {"DLOCBAL", "7.50"}});
    Debtors->SwitchToLocalMode();
    EXPECT_EQ(Local("1002"), "107.5|0.0");
    EXPECT_EQ(Read(fsDir, "1001", "CURRENTBAL"), "0.0");   // the server was never asked
}

TEST_F(ChargeAccount, EdgeCasesRemotely) {
    MakeStores(true);
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    EdgeCases(*this, true);
}

// The server down: the amount waits (in the outbox, counted in Balance) and RemoteOK is
// false; back up, the next sale sends it once. Two pending debtors: each line carries its
// own debtor's last sale or payment.
TEST_F(ChargeAccount, PendingBalancesReachTheServerOnce) {
    MakeStores(true);
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    TPosDebtors& d = *Debtors;
    d.SelectAccount(Pad("1001"));
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    EXPECT_TRUE(d.Sell(C("10.00")));
    EXPECT_FALSE(d.RemoteOK());
    EXPECT_EQ(d.Balance, C("10"));
    EXPECT_EQ(Local("1001"), "0.0|0.0");   // moved out of DLOCBAL into the outbox
    EXPECT_EQ(TShopperOutbox(DebtorOutboxPath()).Waiting().size(), 1u);
    // 1002 paid 3.00 at this store meanwhile
    SetLocal("1002", {{"DLOCBAL", "-3"}, {"LST_PY_AMT", "3"}, {"LST_PY_DTE", "20261213"}});

    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(d.Sell(C("2.00")));
    EXPECT_TRUE(d.RemoteOK());
    EXPECT_EQ(Server("1001"), "12.0");
    EXPECT_EQ(Server("1002"), "-3.0");
    EXPECT_EQ(Local("1001"), "12.0|0.0");
    EXPECT_EQ(Local("1002"), "-3.0|0.0");
    EXPECT_EQ(d.Balance, C("12"));
    EXPECT_TRUE(TShopperOutbox(DebtorOutboxPath()).Waiting().empty());
    const std::string log = ServerLog();
    EXPECT_NE(log.find(Pad("1002") + S + "-3.00" + S + "PAY" + S + "3.00" + S + "13/12/2026" + S), std::string::npos) << log;
    EXPECT_NE(log.find(Pad("1001") + S + "2.00" + S + "SELL" + S + "2.00" + S + "14/12/2026" + S), std::string::npos);
}

// A reply lost after the server applied the change: the line stays and its resend (same
// id) is answered with the balance, never added again.
TEST_F(ChargeAccount, ALostReplyIsResentWithItsId) {
    MakeStores(true);
    fs = std::make_unique<postest::TFsServerProcess>(fsDir, std::vector<std::string>{"--drop-reply", "1"});
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    TPosDebtors& d = *Debtors;
    d.SelectAccount(Pad("1001"));
    EXPECT_TRUE(d.Sell(C("10.00")));
    EXPECT_FALSE(d.RemoteOK());
    EXPECT_EQ(Server("1001"), "10.0");
    EXPECT_EQ(d.Balance, C("10"));
    ASSERT_TRUE(WaitConnected());
    d.SyncSale();   // the resend
    EXPECT_TRUE(d.RemoteOK());
    EXPECT_EQ(Server("1001"), "10.0");
    EXPECT_EQ(Local("1001"), "10.0|0.0");
    EXPECT_EQ(d.Balance, C("10"));
}

// Another terminal holding the debtor's record: the local booking books nothing; a pending
// balance waits; a reply that meets the lock is stored by a later sync.
TEST_F(ChargeAccount, ALockedRecordWaits) {
    MakeStores(true);
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    TPosDebtors& d = *Debtors;
    d.SelectAccount(Pad("1001"));
    {
        shoppertest::TOtherRecordLock other(data, "DEBTORS.DBF", 1);
        ASSERT_TRUE(other.Locked);
        EXPECT_FALSE(d.SellLocal(C("5.00")));
        EXPECT_FALSE(d.Sell(C("5.00")));
    }
    EXPECT_EQ(Local("1001", "CURRENTBAL,DLOCBAL,UPD"), "0.0|0.0|False");
    EXPECT_TRUE(PostingJournal().Unfinished().empty());   // nothing left to book later

    SetLocal("1001", {{"DLOCBAL", "5"}});
    {
        shoppertest::TOtherRecordLock other(data, "DEBTORS.DBF", 1);
        d.SyncRemoteBalance("");
        EXPECT_EQ(Local("1001"), "0.0|5.0");   // not moved while locked
    }
    // the reply comes back while the record is held: the server has it, the line waits
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    d.SyncSale();
    EXPECT_EQ(Local("1001"), "0.0|0.0");
    EXPECT_EQ(d.Balance, C("5"));
    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    {
        shoppertest::TOtherRecordLock other(data, "DEBTORS.DBF", 1);
        d.SyncRemoteBalance("");
        EXPECT_EQ(Server("1001"), "5.0");
    }
    EXPECT_EQ(Local("1001"), "0.0|0.0");
    EXPECT_EQ(TShopperOutbox(DebtorOutboxPath()).Waiting().size(), 1u);
    d.SyncSale();
    EXPECT_EQ(Server("1001"), "5.0");
    EXPECT_EQ(Local("1001"), "5.0|0.0");
    EXPECT_TRUE(TShopperOutbox(DebtorOutboxPath()).Waiting().empty());
}

// The charge sale of the sales road books the debtor with the sale's own posting; in
// remote mode also on fsserver, and its invoice reaches the server's INVHEAD once.
TEST_F(ChargeAccount, AChargeSaleBooksTheDebtorLocally) {
    MakeStores(false);
    ASSERT_TRUE(Start()) << terminal->Failure;
    ChargeSale();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Local("1001", "CURRENTBAL,DLOCBAL,UPD,LST_PU_AMT"), "9.0|0.0|True|9.0");
    EXPECT_EQ(Debtors->Balance, C("9"));
    EXPECT_EQ(Server("1001"), "0.0");
}

TEST_F(ChargeAccount, AChargeSaleBooksTheDebtorRemotely) {
    MakeStores(true);
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    ChargeSale();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Local("1001", "CURRENTBAL,DLOCBAL,UPD,LST_PU_AMT"), "9.0|0.0|True|9.0");
    EXPECT_EQ(Server("1001"), "9.0");
    // the invoice went to the server and is marked known
    const std::string script = dir.file("inv.py");
    postest::WriteFile(script, "import sys\nfrom dbfread import DBF\n"
                               "print([(r['CUSTOMER'].strip(), r['OWING'], r['SYNC']) for r in DBF(sys.argv[1] + '/INVHEAD.DBF')])\n");
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, fsDir}).out, "[('1001', 9.0, False)]\n");
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, data}).out, "[('1001', 9.0, True)]\n");
    // a second sync sends nothing again
    Debtors->SyncInvoices();
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, fsDir}).out, "[('1001', 9.0, False)]\n");
}

// A process killed after the sale's tables were written, before the exchange (or in the
// middle of moving the balance to the outbox): the next start books the charge on the
// server once. The killed process is this program again (ChargeAccount.Child).
TEST_F(ChargeAccount, Child) {
    const char* parent = std::getenv(kChildVar);
    if (!parent) GTEST_SKIP() << "run by the crash tests";
    setenv("POS_TERMINAL_DIR", (std::string(parent) + "/terminal").c_str(), 1);
    setenv("POS_COMMON_DATA", std::getenv(kCommonVar), 1);
    alarm(120);   // a child that waits for a person fails instead
    data = std::string(parent) + "/store";
    fsDir = std::string(parent) + "/fs";
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    const std::string stage = std::getenv(kStageVar);
    const std::string name = stage.substr(0, stage.find('#'));
    int left = std::stoi(stage.substr(stage.find('#') + 1));
    PostingStageHook = [name, left](const std::string& s) mutable {
        if (s == name && --left == 0) _exit(kKilled);
    };
    ChargeSale();
    PostingStageHook = nullptr;
}

// This test program as the crashing terminal (ChargeAccount.Child) on the folders and
// servers of the test, killed at the stage's n-th time ("stage#n").
void RunKilledAt(ChargeAccount& T, const std::string& stage) {
    const std::string terminalDir = T.dir.path() + "/terminal";
    std::filesystem::create_directories(terminalDir);
    {
        TLIni settings;
        settings.SetFileName(JoinPath(terminalDir, "TovrinL.INI"));
        settings.WriteString("Store", "TermID", "001");
        settings.WriteString("Store", "Number", "100");
    }
    T.fs = std::make_unique<postest::TFsServerProcess>(T.fsDir);
    T.StartPeer();
    // The child is this program again, in a test of its own.
    std::vector<std::string> env = {
        std::string(kChildVar) + "=" + T.dir.path(),
        std::string(kStageVar) + "=" + stage,
        std::string(kFsPortVar) + "=" + std::to_string(T.fs->Port()),
        std::string(kPeerPortVar) + "=" + std::to_string(T.peer->Port()),
        std::string(kCommonVar) + "=" + std::getenv("POS_COMMON_DATA"),
    };
    const pid_t pid = postest::SpawnProgram({"/proc/self/exe", "--gtest_filter=ChargeAccount.Child"}, env);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kKilled) << "the stage was never reached";
}

// The killed terminal's folder for the restart, this program's own again afterwards.
struct TChildsTerminal {
    explicit TChildsTerminal(const std::string& folder) : Own(TerminalDir()) {
        setenv("POS_TERMINAL_DIR", (folder + "/terminal").c_str(), 1);
    }
    ~TChildsTerminal() { setenv("POS_TERMINAL_DIR", Own.c_str(), 1); }
    std::string Own;
};

class ChargeAccountCrash : public ChargeAccount, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChargeAccountCrash, TheChargeIsBookedOnceAfterTheRestart) {
    MakeStores(true);
    RunKilledAt(*this, GetParam());
    if (HasFatalFailure()) return;
    EXPECT_EQ(Server("1001"), "0.0");

    // the next start, in the same terminal folder
    TChildsTerminal back(dir.path());
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    Debtors->SelectAccount(Pad("1001"));
    Debtors->SyncSale();
    EXPECT_EQ(Server("1001"), "9.0");
    EXPECT_EQ(Local("1001"), "9.0|0.0");
    Debtors->SyncSale();   // nothing twice
    EXPECT_EQ(Server("1001"), "9.0");
    EXPECT_EQ(Debtors->Balance, C("9"));
}

INSTANTIATE_TEST_SUITE_P(Stages, ChargeAccountCrash,
                         ::testing::Values("done#1",                  // the sale stored, nothing sent
                                           "write:tDebtorsLocal#2"),  // DLOCBAL emptied, the outbox not yet written
                         [](const auto& info) { return std::string(info.param[0] == 'd' ? "AfterTheSale" : "WhileMoving"); });

} // namespace

namespace {

// The terminal's copies of the server's tables: rebuilt from each successful read only.
TEST_F(ChargeAccount, RemoteCopies) {
    MakeStores(true);
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    ASSERT_NE(DMR, nullptr);
    const std::string read = "dbf" + S + "read" + S;
    // a block of descriptors only: an empty copy with exactly those fields
    ASSERT_TRUE(DMR->ReadCopy(DMR->tInvHead, {read + "invhead", "filter=ALLTRIM(CUSTOMER)==\"nobody\""}, 3));
    const std::string script = dir.file("copy.py");
    postest::WriteFile(script, "import sys\nfrom dbfread import DBF\nt = DBF(sys.argv[1])\n"
                               "print(len(t), t.field_names[:3], [list(r.values())[:2] for r in t])\n");
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, JoinPath(TerminalDir(), "invhead.DBF")}).out,
              "0 ['STORE', 'CLERK', 'ORDERNO'] []\n");
    // the debtors with their record numbers; a failed read keeps them
    ASSERT_TRUE(DMR->ReadCopy(DMR->tDebtors, {read + "debtors", "RECNO=1"}, 3));
    postest::WriteFile(script, "import sys\nfrom dbfread import DBF\n"
                               "print([(r['ACCOUNTNUM'].strip(), r['RECNO']) for r in DBF(sys.argv[1])])\n");
    const std::string both = "[('1001', 1), ('1002', 2)]\n";
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, JoinPath(TerminalDir(), "debtors.DBF")}).out, both);
    DMR->tDebtors.Open();
    EXPECT_TRUE(DM->FindKey(DMR->tDebtors, Pad("1002")));
    EXPECT_EQ(DMR->tDebtors.FieldByName("RECNO").AsInteger(), 2);
    DMR->tDebtors.Close();
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    EXPECT_FALSE(DMR->ReadCopy(DMR->tDebtors, {read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"1001\""}, 3));
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, JoinPath(TerminalDir(), "debtors.DBF")}).out, both);
    // a member added to the member copy carries the moment it was added
    TDbfTable::CreateTable(JoinPath(TerminalDir(), "TRACKER.DBF"), {{"ACCOUNTNUM", 'C', 16, 0, 0}, {"SINCE", 'D', 8, 0, 0}});
    TDMTable& members = DMR->GetTrackerTable();
    members.Open();
    members.Append();
    members.FieldByName("ACCOUNTNUM").SetAsString("77");
    members.Post();
    EXPECT_EQ(FormatDateTime("yyyymmdd", members.FieldByName("SINCE").AsDateTime()), "20261214");
    members.Close();
}

// The owing invoices of one customer come from the server: that customer's synchronised
// invoices stop owing here until the server says otherwise; other customers' stay.
TEST_F(ChargeAccount, OwingInvoicesOfOneCustomer) {
    MakeStores(true);
    ASSERT_TRUE(Start()) << terminal->Failure;
    ASSERT_TRUE(WaitConnected());
    auto invoice = [](TDMTable& t, const std::string& number, const std::string& customer, const char* owing) {
        DM->AppendRecord(t, {"NUMBER", "CUSTOMER", "OWING", "SYNC", "TR_TYPE"},
                         {number, Pad(customer), C(owing), true, "INV"});
    };
    invoice(DM->tInvHead, "50", "1001", "4.00");   // synchronised, now paid on the server
    invoice(DM->tInvHead, "51", "1002", "6.00");   // another customer's
    // the server: 1001 owes 3.00 on invoice 52, which this terminal has not seen, with a line
    TDbfTable h, l;
    for (auto* t : {&h, &l}) t->SetDatabaseName(fsDir);
    h.SetTableName("INVHEAD.DBF");
    l.SetTableName("INVLINE.DBF");
    h.Open();
    NtxOpenIndex(h, "INVNUMHD.NTX");
    h.Append();
    h.FieldByName("NUMBER").SetAsString("52");
    h.FieldByName("CUSTOMER").SetAsString(Pad("1001"));
    h.FieldByName("OWING").SetAsString("3");
    h.Post();
    h.Close();
    l.Open();
    NtxOpenIndex(l, "INVNUMLN.NTX");
    l.Append();
    l.FieldByName("INVNUM").SetAsString("52");
    l.FieldByName("DESC").SetAsString("Muffin");
    l.Post();
    l.Close();

    Debtors->SelectAccount(Pad("1001"));
    Debtors->FetchOwingInvoices();
    const std::string script = dir.file("inv.py");
    postest::WriteFile(script, "import sys\nfrom dbfread import DBF\n"
                               "print(sorted((r['NUMBER'].strip(), r['CUSTOMER'].strip(), r['OWING'], r['SYNC'])"
                               " for r in DBF(sys.argv[1] + '/INVHEAD.DBF')),"
                               " [r['DESC'].strip() for r in DBF(sys.argv[1] + '/INVLINE.DBF')])\n");
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, data}).out,
              "[('50', '1001', 0.0, True), ('51', '1002', 6.0, True), ('52', '1001', 3.0, True)] ['Muffin']\n");
    // again: nothing doubled
    Debtors->FetchOwingInvoices();
    EXPECT_EQ(postest::RunProgram({"/usr/bin/python3", script, data}).out,
              "[('50', '1001', 0.0, True), ('51', '1002', 6.0, True), ('52', '1001', 3.0, True)] ['Muffin']\n");
}

} // namespace

namespace {

// The accounting package's file of the charge sale above, written by its posting through
// the program's wiring and read back with Python's csv: 2 x Flat White at 4.50 taxed at
// 10 % is 9.00 with GST 9 x 10/110 = 0.8182, posted to the cent as 0.82; 8.18 without, 4.09 a unit.
struct MyobExportSale : ChargeAccount {
    std::string folder;
    void UseMyob() {
        folder = dir.path() + "/myob";
        TDBFIni store;
        store.SetFileName(JoinPath(data, "Tovrin.INI"));
        store.WriteStringSetting(181, folder);
    }
    std::string File() { return JoinPath(folder, "K7POS_MYOB.txt"); }
    // Every row: (Co./Last Name, Item Number, Quantity, Inc-Tax Price, Inc-Tax Total, Tax
    // Code, GST Amount, Customer PO), "-" for the empty row.
    std::string Rows() {
        const std::string script = dir.file("myob.py");
        postest::WriteFile(script, "import csv, sys\n"
                                   "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252')))\n"
                                   "h = rows[0]\n"
                                   "for r in rows[1:]:\n"
                                   "    if not r: print('-'); continue\n"
                                   "    d = dict(zip(h, r))\n"
                                   "    print('|'.join(d[k] for k in ['Co./Last Name', 'Item Number', 'Quantity', "
                                   "'Inc-Tax Price', 'Inc-Tax Total', 'Tax Code', 'GST Amount', 'Customer PO']))\n");
        auto r = postest::RunProgram({"/usr/bin/python3", script, File()});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::string InvoiceNumber() {
        const std::string script = dir.file("inv.py");
        postest::WriteFile(script, "import sys\nfrom dbfread import DBF\n"
                                   "print(','.join(r['NUMBER'].strip() for r in DBF(sys.argv[1] + '/INVHEAD.DBF')))\n");
        auto r = postest::RunProgram({"/usr/bin/python3", script, data});
        if (!r.out.empty()) r.out.pop_back();
        return r.out;
    }
};

TEST_F(MyobExportSale, AChargeSaleLeavesItsRowsOnce) {
    MakeStores(false);
    UseMyob();
    ASSERT_TRUE(Start()) << terminal->Failure;
    ChargeSale();
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::string number = InvoiceNumber();
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(Rows(), "Acme Pty Ltd|1|2|4.5|9|GST|0.82|" + number + "\n-\n");
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// Another program holding the file: the sale is posted, the operator told, and the
// rows wait in the journal; the next posting's resume writes them once.
TEST_F(MyobExportSale, ALockedFileKeepsTheRowsForTheNextPosting) {
    MakeStores(false);
    UseMyob();
    std::filesystem::create_directories(folder);
    postest::WriteFile(File(), "");
    ASSERT_TRUE(Start()) << terminal->Failure;
    {
        shoppertest::TOtherFileLock other(File());
        ASSERT_TRUE(other.Locked);
        ChargeSale();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), "POS: Could not open MYOB export file!");
    EXPECT_EQ(Local("1001", "CURRENTBAL"), "9.0");   // the sale itself is posted
    EXPECT_EQ(postest::ReadFile(File()), "");
    EXPECT_EQ(Calc->ResumePostings(), 1);
    EXPECT_EQ(Rows(), "Acme Pty Ltd|1|2|4.5|9|GST|0.82|" + InvoiceNumber() + "\n-\n");
    EXPECT_EQ(Calc->ResumePostings(), 0);
    EXPECT_EQ(Rows(), "Acme Pty Ltd|1|2|4.5|9|GST|0.82|" + InvoiceNumber() + "\n-\n");
}

// A charge sale with a dollar discount, posted through the program's wiring: two Flat
// Whites (2 x 4.50, department 1) and a Toast (6.50, department 3), 15.50, less 2.00 off
// the sale: Acme is charged 13.50. Each line carries its share of the 2.00 by its total,
// the last line the rest: 2 x 9.00/15.50 = 1.1613 -> 1.16 and 0.84, so 7.84 and 5.66. Their
// GST (0.82 and 0.59 to the cent) goes down by the same part: 0.82 x 7.84/9.00 = 0.7143
// -> 0.71 and 0.59 x 5.66/6.50 = 0.5138 -> 0.51; without GST 7.13 (3.565 a unit) and 5.15.
// Between the two layouts' sales another terminal books 7.00 to Acme.
struct AccountingExport : MyobExportSale {
    void DiscountedChargeSale(const char* Charged = "13.50") {
        NewSale();
        grid.SetCell(4, grid.Row(), "2");
        main->SellCode("1");
        grid.SetCell(4, grid.Row(), "");
        main->SellCode("9");
        main->RecalcTotals();
        ASSERT_EQ(SaleMoney->CalcTotal(), C("15.50"));
        Debtors->SelectAccount(Pad("1001"));
        Hub().SetSaleType("CHG");
        SaleMoney->ResetTotal(C("15.50"));
        SaleMoney->SetNetSale(C("15.50"));
        SaleMoney->SetDollarDiscount(C("2.00"));
        SaleMoney->SetChargeAmt(SaleMoney->GetTotalDue());
        ASSERT_EQ(SaleMoney->GetChargeTotal(), C(Charged));
        Hub().GrossSale = C("15.50");
        Calc->FinaliseSale(1);
    }
    // Per block of the file: its rows' chosen columns, and the sum of Column.
    std::string Blocks(const std::string& Column, const std::vector<std::string>& Shown) {
        std::string keys;
        for (const auto& k : Shown) keys += (keys.empty() ? "'" : ", '") + k + "'";
        const std::string script = dir.file("blocks.py");
        postest::WriteFile(script, "import csv, sys\nfrom decimal import Decimal\n"
                                   "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252')))\n"
                                   "h = rows[0]\ntotal = Decimal(0)\n"
                                   "for r in rows[1:]:\n"
                                   "    if not r: print('sum', total); total = Decimal(0); continue\n"
                                   "    d = dict(zip(h, r))\n"
                                   "    total += Decimal(d[sys.argv[2]])\n"
                                   "    print('|'.join(d[k] for k in [" + keys + "]))\n");
        auto r = postest::RunProgram({"/usr/bin/python3", script, File(), Column});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::string Invoices() {
        const std::string script = dir.file("invoices.py");
        postest::WriteFile(script, "import sys\nfrom dbfread import DBF\n"
                                   "for r in DBF(sys.argv[1] + '/INVHEAD.DBF'): print('%.2f' % r['INVTOTAL'])\n");
        return postest::RunProgram({"/usr/bin/python3", script, data}).out;
    }
};

TEST_F(AccountingExport, TheLinesAddUpToTheCharge) {
    MakeStores(false);
    UseMyob();
    ASSERT_TRUE(Start()) << terminal->Failure;
    DiscountedChargeSale();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Blocks("Inc-Tax Total", {"Item Number", "Quantity", "Price", "Inc-Tax Price", "Total", "Inc-Tax Total",
                                       "GST Amount"}),
              "1|2|3.565|4.5|7.13|7.84|0.71\n"
              "9|1|5.15|6.5|5.15|5.66|0.51\n"
              "sum 13.50\n");
    SetLocal("1001", {{"CURRENTBAL", "20.50"}});   // the other terminal's 7.00
    std::filesystem::remove(File());
    Ini->WriteIntSetting(183, 1);   // the service layout
    DiscountedChargeSale();
    EXPECT_EQ(Blocks("Inc-Tax Amount", {"Amount", "Inc-Tax Amount", "Tax Code", "GST Amount"}),
              "7.13|7.84|GST|0.71\n"
              "5.15|5.66|GST|0.51\n"
              "sum 13.50\n");
    EXPECT_EQ(Invoices(), "13.50\n13.50\n");
    EXPECT_EQ(Local("1001", "CURRENTBAL"), "34.0");   // 13.50 + 7.00 + 13.50
}

// The store surcharges charge accounts 10 %: Acme is charged 13.50 + 1.35 = 14.85. The
// lines carry the 2.00 off less the 1.35 on, 0.65, by their totals: 0.65 x 9.00/15.50 =
// 0.3774 -> 0.38 and 0.27, so 8.62 and 6.23 (14.85). GST by the same part: 0.82 x 8.62/9.00
// = 0.7854 -> 0.79 and 0.59 x 6.23/6.50 = 0.5655 -> 0.57; without GST 7.83 (3.915 a unit)
// and 5.66. The invoice and the debtor's balance say 14.85 too.
TEST_F(AccountingExport, TheLinesAddUpToTheChargeWithItsSurcharge) {
    MakeStores(false);
    UseMyob();
    ASSERT_TRUE(Start()) << terminal->Failure;
    Ini->SurchargeChargeType.SetValue(0);
    Ini->SurchargeChargeAmount.SetValue(C("10"));
    DiscountedChargeSale("14.85");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Blocks("Inc-Tax Total", {"Item Number", "Quantity", "Price", "Inc-Tax Price", "Total", "Inc-Tax Total",
                                       "GST Amount"}),
              "1|2|3.915|4.5|7.83|8.62|0.79\n"
              "9|1|5.66|6.5|5.66|6.23|0.57\n"
              "sum 14.85\n");
    EXPECT_EQ(Invoices(), "14.85\n");
    EXPECT_EQ(Local("1001", "CURRENTBAL"), "14.85");
}

class MyobExportCrash : public MyobExportSale, public ::testing::WithParamInterface<const char*> {};

// Killed with the sale's tables written and the rows not yet (begin), or written and not
// yet marked (write): after the restart the file holds them once.
TEST_P(MyobExportCrash, TheRowsAreWrittenOnceAfterTheRestart) {
    MakeStores(true);   // the child waits for the shopper server, as the program does
    UseMyob();
    RunKilledAt(*this, std::string(GetParam()) + ":" + File() + "#1");
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::filesystem::exists(File()), std::string(GetParam()) == "write");

    TChildsTerminal back(dir.path());
    ASSERT_TRUE(Start()) << terminal->Failure;   // the start resumes the posting
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Rows(), "Acme Pty Ltd|1|2|4.5|9|GST|0.82|" + InvoiceNumber() + "\n-\n");
}

INSTANTIATE_TEST_SUITE_P(Stages, MyobExportCrash, ::testing::Values("begin", "write"),
                         [](const auto& info) { return std::string(info.param[0] == 'b' ? "BeforeTheRows" : "AfterTheRows"); });

} // namespace
