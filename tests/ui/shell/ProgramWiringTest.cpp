// The program's own wiring, checked whole: a terminal started in-process on an mkstore
// store and the store-server peer, then every hook of the hubs and link tables must be
// assigned, except the seams named below whose units are not built yet; every other class
// with hooks under src/ is found in the sources and each hook must be set there. A hook a
// test sets must also be set by the program (ProgramWiring.cpp); this test is the guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "HookScan.h"
#include "TerminalFixture.h"
#include "UiDriver.h"
#include "bpl/print/VornCrystal.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/zelCards.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelStore.h"
#include "ui/tender/EftPos.h"
#include "ui/sale/Main.h"
#include "ui/setup/PLUEdit.h"
#include "ui/shell/KeyBoard.h"

namespace {

// Hooks no unit of the program can fill yet: hook -> the unit that will fill it, and the
// issue that builds it. This list only shrinks: whoever builds the unit wires the hook and
// deletes its row.
const std::map<std::string, std::string> kSeams = {
    // the sales screen
    // tables, tender and accounts
    // reports and end of day
    // back office
};

// Hooks that stay unset by design: the program means their default.
const std::map<std::string, std::string> kDefaults = {
    {"Hub.Links.DebugEnabled", "unset: Debug.Enabled of the client configuration"},
    {"SaleHooks.SuspendTableNo", "unset: TStore.GetSuspendTableNo"},
    {"SaleHooks.GetCovers", "unset: the store server's value of the table"},
    {"CalcLinks.Shopper", "unset: the global Shopper"},
    {"CalcLinks.DebtorAccount", "unset: the global Debtors"},
    {"FinaliseLinks.GetInvoiceNo", "unset: the data module's"},
    {"FinaliseLinks.ReleaseInvoiceNo", "unset: the data module's"},
    {"Welcome.AskPurgeDate", "unset: the real date dialog"},
    {"Welcome.AskBackupFile", "unset: the real file dialog"},
    {"Welcome.AskUpdateFile", "unset: the real file dialog"},
    {"Welcome.ShellOpen", "unset: xdg-open"},
    {"SaleHooks.Settings", "unset: the settings tables"},
    {"FinaliseLinks.Settings", "unset: the settings tables"},
    {"FinaliseLinks.OfferName", "unset: Offers"},
    {"FinaliseLinks.DiscountKeyName", "unset: DiscountKeys"},
    {"SaleHooks.TimeSaleFolder", "unset: the data folder"},
    {"CalcLinks.IncludeSurcharge", "unset: the setting"},
    {"CalcLinks.Training", "unset: SaleHooks, the clerk"},
    {"CalcLinks.ClerkNumber", "unset: SaleHooks, the clerk"},
    {"CalcLinks.ClerkDrawer", "unset: the clerk's drawer"},
    {"CalcLinks.StoreNumber", "unset: SaleHooks, the data module"},
    {"CalcLinks.CardName", "unset: SaleHooks, Cards"},
    {"CalcLinks.CustomTenderName", "unset: SaleHooks, CustomTenders"},
    {"CalcLinks.ExportSale", "unset: SaleHooks"},
    {"CalcLinks.SaleFlag", "unset: the hub"},
    {"DMS.OnGetItemTable", "unset: the data module's item table"},
    {"DMS.OnBugTrack", "unset: the hub's log"},
    {"DMS.OnRefreshRow", "unset: the cache's own row refresh"},
    {"DM.OnGetStoreNumber", "unset: the store the module opened"},
    {"DM.OnClerkDrawer", "unset: the clerk's own drawer rule"},
};

// The std::function and event members a header declares in one struct or class.
std::set<std::string> DeclaredHooks(const std::string& Header, const std::string& Type) {
    // The header is read as text at run time, since the compiled test cannot list a type's members
    // by itself. Header is a path below src/, as in the groups table.
    std::ifstream in(postest::SourceDir() + "/src/" + Header);
    std::stringstream ss;
    ss << in.rdbuf();
    // Comments go first: a brace or semicolon inside one would otherwise upset the depth count or
    // end a statement early.
    std::string text = std::regex_replace(ss.str(), std::regex("//[^\n]*"), "");
    std::smatch m;
    // The word boundary keeps TPosGlobals from finding TPosGlobalsLinks, which the same header
    // declares. The part before the brace lets a base class list through but no semicolon, so a
    // forward declaration is passed over. No match, as after a type was renamed or moved, fails
    // the test with the type's name.
    EXPECT_TRUE(std::regex_search(text, m, std::regex("(struct|class) " + Type + "\\b[^;{]*\\{"))) << Type;
    std::set<std::string> names;
    std::string statement;
    // Starts at 1 because the match above already took the type's opening brace. Depth 1 is the
    // type's own body, anything deeper is a nested type or an inline method, and 0 is the closing
    // brace, which ends the scan.
    int depth = 1;
    // Describes one whole member statement. An access label may stand in front, because "public:"
    // has no semicolon and so stays joined to the member after it. Then come a std::function or a
    // type named like TNotifyEvent, the member's name as group 2, and an optional initialiser. A
    // method that returns a std::function does not match, as parentheses follow its name.
    const std::regex hook(R"(^\s*(?:(?:public|private|protected):)?\s*(std::function<.*>|T\w*Event(?:<\w+>)?)\s+(\w+)\s*(?:=.*)?$)");
    for (size_t i = static_cast<size_t>(m.position(0) + m.length(0)); i < text.size() && depth > 0; ++i) {
        const char c = text[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // The head of an inline method has no semicolon of its own. Left in place, it would
            // run into the next member's declaration, and the pattern would miss that member.
            if (--depth == 1) statement.clear();   // an inline body ends its statement
        } else if (depth == 1 && c == ';') {
            // Joins a declaration wrapped over several lines into one, since the dot in the
            // pattern does not match a line break.
            std::string flat = std::regex_replace(statement, std::regex("\\s+"), " ");
            std::smatch h;
            if (std::regex_match(flat, h, hook)) names.insert(h[2]);
            statement.clear();
        } else if (depth == 1) {
            // Text inside deeper braces is not gathered, so a hook of a nested struct is not
            // counted as one of the outer type.
            statement += c;
        }
    }
    return names;
}

// Adds nothing to the base; it gives these tests a suite name of their own, while StartTerminal
// and terminal are inherited. GoogleTest builds a new fixture object for each test, which is why
// each one calls StartTerminal again.
struct ProgramWiring : TTerminalFixture {};

// Builds one pair of name and state. Prefix must be a string literal, because it is joined to the
// spelled-out member: HOOK("Hub.", hub, OnTx) gives "Hub.OnTx" and whether hub.OnTx is set. Both
// halves come from the same argument, so a name cannot be paired with another hook's state. The
// cast is needed because std::function converts to bool only explicitly.
#define HOOK(Prefix, Object, Member) {Prefix #Member, static_cast<bool>((Object).Member)}

// Compares three views of each hook struct: its header text, the table below and the running
// terminal. The table must match the header, a hook must be set unless kSeams or kDefaults names
// it, and a name in those two must exist. The comparisons use EXPECT, so one run reports all the
// gaps and not just the first.
TEST_F(ProgramWiring, EveryHookIsAssignedButTheNamedSeams) {
    // The hooks are looked at only after the start, because the wiring is done on the way up. A
    // failed start has to end the test here, before the pointers inside terminal are followed.
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    TPosGlobals& hub = Hub();
    TfKeyBoard& kb = *terminal->KeyBoard;
    TWelcomeLinks& wl = terminal->Welcome->Links;
    // fMain, DM and DMS are globals that the code below dereferences, so a null one must end the
    // test instead of crashing it.
    ASSERT_NE(fMain, nullptr);
    TMainSeams& ss = fMain->Seams;
    ASSERT_NE(DM, nullptr);
    ASSERT_NE(DMS, nullptr);

    // Each struct, the header declaring it and its hooks with whether they are set.
    struct TGroup {
        const char* Header;
        const char* Type;
        // Has to equal the prefix given to HOOK in the same row: the loop below cuts this many
        // characters off each name to get the bare member back.
        std::string Prefix;
        // The bool is a copy taken while the table is built. A hook assigned after that point
        // would still count as unset.
        std::vector<std::pair<std::string, bool>> Hooks;
    };
    // The rows read the objects the program itself uses: globals such as SaleHooks and CalcLinks,
    // structs reached through the terminal, and what StoreLinks() and VornCrystal() return. The
    // order of hooks within a row does not matter, since they are compared as a set. Prefixes must
    // differ between rows, because the full names are the keys of kSeams and kDefaults.
    const std::vector<TGroup> groups = {
        {"bpl/shell/ZelGlobals.h", "TPosGlobals", "Hub.",
         {HOOK("Hub.", hub, OnMessageOk), HOOK("Hub.", hub, OnMessageESC), HOOK("Hub.", hub, OnMessageYesNo),
          HOOK("Hub.", hub, OnMessageCancelYesNo), HOOK("Hub.", hub, OnMessageWait), HOOK("Hub.", hub, OnMessageHide),
          HOOK("Hub.", hub, OnGetPizzaNo), HOOK("Hub.", hub, OnGetTableFlag), HOOK("Hub.", hub, OnTerminate),
          HOOK("Hub.", hub, OnBugTrack), HOOK("Hub.", hub, OnSplashProgress), HOOK("Hub.", hub, OnSplashMessage),
          HOOK("Hub.", hub, OnYieldFor), HOOK("Hub.", hub, OnSendQuery), HOOK("Hub.", hub, OnTx),
          HOOK("Hub.", hub, OnGetPosPrinter), HOOK("Hub.", hub, OnGetPosMain), HOOK("Hub.", hub, OnGetPosShopper),
          HOOK("Hub.", hub, OnGetPosServer), HOOK("Hub.", hub, OnKeyBoardMoney), HOOK("Hub.", hub, OnKeyBoardFloat),
          HOOK("Hub.", hub, OnKeyBoardLeft),
          HOOK("Hub.", hub, OnKeyBoardText), HOOK("Hub.", hub, OnKeyBoardPassword),
          HOOK("Hub.", hub, OnKeyBoardPercent), HOOK("Hub.", hub, OnKeyBoardClerkNumber),
          HOOK("Hub.", hub, OnGoodBeep), HOOK("Hub.", hub, OnBadBeep), HOOK("Hub.", hub, OnPrintJob),
          HOOK("Hub.", hub, OnProgress), HOOK("Hub.", hub, OnShowProgress), HOOK("Hub.", hub, OnHideProgress),
          HOOK("Hub.", hub, OnStartLog)}},
        {"bpl/shell/ZelGlobals.h", "TPosGlobalsLinks", "Hub.Links.",
         {HOOK("Hub.Links.", hub.Links, GetIndustry), HOOK("Hub.Links.", hub.Links, GetOTCName),
          HOOK("Hub.Links.", hub.Links, GetTableFlagsMode), HOOK("Hub.Links.", hub.Links, ReadStoreBool),
          HOOK("Hub.Links.", hub.Links, GetClerkName), HOOK("Hub.Links.", hub.Links, LoadSurcharge),
          HOOK("Hub.Links.", hub.Links, SetTableNameLabel), HOOK("Hub.Links.", hub.Links, SetTableStatus),
          HOOK("Hub.Links.", hub.Links, DebugEnabled)}},
        {"bpl/data/ZelData.h", "TDM", "DM.",
         {HOOK("DM.", *DM, OnLocateFile), HOOK("DM.", *DM, OnRefreshPluData),
          HOOK("DM.", *DM, OnGetTerminalStoreNumber), HOOK("DM.", *DM, OnGetStoreNumber),
          HOOK("DM.", *DM, OnRefreshItemCache), HOOK("DM.", *DM, OnSetClock), HOOK("DM.", *DM, OnAppendBiTransaction),
          HOOK("DM.", *DM, OnAppendBiDetail), HOOK("DM.", *DM, OnRoomChargeFolder),
          HOOK("DM.", *DM, OnPostRoomChargeTenders), HOOK("DM.", *DM, OnClerkDrawer),
          HOOK("DM.", *DM, OnOffersInSetup), HOOK("DM.", *DM, OnDebtorUnsent)}},
        {"bpl/data/ZelDataSQL.h", "TDMS", "DMS.",
         {HOOK("DMS.", *DMS, OnGetItemTable), HOOK("DMS.", *DMS, OnGetStoreNumber), HOOK("DMS.", *DMS, OnBugTrack),
          HOOK("DMS.", *DMS, OnSqlFailed), HOOK("DMS.", *DMS, OnSynchronise), HOOK("DMS.", *DMS, OnAddQuickPLU),
          HOOK("DMS.", *DMS, OnGetExportStoreId), HOOK("DMS.", *DMS, OnRefreshRow)}},
        {"bpl/sale/ZelSellItem.h", "TSaleHooks", "SaleHooks.",
         {HOOK("SaleHooks.", SaleHooks, Settings), HOOK("SaleHooks.", SaleHooks, Loading),
          HOOK("SaleHooks.", SaleHooks, ExportSale), HOOK("SaleHooks.", SaleHooks, HappyHour),
          HOOK("SaleHooks.", SaleHooks, GetDiscountKey), HOOK("SaleHooks.", SaleHooks, SetDiscountKey),
          HOOK("SaleHooks.", SaleHooks, Grid), HOOK("SaleHooks.", SaleHooks, RefreshGrid),
          HOOK("SaleHooks.", SaleHooks, SetFrequentShopper), HOOK("SaleHooks.", SaleHooks, DebtorResumed),
          HOOK("SaleHooks.", SaleHooks, ShowProgress), HOOK("SaleHooks.", SaleHooks, HideProgress),
          HOOK("SaleHooks.", SaleHooks, ClerkHasRight),
          HOOK("SaleHooks.", SaleHooks, ClerkTraining), HOOK("SaleHooks.", SaleHooks, ClerkNumber),
          HOOK("SaleHooks.", SaleHooks, DiscountKey), HOOK("SaleHooks.", SaleHooks, Customer),
          HOOK("SaleHooks.", SaleHooks, SelectDebtor), HOOK("SaleHooks.", SaleHooks, OTCPriceLevel),
          HOOK("SaleHooks.", SaleHooks, TaxRate), HOOK("SaleHooks.", SaleHooks, StoreNumber),
          HOOK("SaleHooks.", SaleHooks, SuspendTableNo), HOOK("SaleHooks.", SaleHooks, CardName),
          HOOK("SaleHooks.", SaleHooks, CustomTenderName), HOOK("SaleHooks.", SaleHooks, CustomTenderCount),
          HOOK("SaleHooks.", SaleHooks, ItemNotes), HOOK("SaleHooks.", SaleHooks, LookupItem),
          HOOK("SaleHooks.", SaleHooks, CountLine), HOOK("SaleHooks.", SaleHooks, IsTableOpen),
          HOOK("SaleHooks.", SaleHooks, NextTransNo), HOOK("SaleHooks.", SaleHooks, GetCovers),
          HOOK("SaleHooks.", SaleHooks, TimeSaleFolder)}},
        {"bpl/posting/ZelCalc.h", "TCalcLinks", "CalcLinks.",
         {HOOK("CalcLinks.", CalcLinks, NextTransNo), HOOK("CalcLinks.", CalcLinks, IncludeSurcharge),
          HOOK("CalcLinks.", CalcLinks, Training), HOOK("CalcLinks.", CalcLinks, ClerkNumber),
          HOOK("CalcLinks.", CalcLinks, ClerkDrawer), HOOK("CalcLinks.", CalcLinks, StoreNumber),
          HOOK("CalcLinks.", CalcLinks, CardName), HOOK("CalcLinks.", CalcLinks, CustomTenderName),
          HOOK("CalcLinks.", CalcLinks, ExportSale), HOOK("CalcLinks.", CalcLinks, Shopper),
          HOOK("CalcLinks.", CalcLinks, DebtorAccount), HOOK("CalcLinks.", CalcLinks, SaleFlag)}},
        {"bpl/posting/ZelCalcPosting.h", "TFinaliseLinks", "FinaliseLinks.",
         {HOOK("FinaliseLinks.", FinaliseLinks, Settings), HOOK("FinaliseLinks.", FinaliseLinks, OfferName),
          HOOK("FinaliseLinks.", FinaliseLinks, DiscountKeyName), HOOK("FinaliseLinks.", FinaliseLinks, GetInvoiceNo),
          HOOK("FinaliseLinks.", FinaliseLinks, ReleaseInvoiceNo), HOOK("FinaliseLinks.", FinaliseLinks, ExportSale)}},
        {"bpl/settings/zelCards.h", "TSetupLinks", "SetupLinks.",
         {HOOK("SetupLinks.", SetupLinks, DataPath), HOOK("SetupLinks.", SetupLinks, StoreNumber),
          HOOK("SetupLinks.", SetupLinks, TrSumActive), HOOK("SetupLinks.", SetupLinks, ReadTerminal),
          HOOK("SetupLinks.", SetupLinks, WriteTerminal)}},
        {"bpl/clerks/ZelClerk.h", "TClerkLinks", "ClerkLinks.",
         {HOOK("ClerkLinks.", ClerkLinks, StoreDrawer), HOOK("ClerkLinks.", ClerkLinks, QuantityDecimals),
          HOOK("ClerkLinks.", ClerkLinks, SetStatusMsg)}},
        {"bpl/settings/ZelStore.h", "TStoreLinks", "StoreLinks.",
         {HOOK("StoreLinks.", StoreLinks(), OpenStore), HOOK("StoreLinks.", StoreLinks(), RefreshItemCache),
          HOOK("StoreLinks.", StoreLinks(), CopyMenuTable), HOOK("StoreLinks.", StoreLinks(), DataPath),
          HOOK("StoreLinks.", StoreLinks(), CustomTenderCount), HOOK("StoreLinks.", StoreLinks(), CustomTenderCopies)}},
        {"ui/shell/KeyBoard.h", "TKeyBoardServices", "KeyBoard.",
         {HOOK("KeyBoard.", kb.Services, PlayBeep), HOOK("KeyBoard.", kb.Services, ReadMemoryKey),
          HOOK("KeyBoard.", kb.Services, WriteMemoryKey), HOOK("KeyBoard.", kb.Services, SimpleClerk),
          HOOK("KeyBoard.", kb.Services, ClerkStart), HOOK("KeyBoard.", kb.Services, ClerkLength),
          HOOK("KeyBoard.", kb.Services, IsMasterCode), HOOK("KeyBoard.", kb.Services, FingerPrintIdentify),
          HOOK("KeyBoard.", kb.Services, Scanner), HOOK("KeyBoard.", kb.Services, ClaimPort),
          HOOK("KeyBoard.", kb.Services, ReleasePort), HOOK("KeyBoard.", kb.Services, KepListen),
          HOOK("KeyBoard.", kb.Services, KepStop), HOOK("KeyBoard.", kb.Services, GetLogonTimer),
          HOOK("KeyBoard.", kb.Services, SetLogonTimer), HOOK("KeyBoard.", kb.Services, SetLogonKeyboardUp),
          HOOK("KeyBoard.", kb.Services, ReprintLastReceipt), HOOK("KeyBoard.", kb.Services, IsTerminating),
          HOOK("KeyBoard.", kb.Services, IsSmallMsgBoxActive), HOOK("KeyBoard.", kb.Services, BugTrack)}},
        {"bpl/print/VornCrystal.h", "TVornCrystalLinks", "Crystal.",
         {HOOK("Crystal.", VornCrystal().Links, Engine), HOOK("Crystal.", VornCrystal().Links, ContinueAnyway)}},
        {"bpl/tender/ZelEftSeam.h", "TEftPosPlain", "EftPos.",
         {HOOK("EftPos.", *terminal->Forms->EftPos, OnShowWait), HOOK("EftPos.", *terminal->Forms->EftPos, OnEndWait),
          HOOK("EftPos.", *terminal->Forms->EftPos, OnUpdate)}},
        {"ui/sale/MainSeams.h", "TMainSeams", "SalesScreen.",
         {HOOK("SalesScreen.", ss, MakePopupMenu), HOOK("SalesScreen.", ss, FreePopupMenu),
          HOOK("SalesScreen.", ss, ShowPopupMenu), HOOK("SalesScreen.", ss, SearchPopupMenu),
          HOOK("SalesScreen.", ss, HidePopupMenu), HOOK("SalesScreen.", ss, MultiPartBuilder),
          HOOK("SalesScreen.", ss, BuilderPriceLevel), HOOK("SalesScreen.", ss, AskPriceLevel),
          HOOK("SalesScreen.", ss, AskPluShift), HOOK("SalesScreen.", ss, ShowItemInfo),
          HOOK("SalesScreen.", ss, ItemInfoOpen), HOOK("SalesScreen.", ss, PickTable),
          HOOK("SalesScreen.", ss, PickSuspendedSale), HOOK("SalesScreen.", ss, SelectShopper),
          HOOK("SalesScreen.", ss, ShowShopperDetails), HOOK("SalesScreen.", ss, Matrix),
          HOOK("SalesScreen.", ss, ShowFuelConfig), HOOK("SalesScreen.", ss, ShowPartPayments),
          HOOK("SalesScreen.", ss, AskDeleteReason), HOOK("SalesScreen.", ss, AskCancelReason),
          HOOK("SalesScreen.", ss, AskRefundReason), HOOK("SalesScreen.", ss, ItemInfoKey),
          HOOK("SalesScreen.", ss, MiscPayments), HOOK("SalesScreen.", ss, PartPayment),
          HOOK("SalesScreen.", ss, ChooseWarranty),
          HOOK("SalesScreen.", ss, EditWarranties), HOOK("SalesScreen.", ss, ShowJournal), HOOK("SalesScreen.", ss, ShowCertificate),
          HOOK("SalesScreen.", ss, TareWeight), HOOK("SalesScreen.", ss, StockLookup),
          HOOK("SalesScreen.", ss, SelectTransferStore), HOOK("SalesScreen.", ss, TransferTarget),
          HOOK("SalesScreen.", ss, FinishTransfer), HOOK("SalesScreen.", ss, ShowBlackBoard),
          HOOK("SalesScreen.", ss, PrintOpenSales), HOOK("SalesScreen.", ss, ShowAttendance),
          HOOK("SalesScreen.", ss, ShowShiftSnapshot),
          HOOK("SalesScreen.", ss, EditMenus), HOOK("SalesScreen.", ss, EditMenu)}},
        {"ui/setup/PLUEdit.h", "TPLUEditLinks", "ItemEditor.",
         {HOOK("ItemEditor.", PLUEditLinks, EnterScanner), HOOK("ItemEditor.", PLUEditLinks, EnterDate),
          HOOK("ItemEditor.", PLUEditLinks, ImageBrowser), HOOK("ItemEditor.", PLUEditLinks, SendItems),
          HOOK("ItemEditor.", PLUEditLinks, CopyMenuTable), HOOK("ItemEditor.", PLUEditLinks, MenuNames)}},
        {"ui/shell/Welcome.h", "TWelcomeLinks", "Welcome.",
         {HOOK("Welcome.", wl, SetMainStartFlag), HOOK("Welcome.", wl, GetPosMain), HOOK("Welcome.", wl, GetPosPrinter),
          HOOK("Welcome.", wl, GetPizzaNo), HOOK("Welcome.", wl, SelectTable), HOOK("Welcome.", wl, MakeBestWorst),
          HOOK("Welcome.", wl, MakePayoutRep), HOOK("Welcome.", wl, MakePluReport), HOOK("Welcome.", wl, MakeLayby),
          HOOK("Welcome.", wl, MakeCashup), HOOK("Welcome.", wl, ShowClerkReport), HOOK("Welcome.", wl, ShowStoppedPostings),
          HOOK("Welcome.", wl, MakeSetup),
          HOOK("Welcome.", wl, MakeSupplies), HOOK("Welcome.", wl, MakeExport), HOOK("Welcome.", wl, ImportPLUs),
          HOOK("Welcome.", wl, CashDeclared), HOOK("Welcome.", wl, EnsureStoreOpen),
          HOOK("Welcome.", wl, AskPurgeDate), HOOK("Welcome.", wl, AskBackupFile), HOOK("Welcome.", wl, AskUpdateFile),
          HOOK("Welcome.", wl, ShellOpen)}},
    };
#undef HOOK

    // Gathers the full names of all the groups for the check of the two lists at the end.
    std::set<std::string> listed;
    for (const TGroup& g : groups) {
        // A hook a header adds must be added here (and wired, or named a seam).
        std::set<std::string> inTable;
        // "Hub.Links.GetIndustry" loses the 10 characters of its prefix and leaves "GetIndustry",
        // the form DeclaredHooks returns.
        for (const auto& [name, set] : g.Hooks) inTable.insert(name.substr(g.Prefix.size()));
        // Equality works in both directions: a hook declared in the header but absent from the
        // table fails, and so does a table entry whose declaration the scan does not find under
        // that header and type.
        EXPECT_EQ(DeclaredHooks(g.Header, g.Type), inTable) << g.Type << " in " << g.Header;
        for (const auto& [name, set] : g.Hooks) {
            listed.insert(name);
            // A name in either list turns the expectation round instead of skipping the hook:
            // SaleHooks.GetCovers must be empty, while SaleHooks.Grid, which no list names, must
            // be set. A row therefore cannot outlive the wiring of its hook.
            const bool seam = kSeams.count(name) || kDefaults.count(name);
            if (seam) {
                EXPECT_FALSE(set) << name << " is wired now: take it out of the seam list";
            } else {
                EXPECT_TRUE(set) << name << " is never assigned by the program";
            }
        }
    }
    // Without this, a row whose hook was renamed or removed would stay behind unnoticed. The key
    // needs its prefix, as in "DM.OnClerkDrawer".
    for (const auto* list : {&kSeams, &kDefaults})
        for (const auto& [name, why] : *list) EXPECT_TRUE(listed.count(name)) << name << ": no such hook";
}

// A pushed "many items changed" line reaches the store facade through the program's wiring,
// and the next refresh point looks for deleted items.
TEST_F(ProgramWiring, APushedItemChangeMarksTheCacheStale) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    ASSERT_NE(Store, nullptr);
    // The baseline: were the cache stale from the start, the wait below would pass without any
    // push having arrived.
    EXPECT_FALSE(Store->ItemCacheStale());
    // The byte A6 separates the fields. The literal is split before the digits because a hex
    // escape takes in every hex digit that follows it, so 999 would become part of the escape. The
    // letters P and S are no hex digits, which is why the other separators need no split.
    ASSERT_TRUE(Hub().Tx("PEER\xA6PUSH\xA6STORE\xA6" "999\xA6PLU_MANY", 3000, false));
    // Differs from the push before only in the field after STORE, 100 in place of 999. The flag is
    // not read between the two, so the test vouches only for the state after both.
    ASSERT_TRUE(Hub().Tx("PEER\xA6PUSH\xA6STORE\xA6" "100\xA6PLU_MANY", 3000, false));
    // The flag is waited for instead of read once, so the test does not count on the push having
    // reached the store by the time Tx returns.
    EXPECT_TRUE(uitest::WaitFor([] { return Store->ItemCacheStale(); }));
    // The refresh has to use the mark up. If it stayed set, the cache would go on counting as
    // stale with no new push.
    Store->RefreshPluData(rmManual);
    EXPECT_FALSE(Store->ItemCacheStale());
}

