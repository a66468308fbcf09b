#pragma once
// A terminal on an mkstore store with the store server for the report screens' tests: the
// clock fixed at 14/12/2026 17:45, the receipt printer spooling "NRECEIPT" jobs and the
// drawer "NDRAWER" jobs into the store's Print folder, the manager signed on, and sales
// posted through the sale controller as the sales screen posts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/sale/HeadlessSale.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"

struct TReportTerminal : TTerminalFixture {
    TMemoryGrid grid;
    int vip = 0;
    std::vector<TStatMsg> statuses;
    std::unique_ptr<TPosMain> main;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 17, 45));
        LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        Store->SetDrawerPort("NDRAWER");       // the store's drawer is a printer of its own
        ASSERT_NO_THROW(Clerk->SignOn("1"));   // the manager, with that drawer
    }
    void TearDown() override {
        main.reset();
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }
    // Qty of item Code, paid with Cash and Card on card 1, posted.
    void Sale(const char* Code, const char* Qty, const char* Cash, const char* Card = "0") {
        if (!main) main = headless::MakeMain(grid, vip, statuses);
        main->ResetForNewSale();
        headless::SellTyped(*main, grid, statuses, Code, Qty);
        main->RecalcTotals();
        SaleMoney->ResetTotal(SaleMoney->CalcTotal());
        SaleMoney->SetNetSale(SaleMoney->CalcTotal());
        SaleMoney->SetCashAmt(C(Cash));
        SaleMoney->SetCardAmount(1, C(Card));
        Calc->FinaliseSale(1);
        main->ResetForNewSale();
    }
    // The receipt jobs since the last call, oldest first, once there are Want of them (the
    // spooler writes them on its own thread).
    std::vector<std::string> Receipts(size_t Want = 0) {
        namespace fs = std::filesystem;
        auto jobs = [this] {
            std::vector<fs::path> found;
            for (const auto& e : fs::directory_iterator(JoinPath(data, "Print")))
                if (e.path().filename().string().rfind("NRECEIPT", 0) == 0) found.push_back(e.path());
            return found;
        };
        uitest::WaitFor([&] { return jobs().size() >= Want; });
        std::vector<fs::path> found = jobs();
        std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) != fs::last_write_time(b) ? fs::last_write_time(a) < fs::last_write_time(b) : a < b;
        });
        std::vector<std::string> out;
        for (const auto& p : found) {
            out.push_back(postest::ReadFile(p.string()));
            fs::remove(p);
        }
        return out;
    }
};
