#pragma once
// TStore: the named store and terminal settings (store-wide ones in Ini, terminal ones in
// LIni), the printer ports and outputs by number, the store's tax rates in K7SETUP, the
// industry rules of table service, the receipt-copy rule and the item-cache refresh
// moments, and the selected store.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/Currency.h"

// What the facade reaches in units built elsewhere; start-up points these at the data
// module, the item cache, the menu and the custom tenders.
struct TStoreLinks {
    std::function<void(const std::string& StoreNo)> OpenStore;              // TDM.OpenStore
    std::function<void(bool Incremental, bool CheckDeleted)> RefreshItemCache;  // TDMS.Refresh
    std::function<void()> CopyMenuTable;                                    // TPosMenu.CopyMenuTable
    std::function<std::string()> DataPath;                                  // folder of K7SETUP
    std::function<int()> CustomTenderCount;                                 // CustomTenders.Count
    std::function<int32_t(int Index)> CustomTenderCopies;                   // receipt copies of tender i
};
TStoreLinks& StoreLinks();

// Item-cache refresh moments (Reg:UpdateStock).
enum TRefreshMoment : int32_t {
    rmManual = 0,
    rmStoreOpened = 1,
    rmAfterSale = 2,
    rmAfterZReport = 3,
    rmBeforeSale = 4,
};

// Industry types (Reg:Industry).
enum TIndustry : int32_t { indGeneralRetail = 0, indFineDining = 1, indClerkInterrupt = 2, indBistro = 3 };

class TStore {
public:
    TStore();

    // Opens the store's tables; the number is remembered once the store opened, so a
    // retry after a failure opens again. A number that is not three digits is refused.
    void Select(const std::string& StoreNo);
    std::string GetStoreNumber();

    bool GetExport();
    void SetExport(bool V);
    bool GetItemCost();
    void SetItemCost(bool V);
    int32_t GetItemise();
    void SetItemise(int32_t V);
    bool GetNonSale();
    void SetNonSale(bool V);
    bool GetNSExplain();
    void SetNSExplain(bool V);
    bool GetCancelExplain();
    void SetCancelExplain(bool V);
    bool GetOverPay();
    void SetOverPay(bool V);
    bool GetPrtBal();
    void SetPrtBal(bool V);
    bool GetRearD();
    void SetRearD(bool V);
    bool GetSplitSales();
    void SetSplitSales(bool V);
    bool GetVIPSurch();
    void SetVIPSurch(bool V);
    bool GetQuickFS();
    void SetQuickFS(bool V);
    bool GetFSExpiry();
    void SetFSExpiry(bool V);
    bool GetKPCovers();
    void SetKPCovers(bool V);
    bool GetKPFSAddress();
    void SetKPFSAddress(bool V);
    bool GetKPFSName();
    void SetKPFSName(bool V);
    bool GetKPFSTelephone();
    void SetKPFSTelephone(bool V);
    bool GetKPDelay();
    void SetKPDelay(bool V);
    bool GetKPPriority();
    void SetKPPriority(bool V);
    bool GetAskDelivery();
    void SetAskDelivery(bool V);
    bool GetTableDemand();
    void SetTableDemand(bool V);
    bool GetShowNumber();
    void SetShowNumber(bool V);
    int32_t GetLaybyMax();
    void SetLaybyMax(int32_t V);
    int32_t GetLaybyDeposit();
    void SetLaybyDeposit(int32_t V);
    std::string GetStoreID();
    void SetStoreID(const std::string& V);
    int32_t GetValidBaud();
    void SetValidBaud(int32_t V);
    std::string GetRearClosed();
    void SetRearClosed(const std::string& V);
    std::string GetRearEndSale();
    void SetRearEndSale(const std::string& V);
    std::string GetRearPort();
    void SetRearPort(const std::string& V);
    int32_t GetRearType();
    void SetRearType(int32_t V);
    int32_t GetRearBaud();
    void SetRearBaud(int32_t V);
    bool GetCashDrawer();
    void SetCashDrawer(bool V);
    std::string GetOTCName();
    void SetOTCName(const std::string& V);
    int32_t GetOTCPrice();
    void SetOTCPrice(int32_t V);
    int32_t GetKitchenLinesAfter();
    void SetKitchenLinesAfter(int32_t V);
    int32_t GetKitchenLinesBefore();
    void SetKitchenLinesBefore(int32_t V);
    bool GetKitchenCutPaper();
    void SetKitchenCutPaper(bool V);
    int32_t GetScannerBaud();
    void SetScannerBaud(int32_t V);
    bool GetScannerEnabled();
    void SetScannerEnabled(bool V);
    std::string GetScannerPort();
    void SetScannerPort(const std::string& V);
    int32_t GetScaleBaud();
    void SetScaleBaud(int32_t V);
    std::string GetScalePort();
    void SetScalePort(const std::string& V);
    int32_t GetScaleMode();
    void SetScaleMode(int32_t V);
    int32_t GetScaleCommsMode();
    void SetScaleCommsMode(int32_t V);
    int32_t GetCrystalForInvoices();
    void SetCrystalForInvoices(int32_t V);
    std::string GetCrystalInvoiceFile();
    void SetCrystalInvoiceFile(const std::string& V);
    int32_t GetPLUNotFound();
    void SetPLUNotFound(int32_t V);
    std::string GetCadmusMerchant();
    void SetCadmusMerchant(const std::string& V);
    bool GetPopClerk();
    void SetPopClerk(bool V);   // writes without comparing
    // The held flag, false in command-line mode.
    bool GetTouchScreen();
    void SetTouchScreen(bool V);

