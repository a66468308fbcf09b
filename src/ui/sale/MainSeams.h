#pragma once
// The forms the sales screen's controller events open that other areas build. Each is
// left unset until its form is built; unset, the handler tells the operator that the
// form is not available and goes on with the answer stated.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"

class TPosMenuItem;

struct TMainSeams {
    // The choice popup (TfPopupMenu): made at the device start, docked into Dock or
    // free-standing (null), freed at the stop. Unset: the controller goes on as closed.
    std::function<void(QWidget* Dock)> MakePopupMenu;
    std::function<void()> FreePopupMenu;
    std::function<void(TPosMenuItem* Item)> ShowPopupMenu;
    std::function<void(const std::string& Text)> SearchPopupMenu;
    std::function<void()> HidePopupMenu;
    // The multi-part builder (TfCustomPizzaMenu) for a menu item and the line it builds.
    std::function<void(TPosMenuItem* Item, int LineNumber)> MultiPartBuilder;
    // While the builder is the active form: the index of its "tabPrices" page plus 1;
    // 0 when it is not.
    std::function<int()> BuilderPriceLevel;
    // The price level chooser (TfPriceLevel): its choice, 1 when none is offered, 0 when it
    // was left. Unset: 1.
    std::function<int()> AskPriceLevel;
    // The PLU shift chooser for the code of the current row. Unset: nothing changes.
    std::function<void(const std::string& Code)> AskPluShift;
    // Item information (TfItemInfo) for a code; true while one is open.
    std::function<void(const std::string& Code)> ShowItemInfo;
    std::function<bool()> ItemInfoOpen;
    // The table map (TfSuspend.PickTable). Unset: "OTC", the map's counter-sale choice.
    std::function<std::string(bool OTCMode)> PickTable;
    // The general suspended sales (TfSuspend.PickSuspendedSale). Unset: none.
    std::function<std::string()> PickSuspendedSale;
    // The shopper picker (TfFreqShop.SelectShopper): false when the server is away.
    std::function<bool()> SelectShopper;
    std::function<void()> ShowShopperDetails;   // "F/S Details"
    // The size and colour matrix (TfMatrix) of an item: the chosen row (0 nothing shown,
    // negative cancelled) and its text. Unset: 0.
    std::function<int(const std::string& PluNum, const std::string& Caption, std::string& Chosen)> Matrix;
    // The fuel-pump mapping page as a dialog.
    std::function<void()> ShowFuelConfig;
    // The part payments list ("Part Payments") with its entries.
    std::function<void(const std::vector<std::string>& Entries)> ShowPartPayments;
    // The "Deleted Item" reason for a line: true when confirmed. Unset: true.
    std::function<bool(int Row)> AskDeleteReason;
    // The "Cancel Sale" reason for the sale's total, and the "Refund" reason: true when
    // confirmed. Unset: true.
    std::function<bool(Currency Total)> AskCancelReason;
    std::function<bool()> AskRefundReason;
    // The item information key: the item of the code (blank: the search page), with
    // "Sell This Item".
    std::function<void(const std::string& Code)> ItemInfoKey;
    // The miscellaneous payments menu (TfPayMisc) for Total on a sale without lines: its
    // modal result. Unset: the operation ends.
    std::function<int()> MiscPayments;
    // The tender screen's part payment of the bill (TfPayment.PayPart kind 1): true when
    // paid, the tenders left in SaleMoney. Unset: nothing is paid.
    std::function<bool()> PartPayment;
    // The item extras, the blackboard and the manager menu's forms. Unset: not there yet.
    std::function<void()> ChooseWarranty;    // for the sale's lines
    std::function<void()> EditWarranties;    // the warranty register
    std::function<void()> ShowJournal;       // the electronic journal
    std::function<void()> ShowCertificate;   // for the sale's lines
    std::function<void()> TareWeight;        // the tare and weigh dialog
    std::function<void(const std::string& StockCode)> StockLookup;   // stock at other stores
    // Stock transfer: the store chooser (true on OK) and the target's "number name";
    // FinishTransfer prints the transfer docket, writes the transfer file and drops the sale.
    std::function<bool()> SelectTransferStore;
    std::function<std::string()> TransferTarget;
    std::function<void()> FinishTransfer;
    std::function<void()> ShowBlackBoard;
    std::function<void()> PrintOpenSales;
    std::function<void()> ShowAttendance;
    // The shift snapshot form on page 0 ("Shift Snapshot") or 1 ("Clerk Tender"), modal.
    std::function<void(int Page)> ShowShiftSnapshot;
    std::function<void()> EditMenus;         // the menu button editor on the main menu
    std::function<void(const std::string& MenuCode)> EditMenu;   // the same on one menu
};
