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

// One button of a touch menu (pooled by the menu model).
class TPosMenuItem {
public:
    std::string MENU_NO;
    std::string ITEM_NO;
    bool L_PLU = false;   // the button links an item
    std::string PLU_NUM;
    std::string PizzaNo;
    int MAX = 0;
    int Shown = 0;        // the shown counter
};

// The sale controller's stack of open popup menus.
class TPosMenuList {
public:
    virtual ~TPosMenuList() = default;
    virtual void Add(TPosMenuItem* Item) = 0;
    virtual TPosMenuItem* GetItem(int Index) = 0;
    // Releases the last item to the pool and removes it.
    virtual void DeleteLast() = 0;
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
