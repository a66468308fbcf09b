/*
 * Holds the program's data module: one object that owns a component for each database table and
 * does the work on them as a whole. Construction stores the fixed filters, lets the caller wire
 * its handlers and, outside command-line mode, finds the data folder and points the tables at it.
 * OpenStore then checks the server, renames the store-dependent tables and indexes, test-opens the
 * tables and sets the store filters. Locking, packing, reindexing and purging serve the rest of
 * the program. Problems are reported through BugTrack, which swallows its own failures, or in a
 * message box from the hub.
 */
#include "bpl/data/ZelData.h"
#include "bpl/shell/FailureText.h"
#include "bpl/data/ZelDataHeld.h"
#include "bpl/data/ZelDataUtil.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <thread>

#include "bpl/shell/ZelGlobals.h"
#if __has_include("bpl/settings/ZelIni.h")
#include "bpl/settings/ZelIni.h"
#define POS_HAVE_INI 1
#endif
#include "bpl/link/ZelRequest.h"
#include "bpl/shell/ZelTypes.h"
#include "bpl/data/zelOpenLog.h"
#include "common/CardMask.h"
#include "common/Clock.h"
#include "common/FileError.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfErrors.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/DbfQuote.h"
#include "dbf/NtxDbfIndex.h"
#include "platform/SystemClock.h"

TDM* DM = nullptr;
std::function<std::string()> TableLogClerkNumber;

namespace {

using zeldata::Hub;
using zeldata::TrimText;

constexpr const char* kMinServerVersion = "15.05.21";
// The REINDEX exchange has no time limit worth the name; the link counts in seconds and
// multiplies by 1000, so stay well inside an int.
constexpr int kNoTimeLimitSeconds = INT_MAX / 1000;

bool CommandLineMode() { return PosGlobals && PosGlobals->CommandLineMode; }

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// An empty folder stays empty; with a slash added it would turn into the root folder.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

// The OnSetClock a new TDM starts with. The time given is local, so it is turned into Unix time
// first; -1 from that step means the local time has no counterpart, as in the hour skipped when
// summer time begins.
bool DefaultSetClock(TDateTime when, std::string& why) {
    TDateParts d = DecodeDate(when);
    TTimeParts t = DecodeTime(when);
    std::time_t unix = platform::LocalToUnix(d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second);
    if (unix == static_cast<std::time_t>(-1)) {
        why = "the time does not exist in this time zone";
        return false;
    }
    return platform::SetSystemClock(unix, why);
}

// True from the moment a bug message is to be shown until its box is closed. Errors logged
// meanwhile go to the file without stacking up further boxes. It is atomic because BugTrack also
// runs off the main thread.
std::atomic<bool> gBugTrackShowing{false};

// The 100 before the dot is a placeholder that OpenStore replaces with the store number through
// RenameTable, so a name added here must end in those three characters too.
const std::vector<std::string> kPluIndexes = {"CAPTN100.NTX", "PSTCD100.NTX", "UPDFL100.NTX", "PLNUM100.NTX",
                                              "PLNML100.NTX", "PLNUL100.NTX", "RNDID100.NTX", "PLCHG100.NTX"};

} // namespace

// ------------------------------------------------------------------- TDMTable

TDMTable::TDMTable(std::string name, std::string tableName, std::string databaseName,
                   std::vector<std::string> indexFiles, std::string indexName)
    : IndexFiles(std::move(indexFiles)), IndexName(std::move(indexName)), FName(std::move(name)) {
    SetTableName(std::move(tableName));
    SetDatabaseName(std::move(databaseName));
    SetTranslateASCII(true);
}

// The filter text can be compiled only against an open table, so this is where a text stored
// earlier takes effect, and where a bad one shows up. If an index or the filter fails, the table
// is closed again, and the caller is not left with one that is open but unordered or unfiltered.
void TDMTable::Open() {
    TDbfTable::Open();
    try {
        OpenIndexes();
        if (!FFilterText.empty()) TDbfTable::SetFilter(DbfCompileFilter(*this, FFilterText));
        TDbfTable::SetFiltered(FWantFiltered && !FFilterText.empty());
    } catch (...) {
        TDbfTable::Close();
        throw;
    }
}

void TDMTable::OpenIndexes() {
    // With no IndexName the files are still opened, but no order is chosen here; tejPosLine is set
    // up that way.
    for (const auto& file : IndexFiles) NtxOpenIndex(*this, file);
    if (!IndexName.empty()) NtxSelectTag(*this, IndexName);
}

void TDMTable::SetFilterText(std::string text) {
    // Compiling comes before the text is stored, so a text that does not compile throws and leaves
    // the old filter in force. On a closed table nothing is compiled, and the text waits for Open.
    TFilter compiled = text.empty() || !Active() ? TFilter() : DbfCompileFilter(*this, text);
    FFilterText = std::move(text);
    if (Active()) {
        TDbfTable::SetFilter(std::move(compiled));
        TDbfTable::SetFiltered(FWantFiltered && !FFilterText.empty());
    }
}

void TDMTable::SetFilterTextInPlace(std::string text) {
    TFilter compiled = text.empty() || !Active() ? TFilter() : DbfCompileFilter(*this, text);
    FFilterText = std::move(text);
    // Unlike SetFilterText, this also decides whether filtering is on: a text switches it on, an
    // empty text switches it off.
    FWantFiltered = !FFilterText.empty();
    if (Active()) TDbfTable::SetFilterInPlace(std::move(compiled), FWantFiltered);
}

void TDMTable::SetFiltered(bool on) {
    // The wish is kept apart from the table's real state. Filtering asked for while there is no
    // text, or while the table is closed, starts once both are there.
    FWantFiltered = on;
    if (Active()) TDbfTable::SetFiltered(on && !FFilterText.empty());
}

