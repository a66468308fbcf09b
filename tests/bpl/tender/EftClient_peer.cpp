// The PC-EFTPOS client path over the simulated client: requests, the tip table read back
// by python3-dbf, receipts as print jobs at the store-server peer, bank commands, tips
// and the recovery of a transaction whose event never came.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bpl/print/PrintStore.h"
#include "bpl/tender/EftPtyTerminal.h"
#include "bpl/tender/ZelEftSeam.h"
#include "common/MainThread.h"

namespace {

Currency M(const char* s) { return Currency::Parse(s); }

// TClock runs a minute ahead every 10 ms while it lives: the client's five-minute wait
// passes in a blink.
struct TFastClock {
    std::atomic<bool> stop{false};
    std::thread t;
    TFastClock() {
        t = std::thread([this] {
            while (!stop) {
                TClock::Advance(60);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~TFastClock() {
        stop = true;
        t.join();
    }
};

struct EftClient : printtest::TPrintStore {
    std::shared_ptr<TEftSimulator> sim = std::make_shared<TEftSimulator>();
    std::unique_ptr<TEftPosPlain> form;

    void SetUp() override {
        TPrintStore::SetUp();
        SetEftTerminal(sim);
        LIni->WriteIntSetting(58, 1);
        Ini->WriteBoolSetting(19, false);
        form = std::make_unique<TEftPosPlain>();
    }
    void TearDown() override {
        form.reset();
        SetEftTerminal(nullptr);
        TPrintStore::TearDown();
    }
    std::vector<std::string> CallNames() const {
        std::vector<std::string> out;
        for (const auto& c : sim->Calls()) out.push_back(c.first);
        return out;
    }
    // Runs the main thread's queued work (the client's events) for a moment.
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            MainThread::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The tip table's rows as python3-dbf reads them.
    std::string TipRows() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import dbf,sys\n"
                                      "t=dbf.Table(sys.argv[1]); t.open()\n"
                                      "for r in t:\n"
                                      "    print('|'.join([r.txnref.strip(), r.rrn.strip(), r.authcode.strip(),\n"
                                      "        repr(r.track2.strip()), repr(r.dateexpiry.strip()), r.pan.strip(),\n"
                                      "        r.accnttype.strip(), str(r.amtpurchs), str(r.tipped)]))\n",
                                      JoinPath(data, "INGENICO.DBF")});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

} // namespace

TEST_F(EftClient, AnApprovedPurchaseKeepsOneRowWithoutCardData) {
    EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));
    const std::string ref = hub->EftTxnRef;
    EXPECT_EQ(ref.size(), 15u);
    EXPECT_EQ(ref.substr(3), "261214103000");   // the terminal and the time
    EXPECT_EQ(TipRows(), ref + "|000000001001|123456|''|''|************1111|CREDIT|12.5|False\n");
    EXPECT_EQ(form->ResponseLines(), (std::vector<std::string>{"Response code: \"00\"", "Response text: \"APPROVED\"",
                                                                "SUCCESS"}));
    // The request's entry in the debug folder's log, and every log line: no card data.
    const std::string entry = postest::ReadFile(JoinPath(hub->DebugPath(), "Eftpos.log"));
    EXPECT_NE(entry.find("TxnRef = '" + ref + "'"), std::string::npos) << entry;
    std::string logs = entry;
    for (const auto& b : bugs) logs += b + "\n";
    EXPECT_EQ(logs.find("4111111111111111"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("=2512"), std::string::npos) << logs;
    EXPECT_NE(logs.find("EftTxn True " + ref + " 00 APPROVED"), std::string::npos) << logs;
}

TEST_F(EftClient, RequestsAndRefusalsBeforeTheClient) {
    struct TCase {
        bool refund;
        const char *amount, *cashOut;
        bool allowCashOut;
        const char* txnType;   // "" when nothing is sent
        const char* said;
    };
    const TCase cases[] = {
        {false, "0", "0", true, "", "Sorry: Zero EFTPOS transaction: aborted"},
        {false, "10", "20", false, "", "Sorry: Cashout is not allowed in current configuration"},
        {false, "0", "20", true, "C", ""},
        {false, "10", "20", true, "P", ""},
        {true, "7.50", "0", false, "R", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " " + c.cashOut);
        messages.clear();
        LIni->WriteBoolSetting(67, c.allowCashOut);
        const size_t before = sim->Calls().size();
        const bool approved = c.refund ? form->Refund(M(c.amount)) : form->Purchase(M(c.amount), M(c.cashOut), {});
        EXPECT_EQ(approved, *c.txnType != 0);
        if (*c.said) EXPECT_EQ(messages, std::vector<std::string>{c.said});
        else EXPECT_TRUE(messages.empty()) << messages.front();
        if (!*c.txnType) {
            EXPECT_EQ(sim->Calls().size(), before);
            continue;
        }
        const TEftProperties p = sim->Calls().back().second;
        EXPECT_EQ(p.TxnType, c.txnType);
        EXPECT_EQ(p.AmtPurchase, M(c.amount));
        EXPECT_EQ(p.AmtCash, M(c.cashOut));
        EXPECT_FALSE(p.ReceiptAutoPrint);
    }
}

TEST_F(EftClient, ADeclineIsPrintedAtOnceAndDropsTheHeldCopy) {
    StartPrintPeer();
    sim->Queue(TEftSimulator::TAnswer::Decline);
    sim->ReceiptText = "CARD DECLINED 51";
    printer->PendingFooter = "HELD CUSTOMER COPY";
    EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));
    EXPECT_EQ(form->Result(), 3);
    EXPECT_TRUE(printer->PendingFooter.empty());
    const std::string job = Job("NRECEIPT.1");
    EXPECT_NE(job.find("CARD DECLINED 51"), std::string::npos) << job;
    EXPECT_EQ(form->ResponseLines().back(), "FAILED");
}

