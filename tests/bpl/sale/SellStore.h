#pragma once
// A whole store for the selling and table tests: a store folder made by mkstore with
// extra items, the global state made by CreateGlobals with its prompts answered from
// queues, the data module, the SQLite item cache built from the item table, and the sale
// controller on an in-memory grid. Peer tests start the store-server peer and link the
// store and shopper links to it.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SaleTestSupport.h"
#include "StorePeerProcess.h"
#include "TestSupport.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"

namespace selltest {

using TFields = std::map<std::string, std::string>;

inline std::string PadL(const std::string& s, size_t w = 16) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// An item appended to the item table of the store folder data: price 1 and the fields
// given (DBF names).
inline void AppendItem(const std::string& data, const std::string& code, const std::string& caption,
                       const std::string& price, const TFields& extra = {}) {
    TDbfTable t;
    t.SetTableName(JoinPath(data, "PLU__100.DBF"));
    t.SetTranslateASCII(true);
    t.Open();
    t.Append();
    t.FieldByName("LASTCHANGE").SetAsString("2025123100000");
    t.FieldByName("PLU_NUM").SetAsString(PadL(code));
    t.FieldByName("STOKCODE").SetAsString("S" + code);
    t.FieldByName("CAPTION").SetAsString(caption);
    t.FieldByName("PRICE1").SetAsString(price);
    t.FieldByName("DISC").SetAsBoolean(true);
    t.FieldByName("TAX").SetAsInteger(1);
    t.FieldByName("DESC").SetAsBoolean(true);
    t.FieldByName("STORE").SetAsString("100");
    t.FieldByName("DEPT").SetAsInteger(1);
    t.FieldByName("GROUP").SetAsInteger(1);
    for (const auto& [name, value] : extra) t.FieldByName(name).SetAsString(value);
    t.Post();
    t.Close();
}

// The option rights of a clerk group (30 characters of "0" and "1").
inline void SetGroupOptions(const std::string& data, int group, const std::string& options) {
    TDbfTable g;
    g.SetTableName(JoinPath(data, "CLERKGRP.DBF"));
    g.Open();
    for (g.First(); !g.Eof(); g.Next())
        if (g.FieldByName("NUMBER").AsInteger() == group) {
            g.Edit();
            g.FieldByName("OPTIONS").SetAsString(options);
            g.Post();
        }
    g.Close();
}

struct TSellStore : ::testing::Test {
    postest::TTempDir dir;
    std::string data;
    std::unique_ptr<TPosGlobals> hub;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDMS> dms;
    std::unique_ptr<TPosMain> main;
    std::unique_ptr<postest::TStorePeerProcess> peer;
    TPosChat link, shopLink;
    TMemoryGrid grid;
    int vip = 0;

    // What the operator saw, and the answers waiting in line.
    std::vector<std::string> messages;   // "caption: text"
    std::vector<std::string> journal;
    std::vector<std::string> bugs;
    std::vector<TStatMsg> statuses;
    std::deque<bool> yesNo;              // empty: No
    std::deque<std::string> texts;       // empty: the text shown
    std::deque<Currency> numbers;        // empty: the value shown
    std::deque<Currency> weights;        // empty: 0 (nothing on the scale)
    int countDowns = 0;
    std::vector<std::string> itemInfo, searched;

