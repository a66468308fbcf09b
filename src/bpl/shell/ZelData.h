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
#include <string>
#include <vector>

#include "bpl/shell/ZelChat.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "dbf/DbfTable.h"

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

private:
    void OpenIndexes();
    std::string FName;
    std::string FFilterText;
    bool FWantFiltered = false;
};

class TDM {
public:
    // DMCreate: unless the command-line mode is on, finds the data folder (asking the
    // operator when it is missing) and opens tPrntCode.
    TDM();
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

    // --- Logs (any thread).
    static void BugTrack(const std::string& Text);
    static void BugTrackFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args);
    // The bug-tracker log of this terminal: the Debug folder of the data folder, STATUS +
    // terminal id + ".TXT".
    static std::string StatusFileName();

private:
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
