// Tables under the faults a store meets: an index that fails after the record was
// written, a station appending while another opens, dates at the edge of TDateTime,
// expressions from files, and text that code page 437 cannot hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DbfTestUtil.h"
#include "dbf/DbfExpr.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxDbfIndex.h"

namespace {

struct TTypes {
    postest::TTempDir Dir;
    TDbfTable T;
    explicit TTypes(bool withIndex) {
        postest::CopyFile(dbftest::FixtureDir() + "/types.dbf", Dir.file("types.dbf"));
        postest::CopyFile(dbftest::FixtureDir() + "/types_nm.ntx", Dir.file("types_nm.ntx"));
        T.SetDatabaseName(Dir.path());
        T.SetTableName("types.dbf");
        T.Open();
        if (withIndex) NtxOpenIndex(T, "types_nm");
    }
};

// Another station's damage: the index's only page claims more keys than fit, and the
// header's version moves so that the open index reads the page again.
void DamageIndex(const std::string& path) {
    std::string b = postest::ReadFile(path);
    const size_t root = size_t(uint8_t(b[4])) | size_t(uint8_t(b[5])) << 8 | size_t(uint8_t(b[6])) << 16;
    b[root] = '\xFF';
    b[root + 1] = '\x7F';
    b[2] = char(b[2] + 1);
    postest::WriteFile(path, b);
}

// Makes the next sync of `path` fail for real: the open file under it becomes a pipe,
// which refuses fsync (EINVAL) the way a failing disk refuses it (EIO).
void FailSyncOf(const std::string& path) {
    DbfWriteHook = [path](const std::string& p, TDbfWriteKind k) {
        if (k != TDbfWriteKind::Sync || p != path) return;
        char real[4096];
        ASSERT_NE(::realpath(path.c_str(), real), nullptr);
        for (int fd = 3; fd < 1024; ++fd) {
            char link[64], target[4096];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            const ssize_t n = ::readlink(link, target, sizeof target - 1);
            if (n <= 0 || std::string(target, size_t(n)) != real) continue;
            int pipeFds[2];
            ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
            ::dup2(pipeFds[0], fd);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
    };
}

struct THookGuard {
    ~THookGuard() { DbfWriteHook = nullptr; }
};

} // namespace

TEST(DbfFaults, AFailedSyncOfTheTableOrItsMemoIsAnErrorNotSuccess) {
    for (const char* failing : {"t.dbf", "t.dbt"}) {
        SCOPED_TRACE(failing);
        postest::TTempDir dir;
        TDbfTable::CreateTable(dir.file("t.dbf"), dbftest::Fields({{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}));
        THookGuard guard;
        {
            TDbfTable t;
            t.SetDatabaseName(dir.path());
            t.SetTableName("t.dbf");
            t.Open();
            t.Append();
            t.FieldByName("NAME").SetAsString("kept");
            t.FieldByName("NOTE").SetAsString("memo");
            t.Post();
            FailSyncOf(dir.file(failing));
            try {
                t.Flush();
                ADD_FAILURE() << "a failed sync was reported as success";
            } catch (const EDbfError& e) {
                EXPECT_NE(std::string(e.what()).find(failing), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("sync"), std::string::npos) << e.what();
            }
            DbfWriteHook = nullptr;
        }
        // The record written before the sync is in the file.
        TDbfTable r;
        r.SetDatabaseName(dir.path());
        r.SetTableName("t.dbf");
        r.Open();
        ASSERT_EQ(r.RecordCount(), 1u);
        EXPECT_EQ(r.FieldByName("NAME").AsString(), "kept");
        EXPECT_EQ(r.FieldByName("NOTE").AsString(), "memo");
    }
}

TEST(DbfFaults, AnIndexFailingAfterTheWriteLeavesNoSecondRecordOnRetry) {
    TTypes f(true);
    const uint32_t before = f.T.RecordCount();
    DamageIndex(f.Dir.file("types_nm.ntx"));

    f.T.Append();
    f.T.FieldByName("NAME").SetAsString("Appended");
    try {
        f.T.Post();
        FAIL() << "the damaged index went unnoticed";
    } catch (const EDbfError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("record " + std::to_string(before + 1) + " was saved"), std::string::npos) << what;
        EXPECT_NE(what.find("types_nm.ntx"), std::string::npos) << what;
        EXPECT_NE(what.find("reindex"), std::string::npos) << what;
    }
    EXPECT_EQ(f.T.State(), TDataSetState::Browse);
    EXPECT_THROW(f.T.Post(), EDatabaseError);  // nothing left to post
    EXPECT_EQ(f.T.RecordCount(), before + 1);
    EXPECT_EQ(f.T.RecNo(), before + 1);
    EXPECT_EQ(f.T.FieldByName("NAME").AsString(), "Appended");

    // An edit likewise: saved, out of Edit, and said so.
    f.T.GoTo(1);
    f.T.Edit();
    f.T.FieldByName("NAME").SetAsString("Edited");
    EXPECT_THROW(f.T.Post(), EDbfError);
    EXPECT_EQ(f.T.State(), TDataSetState::Browse);
    f.T.Refresh();
    EXPECT_EQ(f.T.FieldByName("NAME").AsString(), "Edited");
    EXPECT_EQ(f.T.RecordCount(), before + 1);

    // The reindex the error asks for brings table and index together again.
    postest::CopyFile(dbftest::FixtureDir() + "/types_nm.ntx", f.Dir.file("types_nm.ntx"));
    NtxReindex(f.T);
    auto& ix = static_cast<TNtxDbfIndex&>(f.T.Index(0)).Order().Index();
    EXPECT_EQ(ix.Count(), size_t(before + 1));
    EXPECT_TRUE(ix.Seek("Edited"));
    EXPECT_TRUE(ix.Seek("Appended"));
}

TEST(DbfFaults, TheFirstDayOfTDateTimeIsADateNotABlank) {
    TTypes f(false);
    const int d = f.T.FieldIndex("DAY");
    for (const char* text : {"18991230", "30/12/1899"}) {
        SCOPED_TRACE(text);
        f.T.GoTo(1);
        f.T.Edit();
        f.T.Fields(d).SetAsString(text);
        EXPECT_EQ(f.T.Fields(d).RawText(), "18991230");
        f.T.Post();
        f.T.Refresh();
        EXPECT_EQ(f.T.Fields(d).RawText(), "18991230");
        EXPECT_FALSE(f.T.Fields(d).IsNull());
        EXPECT_EQ(f.T.Fields(d).AsString(), "30/12/1899");
        EXPECT_EQ(f.T.CurrentRecord().AsString(d), "30/12/1899");
    }
    // read and written back as a TDateTime it stays the date (and a blank stays blank)
    f.T.Edit();
    const TDateTime first = f.T.Fields(d).AsDateTime();
    EXPECT_FALSE(first.IsEmpty());
    f.T.Fields(d).SetAsDateTime(first);
    EXPECT_EQ(f.T.Fields(d).RawText(), "18991230");
    f.T.Fields(d).SetAsDateTime(TDateTime());
    EXPECT_EQ(f.T.Fields(d).RawText(), "        ");
    f.T.Fields(d).SetAsDateTime(EncodeDate(1899, 12, 30));
    f.T.Post();
    f.T.Refresh();
    EXPECT_EQ(f.T.Fields(d).RawText(), "18991230");
    EXPECT_EQ(FormatShortDate(f.T.Fields(d).AsDateTime()), "30/12/1899");
    // the day before and after, and a blank, for contrast
    f.T.Edit();
    f.T.Fields(d).SetAsString("18991231");
    EXPECT_EQ(f.T.Fields(d).RawText(), "18991231");
    EXPECT_EQ(f.T.Fields(d).AsDateTime().Value, 1.0);
    f.T.Fields(d).SetAsString("");
    EXPECT_EQ(f.T.Fields(d).RawText(), "        ");
    EXPECT_TRUE(f.T.Fields(d).IsNull());
    f.T.Cancel();
}

namespace {

uint32_t HeaderCount(const std::string& path) {
    const std::string b = postest::ReadFile(path);
    return uint32_t(uint8_t(b[4])) | uint32_t(uint8_t(b[5])) << 8 | uint32_t(uint8_t(b[6])) << 16 | uint32_t(uint8_t(b[7])) << 24;
}

// Three records of which the header counts two: an append cut between its record and
// its count.
std::string CutAppend(postest::TTempDir& dir) {
    const std::string path = dir.file("CUT.DBF");
    TDbfTable::CreateTable(path, {{"N", 'N', 4, 0}});
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("CUT.DBF");
    t.Open();
    for (int i = 1; i <= 3; ++i) {
        t.Append();
        t.Fields(0).SetAsInteger(i);
        t.Post();
    }
    t.Close();
    std::string b = postest::ReadFile(path);
    b[4] = 2;
    postest::WriteFile(path, b);
    return path;
}

std::vector<int64_t> Values(TDbfTable& t) {
    std::vector<int64_t> v;
    for (t.First(); !t.Eof(); t.Next()) v.push_back(t.Fields(0).AsInteger());
    return v;
}

} // namespace

// Whatever opens the table next, the record the header does not count is never lost nor
// appended over, and the count is repaired by the first open that may write.
TEST(DbfFaults, ARecordTheHeaderDoesNotCountIsCountedNotOverwritten) {
    const std::vector<int64_t> all{1, 2, 3}, more{1, 2, 3, 4};
    struct TCase {
        const char* what;
        bool exclusive, readOnly;
        bool repairedAtOpen;   // else at flush (shared: by the next writer)
    };
    for (const TCase& c : {TCase{"exclusive", true, false, true}, TCase{"exclusive read-only", true, true, false},
                           TCase{"shared", false, false, false}, TCase{"shared read-only", false, true, false}}) {
        SCOPED_TRACE(c.what);
        postest::TTempDir dir;
        const std::string path = CutAppend(dir);
        TDbfTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName("CUT.DBF");
        t.SetExclusive(c.exclusive);
        t.SetReadOnly(c.readOnly);
        t.Open();
        EXPECT_EQ(HeaderCount(path), c.repairedAtOpen ? 3u : 2u);
        EXPECT_EQ(t.RecordCount(), 3u);
        EXPECT_EQ(Values(t), all);
        if (c.readOnly) {
            t.Close();
            EXPECT_EQ(HeaderCount(path), 2u);   // a reader writes nothing
            continue;
        }
        t.Flush();
        EXPECT_EQ(HeaderCount(path), 3u);
        t.Append();
        t.Fields(0).SetAsInteger(4);
        t.Post();
        t.Close();
        EXPECT_EQ(HeaderCount(path), 4u);
        TDbfTable back;
        back.SetDatabaseName(dir.path());
        back.SetTableName("CUT.DBF");
        back.SetExclusive(true);
        back.Open();
        EXPECT_EQ(Values(back), more);
    }
    // A shared open that only reads marks the count; its close, a writable open, repairs it.
    postest::TTempDir dir;
    const std::string path = CutAppend(dir);
    {
        TDbfTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName("CUT.DBF");
        t.Open();
        EXPECT_EQ(t.RecordCount(), 3u);
    }
    EXPECT_EQ(HeaderCount(path), 3u);
    // EnsureCounted writes the count at once.
    std::string b = postest::ReadFile(path);
    b[4] = 1;
    postest::WriteFile(path, b);
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("CUT.DBF");
    t.SetReadOnly(false);
    t.Open();
    t.EnsureCounted();
    EXPECT_EQ(HeaderCount(path), 3u);
}

// A second process appends all the while; every open must see a whole table, never
// "the header counts more records than the file size holds".
TEST(DbfFaults, OpeningBesideAnAppendingStationNeverFindsTheTableDamaged) {
    postest::TTempDir dir;
    TDbfTable::CreateTable(dir.file("APP.DBF"), {{"N", 'N', 8, 0}, {"TEXT", 'C', 40, 0}});
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(stop[1]);
        try {
            TDbfTable t;
            t.SetDatabaseName(dir.path());
            t.SetTableName("APP.DBF");
            t.Open();
            // appends until the parent closes its end, at most 20,000
            for (int i = 0; i < 20000; ++i) {
                t.Append();
                t.Fields(0).SetAsInteger(i);
                t.Post();
                pollfd p{stop[0], POLLIN, 0};
                if (::poll(&p, 1, 0) > 0) break;
            }
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(stop[0]);
    int failures = 0;
    std::string first;
    uint32_t seen = 0;
    for (int i = 0; i < 10000; ++i) {
        TDbfTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName("APP.DBF");
        t.SetReadOnly(true);
        try {
            t.Open();
            seen = t.RecordCount();
        } catch (const EDbfError& e) {
            if (!failures++) first = e.what();
        }
    }
    ::close(stop[1]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(failures, 0) << first;
    EXPECT_GT(seen, 0u);
}

TEST(DbfFaults, DeeplyNestedExpressionsAreRefusedNotAStackOverflow) {
    const std::vector<TDbfExprField> fields = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 8, 2}};
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    struct TCase {
        std::string text;
        bool ok;
    };
    std::string longOr = "NAME = \"A\"", longSum = "QTY";
    for (int i = 0; i < 500; ++i) {
        longOr += " .OR. NAME = \"" + std::to_string(i) + "\"";
        longSum += "+1";
    }
    std::string nots;
    for (int i = 0; i < 5000; ++i) nots += ".NOT. ";
    const TCase cases[] = {
        {deep, false},
        {std::string(100, '(') + "QTY" + std::string(100, ')'), true},
        {longOr, true},
        {longSum, true},
        {nots + ".T.", false},
        {std::string(5000, '-') + "1", false},
        {"LEN(" + std::string(3000, '(') + "NAME" + std::string(3000, ')') + ")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        if (c.ok) {
            EXPECT_NO_THROW(TDbfExpr::Compile(c.text, fields));
            continue;
        }
        try {
            TDbfExpr::Compile(c.text, fields);
            ADD_FAILURE() << "compiled";
        } catch (const EDbfError& e) {
            EXPECT_NE(std::string(e.what()).find("expression nested too deeply"), std::string::npos) << e.what();
            EXPECT_LT(std::string(e.what()).size(), 300u);
        }
    }
}

// Every Windows-1252 byte through code page 437 and back: itself, or the plain sign the
// other stations write for it, never another character.
TEST(DbfFaults, EveryByteSurvivesATranslatedTableOrBecomesItsPlainSign) {
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const char back = Oem437ToCp1252Char(Cp1252ToOem437Char(c));
        if (back == c) continue;
        EXPECT_TRUE(back == '?' || (uint8_t(back) < 0x80 && std::string("SsZzYyAaEIOoU,\"'<>-^~|").find(back) != std::string::npos))
            << std::hex << b << " came back as " << int(uint8_t(back));
    }
    const std::pair<std::string, std::string> cases[] = {
        {"\xA6", "|"}, {"\x80", "?"}, {"\x8A", "S"}, {"\xE9", "\xE9"}, {"\xC7", "\xC7"}, {"\xB3", "\xB3"}, {"\x93x\x94", "\"x\""}};
    postest::TTempDir dir;
    TDbfTable::CreateTable(dir.file("OEM.DBF"), {{"TXT", 'C', 20, 0}});
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("OEM.DBF");
    t.SetTranslateASCII(true);
    t.Open();
    for (const auto& [in, out] : cases) {
        t.Append();
        t.Fields(0).SetAsString(in);
        t.Post();
    }
    t.Close();
    t.Open();
    t.First();
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(dbftest::Hex(in));
        EXPECT_EQ(t.Fields(0).AsString(), out);
        t.Next();
    }
}