// ---------------------------------------------------------------- every other hook

// The classes the test above checks on the running terminal; every other class with hooks
// is checked from the sources below.
const std::set<std::string> kCheckedLive = {
    "TPosGlobals", "TPosGlobalsLinks", "TDM",           "TDMS",          "TSaleHooks",        "TCalcLinks",
    "TFinaliseLinks", "TSetupLinks", "TClerkLinks",    "TStoreLinks",   "TKeyBoardServices", "TVornCrystalLinks",
    "TEftPosPlain", "TMainSeams",    "TPLUEditLinks",   "TWelcomeLinks"};

// Hooks of the other classes whose unit is not built yet: hook -> what and the issue.
const std::map<std::string, std::string> kSourceSeams = {};

// Hooks of the other classes that stay unset by design.
const std::map<std::string, std::string> kSourceDefaults = {
    {"TTenderHooks.TouchScreen", "unset: TStore.GetTouchScreen"},
    {"TSerialPort.ModemLinesHook", "unset: the port's own modem lines (a test plays them)"},
    {"TfCustomerPanel.CreateFlashPlayer", "unset: no Flash player, the slides show"},
    {"TBandReportEngine.OnRendered", "unset: nobody watches the rendered PDF (tests do)"},
    {"TddgWaveFile.OnPlay", "unset: nobody watches the sound played (tests do)"},
    // A control's events that its form may leave without a handler.
    {"TColourGrid.OnClick", "a control event"},
    {"TGradBtn.OnMouseEnter", "a control event"},
    {"TGradBtn.OnMouseLeave", "a control event"},
    {"TquibButton.OnEnter", "a control event"},
    {"TquibButton.OnExit", "a control event"},
    {"TquibButton.OnKeyDown", "a control event"},
    {"TquibButton.OnKeyUp", "a control event"},
    // Records given their function where each is made ({..., function}).
    {"TSaleRecord.Fill", "a record made with its function"},
    {"TWorkingFormMaker.Make", "a record made with its function"},
    {"TStages.OnStage", "a record made with its function"},
    // A table's events that its users may leave without a handler.
    {"TDbfTable.AfterOpen", "a dataset event"},
    {"TDbfTable.BeforeClose", "a dataset event"},
    {"TDbfTable.AfterClose", "a dataset event"},
    {"TDbfTable.BeforeEdit", "a dataset event"},
    {"TDbfTable.AfterEdit", "a dataset event"},
    {"TDbfTable.AfterCancel", "a dataset event"},
    {"TDbfTable.AfterScroll", "a dataset event"},
};

