/*
 * Gives each test a fresh store directory and wires the program's globals by hand around one
 * TPosMain. Callbacks that would open a screen or ask a question only record the call, some
 * returning an answer the test can preset, and server exchanges are recorded and then fail. A test
 * drives Main directly or sells lines through Sell, then compares counters, lists and the grid.
 * SetUp builds from the store outward to Main; TearDown takes Main down first, then the globals,
 * hooks and clock.
 */
#pragma once
// The sale controller on a store made by mkstore: the global objects made by the global
// state, a data module, a grid view that checks the grid invariant every time the
// controller comes to rest, and the screen's events recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OfferTestStore.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/settings/zelCards.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"

// The sales screen's grid. RowCount = ItemCount + 2 must hold whenever the controller
// shows its totals or ends a painting pause; every breach is kept with where it was seen.
class TCheckedGrid : public TMemoryGrid {
public:
    // Checked even inside a painting pause, so the rows must already match the sale when the total
    // is shown.
    void SetTotalText(const std::string& Text) override {
        TMemoryGrid::SetTotalText(Text);
        Verify("total");
    }
    void SetItemCountText(const std::string& Text) override {
        TMemoryGrid::SetItemCountText(Text);
        Verify("item count");
    }
    void BeginUpdate() override {
        TMemoryGrid::BeginUpdate();
        ++Depth;
    }
    void EndUpdate() override {
        TMemoryGrid::EndUpdate();
        // Pauses can be nested; only the end of the outermost one is checked, since rows and lines
        // may differ until then.
        if (--Depth == 0) Verify("end of update");
    }
    void SetFocus() override { ++Focused; }
    // Without a sale there are no lines and the grid must have 2 rows. Three lines need 5: the
    // header, the lines and the entry row. A breach is only recorded here; TearDown turns it into
    // a failure.
    void Verify(const char* where) {
        ++Checks;
        int items = CurrentSale ? CurrentSale->ItemCount() : 0;
        if (RowCount() != items + 2)
            Breaches.push_back(std::string(where) + ": rows " + std::to_string(RowCount()) + ", lines " +
                               std::to_string(items));
    }
    std::vector<std::string> Breaches;
    int Checks = 0;
    int Depth = 0;
    int Focused = 0;
};

// The touch-menu model as far as line deletion uses it: every item is a count-down item.
class TCountDownMenu : public TPosMenu {
public:
    void CopyMenuTable() override {}
    // Hands back the full quantity, as if the count-down stock covered all of it, and notes code
    // and quantity for the test.
    Currency ReduceCountDownForItem(TSellItem& Line, Currency Qty) override {
        Reduced.push_back(Line.CODE + " " + Qty.ToString(0));
        return Qty;
    }
    bool MenuExists(const std::string&) override { return true; }
    TPosMenuItem* NewItem() override { return new TPosMenuItem; }
    void ReleaseItem(TPosMenuItem* Item) override { delete Item; }
    void ReleaseItems(std::vector<TPosMenuItem*>& List) override {
        for (auto* i : List) delete i;
        List.clear();
    }
    void LoadMenu(const std::string&, std::vector<TPosMenuItem*>&) override {}
    // Searching back from position 0 makes this a test for the start of the code: CD7 matches and
    // 7CD does not.
    bool IsCountDownItem(TSellItem& Line) override { return Line.CODE.rfind("CD", 0) == 0; }
    std::vector<std::string> Reduced;
};

