#pragma once
// Settings tables: store-wide settings in "Tovrin.dbf" in the data folder (shared by every
// terminal of the store) and terminal settings in "TovrinL.dbf" beside the program. A
// table stands in for an INI file: SECTION holds "Section:Key" (an index appended for
// indexed keys), VALUE the text. Reads go through a cache filled from a read copy beside
// the program, refreshed at every reload; writes go straight to the table, or at the end
// of a batch.
//
// Shared-table safety: edits take the record lock and appends the append lock (the
// engine does both); the read copy is taken under shared locks and checked before it
// replaces the old one; a batch flush writes back only what changed during the batch and
// adds what is missing, so another terminal's newer values survive.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bpl/settings/ZelSettingDefs.h"
#include "common/ColorNames.h"
#include "common/Currency.h"

class TDbfTable;
class TDBFIni;

// What the settings reach outside their unit. Unset members use the global state
// (PosGlobals) where it has the service; without printers listed nothing is asked.
struct TIniLinks {
    std::function<bool(const std::string& Text, const std::string& Caption)> MessageYesNo;
    // A store-server request with a 3 second time-out and no bug-track line.
    std::function<void(const std::string& Request)> Tx;
    // How many printers the store server lists (TPosPrinter.GetPrinterList).
    std::function<int()> PrinterCount;
    // The data folder holding PRNTPORT.
    std::function<std::string()> DataPath;
    std::function<void()> SplashProgress;
};
TIniLinks& IniLinks();

// Typed settings of Ini held as values, read once per reload.
class TIniCacheObject {
public:
    TIniCacheObject(TDBFIni& owner, std::string section, std::string key);
    virtual ~TIniCacheObject() = default;
    TIniCacheObject(const TIniCacheObject&) = delete;
    TIniCacheObject& operator=(const TIniCacheObject&) = delete;
    void Invalidate() { Valid = false; }
    bool Valid = false;
    const std::string Section;
    const std::string Key;

protected:
    TDBFIni& FOwner;
};

class TIniInteger : public TIniCacheObject {
public:
    TIniInteger(TDBFIni& owner, std::string section, std::string key, int32_t def)
        : TIniCacheObject(owner, std::move(section), std::move(key)), Default(def) {}
    int32_t GetValue();
    void SetValue(int32_t v);
    const int32_t Default;

private:
    int32_t FValue = 0;
};

class TIniCurrency : public TIniCacheObject {
public:
    TIniCurrency(TDBFIni& owner, std::string section, std::string key, Currency def)
        : TIniCacheObject(owner, std::move(section), std::move(key)), Default(def) {}
    Currency GetValue();
    void SetValue(Currency v);
    const Currency Default;

private:
    Currency FValue;
};

class TIniString : public TIniCacheObject {
public:
    TIniString(TDBFIni& owner, std::string section, std::string key, std::string def)
        : TIniCacheObject(owner, std::move(section), std::move(key)), Default(std::move(def)) {}
    std::string GetValue();
    void SetValue(const std::string& v);
    const std::string Default;

private:
    std::string FValue;
};

class TIniBoolean : public TIniCacheObject {
public:
    TIniBoolean(TDBFIni& owner, std::string section, std::string key, bool def)
        : TIniCacheObject(owner, std::move(section), std::move(key)), Default(def) {}
    bool GetValue();
    void SetValue(bool v);
    const bool Default;

private:
    bool FValue = false;
};

class TDBFIni {
public:
    static constexpr int kSectionWidth = 60;
    static constexpr int kValueWidth = 254;

    TDBFIni();
    virtual ~TDBFIni();
    TDBFIni(const TDBFIni&) = delete;
    TDBFIni& operator=(const TDBFIni&) = delete;

    // A new, empty settings table at path (how a store gets its first tables).
    static void CreateSettingsTable(const std::string& path);

