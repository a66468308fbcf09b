#pragma once
// What the core and the sale engine call of the sales screen and the touch-menu model.
// The sales-screen area implements these. The forms TfMain, TfCountDown, TfPLUItem,
// TfStockLookup, TfStoreSelect and TfClerkLogOn are made once by the start-up and kept
// until the program ends; the sale controller reaches TfMain only through its events.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Currency.h"

class TSell;
class TSellItem;

// One menu record in memory (a title or a button), taken from the menu model's pool. The
// sale controller's names stay; the rest follow the menu table.
class TPosMenuItem {
public:
    bool IsFree = false;             // unused in the pool
    std::shared_ptr<void> Face;      // the screens' cached rendering; dropped in the pool
    bool Dirty = true;               // Face must be rendered again
    int MAX = 0;                     // MAX: times a popup menu is shown at most
    std::string Caption;
    std::string MENU_NO;
    std::string ITEM_NO;
    std::string Title;               // "." shows Caption instead
    std::string Detail;              // second caption line of search results
    std::string PLU_NUM;             // item code, or the menu the button opens
    std::string Image;
    std::string Shape;
    std::string PicturePath;         // the Image file found at load time; empty when none
    std::string Style;
    bool L_PLU = false;              // the button sells an item
    int FgColour = 0;
    int BgColour = 0;
    int MinRepeats = 0;              // MIN
    int Shown = 0;                   // times a pending popup menu has been shown
    int Marked = 0;                  // 1 while chosen in the multi-part builder
    std::string PizzaNo;             // PIZZA; empty for 0

    // True also marks the face dirty.
    void SetFree(bool Value);
    // Equal indexes give white on black.
    void SetColours(int Fg, int Bg);
    void SetMax(int Value) { MAX = Value; }
    void Invalidate() { Dirty = true; }
    // Copies the menu fields of a title record; Shape, Detail, Marked and the face stay.
    void Assign(const TPosMenuItem& Source);
};

// The items of one menu in display order (title first when loaded). The list does not own
// its items: they go back to the pool through TPosMenu::ReleaseItems or DeleteLast.
class TPosMenuList : public std::vector<TPosMenuItem*> {
public:
    std::string Name;   // for the removal log line only
    void Add(TPosMenuItem* Item) { push_back(Item); }
    TPosMenuItem* GetItem(int Index) { return at(static_cast<size_t>(Index)); }
    TPosMenuItem* Last() { return empty() ? nullptr : back(); }
    // Releases the last item to the pool, removes it and logs "%s delete -> %d".
    void DeleteLast();
    // The index of the last item whose trimmed PLU_NUM equals the trimmed code; -1 when none.
    int IndexOfPLU(const std::string& Code) const;
};

// The touch-menu model; made by TPosGlobals.CreateGlobals (Pictures true at start-up).
class TPosMenu {
public:
    virtual ~TPosMenu() = default;
    // Copies "tovnmenu.dbf" and "tovnmenu.ntx" from the data folder into the terminal
    // folder, overwriting; a failed copy is traced and raises the system's error.
    virtual void CopyMenuTable() = 0;
    // Reduces the store server's count-down of the line's item (or its linked item) by
    // Qty and returns the server's answer in units of the line; 0 when the exchange fails.
    virtual Currency ReduceCountDownForItem(TSellItem& Line, Currency Qty) = 0;
    // True when the local menu table holds the title record ("000") of the menu, and when
    // the table cannot be opened.
    virtual bool MenuExists(const std::string& MenuNumber) = 0;
    virtual TPosMenuItem* NewItem() = 0;
    virtual void ReleaseItem(TPosMenuItem* Item) = 0;
    virtual void ReleaseItems(std::vector<TPosMenuItem*>& List) = 0;
    // The title record first; asks "Failed to open menu. Retry?" when the table cannot be opened.
    virtual void LoadMenu(const std::string& MenuNumber, std::vector<TPosMenuItem*>& List) = 0;
    virtual bool IsCountDownItem(TSellItem& Line) = 0;
};
// How CreateGlobals makes the menu model; the sales-screen area sets it.
using TPosMenuFactory = std::unique_ptr<TPosMenu> (*)(bool Pictures);
extern TPosMenuFactory CreatePosMenu;

// The wristband reader: with a callback it listens on its serial port and hands each code
// read (hexadecimal) to the callback, then stops; without one it stops listening.
class TPosKep {
public:
    virtual ~TPosKep() = default;
    virtual void Listen(std::function<void(const std::string& Code)> Callback) = 0;
};

// The sales screen as the start menu and the keyboard use it.
class TfMainServices {
public:
    virtual ~TfMainServices() = default;
    // Resets the controller for a new sale, sets the quick-pay "Due" caption and the open
    // sales/tables caption, and shows "Drawer Limit Exceeded" (caption "POS") when over.
    virtual void NewSale() = 0;
    // Asks the reference fields into RefField 1..3 when Crystal:EnableRefField is on.
    virtual void FinalizeSale() = 0;
    // "Synchronise Data": the full refresh of the item cache.
    virtual void CM_SynchroniseDataClick() = 0;
    // The posted message WM_USER: 0 runs the start timer, 1 the synchronisation.
    virtual void HandleUserMessage(int Param) = 0;
    // The clerk log-off timer, stopped by the keyboard's clerk prompts.
    virtual bool LogonTimerEnabled() = 0;
    virtual void SetLogonTimerEnabled(bool On) = 0;
};

// The fingerprint identification form ("Clerk Registration"): the matched clerk's code,
// empty when none matched or the form was closed.
class TfFingerPrint {
public:
    virtual ~TfFingerPrint() = default;
    virtual std::string Execute(std::string& ClerkCode) = 0;
};
