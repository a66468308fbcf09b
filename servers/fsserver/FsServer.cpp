#include "FsServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "bpl/accounts/ZelShopperPoints.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelProtocol.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiniAwk.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/NtxDbfIndex.h"

namespace {

const std::string kSep = "\xA6";

// An exact match on a field that an index can find: ALLTRIM(F)=="x", and
// UPPER(ALLTRIM(F))=="X" (or ALLTRIM(UPPER(F))) through every spelling of X's letters in
// either case. The whole filter is still checked on the candidates.
struct TExactMatch {
    std::string Field;                    // upper case
    std::vector<std::string> Spellings;   // none: not such a filter (or too many spellings)
    bool Nothing = false;                 // UPPER(...) compared with a small letter
};

// The filter read as ALLTRIM(F) == "x" or UPPER(ALLTRIM(F)) == "X" (ALLTRIM(UPPER(F))),
// any case and blanks, with an optional ".AND. ..." tail: field, value and whether UPPER
// stands in it. Read left to right once, so a filter of any length costs its length.
bool ReadExact(const std::string& s, std::string& field, std::string& value, bool& upper) {
    size_t k = 0;
    const auto blanks = [&] {
        while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k]))) ++k;
    };
    const auto word = [&](const char* w) {
        blanks();
        size_t n = 0;
        for (; w[n]; ++n)
            if (k + n >= s.size() || std::toupper(static_cast<unsigned char>(s[k + n])) != w[n]) return false;
        // a name is a whole word: UPPERCASE is a field, not UPPER
        if (std::isalpha(static_cast<unsigned char>(w[0])) && k + n < s.size() &&
            (std::isalnum(static_cast<unsigned char>(s[k + n])) || s[k + n] == '_'))
            return false;
        k += n;
        return true;
    };
    int opened = 0;
    upper = false;
    if (word("UPPER")) {
        if (!word("(")) return false;
        upper = true;
        ++opened;
    }
    if (!word("ALLTRIM") || !word("(")) return false;
    ++opened;
    if (!upper && word("UPPER")) {
        if (!word("(")) return false;
        upper = true;
        ++opened;
    }
    blanks();
    const size_t from = k;
    if (k < s.size() && (std::isalpha(static_cast<unsigned char>(s[k])) || s[k] == '_'))
        while (k < s.size() && (std::isalnum(static_cast<unsigned char>(s[k])) || s[k] == '_')) ++k;
    if (k == from) return false;
    field = s.substr(from, k - from);
    for (; opened > 0; --opened)
        if (!word(")")) return false;
    if (!word("==") || !word("\"")) return false;
    const size_t close = s.find('"', k);
    if (close == std::string::npos || close == k) return false;
    value = s.substr(k, close - k);
    k = close + 1;
    blanks();
    if (k == s.size()) return true;
    if (!word(".AND.")) return false;
    // .OR. binds looser than .AND.: a tail holding one may match rows of other values, so
    // such a filter is read through the table
    for (size_t i = k; i + 4 <= s.size(); ++i)
        if (s[i] == '.' && std::toupper(static_cast<unsigned char>(s[i + 1])) == 'O' &&
            std::toupper(static_cast<unsigned char>(s[i + 2])) == 'R' && s[i + 3] == '.')
            return false;
    return true;
}

TExactMatch ExactMatch(const std::string& filter) {
    constexpr size_t kMostCaseLetters = 8;   // 256 spellings; more letters read the table through
    TExactMatch out;
    std::string field, value;
    bool upper = false;
    if (!ReadExact(filter, field, value, upper)) return out;
    if (!upper) {
        out.Spellings = {value};
    } else {
        const std::string want = value;
        std::vector<size_t> letters;
        for (size_t i = 0; i < want.size(); ++i) {
            if (want[i] >= 'a' && want[i] <= 'z') {   // UPPER never gives a small letter
                out.Nothing = true;
                return out;
            }
            if (want[i] >= 'A' && want[i] <= 'Z') letters.push_back(i);
        }
        if (letters.size() <= kMostCaseLetters)
            for (size_t mask = 0; mask < (size_t(1) << letters.size()); ++mask) {
                std::string v = want;
                for (size_t b = 0; b < letters.size(); ++b)
                    if (mask & (size_t(1) << b)) v[letters[b]] = static_cast<char>(v[letters[b]] + ('a' - 'A'));
                out.Spellings.push_back(v);
            }
    }
    if (!out.Spellings.empty()) {
        out.Field = field;
        for (auto& c : out.Field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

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

std::vector<std::string> SplitSemi(const std::string& s) {
    std::vector<std::string> out(1);
    for (char c : s)
        if (c == ';') out.emplace_back();
        else out.back() += c;
    return out;
}

// An amount of a request in at most `places` decimals (more only as trailing zeros): money
// is whole cents, and no column is left to round what it cannot keep. False with why.
bool ParseAmount(const std::string& text, int places, Currency& out, std::string& why) {
    const std::string t = Trim(text);
    if (!Currency::TryParse(t, out)) {
        why = "Bad amount " + t;
        return false;
    }
    const size_t dot = t.find('.');
    for (size_t k = dot == std::string::npos ? t.size() : dot + 1 + static_cast<size_t>(places); k < t.size(); ++k)
        if (t[k] != '0') {
            why = places == 2 ? "The amount " + t + " has fractions of a cent"
                              : "The amount " + t + " has more than " + std::to_string(places) + " decimals";
            return false;
        }
    return true;
}

// The number each member line of the log ("S", "L") names now: the cards' moves ("N") that
// follow a line, finished or cut, carry its number along, so that the rows and the state it
// logged are found under the number the member has, and never given to a new member that
// takes the old number later.
std::vector<std::string> NumbersNow(const std::vector<std::vector<std::string>>& log) {
    std::vector<std::string> now(log.size());
    std::map<std::string, std::string> moved;   // a number at this point of the log -> the number now
    for (size_t i = log.size(); i-- > 0;) {
        const auto& f = log[i];
        if (f[0] == "N") {
            if (f[3].empty()) continue;   // the end of a move
            const auto to = moved.find(f[3]);
            moved[f[2]] = to == moved.end() ? f[3] : to->second;
            moved.erase(f[3]);   // before the move, no card had the new number
            continue;
        }
        const auto m = moved.find(f[2]);
        now[i] = m == moved.end() ? f[2] : m->second;
    }
    return now;
}

// A member change's id ("DOLLARS/<card>/<key>", "BONUS/DOLLARS/<card>/<key>", ...) under the
// card's new number: "" when it names no card From. A resend after a renumber names the new
// number, and must be known as the change already made.
std::string MovedId(const std::string& id, const std::string& from, const std::string& to) {
    if (from.empty() || from == to || id.rfind("APPEND/", 0) == 0) return {};
    const size_t at = id.find("/" + from + "/");
    return at == std::string::npos ? std::string() : id.substr(0, at + 1) + to + id.substr(at + 1 + from.size());
}

// History rows as one log field: hex of the fields joined by US and the rows by RS, so
// that no separator of the log's line can occur in it.
std::string EncodeRows(const std::vector<std::vector<std::string>>& rows) {
    static const char* hex = "0123456789ABCDEF";
    std::string text, out;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) text += '\x1e';
        for (size_t i = 0; i < rows[r].size(); ++i) text += (i ? "\x1f" : "") + rows[r][i];
    }
    for (unsigned char c : text) out += {hex[c >> 4], hex[c & 15]};
    return out;
}

std::vector<std::vector<std::string>> DecodeRows(const std::string& field) {
    std::string text;
    for (size_t i = 0; i + 1 < field.size(); i += 2) text += static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16));
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    for (char c : text)
        if (c == '\x1e') rows.emplace_back(1);
        else if (c == '\x1f') rows.back().emplace_back();
        else rows.back().back() += c;
    return rows;
}

// The record's values of every field (and its number when asked), as the terminal reads them.
std::string RowLine(TDbfTable& t, const TAwkParser& names, bool recNo) {
    std::string line;
    TDM::GetRecordLine(t, names, line);
    if (recNo) line += kSep + std::to_string(t.RecNo());
    return line;
}

