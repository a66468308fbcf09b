#pragma once
// TPosGlobals: the global state of the business layer. It holds the paths, the terminal
// number and the state of the sale being rung up; it is the hub through which business
// code reaches the screens and the store-server link (std::function events the screens
// assign); and at start-up it makes the process-wide business objects in a fixed order.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TPosCards;
class TLIni;
class TIni;
class TCalc;
class TStore;
class TSell;
class TPosOffers;
class TPosClerk;
class TPosMenu;
class TPosDebtors;
class TPosShopper;
class TPosPrinter;
class TPosMain;

// The class library's own boxes, used when the screens assigned no handler (command-line
// jobs, tests). The Qt program installs real dialogs; without them the text goes to
// standard error, Information answers OK, Confirm answers No and InputQuery reads one
// line of standard input (end of input is a cancel). Texts are Windows-1252.
struct TPlainDialogs {
    std::function<void(const std::string& Text, const std::string& Caption)> Information;
    std::function<void(const std::string& Text, const std::string& Caption)> Error;
    std::function<bool(const std::string& Text, const std::string& Caption)> Confirm;
    // Masked input: true with Value filled on OK, false on cancel.
    std::function<bool(const std::string& Caption, const std::string& Prompt, bool Masked, std::string& Value)>
        InputQuery;
};
TPlainDialogs& PlainDialogs();
// Back to the standard-error defaults (tests).
void ResetPlainDialogs();

// What the hub reads from units built beside it: the store facade, the settings, the data
// module and the sale controller. Start-up points these at the real objects; an unset
// member reads as the setting's default or as "no such object".
struct TPosGlobalsLinks {
    std::function<int()> GetIndustry;                            // TStore.GetIndustry
    std::function<std::string()> GetOTCName;                     // TStore.GetOTCName
    std::function<int()> GetTableFlagsMode;                      // TStore.GetTableFlagsMode
    std::function<bool(const std::string& Section, const std::string& Key, bool Default)> ReadStoreBool;  // Ini
    std::function<std::string(const std::string& Code)> GetClerkName;                                     // TDM
    std::function<void(TSurchargeInfo& Info)> LoadSurcharge;     // TDM: today's surcharge row
    // The sale controller's table-name label; unset when there is no controller or label.
    std::function<void(const std::string& Text)> SetTableNameLabel;
    std::function<void(const std::string& Text)> SetTableStatus;  // TPosMain.SetTableStatus
    std::function<bool()> DebugEnabled;  // unset: the client configuration's Debug.Enabled
};

class TPosGlobals {
public:
    static constexpr const char* kUnit = "ZelGlobals";
    static constexpr int kIndustryClerkInterrupt = 2;

    TPosGlobals();
    ~TPosGlobals();
    TPosGlobals(const TPosGlobals&) = delete;
    TPosGlobals& operator=(const TPosGlobals&) = delete;

    // Makes the process-wide objects once, after DataPath is set (order in the .cpp).
    void CreateGlobals(bool Plain);

    // --- published properties ---
    const std::string& DataPath() const { return FDataPath; }
    void SetDataPath(const std::string& Value);
    const std::string& SaleID() const { return FSaleID; }
    void SetSaleID(const std::string& Value);
    std::string TerminalID = "000";
    const std::string& SaleType() const { return FSaleType; }
    void SetSaleType(const std::string& Value) { if (Value != FSaleType) FSaleType = Value; }
    const std::string& TransNum() const { return FTransNum; }
    void SetTransNum(const std::string& Value) {
        if (Value != FTransNum) FPostedSale.clear();
        FTransNum = Value;
    }
    // The sale on the screen as it was when its posting ended (lines and totals): the same
    // sale finished again would be posted twice. Empty while it is not posted.
    const std::string& PostedSale() const { return FPostedSale; }
    void SetPostedSale(const std::string& Value) { FPostedSale = Value; }
    bool Refund() const { return FRefund; }
    void SetRefund(bool Value) { if (Value != FRefund) FRefund = Value; }
    Currency SurchAmt() const { return FSurchAmt; }
    void SetSurchAmt(Currency Value) { if (Value != FSurchAmt) FSurchAmt = Value; }
    Currency VouchBuy;
    Currency nDiscAmt;
    Currency NumItems;
    Currency GrossSale;
    TDateTime When() const { return FWhen; }
    void SetWhen(TDateTime Value) { if (Value != FWhen) FWhen = Value; }
    bool ShowExceptions = false;

