#pragma once
// TDM, the DBF data module (one instance, DM): owns every store table the terminal works
// with. It finds the shared data folder at start-up and points its tables at it, opens a
// store (server version, clock, per-store table names, a test-open of every table), and
// offers the two locks all posting code uses against the other terminals: a bounded
// record lock and a table lock. It also writes the bug-tracker log, the table log and the
// purge report. Main thread only, except BugTrack, which any thread may call.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "bpl/link/ZelChat.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiniAwk.h"
#include "dbf/DbfTable.h"

struct TClerkInfo;

// Errors of the data module.
class EDataModule : public EPosError {
public:
    using EPosError::EPosError;
};

class TDM;

// A table component of the module: a DBF dataset with the NTX files it keeps up to date,
// its active tag and its filter text. DatabaseName holds a folder alias (POSPATH,
// DEBTORSPATH) until SetDataPath replaces it by the data folder.
class TDMTable : public TDbfTable {
public:
    TDMTable(std::string name, std::string tableName, std::string databaseName,
             std::vector<std::string> indexFiles = {}, std::string indexName = {});

    const std::string& Name() const { return FName; }

    // Index files ("CAPTN100.NTX") and the active tag ("PLNML100"; empty: none).
    std::vector<std::string> IndexFiles;
    std::string IndexName;

    // Opens the table with its index files, the tag IndexName active, and its filter.
    void Open();
    // The filter as an xBase expression, compiled when the table opens. Unlike the bare
    // dataset, the component keeps its filter and filtering switch while closed.
    void SetFilterText(std::string text);
    const std::string& FilterText() const { return FFilterText; }
    void SetFiltered(bool on);
    // The filter set and switched on (off for an empty text) with the cursor left where it
    // is: for a caller that found the passing records itself and places the cursor.
    void SetFilterTextInPlace(std::string text);
    bool WantFiltered() const { return FWantFiltered; }
    // The exact count: Count() honours the filter instead of reading the file size.
    void SetExactCount(bool on) { FExactCount = on; }
    bool ExactCountOn() const { return FExactCount; }
    uint32_t Count() { return FExactCount ? ExactCount() : RecordCount(); }

private:
    void OpenIndexes();
    std::string FName;
    std::string FFilterText;
    bool FWantFiltered = false;
    bool FExactCount = false;
};

// One value for a field of an appended or saved record: text, a whole number, money, a
// float, a Boolean, a date-time, or null (a blank field).
class TFieldValue {
public:
    enum class TKind { Null, Text, Integer, Money, Float, Boolean, DateTime };
    TFieldValue() = default;
    TFieldValue(const char* v) : FKind(TKind::Text), FText(v ? v : "") {}
    TFieldValue(std::string v) : FKind(TKind::Text), FText(std::move(v)) {}
    TFieldValue(std::string_view v) : FKind(TKind::Text), FText(v) {}
    TFieldValue(int v) : FKind(TKind::Integer), FInt(v) {}
    TFieldValue(int64_t v) : FKind(TKind::Integer), FInt(v) {}
    TFieldValue(Currency v) : FKind(TKind::Money), FMoney(v) {}
    TFieldValue(double v) : FKind(TKind::Float), FFloat(v) {}
    TFieldValue(bool v) : FKind(TKind::Boolean), FBool(v) {}
    TFieldValue(TDateTime v) : FKind(TKind::DateTime), FDate(v) {}
    static TFieldValue Null() { return TFieldValue(); }

    TKind Kind() const { return FKind; }
    // True when the field already holds this value (a failed read counts as different).
    bool SameAs(const TDbfField& Field) const;
    void WriteTo(TDbfField& Field) const;

private:
    TKind FKind = TKind::Null;
    std::string FText;
    int64_t FInt = 0;
    Currency FMoney;
    double FFloat = 0;
    bool FBool = false;
    TDateTime FDate;
};

class TDM {
public:
    // DMCreate: unless the command-line mode is on, finds the data folder (asking the
    // operator when it is missing) and opens tPrntCode.
    // Wire runs before the data folder is located, so that the module's hooks
    // (OnLocateFile above all) are there when locating asks the operator.
    explicit TDM(const std::function<void(TDM&)>& Wire = {});
    // DMDestroy.
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // --- The tables (design-time names of store 100).
    TDMTable tPLU_, tEditPLU, tPosHead, tPosLine, tejPosLine, tTrSum, tDepartment, tGroup, tStock, tStorList,
        tPosSetup, tK7Setup, tTOVNMenu, LocPosMenu, tGlSuspend, tLocalSuspend, tReports, tRpConsec, tPrntPort,
        tPrntCode, tOffers, tOfferNames, tClub, tTracker, tTrackLog, tSurcharge, tAutoText, tLaybyHead, tPLUSA_,
        tSTLOG_, tTRSSA_, tBuyList, tHappyHour, tClerk, tClerkGrp, tSerials, tPayLog, tblBanking, tblIngenico,
        tPluSub, tNexTrans, tTimeSale, tInvHead, tInvLine, tDebtorsLocal;
    // Every table component, in declaration order.
    std::vector<TDMTable*> Tables();