    // Binds to an INI name ("Tovrin.INI" in some folder) and reloads. Empty: remembered only.
    void SetFileName(const std::string& fileName);
    const std::string& FileName() const { return FFileName; }
    // Folder of the writable table and of the read copy (with a trailing "/").
    const std::string& WriteFolder() const { return FWriteFolder; }
    const std::string& ReadFolder() const { return FReadFolder; }
    const std::string& TableName() const { return FTableName; }

    // Drops the cache and refreshes the read copy.
    virtual void Reload();
    // Moves whenever any settings object is made, dropped, reloaded or given a new
    // value: values derived from settings are kept until it moves.
    static uint64_t ChangeStamp();

    bool ReadBool(const std::string& Section, const std::string& Key, bool Default);
    int32_t ReadInteger(const std::string& Section, const std::string& Key, int32_t Default);
    Currency ReadCurrency(const std::string& Section, const std::string& Key, Currency Default);
    std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default);
    bool ReadIndexedBool(const std::string& Section, const std::string& Key, int N, bool Default);
    std::string ReadIndexedString(const std::string& Section, const std::string& Key, int N,
                                  const std::string& Default);

    // A value longer than the VALUE field raises EOverflow; nothing is written.
    void WriteBool(const std::string& Section, const std::string& Key, bool Value);
    void WriteInteger(const std::string& Section, const std::string& Key, int32_t Value);
    void WriteCurrency(const std::string& Section, const std::string& Key, Currency Value);
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    void WriteIndexedBool(const std::string& Section, const std::string& Key, int N, bool Value);
    void WriteIndexedString(const std::string& Section, const std::string& Key, int N, const std::string& Value);

    // By numeric id (ERangeError outside 0..212). Secret ids are sealed on write and opened
    // on read; a clear value of an older table reads as it is.
    bool ReadBoolSetting(TSettingId Id);
    void WriteBoolSetting(TSettingId Id, bool Value);
    int32_t ReadIntSetting(TSettingId Id);
    void WriteIntSetting(TSettingId Id, int32_t Value);
    // Adds By to an integer setting under the table lock, so that terminals sharing the
    // table never take the same numbers; returns the value before.
    int32_t RaiseIntSetting(TSettingId Id, int32_t By);
    std::string ReadStringSetting(TSettingId Id);
    void WriteStringSetting(TSettingId Id, const std::string& Value);
    TColor ReadColorSetting(TSettingId Id);
    void WriteColorSetting(TSettingId Id, TColor Value);
    Currency ReadCurrencySetting(TSettingId Id);
    void WriteCurrencySetting(TSettingId Id, Currency Value);
    std::string ReadIndexedStringSetting(int N, TSettingId Id);
    void WriteIndexedStringSetting(int N, TSettingId Id, const std::string& Value);
    bool ReadIndexedBoolSetting(int N, TSettingId Id);
    void WriteIndexedBoolSetting(int N, TSettingId Id, bool Value);

    void SetBatchMode(bool On);
    bool BatchMode() const { return FBatch; }

    // Named settings; setters write only a changed value.
    std::string GetCust1();
    void SetCust1(const std::string& V);
    std::string GetCust2();
    void SetCust2(const std::string& V);
    std::string GetPhone();
    void SetPhone(const std::string& V);
    std::string GetFax();
    void SetFax(const std::string& V);
    bool GetInvBill(int N);
    void SetInvBill(int N, bool V);
    bool GetInvEx(int N);
    void SetInvEx(int N, bool V);
    std::string GetPriorityName(int N);
    void SetPriorityName(int N, const std::string& V);
    bool GetShopLocal();
    void SetShopLocal(bool V);
    std::string GetStoreNumber();
    // Writes the number, then offers to move this terminal's printer ports when the
    // store server lists printers.
    void SetStoreNumber(const std::string& V);
    std::string GetTermID();
    // Writes the id, then offers to move this terminal's printer ports.
    void SetTermID(const std::string& V);
    std::string GetPrinterPort(int N);
    void SetPrinterPort(int N, const std::string& V);
    std::string GetPrinterOutput(int N);
    void SetPrinterOutput(int N, const std::string& V);
    int32_t GetBkResumed();
    void SetBkResumed(int32_t V);

    // Where a secret store setting is kept for this terminal (see ZelIni.cpp).
    TDBFIni* SecretCopyTable(const TSettingDef& d);

    // The first VALUE of a record whose SECTION is Key exactly, scanning the read copy.
    bool FindKey(const std::string& Key, std::string& Value);

