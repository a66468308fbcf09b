/*
 * Ties the client's settings to their names in the INI file and moves them between memory and that
 * file. Load and Save walk the same DescribeProps lists, so a property added to a list is both
 * read and written; four further values are read and written by direct calls in both methods.
 * Config() creates the shared object on first use, which loads it, and destroying that object
 * saves it. FitForm is separate from this and works out where a full-screen form goes.
 */
#include "CliConfig.h"

#include <algorithm>
#include <optional>

#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "common/FileNames.h"

// The defaults given here repeat the field initialisers in the header; change both together, or a
// new object and a loaded one may differ.
void TCfgMainMenu::DescribeProps(TPropList& p) {
    p.Int("ShowItemCountPanel", ShowItemCountPanel, 0)
        .Int("DisableOnProcessMenu", DisableOnProcessMenu, 0)
        .Bool("CountPanelForPrimes", CountPanelForPrimes, false);
}

void TCfgCustomerPanel::DescribeProps(TPropList& p) {
    // The two colours are system colour numbers: -16777208 is hex FF000008 and -16777211 is hex
    // FF000005, where the high byte marks a system colour and the low byte is its index.
    p.Int("LeftRight", LeftRight, 0)
        .Int("TopHeight", TopHeight, 0)
        .Int("BottomHeight", BottomHeight, 0)
        .Int("UpDown", UpDown, 0)
        .Int("MinFontSize", MinFontSize, 0)
        .Int("ReceiptInterval", ReceiptInterval, 30)
        .Int("IdleTimeout", IdleTimeout, 0)
        .BoolNoDefault("IdleFullscreen", IdleFullscreen)
        .Bool("LargeCurrentLine", LargeCurrentLine, false)
        .IntNoDefault("RemoveBigSpaces", RemoveBigSpaces)
        .Color("ItemForeColor", ItemForeColor, -16777208)
        .Color("ItemBackColor", ItemBackColor, -16777211);
}

void TCfgPrintScale::DescribeProps(TPropList& p) {
    p.Int("ScaleType", ScaleType, 0)
        .Text("WedderburnDir", WedderburnDir)
        .Int("PluLength", PluLength, 4)
        .Int("BarcodeFmt", BarcodeFmt, 4)
        .Int("FlagCode", FlagCode, 2);
}

void TCfgPrinting::DescribeProps(TPropList& p) { p.BoolNoDefault("RptOpenDrawers", RptOpenDrawers); }

void TCfgOnlineUpdate::DescribeProps(TPropList& p) {
    p.Text("SentFiles", SentFiles)
        .Text("ReceivedFiles", ReceivedFiles)
        .Text("PluUpdDir", PluUpdDir)
        .Text("StockSqlHost", StockSqlHost)
        .Text("StockSqlDb", StockSqlDb)
        .Text("StockSqlUser", StockSqlUser)
        .SecretText("StockSqlPassword", StockSqlPassword);
}

void TCfgReseller::DescribeProps(TPropList& p) {
    p.Text("LogoBmp", LogoBmp).Text("SwName", SwName).Text("SwDesc", SwDesc);
}

void TCfgTables::DescribeProps(TPropList& p) { p.BoolNoDefault("AskBeforeClerk", AskBeforeClerk); }

void TCfgExcelExport::DescribeProps(TPropList& p) {
    p.Text("ExcludedFields", ExcludedFields).Text("LastFields", LastFields).Text("LastAliases", LastAliases);
}

void TCfgUI::DescribeProps(TPropList& p) {
    p.BoolNoDefault("RpTenderAllClerks", RpTenderAllClerks)
        .Text("DoubleQtyCaption1", DoubleQtyCaption1)
        .Text("DoubleQtyCaption2", DoubleQtyCaption2)
        .Bool("UtilUnlockVisible", UtilUnlockVisible, true)
        .BoolNoDefault("UtilExcelSkipPreps", UtilExcelSkipPreps)
        .BoolNoDefault("ExtraKbdPanel", ExtraKbdPanel)
        .Int("LastGeneralTab", LastGeneralTab, 0)
        .Int("LastFsSearchField", LastFsSearchField, 0)
        .Text("LastBackupFolder", LastBackupFolder)
        .Text("LastCsvFile", LastCsvFile)
        .Text("LastCsvPluFields", LastCsvPluFields)
        .Text("LastAttendancePath", LastAttendancePath)
        .Text("ButtonBkImage", ButtonBkImage)
        .Int("MenuMode", MenuMode, 0);
}

