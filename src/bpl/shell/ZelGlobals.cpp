/*
 * Owns the hub through which the program reaches its shared objects, dialogs, requests, debug
 * timing and the state of the current sale. CreateGlobals builds the shared objects in dependency
 * order once SetDataPath has named the data folder, and FreeGlobals, run by the destructor, takes
 * them down. Calls to the screen, keyboard, link and log go to handlers assigned from outside;
 * without one, a call fails an assertion, falls back to a plain console dialog or does nothing.
 * Changes to the sale's ID or covers redraw the table label, and ResetSale returns the other sale
 * fields to their starting values.
 */
#include "bpl/shell/ZelGlobals.h"

#include <clocale>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/settings/zelCards.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "common/MiscFuncs.h"
#include "common/TextCodec.h"

// The constructor does not set this: whoever makes the hub assigns it, as RunCommandLine does. The
// destructor clears it only if it still points at the hub being destroyed.
TPosGlobals* PosGlobals = nullptr;

// Ownership differs behind these pointers. LIni, Ini, Calc, Store and the three sales are deleted
// through the pointer itself in FreeGlobals; Cards, Offers and Clerk borrow from the unique_ptrs
// below, and Menu, Debtors and Shopper from members of the hub. A command-line job points some of
// them at objects of its own.
TPosCards* Cards = nullptr;
TLIni* LIni = nullptr;
TIni* Ini = nullptr;
TCalc* Calc = nullptr;
TStore* Store = nullptr;
TSell* CurrentSale = nullptr;
TSell* KitchenVoidSale = nullptr;
TSell* PreviousSale = nullptr;
TPosOffers* Offers = nullptr;
TPosClerk* Clerk = nullptr;
TPosMenu* Menu = nullptr;
TPosDebtors* Debtors = nullptr;
TPosShopper* Shopper = nullptr;

// CreateGlobals calls the three factories, so they must be assigned before it runs; an unassigned
// one is skipped and makes no object.
TPosMenuFactory CreatePosMenu = nullptr;
TPosDebtorsFactory CreatePosDebtors = nullptr;
std::function<void(bool CloseAfter)> SelectDebtor;
std::function<bool()> PickShopper;
TPosShopperFactory CreatePosShopper = nullptr;

namespace {

// The debug timer is one pair for the process and the link's worker threads time
// their exchanges too: one lock keeps a line's label and tick together.
std::mutex gDebugLock;

// The hub's own card list and clerk, behind the process-wide pointers.
std::unique_ptr<TPosCards> gCards;
std::unique_ptr<TPosClerk> gClerk;
std::unique_ptr<TPosOffers> gOffers;

// The console reads UTF-8: the texts are Windows-1252 (request text holds the byte 0xA6).
void ToConsole(const std::string& caption, const std::string& text, const char* tail = "") {
    std::cerr << Cp1252ToUtf8(caption) << ": " << Cp1252ToUtf8(text) << tail << std::endl;
}

// Dialogs for a run without a screen: messages go to the error stream and input comes from
// standard input.
TPlainDialogs MakeDefaultDialogs() {
    TPlainDialogs d;
    d.Information = [](const std::string& text, const std::string& caption) { ToConsole(caption, text); };
    d.Error = [](const std::string& text, const std::string& caption) { ToConsole(caption, text); };
    // Nobody is asked: the question is printed with the answer " [No]", so code that needs a
    // confirmation does not go ahead.
    d.Confirm = [](const std::string& text, const std::string& caption) {
        ToConsole(caption, text, " [No]");
        return false;
    };
    d.InputQuery = [](const std::string& caption, const std::string& prompt, bool, std::string& value) {
        ToConsole(caption, prompt);
        std::string line;
        // End of input counts as a cancel and leaves value untouched; an empty line is an answer
        // and sets it to "".
        if (!std::getline(std::cin, line)) return false;
        // Input with Windows line ends keeps its "\r" after getline, which would otherwise become
        // part of the answer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        value = line;
        return true;
    };
    return d;
}

TPlainDialogs& PlainDialogsInstance() {
    // Made on first use, so it does not depend on the order in which static objects are built.
    // Callers get a reference and can replace single dialogs; ResetPlainDialogs assigns the
    // defaults into the same object, so held references stay good.
    static TPlainDialogs d = MakeDefaultDialogs();
    return d;
}

// "/srv/pos" becomes "/srv/pos/", and a path that already ends in "/" is unchanged. Empty text
// becomes "/", the root, which is why SetDataPath puts "." in place of an empty value first.
std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Strips blanks only; tabs and line ends stay, unlike the Trim of the command-line unit.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

} // namespace

