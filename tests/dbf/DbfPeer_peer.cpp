// Independent readers and writers: tables and memos the engine writes are read by
// python3-dbf, python3-dbfread and Perl's XBase; tables they write are read by the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "DbfTestUtil.h"
#include "dbf/DbfLocks.h"
#include "dbf/NtxDbfIndex.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kPython = "/usr/bin/python3";   // the Debian interpreter with the peer modules

// Both Python readers print one line per record: the reader's name, the delete flag and
// each value as hex of its text (strings as bytes, numbers as repr, dates YYYYMMDD, T/F),
// or "-" for a null.
const char* const kPyReaders = R"PY(
import sys, datetime
path = sys.argv[1]
def enc(v):
    if v is None: return '-'
    if isinstance(v, bool): return (b'T' if v else b'F').hex()
    if isinstance(v, str): return v.rstrip(' ').encode('cp1252', 'surrogateescape').hex()
    if isinstance(v, bytes): return v.hex()
    if hasattr(v, 'strftime'): return v.strftime('%Y%m%d').encode().hex() if v else '-'
    if isinstance(v, (int, float)): return repr(float(v)).encode().hex()
    if v in (True, False): return (b'T' if v else b'F').hex()
    return '-'
import dbfread
t = dbfread.DBF(path, encoding='cp1252', char_decode_errors='surrogateescape')
for deleted, recs in ((False, t.records), (True, t.deleted)):
    for r in recs:
        print('\t'.join(['dbfread', 'T' if deleted else 'F'] + [enc(v) for v in r.values()]))
import dbf
t = dbf.Table(path, codepage='cp1252')
t.open(dbf.READ_ONLY)
for r in t:
    print('\t'.join(['dbf', 'T' if dbf.is_deleted(r) else 'F'] + [enc(r[i]) for i in range(len(t.field_names))]))
t.close()
)PY";

const char* const kPerlReader = R"PL(
use XBase;
my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my @r = $t->get_record($i);
    my $del = shift @r;
    print join("\t", "perl", $del ? "T" : "F", map { defined $_ && $_ ne "" ? unpack("H*", $_) : "-" } @r), "\n";
}
)PL";

struct TRow {
    bool deleted;
    std::string name;
    std::optional<double> qty, cnt, rate;
    std::string day;   // YYYYMMDD or ""
    std::optional<bool> flag;
    std::string body;
};

std::vector<TRow> Rows() {
    return {
        {false, "Alpha", 12.5, 7, 1.25, "20240229", true, "Hello memo"},
        {false, "Caf\xE9 \x80\xA6", -0.5, -3, -0.125, "19991231", false, std::string(511, 'x')},
        {false, "blank", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, ""},
        {true, "gone", 1, 1, 1, "20000101", true, "memo of a deleted record"},
        {false, "big", 999999.99, 99999, 9999.999, "99991231", true, std::string("line 1\r\nline 2 \xE9\r\n") + std::string(1800, 'y')},
        {false, "last", 0, 0, 0, "19000101", false, std::string(512, 'z')},
    };
}

std::string Unhex(const std::string& h) {
    if (h == "-") return "-";
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// reader -> name -> (deleted, values as text, "-" for null)
using TPeerView = std::map<std::string, std::map<std::string, std::pair<bool, std::vector<std::string>>>>;

TPeerView Parse(const std::string& out) {
    TPeerView view;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) cols.push_back(line.substr(start, tab - start));
        cols.push_back(line.substr(start));
        if (cols.size() < 3) continue;
        std::vector<std::string> values;
        for (size_t i = 2; i < cols.size(); ++i) values.push_back(Unhex(cols[i]));
        view[cols[0]][values[0]] = {cols[1] == "T", values};
    }
    return view;
}

void ExpectNumber(const std::string& got, std::optional<double> want, bool nullAsZero = false) {
    if (!want) {
        EXPECT_TRUE(got == "-" || (nullAsZero && std::stod(got) == 0)) << got;
        return;
    }
    ASSERT_NE(got, "-");
    EXPECT_NEAR(std::stod(got), *want, 1e-9);
}

