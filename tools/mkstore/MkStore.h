#pragma once
// Writes a complete store folder: every table the data module opens, with its fields,
// its NTX index files, a few items, departments, groups, clerks and a menu, and the
// alias file "halcyon.cfg" pointing POSPATH and DEBTORSPATH at it. Tests, benchmarks
// and the demo make their stores with it; later units add their tables to the list.
#include <functional>
#include <string>
#include <vector>

#include "dbf/DbfValue.h"

namespace mkstore {

// How a design-time table or index name carries the store: not at all, the three
// digits of the store ("PLU__100"), or the stock code, two digits and "_" ("STOCK10_").
enum class TStoreCode { None, Store, Stock };
enum class TFolder { Data, Debtors };

struct TIndexDef {
    std::string File;      // design-time file name, "CAPTN100.NTX"
    std::string KeyExpr;
};

struct TTableDef {
    std::string File;      // design-time file name for store 100, "PLU__100.DBF"
    TFolder Folder = TFolder::Data;
    TStoreCode Code = TStoreCode::None;
    std::vector<TDbfFieldDef> Fields;
    std::vector<TIndexDef> Indexes;
};

// Every table of the store, in a fixed order.
const std::vector<TTableDef>& StoreTables();
const TTableDef* FindTable(const std::string& designFile);

// A design-time name for another store: the three characters before the first "." are
// replaced ("PLU__100.DBF" with 205 gives "PLU__205.DBF", "STOCK10_.DBF" gives "STOCK20_.DBF").
std::string NameForStore(const std::string& designName, TStoreCode code, const std::string& store);

struct TOptions {
    std::string Store = "100";   // exactly three digits
    int Items = 20;
    std::string DebtorsFolder;   // empty: the data folder
    // Empty: the default alias file of the common data folder, written only when
    // POS_COMMON_DATA names that folder or DefaultAlias asks for it; "-": none written.
    std::string AliasFile;
    bool WriteIndexes = true;
    // Popup menus on the coffees ("Milk" MIN 1 MAX 1, "Extras" MIN 0 MAX 3) with their
    // condiment items, and a multi-part item (button on the main menu) with three part
    // menus: "Halves", "Toppings", "Sauces".
    bool ChoiceMenus = false;
    bool DefaultAlias = false;   // write the default alias file without POS_COMMON_DATA
    // Told what became of the alias file: written, an earlier entry replaced, or left alone.
    std::function<void(const std::string&)> Tell = nullptr;
};

// Makes folder (and the debtor folder) and writes every table; existing tables are
// replaced. EPosError for a bad store number or when a file cannot be written.
void MakeStore(const std::string& folder, const TOptions& options = {});

// The A4 report templates the repository ships ("receipt.rpt", "layby.rpt", "suspend.rpt",
// "EODReport.rpt", "PosReorder.rpt", "POSStkValue.rpt"), copied into a terminal folder.
void CopyReportTemplates(const std::string& terminal);

// The frequent-shopper server's folder: DEBTORS (the demo debtor "1001" and, with a
// larger count, accounts from 1002 on), INVHEAD and INVLINE as the store has them, two
// vouchers, the stock of three stores, the demo club "VIP" with members from "1001" on
// and historyRows history rows spread over them, each table with its NTX files.
void MakeFsServerFolder(const std::string& folder, int debtorCount = 1, int memberCount = 1, int historyRows = 0);

} // namespace mkstore
