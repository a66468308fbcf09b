// Every table and memo written by the independent engine reads back exactly as its
// manifest says.
#include <gtest/gtest.h>

#include <cmath>

#include "DbfTestUtil.h"

using nlohmann::json;

namespace {

// Compares one table with its manifest entry in two passes: first with deleted records shown,
// checking layout and every value, then with them hidden, checking the counts.
void CheckTable(const std::string& name, const json& entry) {
    SCOPED_TRACE(name);
    TDbfTable t;
    t.SetDatabaseName(dbftest::FixtureDir());
    t.SetTableName(name);
    t.SetReadOnly(true);
    t.SetShowDeleted(true);
    t.SetTranslateASCII(entry.value("role", "") == "oem");
    t.Open();

    const json& head = entry["header"];
    EXPECT_EQ(t.HeaderLength(), head["header_length"].get<int>());
    EXPECT_EQ(t.RecordLength(), head["record_length"].get<int>());
    // Fatal on a mismatch, because the loop below uses the table's field count to index the
    // manifest's list.
    ASSERT_EQ(t.FieldCount(), static_cast<int>(entry["fields"].size()));
    for (int i = 0; i < t.FieldCount(); ++i) {
        const json& f = entry["fields"][static_cast<size_t>(i)];
        const TDbfFieldDef& d = t.FieldDefs()[static_cast<size_t>(i)];
        EXPECT_EQ(d.Name, f["name"].get<std::string>());
        EXPECT_EQ(std::string(1, d.Type), f["type"].get<std::string>());
        EXPECT_EQ(d.Width, f["length"].get<int>());
        EXPECT_EQ(d.Decimals, f["decimals"].get<int>());
        EXPECT_EQ(d.Offset, f["offset"].get<int>());
    }
    EXPECT_EQ(t.RecordCount(), entry["record_count"].get<uint32_t>());

    const json& records = entry["records"];
    // Raw record bytes are optional in the manifest; a null pointer skips that comparison.
    const json* raw = entry.contains("raw_records_hex") ? &entry["raw_records_hex"] : nullptr;
    uint32_t seen = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        ++seen;
        // With deleted records shown, the walk must visit 1, 2, 3 and so on without a gap. Record
        // numbers start at 1 and the JSON array at 0, hence the index seen - 1.
        ASSERT_EQ(t.RecNo(), seen);
        const json& rec = records[seen - 1];
        SCOPED_TRACE("record " + std::to_string(seen));
        // Element 0 of a manifest record is the deletion flag, so field i is found at element i +
        // 1.
        EXPECT_EQ(t.Deleted(), rec[0].get<bool>());
        if (raw) {
            EXPECT_EQ(dbftest::Hex(t.CurrentRecord().Bytes()), (*raw)[seen - 1].get<std::string>());
        }
        for (int i = 0; i < t.FieldCount(); ++i) {
            TDbfField& f = t.Fields(i);
            const json& v = rec[static_cast<size_t>(i + 1)];
            SCOPED_TRACE(f.FieldName());
            switch (f.DataType()) {
            case 'C':
                EXPECT_EQ(f.AsString(), dbftest::Bytes(v));
                break;
            case 'N':
            case 'F': {
                // A number is listed as a pair: the text as stored in the record, then its value.
                EXPECT_EQ(std::string(f.RawText()), v[0].get<std::string>());
                double want = v[1].get<double>();
                EXPECT_NEAR(f.AsFloat(), want, 1e-9);
                EXPECT_EQ(f.AsCurrency(), Currency::FromDouble(want));
                // The integer check is limited to fields without decimals, where the cast of the
                // expected value drops no fraction.
                if (f.Decimals() == 0) {
                    EXPECT_EQ(f.AsInteger(), static_cast<int64_t>(want));
                }
                break;
            }
            case 'D': {
                TDateTime d = f.AsDateTime();
                // The manifest writes a blank date as an empty string, so an empty TDateTime is
                // mapped to that instead of being formatted.
                EXPECT_EQ(d.IsEmpty() ? std::string() : DateToDbf(d), v.get<std::string>());
                EXPECT_EQ(f.IsNull(), v.get<std::string>().empty());
                break;
            }
            case 'L':
                EXPECT_EQ(f.AsBoolean(), v.get<bool>());
                break;
            case 'M':
                // A memo is a pair as well: the block pointer as stored, then the text it leads
                // to.
                EXPECT_EQ(std::string(f.RawText()), v[0].get<std::string>());
                EXPECT_EQ(f.AsString(), dbftest::Bytes(v[1]));
                break;
            }
        }
    }
    // The loop alone would accept a table that ends early; this catches missing records.
    EXPECT_EQ(seen, records.size());
    // The same open table is walked again, so the setting must take effect without reopening.
    t.SetShowDeleted(false);
    EXPECT_EQ(t.ExactCount(), entry["record_count_not_deleted"].get<uint32_t>());
    uint32_t visible = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        EXPECT_FALSE(t.Deleted());
        ++visible;
    }
    EXPECT_EQ(visible, entry["record_count_not_deleted"].get<uint32_t>());
}

} // namespace

