#pragma once
// TfMain (fMain): the sales screen on which a clerk rings a sale up. It hosts the sale
// controller (TPosMain) with the sell grid, routes the keys of the screen, dispatches the
// speed buttons and F1 to F12 by function number, gets a clerk through the log-on loop and
// runs Total: the tender loop around the tender screen, the change, the drawer and the
// posting. Units: Main.cpp (the form and its layout), MainKeys.cpp (key routing, function
// numbers, grid selection and editing), MainTender.cpp (clerk log-on, Total, tender loop),
// MainMenus.cpp (the two touch-menu columns and the choice of main menu), MainEvents.cpp
// (the sale controller's events), MainDevices.cpp (scanner, scale, rear display),
// MainCommands.cpp (cancel, refund, discounts, quick pay, price levels), MainManager.cpp
// (the manager menu), MainIdle.cpp (idle log-off and auto-suspend), MainExtras.cpp (the
// item extras, stock transfer, item information, the blackboard and keeping the focus).
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/shell/ZelMiscFuncs.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Currency.h"
#include "common/StopWatch.h"
#include "ui/sale/MainSeams.h"
#include "ui/sale/PanelCache.h"
#include "ui/sale/SellGrid.h"

class QFrame;
class QLabel;
class QAction;
class QMenu;
class TMenuFrame;
class QPushButton;
class QTimer;
class QKeyEvent;
class TPosMain;
class TSell;
class TfBigMenu;
class TfCustomerPanel;
class TZELCommDriver;

class TfMain : public QWidget, public TfMainServices {
    Q_OBJECT
public:
    explicit TfMain(QWidget* parent = nullptr);
    ~TfMain() override;

    // --- what the start menu and the keyboard use
    bool StartFlag = false;         // set by the start menu before it shows the screen
    int StartMessages = 0;          // start messages taken
    std::function<void()> OnLeave;  // shows the start menu again (FormClose)
    void NewSale() override;
    void FinalizeSale() override;   // the reference prompts
    void CM_SynchroniseDataClick() override;
    void HandleUserMessage(int Param) override;
    bool LogonTimerEnabled() override;
    void SetLogonTimerEnabled(bool On) override;
    void PostUserMessage(int Param);

    // --- seams of screens built elsewhere. PaySale: the tender screen's result (0 paid,
    // 1 cancelled, 2 split, 3 part payment); unset, payment is not available.
    std::function<int(bool AllowSplit)> PaySale;
    // The customer panel on the second monitor; null without one.
    TfCustomerPanel* CustomerPanel = nullptr;
    // The calculator program (xcalc).
    std::string CalculatorProgram = "xcalc";

    // --- the controller and the form's state
    TPosMain& PosMain() { return *FPosMain; }
    TLockSection LockSection;
    TStatMsg Status = TStatMsg::msOK;
    int ReceiptCopies = 1;          // the tender screen's btnCopies
    int Calculators = 0;            // calculators started

    // --- operations of the screen
    void FunctionKeyPress(int Number);
    void SB_1Click(QPushButton* Button);
    bool HandleKey(int VirtualKey, bool Alt);
    // Text pasted on the sale grid: typed key by key as the keyboard would, a line end an
    // Enter (a scan's shape); a character the tables cannot hold refuses all of it.
    void Pasted(const QString& Text);
    bool EnterCode();
    void FocusSellGrid();
    // Takes the keys back for the code cell once no prompt or popup holds them.
    void RegainFocus();
    // Whether the keys are the code cell's: the grid has the focus, or no control has it
    // while the screen is being given the keys back after a prompt.
    bool GridHasKeys() const;
    void ShowTotal(bool RearDisplay);
    void PosMainShowProgress(int ProgMin, int ProgPos, int ProgMax);
    void PosMainHideProgress();
    void FormResize();
    void ID_TotalClick();
    void RzBitBtn1Click(int Tag);
    void CM_KeyboardClick();
    void miCalculatorClick();
    void StatusBarMouseUp(int X);
    void ID_SellTopLeftChanged();
    bool ID_SellSelectCell(int Col, int Row, bool Touch);
    void ClockTimerTimer();
    void SetStatusMsg(TStatMsg Msg);

