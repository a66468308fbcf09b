#pragma once
// The accounting package's sales import file "K7POS_MYOB.txt": a charge sale's rows are
// made while the sale is posted and appended by the posting journal as its last step, so
// a crash leaves them to the resume and a locked file keeps them waiting, never lost.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bpl/posting/ZelPostJournal.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TSell;

inline constexpr const char* kMyobFile = "K7POS_MYOB.txt";
inline constexpr const char* kMyobOpenError = "Could not open MYOB export file!";

struct TMyobSettings {
    std::string Path;      // Myob:Path (181); empty: no export
    int Version = 0;       // Myob:Version (182); 0 adds the currency and location columns
    int Export = 0;        // Myob:Export (183); 0 the item layout, else the service layout
    int OrderInvoice = 0;  // Myob:OrderInvoice (184); service layout: "I" when not 0, else "O"
};
TMyobSettings MyobSettings();

// What a row names besides the sale's lines.
struct TMyobSale {
    std::string TradeName;   // the debtor's TNAME
    std::string InvoiceNo;   // the sale's invoice number
    TDateTime Date;
    Currency DollarDiscount;   // the sale's dollar discount, shared over its lines
    Currency Surcharge;        // the charge account's surcharge on the charge, shared likewise
};

// One field: in double quotes (its quotes doubled) when it holds a blank, a control
// character, a comma or a double quote; text that would read as a formula ("=...",
// "+...", "@...", "-x") with "'" in front, a plain number ("-2.5") as it is.
std::string MyobValue(const std::string& Text);
// Up to four decimals with ".", no trailing zeros (3, 12.5, 3.3333, -2).
std::string MyobNumber(Currency Value);

std::string MyobItemHeader(int Version);
std::string MyobServiceHeader();
// The rows of one sale, each ending CR LF, then the empty row. Each line carries its share
// of the dollar discount less the charge surcharge (by its total, the last line the rest),
// so the rows add up to what the debtor was charged.
std::string WriteMyobItemRows(TSell& Sale, const TMyobSale& S, int Version);
// Department number -> (name, general-ledger account); both empty when there is no row.
using TMyobDepartment = std::function<std::pair<std::string, std::string>(int Dept)>;
std::string WriteMyobServiceRows(TSell& Sale, const TMyobSale& S, int OrderInvoice, const TMyobDepartment& Department);

// The posting step that appends the sale's rows to the file (none when the folder setting is
// blank or the folder cannot be made). The sale's invoice number and debtor are the
// current ones.
std::vector<TPostStep> ExportSaleToMyob(TSell& Sale);
