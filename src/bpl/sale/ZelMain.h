#pragma once
// TPosMain: the sale controller of the sales screen. It starts every new sale by industry
// (clerk, shopper, happy hour, table), keeps the sale grid and CurrentSale in step, keeps
// the running totals, deletes lines with their rights and kitchen voids, sells codes and
// menu buttons, and parks and opens tables on the store server.
//
// The screen places one controller, points SellGrid at its grid view and assigns the
// events; the controller never calls a form. The per-sale state is public because the
// sale line reads and consumes it (pending level, embedded price, kitchen parent ...).
//
// Units: ZelMain.cpp (construction, new sale, happy hour, clerk, shopper),
// ZelMainGrid.cpp (grid upkeep, totals, row edits, line deletion, export pricing);
// selling by code and menu and the table operations live in their own units.
#include <functional>
#include <string>
#include <vector>

#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Currency.h"

class TSaleGridView;
class TSellItem;
class TPosMenuItem;

using TShowPopupMenuEvent = std::function<void(TPosMenuItem* MenuItem)>;

// What the controller needs of units built beside it. The constructor points the data
// module's two at DM; an unset member reads as stated.
struct TPosMainLinks {
    // Records the void of a deleted line. Unset: TCalc.VoidItem of the global Calc.
    std::function<void(TSellItem& Line)> VoidItem;
    // TDM.UpdatePluSubOnHand: takes Qty off the size-colour stock of the line's item
    // (a negative Qty gives it back).
    std::function<void(TSellItem& Line, Currency Qty)> UpdatePluSubOnHand;
    // TDM.GetTableStatus: the status letter of a table (creates a missing clerk table).
    std::function<std::string(const std::string& SaleID)> GetTableStatus;
    // Application.Terminated: ends the table loop of a new sale. Unset: never.
    std::function<bool()> Terminating;
};

class TPosMain {
public:
    static constexpr const char* kUnit = "Source/Client/PosBPL/dbf/ZelMain";
    // The grid holds at most this many lines.
    static constexpr int kMaxLines = 500;

    TPosMain();
    ~TPosMain();
    TPosMain(const TPosMain&) = delete;
    TPosMain& operator=(const TPosMain&) = delete;

    // --- published properties (the screen sets them)
    // The sale grid with the total, item count, change panel and table label beside it.
    TSaleGridView* SellGrid = nullptr;
    // The VIP key; must be set before a new sale.
    const void* CM_VIP = nullptr;
    TPosMainLinks Links;

    // --- published events
    TGetStringEvent OnGetGeneralResumedName;
    TGetStringEvent OnSetGeneralSuspendName;
    TShowProgressEvent OnShowProgress;
    TNotifyEvent OnResetForNewSale;
    TNotifyEvent OnHideProgress;
    TGetStringEvent OnGetFrequentShopper;
    TStringEvent OnSetFrequentShopper;
    TGetIntEvent OnGetCovers;
    TGetStringEvent OnGetSeat;
    TNotifyEvent OnChangeClerk;
    TNotifyEvent OnNewFreqShopper;
    TTableResumeEvent OnTableArrayResume;
    TNotifyEvent OnCountDown;
    TStringEvent OnShowItemInfo;
    TGetCurrencyEvent OnGetWeight;
    TRearDisplayEvent OnRearDisplay;
    TSetStatusMsgEvent OnSetStatusMsgEvent;
    TStringEvent OnSearchPLU;
    TNotifyEvent OnRedrawMenu;
    TShowPopupMenuEvent OnShowPopupMenu;
    TNotifyEvent OnHidePopupMenu;
    TPassWordEvent OnClerkPassword;
    TPassWordEvent OnManagerPassword;
    TCurrencyEvent OnPartPaidChanged;
    TNotifyEvent OnHospitalityDone;

    // --- callbacks the screen assigns in code
    std::function<void()> OnSuspend;
    std::function<void(const std::string& Text)> OnJournal;
    std::function<void(const std::string& StockCode)> OnStockLookup;
    std::function<int()> OnAskPriceLevel;
    std::function<int()> OnAskShiftLevel;
    std::function<int()> OnAskMatrix;
    std::function<void()> OnDebtorResumed;
    std::function<void(TPosMenuItem* MenuItem)> OnPizzaMenu;
    std::function<bool(int Row)> OnExplainDelete;

