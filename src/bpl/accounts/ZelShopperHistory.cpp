/*
 * Builds the printed history of a shopper in two steps: fetching the member's rows and laying them
 * out as receipt lines. LoadShopperHistory takes the rows from the local TRACKLOG table or asks
 * the shopper server for them, and both ways go through ReadRow, so they give the same row form.
 * Locally it sorts the rows and cuts them with LastDockets; remotely the count goes with the
 * request. ShopperHistoryLines then works on the rows alone, and relies on the rows of a docket
 * standing together.
 */
#include "bpl/accounts/ZelShopperHistory.h"

#include <algorithm>
#include <cctype>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Format.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// Strips every byte up to the space, so tabs and control characters go too. The unsigned cast
// keeps accented letters, which may be negative as plain char, from being stripped as well.
std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Longer text is not cut, so a long description pushes its amount to the right.
std::string PadRight(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string PadLeft(const std::string& s, size_t width) {
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// The label of a points or dollars row; empty for the balance row, which has none.
std::string OperationLabel(const std::string& code) {
    std::string upper = Trimmed(code);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> labels[] = {
        {"PTS", "Used Shopper Dollars"},       {"BONUS", "Bonus Shopper Dollars"},
        {"DEPOSIT", "Deposit Shopper Dollars"}, {"REFUND", "Refund Shopper Dollars"},
        {"ADD_POINT", "Manual Add Points"},     {"ADD_DOLLAR", "Manual Add Shopper Dollars"},
        {"BALANCE", ""},
    };
    for (const auto& [c, label] : labels)
        if (upper == c) return label;
    // An unlisted code is printed as stored, so the row still shows on the receipt.
    return "Unknown operation code '" + Trimmed(code) + "'";
}

}   // namespace

std::vector<std::string> ShopperHistoryLines(const TShopperHistoryHeader& Header,
                                             const std::vector<TShopperHistoryRow>& Rows) {
    const std::string rule(40, '-');
    std::vector<std::string> out = {"- - - PRINTED on " + FormatDateTime("dd/mm/yyyy hh:nn", Header.Printed) + " - - -",
                                    Header.PrintStoreNumber
                                        ? "      Store: " + Header.Store + " Till " + Header.Terminal
                                        : "       Till: " + Header.Terminal};
    std::string docket;
    bool items = false, underlined = false;
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TShopperHistoryRow& r = Rows[i];
        // The test for the first row matters when its docket number is blank: it equals the empty
        // starting value and would get no heading.
        if (i == 0 || Trimmed(r.Docket) != docket) {
            docket = Trimmed(r.Docket);
            items = underlined = false;
            out.push_back(rule);
            out.push_back("Sale No: " + docket + "  - On: " + FormatDateTime("dd/mm/yyyy", r.SaleDate));
        }
        if (r.Group == 99) {
            if (items && !underlined) out.push_back(std::string(26, ' ') + std::string(14, '-'));
            // Set even when no item came before, so a docket gets at most one underline however
            // many group 99 rows it has.
            underlined = true;
            const std::string label = OperationLabel(r.ProdCode);
            // The sign is dropped here because the label tells the direction; item rows below keep
            // theirs.
            if (!label.empty()) out.push_back(PadRight(label, 27) + Format("%12.2f", {r.Amount.Abs()}));
            const std::string text = Trimmed(r.Description);
            // The balance is read out of the description: text ending in "$12.50" prints 12.50,
            // right-aligned in 12 places. Without a "$", or with nothing after it, no balance line
            // is printed.
            const size_t dollar = text.find('$');
            if (dollar != std::string::npos && dollar + 1 < text.size())
                out.push_back(PadRight("Shopper Dollar Balance", 27) + PadLeft(text.substr(dollar + 1), 12));
            continue;
        }
        items = true;
        std::string text = Trimmed(r.Description);
        if (r.Qty != Currency(1)) text = FormatQty(r.Qty) + " x " + text;
        out.push_back(PadRight(text, 27) + Format("%12.2f", {r.Amount}));
    }
    out.push_back(rule);
    return out;
}

