// The frequent shopper of a sale through the program's own wiring: a terminal on an mkstore
// store with the store-server peer and fsserver on its own folder. TRACKER and TRACKLOG on
// both sides are read back with python3-dbfread; every figure was worked by hand.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "bpl/accounts/ZelShopper.h"
#include "bpl/accounts/ZelShopperHistory.h"
#include "bpl/sale/SaleTestSupport.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/tender/ZelPayMisc.h"
#include "common/Clock.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/sale/HeadlessSale.h"
#include "ui/sale/ShopperServerTerminal.h"
#include "ui/shell/TerminalFixture.h"
#include "TestValues.h"

namespace {

constexpr const char* kChildVar = "POS_TEST_SHOPPER_CHILD";
constexpr const char* kFsPortVar = "POS_TEST_SHOPPER_FSPORT";
constexpr const char* kPeerPortVar = "POS_TEST_SHOPPER_PEERPORT";
constexpr const char* kCommonVar = "POS_TEST_SHOPPER_COMMON";
constexpr int kKilled = 3;

struct FrequentShopper : shoppertest::TShopperServerTerminal {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    std::vector<TStatMsg> statuses;
    int vip = 0;

    void TearDown() override {
        main.reset();
        TShopperServerTerminal::TearDown();
    }
    // the link is made only with Store:ShopLocal off
    bool Start() { return StartTerminal(kFsPortVar, kPeerPortVar) && (Ini->GetShopLocal() || WaitConnected()); }
    void Local(bool on) { Ini->SetShopLocal(on); }
    // dbfread's view of a member, or of its history rows without their date and docket.
    std::string Read(const std::string& folder, const std::string& script, const std::string& account) {
        const std::string file = dir.file("read.py");
        postest::WriteFile(file, "import sys\nfrom dbfread import DBF\n" + script);
        auto r = postest::RunProgram({"/usr/bin/python3", file, folder, account});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::string MemberRow(const std::string& folder, const std::string& account) {
        return Read(folder,
                    "for r in DBF(sys.argv[1] + '/TRACKER.DBF'):\n"
                    "    if r['ACCOUNTNUM'].strip() == sys.argv[2]:\n"
                    "        print(r['DOLLAVAIL'], r['TTL_PU_AMT'], r['LST_PU_AMT'], r['OFFRITEM'], r['LST_PU_NUM'])\n",
                    account);
    }
    std::string History(const std::string& folder, const std::string& account) {
        return Read(folder,
                    "for r in DBF(sys.argv[1] + '/TRACKLOG.DBF'):\n"
                    "    if r['ACCOUNTNUM'].strip() == sys.argv[2]:\n"
                    "        print(r['PRODCODE'].strip(), r['GROUP'], r['DESCRIPTIO'].strip(), r['AMOUNT'], r['QTY'])\n",
                    account);
    }
    std::string Dockets(const std::string& folder, const std::string& account) {
        return Read(folder,
                    "print(sorted(set(r['DOCKET'].strip() for r in DBF(sys.argv[1] + '/TRACKLOG.DBF')"
                    " if r['ACCOUNTNUM'].strip() == sys.argv[2])))\n",
                    account);
    }
    std::string ServerLog() { return postest::ReadFile(fs->LogFile()); }
    // A sale of two Flat Whites (2 x 4.50 = 9.00) to the member, not yet finished.
    void MemberSale(const std::string& account, const std::string& trans) {
        if (!main) main = headless::MakeMain(grid, vip, statuses);
        main->ResetForNewSale();
        ASSERT_NO_THROW(Clerk->SignOn("1"));
        grid.SetCell(4, grid.Row(), "2");
        main->SellCode("1");
        main->RecalcTotals();
        ASSERT_EQ(SaleMoney->CalcTotal(), C("9.00"));
        Shopper->SelectAccount(account);
        ASSERT_EQ(Shopper->AccountNum, account);
        Hub().SetTransNum(std::string(8 - trans.size(), ' ') + trans);
        SaleMoney->ResetTotal(C("9.00"));
        SaleMoney->SetNetSale(C("9.00"));
        SaleMoney->SetCashAmt(C("9.00"));
        Hub().GrossSale = C("9.00");
    }
    // A deposit of the selected member paid in cash, posted as the misc payments menu posts it.
    void Deposit(const std::string& trans, const char* amount) {
        Hub().SetTransNum(std::string(8 - trans.size(), ' ') + trans);
        Hub().SetSaleType("FSD");
        SaleMoney->Clear();
        SaleMoney->SetNetSale(C(amount));
        SaleMoney->SetCashAmt(C(amount));
        ASSERT_EQ(ShopperDepositCredit(), C(amount));
        PostShopperDeposit(ShopperDepositCredit());
    }
};

// ---- the points rule, each case locally and on the server

struct TPointsCase {
    const char* Name;
    int PerPoint, Reward;
    const char* ClubDollars;
    const char* Points;     // before the sale
    const char* Amount;     // handed to ProcessSale
    const char* Net;
    const char* Spent;      // frequent-shopper dollars tendered
    const char* MinSale;
    int HappyX;
    bool Happy, Voucher, VoucherPoints;
    const char* Want;       // DOLLAVAIL TTL_PU_AMT LST_PU_AMT (from 20.00 dollars)
    const char* Last;       // the last history row
};

const TPointsCase kPoints[] = {
    {"NoPointsClub", 0, 100, "10", "5", "9", "9", "0", "0", 1, false, false, false, "20.0 5.0 9.0",
     "BALANCE 99 Shopper Balance $20.00 20.0 0.0"},
    {"BelowTheMinimum", 10, 100, "10", "5", "9", "9", "0", "20", 1, false, false, false, "20.0 5.0 9.0",
     "BALANCE 99 Shopper Balance $20.00 20.0 0.0"},
    {"HappyHourTwice", 10, 100, "10", "5", "9", "9", "0", "0", 2, true, false, false, "20.0 6.8 9.0",
     "BALANCE 99 Shopper Balance $20.00 20.0 0.0"},
    {"ThreeBonuses", 1, 10, "5", "25", "9", "9", "0", "0", 1, false, false, false, "35.0 4.0 9.0",
     "BALANCE 99 Shopper Balance $35.00 35.0 0.0"},
    {"VoucherLineOut", 10, 100, "10", "5", "59", "59", "0", "0", 1, false, true, false, "20.0 5.9 59.0",
     "BALANCE 99 Shopper Balance $20.00 20.0 0.0"},
    {"VoucherLineIn", 10, 100, "10", "5", "59", "59", "0", "0", 1, false, true, true, "20.0 10.9 59.0",
     "BALANCE 99 Shopper Balance $20.00 20.0 0.0"},
    {"FourDecimals", 3, 100, "10", "5", "10", "10", "0", "0", 1, false, false, false, "20.0 8.3333 10.0",
     "BALANCE 99 Shopper Balance $20.00 20.0 0.0"},
    {"WorkedExample", 10, 100, "10", "95", "125", "125", "0", "0", 1, false, false, false, "30.0 7.5 125.0",
     "BALANCE 99 Shopper Balance $30.00 30.0 0.0"},
    {"DollarsSpent", 10, 100, "10", "5", "3", "9", "6", "0", 1, false, false, false, "14.0 5.3 9.0",
     "PTS 99 Paid  - Balance $14.00 6.0 1.0"},
    {"RefundToDollars", 10, 100, "10", "5", "9", "9", "-4", "0", 1, false, false, false, "24.0 5.9 9.0",
     "REFUND 99 Refnd - Balance $24.00 4.0 1.0"},
};

TEST_F(FrequentShopper, ThePointsRuleLeavesTheSameMemberLocallyAndOnTheServer) {
    MakeStores(false);
    for (size_t i = 0; i < std::size(kPoints); ++i) {
        const std::string n = std::to_string(i);
        Club("C" + n, kPoints[i].PerPoint, kPoints[i].Reward, kPoints[i].ClubDollars);
        Member("5" + n, "C" + n, "20", kPoints[i].Points);
    }
    ASSERT_TRUE(Start()) << terminal->Failure;
    int trans = 100;
    for (size_t i = 0; i < std::size(kPoints); ++i) {
        const TPointsCase& c = kPoints[i];
        SCOPED_TRACE(c.Name);
        const std::string account = "5" + std::to_string(i);
        Ini->WriteCurrencySetting(179, C(c.MinSale));
        Ini->WriteIntSetting(180, c.HappyX);
        Ini->WriteBoolSetting(211, c.VoucherPoints);
        for (bool local : {true, false}) {
            Local(local);
            MemberSale(account, std::to_string(++trans));
            main->FHappyHour = c.Happy;
            if (c.Voucher) {
                main->SellCode("2");
                TSellItem& v = CurrentSale->Line(CurrentSale->ItemCount());
                v.PSTATUS = "N";
                v.LINETOT = C("50.00");
            }
            SaleMoney->SetNetSale(C(c.Net));
            SaleMoney->SetFSAmt(C(c.Spent));
            messages.clear();
            Shopper->ProcessSale(C(c.Amount));
            // a bonus is told and its docket printed
            const bool bonus = std::string(c.Name) == "ThreeBonuses" || std::string(c.Name) == "WorkedExample";
            EXPECT_EQ(messages.size(), bonus ? 1u : 0u) << (messages.empty() ? "" : messages.front());
            EXPECT_TRUE(TShopperOutbox().Waiting().empty());
        }
        const std::string local = MemberRow(data, account), remote = MemberRow(fsDir, account);
        EXPECT_EQ(local, remote);
        EXPECT_EQ(local.substr(0, local.rfind(' ', local.rfind(' ') - 1)), c.Want) << local;
        const std::string rows = History(data, account);
        EXPECT_EQ(rows, History(fsDir, account));
        EXPECT_NE(rows.find(std::string(c.Last) + "\n"), std::string::npos) << rows;
        EXPECT_EQ(rows.rfind(c.Last), rows.size() - std::string(c.Last).size() - 1) << rows;
    }
}

// The bonus docket's lines, as the receipt printer gets them.
TEST(BonusDocket, GoldenLines) {
    struct TShown : TPosShopper {
        int NextDocketNumber() override { return 0; }
        void ProcessSale(Currency) override {}
        void SelectAccount(const std::string&) override {}
        void Reload() override {}
    } s;
    s.DisplayName = "Kim Lee";
    s.DollarsAvailable = C("30");
    s.Points = C("7.5");
    s.ClubMessage1 = "Thank you";
    s.ClubMessage3 = "See you soon";
    const std::string rule(40, '-');
    const std::vector<std::string> want = {"14/12/2026 10:30                Till 001",
                                           "Clerk: Manager",
                                           "",
                                           rule,
                                           "",
                                           "\xA6T1                BONUS\xA6T0",
                                           "",
                                           rule,
                                           "",
                                           "Kim Lee",
                                           "",
                                           "            NEW BONUS OF   $     10.00",
                                           "",
                                           "       DOLLARS AVAILABLE   $     30.00",
                                           "          POINTS ACCRUED             8",
                                           "",
                                           "Thank you",
                                           "See you soon",
                                           ""};
    EXPECT_EQ(BonusDocketLines("14/12/2026 10:30                Till 001", "Manager", s, C("10")), want);
}

// FSAmt 0, above and below 0 give the BALANCE, PTS and REFUND rows (above); here the
// remote line of 2.5 units at 4.00 less 10% with one quantity decimal, and a deposit row.
TEST_F(FrequentShopper, HistoryLinesAndDeposits) {
    MakeStores(false);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "0");
    ASSERT_TRUE(Start()) << terminal->Failure;
    Ini->QuantityDecimals.SetValue(1);
    MemberSale("2001", "300");
    TSellItem& l = CurrentSale->Line(1);
    l.QTY = C("2.5");
    l.SetPrice(C("4.00"));
    l.DISCOUNT = C("10");
    Shopper->ProcessSale(C("9"));
    const std::string log = ServerLog();
    EXPECT_NE(log.find("2001" + S + "14/12/2026" + S + "001300" + S + "1" + S), std::string::npos) << log;
    EXPECT_NE(log.find(S + "9.00" + S + "2.5\n"), std::string::npos) << log;
    EXPECT_EQ(Dockets(fsDir, "2001"), "['001300']\n");
    // a deposit of 15.00: remotely the server writes the row, locally the terminal
    Deposit("301", "15");
    Shopper->Reload();
    EXPECT_EQ(Shopper->DollarsAvailable, C("35.00"));
    Local(true);
    Shopper->SelectAccount("");
    Shopper->SelectAccount("2001");
    Deposit("302", "15");
    const std::string deposit = "DEPOSIT 99 Recvd - Balance $35.00 15.0 1.0\n";
    EXPECT_NE(History(fsDir, "2001").find(deposit), std::string::npos) << History(fsDir, "2001");
    EXPECT_EQ(History(data, "2001"), deposit);
}

// The history report's rows: the member's last dockets from the shopper server, or from the
// store's own history with Store:ShopLocal on; an unknown member or a server away gives none.
TEST_F(FrequentShopper, TheHistoryReportFromTheServerOrTheStore) {
    MakeStores(false);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "0");
    ASSERT_TRUE(Start()) << terminal->Failure;
    MemberSale("2001", "300");
    Shopper->ProcessSale(C("9"));
    Deposit("301", "15");
    const TShopperHistoryHeader header{EncodeDateTime(2026, 12, 15, 9, 5), true, "100", "001"};
    std::vector<TShopperHistoryRow> rows;
    bool reached = false;
    const std::string rule(40, '-');
    // 2 x 4.50 earns 0.9 points at 10 dollars a point: no reward, the dollars stay 20.00;
    // the deposit's rows are the server's, under the deposit's key
    ASSERT_TRUE(LoadShopperHistory("2001", 0, rows, reached));
    ASSERT_EQ(rows.size(), 3u);
    const std::string deposit = rows[2].Docket;
    EXPECT_EQ(ShopperHistoryLines(header, rows),
              (std::vector<std::string>{"- - - PRINTED on 15/12/2026 09:05 - - -", "      Store: 100 Till 001", rule,
                                        "Sale No: 001300  - On: 14/12/2026",
                                        "2 x Flat White                     9.00",
                                        "                          --------------",
                                        "Shopper Dollar Balance            20.00", rule,
                                        "Sale No: " + deposit + "  - On: " + FormatDateTime("dd/mm/yyyy", rows[2].SaleDate),
                                        "Deposit Shopper Dollars           15.00",
                                        "Shopper Dollar Balance            35.00", rule}));
    ASSERT_TRUE(LoadShopperHistory("2001", 1, rows, reached));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Docket, deposit);
    EXPECT_FALSE(LoadShopperHistory("9999", 0, rows, reached));
    EXPECT_TRUE(reached);
    // the store's own history holds only what was booked here
    Local(true);
    EXPECT_FALSE(LoadShopperHistory("2001", 0, rows, reached));
    Shopper->SelectAccount("");
    Shopper->SelectAccount("2001");
    Deposit("302", "15");
    ASSERT_TRUE(LoadShopperHistory("2001", 3, rows, reached));
    EXPECT_EQ(ShopperHistoryLines(header, rows),
              (std::vector<std::string>{"- - - PRINTED on 15/12/2026 09:05 - - -", "      Store: 100 Till 001", rule,
                                        "Sale No: 302  - On: 14/12/2026", "Deposit Shopper Dollars           15.00",
                                        "Shopper Dollar Balance            35.00", rule}));
    Local(false);
    fs.reset();
    ASSERT_TRUE(WaitConnected(false));
    EXPECT_FALSE(LoadShopperHistory("2001", 0, rows, reached));
    EXPECT_FALSE(reached);
}