protected:
    friend class TIniCacheObject;
    // Runs at binding, before the first reload.
    virtual void PrepareTable() {}
    // Records of the writable table whose SECTION is Key exactly get Value; none: appended.
    void EditKey(const std::string& Key, const std::string& Value);
    // Removes the records of Key from the writable table.
    void DeleteKey(const std::string& Key);
    std::vector<TIniCacheObject*> FCacheObjects;

private:
    struct TCacheLine {
        std::string Key;
        std::string Value;
        bool InTable = false;   // known to stand in the shared table
        bool Dirty = false;     // changed during the batch
        bool Default = false;   // a reader's default, the key standing in neither table
    };

    // The cached line of Key, or null.
    const TCacheLine* LookupCache(const std::string& Key);
    void FillCache();
    void StoreCache(const std::string& Key, const std::string& Value, bool FromDefault);
    void RebuildIndex();
    std::string ReadText(const std::string& Key, const std::string& DefaultText, bool FirstCharOnly, bool Scan);
    void WriteText(const std::string& Key, const std::string& Value);
    void CheckFits(const std::string& Key, const std::string& Value);
    void OpenWritable();
    void OpenReadOnly();
    void RefreshCopy();
    void FlushBatch();
    void RenamePortIds(const std::string& OldPortId, const std::string& NewPortId);

    std::string FFileName;
    std::unique_ptr<TDbfTable> FReadTable;    // the read copy beside the program
    std::unique_ptr<TDbfTable> FWriteTable;   // the table in the INI file's folder
    std::string FReadFolder, FWriteFolder, FTableName;
    std::vector<TCacheLine> FCache;
    std::unordered_map<std::string, size_t> FCacheIndex;   // upper-cased key -> first line
    // Keys the read table was scanned for in vain, and its file as it was then: such a
    // key is looked for again only once the file changed (a key written appears at its end).
    struct TFileStamp {
        uint64_t Device = 0, Inode = 0, Size = 0;
        int64_t Modified = 0;
        bool operator==(const TFileStamp&) const = default;
    };
    bool ReadTableStamp(TFileStamp& Stamp) const;
    std::unordered_set<std::string> FAbsent;   // upper-cased keys
    TFileStamp FAbsentStamp;
    bool FBatch = false;
    bool FCacheStale = true;
    bool FCopyFailed = false;   // the shared table could not be copied (logged once)
    bool FReadsCopy = false;    // the read table is this terminal's copy of the shared one
};

// The settings one moves from the old discount and card keys into their own records.
class TSettingsMigrationTarget {
public:
    virtual ~TSettingsMigrationTarget() = default;
    int DiscountCount = 10;
    int CardCount = 6;
    virtual void SetDiscountName(int N, const std::string& V) = 0;
    virtual void SetDiscountRate(int N, Currency V) = 0;
    virtual void SetDiscountApply(int N, int32_t V) = 0;
    virtual void SetDiscountDays(int N, int32_t V) = 0;
    virtual void SetCardName(int N, const std::string& V) = 0;
    virtual void SetCardMinimum(int N, Currency V) = 0;
    virtual void SetCardSurcharge(int N, Currency V) = 0;
    virtual void SetCardSurchargeType(int N, int32_t V) = 0;
    virtual void SetCardSign(int N, bool V) = 0;
    virtual void SetCardCashOut(int N, bool V) = 0;
};