// A change to a table whose lock is held: a change left half-made is cancelled, and the
// lock is released on every way out.
void ChangeHeld(TDbfTable& d, const std::function<void()>& change) {
    try {
        change();
    } catch (...) {
        if (d.State() != TDataSetState::Browse) d.Cancel();
        d.Unlock();
        throw;
    }
    d.Unlock();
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

// A DATA block of a request: the descriptor line and the rows up to "Â¦DATA".
struct TBlock {
    std::vector<std::string> Names;
    std::vector<std::vector<std::string>> Rows;
};

// Reads a block from lines[at] ("DATA"); at ends after its "Â¦DATA". Every descriptor must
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
        {"tracker", "TRACKER.DBF",
         {{"TRAKNUM.NTX", "TRAKNUM", "ACCOUNTNUM"}, {"TRAKNAME.NTX", "TRAKNAME", ""}, {"TRAKPHON.NTX", "TRAKPHON", ""},
          {"TRAKFNAM.NTX", "TRAKFNAM", ""}, {"TRAKADR1.NTX", "TRAKADR1", ""}, {"TRAKADR2.NTX", "TRAKADR2", ""}}},
        {"club", "CLUB.DBF", {{"CLUB.NTX", "CLUB", "CLUB"}}},
        {"tracklog", "TRACKLOG.DBF", {{"TRACKLOG.NTX", "TRACKLOG", "ACCOUNTNUM"}, {"TRAKHIST.NTX", "TRAKHIST", ""}}},
    };
    return tables;
}

TFsServer::TFsServer(std::string folder, int keepDays) : FFolder(std::move(folder)), FKeepDays(keepDays) {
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
            // an index a kill left in the middle of a page split is built again first
            t.Dbf->RebuildDirtyIndexes();
            // every record must read: a damaged file stops the server here, not a terminal later
            for (t.Dbf->First(); !t.Dbf->Eof(); t.Dbf->Next()) {
            }
        } catch (const std::exception& e) {
            throw EPosError("fsserver: the table " + path + " cannot be read: " + e.what());
        }
        FTables.push_back(std::move(t));
    }
    auto log = ReadLog();
    Recover(log);
    Compact(std::move(log));
    const std::string path = JoinPath(FFolder, "APPLIED.DAT");
    FLogFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (FLogFd < 0) throw EPosError("fsserver: cannot write " + path);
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
    LogApplied({{kind, id, target, balance}});
}