void WriteEngineTable(const std::string& path) {
    TDbfTable::CreateTable(path, {{"NAME", 'C', 12, 0}, {"QTY", 'N', 9, 2}, {"CNT", 'N', 5, 0}, {"RATE", 'F', 8, 3},
                                  {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}, {"BODY", 'M', 10, 0}});
    TDbfTable t;
    t.SetTableName(path);
    t.Open();
    for (const TRow& r : Rows()) {
        t.Append();
        t.FieldByName("NAME").SetAsString(r.name);
        if (r.qty) t.FieldByName("QTY").SetAsFloat(*r.qty);
        if (r.cnt) t.FieldByName("CNT").SetAsFloat(*r.cnt);
        if (r.rate) t.FieldByName("RATE").SetAsFloat(*r.rate);
        t.FieldByName("DAY").SetAsString(r.day);
        if (r.flag) t.FieldByName("FLAG").SetAsBoolean(*r.flag);
        t.FieldByName("BODY").SetAsString(r.body);
        t.Post();
        if (r.deleted) t.Delete();
    }
    // An edited memo goes to new blocks; the old ones are left behind.
    t.GoTo(1);
    t.Edit();
    t.FieldByName("BODY").SetAsString("Hello memo");
    t.Post();
    t.Close();
}

} // namespace

TEST(DbfPeers, ReadersReadTheEngineTable) {
    postest::TTempDir dir;
    const std::string path = dir.file("ENGINE.DBF");
    WriteEngineTable(path);
    auto py = postest::RunProgram({kPython, "-c", kPyReaders, path});
    ASSERT_EQ(py.exitCode, 0) << py.out;
    // Perl's reader wants a copy opened read-write.
    postest::CopyFile(path, dir.file("PERL.DBF"));
    postest::CopyFile(dir.file("ENGINE.DBT"), dir.file("PERL.DBT"));
    auto pl = postest::RunProgram({"/usr/bin/perl", "-e", kPerlReader, dir.file("PERL.DBF")});
    ASSERT_EQ(pl.exitCode, 0) << pl.out;
    TPeerView view = Parse(py.out + pl.out);
    for (const char* reader : {"dbfread", "dbf", "perl"}) {
        SCOPED_TRACE(reader);
        const bool perl = std::string(reader) == "perl";
        const auto& recs = view[reader];
        ASSERT_EQ(recs.size(), Rows().size());
        for (const TRow& r : Rows()) {
            SCOPED_TRACE(r.name);
            auto it = recs.find(r.name);
            ASSERT_NE(it, recs.end());
            const auto& [deleted, v] = it->second;
            ASSERT_EQ(v.size(), 7u);
            EXPECT_EQ(deleted, r.deleted);
            ExpectNumber(v[1], r.qty);
            ExpectNumber(v[2], r.cnt);
            ExpectNumber(v[3], r.rate);
            std::string day = v[4] == "-" ? "" : v[4];
            if (perl && !r.day.empty()) day = std::string(8 - day.size(), '0') + day;  // dates as numbers
            EXPECT_EQ(day, r.day);
            std::string flag = v[5];
            if (perl && flag != "-") flag = flag == "1" ? "T" : "F";  // Perl gives 1/0
            EXPECT_EQ(flag, r.flag ? (*r.flag ? "T" : "F") : "-");
            // dbfread and Perl read an empty memo as null; python3-dbf as "".
            std::string body = v[6] == "-" ? "" : v[6];
            // Perl looks for the 0x1A pair inside one block at a time, so a pair that spans
            // two blocks (a memo of 511 bytes modulo 512) is missed and it reads on into the
            // next memo, with any engine's layout. python3-dbf reads ours right.
            if (perl && r.body.size() % 512 == 511) continue;
            EXPECT_EQ(body, r.body);
        }
    }
}

