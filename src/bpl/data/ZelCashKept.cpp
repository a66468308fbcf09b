/*
 * Works out the cash one sales-journal record leaves in the drawer, and ties part-payment codes to
 * the journal columns they add to. The cash rule stands twice: one form looks its columns up by
 * name on the table's current record, the other reads them by numbers that TCashColumns found
 * before a walk began. A change to one form must go into the other, or reports that use different
 * forms will disagree.
 */
#include "bpl/data/ZelCashKept.h"

#include <algorithm>
#include <cctype>

#include "bpl/data/ZelDataUtil.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfErrors.h"

Currency CashKept(TDbfTable& Head) {
    const Currency cash = Head.FieldByName("CASH_AMT").AsCurrency();
    const std::string type = zeldata::TrimText(Head.FieldByName("TR_TYPE").AsString());
    // A paid-out or pickup records the cash it took out of the drawer.
    if (type == "PO" || type == "DP") return -cash;
    // Both columns are optional, and a missing one counts as zero. Cash 50.00 with change 12.50
    // and cash-out 20.00 leaves 17.50.
    TDbfField* change = Head.FindField("CHANGE_AMT");
    TDbfField* cashOut = Head.FindField("CASHOUT");
    return cash - (change ? change->AsCurrency() : Currency()) - (cashOut ? cashOut->AsCurrency() : Currency());
}

TCashColumns::TCashColumns(const TDbfTable& Head)
    : Cash(Head.FieldIndex("CASH_AMT")), Type(Head.FieldIndex("TR_TYPE")), Change(Head.FieldIndex("CHANGE_AMT")),
      CashOut(Head.FieldIndex("CASHOUT")) {
    // The rule cannot work without these two columns, so their absence stops the walk at once.
    // Change and CashOut may stay at -1, which CashKept tests before reading.
    for (const auto& [at, name] : {std::pair{Cash, "CASH_AMT"}, {Type, "TR_TYPE"}})
        if (at < 0) throw EDatabaseError(std::string("Field '") + name + "' not found in " + Head.FileName());
}

Currency CashKept(const TDbfRecord& Head, const TCashColumns& Columns) {
    const Currency cash = Head.AsCurrency(Columns.Cash);
    const std::string type = zeldata::TrimText(Head.AsString(Columns.Type));
    if (type == "PO" || type == "DP") return -cash;
    return cash - (Columns.Change >= 0 ? Head.AsCurrency(Columns.Change) : Currency()) -
           (Columns.CashOut >= 0 ? Head.AsCurrency(Columns.CashOut) : Currency());
}

namespace {
std::string UpperText(std::string_view Text) {
    std::string u(zeldata::TrimText(std::string(Text)));
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}
}  // namespace

std::string PartPayHeadColumn(std::string_view Code) {
    const std::string c = UpperText(Code);
    static const std::pair<const char*, const char*> kFixed[] = {
        {"PPCASH", "CASH_AMT"},      {"PPCHEQUE", "CHQ_AMT"}, {"PPVOUCHER", "VOUCH_AMT"}, {"PPFREQSHOP", "FS_AMT"},
        {"PPCASHOUT", "CASHOUT"},    {"PPTIP", "TIP_AMT"},    {"PPDOLDISC", "DOL_DISC"},  {"PPGIVEAWAY", "GIVEAW_AMT"}};
    for (const auto& [code, column] : kFixed)
        if (c == code) return column;
    // Gives the number after the prefix, or 0 when it is missing, not numeric or outside 1 to
    // Last; 0 reads as false in the tests below. With "PPCARD" and 6, "PPCARD3" gives 3 and
    // "PPCARD7" gives 0.
    auto numbered = [&](const char* Prefix, int Last) {
        const std::string p = Prefix;
        if (c.size() <= p.size() || c.compare(0, p.size(), p) != 0) return 0;
        const std::string n = c.substr(p.size());
        if (n.size() > 2 || !std::all_of(n.begin(), n.end(), [](unsigned char d) { return std::isdigit(d); })) return 0;
        const int v = std::stoi(n);
        return v >= 1 && v <= Last ? v : 0;
    };
    if (const int n = numbered("PPCARD", 6)) return "CCARD" + std::to_string(n) + "_AMT";
    // The column name has one character for the slot, so the tenth becomes a letter: "PPCUST9"
    // gives "CUSTM9_AMT" and "PPCUST10" gives "CUSTMA_AMT".
    if (const int n = numbered("PPCUST", 10)) return std::string("CUSTM") + (n < 10 ? char('0' + n) : 'A') + "_AMT";
    return {};
}

bool IsPartPayHeadColumn(std::string_view Column) {
    static const char* const kColumns[] = {"CASH_AMT", "CHQ_AMT", "VOUCH_AMT", "FS_AMT", "CASHOUT", "TIP_AMT",
                                           "DOL_DISC", "GIVEAW_AMT", "CHANGE_AMT"};
    const std::string c = UpperText(Column);
    for (const char* k : kColumns)
        if (c == k) return true;
    // The length is tested first, so c[5], the slot character, is there to read.
    return (c.size() == 10 && c.compare(0, 5, "CCARD") == 0 && c.compare(6, 4, "_AMT") == 0 && c[5] >= '1' && c[5] <= '6') ||
           (c.size() == 10 && c.compare(0, 5, "CUSTM") == 0 && c.compare(6, 4, "_AMT") == 0 &&
            ((c[5] >= '1' && c[5] <= '9') || c[5] == 'A'));
}