void TFsServer::LogApplied(const std::vector<std::array<std::string, 4>>& lines) {
    const std::string day = FormatDateTime("yyyymmdd", TClock::Now());
    std::string text;
    for (const auto& l : lines) text += l[0] + kSep + l[1] + kSep + l[2] + kSep + l[3] + kSep + day + "\n";
    if (::write(FLogFd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fdatasync(FLogFd) != 0)
        throw EPosError("fsserver: cannot write the applied log");
    for (const auto& l : lines)
        if (!l[1].empty()) FApplied.insert(l[0] + kSep + l[1]);
}

// The whole lines of the applied log, split: kind, id, target, balance and the day
// (yyyymmdd; empty in lines of older servers). A tail the kill cut before its sync is no line.
std::vector<std::vector<std::string>> TFsServer::ReadLog() const {
    std::ifstream in(JoinPath(FFolder, "APPLIED.DAT"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> out;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        auto f = ZelProtocol::SplitFields(text.substr(at, end - at));
        if (f.size() == 4) f.emplace_back();
        if (f.size() == 5) out.push_back(std::move(f));
    }
    return out;
}

// The log holds, for every change, the balance it set: the last one of each account and
// voucher is written again when the table does not hold it (a kill between the two writes).
// A member's change ("S") logs the member's whole state; history rows ("L") their first record
// and the rows themselves, and rows the table lacks (a kill, or a power cut before the
// unsynced table reached the disk) are appended from it; a line of an older server without
// its rows, when a kill cut its rows short (the log's last line), has them taken out again,
// the change left to be repeated; a card's move ("N") without its end is finished.
void TFsServer::Recover(std::vector<std::vector<std::string>>& log) {
    std::map<std::pair<std::string, std::string>, std::string> last;
    std::map<std::string, std::string> moves;
    std::vector<std::string> lastRows;
    std::vector<std::vector<std::string>> rowLines;
    // every number a member had since a line: its rows may stand under any of them while a
    // move is cut
    std::vector<std::vector<std::string>> namesOf;
    const std::vector<std::string> now = NumbersNow(log);
    std::vector<size_t> moveLines;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i][0] == "N" && !log[i][3].empty()) moveLines.push_back(i);
    for (size_t i = 0; i < log.size(); ++i) {
        auto f = log[i];
        lastRows.clear();
        if (!f[1].empty()) FApplied.insert(f[0] + kSep + f[1]);
        if (f[0] == "L" || f[0] == "S") {
            const std::string moved = MovedId(f[1], f[2], now[i]);
            if (!moved.empty()) FApplied.insert(f[0] + kSep + moved);
            if (!moved.empty() && f[0] == "S") FBonus[moved] = Field(SplitSemi(f[3]), 6);
            f[2] = now[i];
        }
        if (f[0] == "L") {
            std::vector<std::string> names = {log[i][2]};
            for (size_t j : moveLines)
                if (j > i && log[j][2] == names.back()) names.push_back(log[j][3]);
            if (SplitSemi(f[3]).size() >= 4) {
                rowLines.push_back(f);
                namesOf.push_back(std::move(names));
            } else {
                lastRows = f;
            }
            continue;
        }
        if (f[0] == "N") {
            if (f[3].empty()) moves.erase(f[2]);
            else moves[f[2]] = FMovedTo[f[2]] = f[3];
            continue;
        }
        last[{f[0], f[2]}] = f[3];
        if (f[0] == "S" && !f[1].empty()) FBonus[f[1]] = Field(SplitSemi(f[3]), 6);
        if (f[0] == "S" && f[1].rfind("APPEND/", 0) == 0) FAppended[f[1]] = f[2];
    }
    if (!moves.empty())   // a move cut between a record and its index entries: the indexes anew
        for (const char* name : {"tracker", "tracklog"}) {
            TDbfTable& d = Dbf(name);
            for (int k = 0; k < d.IndexCount(); ++k) d.Index(k).Rebuild(d);
            d.Flush();
        }
    // a cut move is finished first: the state and rows of the lines before it are looked
    // for under the number it gives
    for (const auto& [from, to] : moves)
        if (!MoveCard(from, to, false))
            throw EPosError("fsserver: TRACKER.DBF or TRACKLOG.DBF stays locked; the move of card " + from + " to " + to +
                            " cannot be completed");
    for (const auto& [key, balance] : last) {
        if (key.first == "S") {
            const auto s = SplitSemi(balance);
            TTable& t = *Find("tracker");
            if (s.size() < 6 || !Seek(t, "ACCOUNTNUM", key.second)) continue;
            TDbfTable& d = *t.Dbf;
            if (d.FieldByName("DOLLAVAIL").AsCurrency() == Currency::Parse(s[0]) &&
                d.FieldByName("TTL_PU_AMT").AsCurrency() == Currency::Parse(s[1]) &&
                Trim(d.FieldByName("OFFRITEM").AsString()) == s[2] && Trim(d.FieldByName("LST_PU_NUM").AsString()) == s[5])
                continue;
            if (!WriteLocked(d, [&] {
                    d.FieldByName("DOLLAVAIL").SetAsCurrency(Currency::Parse(s[0]));
                    d.FieldByName("TTL_PU_AMT").SetAsCurrency(Currency::Parse(s[1]));
                    d.FieldByName("OFFRITEM").SetAsString(s[2]);
                    if (!s[3].empty()) d.FieldByName("LST_PU_AMT").SetAsCurrency(Currency::Parse(s[3]));
                    if (!s[4].empty()) d.FieldByName("LST_PU_DTE").SetAsString(s[4]);
                    d.FieldByName("LST_PU_NUM").SetAsString(s[5]);
                }))
                throw EPosError("fsserver: TRACKER.DBF stays locked; the last change of " + key.second +
                                " cannot be completed");
            continue;
        }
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
    // Rows a line holds that the table lacks are appended. A row is found from the line's
    // first record on, as a record of the member (under any number it had since) with the
    // row's docket and code that no line before has taken: a line's rows may carry several
    // dockets, and a later line the same ones. A cut append may also have left a record its
    // indexes lack (a row of the last line not found through them): the indexes are then
    // built anew, once.
    bool rebuilt = false;
    TDbfTable& d = Dbf("tracklog");
    const int docketWidth = d.FieldByName("DOCKET").Size(), codeWidth = d.FieldByName("PRODCODE").Size();
    const auto rowKey = [&](const std::string& docket, const std::string& code) {
        return Trim(docket.substr(0, static_cast<size_t>(docketWidth))) + '\x1f' +
               Trim(code.substr(0, static_cast<size_t>(codeWidth)));
    };
    std::vector<bool> taken(d.RecordCount() + 1);
    for (size_t i = 0; i < rowLines.size(); ++i) {
        const auto& f = rowLines[i];
        const auto s = SplitSemi(f[3]);
        const auto rows = DecodeRows(s[3]);
        const uint32_t first = static_cast<uint32_t>(std::atol(s[1].c_str()));
        const std::vector<std::string>& names = namesOf[i];
        std::map<std::string, size_t> wanted;
        for (const auto& r : rows) ++wanted[rowKey(Field(r, 5), Field(r, 0))];
        std::vector<uint32_t> found;
        for (uint32_t r = std::max<uint32_t>(first, 1); r <= d.RecordCount() && found.size() < rows.size(); ++r) {
            if (taken[r]) continue;
            d.GoTo(r);
            if (d.Deleted()) continue;
            const std::string account = Trim(d.FieldByName("ACCOUNTNUM").AsString());
            if (std::find(names.begin(), names.end(), account) == names.end()) continue;
            const auto w = wanted.find(rowKey(d.FieldByName("DOCKET").AsString(), d.FieldByName("PRODCODE").AsString()));
            if (w == wanted.end() || w->second == 0) continue;
            --w->second;
            taken[r] = true;
            found.push_back(r);
        }
        bool cut = found.size() < rows.size();
        if (i + 1 == rowLines.size() && !cut) {
            std::set<uint32_t> indexed;
            for (const auto& name : names) {
                const auto recs = HistoryRecords(name);
                indexed.insert(recs.begin(), recs.end());
            }
            for (uint32_t r : found) cut = cut || !indexed.count(r);
        }
        if (cut && !rebuilt) {
            for (int k = 0; k < d.IndexCount(); ++k) d.Index(k).Rebuild(d);
            d.Flush();
            rebuilt = true;
        }
        if (found.size() >= rows.size()) continue;
        // an append is cut short at its end: of rows alike, the last ones are missing
        std::vector<bool> missing(rows.size());
        for (size_t k = rows.size(); k-- > 0;) {
            auto& w = wanted[rowKey(Field(rows[k], 5), Field(rows[k], 0))];
            if (w > 0) {
                missing[k] = true;
                --w;
            }
        }
        std::vector<std::vector<std::string>> rest;
        for (size_t k = 0; k < rows.size(); ++k)
            if (missing[k]) rest.push_back(rows[k]);
        if (!d.FLockWithin(5000)) throw EPosError("fsserver: TRACKLOG.DBF stays locked; the rows of " + f[2] + " cannot be completed");
        ChangeHeld(d, [&] {
            WriteRows(d, f[2], rest);
            d.Flush();
        });
        taken.resize(d.RecordCount() + 1, true);
    }
    if (!lastRows.empty()) {
        const auto s = SplitSemi(lastRows[3]);
        if (s.size() == 2 && HistoryRows(lastRows[2], s[0], false) != static_cast<size_t>(std::atoi(s[1].c_str()))) {
            HistoryRows(lastRows[2], s[0], true);
            FApplied.erase("L" + kSep + lastRows[1]);
            log.pop_back();
        }
    }
}

// Rewrites the applied log with the lines of the last FKeepDays days only (lines of older
// servers count from today), once Recover has made the tables hold what the log says: the
// ids of older changes are forgotten, and a line a kill cut is dropped for good.
void TFsServer::Compact(std::vector<std::vector<std::string>> log) {
    const std::string today = FormatDateTime("yyyymmdd", TClock::Now());
    const std::string oldest = FormatDateTime("yyyymmdd", TDateTime(TClock::Now().Value - FKeepDays));
    std::string text;
    FApplied.clear();
    FBonus.clear();
    FAppended.clear();
    FMovedTo.clear();
    // Moves are whole once recovered. Each is kept, with its end, as long as the lines before
    // it, which keep the numbers they were logged with: the next start finds them under the
    // card's number as this one did, and a change sent under an old number finds the card.
    const std::vector<std::string> now = NumbersNow(log);
    for (size_t i = 0; i < log.size(); ++i) {
        auto& f = log[i];
        if (f[4].empty()) f[4] = today;
        if (f[4] < oldest || (f[0] == "N" && f[3].empty())) continue;
        // the id under the card's number now is known too: a resend under the new number
        const std::string moved = f[0] == "L" || f[0] == "S" ? MovedId(f[1], f[2], now[i]) : std::string();
        for (const std::string& id : {f[1], moved}) {
            if (id.empty()) continue;
            FApplied.insert(f[0] + kSep + id);
            if (f[0] == "S") FBonus[id] = Field(SplitSemi(f[3]), 6);
        }
        if (f[0] == "S" && f[1].rfind("APPEND/", 0) == 0) FAppended[f[1]] = now[i];
        if (f[0] == "N") FMovedTo[f[2]] = f[3];
        text += f[0] + kSep + f[1] + kSep + f[2] + kSep + f[3] + kSep + f[4] + "\n";
        if (f[0] == "N") text += "N" + kSep + kSep + f[2] + kSep + kSep + f[4] + "\n";
    }
    const std::string path = JoinPath(FFolder, "APPLIED.DAT"), temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) throw EPosError("fsserver: cannot write " + path);
    const int dir = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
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
            const TTableSpec* def = SpecOf(Field(f, 2));
            if (!def) out.Fail("Unknown table " + Field(f, 2));
            else ReadTable(lines, *Find(def->Name), out);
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
        } else if (verb == "SHOPPER" + kSep + "SEQ") {
            ShopperSeq(f, out);
        } else if (verb == "SHOPPER" + kSep + "DOLLARS") {
            ShopperDollars(f, out);
        } else if (verb == "SHOPPER" + kSep + "OFFER" && Upper(Field(f, 2)) == "SINGLE") {
            ShopperOffer(f, out);
        } else if (verb == "SHOPPER" + kSep + "EDIT_NUMBER") {
            ShopperEditNumber(f, out);
        } else if (verb == "SHOPPER" + kSep + "EDIT" || verb == "SHOPPER" + kSep + "APPEND") {
            SaveMember(lines, verb == "SHOPPER" + kSep + "APPEND", out);
        } else if (verb == "SHOPPER" + kSep + "HISTORY") {
            ShopperHistory(f, out);
        } else if (verb == "DBF" + kSep + "APPEND" && Upper(Trim(Field(f, 2))) == "TRACKLOG") {
            AppendTrackLog(lines, out);
        } else {
            out.Fail("Unknown request " + Field(f, 0) + " " + Field(f, 1));
        }
    } catch (const std::exception& e) {
        out.Lines.clear();
        out.Fail(e.what());
    }
    return out;
}

const TFsServer::TTableSpec* TFsServer::SpecOf(const std::string& name) {
    // a table is named from the list, never by a path
    std::string lower = Trim(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& def : Tables())
        if (def.Name == lower) return &def;
    return nullptr;
}