TEST(DbfPeers, EngineReadsTablesThePeersWrite) {
    postest::TTempDir dir;
    const char* pyWriter = R"PY(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'NAME C(12); QTY N(9,2); CNT N(5,0); DAY D; FLAG L; BODY M', codepage='cp1252', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Caf\xe9 \u20ac', 12.5, -7, datetime.date(2024, 2, 29), True, 'memo one'))
t.append(('second', -0.25, 0, None, False, 'x' * 511))
t.append(('third', 99999.99, 99999, datetime.date(1900, 1, 1), None, 'after the 511'))
dbf.delete(t[1])
t.close()
)PY";
    const char* plWriter = R"PL(
use XBase;
my $t = XBase->create(name => $ARGV[0], field_names => ["NAME","QTY","CNT","DAY","FLAG","BODY"],
    field_types => ["C","N","N","D","L","M"], field_lengths => [12,9,5,8,1,10], field_decimals => [0,2,0,0,0,0]) or die XBase->errstr;
$t->set_record(0, "Caf\xe9 \x80", 12.5, -7, "20240229", 1, "memo one") or die $t->errstr;
$t->set_record(1, "second", -0.25, 0, "", 0, "x" x 511) or die $t->errstr;
$t->set_record(2, "third", 99999.99, 99999, "19000101", undef, "after the 511") or die $t->errstr;
$t->delete_record(1);
$t->close;
)PL";
    auto py = postest::RunProgram({kPython, "-c", pyWriter, dir.file("py.dbf")});
    ASSERT_EQ(py.exitCode, 0) << py.out;
    auto pl = postest::RunProgram({"/usr/bin/perl", "-e", plWriter, dir.file("pl.dbf")});
    ASSERT_EQ(pl.exitCode, 0) << pl.out;
    for (const char* name : {"py.dbf", "pl.dbf"}) {
        SCOPED_TRACE(name);
        TDbfTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName(name);
        t.SetShowDeleted(true);
        t.Open();
        ASSERT_EQ(t.RecordCount(), 3u);
        EXPECT_EQ(t.HeaderLength(), 32 + 6 * 32 + 1);   // one terminator byte, no 0x00
        t.GoTo(1);
        EXPECT_EQ(t.FieldByName("NAME").AsString(), "Caf\xE9 \x80");
        EXPECT_EQ(t.FieldByName("QTY").AsCurrency(), Currency::Parse("12.5"));
        EXPECT_EQ(t.FieldByName("CNT").AsInteger(), -7);
        EXPECT_EQ(t.FieldByName("DAY").AsDateTime(), EncodeDate(2024, 2, 29));
        EXPECT_TRUE(t.FieldByName("FLAG").AsBoolean());
        EXPECT_EQ(t.FieldByName("BODY").AsString(), "memo one");
        t.GoTo(2);
        EXPECT_TRUE(t.Deleted());
        EXPECT_EQ(t.FieldByName("QTY").AsCurrency(), Currency::Parse("-0.25"));
        EXPECT_TRUE(t.FieldByName("DAY").IsNull());
        EXPECT_FALSE(t.FieldByName("FLAG").AsBoolean());
        EXPECT_EQ(t.FieldByName("BODY").AsString(), std::string(511, 'x'));
        t.GoTo(3);
        EXPECT_EQ(t.FieldByName("QTY").AsCurrency(), Currency::Parse("99999.99"));
        EXPECT_EQ(t.FieldByName("DAY").AsString(), "01/01/1900");
        EXPECT_TRUE(t.FieldByName("FLAG").IsNull());
        EXPECT_EQ(t.FieldByName("BODY").AsString(), "after the 511");
        t.SetShowDeleted(false);
        EXPECT_EQ(t.ExactCount(), 2u);
        // The engine appends to a peer's table and the peer reads it back.
        t.Append();
        t.FieldByName("NAME").SetAsString("engine");
        t.FieldByName("BODY").SetAsString("from the engine");
        t.Post();
        t.Close();
        // Each writer reads it back (python3-dbf cannot read Perl's empty dates, "       0").
        const bool perl = std::string(name) == "pl.dbf";
        auto back = perl ? postest::RunProgram({"/usr/bin/perl", "-e", kPerlReader, dir.file(name)})
                         : postest::RunProgram({kPython, "-c", kPyReaders, dir.file(name)});
        ASSERT_EQ(back.exitCode, 0) << back.out;
        auto view = Parse(back.out);
        for (const char* reader : perl ? std::vector<const char*>{"perl"} : std::vector<const char*>{"dbfread", "dbf"}) {
            ASSERT_TRUE(view[reader].count("engine")) << reader;
            EXPECT_EQ(view[reader]["engine"].second[5], "from the engine") << reader;
        }
    }
}