// A deposit while the server is down is taken and recorded all the same; its credit waits
// in the outbox with the posting's id, and the server applies it once however often it is
// sent.
TEST_F(FrequentShopper, ADepositTheServerMissesIsCreditedOnceWhenItIsBack) {
    MakeStores(false);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "0");
    ASSERT_TRUE(Start()) << terminal->Failure;
    Shopper->SelectAccount("2001");
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    Deposit("310", "15");
    const std::vector<std::string> waiting = TShopperOutbox().Waiting();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].rfind("SHOPPER" + S + "DOLLARS" + S + "2001" + S + "0" + S + "-15.00" + S + "0" + S, 0), 0u)
        << waiting[0];
    EXPECT_EQ(MemberRow(fsDir, "2001").substr(0, 5), "20.0 ");
    EXPECT_EQ(Read(data,
                   "for r in DBF(sys.argv[1] + '/POSHEAD.DBF'):\n"
                   "    print(r['TR_TYPE'].strip(), r['CASH_AMT'], r['CUSTOMER'].strip())\n"
                   "for r in DBF(sys.argv[1] + '/TRSUM100.DBF'):\n"
                   "    if r['CATEG'] == '3' and r['NUMBR'].strip() == '64': print(r['QYES'], r['DYES'])\n",
                   ""),
              "FSD 15.0 2001\n1.0 15.0\n");
    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(TShopperOutbox().Flush());
    const std::string member = MemberRow(fsDir, "2001"), rows = History(fsDir, "2001");
    EXPECT_EQ(member.substr(0, 5), "35.0 ");
    EXPECT_EQ(rows, "DEPOSIT 99 Recvd - Balance $35.00 15.0 1.0\n");
    // the same line sent again changes nothing
    TShopperOutbox().Add(waiting);
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_EQ(MemberRow(fsDir, "2001"), member);
    EXPECT_EQ(History(fsDir, "2001"), rows);
}

