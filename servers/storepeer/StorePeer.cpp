#include "StorePeer.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "bpl/link/ZelProtocol.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"
#include "common/FileNames.h"

namespace {
constexpr char S = '\xA6';
const std::string kSep = "\xA6";

std::string Join(const std::vector<std::string>& fields, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < fields.size(); ++i) {
        if (i > from) out += S;
        out += fields[i];
    }
    return out;
}

} // namespace

TStorePeer::TStorePeer(std::string folder) : FFolder(std::move(folder)) {
    Load();
    using R = const TPeerRequest&;
    using O = TPeerReply&;
    Register("VERS", [](TStorePeer& p, R, O o) { o.Value("VERS", p.Version); });
    Register("NOW", [](TStorePeer& p, R, O o) { p.Now(o); });
    Register("GLOBAL\xA6TRANS", [](TStorePeer& p, R, O o) { o.Value("NUMBER", std::to_string(p.Next("GLOBAL\xA6TRANS"))); });
    Register("GLOBAL\xA6PIZZA", [](TStorePeer& p, R, O o) { o.Value("NUMBER", std::to_string(p.Next("GLOBAL\xA6PIZZA"))); });
    Register("TABLE\xA6*\xA6GET", [](TStorePeer& p, R r, O o) { p.TableGet(r, o); });
    Register("TABLE\xA6*\xA6SET", [](TStorePeer& p, R r, O o) { p.TableSet(r, o); });
    Register("TABLE\xA6*\xA6NEW", [](TStorePeer& p, R r, O o) { p.TableNew(r, o); });
    Register("TABLE\xA6*\xA6VALUE", [](TStorePeer& p, R r, O o) { p.TableValue(r, o); });
    Register("TABLE\xA6*\xA6" "COVERS\xA6SET", [](TStorePeer& p, R r, O o) { p.TableCovers(r, o); });
    Register("TABLE\xA6*\xA6" "CLEAR", [](TStorePeer& p, R r, O o) { p.TableClear(r, o, false); });
    Register("TABLE\xA6*\xA6" "DELETE", [](TStorePeer& p, R r, O o) { p.TableClear(r, o, true); });
    Register("TRSUM\xA6*\xA6" "CLERKS", [](TStorePeer& p, R r, O o) { p.Clerks(r, o); });
    Register("CLERK\xA6*\xA6" "ALL", [](TStorePeer& p, R r, O o) { p.ClerksOn(r, o); });
    Register("CLERK\xA6*\xA6ON", [](TStorePeer& p, R r, O o) { p.ClerkClock(r, o, true); });
    Register("CLERK\xA6*\xA6OFF", [](TStorePeer& p, R r, O o) { p.ClerkClock(r, o, false); });
    Register("STORE\xA6*\xA6HAPPYHOUR", [](TStorePeer& p, R r, O o) { p.HappyHour(r, o); });
    Register("STORE\xA6*\xA6" "COUNTDOWN\xA6REDUCEBY", [](TStorePeer& p, R r, O o) { p.CountDownReduce(r, o); });
    Register("STORE\xA6*\xA6" "COUNTDOWN\xA6SUMMARY", [](TStorePeer& p, R r, O o) { p.CountDownSummary(r, o); });
    Register("STORE\xA6*\xA6HELP", [](TStorePeer&, R, O) {});
    Register("STOCK\xA6*\xA6HELP", [](TStorePeer&, R, O) {});
    // REINDEX: counted in the state; PEER¦SET¦REINDEX¦FAIL¦=¦1 makes it fail. Like the
    // store server it reports each table it rebuilds as a progress line.
    Register("REINDEX", [](TStorePeer& p, R, O o) {
        if (p.Get("REINDEX" + kSep + "FAIL") == "1") return o.Fail("ERROR", "Reindex failed");
        for (const char* table : {"PLU__100.DBF", "POSHEAD.DBF", "POSLINE.DBF"})
            o.Lines.push_back("PROGRESS" + kSep + "Reindexing " + table);
        p.Next("REINDEX" + kSep + "COUNT");
    });
    Register("STORE\xA6*\xA6PLU\xA6ONE", [](TStorePeer&, R, O) {});
    Register("STORE\xA6*\xA6PLU\xA6MANY", [](TStorePeer& p, R r, O) { p.Push("STORE" + kSep + r.Field(1) + kSep + "PLU_MANY"); });
    Register("PRINT\xA6REQUEST", [](TStorePeer& p, R r, O o) { p.PrintRequest(r, o); });
    Register("PRINT\xA6PRINT", [](TStorePeer& p, R r, O o) { p.PrintPrint(r, o); });
    Register("PRINT\xA6" "DELETE", [](TStorePeer& p, R r, O o) { p.PrintDelete(r, o); });
    Register("PRINT\xA6STATUS", [](TStorePeer& p, R r, O o) { p.PrintStatus(r, o); });
    Register("PRINT\xA6NEXT", [](TStorePeer& p, R r, O o) { p.PrintNext(r, o); });
    Register("PRINT\xA6" "CONTENT", [](TStorePeer& p, R r, O o) { p.PrintContent(r, o); });
    Register("PRINT\xA6REDIRECT", [](TStorePeer&, R, O) {});
    Register("JOURNAL\xA6" "ADD", [](TStorePeer& p, R r, O o) { p.Journal(r, o); });
    Register("VOUCHER\xA6" "ADD", [](TStorePeer& p, R r, O o) { p.Voucher(r, o); });
    Register("SHOPPER\xA6SEQ", [](TStorePeer& p, R r, O o) { o.Value("SEQ", std::to_string(p.Next("SHOPSEQ" + kSep + r.Field(2)))); });
    Register("PEER", [](TStorePeer& p, R r, O o) { p.Control(r, o); });
    RegisterSuspendVerbs();
    RegisterMapVerbs();
}

