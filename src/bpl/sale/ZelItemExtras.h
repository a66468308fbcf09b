#pragma once
// The item extras of the sales screen without their forms: stock of an item at the other
// stores (shopper server, the other stores' tables, the central stock database), the stock
// transfer docket and file, the weight ticket, the price level and PLU shift choices, and
// the certificate feed table.
#include <array>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

class TDbfTable;
class TDMS;
class TPosChat;
class TSell;
struct TStockDbLogin;

// --- stock at the other stores

struct TStoreStockRow {
    std::string Store, Name, Qty;
};

// The rows of a "STOCK¦LOOK" reply: after the "DATA" line, up to "¦DATA", each line
// storeID¦name¦qty (the quantity is the rest of the line); the row of ThisStoreId is left
// out. No "DATA" line: no rows.
std::vector<TStoreStockRow> ParseStockReply(const std::vector<std::string>& Reply, const std::string& ThisStoreId);

// "STOCK¦LOOK¦" + the stock code to the shopper server (3 s). False when the request
// could not be made or failed; a stock code holding 0xA6, CR or LF is refused unsent.
bool AskStockServer(TPosChat& Server, const std::string& StockCode, const std::string& ThisStoreId,
                    std::vector<TStoreStockRow>& Rows);

// The other stores' item and stock tables in the data folder: for each STORLIST row other
// than ThisStore whose number names files safely (three digits; other rows are logged and
// skipped), the quantity TotalStock / qtypersale (TotalStock when 0) as "%f".
std::vector<TStoreStockRow> ReadStoreTables(const std::string& DataDir, const std::string& ThisStore,
                                            const std::string& StockCode);

// The message of "Check other stores stock": "Stores qty on hand" and a line per store,
// or "Nothing is found for this item". EStockDatabase when the database cannot be reached
// (the connection is closed on every path).
std::string OtherStoresStockText(const TStockDbLogin& Login, const std::string& StockCode);

// --- item details

// Qty on Hand of the details page: TOTALSTOCK x QTYPERSALE / ratio (ratio 0 read as 1),
// rounded to a whole number.
Currency StockQtyOnHand(Currency TotalStock, Currency QtyPerSale, Currency Ratio);
// Whether a special's dates cover Today (both days included): a blank STARTDATE has
// begun, a blank ENDDATE is over. The one rule of the till, the item details, the scale
// file and the item history.
bool SpecialDatesCover(TDateTime Start, TDateTime End, TDateTime Today);
// The special price shows while its dates cover Today and SPECIAL1 > 0.
bool SpecialPriceShown(Currency Special, TDateTime Start, TDateTime End, TDateTime Today);
// Whether the till sells at the special: it shows, and Special is below the Price it would
// replace (amounts of the same quantity and of one sign). The one rule of the till and the
// scale's label.
bool SpecialSells(Currency Special, Currency Price, TDateTime Start, TDateTime End, TDateTime Today);

// The item information of one item: what the details page shows.
struct TItemDetails {
    std::string PluNum, Caption, Notes, Picture;
    std::array<std::string, 6> Prices;
    std::string SalesMTD, SalesYTD, PluQtyOnHand;
    bool HasStock = false;
    std::string StockCode, Description, PurchaseUnits, Supplier, Location, QtyOnHand, OnOrder, ItemCost;
    bool Special = false;
    std::string SpecialPrice;
};
// Reads the item table's current record and, when its stock code is found in the stock
// table (positioned on its stock-code tag), the stock record. ShowCost: the clerk has the
// manager right and the store shows item costs; otherwise the cost is "N/A".
TItemDetails ReadItemDetails(TDbfTable& Items, TDbfTable& Stock, bool ShowCost, TDateTime Today);
// The item table's key of a typed code: trimmed, upper-cased, right-aligned in 16.
std::string ItemInfoKey(const std::string& Code);