TPlainDialogs& PlainDialogs() { return PlainDialogsInstance(); }
void ResetPlainDialogs() { PlainDialogsInstance() = MakeDefaultDialogs(); }

// setlocale changes the whole process, so CreateGlobals does this before it makes the objects.
void SetAustralianFormats() {
    // Numbers are read and written with "." whatever the environment's locale says.
    std::setlocale(LC_NUMERIC, "C");
}

// SurchargeInfo exists from the start, so it can be used on a hub whose CreateGlobals never ran,
// as in a command-line job.
TPosGlobals::TPosGlobals() : SurchargeInfo(std::make_unique<TSurchargeInfo>()) {
    RoomChargeFailed = false;
    FDataPath.clear();
}

TPosGlobals::~TPosGlobals() {
    // Runs while PosGlobals still points here, so an object that logs through GlobalsBugTrack as
    // it is freed still finds the hub.
    FreeGlobals();
    if (PosGlobals == this) PosGlobals = nullptr;
}

// Running it again does no harm, since each pointer is null after the first time and deleting null
// does nothing. A hub that never completed CreateGlobals frees only the card list and
// SurchargeInfo.
void TPosGlobals::FreeGlobals() {
    // Freed in this order: PreviousMoney, SurchargeInfo, SaleMoney, Shopper, Debtors,
    // Menu, Clerk, Offers, KitchenVoidSale, CurrentSale, PreviousSale, Store, Calc, Ini,
    // LIni. Each unit's object joins here when CreateGlobals starts to make it.
    if (FGlobalsMade) {
        PreviousMoney.reset();
        SurchargeInfo.reset();
        SaleMoney.reset();
        // Both hooks capture this hub, so they must not outlive it.
        MoneyHooks.IsRefund = nullptr;
        MoneyHooks.SaleTypeToPurchase = nullptr;
        // The shared pointer is cleared before its owner lets go, so code run by the destructor
        // sees null and not a half-destroyed object. Debtors, Menu, Clerk and Offers follow the
        // same order.
        Shopper = nullptr;
        FShopper.reset();
        Debtors = nullptr;
        FDebtors.reset();
        Menu = nullptr;
        FMenu.reset();
        // Compared first, because the pointer may meanwhile name a clerk that somebody else owns.
        if (Clerk == gClerk.get()) Clerk = nullptr;
        gClerk.reset();
        if (Offers == gOffers.get()) Offers = nullptr;
        gOffers.reset();
        delete KitchenVoidSale;
        KitchenVoidSale = nullptr;
        delete CurrentSale;
        CurrentSale = nullptr;
        delete PreviousSale;
        PreviousSale = nullptr;
        delete Store;
        Store = nullptr;
        delete Calc;
        Calc = nullptr;
        // Cleared before Ini goes; CreateGlobals sets this hook only once Ini exists.
        MoneyHooks.Settings = nullptr;
        delete Ini;
        Ini = nullptr;
        delete LIni;
        LIni = nullptr;
    }
    // Cards come before the step that may fail, so they go whatever the outcome.
    if (gCards) {
        if (Cards == gCards.get()) Cards = nullptr;
        MoneyHooks.CardSurcharge = nullptr;
        gCards.reset();
    }
    // For a hub that never made its globals; otherwise it is already empty.
    SurchargeInfo.reset();
}