// ------------------------------------------------------------------- helpers

std::string RenameForStore(const std::string& Name, const std::string& Code) {
    size_t dot = Name.find('.');
    if (dot == std::string::npos) dot = Name.size();
    // The three characters before the first dot, or before the end when there is no dot, give way
    // to the code: "PLU__100.DBF" with "205" becomes "PLU__205.DBF", and "STOCK10_.DBF" with "20_"
    // becomes "STOCK20_.DBF". A shorter name, or a code that is not three characters long, leaves
    // the name as it was. Since the length stays the same, a table can be renamed again for the
    // next store.
    if (dot < 3 || Code.size() != 3) return Name;
    std::string out = Name;
    out.replace(dot - 3, 3, Code);
    return out;
}

// Reads fixed positions, day first: "28/02/2024" gives day 28 from position 0, month 2 from
// position 3 and year 2024 from position 6, and "14:05:09" is split the same way. The separators
// are not looked at. A text that is too short, or has something other than a digit in one of those
// places, throws EConvertError.
TDateTime ServerDateTime(const std::string& Date, const std::string& Time) {
    auto number = [](const std::string& text, size_t pos, size_t len) {
        if (text.size() < pos + len) throw EConvertError("'" + text + "' is not a valid date or time");
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                throw EConvertError("'" + text + "' is not a valid date or time");
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    return EncodeDateTime(number(Date, 6, 4), number(Date, 3, 2), number(Date, 0, 2), number(Time, 0, 2),
                          number(Time, 3, 2), number(Time, 6, 2), 0);
}

bool ClockDiffers(TDateTime Local, TDateTime Server) {
    // The values count days, and 43200 is half the seconds of a day, so the product counts units
    // of two seconds. A gap of 5 seconds gives 2.5 and differs; a gap of 1 second gives 0.5 and
    // does not.
    return std::fabs(Server.Value - Local.Value) * 43200.0 > 1.0;
}

// ------------------------------------------------------------------- logs

std::string TDM::StatusFileName() {
    // Until the data path is known the log goes to the terminal's own Debug folder, so errors
    // during start-up are kept as well. Without a hub the terminal counts as "000".
    if (PosGlobals && !PosGlobals->DataPath().empty()) return PosGlobals->GetStatusFileName();
    const std::string term = PosGlobals ? PosGlobals->TerminalID : std::string("000");
    return JoinPath(JoinPath(TerminalDir(), "Debug"), "STATUS" + term + ".TXT");
}

void TDM::BugTrack(const std::string& Text) {
    try {
        // an error text may quote a request or a device's reply holding a card number
        AppendLogLine(StatusFileName(), BugTrackLine(TClock::Now(), MaskCardData(Text)));
        if (!PosGlobals || !PosGlobals->ShowExceptions) return;
        bool expected = false;
        // The flag is claimed before the box is shown or posted, so of several threads failing
        // together just one gets a box. The lambda clears it even when the box itself throws,
        // since otherwise no later error would be shown.
        if (!gBugTrackShowing.compare_exchange_strong(expected, true)) return;
        // Text is captured by copy because a posted call can run after BugTrack has returned and
        // the caller's string is gone.
        auto show = [Text] {
            try {
                if (PosGlobals) PosGlobals->MessageOk(Text, "Bug Tracker");
            } catch (...) {
            }
            gBugTrackShowing = false;
        };
        if (MainThread::IsMain())
            show();
        else
            MainThread::Post(show);
    } catch (...) {
        // The log never fails its caller.
    }
}

void TDM::BugTrackFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args) {
    std::string text;
    try {
        text = Format(Fmt, Args);
    } catch (const std::exception& e) {
        // A format that does not fit its arguments is logged as it stands, with the reason, so the
        // message is not lost while some other error is being handled.
        text = std::string(Fmt) + " (format error: " + e.what() + ")";
    }
    BugTrack(text);
}

// A line that cannot be written must not stop the table operation being logged, so each standard
// exception, including one thrown on the way to the path, ends up in the bug log instead of with
// the caller.
void TableLog(const std::vector<std::string>& Values) {
    std::string path;
    try {
        TPosGlobals& hub = Hub();
#ifdef POS_HAVE_INI
        std::string term = LIni ? LIni->GetTermID() : hub.TerminalID;
#else
        std::string term = hub.TerminalID;
#endif
        std::string clerk = TableLogClerkNumber ? TableLogClerkNumber() : std::string();
        path = hub.DebugPath() + TableLogFileName;
        if (!AppendLogLine(path, TableLogLine(TClock::Now(), term, clerk, Values)))
            throw EFileError("cannot write " + path);
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Failed to write to table log: ") + e.what());
    }
}

// ------------------------------------------------------------------- create and destroy

