#include "FsServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>

#include "bpl/sale/ZelPostJournal.h"
#include "bpl/shell/ZelData.h"
#include "bpl/shell/ZelProtocol.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiniAwk.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/NtxDbfIndex.h"

namespace {

const std::string kSep = "\xA6";

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Field(const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : std::string(); }

// The record's values of every field (and its number when asked), as the terminal reads them.
std::string RowLine(TDbfTable& t, const TAwkParser& names, bool recNo) {
    std::string line;
    TDM::GetRecordLine(t, names, line);
    if (recNo) line += kSep + std::to_string(t.RecNo());
    return line;
}

// The record under its lock, changed and flushed; false when the lock stays with another.
bool WriteLocked(TDbfTable& t, const std::function<void()>& change) {
    const uint32_t rec = t.RecNo();
    if (!t.RLock(rec)) return false;
    try {
        t.Refresh();
        t.Edit();
        change();
        t.Post();
        t.Flush();
    } catch (...) {
        if (t.State() != TDataSetState::Browse) t.Cancel();
        t.RUnlock(rec);
        throw;
    }
    t.RUnlock(rec);
    return true;
}

// A DATA block of a request: the descriptor line and the rows up to "¦DATA".
struct TBlock {
    std::vector<std::string> Names;
    std::vector<std::vector<std::string>> Rows;
};

// Reads a block from lines[at] ("DATA"); at ends after its "¦DATA". Every descriptor must
// name a field of the table with the same type.
bool ReadBlock(const std::vector<std::string>& lines, size_t& at, TDbfTable& t, TBlock& out, std::string& why) {
    if (at >= lines.size() || Upper(lines[at]) != "DATA") {
        why = "a DATA block is missing";
        return false;
    }
    if (++at >= lines.size()) {
        why = "the DATA block has no descriptors";
        return false;
    }
    for (const auto& d : ZelProtocol::SplitFields(lines[at])) {
        const size_t semi = d.find(';');
        const std::string name = d.substr(0, semi);
        const std::string rest = semi == std::string::npos ? std::string() : d.substr(semi + 1);
        TDbfField* f = t.FindField(name);
        if (!f || rest.empty() || rest[0] != f->DataType() || std::count(d.begin(), d.end(), ';') != 3) {
            why = "the descriptor \"" + d + "\" does not match " + t.TableName();
            return false;
        }
        out.Names.push_back(name);
    }
    for (++at; at < lines.size() && lines[at].rfind(kSep + "DATA", 0) != 0; ++at) {
        auto values = ZelProtocol::SplitFields(lines[at]);
        if (values.size() != out.Names.size()) {
            why = "a row of " + t.TableName() + " has " + std::to_string(values.size()) + " values for " +
                  std::to_string(out.Names.size()) + " fields";
            return false;
        }
        out.Rows.push_back(std::move(values));
    }
    if (at >= lines.size()) {
        why = "the DATA block has no end";
        return false;
    }
    ++at;
    return true;
}

// Checks that every value of the block fits its field on a scratch record.
bool CheckRows(TDbfTable& t, const TBlock& b, std::string& why) {
    t.Append();
    try {
        for (const auto& row : b.Rows)
            for (size_t i = 0; i < row.size(); ++i)
                if (!row[i].empty()) t.FieldByName(b.Names[i]).SetAsString(row[i]);
    } catch (const std::exception& e) {
        t.Cancel();
        why = std::string("a value does not fit ") + t.TableName() + ": " + e.what();
        return false;
    }
    t.Cancel();
    return true;
}

void AppendRow(TDbfTable& t, const TBlock& b, const std::vector<std::string>& row) {
    t.Append();
    try {
        for (size_t i = 0; i < row.size(); ++i)
            if (!row[i].empty()) t.FieldByName(b.Names[i]).SetAsString(row[i]);
        t.Post();
    } catch (...) {
        if (t.State() != TDataSetState::Browse) t.Cancel();
        throw;
    }
}

} // namespace

const std::vector<TFsServer::TTableSpec>& TFsServer::Tables() {
    static const std::vector<TTableSpec> tables = {
        {"debtors", "DEBTORS.DBF", {{"ACCTNUM.NTX", "ACCTNUM", "ACCOUNTNUM"}}},
        {"invhead", "INVHEAD.DBF", {{"INVNUMHD.NTX", "INVNUMHD", "NUMBER"}, {"INVOICES.NTX", "INVOICES", ""}}},
        {"invline", "INVLINE.DBF", {{"INVNUMLN.NTX", "INVNUMLN", "INVNUM"}}},
        {"voucher", "VOUCHER.DBF", {{"VOUCHNUM.NTX", "VOUCHNUM", "NUMBER"}}},
        {"stock", "STOCK.DBF", {{"STOCKCDE.NTX", "STOCKCDE", "STOKCODE"}}},
    };
    return tables;
}