// Needs SetDataPath first, or the assertion in step 3 stops it after the formats and the card
// list. Once it has completed, another call returns at once.
void TPosGlobals::CreateGlobals(bool Plain) {
    if (FGlobalsMade) return;
    // The order matters: the settings exist before anything that reads them in its
    // constructor, and the sales before the offers, the clerk and the menu.
    // 1. formats
    SetAustralianFormats();
    // 2. SurchargeInfo, then Cards (the card list)
    if (!SurchargeInfo) SurchargeInfo = std::make_unique<TSurchargeInfo>();
    // Tests the owner and not Cards, which may point at a list that is not the hub's.
    if (!gCards) {
        gCards = std::make_unique<TPosCards>();
        Cards = gCards.get();
        ConnectCardSurcharges();
    }
    // 3.
    ZelAssert(!FDataPath.empty(), "DataPath is empty", kUnit);
    // 4. LIni on EXEPath + "TovrinL.INI"
    StartLog("  Local Ini... ");
    // An object already behind the pointer is kept, and FreeGlobals will delete it, so it must
    // come from new and have no other owner. The same holds for Ini, Calc and Store.
    if (!LIni) {
        LIni = new TLIni;
        LIni->SetFileName(EXEPath() + "TovrinL.INI");
    }
    // 5. Ini on DataPath + "Tovrin.INI"; CashRoundingMode := Options:"Cash Payment Rounding"
    StartLog("  Global Ini... ");
    if (!Ini) {
        Ini = new TIni;
        Ini->SetFileName(JoinPath(FDataPath, "Tovrin.INI"));
    }
    CashRoundingMode = Ini->CashPaymentRounding.GetValue();
    MoneyHooks.Settings = IniMoneySettings;
    // 6. Calc, Store
    StartLog("  Calc... ");
    if (!Calc) Calc = new TCalc;
    StartLog("  Store... ");
    if (!Store) Store = new TStore;
    // 7. CurrentSale, KitchenVoidSale, PreviousSale
    StartLog("  ISell... ");
    CurrentSale = new TSell;
    KitchenVoidSale = new TSell;
    PreviousSale = new TSell;
    // 8. Offers, Clerk, Menu(not Plain), Debtors, Shopper
    StartLog("  Offers... ");
    gOffers = std::make_unique<TPosOffers>();
    Offers = gOffers.get();
    StartLog("  Clerk... ");
    gClerk = std::make_unique<TPosClerk>();
    Clerk = gClerk.get();
    StartLog("  Menu... ");
    // The hub's member owns the menu and the shared pointer borrows it. The factory receives the
    // opposite of Plain: true for a full start.
    if (CreatePosMenu) Menu = (FMenu = CreatePosMenu(!Plain)).get();
    StartLog("  Debtor... ");
    if (CreatePosDebtors) Debtors = (FDebtors = CreatePosDebtors()).get();
    StartLog("  Shopper... ");
    if (CreatePosShopper) Shopper = (FShopper = CreatePosShopper()).get();
    // 9. SaleMoney, then PreviousMoney
    StartLog("  Money... ");
    SaleMoney = std::make_unique<TPosMoney>();
    PreviousMoney = std::make_unique<TPosMoney>();
    MoneyHooks.IsRefund = [this] { return FRefund; };
    MoneyHooks.SaleTypeToPurchase = [this] { SetSaleType("PUR"); };
    // Set last, so an exception in an earlier step does not leave the hub marked as complete.
    FGlobalsMade = true;
}

// Ends in "/", so callers append a file name directly.
std::string TPosGlobals::EXEPath() { return WithSeparator(TerminalDir()); }

void TPosGlobals::StartLog(const std::string& Text) {
    if (OnStartLog) OnStartLog(Text);
}