    // Folders, each with a trailing separator.
    std::string MediaPath() const { return FDataPath + "Media/"; }
    std::string PrintPath() const { return FDataPath + "Print/"; }
    std::string TablePath() const { return FDataPath + "Table/"; }
    std::string DebugPath() const { return FDataPath + "Debug/"; }
    static std::string EXEPath();  // the terminal folder
    static std::string LocalMediaPath() { return EXEPath() + "Media/"; }

    // --- events (the screens assign them) ---
    TMessageEvent OnMessageOk;
    TMessageEvent OnMessageESC;
    TMessageEvent OnMessageYesNo;
    TMessageIntEvent OnMessageCancelYesNo;
    TMessageEvent OnMessageWait;
    TNotifyEvent OnMessageHide;
    TGetStringEvent OnGetPizzaNo;
    TGetStringEvent OnGetTableFlag;
    TNotifyEvent OnTerminate;
    TStringEvent OnBugTrack;
    TNotifyEvent OnSplashProgress;
    TStringEvent OnSplashMessage;
    TYieldEvent OnYieldFor;
    TSendQueryEvent OnSendQuery;
    TTxEvent OnTx;
    TGetComponentEvent<TPosPrinter> OnGetPosPrinter;
    TGetComponentEvent<TPosMain> OnGetPosMain;
    TGetComponentEvent<TPosChat> OnGetPosShopper;
    TGetComponentEvent<TPosChat> OnGetPosServer;
    TKeyBoardMoneyEvent OnKeyBoardMoney;
    TKeyBoardFloatEvent OnKeyBoardFloat;
    TKeyBoardTextEvent OnKeyBoardText;
    TKeyBoardPasswordEvent OnKeyBoardPassword;
    TKeyBoardPercentEvent OnKeyBoardPercent;
    TKeyBoardClerkNumberEvent OnKeyBoardClerkNumber;
    // Whether the clerk left the last pad asked (Escape, Cancel) rather than answering it;
    // Reset clears the mark before a pad is asked (a hook may answer without the pad).
    std::function<bool(bool Reset)> OnKeyBoardLeft;
    TNotifyEvent OnGoodBeep;
    TNotifyEvent OnBadBeep;
    TStringEvent OnPrintJob;
    // Progress callbacks of the splash gauge (not required).
    std::function<void(int Position)> OnProgress;
    TNotifyEvent OnShowProgress;
    TNotifyEvent OnHideProgress;

    // Reads of the neighbouring units (see TPosGlobalsLinks).
    TPosGlobalsLinks Links;
    // The start-up trace (StartLog); unset writes nothing.
    std::function<void(const std::string& Text)> OnStartLog;

    // --- unpublished fields ---
    std::string SaleFlag;
    bool FlagAsked = false;
    int Covers = 0;
    std::string StoreIdent;
    std::string SavedTransNum;
    std::unique_ptr<TSurchargeInfo> SurchargeInfo;
    TDateTime PickupTime;
    int LaybySeq = 0;
    int AreaIndex = 0;
    bool VIP = false;
    bool RefundItem = false;
    bool CommandLineMode = false;
    bool RoomChargeFailed = false;
    std::string InvoiceNo;
    std::string OrderNo;
    std::string Reason, ReasonName, ReasonPhone;
    std::string RoomNo, GuestName;
    std::string AppVersion;
    std::string ChequeNo, ChequeName, ChequeBank;
    std::string AreaName;
    std::string ChequeBranch;
    std::string VoucherNo;
    std::array<std::string, 6> CardNo;   // card types 1..6 at [0..5]
    std::array<std::string, 3> RefField; // reference fields 1..3 at [0..2]
    Currency TareWeight;
    Currency DrawerOverLimit;
    std::string DebugLabel;
    uint64_t DebugTick = 0;
    std::string EftTxnRef;
    int BillSplit = 1;
    bool BillSplitMode = false;
    uint8_t TableAction = 0;