class MainTest : public ::testing::Test {
public:
    void SetUp() override {
        // Cleared before Main is made, because the controller fills these hooks during SetUp.
        SaleHooks = TSaleHooks{};
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        Data = Dir.path() + "/data";
        mkstore::MakeStore(Data, {});
        Hub = std::make_unique<TPosGlobals>();
        PosGlobals = Hub.get();
        Hub->OnMessageOk = [this](const std::string& t, const std::string& c) {
            Messages.push_back(c + ": " + t);
            return true;
        };
        Hub->OnMessageYesNo = [this](const std::string& t, const std::string& c) {
            Messages.push_back(c + ": " + t);
            return Yes;
        };
        Hub->OnBugTrack = [this](const std::string& t) { BugLog.push_back(t); };
        Hub->OnBadBeep = [this] { ++BadBeeps; };
        // No store server: every exchange fails after it is recorded.
        Hub->OnSendQuery = [this](TRxTx& r, int) {
            for (const auto& line : r.Tx) Sent.push_back(line);
            return false;
        };
        Hub->OnTx = [this](const std::string& q, int, bool) {
            Sent.push_back(q);
            return false;
        };
        SetupLinks.StoreNumber = [] { return std::string("100"); };
        Hub->SetDataPath(Data);
        Hub->CreateGlobals(true);
        ASSERT_NE(Offers, nullptr);
        // Command line mode is on only while the data module is made and pointed at the store; the
        // tests run with it off.
        Hub->CommandLineMode = true;
        Dm = std::make_unique<TDM>();
        Dm->SetDataPath(Data);
        Dm->OnGetStoreNumber = [] { return std::string("100"); };
        DM = Dm.get();
        CalcLinks.StoreNumber = [] { return std::string("100"); };
        Hub->CommandLineMode = false;
        // These globals borrow members of the fixture, so TearDown sets them to null before the
        // members go.
        Shopper = &FShopper;
        Debtors = &FDebtors;
        Menu = &FMenu;

        Main = std::make_unique<TPosMain>();
        Main->SellGrid = &Grid;
        // ResetForNewSale asserts that CM_VIP is set, and the grid serves as that object here.
        Main->CM_VIP = &Grid;
        Main->OnSetStatusMsgEvent = [this](TStatMsg s) { Statuses.push_back(s); };
        Main->OnChangeClerk = [this] { ++ClerkPrompts; };
        Main->OnRedrawMenu = [this] { ++Redraws; };
        Main->OnHospitalityDone = [this] { ++Done; };
        Main->OnResetForNewSale = [this] { ++Resets; };
        Main->OnCountDown = [this] { ++CountDowns; };
        Main->OnNewFreqShopper = [this] { ++ShopperPrompts; };
        Main->OnGetFrequentShopper = [this] { return FShopper.SelectedAccount; };
        Main->OnSetFrequentShopper = [this](const std::string& a) { FShopper.SelectAccount(a); };
        Main->OnTableArrayResume = [this](bool) {
            ++TablePicks;
            return PickedTable;
        };
        Main->OnClerkPassword = [this](const TPermArray&) {
            Prompts.push_back("clerk");
            return ClerkAnswer;
        };
        Main->OnManagerPassword = [this](const TPermArray&) {
            Prompts.push_back("manager");
            return ManagerAnswer;
        };
        // Comes after the handlers because the reset needs them. It leaves Resets at 1 before a
        // test starts.
        Main->ResetForNewSale();
    }
    void TearDown() override {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(Grid.Breaches.empty()) << Grid.Breaches.front();
        Main.reset();
        Menu = nullptr;
        Shopper = nullptr;
        Debtors = nullptr;
        DM = nullptr;
        Dm.reset();
        PosGlobals = nullptr;
        Hub.reset();
        SaleHooks = TSaleHooks{};
        SetupLinks = TSetupLinks{};
        CalcLinks = TCalcLinks{};
        TClock::UseRealClock();
    }

    TSell& Sale() { return *CurrentSale; }

    // A line sold the way the screen sells one: added to the sale, then the grid moves on.
    TSellItem& Sell(const std::string& code, const char* price, const char* qty = "1") {
        // Asking for the item one past the end adds it, so ItemCount below already includes the
        // new line: the second sale uses Items(2) and grid row 2.
        TSellItem& l = Sale().Items(Sale().ItemCount() + 1);
        l.CODE = code;
        l.DESC = "Item " + code;
        l.PRICE[0] = C(price);
        l.QTY = C(qty);
        Grid.SetRow(Sale().ItemCount());
        Main->GotoNextLine();
        return l;
    }
    TSellItem& SellLinked(const std::string& code, const char* price, const std::string& pstatus, bool prep = false) {
        TSellItem& l = Sell(code, price);
        l.PSTATUS = pstatus;
        l.LPREP = prep;
        return l;
    }
    std::vector<std::string> Codes() {
        std::vector<std::string> out;
        for (int i = 1; i <= Sale().ItemCount(); ++i) out.push_back(Sale().Line(i).CODE);
        return out;
    }
    std::vector<std::string> GridCodes() {
        std::vector<std::string> out;
        // Skips the header in row 0 and the entry row at the end: with 4 rows it reads rows 1 and
        // 2, for comparison with Codes.
        for (int r = 1; r < Grid.RowCount() - 1; ++r) out.push_back(Grid.Cell(2, r));
        return out;
    }
    // Option rights of the store's clerk group 2 ("Staff", clerk 2), then clerk 2 signs on.
    void SignOnStaffWithRights(std::initializer_list<int> rights) {
        // Right n is the character at n - 1, so right 29 sets index 28. The rights passed in must
        // lie between 1 and 30.
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        TDbfTable t;
        t.SetDatabaseName(Data);
        t.SetTableName("CLERKGRP.DBF");
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName("NUMBER").AsInteger() != 2) continue;
            t.Edit();
            t.FieldByName("OPTIONS").SetAsString(options);
            t.Post();
        }
        t.Close();
        // Signs on after the table is closed, so that the clerk gets the rights just written.
        Clerk->SetClerk("2");
    }
    int Count(TStatMsg s) const { return static_cast<int>(std::count(Statuses.begin(), Statuses.end(), s)); }

    // Declared first and so destroyed last: the directory outlives the objects that work on its
    // files.
    postest::TTempDir Dir;
    std::string Data;
    std::unique_ptr<TPosGlobals> Hub;
    std::unique_ptr<TDM> Dm;
    TFixedShopper FShopper;
    TFixedDebtors FDebtors;
    TCountDownMenu FMenu;
    TCheckedGrid Grid;
    std::unique_ptr<TPosMain> Main;

    std::vector<std::string> Messages, BugLog, Prompts, Sent;
    std::vector<TStatMsg> Statuses;
    bool Yes = true, ClerkAnswer = true, ManagerAnswer = true;
    std::string PickedTable;
    int ClerkPrompts = 0, Redraws = 0, Done = 0, Resets = 0, CountDowns = 0, ShopperPrompts = 0, TablePicks = 0;
    int BadBeeps = 0;
};
