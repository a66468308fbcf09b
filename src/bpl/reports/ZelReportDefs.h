#pragma once
// The report definitions of REPORTS.DBF (data folder): six records in table order,
// record n is report n; records 1 to 5 are the period reports, record 6 is always the
// date-to-date report. The engine only reads the table.
#include <array>
#include <map>
#include <string>

class TDbfTable;

// One section of an X or Z report: the prefix of its flag fields, its section flag, the
// running-total category it prints (0 for the item table) and its heading.
struct TReportSection {
    const char* Prefix;
    const char* Flag;
    char Categ;
    const char* Heading;
};
// DPT, SALES, TRANS, TIME, CLERK, OFFER, GROUP, DEBT, PLU.
extern const std::array<TReportSection, 9> ReportSections;
const TReportSection* FindReportSection(const std::string& Prefix);

// The category names 0..9 ("Non Sales" .. "DEBTOR SALES"; 6 has none); "" outside.
std::string CategoryName(int Categ);

struct TReportDef {
    int Number = 0;          // 1..6
    std::string RName;       // trimmed
    std::string RType;       // "D", "W", "M", "Y" (anything else has no period)
    std::string XorZ;        // "X" only reads; any other value closes the period
    std::map<std::string, bool> Flags;   // the logical fields by name (DPTSALES, DPT_0 ...)
    int OrderBy = 0;         // item section: 0 item number, 1 department, 2 group
    std::string Prn;         // output letter ("" none chosen)
    std::string Email;       // "+", "-", "?" or ""

    bool Flag(const std::string& Name) const;
    bool IsX() const { return XorZ == "X"; }
    bool IsDateToDate() const { return Number == 6; }
    // The running-total column suffix of the period: YES, WTD, MTD, YTD; "" for none.
    std::string PeriodSuffix() const;
    // The section's flags: printed, skip zero, ratio column, always clear.
    bool Printed(const TReportSection& S) const { return Flag(S.Flag); }
    bool SkipZero(const TReportSection& S) const { return Flag(std::string(S.Prefix) + "_0"); }
    bool Ratio(const TReportSection& S) const { return Flag(std::string(S.Prefix) + "_R"); }
    bool AlwaysClear(const TReportSection& S) const { return Flag(std::string(S.Prefix) + "_C"); }
};

// Record n of the open table, reached from the first record. A table with fewer than n
// records raises EZelGeneralError naming the table (nothing read past its end).
TReportDef ReadReportDef(TDbfTable& Reports, int N);