    // --- clerk log-on, Total and the tender loop
    // True while a sale is being totalled, tendered or posted: every other way into Total,
    // the tender or the sale's lines does nothing until it ends.
    bool SaleBusy() const { return FSaleBusy > 0; }
    void LogOnClerk();
    // True once a clerk is signed on; with none the clerk pad asks (LogOnClerk) first.
    bool EnsureClerk();
    void ChangeClerk();
    void TimerInitTimer();
    void TotalClick(bool FromTotalKey);
    int TenderSale();
    // The part payment of the bill asked for on the tender screen (MainPartPay.cpp).
    void TakePartPayment();
    int FinalizeSale(bool AllowSplit);
    void ShowChange();
    // The three-line "Give Change" box of a sale paid with change.
    void TellGiveChange();
    int SplitSale();
    // The references of the sale (Crystal:EnableRefField); false when cancelled.
    bool AskReferences();

    // --- the sale line dialog, the choice popup and the multi-part builder (MainChoices.cpp)
    // A touched sold row: quantity, price, discount and total columns change that value,
    // any other column opens the line dialog.
    void SoldLineTouched(int Col, int Row);
    void StepLine(int Row, int Step);
    // Deletes or redraws the line as the dialog left it.
    void AfterLineDialog(int Row);
    // The seams of the choice popup and the builder, and the dialog's "Edit Pizza".
    void WireChoiceForms();
    // The builder on the item of a sold line; Value as TfCustomPizzaMenu::CreateBuilder,
    // below 0 chosen from the item's part lines.
    void EditMultiPartItem(int Line, int Value);
    class TfPopupMenu* PopupMenu = nullptr;

    // --- the touch-menu columns (MainMenus.cpp)
    void LoadMenus(int Kind);
    void ShowMenus();
    void LayoutMenus();
    void ReleaseMenus(bool Left, bool Right);
    void Menu1MGridClick();
    void Menu2MGridClick();
    void MenuGridMouseDown(TMenuFrame* Frame);
    void MenuGridMouseUp(TMenuFrame* Frame);
    void ChangeMenu();
    void CM_SelectMenuClick(int Tag);
    TPosMenuList Menu1Items, Menu2Items;
    std::string SecondMenu;           // the code of the second menu; empty when none
    TStopWatch HoldWatch;             // how long a menu button was held

    // --- the controller's events (MainEvents.cpp); the forms they open come through Seams
    TMainSeams Seams;
    void PosMainResetForNewSale();
    void PosMainHospitalityDone();
    std::string PosMainSetGeneralSuspendName();
    int PosMainGetCovers();
    std::string PosMainGetSeat();
    std::string PosMainTableArrayResume(bool OTCMode);
    void PosMainNewFreqShopper();
    void PosMainCountDown();
    void PosMainShowItemInfo(const std::string& Code);
    Currency PosMainGetWeight();
    void PosMainSearchPLU(const std::string& Text);
    void PosMainShowPopupMenu(TPosMenuItem* Item);
    void PosMainHidePopupMenu();
    void PosMainPartPaidChanged(Currency Value);
    void JournalText(const std::string& Text);
    void PosMainSuspend();
    // The level chosen for an item, 0 when the chooser was left.
    int AskPriceLevel();
    int AskPluShift();
    int ShowMatrix();
    void DebtorSelected();
    void ShowMultiPartBuilder(TPosMenuItem* Item);
    bool AskDeleteReason(int Row);
    void ClerkChanged();
    void CM_PartPayClick();
    // Right-handed: the menus on the right, Menu1 outermost.
    void PlaceMenus(bool Right);

