// Kitchen dockets through the program's own wiring: the terminal on an mkstore store
// (food made at kitchen slot 1), the store-server peer holding the print queue, the sale
// controller sending the unsent part of the sale at each total, and the program's spooler
// printing the dockets on the network kitchen printer NKITCHEN.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "bpl/print/ReceiptStore.h"
#include "bpl/print/SpoolerStore.h"
#include "bpl/sale/SaleTestSupport.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "TestValues.h"

namespace {

// Drives one terminal from sale to kitchen printer. Start builds the store, starts the terminal
// and wires a TPosMain, so it has to run before Sell, because main is null until then. Sell adds
// lines to the sale, SendKitchenOrders turns the unsent ones into a job, and the tests judge the
// result either from the peer's log and its job files or from the bytes a local TCP sink received.
struct KitchenDocket : TTerminalFixture {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    int vip = 0;
    std::vector<TStatMsg> statuses;

    // The terminal on a fresh store; with a sink, NKITCHEN prints there.
    void Start(int SinkPort = 0) {
        MakeStore();
        // The port row is rewritten before StartOnStore, so the terminal and its spooler start up
        // with the sink's address already in the store.
        if (SinkPort) {
            TDbfTable t;
            t.SetDatabaseName(data);
            t.SetTableName("PRNTPORT.DBF");
            t.Open();
            ASSERT_TRUE(t.Locate({"FILENAME"}, {"NKITCHEN"}));
            t.Edit();
            t.FieldByName("PORTPAR1").SetAsString("127.0.0.1:" + std::to_string(SinkPort));
            t.Post();
            t.Close();
        }
        ASSERT_TRUE(StartOnStore()) << terminal->Failure;
        // Dockets are compared with stored files byte for byte, so any time printed on them must
        // be the same on every run.
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        main = std::make_unique<TPosMain>();
        WireSaleController(*main);
        main->SellGrid = &grid;
        main->CM_VIP = &vip;
        main->OnSetStatusMsgEvent = [this](TStatMsg m) { statuses.push_back(m); };
        main->OnJournal = [](const std::string&) {};
        // A search means SellCode did not find the code as an item, which would make the rest of
        // the test pointless, so it is reported as a failure.
        main->OnSearchPLU = [](const std::string& c) { ADD_FAILURE() << "searched " << c; };
        main->OnShowItemInfo = [](const std::string&) {};
        main->OnGetWeight = [] { return Currency(); };
        main->OnCountDown = [] {};
        AnswerScreenEvents(*main);
        main->ResetForNewSale();
        Clerk->SignOn("2");
        LIni->WriteIndexedString("Print", "Port", 11, "NKITCHEN");
        LIni->WriteIndexedString("Print", "Output", 11, "Printer");
    }
    void TearDown() override {
        // LIni can be null when Start failed early. main is released before the base teardown
        // because WireSaleController tied it to the running terminal.
        if (LIni) LIni->WriteIndexedString("Print", "Output", 11, "None");
        main.reset();
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }
    void Sell(const std::string& code) {
        // The outcome arrives through OnSetStatusMsgEvent, so the newest entry in statuses belongs
        // to the code just sold.
        main->SellCode(code);
        ASSERT_FALSE(statuses.empty());
        ASSERT_EQ(statuses.back(), TStatMsg::msOK) << code;
    }
    // The jobs handed to the queue, in order.
    std::vector<std::string> Jobs() {
        std::vector<std::string> out;
        const std::string log = postest::ReadFile(peer->LogFile()), mark = "PRINT" + S + "PRINT" + S;
        for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            // The job's file name is the rest of the log line after the mark. With the 12-byte
            // mark at 100 and the line end at 125, it takes 125 - 100 - 12 = 13 characters from
            // 112.
            const std::string name = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
            out.push_back(postest::ReadFile(JoinPath(JoinPath(data, "Print"), name)));
        }
        return out;
    }
};

TEST_F(KitchenDocket, EachTotalSendsOnlyWhatTheKitchenHasNotHad) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("9");    // Toast
    Sell("10");   // Muffin
    Sell("1");    // Flat White: no kitchen slot
    main->SendKitchenOrders(false);
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], postest::ReadFile(postest::TestDataDir() + "/receipts/kitchen-toast-muffin.txt"));

    main->SendKitchenOrders(false);
    // A second total with nothing new must leave the queue as it was.
    EXPECT_EQ(Jobs().size(), 1u);
    // The first and last match coincide when the request is logged no more than once, so the empty
    // total did not ask for the printer again.
    EXPECT_EQ(postest::ReadFile(peer->LogFile()).find("PRINT" + S + "REQUEST" + S + "NKITCHEN", 0),
              postest::ReadFile(peer->LogFile()).rfind("PRINT" + S + "REQUEST" + S + "NKITCHEN"));

    Sell("9");
    main->SendKitchenOrders(false);
    jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    const std::string rule(38, '-');
    // The item must follow the rule directly and the closing code must follow the item, so nothing
    // else fits between them. The quantity is 1 although the sale now holds two Toasts.
    EXPECT_NE(jobs[1].find(S + "P" + rule + "\r\n" + S + "T11 Toast" + S + "T0\r\n" + S + "C\r\n"), std::string::npos)
        << jobs[1];
    EXPECT_FALSE(Said("could not be sent"));
}

TEST_F(KitchenDocket, TheKitchenPrinterPrintsTheDocketInItsOwnCodes) {
    printtest::TTcpSink sink;
    ASSERT_NO_FATAL_FAILURE(Start(sink.Port));
    const std::string cut("\x1D\x56\x01", 3);
    // Counts the cut commands received so far, one for each finished docket. It rereads the sink
    // on every call because the spooler prints while the test waits.
    auto cuts = [&] {
        size_t n = 0;
        const std::string all = sink.All();
        for (auto at = all.find(cut); at != std::string::npos; at = all.find(cut, at + 1)) ++n;
        return n;
    };
    Sell("9");    // Toast
    Sell("10");   // Muffin
    main->SendKitchenOrders(false);
    ASSERT_TRUE(uitest::WaitFor([&] { return cuts() == 1; }, 10000)) << sink.All();
    // the bytes after the cut may still be on their way
    uitest::WaitFor([&] { return static_cast<bool>(printtest::MatchesGolden("kitchen-toast-muffin-escpos", sink.All())); }, 3000);
    // The wait above only allows time and its result is dropped; this check decides, and shows the
    // difference if there is one.
    EXPECT_TRUE(printtest::MatchesGolden("kitchen-toast-muffin-escpos", sink.All()));

    main->SendKitchenOrders(false);   // nothing new
    Sell("9");
    main->SendKitchenOrders(false);
    ASSERT_TRUE(uitest::WaitFor([&] { return cuts() == 2; }, 10000)) << sink.All();
    const std::string all = sink.All();
    // Everything after the first cut belongs to the later docket, apart from any bytes trailing
    // the first one. Muffin must not turn up there, since it was already sent.
    const std::string second = all.substr(all.find(cut) + cut.size());
    EXPECT_NE(second.find(std::string("\x1B\x21\x10") + "1 Toast"), std::string::npos) << second;
    EXPECT_EQ(second.find("Muffin"), std::string::npos);
    EXPECT_FALSE(Said("could not be sent"));
}

} // namespace
