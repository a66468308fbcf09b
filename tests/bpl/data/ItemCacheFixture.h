/*
 * Builds the DBF item table that a cache refresh reads, and gives tests ways to change it and to
 * see what the cache then holds. SetUp leaves an empty table in a temporary folder, and AddItems
 * and EditItem open, write and close it on each call. Nothing reaches the cache until the test
 * itself calls Refresh, which finds the table through the hooks set by Wire. Rows and Captions
 * then read the cache side, so a test compares the two.
 */
#pragma once
// A store's DBF item table and an item cache on it, for the item cache tests.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelDataSQL.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"

namespace itemcache {

// LASTCHANGE of 1 January 2025 plus the given seconds.
inline std::string Stamp(int seconds, int ymd = 20250101) {
    // Eight date digits and five for the seconds fill the 13 characters of LASTCHANGE: Stamp(1000)
    // is 2025010101000, read back as 00:16:40. The product does not fit in 32 bits, hence int64_t.
    return std::to_string(int64_t(ymd) * 100000 + seconds);
}

// Item numbers are stored right-aligned in 16 characters, so a look-up by PLU_NUM needs the same
// padding. A longer string comes back uncut.
inline std::string PadL(const std::string& s, size_t w = 16) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// The fields of the store's item table PLU__<store>.
inline std::vector<TDbfFieldDef> ItemFields() {
    // LASTCHANGE must stay first: a test widens it as element 0.
    std::vector<TDbfFieldDef> f;
    auto C = [&](const char* n, int w) { f.push_back({n, 'C', w, 0, 0}); };
    auto N = [&](const char* n, int w, int d = 0) { f.push_back({n, 'N', w, d, 0}); };
    auto L = [&](const std::string& n) { f.push_back({n, 'L', 1, 0, 0}); };
    C("LASTCHANGE", 13); C("PSTATUS", 4); C("PLU_NUM", 16); C("STOKCODE", 16); C("CAPTION", 50);
    N("GROUP", 4); N("DEPT", 4);
    for (const char* n : {"CONDIMENT", "PREPITEM", "COUNTDOWN", "ZEROPRICE", "NEGITEM"}) L(n);
    for (int i = 1; i <= 6; ++i) N(("PRICE" + std::to_string(i)).c_str(), 12, 2);
    L("DISC"); N("SPECIAL1", 12, 2);
    f.push_back({"STARTDATE", 'D', 8, 0, 0}); f.push_back({"ENDDATE", 'D', 8, 0, 0});
    f.push_back({"NOTES", 'M', 10, 0, 0});
    L("VALD"); N("TAX", 1); N("STUBS", 3);
    for (const char* n : {"CALCQTY", "ASKDESC", "ASKAMT", "DBLQTY", "ASKPRICE", "WEIGHITEM", "DESC", "REDPRINT"}) L(n);
    N("PRIORITY", 3);
    for (int i = 1; i <= 8; ++i) L("KP" + std::to_string(i));
    C("KPCAPTION", 20);
    for (int i = 1; i <= 8; ++i) L("KP" + std::to_string(i) + "_SYMP");
    L("NOSURCH"); C("MIXMATCH", 2);
    for (int i = 1; i <= 4; ++i) C(("MENU" + std::to_string(i)).c_str(), 16);
    N("COST", 12, 4);
    for (int i = 1; i <= 5; ++i) N(("PB" + std::to_string(i)).c_str(), 12, 2);
    N("PQTYONHAND", 12, 3); N("QTYPERSALE", 10, 3); N("PKG_WEIGHT", 10, 3);
    for (int i = 1; i <= 6; ++i) C(("PRICENAME" + std::to_string(i)).c_str(), 8);
    C("TIMESALE", 16); C("LINK_PLU", 16); L("ASKPLEVEL"); C("STORE", 4); C("PICTURE", 32);
    L("ISMSG"); L("CHECK_ID"); L("ASKSN"); C("UPDATEFLAG", 1);
    return f;
}

// The item table of store 100 in a data folder and a cache in the terminal folder.
class TItemCacheTest : public ::testing::Test {
protected:
    postest::TTempDir Data;
    std::string ItemPath;
    // Filled by the hook from Wire, which holds this fixture's address, so a wired cache must not
    // outlive the fixture.
    std::vector<std::string> Log;