    // --- controller state (see the header comment)
    TRxTx FQuery;
    int FSaveTableDepth = 0;
    TPosMenuItem* FCurrentPopup = nullptr;
    TStatMsg FStatus = TStatMsg::msOK;
    bool FBistroTab = false;
    bool FBistroRelease = false;     // a kitchen send clears the tab (set by the tables screen)
    bool FExportSale = false;
    std::string FActiveMenu;
    // Popup menus still to be shown, last on top; their items belong to the menu pool.
    std::vector<TPosMenuItem*> FPendingPopups;
    bool FHappyHour = false;
    bool FLevelShift = false;        // screen
    std::string FHappyName;
    int FHappyLevel = 1;
    int FLevelMode = 0;              // screen
    int FPendingLevel = 1;           // screen
    int FKitchenParentLine = 0;
    Currency FHappyAdjust;
    std::string FMenuNumber;
    bool FLevelPending = false;      // screen
    bool FLoading = false;
    bool FPackageMode = false;
    bool FForceClerkChange = false;  // screen
    bool FEmptyTable = false;
    bool FEmbeddedPrice = false;
    Currency FEmbeddedAmount;
    // The given price is a fuel pump's unit price for the quantity in the entry row: the
    // line is charged as metered, whole, and asks nothing of the clerk.
    bool FEmbeddedMetered = false;   // screen
    // Linked menus still to pop up, and linked items still to sell ("code=quantity").
    std::vector<std::string> FPendingMenus;
    std::vector<std::string> FPendingItems;
    int FDiscountKey = 0;
    std::string FSeat;               // at most 3 characters
    bool FPriceEnquiry = false;      // screen
    bool FItemInfo = false;          // screen
    bool FLoadFullTab = false;       // screen
    // A park that went out without an answer: its table and the lines it carried. The next
    // park of that table first asks the server what it holds.
    struct TUnansweredPark {
        std::string Id;
        bool Tab = false;
        std::vector<std::string> Lines;
    } FUnansweredPark;
    // The screen's refund and balance labels: shown (true) or hidden.
    std::function<void(bool Visible)> FRefundLabel;
    std::function<void(bool Visible)> FTotalLabel;

    // --- the controller (ZelMain.cpp)
    void SetStatusMsg(TStatMsg Stat);
    void SetActiveMenu(const std::string& Value) { FActiveMenu = Value; }
    void SetBistro(bool Value) { FBistroTab = Value; }
    void ResetForNewSale();
    void ChangeClerk();
    void GetHappyHour();
    void NewFreqShopper();
    void HospitalityDone(const std::string& Caller);

    // --- grid, totals and deletion (ZelMainGrid.cpp)
    void DrawRow(int Row);
    void RefreshGrid();
    void ClearEntryRow();
    void GotoNextLine();
    void FocusGrid(bool ToLastRow);
    void CheckItemCount();
    void RecalcTotals();
    void RowEdited(int Row);
    void DeleteItem(int Row, bool Ask, bool SkipRights);
    void SetExportSale(bool Value);
    void ResetAllPrices();

    // --- selling by code and menu (its own unit)
    void SellCode(const std::string& Code);
    void SelectMenuItem(TPosMenuItem* Item);
    bool SellCurrentRow();
    bool FindPLUItem(const std::string& Code, bool LinkMenus);
    TStatMsg SellNewLine(bool LinkMenus, Currency Qty);
    bool QueuePopupMenu(const std::string& MenuNo);
    void ShowNextPopupMenu();
    void ClosePopupMenu();
    void AskDescription(int Row);
    // False when the pad was left or the line refused what was typed: the line is as it was.
    bool AskPrice(int Row);
    // False when a quantity pad was left: the line is as it was.
    bool AskQuantity(int Row);
    bool AskLineTotal(int Row);
    // Takes a line being sold out of the sale as if it was never sold: what the
    // count-down and the asked quantity's stock took goes back, and no void is written.
    void WithdrawLine(int Row, Currency StockTaken);
    void AskDeliveryCharge();

    // --- table operations (their own unit)
    // Parks the sale on its table; SendKitchen: its kitchen orders go once it is parked.
    // False when the server did not take it: the sale stays, the operator is told (without
    // the table when the table holds other lines by now).
    bool SuspendTable(bool SendKitchen = false);
    // What a park came to: Held is not parked with the table still this terminal's;
    // Elsewhere is a table that holds other lines than the sale and is no longer held here;
    // Unknown, one whose lines cannot be compared with the sale's.
    enum class TParkResult { Parked, Held, Refused, NoAnswer, Elsewhere, Unknown };
    TParkResult ParkSale(std::string& Holder);
    bool ResumeTable(bool AskPrompts = true, bool AskSeat = false);
    void LoadSuspendedSale(bool KeepLines);
    void BuildSuspendMessage();
    void ClearTable();
    void SetTableStatus(const std::string& Text);
    bool SaveTable(const std::string& Caller);
    bool SaveSaleToTable();
    void SendKitchenOrders(bool PrintCopy);
    void SuspendGeneral(bool StartNewSale, std::string& Name);
    void ResumeGeneral();
    void SuspendResumeButton();
    void AskSeat(bool Ask);

private:
    void Require(bool Assigned, const char* What) const;
    void AskForClerk();
    void SwitchRefundOff(bool KeepLines = false);   // ZelMainTables.cpp
    void BuildPark();
    TParkResult ReadBackPark(std::string& Holder);
    void DeleteOneLine(int Row, bool& CountDownGiven);
};

// The controller of the sales screen; null while there is none.
extern TPosMain* MainController;