// The store-wide settings with their typed cache objects and the fuel-pump list.
class TIni : public TDBFIni {
public:
    TIni();

    void Reload() override;

    // Receipt message line N: 0 is empty, 1..13 without the leading double quote it is
    // stored with; above 13 ERangeError.
    std::string GetInvMsg(int N);
    void SetInvMsg(int N, const std::string& Text);

    void LoadFuelPumps();
    std::vector<std::string> FuelPumps;

    // Moves the old "Disc:" and "Credit:" keys into the discount keys and card types
    // and deletes them from the shared table.
    void MigrateDiscountsAndCards(TSettingsMigrationTarget& Target);

    TIniInteger SecCols{*this, "Store", "SecCols", 0};
    TIniInteger MainCols{*this, "Store", "MainCols", 1};
    TIniInteger PopupCols{*this, "Store", "PopupCols", 2};
    TIniBoolean VIPSales{*this, "Options", "VIPSales", true};
    TIniInteger QuantityDecimals{*this, "Decimals", "Quantity", 2};
    TIniInteger DollarDecimals{*this, "Decimals", "Dollars", 2};
    TIniInteger Industry{*this, "Reg", "Industry", 0};
    TIniInteger UpdateStock{*this, "Reg", "UpdateStock", 0};
    TIniBoolean Beep{*this, "Options", "Beep", false};
    TIniBoolean VouchDoll{*this, "Options", "VouchDoll", true};
    TIniBoolean FreqDoll{*this, "Options", "FreqDoll", true};
    TIniBoolean AcceptLayby{*this, "Options", "Accept Layby", true};
    TIniBoolean AcceptCheques{*this, "Options", "Accept Cheques", true};
    TIniBoolean FastFinalise{*this, "Options", "FastFinalise", false};
    TIniBoolean PrtShpr{*this, "Options", "PrtShpr", true};
    TIniBoolean PrtFSAddr{*this, "Options", "PrtFSAddr", true};
    TIniBoolean PrtFSDol{*this, "Options", "PrtFSDol", false};
    TIniBoolean PrtFSPoints{*this, "Options", "PrtFSPoints", false};
    TIniBoolean ConsolidateInvoice{*this, "Options", "ConsolidateInvoice", false};
    TIniBoolean ConsolidateReceipt{*this, "Options", "ConsolidateReceipt", false};
    TIniBoolean ConsolidateKitchen{*this, "Options", "ConsolidateKitchen", false};
    TIniBoolean KPShowSeat{*this, "Options", "KP Show Seat", false};
    TIniBoolean ShowPlu{*this, "Options", "ShowPlu", true};
    TIniBoolean InvDept{*this, "Options", "Inv Dept", false};
    TIniBoolean InvGroup{*this, "Options", "Inv Group", false};
    TIniBoolean TableClean{*this, "Options", "TableClean", false};
    TIniBoolean ShowNotes{*this, "Options", "ShowNotes", true};
    TIniBoolean PrintNotes{*this, "Options", "PrintNotes", false};
    TIniBoolean RcptNotes{*this, "Options", "RcptNotes", false};
    TIniBoolean QuickPay{*this, "Options", "QuickPay", false};
    TIniBoolean AllowPartPay{*this, "Options", "AllowPartPay", false};
    TIniBoolean PrintStoreNumber{*this, "Options", "PrintStoreNumber", true};
    TIniBoolean HideLevelPrice{*this, "Options", "HideLevelPrice", false};
    TIniInteger ReceiptSecond{*this, "Order", "Receipt Second", 0};
    TIniInteger SuspendCopies{*this, "Print", "SuspendCopies", 0};
    TIniString PEPrefix{*this, "Options", "PE Prefix", "02"};
    TIniString PEPrefix2{*this, "Options", "PE Prefix2", "22"};
    TIniInteger PLUStart{*this, "Options", "PLU Start", 3};
    TIniInteger PLULength{*this, "Options", "PLU Length", 4};
    TIniInteger PriceStart{*this, "Options", "Price Start", 7};
    TIniInteger PriceLength{*this, "Options", "Price Length", 6};
    TIniInteger MaxItemCnt{*this, "Sales", "MaxItemCnt", 5};
    TIniInteger FSStart{*this, "Options", "FS Start", 2};
    TIniInteger FSLength{*this, "Options", "FS Length", 5};
    TIniCurrency DepositLimit{*this, "Shopper", "Deposit Limit", Currency::FromRaw(10000000)};
    TIniInteger ClerkStart{*this, "Options", "Clerk Start", 2};
    TIniInteger ClerkLength{*this, "Options", "Clerk Length", 5};
    TIniString Supplies{*this, "Store", "Supplies", ""};
    TIniBoolean Tipping{*this, "Options", "Tipping", false};
    TIniInteger GSTMethod{*this, "Store", "GSTMethod", 1};
    TIniInteger KPPrimary{*this, "Order", "KP Primary", 0};
    TIniInteger KPSecond{*this, "Order", "KP Second", 0};
    TIniInteger ReceiptPrimary{*this, "Order", "Receipt Primary", 0};
    TIniBoolean BillSubtotals{*this, "Options", "Bill Subtotals", false};
    TIniInteger ReceiptDebtorType{*this, "Options", "Receipt Debtor Type", 0};
    TIniInteger HirumSort{*this, "Hirum", "Sort", 0};
    TIniInteger HirumDefault{*this, "Hirum", "Default", 0};
    TIniBoolean AskQuotation{*this, "Options", "Ask Quotation", false};
    TIniInteger CashPaymentRounding{*this, "Options", "Cash Payment Rounding", 0};
    TIniBoolean TableFlags{*this, "Options", "Table Flags", false};
    TIniCurrency SurchargeCheckAmount{*this, "Surcharge", "CheckAmount", Currency()};
    TIniInteger SurchargeCheckType{*this, "Surcharge", "CheckType", 0};
    TIniCurrency SurchargeChargeAmount{*this, "Surcharge", "ChargeAmount", Currency()};
    TIniInteger SurchargeChargeType{*this, "Surcharge", "ChargeType", 0};
    TIniCurrency SurchargeRoomAmount{*this, "Surcharge", "RoomAmount", Currency()};
    TIniInteger SurchargeRoomType{*this, "Surcharge", "RoomType", 0};
    TIniString RefNoName{*this, "Options", "Ref No Name", "Reference No."};
    TIniString DebtChgName{*this, "Options", "Debt Chg Name", "customer Purchase Order number"};
    TIniString DebtChgRec{*this, "Options", "Debt Chg Rec", "Order No."};
    TIniBoolean AllowSubmenuAskQty{*this, "Options", "Allow submenu AskQty", false};

    // Receipt message lines and receipt copies by tender, 1..13 at [0..12].
    std::vector<std::unique_ptr<TIniString>> InvMsg;
    std::vector<std::unique_ptr<TIniInteger>> NumRcpt;
};

// The terminal settings. A terminal without its table yet starts with an empty one.
class TLIni : public TDBFIni {
protected:
    void PrepareTable() override;
};

// The money's view of the store settings (decimals, surcharges), for MoneyHooks.
struct TMoneySettings;
TMoneySettings IniMoneySettings();

// The data folder a link names, else the global state's.
std::string DataFolderOf(const std::function<std::string()>& Link);

// Edits the current record (under its record lock) or appends one (under the append
// lock), lets Fill set the fields and posts; on failure the change is cancelled.
void PostRecord(TDbfTable& Table, bool Append, const std::function<void()>& Fill);

// The process-wide settings: Ini on the data folder's "Tovrin.INI", LIni on the program
// folder's "TovrinL.INI". Made by TPosGlobals::CreateGlobals.
extern TIni* Ini;
extern TLIni* LIni;
