#pragma once
// TfClerkReport's class operations for the negatives of the sales journal (cancelled
// sales, deleted items, refunds, paid-outs, non-sales), clerk by clerk: the clerk report
// and the clerk minus block of a daily Z list them. They work on the data module's POSHEAD
// and POSLINE without an instance of the form.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bpl/data/ZelCashKept.h"
#include "bpl/shell/ZelMiscFuncs.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TDbfRecord;
class TDbfTable;

// The negative types a clerk's block lists: cancelled sales, deleted items, no sales, paid
// outs, refunds.
struct TNegativeTypes {
    std::array<bool, 5> On{};
    bool Any() const { return std::find(On.begin(), On.end(), true) != On.end(); }
    static TNegativeTypes All() { return {{true, true, true, true, true}}; }
    // The ones the store lists on a daily Z (Minus settings), read once.
    static TNegativeTypes Listed();
};

class TfClerkNegatives {
public:
    // POSHEAD ordered by clerk, type and number over the records of the xBase condition
    // Filter; POSLINE on its number index. EndNegatives undoes both, also after an error.
    static void PrepareNegatives(const std::string& Filter);
    // One clerk's negatives appended to Lines. Clerk is the code, a tab and the name.
    // LateTitle: the clerk's title only before its first group (a clerk without negatives
    // adds nothing). Types: the types listed.
    static void ReportClerkNegatives(const std::string& Clerk, std::vector<std::string>& Lines, bool LateTitle,
                                     const TNegativeTypes& Types);
    static void EndNegatives();
};

enum class TClerkGrouping { Department, Group, None };

// The choices of one clerk report, as the form holds them.
struct TClerkReportOptions {
    TDateTime StartDate, EndDate;   // whole days, both included
    TClerkGrouping GroupBy = TClerkGrouping::Department;
    bool ShowItems = false;         // always on without grouping
    bool ShowAverages = false;
    bool DoAll = false;
    bool Negatives = false;         // the negatives instead of the sales
};

// The clerk report and the cash/card report of the last 30 days, as text lines for the
// print form. The clerks are the active clerks of the running totals.

class TClerkReport {
public:
    TClerkReportOptions Options;
    std::vector<std::string> ClerkCodes, ClerkNames;   // parallel, in table order
    int Selected = 0;                                  // the chosen clerk without DoAll

    // The active clerks with a number, from the running totals table.
    void LoadClerks();
    // The whole clerk report; the tables are restored also after an error.
    std::vector<std::string> Report();
    // One clerk's sales between the dates, grouped as chosen.
    void ReportClerkSales(const std::string& Code, const std::string& Name, std::vector<std::string>& Lines);
    static std::set<uint32_t> UnsoldLines(const std::map<std::string, int>& Unsold);
    // Cash and card takings per clerk since today - 30 days, with the share of cash.
    std::vector<std::string> CashCardReport();
    // Cash in drawer (A[1]) and card amount 1 (Amounts[0]) of one element; its share bar
    // first when there is anything to share.
    static void CashCardLine(const TStatInfo& Info, std::vector<std::string>& Lines);

private:
    std::string ClerkName(const std::string& Code) const;
};