    // --- Fields of the module.
    TRxTx FRxTx;                              // the one exchange object of the module's requests
    std::string FEditPluNum;
    std::vector<std::string> FClerkNames;     // "number=name" cache of clerk-name look-ups
    std::vector<std::string> Clerks;          // "number=name" of every clerk
    std::string NewAccountNum;
    std::string NewClubCode;

    // --- What the module asks of its neighbours (start-up assigns them).
    // The file dialog "Locate database files" (file name "PosSetup.dbf"): true and the
    // chosen file, or false when cancelled. Unassigned: cancelled.
    std::function<bool(std::string& FileName)> OnLocateFile;
    // TStore.RefreshPluData with the moment (1 = store open).
    std::function<void(int Moment)> OnRefreshPluData;
    // The store number of the terminal settings (TDBFIni.GetStoreNumber on LIni).
    std::function<std::string()> OnGetTerminalStoreNumber;
    // The store in use (TStore.GetStoreNumber); unassigned: the store last opened.
    std::function<std::string()> OnGetStoreNumber;
    // The full rebuild of the item cache after the data folder changed (TDMS.Refresh).
    std::function<void()> OnRefreshItemCache;
    // Sets the system clock to a local date and time; false and the reason when the
    // process may not. Default: the platform's clock_settime.
    std::function<bool(TDateTime When, std::string& Why)> OnSetClock;
    // How long FLock waits for a table lock before it gives up.
    int64_t FLockTimeoutMs = 30000;

    // --- Operations.
    void LocateDataPath();
    void SetDataPath(const std::string& Path);
    // Opens the store with a three-digit number; false (and nothing done) for any
    // other text, or when the server cannot be reached.
    bool OpenStore(const std::string& StoreNo);
    // Has the store server rebuild the indexes; true only when it did.
    bool Reindex();
    // Packs a closed table under exclusive access; an emptied table keeps one blank record.
    bool SafePack(TDMTable& Table);
    // The current record's lock: 10 tries 50 ms apart.
    bool RLock(TDbfTable& Table);
    // The table lock: true when it came within 10 tries, false when later. Gives up after
    // FLockTimeoutMs with EDataModule naming the table.
    bool FLock(TDbfTable& Table);
    // Raises EZelGeneralError when tTrSum is open or lost its store's index tag.
    void CheckTrSum(const std::string& Caller);
    void SplashMessage(const std::string& Text);
    void SplashStep() {}
    // Deletes "TIS_*.TMP" files of the terminal folder older than 2 days.
    void DeleteOldTempFiles();
    // Deletes sales records dated before Before from the tables chosen by Mask (1 POSHEAD
    // with POSLINE, 2 item sales log, 4 transaction sales log, 8 stock sales log) and
    // writes "pos.log" in the terminal folder.
    void PurgeOldSales(int Mask, TDateTime Before);

    // The store that OpenStore opened last ("" before).
    const std::string& StoreNo() const { return FStoreNo; }

    // --- Numbers, table status and clerk names (ZelDataNumbers.cpp).
    // The next transaction number from the store server, padded on the left with blanks
    // to 9 characters. A failed exchange, or a reply whose NUMBER is not a number, is a
    // silent abort (EAbort) with SilentFail, else EZelGeneralError with the reason.
    void GetNextTransNo(bool SilentFail, std::string& Number);
    // The next order number as the server sent it; a failed exchange is a silent abort.
    void GetNextPizzaNo(std::string& Number);
    // Takes the next free debtor invoice number into PosGlobals->InvoiceNo and leaves the
    // K7SETUP record locked; always call ReleaseInvoiceNo after writing the invoice.
    void GetInvoiceNo1();
    // The same number without raising the counter: the K7SETUP record stays locked and
    // the result is the counter's next value, for the caller to write (a posting does so
    // as a step of its journal, so that a crash never skips a number). Taken, when set, gives
    // the numbers unfinished postings hold (read under the lock), which are passed over.
    int64_t ReserveInvoiceNo(const std::function<std::set<int64_t>(TDbfTable& Counter)>& Taken = {});
    void ReleaseInvoiceNo();
    // Changes a hospitality table's status characters. Unless Expected is '?', the table
    // is taken only while its status still begins with Expected: a status that differs,
    // or a server that saw another terminal change the table since, gives false.
    bool SetTableStatus(const std::string& Caller, const std::string& TableId, char Expected, char StatusA,
                        char StatusB);
    // The table's status character; '!' when the server cannot tell ("OTC" never asks).
    char GetTableStatus(const std::string& TableId);
    // The table's value and covers; 0 (Covers untouched) when the exchange fails.
    Currency GetTableValue(const std::string& TableId, int ParkingNo, int& Covers);
    // The clerk's name from the server's list (refreshed at most once a second), or from
    // the running totals when the server cannot be asked; empty when unknown.
    void GetClerkName(const std::string& Code, std::string& Name);

