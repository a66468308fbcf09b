// Writing, navigating and changing tables: values formatted as the other engines store
// them, the dataset states and events, memos, translation, aliases, pack and zap.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "DbfTestUtil.h"
#include "common/FileNames.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfValue.h"

using nlohmann::json;

namespace {

// The types fixture's layout. With the delete flag at byte 0 the fields start at bytes 1, 13, 22,
// 27, 35 and 43. Order and widths must stay as they are, since whole records are compared with the
// fixture byte for byte.
std::vector<TDbfFieldDef> TypesFields() {
    return {{"NAME", 'C', 12, 0}, {"QTY", 'N', 9, 2}, {"CNT", 'N', 5, 0}, {"RATE", 'F', 8, 3}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}};
}

// Creates a table in a temporary directory and opens it. dir is declared before t, so t is
// destroyed first, while dir still exists. Exclusive use is not asked for, so a test that packs
// has to close and reopen the table.
struct TTable {
    postest::TTempDir dir;
    TDbfTable t;
    explicit TTable(const std::vector<TDbfFieldDef>& fields, const std::string& name = "test.dbf") {
        TDbfTable::CreateTable(dir.file(name), fields);
        t.SetDatabaseName(dir.path());
        t.SetTableName(name);
        t.Open();
    }
    void Add(std::initializer_list<std::pair<const char*, const char*>> values) {
        t.Append();
        for (auto& [f, v] : values) t.FieldByName(f).SetAsString(v);
        t.Post();
    }
};

} // namespace

// The types fixture's records, assigned as its maker assigned them, give the same bytes.
TEST(DbfWrite, ValuesAreStoredAsTheOtherEngineStoresThem) {
    TTable tt(TypesFields());
    TDbfTable& t = tt.t;
    struct TRow { const char* name; double qty, cnt, rate; const char* day; bool flag; };
    // Rows 4 and 5 fill the number fields to the last place: 999999.99 and -99999.99 each take all
    // 9 characters of QTY, the sign counting as one. Row 6 holds decimal ties that a double cannot
    // represent exactly; 2.0005 must still be stored in RATE as 2.001.
    const TRow rows[] = {
        {"Alpha", 12.5, 7, 1.25, "20240229", true},           {"beta", -12.5, -7, -0.125, "19991231", false},
        {"", 0, 0, 0, "", false},                              {"  lead sp", 999999.99, 99999, 9999.999, "20000101", true},
        {"FULLWIDTH123", -99999.99, -9999, -999.999, "19000101", true}, {"rounding", 1.005, 2, 2.0005, "00010101", false},
    };
    for (const TRow& r : rows) {
        t.Append();
        t.FieldByName("NAME").SetAsString(r.name);
        t.FieldByName("QTY").SetAsFloat(r.qty);
        t.FieldByName("CNT").SetAsFloat(r.cnt);
        t.FieldByName("RATE").SetAsFloat(r.rate);
        t.FieldByName("DAY").SetAsString(r.day);
        t.FieldByName("FLAG").SetAsBoolean(r.flag);
        t.Post();
    }
    t.Append();  // record 7: nothing assigned
    t.Post();
    // Record 8: too wide for the fields. Each refusal stores nothing.
    t.Append();
    t.FieldByName("NAME").SetAsString("overflow");
    // QTY is 9 wide with 2 decimals, so 1234567.50 and -100000.00 need one character too many. CNT
    // has room for 5 digits, not 6, and 12345.600 needs 9 characters where RATE has 8.
    EXPECT_THROW(t.FieldByName("QTY").SetAsFloat(1234567.5), EOverflow);
    EXPECT_THROW(t.FieldByName("QTY").SetAsCurrency(Currency::Parse("-100000")), EOverflow);
    EXPECT_THROW(t.FieldByName("CNT").SetAsInteger(123456), EOverflow);
    EXPECT_THROW(t.FieldByName("RATE").SetAsString("12345.6"), EOverflow);
    EXPECT_TRUE(t.FieldByName("QTY").IsNull());
    // Cancel drops the appended record, so the next one appended is this table's record 8, not 9.
    t.Cancel();
    // Record 9 in the fixture: -0.001 is 0.00, never -0.00; record 10 rounds pi.
    for (double q : {-0.001, 3.14159}) {
        t.Append();
        t.FieldByName("QTY").SetAsFloat(q);
        // -0.4 without decimals and -0.0004 with three also round to zero, so all three number
        // fields of this record test the lost minus sign.
        t.FieldByName("CNT").SetAsFloat(q < 0 ? -0.4 : 3.14159);
        t.FieldByName("RATE").SetAsCurrency(Currency::FromDouble(q < 0 ? -0.0004 : 3.14159));
        t.Post();
    }
    const json& raw = dbftest::Manifest()["files"]["types.dbf"]["raw_records_hex"];
    // Cuts bytes out of a fixture record. rec counts from 1, from and len count bytes, and each
    // byte is two hex digits, hence the doubling.
    auto field = [&](uint32_t rec, int from, int len) {
        return raw[rec - 1].get<std::string>().substr(static_cast<size_t>(from) * 2, static_cast<size_t>(len) * 2);
    };
    t.First();
    // 8 is left out because its counterpart was cancelled above, so the fixture's 9 and 10 are
    // compared with this table's records 8 and 9.
    for (uint32_t fixtureRec : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u}) {
        SCOPED_TRACE(fixtureRec);
        ASSERT_FALSE(t.Eof());
        std::string mine = dbftest::Hex(t.CurrentRecord().Bytes());
        if (fixtureRec >= 9) {
            // Bytes 13 to 34 hold QTY, CNT and RATE, which is hex position 26 with 44 digits. The
            // other fields were not assigned in these two records.
            EXPECT_EQ(mine.substr(26, 44), field(fixtureRec, 13, 22));  // the numbers only
        } else {
            EXPECT_EQ(mine, raw[fixtureRec - 1].get<std::string>());
        }
        t.Next();
    }
    EXPECT_TRUE(t.Eof());
}