    void SetUp() override {
        ItemPath = JoinPath(Data.path(), "PLU__100.DBF");
        TDbfTable::CreateTable(ItemPath, ItemFields());
    }

    // Opens the item table for changes; the caller closes it.
    std::unique_ptr<TDbfTable> OpenItems() {
        auto t = std::make_unique<TDbfTable>();
        t->SetTableName(ItemPath);
        t->SetTranslateASCII(true);
        t->Open();
        return t;
    }

    // Items 1..n: caption "Item i", stock code "S<i>", price 1 = i.50, stamp second i.
    void AddItems(int from, int to, const std::string& captionPrefix = "Item ", int stampBase = 0) {
        auto t = OpenItems();
        for (int i = from; i <= to; ++i) {
            t->Append();
            // The base is added to the item number, not to a running count: items 1001 and 1002
            // with base 4000 get seconds 5001 and 5002.
            t->FieldByName("LASTCHANGE").SetAsString(Stamp(stampBase + i));
            t->FieldByName("PLU_NUM").SetAsString(PadL(std::to_string(i)));
            t->FieldByName("STOKCODE").SetAsString("S" + std::to_string(i));
            t->FieldByName("CAPTION").SetAsString(captionPrefix + std::to_string(i));
            t->FieldByName("DEPT").SetAsInteger(i % 5 + 1);
            t->FieldByName("GROUP").SetAsInteger(2);
            t->FieldByName("PRICE1").SetAsString(std::to_string(i) + ".50");
            t->FieldByName("DISC").SetAsBoolean(true);
            t->FieldByName("TAX").SetAsInteger(1);
            t->FieldByName("STORE").SetAsString("100");
            t->Post();
        }
        t->Close();
    }

    // Sets fields of the record with this item number.
    void EditItem(int number, const std::vector<std::pair<std::string, std::string>>& values) {
        auto t = OpenItems();
        // A failed assertion leaves only this helper; the calling test runs on with the record
        // unchanged.
        ASSERT_TRUE(t->Locate({"PLU_NUM"}, {PadL(std::to_string(number))})) << number;
        t->Edit();
        // LASTCHANGE moves only if the caller lists it, which lets a test make a change that a
        // change-stamp refresh passes over.
        for (const auto& [name, value] : values) t->FieldByName(name).SetAsString(value);
        t->Post();
        t->Close();
    }

    void Wire(TDMS& dms) {
        dms.OnGetItemTable = [this] { return ItemPath; };
        dms.OnGetStoreNumber = [] { return std::string("100"); };
        dms.OnBugTrack = [this](const std::string& s) { Log.push_back(s); };
    }

    std::unique_ptr<TDMS> MakeCache() {
        // The hooks are set after construction, so anything the constructor reports cannot reach
        // Log.
        auto dms = std::make_unique<TDMS>();
        Wire(*dms);
        return dms;
    }

    // The path is the same for each cache, so a second one made in a test opens what the first
    // left behind.
    static std::string CachePath() { return JoinPath(TerminalDir(), "Client.SQD"); }

    static int Rows(TDMS& dms) { return dms.CountRows("PLU_Item"); }

    // Captions of every cached item, by number.
    static std::vector<std::string> Captions(TDMS& dms) {
        std::vector<std::string> out;
        // The cast orders the padded text by value, so with items 1..n and no gaps, item i is at
        // index i - 1. A number such as O'BRIEN casts to 0 and sorts first.
        dms.OpenQuery(dms.Qry, "select Caption from PLU_Item order by cast(PLU_NUM as integer)");
        for (; !dms.Qry.Eof(); dms.Qry.Next()) out.push_back(dms.Qry.AsText(0));
        // This is the cache's own query object, so callers must not be stepping it; left open, it
        // would go on holding its snapshot.
        dms.Qry.Close();
        return out;
    }
};

}  // namespace itemcache
