// The unused-voucher list from the start menu against fsserver on loopback: a voucher
// sold for 50.00 and redeemed for 20.00 is listed with 30.00 on the receipt printer; in
// local shopper mode only the message, and the server hears nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/link/ZelChat.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/MiscFuncs.h"
#include "ui/sale/ShopperServerTerminal.h"
#include "ui/shell/UiDriver.h"

namespace {

using shoppertest::TShopperServerTerminal;

struct OwingVouchersServer : TShopperServerTerminal {
    void MakeStores() {
        MakeStore();
        mkstore::MakeFsServerFolder(fsDir, 1);   // voucher V100: 50.00 sold today
        TDBFIni store;
        store.SetFileName(JoinPath(data, "Tovrin.INI"));
        store.WriteString("Store", "ShopServer", "127.0.0.1");
        store.WriteBool("Store", "ShopLocal", false);
    }
    void Trigger(const char* Item) {
        QAction* action = nullptr;
        for (QAction* a : Welcome().ReportPopup->actions())
            if (a->objectName() == Item) action = a;
        ASSERT_NE(action, nullptr);
        action->trigger();
    }
    // The receipt jobs spooled into the store's Print folder, once there are Want of them.
    std::vector<std::string> Receipts(size_t Want) {
        namespace fs = std::filesystem;
        std::vector<std::string> out;
        uitest::WaitFor([&] {
            out.clear();
            for (const auto& e : fs::directory_iterator(JoinPath(data, "Print")))
                if (e.path().filename().string().rfind("NRECEIPT", 0) == 0) out.push_back(postest::ReadFile(e.path().string()));
            return out.size() >= Want;
        });
        return out;
    }
};

TEST_F(OwingVouchersServer, UnusedVouchersFromTheShopperServer) {
    MakeStores();
    ASSERT_TRUE(StartTerminal("POS_TEST_VOUCHERS_FSPORT", "POS_TEST_VOUCHERS_PEERPORT"));
    ASSERT_TRUE(WaitConnected());
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    ASSERT_NO_THROW(Clerk->SignOn("1"));
    // 20.00 of V100 spent.
    TRxTx redeem;
    redeem.AddTxFields({"VOUCHER", "ADD", "V100", "-20", "1001099"});
    ASSERT_TRUE(Link().SendQuery(redeem, 3));
    messages.clear();

    Trigger("UnusedVouchers1");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    const auto printed = Receipts(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find(" Sell Date              Number  Unused $\r\n" + std::string(40, '-') + "\r\n"),
              std::string::npos) << printed[0];
    EXPECT_NE(printed[0].find("                V100     30.00\r\n"), std::string::npos) << printed[0];

    // Local shopper mode: the message only, and no request reaches the server.
    Ini->SetShopLocal(true);
    const auto logged = std::filesystem::exists(fs->LogFile()) ? postest::ReadFile(fs->LogFile()) : std::string();
    Trigger("UnusedVouchers1");
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: This function is disabled in local shopper mode"});
    EXPECT_EQ(std::filesystem::exists(fs->LogFile()) ? postest::ReadFile(fs->LogFile()) : std::string(), logged);
    EXPECT_EQ(Receipts(1).size(), 1u);
}

} // namespace