TEST(DbfWrite, FieldConversionsTable) {
    TTable tt({{"C", 'C', 10, 0}, {"N", 'N', 10, 2}, {"I", 'N', 6, 0}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}});
    TDbfTable& t = tt.t;
    t.Append();
    // Text too long for its field is cut to the width, while a number too wide is refused with
    // EOverflow.
    t.FieldByName("c").SetAsString("much too long text");
    EXPECT_EQ(t.FieldByName("C").AsString(), "much too l");
    // The tie at the third decimal goes away from zero, and the stored text is padded on the left
    // to the field's 10 characters.
    t.FieldByName("N").SetAsCurrency(Currency::Parse("-1234.565"));
    EXPECT_EQ(t.FieldByName("N").RawText(), "  -1234.57");
    EXPECT_EQ(t.FieldByName("N").AsString(), "-1234.57");
    EXPECT_EQ(t.FieldByName("N").AsCurrency(), Currency::Parse("-1234.57"));
    t.FieldByName("N").SetAsString("  2.5 ");
    EXPECT_EQ(t.FieldByName("N").AsString(), "2.5");
    EXPECT_THROW(t.FieldByName("N").SetAsString("12abc"), EConvertError);
    // -99999 takes exactly the field's 6 characters; -100000 would take 7.
    t.FieldByName("I").SetAsInteger(-99999);
    EXPECT_EQ(t.FieldByName("I").AsInteger(), -99999);
    EXPECT_THROW(t.FieldByName("I").SetAsInteger(-100000), EOverflow);
    t.FieldByName("D").SetAsString("05/03/2024");
    EXPECT_EQ(t.FieldByName("D").RawText(), "20240305");
    EXPECT_EQ(t.FieldByName("D").AsString(), "05/03/2024");
    EXPECT_EQ(t.FieldByName("D").AsDateTime(), EncodeDate(2024, 3, 5));
    t.FieldByName("D").SetAsDateTime(TDateTime());
    EXPECT_TRUE(t.FieldByName("D").IsNull());
    t.FieldByName("L").SetAsString("Y");
    EXPECT_TRUE(t.FieldByName("L").AsBoolean());
    EXPECT_EQ(t.FieldByName("L").AsString(), "True");
    t.FieldByName("N").Clear();
    EXPECT_TRUE(t.FieldByName("N").IsNull());
    // A blank number reads as empty text but as zero currency, so code that needs to tell it from
    // a stored zero has to ask IsNull.
    EXPECT_EQ(t.FieldByName("N").AsString(), "");
    EXPECT_EQ(t.FieldByName("N").AsCurrency(), Currency());
    EXPECT_THROW(t.FieldByName("NOPE"), EDatabaseError);
    EXPECT_EQ(t.FindField("NOPE"), nullptr);
    t.Post();
    EXPECT_THROW(t.FieldByName("C").SetAsString("x"), EDatabaseError);  // not in edit
}

