// Record appends, the ".pos" mirror files and the field lists of the data module.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "DataFixture.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelTypes.h"
#include "TestValues.h"

namespace {

// Each test gets its own freshly made store 100 and a module opened on it, so appended records and
// changed settings do not carry over from one test to the next.
struct DataAppend : TDataFixture {
    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        OpenModule();
        dm->OnGetStoreNumber = [] { return std::string("100"); };
    }
    // Opens and closes the table itself, so call it on a closed table; an open one would be closed
    // under the caller.
    uint32_t Count(TDMTable& t) {
        t.Open();
        uint32_t n = t.RecordCount();
        t.Close();
        return n;
    }
    // Splits on CR LF only. A tail without it is kept with a marker, so a line cut short fails the
    // comparison: "a\r\nb" gives "a" and "b<no CR LF>". A text that ends in CR LF yields no extra
    // empty line.
    std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> out;
        std::string text = postest::ReadFile(path), line;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                out.push_back(text.substr(at) + "<no CR LF>");
                break;
            }
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
};

TEST_F(DataAppend, ClosedTableIsOpenedAppendedAndClosed) {
    const uint32_t before = Count(dm->tPosLine);
    // Raw currency counts ten-thousandths, so 45000 is 4.5, the text read back below. DEPT is left
    // out on purpose, to see that an unnamed field stays null.
    dm->AppendRecord(dm->tPosLine, {"CODE", "TRSNUM", "QTY", "PRICE", "LPREP", "STAT"},
                     {"1", "      101", Currency::FromRaw(20000), Currency::FromRaw(45000), true, 3});
    EXPECT_FALSE(dm->tPosLine.Active());
    dm->tPosLine.Open();
    EXPECT_EQ(dm->tPosLine.RecordCount(), before + 1);
    EXPECT_TRUE(dm->FindKey(dm->tPosLine, "      101", true)) << "the index knows the new record";
    EXPECT_EQ(dm->tPosLine.FieldByName("PRICE").AsString(), "4.5");
    EXPECT_TRUE(dm->tPosLine.FieldByName("LPREP").AsBoolean());
    EXPECT_EQ(dm->tPosLine.FieldByName("STAT").AsInteger(), 3);
    EXPECT_TRUE(dm->tPosLine.FieldByName("DEPT").IsNull());
    dm->tPosLine.Close();
    EXPECT_FALSE(std::filesystem::exists(data + "/POSLINE_001.pos")) << "no mirror unless the store exports";
}

TEST_F(DataAppend, OpenTableStaysOpenOnTheNewRecord) {
    dm->tPosHead.Open();
    dm->AppendRecord(dm->tPosHead, {"NUMBER", "TR_TYPE"}, {"      555", "PUR"});
    EXPECT_TRUE(dm->tPosHead.Active());
    EXPECT_EQ(dm->tPosHead.FieldByName("NUMBER").AsString(), "      555");
    // With an edit pending, the append must be refused rather than move off the half-changed
    // record.
    dm->tPosHead.Edit();
    EXPECT_THROW(dm->AppendRecord(dm->tPosHead, {"NUMBER"}, {"      556"}), EAssertionFailed);
    dm->tPosHead.Cancel();
    dm->tPosHead.Close();
}

// Each list starts with a good CODE, so the failure lies in the rest: one value too few, a
// two-digit number for a one-digit field, an unknown field. The unchanged count shows that no
// partly filled record is left behind, and the table is closed again despite the exception.
TEST_F(DataAppend, BadValuesAppendNothing) {
    const uint32_t before = Count(dm->tPosLine);
    EXPECT_THROW(dm->AppendRecord(dm->tPosLine, {"CODE", "QTY"}, {"1"}), EAssertionFailed);
    EXPECT_THROW(dm->AppendRecord(dm->tPosLine, {"CODE", "STAX"}, {"1", 12}), EOverflow);   // N 1
    EXPECT_THROW(dm->AppendRecord(dm->tPosLine, {"CODE", "NOSUCH"}, {"1", "x"}), EDatabaseError);
    EXPECT_EQ(Count(dm->tPosLine), before);
    EXPECT_FALSE(dm->tPosLine.Active());
}

TEST_F(DataAppend, SaveDataWritesOnlyWhatDiffers) {
    TDMTable& t = dm->tPosLine;
    t.Open();
    t.Append();
    TDM::SaveData(t, {"CODE", "QTY", "LPREP"}, {"A", Currency::FromRaw(10000), true});
    t.Post();
    t.Edit();
    // Equality goes by value, not by type: the integer 1 matches the stored currency 1, and a null
    // matches DESC, which was not filled in. Only the 2.5 further down marks the record as
    // modified.
    TDM::SaveData(t, {"CODE", "QTY", "LPREP", "DESC"}, {"A", 1, true, TFieldValue::Null()});
    EXPECT_FALSE(t.Modified()) << "equal values leave the record untouched";
    TDM::SaveData(t, {"QTY"}, {2.5});
    EXPECT_TRUE(t.Modified());
    t.Post();
    EXPECT_EQ(t.FieldByName("QTY").AsString(), "2.5");
    t.Close();
}

