#pragma once
// The item listings of the start menu: the item list, the reorder report, the count-down
// report and the stock valuation, as text lines for the receipt printer and, for the
// reorder and stock valuation on a PC printer, as rows of the report table.
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

enum class TPluPage { List = 0, Reorder = 1, Countdown = 2, StockValue = 3 };
enum class TPluGrouping { None = 0, Department = 1, Group = 2 };

struct TPluReportOptions {
    TPluPage Page = TPluPage::List;
    TPluGrouping GroupBy = TPluGrouping::None;   // the item list's choice; the others use departments
    std::string Filter;                          // a department or group number; empty: all
    bool IgnoreNegatives = false, IgnoreZeroCost = false;   // count-down
    bool AllowNegative = false;                             // stock valuation
};

// One item of the report table (report.dbf) fed to the A4 templates.
struct TPluReportRow {
    std::string StokCode, Caption;
    Currency Reorder, MaxStock, OnHand, Cost;
    std::string GroupNumber, GroupName;
};

class TPluReport {
public:
    enum TKind { kItem = 0, kHeading = 1, kTotal = 2 };
    struct TLine {
        std::string Text;
        TKind Kind = kItem;
    };

    TPluReportOptions Options;
    // Set for the PC printer: each listed reorder or stock valuation item goes here.
    std::function<void(const TPluReportRow&)> AddRow;
    // Progress in percent while the table is walked.
    std::function<void(int)> Progress;

    // The whole listing; the item table is closed and its order dropped also after an
    // error.
    std::vector<std::string> Build(TDateTime Now);
    int Listed = 0;

    // Report titles and form captions by page.
    static const char* Title(TPluPage Page);
    static const char* Caption(TPluPage Page);
    // The table definitions of report.dbf.
    static const std::vector<std::string>& ReportTableDefs();

    // One item as the listing shows it (the sums of the count-down and stock valuation
    // grow). Exposed for the layouts' own tests.
    struct TItem {
        std::string PluNum, StokCode, Caption;
        Currency Price, OnHand, MaxStock, Reorder, Cost;
    };
    void AddItemLine(const TItem& Item, std::vector<TLine>& Lines);

private:
    void AddHeading(const std::string& Key, std::vector<TLine>& Lines);
    void Walk(std::vector<TLine>& Lines);
    void AddTotals(std::vector<TLine>& Lines, bool AtEnd, const std::string& NextDept);
    std::vector<std::string> FKeys, FNames;   // the departments (or groups) loaded
    Currency FDeptQty, FDeptValue, FTotalQty, FTotalValue;
    std::string FCurrentKey, FGroupName;
};
