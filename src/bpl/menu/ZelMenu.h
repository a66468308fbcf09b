#pragma once
// The touch menus: the menu table TOVNMENU (a title record "000" and the buttons after
// it, ordered by MENU_NO + ITEM_NO), read from a copy in the terminal folder and written
// to the shared table of the data folder; the pool of menu items; the button sizes; the
// caption font; and the count-down table, the store server's list of items sold from a
// fixed stock. One TZelMenu per process, made through CreatePosMenu.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bpl/sale/ZelSalesScreenServices.h"
#include "common/Currency.h"

class TDbfTable;

// The pool of menu items: every item ever made, each free or in use. Items keep their
// place for the life of the process.
class TPosMenuItemCache {
public:
    // The first free item (a new one when none is), in use, with empty menu fields, dirty.
    TPosMenuItem* Acquire();
    // Marks a pooled item free and drops its face; anything else is ignored.
    void Release(TPosMenuItem* Item);
    void InvalidateAll();
    size_t Count() const { return FItems.size(); }

private:
    std::vector<std::unique_ptr<TPosMenuItem>> FItems;
};
TPosMenuItemCache& PosMenuItemCache();

// The caption font of every button, as "Font1.bin" in the data folder describes it
// ("family=", "size=", "style=", "colour=" lines; readers skip keys they do not know); an
// empty Family is the screens' default font.
struct TMenuFont {
    std::string Family;
    int Size = 0;
    std::string Style;    // "bold", "italic", "bold italic" or empty
    std::string Colour = {};   // "#rrggbb", empty when never chosen
};
// Reads a font description; false (Font untouched) when the file is missing or unreadable,
// or is an old streamed component (logged).
bool ReadMenuFont(const std::string& Path, TMenuFont& Font);
// Written beside the file and renamed over it: a failed write leaves the old file whole.
void WriteMenuFont(const std::string& Path, const TMenuFont& Font);

// One row of the count-down table: mark ("1" seen in the last summary), "PLU #",
// "Caption", "Quantity", "Reorder". Row 0 holds the headers.
using TCountDownRow = std::array<std::string, 5>;
using TCountDownTable = std::vector<TCountDownRow>;

class TZelMenu : public TPosMenu {
public:
    explicit TZelMenu(bool ShapedButtons);
    ~TZelMenu() override;

    // --- Items and lists.
    TPosMenuItem* NewItem() override;
    void ReleaseItem(TPosMenuItem* Item) override;
    void ReleaseItems(std::vector<TPosMenuItem*>& List) override;
    void InvalidateItems();

    // --- The menu table. Reads go to the terminal's copy, writes to the shared table
    // under its table lock (bounded by LockTimeoutMs), each write followed by a copy.
    // Copies tovnmenu.dbf and tovnmenu.ntx of the data folder beside the program, both
    // under the shared table's lock and renamed into place together; a failed copy keeps
    // the old pair, is traced and raised.
    void CopyMenuTable() override;
    void LoadMenu(const std::string& MenuNumber, std::vector<TPosMenuItem*>& List) override;
    // Lines "MENU_NO=TITLE" (WithLimits: tab MIN tab MAX tab FLAGS) in menu-number order;
    // MainOnly keeps FLAGS 64.
    void LoadMenuNames(std::vector<std::string>& Names, bool WithLimits, bool MainOnly);
    bool MenuExists(const std::string& MenuNumber) override;
    // Writes the list (title first) as records "000", "001" ... of its menu; Removed's
    // records are deleted first. Errors propagate after the table is closed.
    void SaveMenu(TPosMenuList& List, TPosMenuList* Removed);
    void DeleteMenu(const std::string& MenuNumber);
    // Prepares a new menu titled Title in List under the first free number of Names (as
    // LoadMenuNames gives them); nothing is written. Returns the number.
    std::string AddMenu(const std::vector<std::string>& Names, TPosMenuList& List, const std::string& Title);

    // --- Menus built from the departments.
    void CreateMainMenu(bool ReplaceAll);
    void UpdateDepartmentMenus();