// The server down during ProcessSale: nothing changes and nothing is shown; back up, the
// outbox runs the job and each request changes the member once.
TEST_F(FrequentShopper, AServerOutageChangesNothingThenEachRequestOnce) {
    MakeStores(false);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "95");
    ASSERT_TRUE(Start()) << terminal->Failure;
    MemberSale("2001", "400");
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    messages.clear();
    Shopper->ProcessSale(C("125"));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(TShopperOutbox().Waiting().size(), 1u);
    EXPECT_EQ(MemberRow(fsDir, "2001"), "20.0 95.0 None 0 0\n");
    fs->Restart();
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_TRUE(messages.empty()) << messages.front();   // a bonus answered later is logged only
    EXPECT_EQ(MemberRow(fsDir, "2001"), "30.0 7.5 9.0 0 0\n");
    const std::string rows = History(fsDir, "2001");
    // the same job again changes nothing
    Shopper->ProcessSale(C("125"));
    EXPECT_EQ(MemberRow(fsDir, "2001"), "30.0 7.5 9.0 0 0\n");
    EXPECT_EQ(History(fsDir, "2001"), rows);
}

// A server that applied a change and closed without a reply: the job stays and its repeat
// changes nothing.
TEST_F(FrequentShopper, ALostReplyIsRepeatedWithoutEffect) {
    MakeStores(false);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "5");
    fs = std::make_unique<postest::TFsServerProcess>(fsDir, std::vector<std::string>{"--drop-reply", "1"});
    ASSERT_TRUE(Start()) << terminal->Failure;
    MemberSale("2001", "500");
    Shopper->OfferItems = -2;   // the sale used two single-use offer items more than the member had
    Shopper->ProcessSale(C("9"));
    EXPECT_EQ(TShopperOutbox().Waiting().size(), 1u);
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_EQ(MemberRow(fsDir, "2001"), "20.0 5.9 9.0 2 0\n");
    EXPECT_EQ(History(fsDir, "2001"), "1 1 Flat White 9.0 2.0\nBALANCE 99 Shopper Balance $20.00 20.0 0.0\n");
}

