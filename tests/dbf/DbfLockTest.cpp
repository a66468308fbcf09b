// Clipper locks between two processes (fork), and between two datasets of one process,
// which exclude each other too because the locks belong to the open file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "DbfTestUtil.h"
#include "dbf/DbfLocks.h"

namespace {

// A second process that runs body with a pipe pair; the parent talks to it by bytes.
class TChild {
public:
    explicit TChild(const std::function<void(TChild&)>& body) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            FOut = up[1];
            FIn = down[0];
            int rc = 0;
            try {
                body(*this);
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        ::close(up[1]);
        ::close(down[0]);
        FIn = up[0];
        FOut = down[1];
    }
    ~TChild() { Finish(); }
    void Send(char c) { ASSERT_EQ(::write(FOut, &c, 1), 1); }
    char Receive() {
        char c = 0;
        return ::read(FIn, &c, 1) == 1 ? c : '\0';
    }
    int Finish() {
        if (FPid <= 0) return FStatus;
        ::close(FOut);
        int st = 0;
        ::waitpid(FPid, &st, 0);
        ::close(FIn);
        FPid = -1;
        FStatus = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return FStatus;
    }

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1, FStatus = -1;
};

std::string MakeTable(const postest::TTempDir& dir) {
    std::string path = dir.file("LOCKS.DBF");
    TDbfTable::CreateTable(path, {{"N", 'N', 4, 0}});
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("LOCKS.DBF");
    t.Open();
    for (int i = 1; i <= 3; ++i) {
        t.Append();
        t.Fields(0).SetAsInteger(i);
        t.Post();
    }
    return path;
}

void OpenShared(TDbfTable& t, const postest::TTempDir& dir, bool exclusive = false) {
    t.SetDatabaseName(dir.path());
    t.SetTableName("locks.dbf");
    t.SetExclusive(exclusive);
    t.Open();
}

} // namespace

TEST(DbfLocks, RecordLocksExcludeAnotherProcess) {
    postest::TTempDir dir;
    MakeTable(dir);
    TChild child([&](TChild& c) {
        TDbfTable t;
        OpenShared(t, dir);
        t.GoTo(2);
        if (!t.TryRLock()) throw 1;
        c.Send('L');
        c.Receive();           // hold until told
        t.Unlock();
        c.Send('U');
        c.Receive();
    });
    ASSERT_EQ(child.Receive(), 'L');
    TDbfTable t;
    OpenShared(t, dir);
    t.GoTo(2);
    EXPECT_FALSE(t.TryRLock());
    EXPECT_FALSE(t.RLock(2, 2, 1));
    EXPECT_THROW(t.Edit(), EDbfError);      // 10 tries, then a clear error
    EXPECT_EQ(t.State(), TDataSetState::Browse);
    EXPECT_FALSE(t.TryFLock());             // the table lock covers every record
    EXPECT_TRUE(t.RLock(3));
    t.Unlock();
    // The lock sits at Clipper's offset for record 2, length 1.
    int fd = ::open(dir.file("LOCKS.DBF").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_FALSE(dbflock::Lock(fd, dbflock::kRecordBase + 2, 1));
    EXPECT_TRUE(dbflock::Lock(fd, dbflock::kRecordBase + 1, 1));
    ::close(fd);
    child.Send('1');
    ASSERT_EQ(child.Receive(), 'U');
    EXPECT_TRUE(t.TryRLock());
    t.Edit();
    t.Fields(0).SetAsInteger(22);
    t.Post();
    EXPECT_TRUE(t.IsRecordLocked(2));   // taken by hand: kept until Unlock
    t.Unlock();
    child.Send('2');
    EXPECT_EQ(child.Finish(), 0);
}

TEST(DbfLocks, RecordLockRetriesUntilTheOtherSideLetsGo) {
    postest::TTempDir dir;
    MakeTable(dir);
    TChild child([&](TChild& c) {
        TDbfTable t;
        OpenShared(t, dir);
        if (!t.RLock(1, 1, 0)) throw 1;
        c.Send('L');
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        t.Unlock();
        c.Receive();
    });
    ASSERT_EQ(child.Receive(), 'L');
    TDbfTable t;
    OpenShared(t, dir);
    EXPECT_TRUE(t.RLock(1));  // up to 10 tries 50 ms apart: granted on a later try
    child.Send('x');
    EXPECT_EQ(child.Finish(), 0);
}

TEST(DbfLocks, TableLockWaitsAndBlocksRecordLocks) {
    postest::TTempDir dir;
    MakeTable(dir);
    TChild child([&](TChild& c) {
        TDbfTable t;
        OpenShared(t, dir);
        t.FLock();
        c.Send('F');
        c.Receive();
        t.Unlock();
        c.Receive();
    });
    ASSERT_EQ(child.Receive(), 'F');
    TDbfTable t;
    OpenShared(t, dir);
    t.GoTo(1);
    EXPECT_FALSE(t.TryRLock());
    EXPECT_FALSE(t.FLockWithin(60));
    EXPECT_FALSE(t.IsTableLocked());
    child.Send('1');
    t.FLock();  // waits until the other side lets go
    EXPECT_TRUE(t.IsTableLocked());
    // Under the table lock records need no lock of their own, and an append still works.
    t.Edit();
    t.Fields(0).SetAsInteger(11);
    t.Post();
    t.Append();
    t.Fields(0).SetAsInteger(4);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 4u);
    t.Unlock();
    child.Send('2');
    EXPECT_EQ(child.Finish(), 0);
}

