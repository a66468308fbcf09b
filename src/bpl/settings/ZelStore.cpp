/*
 * Gives typed access to a shop's options, which live in two settings tables, the store's (Ini) and
 * the terminal's (LIni), and in the K7SETUP table for tax rates and price level names. Most
 * getters read their table on each call; tax rates and the touch screen flag are held in memory.
 * With no terminal table open, terminal getters answer a default, while anything that needs the
 * store table throws. On top of these options sit a few decisions: the table number for suspended
 * sales, the number of receipt copies and when to refresh the item cache. Opening a store,
 * refreshing items and custom tenders go through the hooks in StoreLinks.
 */
#include "ZelStore.h"

#include <algorithm>

#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"

// One shared set of hooks, built on the first call, so it can be filled in from any unit whatever
// the order of static initialisation. A hook may be left empty; the code below tests each one
// before calling it.
TStoreLinks& StoreLinks() {
    static TStoreLinks links;
    return links;
}

namespace {

// Store getters and setters come through here, so they throw EPosError rather than answer a
// default while Ini is null.
TIni& StoreIni() {
    if (!Ini) throw EPosError("The store settings are not open");
    return *Ini;
}

// Used for terminal writes only. Terminal getters test LIni themselves and fall back to a default,
// so a screen can still read options before the terminal table is open.
TLIni& TermIni() {
    if (!LIni) throw EPosError("The terminal settings are not open");
    return *LIni;
}

// Leaves the table open on its first use of DataPath; closing it is the caller's job. Translation,
// folder and table name are set before Open, which needs them to find and read the file.
void OpenK7Setup(TDbfTable& t) {
    t.SetTranslateASCII(true);
    t.SetDatabaseName(DataFolderOf(StoreLinks().DataPath));
    t.SetTableName("K7SETUP");
    t.Open();
}

} // namespace

// The flag is read once, here, and only if the store table is already open; otherwise the member
// keeps its initial value until SetTouchScreen is called.
TStore::TStore() {
    if (Ini) FTouchScreen = Ini->ReadBool("Options", "TouchScreen", true);
}

// Selecting the current store again does nothing. The number is checked before anything changes,
// and FSelected is set last, so if the OpenStore hook throws, another call with the same number
// runs again instead of stopping at the first test.
void TStore::Select(const std::string& StoreNo) {
    if (StoreNo == FSelected) return;
    CheckStoreNumber(StoreNo);
    if (LIni) LIni->SetStoreNumber(StoreNo);
    if (StoreLinks().OpenStore) StoreLinks().OpenStore(StoreNo);
    FSelected = StoreNo;
}

// The terminal table's number wins; FSelected answers only while that table is not open.
std::string TStore::GetStoreNumber() { return LIni ? LIni->GetStoreNumber() : FSelected; }