TEST_F(EftClient, ReceiptEventsPrintByTheTypeBeforeThem) {
    StartPrintPeer();
    LIni->WriteBoolSetting(68, true);
    LIni->WriteBoolSetting(86, true);
    sim->ReceiptText = "CUSTOMER COPY";
    // A first "R" prints nothing; a customer copy before "R" becomes the sale's footer.
    sim->ReceiptEvents = {"R", "C", "R"};
    EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));
    Settle();
    EXPECT_EQ(printer->PendingFooter, "CUSTOMER COPY\r\n\xA6" "C ** Merchant Copy ** \r\nCUSTOMER COPY");
    EXPECT_TRUE(Sent("PRINT" + S + "PRINT").empty());
    // A merchant copy is printed at once, and the next footer holds no second copy.
    printer->PendingFooter.clear();
    sim->ReceiptEvents = {"M", "R", "C", "R"};
    EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));
    Settle();
    EXPECT_EQ(printer->PendingFooter, "CUSTOMER COPY");
    EXPECT_EQ(Sent("PRINT" + S + "PRINT").size(), 1u);
}

TEST_F(EftClient, BankCommandsStartUpCheckAndReprint) {
    StartPrintPeer();
    form->BankCommand(0);
    EXPECT_GT(form->LastSettlement.Value, 0);
    form->BankCommand(1);
    form->BankCommand(2);
    Settle();
    // The logon's receipt is printed at once.
    EXPECT_NE(Job("NRECEIPT.1").find("LOGON OK"), std::string::npos);
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"Settlement", "Logon", "ControlPanel"}));

    // The start-up check: after an approved transaction the clerk may reprint its receipt.
    sim->ReceiptText = "APPROVED COPY";
    EXPECT_TRUE(form->Purchase(M("3"), {}, {}));
    yesNo = {true};
    messages.clear();
    form->CheckLastTransaction();
    Settle();
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Eftpos: Last EFTPOS transaction was successful. Do you want to reprint receipt?"});
    EXPECT_TRUE(form->Reprint());
    Settle();
    const auto names = CallNames();
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"GetLastTransaction", "GetLastReceipt", "ReprintReceipt"}));
    EXPECT_EQ(Sent("PRINT" + S + "PRINT").size(), 3u);

    // Without a client: refusals only.
    SetEftTerminal(nullptr);
    messages.clear();
    TEftPosPlain none;
    none.BankCommand(0);
    EXPECT_FALSE(none.Purchase(M("3"), {}, {}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Ingenico Eftpos error: Failed to create Eftpos ActiveX control. "
                                                  "Probably PC client was not properly installed",
                                                  "Sorry: Eftpos not accessible"}));
}

