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
#include <string>
#include <vector>

#include "StorePeer.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/shell/ZelProtocol.h"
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

// The server keeps dates as dates: a date sent as its serial day number comes back in the
// table's own form (yyyymmdd).
std::string DateBack(const std::string& v) {
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 7) return v;
    return DateToDbf(TDateTime(std::stod(v)));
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
        Save();
    };
    Register("TABLE\xA6*\xA6SUSPEND", [store](TStorePeer&, R r, O o) { store(r, o, 3, false); });
    Register("TABLE\xA6*\xA6" "BISTRO\xA6" "ADD", [store](TStorePeer&, R r, O o) { store(r, o, 4, true); });

    Register("TABLE\xA6*\xA6RESUME", [=, this](TStorePeer&, R r, O o) {
        const std::string st = r.Field(1), id = r.Field(3), terminal = r.Field(5);
        if (!SafeId(id)) return o.Fail("ERROR", "Bad table name");
        if (!FValues.count(tableKey(st, id))) return o.Fail("NOTFOUND", "Table " + id + " not found");
        const std::string holder = Get(lockKey(st, id));
        if (!holder.empty() && holder != terminal) return o.Fail("LOCKED", "Table " + id + " is open on terminal " + holder);
        FValues[lockKey(st, id)] = terminal;
        Save();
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
        o.Value("RESUME", id + kSep + Get(stampKey(st, id)));
        if (!dropped.empty()) o.Value("ERROR", "Lines with a wrong field count left out: " + dropped);
        o.Block = true;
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