    // --- the smaller commands (MainCommands.cpp)
    void CancelSale();
    void CancelLines(bool RecentOnly);
    void RefundKey();
    bool AskRefundReason();
    void ShowDiscountMenu();
    void CM_DiscountsClick(int Tag);
    void MakeVip();
    void SelectShopper();
    // The normal status line; Colour 0 red, 1 navy, 2 green, 3 on green.
    std::string OkLineText(int& Colour);
    void SetQuickButtonsEnabled(const std::vector<QPushButton*>& Buttons, bool Enabled);
    void EnableQuickPay(bool Enabled);
    void QuickCashClick(QPushButton* Button);
    void QuickDueClick();
    void ApplyQuickPay();
    void BillPrintClick();
    QMenu* PopupDiscounts = nullptr;
    // The manager menu and its report menu (MainManager.cpp).
    void ShowManagerMenu();
    void Exit1Click();
    void ElectronicJournal1Click();
    void CM_CountDownClick();
    void EndOfShiftReport1Click();
    void ShiftSnapshotClick(int Page);
    void ReportMenuClick(int Tag);
    void miOpenSalesClick();
    QMenu* PopupManager = nullptr;
    QMenu* popReports = nullptr;
    // The price-level key (function 14) and its level and duration menus.
    void PriceLevelKey();
    void PriceLevelClick(int Tag);
    void LengthClick(int Tag);
    // The refund key's menu: the whole sale (function 8) or the next item.
    void ShowRefundMenu();
    void RefundItemClick();
    void RefundPriorClick();
    bool RefusedOverOpenSale();
    // Loads the recorded sale Number (padded to 9) negated into the sale, for its refund.
    void RefundTransaction(const std::string& Number);
    QMenu* popRefund = nullptr;
    QMenu* PriceLevelPopup = nullptr;
    QMenu* LengthPopup = nullptr;
    int FChosenLevel = 1;
    std::string FChosenLevelCaption;
    // The item extras (function 5), item information (9), the debtor browse (-10), the
    // blackboard and the grid keeping the focus (MainExtras.cpp).
    void ItemExtrasKey();
    void ShowItemInfo();
    void ScaleClick();   // the tare and weigh dialog
    void StockTransferClick();
    void DebtorBrowseClick();
    void BlackBoardClick();
    void MenuButtons1Click();
    // The layby button: a sale with lines is tendered straight as a layby; an empty one
    // asks for the layby to pay.
    void LaybyKeyClick();
    void ApplicationEvents1Idle();
    void WatchIdle();
    QMenu* popItems = nullptr;
    bool StockTransferMode = false;
    bool KeepFocus = true;          // MainForm:AllowOnIdle; off for good after an error
    bool KeepFocusFailed = false;
    // Idle log-off and auto-suspend (MainIdle.cpp), every 100 ms while the screen shows.
    void LogonTimerTimer();
    static void InstallInputWatch();
    double IdleMinutes() const;

    // --- devices (MainDevices.cpp)
    void StartDevices();
    void StopScanner();
    void ScannerPortReceiveData(const uint8_t* Buffer, int Count);
    bool ScannerOpen() const;   // the screen's scanner holds its port
    std::vector<std::string> PendingFuel;   // "code;unit price;quantity;total"
    void OpenScale(int CommsMode);
    void CloseScale();
    double ReadWeight(int Protocol);
    double ScaleReading(int Protocol);   // one reading, its result code unboxed