// The search of the item information form over the item cache.
enum class TInfoSearchBy { Name, Code, Style };
enum class TInfoFilter { None, Department, Group };
struct TInfoSearchRow {
    std::string PluNum, StockCode, Caption, Menu1, Menu2, QtyOnHand;
};
// Every word must be in the column; the words are bound parameters. FilterEntry is the
// chosen "n=name" entry ("-1=No Filter" filters nothing).
std::vector<TInfoSearchRow> SearchItemInfo(TDMS& Cache, TInfoSearchBy By, const std::string& Text, TInfoFilter Filter,
                                           const std::string& FilterEntry);

// --- price levels and PLU shift

// Levels 1-6 offered and their captions. LastLineNames: the level names of the sale's
// last line (none when the sale is empty); SetupNames the K7SETUP NamePrice<n>; StoreNames
// the PriceLevel:Name<n> settings.
struct TLevelChoice {
    std::array<bool, 6> Offered{};
    std::array<std::string, 6> Captions;
    int Count() const;
};
TLevelChoice ChoosePriceLevels(bool SaleHasLines, const std::array<std::string, 6>& LastLineNames,
                               const std::array<std::string, 6>& SetupNames,
                               const std::array<std::string, 6>& StoreNames);

// The codes offered for a PLU shift of Code (code + k x Shift for k = -3..6 found by
// Exists), at most six; empty when Code is not a whole number.
template <class F>
std::vector<long long> PluShiftCandidates(const std::string& Code, long long Shift, F Exists);
bool WholeNumberCode(const std::string& Code, long long& Value);

template <class F>
std::vector<long long> PluShiftCandidates(const std::string& Code, long long Shift, F Exists) {
    std::vector<long long> out;
    long long base = 0;
    if (!WholeNumberCode(Code, base)) return out;
    for (int k = -3; k <= 6 && out.size() < 6; ++k) {
        const long long c = base + k * Shift;
        if (Exists(std::to_string(c))) out.push_back(c);
    }
    return out;
}

// --- weight ticket

// The ticket's lines in the print markup: the date and the weight, tall.
std::vector<std::string> WeightTicketLines(TDateTime Today, Currency Weight);

// --- stock transfer

// STORLIST rows as (number, name), its first two fields, but the row of ThisStore (store
// numbers compared without regard to case).
std::vector<std::pair<std::string, std::string>> OtherStoreList(const std::string& DataDir, const std::string& ThisStore);
// STORE_ID of the STORLIST row whose STORENUM is Number; empty when none.
std::string StoreListName(const std::string& DataDir, const std::string& Number);

struct TTransferInput {
    std::string SourceId;        // Store:ID, or the store number when blank
    std::string SourceName;      // STORE_ID of STORLIST for it, may be empty
    std::string DestStore, DestName;
    std::string ClerkName;
    std::vector<std::string> TillLine;   // the receipt printer's date/till line
    TDateTime Today;
};
struct TTransfer {
    std::vector<std::string> Docket;     // the 40-column docket
    std::vector<std::string> FileLines;  // lines of "TRANSFERS.ecr", without line ends
};
// EZelGeneralError when a line's code holds a comma, CR or LF (nothing is made).
TTransfer BuildTransfer(TSell& Sale, const TTransferInput& In);
// Rewrites "TRANSFERS.ecr" in Folder with the lines and keeps a dated copy beside it
// ("TRANSFERS-yyyymmdd-hhnnss.ecr", a number added when taken). Returns the copy's path.
std::string WriteTransferFile(const std::string& Folder, const std::vector<std::string>& Lines, TDateTime Now);

// --- certificate

// CERTIFICATE.DBF in Folder made anew with its one record (the memo the notes); a text its
// field cannot hold raises EFieldValue naming the box, and the table is left empty.
void WriteCertificateTable(const std::string& Folder, const std::string& Owner, const std::string& StockComment,
                           const std::string& Notes);
// Makes sure "CERTIFICATE.RPT" is in ProgramFolder: a newer copy of DataFolder replaces
// it, a missing one is copied in. False when neither folder has it.
bool EnsureCertificateTemplate(const std::string& ProgramFolder, const std::string& DataFolder);
