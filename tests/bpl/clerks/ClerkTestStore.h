/*
 * Lays out a small store in a temporary folder and routes the global SetupLinks to it, so that
 * clerk code run by a test works there. Rows given as name and text pairs pass through AddRows
 * into the two tables, which are closed again before the links are set. Afterwards a test reads
 * the totals back with Rows or RowsOf, which open the table anew. The links are global and two of
 * them point into this object, so two stores must not overlap in time.
 */
#pragma once
// A store folder with the running totals of store 100 (the columns and indexes the store
// tool writes) and the clerk groups, pointed at by the set-up links.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/zelCards.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace clerktest {

using TRow = std::vector<std::pair<std::string, std::string>>;

inline std::vector<TDbfFieldDef> TrSumFields() {
    std::vector<TDbfFieldDef> f = {{"CATEG", 'C', 1}, {"NUMBR", 'C', 5}, {"DESCRIP", 'C', 30}};
    // Six prefixes times four suffixes give 24 totals columns. The first letter picks the
    // decimals: SALEQMTD starts with S and gets 4, DISCDMTD starts with D and gets 2.
    for (const char* p : {"Q", "D", "GST", "DISCD", "SALEQ", "TIP"})
        for (const char* s : {"YES", "WTD", "MTD", "YTD"})
            f.push_back({std::string(p) + s, 'N', 14, (p[0] == 'Q' || p[0] == 'S') ? 4 : 2});
    for (int i = 1; i <= 5; ++i) f.push_back({"WEEK" + std::to_string(i), 'N', 14, 2});
    f.push_back({"GLACCTC", 'C', 10});
    f.push_back({"GLACCT1", 'C', 10});
    f.push_back({"GLACCT2", 'C', 10});
    f.push_back({"QLY", 'N', 10, 2});
    for (int i = 1; i <= 7; ++i) f.push_back({"P" + std::to_string(i), 'C', 16});
    f.push_back({"P8", 'L', 1});
    f.push_back({"P9", 'C', 16});
    f.push_back({"P10", 'C', 16});
    f.push_back({"ACTIVE", 'L', 1});
    f.push_back({"STORE", 'C', 3});
    return f;
}

// The table must already be open. Columns a row does not name keep what Append gave them.
inline void AddRows(TDbfTable& t, const std::vector<TRow>& rows) {
    for (const auto& row : rows) {
        t.Append();
        for (const auto& [name, value] : row) t.FieldByName(name).SetAsString(value);
        t.Post();
    }
}

class TStoreFolder {
public:
    explicit TStoreFolder(const std::vector<TRow>& totals = {}, const std::vector<TRow>& groups = {}) {
        const std::string trsum = dir.file("TRSUM100.DBF");
        TDbfTable::CreateTable(trsum, TrSumFields());
        {
            TDbfTable t;
            t.SetDatabaseName(dir.path());
            t.SetTableName("TRSUM100.DBF");
            t.SetTranslateASCII(true);
            t.SetExclusive(true);
            t.Open();
            AddRows(t, totals);
            // Built after the rows are in, so the keys cover them. Keys compare as text, so
            // numbers need left padding: "5    9" sorts before "5   10".
            NtxCreateIndex(t, "TRNUM100.NTX", {"CATEG+NUMBR", "", false, false});
            NtxCreateIndex(t, "TRNAM100.NTX", {"CATEG+UPPER(DESCRIP)", "", false, false});
            t.Close();
        }
        TDbfTable::CreateTable(dir.file("CLERKGRP.DBF"),
                               {{"STORE", 'C', 3}, {"NUMBER", 'N', 3}, {"NAME", 'C', 20}, {"OPTIONS", 'C', 30},
                                {"REPORTS", 'C', 19}, {"DISCOUNTS", 'C', 10}, {"MAXDISC", 'N', 6, 2}});
        {
            TDbfTable g;
            g.SetDatabaseName(dir.path());
            g.SetTableName("CLERKGRP.DBF");
            g.Open();
            AddRows(g, groups);
            g.Close();
        }
        // Starts from blank links, so nothing set by an earlier test survives beside the four set
        // here.
        SetupLinks = TSetupLinks();
        const std::string path = dir.path();
        SetupLinks.DataPath = [path] { return path; };
        SetupLinks.StoreNumber = [] { return std::string("100"); };
        SetupLinks.ReadTerminal = [this](const std::string& s, const std::string& k, const std::string& d) {
            auto it = terminal.find(s + ":" + k);
            return it == terminal.end() ? d : it->second;
        };
        SetupLinks.WriteTerminal = [this](const std::string& s, const std::string& k, const std::string& v) {
            terminal[s + ":" + k] = v;
        };
    }
    // The terminal callbacks hold this object's address, so they are dropped before its members
    // are destroyed.
    ~TStoreFolder() { SetupLinks = TSetupLinks(); }

    // Every row of TRSUM100 as name -> trimmed text, in file order.
    std::vector<std::map<std::string, std::string>> Rows() const {
        TDbfTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName("TRSUM100.DBF");
        t.SetTranslateASCII(true);
        t.Open();
        std::vector<std::map<std::string, std::string>> out;
        for (t.First(); !t.Eof(); t.Next()) {
            std::map<std::string, std::string> row;
            for (int i = 0; i < t.FieldCount(); ++i) {
                std::string v = t.Fields(i).AsString();
                // Only leading blanks are cut: "    9" becomes "9", and an all-blank value is
                // erased whole.
                v.erase(0, v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
                row[t.Fields(i).FieldName()] = v;
            }
            // An extra entry, not a column: NUMBR with its padding, for tests that check the
            // alignment.
            row["RAWNUMBR"] = std::string(t.FieldByName("NUMBR").RawText());
            out.push_back(row);
        }
        t.Close();
        return out;
    }
    // The rows of category 3 whose trimmed NUMBR is number.
    std::vector<std::map<std::string, std::string>> RowsOf(const std::string& number) const {
        // Compares with the trimmed text, so pass "9", not "    9".
        std::vector<std::map<std::string, std::string>> out;
        for (auto& r : Rows())
            if (r["CATEG"] == "3" && r["NUMBR"] == number) out.push_back(r);
        return out;
    }

    postest::TTempDir dir;
    std::map<std::string, std::string> terminal;   // Section:Key -> value
};

} // namespace clerktest