TDM::TDM(const std::function<void(TDM&)>& Wire)
    : tPLU_("tPLU_", "PLU__100.DBF", "POSPATH", kPluIndexes, "PLNML100"),
      tEditPLU("tEditPLU", "PLU__100.DBF", "POSPATH", kPluIndexes, "CAPTN100"),
      tPosHead("tPosHead", "POSHEAD.DBF", "POSPATH", {"POSDATE1.NTX", "POSNUMHD.NTX", "LAYBYACC.NTX"}, "POSNUMHD"),
      tPosLine("tPosLine", "POSLINE.DBF", "POSPATH", {"POSNUMLN.NTX", "POSACNUM.NTX"}, "POSNUMLN"),
      tejPosLine("tejPosLine", "POSLINE.DBF", "POSPATH", {"POSNUMLN.NTX", "POSACNUM.NTX"}),
      tTrSum("tTrSum", "TRSUM100.DBF", "POSPATH", {"TRNUM100.NTX", "TRNAM100.NTX"}, "TRNUM100"),
      tDepartment("tDepartment", "TRSUM100.DBF", "POSPATH", {"TRNUM100.NTX", "TRNAM100.NTX"}, "TRNUM100"),
      tGroup("tGroup", "TRSUM100.DBF", "POSPATH", {"TRNUM100.NTX", "TRNAM100.NTX"}, "TRNUM100"),
      tStock("tStock", "STOCK10_.DBF", "POSPATH",
             {"SDESC10_.NTX", "SGRUP10_.NTX", "SSCDE10_.NTX", "SSUPC10_.NTX", "STCOD10_.NTX", "SGRDE10_.NTX",
              "SSNAM10_.NTX"},
             "STCOD10_"),
      tStorList("tStorList", "STORLIST.DBF", "POSPATH"),
      tPosSetup("tPosSetup", "POSSETUP.DBF", "POSPATH"),
      tK7Setup("tK7Setup", "K7SETUP.DBF", "POSPATH"),
      tTOVNMenu("tTOVNMenu", "TOVNMENU.DBF", "POSPATH", {"TOVNMENU.NTX"}, "TOVNMENU"),
      LocPosMenu("LocPosMenu", "TOVNMENU.DBF", "", {"TOVNMENU.NTX"}, "TOVNMENU"),
      tGlSuspend("tGlSuspend", "SUSP_100.DBF", "POSPATH"),
      tLocalSuspend("tLocalSuspend", "SUSPEND.DBF", "."),
      tReports("tReports", "REPORTS.DBF", "POSPATH"),
      tRpConsec("tRpConsec", "RPCONSEC.DBF", "POSPATH"),
      tPrntPort("tPrntPort", "PRNTPORT.DBF", "POSPATH"),
      tPrntCode("tPrntCode", "PRNTCODE.DBF", "POSPATH"),
      tOffers("tOffers", "offers.dbf", "POSPATH"),
      tOfferNames("tOfferNames", "OFF_NAME.DBF", "POSPATH"),
      tClub("tClub", "CLUB.DBF", "POSPATH", {"CLUB.NTX"}, "CLUB"),
      tTracker("tTracker", "TRACKER.DBF", "POSPATH",
               {"TRAKNAME.NTX", "TRAKNUM.NTX", "TRAKPHON.NTX", "TRAKFNAM.NTX", "TRAKADR1.NTX", "TRAKADR2.NTX"},
               "TRAKNUM"),
      tTrackLog("tTrackLog", "TRACKLOG.DBF", "POSPATH", {"TRACKLOG.NTX", "TRAKHIST.NTX"}),
      tSurcharge("tSurcharge", "SURCHRG.DBF", "POSPATH", {"SUR_DATE.NTX"}),
      tAutoText("tAutoText", "AUTOTEXT.DBF", "POSPATH"),
      tLaybyHead("tLaybyHead", "LAYBYHED.DBF", "POSPATH", {"LYBDATE1.NTX", "LYBNUMHD.NTX"}, "LYBNUMHD"),
      tPLUSA_("tPLUSA_", "Plusa100.dbf", "POSPATH", {"PLUSA100.NTX"}, "PLUSA100"),
      tSTLOG_("tSTLOG_", "Stlog10_.dbf", "POSPATH", {"STLOG10_.NTX", "STTRN10_.NTX"}, "STLOG10_"),
      tTRSSA_("tTRSSA_", "Trssa100.dbf", "POSPATH", {"TRSSA100.NTX"}, "TRSSA100"),
      tBuyList("tBuyList", "BUYLIST.DBF", "POSPATH"),
      tHappyHour("tHappyHour", "HAP_HOUR.DBF", "POSPATH"),
      tClerk("tClerk", "CLERK100.DBF", "POSPATH", {"CLERK100.NTX"}, "CLERK100"),
      tClerkGrp("tClerkGrp", "CLERKGRP.DBF", "POSPATH"),
      tSerials("tSerials", "SERIALS.DBF", "POSPATH", {"SERDATE.NTX", "SERDESC.NTX", "SERINNUM.NTX", "SERPROD.NTX"}),
      tPayLog("tPayLog", "ARPAYLOG.DBF", "POSPATH", {"ARPAYLOG.NTX"}),
      // The banking table keeps no index of its own: ARPAYLOG.NTX is keyed on the payment
      // log's fields, and updating it from banking rows would spoil the payment log's order.
      tblBanking("tblBanking", "Banking.dbf", "POSPATH"),
      tblIngenico("tblIngenico", "INGENICO.DBF", "POSPATH"),
      tPluSub("tPluSub", "PluSub100.DBF", "POSPATH"),
      tNexTrans("tNexTrans", "NEXTRANS.DBF", "POSPATH"),
      tTimeSale("tTimeSale", "TIMESALE.DBF", "POSPATH"),
      tInvHead("tInvHead", "INVHEAD.DBF", "DEBTORSPATH", {"INVNUMHD.NTX", "INVDATE1.NTX", "INVOICES.NTX", "ALLOWING.NTX"}),
      tInvLine("tInvLine", "INVLINE.DBF", "DEBTORSPATH", {"INVNUMLN.NTX"}, "INVNUMLN"),
      tDebtorsLocal("tDebtorsLocal", "DEBTORS.DBF", "DEBTORSPATH", {"ACCTNUM.NTX", "SHRTNME.NTX", "LONGNAME.NTX"},
                    "ACCTNUM") {
    tLocalSuspend.SetExclusive(true);
    // The tables are still closed here, so the texts are only stored, and Open compiles them.
    // tDepartment and tGroup read the same TRSUM file as tTrSum and differ from it by these
    // filters on CATEG.
    tEditPLU.SetFilterText("PSTATUS<>'#'");
    tEditPLU.SetFiltered(true);
    tDepartment.SetFilterText("CATEG=\"1\"");
    tDepartment.SetFiltered(true);
    tGroup.SetFilterText("VAL(CATEG)=8");
    tGroup.SetFiltered(true);
    OnSetClock = DefaultSetClock;
    AttachRules();
    // Wire runs after the defaults are in place, so it can replace OnSetClock, and before the
    // folder search, which may need OnLocateFile. A handler set after construction comes too late
    // for that search.
    if (Wire) Wire(*this);

    if (!CommandLineMode()) {
        LocateDataPath();
        if (!tPrntCode.Active()) tPrntCode.Open();
    }
    BugTrack("-------- Main datamodule created " + GetAppVersion(false));
}