// Another terminal holding the member's record: the job waits, nothing is written, and it
// is done once the record is free.
TEST_F(FrequentShopper, ALockedMemberWaits) {
    MakeStores(true);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "5");
    ASSERT_TRUE(Start()) << terminal->Failure;
    MemberSale("2001", "600");
    {
        shoppertest::TOtherRecordLock other(data, "TRACKER.DBF", 2);
        ASSERT_TRUE(other.Locked);
        Shopper->ProcessSale(C("9"));
        EXPECT_EQ(MemberRow(data, "2001"), "20.0 5.0 None 0 0\n");
        EXPECT_EQ(History(data, "2001"), "");
        EXPECT_THROW(Shopper->NextDocketNumber(), EAbort);   // never docket 0
        EXPECT_EQ(TShopperOutbox().Waiting().size(), 1u);
    }
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_EQ(MemberRow(data, "2001"), "20.0 5.9 9.0 0 0\n");
    EXPECT_EQ(History(data, "2001"), "1 1 Flat White 9.0 2.0\nBALANCE 99 Shopper Balance $20.00 20.0 0.0\n");
    EXPECT_EQ(Shopper->NextDocketNumber(), 1);
}

// The member's work stopped once its intent is journalled (its lock on the member gone with
// it), another terminal adding 5.0 points to the member before the resume: the resume adds
// what the work changes to the row as it is then. By hand: 5.0 + 0.9 for 9.00 + 5.0 = 10.9,
// 20.00 dollars as they were, nothing of the other terminal's lost.
TEST_F(FrequentShopper, AMembersWorkStoppedAfterItsIntentKeepsAnotherTerminalsChange) {
    MakeStores(true);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "5");
    ASSERT_TRUE(Start()) << terminal->Failure;
    MemberSale("2001", "600");
    PostingStageHook = [](const std::string& s) {
        if (s == "intent") throw EZelGeneralError("stopped after the intent");
    };
    try {
        Shopper->ProcessSale(C("9"));   // left in the journal, as a kill there leaves it
    } catch (const EZelGeneralError&) {
    }
    PostingStageHook = nullptr;
    EXPECT_EQ(MemberRow(data, "2001"), "20.0 5.0 None 0 0\n");
    {
        // the other terminal, under the member's lock
        TDbfTable t;
        t.SetTableName(JoinPath(data, "TRACKER.DBF"));
        t.Open();
        for (t.First(); !t.Eof() && CalcTrim(t.FieldByName("ACCOUNTNUM").AsString()) != "2001"; t.Next()) {
        }
        ASSERT_FALSE(t.Eof());
        const uint32_t rec = t.RecNo();
        ASSERT_TRUE(t.RLock(rec));
        t.Refresh();
        SettlePendingSteps(t, rec);
        t.Edit();
        t.FieldByName("TTL_PU_AMT").SetAsCurrency(t.FieldByName("TTL_PU_AMT").AsCurrency() + C("5"));
        t.Post();
        t.RUnlock(rec);
        t.Close();
    }
    Calc->ResumePostings();
    TShopperOutbox().Flush();
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(MemberRow(data, "2001"), "20.0 10.9 9.0 0 0\n");
}

