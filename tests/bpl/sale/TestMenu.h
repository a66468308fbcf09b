#pragma once
// The touch-menu model as the selling tests need it: menus held in memory, a pool of
// items that counts what is out, and the count-down sent to the store server.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSellPLU.h"

namespace selltest {

class TTestMenu : public TPosMenu {
public:
    // Menu number -> title record first, then its buttons.
    std::map<std::string, std::vector<TPosMenuItem>> Menus;
    std::set<std::string> CountDownCodes;
    int Out = 0;   // pooled items not given back

    void CopyMenuTable() override {}
    Currency ReduceCountDownForItem(TSellItem& Line, Currency Qty) override {
        Currency taken;
        ReduceCountDownOnServer(Line, Qty, taken);
        return taken;
    }
    bool MenuExists(const std::string& MenuNumber) override { return Menus.count(MenuNumber) > 0; }
    TPosMenuItem* NewItem() override {
        ++Out;
        FPool.push_back(std::make_unique<TPosMenuItem>());
        return FPool.back().get();
    }
    void ReleaseItem(TPosMenuItem* Item) override {
        if (Item) --Out;
    }
    void ReleaseItems(std::vector<TPosMenuItem*>& List) override {
        for (auto* i : List) ReleaseItem(i);
        List.clear();
    }
    void LoadMenu(const std::string& MenuNumber, std::vector<TPosMenuItem*>& List) override {
        auto it = Menus.find(MenuNumber);
        if (it == Menus.end()) return;
        for (const auto& b : it->second) {
            TPosMenuItem* i = NewItem();
            *i = b;
        }
        for (size_t k = FPool.size() - it->second.size(); k < FPool.size(); ++k) List.push_back(FPool[k].get());
    }
    bool IsCountDownItem(TSellItem& Line) override { return CountDownCodes.count(Line.CODE) > 0; }

private:
    std::vector<std::unique_ptr<TPosMenuItem>> FPool;
};

// A menu: its title with MAX, and buttons selling the codes.
inline std::vector<TPosMenuItem> MakeMenu(const std::string& number, int max, const std::vector<std::string>& codes) {
    std::vector<TPosMenuItem> m;
    TPosMenuItem title;
    title.MENU_NO = number;
    title.ITEM_NO = "000";
    title.MAX = max;
    m.push_back(title);
    int n = 1;
    for (const auto& c : codes) {
        TPosMenuItem b;
        b.MENU_NO = number;
        b.ITEM_NO = std::to_string(n++);
        b.L_PLU = true;
        b.PLU_NUM = c;
        m.push_back(b);
    }
    return m;
}

} // namespace selltest
