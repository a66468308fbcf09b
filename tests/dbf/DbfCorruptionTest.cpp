// Damaged files give a clear EDbfError naming the file, never a crash or a read out of
// bounds (the sanitizers of the dev build watch the latter).
#include <gtest/gtest.h>

#include <functional>

#include "DbfTestUtil.h"

namespace {

// One way to spoil a sound table: the function changes a copy of its bytes in place, and the
// message is the fragment the resulting error must contain.
struct TDamage {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* message;   // part of the error text
};

// Stores the low byte first, as dBASE headers do: 60000 is 0xEA60, so 0x60 goes to the given
// offset and 0xEA to the next. Both offsets must lie inside the string.
void PutU16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void PutU32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Opens the damaged table and reads every field of every record.
void ReadAll(const std::string& folder, const std::string& name) {
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    // Deleted records are shown so that damage inside one of them would be read as well.
    t.SetShowDeleted(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        for (int i = 0; i < t.FieldCount(); ++i) (void)t.Fields(i).AsString();
}

} // namespace

TEST(DbfCorruption, EachDamageGivesAnErrorNamingTheFile) {
    const std::string good = postest::ReadFile(dbftest::FixtureDir() + "/types.dbf");  // 6 fields, header 226
    // The offsets follow from the layout: a 32-byte header start, six descriptors of 32 bytes up
    // to 224, then two closing bytes, so records start at 226. Within a descriptor the type is at
    // 11 and the width at 16, hence 32 * 5 + 16 is the width of the fifth field. A record takes 44
    // bytes, its first being the deletion flag; the mid-table cut therefore leaves four whole
    // records and 10 bytes.
    const std::vector<TDamage> cases = {
        {"empty file", [](std::string& b) { b.clear(); }, "truncated header"},
        {"truncated header", [](std::string& b) { b.resize(20); }, "truncated header"},
        {"cut inside the descriptors", [](std::string& b) { b.resize(100); }, "beyond the end of the file"},
        {"header length too short", [](std::string& b) { PutU16(b, 8, 40); }, "too short"},
        {"header length past the end", [](std::string& b) { PutU16(b, 8, 60000); }, "beyond the end of the file"},
        {"descriptor past the header", [](std::string& b) { b[224] = 'X'; PutU16(b, 8, 240); }, "past the header"},
        {"no terminator", [](std::string& b) { b[224] = 'Z'; b[225] = 'Z'; }, "past the header"},
        {"record length disagrees", [](std::string& b) { PutU16(b, 10, 45); }, "record length"},
        {"record count beyond the file", [](std::string& b) { PutU32(b, 4, 11); }, "file size holds 10"},
        {"huge record count", [](std::string& b) { PutU32(b, 4, 0xFFFFFFFF); }, "file size holds"},
        {"file cut mid-table", [](std::string& b) { b.resize(226 + 44 * 4 + 10); }, "file size holds 4"},
        {"unknown field type", [](std::string& b) { b[32 + 11] = 'Q'; }, "unsupported type"},
        {"zero width", [](std::string& b) { b[32 + 16] = 0; }, "width 0"},
        {"date of width 9", [](std::string& b) { b[32 * 5 + 16] = 9; }, "date of width"},
        {"not a table", [](std::string& b) { b[0] = 0x30; }, "not a dBASE III table"},
        {"garbage in a date", [](std::string& b) { b[226 + 35] = 'x'; }, "not a date"},
        {"garbage in a number", [](std::string& b) { b[226 + 34] = 'x'; }, "not a number"},
    };
    postest::TTempDir dir;
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so one damage cannot hide behind another.
        std::string bytes = good;
        c.damage(bytes);
        postest::WriteFile(dir.file("bad.dbf"), bytes);
        // Some damage shows at Open and some only when a field is decoded; ReadAll does both, so
        // either moment counts.
        try {
            ReadAll(dir.path(), "bad.dbf");
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EDbfError& e) {
            EXPECT_EQ(e.FileName(), dir.file("bad.dbf"));
            EXPECT_NE(std::string(e.what()).find(dir.file("bad.dbf")), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(DbfCorruption, DamagedMemoPointersAndFiles) {
    postest::TTempDir dir;
    postest::CopyFile(dbftest::FixtureDir() + "/notes.dbf", dir.file("notes.dbf"));
    const std::string dbt = postest::ReadFile(dbftest::FixtureDir() + "/notes.dbt");
    // Every pointer is exactly ten characters, the width of the field it replaces, so the record
    // keeps its length. With 512-byte blocks, 1024 bytes hold only blocks 0 and 1, which puts
    // block 3 outside the memo file. 9999999999 is above 4294967295, the largest 32-bit value.
    const struct {
        const char* what;
        size_t dbtSize;
        const char* pointer;
        const char* file;
        const char* message;
    } cases[] = {
        {"pointer past the memo file", dbt.size(), "      9999", "notes.dbf", "record 5, field BODY: " },
        {"memo file cut short", 1024, "         3", "notes.dbf", "record 5, field BODY: "},
        {"pointer not a number", dbt.size(), "      12ab", "notes.dbf", "bad memo pointer"},
        {"pointer beyond 32 bits", dbt.size(), "9999999999", "notes.dbf", "bad memo pointer"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        postest::WriteFile(dir.file("notes.dbt"), dbt.substr(0, c.dbtSize));
        TDbfTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName("notes");
        t.Open();
        t.GoTo(5);
        t.Edit();
        // Write the pointer bytes straight into the record, as a damaged file would hold them.
        std::string file = postest::ReadFile(dir.file("notes.dbf"));
        t.Cancel();
        t.Close();
        // Records count from 1, so record 5 starts four record lengths after the header, and its
        // BODY pointer starts at byte 20.
        file.replace(static_cast<size_t>(t.HeaderLength()) + 4u * t.RecordLength() + 20, 10, c.pointer);
        postest::WriteFile(dir.file("notes.dbf"), file);
        // Open and GoTo stand outside the try block: a bad pointer must not stop the table from
        // opening or the record from being reached, only the memo from being read.
        t.Open();
        t.GoTo(5);
        try {
            (void)t.FieldByName("BODY").AsString();
            ADD_FAILURE() << "no error";
        } catch (const EDbfError& e) {
            // The error belongs to the table, which holds the pointer, even when the memo file is
            // the one cut short.
            EXPECT_EQ(e.FileName(), dir.file(c.file));
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // a pointer into the memo file names the table, the record and the field first
            if (std::string(c.message).find("record") != std::string::npos) {
                EXPECT_NE(std::string(e.what()).find(dir.file("notes.dbt") + ": memo block"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("outside the memo file"), std::string::npos) << e.what();
            }
        }
        t.Close();
        // Puts the sound table back, because the next case patches the same copy.
        postest::CopyFile(dbftest::FixtureDir() + "/notes.dbf", dir.file("notes.dbf"));
    }
    // A missing memo file is named as such.
    ::unlink(dir.file("notes.dbt").c_str());
    // The table was just restored, so the absent memo file is the only thing wrong, and Open
    // itself has to report it.
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("notes");
    try {
        t.Open();
        ADD_FAILURE() << "opened without its memo file";
    } catch (const EDbfError& e) {
        EXPECT_EQ(e.FileName(), dir.file("notes.dbt"));
    }
}