namespace {

// The same run of appends, reads, an edit and a delete on an exclusive table with an index,
// its appends written one at a time or gathered in blocks.
void AppendRun(const std::string& path, bool blocks) {
    TDbfTable::CreateTable(path, {{"CODE", 'C', 16, 0}, {"NAME", 'C', 30, 0}, {"QTY", 'N', 10, 2}, {"DAY", 'D', 8, 0}});
    TDbfTable t;
    t.SetTableName(path);
    t.SetExclusive(true);
    t.Open();
    t.SetAppendInBlocks(blocks);
    TNtxOrderOptions order;
    order.KeyExpr = "CODE";
    NtxCreateTemporaryTag(t, "cOrder", order);
    auto code = [](int i) { return "C" + std::to_string(100000 + (i * 7919) % 2500); };
    for (int i = 1; i <= 2500; ++i) {
        t.Append();
        t.FieldByName("CODE").SetAsString(code(i));
        t.FieldByName("NAME").SetAsString("Item \xE9 " + std::to_string(i));
        t.FieldByName("QTY").SetAsString(std::to_string(i) + ".25");
        t.FieldByName("DAY").SetAsString("20261217");
        t.Post();
        if (i == 1200) {
            // a record still gathered, found by its key and changed
            ASSERT_TRUE(NtxFindKey(t, code(1100), true));
            EXPECT_EQ(t.RecNo(), 1100u);
            EXPECT_EQ(t.FieldByName("NAME").AsString(), "Item \xE9 1100");
            t.Edit();
            t.FieldByName("QTY").SetAsString("-7.50");
            t.Post();
        }
        if (i == 2000) {
            t.GoTo(1990);
            EXPECT_EQ(t.FieldByName("NAME").AsString(), "Item \xE9 1990");
            t.Delete();
        }
    }
    // a scan in file order reads what is still gathered
    t.SetActiveIndex(-1);
    int seen = 0;
    for (t.First(); !t.Eof(); t.Next()) ++seen;
    EXPECT_EQ(seen, 2499);
    EXPECT_EQ(t.RecordCount(), 2500u);
    t.Close();
}

} // namespace

TEST(DbfPeers, AppendsInBlocksWriteTheFileOfAppendsOneAtATime) {
    postest::TTempDir dir;
    const std::string single = dir.file("SINGLE.DBF"), gathered = dir.file("BLOCKS.DBF");
    AppendRun(single, false);
    AppendRun(gathered, true);
    ASSERT_EQ(postest::ReadFile(gathered).size(), 162u + 2500u * 65 + 1);   // header, every record, the end mark
    EXPECT_TRUE(postest::ReadFile(gathered) == postest::ReadFile(single));
    const char* read = R"PY(
import sys, dbfread, dbf
t = dbfread.DBF(sys.argv[1], encoding='cp1252')
rows = list(t.records)
print(len(rows), len(list(t.deleted)), ascii(rows[0]['NAME']), rows[1099]['QTY'], rows[-1]['CODE'], ascii(rows[-1]['NAME']))
d = dbf.Table(sys.argv[1], codepage='cp1252')
d.open(dbf.READ_ONLY)
print(len(d), ascii(d[2499].name.strip()), d[1099].qty)
d.close()
)PY";
    auto py = postest::RunProgram({kPython, "-c", read, gathered});
    ASSERT_EQ(py.exitCode, 0) << py.out;
    EXPECT_EQ(py.out, "2499 1 'Item \\xe9 1' -7.5 C100000 'Item \\xe9 2500'\n2500 'Item \\xe9 2500' -7.5\n");
}

