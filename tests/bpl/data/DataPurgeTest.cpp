/*
 * Checks how PurgeOldSales removes sales records dated before a cut-off from the store's DBF
 * tables and what it reports in pos.log. Each test fills tables with rows on either side of the
 * cut-off, runs the purge with a bit mask naming the tables, then compares the remaining rows and
 * the exact report text. The helpers open a table object of their own and close it again, so the
 * purge finds the files free and the later checks read what is really on disk. Tables with fewer
 * than 64 records are expected to stay untouched and unreported.
 */
#include <fstream>

#include "DataFixture.h"
#include "dbf/NtxDbfIndex.h"

namespace {

struct Purge : TDataFixture {
    TDateTime Old = EncodeDate(2025, 1, 1);
    TDateTime New = EncodeDate(2026, 6, 1);
    // The cut-off lies between the other two dates: rows dated Old must go and rows dated New must
    // stay.
    TDateTime Before = EncodeDate(2026, 1, 1);

    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        OpenModule();
        ASSERT_TRUE(dm->OpenStore("100"));
    }
    // Appends rows: (key field value, date; empty date = blank).
    void Fill(const std::string& table, const char* keyField, const char* dateField,
              const std::vector<std::pair<std::string, TDateTime>>& rows) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.Open();
        for (const auto& [key, date] : rows) {
            t.Append();
            t.FieldByName(keyField).SetAsString(key);
            // A date that is not set leaves the field blank in the new record, which is how a sale
            // without a date is made.
            if (dateField && !date.IsEmpty()) t.FieldByName(dateField).SetAsDateTime(date);
            t.Post();
        }
        t.Close();
    }
    // Writes text straight into a field of a record, as a damaged file would hold it.
    void Patch(const std::string& table, uint32_t rec, const char* field, const std::string& text) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.Open();
        const auto& def = t.FieldDefs()[static_cast<size_t>(t.FieldIndex(field))];
        // Records count from 1 and follow the header without gaps, so record 70 starts 69 record
        // lengths after it. The layout and path are taken before Close, and the bytes are written
        // with the table closed, past the field checks.
        std::streamoff at = t.HeaderLength() + static_cast<std::streamoff>(rec - 1) * t.RecordLength() + def.Offset;
        std::string path = t.FullPath();
        t.Close();
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    uint32_t Count(const std::string& table) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.Open();
        uint32_t n = t.ExactCount();
        t.Close();
        return n;
    }
    // The tests compare the whole file, so a purge is expected to replace the report of an earlier
    // one, not add to it.
    std::string PosLog() { return postest::ReadFile(JoinPath(TerminalDir(), "pos.log")); }
    std::vector<std::string> Keys(const std::string& table, const char* field) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.Open();
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field).AsString());
        t.Close();
        return out;
    }
};