bool TStorePeer::Seed(const std::string& file, std::string& Failure) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Failure = "cannot read " + file;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        TPeerRequest r;
        r.Lines.push_back(line);
        r.Fields = ZelProtocol::SplitFields(line);
        TPeerReply o = Answer(r);
        if (o.Status.rfind("OK", 0) != 0) {
            Failure = line + ": " + o.Status;
            return false;
        }
    }
    return true;
}

// Verbs are found by their first two fields ("GLOBAL¦TRANS"), or, for the verbs that
// carry the store number second, by the first and third fields ("TABLE¦*¦GET"), with
// the fourth when that names a sub-verb ("STORE¦*¦COUNTDOWN¦SUMMARY").
const TStorePeer::THandler* TStorePeer::Find(const TPeerRequest& r) const {
    const std::string f0 = r.Field(0);
    std::vector<std::string> keys;
    if (r.Fields.size() >= 4) keys.push_back(f0 + kSep + "*" + kSep + r.Field(2) + kSep + r.Field(3));
    if (r.Fields.size() >= 3) keys.push_back(f0 + kSep + "*" + kSep + r.Field(2));
    if (r.Fields.size() >= 2) keys.push_back(f0 + kSep + r.Field(1));
    keys.push_back(f0);
    for (const auto& k : keys) {
        auto it = FHandlers.find(k);
        if (it != FHandlers.end()) return &it->second;
    }
    return nullptr;
}

TPeerReply TStorePeer::Answer(const TPeerRequest& request) {
    TPeerReply out;
    std::lock_guard<std::mutex> l(FLock);
    const THandler* h = request.Fields.empty() ? nullptr : Find(request);
    if (!h) {
        out.Fail("ERROR", "Unknown request " + (request.Lines.empty() ? std::string() : request.Lines.front()));
        return out;
    }
    (*h)(*this, request, out);
    return out;
}

TPeerFaults TStorePeer::TakeFaults() {
    std::lock_guard<std::mutex> l(FLock);
    TPeerFaults now = FFaults;
    auto use = [](int& n) {
        if (n > 0) --n;
    };
    use(FFaults.Drop);
    use(FFaults.Refuse);
    use(FFaults.NoStat);
    use(FFaults.Cut);
    return now;
}

bool TStorePeer::TakeVerbFault(const std::string& FirstLine, bool Refuse) {
    std::lock_guard<std::mutex> l(FLock);
    for (auto& [prefix, n] : FVerbFaults[Refuse ? 1 : 0])
        if (n > 0 && FirstLine.compare(0, prefix.size(), prefix) == 0) {
            --n;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- state

void TStorePeer::Load() {
    std::ifstream in(JoinPath(FFolder, "storepeer.dat"), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        if (tab != std::string::npos) FValues[line.substr(0, tab)] = line.substr(tab + 1);
    }
}

void TStorePeer::Save() {
    const std::string path = JoinPath(FFolder, "storepeer.dat");
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const auto& [k, v] : FValues) out << k << '\t' << v << '\n';
    }
    std::rename(tmp.c_str(), path.c_str());
}

std::string TStorePeer::Get(const std::string& key, const std::string& def) const {
    auto it = FValues.find(key);
    return it == FValues.end() ? def : it->second;
}