TEST(DbfDataset, AppendEditDeleteRecallAndVisibility) {
    TTable tt({{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}});
    TDbfTable& t = tt.t;
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof() && t.Bof());
    for (int i = 1; i <= 5; ++i) {
        t.Append();
        t.FieldByName("NAME").SetAsString("N" + std::to_string(i));
        t.FieldByName("QTY").SetAsInteger(i);
        t.Post();
        EXPECT_EQ(t.RecNo(), static_cast<uint32_t>(i));
    }
    EXPECT_EQ(t.RecordCount(), 5u);
    t.GoTo(3);
    t.Edit();
    t.FieldByName("QTY").SetAsInteger(30);
    t.Cancel();
    EXPECT_EQ(t.FieldByName("QTY").AsInteger(), 3);
    t.Edit();
    t.FieldByName("QTY").SetAsInteger(33);
    t.Post();
    t.Delete();  // moves on to record 4
    EXPECT_EQ(t.RecNo(), 4u);
    t.GoTo(5);
    t.Delete();  // the last one: back to 4
    EXPECT_EQ(t.RecNo(), 4u);
    EXPECT_TRUE(t.Eof());
    // Records 1, 2 and 4 are left. Deleting only flags a record: ExactCount counts what is visible
    // now, and with deleted records shown it is 5 again below.
    EXPECT_EQ(t.ExactCount(), 3u);
    std::string seen;
    for (t.First(); !t.Eof(); t.Next()) seen += t.FieldByName("NAME").AsString();
    EXPECT_EQ(seen, "N1N2N4");
    for (t.Last(); !t.Bof(); t.Prior()) seen += t.FieldByName("NAME").AsString();
    EXPECT_EQ(seen, "N1N2N4N4N2N1");
    t.SetShowDeleted(true);
    EXPECT_EQ(t.ExactCount(), 5u);
    t.GoTo(3);
    EXPECT_TRUE(t.Deleted());
    EXPECT_EQ(t.FieldByName("QTY").AsInteger(), 33);
    t.Recall();
    t.SetShowDeleted(false);
    EXPECT_EQ(t.ExactCount(), 4u);

    // Index 1 is QTY, counting fields from 0. The visible values are 1, 2, 33 and 4, so records 3
    // and 4 pass.
    t.SetFilter([](const TDbfRecord& r) { return r.AsInteger(1) > 2; });
    t.SetFiltered(true);
    EXPECT_EQ(t.RecNo(), 3u);
    EXPECT_EQ(t.ExactCount(), 2u);
    EXPECT_TRUE(t.Locate({"name"}, {"N4"}));
    EXPECT_EQ(t.RecNo(), 4u);
    EXPECT_FALSE(t.Locate({"NAME"}, {"N1"}));  // filtered out: the cursor stays
    EXPECT_EQ(t.RecNo(), 4u);
    t.SetFiltered(false);
    // The first option ignores case, so n1 finds N1. The second, used in the next call, accepts
    // the start of a value, so N finds it too.
    EXPECT_TRUE(t.Locate({"NAME", "QTY"}, {"n1", "1"}, {true, false}));
    EXPECT_EQ(t.RecNo(), 1u);
    EXPECT_TRUE(t.Locate({"NAME"}, {"N"}, {false, true}));
    EXPECT_EQ(t.RecNo(), 1u);

    // A second dataset on the same file sees the changes at once (no caching).
    TDbfTable other;
    other.SetDatabaseName(tt.dir.path());
    other.SetTableName("TEST");  // no extension, other case
    other.Open();
    EXPECT_EQ(other.ExactCount(), 4u);
    other.GoTo(3);
    EXPECT_EQ(other.FieldByName("QTY").AsInteger(), 33);
}