TEST_F(DataAppend, SalesAreMirroredWhenTheStoreExportsThem) {
    Ini->WriteBoolSetting(153, true);
    // A record must stay on one line of the mirror, so each CR and each LF becomes a blank:
    // "Tea\r\npot\nbig" is expected as "Tea  pot big", with two blanks for the CR LF pair.
    dm->AppendRecord(dm->tPosLine, {"CODE", "TRSNUM", "DESC", "QTY"},
                     {"7", "      101", "Tea\r\npot\nbig", Currency::FromRaw(10000)});
    dm->AppendRecord(dm->tPosLine, {"CODE", "TRSNUM"}, {"8", "      101"});
    dm->AppendRecord(dm->tTRSSA_, {"CATEG", "NUMBR", "TR_DATE"}, {"1", "    2", EncodeDate(2026, 12, 14)});
    dm->AppendRecord(dm->tPLUSA_, {"PLU_NUM"}, {"1"});   // not a mirrored table
    auto lines = Lines(data + "/POSLINE_001.pos");
    // The field name line and the two POSLINE records.
    ASSERT_EQ(lines.size(), 3u);
    std::string names, descriptors;
    dm->GetFieldLists(dm->tPosLine, "", descriptors, names);
    EXPECT_EQ(lines[0], names);
    EXPECT_EQ(lines[1].rfind("7" + S + "      101" + S + "Tea  pot big" + S + "1" + S, 0), 0u) << "[" << lines[1] << "]";
    // As many separators as in the name line means that empty fields are written too and the
    // columns stay aligned.
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '\xA6'), std::count(names.begin(), names.end(), '\xA6'));
    auto trssa = Lines(data + "/Trssa_001.pos");
    ASSERT_EQ(trssa.size(), 2u);
    // The three null fields between NUMBR and TR_DATE come out empty, which gives four separators
    // in a row.
    EXPECT_EQ(trssa[1].rfind("1" + S + "    2" + S + S + S + S + "14/12/2026" + S, 0), 0u) << trssa[1];
    EXPECT_FALSE(std::filesystem::exists(data + "/Plusa_001.pos"));
}

// The mirror follows the setting as it changes: turned off here, then on again by another
// terminal in the shared settings table, seen at this terminal's next reload.
TEST_F(DataAppend, TheMirrorFollowsTheSettingAsItChanges) {
    auto mirrored = [this] {
        const std::string path = data + "/POSLINE_001.pos";
        return std::filesystem::exists(path) ? Lines(path).size() - 1 : 0u;   // less the field names
    };
    Ini->WriteBoolSetting(153, true);
    dm->AppendRecord(dm->tPosLine, {"CODE"}, {"1"});
    EXPECT_EQ(mirrored(), 1u);
    Ini->WriteBoolSetting(153, false);
    dm->AppendRecord(dm->tPosLine, {"CODE"}, {"2"});
    EXPECT_EQ(mirrored(), 1u);
    {
        // Plays the other terminal by changing the settings row through a table of its own. Ini is
        // bypassed, so its loaded value stays off until Reload.
        TDbfTable other;
        other.SetTableName(JoinPath(Ini->WriteFolder(), Ini->TableName()));
        other.Open();
        ASSERT_TRUE(other.Locate({"SECTION"}, {"Reports:ExportSales"}));
        ASSERT_TRUE(other.RLock());
        other.Edit();
        other.FieldByName("VALUE").SetAsString("1");
        other.Post();
        other.Close();
    }
    dm->AppendRecord(dm->tPosLine, {"CODE"}, {"3"});
    EXPECT_EQ(mirrored(), 1u) << "not seen before the reload, as every setting";
    Ini->Reload();
    dm->AppendRecord(dm->tPosLine, {"CODE"}, {"4"});
    // Records 1 and 4 only; 2 and 3 were appended while this terminal saw the setting as off, and
    // they are not added later.
    EXPECT_EQ(mirrored(), 2u);
}

TEST_F(DataAppend, MirrorFileThatCannotBeWrittenIsReported) {
    Ini->WriteBoolSetting(153, true);
    dm->MirrorRetryMs = 50;
    // A directory under the mirror's own name cannot be opened for writing, whatever rights the
    // test runs with.
    std::filesystem::create_directory(data + "/POSHEAD_001.pos");   // in the way
    EXPECT_THROW(dm->AppendRecord(dm->tPosHead, {"NUMBER"}, {"1"}), EDataModule);
    EXPECT_NE(BugLog().find("TDM.AppendToPosFile - Could not append to the sales mirror file"), std::string::npos);
}

