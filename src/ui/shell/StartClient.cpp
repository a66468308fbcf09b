/*
 * Brings the terminal up and takes it down. Start makes the start menu, keyboard, links, globals,
 * splash and server connection in that order, then runs RunStartup behind the splash for the
 * database, item cache, store, forms and printers. The terminal owns these objects, while globals
 * such as DM, DMS, DMR and fSplash are bare pointers to them. Start returns false on an error,
 * with Failure filled unless it was an EAbort. A store that does not open is no such error: its
 * reason is kept in StoreError, and EnsureStoreOpen tries again.
 */
#include "ui/shell/StartClient.h"

#include <QApplication>
#include <cstdlib>
#include <ctime>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/shell/ZelStartup.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/MainThread.h"
#include "common/MiscFuncs.h"
#include "common/TextCodec.h"
#include "platform/CrashReport.h"
#include "ui/print/PrintForms.h"
#include "ui/sale/Main.h"
#include "ui/services/FailureText.h"
#include "ui/setup/ImageBrowser.h"
#include "ui/shell/Chat.h"
#include "ui/shell/DBPath.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/KeyBoardHandlers.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/ProgressForm.h"
#include "ui/shell/Splash.h"
#include "ui/shell/Welcome.h"

TTerminal* Terminal = nullptr;

namespace {
void Trace(const std::string& Text) { StartLog(Text); }
} // namespace

TTerminal::TTerminal() {
    // The first terminal takes the global; a later one leaves it alone, and the destructor gives
    // it up only if it is its own.
    if (!Terminal) Terminal = this;
}

TTerminal::~TTerminal() {
    // The forms first, then the links, the data modules and last the start menu, whose
    // global state frees the process-wide objects.
    if (ItemCache && DMS == ItemCache.get()) DMS = nullptr;
    Forms.reset();
    PrinterPort.reset();
    Chat.reset();
    ItemCache.reset();
    // As with the other globals here, the pointer is cleared before its object is freed, and only
    // if it points to this terminal's object.
    if (RemoteData && DMR == RemoteData.get()) DMR = nullptr;
    RemoteData.reset();
    if (DataModule && DM == DataModule.get()) DM = nullptr;
    DataModule.reset();
    if (fSplash == Splash.get()) fSplash = nullptr;
    Splash.reset();
    if (fKeyBoard == KeyBoard.get()) fKeyBoard = nullptr;
    KeyBoard.reset();
    ImageBrowser.reset();
    UnwireProgram();
    Welcome.reset();
    if (Terminal == this) Terminal = nullptr;
}

bool TTerminal::Start(const TStartOptions& Options) {
    InstallShutdownRule();
    try {
        // Work handed over by other threads runs in the event loop.
        MainThread::SetPostHook([](MainThread::TTask task) {
            // Queued on qApp, the task runs in the application's thread at a later turn of the
            // loop, and the posting thread does not wait for it.
            QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
        });

        LoadAliasFile();
        Trace("Init Welcome screen... ");
        QApplication::setApplicationDisplayName(QStringLiteral("POS Client "));
        Welcome = std::make_unique<TfWelcome>();
        TPosGlobals& hub = Welcome->PosGlobals;
        hub.OnStartLog = [](const std::string& text) { StartLog(text); };
        ImageBrowser = std::make_unique<TfImageBrowser>();
        KeyBoard = std::make_unique<TfKeyBoard>();
        fKeyBoard = KeyBoard.get();
        InstallKeyboardHandlers(hub, *KeyBoard);
        WireProgram(*this);

        Trace("Init DB Path screen... ");
        {
            // The inner block destroys this dialog as soon as it has closed, before the globals
            // are created.
            TfDBPath path;
            path.ShowModal();
        }

        Welcome->ApplyBranding();

        Trace("Create Globals... ");
        hub.CreateGlobals(false);
        hub.AppVersion = GetAppVersion(false);
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        TCrashReporter::SetFreezeTimeout(Config().Debug.FreezeTimeout);

        Trace("Init Splash screen... ");
        Splash = std::make_unique<TfSplash>();
        fSplash = Splash.get();
        Welcome->Splash = Splash.get();
        // Without local settings DevMode counts as off, and the splash stays on top.
        Splash->SetDevMode(LIni && LIni->ReadBoolSetting(sidDevMode));
        Splash->show();
        Trace("Connect to Database Server...");
        hub.SplashMessage("Connect to Database Server...");
        Chat = std::make_unique<TfChat>();
        fChat = Chat.get();
        Chat->AttachTo(hub);
        WireChat(*this);

        Trace("Load server host name... ");
        TPosChat& link = Chat->PosChat();
        // Address and ports have to be in place before Connect is called further down.
        link.ServerAddress = ReadServerIni("Server", "localhost");
        link.SetClientPort(ReadServerPort("Server", link.ClientPort()));
        Chat->PosShopO().SetClientPort(ReadServerPort("ShopServer", Chat->PosShopO().ClientPort()));

        Trace("Connect to server... ");
        TCrashReporter::SetReportFolder(hub.DebugPath());
        hub.TerminalID = LIni ? LIni->GetTermID() : std::string("000");
        // Made ahead of RunStartup, which starts the printers through this form.
        PrinterPort = std::make_unique<TfPrinterPortForm>();
        Welcome->Links.PrinterPort = PrinterPort.get();

        link.ConnectWindowMs = Options.ConnectWindowMs;
        bool connected = link.Connect();
        if (!connected) connected = Chat->ConnectInteractive();
        if (!connected) {
            // The operator chose to end the program: nothing more is made.
            Ended = true;
            Splash->hide();
            StartLogEnabled = false;
            // True here does not mean a running terminal: a caller must look at Ended first, since
            // neither the data module nor the working forms exist.
            return true;
        }
        // An exception inside passes through Run, which hides the splash, and lands in the handler
        // below.
        Splash->Run([this] { RunStartup(); });
        if (fEftPos) fEftPos->CheckLastTransaction();

        Trace("Entering the message loop... ");
        StartLogEnabled = false;
        return true;
    } catch (const std::exception& e) {
        StartLog(e.what());
        // A start the operator declined ends quietly; any other failure is told.
        if (!dynamic_cast<const EAbort*>(&e)) {
            TCrashReporter::ReportError(Cp1252ToUtf8(e.what()));
            Failure = FailureText(e, "The terminal", "started");
        }
        if (Splash) Splash->hide();
        StartLogEnabled = false;
        // What was made so far stays in place until the destructor, which copes with members that
        // were never filled.
        return false;
    }
}