// Walks back from the end one run at a time. With dockets A A B B C and Count 2, first goes from 5
// to 4 (C), then to 2 (B), and the rows from index 2 on are returned. A docket number that comes
// back after another one counts as a new run.
std::vector<TShopperHistoryRow> LastDockets(const std::vector<TShopperHistoryRow>& Rows, int Count) {
    size_t groups = Count <= 0 ? 65535 : static_cast<size_t>(Count);
    size_t first = Rows.size();
    while (first > 0 && groups > 0) {
        const std::string docket = Trimmed(Rows[first - 1].Docket);
        while (first > 0 && Trimmed(Rows[first - 1].Docket) == docket) --first;
        --groups;
    }
    return {Rows.begin() + static_cast<long>(first), Rows.end()};
}

namespace {

// Reads the current record without moving the table. Null numbers become zero and a null date
// keeps the default.
TShopperHistoryRow ReadRow(TDbfTable& t) {
    TShopperHistoryRow r;
    auto number = [&](const char* name) {
        TDbfField& f = t.FieldByName(name);
        return f.IsNull() ? Currency() : f.AsCurrency();
    };
    r.ProdCode = Trimmed(t.FieldByName("PRODCODE").AsString());
    r.Group = static_cast<int>(number("GROUP").Trunc());
    if (!t.FieldByName("SALEDATE").IsNull()) r.SaleDate = t.FieldByName("SALEDATE").AsDateTime();
    r.Amount = number("AMOUNT");
    r.Docket = Trimmed(t.FieldByName("DOCKET").AsString());
    r.Description = t.FieldByName("DESCRIPTIO").AsString();
    r.Qty = number("QTY");
    return r;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}   // namespace

// Rows is emptied first, so a failure never leaves rows of an earlier call.
bool LoadShopperHistory(const std::string& Account, int Count, std::vector<TShopperHistoryRow>& Rows, bool& Reached) {
    Rows.clear();
    Reached = true;
    const std::string account = Upper(Trimmed(Account));
    if (account.empty()) return false;
    // With no settings loaded, the store counts as keeping its own shoppers.
    if (!Ini || Ini->GetShopLocal()) {
        if (!DM) return false;
        TDMTable& log = DM->tTrackLog;
        // the member's rows, found through the account index, in the order they were written
        std::vector<std::pair<uint32_t, TShopperHistoryRow>> found;
        {
            TTableOnTag on(log, "TRACKLOG");
            const std::string key = Trimmed(Account);
            // The walk covers every account that starts with the key, and the full comparison
            // keeps the exact one: for "12" it passes over "123" but does not take its rows.
            if (NtxFindKey(log, key, false))
                for (; !log.Eof() && log.FieldByName("ACCOUNTNUM").AsString().rfind(key, 0) == 0; log.Next())
                    if (Upper(Trimmed(log.FieldByName("ACCOUNTNUM").AsString())) == account)
                        found.emplace_back(log.RecNo(), ReadRow(log));
        }
        // Record number order puts the latest rows last, where LastDockets starts counting.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<TShopperHistoryRow> all;
        for (auto& f : found) all.push_back(std::move(f.second));
        Rows = LastDockets(all, Count);
        return !Rows.empty();
    }
    TPosChat* link = PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
    if (!link || !link->Connected() || !DMR) {
        Reached = false;
        return false;
    }
    TDMTable& copy = DMR->tTrackLog;
    // A failed read leaves Reached true, since the link was up.
    if (!DMR->ReadCopy(copy, {RequestLine({"SHOPPER", "HISTORY", account, std::to_string(Count)})}, 5)) return false;
    copy.Open();
    for (copy.First(); !copy.Eof(); copy.Next()) Rows.push_back(ReadRow(copy));
    copy.Close();
    return !Rows.empty();
}
