#pragma once
// A store for the receipt printer's tests: the selling store (mkstore, the global state,
// the data module) with the one receipt printer of the process, its preview events and
// choice box answered by the test, and the store-server peer started with the store's
// "Print" folder when asked.
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bpl/print/ZelPrint.h"
#include "bpl/sale/SellStore.h"
#include "dbf/DbfTable.h"
#include "TestValues.h"

namespace printtest {

// Clerk group 2 ("Staff") of the store in Data gets option right 1: its clerks train.
inline void LetStaffTrain(const std::string& Data) {
    TDbfTable t;
    t.SetTableName(JoinPath(Data, "CLERKGRP.DBF"));
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("NUMBER").AsInteger() == 2) {
            t.Edit();
            t.FieldByName("OPTIONS").SetAsString("1" + std::string(29, '0'));
            t.Post();
        }
    t.Close();
}

struct TPrintStore : selltest::TSellStore {
    std::unique_ptr<TPosPrinter> printer;
    std::vector<std::string> memo;   // the on-screen preview lines
    int shows = 0, hides = 0;
    std::vector<std::string> asked;  // "heading|choice 1|choice 2|choice 3"
    std::deque<int> choices;         // answers of the choice box; empty: 2 (None)

    void SetUp() override {
        TSellStore::SetUp();
        std::filesystem::remove(Preview());
        printer = std::make_unique<TPosPrinter>();
        printer->OnAddToMemo = [this](const std::string& l) { memo.push_back(l); };
        printer->OnShowPreview = [this] { ++shows; };
        printer->OnHidePreview = [this] { ++hides; };
        printer->OnChoice = [this](const std::string&, const std::string& heading, const std::string& c1,
                                   const std::string& c2, const std::string& c3) {
            asked.push_back(heading + "|" + c1 + "|" + c2 + "|" + c3);
            if (choices.empty()) return 2;
            const int a = choices.front();
            choices.pop_front();
            return a;
        };
        hub->OnGetPosPrinter = [this]() -> TPosPrinter* { return printer.get(); };
        Terminal("Print", "Port", 1, "NRECEIPT");
        Terminal("Print", "Output", 1, "Printer");
    }
    void TearDown() override {
        printer.reset();
        TSellStore::TearDown();
    }

    // The peer, with the store's "Print" folder unless told otherwise, and both links on it.
    void StartPrintPeer(bool printDir = true) {
        const std::string peerDir = dir.path() + "/peer";
        std::filesystem::create_directories(peerDir);
        std::vector<std::string> extra;
        if (printDir) extra = {"--print-dir", JoinPath(data, "Print")};
        peer = std::make_unique<postest::TStorePeerProcess>(peerDir, extra);
        for (TPosChat* l : {&link, &shopLink}) {
            l->ServerAddress = "127.0.0.1";
            l->SetClientPort(peer->Port());
            l->ConnectWindowMs = 2000;
            ASSERT_TRUE(l->Connect());
        }
    }
    // The requests the peer got that begin with prefix, in order.
    std::vector<std::string> Sent(const std::string& prefix) {
        std::vector<std::string> out;
        std::string all = Requests(), line;
        for (char c : all) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
            line.clear();
        }
        return out;
    }
    std::string Job(const std::string& name) { return postest::ReadFile(JoinPath(JoinPath(data, "Print"), name)); }
    std::vector<std::string> PrintFolder() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(JoinPath(data, "Print")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The preview lines, line by line (a line holding a break counts as two).
    std::vector<std::string> MemoLines() const {
        std::vector<std::string> out;
        for (const auto& m : memo) {
            std::string line;
            for (size_t i = 0; i < m.size(); ++i) {
                if (m[i] == '\r' && i + 1 < m.size() && m[i + 1] == '\n') {
                    out.push_back(line);
                    line.clear();
                    ++i;
                } else {
                    line += m[i];
                }
            }
            out.push_back(line);
        }
        return out;
    }
    static std::string Preview() { return JoinPath(TerminalDir(), "INVOICE.WPI"); }
    std::string PreviewBytes() { return std::filesystem::exists(Preview()) ? postest::ReadFile(Preview()) : std::string(); }
    std::string BugLog() {
        const std::string f = hub->GetStatusFileName();
        return std::filesystem::exists(f) ? postest::ReadFile(f) : std::string();
    }

    // Settings: the terminal's and the store's.
    void Terminal(const std::string& section, const std::string& key, int n, const std::string& value) {
        LIni->WriteIndexedString(section, key, n, value);
    }
    void TerminalValue(const std::string& section, const std::string& key, const std::string& value) {
        LIni->WriteString(section, key, value);
    }
    void StoreValue(const std::string& section, const std::string& key, const std::string& value) {
        Ini->WriteString(section, key, value);
    }
};

} // namespace printtest
