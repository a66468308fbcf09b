#pragma once
// A sale worked headless on a terminal started through the program's wiring: the sale
// controller wired the way the program wires it (WireSaleController), the sales screen
// stood in by a memory grid.
#include <gtest/gtest.h>

#include <memory>

#include "bpl/sale/SaleTestSupport.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "ui/shell/ProgramWiring.h"

namespace headless {

// An item's own columns, changed through the data module (its indexes follow) and brought
// into the item cache.
inline void SetItem(const std::string& Code, const std::vector<std::pair<std::string, std::string>>& Values) {
    TDMTable& t = DM->tPLU_;
    t.Open();
    ASSERT_TRUE(t.Locate({"PLU_NUM"}, {std::string(16 - Code.size(), ' ') + Code}));
    ASSERT_TRUE(DM->RLock(t));
    t.Edit();
    for (const auto& [name, value] : Values) t.FieldByName(name).SetAsString(value);
    t.Post();
    t.Unlock();
    t.Close();
    DMS->Refresh(false, true);
}

// The program's sale controller with the sales screen's part stood in: the grid, the VIP
// switch, the status line and the screen's answers.
inline std::unique_ptr<TPosMain> MakeMain(TMemoryGrid& Grid, int& Vip, std::vector<TStatMsg>& Statuses) {
    auto main = std::make_unique<TPosMain>();
    WireSaleController(*main);
    main->SellGrid = &Grid;
    main->CM_VIP = &Vip;
    main->OnSetStatusMsgEvent = [&Statuses](TStatMsg m) { Statuses.push_back(m); };
    main->OnShowItemInfo = [](const std::string&) {};
    main->OnSearchPLU = [](const std::string& c) { ADD_FAILURE() << "searched " << c; };
    main->OnGetWeight = [] { return Currency(); };
    main->OnCountDown = [] {};
    main->OnJournal = [](const std::string&) {};
    AnswerScreenEvents(*main);
    return main;
}

// A code typed into the entry row, with the quantity cell when given; the sale screen's
// status line must say OK.
inline void SellTyped(TPosMain& Main, TMemoryGrid& Grid, const std::vector<TStatMsg>& Statuses,
                      const std::string& Code, const std::string& Qty = "") {
    Grid.SetCell(4, Grid.Row(), Qty);
    Main.SellCode(Code);
    ASSERT_FALSE(Statuses.empty());
    ASSERT_EQ(Statuses.back(), TStatMsg::msOK) << Code;
}

// The next sale after a setup page closed, the manager signed on; only the price the
// sale engine gives is looked at.
struct THeadlessSale {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    std::vector<TStatMsg> statuses;
    int vip = 0;

    THeadlessSale() {
        main = MakeMain(grid, vip, statuses);
        PosGlobals->OnMessageESC = [](const std::string& Text, const std::string& Caption) {
            ADD_FAILURE() << Caption << ": " << Text;
            return true;
        };
        main->ResetForNewSale();
        EXPECT_NO_THROW(Clerk->SignOn("1"));
    }
    // A new sale as the sales screen starts one: the happy hour asked of the store server.
    void NewSale() {
        main->ResetForNewSale();
        main->GetHappyHour();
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
    TSellItem& LastLine() { return CurrentSale->Line(CurrentSale->ItemCount()); }
};

} // namespace headless