TEST_F(Purge, JournalAndItemLogWithTheReport) {
    std::vector<std::pair<std::string, TDateTime>> heads;
    // Keys are right-aligned to nine characters, with eight blanks before one digit and seven
    // before two. Numbers 1 to 40 are old and 41 to 70 new.
    for (int i = 1; i <= 70; ++i)
        heads.emplace_back(std::string(i < 10 ? 8 : 7, ' ') + std::to_string(i), i <= 40 ? Old : New);
    heads[68].second = TDateTime();   // number 69: no date
    Fill("POSHEAD.DBF", "NUMBER", "INVDATE", heads);
    Patch("POSHEAD.DBF", 70, "INVDATE", "2025XX01");   // number 70: a date that cannot be read
    // Lines carry no date and follow their sale: both lines of sale 1 go, 41 and 70 stay, and 999
    // goes because it has no head. That takes five lines down to two.
    Fill("POSLINE.DBF", "TRSNUM", nullptr, {{"1", {}}, {"1", {}}, {"41", {}}, {"70", {}}, {"999", {}}});
    std::vector<std::pair<std::string, TDateTime>> items;
    for (int i = 1; i <= 64; ++i) items.emplace_back("P" + std::to_string(i), i <= 10 ? Old : New);
    Fill("Plusa100.dbf", "PLU_NUM", "TR_DATE", items);
    Fill("Trssa100.dbf", "NUMBR", "TR_DATE", {{"1", Old}, {"2", Old}});

    dm->PurgeOldSales(1 | 2 | 4, Before);

    // Heads fall from 70 to 30, and the two with unreadable dates are among those kept.
    // Percentages are cut, not rounded: 40 of 70 is 57.1 and gives 57, 10 of 64 is 15.6 and gives
    // 15.
    EXPECT_EQ(PosLog(),
              "POSHEAD\r\nRecords before: 70\r\nRecords kept with an unreadable date: 2\r\nRecords after: 30\r\n"
              "Reduction 57%\r\n"
              "\r\nPOSLINE\r\nrecords before: 5\r\nrecords after: 2\r\nReduction 60%\r\n"
              "\r\nPLU Sales Log\r\nRecords before: 64\r\nRecords after: 54\r\nReduction 15%\r\n");
    EXPECT_EQ(Keys("POSLINE.DBF", "TRSNUM"), (std::vector<std::string>{"41", "70"}));
    EXPECT_EQ(Count("POSHEAD.DBF"), 30u);
    EXPECT_EQ(Count("Trssa100.dbf"), 2u);   // fewer than 64 records: left alone
    // The pack rebuilt the journal's index files: the number order finds the kept sales.
    dm->tPosHead.Open();
    EXPECT_EQ(NtxActiveTag(dm->tPosHead), "POSNUMHD");
    int walked = 0;
    for (dm->tPosHead.First(); !dm->tPosHead.Eof(); dm->tPosHead.Next()) ++walked;
    EXPECT_EQ(walked, 30);
    // The search key needs the same nine-character alignment as the stored numbers. Sale 41 was
    // kept and is found; sale 1 was purged and must be gone from the index too.
    EXPECT_TRUE(NtxFindKey(dm->tPosHead, "       41", true));
    EXPECT_FALSE(NtxFindKey(dm->tPosHead, "        1", true));
    dm->tPosHead.Close();
}

// Bit 1 stands for the journal with its lines, 2 for the item log and 4 for the transaction log.
// The tables named here hold 64 old rows, just enough to be purged, so whatever survives was
// spared by the mask.
TEST_F(Purge, MaskChoosesTheTables) {
    std::vector<std::pair<std::string, TDateTime>> old64;
    for (int i = 1; i <= 64; ++i) old64.emplace_back(std::to_string(i), Old);
    Fill("POSHEAD.DBF", "NUMBER", "INVDATE", old64);
    Fill("POSLINE.DBF", "TRSNUM", nullptr, {{"1", {}}});
    Fill("Trssa100.dbf", "NUMBR", "TR_DATE", old64);
    Fill("Plusa100.dbf", "PLU_NUM", "TR_DATE", old64);
    dm->PurgeOldSales(2, Before);
    EXPECT_EQ(Count("POSHEAD.DBF"), 64u);
    EXPECT_EQ(Count("Trssa100.dbf"), 64u);
    EXPECT_EQ(Count("Plusa100.dbf"), 0u);
    EXPECT_EQ(PosLog(), "PLU Sales Log\r\nRecords before: 64\r\nRecords after: 0\r\nReduction 100%\r\n");
    // 6 is 2 + 4, but the item log is already empty and therefore too small, so the report has the
    // transaction log alone.
    dm->PurgeOldSales(6, Before);
    EXPECT_EQ(Count("POSHEAD.DBF"), 64u);
    EXPECT_EQ(Count("POSLINE.DBF"), 1u);
    EXPECT_EQ(Count("Trssa100.dbf"), 0u);
    EXPECT_EQ(PosLog(), "Transaction Sale Log\r\nRecords before: 64\r\nRecords after: 0\r\nReduction 100%\r\n");
}

TEST_F(Purge, SmallJournalIsLeftAlone) {
    std::vector<std::pair<std::string, TDateTime>> old63;
    // 63 rows are one short of the limit. The heads stay although they are old, their lines stay
    // with them, and the report is empty.
    for (int i = 1; i <= 63; ++i) old63.emplace_back(std::to_string(i), Old);
    Fill("POSHEAD.DBF", "NUMBER", "INVDATE", old63);
    Fill("POSLINE.DBF", "TRSNUM", nullptr, {{"1", {}}, {"2", {}}});
    dm->PurgeOldSales(1, Before);
    EXPECT_EQ(Count("POSHEAD.DBF"), 63u);
    EXPECT_EQ(Count("POSLINE.DBF"), 2u);
    EXPECT_EQ(PosLog(), "");
}

} // namespace