// Exact matches on both sides: "1001" alone of "1001", "100", "10011" and a blank
// number; club "VIP" in C(10), never "VIPGOLD".
TEST_F(FrequentShopper, MembersAndClubsAreMatchedExactly) {
    MakeStores(false);
    Club("VIPGOLD", 1, 1, "1");   // after mkstore's VIP
    for (const char* a : {"10011", "100", "", "1002"}) Member(a, "VIPGOLD", "1", "1");
    ASSERT_TRUE(Start()) << terminal->Failure;
    for (bool local : {true, false}) {
        SCOPED_TRACE(local ? "local" : "remote");
        Local(local);
        Shopper->SelectAccount("");
        Shopper->SelectAccount("1001");
        EXPECT_EQ(Shopper->DisplayName, "Kim Lee");
        EXPECT_EQ(Shopper->Club, "VIP");
        EXPECT_EQ(Shopper->DollarsPerPoint, 10);
        EXPECT_EQ(Shopper->ClubRecNo, 1);
        if (!local) {
            DMR->tTrackerO.Open();
            EXPECT_EQ(DMR->tTrackerO.RecordCount(), 1u);   // the server sent 1001 alone
            DMR->tTrackerO.Close();
        }
        EXPECT_EQ(Shopper->Message, "Club name: Very Important\r\n\r\n");
        Shopper->SelectAccount("100");
        EXPECT_EQ(Shopper->Club, "VIPGOLD");
        EXPECT_EQ(Shopper->RewardPoints, 1);
    }
    EXPECT_NE(ServerLog().find("filter=UPPER(ALLTRIM(ACCOUNTNUM))==\"1001\""), std::string::npos);
    EXPECT_NE(ServerLog().find("filter=UPPER(ALLTRIM(CLUB))==\"VIP\""), std::string::npos);
}