TEST_F(EftClient, ATipGoesBackWithTheReferenceOnly) {
    EXPECT_TRUE(form->Purchase(M("20"), {}, {}));
    const std::string sale = hub->EftTxnRef;
    numbers = {Currency()};
    EXPECT_FALSE(form->AdjustTip(sale));
    EXPECT_EQ(messages, (std::vector<std::string>{"keyboard: Tip Amount", "Sorry: Tip must be a positive value"}));
    // a third decimal is refused before the client is asked, never rounded into the charge
    const size_t calls = sim->Calls().size();
    messages.clear();
    numbers = {M("1.234")};
    EXPECT_FALSE(form->AdjustTip(sale));
    EXPECT_EQ(messages, (std::vector<std::string>{"keyboard: Tip Amount", "Sorry: Tip Amount takes at most 2 decimals"}));
    EXPECT_EQ(sim->Calls().size(), calls);
    TClock::Advance(5);
    numbers = {M("5")};
    EXPECT_TRUE(form->AdjustTip(sale));
    const TEftProperties p = sim->Calls().back().second;
    EXPECT_EQ(p.TxnType, "T");
    EXPECT_EQ(p.AmtPurchase, M("5"));
    EXPECT_NE(p.TxnRef, sale);
    EXPECT_EQ(p.Rrn, "000000001001");
    EXPECT_EQ(p.AuthCode, "123456");
    EXPECT_TRUE(p.Pan.empty() && p.Track2.empty() && p.DateExpiry.empty() && p.AccountType.empty());
    const std::string rows = TipRows();
    EXPECT_NE(rows.find(sale + "|"), std::string::npos);
    EXPECT_NE(rows.find("|True\n"), std::string::npos) << rows;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1);
}

// Never a double charge: a transaction whose event never came is asked for again.
TEST_F(EftClient, ASilentClientIsAskedForItsLastTransaction) {
    std::string ref;
    {
        TFastClock fast;
        sim->Queue(TEftSimulator::TAnswer::Silent);
        sim->SilentApproves = true;
        EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));   // our reference approved: 1, row kept
        ref = hub->EftTxnRef;
        sim->Queue(TEftSimulator::TAnswer::Lost);
        EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));  // the client's last is that one: 3
        EXPECT_EQ(form->Result(), 3);
        EXPECT_FALSE(form->Pending().Active);
        sim->Queue(TEftSimulator::TAnswer::Silent);
        sim->SilentApproves = false;
        EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));  // not approved: 3
        EXPECT_EQ(form->Result(), 3);
        EXPECT_FALSE(form->Pending().Active);
        // No answer at all: 2, and the next purchase asks first.
        sim->Queue(TEftSimulator::TAnswer::Silent);
        sim->AnswerLastTransaction = false;
        EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));
        EXPECT_EQ(form->Result(), 2);
        EXPECT_TRUE(form->Pending().Active);
        sim->AnswerLastTransaction = true;
        sim->SilentApproves = true;   // the client now reports it approved
    }
    const size_t before = sim->Requests().size();
    messages.clear();
    EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));
    EXPECT_EQ(sim->Requests().size(), before);   // answered without a second charge
    EXPECT_EQ(CallNames().back(), "GetLastTransaction");
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::string rows = TipRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
    EXPECT_EQ(rows.find(ref + "|"), 0u) << rows;
}

// A serial terminal's finished reply on the receipt printer, with EftposPrint on.
TEST_F(EftClient, ASerialReplyIsPrintedWithEftposPrint) {
    StartPrintPeer();
    efttest::TPtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Script = [](const std::string&) { return std::vector<std::string>{"\x02" "APPROVED\r\nAUTH 123\x03"}; };
    LIni->WriteIntSetting(58, 0);
    LIni->WriteString("Store", "EFTPOS Port", pty.Name());
    Ini->WriteBoolSetting(36, true);
    TEftPosPlain serial;
    EXPECT_TRUE(serial.Purchase(M("4"), {}, {}));
    const std::string job = Job("NRECEIPT.1");
    EXPECT_NE(job.find("<stx>APPROVED\r\nAUTH 123<etx>\r\n"), std::string::npos) << job;
}
