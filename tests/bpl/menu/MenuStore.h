#pragma once
// The real touch-menu model on a store made by mkstore: the shared menu table in the data
// folder, its copy in the terminal folder, and helpers that rewrite the shared table and
// read records back.
#include <fstream>
#include <sstream>

#include "bpl/sale/SellStore.h"
#include "bpl/menu/ZelMenu.h"
#include "dbf/NtxDbfIndex.h"

namespace selltest {

struct TMenuRecord {
    TMenuRecord(std::string menu, std::string item, std::string title, std::string plu = {}, std::string caption = {})
        : Menu(std::move(menu)), Item(std::move(item)), Title(std::move(title)), Plu(std::move(plu)),
          Caption(std::move(caption)) {}
    std::string Menu, Item, Title, Plu, Caption, Image;
    bool IsPlu = false;
    int Min = 0, Max = 0, Pizza = 0, Flags = 0, Fg = 0, Bg = 0;
};

struct TMenuStore : TSellStore {
    std::unique_ptr<TZelMenu> model;

    void SetUp() override {
        TSellStore::SetUp();
        model = std::make_unique<TZelMenu>(true);
        Menu = model.get();
    }
    void TearDown() override {
        Menu = nullptr;
        model.reset();
        TSellStore::TearDown();
    }

    std::string SharedTable() { return JoinPath(data, "TOVNMENU.DBF"); }

    // Replaces the shared table's records (index kept up to date) and copies it.
    void WriteMenus(const std::vector<TMenuRecord>& records) {
        {
            TDbfTable t;
            t.SetTableName(SharedTable());
            t.SetTranslateASCII(true);
            t.SetExclusive(true);
            t.Open();
            NtxOpenIndex(t, "TOVNMENU.NTX");
            t.Zap();
            for (const auto& r : records) {
                t.Append();
                t.FieldByName("MENU_NO").SetAsString(r.Menu);
                t.FieldByName("ITEM_NO").SetAsString(r.Item);
                t.FieldByName("TITLE").SetAsString(r.Title);
                t.FieldByName("L_PLU").SetAsBoolean(r.IsPlu);
                t.FieldByName("PLU_NUM").SetAsString(r.Plu);
                t.FieldByName("CAPTION").SetAsString(r.Caption);
                t.FieldByName("IMAGE").SetAsString(r.Image);
                t.FieldByName("MIN").SetAsInteger(r.Min);
                t.FieldByName("MAX").SetAsInteger(r.Max);
                t.FieldByName("PIZZA").SetAsInteger(r.Pizza);
                t.FieldByName("FLAGS").SetAsInteger(r.Flags);
                t.FieldByName("FG_COLOUR").SetAsInteger(r.Fg);
                t.FieldByName("BG_COLOUR").SetAsInteger(r.Bg);
                t.Post();
            }
            t.Close();
        }
        model->CopyMenuTable();
    }

    std::string BugLog() { return postest::ReadFile(TDM::StatusFileName()); }

    // Every file name of a folder, sorted.
    static std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A menu title record and item buttons.
inline std::vector<TMenuRecord> MenuRecords(const std::string& menu, const std::string& title,
                                            const std::vector<std::string>& codes) {
    std::vector<TMenuRecord> r{{menu, "000", title}};
    int n = 0;
    for (const auto& c : codes) {
        char pos[16];
        std::snprintf(pos, sizeof pos, "%03d", ++n);
        TMenuRecord b{menu, pos, ".", c, "Item " + c};
        b.IsPlu = true;
        r.push_back(b);
    }
    return r;
}

} // namespace selltest