bool TStore::GetExport() { return StoreIni().ReadBool("Options", "Export", true); }
// The pattern of most setters below: write only when the value differs from what the getter gives,
// default included. With no Export key stored, SetExport(true) writes nothing because the getter
// already answers true, while SetExport(false) adds the key.
void TStore::SetExport(bool V) {
    if (V != GetExport()) StoreIni().WriteBool("Options", "Export", V);
}
bool TStore::GetItemCost() { return StoreIni().ReadBool("Options", "ItemCost", true); }
void TStore::SetItemCost(bool V) {
    if (V != GetItemCost()) StoreIni().WriteBool("Options", "ItemCost", V);
}
int32_t TStore::GetItemise() { return StoreIni().ReadInteger("Options", "Itemise", 1); }
void TStore::SetItemise(int32_t V) {
    if (V != GetItemise()) StoreIni().WriteInteger("Options", "Itemise", V);
}
bool TStore::GetNonSale() { return StoreIni().ReadBool("Options", "NonSale", true); }
void TStore::SetNonSale(bool V) {
    if (V != GetNonSale()) StoreIni().WriteBool("Options", "NonSale", V);
}
bool TStore::GetNSExplain() { return StoreIni().ReadBool("Options", "NSExplain", true); }
void TStore::SetNSExplain(bool V) {
    if (V != GetNSExplain()) StoreIni().WriteBool("Options", "NSExplain", V);
}
bool TStore::GetCancelExplain() { return StoreIni().ReadBool("Options", "CancelExplain", false); }
void TStore::SetCancelExplain(bool V) {
    if (V != GetCancelExplain()) StoreIni().WriteBool("Options", "CancelExplain", V);
}
bool TStore::GetOverPay() { return StoreIni().ReadBool("Options", "OverPay", false); }
void TStore::SetOverPay(bool V) {
    if (V != GetOverPay()) StoreIni().WriteBool("Options", "OverPay", V);
}
bool TStore::GetPrtBal() { return StoreIni().ReadBool("Options", "PrtBal", true); }
void TStore::SetPrtBal(bool V) {
    if (V != GetPrtBal()) StoreIni().WriteBool("Options", "PrtBal", V);
}
// First of the terminal options. The default stands twice, once for a missing key and once for a
// missing table; keep both the same, or the answer changes when the table opens.
bool TStore::GetRearD() { return LIni ? LIni->ReadBool("Options", "RearD", true) : true; }
// With no terminal table, setting the default is a silent no-op and any other value throws:
// SetRearD(true) returns quietly, SetRearD(false) ends in TermIni's EPosError.
void TStore::SetRearD(bool V) {
    if (V != GetRearD()) TermIni().WriteBool("Options", "RearD", V);
}
bool TStore::GetSplitSales() { return StoreIni().ReadBool("Options", "SplitSales", true); }
void TStore::SetSplitSales(bool V) {
    if (V != GetSplitSales()) StoreIni().WriteBool("Options", "SplitSales", V);
}
bool TStore::GetVIPSurch() { return StoreIni().ReadBool("Options", "VIPSurch", true); }
void TStore::SetVIPSurch(bool V) {
    if (V != GetVIPSurch()) StoreIni().WriteBool("Options", "VIPSurch", V);
}
bool TStore::GetQuickFS() { return StoreIni().ReadBool("Options", "QuickFS", false); }
void TStore::SetQuickFS(bool V) {
    if (V != GetQuickFS()) StoreIni().WriteBool("Options", "QuickFS", V);
}
bool TStore::GetFSExpiry() { return StoreIni().ReadBool("Options", "FSExpiry", false); }
void TStore::SetFSExpiry(bool V) {
    if (V != GetFSExpiry()) StoreIni().WriteBool("Options", "FSExpiry", V);
}
bool TStore::GetKPCovers() { return StoreIni().ReadBool("Options", "KPCovers", false); }
void TStore::SetKPCovers(bool V) {
    if (V != GetKPCovers()) StoreIni().WriteBool("Options", "KPCovers", V);
}
bool TStore::GetKPFSAddress() { return StoreIni().ReadBool("Options", "KPFSAddress", false); }
void TStore::SetKPFSAddress(bool V) {
    if (V != GetKPFSAddress()) StoreIni().WriteBool("Options", "KPFSAddress", V);
}
bool TStore::GetKPFSName() { return StoreIni().ReadBool("Options", "KPFSName", false); }
void TStore::SetKPFSName(bool V) {
    if (V != GetKPFSName()) StoreIni().WriteBool("Options", "KPFSName", V);
}
bool TStore::GetKPFSTelephone() { return StoreIni().ReadBool("Options", "KPFSTelephone", false); }
void TStore::SetKPFSTelephone(bool V) {
    if (V != GetKPFSTelephone()) StoreIni().WriteBool("Options", "KPFSTelephone", V);
}
bool TStore::GetKPDelay() { return StoreIni().ReadBool("Options", "KPDelay", false); }
void TStore::SetKPDelay(bool V) {
    if (V != GetKPDelay()) StoreIni().WriteBool("Options", "KPDelay", V);
}
bool TStore::GetKPPriority() { return StoreIni().ReadBool("Options", "KPPriority", false); }
void TStore::SetKPPriority(bool V) {
    if (V != GetKPPriority()) StoreIni().WriteBool("Options", "KPPriority", V);
}
bool TStore::GetAskDelivery() { return StoreIni().ReadBool("Options", "AskDelivery", false); }
void TStore::SetAskDelivery(bool V) {
    if (V != GetAskDelivery()) StoreIni().WriteBool("Options", "AskDelivery", V);
}
// Kept per terminal although its section, Options, is mostly used in the store table. The section
// name does not tell which table holds a key, so check the getter.
bool TStore::GetTableDemand() { return LIni ? LIni->ReadBool("Options", "TableDemand", false) : false; }
void TStore::SetTableDemand(bool V) {
    if (V != GetTableDemand()) TermIni().WriteBool("Options", "TableDemand", V);
}
bool TStore::GetShowNumber() { return StoreIni().ReadBool("Credit", "ShowNumber", false); }
void TStore::SetShowNumber(bool V) {
    if (V != GetShowNumber()) StoreIni().WriteBool("Credit", "ShowNumber", V);
}
int32_t TStore::GetLaybyMax() { return StoreIni().ReadInteger("Decimals", "LaybyMax", 3); }
void TStore::SetLaybyMax(int32_t V) {
    if (V != GetLaybyMax()) StoreIni().WriteInteger("Decimals", "LaybyMax", V);
}
int32_t TStore::GetLaybyDeposit() { return StoreIni().ReadInteger("Decimals", "LaybyDeposit", 20); }
void TStore::SetLaybyDeposit(int32_t V) {
    if (V != GetLaybyDeposit()) StoreIni().WriteInteger("Decimals", "LaybyDeposit", V);
}
std::string TStore::GetStoreID() { return StoreIni().ReadString("Store", "ID", "001"); }
// Compared as text, so "1" and "001" are different values and replacing one with the other is
// written.
void TStore::SetStoreID(const std::string& V) {
    if (V != GetStoreID()) StoreIni().WriteString("Store", "ID", V);
}
int32_t TStore::GetValidBaud() { return LIni ? LIni->ReadInteger("Print", "ValidBaud", 4800) : 4800; }
void TStore::SetValidBaud(int32_t V) {
    if (V != GetValidBaud()) TermIni().WriteInteger("Print", "ValidBaud", V);
}
// The Rear Display section is split: the two texts, Closed and End Sale, are shared by the store,
// while port, type and baud belong to each terminal.
std::string TStore::GetRearClosed() { return StoreIni().ReadString("Rear Display", "Closed", "Closed"); }
void TStore::SetRearClosed(const std::string& V) {
    if (V != GetRearClosed()) StoreIni().WriteString("Rear Display", "Closed", V);
}
std::string TStore::GetRearEndSale() { return StoreIni().ReadString("Rear Display", "End Sale", "Thank You"); }
void TStore::SetRearEndSale(const std::string& V) {
    if (V != GetRearEndSale()) StoreIni().WriteString("Rear Display", "End Sale", V);
}
std::string TStore::GetRearPort() { return LIni ? LIni->ReadString("Rear Display", "Port", "COM1") : "COM1"; }
void TStore::SetRearPort(const std::string& V) {
    if (V != GetRearPort()) TermIni().WriteString("Rear Display", "Port", V);
}
int32_t TStore::GetRearType() { return LIni ? LIni->ReadInteger("Rear Display", "Type", 0) : 0; }
void TStore::SetRearType(int32_t V) {
    if (V != GetRearType()) TermIni().WriteInteger("Rear Display", "Type", V);
}
int32_t TStore::GetRearBaud() { return LIni ? LIni->ReadInteger("Rear Display", "Baud", 4800) : 4800; }
void TStore::SetRearBaud(int32_t V) {
    if (V != GetRearBaud()) TermIni().WriteInteger("Rear Display", "Baud", V);
}
bool TStore::GetCashDrawer() { return LIni ? LIni->ReadBool("Store", "CashDrawer", false) : false; }
void TStore::SetCashDrawer(bool V) {
    if (V != GetCashDrawer()) TermIni().WriteBool("Store", "CashDrawer", V);
}
std::string TStore::GetOTCName() { return LIni ? LIni->ReadString("Store", "OTCName", "OTC") : "OTC"; }
void TStore::SetOTCName(const std::string& V) {
    if (V != GetOTCName()) TermIni().WriteString("Store", "OTCName", V);
}
// The price goes with the store, whereas OTCName above goes with the terminal.
int32_t TStore::GetOTCPrice() { return StoreIni().ReadInteger("Store", "OTCPrice", 1); }
void TStore::SetOTCPrice(int32_t V) {
    if (V != GetOTCPrice()) StoreIni().WriteInteger("Store", "OTCPrice", V);
}
int32_t TStore::GetKitchenLinesAfter() { return LIni ? LIni->ReadInteger("Kitchen", "LinesAfter", 0) : 0; }
void TStore::SetKitchenLinesAfter(int32_t V) {
    if (V != GetKitchenLinesAfter()) TermIni().WriteInteger("Kitchen", "LinesAfter", V);
}
int32_t TStore::GetKitchenLinesBefore() { return LIni ? LIni->ReadInteger("Kitchen", "LinesBefore", 0) : 0; }
void TStore::SetKitchenLinesBefore(int32_t V) {
    if (V != GetKitchenLinesBefore()) TermIni().WriteInteger("Kitchen", "LinesBefore", V);
}
bool TStore::GetKitchenCutPaper() { return LIni ? LIni->ReadBool("Kitchen", "CutPaper", true) : true; }
void TStore::SetKitchenCutPaper(bool V) {
    if (V != GetKitchenCutPaper()) TermIni().WriteBool("Kitchen", "CutPaper", V);
}
int32_t TStore::GetScannerBaud() { return LIni ? LIni->ReadInteger("Scanner", "Baud", 9600) : 9600; }
void TStore::SetScannerBaud(int32_t V) {
    if (V != GetScannerBaud()) TermIni().WriteInteger("Scanner", "Baud", V);
}
bool TStore::GetScannerEnabled() { return LIni ? LIni->ReadBool("Scanner", "Enabled", false) : false; }
void TStore::SetScannerEnabled(bool V) {
    if (V != GetScannerEnabled()) TermIni().WriteBool("Scanner", "Enabled", V);
}
std::string TStore::GetScannerPort() { return LIni ? LIni->ReadString("Scanner", "Port", "") : ""; }
void TStore::SetScannerPort(const std::string& V) {
    if (V != GetScannerPort()) TermIni().WriteString("Scanner", "Port", V);
}
int32_t TStore::GetScaleBaud() { return LIni ? LIni->ReadInteger("Scale", "Baud", 9600) : 9600; }
void TStore::SetScaleBaud(int32_t V) {
    if (V != GetScaleBaud()) TermIni().WriteInteger("Scale", "Baud", V);
}
std::string TStore::GetScalePort() { return LIni ? LIni->ReadString("Scale", "Port", "") : ""; }
void TStore::SetScalePort(const std::string& V) {
    if (V != GetScalePort()) TermIni().WriteString("Scale", "Port", V);
}
int32_t TStore::GetScaleMode() { return LIni ? LIni->ReadInteger("Scale", "Mode", 0) : 0; }
void TStore::SetScaleMode(int32_t V) {
    if (V != GetScaleMode()) TermIni().WriteInteger("Scale", "Mode", V);
}
int32_t TStore::GetScaleCommsMode() { return LIni ? LIni->ReadInteger("Scale", "CommsMode", 0) : 0; }
void TStore::SetScaleCommsMode(int32_t V) {
    if (V != GetScaleCommsMode()) TermIni().WriteInteger("Scale", "CommsMode", V);
}
int32_t TStore::GetCrystalForInvoices() { return LIni ? LIni->ReadInteger("Crystal", "ForInvoices", 0) : 0; }
void TStore::SetCrystalForInvoices(int32_t V) {
    if (V != GetCrystalForInvoices()) TermIni().WriteInteger("Crystal", "ForInvoices", V);
}
std::string TStore::GetCrystalInvoiceFile() { return LIni ? LIni->ReadString("Crystal", "InvoiceFile", "") : ""; }
void TStore::SetCrystalInvoiceFile(const std::string& V) {
    if (V != GetCrystalInvoiceFile()) TermIni().WriteString("Crystal", "InvoiceFile", V);
}
int32_t TStore::GetPLUNotFound() { return LIni ? LIni->ReadInteger("Store", "PLUNotFound", 0) : 0; }
void TStore::SetPLUNotFound(int32_t V) {
    if (V != GetPLUNotFound()) TermIni().WriteInteger("Store", "PLUNotFound", V);
}
std::string TStore::GetCadmusMerchant() { return LIni ? LIni->ReadString("Store", "CadmusMerchant", "1") : "1"; }
void TStore::SetCadmusMerchant(const std::string& V) {
    if (V != GetCadmusMerchant()) TermIni().WriteString("Store", "CadmusMerchant", V);
}