TFsServer::TFsServer(std::string folder) : FFolder(std::move(folder)) {
    for (const auto& def : Tables()) {
        const std::string path = ResolveFileName(FFolder, def.File);
        if (access(path.c_str(), R_OK | W_OK) != 0)
            throw EPosError("fsserver: the table " + JoinPath(FFolder, def.File) + " is missing or not writable");
        TTable t{&def, std::make_unique<TDbfTable>()};
        try {
            t.Dbf->SetDatabaseName(FFolder);
            t.Dbf->SetTableName(def.File);
            t.Dbf->SetTranslateASCII(true);
            t.Dbf->Open();
            for (const auto& ix : def.Indexes) NtxOpenIndex(*t.Dbf, ix.File);
            NtxSelectTag(*t.Dbf, "");
            // every record must read: a damaged file stops the server here, not a terminal later
            for (t.Dbf->First(); !t.Dbf->Eof(); t.Dbf->Next()) {
            }
        } catch (const std::exception& e) {
            throw EPosError("fsserver: the table " + path + " cannot be read: " + e.what());
        }
        FTables.push_back(std::move(t));
    }
    const std::string log = JoinPath(FFolder, "APPLIED.DAT");
    FLogFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (FLogFd < 0) throw EPosError("fsserver: cannot write " + log);
    Recover();
}

TFsServer::~TFsServer() {
    if (FLogFd >= 0) ::close(FLogFd);
}

TFsServer::TTable* TFsServer::Find(const std::string& name) {
    for (auto& t : FTables)
        if (t.Spec->Name == name) return &t;
    return nullptr;
}

