#pragma once
// The sale controller (TPosMain) on a grid that keeps the cell texts and nothing else, with
// the screen's events answered: the sale alone, no widgets.
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/zelCards.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"

class TTextGrid : public TSaleGridView {
public:
    int RowCount() const override { return FRows; }
    void SetRowCount(int Count) override { FRows = Count; }
    std::string Cell(int Col, int Row) const override {
        if (Row < 0 || Col < 0 || static_cast<size_t>(Row) >= FCells.size()) return std::string();
        const auto& row = FCells[static_cast<size_t>(Row)];
        return static_cast<size_t>(Col) < row.size() ? row[static_cast<size_t>(Col)] : std::string();
    }
    // Rows kept by number, as the screen's model keeps them: a cell costs the same at any
    // length of the sale (a map's look-up grew with it and was timed as the sale's).
    void SetCell(int Col, int Row, const std::string& Text) override {
        if (Row < 0 || Col < 0) return;
        if (static_cast<size_t>(Row) >= FCells.size()) FCells.resize(static_cast<size_t>(Row) + 1);
        auto& row = FCells[static_cast<size_t>(Row)];
        if (static_cast<size_t>(Col) >= row.size()) row.resize(static_cast<size_t>(Col) + 1);
        row[static_cast<size_t>(Col)] = Text;
    }
    int Row() const override { return FRow; }
    void SetRow(int Row) override { FRow = Row; }
    int Col() const override { return FCol; }
    void SetCol(int Col) override { FCol = Col; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetTotalText(const std::string&) override {}
    void SetItemCountText(const std::string&) override {}
    void ShowChangePanel(bool, const std::string&) override {}
    void SetTableLabel(const std::string&) override {}

private:
    std::vector<std::vector<std::string>> FCells;
    int FRows = 0, FRow = 0, FCol = 0;
};

// The controller's screen events, answered as a sale without an operator's questions.
inline void AnswerSaleEvents(TPosMain& c, TSaleGridView& grid) {
    c.SellGrid = &grid;
    static int vip = 0;
    c.CM_VIP = &vip;
    c.OnSetStatusMsgEvent = [](TStatMsg) {};
    c.OnShowItemInfo = [](const std::string&) {};
    c.OnSearchPLU = [](const std::string&) {};
    c.OnGetWeight = [] { return Currency(); };
    c.OnCountDown = [] {};
    c.OnJournal = [](const std::string&) {};
    c.OnRedrawMenu = [] {};
    c.OnShowPopupMenu = [](TPosMenuItem*) {};
    c.OnHidePopupMenu = [] {};
    c.OnClerkPassword = [](const TPermArray&) { return true; };
    c.OnManagerPassword = [](const TPermArray&) { return true; };
    c.OnChangeClerk = [] {};
    c.OnHospitalityDone = [] {};
    c.OnNewFreqShopper = [] {};
    c.OnGetFrequentShopper = [] { return std::string(); };
    c.OnSetFrequentShopper = [](const std::string&) {};
}

// The item cache of store 100 on the data folder, the sale's store hooks and a clerk signed
// on (nothing is sold without one), as the program has them when a sale starts.
inline void UseSaleStore(TDMS& dms, const std::string& data) {
    dms.OnGetItemTable = [data] { return JoinPath(data, "PLU__100.DBF"); };
    dms.OnGetStoreNumber = [] { return std::string("100"); };
    dms.Refresh(false, false);
    DMS = &dms;
    SaleHooks.StoreNumber = [] { return std::string("100"); };
    SetupLinks.StoreNumber = [] { return std::string("100"); };
    if (Clerk) Clerk->SetClerk("1");
}

// The process-wide sale objects let go before the store's are destroyed.
inline void ForgetSaleStore() {
    MainController = nullptr;
    SaleHooks = TSaleHooks();
    SetupLinks = TSetupLinks();
    DMS = nullptr;
    DM = nullptr;
    PosGlobals = nullptr;
}

// A store as mkstore makes it in a new folder under /tmp named after the benchmark, the
// terminal's folder beside it, the clock fixed on a Monday morning. Returns the folder (its
// "data" holds the store).
inline std::string MakeSaleStore(const std::string& name) {
    std::string tmpl = "/tmp/" + name + ".XXXXXX";
    const std::string root = mkdtemp(tmpl.data());
    const std::string terminal = JoinPath(root, "terminal");
    std::filesystem::create_directory(terminal);
    setenv("POS_TERMINAL_DIR", terminal.c_str(), 1);
    setenv("POS_COMMON_DATA", terminal.c_str(), 1);
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(JoinPath(root, "data"), o);
    return root;
}
