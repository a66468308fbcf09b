/*
 * Turns one record of the reports table into a TReportDef and holds the fixed section list that
 * gives its flags their meaning. ReadReportDef steps to the record, takes six named columns as
 * settings and stores every other column as a flag under its field name. A TReportSection's Flag
 * and Prefix then form the names looked up in those flags, so the strings in the list must match
 * the table's columns.
 */
#include "bpl/reports/ZelReportDefs.h"

#include <cstdlib>

#include "common/Errors.h"
#include "dbf/DbfTable.h"

// Categ is a digit character, not a number; the item section has a real 0, not '0', to mark that
// it has no category.
const std::array<TReportSection, 9> ReportSections = {{
    {"DPT", "DPTSALES", '1', "DEPARTMENT SALES"},
    {"SALES", "SALES_SUM", '2', "SALES SUMMARY"},
    {"TRANS", "TRANS_SUM", '3', "TRANSACTION DETAILS"},
    {"TIME", "TIMESALES", '4', "SALES BY TIME"},
    {"CLERK", "CLERKSALES", '5', "SALES BY CLERK"},
    {"OFFER", "OFFERS", '7', "SALES BY OFFER"},
    {"GROUP", "GROUPS", '8', "SALES BY GROUP"},
    {"DEBT", "DEBTSALES", '9', "DEBTOR SALES"},
    {"PLU", "PLUSALES", 0, "Item Sales"},
}};

const TReportSection* FindReportSection(const std::string& Prefix) {
    // The pointer leads into the static list, so the caller does not free it; an unknown prefix
    // gives nullptr.
    for (const auto& s : ReportSections)
        if (Prefix == s.Prefix) return &s;
    return nullptr;
}

std::string CategoryName(int Categ) {
    if (Categ == 0) return "Non Sales";
    // The digit is turned into a number to compare: '7' - '0' is 7, giving "SALES BY OFFER". No
    // entry has '6', so 6 gives an empty name.
    for (const auto& s : ReportSections)
        if (s.Categ != 0 && s.Categ - '0' == Categ) return s.Heading;
    return {};
}

bool TReportDef::Flag(const std::string& Name) const {
    // A flag whose column the table lacks reads as false.
    const auto it = Flags.find(Name);
    return it != Flags.end() && it->second;
}

std::string TReportDef::PeriodSuffix() const {
    if (RType == "D") return "YES";
    if (RType == "W") return "WTD";
    if (RType == "M") return "MTD";
    if (RType == "Y") return "YTD";
    return {};
}

namespace {

std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A flag as stored: "T"/"Y" in a logical field; an older table's number field counts
// when it is not 0.
bool FlagValue(TDbfTable& T, int i) {
    const std::string raw = Trimmed(std::string(T.Fields(i).RawText()));
    if (T.Fields(i).DataType() == 'L') return raw == "T" || raw == "t" || raw == "Y" || raw == "y";
    // In a field that is not logical, "1" counts as set, while "0.00", a blank or plain letters do
    // not.
    return !raw.empty() && std::strtod(raw.c_str(), nullptr) != 0;
}

} // namespace

TReportDef ReadReportDef(TDbfTable& Reports, int N) {
    auto missing = [&] {
        return EZelGeneralError("Report " + std::to_string(N) + " is not defined: " + Reports.TableName() +
                                " has no record " + std::to_string(N) + ".");
    };
    if (N < 1) throw missing();
    Reports.First();
    // Makes N - 1 steps from the first record, so report 3 takes two; the Eof test after the loop
    // catches a table that is too short.
    for (int i = 1; i < N && !Reports.Eof(); ++i) Reports.Next();
    if (Reports.Eof()) throw missing();
    TReportDef d;
    d.Number = N;
    d.RName = Trimmed(Reports.FieldByName("RNAME").AsString());
    d.RType = Trimmed(Reports.FieldByName("RTYPE").AsString());
    d.XorZ = Trimmed(Reports.FieldByName("XORZ").AsString());
    for (int i = 0; i < Reports.FieldCount(); ++i) {
        const auto& def = Reports.Fields(i).Def();
        // These six are read by name; a column added to the table becomes a flag unless it is
        // listed here.
        if (def.Name == "RNAME" || def.Name == "RTYPE" || def.Name == "XORZ" || def.Name == "ORDERBY" ||
            def.Name == "PRN" || def.Name == "EMAIL")
            continue;
        d.Flags[def.Name] = FlagValue(Reports, i);
    }
    // A blank or unreadable value gives 0, the order by item number.
    d.OrderBy = static_cast<int>(std::strtol(Trimmed(std::string(Reports.FieldByName("ORDERBY").RawText())).c_str(),
                                             nullptr, 10));
    d.Prn = Trimmed(Reports.FieldByName("PRN").AsString());
    d.Email = Trimmed(Reports.FieldByName("EMAIL").AsString());
    return d;
}
