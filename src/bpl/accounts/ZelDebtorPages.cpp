/*
 * Builds the debtors page's search expression, account keys and invoice setting; the key
 * NewDebtorKey returns is the unpadded form FindDebtorAccount compares with, and
 * StoredDebtorAccount pads it for the table.
 */
#include "bpl/accounts/ZelDebtorPages.h"

#include <cctype>
#include <cstdint>

#include "bpl/data/ZelDataUtil.h"
#include "dbf/DbfQuote.h"
#include "dbf/DbfTable.h"

namespace {
std::string Upper(std::string s) {
    // The unsigned char cast matters: toupper is undefined for a negative char other than EOF.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// The size test also keeps n - s.size() from wrapping round.
std::string PadLeft(const std::string& s, size_t n) { return s.size() >= n ? s : std::string(n - s.size(), ' ') + s; }
}  // namespace

std::string DebtorSearchFilter(const std::string& ShortName, const std::string& Contact, const std::string& TradeName,
                               const std::string& Phone) {
    std::string filter;
    auto term = [&](const std::string& text, const char* field) {
        if (text.empty()) return;
        if (!filter.empty()) filter += "AND";
        // The parentheses keep the unspaced AND apart from its neighbours, as in
        // (..$UPPER(CONTACT))AND(..$UPPER(PHONE)).
        filter += "(" + DbfQuote(Upper(text)) + "$UPPER(" + field + "))";
    };
    term(ShortName, "SHRTNAME");
    term(Contact, "CONTACT");
    term(TradeName, "TNAME");
    term(Phone, "PHONE");
    return filter;
}

std::string NewDebtorKey(const std::string& Typed) {
    std::string key = Upper(zeldata::TrimText(Typed));
    if (key.size() > 16) key.resize(16);
    return key;
}

std::string StoredDebtorAccount(const std::string& Key) { return PadLeft(Key, 16); }

uint32_t FindDebtorAccount(TDbfTable& Debtors, const std::string& Key) {
    // Scans record by record because both sides are compared trimmed and upper-cased, so Key must
    // already be in that form.
    for (Debtors.First(); !Debtors.Eof(); Debtors.Next())
        if (!Debtors.Deleted() && Upper(zeldata::TrimText(Debtors.FieldByName("ACCOUNTNUM").AsString())) == Key)
            return Debtors.RecNo();
    return 0;
}

// Docket 2 with destination 3 gives 23; a destination above 9 would spill into the docket digit.
int CrystalForInvoices(int Docket, int Destination) { return 10 * Docket + Destination; }