void TFsServer::LogApplied(const std::string& kind, const std::string& id, const std::string& target,
                           const std::string& balance) {
    const std::string line = kind + kSep + id + kSep + target + kSep + balance + "\n";
    if (::write(FLogFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fdatasync(FLogFd) != 0)
        throw EPosError("fsserver: cannot write the applied log");
    if (!id.empty()) FApplied.insert(kind + kSep + id);
}

// The log holds, for every change, the balance it set: the last one of each account and
// voucher is written again when the table does not hold it (a kill between the two writes).
void TFsServer::Recover() {
    std::ifstream in(JoinPath(FFolder, "APPLIED.DAT"), std::ios::binary);
    std::map<std::pair<std::string, std::string>, std::string> last;
    for (std::string line; std::getline(in, line);) {
        const auto f = ZelProtocol::SplitFields(line);
        if (f.size() != 4) continue;   // a line the kill cut before its sync
        if (!f[1].empty()) FApplied.insert(f[0] + kSep + f[1]);
        last[{f[0], f[2]}] = f[3];
    }
    for (const auto& [key, balance] : last) {
        const bool debtor = key.first == "D";
        TTable& t = *Find(debtor ? "debtors" : "voucher");
        const char* column = debtor ? "CURRENTBAL" : "BALANCE";
        if (!Seek(t, debtor ? "ACCOUNTNUM" : "NUMBER", key.second)) continue;
        const Currency want = Currency::Parse(balance);
        if (t.Dbf->FieldByName(column).AsCurrency() == want) continue;
        if (!WriteLocked(*t.Dbf, [&] { t.Dbf->FieldByName(column).SetAsCurrency(want); }))
            throw EPosError("fsserver: " + t.Spec->File + " stays locked; the last change of " + key.second +
                            " cannot be completed");
    }
}

bool TFsServer::Seek(TTable& t, const std::string& field, const std::string& value) {
    TDbfTable& d = *t.Dbf;
    const std::string want = Trim(value);
    for (const auto& ix : t.Spec->Indexes) {
        if (ix.Field != field) continue;
        NtxSelectTag(d, ix.Tag);
        const int width = d.FieldByName(field).Size();
        bool found = false;
        // right-aligned keys (account numbers), then left-aligned ones
        if (static_cast<int>(want.size()) <= width &&
            NtxFindKey(d, std::string(static_cast<size_t>(width) - want.size(), ' ') + want, true))
            found = true;
        if (!found && NtxFindKey(d, want, false))
            for (; !d.Eof() && d.FieldByName(field).AsString().rfind(want, 0) == 0; d.Next())
                if (Trim(d.FieldByName(field).AsString()) == want) {
                    found = true;
                    break;
                }
        NtxSelectTag(d, "");
        return found;
    }
    for (d.First(); !d.Eof(); d.Next())
        if (Trim(d.FieldByName(field).AsString()) == want) return true;
    return false;
}

TFsReply TFsServer::Answer(const std::vector<std::string>& lines) {
    TFsReply out;
    if (lines.empty()) {
        out.Fail("Empty request");
        return out;
    }
    const auto f = ZelProtocol::SplitFields(lines.front());
    const std::string verb = Upper(Field(f, 0)) + kSep + Upper(Field(f, 1));
    try {
        if (verb == "DBF" + kSep + "READ") {
            ReadTable(lines, Field(f, 2), out);
        } else if (verb == "DEBTOR" + kSep + "DBALANCE") {
            DebtorBalance(f, out);
        } else if (verb == "DEBTOR" + kSep + "OPER_DETAIL") {
            OperDetail(lines, out);
        } else if (verb == "VOUCHER" + kSep + "ADD") {
            VoucherAdd(f, out);
        } else if (verb == "VOUCHER" + kSep + "UNUSED") {
            VoucherUnused(out);
        } else if (verb == "STOCK" + kSep + "LOOK") {
            StockLook(f, out);
        } else {
            out.Fail("Unknown request " + Field(f, 0) + " " + Field(f, 1));
        }
    } catch (const std::exception& e) {
        out.Lines.clear();
        out.Fail(e.what());
    }
    return out;
}

void TFsServer::ReadTable(const std::vector<std::string>& lines, const std::string& name, TFsReply& out) {
    // a table is named from the list, never by a path
    std::string lower = Trim(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    TTable* t = Find(lower);
    if (!t) return out.Fail("Unknown table " + name);
    TDbfTable& d = *t->Dbf;
    std::string filter, index;
    bool recNo = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string value;
        const std::string& l = lines[i];
        const size_t eq = l.find('=');
        const std::string key = Upper(Trim(l.substr(0, eq)));
        if (eq == std::string::npos) return out.Fail("Bad request line " + l);
        value = l.substr(eq + 1);
        if (key == "FILTER") filter = value;
        else if (key == "RECNO") recNo = Trim(value) == "1";
        else if (key == "INDEX") index = Upper(Trim(value));
        else return out.Fail("Bad request line " + l);
    }
    std::string tag;
    if (!index.empty()) {
        for (const auto& ix : t->Spec->Indexes)
            if (ix.Tag == index) tag = ix.Tag;
        if (tag.empty()) return out.Fail("Unknown index " + index);
    }
    TDbfTable::TFilter compiled;
    if (!Trim(filter).empty()) {
        try {
            compiled = DbfCompileFilter(d, filter);
        } catch (const std::exception& e) {
            return out.Fail(std::string("Bad filter: ") + e.what());
        }
    }
    std::string descriptors, names;
    TDM::GetFieldLists(d, "", descriptors, names);
    if (recNo) descriptors += kSep + "RECNO;N;10;0";
    const TAwkParser fields(kSep[0], names);
    out.Lines = {"DATA", descriptors};
    struct TFilterOff {
        TDbfTable& D;
        ~TFilterOff() {
            D.SetFiltered(false);
            D.SetFilter({});
            NtxSelectTag(D, "");
        }
    } off{d};
    // An exact match on an indexed field is found through its index.
    static const std::regex exact(R"re(^\s*ALLTRIM\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*\)\s*==\s*"([^"]+)"\s*(\.AND\..*)?$)re",
                                  std::regex::icase);
    std::smatch m;
    if (tag.empty() && std::regex_match(filter, m, exact)) {
        const std::string field = Upper(m[1].str()), want = m[2].str();
        for (const auto& ix : t->Spec->Indexes) {
            if (ix.Field != field || !d.FindField(field)) continue;
            NtxSelectTag(d, ix.Tag);
            std::vector<uint32_t> seen;
            // the whole filter is checked on the index's candidates only
            auto take = [&] {
                if (std::find(seen.begin(), seen.end(), d.RecNo()) != seen.end()) return;
                seen.push_back(d.RecNo());
                if (compiled && !compiled(d.CurrentRecord())) return;
                out.Lines.push_back(RowLine(d, fields, recNo));
            };
            const int width = d.FieldByName(field).Size();
            if (static_cast<int>(want.size()) <= width &&
                NtxFindKey(d, std::string(static_cast<size_t>(width) - want.size(), ' ') + want, true))
                for (; !d.Eof() && Trim(d.FieldByName(field).AsString()) == want; d.Next()) take();
            if (NtxFindKey(d, want, false))
                for (; !d.Eof() && d.FieldByName(field).AsString().rfind(want, 0) == 0; d.Next())
                    if (Trim(d.FieldByName(field).AsString()) == want) take();
            out.Lines.push_back(kSep + "DATA");
            return;
        }
    }
    if (compiled) {
        d.SetFilter(compiled);
        d.SetFiltered(true);
    }
    NtxSelectTag(d, tag);
    for (d.First(); !d.Eof(); d.Next()) out.Lines.push_back(RowLine(d, fields, recNo));
    out.Lines.push_back(kSep + "DATA");
}

bool TFsServer::AddLogged(TDbfTable& d, const char* column, Currency amount, const std::string& kind,
                          const std::string& id, const std::string& target, TFsReply& out) {
    TDbfField& f = d.FieldByName(column);
    const uint32_t rec = d.RecNo();
    if (!d.RLock(rec)) {
        out.Fail(target + " is locked");
        return false;
    }
    try {
        d.Refresh();
        const Currency next = f.AsCurrency() + amount;
        if (!FitsNumericField(next, f.Size(), f.Decimals())) {
            d.RUnlock(rec);
            out.Fail("The balance of " + target + " would not fit");
            return false;
        }
        LogApplied(kind, id, target, next.ToString(2));
        d.Edit();
        f.SetAsCurrency(next);
        d.Post();
        d.Flush();
    } catch (...) {
        if (d.State() != TDataSetState::Browse) d.Cancel();
        d.RUnlock(rec);
        throw;
    }
    d.RUnlock(rec);
    out.Changed = true;
    return true;
}

// DEBTOR¦DBALANCE¦account¦amount¦tail...¦id: the amount joins the account's balance once
// per id; a repeated id is answered with the balance as it stands.
void TFsServer::DebtorBalance(const std::vector<std::string>& f, TFsReply& out) {
    const std::string account = Field(f, 2);
    Currency amount;
    if (Trim(account).empty()) return out.Fail("No account");
    if (!Currency::TryParse(Trim(Field(f, 3)), amount)) return out.Fail("Bad amount " + Field(f, 3));
    // the id is the last field after the tail "SELL|PAY¦amount¦date"
    const std::string id = f.size() >= 8 ? f.back() : std::string();
    TTable& t = *Find("debtors");
    TDbfTable& d = *t.Dbf;
    if (!Seek(t, "ACCOUNTNUM", account)) return out.Fail("Unknown account " + Trim(account));
    if (!id.empty() && FApplied.count("D" + kSep + id)) {
        d.Refresh();
        out.Value("CURBALANCE", d.FieldByName("CURRENTBAL").AsCurrency().ToString(2));
        return;
    }
    if (!AddLogged(d, "CURRENTBAL", amount, "D", id, Trim(account), out)) return;
    out.Value("CURBALANCE", d.FieldByName("CURRENTBAL").AsCurrency().ToString(2));
}

// DEBTOR¦OPER_DETAIL with the invoice's DATA block and its lines' block: checked whole
// first, then the invoice replaces one of the same NUMBER.
void TFsServer::OperDetail(const std::vector<std::string>& lines, TFsReply& out) {
    TTable& head = *Find("invhead");
    TTable& line = *Find("invline");
    TBlock h, l;
    std::string why;
    size_t at = 1;
    if (!ReadBlock(lines, at, *head.Dbf, h, why) || !ReadBlock(lines, at, *line.Dbf, l, why)) return out.Fail(why);
    if (h.Rows.size() != 1) return out.Fail("The invoice block must hold one invoice");
    const auto numberAt = std::find(h.Names.begin(), h.Names.end(), "NUMBER");
    if (numberAt == h.Names.end()) return out.Fail("The invoice has no NUMBER");
    const std::string number = Trim(h.Rows[0][static_cast<size_t>(numberAt - h.Names.begin())]);
    if (number.empty()) return out.Fail("The invoice has no NUMBER");
    const auto invAt = std::find(l.Names.begin(), l.Names.end(), "INVNUM");
    for (const auto& row : l.Rows)
        if (invAt == l.Names.end() || Trim(row[static_cast<size_t>(invAt - l.Names.begin())]) != number)
            return out.Fail("A line does not belong to invoice " + number);
    if (!CheckRows(*head.Dbf, h, why) || !CheckRows(*line.Dbf, l, why)) return out.Fail(why);

    TDbfTable& hd = *head.Dbf;
    TDbfTable& ld = *line.Dbf;
    if (!hd.FLockWithin(5000)) return out.Fail("The invoices are locked");
    if (!ld.FLockWithin(5000)) {
        hd.Unlock();
        return out.Fail("The invoice lines are locked");
    }
    try {
        while (Seek(head, "NUMBER", number)) hd.Delete();
        while (Seek(line, "INVNUM", number)) ld.Delete();
        AppendRow(hd, h, h.Rows[0]);
        for (const auto& row : l.Rows) AppendRow(ld, l, row);
        hd.Flush();
        ld.Flush();
    } catch (...) {
        ld.Unlock();
        hd.Unlock();
        throw;
    }
    ld.Unlock();
    hd.Unlock();
    out.Changed = true;
}

// VOUCHER¦ADD¦voucher¦amount¦key: the amount joins the voucher's balance once per (voucher,
// key); an unknown voucher given an amount is sold now. An empty amount only asks.
void TFsServer::VoucherAdd(const std::vector<std::string>& f, TFsReply& out) {
    const std::string number = Trim(Field(f, 2));
    const std::string amountText = Trim(Field(f, 3));
    const std::string key = Trim(Field(f, 4));
    if (number.empty()) return out.Fail("No voucher number");
    TTable& t = *Find("voucher");
    TDbfTable& d = *t.Dbf;
    const bool known = Seek(t, "NUMBER", number);
    if (amountText.empty()) {
        if (known) out.Value("BALANCE", d.FieldByName("BALANCE").AsCurrency().ToString(2));
        return;
    }
    Currency amount;
    if (!Currency::TryParse(amountText, amount)) return out.Fail("Bad amount " + amountText);
    const std::string id = key.empty() ? std::string() : number + "/" + key;
    if (!id.empty() && FApplied.count("V" + kSep + id)) {
        if (known) out.Value("BALANCE", d.FieldByName("BALANCE").AsCurrency().ToString(2));
        return;
    }
    if (!known) {
        if (!d.FLockWithin(5000)) return out.Fail("The vouchers are locked");
        try {
            d.Append();
            d.FieldByName("NUMBER").SetAsString(number);
            d.FieldByName("SOLDDATE").SetAsDateTime(TClock::Now());
            d.FieldByName("AMOUNT").SetAsCurrency(amount);
            d.FieldByName("BALANCE").SetAsCurrency(Currency());
            d.Post();
            d.Flush();
        } catch (...) {
            if (d.State() != TDataSetState::Browse) d.Cancel();
            d.Unlock();
            throw;
        }
        d.Unlock();
    }
    if (!AddLogged(d, "BALANCE", amount, "V", id, number, out)) return;
    out.Value("BALANCE", d.FieldByName("BALANCE").AsCurrency().ToString(2));
}

// Vouchers with money left: sell date, number, amount left.
void TFsServer::VoucherUnused(TFsReply& out) {
    TDbfTable& d = Dbf("voucher");
    out.Lines.push_back("DATA");
    for (d.First(); !d.Eof(); d.Next()) {
        const Currency left = d.FieldByName("BALANCE").AsCurrency();
        if (left <= Currency()) continue;
        TDbfField& sold = d.FieldByName("SOLDDATE");
        out.Lines.push_back((sold.IsNull() ? std::string() : FormatDateTime("dd/mm/yyyy", sold.AsDateTime())) + kSep +
                            Trim(d.FieldByName("NUMBER").AsString()) + kSep + left.ToString(2));
    }
    out.Lines.push_back(kSep + "DATA");
}

// STOCK¦LOOK¦code: the item's stock at every store: store id, name, quantity.
void TFsServer::StockLook(const std::vector<std::string>& f, TFsReply& out) {
    const std::string code = Trim(Field(f, 2));
    TDbfTable& d = Dbf("stock");
    out.Lines.push_back("DATA");
    for (d.First(); !d.Eof(); d.Next()) {
        if (Upper(Trim(d.FieldByName("STOKCODE").AsString())) != Upper(code)) continue;
        out.Lines.push_back(Trim(d.FieldByName("STORE_ID").AsString()) + kSep +
                            Trim(d.FieldByName("STORENAME").AsString()) + kSep +
                            Trim(d.FieldByName("QTY").AsString()));
    }
    out.Lines.push_back(kSep + "DATA");
}