TDM::~TDM() {
    try {
        tPrntCode.Close();
    } catch (...) {
    }
    // DM is cleared only if it points at this object, so destroying a second data module leaves
    // the global one in use.
    if (DM == this) DM = nullptr;
}

std::vector<TDMTable*> TDM::Tables() {
    // SetDataPath goes through this list. A table added to the class but not here would keep the
    // database name its constructor gave it when the data folder changes.
    return {&tPLU_,       &tEditPLU,    &tPosHead,    &tPosLine,      &tejPosLine,  &tTrSum,       &tDepartment,
            &tGroup,      &tStock,      &tStorList,   &tPosSetup,     &tK7Setup,    &tTOVNMenu,    &LocPosMenu,
            &tGlSuspend,  &tLocalSuspend, &tReports,  &tRpConsec,     &tPrntPort,   &tPrntCode,    &tOffers,
            &tOfferNames, &tClub,       &tTracker,    &tTrackLog,     &tSurcharge,  &tAutoText,    &tLaybyHead,
            &tPLUSA_,     &tSTLOG_,     &tTRSSA_,     &tBuyList,      &tHappyHour,  &tClerk,       &tClerkGrp,
            &tSerials,    &tPayLog,     &tblBanking,  &tblIngenico,   &tPluSub,     &tNexTrans,    &tTimeSale,
            &tInvHead,    &tInvLine,    &tDebtorsLocal};
}

// ------------------------------------------------------------------- data folder

void TDM::LocateDataPath() {
    auto& aliases = TDbfAliases::Instance();
    // Goes round until a folder with a POSSETUP.DBF is found. The aliases are loaded afresh each
    // time, so a path written in the last round, or changed outside the program, is picked up.
    for (;;) {
        aliases.Load();
        const std::string folder = aliases.Get("POSPATH");
        tPosSetup.SetDatabaseName(folder);
        std::string found;
        if (!folder.empty() && FindFileNoCase(NormalizeSeparators(aliases.ResolveFolder(folder)), "POSSETUP.DBF", found) &&
            std::filesystem::is_regular_file(found)) {
            // Opening the table shows that it can be read and not just that it is there. A failure
            // here leaves the loop as an exception and does not lead to the question below.
            tPosSetup.Open();
            tPosSetup.Close();
            break;
        }
        if (Hub().MessageYesNo("Has the server machine been started?\r\n\r\nPress YES once the server has started.\r\n"
                               "Press NO to enter a new path.",
                               "Cannot find data path"))
            continue;
        std::string file;
        // The user picks a file, and the folder it lies in becomes the new data path. Cancelling,
        // or having no handler, ends the start with EAbort, because nothing can run without a data
        // folder.
        if (!OnLocateFile || !OnLocateFile(file)) throw EAbort();
        aliases.Write("POSPATH", WithSlash(std::filesystem::path(NormalizeSeparators(file)).parent_path().string()));
    }
    SetDataPath(aliases.Get("POSPATH"));
}

void TDM::SetDataPath(const std::string& Path) {
    // tPrntCode is the table kept open between operations. It is closed before the folder changes
    // and opened again once the tables have their new folder; left open, it would be reported
    // below as unexpectedly open.
    if (tPrntCode.Active()) tPrntCode.Close();
    TPosGlobals& hub = Hub();
    hub.SetDataPath(Path);
    // The path is read back from the hub, so the ini file, the alias and the tables all use the
    // same form of it.
    const std::string dataPath = hub.DataPath();
#ifdef POS_HAVE_INI
    if (!Ini) Ini = new TIni();
    Ini->SetFileName(dataPath + "Tovrin.INI");
#endif
    if (!hub.CommandLineMode) {
        auto& aliases = TDbfAliases::Instance();
        if (aliases.Get("POSPATH") != dataPath) aliases.Write("POSPATH", dataPath);
        std::string debtors = aliases.Get("DEBTORSPATH");
        // Debtor tables may live in a folder of their own. Without a setting they are taken to be
        // in the data folder, and that choice is written to the aliases for later starts.
        if (TrimText(debtors).empty()) {
            debtors = dataPath;
            aliases.Set("DEBTORSPATH", debtors);
        }
        aliases.Write("DEBTORSPATH", debtors);
    }
    for (TDMTable* t : Tables()) {
        // These four do not follow the data folder: the local suspend table stays in the current
        // folder, and the debtor and invoice tables stay under DEBTORSPATH.
        if (t == &tLocalSuspend || t == &tDebtorsLocal || t == &tInvHead || t == &tInvLine) continue;
        if (t->Active()) {
            hub.MessageOk("Table unexpectedly found open: " + t->TableName(), "SetDataPath in DATA");
            t->Close();
        }
        t->SetDatabaseName(dataPath);
    }
    if (!hub.CommandLineMode && !tPrntCode.Active()) tPrntCode.Open();
    if (OnRefreshItemCache) OnRefreshItemCache();
}

