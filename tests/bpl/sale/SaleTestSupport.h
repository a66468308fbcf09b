#pragma once
// Shared set-up of the sale tests: a global state, the sale money, a fixed clock, the
// operator's messages captured, and an in-memory sale grid.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "dbf/DbfTable.h"
#include "TestValues.h"

// A table of a folder, open and on its first record.
inline std::unique_ptr<TDbfTable> OpenTable(const std::string& folder, const std::string& name) {
    auto t = std::make_unique<TDbfTable>();
    t->SetDatabaseName(folder);
    t->SetTableName(name);
    t->Open();
    t->First();
    return t;
}

// One offers.dbf record of store 100 as the offers editor writes it; every weekday is on
// unless the values say otherwise.
inline void AppendOfferRow(const std::string& folder, std::map<std::string, std::string> values) {
    for (const char* d : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}) values.emplace(d, "T");
    values.emplace("STORE", "100");
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName("offers.dbf");
    t.Open();
    t.Append();
    for (const auto& [name, value] : values) t.FieldByName(name).SetAsString(value);
    t.Post();
    t.Close();
}

// The sales screen's answers to the controller's questions that the selling tests do not
// look at: menus and popups drawn, passwords given, clerk 1 signing on at the clerk pad,
// no shopper. A test sets its own after.
inline void AnswerScreenEvents(TPosMain& m) {
    m.OnRedrawMenu = [] {};
    m.OnShowPopupMenu = [](TPosMenuItem*) {};
    m.OnHidePopupMenu = [] {};
    m.OnClerkPassword = [](const TPermArray&) { return true; };
    m.OnManagerPassword = [](const TPermArray&) { return true; };
    m.OnChangeClerk = [] {
        if (Clerk) Clerk->SetClerk("1");
    };
    m.OnHospitalityDone = [] {};
    m.OnNewFreqShopper = [] {};
    m.OnGetFrequentShopper = [] { return std::string(); };
    m.OnSetFrequentShopper = [](const std::string&) {};
}

class TMemoryGrid : public TSaleGridView {
public:
    int RowCount() const override { return FRows; }
    void SetRowCount(int Count) override { FRows = Count; }
    std::string Cell(int Col, int Row) const override {
        auto it = FCells.find({Col, Row});
        return it == FCells.end() ? std::string() : it->second;
    }
    void SetCell(int Col, int Row, const std::string& Text) override { FCells[{Col, Row}] = Text; }
    int Row() const override { return FRow; }
    void SetRow(int Row) override { FRow = Row; }
    int Col() const override { return FCol; }
    void SetCol(int Col) override { FCol = Col; }
    void BeginUpdate() override { ++FLocks; }
    void EndUpdate() override { --FLocks; }
    void SetTotalText(const std::string& Text) override { Total = Text; }
    void SetItemCountText(const std::string& Text) override { ItemCount = Text; }
    void ShowChangePanel(bool Visible, const std::string& Text) override { Change = Visible ? Text : std::string(); }
    void SetTableLabel(const std::string& Text) override { Table = Text; }

    std::string Total, ItemCount, Change, Table;

private:
    std::map<std::pair<int, int>, std::string> FCells;
    int FRows = 0, FRow = 0, FCol = 0, FLocks = 0;
};

class SaleTest : public ::testing::Test {
public:
    void SetUp() override {
        SaleHooks = TSaleHooks{};
        Globals = std::make_unique<TPosGlobals>();
        PosGlobals = Globals.get();
        Globals->OnMessageOk = [this](const std::string& text, const std::string& caption) {
            Messages.push_back(caption + ": " + text);
            return true;
        };
        Globals->OnBugTrack = [this](const std::string& text) { BugLog.push_back(text); };
        SaleMoney = std::make_unique<TPosMoney>();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    }
    void TearDown() override {
        SaleMoney.reset();
        PosGlobals = nullptr;
        Globals.reset();
        SaleHooks = TSaleHooks{};
        TClock::UseRealClock();
    }

    // A main line with a level-1 price.
    TSellItem& AddLine(const std::string& code, const char* price, const char* qty = "1") {
        TSellItem& l = Sale.Items(Sale.ItemCount() + 1);
        l.CODE = code;
        l.DESC = "Item " + code;
        l.PRICE[0] = C(price);
        l.QTY = C(qty);
        return l;
    }
    TSellItem& AddCondiment(const std::string& code, const char* price, const char* qty = "1") {
        TSellItem& l = AddLine(code, price, qty);
        l.LCOND = true;
        return l;
    }

    std::unique_ptr<TPosGlobals> Globals;
    std::vector<std::string> Messages;
    std::vector<std::string> BugLog;
    TSell Sale;
};