// SelectAccount with the same text fires nothing; a member's DEBTOR selects that debtor;
// a member gone from the server is told; a refused card change shows the server's word.
TEST_F(FrequentShopper, SelectingMembersAndChangingCards) {
    MakeStores(false);
    Member("2002", "VIP", "0", "0", "ACME");
    ASSERT_TRUE(Start()) << terminal->Failure;
    int changes = 0;
    Shopper->OnChange = [&] { ++changes; };
    Shopper->SelectAccount("1001");
    Shopper->SelectAccount("1001");
    EXPECT_EQ(changes, 1);
    Shopper->SelectAccount("2002");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Debtors->ShortName, "ACME");
    // card 2002 becomes 3003, with its history; 1001 cannot take a number in use
    MemberSale("2002", "900");
    Shopper->ProcessSale(C("9"));
    ASSERT_NE(History(fsDir, "2002"), "");
    const std::string rows = History(fsDir, "2002");
    EXPECT_TRUE(Shopper->ChangeCardNumber("2002", "3003"));
    EXPECT_EQ(History(fsDir, "2002"), "");
    EXPECT_EQ(History(fsDir, "3003"), rows);
    messages.clear();
    EXPECT_FALSE(Shopper->ChangeCardNumber("1001", "3003"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "POS: Shopper Server error: Card 3003 is already in use");
    messages.clear();
    Shopper->Reload();   // 2002 is no more
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Sorry: A frequent shopper that was previously used, has been removed from the server.");
    EXPECT_EQ(Shopper->SelectedAccount, "");
}