// What is wrong with the hooks of a source tree: a hook nobody sets and no list names, a
// listed hook that is set after all or does not exist.
std::vector<std::string> UnwiredHooks(const std::string& SrcRoot, const std::set<std::string>& Skip,
                                      const std::map<std::string, std::string>& Seams,
                                      const std::map<std::string, std::string>& Defaults) {
    // The files are read once and both scanning steps work on that same copy: first the declared
    // hooks are found, then the places that set them.
    const auto files = hookscan::ReadTree(SrcRoot);
    const auto hooks = hookscan::FindHooks(files);
    // Gives for each key the place that sets the hook, or an empty string where nothing does. The
    // at() below throws on a missing key, so each hook from FindHooks needs an entry here, set or
    // not.
    const auto where = hookscan::WhereSet(files, hooks);
    std::vector<std::string> problems;
    std::set<std::string> found;
    for (const hookscan::THook& h : hooks) {
        // A skipped class does not reach found either, so a row in Seams or Defaults that names
        // one of its hooks is reported as no such hook. Rows for those classes belong in kSeams
        // and kDefaults, which the live test reads.
        if (Skip.count(h.Class)) continue;
        const std::string key = h.Key();
        found.insert(key);
        // Two of the four combinations are fine: set and not listed, or listed and not set. Each
        // of the other two adds a problem.
        const bool listed = Seams.count(key) || Defaults.count(key);
        const std::string& set = where.at(key);
        // A message starts with the key, followed by a blank or a colon. The test with the made-up
        // tree cuts it there to get the name back, so new wording has to keep the key in front.
        if (!set.empty() && listed) problems.push_back(key + " is set (" + set + "): take it out of the list");
        if (set.empty() && !listed)
            problems.push_back(key + " (" + h.Header + ") is never set: wire it in ProgramWiring.cpp, give it a default, "
                                                       "or list it as a seam with the issue that builds its unit");
    }
    // Runs after the loop above, because only then does found hold the keys of the whole tree; a
    // row checked earlier could be called missing just because its class had not come up yet.
    for (const auto* list : {&Seams, &Defaults})
        for (const auto& [key, why] : *list)
            if (!found.count(key)) problems.push_back(key + ": no such hook");
    return problems;
}

