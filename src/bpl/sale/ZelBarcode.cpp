/*
 * Splits a 13-character barcode that carries a price into item code and amount, using two
 * prefix-and-position rules read from the settings; Copy cuts the fields and Cents turns the price
 * digits into money.
 */
#include "bpl/sale/ZelBarcode.h"

#include <algorithm>

#include "bpl/sale/ZelSaleText.h"
#include "bpl/settings/ZelIni.h"

namespace {

// Copy(s, start, length) with 1-based start; what lies outside the text is left out.
std::string Copy(const std::string& s, int start, int length) {
    if (start < 1 || length <= 0 || static_cast<size_t>(start) > s.size()) return {};
    return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

bool Cents(const std::string& digits, Currency& out) {
    // The 15-digit cap keeps std::stoll in range, so it cannot throw.
    if (digits.empty() || digits.size() > 15) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    out = Currency::FromRaw(std::stoll(digits) * (Currency::Scale / 100));
    return true;
}

} // namespace

TPriceEmbedRules StorePriceEmbedRules() {
    TPriceEmbedRules r;
    r[1].Prefix = "22";
    r[0].Prefix = "02";
    // Without settings, only the two prefixes are set here.
    if (!Ini) return r;
    r[0].Prefix = Ini->PEPrefix.GetValue();
    r[0].PluStart = Ini->PLUStart.GetValue();
    r[0].PluLength = Ini->PLULength.GetValue();
    r[0].PriceStart = Ini->PriceStart.GetValue();
    r[0].PriceLength = Ini->PriceLength.GetValue();
    r[1].Prefix = Ini->PEPrefix2.GetValue();
    // With these defaults 2212340012995 gives PLU 1234 and price digits 001299, or 12.99; the 13th
    // digit goes unread.
    r[1].PluStart = Ini->ReadInteger("PriceEmbed", "PluStart2", 3);
    r[1].PluLength = Ini->ReadInteger("PriceEmbed", "PluLength2", 4);
    r[1].PriceStart = Ini->ReadInteger("PriceEmbed", "PriceStart2", 7);
    r[1].PriceLength = Ini->ReadInteger("PriceEmbed", "PriceLength2", 6);
    return r;
}

bool DecodePriceEmbedded(std::string& Code, Currency& Amount, const TPriceEmbedRules& Rules) {
    if (Code.size() != 13) return false;
    bool applied = false;
    for (const TPriceEmbedRule& rule : Rules) {
        // An empty prefix would match every code, so it switches the rule off.
        if (rule.Prefix.empty() || Code.compare(0, rule.Prefix.size(), rule.Prefix) != 0) continue;
        Currency amount;
        // Price digits that are not all digits mean the code is an ordinary item code.
        if (!Cents(Copy(Code, rule.PriceStart, rule.PriceLength), amount)) continue;
        // Both outputs are written only after the price parses, so a false return leaves them
        // untouched.
        Amount = amount;
        Code = SaleTrim(Copy(Code, rule.PluStart, rule.PluLength));
        applied = true;
    }
    return applied;
}
