// A quantity change of a count-down item: the store server's count-down first, then the
// stock and the line, against the peer (whole or nothing) and a scripted server that
// grants part of what was asked.
#include "ScriptedServer.h"
#include "SellStore.h"
#include "TestMenu.h"
#include "bpl/sale/ZelLineChange.h"
#include "bpl/sale/ZelSellItem.h"
#include "TestValues.h"

using namespace selltest;

namespace {

struct QtyPeer : TSellStore {
    TTestMenu menu;
    std::vector<Currency> stock;   // what the size/colour stock was moved by
    std::function<void(TSellItem&, Currency)> Stock() {
        return [this](TSellItem&, Currency q) { stock.push_back(q); };
    }
    void SetUp() override {
        TSellStore::SetUp();
        Menu = &menu;
        Item("97", "Tart", "3.00", {{"COUNTDOWN", "T"}});
        menu.CountDownCodes = {"97"};
        Open();
    }
    void TearDown() override {
        main.reset();
        Menu = nullptr;
        TSellStore::TearDown();
    }
};

TEST_F(QtyPeer, TheServerTakesTheWholeDifferenceOrNothingMoves) {
    StartPeer();
    ASSERT_TRUE(Peer({"PEER", "SET", "COUNTDOWN", "100", "97", "=", "3.000", "Tarts", "0"}));
    ASSERT_TRUE(Sell("97"));
    TSellItem& line = Last();
    EXPECT_EQ(ChangeLineQuantity(line, 1, Currency(3), true, Stock()), TQtyChange::Changed);
    EXPECT_EQ(line.QTY, Currency(3));
    EXPECT_EQ(stock, (std::vector<Currency>{Currency(2)}));
    // None left: refused, nothing given back, line and stock as they were.
    const std::string before = Requests();
    EXPECT_EQ(ChangeLineQuantity(line, 1, Currency(4), true, Stock()), TQtyChange::CountDownShort);
    EXPECT_EQ(line.QTY, Currency(3));
    EXPECT_EQ(stock.size(), 1u);
    const std::string after = Requests().substr(before.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << after;
    // Down again gives the two back.
    EXPECT_EQ(ChangeLineQuantity(line, 1, Currency(1), true, Stock()), TQtyChange::Changed);
    EXPECT_EQ(stock.back(), Currency(-2));
    EXPECT_EQ(ChangeLineQuantity(line, 1, Currency(1), true, Stock()), TQtyChange::Unchanged);
}

TEST_F(QtyPeer, APartialGrantIsGivenBackAndTheLineKept) {
    TScriptedServer server;
    link.ServerAddress = "127.0.0.1";
    link.SetClientPort(server.Port());
    link.ConnectWindowMs = 2000;
    ASSERT_TRUE(link.Connect());
    server.SetReply("QTY" + S + "1.000\r\nSTAT" + S + "OK" + S + "\r\n");
    TSellItem& line = Sale().Items(1);
    line.CODE = "97";
    line.DESC = "Tart";
    line.QTY = Currency(1);
    line.QtyPerSale = Currency(1);
    EXPECT_EQ(ChangeLineQuantity(line, 1, Currency(3), true, Stock()), TQtyChange::CountDownShort);
    EXPECT_EQ(line.QTY, Currency(1));
    EXPECT_TRUE(stock.empty());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("REDUCEBY" + S + "97" + S + "2.000"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("REDUCEBY" + S + "97" + S + "-1.000"), std::string::npos) << requests[1];
    link.Disconnect();
}

}  // namespace