// ------------------------------------------------------------------- opening a store

bool TDM::CheckServer(const std::string& StoreNo) {
    TPosGlobals& hub = Hub();
    std::string version = hub.AppVersion.empty() ? GetAppVersion(false) : hub.AppVersion;
    // Only the last eight characters are sent, the length of a version such as "15.05.21", so text
    // in front of it does not reach the server.
    if (version.size() > 8) version = version.substr(version.size() - 8);
    FRxTx.Clear();
    FRxTx.AddTx(RequestLine({"VERS", version}));
    if (!hub.SendQuery(FRxTx, 3)) {
        hub.Terminate();
        return false;
    }
    const std::string vers = FRxTx.GetValue("VERS");
    BugTrack("Server version " + vers);
    // The versions are compared as text, which orders them rightly as long as each part has two
    // digits: "15.05.21" comes before "15.10.02" because '0' sorts before '1'. An empty answer
    // sorts lowest and so counts as too old.
    if (vers < kMinServerVersion) {
        const std::string text = std::string("Init Server: Need V") + kMinServerVersion + ", Found V" + vers;
        BugTrack(text);
        hub.MessageOk(text + "\r\nPlease use the updated server.", "Program Exception");
        hub.Terminate();
    }
    CheckClock();
    // The stock tables go by the first two characters of the store number and an underscore, so
    // stores 201 and 205 both use "20_" and share one set.
    const std::string stock = StoreNo.substr(0, 2) + "_";
    hub.Tx(RequestLine({"STORE", StoreNo, "HELP"}), 3, false);
    hub.Tx(RequestLine({"STOCK", stock, "HELP"}), 3, false);
    return true;
}

void TDM::CheckClock() {
    TPosGlobals& hub = Hub();
    TPosChat* server = hub.GetPosServer();
    if (!server) return;
    const std::string address = TrimText(server->ServerAddress);
    // A server on this machine runs on the same clock, so there is nothing to compare.
    if (SameText(address, "localhost") || address == "127.0.0.1") return;
    // FRxTx is shared with CheckServer, and clearing it drops the earlier answer. CheckServer
    // therefore takes the version out before it calls this method.
    FRxTx.Clear();
    FRxTx.AddTx("NOW");
    if (!hub.SendQuery(FRxTx, 3)) return;
    TDateTime serverNow = ServerDateTime(FRxTx.GetValue("DATE"), FRxTx.GetValue("TIME"));
    if (!ClockDiffers(TClock::Now(), serverNow)) return;
    std::string why;
    // A clock that cannot be set is logged and the start goes on, since the rights to set it may
    // be lacking.
    if (!OnSetClock || !OnSetClock(serverNow, why))
        BugTrack("The clock was not set to the server's time " + FormatDateTime("dd/mm/yyyy hh:nn:ss", serverNow) +
                 ": " + (why.empty() ? std::string("no way to set it") : why));
}

void TDM::RenameTable(TDMTable& Table, const std::string& Code) {
    const std::string tag = Table.IndexName;
    Table.SetTableName(RenameForStore(Table.TableName(), Code));
    if (Table.IndexFiles.empty()) return;
    for (auto& f : Table.IndexFiles) f = RenameForStore(f, Code);
    // The index name has no extension, so its last three characters are replaced directly:
    // "PLNML100" for store 205 becomes "PLNML205". It has to match the renamed index files, or
    // Open could not select it.
    if (!tag.empty() && tag.size() >= 3) Table.IndexName = tag.substr(0, tag.size() - 3) + Code;
}

bool TDM::OpenStore(const std::string& StoreNo) {
    if (!IsValidStoreNumber(StoreNo)) return false;
    TPosGlobals& hub = Hub();

    tStorList.Open();
    try {
        for (tStorList.First(); !tStorList.Eof(); tStorList.Next())
            if (tStorList.FieldByName("STORENUM").AsString() == StoreNo) {
                hub.StoreIdent = tStorList.FieldByName("STORE_ID").AsString();
                break;
            }
    } catch (...) {
        // The list is closed on each way out, because TestOpenTables opens the same component
        // again later.
        tStorList.Close();
        throw;
    }
    tStorList.Close();

    // The server is asked before the renaming starts. If it does not answer, the tables still
    // carry the names of the store they had before.
    if (!hub.CommandLineMode && !CheckServer(StoreNo)) return false;

    tGlSuspend.SetTableName("SUSP_" + StoreNo);
    SplashMessage("Open Network Database...");
    for (TDMTable* t : {&tPLU_, &tEditPLU, &tTrSum, &tTRSSA_, &tPLUSA_, &tPluSub, &tClerk}) RenameTable(*t, StoreNo);
    const std::string stock = StoreNo.substr(0, 2) + "_";
    RenameTable(tStock, stock);
    if (std::filesystem::is_regular_file(tSTLOG_.FullPath())) RenameTable(tSTLOG_, stock);
    // CurrentStoreNumber falls back on this value when no handler supplies one, so it is set
    // before the refresh handler and the test opening below can ask for it.
    FStoreNo = StoreNo;

    if (!hub.CommandLineMode && OnRefreshPluData) OnRefreshPluData(1);
    if (tPLU_.IndexFiles.empty()) Reindex();
    if (!hub.CommandLineMode)
        SplashMessage("Open Store " + (OnGetTerminalStoreNumber ? OnGetTerminalStoreNumber() : StoreNo));
    TestOpenTables();
    PadDebtorAccounts();
    SetStoreFilters(StoreNo);
    return true;
}

