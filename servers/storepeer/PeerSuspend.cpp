// The peer's parked sales: a table's lines as the terminals suspend them, the lock that
// keeps a resumed table to one terminal, and the replies that rebuild a terminal's local
// suspend table.
//
//   TABLE¦store¦SUSPEND¦id¦lastchange¦n + record lines   replaces the lines, unlocks
//   TABLE¦store¦BISTRO¦ADD¦id¦lastchange¦n + lines       adds to a tab's lines, unlocks
//   TABLE¦store¦RESUME¦id¦n¦terminal                     DATA block, RESUME¦id¦lastchange
//                                                       (ERROR¦text for lines it dropped)
//   TABLE¦store¦CLEAR / DELETE                           also drop the lines and the lock
//
// A table must exist (NEW) before it is suspended or resumed. A table resumed by one
// terminal is refused to every other one until it is suspended or cleared; it is parked
// only while resumed (a repeat of the last park, same stamp, is answered as done). The record
// lines are kept as sent; the descriptor line of the DATA block is the suspended-sale
// table's structure ("SUSPFIELDS" in the state replaces it).
#include <cstdio>
#include <string>
#include <vector>

#include "StorePeer.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/link/ZelProtocol.h"
#include "common/Currency.h"
#include "common/DateTime.h"

namespace {

const std::string kSep = "\xA6";

std::string DefaultDescriptors() {
    std::string out;
    for (const TDbfFieldDef& f : SuspendTableFields()) {
        if (!out.empty()) out += kSep;
        out += f.Name + ";" + f.Type + ";" + std::to_string(f.Width) + ";" + std::to_string(f.Decimals);
    }
    return out;
}

// A table id stands in keys of the state file: no control bytes.
bool SafeId(const std::string& id) {
    if (id.empty()) return false;
    for (unsigned char c : id)
        if (c < ' ') return false;
    return true;
}

// The server keeps dates as dates: a date sent as its serial day number (or as yyyymmdd)
// comes back in the record-line form, dd/mm/yyyy.
std::string DateBack(const std::string& v) {
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 8) return v;
    TDateTime d;
    if (v.size() == 8) return TryDbfToDate(v, d) ? FormatShortDate(d) : v;
    return FormatShortDate(TDateTime(std::stod(v)));
}

// "yyyy-mm-dd hh:nn:ss" of a park as the terminals' date and time text.
std::string StampText(const std::string& v) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (std::sscanf(v.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) < 5) return std::string();
    char out[32];
    std::snprintf(out, sizeof out, "%02d/%02d/%04d %02d:%02d:%02d", d, mo, y, h, mi, sec);
    return out;
}

std::string LineNo(size_t n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 6 ? 6 - s.size() : 0, '0') + s;
}

} // namespace