// Another process shortens the table (as a pack or zap elsewhere would) after this handle
// read its last record: changing, deleting, recalling or re-reading that record is refused
// as gone, the record lock is let go and nothing is written, so the record neither comes
// back nor lands past the end; the independent reader sees the two records left.
TEST(DbfPeers, ARecordCutOffTheFileByAnotherProcessIsRefusedAndNothingIsWritten) {
    const char* cut = R"PY(
import sys, struct
with open(sys.argv[1], 'r+b') as f:
    h = f.read(32)
    header, length = struct.unpack('<HH', h[8:12])
    f.seek(4); f.write(struct.pack('<I', 2))
    f.truncate(header + 2 * length)
    f.seek(header + 2 * length); f.write(b'\x1a')
)PY";
    const char* read = R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1252')
print(len(list(t.deleted)), [(r['NAME'], r['N']) for r in t.records])
)PY";
    struct TCase {
        const char* what;
        std::function<void(TDbfTable&)> before, change;
        TDataSetState after;   // the state the refusal leaves
    };
    const TCase cases[] = {
        {"Edit", nullptr, [](TDbfTable& t) { t.Edit(); }, TDataSetState::Browse},
        {"Delete", nullptr, [](TDbfTable& t) { t.Delete(); }, TDataSetState::Browse},
        {"Recall", nullptr, [](TDbfTable& t) { t.Recall(); }, TDataSetState::Browse},
        {"Refresh", nullptr, [](TDbfTable& t) { t.Refresh(); }, TDataSetState::Browse},
        {"Post", [](TDbfTable& t) { t.Edit(); },
         [](TDbfTable& t) {
             t.FieldByName("NAME").SetAsString("back again");
             t.Post();
         },
         TDataSetState::Edit},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        postest::TTempDir dir;
        const std::string path = dir.file("CUT.DBF");
        TDbfTable::CreateTable(path, {{"NAME", 'C', 12, 0}, {"N", 'N', 4, 0}});
        TDbfTable t;
        t.SetTableName(path);
        t.Open();
        for (int i = 1; i <= 3; ++i) {
            t.Append();
            t.FieldByName("NAME").SetAsString("row " + std::to_string(i));
            t.FieldByName("N").SetAsInteger(i);
            t.Post();
        }
        t.GoTo(3);
        if (c.before) c.before(t);
        auto shortened = postest::RunProgram({kPython, "-c", cut, path});
        ASSERT_EQ(shortened.exitCode, 0) << shortened.out;
        const std::string left = postest::ReadFile(path);
        EXPECT_THROW(c.change(t), EDbfRecordGone);
        EXPECT_EQ(t.State(), c.after);
        if (t.State() == TDataSetState::Edit) t.Cancel();
        EXPECT_EQ(t.State(), TDataSetState::Browse);
        EXPECT_FALSE(t.IsRecordLocked(3));
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_TRUE(dbflock::Lock(fd, dbflock::kRecordBase + 3, 1)) << "the record lock was let go";
        ::close(fd);
        EXPECT_TRUE(postest::ReadFile(path) == left) << "nothing written";
        auto py = postest::RunProgram({kPython, "-c", read, path});
        ASSERT_EQ(py.exitCode, 0) << py.out;
        EXPECT_EQ(py.out, "0 [('row 1', 1), ('row 2', 2)]\n");
        // the records still there are changed as before
        t.GoTo(2);
        t.Edit();
        t.FieldByName("N").SetAsInteger(22);
        t.Post();
        t.Close();
        py = postest::RunProgram({kPython, "-c", read, path});
        EXPECT_EQ(py.out, "0 [('row 1', 1), ('row 2', 22)]\n");
    }
}