    void SetUp() override {
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        data = dir.path() + "/data";
        mkstore::TOptions o;
        o.AliasFile = "-";
        mkstore::MakeStore(data, o);
        hub = std::make_unique<TPosGlobals>();
        PosGlobals = hub.get();
        hub->SetDataPath(data);
        auto said = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return true;
        };
        hub->OnMessageOk = said;
        hub->OnMessageESC = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return true;
        };
        hub->OnMessageYesNo = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            Unscripted();
            if (yesNo.empty()) return false;
            bool a = yesNo.front();
            yesNo.pop_front();
            return a;
        };
        hub->OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            messages.push_back("keyboard: " + title);
            Unscripted();
            if (texts.empty()) return in;
            std::string a = texts.front();
            texts.pop_front();
            return a;
        };
        auto number = [this](Currency v, const std::string& title) {
            messages.push_back("keyboard: " + title);
            if (numbers.empty()) return v;
            Currency a = numbers.front();
            numbers.pop_front();
            return a;
        };
        hub->OnKeyBoardMoney = number;
        hub->OnKeyBoardFloat = [number](Currency v, bool, const std::string& title) { return number(v, title); };
        hub->OnBugTrack = [this](const std::string& s) { bugs.push_back(s); };
        hub->OnYieldFor = [](int) {};
        hub->OnSplashMessage = [](const std::string&) {};
        hub->OnGetPosServer = [this] { return &link; };
        hub->OnGetPosShopper = [this] { return &shopLink; };
        hub->OnSendQuery = [this](TRxTx& r, int t) { return link.SendQuery(r, t); };
        hub->OnTx = [this](const std::string& q, int t, bool b) { return link.Tx(q, t, b); };
        hub->CommandLineMode = true;
        hub->CreateGlobals(true);
        hub->TerminalID = "001";
        dm = std::make_unique<TDM>();
        dm->SetDataPath(data);
        dm->OnGetStoreNumber = [] { return std::string("100"); };
        DM = dm.get();
        // The clerk pad's sign-on reads the clerk's row of the store's set-up table.
        SetupLinks.DataPath = [this] { return data; };
        SetupLinks.StoreNumber = [] { return std::string("100"); };
    }

    // A prompt that keeps coming back after its scripted answers ran out is a loop the
    // operator could not leave: the test fails instead of answering for ever.
    int prompts = 0;
    int maxPrompts = 200;
    void Unscripted() {
        if (++prompts <= maxPrompts) return;
        ADD_FAILURE() << "more than " << maxPrompts << " prompts: the last was " << messages.back();
        throw EAbort();
    }

    void TearDown() override {
        main.reset();
        SetupLinks = TSetupLinks();
        link.Disconnect();
        shopLink.Disconnect();
        DMS = nullptr;
        dms.reset();
        DM = nullptr;
        dm.reset();
        PosGlobals = nullptr;
        hub.reset();
        TClock::UseRealClock();
    }

    // An item of the store's item table: price 1 and the fields given (DBF names).
    void Item(const std::string& code, const std::string& caption, const std::string& price, const TFields& extra = {}) {
        AppendItem(data, code, caption, price, extra);
    }

    // The item cache built from the item table, and the controller on the grid.
    void Open() {
        dms = std::make_unique<TDMS>();
        dms->OnGetItemTable = [this] { return JoinPath(data, "PLU__100.DBF"); };
        dms->OnGetStoreNumber = [] { return std::string("100"); };
        dms->OnBugTrack = [this](const std::string& s) { bugs.push_back(s); };
        dms->Refresh(false, false);
        DMS = dms.get();
        main = std::make_unique<TPosMain>();
        main->SellGrid = &grid;
        main->CM_VIP = &vip;
        main->OnSetStatusMsgEvent = [this](TStatMsg m) { statuses.push_back(m); };
        main->OnShowItemInfo = [this](const std::string& c) { itemInfo.push_back(c); };
        main->OnSearchPLU = [this](const std::string& c) { searched.push_back(c); };
        main->OnGetWeight = [this] {
            if (weights.empty()) return Currency();
            Currency w = weights.front();
            weights.pop_front();
            return w;
        };
        main->OnCountDown = [this] { ++countDowns; };
        main->OnJournal = [this](const std::string& t) { journal.push_back(t); };
        AnswerScreenEvents(*main);
        main->ResetForNewSale();
    }

    // The store-server peer, with both links of the terminal on it.
    void StartPeer() {
        const std::string peerDir = dir.path() + "/peer";
        std::filesystem::create_directories(peerDir);
        peer = std::make_unique<postest::TStorePeerProcess>(peerDir);
        for (TPosChat* l : {&link, &shopLink}) {
            l->ServerAddress = "127.0.0.1";
            l->SetClientPort(peer->Port());
            l->ConnectWindowMs = 2000;
            ASSERT_TRUE(l->Connect());
        }
    }
    // A request line to the peer (seeding its state); true when it succeeded.
    bool Peer(std::initializer_list<std::string_view> fields, TRxTx* reply = nullptr) {
        TRxTx r;
        r.AddTxFields(fields);
        bool ok = link.SendQuery(r, 3);
        if (reply) *reply = r;
        return ok;
    }
    std::string Requests() { return peer ? postest::ReadFile(peer->LogFile()) : std::string(); }

    // Sells a code typed into the entry row with an optional quantity cell.
    bool Sell(const std::string& code, const std::string& qty = "") {
        grid.SetCell(4, grid.Row(), qty);
        main->SellCode(code);
        return !statuses.empty() && statuses.back() == TStatMsg::msOK;
    }
    TSell& Sale() { return *CurrentSale; }
    TSellItem& Last() { return CurrentSale->Line(CurrentSale->ItemCount()); }
    bool Said(const std::string& part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace selltest