    // --- Record append, sales mirror files and reply tables (ZelDataAppend.cpp).
    // Appends one record with the named fields set and posts it (the table's rules run);
    // a closed table is opened and closed again. Mirrors sales records when the store
    // exports its sales. Nothing is appended when a value does not fit its field.
    void AppendRecord(TDMTable& Table, const std::vector<std::string>& FieldNames,
                      const std::vector<TFieldValue>& Values);
    // Writes each value to its field only where it differs; the table must be editing.
    static void SaveData(TDbfTable& Table, const std::vector<std::string>& FieldNames,
                         const std::vector<TFieldValue>& Values);
    // Appends the table's current record to its ".pos" mirror file in the data folder,
    // creating it with the field-name line. Gives up after MirrorRetryMs with EDataModule.
    void AppendToPosFile(TDMTable& Table);
    int64_t MirrorRetryMs = 5000;
    // The mirror file's name: "POSHEAD.DBF" gives "POSHEAD_001.pos" for store id 001.
    std::string PosFileName(const TDbfTable& Table);
    // Descriptors "NAME;T;W;D" and names of the table's fields, "¦"-separated, in table
    // order; Wanted ("¦"-separated, case-sensitive) picks fields, empty for all.
    static void GetFieldLists(TDbfTable& Table, const std::string& Wanted, std::string& Descriptors, std::string& Names);
    // The current record's values of the named fields, "¦"-separated: null empty, dates
    // "dd/mm/yyyy"; a value's 0xA6, CR and LF become blanks so the line never splits.
    static void GetRecordLine(TDbfTable& Table, const TAwkParser& Names, std::string& Line);
    // Rebuilds a local table from the reply's DATA block. The block is checked first: no
    // block or an empty one gives false and leaves the table alone; bad descriptors or a
    // value that does not fit raise EDataModule and leave the table alone.
    bool LoadReplyIntoTable(TRxTx& Reply, TDMTable& Table);

    // --- Dataset rules (ZelDataRules.cpp).
    void SetPluNotify(bool On);
    static int64_t ChangeStamp(TDateTime When);
    void GetShopperName(TDbfTable& Record, bool* HasExtraNames, std::string& Name);
    void LoadSurcharge();
    void ClearSurchargeInfo();
    // True when a 3-character store mask ("10?", "???") matches the store number.
    static bool SurchargeMaskMatches(const std::string& Mask, const std::string& StoreNo);
    // A surcharge-day store mask: exactly three characters, each a digit or "?".
    static bool SurchargeMaskValid(const std::string& Mask);
    // Checks a surcharge-day store mask being typed: a message and a silent abort unless
    // SurchargeMaskValid.
    void tSurchargeSTOREValidate(const std::string& DisplayText);
    void UpdatePluSubOnHand(const std::string& PluNum, int SubId, Currency Qty);

    // --- Look-ups and lists (ZelDataLookup.cpp).
    void AddDepartments(std::vector<std::string>& Names, std::vector<std::string>* Numbers = nullptr);
    void AddDepartmentPairs(std::vector<std::string>& List) { AddDepartments(List, nullptr); }
    void AddGroups(std::vector<std::string>& Names, std::vector<std::string>* Numbers = nullptr);
    void AddGroupPairs(std::vector<std::string>& List) { AddGroups(List, nullptr); }
    void AddOfferNames(std::vector<std::string>& Names, std::vector<std::string>* Ids = nullptr);
    void AddOfferNamePairs(std::vector<std::string>& List) { AddOfferNames(List, nullptr); }
    void RefreshClerks();
    void FillClerkList(std::vector<std::string>& List, std::vector<std::string>* ActiveFlags = nullptr);
    bool GetClerkDrawer(const std::string& ClerkNo, TClerkInfo& Info, bool UseStoreDrawer);
    void GetTimedSaleNames(std::vector<std::string>& List);
    // Key search on the table's active index (exact: the whole key; near: the next key
    // when not found).
    bool FindKey(TDbfTable& Table, const std::string& Key, bool IsExact = false, bool IsNear = false);
    void SetIndexName(TDMTable& Table, const std::string& Tag);
    void SelectIndex(TDMTable& Table, const std::string& Tag) { SetIndexName(Table, Tag); }
    std::string GetIndexName(TDMTable& Table);
    bool SetRange(TDbfTable& Table, const std::string& Low, const std::string& High);
    // Text as a literal for a filter expression.
    static std::string Quote(const std::string& Text);
    void SetExactCount(TDMTable& Table, bool On) { Table.SetExactCount(On); }
    // On a table ordered ascending on a numeric or date field: the first record whose
    // field is at or above the whole part of Value; false past the end.
    bool SeekNearest(TDMTable& Table, const std::string& FieldName, double Value);
    void SetBlobFromLines(TDbfTable& Table, const std::string& FieldName, const std::vector<std::string>& Lines);
    // Stores Value when it fits the numeric field; false (the field unchanged) when not.
    // ERangeError for a field with fewer than 1 or more than 15 whole digits.
    bool SetCurrencyField(TDbfTable& Table, const std::string& FieldName, Currency Value);
    // Adds Amount to the field; a sum that does not fit keeps the old value, is written to
    // the bug-tracker log and shown as a warning. False then.
    bool AddCurrencyField(TDbfTable& Table, const std::string& FieldName, Currency Amount);
    void AddQuickPLU(const std::string& PluNum, Currency Price);