void TStorePeer::Set(const std::string& key, const std::string& value) {
    FValues[key] = value;
    Save();
}

std::vector<std::pair<std::string, std::string>> TStorePeer::WithPrefix(const std::string& prefix) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto it = FValues.lower_bound(prefix); it != FValues.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        out.emplace_back(it->first.substr(prefix.size()), it->second);
    return out;
}

long long TStorePeer::Next(const std::string& key) {
    long long n = 0;
    try {
        n = std::stoll(Get(key, "0"));
    } catch (...) {
        n = 0;
    }
    Set(key, std::to_string(++n));
    return n;
}

void TStorePeer::Push(const std::string& line) {
    if (OnPush) OnPush(line);
}

// ---------------------------------------------------------------- verbs

void TStorePeer::Now(TPeerReply& out) {
    time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    char date[16], tod[16];
    strftime(date, sizeof date, "%d/%m/%Y", &local);
    strftime(tod, sizeof tod, "%H:%M:%S", &local);
    out.Value("DATE", date);
    out.Value("TIME", tod);
}

namespace {
std::string TableKey(const TPeerRequest& r) { return "TABLE" + kSep + r.Field(1) + kSep + r.Field(3); }
std::vector<std::string> Record(const std::string& stored) {
    auto f = ZelProtocol::SplitFields(stored);
    f.resize(TStorePeer::kTabFields);
    return f;
}
} // namespace

bool TStorePeer::SetTableField(const std::string& store, const std::string& id, TTabField field, const std::string& value) {
    auto it = FValues.find("TABLE" + kSep + store + kSep + id);
    if (it == FValues.end()) return false;
    auto f = Record(it->second);
    f[field] = value;
    it->second = Join(f, 0, f.size());
    return true;
}

std::string TStorePeer::TableField(const std::string& store, const std::string& id, TTabField field) const {
    auto it = FValues.find("TABLE" + kSep + store + kSep + id);
    return it == FValues.end() ? std::string() : Record(it->second)[field];
}

// The reply's first line is the table: TABLE, id, n, covers, stamp, status A, status B,
// reservation details, value, caption. The stamp is what a SET echoes back (compare-and-set).
void TStorePeer::TableGet(const TPeerRequest& r, TPeerReply& out) {
    auto it = FValues.find(TableKey(r));
    if (it == FValues.end()) return out.Fail("NOTFOUND", "Table " + r.Field(3) + " not found");
    auto f = Record(it->second);
    out.Lines.push_back("TABLE" + kSep + r.Field(3) + kSep + f[kTabN] + kSep + f[kTabCovers] + kSep + f[kTabStamp] + kSep +
                        f[kTabA] + kSep + f[kTabB] + kSep + f[kTabDetails] + kSep + f[kTabValue] + kSep + f[kTabText]);
}

// SET: positions after the table. 1 echoes the stamp of a GET (empty or "0" sets
// unconditionally), 2 and 3 the status characters, 4 the reservation details, 6 the
// caption, 7 to 10 the rectangle, 11 the shape. An empty position keeps its value; a table
// left available or to be cleaned loses its caption and details.
void TStorePeer::TableSet(const TPeerRequest& r, TPeerReply& out) {
    const std::string key = TableKey(r);
    const std::string echo = r.Field(4);
    auto it = FValues.find(key);
    std::vector<std::string> f = it == FValues.end() ? Record("0\xA6" "0\xA6" "0\xA6 \xA6 \xA6" "0\xA6") : Record(it->second);
    if (!echo.empty() && echo != "0" && (it == FValues.end() || echo != f[kTabStamp]))
        return out.Fail("CLASH", "Table " + r.Field(3) + " was changed by another terminal");
    long long stamp = 0;
    try {
        stamp = std::stoll(f[kTabStamp]);
    } catch (...) {
    }
    f[kTabStamp] = std::to_string(stamp + 1);
    const std::pair<size_t, TTabField> positions[] = {{5, kTabA},      {6, kTabB},       {7, kTabDetails},
                                                      {9, kTabText},   {10, kTabLeft},   {11, kTabTop},
                                                      {12, kTabWidth}, {13, kTabHeight}, {14, kTabShape}};
    for (const auto& [at, field] : positions)
        if (!r.Field(at).empty()) f[field] = r.Field(at);
    // A table state sent alone replaces a cleaning or reservation kept as the sale state
    // (the sales screen marks a paid table for cleaning there).
    if (r.Field(5).empty() && !r.Field(6).empty() && (f[kTabA] == "C" || f[kTabA] == "R")) f[kTabA] = " ";
    const std::string a = f[kTabA].find_first_not_of(' ') == std::string::npos ? f[kTabB] : f[kTabA];
    const char state = a.find_first_not_of(' ') == std::string::npos ? ' ' : a[a.find_first_not_of(' ')];
    const bool stateSent = !r.Field(5).empty() || !r.Field(6).empty();
    if (stateSent && (state == ' ' || state == 'C')) {
        f[kTabText].clear();
        f[kTabDetails].clear();
    }
    Set(key, Join(f, 0, f.size()));
}