// Zero stands for no date chosen. The fallback is worked out on each call and not stored in the
// field, so it moves with the calendar: if today is day 45000, the result is 44970.
double TCfgReports::GetLastStartDate() const {
    return FLastStartDate != 0 ? FLastStartDate : TClock::Today().Value - 30;
}

double TCfgReports::GetLastEndDate() const { return FLastEndDate != 0 ? FLastEndDate : TClock::Today().Value; }

void TCfgReports::DescribeProps(TPropList& p) {
    // The two dates go through their getters, so whoever reads these properties receives the
    // fallback date, not 0, when none is set.
    p.Text("EodEmail", EodEmail)
        .Text("RuntimePath", RuntimePath)
        .DateTime("LastStartDate", [this] { return GetLastStartDate(); }, [this](double d) { FLastStartDate = d; })
        .DateTime("LastEndDate", [this] { return GetLastEndDate(); }, [this](double d) { FLastEndDate = d; })
        .BoolNoDefault("ZNoRefunds", ZNoRefunds)
        .Text("RptFolder", RptFolder);
}

void TCfgDebug::DescribeProps(TPropList& p) {
    p.BoolNoDefault("SqliteSynchronous", SqliteSynchronous)
        .BoolNoDefault("SqliteError", SqliteError)
        .BoolNoDefault("Enabled", Enabled)
        .BoolNoDefault("NoPluCache", NoPluCache)
        .BoolNoDefault("UseNonBlockingSockets", UseNonBlockingSockets)
        .Bool("NoJournal", NoJournal, true)
        .Int("FreezeTimeout", FreezeTimeout, 60)
        .Text("ForceResolution", ForceResolution)
        .BoolNoDefault("KpNumbers", KpNumbers)
        .BoolNoDefault("NoPrinterRedirection", NoPrinterRedirection)
        .BoolNoDefault("NoPrinterServer", NoPrinterServer)
        .BoolNoDefault("NetInsteadOfChange", NetInsteadOfChange)
        .BoolNoDefault("ForceLocalMode", ForceLocalMode)
        .BoolNoDefault("SaleIdStackTrace", SaleIdStackTrace)
        .Text("DefaultClerk", DefaultClerk);
}

bool TCfgDebug::FitForm(const void* form, bool visible, int screenWidth, int screenHeight, TFormRect& place) {
    // The task bar's height is read once per run.
    static std::optional<int32_t> taskBarPixels;
    if (!ForceResolution.empty()) {
        const int64_t now = TClock::TickMs();
        // In developer mode the form placed last is left alone once more than 1000 ms have passed.
        // Placed at tick 5000, it is placed again at 5800, which restarts the time if it is
        // visible, but not at 6801. The place argument is then left unchanged.
        if (LIni && LIni->ReadBoolSetting(sidDevMode) && form == FLastForm && now - FLastPlaced > 1000) return false;
        // A hidden form is given a place without being remembered, so the time for moving it by
        // hand starts with its first visible placement.
        if (visible) {
            FLastForm = form;
            FLastPlaced = now;
        }
        // "1024x768" gives w = 1024 and h = 768. A text without a lower-case x, or with a part
        // that is not a number, gives 0 for what is missing and so fails the size test below,
        // which leads to the whole screen.
        const auto x = ForceResolution.find('x');
        int32_t w = 0, h = 0;
        if (x == std::string::npos || !TryParseIniInteger(ForceResolution.substr(0, x), w)) w = 0;
        if (x == std::string::npos || !TryParseIniInteger(ForceResolution.substr(x + 1), h)) h = 0;
        // The minimum is tested on the requested size, before the limit to the screen: 1024x768 on
        // an 800x480 screen passes and becomes 800x480.
        if (w >= 800 && h >= 600) {
            // Never larger than the screen: nothing may fall off it.
            if (screenWidth > 0) w = std::min(w, static_cast<int32_t>(screenWidth));
            if (screenHeight > 0) h = std::min(h, static_cast<int32_t>(screenHeight));
            // Half of the space left over goes on each side: 1024x768 on a 1920x1080 screen gives
            // left 448 and top 156.
            place = {(screenWidth - w) / 2, (screenHeight - h) / 2, w, h};
            return true;
        }
    }
    // Without LIni the height is 0, and that value is kept too, so a later change of the setting
    // shows after a restart.
    if (!taskBarPixels) taskBarPixels = LIni ? LIni->ReadInteger("General", "TaskBarPixels", 0) : 0;
    place = {0, 0, screenWidth, screenHeight - *taskBarPixels};
    return true;
}

void TCfgSql::DescribeProps(TPropList& p) { p.Text("HostName", HostName).Text("Protocol", Protocol); }