// Read by setting number, so section and key come from the settings definitions, not from text
// here. The true is only for a terminal table that is not open.
bool TStore::GetPopClerk() { return LIni ? LIni->ReadBoolSetting(sidPopClerk) : true; }
// Has no comparison with the current value, so even setting the default throws when the terminal
// table is not open.
void TStore::SetPopClerk(bool V) { TermIni().WriteBoolSetting(sidPopClerk, V); }

// Command line mode forces false without touching the stored option or the held flag.
bool TStore::GetTouchScreen() { return FTouchScreen && !(PosGlobals && PosGlobals->CommandLineMode); }
void TStore::SetTouchScreen(bool V) {
    FTouchScreen = V;
    // Compared with the stored value, not with GetTouchScreen. In command line mode the getter
    // answers false, so with true stored, a call with false would look unchanged and never be
    // written.
    if (V != StoreIni().ReadBool("Options", "TouchScreen", true)) StoreIni().WriteBool("Options", "TouchScreen", V);
}

// Printers share one range of numbers in the terminal table, and the kitchen and drawer methods
// below only shift into it.
std::string TStore::GetPrinterPort(int N) { return LIni ? LIni->GetPrinterPort(N) : std::string(); }
void TStore::SetPrinterPort(int N, const std::string& Port) { TermIni().SetPrinterPort(N, Port); }
std::string TStore::GetPrinterOutput(int N) { return LIni ? LIni->GetPrinterOutput(N) : std::string("None"); }
void TStore::SetPrinterOutput(int N, const std::string& Output) { TermIni().SetPrinterOutput(N, Output); }
// Kitchen printer 3 is printer 13. Number 10 would land on 20, the drawer's port, so kitchen
// numbers have to stay below 10.
std::string TStore::GetKitchenPrinterPort(int N) { return GetPrinterPort(N + 10); }
void TStore::SetKitchenPrinterPort(int N, const std::string& Port) { SetPrinterPort(N + 10, Port); }
std::string TStore::GetKitchenPrinterOutput(int N) { return GetPrinterOutput(N + 10); }
void TStore::SetKitchenPrinterOutput(int N, const std::string& Output) { SetPrinterOutput(N + 10, Output); }
std::string TStore::GetDrawerPort() { return GetPrinterPort(20); }
void TStore::SetDrawerPort(const std::string& Port) { SetPrinterPort(20, Port); }

