// Forward scans read blocks of records ahead. What such a scan shows must be what a scan
// reading each record when it steps on it shows, whoever changes the table meanwhile:
// the handle itself, another handle, or another process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "DbfTestUtil.h"

namespace {

// More records than one 64 KB block holds.
constexpr uint32_t kRecords = 5000;
constexpr uint32_t kStandAt = 10;   // where the scan stands when the table changes

enum class TMode { Shared, SharedReadAhead, TableLocked, Exclusive };

struct TScanTable {
    postest::TTempDir Dir;
    TScanTable() {
        TDbfTable::CreateTable(Dir.file("scan.dbf"), dbftest::Fields({{"NAME", 'C', 20, 0}}));
        TDbfTable t;
        Open(t, true);
        for (uint32_t r = 1; r <= kRecords; ++r) {
            t.Append();
            t.Fields(0).SetAsString("rec" + std::to_string(r));
            t.Post();
        }
    }
    void Open(TDbfTable& t, bool exclusive = false) const {
        t.SetDatabaseName(Dir.path());
        t.SetTableName("scan.dbf");
        t.SetExclusive(exclusive);
        t.Open();
    }
    // Record r's name changed, and one record appended, through a handle of its own.
    void EditAndAppend(uint32_t r, bool append) const {
        TDbfTable b;
        Open(b);
        b.GoTo(r);
        b.Edit();
        b.Fields(0).SetAsString("changed" + std::to_string(r));
        b.Post();
        if (append) {
            b.Append();
            b.Fields(0).SetAsString("appended");
            b.Post();
        }
    }
    // What a plain scan shows now: the record numbers and names of the visible records.
    std::vector<std::string> Plain() const {
        TDbfTable t;
        Open(t);
        return Names(t);
    }
    static std::vector<std::string> Names(TDbfTable& t, bool fromFirst = true) {
        std::vector<std::string> out;
        if (fromFirst) t.First();
        for (; !t.Eof(); t.Next()) out.push_back(std::to_string(t.RecNo()) + " " + t.Fields(0).AsString());
        return out;
    }
};

// Runs `change` while the scan of a handle in `mode` stands on record kStandAt, then
// scans on; the whole scan is compared with a plain scan of the table as it ends up.
void ScanAcross(TMode mode, const std::function<void(TScanTable&, TDbfTable&)>& change) {
    TScanTable f;
    TDbfTable a;
    if (mode == TMode::SharedReadAhead) a.SetReadAhead(true);
    f.Open(a, mode == TMode::Exclusive);
    if (mode == TMode::TableLocked) ASSERT_TRUE(a.TryFLock());
    std::vector<std::string> seen;
    a.First();
    for (; a.RecNo() < kStandAt; a.Next()) seen.push_back(std::to_string(a.RecNo()) + " " + a.Fields(0).AsString());
    change(f, a);
    ASSERT_EQ(a.RecNo(), kStandAt);
    for (auto& s : TScanTable::Names(a, false)) seen.push_back(s);
    a.Close();
    const std::vector<std::string> plain = f.Plain();
    ASSERT_EQ(seen.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        if (seen[i] != plain[i]) {
            ADD_FAILURE() << "entry " << i << ": the scan saw \"" << seen[i] << "\", the table holds \"" << plain[i] << "\"";
            break;
        }
}

// Its own changes, through the handle that scans: a record ahead edited and deleted, and
// a record appended, coming back to where the scan stood.
void OwnChanges(TScanTable&, TDbfTable& a) {
    a.GoTo(20);
    a.Edit();
    a.Fields(0).SetAsString("own edit");
    a.Post();
    a.GoTo(30);
    a.Delete();
    a.Append();
    a.Fields(0).SetAsString("own append");
    a.Post();
    a.GoTo(kStandAt);
}

} // namespace

TEST(DbfScan, AScanSeesEveryChangeMadeBeforeItReachesTheRecord) {
    struct TCase {
        const char* what;
        TMode mode;
        std::function<void(TScanTable&, TDbfTable&)> change;
    };
    const TCase cases[] = {
        {"shared: another handle edits inside the block and appends", TMode::Shared,
         [](TScanTable& f, TDbfTable&) { f.EditAndAppend(20, true); }},
        {"shared: another handle edits inside the block", TMode::Shared,
         [](TScanTable& f, TDbfTable&) { f.EditAndAppend(20, false); }},
        {"read-ahead: another handle's append is read at the end", TMode::SharedReadAhead,
         [](TScanTable& f, TDbfTable&) { f.EditAndAppend(kRecords - 5, true); }},
        {"read-ahead: another handle edits past the block", TMode::SharedReadAhead,
         [](TScanTable& f, TDbfTable&) { f.EditAndAppend(kRecords - 5, false); }},
        {"read-ahead: a record lock taken reads the block again", TMode::SharedReadAhead,
         [](TScanTable& f, TDbfTable& a) {
             f.EditAndAppend(20, false);
             ASSERT_TRUE(a.RLock(20));
             a.RUnlock(20);
         }},
        {"read-ahead: the table lock taken reads the block again", TMode::SharedReadAhead,
         [](TScanTable& f, TDbfTable& a) {
             f.EditAndAppend(20, false);
             ASSERT_TRUE(a.TryFLock());
         }},
        {"another process edits and appends before the table lock is taken", TMode::Shared,
         [](TScanTable& f, TDbfTable& a) {
             const pid_t pid = ::fork();
             if (pid == 0) {
                 try {
                     f.EditAndAppend(20, true);
                 } catch (...) {
                     ::_exit(1);
                 }
                 ::_exit(0);
             }
             int st = 0;
             ASSERT_EQ(::waitpid(pid, &st, 0), pid);
             ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
             ASSERT_TRUE(a.TryFLock());
         }},
        {"under the table lock: its own edit, delete and append", TMode::TableLocked, OwnChanges},
        {"exclusive: its own edit, delete and append", TMode::Exclusive, OwnChanges},
        {"shared read-ahead: its own edit, delete and append", TMode::SharedReadAhead, OwnChanges},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScanAcross(c.mode, c.change);
    }
}

// Deleting the record the scan stands on moves to the next visible one, read as it is.
TEST(DbfScan, DeletingWhileScanningUnderTheLockVisitsEachRecordOnce) {
    TScanTable f;
    TDbfTable a;
    f.Open(a);
    ASSERT_TRUE(a.TryFLock());
    uint32_t visited = 0;
    for (a.First(); !a.Eof(); ++visited)
        if (a.RecNo() % 2 == 0) a.Delete();
        else a.Next();
    EXPECT_EQ(visited, kRecords);
    a.Unlock();
    const std::vector<std::string> plain = f.Plain();
    ASSERT_EQ(plain.size(), size_t(kRecords / 2));
    EXPECT_EQ(plain.front(), "1 rec1");
    EXPECT_EQ(plain.back(), std::to_string(kRecords - 1) + " rec" + std::to_string(kRecords - 1));
}