void TStorePeer::TableNew(const TPeerRequest& r, TPeerReply& out) {
    const std::string key = TableKey(r);
    if (FValues.count(key)) return out.Fail("EXISTS", "Table " + r.Field(3) + " already exists");
    std::vector<std::string> f(kTabFields);
    f[kTabN] = r.Field(4);
    f[kTabCovers] = r.Field(8).empty() ? "0" : r.Field(8);
    f[kTabStamp] = "1";
    f[kTabA] = r.Field(5);
    f[kTabB] = r.Field(6);
    f[kTabValue] = "0";
    f[kTabLeft] = r.Field(10);
    f[kTabTop] = r.Field(11);
    f[kTabWidth] = r.Field(12);
    f[kTabHeight] = r.Field(13);
    f[kTabShape] = r.Field(14);
    Set(key, Join(f, 0, f.size()));
}

void TStorePeer::TableValue(const TPeerRequest& r, TPeerReply& out) {
    auto it = FValues.find(TableKey(r));
    if (it == FValues.end()) return out.Fail("NOTFOUND", "Table " + r.Field(3) + " not found");
    auto f = Record(it->second);
    out.Value("VALUE", f[kTabValue].empty() ? "0" : f[kTabValue]);
    out.Value("COVERS", f[kTabCovers].empty() ? "0" : f[kTabCovers]);
}

// TABLE¦store¦COVERS¦SET¦id¦covers
void TStorePeer::TableCovers(const TPeerRequest& r, TPeerReply& out) {
    const std::string key = "TABLE" + kSep + r.Field(1) + kSep + r.Field(4);
    auto it = FValues.find(key);
    if (it == FValues.end()) return out.Fail("NOTFOUND", "Table " + r.Field(4) + " not found");
    auto f = Record(it->second);
    f[kTabCovers] = r.Field(5);
    Set(key, Join(f, 0, f.size()));
}

void TStorePeer::TableClear(const TPeerRequest& r, TPeerReply&, bool remove) {
    const std::string key = TableKey(r);
    auto it = FValues.find(key);
    if (it == FValues.end()) return;
    if (remove) {
        FValues.erase(it);
        Save();
        return;
    }
    auto f = Record(it->second);
    f[kTabA] = " ";
    f[kTabB] = " ";
    f[kTabValue] = "0";
    f[kTabCovers] = "0";
    f[kTabText].clear();
    f[kTabDetails].clear();
    f[kTabTime].clear();
    Set(key, Join(f, 0, f.size()));
}

void TStorePeer::Clerks(const TPeerRequest& r, TPeerReply& out) {
    out.Lines.push_back("DATA");
    for (const auto& [num, name] : WithPrefix("CLERK" + kSep + r.Field(1) + kSep)) out.Lines.push_back(num + kSep + name);
    out.Lines.push_back(kSep + "DATA");
    out.Block = true;
}

// The clerks clocked on at a store: number¦name¦position, names from the clerk list.
void TStorePeer::ClerksOn(const TPeerRequest& r, TPeerReply& out) {
    out.Lines.push_back("DATA");
    for (const auto& [num, position] : WithPrefix("CLERKON" + kSep + r.Field(1) + kSep))
        out.Lines.push_back(num + kSep + Get("CLERK" + kSep + r.Field(1) + kSep + num) + kSep + position);
    out.Lines.push_back(kSep + "DATA");
    out.Block = true;
}

// ON¦clerk¦position starts the clerk's clock, OFF¦clerk ends it; PEER¦SET¦CLERKFAIL¦=¦text
// makes both fail with that text.
void TStorePeer::ClerkClock(const TPeerRequest& r, TPeerReply& out, bool On) {
    const std::string fail = Get("CLERKFAIL");
    if (!fail.empty()) return out.Fail("ERROR", fail);
    const std::string clerk = r.Field(3);
    if (clerk.empty()) return out.Fail("ERROR", "No clerk number");
    const std::string key = "CLERKON" + kSep + r.Field(1) + kSep + clerk;
    if (On) {
        Set(key, r.Field(4));
    } else if (FValues.erase(key)) {
        Save();
    }
    if (!DataFolder.empty()) LogClerkClock(r.Field(1), clerk, On, out);
}