// The configured address wins unless it is empty or only spaces; then the store table's is used.
// The text is returned as it stands, with any surrounding spaces.
std::string TStore::GetEmail() {
    const std::string& cfg = Config().Reports.EodEmail;
    if (cfg.find_first_not_of(' ') != std::string::npos) return cfg;
    return StoreIni().ReadString("Store", "Email", "");
}

// Both places are written because GetEmail prefers the configured one: changing the store table
// alone would leave the old address in force. The table comes first, so if it is not open the
// configuration stays unchanged.
void TStore::SetEmail(const std::string& Address) {
    StoreIni().WriteString("Store", "Email", Address);
    Config().Reports.EodEmail = Address;
}

// Fills the six held rates from TAX0 to TAX5 of the first record. The loaded flag is set last, so
// a failed read is tried again on the next request.
void TStore::LoadTaxes() {
    TDbfTable k7;
    OpenK7Setup(k7);
    k7.First();
    for (int i = 0; i < 6; ++i) FTaxRates[static_cast<size_t>(i)] = k7.FieldByName("TAX" + std::to_string(i)).AsCurrency();
    k7.Close();
    FTaxesLoaded = true;
}

Currency TStore::GetTaxRate(int Index) {
    if (!FTaxesLoaded) LoadTaxes();
    // Reading is lenient: an index outside 0 to 5 gives rate 0, so index 7 answers TAX0.
    // SetTaxRate refuses such an index instead.
    if (Index < 0 || Index > 5) Index = 0;
    return FTaxRates[static_cast<size_t>(Index)];
}