    // --- Neighbours of the rules and of AppendRecord (start-up assigns them).
    // The kind (CODE 1-6) a new reason row gets from the page that adds it; 0: taken from
    // the filter text as before.
    int NewReasonCode = 0;
    std::function<void(TDbfTable& Header)> OnAppendBiTransaction;   // AppendBiTransaction
    std::function<void(TDbfTable& Line)> OnAppendBiDetail;          // AppendBiDetail
    // ROOMCHGPTH of POSSETUP for the room-charge interfaces (RoomChargeFolder).
    std::function<void(const std::string& Folder)> OnRoomChargeFolder;
    // The room-charge interface of System posts the sale's tenders.
    std::function<void(const std::string& System)> OnPostRoomChargeTenders;
    // The signed-on clerk's drawer (TPosClerk.Drawer); unset: the global Clerk's.
    std::function<std::string()> OnClerkDrawer;
    // Whether a balance of the debtor Account (as stored in ACCOUNTNUM) is still on its way
    // to its row or the server (DebtorUnsent); unset: none is.
    std::function<bool(const std::string& Account)> OnDebtorUnsent;
    // True while the offers setup page shows tOffers (active form "fSetup", controls on).
    std::function<bool()> OnOffersInSetup;

    // --- Logs (any thread).
    static void BugTrack(const std::string& Text);
    static void BugTrackFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args);
    // The bug-tracker log of this terminal: the Debug folder of the data folder, STATUS +
    // terminal id + ".TXT".
    static std::string StatusFileName();

private:
    void AttachRules();
    void tEditPLUBeforePost(TDbfTable& T);
    void tEditPLUAfterPost(TDbfTable& T);
    void tEditPLUBeforeDelete(TDbfTable& T);
    void tOffersBeforeScroll(TDbfTable& T);
    void tDepartmentBeforePost(TDbfTable& T);
    void tTrackerAfterInsert(TDbfTable& T);
    void tSurchargeNewRecord(TDbfTable& T);
    void tAutoTextAfterInsert(TDbfTable& T);
    void tAutoTextBeforePost(TDbfTable& T);
    void tDebtorsLocalBeforeDelete(TDbfTable& T);
    void tPosHeadBeforePost(TDbfTable& T);
    void AdjustPluSub(Currency Qty);
    std::string TableRequestStore();
    int64_t FClerkNamesTick = 0;
    bool FClerkNamesLoaded = false;

    void RenameTable(TDMTable& Table, const std::string& Code);
    bool CheckServer(const std::string& StoreNo);
    void CheckClock();
    void TestOpenTables();
    void PadDebtorAccounts();
    void SetStoreFilters(const std::string& StoreNo);
    std::string CurrentStoreNumber() const;

    std::string FStoreNo;
};

// The data module of the program; null until start-up makes it.
extern TDM* DM;

// Appends one line to "TableLog.csv" in the Debug folder: date, time, terminal id, the
// signed-on clerk's number and the values. A failure goes to the bug-tracker log.
void TableLog(const std::vector<std::string>& Values);
// The signed-on clerk's number for the table log (the clerk unit assigns it).
extern std::function<std::string()> TableLogClerkNumber;

// The renaming rule of OpenStore: the three characters in front of the first "." are
// replaced by Code ("PLU__100.DBF" with 205 gives "PLU__205.DBF").
std::string RenameForStore(const std::string& Name, const std::string& Code);
// A server date "dd/mm/yyyy" and time "hh:nn:ss"; EConvertError when they are not.
TDateTime ServerDateTime(const std::string& Date, const std::string& Time);
// True when the clocks differ by more than 2 seconds.
bool ClockDiffers(TDateTime Local, TDateTime Server);