// With --data the store's clerk log gets the shift as the store server keeps it: ON
// appends CLKID, ON_DATE, ON_TIME; OFF closes the clerk's last open row. The time is the
// peer's clock, or PEER¦SET¦CLOCKTIME¦=¦hhnn.
void TStorePeer::LogClerkClock(const std::string& Store, const std::string& Clerk, bool On, TPeerReply& out) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16], hhnn[8];
    strftime(day, sizeof day, "%Y%m%d", &local);
    strftime(hhnn, sizeof hhnn, "%H%M", &local);
    const std::string date = Today.empty() ? std::string(day) : Today;
    const std::string clock = Get("CLOCKTIME", hhnn);
    try {
        TDbfTable t;
        t.SetDatabaseName(DataFolder);
        t.SetTableName("CLERK" + Store + ".DBF");
        t.SetTranslateASCII(true);
        t.Open();
        std::string index;
        if (FindFileNoCase(DataFolder, "CLERK" + Store + ".NTX", index)) NtxOpenIndex(t, index.substr(index.find_last_of('/') + 1));
        if (On) {
            t.Append();
            t.FieldByName("CLKID").SetAsString(Clerk);
            t.FieldByName("ON_DATE").SetAsString(date);
            t.FieldByName("ON_TIME").SetAsString(clock);
            t.Post();
            return;
        }
        uint32_t open = 0;
        NtxSelectTag(t, "");
        for (t.First(); !t.Eof(); t.Next())
            if (dbfvalue::Trim(t.FieldByName("CLKID").AsString()) == Clerk && t.FieldByName("OFF_DATE").IsNull()) open = t.RecNo();
        if (open == 0) return;
        t.GoTo(open);
        t.Edit();
        t.FieldByName("OFF_DATE").SetAsString(date);
        t.FieldByName("OFF_TIME").SetAsString(clock);
        t.Post();
    } catch (const std::exception& e) {
        out.Fail("ERROR", e.what());
    }
}

namespace {
std::string Trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// 0 = Sunday .. 6 = Saturday of yyyymmdd, or of the clock's day when Day is empty.
int WeekDay(const std::string& Day) {
    if (Day.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_wday;
    }
    return DayOfWeek(EncodeDate(std::stoi(Day.substr(0, 4)), std::stoi(Day.substr(4, 2)), std::stoi(Day.substr(6, 2)))) -
           1;
}
} // namespace

// With --data the store's own rows answer: the first active row of the store whose day
// is on and START <= time < END. HAPPY = name¦level¦menu¦adjust¦key.
void TStorePeer::HappyHour(const TPeerRequest& r, TPeerReply& out) {
    if (DataFolder.empty()) {
        std::string v = Get("HAPPY" + kSep + r.Field(1) + kSep + r.Field(3));
        if (!v.empty()) out.Value("HAPPY", v);
        return;
    }
    const std::string store = r.Field(1), time = r.Field(3);
    if (time.size() != 4 || time.find_first_not_of("0123456789") != std::string::npos)
        return out.Fail("ERROR", "Bad time " + time);
    try {
        const int day = WeekDay(Today);
        TDbfTable t;
        t.SetDatabaseName(DataFolder);
        t.SetTableName("HAP_HOUR.DBF");
        t.SetReadOnly(true);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            std::string days = Trimmed(t.FieldByName("DAYS").AsString());
            days.resize(7, '1');   // a short value: the days after it are on
            if (Trimmed(t.FieldByName("STORENUM").AsString()) != store || !t.FieldByName("ACTIVE").AsBoolean() ||
                days[size_t(day)] != '1' || !(Trimmed(t.FieldByName("START").AsString()) <= time &&
                                              time < Trimmed(t.FieldByName("END").AsString())))
                continue;
            out.Value("HAPPY", Trimmed(t.FieldByName("CATEGORY").AsString()) + kSep +
                                   std::to_string(t.FieldByName("PRICE").AsInteger()) + kSep +
                                   Trimmed(t.FieldByName("MAINMENU").AsString()) + kSep +
                                   t.FieldByName("DISC_DOL").AsCurrency().ToString(2) + kSep +
                                   std::to_string(t.FieldByName("DISC_NO").AsInteger()));
            return;
        }
    } catch (const std::exception& e) {
        out.Fail("ERROR", e.what());
    }
}

namespace {
// Count-down record: quantity, caption, reorder level.
enum { kCdQty, kCdCaption, kCdReorder, kCdFields };
} // namespace

