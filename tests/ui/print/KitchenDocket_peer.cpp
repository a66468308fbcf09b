// Kitchen dockets through the program's own wiring: the terminal on an mkstore store
// (food made at kitchen slot 1), the store-server peer holding the print queue, and the
// sale controller sending the unsent part of the sale at each total.
#include <gtest/gtest.h>

#include <memory>

#include "bpl/sale/SaleTestSupport.h"
#include "bpl/sale/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/shell/ZelIni.h"
#include "common/Clock.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/TerminalFixture.h"

namespace {

const std::string S = "\xA6";

struct KitchenDocket : TTerminalFixture {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    int vip = 0;
    std::vector<TStatMsg> statuses;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        main = std::make_unique<TPosMain>();
        WireSaleController(*main);
        main->SellGrid = &grid;
        main->CM_VIP = &vip;
        main->OnSetStatusMsgEvent = [this](TStatMsg m) { statuses.push_back(m); };
        main->OnJournal = [](const std::string&) {};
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
        if (LIni) LIni->WriteIndexedString("Print", "Output", 11, "None");
        main.reset();
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }
    void Sell(const std::string& code) {
        main->SellCode(code);
        ASSERT_FALSE(statuses.empty());
        ASSERT_EQ(statuses.back(), TStatMsg::msOK) << code;
    }
    // The jobs handed to the queue, in order.
    std::vector<std::string> Jobs() {
        std::vector<std::string> out;
        const std::string log = postest::ReadFile(peer->LogFile()), mark = "PRINT" + S + "PRINT" + S;
        for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            const std::string name = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
            out.push_back(postest::ReadFile(JoinPath(JoinPath(data, "Print"), name)));
        }
        return out;
    }
};

TEST_F(KitchenDocket, EachTotalSendsOnlyWhatTheKitchenHasNotHad) {
    Sell("9");    // Toast
    Sell("10");   // Muffin
    Sell("1");    // Flat White: no kitchen slot
    main->SendKitchenOrders(false);
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], postest::ReadFile(std::string(POS_TEST_DATA_DIR) + "/receipts/kitchen-toast-muffin.txt"));

    main->SendKitchenOrders(false);
    EXPECT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(postest::ReadFile(peer->LogFile()).find("PRINT" + S + "REQUEST" + S + "NKITCHEN", 0),
              postest::ReadFile(peer->LogFile()).rfind("PRINT" + S + "REQUEST" + S + "NKITCHEN"));

    Sell("9");
    main->SendKitchenOrders(false);
    jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    const std::string rule(38, '-');
    EXPECT_NE(jobs[1].find(S + "P" + rule + "\r\n" + S + "T11 Toast" + S + "T0\r\n" + S + "C\r\n"), std::string::npos)
        << jobs[1];
    EXPECT_FALSE(Said("could not be sent"));
}

} // namespace
