#pragma once
// A tender session on a store written by mkstore, with the global state, the clerk, the
// card types and the settings real; the screen is a script: each time the session shows
// it, the next step of the script runs (no step left: Cancel).
#include <deque>
#include <functional>
#include <string>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/sale/SellStore.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/tender/ZelTenderSession.h"

namespace tendertest {



// A frequent shopper of the sale, as the accounts area will make one.
class TTestShopper : public TPosShopper {
public:
    int NextDocketNumber() override { return 1; }
    void ProcessSale(Currency) override {}
    void SelectAccount(const std::string& A) override { SelectedAccount = A; }
    void Reload() override {}
};

struct TTenderFixture : selltest::TSellStore {
    TTenderSession s;
    std::deque<std::function<void()>> screens;   // one step per showing of the screen
    std::vector<std::string> notYet;
    int shown = 0;
    int deposits = 0;
    int depositExit = PaymentExit::Paid;
    TTestShopper shopper;
    TPosShopper* savedShopper = nullptr;

    void SetUp() override {
        TSellStore::SetUp();
        SetupLinks.StoreNumber = [] { return std::string("100"); };
        SaleHooks.StoreNumber = SetupLinks.StoreNumber;
        savedShopper = Shopper;
        s.Hooks.MessageOk = hub->OnMessageOk;
        s.Hooks.MessageYesNo = hub->OnMessageYesNo;
        s.Hooks.EnterMoney = hub->OnKeyBoardMoney;
        s.Hooks.ShowScreen = [this] {
            ++shown;
            if (screens.empty()) {
                s.CancelClick();
                return;
            }
            auto step = screens.front();
            screens.pop_front();
            step();
        };
        s.Hooks.NotYet = [this](const std::string& w) { notYet.push_back(w); };
        s.Hooks.TenderDeposit = [this] {
            ++deposits;
            return depositExit;
        };
        Rights("");
    }
    void TearDown() override {
        Shopper = savedShopper;
        SetupLinks = TSetupLinks{};
        SaleHooks.StoreNumber = nullptr;
        TSellStore::TearDown();
    }
    // The staff clerk signed on with these option rights.
    void Rights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        Rights(options);
    }
    void Rights(const std::string& options) {
        selltest::SetGroupOptions(data, 2, options.empty() ? std::string(30, '0') : options);
        Clerk->SignOn("2");
    }
    void Total(const char* amount) {
        SaleMoney->Clear();
        SaleMoney->ResetTotal(C(amount));
        SaleMoney->SetNetSale(C(amount));
    }
    void Card(int n, const std::string& name, const char* minimum = "0", bool cashOut = false) {
        Cards->Items(n).SetName(name);
        Cards->Items(n).SetMinimum(C(minimum));
        Cards->Items(n).SetCashOut(cashOut);
    }
    void WithShopper(const char* dollars = "0") {
        shopper.SelectedAccount = "123";
        shopper.Message = "Welcome back";
        shopper.DollarsAvailable = C(dollars);
        Shopper = &shopper;
    }
    int Row(int code) const {
        for (size_t i = 0; i < s.Rows.size(); ++i)
            if (s.Rows[i].Code == code) return static_cast<int>(i);
        return -1;
    }
    void Choose(int code) {
        ASSERT_GE(Row(code), 0) << "no row of code " << code;
        s.SelectRow(Row(code));
    }
    void Keys(const std::string& keys) {
        for (char k : keys) s.KeyPress(k);
    }
    std::string Text(TTenderEdit e) const { return s.EditState(e).Text; }
    // Runs the sale through the scripted screen; what the step saw is its own business.
    int Pay(std::function<void()> step, bool allowSplit = false) {
        screens.push_back(std::move(step));
        return s.PaySale(allowSplit);
    }
};

} // namespace tendertest