void TStore::SetTaxRate(int Index, Currency Rate) {
    // Has to come before GetTaxRate, which would turn a bad index into 0 and compare against the
    // wrong rate.
    if (Index < 0 || Index > 5) throw ERangeError("Tax rate " + std::to_string(Index) + " is out of range");
    // Also makes sure all six rates are loaded, so the single slot updated at the end joins a
    // complete set.
    if (Rate == GetTaxRate(Index)) return;
    TDbfTable k7;
    OpenK7Setup(k7);
    try {
        k7.First();
        // At the end straight after First means the table is empty, so there is no record to
        // change.
        if (k7.Eof()) throw EPosError("The store setup table K7SETUP holds no record");
        PostRecord(k7, false, [&] { k7.FieldByName("TAX" + std::to_string(Index)).SetAsCurrency(Rate); });
    } catch (...) {
        // Closes the table on failure and passes the original exception on; the held rate stays as
        // it was.
        k7.Close();
        throw;
    }
    k7.Close();
    FTaxRates[static_cast<size_t>(Index)] = Rate;   // held only once it stands in the table
}

// Read afresh on each call. Level 1 is at position 0, and a name stays empty when the table has no
// record or lacks that field.
std::array<std::string, 6> TStore::GetPriceLevelNames() {
    std::array<std::string, 6> names;
    TDbfTable k7;
    OpenK7Setup(k7);
    try {
        k7.First();
        for (int n = 1; n <= 6 && !k7.Eof(); ++n) {
            const std::string field = "NAMEPRICE" + std::to_string(n);
            // The field is looked up first, so a table with fewer NAMEPRICE columns still gives
            // the names it has.
            if (k7.FieldIndex(field) >= 0) names[static_cast<size_t>(n - 1)] = k7.FieldByName(field).AsString();
        }
    } catch (...) {
        k7.Close();
        throw;
    }
    k7.Close();
    return names;
}

