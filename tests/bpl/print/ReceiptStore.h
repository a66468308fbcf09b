#pragma once
// Sales for the receipt layout: the printing store with the item cache and the sale
// controller open, clerk 2 ("Sam") signed on, a few extra items, a shopper and a debtor
// the test can fill (the offers tests' doubles), and the printed receipt read back from
// the preview file.
#include <filesystem>
#include <map>

#include "PrintStore.h"
#include "TestSupport.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelInvoice.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/OfferTestStore.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelMoney.h"
#include "common/MiscFuncs.h"

namespace printtest {

struct TReceiptStore : TPrintStore {
    TFixedShopper shopper;
    TFixedDebtors debtor;
    TPosShopper* keptShopper = nullptr;
    TPosDebtors* keptDebtors = nullptr;

    void SetUp() override {
        TPrintStore::SetUp();
        SetupLinks.StoreNumber = [] { return std::string("100"); };
        SaleHooks.StoreNumber = SetupLinks.StoreNumber;
        Item("94", "Apples", "4.00", {{"WEIGHITEM", "T"}});
        Item("95", "Extra shot", "0.50", {{"CONDIMENT", "T"}});
        Item("96", "Pie", "2.50");
        Open();
        Clerk->SignOn("2");
        hub->SetTransNum("     123");
        hub->SetWhen(TClock::Now());
        Terminal("Print", "Output", 1, "None");
        keptShopper = Shopper;
        keptDebtors = Debtors;
    }
    void TearDown() override {
        Shopper = keptShopper;
        Debtors = keptDebtors;
        SetupLinks = TSetupLinks{};
        SaleHooks.StoreNumber = nullptr;
        TPrintStore::TearDown();
    }
    // The sale totalled and tendered in cash: "=" the exact total, "" no cash.
    void Pay(const std::string& cash = "=") {
        main->RecalcTotals();
        const Currency total = SaleMoney->CalcTotal();
        SaleMoney->ResetTotal(total);
        SaleMoney->SetNetSale(total);
        if (cash == "=") SaleMoney->SetCashAmt(total);
        else if (!cash.empty()) SaleMoney->SetCashAmt(C(cash.c_str()));
    }
    // The printout of the sale, as the preview file holds it.
    std::string Printed(int Kind = 0, const std::string& Id = "123") {
        printer->PrintSale(Id, 0, 1, Kind);
        return PreviewBytes();
    }
    void ShopperOn() {
        shopper.SelectedAccount = "S42";
        shopper.AccountNum = "S42";
        shopper.DisplayName = "Kim Lee";
        shopper.Phone = "0400 111 222";
        shopper.Addr1 = "3 High St";
        shopper.City = "Sale";
        Shopper = &shopper;
    }
    void DebtorOn() {
        debtor.AccountNum = "D7";
        debtor.CustomerName = "Acme Builders";
        debtor.TradeName = "Acme Pty Ltd";
        debtor.ShortName = "ACME";
        debtor.Addr1 = "1 Dock Rd";
        debtor.Addr2 = "Port Town";
        debtor.Balance = C("250.00");
        debtor.Contact = "Jo Smith";
        Debtors = &debtor;
    }
};

// Compares a printout with its golden file in tests/data/receipts, byte for byte; a
// differing printout is left in the build folder's "receipts" folder to compare.
inline ::testing::AssertionResult MatchesGolden(const std::string& Name, const std::string& Bytes) {
    const std::string golden = postest::TestDataDir() + "/receipts/" + Name + ".txt";
    const std::string expected = std::filesystem::exists(golden) ? postest::ReadFile(golden) : std::string();
    if (Bytes == expected && !expected.empty()) return ::testing::AssertionSuccess();
    const std::string outDir = postest::BinaryDir() + "/receipts";
    std::filesystem::create_directories(outDir);
    postest::WriteFile(outDir + "/" + Name + ".txt", Bytes);
    return ::testing::AssertionFailure() << Name << " differs from " << golden << "; printed: " << outDir << "/"
                                         << Name << ".txt";
}

} // namespace printtest