bool TFsServer::ReadOptions(const std::vector<std::string>& lines, const TTableSpec& def, TReadOptions& o,
                            TFsReply& out) {
    std::string index;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const size_t eq = l.find('=');
        if (eq == std::string::npos) {
            out.Fail("Bad request line " + l);
            return false;
        }
        const std::string key = Upper(Trim(l.substr(0, eq)));
        const std::string value = l.substr(eq + 1);
        if (key == "FILTER") {
            o.Filter = value;
        } else if (key == "RECNO") {
            o.RecNo = Trim(value) == "1";
        } else if (key == "INDEX") {
            index = Upper(Trim(value));
        } else {
            out.Fail("Bad request line " + l);
            return false;
        }
    }
    if (!index.empty()) {
        for (const auto& ix : def.Indexes)
            if (ix.Tag == index) o.Tag = ix.Tag;
        if (o.Tag.empty()) {
            out.Fail("Unknown index " + index);
            return false;
        }
    }
    return true;
}

// The table a read request reads, none when the request is no read or is refused at once.
const TFsServer::TTableSpec* TFsServer::ReadsTable(const std::vector<std::string>& lines) {
    if (lines.empty()) return nullptr;
    const auto f = ZelProtocol::SplitFields(lines.front());
    const std::string verb = Upper(Field(f, 0)) + kSep + Upper(Field(f, 1));
    if (verb == "VOUCHER" + kSep + "UNUSED") return SpecOf("voucher");
    if (verb == "STOCK" + kSep + "LOOK") return SpecOf("stock");
    if (verb == "SHOPPER" + kSep + "HISTORY") return SpecOf("tracklog");
    if (verb != "DBF" + kSep + "READ") return nullptr;
    const TTableSpec* def = SpecOf(Field(f, 2));
    TReadOptions o;
    TFsReply refused;
    if (!def || !ReadOptions(lines, *def, o, refused)) return nullptr;   // answered at once
    return def;
}

// Any read may return many rows or evaluate a filter on many (an exact match of a member
// with years of history): none is built on the serving thread.
bool TFsServer::IsRead(const std::vector<std::string>& lines) { return ReadsTable(lines) != nullptr; }

TFsReply TFsServer::ReadApart(const std::string& folder, const std::vector<std::string>& lines) {
    TFsReply out;
    try {
        const TTableSpec* def = ReadsTable(lines);
        if (!def) {
            out.Fail("Unknown table");
            return out;
        }
        TTable t{def, std::make_unique<TDbfTable>()};
        t.Dbf->SetDatabaseName(folder);
        t.Dbf->SetTableName(def->File);
        t.Dbf->SetTranslateASCII(true);
        t.Dbf->SetReadOnly(true);
        t.Dbf->Open();
        for (const auto& ix : def->Indexes) NtxOpenIndex(*t.Dbf, ix.File);
        NtxSelectTag(*t.Dbf, "");
        const auto f = ZelProtocol::SplitFields(lines.front());
        const std::string verb = Upper(Field(f, 0));
        if (verb == "VOUCHER") VoucherUnusedOf(*t.Dbf, out);
        else if (verb == "STOCK") StockLookOf(*t.Dbf, f, out);
        else if (verb == "SHOPPER") ShopperHistoryOf(*t.Dbf, f, out);
        else ReadTable(lines, t, out);
    } catch (const std::exception& e) {
        out.Lines.clear();
        out.Fail(e.what());
    }
    return out;
}

void TFsServer::ReadTable(const std::vector<std::string>& lines, TTable& t, TFsReply& out) {
    TDbfTable& d = *t.Dbf;
    TReadOptions o;
    if (!ReadOptions(lines, *t.Spec, o, out)) return;
    const std::string& filter = o.Filter;
    const std::string& tag = o.Tag;
    const bool recNo = o.RecNo;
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
    const TExactMatch exact = tag.empty() ? ExactMatch(filter) : TExactMatch();
    if (exact.Nothing) {
        out.Lines.push_back(kSep + "DATA");
        return;
    }
    const std::vector<std::string>& spellings = exact.Spellings;
    const std::string& field = exact.Field;
    for (const auto& ix : t.Spec->Indexes) {
        if (spellings.empty() || ix.Field != field || !d.FindField(field)) continue;
        NtxSelectTag(d, ix.Tag);
        std::set<uint32_t> seen;
        auto take = [&] {
            if (!seen.insert(d.RecNo()).second) return;
            if (compiled && !compiled(d.CurrentRecord())) return;
            out.Lines.push_back(RowLine(d, fields, recNo));
        };
        const size_t width = static_cast<size_t>(d.FieldByName(field).Size());
        for (const std::string& want : spellings) {
            if (want.size() > width) continue;
            // ALLTRIM sees through any number of leading blanks. Keys with more blanks sort
            // lower, so the seeks go from right-aligned down to left-aligned, and the key met
            // after each tells how many blanks the next candidates can have at most.
            size_t lead = width - want.size();
            for (;;) {
                const std::string key = std::string(lead, ' ') + want;
                NtxFindKey(d, key, false, true);
                for (; !d.Eof() && d.FieldByName(field).AsString().rfind(key, 0) == 0; d.Next())
                    if (Trim(d.FieldByName(field).AsString()) == want) take();
                if (lead == 0 || d.Eof()) break;
                const std::string next = d.FieldByName(field).AsString();
                lead = std::min(lead - 1, std::min(next.find_first_not_of(' '), next.size()));
            }
        }
        out.Lines.push_back(kSep + "DATA");
        return;
    }
    if (compiled) {
        d.SetFilter(compiled);
        d.SetFiltered(true);
    }
    NtxSelectTag(d, tag);
    for (d.First(); !d.Eof(); d.Next()) out.Lines.push_back(RowLine(d, fields, recNo));
    out.Lines.push_back(kSep + "DATA");
}

// Holds a record's lock for one change: a change left half-made is cancelled and the lock
// released on every way out.
struct TRecordHold {
    TDbfTable& D;
    uint32_t Rec;
    bool Held;
    explicit TRecordHold(TDbfTable& d) : D(d), Rec(d.RecNo()), Held(d.RLock(Rec)) {}
    ~TRecordHold() {
        if (!Held) return;
        try {
            if (D.State() != TDataSetState::Browse) D.Cancel();
        } catch (...) {
        }
        D.RUnlock(Rec);
    }
};

bool TFsServer::AddLogged(TDbfTable& d, const char* column, Currency amount, const std::string& kind,
                          const std::string& id, const std::string& target, TFsReply& out) {
    TDbfField& f = d.FieldByName(column);
    TRecordHold hold(d);
    if (!hold.Held) {
        out.Fail(target + " is locked");
        return false;
    }
    d.Refresh();
    const Currency next = f.AsCurrency() + amount;
    if (!FitsNumericField(next, f.Size(), f.Decimals())) {
        out.Fail("The balance of " + target + " would not fit");
        return false;
    }
    LogApplied(kind, id, target, next.ToString(2));
    d.Edit();
    f.SetAsCurrency(next);
    d.Post();
    d.Flush();
    out.Changed = true;
    return true;
}