    // --- Button sizes (store settings, section "Menu").
    int GetButWid() const { return FButWid; }
    int GetButHgt() const { return FButHgt; }
    int GetButGap() const { return FButGap; }
    int GetSecButWid() const { return FAllSame ? FButWid : FSecButWid; }
    int GetSecButHgt() const { return FAllSame ? FButHgt : FSecButHgt; }
    int GetSecButGap() const { return FAllSame ? FButGap : FSecButGap; }
    int GetPopButWid() const { return FAllSame ? FButWid : FPopButWid; }
    int GetPopButHgt() const { return FAllSame ? FButHgt : FPopButHgt; }
    int GetPopButGap() const { return FAllSame ? FButGap : FPopButGap; }
    void SetButWid(int Value) { SetSize(FButWid, "ButWid", Value, true); }
    void SetButHgt(int Value) { SetSize(FButHgt, "ButHgt", Value, true); }
    void SetButGap(int Value) { SetSize(FButGap, "ButGap", Value, true); }
    void SetSecButWid(int Value) { SetSize(FSecButWid, "SecButWid", Value, false); }
    void SetSecButHgt(int Value) { SetSize(FSecButHgt, "SecButHgt", Value, false); }
    void SetSecButGap(int Value) { SetSize(FSecButGap, "SecButGap", Value, false); }
    void SetPopButWid(int Value) { SetSize(FPopButWid, "PopButWid", Value, false); }
    void SetPopButHgt(int Value) { SetSize(FPopButHgt, "PopButHgt", Value, false); }
    void SetPopButGap(int Value) { SetSize(FPopButGap, "PopButGap", Value, false); }
    bool AllSame() const { return FAllSame; }
    void SetAllSame(bool Value);

    const TMenuFont& MenuFont() const { return FMenuFont; }
    void SetMenuFont(const TMenuFont& Font) { FMenuFont = Font; }
    bool ShapedButtons = false;
    bool ShowPictures = true;
    int64_t LockTimeoutMs = 30000;

    // --- Count-down.
    bool IsCountDownItem(TSellItem& Line) override;
    bool GetCountDown(const std::string& Code, Currency& Qty, Currency& Reorder);
    bool GetCountDownForItem(TSellItem& Line, Currency& Qty, Currency& Reorder);
    // The server's summary into the table; a failed exchange or a malformed reply keeps it.
    void RefreshCountDown();
    // RefreshCountDown, then a copy of the table.
    void FillCountDownGrid(TCountDownTable& Grid);
    const TCountDownTable& CountDownTable() const { return FCountDown; }
    // What the server took off the item's count-down (negative Qty gives back); 0 when
    // the exchange failed.
    Currency ReduceCountDown(const std::string& Code, Currency Qty);
    Currency ReduceCountDownForItem(TSellItem& Line, Currency Qty) override;

private:
    void SetSize(int& Field, const char* Key, int Value, bool Primary);
    std::string SharedFolder() const;
    void OpenShared(TDbfTable& Table);
    void OpenLocal(TDbfTable& Table);
    bool OpenLocalAsking(TDbfTable& Table, const char* Caller, bool Ask);
    void ReadItem(TDbfTable& Table, TPosMenuItem& Item);
    std::string FindPicture(const std::string& Image) const;
    // The data row of the item code (case ignored); 0 when none.
    size_t FindCountDownRow(const std::string& Code) const;

    int FButWid = 80, FButHgt = 50, FButGap = 5;
    int FSecButWid = 80, FSecButHgt = 50, FSecButGap = 5;
    int FPopButWid = 80, FPopButHgt = 50, FPopButGap = 5;
    bool FAllSame = true;
    TMenuFont FMenuFont;
    TCountDownTable FCountDown;
    bool FMalformedShown = false;   // one message per run of malformed summaries
};

// A save gives the first button that is no item button MIN 0 and MAX 1.
void LimitFirstSubMenuButton(TPosMenuList& List);

// The factory the program sets as CreatePosMenu.
std::unique_ptr<TPosMenu> MakeZelMenu(bool ShapedButtons);
// The process's menu model (Menu) when it is a TZelMenu, else null.
TZelMenu* ZelMenu();
