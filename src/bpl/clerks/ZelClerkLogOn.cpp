/*
 * Asks the store server which clerks are logged on, logs them on and off there, and reads the
 * clerk rows of the running totals. All sends its query through Request and hands the reply lines
 * to ParseAll. Positions from the server, the table and the grid all pass through
 * ClerkPositionValue, so they obey one rule for what a number is. Nothing is remembered between
 * calls.
 */
#include "bpl/clerks/ZelClerkLogOn.h"

#include <algorithm>
#include <cctype>

#include "bpl/settings/zelCards.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Empty fields are kept so the later ones stay in place: two separators in a row give an empty
// field between them, and an empty line gives one empty field.
std::vector<std::string> Fields(const std::string& Line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t sep = Line.find('\xA6', start);
        out.push_back(Line.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) return out;
        start = sep + 1;
    }
}

// Reply is filled after a failed exchange too, so the result must be checked before the lines are
// used. Without PosGlobals it is left untouched.
bool Request(std::initializer_list<std::string_view> Fields, TRxTx* Reply = nullptr) {
    if (!PosGlobals) return false;
    TRxTx r;
    r.AddTxFields(Fields);
    const bool ok = PosGlobals->SendQuery(r, 3);
    if (Reply) *Reply = std::move(r);
    return ok;
}

}  // namespace

namespace ClerkServer {

// The data module's number comes first, then the ini file's, then "100" when neither is there.
std::string StoreNo() {
    if (DM && !DM->StoreNo().empty()) return DM->StoreNo();
    return LIni ? LIni->GetStoreNumber() : "100";
}

// Rows are gathered aside and handed over at the closing line, so a reply that breaks off midway
// gives NoData and an empty Out, not part of a list.
TClerkListResult ParseAll(const std::vector<std::string>& Rx, std::vector<TClerkOnServer>& Out) {
    Out.clear();
    size_t i = 0;
    while (i < Rx.size() && Rx[i].rfind("DATA", 0) != 0) ++i;
    if (i == Rx.size()) return TClerkListResult::NoData;
    std::vector<TClerkOnServer> rows;
    for (++i; i < Rx.size(); ++i) {
        const std::string& line = Rx[i];
        // The literal is split because a hex escape takes in every hex digit after it, and the D
        // and A of DATA are hex digits.
        if (line.rfind("\xA6" "DATA", 0) == 0) {
            Out = std::move(rows);
            return TClerkListResult::Ok;
        }
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 3) continue;
        const std::optional<int> position = ClerkPositionValue(f[2]);
        if (!position) continue;
        rows.push_back({Upper(Trim(f[0])), Trim(f[1]), *position});
    }
    return TClerkListResult::NoData;
}

TClerkListResult All(std::vector<TClerkOnServer>& Out) {
    Out.clear();
    TRxTx reply;
    if (!Request({"CLERK", StoreNo(), "ALL"}, &reply)) return TClerkListResult::Failed;
    return ParseAll(reply.Rx, Out);
}

bool IsListed(const std::vector<TClerkOnServer>& Rows, const std::string& Number) {
    // ParseAll has already trimmed and upper-cased the numbers in the rows, so just the wanted one
    // needs it here.
    const std::string want = Upper(Trim(Number));
    return std::any_of(Rows.begin(), Rows.end(), [&](const TClerkOnServer& r) { return r.Number == want; });
}

bool On(const std::string& Number, const std::string& Position) {
    return Request({"CLERK", StoreNo(), "ON", Trim(Number), Position});
}

bool Off(const std::string& Number) { return Request({"CLERK", StoreNo(), "OFF", Trim(Number)}); }

}  // namespace ClerkServer

std::optional<int> ClerkPositionValue(const std::string& Text) {
    const std::string t = Trim(Text);
    // Nine characters at most, a minus included, keep the value within int, so stoi below cannot
    // overflow.
    if (t.empty() || t.size() > 9) return std::nullopt;
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    return std::stoi(t);
}

// Smaller settings are raised: 1 by 1 becomes 2 columns by 3 rows.
TClerkGrid TClerkGrid::FromSettings(int X, int Y) { return {std::max(2, X), std::max(3, Y)}; }

std::optional<int> TClerkGrid::SlotOf(int Position, int Tab) const {
    // Integer division truncates, as the terminals always placed them: -1 is on no slot.
    if (Position / 100 != Tab) return std::nullopt;
    // With 3 columns and 5 rows, position 207 on tab 2 is slot 7, which is column 1 of row 2
    // counted from 0. Position 215 would be slot 15, one past the last.
    const int slot = Position - Tab * 100;
    // The lower bound catches -1, which the division above puts on tab 0.
    if (slot < 0 || slot >= Slots()) return std::nullopt;
    return slot;
}

std::optional<int> TClerkGrid::SlotOf(const std::string& Position, int Tab) const {
    const std::optional<int> p = ClerkPositionValue(Position);
    if (!p) return std::nullopt;
    return SlotOf(*p, Tab);
}

std::vector<TClerkRow> ReadClerkRows() {
    std::vector<TClerkRow> out;
    TTrSumRows rows("TfClerkLogOn");
    TDbfTable& t = rows.Table();
    const int categ = t.FieldIndex("CATEG");
    if (categ < 0) return out;
    // STORE and DYES may be missing from the table, so they are looked up by index and read as
    // empty text then.
    const int store = t.FieldIndex("STORE");
    const int dyes = t.FieldIndex("DYES");
    for (t.First(); !t.Eof(); t.Next()) {
        if (Trim(t.Fields(categ).AsString()) != "5") continue;
        TClerkRow r;
        r.Number = Trim(t.FieldByName("NUMBR").AsString());
        r.Name = Trim(t.FieldByName("DESCRIP").AsString());
        TDbfField& p9 = t.FieldByName("P9");
        r.Code = Trim(PadRight(p9.AsString(), p9.Size()) + t.FieldByName("P5").AsString());
        r.Sales = dyes >= 0 ? Trim(t.Fields(dyes).RawText()) : std::string();
        r.Store = store >= 0 ? Trim(t.Fields(store).AsString()) : std::string();
        r.Position = ClerkPositionValue(t.FieldByName("P10").AsString()).value_or(-1);
        r.Active = t.FieldByName("ACTIVE").AsBoolean();
        out.push_back(std::move(r));
    }
    // The sort is stable, so clerks of the same name stay in table order. Names compare byte by
    // byte, which puts capitals before small letters.
    std::stable_sort(out.begin(), out.end(), [](const TClerkRow& a, const TClerkRow& b) { return a.Name < b.Name; });
    return out;
}