// Last, and a scan past the end, leave the cursor on the last record with Eof set (a
// one-record table's scan sets Bof too): it still stands on a record, which Delete deletes;
// only a cursor on none refuses.
TEST(DbfDataset, TheCursorLeftOnTheLastRecordStandsOnItAndDeletesIt) {
    TTable tt({{"NAME", 'C', 10, 0}});
    TDbfTable& t = tt.t;
    EXPECT_FALSE(t.OnRecord());
    t.Append();
    t.FieldByName("NAME").SetAsString("ONLY");
    t.Post();
    t.Last();
    EXPECT_TRUE(t.Eof() && t.OnRecord());
    for (t.First(); !t.Eof(); t.Next()) {
    }
    EXPECT_TRUE(t.Eof() && t.Bof() && t.OnRecord());
    t.Delete();
    // With its one record deleted the table has no visible record left to move to, so a second
    // Delete must throw.
    EXPECT_FALSE(t.OnRecord());
    EXPECT_EQ(t.ExactCount(), 0u);
    EXPECT_THROW(t.Delete(), EDatabaseError);
    t.Close();
    EXPECT_FALSE(t.OnRecord());
}

// Handlers refuse by throwing EAbort, which reaches the caller of Post or Delete. The checks are
// on what is left behind: a refused Post stays in Insert with nothing written, so the caller can
// correct the field and post again, and a refused Delete leaves the record's flag as it was.
TEST(DbfDataset, EventsCanRefuseAPostOrADelete) {
    TTable tt({{"NAME", 'C', 10, 0}});
    TDbfTable& t = tt.t;
    std::vector<std::string> log;
    // Runs during Append with the new record already open for changes, so it can set defaults
    // before the caller sees the record.
    t.OnNewRecord = [&](TDbfTable& d) { d.FieldByName("NAME").SetAsString("new"); log.push_back("new"); };
    t.BeforePost = [&](TDbfTable& d) {
        log.push_back("before post");
        if (dbfvalue::Trim(d.FieldByName("NAME").RawText()).empty()) throw EAbort();
    };
    t.AfterPost = [&](TDbfTable&) { log.push_back("after post"); };
    t.BeforeDelete = [&](TDbfTable& d) {
        if (d.FieldByName("NAME").AsString() == "keep") throw EAbort();
    };
    t.Append();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "new");
    t.FieldByName("NAME").SetAsString("");
    EXPECT_THROW(t.Post(), EAbort);
    EXPECT_EQ(t.State(), TDataSetState::Insert);
    EXPECT_EQ(t.RecordCount(), 0u);
    t.FieldByName("NAME").SetAsString("keep");
    t.Post();
    EXPECT_EQ(log, (std::vector<std::string>{"new", "before post", "before post", "after post"}));
    EXPECT_THROW(t.Delete(), EAbort);
    EXPECT_FALSE(t.Deleted());
    // HeaderLength is the offset of record 1, whose first byte is the delete flag; a blank means
    // not deleted.
    EXPECT_EQ(postest::ReadFile(tt.dir.file("test.dbf"))[t.HeaderLength()], ' ');
}

TEST(DbfMemo, MemosWriteAppendAndReadBack) {
    TTable tt({{"ID", 'N', 3, 0}, {"BODY", 'M', 10, 0}});
    TDbfTable& t = tt.t;
    // The lengths sit around the 512-byte block. Index i belongs to record i + 1, so the 511-byte
    // text is in record 3.
    std::vector<std::string> texts = {"", "Hello, memo.", std::string(511, 'a'), std::string(512, 'b'), std::string(513, 'c'),
                                      std::string("caf\xE9 \x80 \xA6", 8)};
    for (size_t i = 0; i < texts.size(); ++i) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(static_cast<int64_t>(i));
        t.FieldByName("BODY").LoadFromBuffer(texts[i].data(), texts[i].size());
        t.Post();
    }
    t.GoTo(2);
    t.Edit();
    t.FieldByName("BODY").SetAsString("shorter");  // goes to new blocks at the end
    t.Post();
    texts[1] = "shorter";
    t.Close();
    t.Open();
    size_t i = 0;
    for (t.First(); !t.Eof(); t.Next(), ++i) {
        EXPECT_EQ(t.FieldByName("BODY").AsString(), texts[i]) << i;
        EXPECT_EQ(t.FieldByName("BODY").IsNull(), texts[i].empty());
    }
    t.GoTo(1);
    // An empty memo has no block number: its field stays blank, which is also why it reads as
    // null.
    EXPECT_EQ(t.FieldByName("BODY").RawText(), "          ");
    // Blocks: 511 -> 2 (room for both 0x1A), 512 -> 2, 513 -> 2.
    t.GoTo(3);
    // The field holds the block number as decimal text, and stoul skips blanks in front. These
    // memos were written one after another, so the distance between two numbers is the count of
    // blocks the first one took.
    uint32_t b511 = static_cast<uint32_t>(std::stoul(std::string(t.FieldByName("BODY").RawText())));
    t.GoTo(4);
    uint32_t b512 = static_cast<uint32_t>(std::stoul(std::string(t.FieldByName("BODY").RawText())));
    t.GoTo(5);
    uint32_t b513 = static_cast<uint32_t>(std::stoul(std::string(t.FieldByName("BODY").RawText())));
    EXPECT_EQ(b512 - b511, 2u);
    // Block number times 512 is the offset in the memo file. After 511 bytes the first 0x1A is the
    // last byte of the block and the second falls into the next, so the memo needs two.
    EXPECT_EQ(std::string(postest::ReadFile(tt.dir.file("test.dbt")), static_cast<size_t>(b511) * 512 + 511, 2), "\x1A\x1A");
    EXPECT_EQ(b513 - b512, 2u);
    std::string dbt = postest::ReadFile(tt.dir.file("test.dbt"));
    EXPECT_EQ(dbt.substr(static_cast<size_t>(b512) * 512 + 512, 2), "\x1A\x1A");
}