    // --- operations ---
    bool MessageOk(const std::string& Text, const std::string& Caption);
    void MessageESC(const std::string& Text, const std::string& Caption);
    bool MessageYesNo(const std::string& Text, const std::string& Caption);
    void MessageWait(const std::string& Text, const std::string& Caption);
    void MessageHide();
    void Terminate();
    void SplashProgress();
    void SplashMessage(const std::string& str);
    void GoodBeep();
    void BadBeep();
    void BugTrack(const std::string& msg);
    void YieldFor(int YieldTime);

    bool SendQuery(TRxTx& ARxTx, int TimeOut);
    bool Tx(const std::string& Query, int TimeOut, bool BugTrack);
    // Formats the request pattern with its arguments first (FormatRequest: text that
    // would add a field or a line is refused).
    bool TxFmt(std::string_view Fmt, std::initializer_list<TRequestArg> Args, int TimeOut, bool BugTrack);

    TPosPrinter* GetPosPrinter();
    TPosMain* GetPosMain();
    TPosChat* GetPosShopper();
    TPosChat* GetPosServer();
    // The connected flag of the store-server link.
    bool IsServerConnected();

    std::string KeyBoardClerkNumber(const std::string& Value, bool PassWord, const std::string& Title);
    Currency KeyBoardFloat(Currency Value, bool AllowNegative, const std::string& Title);
    Currency KeyBoardMoney(Currency Value, const std::string& Title);
    // The amount typed, or nothing when the pad was left.
    std::optional<Currency> AskMoney(Currency Value, const std::string& Title);
    // The number typed, or nothing when the pad was left.
    std::optional<Currency> AskFloat(Currency Value, bool AllowNegative, const std::string& Title);
    std::string KeyBoardText(const std::string& TextIn, int len, const std::string& Title, bool AllowCancel);
    // The text typed, or nothing when the prompt was left by Escape or Skip (its Exit still
    // raises the silent abort).
    std::optional<std::string> AskText(const std::string& TextIn, int len, const std::string& Title, bool AllowCancel);

    void ShowProgress(const std::string& Text);
    void SetProgress(int Position);
    void HideProgress();

    void DebugBegin(const std::string& Text);
    void DebugMark(const std::string& Label);
    void DebugElapsed(const std::string& Text);
    void DebugLog(const std::string& Text);

    std::string GetStatusFileName();

    std::string GetSaleFlag(bool Ask);
    void SetCovers(int Value);
    void UpdateTableLabel();
    void ResetSale();
    void ClearMoney();

private:
    void StartLog(const std::string& Text);
    void FreeGlobals();
    void MakeDirectory(const std::string& Path);
    bool DebugOn();
    void Require(bool assigned, const char* event);

    std::string FDataPath;
    std::string FSaleID;
    std::string FSaleType = "PUR";
    std::string FTransNum;
    std::string FPostedSale;
    bool FRefund = false;
    Currency FSurchAmt;
    TDateTime FWhen;
    bool FGlobalsMade = false;
    std::unique_ptr<TPosMenu> FMenu;
    std::unique_ptr<TPosDebtors> FDebtors;
    std::unique_ptr<TPosShopper> FShopper;
};

// The process-wide global state; null until the start menu (or a command-line job) makes it.
extern TPosGlobals* PosGlobals;

// Safe before the hub exists: without one, GlobalsBugTrack does nothing and
// GlobalsYieldFor runs the work queued for the main thread once.
void GlobalsBugTrack(const std::string& msg);
void GlobalsYieldFor(int YieldTime);

// Process-wide business objects made by CreateGlobals and freed by the hub's destructor.
// Each stays null until its unit exists and CreateGlobals makes it.
extern TPosCards* Cards;
extern TLIni* LIni;
extern TIni* Ini;
extern TCalc* Calc;
extern TStore* Store;
extern TSell* CurrentSale;
extern TSell* KitchenVoidSale;
extern TSell* PreviousSale;
extern TPosOffers* Offers;
extern TPosClerk* Clerk;
extern TPosMenu* Menu;
extern TPosDebtors* Debtors;
extern TPosShopper* Shopper;
// CashRoundingMode (MiscFuncs), SaleMoney and PreviousMoney (ZelMoney) are made here too.

// Australian number and date formats: "." decimals, "/" dates, short date "dd/mm/yyyy".
// The business layer formats with its own helpers, so this pins the C locale's numeric
// part for any library that reads it.
void SetAustralianFormats();