    // Terminal printers: 1 receipt, 2 validation, 3 suspended sales; kitchen 1..8; drawer.
    std::string GetPrinterPort(int N);
    void SetPrinterPort(int N, const std::string& Port);
    std::string GetPrinterOutput(int N);
    void SetPrinterOutput(int N, const std::string& Output);
    std::string GetKitchenPrinterPort(int N);
    void SetKitchenPrinterPort(int N, const std::string& Port);
    std::string GetKitchenPrinterOutput(int N);
    void SetKitchenPrinterOutput(int N, const std::string& Output);
    std::string GetDrawerPort();
    void SetDrawerPort(const std::string& Port);

    // End-of-day e-mail: the client configuration's address, else Store:Email.
    std::string GetEmail();
    void SetEmail(const std::string& Address);

    // The six price level names NAMEPRICE1..6 of K7SETUP (blank when unnamed).
    std::array<std::string, 6> GetPriceLevelNames();
    // Tax rates 0..5 of K7SETUP, read once per run; another index reads rate 0.
    Currency GetTaxRate(int Index);
    // Index 0..5 (ERangeError otherwise); the record is changed under its record lock.
    void SetTaxRate(int Index, Currency Rate);

    int32_t GetIndustry();
    bool IsTableService();
    int32_t GetGSTMethod();
    // The table a sale is parked under outside table service: 9998 General Retail,
    // 9999 Clerk Interrupt, 0 with table service.
    int32_t GetSuspendTableNo();
    // 0 None, 1 Auto. Numbers, 2 Ask for Number, 3 Ask for Name.
    int32_t GetTableFlagsMode();

    // Receipts to print for the sale in SaleMoney.
    int32_t GetReceiptCopies();
    // Brings the item cache up to date when Moment is the store's refresh moment (the
    // first call of a run, and the first after the server flagged the cache stale,
    // always do). Path is not used.
    void RefreshPluData(int32_t Moment, const std::string& Path = {});
    // The store server pushed "STORE¦<store>¦PLU_MANY": many items changed.
    void SetItemCacheStale() { FItemCacheStale = true; }
    bool ItemCacheStale() const { return FItemCacheStale; }
    // A4 reports are drawn by the built-in band-report renderer.
    bool IsCrystalInstalled() const { return true; }

private:
    void LoadTaxes();

    bool FTaxesLoaded = false;
    std::array<Currency, 6> FTaxRates{};
    bool FTouchScreen = true;
    std::string FSelected;
    bool FFirstRefresh = true;
    bool FItemCacheStale = false;
};

// The process-wide facade, made by TPosGlobals::CreateGlobals after LIni and Ini.
extern TStore* Store;
