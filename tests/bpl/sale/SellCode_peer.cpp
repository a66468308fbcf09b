// Selling items whose rules ask the servers: count-down items through the store-server
// peer, voucher numbers through the shopper link to fsserver, the frequent-shopper server
// (storepeer plays a shopper server only where fsserver cannot: a refusing server, and one
// that keeps no message ids).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "SellStore.h"
#include "TestMenu.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "TestValues.h"

using namespace selltest;

namespace {

struct SellPeer : TSellStore {
    TTestMenu menu;
    void SetUp() override {
        TSellStore::SetUp();
        Menu = &menu;
        Item("98", "Pie", "4.50", {{"COUNTDOWN", "T"}, {"ASKAMT", "T"}});
        Item("99", "Pie slice", "1.50", {{"LINK_PLU", "98"}, {"QTYPERSALE", "0.25"}});
        Item("80", "Voucher", "20.00", {{"PSTATUS", "N"}});
        menu.CountDownCodes = {"98"};
        Ini->SetShopLocal(false);
        Ini->WriteIntSetting(134, 1);   // AskVouchers: ask
        Open();
        StartPeer();
    }
    void TearDown() override {
        main.reset();
        Menu = nullptr;
        TSellStore::TearDown();
    }
    // A request on the shopper link (seeding the shopper server's state).
    bool Shop(std::initializer_list<std::string_view> fields, TRxTx* reply = nullptr) {
        TRxTx r;
        r.AddTxFields(fields);
        const bool ok = shopLink.SendQuery(r, 3);
        if (reply) *reply = r;
        return ok;
    }
    std::string PiesLeft() {
        TRxTx r;
        Peer({"STORE", "100", "COUNTDOWN", "SUMMARY"}, &r);
        for (const auto& l : r.Rx) {
            auto f = ZelProtocol::SplitFields(l);
            if (f.size() >= 3 && f[0] == "98") return f[2];
        }
        return "?";
    }
};

TEST_F(SellPeer, CountDownGrantsRefusesAndNeverSellsUnseen) {
    ASSERT_TRUE(Peer({"PEER", "SET", "COUNTDOWN", "100", "98", "=", "2.000", "Pies", "0"}));
    numbers = {Currency(1)};   // the quantity prompt of the pie
    EXPECT_TRUE(Sell("98"));
    EXPECT_EQ(countDowns, 2);   // the sale of the line, then its asked quantity
    EXPECT_EQ(PiesLeft(), "1.000");
    // A linked slice counts a quarter of a pie.
    EXPECT_TRUE(Sell("99", "2"));
    EXPECT_EQ(PiesLeft(), "0.500");
    // No pie left for a whole one: refused, no line, nothing taken.
    numbers = {Currency(1)};
    EXPECT_FALSE(Sell("98"));
    EXPECT_EQ(statuses.back(), TStatMsg::msCountDown);
    EXPECT_EQ(Sale().ItemCount(), 2);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(PiesLeft(), "0.500");
    // A request that gets no answer grants nothing, and the operator is told.
    ASSERT_TRUE(Peer({"PEER", "DROP", "1", "STORE", "100", "COUNTDOWN", "REDUCEBY"}));
    EXPECT_FALSE(Sell("99"));
    EXPECT_EQ(statuses.back(), TStatMsg::msCountDown);
    EXPECT_TRUE(Said("Count-down: The count-down of this item could not be checked with the server"));
    EXPECT_EQ(Sale().ItemCount(), 2);
}

TEST_F(SellPeer, AskedQuantityBeyondTheCountDownBecomesOne) {
    ASSERT_TRUE(Peer({"PEER", "SET", "COUNTDOWN", "100", "98", "=", "3.000", "Pies", "0"}));
    numbers = {Currency(5)};
    EXPECT_TRUE(Sell("98"));
    EXPECT_EQ(Last().QTY, Currency(1));
    EXPECT_TRUE(Said("Sorry: Could not countdown the amount specified"));
    EXPECT_EQ(PiesLeft(), "2.000");
    numbers = {Currency(2)};
    EXPECT_TRUE(Sell("98"));
    EXPECT_EQ(Last().QTY, Currency(2));
    EXPECT_EQ(PiesLeft(), "0.000");
}

// The shopper link on fsserver, on a folder mkstore wrote; the store server stays the peer.
struct SellShopper : SellPeer {
    std::unique_ptr<postest::TFsServerProcess> fs;
    std::string fsDir;
    void SetUp() override {
        SellPeer::SetUp();
        fsDir = dir.path() + "/fs";
        mkstore::MakeFsServerFolder(fsDir);
        StartShopper({});
    }
    void TearDown() override {
        shopLink.Disconnect();
        fs.reset();
        SellPeer::TearDown();
    }
    // fsserver (again) on the folder, with more of its command line.
    void StartShopper(std::vector<std::string> extra) {
        shopLink.Disconnect();
        fs.reset();
        fs = std::make_unique<postest::TFsServerProcess>(fsDir, std::move(extra));
        shopLink.SetClientPort(fs->Port());
        ASSERT_TRUE(shopLink.Connect());
    }
    std::string ShopRequests() { return postest::ReadFile(fs->LogFile()); }
};

TEST_F(SellShopper, VoucherNumbersKnownTakenAndUnanswered) {
    ASSERT_TRUE(Shop({"VOUCHER", "ADD", "V9", "10"}));   // a voucher the shopper server knows
    // V9 is taken: asked to try again; V1 is free.
    texts = {"V9", "V1"};
    yesNo = {true};
    EXPECT_TRUE(Sell("80"));
    EXPECT_EQ(Last().VOUCHNUM, "V1");
    EXPECT_TRUE(Said("POS: This number is already being used. Try again?"));
    // The same number on an earlier line of the sale is refused without asking the server.
    const std::string before = ShopRequests();
    texts = {"V1"};
    yesNo = {false};   // no retry: the line keeps no number
    EXPECT_TRUE(Sell("80"));
    EXPECT_EQ(Last().VOUCHNUM, "");
    EXPECT_EQ(ShopRequests().substr(before.size()).find("VOUCHER"), std::string::npos);
    // Shopper server down: the operator decides; No asks for the number again.
    shopLink.Disconnect();
    fs->Kill();
    messages.clear();
    texts = {"V2", "V3"};
    yesNo = {false, true};
    EXPECT_TRUE(Sell("80"));
    EXPECT_EQ(Last().VOUCHNUM, "V3");
    EXPECT_TRUE(Said("could not be checked"));
}

// The prompt opens again at what was typed, for the clerk to mend it.
TEST_F(SellShopper, AVoucherNumberWithAFieldSeparatorIsRefusedWhereItIsTyped) {
    texts = {"V" + S + "1", "V4"};
    std::vector<std::string> starts;
    const auto prompt = hub->OnKeyBoardText;
    hub->OnKeyBoardText = [&](const std::string& in, int len, const std::string& title, bool cancel) {
        starts.push_back(in);
        return prompt(in, len, title, cancel);
    };
    EXPECT_TRUE(Sell("80"));
    EXPECT_EQ(Last().VOUCHNUM, "V4");
    EXPECT_EQ(starts, (std::vector<std::string>{"", "V" + S + "1"}));
    EXPECT_TRUE(Said("Sorry: Voucher Number cannot hold the character '" + S + "'"));
    EXPECT_NE(ShopRequests().find("VOUCHER" + S + "ADD" + S + "V4"), std::string::npos);
    EXPECT_EQ(ShopRequests().find("V" + S + "1"), std::string::npos);
}

// A sold voucher's number is held to the columns that keep it: the store's suspended-sale
// table (a parked sale keeps it whole), VOUCHNUM C20 in a store made now and C16 in one an
// earlier mkstore made (its table kept as it was), and the sale header's VOUCH_NUM C16, where
// it is taken when the voucher is redeemed. The local suspended-sale table read by dbfread.
TEST_F(SellShopper, AVoucherNumberIsHeldToTheColumnsThatKeepIt) {
    const std::string twenty = "V2345678901234567890", sixteen = "V234567890123456";
    struct TCase {
        bool oldStore;
        std::vector<std::string> typed;
        std::string said, kept;
    } cases[] = {
        {false, {twenty, sixteen}, "Sorry: Voucher Number must be at most 16 characters", sixteen},
        {true, {twenty, sixteen}, "Sorry: Voucher Number must be at most 16 characters", sixteen},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.oldStore ? "old store" : "new store");
        const std::string susp = JoinPath(data, "SUSP_100.DBF");
        if (c.oldStore) std::filesystem::copy_file(JoinPath(postest::TestDataDir(), "old-store/SUSP_100.DBF"), susp,
                                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<int> widths;
        const auto prompt = hub->OnKeyBoardText;
        hub->OnKeyBoardText = [&](const std::string& in, int len, const std::string& title, bool cancel) {
            widths.push_back(len);
            return prompt(in, len, title, cancel);
        };
        messages.clear();
        texts = {c.typed.begin(), c.typed.end()};
        const bool sold = Sell("80");
        hub->OnKeyBoardText = prompt;
        ASSERT_TRUE(sold);
        EXPECT_EQ(Last().VOUCHNUM, c.kept);
        EXPECT_EQ(widths, std::vector<int>(c.typed.size(), 16));
        std::vector<std::string> refusals;
        for (const std::string& m : messages)
            if (m.rfind("Sorry: ", 0) == 0) refusals.push_back(m);
        EXPECT_EQ(refusals, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        SaveSaleToLocalSuspend(Sale(), susp);
        const auto r = postest::RunProgram(
            {"/usr/bin/python3", "-c",
             "import sys\nfrom dbfread import DBF\nprint([r['VOUCHNUM'] for r in DBF(sys.argv[1]) if r['VOUCHNUM'].strip()])",
             JoinPath(TerminalDir(), "SUSPEND.DBF")});
        EXPECT_EQ(r.out, "['" + c.kept + "']\n");
        main->ResetForNewSale();
    }
}

} // namespace

namespace {

// A shopper server that refuses the check is named as refusing, with its own status, and
// the clerk can leave the prompt: the voucher is then not sold and the asking stops.
TEST_F(SellPeer, ARefusedVoucherCheckCanBeLeft) {
    ASSERT_TRUE(Peer({"PEER", "SET", "VOUCHERS", "REFUSED", "=", "Voucher checks are closed"}));
    int asked = 0;
    hub->OnKeyBoardText = [&](const std::string&, int, const std::string& title, bool allowCancel) -> std::string {
        EXPECT_EQ(title, "Enter voucher number");
        EXPECT_TRUE(allowCancel);
        if (++asked == 1) return "V5";
        throw EAbort();   // the clerk cancels the prompt
    };
    yesNo = {false};      // not this number
    EXPECT_FALSE(Sell("80"));
    EXPECT_EQ(statuses.back(), TStatMsg::msUserCancelled);
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(asked, 2);
    ASSERT_FALSE(messages.empty());
    const std::string said = messages.back();
    EXPECT_EQ(said, "POS: The Frequent Shopper server refused voucher number V5: Voucher checks are closed\r\n"
                    "Use this number anyway?");
    EXPECT_EQ(said.find("did not answer"), std::string::npos) << said;
    const std::string log = Requests();
    size_t checks = 0;
    for (size_t at = log.find("VOUCHER" + S + "ADD" + S + "V5"); at != std::string::npos;
         at = log.find("VOUCHER" + S + "ADD" + S + "V5", at + 1))
        ++checks;
    EXPECT_EQ(checks, 1u);
}

} // namespace

namespace {

// A voucher redemption whose reply was lost after the shopper server applied it stays in
// the outbox; the next try finds it applied: the voucher is debited once.
TEST_F(SellShopper, ARedemptionWhoseReplyWasLostIsDebitedOnce) {
    ASSERT_TRUE(Shop({"VOUCHER", "ADD", "V50", "50"}));
    TShopperOutbox box;
    std::remove(box.Path().c_str());
    const std::string line = RequestLine({"VOUCHER", "ADD", "V50", "-5", "1001"}) + S + MessageId("1001.1.1.7", 12);
    box.Add({line});
    box.Add({line});   // queued again by a resume: kept once
    ASSERT_EQ(box.Waiting().size(), 1u);
    StartShopper({"--drop-reply", "1"});   // the next change is applied and its reply lost
    EXPECT_FALSE(box.Flush());
    EXPECT_EQ(box.Waiting(), std::vector<std::string>{line});
    ASSERT_TRUE(shopLink.Connected() || shopLink.Connect());
    EXPECT_TRUE(box.Flush());
    EXPECT_TRUE(box.Waiting().empty());
    TRxTx r;
    ASSERT_TRUE(Shop({"VOUCHER", "ADD", "V50", ""}, &r));
    EXPECT_EQ(r.GetValue("BALANCE"), "45.00");
    // the server's own voucher table, read by an independent reader
    const auto read = postest::RunProgram({"/usr/bin/python3", "-c",
                                           "import dbfread,sys\n"
                                           "for r in dbfread.DBF(sys.argv[1]):\n"
                                           "    if r['NUMBER'].strip()=='V50': print(r['BALANCE'])\n",
                                           fsDir + "/VOUCHER.DBF"});
    EXPECT_EQ(read.out, "45.0\n");
}

} // namespace

namespace {

// The frequent-shopper server as a storepeer process of its own that keeps no message ids:
// only the terminal's reading of the balance keeps a voucher from being debited twice.
struct VoucherOutbox : SellPeer {
    std::unique_ptr<postest::TStorePeerProcess> shop;
    void SetUp() override {
        SellPeer::SetUp();
        std::filesystem::create_directories(dir.path() + "/shop");
        shop = std::make_unique<postest::TStorePeerProcess>(dir.path() + "/shop");
        shopLink.Disconnect();
        shopLink.SetClientPort(shop->Port());
        ASSERT_TRUE(shopLink.Connect());
        ASSERT_TRUE(Shop({"PEER", "SET", "VOUCHERS", "NOIDS", "=", "1"}));
        std::remove(TShopperOutbox().Path().c_str());
    }
    std::string Balance(const std::string& voucher) {
        TRxTx r;
        EXPECT_TRUE(Shop({"VOUCHER", "ADD", voucher, ""}, &r));
        return r.GetValue("BALANCE");
    }
    // A redemption of 5.00 from a voucher holding 50.00, waiting in the outbox.
    std::string Redemption(const std::string& voucher) {
        EXPECT_TRUE(Shop({"VOUCHER", "ADD", voucher, "50"}));
        const std::string line = RequestLine({"VOUCHER", "ADD", voucher, "-5", "1001"}) + S + MessageId("1001.1.1.7", 12);
        TShopperOutbox().Add({line});
        return line;
    }
    size_t Debits(const std::string& voucher) {
        const std::string log = "\n" + postest::ReadFile(shop->LogFile());
        const std::string line = "\n" + RequestLine({"VOUCHER", "ADD", voucher, "-5"});
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
};

// A debit whose reply is lost stays waiting with the balance the voucher had; the next try
// reads the balance first: moved by the debit, it is not sent again; unmoved, it is.
TEST_F(VoucherOutbox, AnUnansweredDebitIsReadBackBeforeItIsSentAgain) {
    struct TCase {
        const char* voucher;
        const char* fault;   // DROP: carried out, reply lost; REFUSE: closed unread
        size_t sends;
    };
    for (const TCase c : {TCase{"V50", "DROP", 1}, TCase{"V51", "REFUSE", 2}}) {
        SCOPED_TRACE(c.voucher);
        const std::string line = Redemption(c.voucher);
        ASSERT_TRUE(Shop({"PEER", c.fault, "1", "VOUCHER", "ADD", c.voucher, "-5"}));
        TShopperOutbox box;
        EXPECT_FALSE(box.Flush());
        EXPECT_FALSE(box.Refused());   // no answer is no refusal
        EXPECT_EQ(TShopperOutbox().Waiting(), std::vector<std::string>{line});
        EXPECT_TRUE(TShopperOutbox().Flush());
        EXPECT_TRUE(TShopperOutbox().Waiting().empty());
        EXPECT_EQ(Balance(c.voucher), "45.00");
        EXPECT_EQ(Debits(c.voucher), c.sends);
        // the debit goes out as the four fields of the request, its ids stay in the outbox
        const std::string log = postest::ReadFile(shop->LogFile());
        EXPECT_EQ(log.find(RequestLine({"VOUCHER", "ADD", c.voucher, "-5"}) + S), std::string::npos) << log;
    }
}

// A terminal killed while its debit waits for an answer: the balance it read went to disk
// before the debit went out, so the next start reads the voucher back instead of debiting
// it again.
TEST_F(VoucherOutbox, ATerminalKilledWhileItsDebitIsUnansweredDoesNotDebitTwice) {
    const std::string line = Redemption("V70");
    ASSERT_TRUE(Shop({"PEER", "DELAY", "1500"}));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TShopperOutbox().Flush();
        ::_exit(0);
    }
    // killed once the debit has reached the server, before its reply
    bool reached = false;
    for (int i = 0; i < 200 && !reached; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reached = Debits("V70") == 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(Shop({"PEER", "DELAY", "0"}));
    EXPECT_EQ(TShopperOutbox().Waiting(), std::vector<std::string>{line});
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_EQ(Balance("V70"), "45.00");
    EXPECT_EQ(Debits("V70"), 1u);
}

// A redemption of 5.00 from a voucher another terminal left at 3.00 since this sale's check:
// the sale is closed, so the debit still goes out (the server has no floor: -2.00), and the
// posting log names the voucher for the manager.
TEST_F(VoucherOutbox, ARedemptionPastTheBalanceIsSentAndNamedInThePostingLog) {
    Redemption("V80");
    ASSERT_TRUE(Shop({"VOUCHER", "ADD", "V80", "-47"}));   // the other terminal's
    EXPECT_TRUE(TShopperOutbox().Flush());
    EXPECT_EQ(Balance("V80"), "-2.00");
    EXPECT_EQ(Debits("V80"), 1u);
    const std::string logged = postest::ReadFile(PostingJournal().ExceptionPath());
    EXPECT_NE(logged.find("Voucher V80 redeemed for 5.00 with only 3.00 left on it (used elsewhere since it was "
                          "checked): it stands at -2.00."),
              std::string::npos)
        << logged;
}

} // namespace