// Scans the real src/ tree and needs no running terminal, hence TEST and not TEST_F. The classes
// in kCheckedLive are left to the live test: a class dropped from the groups table there has to
// leave kCheckedLive too, or neither test looks at it.
TEST(ProgramWiringSources, EveryHookOfEveryClassIsSetOrNamed) {
    // Comparing with an empty vector, not just asking whether the result is empty, makes
    // GoogleTest print the messages on a failure.
    EXPECT_EQ(UnwiredHooks(postest::SourceDir() + "/src", kCheckedLive, kSourceSeams, kSourceDefaults),
              std::vector<std::string>{});
}

// The guard reads the sources itself: a class nobody told it about, with a hook nobody
// sets, fails it by name; the ways of setting a hook each count.
TEST(ProgramWiringSources, ANewClassWithAnUnsetHookFailsByName) {
    // A small tree of its own holds an example for each rule, so the outcome does not shift with
    // the program's real sources.
    postest::TTempDir tree;
    const std::string src = tree.path() + "/src";
    // create_directories makes missing parents as well, so src and src/bpl need no call of their
    // own.
    std::filesystem::create_directories(src + "/bpl/x");
    std::filesystem::create_directories(src + "/ui/shell");
    std::filesystem::create_directories(src + "/ui/other");
    // The members of TNewLinks are one case each. Wired and ByAlias are set by the wiring unit,
    // Defaulted by its initialiser, OwnUnit and Initialised by the constructor. Cleared only ever
    // gets nullptr, Listed is excused by the list passed in, and Forgotten is set nowhere; the
    // call inside Run uses Wired but does not set it. The second declaration in TOther holds three
    // hooks, of which First alone stays unset.
    postest::WriteFile(src + "/bpl/x/ZelNew.h",
                       "#pragma once\n#include <functional>\n"
                       "using TNewEvent = std::function<void()>;\n"
                       "struct TNewLinks {\n"
                       "    std::function<void()> Wired;\n"
                       "    void Run() { if (Wired) Wired(); }\n"
                       "    std::function<int(const std::string& Text)> Forgotten;   // the one nobody sets\n"
                       "    TNewEvent ByAlias;\n"
                       "    std::function<void()> Defaulted = [] {};\n"
                       "    std::function<void()> Cleared;\n"
                       "    std::function<void()> OwnUnit;\n"
                       "    std::function<void()> Initialised;\n"
                       "    std::function<void()> Listed;\n"
                       "    TNewLinks();\n"
                       "};\n"
                       "class TOther {\n"
                       "public:\n"
                       "    std::function<void()> Forgotten;   // set only by a source that cannot see it\n"
                       "    TNewEvent First, Second = [] {}, Third;   // several on one line\n"
                       "};\n");
    // Covers setting a hook from the declaring unit: in the constructor's initialiser list, in its
    // body with no object in front, and through a reference parameter. TInUnit shows that a struct
    // declared in a .cpp counts as well: Set is assigned, while Unset must be reported.
    postest::WriteFile(src + "/bpl/x/ZelNew.cpp",
                       "#include \"ZelNew.h\"\n"
                       "TNewLinks::TNewLinks() : Initialised([] {}) { OwnUnit = [] {}; }\n"
                       "namespace { struct TInUnit { std::function<void()> Set, Unset; }; }\n"
                       "void G(TInUnit& u, TOther& o) { u.Set = [] {}; o.Third = [] {}; }\n");
    // ProgramWiring.cpp includes only this header, so it sees TNewLinks one step removed. The scan
    // has to follow that chain for the assignments there to count.
    postest::WriteFile(src + "/ui/shell/ProgramWiring.h", "#pragma once\n#include \"bpl/x/ZelNew.h\"\n");
    // Assigns through a reference and through a pointer, and both count. The last three statements
    // name hooks without wiring them: a nullptr assignment, a comparison and a string that looks
    // like an assignment. Cleared and Forgotten must therefore still be reported.
    postest::WriteFile(src + "/ui/shell/ProgramWiring.cpp",
                       "#include \"ui/shell/ProgramWiring.h\"\n"
                       "void Wire(TNewLinks& l, TNewLinks* p) {\n"
                       "    l.Wired = [] {};\n"
                       "    p->ByAlias = [] {};\n"
                       "    l.Cleared = nullptr;\n"
                       "    if (l.Forgotten == nullptr) return;   // a comparison sets nothing\n"
                       "    const char* text = \"l.Forgotten = x\";   // nor does a text\n"
                       "}\n");
    // An unrelated T has an int of the same name, and this file does not include ZelNew.h.
    // Matching on the member name alone would take t.Forgotten = 1 as setting the Forgotten of
    // both TNewLinks and TOther.
    postest::WriteFile(src + "/ui/other/Other.cpp", "struct T { int Forgotten; };\nvoid F(T& t) { t.Forgotten = 1; }\n");
    // No class is skipped and Defaults is empty. Listed exists and is unset, so its row keeps it
    // quiet; Gone is no member of TNewLinks, so the row itself must be reported.
    const auto problems = UnwiredHooks(src, {}, {{"TNewLinks.Listed", "issue 99"}, {"TNewLinks.Gone", "issue 99"}}, {});
    std::set<std::string> named;
    // "TNewLinks.Gone: no such hook" is cut at the colon and a message of the never-set kind at
    // the blank before its bracket, which leaves the bare key in both cases.
    for (const std::string& p : problems) named.insert(p.substr(0, p.find_first_of(" :")));
    // Six names and no more. A missing one means the scan took something for an assignment that is
    // none, or let an outdated row pass; an extra one means it overlooked a way of setting a hook.
    // The set ignores order and wording, so the full messages are printed on a failure to show the
    // reason for each.
    EXPECT_EQ(named, (std::set<std::string>{"TNewLinks.Forgotten", "TNewLinks.Cleared", "TOther.Forgotten",
                                            "TOther.First", "TInUnit.Unset", "TNewLinks.Gone"}))
        << ::testing::PrintToString(problems);
}

} // namespace