// The steps build on each other, so their order matters: the data module comes first, the store is
// selected before the forms are made, and the printers start after the forms are wired. Errors go
// up to Start, except those SelectStore keeps.
void TTerminal::RunStartup() {
    TPosGlobals& hub = Welcome->PosGlobals;
    auto say = [](const std::string& text) {
        // Once DM is set it alone takes the message; before that the text is logged and sent to
        // the splash by hand.
        if (DM) DM->SplashMessage(text);
        else if (PosGlobals) {
            StartLog(text);
            PosGlobals->SplashMessage(text);
        }
    };
    FetchSeparator = static_cast<char>(166);

    say("Initialize Database...");
    // DataModule stays empty until the constructor has returned, so the callback sets DM itself;
    // whatever the module calls while being built can reach it only that way.
    DataModule = std::make_unique<TDM>([this](TDM& Module) {
        DM = &Module;
        WireDataModule(*this);
    });
    // Leaving here skips the item cache, store and working forms, yet Start still returns true.
    if (ApplicationTerminated()) return;

    DM->DeleteOldTempFiles();

    say("Checking discounts && cards...");
    MigrateSettings();

    say("Get Store Defaults...");
    say("Open Local Database...");
    ItemCache = std::make_unique<TDMS>();
    DMS = ItemCache.get();
    WireItemCache(*this);

    SelectStore();

    RemoteData = std::make_unique<TDMR>();
    DMR = RemoteData.get();

    say("Open Forms...");
    Forms->Create();
    WireWorkingForms(*this);

    say("Start Printers...");
    if (!ApplicationTerminated() && PrinterPort) PrinterPort->StartPrinters();
    PrintKeptPaymentReceipts();   // of debtor payments the store's opening posted

    // The sales screen's key router (TKeyObject) joins the application's event filters.
    InstallKeyRouter();

    // Remote debtor mode reaches the shopper server too.
    if (!(Ini && Ini->GetShopLocal()) || (Ini && Ini->ReadBoolSetting(202))) {
        // Skipped only when GetShopLocal is true and setting 202 is off. Without Ini the block is
        // entered as well, with "localhost" as the address.
        say("Connect to Frequent Shopper Server...");
        Chat->PosShopO().ServerAddress = Ini ? Ini->ReadString("Store", "ShopServer", "localhost") : "localhost";
        Chat->PosShopO().Connect();
    }

    say("Save media...");
    SaveMediaFiles(hub.LocalMediaPath());

    say("Switch debtors mode...");
    // The same setting as above in the opposite sense: when it is on, the shopper server is
    // connected in any case and the debtors are not switched to local.
    if (Ini && !Ini->ReadBoolSetting(202) && Debtors) Debtors->SwitchToLocalMode();

    TaskBarPixels = LIni ? LIni->ReadInteger("General", "TaskBarPixels", 0) : 0;
    say("");
}

void TTerminal::SelectStore() {
    const std::string number = LIni ? LIni->GetStoreNumber() : std::string("100");
    try {
        // A missing Store is thrown as an error too, so both kinds of failure take the one path
        // below: reported, kept in StoreError and logged.
        if (!Store) throw EPosError("No store settings");
        Store->Select(number);
        // Cleared only after Select has returned, so an empty StoreError after this method means
        // that the store is open.
        StoreError.clear();
    } catch (const std::exception& e) {
        // The terminal still starts; the sales screen stays closed until the store opens.
        TCrashReporter::ReportError(Cp1252ToUtf8("Store " + number + ": " + e.what()));
        StoreError = "Store " + number + ": " + FailureReason(e, "Store selection failed: store " + number);
        GlobalsBugTrack("Store selection failed: " + StoreError);
    }
}

std::string TTerminal::EnsureStoreOpen() {
    // Tries again only after a failed selection; with the store open this costs nothing and
    // returns an empty text.
    if (!StoreError.empty()) SelectStore();
    return StoreError;
}