    // --- widgets (names as the screen has them)
    TMenuFrame* Menu1;
    TMenuFrame* Menu2;
    QFrame* Bevel1;
    QMenu* PopupMainMenu;
    QFrame* MenuPanel;
    QLabel* ID_MenuNameLeft;
    QLabel* ID_MenuNameRight;
    QFrame* TrainPanel;
    QLabel* ID_StoreName;
    QLabel* ID_TableName;
    QLabel* pMessage;
    TSellGrid* ID_Sell;
    QPushButton* CM_Keyboard;
    QFrame* pnlItemsCount;
    TTextBox* ID_Count;
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn2;
    QFrame* pLaybyPanel;
    QPushButton* btnLayby;
    QFrame* QuickPayPanel;
    QPushButton* bQuickDue;
    QPushButton* bQuick50;
    QPushButton* bQuick20;
    QPushButton* bQuick10;
    QPushButton* bQuick5;
    QPushButton* bBillPrint;
    QFrame* PartPayPanel;
    QPushButton* lPartPay = nullptr;     // "Already Paid"
    QPushButton* ID_PartPay = nullptr;
    QAction* miOpenSales = nullptr;       // the manager menu's open sales report
    QLabel* RefundLabel;
    QLabel* lTotal;
    TTextBox* ID_Total;
    QFrame* SpeedPanel;
    QPushButton *SB_1, *btnChangeMenu, *SB_2, *SB_3, *CM_PrintLast, *btnItemExtra, *btnPriceLevel, *btnDiscount,
        *btnRefund, *btnExportSales, *btnPluShift, *btnVip, *btnDetails, *btnShopper, *btnDebtor, *btnSpecials,
        *btnSuspend, *btnPay;
    std::vector<QPushButton*> SpeedButtons;   // left to right
    TMainStatusBar* StatusBar;
    QTimer* ClockTimer;
    QTimer* TimerStatus;
    QTimer* LogonTimer;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildForm();
    void WireEvents();
    void BuildPartPayPanel();
    std::string NotYetText(const char* What);
    void DimForPopup();
    QList<QWidget*> SaleControls() const;
    QWidget* SellPanel() const;
    QWidget* MenuNamePanel() const;
    // A panel found by its name once: the popups' dimming asks for them with every line.
    QWidget* NamedPanel(const char* Name) const;
    mutable std::vector<std::pair<const char*, QPointer<QWidget>>> FNamedPanels;
    // Suspends the table, or clears it; false (the sale kept) when the server refused.
    bool CloseTable(bool Clear);
    void EnterScannedCode(const std::string& Code);
    bool TakePumpTicket(const std::string& Ticket);
    void SellPendingFuel();
    void BuildSpeedButtons();
    void WireController();
    TCellLook CellLook(int Col, int Row);
    // A grid row that is no sale line (the entry row): its cells look by their texts alone.
    static bool PlainRow(int Row);
    void Typed(const QString& Text);
    void StarToQuantity();
    // The value typed into a sold line's cell, taken when the cell is left: true when
    // there is none or the line took it; false when it is refused, said (unless Say is
    // off: FEditRefusal holds why), and the cell keeps what was typed (Escape drops it).
    bool TakeCellEdit(bool Say = true);
    // A scan that began off the entry row's code cell, whole: sold from that cell once the
    // cell being typed is taken, or refused with the bad beep and why.
    void ScanOffTheCodeCell(const std::string& Code);
    void DropCellEdit();
    // A typed value refused: the bad beep and why.
    void Refuse(const std::string& Why);
    void Tell(const std::string& Text, const std::string& Caption = "POS");
public:
    // Runs an action of the screen as the default error handler would: a silent abort
    // ends it quietly, any other failure is logged and shown.
    void Guard(const std::function<void()>& Action);
private:
    void NotYet(const char* What);
    void BuildManagerMenu();
    // A big menu at a key of the speed-button strip.
    void ShowBigMenuAt(QWidget* Key, QMenu* Menu);
    QAction* ManagerItem(QMenu* Menu, const char* Name, const char* Caption, std::function<void()> Handler);
    void LogOnce(const char* What);
    void KeyboardLogOn();
    void OpenDrawer();
    void BuildMenuColumns(QWidget* Body);
    // Sells or opens a menu button through the controller.
    void SelectMenuItem(TPosMenuItem* Item);
    // A click on a menu grid under its lock section (a click while it is held is dropped);
    // Act gets the touched item and whether a manager held it long enough to edit it.
    void MenuGridClick(const char* Section, TMenuFrame* Frame,
                       const std::function<void(TPosMenuItem* Item, bool Held)>& Act);
    // The manager's long press on a button: true when the edit question was answered Yes.
    bool EditMenuButton(TPosMenuItem* Item, const char* Header);

    std::unique_ptr<TPosMain> FPosMain;
    std::unique_ptr<TfBigMenu> FBigMenu;
    int FVip = 0;                  // the controller's VIP key
    int FSaleBusy = 0;             // SaleBusy
    friend class TSaleBusy;
    bool FIdleBusy = false;
    bool FIdleLocked = false;   // the idle lock waits for a clerk code
    bool FInFunction = false;
    int FEditCol = -1, FEditRow = -1;  // the cell being typed into
    std::string FEditRefusal;          // why what it holds was refused, "" while not
    std::string FLogged;               // what was logged once ("rear display" ...)
    QPixmap FShopConnected, FShopDisconnected;
    bool FShopPicturesLoaded = false;
    std::string FMenu1Name, FMenu2Name;   // the menus loaded into the two lists
    int FMenuKind = 0;                    // the kind of the last load
    bool FMenusRight = false;             // a right-handed clerk's side
    std::unique_ptr<TZELCommDriver> FScanner, FScale;
    std::string FStrayScan;               // a scan begun off the code cell, until its CR or LF
    std::string FIdleWaitLogged;          // why the auto suspend waits, once in the log
    bool FKeyboardScanDone = true;        // the next scan replaces the keyboard's text
};

extern TfMain* fMain;

// The Already Paid list: one entry per run of part payments with the same TIME and
// clerk, "clerk name¦TIME" then "¦description¦$amount" for each payment of the run.
std::vector<std::string> PartPaymentEntries(TSell& Sale, const std::function<std::string(const std::string&)>& ClerkName);

// TKeyObject: the application's key hook. While the sales screen is the active form it
// hands key presses to TfMain.HandleKey and drops the ones it consumed. Installed once.
void InstallKeyRouter();
