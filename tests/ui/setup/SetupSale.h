#pragma once
// The next sale after a setup page closed: the sale controller wired the way the program
// wires it (WireSaleController), the sales screen stood in by a memory grid, the manager
// signed on. Only the price the sale engine gives is looked at.
#include <gtest/gtest.h>

#include <memory>

#include "bpl/sale/SaleTestSupport.h"
#include "bpl/sale/ZelClerk.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "ui/shell/ProgramWiring.h"

namespace setuptest {

struct THeadlessSale {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    std::vector<TStatMsg> statuses;
    int vip = 0;

    THeadlessSale() {
        main = std::make_unique<TPosMain>();
        WireSaleController(*main);
        main->SellGrid = &grid;
        main->CM_VIP = &vip;
        main->OnSetStatusMsgEvent = [this](TStatMsg m) { statuses.push_back(m); };
        main->OnShowItemInfo = [](const std::string&) {};
        main->OnSearchPLU = [](const std::string& c) { ADD_FAILURE() << "searched " << c; };
        main->OnGetWeight = [] { return Currency(); };
        main->OnCountDown = [] {};
        main->OnJournal = [](const std::string&) {};
        AnswerScreenEvents(*main);
        main->ResetForNewSale();
        EXPECT_NO_THROW(Clerk->SignOn("1"));
    }
    // The sale's total after one unit of the item typed in.
    Currency SellOne(const std::string& Code) {
        grid.SetCell(4, grid.Row(), "");
        main->SellCode(Code);
        EXPECT_FALSE(statuses.empty());
        if (!statuses.empty()) EXPECT_EQ(statuses.back(), TStatMsg::msOK) << Code;
        main->RecalcTotals();
        return SaleMoney->CalcTotal();
    }
};

} // namespace setuptest