void TDM::TestOpenTables() {
    std::vector<TDMTable*> list = {&tPLU_,      &tTOVNMenu,   &tPrntPort, &tOffers,     &tOfferNames, &tSurcharge,
                                   &tPosHead,   &tAutoText,   &tPosLine,  &tStock,      &tTrSum,      &tStorList,
                                   &tClerkGrp,  &tK7Setup,    &tPosSetup, &tReports,    &tDepartment, &tRpConsec,
                                   &tTracker,   &tTrackLog,   &tClub,     &tLaybyHead,  &tTRSSA_,     &tPLUSA_};
    if (std::filesystem::is_regular_file(tSTLOG_.FullPath())) list.push_back(&tSTLOG_);
    // Declared outside the try so that the handler can say which table failed to open.
    std::string name;
    try {
        for (TDMTable* t : list) {
            name = t->TableName();
            t->Open();
            t->Close();
            SplashStep();
        }
    } catch (const std::exception& e) {
        TPosGlobals& hub = Hub();
        const std::string text = "Could not open DB " + name + ": " + FailureReason(e, "Could not open DB " + name) +
                                 " Contact your supplier for a database update.\r\n\r\n"
                                 "It is also possible that this table is used by another application.";
        // A command-line job has no program to end: its store selection fails with the reason.
        if (hub.CommandLineMode) throw EZelGeneralError(text);
        hub.MessageOk(text, "Table Error");
        hub.Terminate();
        // Terminate is followed by an exception so that OpenStore does not go on to the debtor
        // accounts and filters with a table that cannot be opened.
        throw EAbort();
    }
}

// Brings debtor account numbers to 16 characters with the digits at the right: "1234" gets 12
// spaces in front. The two invoice tables are opened only to learn whether they can be. A standard
// exception ends in a message and not in a stop, so the program starts even without debtor tables.
void TDM::PadDebtorAccounts() {
    try {
        tDebtorsLocal.Open();
        tInvLine.Open();
        tInvLine.Close();
        tInvHead.Open();
        tInvHead.Close();
        try {
            // Physical order: padding changes the key of the active index.
            std::vector<uint32_t> short_;
            for (tDebtorsLocal.First(); !tDebtorsLocal.Eof(); tDebtorsLocal.Next())
                if (tDebtorsLocal.FieldByName("ACCOUNTNUM").AsString().size() != 16)
                    short_.push_back(tDebtorsLocal.RecNo());
            // The short records were gathered first and are changed only now, reached by record
            // number, so a record that moves in the index is neither skipped nor met twice.
            for (uint32_t rec : short_) {
                tDebtorsLocal.GoTo(rec);
                if (!RLock(tDebtorsLocal)) continue;   // another terminal has it; the next start pads it
                try {
                    auto& field = tDebtorsLocal.FieldByName("ACCOUNTNUM");
                    // The account is read again under the lock, since another terminal may have
                    // changed it after the first pass. One that has reached 16 characters by then
                    // is written back as it is.
                    std::string account = field.AsString();
                    if (account.size() < 16) account = std::string(16 - account.size(), ' ') + account;
                    tDebtorsLocal.Edit();
                    field.SetAsString(account);
                    tDebtorsLocal.Post();
                } catch (...) {
                    // A failed edit is cancelled before the lock is released, so no half-made
                    // change stays pending on a record others can lock again.
                    if (tDebtorsLocal.State() != TDataSetState::Browse) tDebtorsLocal.Cancel();
                    tDebtorsLocal.RUnlock(rec);
                    throw;
                }
                tDebtorsLocal.RUnlock(rec);
            }
        } catch (...) {
            tDebtorsLocal.Close();
            throw;
        }
        tDebtorsLocal.Close();
    } catch (const std::exception& e) {
        // Closes whichever of the three had been opened. A failing close is ignored so that the
        // message below still appears.
        for (TDMTable* t : {&tDebtorsLocal, &tInvLine, &tInvHead}) try {
                t->Close();
            } catch (...) {
            }
        // A damaged table is not a missing folder; the path and the engine's reason go to the log.
        const auto* dbf = dynamic_cast<const EDbfError*>(&e);
        std::error_code ec;
        // An engine error about a file that exists points to damage; otherwise the tables are
        // reported as not found, with the folder they were looked for in.
        if (dbf && std::filesystem::is_regular_file(dbf->FileName(), ec))
            Hub().MessageOk("POS cannot read the debtor table: it is damaged. " +
                                FailureReason(e, "Debtor table " + dbf->FileName() + " is damaged"),
                            "Error");
        else
            Hub().MessageOk("POS cannot find the debtor tables: " +
                                FailureReason(e, "Debtor tables not found at " + TDbfAliases::Instance().Get("DEBTORSPATH")),
                            "Error");
    }
}

void TDM::SetStoreFilters(const std::string& StoreNo) {
    // Clerk groups and offers are not renamed by store: their file names stay the same, so the
    // STORE column has to pick out the rows.
    const std::string text = "STORE=" + DbfQuote(StoreNo);
    tClerkGrp.SetFilterText(text);
    tClerkGrp.SetFiltered(true);
    for (TDMTable* t : {&tOffers, &tOfferNames}) {
        t->SetFiltered(false);
        t->SetFilterText(text);
        t->SetFiltered(true);
    }
}

void TDM::SplashMessage(const std::string& Text) {
    // The start log gets the text in command-line mode too; only the splash window is left out
    // there.
    if (PosGlobals && PosGlobals->OnStartLog) PosGlobals->OnStartLog(Text);
    if (CommandLineMode() || !PosGlobals) return;
    PosGlobals->SplashMessage(Text);
    PosGlobals->YieldFor(0);
}

// ------------------------------------------------------------------- whole-table work