// REDUCEBY¦plu¦qty: takes qty off the item's count-down when that much is left (a
// negative qty gives stock back) and answers the quantity taken off as QTY: qty itself,
// or 0 when too little was left. With PEER¦SET¦COUNTDOWN¦GRANTS¦=¦PART it hands out
// what is left instead, as a server that sells its last units does.
void TStorePeer::CountDownReduce(const TPeerRequest& r, TPeerReply& out) {
    const std::string key = "COUNTDOWN" + kSep + r.Field(1) + kSep + r.Field(4);
    auto it = FValues.find(key);
    if (it == FValues.end()) return out.Fail("NOTFOUND", "No count-down for " + r.Field(4));
    Currency by, left;
    auto f = ZelProtocol::SplitFields(it->second);
    f.resize(kCdFields);
    if (!Currency::TryParse(r.Field(5), by) || !Currency::TryParse(f[kCdQty], left))
        return out.Fail("ERROR", "Bad quantity " + r.Field(5));
    if (by > left) {
        if (Get("COUNTDOWN" + kSep + "GRANTS") != "PART" || left <= Currency()) {
            out.Value("QTY", Currency().ToString(3));
            return;
        }
        by = left;
    }
    left = left - by;
    f[kCdQty] = left.ToString(3);
    Set(key, Join(f, 0, f.size()));
    out.Value("QTY", by.ToString(3));
}

void TStorePeer::CountDownSummary(const TPeerRequest& r, TPeerReply& out) {
    out.Lines.push_back("DATA");
    for (const auto& [plu, v] : WithPrefix("COUNTDOWN" + kSep + r.Field(1) + kSep)) {
        auto f = ZelProtocol::SplitFields(v);
        f.resize(kCdFields);
        out.Lines.push_back(plu + kSep + f[kCdCaption] + kSep + f[kCdQty] + kSep + f[kCdReorder]);
    }
    out.Lines.push_back(kSep + "DATA");
    out.Block = true;
}

namespace {
bool PlainPrinterName(const std::string& name) {
    return !name.empty() &&
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
}
std::string UpperName(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
} // namespace

// A new job file name, "<PRINTER>.<n>"; with a print folder the empty file is made
// there, as a store server does.
void TStorePeer::PrintRequest(const TPeerRequest& r, TPeerReply& out) {
    const std::string printer = UpperName(r.Field(2));
    if (!PlainPrinterName(printer)) return out.Fail("ERROR", "Bad printer name " + r.Field(2));
    const std::string name = printer + "." + std::to_string(Next("PRINTSEQ"));
    if (!PrintDir.empty()) {
        std::ofstream job(JoinPath(PrintDir, name), std::ios::binary | std::ios::trunc);
        if (!job) return out.Fail("ERROR", "Cannot make print job " + name);
    }
    Set("PRINTJOB" + kSep + name, printer);
    out.Value("PRINT", name);
}

// The fields of a seeded printer: description, location, redirect, status.
std::vector<std::string> TStorePeer::PrinterFields(const std::string& printer) const {
    auto f = ZelProtocol::SplitFields(Get("PRINTER" + kSep + printer));
    f.resize(4);
    return f;
}

// A complete job joins its printer's queue (or the queue of the printer it is redirected
// to); the terminal that owns the printer is told.
void TStorePeer::PrintPrint(const TPeerRequest& r, TPeerReply& out) {
    const std::string job = r.Field(2);
    std::string printer = Get("PRINTJOB" + kSep + job);
    if (printer.empty()) return out.Fail("NOTFOUND", "Unknown print job " + job);
    // A queue that takes no jobs (PEER¦SET¦PRINTREFUSED¦<printer>¦=¦<reason>).
    const std::string refused = Get("PRINTREFUSED" + kSep + printer);
    if (!refused.empty()) return out.Fail("REFUSED", refused);
    const std::string redirect = UpperName(PrinterFields(printer)[2]);
    if (!redirect.empty()) printer = redirect;
    std::string queue = Get("PRINTQ" + kSep + printer);
    Set("PRINTQ" + kSep + printer, queue.empty() ? job : queue + kSep + job);
    Push("PRINT" + kSep + printer);
}

void TStorePeer::Dequeue(const std::string& job) {
    for (const auto& [printer, queue] : WithPrefix("PRINTQ" + kSep)) {
        std::vector<std::string> jobs = ZelProtocol::SplitFields(queue), kept;
        for (const auto& j : jobs)
            if (j != job) kept.push_back(j);
        if (kept.size() == jobs.size()) continue;
        if (kept.empty()) FValues.erase("PRINTQ" + kSep + printer);
        else FValues["PRINTQ" + kSep + printer] = Join(kept, 0, kept.size());
    }
    Save();
}

void TStorePeer::PrintDelete(const TPeerRequest& r, TPeerReply&) {
    const std::string job = r.Field(2);
    FValues.erase("PRINTJOB" + kSep + job);
    Dequeue(job);
}

// NEXT¦<printer>: the head of its queue, which stays there until the job is reported
// COMPLETE or deleted.
void TStorePeer::PrintNext(const TPeerRequest& r, TPeerReply& out) {
    const auto jobs = ZelProtocol::SplitFields(Get("PRINTQ" + kSep + UpperName(r.Field(2))));
    out.Value("PRINT", jobs.empty() ? std::string() : jobs.front());
}

// CONTENT¦<job>: the job file's lines as one DATA block.
void TStorePeer::PrintContent(const TPeerRequest& r, TPeerReply& out) {
    const std::string job = r.Field(2);
    if (job.empty() || job.find_first_of("/\\") != std::string::npos || job.find("..") != std::string::npos)
        return out.Fail("ERROR", "Bad print job name " + job);
    std::ifstream in(JoinPath(PrintDir, job), std::ios::binary);
    if (PrintDir.empty() || !in) return out.Fail("NOTFOUND", "Unknown print job " + job);
    out.Lines.push_back("DATA");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.Lines.push_back(line);
    }
    out.Lines.push_back(kSep + "DATA");
    out.Block = true;
}