TEST(DbfTranslate, OemTablesAreTranslatedBothWays) {
    TTable tt({{"TXT", 'C', 20, 0}, {"BODY", 'M', 10, 0}});
    TDbfTable& t = tt.t;
    t.Close();
    t.SetTranslateASCII(true);
    t.Open();
    const std::string ansi = "Caf\xE9 M\xFCller \xA3";       // é ü £ have 437 bytes
    const std::string kept = "\xB0\xB1\xB2";                    // ° ± ² too; keep-as-is checked below
    t.Append();
    t.FieldByName("TXT").SetAsString(ansi);
    t.FieldByName("BODY").SetAsString(ansi);
    t.Post();
    std::string file = postest::ReadFile(tt.dir.file("test.dbf"));
    // The file is read while the table is still open, so Post must have written the record by now.
    // The 1 skips the delete flag. On disk the text is in code page 437, while the fields give
    // back Windows-1252.
    EXPECT_EQ(file.substr(t.HeaderLength() + 1, ansi.size()), Cp1252ToOem437(ansi));
    EXPECT_EQ(t.FieldByName("TXT").AsString(), ansi);
    EXPECT_EQ(t.FieldByName("BODY").AsString(), ansi);
    // A character with no counterpart keeps its byte, never dropped.
    t.Edit();
    t.FieldByName("TXT").SetAsString("\x80" + kept);
    t.Post();
    EXPECT_EQ(t.FieldByName("TXT").AsString().size(), 4u);
    EXPECT_EQ(t.FieldByName("TXT").AsString(), Oem437ToCp1252(Cp1252ToOem437("\x80" + kept)));
}

TEST(DbfOpen, ByAliasFileAndByNameWithoutRegardToCase) {
    postest::TTempDir data;
    TDbfTable::CreateTable(data.file("poshead.dbf"), {{"DRAWER", 'C', 2, 0}});
    std::string cfgDir = JoinPath(CommonDataDir(), "Orvane");
    ::mkdir(cfgDir.c_str(), 0775);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the aliases are read. POSPATH under [Other] names a different directory, so a lookup in the
    // wrong section would make Open fail.
    std::ofstream(JoinPath(cfgDir, "halcyon.cfg")) << "[Other]\r\nPOSPATH=/nowhere\r\n[Alias]\r\nPOSPATH=" << data.path() << "/\r\nDEBTORSPATH=\r\n";
    TDbfAliases::Instance().SetFileName(TDbfAliases::DefaultFileName());
    TDbfTable t;
    t.SetDatabaseName("pospath");
    t.SetTableName("POSHEAD.DBF");
    t.Open();
    EXPECT_EQ(t.FileName(), data.file("poshead.dbf"));
    t.Close();
    TDbfAliases::Instance().Write("DEBTORSPATH", data.path() + "/");
    // Load reads the file again, so the values below come from what Write saved. POSPATH checks
    // that writing one alias keeps the others.
    TDbfAliases::Instance().Load();
    EXPECT_EQ(TDbfAliases::Instance().Get("debtorspath"), data.path() + "/");
    EXPECT_EQ(TDbfAliases::Instance().Get("POSPATH"), data.path() + "/");
    t.SetDatabaseName("NOALIAS");
    EXPECT_THROW(t.Open(), EDatabaseError);
}