void TStorePeer::RegisterSuspendVerbs() {
    using R = const TPeerRequest&;
    using O = TPeerReply&;
    auto linesKey = [](const std::string& store, const std::string& id) { return "SUSP" + kSep + store + kSep + id + kSep; };
    auto lockKey = [](const std::string& store, const std::string& id) { return "SUSPLOCK" + kSep + store + kSep + id; };
    auto stampKey = [](const std::string& store, const std::string& id) { return "SUSPSTAMP" + kSep + store + kSep + id; };
    auto tableKey = [](const std::string& store, const std::string& id) { return "TABLE" + kSep + store + kSep + id; };

    auto dropLines = [this, linesKey](const std::string& store, const std::string& id) {
        const std::string prefix = linesKey(store, id);
        for (auto it = FValues.lower_bound(prefix); it != FValues.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
            it = FValues.erase(it);
    };

    // The table's value becomes the sum of LINETOT of its sale lines (part payments left out).
    auto updateValue = [this, linesKey, tableKey](const std::string& store, const std::string& id) {
        auto desc = ZelProtocol::SplitFields(Get("SUSPFIELDS", DefaultDescriptors()));
        int total = -1, status = -1;
        for (size_t i = 0; i < desc.size(); ++i) {
            std::string name = desc[i].substr(0, desc[i].find(';'));
            if (name == "LINETOT") total = static_cast<int>(i);
            if (name == "PSTATUS") status = static_cast<int>(i);
        }
        Currency sum;
        for (const auto& [k, line] : WithPrefix(linesKey(store, id))) {
            auto f = ZelProtocol::SplitFields(line);
            if (total < 0 || static_cast<size_t>(total) >= f.size()) continue;
            if (status >= 0 && static_cast<size_t>(status) < f.size() && f[static_cast<size_t>(status)].rfind("PP", 0) == 0) continue;
            Currency v;
            if (Currency::TryParse(f[static_cast<size_t>(total)], v)) sum += v;
        }
        auto it = FValues.find(tableKey(store, id));
        if (it == FValues.end()) return;
        auto rec = ZelProtocol::SplitFields(it->second);
        if (rec.size() < 6) rec.resize(6);
        rec[5] = sum.ToString(2);
        std::string joined;
        for (size_t i = 0; i < rec.size(); ++i) joined += (i ? kSep : std::string()) + rec[i];
        it->second = joined;
    };

    // SUSPEND (replace) and BISTRO ADD (append): fields from `at` are id, last change, n.
    auto store = [=, this](R r, O o, size_t at, bool append) {
        const std::string st = r.Field(1), id = r.Field(at);
        if (!SafeId(id)) return o.Fail("ERROR", "Bad table name");
        if (!FValues.count(tableKey(st, id))) return o.Fail("NOTFOUND", "Table " + id + " not found");
        // Only a terminal that resumed the table parks it. A park resent after its reply was
        // lost finds the lock gone: with the stamp it set it was applied already and is
        // answered as done; any other is refused (another terminal changed the table since).
        if (!FValues.count(lockKey(st, id))) {
            if (FValues.count(stampKey(st, id)) && Get(stampKey(st, id)) == r.Field(at + 1)) return;
            return o.Fail("LOCKED", "Table " + id + " is not open on this terminal");
        }
        size_t next = 1;
        if (append)
            next += WithPrefix(linesKey(st, id)).size();
        else
            dropLines(st, id);
        for (size_t i = 1; i < r.Lines.size(); ++i) {
            if (r.Lines[i].empty()) continue;
            FValues[linesKey(st, id) + LineNo(next++)] = r.Lines[i];
        }
        FValues[stampKey(st, id)] = r.Field(at + 1);
        FValues.erase(lockKey(st, id));
        updateValue(st, id);
        SetTableField(st, id, kTabA, append ? "K" : "U");
        SetTableField(st, id, kTabTime, StampText(r.Field(at + 1)));
        Save();
    };
    Register("TABLE\xA6*\xA6SUSPEND", [store](TStorePeer&, R r, O o) { store(r, o, 3, false); });
    Register("TABLE\xA6*\xA6" "BISTRO\xA6" "ADD", [store](TStorePeer&, R r, O o) { store(r, o, 4, true); });

    // The DATA block of a table's parked sale (RESUME, PREVIEW); lines of the wrong field
    // count are left out and named in an ERROR value.
    auto saleBlock = [=, this](const std::string& st, const std::string& id, O o) {
        const std::string descriptors = Get("SUSPFIELDS", DefaultDescriptors());
        const auto descs = ZelProtocol::SplitFields(descriptors);
        const size_t fields = descs.size();
        o.Lines.push_back("DATA");
        o.Lines.push_back(descriptors);
        std::string dropped;
        for (const auto& [k, line] : WithPrefix(linesKey(st, id))) {
            auto values = ZelProtocol::SplitFields(line);
            if (values.size() != fields) {
                dropped += (dropped.empty() ? "" : ", ") + k;
                continue;
            }
            std::string out;
            for (size_t i = 0; i < fields; ++i) {
                const bool date = descs[i].find(";D;") != std::string::npos;
                out += (i ? kSep : std::string()) + (date ? DateBack(values[i]) : values[i]);
            }
            o.Lines.push_back(out);
        }
        o.Lines.push_back(kSep + "DATA");
        if (!dropped.empty()) o.Value("ERROR", "Lines with a wrong field count left out: " + dropped);
        o.Block = true;
    };

    Register("TABLE\xA6*\xA6RESUME", [=, this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1), id = r.Field(3), terminal = r.Field(5);
        if (!SafeId(id)) return o.Fail("ERROR", "Bad table name");
        if (!FValues.count(tableKey(st, id))) return o.Fail("NOTFOUND", "Table " + id + " not found");
        const std::string holder = Get(lockKey(st, id));
        if (!holder.empty() && holder != terminal) return o.Fail("LOCKED", "Table " + id + " is open on terminal " + holder);
        FValues[lockKey(st, id)] = terminal;
        SetTableField(st, id, kTabA, "B");
        Save();
        saleBlock(st, id, o);
        o.Value("RESUME", id + kSep + Get(stampKey(st, id)));
    });

    Register("TABLE\xA6*\xA6PREVIEW", [=, this](TStorePeer&, R r, O o) {
        if (!FValues.count(tableKey(r.Field(1), r.Field(3)))) return o.Fail("NOTFOUND", "Table " + r.Field(3) + " not found");
        saleBlock(r.Field(1), r.Field(3), o);
    });

    // The names of the tables parked in mode n: general retail and clerk sales by their
    // mode number, the tables of the table-service stores (n 0) by a sale on them.
    Register("TABLE\xA6*\xA6NAMES", [=, this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1), n = r.Field(3);
        o.Lines.push_back("DATA");
        for (const auto& [id, rec] : WithPrefix("TABLE" + kSep + st + kSep)) {
            const auto f = ZelProtocol::SplitFields(rec);
            const std::string tn = f.empty() ? std::string() : f[0];
            const bool parked = !WithPrefix(linesKey(st, id)).empty() || FValues.count(lockKey(st, id));
            if (n == "0" ? (tn != "9998" && tn != "9999" && parked) : tn == n) o.Lines.push_back(id);
        }
        o.Lines.push_back(kSep + "DATA");
        o.Block = true;
    });

    // The parked sale, its value, covers and stamp move to the destination; the source is
    // left available.
    Register("TABLE\xA6*\xA6TRANSFER", [=, this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1), from = r.Field(3), to = r.Field(4);
        if (!FValues.count(tableKey(st, from)) || !FValues.count(tableKey(st, to)))
            return o.Fail("NOTFOUND", "Table " + from + " or " + to + " not found");
        if (from == to) return o.Fail("ERROR", "A table cannot be moved onto itself");
        dropLines(st, to);
        for (const auto& [n, line] : WithPrefix(linesKey(st, from))) FValues[linesKey(st, to) + n] = line;
        dropLines(st, from);
        for (TTabField f : {kTabValue, kTabCovers, kTabA, kTabTime}) SetTableField(st, to, f, TableField(st, from, f));
        if (FValues.count(stampKey(st, from))) FValues[stampKey(st, to)] = Get(stampKey(st, from));
        for (TTabField f : {kTabA, kTabB}) SetTableField(st, from, f, " ");
        for (TTabField f : {kTabText, kTabDetails, kTabTime}) SetTableField(st, from, f, "");
        SetTableField(st, from, kTabValue, "0");
        SetTableField(st, from, kTabCovers, "0");
        FValues.erase(stampKey(st, from));
        Save();
    });

    // Every table with the terminal holding it: ¦name¦state¦¦¦¦terminal.
    Register("TABLE\xA6*\xA6" "ALL", [=, this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1);
        o.Lines.push_back("DATA");
        for (const auto& [id, rec] : WithPrefix(tableKey(st, ""))) {
            const std::string a = TableField(st, id, kTabA);
            o.Lines.push_back(kSep + id + kSep + (a.empty() ? " " : a) + kSep + kSep + kSep + kSep + Get(lockKey(st, id)));
        }
        o.Lines.push_back(kSep + "DATA");
        o.Block = true;
    });
    // Releases a table left open: it reads used again when it has a parked sale.
    Register("TABLE\xA6*\xA6UNLOCK", [=, this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1), id = r.Field(3);
        if (!FValues.count(tableKey(st, id))) return o.Fail("NOTFOUND", "Table " + id + " not found");
        FValues.erase(lockKey(st, id));
        FValues.erase("HOLD" + kSep + st + kSep + id);
        if (TableField(st, id, kTabA) == "B") SetTableField(st, id, kTabA, WithPrefix(linesKey(st, id)).empty() ? " " : "U");
        Save();
    });
    // CLEAR and DELETE also end the table's parked sale.
    auto clear = [=, this](R r, O o, bool remove) {
        TableClear(r, o, remove);
        dropLines(r.Field(1), r.Field(3));
        FValues.erase(lockKey(r.Field(1), r.Field(3)));
        FValues.erase(stampKey(r.Field(1), r.Field(3)));
        Save();
    };
    Register("TABLE\xA6*\xA6" "CLEAR", [clear](TStorePeer&, R r, O o) { clear(r, o, false); });
    Register("TABLE\xA6*\xA6" "DELETE", [clear](TStorePeer&, R r, O o) { clear(r, o, true); });
}