int32_t TStore::GetIndustry() { return StoreIni().Industry.GetValue(); }

bool TStore::IsTableService() {
    const int32_t i = GetIndustry();
    return i == indFineDining || i == indBistro;
}

int32_t TStore::GetGSTMethod() { return StoreIni().GSTMethod.GetValue(); }

// Table service gets 0; otherwise clerk interrupt uses 9999 and the remaining industries 9998.
int32_t TStore::GetSuspendTableNo() {
    if (IsTableService()) return 0;
    return GetIndustry() == indClerkInterrupt ? 9999 : 9998;
}

// With table service the mode belongs to the current area: area "Bar" reads section "Area.Bar".
// Otherwise it is the terminal's take-away setting, or 0 with no terminal table.
int32_t TStore::GetTableFlagsMode() {
    if (IsTableService()) {
        const std::string area = PosGlobals ? PosGlobals->AreaName : std::string();
        return StoreIni().ReadInteger("Area." + area, "TableFlags", 0);
    }
    return LIni ? LIni->ReadIntSetting(sidTakeAway) : 0;
}

// Takes the highest copy count among the tenders used, not their sum: cash set to 1 and cheque set
// to 2 print 2 copies. The terminal's switch against printing overrides everything, and with no
// sale money the answer is 0.
int32_t TStore::GetReceiptCopies() {
    if (LIni && LIni->ReadBool("Terminal", "DontPrintReceipt", false)) return 0;
    if (!SaleMoney) return 0;
    const TPosMoney& m = *SaleMoney;
    TIni& ini = StoreIni();
    const std::string saleType = PosGlobals ? PosGlobals->SaleType() : std::string();
    int32_t copies = 0;
    // k counts from 1 while NumRcpt is indexed from 0. A count is read only for a tender in use,
    // and a negative amount, being non-zero, counts as used.
    auto use = [&](bool used, int k) {
        if (used) copies = std::max(copies, ini.NumRcpt[static_cast<size_t>(k - 1)]->GetValue());
    };
    use(!m.CashAmt().IsZero(), 1);
    use(!m.CheckAmt().IsZero(), 2);
    // Matches any sale type starting with L, testing for empty before looking at the first letter;
    // the charge test below needs the exact text.
    use(!saleType.empty() && saleType[0] == 'L', 3);
    use(!m.VouchAmt().IsZero(), 4);
    use(saleType == "CHG", 5);
    use(!m.FSAmt().IsZero(), 6);
    // Cards follow the six fixed entries: card 1 is entry 7, card 3 is entry 9.
    for (int i = 1; i <= TPosMoney::CardCount; ++i) use(!m.GetCardAmount(i).IsZero(), 6 + i);
    auto& links = StoreLinks();
    // Limited both by the tenders the hook reports and by the amounts TPosMoney holds; without the
    // hook no custom tender is looked at.
    const int custom = links.CustomTenderCount ? std::min(links.CustomTenderCount(), TPosMoney::CustomCount) : 0;
    for (int i = 1; i <= custom; ++i)
        if (!m.CustomAmt(i).IsZero() && links.CustomTenderCopies) copies = std::max(copies, links.CustomTenderCopies(i));
    return copies;
}

// Refreshes on the first call, when the cache is marked stale, or when Moment equals the
// UpdateStock setting. With that setting at 2, a first call with 0 refreshes, and later ones wait
// for 2 or a stale mark.
void TStore::RefreshPluData(int32_t Moment, const std::string& Path) {
    (void)Path;
    if (!FFirstRefresh && !FItemCacheStale && Moment != StoreIni().UpdateStock.GetValue()) return;
    auto& links = StoreLinks();
    // Only a cache the server flagged stale looks for deleted items.
    const bool checkDeleted = FItemCacheStale;
    // Cleared before the hook runs, after its value is saved, so a stale mark set during the
    // refresh is kept for the next call.
    FItemCacheStale = false;
    if (links.RefreshItemCache) links.RefreshItemCache(true, checkDeleted);
    // Cleared only after the refresh, so if the hook throws on the first call, the next one tries
    // again whatever its moment.
    FFirstRefresh = false;
    if (links.CopyMenuTable) links.CopyMenuTable();
}