// Two terminals append to one mirror file at once: every line arrives whole, the field
// name line exactly once at the top.
TEST_F(DataAppend, TwoProcessesAppendWholeLines) {
    Ini->WriteBoolSetting(153, true);
    const int kLines = 1000;
    TDMTable& t = dm->tPosLine;
    t.Open();
    // Each record is filled with one letter of its own, so a line mixed from both would match
    // neither.
    for (const char* code : {"AAAAAAAAAAAAAAA1", "BBBBBBBBBBBBBBB2"}) {
        t.Append();
        t.FieldByName("CODE").SetAsString(code);
        t.FieldByName("DESC").SetAsString(std::string(40, code[0]));
        t.Post();
    }
    const uint32_t last = t.RecNo();
    // Closed before the fork, so that each child opens the table for itself instead of sharing one
    // file position with the other.
    t.Close();
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            int rc = 0;
            try {
                t.Open();
                // The two new records are the last in the file: child 0 goes to the A record at
                // last - 1, child 1 to the B record at last.
                t.GoTo(last - 1 + static_cast<uint32_t>(k));
                for (int i = 0; i < kLines; ++i) dm->AppendToPosFile(t);
                t.Close();
            } catch (...) {
                rc = 1;
            }
            // Leaves at once, without running the fixture's teardown or the remaining checks in
            // the child; the exit code carries the result to the parent.
            _exit(rc);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        waitpid(kid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto lines = Lines(data + "/POSLINE_001.pos");
    ASSERT_EQ(lines.size(), 1u + 2 * kLines);
    std::string names, descriptors;
    dm->GetFieldLists(t, "", descriptors, names);
    EXPECT_EQ(lines[0], names);
    std::map<std::string, int> seen;
    // Counts identical lines. Whole lines give exactly two distinct texts, 1000 times each; a torn
    // line would add a third.
    for (size_t i = 1; i < lines.size(); ++i) ++seen[lines[i]];
    ASSERT_EQ(seen.size(), 2u) << "a torn or mixed line";
    for (const auto& [line, n] : seen) {
        EXPECT_EQ(n, kLines);
        EXPECT_TRUE(line.rfind("AAAAAAAAAAAAAAA1" + S, 0) == 0 || line.rfind("BBBBBBBBBBBBBBB2" + S, 0) == 0) << line;
    }
}

TEST_F(DataAppend, FieldListsKeepTheTableOrder) {
    std::string descriptors, names;
    // The wanted names only select; the order is the table's, so CODE comes before PRICE. The
    // lower-case "desc" selects nothing, as names must match in case. A descriptor reads
    // name;type;length;decimals.
    dm->GetFieldLists(dm->tPosLine, "PRICE" + S + "CODE" + S + "desc", descriptors, names);
    EXPECT_EQ(names, "CODE" + S + "PRICE");
    EXPECT_EQ(descriptors, "CODE;C;16;0" + S + "PRICE;N;12;2");
    EXPECT_FALSE(dm->tPosLine.Active());
    // An empty selection means all fields.
    dm->GetFieldLists(dm->tNexTrans, "", descriptors, names);
    EXPECT_EQ(descriptors, "PIZZA;N;6;0" + S + "TRANS;N;10;0");
}

TEST_F(DataAppend, RecordLineShowsNullsEmptyAndDatesAsDayMonthYear) {
    TDMTable& t = dm->tTRSSA_;
    t.Open();
    t.Append();
    t.FieldByName("CATEG").SetAsString("1");
    t.FieldByName("DYES").SetAsString("12.5");
    t.FieldByName("TR_DATE").SetAsDateTime(EncodeDate(2026, 3, 7));
    t.Post();
    std::string line;
    // Unlike GetFieldLists, the line follows the order of the names asked for. QYES was not set,
    // so it leaves two separators side by side.
    dm->GetRecordLine(t, TAwkParser('\xA6', "TR_DATE" + S + "QYES" + S + "DYES" + S + "CATEG"), line);
    EXPECT_EQ(line, "07/03/2026" + S + S + "12.5" + S + "1");
    t.Close();
    TDbfTable raw;   // a table kept in Windows-1252, where the separator byte can be stored
    raw.SetDatabaseName(data);
    raw.SetTableName("RAW.DBF");
    raw.CreateTable({{"A", 'C', 10, 0, 0}, {"B", 'C', 4, 0, 0}});
    raw.Open();
    raw.Append();
    // A separator or CR inside a value would split it when the line is read back, so both are
    // expected as blanks: "x y z".
    raw.FieldByName("A").SetAsString("x" + S + "y\rz");
    raw.FieldByName("B").SetAsString("b");
    raw.Post();
    dm->GetRecordLine(raw, TAwkParser('\xA6', "A" + S + "B"), line);
    EXPECT_EQ(line, "x y z" + S + "b");
    raw.Close();
}

} // namespace