// STATUS¦GET: name¦description¦location¦redirect¦status¦job of each printer seeded with
// PEER¦SET¦PRINTER¦<name>¦=¦<description>¦<location>¦<redirect>¦<status>, and of each
// printer that had a job or reported (blank fields, status INIT). STATUS¦<word>¦<printer>
// [¦<job>] sets the status; COMPLETE takes the job off the queue.
void TStorePeer::PrintStatus(const TPeerRequest& r, TPeerReply& out) {
    if (r.Field(2) != "GET") {
        const std::string printer = UpperName(r.Field(3));
        if (!PlainPrinterName(printer)) return out.Fail("ERROR", "Bad printer name " + r.Field(3));
        Set("PRINTSTAT" + kSep + printer, r.Field(2) + kSep + r.Field(4));
        if (r.Field(2) == "COMPLETE" && !r.Field(4).empty()) Dequeue(r.Field(4));
        return;
    }
    std::map<std::string, std::string> printers;
    for (const auto& [name, fields] : WithPrefix("PRINTER" + kSep)) printers[name] = fields;
    for (const auto& [job, printer] : WithPrefix("PRINTJOB" + kSep)) printers.emplace(printer, kSep + kSep + kSep + "INIT");
    for (const auto& [printer, queue] : WithPrefix("PRINTQ" + kSep)) printers.emplace(printer, kSep + kSep + kSep + "INIT");
    for (const auto& [printer, status] : WithPrefix("PRINTSTAT" + kSep)) printers.emplace(printer, kSep + kSep + kSep + "INIT");
    out.Lines.push_back("DATA");
    for (const auto& [name, fields] : printers) {
        auto f = ZelProtocol::SplitFields(fields);
        f.resize(5);
        const std::string status = Get("PRINTSTAT" + kSep + name);
        if (!status.empty()) {
            const auto s = ZelProtocol::SplitFields(status);
            f[3] = s.empty() ? std::string() : s[0];
            f[4] = s.size() > 1 ? s[1] : std::string();
        }
        if (f[4].empty()) f.resize(4);   // the job only while there is one
        out.Lines.push_back(name + kSep + Join(f, 0, f.size()));
    }
    out.Lines.push_back(kSep + "DATA");
    out.Block = true;
}

void TStorePeer::Journal(const TPeerRequest& r, TPeerReply&) {
    std::ofstream j(JoinPath(FFolder, "journal.txt"), std::ios::binary | std::ios::app);
    j << Join(r.Fields, 2, r.Fields.size()) << "\r\n";
}