TEST(DbfMaintenance, PackAndZapNeedExclusiveUseAndCompactMemos) {
    TTable tt({{"ID", 'N', 3, 0}, {"BODY", 'M', 10, 0}});
    TDbfTable& t = tt.t;
    for (int i = 1; i <= 6; ++i) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(i);
        // The letter follows from ID (1 gives b, 2 gives c), so a memo that ends up with the wrong
        // record after packing shows. With its two end marks each memo is 602 bytes, or two
        // blocks.
        t.FieldByName("BODY").SetAsString(std::string(600, static_cast<char>('a' + i)));
        t.Post();
    }
    for (uint32_t r : {1u, 4u, 6u}) {
        t.GoTo(r);
        t.Delete();
    }
    // Pack refuses a table opened for shared use. SetExclusive is called while the table is closed
    // and counts from the next Open.
    EXPECT_THROW(t.Pack(), EDbfError);
    t.Close();
    t.SetExclusive(true);
    t.Open();
    t.Pack();
    EXPECT_EQ(t.RecordCount(), 3u);
    std::string ids;
    for (t.First(); !t.Eof(); t.Next()) {
        ids += t.FieldByName("ID").AsString();
        EXPECT_EQ(t.FieldByName("BODY").AsString(), std::string(600, static_cast<char>('a' + t.FieldByName("ID").AsInteger())));
    }
    EXPECT_EQ(ids, "235");
    // One header block of 512 bytes, two memos padded to 1024 and a last one of 602 make 3162
    // bytes.
    EXPECT_EQ(postest::ReadFile(tt.dir.file("test.dbt")).size(), 512u + 2 * 1024 + 600 + 2);  // the last memo ends with its 0x1A pair
    std::string file = postest::ReadFile(tt.dir.file("test.dbf"));
    EXPECT_EQ(file.size(), t.HeaderLength() + 3u * t.RecordLength() + 1);
    // Byte 4 is the lowest byte of the record count in a dbf header.
    EXPECT_EQ(static_cast<unsigned char>(file[4]), 3);
    t.Zap();
    EXPECT_EQ(t.RecordCount(), 0u);
    EXPECT_TRUE(t.IsEmpty());
    t.Close();
    EXPECT_EQ(postest::ReadFile(tt.dir.file("test.dbf")).size(), t.HeaderLength() + 1u);
}

// A numeric field's text as it lies in the record: the plain right-aligned form and every
// odd one (trailing blanks, a plus, "- 5", more than four decimals, more than fourteen whole
// digits, stars of a value too wide) read as the decimal text says, or not at all.
TEST(DbfValue, NumericTextReadsAsItsDecimalText) {
    struct TCase {
        const char* Raw;
        bool Ok;
        int64_t Raw4;   // ten-thousandths
    };
    // A fifth decimal is rounded, ties away from zero: -1.23455 is -12345.5 ten-thousandths and
    // gives -12346. Blank texts and those with a star succeed as zero, but a sign or a point
    // without a digit fails. Twenty nines fail because the value times 10000 does not fit in 64
    // bits.
    const TCase cases[] = {
        {"        12.50", true, 125000},
        {"         -3.1", true, -31000},
        {"      -0.0001", true, -1},
        {"           5.", true, 50000},
        {"           .5", true, 5000},
        {"            0", true, 0},
        {"             ", true, 0},
        {"", true, 0},
        {"12345678901234.5678", true, 123456789012345678},
        {"123456789012345.5", true, 1234567890123455000},
        {"  1.23456", true, 12346},
        {" -1.23455", true, -12346},
        {"  12.5   ", true, 125000},
        {"+5", true, 50000},
        {"- 5", true, -50000},
        {"**********", true, 0},
        {"99999999999999999*", true, 0},
        {"12*4", true, 0},
        {"-", false, 0},
        {".", false, 0},
        {"1.2.3", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Raw + "\"");
        // Starts from a value that no case expects, so a parse that reports success without
        // setting v is caught.
        Currency v = Currency::FromRaw(777);
        EXPECT_EQ(dbfvalue::TryParseCurrency(c.Raw, v), c.Ok);
        if (c.Ok) EXPECT_EQ(v.Raw(), c.Raw4);
    }
}