TEST(DbfFixtures, EveryTableReadsAsTheManifestSays) {
    int tables = 0;
    for (auto& [name, entry] : dbftest::Manifest()["files"].items()) {
        if (entry["kind"] != "dbf") continue;
        CheckTable(name, entry);
        ++tables;
    }
    // A floor on the number of tables keeps an empty or wrongly filtered manifest from passing
    // unnoticed.
    EXPECT_GE(tables, 10);
}

TEST(DbfFixtures, MemoBlocksAndTerminatorsMatch) {
    for (auto& [name, entry] : dbftest::Manifest()["files"].items()) {
        if (entry["kind"] != "dbt") continue;
        SCOPED_TRACE(name);
        TDbtFile dbt;
        dbt.Open(dbftest::FixtureDir() + "/" + name, true);
        // The memo's owning table is looked up so that the pointer and text in its record can be
        // checked against the block read directly.
        const json& table = dbftest::Manifest()["files"][entry["table"].get<std::string>()];
        for (auto& m : entry["memos"]) {
            std::string text = dbt.Read(m["block"].get<uint32_t>());
            EXPECT_EQ(text.size(), m["length"].get<size_t>());
            // Ours get room for both terminator bytes (one block more at 511 modulo 512).
            uint32_t theirs = m["blocks_spanned"].get<uint32_t>();
            // With two terminator bytes, 510 characters fill one 512-byte block exactly, while 511
            // need 513 bytes and so a second block.
            EXPECT_EQ(TDbtFile::BlocksFor(text.size()), theirs + (text.size() % 512 == 511 ? 1 : 0));
            const json& rec = table["records"][m["recno"].get<size_t>() - 1];
            for (size_t i = 0; i < table["fields"].size(); ++i)
                if (table["fields"][i]["name"] == m["field"]) {
                    // The stored pointer is text; stoul skips any leading blanks that pad it.
                    EXPECT_EQ(std::stoul(rec[i + 1][0].get<std::string>()), m["block"].get<uint32_t>());
                    EXPECT_EQ(text, dbftest::Bytes(rec[i + 1][1]));
                }
        }
    }
}

TEST(DbfFixtures, SharedAppendsWithoutEofByteCountFromTheFileSize) {
    for (const char* name : {"shrapp.dbf", "exclapp.dbf"}) {
        SCOPED_TRACE(name);
        postest::TTempDir dir;
        // Works on a copy, since the append below changes the file.
        postest::CopyFile(dbftest::FixtureDir() + "/" + name, dir.file(name));
        TDbfTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName(name);
        t.Open();
        ASSERT_EQ(t.RecordCount(), 5u);
        t.Append();
        t.Fields(0).SetAsInteger(6);
        t.Post();
        t.Close();
        // The header count was rewritten and the file now ends in 0x1A.
        std::string bytes = postest::ReadFile(dir.file(name));
        // The header count starts at byte 4 with its lowest byte, which is enough to show a count
        // of 6.
        EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 6);
        EXPECT_EQ(bytes.back(), '\x1A');
        t.Open();
        EXPECT_EQ(t.RecordCount(), 6u);
        t.Last();
        EXPECT_EQ(t.Fields(0).AsInteger(), 6);
    }
}