// VOUCHER¦ADD¦number¦amount¦trans¦id: adds the amount to the voucher's balance; without
// an amount it only asks. An id already applied is answered without adding again (a
// terminal resends when a reply was lost). BALANCE is answered for known vouchers only.
void TStorePeer::Voucher(const TPeerRequest& r, TPeerReply& out) {
    // A server that refuses voucher requests (PEER¦SET¦VOUCHERS¦REFUSED¦=¦<reason>).
    const std::string refused = Get("VOUCHERS" + kSep + "REFUSED");
    if (!refused.empty()) return out.Fail("REFUSED", refused);
    const std::string key = "VOUCHER" + kSep + r.Field(2);
    const std::string amount = r.Field(3);
    // A server that keeps no ids (PEER¦SET¦VOUCHERS¦NOIDS¦=¦1) applies every repeat.
    const std::string id = Get("VOUCHERS" + kSep + "NOIDS") == "1" ? std::string() : r.Field(5);
    const std::string done = "VOUCHERID" + kSep + id;
    auto it = FValues.find(key);
    if (!amount.empty() && !id.empty() && FValues.count(done)) {
        // applied before
    } else if (!amount.empty()) {
        Currency add, balance;
        if (!Currency::TryParse(amount, add)) return out.Fail("ERROR", "Bad amount " + amount);
        if (!id.empty()) Set(done, "1");
        if (it != FValues.end()) Currency::TryParse(it->second, balance);
        Set(key, (balance + add).ToString(2));
        it = FValues.find(key);
    }
    if (it != FValues.end()) out.Value("BALANCE", it->second);
}

// The peer's own verbs for tests:
//   PEER¦SET¦<key fields>¦=¦<value fields>   seed state (clerks, happy hours, count-downs, tables)
//   PEER¦DELAY¦ms  PEER¦DROP¦n  PEER¦REFUSE¦n  PEER¦NOSTAT¦n  PEER¦CUT¦n  PEER¦SPLIT¦bytes  PEER¦BLOCKS¦0|1
//   PEER¦DROP¦n¦<fields>    lose the replies of the next n requests that begin with these fields
//   PEER¦REFUSE¦n¦<fields>  close the next n such requests unread (not carried out)
//   PEER¦PUSH¦<line>        push a line to every terminal
//   PEER¦PROGRESS¦<text>    a reply with a progress line before its values
//   PEER¦ECHO¦...           LINES¦n and one LINE¦i¦text per request line
//   PEER¦DATA¦<name>        the lines of <name>.data in the peer's folder, as one block
void TStorePeer::Control(const TPeerRequest& r, TPeerReply& out) {
    const std::string what = r.Field(1);
    auto number = [&](int& target) {
        try {
            target = std::stoi(r.Field(2));
        } catch (...) {
            out.Fail("ERROR", "Bad number " + r.Field(2));
        }
    };
    if (what == "SET") {
        size_t eq = 2;
        while (eq < r.Fields.size() && r.Fields[eq] != "=") ++eq;
        if (eq >= r.Fields.size()) return out.Fail("ERROR", "PEER SET needs =");
        Set(Join(r.Fields, 2, eq), Join(r.Fields, eq + 1, r.Fields.size()));
    } else if (what == "DELAY") {
        number(FFaults.DelayMs);
    } else if ((what == "DROP" || what == "REFUSE") && r.Fields.size() > 3) {
        int n = 0;
        number(n);
        FVerbFaults[what == "REFUSE" ? 1 : 0][Join(r.Fields, 3, r.Fields.size())] += n;
    } else if (what == "DROP") {
        number(FFaults.Drop);
    } else if (what == "REFUSE") {
        number(FFaults.Refuse);
    } else if (what == "NOSTAT") {
        number(FFaults.NoStat);
    } else if (what == "CUT") {
        number(FFaults.Cut);
    } else if (what == "SPLIT") {
        number(FFaults.SplitBytes);
    } else if (what == "BLOCKS") {
        FFaults.AllBlocks = r.Field(2) == "1";
    } else if (what == "PUSH") {
        Push(Join(r.Fields, 2, r.Fields.size()));
    } else if (what == "PROGRESS") {
        out.Lines.push_back("PROGRESS" + kSep + Join(r.Fields, 2, r.Fields.size()));
        out.Value("DONE", "1");
    } else if (what == "DATA") {
        // the lines of <folder>/<name>.data as one DATA block, as the server sends a table
        const std::string name = r.Field(2);
        if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            return out.Fail("ERROR", "Bad data name " + name);
        std::ifstream in(JoinPath(FFolder, name + ".data"), std::ios::binary);
        if (!in) return out.Fail("NOTFOUND", "No data " + name);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.Lines.push_back(line);
        }
        out.Block = true;
    } else if (what == "ECHO") {
        out.Value("LINES", std::to_string(r.Lines.size()));
        for (size_t i = 0; i < r.Lines.size(); ++i) out.Value("LINE", std::to_string(i + 1) + kSep + r.Lines[i]);
    } else {
        out.Fail("ERROR", "Unknown peer verb " + what);
    }
}