TEST(DbfLocks, ExclusiveOpenIsRefusedWhileOthersHaveTheTable) {
    postest::TTempDir dir;
    MakeTable(dir);
    TChild child([&](TChild& c) {
        TDbfTable t;
        OpenShared(t, dir);
        c.Send('O');
        c.Receive();
        t.Close();
        TDbfTable x;
        OpenShared(x, dir, true);
        c.Send('X');
        c.Receive();
    });
    ASSERT_EQ(child.Receive(), 'O');
    TDbfTable t;
    EXPECT_THROW(OpenShared(t, dir, true), EDbfError);
    child.Send('1');
    ASSERT_EQ(child.Receive(), 'X');
    try {
        OpenShared(t, dir, false);
        ADD_FAILURE() << "opened a table held exclusively";
    } catch (const EDbfError& e) {
        EXPECT_NE(std::string(e.what()).find("exclusively"), std::string::npos);
        EXPECT_EQ(e.FileName(), dir.file("LOCKS.DBF"));
    }
    child.Send('2');
    EXPECT_EQ(child.Finish(), 0);
}

TEST(DbfLocks, TwoDatasetsOfOneProcessExcludeEachOtherAndKeepTheirLocks) {
    postest::TTempDir dir;
    MakeTable(dir);
    TDbfTable a, b, c;
    OpenShared(a, dir);
    OpenShared(b, dir);
    OpenShared(c, dir);
    a.GoTo(1);
    ASSERT_TRUE(a.TryRLock());
    b.GoTo(1);
    EXPECT_FALSE(b.TryRLock());
    c.Close();  // closing another open of the file keeps a's lock (a classic POSIX lock would go)
    EXPECT_FALSE(b.TryRLock());
    a.Unlock();
    EXPECT_TRUE(b.TryRLock());
}

// Records held in any order are let go one by one or all at once; letting go of all
// leaves what another open of the file holds between them.
TEST(DbfLocks, RecordsHeldInAnyOrderAreLetGoOneByOneOrTogether) {
    postest::TTempDir dir;
    MakeTable(dir);
    TDbfTable a, b, c;
    OpenShared(a, dir);
    OpenShared(b, dir);
    OpenShared(c, dir);
    ASSERT_TRUE(a.RLock(3, 1, 0));
    ASSERT_TRUE(a.RLock(1, 1, 0));
    ASSERT_TRUE(b.RLock(2, 1, 0));
    EXPECT_TRUE(a.IsRecordLocked(1) && a.IsRecordLocked(3) && !a.IsRecordLocked(2));
    a.RUnlock(3);
    EXPECT_FALSE(a.IsRecordLocked(3));
    EXPECT_TRUE(c.RLock(3, 1, 0));
    c.Unlock();
    ASSERT_TRUE(a.RLock(3, 1, 0));
    a.Unlock();
    EXPECT_FALSE(a.IsRecordLocked(1) || a.IsRecordLocked(3));
    EXPECT_TRUE(c.RLock(1, 1, 0));
    EXPECT_TRUE(c.RLock(3, 1, 0));
    EXPECT_FALSE(c.RLock(2, 1, 0));   // b's, between a's two
    EXPECT_TRUE(b.IsRecordLocked(2));
}

TEST(DbfLocks, ConcurrentAppendsFromTwoProcessesLoseNothing) {
    postest::TTempDir dir;
    MakeTable(dir);
    const int each = 200;
    TChild child([&](TChild& c) {
        TDbfTable t;
        OpenShared(t, dir);
        c.Send('R');
        c.Receive();
        for (int i = 0; i < each; ++i) {
            t.Append();
            t.Fields(0).SetAsInteger(1000 + i);
            t.Post();
        }
    });
    ASSERT_EQ(child.Receive(), 'R');
    TDbfTable t;
    OpenShared(t, dir);
    child.Send('G');
    for (int i = 0; i < each; ++i) {
        t.Append();
        t.Fields(0).SetAsInteger(2000 + i);
        t.Post();
    }
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_EQ(t.RecordCount(), 3u + 2 * each);
    int mine = 0, theirs = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        int64_t v = t.Fields(0).AsInteger();
        mine += v >= 2000;
        theirs += v >= 1000 && v < 2000;
    }
    EXPECT_EQ(mine, each);
    EXPECT_EQ(theirs, each);
    std::string file = postest::ReadFile(dir.file("LOCKS.DBF"));
    uint32_t headerCount = static_cast<unsigned char>(file[4]) | static_cast<unsigned char>(file[5]) << 8;
    EXPECT_EQ(headerCount, 3u + 2 * each);
}
