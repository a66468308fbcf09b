#pragma once
// The client configuration "ClientConfig.ini" in the terminal folder: settings of this
// installation (layout choices, last folders and fields, debug switches, branding).
// One section object per INI section; each lists its properties in declaration order,
// which is the order of the file. Reached through Config(); saved by the store setup
// page and at program end.
#include <cstdint>
#include <memory>
#include <string>

#include "common/IniObjectStorage.h"

// A section: named after its class without "TCfg".
class TCfgBase : public TIniObject {
public:
    explicit TCfgBase(std::string name) : FName(std::move(name)) {}
    std::string Name() const override { return FName; }

private:
    std::string FName;
};

class TCfgMainMenu : public TCfgBase {
public:
    TCfgMainMenu() : TCfgBase("MainMenu") {}
    void DescribeProps(TPropList& p) override;
    int32_t ShowItemCountPanel = 0;
    int32_t DisableOnProcessMenu = 0;
    bool CountPanelForPrimes = false;
};

class TCfgCustomerPanel : public TCfgBase {
public:
    TCfgCustomerPanel() : TCfgBase("CustomerPanel") {}
    void DescribeProps(TPropList& p) override;
    int32_t LeftRight = 0, TopHeight = 0, BottomHeight = 0, UpDown = 0;
    int32_t MinFontSize = 0;
    int32_t ReceiptInterval = 30;
    int32_t IdleTimeout = 0;
    bool IdleFullscreen = false;
    bool LargeCurrentLine = false;
    int32_t RemoveBigSpaces = INT32_MIN;         // declares no default
    int32_t ItemForeColor = -16777208;           // clWindowText
    int32_t ItemBackColor = -16777211;           // clWindow
};

class TCfgPrintScale : public TCfgBase {
public:
    TCfgPrintScale() : TCfgBase("PrintScale") {}
    void DescribeProps(TPropList& p) override;
    int32_t ScaleType = 0;
    std::string WedderburnDir;
    int32_t PluLength = 4;
    int32_t BarcodeFmt = 4;
    int32_t FlagCode = 2;
};

class TCfgPrinting : public TCfgBase {
public:
    TCfgPrinting() : TCfgBase("Printing") {}
    void DescribeProps(TPropList& p) override;
    bool RptOpenDrawers = false;
};

class TCfgOnlineUpdate : public TCfgBase {
public:
    TCfgOnlineUpdate() : TCfgBase("OnlineUpdate") {}
    void DescribeProps(TPropList& p) override;
    std::string SentFiles, ReceivedFiles, PluUpdDir, StockSqlHost, StockSqlDb;
    std::string StockSqlUser = "sysdba";
    std::string StockSqlPassword;   // clear in memory; sealed in the file, no built-in value
};

class TCfgReseller : public TCfgBase {
public:
    TCfgReseller() : TCfgBase("Reseller") {}
    void DescribeProps(TPropList& p) override;
    std::string LogoBmp, SwName, SwDesc;
};

class TCfgTables : public TCfgBase {
public:
    TCfgTables() : TCfgBase("Tables") {}
    void DescribeProps(TPropList& p) override;
    bool AskBeforeClerk = false;
};

class TCfgExcelExport : public TCfgBase {
public:
    TCfgExcelExport() : TCfgBase("ExcelExport") {}
    void DescribeProps(TPropList& p) override;
    std::string ExcludedFields = "CCARD?_NUM";
    std::string LastFields, LastAliases;
};

class TCfgUI : public TCfgBase {
public:
    TCfgUI() : TCfgBase("UI") {}
    void DescribeProps(TPropList& p) override;
    bool RpTenderAllClerks = false;
    std::string DoubleQtyCaption1 = "Enter Quantity 1";
    std::string DoubleQtyCaption2 = "Enter Quantity 2";
    bool UtilUnlockVisible = true;
    bool UtilExcelSkipPreps = false;
    bool ExtraKbdPanel = false;
    int32_t LastGeneralTab = 0;
    int32_t LastFsSearchField = 0;
    std::string LastBackupFolder, LastCsvFile, LastCsvPluFields, LastAttendancePath, ButtonBkImage;
    int32_t MenuMode = 0;
};

