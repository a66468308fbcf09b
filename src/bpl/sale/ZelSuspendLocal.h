#pragma once
// Sale lines outside memory: the POSLINE record of a line, and the local suspended-sale
// table "SUSPEND.DBF" beside the program whose structure is copied from the store's
// SUSP_<store> table before each use.
#include <functional>
#include <string>
#include <vector>

#include "dbf/DbfValue.h"

class TDbfTable;
class TSell;
class TSellItem;

// Fills the current (appended) POSLINE record from a line. The line total is rounded
// half away from zero to 2 decimals.
void WritePosLine(TSellItem& Line, TDbfTable& PosLine);

struct TSaleRecord {
    std::string Table;   // "POSHEAD" or "POSLINE"
    std::function<void(TDbfTable&)> Fill;
};
// Appends records of a transaction to POSHEAD and POSLINE: through the data module's
// AppendRecord as one journalled posting; without a data module the tables in the data
// folder are opened, appended to, posted and closed.
void SaleAppendRecords(const std::string& TransNum, const std::vector<TSaleRecord>& Records);

// A structure that holds every value of a suspended row (for SUSP_<store> in new stores).
std::vector<TDbfFieldDef> SuspendTableFields();

// The local table in the terminal folder.
std::string LocalSuspendPath();
// Makes SUSPEND.DBF empty with the structure of the table at SourcePath (SUSP_<store>).
void CopySuspendStructure(const std::string& SourcePath);
// Rewrites SUSPEND.DBF with the sale: the structure from SourcePath, then every line and
// part payment in time order.
void SaveSaleToLocalSuspend(TSell& Sale, const std::string& SourcePath);
// Reads SUSPEND.DBF from its first row into the sale.
void LoadSaleFromLocalSuspend(TSell& Sale, bool Append, bool ShowProgress);