// DEBTORÂ¦DBALANCEÂ¦accountÂ¦amountÂ¦SELL|PAYÂ¦amountÂ¦date[Â¦id]: the amount joins the
// account's balance once per id; a repeated id is answered with the balance as it stands.
// Any other count of fields, or a tail of another shape, means a value held a separator:
// the request is refused whole, so no field is ever taken for an id it is not.
void TFsServer::DebtorBalance(const std::vector<std::string>& f, TFsReply& out) {
    if (f.size() != 7 && f.size() != 8)
        return out.Fail("A balance change has 7 or 8 fields, not " + std::to_string(f.size()));
    const std::string account = Field(f, 2);
    const std::string kind = Upper(Trim(f[4]));
    Currency amount, last;
    TDateTime day;
    std::string why;
    if (Trim(account).empty()) return out.Fail("No account");
    if (!ParseAmount(Field(f, 3), 2, amount, why)) return out.Fail(why);
    if ((kind != "SELL" && kind != "PAY") || !ParseAmount(f[5], 2, last, why) ||
        (!Trim(f[6]).empty() && !TryParseShortDate(Trim(f[6]), day)))
        return out.Fail("Bad movement " + f[4] + " " + f[5] + " " + f[6]);
    const std::string id = f.size() == 8 ? Trim(f[7]) : std::string();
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

// DEBTORÂ¦OPER_DETAIL with the invoice's DATA block and its lines' block: checked whole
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

// VOUCHERÂ¦ADDÂ¦voucherÂ¦amountÂ¦key: the amount joins the voucher's balance once per (voucher,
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
void TFsServer::VoucherUnused(TFsReply& out) { VoucherUnusedOf(Dbf("voucher"), out); }

void TFsServer::VoucherUnusedOf(TDbfTable& d, TFsReply& out) {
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

// STOCKÂ¦LOOKÂ¦code: the item's stock at every store: store id, name, quantity.
void TFsServer::StockLook(const std::vector<std::string>& f, TFsReply& out) { StockLookOf(Dbf("stock"), f, out); }

void TFsServer::StockLookOf(TDbfTable& d, const std::vector<std::string>& f, TFsReply& out) {
    const std::string code = Trim(Field(f, 2));
    out.Lines.push_back("DATA");
    for (d.First(); !d.Eof(); d.Next()) {
        if (Upper(Trim(d.FieldByName("STOKCODE").AsString())) != Upper(code)) continue;
        out.Lines.push_back(Trim(d.FieldByName("STORE_ID").AsString()) + kSep +
                            Trim(d.FieldByName("STORENAME").AsString()) + kSep +
                            Trim(d.FieldByName("QTY").AsString()));
    }
    out.Lines.push_back(kSep + "DATA");
}

// ---- frequent shoppers

bool TFsServer::SetMember(const std::string& id, const std::string& account, Currency dollars, Currency points,
                          int offers, const Currency* lastAmount, int docket, TFsReply& out, const std::string& historyId,
                          const std::vector<std::vector<std::string>>& rows) {
    TDbfTable& d = Dbf("tracker");
    TRecordHold hold(d);
    if (!hold.Held) {
        out.Fail("Member " + account + " is locked");
        return false;
    }
    TDbfTable& l = Dbf("tracklog");
    if (!rows.empty() && !l.FLockWithin(5000)) {
        out.Fail("The history is locked");
        return false;
    }
    struct THistoryHold {
        TDbfTable& L;
        bool Held;
        ~THistoryHold() {
            if (!Held) return;
            try {
                if (L.State() != TDataSetState::Browse) L.Cancel();
            } catch (...) {
            }
            L.Unlock();
        }
    } historyHold{l, !rows.empty()};
    {
        const std::string today = FormatDateTime("yyyymmdd", TClock::Now());
        const std::string bonus = id.empty() ? std::string() : FBonus[id];
        // The member's state and its history rows in one synced write of the log: a kill
        // anywhere after it leaves both to the next start, before it neither.
        std::vector<std::array<std::string, 4>> lines;
        if (!rows.empty())
            lines.push_back({"L", historyId, account,
                             rows[0][5] + ";" + std::to_string(l.RecordCount() + 1) + ";" + std::to_string(rows.size()) +
                                 ";" + EncodeRows(rows)});
        lines.push_back({"S", id, account,
                         dollars.ToString(4) + ";" + points.ToString(4) + ";" + std::to_string(offers) + ";" +
                             (lastAmount ? lastAmount->ToString(2) : std::string()) + ";" +
                             (lastAmount ? today : std::string()) + ";" + std::to_string(docket) + ";" + bonus});
        LogApplied(lines);
        d.Refresh();
        d.Edit();
        d.FieldByName("DOLLAVAIL").SetAsCurrency(dollars);
        d.FieldByName("TTL_PU_AMT").SetAsCurrency(points);
        d.FieldByName("OFFRITEM").SetAsCurrency(Currency(offers));
        d.FieldByName("LST_PU_NUM").SetAsCurrency(Currency(docket));
        if (lastAmount) {
            d.FieldByName("LST_PU_AMT").SetAsCurrency(*lastAmount);
            d.FieldByName("LST_PU_DTE").SetAsString(today);
        }
        // not synced: the applied log holds the whole state and a restart writes it again
        d.Post();
        if (!rows.empty()) WriteRows(l, account, rows);
    }
    out.Changed = true;
    return true;
}

// SHOPPER¦SEQ¦account: the member's next docket number.
void TFsServer::ShopperSeq(const std::vector<std::string>& f, TFsReply& out) {
    const std::string account = CardNow(Trim(Field(f, 2)));
    TTable& t = *Find("tracker");
    if (account.empty() || !Seek(t, "ACCOUNTNUM", account)) return out.Fail("Unknown member " + account);
    TDbfTable& d = *t.Dbf;
    d.Refresh();
    const int next = static_cast<int>(d.FieldByName("LST_PU_NUM").AsCurrency().Trunc()) + 1;
    if (!SetMember("", account, d.FieldByName("DOLLAVAIL").AsCurrency(), d.FieldByName("TTL_PU_AMT").AsCurrency(),
                   static_cast<int>(d.FieldByName("OFFRITEM").AsCurrency().Trunc()), nullptr, next, out))
        return;
    out.Value("SEQ", std::to_string(next));
}

// SHOPPER¦DOLLARS¦account¦amount¦dollars spent¦net sale¦key: the points rule on the
// member and its club, once per (account, key). A deposit is the same line with no
// amount and no sale: the member's dollars grow and a DEPOSIT row is written.
void TFsServer::ShopperDollars(const std::vector<std::string>& f, TFsReply& out) {
    const std::string account = CardNow(Trim(Field(f, 2)));
    const std::string key = Trim(Field(f, 6));
    // a sale's award taken back (a layby deleted): no purchase, rewards below 0 points undone
    const bool takeBack = Upper(Trim(Field(f, 7))) == "TAKEBACK";
    Currency amount, spent, net;
    std::string why;
    if (!ParseAmount(Field(f, 3), 2, amount, why) || !ParseAmount(Field(f, 4), 2, spent, why) ||
        !ParseAmount(Field(f, 5), 2, net, why))
        return out.Fail(why);
    TTable& t = *Find("tracker");
    if (account.empty() || !Seek(t, "ACCOUNTNUM", account)) return out.Fail("Unknown member " + account);
    TDbfTable& d = *t.Dbf;
    d.Refresh();
    const std::string id = key.empty() ? std::string() : "DOLLARS/" + account + "/" + key;
    auto answer = [&](const std::string& bonus) {
        out.Value("BONUS", !bonus.empty() && Currency::Parse(bonus) > Currency() ? "TRUE" : "FALSE");
        out.Value("BONUSAMT", bonus.empty() ? "0.00" : Currency::Parse(bonus).ToString(2));
        out.Value("DOLLAVAIL", d.FieldByName("DOLLAVAIL").AsCurrency().ToString(2));
    };
    if (!id.empty() && FApplied.count("S" + kSep + id)) return answer(FBonus[id]);
    const bool deposit = amount.IsZero() && net.IsZero() && spent < Currency();
    TShopperClubRule rule;
    const std::string club = Trim(d.FieldByName("CLUB").AsString());
    TTable& c = *Find("club");
    if (!club.empty() && Seek(c, "CLUB", club)) {
        rule.DollarsPerPoint = static_cast<int>(c.Dbf->FieldByName("CLUBPTS").AsCurrency().Trunc());
        rule.RewardPoints = static_cast<int>(c.Dbf->FieldByName("CLUBREWRD").AsCurrency().Trunc());
        rule.ClubDollars = c.Dbf->FieldByName("CLUBDOLL").AsCurrency();
    }
    if (!Seek(t, "ACCOUNTNUM", account)) return out.Fail("Unknown member " + account);
    d.Refresh();
    const TShopperAccrual a =
        AccrueShopperPoints(d.FieldByName("DOLLAVAIL").AsCurrency(), d.FieldByName("TTL_PU_AMT").AsCurrency(),
                            deposit ? TShopperClubRule{} : rule, amount, spent, takeBack);
    if (!FitsNumericField(a.DollarsAvailable, d.FieldByName("DOLLAVAIL").Size(), d.FieldByName("DOLLAVAIL").Decimals()))
        return out.Fail("The dollars of " + account + " would not fit");
    if (!id.empty()) FBonus[id] = a.Bonus.ToString(2);
    const std::string today = FormatDateTime("dd/mm/yyyy", TClock::Now());
    std::vector<std::vector<std::string>> rows;
    if (deposit)
        rows.push_back({"DEPOSIT", "99", "Recvd - Balance " + FormatMoney(a.DollarsAvailable, true), (-spent).ToString(2), "1",
                        key, today});
    else if (a.Rewards != 0)
        rows.push_back({"BONUS", "99", "Bonus - Balance " + FormatMoney(a.DollarsAvailable, true), a.Bonus.ToString(2), "1",
                        key, today});
    if (!SetMember(id, account, a.DollarsAvailable, a.Points,
                   static_cast<int>(d.FieldByName("OFFRITEM").AsCurrency().Trunc()), deposit || takeBack ? nullptr : &net,
                   static_cast<int>(d.FieldByName("LST_PU_NUM").AsCurrency().Trunc()), out,
                   (deposit ? "DEPOSIT/" : "BONUS/") + id, rows))
        return;
    answer(a.Bonus.ToString(2));
}

// SHOPPER¦OFFER¦SINGLE¦account¦change¦key: the used single-use offer items change by the
// count, once per (account, key).
void TFsServer::ShopperOffer(const std::vector<std::string>& f, TFsReply& out) {
    const std::string account = CardNow(Trim(Field(f, 3)));
    const std::string key = Trim(Field(f, 5));
    const std::string change = Trim(Field(f, 4));
    char* end = nullptr;
    const long n = std::strtol(change.c_str(), &end, 10);
    if (change.empty() || *end) return out.Fail("Bad count " + change);
    TTable& t = *Find("tracker");
    if (account.empty() || !Seek(t, "ACCOUNTNUM", account)) return out.Fail("Unknown member " + account);
    const std::string id = key.empty() ? std::string() : "OFFER/" + account + "/" + key;
    if (n == 0 || (!id.empty() && FApplied.count("S" + kSep + id))) return;   // nothing to change
    TDbfTable& d = *t.Dbf;
    d.Refresh();
    SetMember(id, account, d.FieldByName("DOLLAVAIL").AsCurrency(), d.FieldByName("TTL_PU_AMT").AsCurrency(),
              static_cast<int>(d.FieldByName("OFFRITEM").AsCurrency().Trunc() + n), nullptr,
              static_cast<int>(d.FieldByName("LST_PU_NUM").AsCurrency().Trunc()), out);
}

// SHOPPERÂ¦EDIT_NUMBERÂ¦oldÂ¦newÂ¦clerk: the card and its history rows take the new number.
// With both tables held, the move is logged ("N", old, new) before anything is written and
// its end after, so a move a kill cut short is finished at the next start.
void TFsServer::ShopperEditNumber(const std::vector<std::string>& f, TFsReply& out) {
    const std::string from = Trim(Field(f, 2)), to = Trim(Field(f, 3));
    TTable& t = *Find("tracker");
    if (from.empty() || to.empty()) return out.Fail("Both card numbers are needed");
    if (to.size() > static_cast<size_t>(t.Dbf->FieldByName("ACCOUNTNUM").Size())) return out.Fail("The new number is too long");
    if (Seek(t, "ACCOUNTNUM", to)) return out.Fail("Card " + to + " is already in use");
    if (!Seek(t, "ACCOUNTNUM", from)) return out.Fail("Unknown member " + from);
    if (!MoveCard(from, to, true)) return out.Fail("The members or their history are locked");
    out.Changed = true;
}

bool TFsServer::MoveCard(const std::string& from, const std::string& to, bool log) {
    TTable& t = *Find("tracker");
    TTable& history = *Find("tracklog");
    TDbfTable& d = *t.Dbf;
    TDbfTable& l = *history.Dbf;
    if (!d.FLockWithin(5000)) return false;
    if (!l.FLockWithin(5000)) {
        d.Unlock();
        return false;
    }
    try {
        if (log) LogApplied("N", "", from, to);
        // in file order: a record is moved by what it holds, whatever a cut index says
        std::vector<uint32_t> rows;
        for (l.First(); !l.Eof(); l.Next())
            if (Trim(l.FieldByName("ACCOUNTNUM").AsString()) == from) rows.push_back(l.RecNo());
        for (uint32_t r : rows) {
            l.GoTo(r);
            l.Edit();
            l.FieldByName("ACCOUNTNUM").SetAsString(to);
            l.Post();
        }
        l.Flush();
        if (!Seek(t, "ACCOUNTNUM", to) && Seek(t, "ACCOUNTNUM", from)) {
            d.Edit();
            d.FieldByName("ACCOUNTNUM").SetAsString(to);
            d.Post();
        }
        d.Flush();
    } catch (...) {
        if (l.State() != TDataSetState::Browse) l.Cancel();
        if (d.State() != TDataSetState::Browse) d.Cancel();
        l.Unlock();
        d.Unlock();
        throw;
    }
    l.Unlock();
    d.Unlock();
    if (log) LogApplied("N", "", from, "");
    FMovedTo[from] = to;
    // the changes already made to the card are known under its new number
    for (const std::string& e : std::vector<std::string>(FApplied.begin(), FApplied.end())) {
        const size_t sep = e.find(kSep);
        const std::string kind = e.substr(0, sep);
        const bool member = sep != std::string::npos && (kind == "S" || kind == "L");
        const std::string id = member ? e.substr(sep + kSep.size()) : std::string();
        const std::string moved = MovedId(id, from, to);
        if (moved.empty()) continue;
        FApplied.insert(e.substr(0, sep + kSep.size()) + moved);
        if (const auto b = FBonus.find(id); b != FBonus.end()) FBonus[moved] = b->second;
    }
    return true;
}

std::string TFsServer::CardNow(const std::string& account) {
    TTable& t = *Find("tracker");
    std::string now = account;
    // a chain of renumbers is followed to its end; a loop ends where it started
    for (size_t hops = 0; !now.empty() && hops <= FMovedTo.size() && !Seek(t, "ACCOUNTNUM", now); ++hops) {
        const auto m = FMovedTo.find(now);
        if (m == FMovedTo.end()) return account;
        now = m->second;
    }
    return !now.empty() && Seek(t, "ACCOUNTNUM", now) ? now : account;
}

std::vector<uint32_t> TFsServer::HistoryRecords(const std::string& account) {
    TDbfTable& d = Dbf("tracklog");
    std::vector<uint32_t> recs;
    NtxSelectTag(d, "TRACKLOG");
    if (NtxFindKey(d, account, false))
        for (; !d.Eof() && d.FieldByName("ACCOUNTNUM").AsString().rfind(account, 0) == 0; d.Next())
            if (Trim(d.FieldByName("ACCOUNTNUM").AsString()) == account) recs.push_back(d.RecNo());
    NtxSelectTag(d, "");
    return recs;
}

size_t TFsServer::HistoryRows(const std::string& account, const std::string& docket, bool erase) {
    TDbfTable& d = Dbf("tracklog");
    size_t n = 0;
    for (uint32_t r : HistoryRecords(account)) {
        d.GoTo(r);
        if (Trim(d.FieldByName("DOCKET").AsString()) != docket) continue;
        ++n;
        if (erase) d.Delete();
    }
    if (erase) d.Flush();
    return n;
}

// rows: code, group, description, amount, quantity, docket, date (dd/mm/yyyy); appended
// to the held history table, unsynced.
void TFsServer::WriteRows(TDbfTable& d, const std::string& account, const std::vector<std::vector<std::string>>& rows) {
    for (const auto& r : rows) {
        d.Append();
        d.FieldByName("ACCOUNTNUM").SetAsString(account);
        d.FieldByName("PRODCODE").SetAsString(r[0]);
        d.FieldByName("GROUP").SetAsString(r[1]);
        d.FieldByName("DESCRIPTIO").SetAsString(r[2]);
        d.FieldByName("AMOUNT").SetAsCurrency(Currency::Parse(r[3]));
        d.FieldByName("QTY").SetAsCurrency(Currency::Parse(r[4]));
        d.FieldByName("DOCKET").SetAsString(r[5]);
        d.FieldByName("SALEDATE").SetAsDateTime(ParseShortDate(r[6]));
        d.Post();
    }
}

void TFsServer::AppendHistory(const std::string& id, const std::string& account,
                              const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return;
    TDbfTable& d = Dbf("tracklog");
    if (!d.FLockWithin(5000)) throw EPosError("The history is locked");
    ChangeHeld(d, [&] {
        // One synced write: the log line holds the rows, so the table is not synced here;
        // a start after a kill or a power cut appends what it lacks.
        LogApplied("L", id, account,
                   rows[0][5] + ";" + std::to_string(d.RecordCount() + 1) + ";" + std::to_string(rows.size()) + ";" +
                       EncodeRows(rows));
        WriteRows(d, account, rows);
    });
}

// DBF¦APPEND¦TRACKLOG¦key with INDEX, DATA, the column line and the rows: appended whole,
// once per (account, key); every row must be of one account.
void TFsServer::AppendTrackLog(const std::vector<std::string>& lines, TFsReply& out) {
    const auto first = ZelProtocol::SplitFields(lines.front());
    const std::string key = Trim(Field(first, 3));
    size_t at = 1;
    if (at < lines.size() && Upper(lines[at]).rfind("INDEX=", 0) == 0) ++at;
    if (at >= lines.size() || Upper(lines[at]) != "DATA") return out.Fail("A DATA block is missing");
    const auto names = ++at < lines.size() ? ZelProtocol::SplitFields(lines[at]) : std::vector<std::string>{};
    static const std::vector<std::string> want = {"ACCOUNTNUM", "SALEDATE", "DOCKET", "PRODCODE", "GROUP",
                                                  "DESCRIPTIO", "AMOUNT",   "QTY"};
    if (names != want) return out.Fail("The columns of the history rows are wrong");
    std::vector<std::vector<std::string>> rows;
    std::string account;
    for (++at; at < lines.size() && lines[at].rfind(kSep + "DATA", 0) != 0; ++at) {
        const auto v = ZelProtocol::SplitFields(lines[at]);
        Currency a, q;
        TDateTime day;
        if (v.size() != want.size() || !Currency::TryParse(Trim(v[6]), a) || !Currency::TryParse(Trim(v[7]), q) ||
            !TryParseShortDate(Trim(v[1]), day))
            return out.Fail("Bad history row " + lines[at]);
        if (account.empty()) account = Trim(v[0]);
        if (Trim(v[0]) != account || account.empty()) return out.Fail("The history rows are of more than one member");
        rows.push_back({Trim(v[3]), Trim(v[4]), v[5], Trim(v[6]), Trim(v[7]), Trim(v[2]), Trim(v[1])});
    }
    if (at >= lines.size()) return out.Fail("The DATA block has no end");
    if (rows.empty()) return;
    account = CardNow(account);
    const std::string id = key.empty() ? std::string() : "ROWS/" + account + "/" + key;
    if (!id.empty() && FApplied.count("L" + kSep + id)) return;
    AppendHistory(id, account, rows);
    out.Changed = true;
}

// The member's balance columns as the applied log keeps them ("S"): a restart writes them
// again when the table lost them.
std::string TFsServer::MemberState(TDbfTable& d) {
    TDbfField& day = d.FieldByName("LST_PU_DTE");
    return d.FieldByName("DOLLAVAIL").AsCurrency().ToString(4) + ";" + d.FieldByName("TTL_PU_AMT").AsCurrency().ToString(4) +
           ";" + std::to_string(d.FieldByName("OFFRITEM").AsCurrency().Trunc()) + ";" +
           d.FieldByName("LST_PU_AMT").AsCurrency().ToString(2) + ";" +
           (day.IsNull() ? std::string() : FormatDateTime("yyyymmdd", day.AsDateTime())) + ";" +
           std::to_string(d.FieldByName("LST_PU_NUM").AsCurrency().Trunc()) + ";";
}

// SHOPPERÂ¦EDIT or SHOPPERÂ¦APPEND, then FIELD=value lines of the member row: the member named
// by ACCOUNTNUM is changed, or added ("AUTO" takes one more than the highest all-digit
// number). Every line is checked before anything is written; the balance columns are
// logged before the row, so a restart never puts older ones back over an edit.
void TFsServer::SaveMember(const std::vector<std::string>& lines, bool append, TFsReply& out) {
    TTable& t = *Find("tracker");
    TDbfTable& d = *t.Dbf;
    std::vector<std::pair<std::string, std::string>> values;
    std::string account, key;
    Currency addDollars, addPoints;
    bool adjust = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t eq = lines[i].find('=');
        const std::string name = Upper(Trim(lines[i].substr(0, eq)));
        const std::string value = eq == std::string::npos ? std::string() : lines[i].substr(eq + 1);
        // an edit may carry a change of the dollars or points, applied to what the server holds;
        // either may carry the key that makes it once
        if (eq != std::string::npos && name == "KEY") {
            key = Trim(value);
            continue;
        }
        if (!append && eq != std::string::npos && (name == "ADD_DOLLAR" || name == "ADD_POINT")) {
            Currency v;
            std::string why;
            if (!ParseAmount(value, d.FieldByName(name == "ADD_DOLLAR" ? "DOLLAVAIL" : "TTL_PU_AMT").Decimals(), v, why))
                return out.Fail(name + ": " + why);
            (name == "ADD_DOLLAR" ? addDollars : addPoints) = v;
            adjust = true;
            continue;
        }
        if (eq == std::string::npos || !d.FindField(name)) return out.Fail("Bad member line " + lines[i]);
        // a number the column cannot keep is refused, not rounded; a balance never set below 0
        TDbfField& field = d.FieldByName(name);
        if ((field.DataType() == 'N' || field.DataType() == 'F') && !Trim(value).empty()) {
            Currency v;
            std::string why;
            if (!ParseAmount(value, field.Decimals(), v, why)) return out.Fail(name + ": " + why);
            for (const char* balance : {"DOLLAVAIL", "TTL_PU_AMT", "OFFRITEM", "LST_PU_NUM"})
                if (name == balance && v < Currency()) return out.Fail(name + " may not be below 0 (" + Trim(value) + ")");
        }
        if (name == "ACCOUNTNUM") account = Trim(value);
        else values.emplace_back(name, value);
    }
    if (account.empty()) return out.Fail("The member's number is missing");
    if (adjust && key.empty()) return out.Fail("A change of the dollars or points needs its KEY");
    // a new member whose reply was lost, sent again: the one added then is the answer
    const std::string appendId = append && !key.empty() ? "APPEND/" + key : std::string();
    if (!appendId.empty() && FApplied.count("S" + kSep + appendId)) {
        out.Value("ACCOUNTNUM", FAppended[appendId]);
        return;
    }
    const size_t width = static_cast<size_t>(d.FieldByName("ACCOUNTNUM").Size());
    if (append && Upper(account) == "AUTO") {
        unsigned long long high = 0;
        for (d.First(); !d.Eof(); d.Next()) {
            const std::string n = Trim(d.FieldByName("ACCOUNTNUM").AsString());
            if (!n.empty() && n.size() < 20 && n.find_first_not_of("0123456789") == std::string::npos)
                high = std::max(high, std::stoull(n));
        }
        account = std::to_string(high + 1);
    }
    if (account.size() > width) return out.Fail("The member's number " + account + " is too long");
    const bool found = Seek(t, "ACCOUNTNUM", account);
    if (append && found) return out.Fail("Card " + account + " is already in use");
    if (!append && !found) return out.Fail("Unknown member " + account);
    const uint32_t member = found ? d.RecNo() : 0;
    // an adjustment the server would refuse refuses the whole edit, before anything is written
    if (adjust && !FApplied.count("S" + kSep + "ADJUST/" + account + "/" + key)) {
        d.Refresh();
        Currency held[2] = {d.FieldByName("DOLLAVAIL").AsCurrency(), d.FieldByName("TTL_PU_AMT").AsCurrency()};
        for (const auto& [name, value] : values)
            if (name == "DOLLAVAIL" || name == "TTL_PU_AMT") Currency::TryParse(Trim(value), held[name == "TTL_PU_AMT"]);
        if (!AdjustAllowed(d, account, held[0], held[1], addDollars, addPoints, out)) return;
    }
    // the values on a scratch record first: one that does not fit refuses the whole save
    d.Append();
    try {
        for (const auto& [name, value] : values) {
            TDbfField& f = d.FieldByName(name);
            if (f.DataType() == 'C' && value.size() > static_cast<size_t>(f.Size()))
                throw EPosError(name + " is longer than " + std::to_string(f.Size()) + " characters");
            f.SetAsString(value);
        }
    } catch (const std::exception& e) {
        d.Cancel();
        return out.Fail(std::string("The member was not saved: ") + e.what());
    }
    d.Cancel();
    auto fill = [&] {
        for (const auto& [name, value] : values) d.FieldByName(name).SetAsString(value);
    };
    if (append) {
        if (!d.FLockWithin(5000)) return out.Fail("The members are locked");
        ChangeHeld(d, [&] {
            d.Append();
            d.FieldByName("ACCOUNTNUM").SetAsString(account);
            for (const char* zero : {"DOLLAVAIL", "TTL_PU_AMT", "LST_PU_NUM", "LST_PU_AMT", "OFFRITEM"})
                d.FieldByName(zero).SetAsCurrency(Currency());
            d.FieldByName("SINCE").SetAsDateTime(TClock::Now());
            fill();
            LogApplied("S", appendId, account, MemberState(d));
            if (!appendId.empty()) FAppended[appendId] = account;
            d.Post();
            d.Flush();
        });
    } else if (!values.empty()) {
        d.GoTo(member);
        TRecordHold hold(d);
        if (!hold.Held) return out.Fail("Member " + account + " is locked");
        d.Refresh();
        d.Edit();
        fill();
        LogApplied("S", "", account, MemberState(d));
        d.Post();
        d.Flush();
    }
    if (adjust && !AdjustMember(account, key, addDollars, addPoints, out)) return;
    out.Changed = true;
    out.Value("ACCOUNTNUM", account);
}

// Dollars and points are taken off by hand only as far as the member has them, whoever
// adjusted last, and the sums must fit their columns; false (out says why) otherwise.
bool TFsServer::AdjustAllowed(TDbfTable& d, const std::string& account, Currency heldDollars, Currency heldPoints,
                              Currency dollars, Currency points, TFsReply& out) {
    if (dollars < Currency() && heldDollars + dollars < Currency()) {
        out.Fail("Member " + account + " has " + FormatMoney(heldDollars, true) + ": " + FormatMoney(-dollars, true) +
                 " cannot be taken off");
        return false;
    }
    if (points < Currency() && heldPoints + points < Currency()) {
        out.Fail("Member " + account + " has " + heldPoints.ToString(2) + " points: " + (-points).ToString(2) +
                 " cannot be taken off");
        return false;
    }
    for (const auto& [name, value] :
         {std::pair<const char*, Currency>{"DOLLAVAIL", heldDollars + dollars}, {"TTL_PU_AMT", heldPoints + points}})
        if (!FitsNumericField(value, d.FieldByName(name).Size(), d.FieldByName(name).Decimals())) {
            out.Fail(std::string("The ") + (name == std::string("DOLLAVAIL") ? "dollars" : "points") + " of " + account +
                     " would not fit");
            return false;
        }
    return true;
}

// "ADD_DOLLAR=" and "ADD_POINT=" of an edit: added to the member's dollars and points as the
// server holds them, with their history rows, once per (account, key), so that two
// terminals adjusting one member both count and a request sent again changes nothing.
bool TFsServer::AdjustMember(const std::string& account, const std::string& key, Currency dollars, Currency points,
                             TFsReply& out) {
    TTable& t = *Find("tracker");
    TDbfTable& d = *t.Dbf;
    const std::string id = "ADJUST/" + account + "/" + key;
    auto answer = [&] {
        out.Value("DOLLAVAIL", d.FieldByName("DOLLAVAIL").AsCurrency().ToString(2));
        out.Value("TTL_PU_AMT", d.FieldByName("TTL_PU_AMT").AsCurrency().ToString(4));
    };
    if (!Seek(t, "ACCOUNTNUM", account)) {
        out.Fail("Unknown member " + account);
        return false;
    }
    d.Refresh();
    if (FApplied.count("S" + kSep + id)) {
        answer();
        return true;
    }
    const Currency newDollars = d.FieldByName("DOLLAVAIL").AsCurrency() + dollars;
    const Currency newPoints = d.FieldByName("TTL_PU_AMT").AsCurrency() + points;
    if (!AdjustAllowed(d, account, d.FieldByName("DOLLAVAIL").AsCurrency(), d.FieldByName("TTL_PU_AMT").AsCurrency(),
                       dollars, points, out))
        return false;
    const std::string today = FormatDateTime("dd/mm/yyyy", TClock::Now());
    std::vector<std::vector<std::string>> rows;
    if (!dollars.IsZero())
        rows.push_back({"ADD_DOLLAR", "99", "Manual - Balance " + FormatMoney(newDollars, true), dollars.ToString(2), "1",
                        key, today});
    if (!points.IsZero())
        rows.push_back({"ADD_POINT", "99", "Manual - Points " + newPoints.ToString(2), points.ToString(2), "1", key, today});
    if (!SetMember(id, account, newDollars, newPoints, static_cast<int>(d.FieldByName("OFFRITEM").AsCurrency().Trunc()),
                   nullptr, static_cast<int>(d.FieldByName("LST_PU_NUM").AsCurrency().Trunc()), out, "HISTORY/" + id, rows))
        return false;
    d.Refresh();
    answer();
    return true;
}

// SHOPPERÂ¦HISTORYÂ¦accountÂ¦count: the rows of the member's last count dockets (0: all), in
// the order they were written, as a DATA block of the history table.
void TFsServer::ShopperHistory(const std::vector<std::string>& f, TFsReply& out) { ShopperHistoryOf(Dbf("tracklog"), f, out); }

void TFsServer::ShopperHistoryOf(TDbfTable& d, const std::vector<std::string>& f, TFsReply& out) {
    const std::string account = Trim(Field(f, 2));
    const std::string count = Trim(Field(f, 3));
    char* end = nullptr;
    const long wanted = std::strtol(count.c_str(), &end, 10);
    if (account.empty()) return out.Fail("The member's number is missing");
    if (count.empty() || *end || wanted < 0) return out.Fail("Bad count " + count);
    std::vector<uint32_t> recs;
    NtxSelectTag(d, "TRACKLOG");
    if (NtxFindKey(d, account, false))
        for (; !d.Eof() && d.FieldByName("ACCOUNTNUM").AsString().rfind(account, 0) == 0; d.Next())
            if (Trim(d.FieldByName("ACCOUNTNUM").AsString()) == account) recs.push_back(d.RecNo());
    NtxSelectTag(d, "");
    std::sort(recs.begin(), recs.end());
    // the dockets by their last row, newest first; the first `wanted` of them are sent
    std::set<std::string> dockets;
    for (auto r = recs.rbegin(); r != recs.rend() && (wanted == 0 || dockets.size() < static_cast<size_t>(wanted)); ++r) {
        d.GoTo(*r);
        dockets.insert(Trim(d.FieldByName("DOCKET").AsString()));
    }
    std::string descriptors, names;
    TDM::GetFieldLists(d, "", descriptors, names);
    const TAwkParser fields(kSep[0], names);
    out.Lines = {"DATA", descriptors};
    for (uint32_t r : recs) {
        d.GoTo(r);
        if (dockets.count(Trim(d.FieldByName("DOCKET").AsString()))) out.Lines.push_back(RowLine(d, fields, false));
    }
    out.Lines.push_back(kSep + "DATA");
}