bool TDM::Reindex() {
    TPosGlobals& hub = Hub();
    try {
        // Opening this table exclusively is the test for other users. A running program holds
        // tPrntCode open in shared mode from SetDataPath onwards, so the exclusive open fails
        // while another terminal is at work. Our own hold has to be dropped first, and is taken
        // again in shared mode before the server starts.
        tPrntCode.Close();
        tPrntCode.SetExclusive(true);
        tPrntCode.Open();
        tPrntCode.Close();
        tPrntCode.SetExclusive(false);
        tPrntCode.Open();
    } catch (const std::exception&) {
        // Puts the shared hold back after a refusal. If that fails as well, the user still gets
        // the message and the method returns false.
        try {
            tPrntCode.Close();
            tPrntCode.SetExclusive(false);
            tPrntCode.Open();
        } catch (...) {
        }
        hub.MessageOk("Could not get Exclusive Access to Database.", "Re-Index Failed");
        return false;
    }
    hub.MessageOk("POS will rebuild indexes now", "Warning");
    bool done = false;
    hub.ShowProgress("");
    try {
        SplashMessage("Please wait while the database is being reindex");
        // The server does the rebuilding, which can take very long on large tables, hence the huge
        // limit. The progress window is taken down on success and on failure alike.
        done = hub.Tx("REINDEX", kNoTimeLimitSeconds, false);
    } catch (...) {
        hub.HideProgress();
        throw;
    }
    hub.HideProgress();
    if (!done) BugTrack("TDM.Reindex - the server did not rebuild the indexes: " + LastServerStatus());
    SafePack(tPrntPort);
    return done;
}

bool TDM::SafePack(TDMTable& Table) {
    TPosGlobals& hub = Hub();
    // Packing needs an exclusive open of its own, so a table somebody in this program is still
    // using is refused and left untouched.
    if (Table.Active()) {
        hub.MessageOk("Open table can not be packed - Table " + Table.TableName(), "Safe Pack Failed");
        return false;
    }
    try {
        Table.SetExclusive(true);
        Table.Open();
        Table.Pack();
        // An empty table is given one blank record, so after a successful pack there is at least
        // one to stand on.
        if (Table.RecordCount() == 0) {
            Table.Append();
            Table.Post();
        }
        Table.Close();
        Table.SetExclusive(false);
        return true;
    } catch (const std::exception&) {
        try {
            Table.Close();
        } catch (...) {
        }
        // The exclusive setting outlives the failed open. Left on, it would make the next ordinary
        // Open shut out the other terminals.
        Table.SetExclusive(false);
        hub.MessageOk("Could not get exclusive access to " + Table.TableName(), "Safe Pack Failed");
        return false;
    }
}