// ---- a whole sale with a member, and a process killed right after its posting

TEST_F(FrequentShopper, AMemberSaleLeavesTheSameStateOnBothSides) {
    MakeStores(false);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "95");
    ASSERT_TRUE(Start()) << terminal->Failure;
    for (bool local : {true, false}) {
        Local(local);
        MemberSale("2001", local ? "700" : "701");
        Hub().SetTransNum("");
        Calc->FinaliseSale(1);
        EXPECT_TRUE(TShopperOutbox().Waiting().empty());
    }
    EXPECT_EQ(MemberRow(data, "2001"), "20.0 95.9 9.0 0 0\n");
    EXPECT_EQ(MemberRow(data, "2001"), MemberRow(fsDir, "2001"));
    EXPECT_EQ(History(data, "2001"), History(fsDir, "2001"));
}

// The killed process is this program again (FrequentShopper.Child).
TEST_F(FrequentShopper, Child) {
    const char* parent = std::getenv(kChildVar);
    if (!parent) GTEST_SKIP() << "run by the crash test";
    setenv("POS_TERMINAL_DIR", (std::string(parent) + "/terminal").c_str(), 1);
    setenv("POS_COMMON_DATA", std::getenv(kCommonVar), 1);
    alarm(120);
    data = std::string(parent) + "/store";
    fsDir = std::string(parent) + "/fs";
    ASSERT_TRUE(Start()) << terminal->Failure;
    MemberSale("2001", "800");
    Hub().SetTransNum("");
    PostingStageHook = [](const std::string& s) {
        if (s == "done") _exit(kKilled);
    };
    Calc->FinaliseSale(1);
    PostingStageHook = nullptr;
}

class FrequentShopperCrash : public FrequentShopper, public ::testing::WithParamInterface<bool> {};

TEST_P(FrequentShopperCrash, TheMembersWorkIsDoneOnceAfterTheRestart) {
    const bool local = GetParam();
    MakeStores(local);
    Club("VIP1", 10, 100, "10");
    Member("2001", "VIP1", "20", "95");
    const std::string terminalDir = dir.path() + "/terminal";
    std::filesystem::create_directories(terminalDir);
    {
        TLIni settings;
        settings.SetFileName(JoinPath(terminalDir, "TovrinL.INI"));
        settings.WriteString("Store", "TermID", "001");
        settings.WriteString("Store", "Number", "100");
    }
    fs = std::make_unique<postest::TFsServerProcess>(fsDir);
    StartPeer();
    // The child is this program again, in a test of its own.
    std::vector<std::string> env = {
        std::string(kChildVar) + "=" + dir.path(),
        std::string(kFsPortVar) + "=" + std::to_string(fs->Port()),
        std::string(kPeerPortVar) + "=" + std::to_string(peer->Port()),
        std::string(kCommonVar) + "=" + std::getenv("POS_COMMON_DATA"),
    };
    if (local) env.push_back("POS_TEST_SHOPPER_LOCAL=1");
    const pid_t pid = postest::SpawnProgram({"/proc/self/exe", "--gtest_filter=FrequentShopper.Child"}, env);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kKilled) << "the stage was never reached";
    const std::string side = local ? data : fsDir;
    EXPECT_EQ(MemberRow(side, "2001"), "20.0 95.0 None 0 0\n");

    const std::string ownTerminal = TerminalDir();
    setenv("POS_TERMINAL_DIR", terminalDir.c_str(), 1);
    struct TBack {
        std::string Dir;
        ~TBack() { setenv("POS_TERMINAL_DIR", Dir.c_str(), 1); }
    } back{ownTerminal};
    ASSERT_TRUE(Start()) << terminal->Failure;
    Calc->ResumePostings();
    Calc->ResumePostings();
    EXPECT_EQ(MemberRow(side, "2001"), "20.0 95.9 9.0 0 0\n");
    EXPECT_EQ(History(side, "2001"), "1 1 Flat White 9.0 2.0\nBALANCE 99 Shopper Balance $20.00 20.0 0.0\n");
    EXPECT_TRUE(TShopperOutbox().Waiting().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, FrequentShopperCrash, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Locally" : "Remotely"); });

} // namespace