// Makes missing parents too. Success is judged by whether the folder exists afterwards, so one
// that was already there is fine. A failure is only shown: nothing is thrown and the caller
// carries on.
void TPosGlobals::MakeDirectory(const std::string& Path) {
    StartLog("Creating directory: " + Path + "...");
    std::string p = Path;
    if (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (!std::filesystem::exists(p, ec))
        MessageOk("Could not make directory : " + Path + "\r\nCheck permissions and read-only status of the path.",
                  "Program Failure");
}

// Compared twice: as given, then resolved with its final "/". With "/data/" set, "/data" passes
// the first test and, if it resolves to itself, stops at the second, so the sub-folders are not
// made again. An empty Value leaves a new hub without a path, and means "." on a hub that has one.
void TPosGlobals::SetDataPath(const std::string& Value) {
    if (Value == FDataPath) return;
    std::string path = WithSeparator(ResolveTerminalPath(Value.empty() ? std::string(".") : Value));
    if (path == FDataPath) return;
    StartLog("Looking up " + Value + "... ");
    FDataPath = path;
    MakeDirectory(PrintPath());
    MakeDirectory(TablePath());
    MakeDirectory(MediaPath());
    MakeDirectory(EXEPath() + "Media");
}

// The ID is stored without outer blanks, and an ID that is empty after trimming also drops the
// sale's flag. A change is logged first, so OnBugTrack must be assigned.
void TPosGlobals::SetSaleID(const std::string& Value) {
    if (Value == FSaleID) return;
    BugTrack("Sale ID '" + Value + "'");
    FSaleID = Trim(Value);
    if (FSaleID.empty()) SaleFlag.clear();
    UpdateTableLabel();
}

// For handlers the program cannot do without: the assertion names the missing one instead of
// letting an empty std::function throw without saying which.
void TPosGlobals::Require(bool assigned, const char* event) {
    ZelAssert(assigned, std::string(event) + " not assigned", kUnit);
}

// With no handler the plain dialog shows the text and the result is true.
bool TPosGlobals::MessageOk(const std::string& Text, const std::string& Caption) {
    if (OnMessageOk) return OnMessageOk(Text, Caption);
    PlainDialogs().Information(Text, Caption);
    return true;
}

void TPosGlobals::MessageESC(const std::string& Text, const std::string& Caption) {
    Require(bool(OnMessageESC), "OnMessageESC");
    OnMessageESC(Text, Caption);
}

// With no handler the answer comes from the plain dialog, which is No by default.
bool TPosGlobals::MessageYesNo(const std::string& Text, const std::string& Caption) {
    if (OnMessageYesNo) return OnMessageYesNo(Text, Caption);
    return PlainDialogs().Confirm(Text, Caption);
}

void TPosGlobals::MessageWait(const std::string& Text, const std::string& Caption) {
    Require(bool(OnMessageWait), "OnMessageWait");
    OnMessageWait(Text, Caption);
}

void TPosGlobals::MessageHide() {
    Require(bool(OnMessageHide), "OnMessageHide");
    OnMessageHide();
}

void TPosGlobals::Terminate() {
    Require(bool(OnTerminate), "OnTerminate");
    OnTerminate();
}

void TPosGlobals::SplashProgress() {
    Require(bool(OnSplashProgress), "OnSplashProgress");
    OnSplashProgress();
}

void TPosGlobals::SplashMessage(const std::string& str) {
    Require(bool(OnSplashMessage), "OnSplashMessage");
    OnSplashMessage(str);
}

void TPosGlobals::GoodBeep() {
    if (OnGoodBeep) OnGoodBeep();
}

void TPosGlobals::BadBeep() {
    if (OnBadBeep) OnBadBeep();
}

void TPosGlobals::BugTrack(const std::string& msg) {
    Require(bool(OnBugTrack), "OnBugTrack");
    OnBugTrack(msg);
}

void TPosGlobals::YieldFor(int YieldTime) {
    Require(bool(OnYieldFor), "OnYieldFor");
    OnYieldFor(YieldTime);
}

// For code that may run without a hub: the text is then dropped. With a hub, OnBugTrack must be
// assigned.
void GlobalsBugTrack(const std::string& msg) {
    if (PosGlobals) PosGlobals->BugTrack(msg);
}

void GlobalsYieldFor(int YieldTime) {
    if (PosGlobals) {
        PosGlobals->YieldFor(YieldTime);
        return;
    }
    // Without a hub only the main thread pumps its queue, once and without regard to YieldTime;
    // another thread returns immediately.
    if (MainThread::IsMain()) MainThread::Pump();
}

bool TPosGlobals::SendQuery(TRxTx& ARxTx, int TimeOut) {
    Require(bool(OnSendQuery), "OnSendQuery");
    // An exchange object can be used again, so the marks of its previous request are cleared
    // before the handler sees it.
    ARxTx.Sent = ARxTx.Answered = false;
    return OnSendQuery(ARxTx, TimeOut);
}

bool TPosGlobals::Tx(const std::string& Query, int TimeOut, bool BugTrack) {
    Require(bool(OnTx), "OnTx");
    return OnTx(Query, TimeOut, BugTrack);
}

bool TPosGlobals::TxFmt(std::string_view Fmt, std::initializer_list<TRequestArg> Args, int TimeOut, bool BugTrack) {
    return Tx(FormatRequest(Fmt, Args), TimeOut, BugTrack);
}

TPosPrinter* TPosGlobals::GetPosPrinter() {
    Require(bool(OnGetPosPrinter), "OnGetPosPrinter");
    return OnGetPosPrinter();
}

TPosMain* TPosGlobals::GetPosMain() {
    Require(bool(OnGetPosMain), "OnGetPosMain");
    return OnGetPosMain();
}

TPosChat* TPosGlobals::GetPosShopper() {
    Require(bool(OnGetPosShopper), "OnGetPosShopper");
    return OnGetPosShopper();
}

TPosChat* TPosGlobals::GetPosServer() {
    Require(bool(OnGetPosServer), "OnGetPosServer");
    return OnGetPosServer();
}

// A null link counts as not connected, but an unassigned OnGetPosServer still fails the assertion.
bool TPosGlobals::IsServerConnected() {
    TPosChat* link = GetPosServer();
    return link && link->Connected();
}

std::string TPosGlobals::KeyBoardClerkNumber(const std::string& Value, bool PassWord, const std::string& Title) {
    Require(bool(OnKeyBoardClerkNumber), "OnKeyBoardClerkNumber");
    return OnKeyBoardClerkNumber(Value, PassWord, Title);
}

Currency TPosGlobals::KeyBoardFloat(Currency Value, bool AllowNegative, const std::string& Title) {
    Require(bool(OnKeyBoardFloat), "OnKeyBoardFloat");
    return OnKeyBoardFloat(Value, AllowNegative, Title);
}

Currency TPosGlobals::KeyBoardMoney(Currency Value, const std::string& Title) {
    Require(bool(OnKeyBoardMoney), "OnKeyBoardMoney");
    return OnKeyBoardMoney(Value, Title);
}

// Tells an entry from a keyboard that was left. OnKeyBoardLeft(true) is called before the keyboard
// opens and its result ignored; OnKeyBoardLeft(false) afterwards says whether it was left, which
// gives nullopt. The amount alone could not show this. With no such handler the amount is always
// returned.
std::optional<Currency> TPosGlobals::AskMoney(Currency Value, const std::string& Title) {
    if (OnKeyBoardLeft) OnKeyBoardLeft(true);
    const Currency a = KeyBoardMoney(Value, Title);
    if (OnKeyBoardLeft && OnKeyBoardLeft(false)) return std::nullopt;
    return a;
}

std::optional<Currency> TPosGlobals::AskFloat(Currency Value, bool AllowNegative, const std::string& Title) {
    if (OnKeyBoardLeft) OnKeyBoardLeft(true);
    const Currency a = KeyBoardFloat(Value, AllowNegative, Title);
    if (OnKeyBoardLeft && OnKeyBoardLeft(false)) return std::nullopt;
    return a;
}

std::optional<std::string> TPosGlobals::AskText(const std::string& TextIn, int len, const std::string& Title,
                                                bool AllowCancel) {
    // Same two calls as in AskMoney; here they separate a left keyboard from text that was entered
    // empty.
    if (OnKeyBoardLeft) OnKeyBoardLeft(true);
    std::string a = KeyBoardText(TextIn, len, Title, AllowCancel);
    if (OnKeyBoardLeft && OnKeyBoardLeft(false)) return std::nullopt;
    return a;
}

std::string TPosGlobals::KeyBoardText(const std::string& TextIn, int len, const std::string& Title,
                                      bool AllowCancel) {
    Require(bool(OnKeyBoardText), "OnKeyBoardText");
    return OnKeyBoardText(TextIn, len, Title, AllowCancel);
}

// The progress handler is optional, but SplashMessage asserts that its own handler is assigned.
void TPosGlobals::ShowProgress(const std::string& Text) {
    if (OnShowProgress) OnShowProgress();
    SplashMessage(Text);
}

void TPosGlobals::SetProgress(int Position) {
    if (OnProgress) OnProgress(Position);
}

void TPosGlobals::HideProgress() {
    if (OnHideProgress) OnHideProgress();
}

// The link's answer takes precedence; the configuration counts only when the link supplies none.
bool TPosGlobals::DebugOn() { return Links.DebugEnabled ? Links.DebugEnabled() : Config().Debug.Enabled; }

void TPosGlobals::DebugBegin(const std::string& Text) {
    if (!DebugOn()) return;
    // Written before the lock and the tick: the time spent on the log line is not measured, and
    // the handler never runs while this mutex is held.
    BugTrack("+------------ " + Text);
    std::lock_guard<std::mutex> l(gDebugLock);
    DebugTick = static_cast<uint64_t>(TClock::TickMs());
}

// Starts a measurement whose line DebugElapsed writes later. Exceptions are swallowed here and in
// the two methods below, so that timing cannot break the work being timed.
void TPosGlobals::DebugMark(const std::string& Label) {
    try {
        if (!DebugOn()) return;
        std::lock_guard<std::mutex> l(gDebugLock);
        DebugTick = static_cast<uint64_t>(TClock::TickMs());
        DebugLabel = Label;
    } catch (...) {
    }
}

// Writes the time since the last DebugBegin or DebugMark. With the tick at 5000 and the clock at
// 5120, the line starts "[120ms] ", followed by Text, or by the stored label when Text is empty.
// The tick is left alone, so a second call measures from the same start.
void TPosGlobals::DebugElapsed(const std::string& Text) {
    try {
        if (!DebugOn()) return;
        std::string line;
        {
            std::lock_guard<std::mutex> l(gDebugLock);
            auto ms = static_cast<long long>(static_cast<uint64_t>(TClock::TickMs()) - DebugTick);
            line.append("[").append(std::to_string(ms)).append("ms] ").append(Text.empty() ? DebugLabel : Text);
        }
        BugTrack(line);
    } catch (...) {
    }
}

// Replaces the label but not the tick: a following DebugElapsed with empty text repeats this Text
// with the time since the earlier mark.
void TPosGlobals::DebugLog(const std::string& Text) {
    try {
        if (!DebugOn()) return;
        {
            std::lock_guard<std::mutex> l(gDebugLock);
            DebugLabel = Text;
        }
        BugTrack(Text);
    } catch (...) {
    }
}

// Makes the Debug folder when it is missing, so asking for the name can create a folder or show a
// message. Terminal "3" gives "STATUS3.TXT".
std::string TPosGlobals::GetStatusFileName() {
    std::error_code ec;
    if (!std::filesystem::is_directory(DebugPath(), ec)) MakeDirectory(DebugPath());
    return DebugPath() + "STATUS" + TerminalID + ".TXT";
}

// Returns the flag the sale already has, or gets one in the way the table-flags mode asks for.
// With Ask false and "FlagsOnlyKitchen" on, a sale without a flag stays without one and nobody is
// asked. No mode link counts as mode 0, which gives an empty flag.
std::string TPosGlobals::GetSaleFlag(bool Ask) {
    if (!Trim(SaleFlag).empty()) return SaleFlag;
    if (!Ask && Links.ReadStoreBool && Links.ReadStoreBool("Options", "FlagsOnlyKitchen", false)) return {};
    int mode = Links.GetTableFlagsMode ? Links.GetTableFlagsMode() : 0;
    if (mode == 1) {
        Require(bool(OnGetPizzaNo), "OnGetPizzaNo");
        SaleFlag = OnGetPizzaNo();
        return SaleFlag;
    }
    // The question comes once per sale: FlagAsked is set even when the answer is blank, and
    // ResetSale clears it. Mode 1 above has no such mark and calls its handler again while the
    // flag is blank.
    if ((mode == 2 || mode == 3) && !FlagAsked) {
        Require(bool(OnGetTableFlag), "OnGetTableFlag");
        SaleFlag = OnGetTableFlag();
        FlagAsked = true;
        if (!Trim(SaleFlag).empty() && Links.SetTableStatus) Links.SetTableStatus(SaleFlag);
        return SaleFlag;
    }
    return {};
}

void TPosGlobals::SetCovers(int Value) {
    Covers = Value;
    UpdateTableLabel();
}

// Sale "12" with 4 covers shows "#12(4)" when the area has "ShowCovers" on, otherwise "#12". "OTC"
// shows "#" and the configured name, and an empty ID clears the label. Under
// kIndustryClerkInterrupt the sale ID is looked up as a clerk and the name stands without "#".
void TPosGlobals::UpdateTableLabel() {
    if (!Links.SetTableNameLabel) return;
    std::string text;
    int industry = Links.GetIndustry ? Links.GetIndustry() : 0;
    if (FSaleID.empty()) {
        text.clear();
    } else if (industry == kIndustryClerkInterrupt) {
        text = Links.GetClerkName ? Links.GetClerkName(FSaleID) : std::string();
    } else if (FSaleID != "OTC") {
        text.append("#").append(FSaleID);
        bool showCovers = Links.ReadStoreBool && Links.ReadStoreBool("Area." + AreaName, "ShowCovers", false);
        if (showCovers && Covers > 0) text.append("(").append(std::to_string(Covers)).append(")");
    } else {
        text.append("#").append(Links.GetOTCName ? Links.GetOTCName() : std::string("OTC"));
    }
    Links.SetTableNameLabel(text);
}

// Leaves the sale ID as it is, so the label drawn by SetCovers still shows that sale; SetSaleID
// changes it.
void TPosGlobals::ResetSale() {
    SetCovers(0);
    VIP = false;
    RefundItem = false;
    SetSaleType("PUR");
    SaleFlag.clear();
    FlagAsked = false;
    // Null once FreeGlobals has run. Without a loader the surcharge is cleared, so nothing carries
    // over from the last sale.
    if (SurchargeInfo) {
        if (Links.LoadSurcharge)
            Links.LoadSurcharge(*SurchargeInfo);
        else
            SurchargeInfo->Clear();
    }
    InvoiceNo.clear();
    Reason.clear();
    EftTxnRef.clear();
    BillSplit = 1;
    BillSplitMode = false;
    PickupTime = TDateTime();
    SetTransNum("");
    SavedTransNum.clear();
    ChequeNo.clear();
    ChequeName.clear();
    ChequeBank.clear();
    ChequeBranch.clear();
    VoucherNo.clear();
    for (auto& c : CardNo) c.clear();
    for (auto& r : RefField) r.clear();
    ClearMoney();
}

// SaleMoney is null until CreateGlobals has made it. PreviousMoney is not touched, so the amounts
// of the sale before remain available.
void TPosGlobals::ClearMoney() {
    if (SaleMoney) SaleMoney->Clear();
    SetSurchAmt(Currency());
    GrossSale = Currency();
    nDiscAmt = Currency();
    VouchBuy = Currency();
    TareWeight = Currency();
}