class TCfgReports : public TCfgBase {
public:
    TCfgReports() : TCfgBase("Reports") {}
    void DescribeProps(TPropList& p) override;
    std::string EodEmail, RuntimePath;
    // The stored date, or today less 30 days when it is 0.
    double GetLastStartDate() const;
    // The stored date, or today when it is 0.
    double GetLastEndDate() const;
    void SetLastStartDate(double d) { FLastStartDate = d; }
    void SetLastEndDate(double d) { FLastEndDate = d; }
    bool ZNoRefunds = false;
    std::string RptFolder;

private:
    double FLastStartDate = 0, FLastEndDate = 0;
};

// Where a full-screen form goes (see TCfgDebug::FitForm).
struct TFormRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TFormRect&) const = default;
};

class TCfgDebug : public TCfgBase {
public:
    TCfgDebug() : TCfgBase("Debug") {}
    void DescribeProps(TPropList& p) override;
    bool SqliteSynchronous = false, SqliteError = false, Enabled = false, NoPluCache = false;
    bool UseNonBlockingSockets = false;
    bool NoJournal = true;
    int32_t FreezeTimeout = 60;
    std::string ForceResolution;
    bool KpNumbers = false;
    bool NoPrinterRedirection = false, NoPrinterServer = false, NetInsteadOfChange = false;
    bool ForceLocalMode = false, SaleIdStackTrace = false;
    std::string DefaultClerk;

    // Places a full-screen form on a screen of the given size: at ForceResolution
    // ("WxH", at least 800x600, at most the screen) centred, else the whole screen less the terminal's task
    // bar. False: leave the form where it is (in developer mode, a form placed more than
    // a second ago may be moved by hand). form only identifies the form.
    bool FitForm(const void* form, bool visible, int screenWidth, int screenHeight, TFormRect& place);

private:
    const void* FLastForm = nullptr;
    int64_t FLastPlaced = 0;
};

class TCfgSql : public TCfgBase {
public:
    TCfgSql() : TCfgBase("Sql") {}
    void DescribeProps(TPropList& p) override;
    std::string HostName = "localhost";
    std::string Protocol = "firebird-2.5";
};

class TCfgBackup : public TCfgBase {
public:
    TCfgBackup() : TCfgBase("Backup") {}
    void DescribeProps(TPropList& p) override;
    double Time = 0.125;
    std::string Path, AutoPath;
    double LastBackupDate = 0;
};

class TCfgSmtp : public TCfgBase {
public:
    TCfgSmtp() : TCfgBase("Smtp") {}
    void DescribeProps(TPropList& p) override;
    bool Enabled = false;
    std::string Host, Username;
    std::string Password;   // clear in memory; sealed in the file
};

class tConfig : public TIniObject {
public:
    // fileName empty: "ClientConfig.ini" in the terminal folder. Loads at once.
    explicit tConfig(std::string fileName = {});
    ~tConfig() override;   // saves
    tConfig(const tConfig&) = delete;
    tConfig& operator=(const tConfig&) = delete;

    std::string Name() const override { return "ClientConfig"; }
    void DescribeProps(TPropList& p) override;

    void Load();
    void Save();
    const std::string& FileName() const { return FFileName; }

    // Sections, in creation order.
    TCfgMainMenu MainMenu;
    TCfgCustomerPanel CustomerPanel;
    TCfgPrintScale PrintScale;
    TCfgPrinting Printing;
    TCfgOnlineUpdate OnlineUpdate;
    TCfgReseller Reseller;
    TCfgTables Tables;
    TCfgExcelExport ExcelExport;
    TCfgUI UI;
    TCfgReports Reports;
    TCfgDebug Debug;
    TCfgSql Sql;
    TCfgBackup Backup;
    TCfgSmtp Smtp;

    // Kept outside the section walk.
    int32_t HospitalityTimeOut = 10000;
    bool AllowManualWeighItem = false;
    bool FreqShopCredAccrue = false;
    bool PriceBreakEnabled = true;

private:
    std::string FFileName;
};

// The process-wide configuration, made and loaded on the first call.
tConfig& Config();
// Saves and frees the configuration (program end); the next Config() loads it again.
void FreeConfig();