void TStorePeer::RegisterMapVerbs() {
    using R = const TPeerRequest&;
    using O = TPeerReply&;
    // The tables of one area (numbers tab x 100 to tab x 100 + 99), one line each:
    // number¦name¦state¦second state¦¦caption¦left¦top¦width¦height¦shape¦time¦drag¦note¦covers
    Register("TABLE\xA6*\xA6GROUP", [this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1);
        long tab = -1;
        try {
            tab = std::stol(r.Field(3));
        } catch (...) {
            return o.Fail("ERROR", "Bad area " + r.Field(3));
        }
        o.Lines.push_back("DATA");
        for (const auto& [id, rec] : WithPrefix("TABLE" + kSep + st + kSep)) {
            auto f = ZelProtocol::SplitFields(rec);
            f.resize(kTabFields);
            long n = -1;
            try {
                n = std::stol(f[kTabN]);
            } catch (...) {
                continue;
            }
            if (n < 0 || n >= 9998 || n / 100 != tab) continue;
            std::string line = f[kTabN] + kSep + id + kSep + f[kTabA] + kSep + f[kTabB] + kSep + kSep + f[kTabText];
            for (TTabField x : {kTabLeft, kTabTop, kTabWidth, kTabHeight, kTabShape, kTabTime, kTabDrag, kTabNote, kTabCovers})
                line += kSep + f[x];
            o.Lines.push_back(line);
        }
        o.Lines.push_back(kSep + "DATA");
        o.Block = true;
    });
    // DRAG¦table¦destination joins a table onto another; onto itself it ends the join.
    Register("TABLE\xA6*\xA6" "DRAG", [this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1), id = r.Field(3), to = r.Field(4);
        if (!SetTableField(st, id, kTabDrag, to == id ? std::string() : to)) return o.Fail("NOTFOUND", "Table " + id + " not found");
        Save();
    });
    Register("TABLE\xA6*\xA6" "COVERS\xA6GET", [this](TStorePeer&, R r, O o) {
        const std::string covers = TableField(r.Field(1), r.Field(4), kTabCovers);
        o.Value("COVERS", covers.empty() ? "0" : covers);
    });
    // HOLD¦source¦destination keeps both to one transfer: a second HOLD on either is a
    // clash. The held destination reads busy until the transfer sets it back.
    auto holdKey = [](const std::string& st, const std::string& id) { return "HOLD" + kSep + st + kSep + id; };
    Register("TABLE\xA6*\xA6HOLD", [=, this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1), from = r.Field(3), to = r.Field(4);
        for (const std::string& id : {from, to})
            if (!FValues.count("TABLE" + kSep + st + kSep + id)) return o.Fail("NOTFOUND", "Table " + id + " not found");
        if (FValues.count(holdKey(st, from)) || FValues.count(holdKey(st, to)))
            return o.Fail("CLASH", "Table " + from + " or " + to + " is held by another transfer");
        FValues[holdKey(st, from)] = to;
        FValues[holdKey(st, to)] = from;
        SetTableField(st, to, kTabA, "B");
        Save();
    });
    Register("TABLE\xA6*\xA6UNHOLD", [=, this](TStorePeer&, R r, O) {
        FValues.erase(holdKey(r.Field(1), r.Field(3)));
        FValues.erase(holdKey(r.Field(1), r.Field(4)));
        Save();
    });
}