bool TDM::RLock(TDbfTable& Table) {
    // Ten tries with 50 milliseconds between them wait about half a second for another terminal.
    // True means the lock is held and the caller must release it; false means there is none, and
    // the failure is in the log.
    for (int i = 0; i < 10; ++i) {
        if (Table.TryRLock()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    BugTrack("TDM.RLock - Failed on " + Table.TableName());
    return false;
}

bool TDM::FLock(TDbfTable& Table) {
    const int64_t start = TClock::TickMs();
    for (int tries = 1;; ++tries) {
        // On return the lock is held whichever value comes back. True says it was won within ten
        // tries, false that it took longer; the caller has to unlock in both cases. Failing to get
        // it is reported only by ETableHeld, once FLockTimeoutMs has passed.
        if (Table.TryFLock()) return tries <= 10;
        if (tries >= 10) BugTrack("TDM.FLock - Failed on " + Table.TableName());
        if (TClock::TickMs() - start >= FLockTimeoutMs)
            throw ETableHeld("Could not lock the table " + Table.TableName() + ": another terminal has held it for " +
                              std::to_string(FLockTimeoutMs / 1000) + " seconds. Try again later.");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string TDM::CurrentStoreNumber() const { return OnGetStoreNumber ? OnGetStoreNumber() : FStoreNo; }

void TDM::CheckTrSum(const std::string& Caller) {
    if (tTrSum.Active()) throw EZelGeneralError("TRSUM unexpectedly active in " + Caller);
    const std::string store = CurrentStoreNumber();
    // After OpenStore the index name contains the store number, as in "TRNUM205". If it does not,
    // the table still belongs to another store or to none, and using it would read the wrong file.
    if (store.empty() || tTrSum.IndexName.find(store) == std::string::npos)
        throw EZelGeneralError("TRSUM lost index  in " + Caller);
}

void TDM::DeleteOldTempFiles() {
    namespace fs = std::filesystem;
    std::error_code ec;
    int count = 0;
    const TDateTime limit(TClock::Now().Value - 2.0);
    for (fs::directory_iterator it(TPosGlobals::EXEPath(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "TIS_" and ".TMP" make eight characters together, so a shorter name cannot match, and
        // the length test also keeps substr within the name. Case is ignored.
        if (name.size() < 8 || !SameText(name.substr(0, 4), "TIS_") || !SameText(name.substr(name.size() - 4), ".TMP"))
            continue;
        if (!it->is_regular_file(ec)) continue;
        // Files changed within the last two days are spared, as they may still be in use. Only
        // files really removed are counted.
        if (FileModifiedTime(it->path().string()) < limit && fs::remove(it->path(), ec)) ++count;
    }
    if (count > 0) BugTrack("Deleted " + std::to_string(count) + " old TIS_ file(s).");
}

// ------------------------------------------------------------------- purge

namespace {

// The date of a record: false when the field is blank or holds no valid date.
bool ReadDate(TDbfTable& table, int field, TDateTime& out) {
    std::string_view raw = table.Fields(field).RawText();
    return TryDbfToDate(raw, out) && !out.IsEmpty();
}

} // namespace

// Deletes records dated before Before and packs the tables, chosen by the bits of Mask: 1 for
// sales heads with their lines, 2 for PLU sales, 4 for transaction sales, 8 for stock sales. A
// Mask of 5 does heads, lines and transaction sales. A record dated exactly Before is kept. The
// work needs exclusive access, so a table open at another terminal makes it fail; tables finished
// by then stay purged.
void TDM::PurgeOldSales(int Mask, TDateTime Before) {
    TPosGlobals& hub = Hub();
    hub.ShowProgress("");
    TPurgeReport report;
    TDbfTable ds;
    ds.SetDatabaseName(tPLU_.DatabaseName());
    ds.SetTranslateASCII(true);
    ds.SetExclusive(true);
    std::vector<std::string> kept;

    // The private dataset walks in physical order but keeps the table's index files up to
    // date, so the pack rebuilds them instead of leaving them pointing at moved records.
    auto openLike = [&](TDMTable& table) {
        ds.SetTableName(table.TableName());
        ds.Open();
        try {
            for (const auto& file : table.IndexFiles) NtxOpenIndex(ds, file);
        } catch (...) {
            ds.Close();
            throw;
        }
    };
    // Purges one table by its date column. True means the walk and the pack were done; false means
    // the table was not asked for, is too small or lacks the date column, and nothing was deleted.
    // With collect set, the numbers of the records that stay are gathered in kept for the sale
    // lines.
    auto process = [&](int bit, TDMTable& table, const char* dateField, const std::string& title,
                       bool collect) -> bool {
        if (!(Mask & bit)) return false;
        const std::string tableName = table.TableName();
        hub.SplashMessage("Processing " + tableName);
        hub.SetProgress(0);
        openLike(table);
        try {
            const int before = static_cast<int>(ds.RecordCount());
            // A table with fewer than 64 records is left alone, however old they are.
            if (before < 64) {
                ds.Close();
                return false;
            }
            const int dateIndex = ds.FieldIndex(dateField);
            if (dateIndex < 0) {
                hub.MessageOk("Required field not found", "Error");
                ds.Close();
                return false;
            }
            report.BeginBlock(title, before);
            const int numberIndex = collect ? ds.FieldIndex("NUMBER") : -1;
            int visited = 0, unreadable = 0;
            ds.First();
            while (!ds.Eof()) {
                // The display moves on every 32nd record. The added 1 avoids a division by zero in
                // small tables and keeps the result under 100: with 1000 records the divisor is 11
                // and the last value 90.
                if (++visited % 32 == 0) hub.SetProgress(visited / (before / 100 + 1));
                TDateTime date;
                bool readable = ReadDate(ds, dateIndex, date);
                if (!readable) ++unreadable;
                // A record whose date cannot be read is kept and counted for the report, since its
                // age is unknown.
                if (readable && date < Before) {
                    ds.Delete();   // moves on to the next record
                    continue;
                }
                if (numberIndex >= 0) kept.push_back(TrimText(ds.Fields(numberIndex).AsString()));
                ds.Next();
            }
            ds.First();
            ds.Pack();
            const int after = static_cast<int>(ds.RecordCount());
            if (unreadable > 0)
                report.Add("Records kept with an unreadable date: " + std::to_string(unreadable));
            report.EndBlock(before, after);
        } catch (...) {
            ds.Close();
            throw;
        }
        ds.Close();
        return true;
    };

    try {
        bool headDone = process(1, tPosHead, "INVDATE", "POSHEAD", true);
        // The lines are judged by the heads that were kept, so they are touched only if the head
        // walk was completed. After a skipped head table the list would be empty, and each sale
        // line would look orphaned.
        if ((Mask & 1) && headDone) {
            hub.SplashMessage("Sorting Posline");
            // The binary search below needs the numbers in order, and the heads were read in
            // physical order.
            std::sort(kept.begin(), kept.end());
            hub.SplashMessage("Processing Posline");
            hub.SetProgress(0);
            openLike(tPosLine);
            try {
                const int trsIndex = ds.FieldIndex("TRSNUM");
                if (trsIndex < 0) {
                    hub.MessageOk("Required field not found", "Error");
                } else {
                    const int before = static_cast<int>(ds.RecordCount());
                    report.BeginBlock("POSLINE", before, true);
                    int visited = 0;
                    ds.First();
                    while (!ds.Eof()) {
                        if (++visited % 32 == 0) hub.SetProgress(visited / (before / 100 + 1));
                        // Both sides are trimmed, so padding in one table does not hide a match. A
                        // line whose number belongs to no kept head goes, whatever the line's own
                        // date, and so does one that had no head to begin with.
                        if (!std::binary_search(kept.begin(), kept.end(), TrimText(ds.Fields(trsIndex).AsString()))) {
                            ds.Delete();
                            continue;
                        }
                        ds.Next();
                    }
                    ds.Pack();
                    report.EndBlock(before, static_cast<int>(ds.RecordCount()), true);
                }
            } catch (...) {
                ds.Close();
                throw;
            }
            ds.Close();
        }
        kept.clear();
        process(4, tTRSSA_, "TR_DATE", "Transaction Sale Log", false);
        process(2, tPLUSA_, "TR_DATE", "PLU Sales Log", false);
        process(8, tSTLOG_, "TRDATE", "Stock Sales Log", false);
        // The report is written after the last table, so a purge that breaks off with an exception
        // leaves no new report.
        report.SaveToFile(JoinPath(TPosGlobals::EXEPath(), "pos.log"));
    } catch (...) {
        hub.HideProgress();
        throw;
    }
    hub.HideProgress();
}