// Time is a fraction of a day, so its default of 0.125 means 03:00.
void TCfgBackup::DescribeProps(TPropList& p) {
    p.DateTime("Time", Time).Text("Path", Path).Text("AutoPath", AutoPath).DateTime("LastBackupDate", LastBackupDate);
}

void TCfgSmtp::DescribeProps(TPropList& p) {
    p.BoolNoDefault("Enabled", Enabled).Text("Host", Host).Text("Username", Username).SecretText("Password", Password);
}

// ---------------------------------------------------------------- tConfig

namespace {

// Defaults for Text and DateTime properties, whose calls above carry none. The form is
// Section.Property=value, and the names must match those in the DescribeProps lists.
constexpr const char* kDefaults[] = {
    "ExcelExport.ExcludedFields=CCARD?_NUM",
    "UI.DoubleQtyCaption1=Enter Quantity 1",
    "UI.DoubleQtyCaption2=Enter Quantity 2",
    "Sql.HostName=localhost",
    "Sql.Protocol=firebird-2.5",
    "Backup.Time=0.125",
    "OnlineUpdate.StockSqlUser=sysdba",
};

} // namespace

tConfig::tConfig(std::string fileName)
    : FFileName(fileName.empty() ? JoinPath(TerminalDir(), "ClientConfig.ini") : std::move(fileName)) {
    // Loading comes after the file name and the sections are constructed, as it needs both.
    Load();
}

tConfig::~tConfig() {
    try {
        // The sections still exist while the destructor body runs, so they can be written here. An
        // exception leaving a destructor would end the program, hence the catch.
        Save();
    } catch (...) {
        // A configuration that cannot be saved at the end keeps the file of the last save.
    }
}

// The sections as the file holds them: the order they are declared in.
void tConfig::DescribeProps(TPropList& p) {
    p.Object("Backup", Backup)
        .Object("CustomerPanel", CustomerPanel)
        .Object("Debug", Debug)
        .Object("ExcelExport", ExcelExport)
        .Object("MainMenu", MainMenu)
        .Object("OnlineUpdate", OnlineUpdate)
        .Object("Printing", Printing)
        .Object("PrintScale", PrintScale)
        .Object("Reports", Reports)
        .Object("Reseller", Reseller)
        .Object("Smtp", Smtp)
        .Object("Sql", Sql)
        .Object("Tables", Tables)
        .Object("UI", UI);
}

void tConfig::Load() {
    TIniFile ini(FFileName);
    TIniObjectReader reader(ini);
    // The reader needs the defaults before ReadObject starts the walk.
    reader.Defaults.assign(std::begin(kDefaults), std::end(kDefaults));
    reader.ReadObject(*this);
    // Section, key and default are spelled out here because these values are in no DescribeProps
    // list; Save must use the same section and key names.
    HospitalityTimeOut = ini.ReadInteger("HospitalityDone", "TimeOut", 10000);
    AllowManualWeighItem = ini.ReadBool("SellGrid", "AllowManualWeighItem", false);
    FreqShopCredAccrue = ini.ReadBool("Payment", "FreqShopCredAccrue", false);
    PriceBreakEnabled = ini.ReadBool("General", "PriceBreak_Enabled", true);
}

void tConfig::Save() {
    TIniFile ini(FFileName);
    TIniObjectWriter(ini).WriteObject(*this);
    ini.WriteInteger("HospitalityDone", "TimeOut", HospitalityTimeOut);
    ini.WriteBool("SellGrid", "AllowManualWeighItem", AllowManualWeighItem);
    ini.WriteBool("Payment", "FreqShopCredAccrue", FreqShopCredAccrue);
    ini.WriteBool("General", "PriceBreak_Enabled", PriceBreakEnabled);
    // Comes last, so that the file is updated with both the sections and the four separate values.
    ini.UpdateFile();
}

namespace {

struct TConfigHolder {
    std::unique_ptr<tConfig> Instance;
    ~TConfigHolder() { Instance.reset(); }   // saves at program end
};

// A static inside a function is constructed on the first call, so Config() also works during the
// start-up of other files.
TConfigHolder& Holder() {
    static TConfigHolder holder;
    return holder;
}

} // namespace

// The reference is valid until FreeConfig; do not keep it beyond that, call Config() again.
tConfig& Config() {
    auto& h = Holder();
    if (!h.Instance) h.Instance = std::make_unique<tConfig>();
    return *h.Instance;
}

// Destroying the object is what saves it. With no configuration loaded, nothing happens and no
// file is written.
void FreeConfig() { Holder().Instance.reset(); }
