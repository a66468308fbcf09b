// NTX indexes under the faults a store meets: another station changing the index under
// a walk, damaged free lists and entries, and a station killed in the middle of a change.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "ExprFixture.h"
#include "SweepSample.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxDbfIndex.h"
#include "dbf/NtxIndex.h"

namespace {

using exprtest::FixturePath;
using exprtest::Manifest;

uint32_t Get32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
uint16_t Get16(const std::string& b, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// A fixture index copied into a temporary folder, to be changed there.
std::string CopyFixture(const postest::TTempDir& dir, const std::string& name) {
    postest::CopyFile(FixturePath(name), dir.file(name));
    return dir.file(name);
}

struct TEntry {
    std::string Key;
    uint32_t Rec;
    bool operator<(const TEntry& o) const { return Key != o.Key ? Key < o.Key : Rec < o.Rec; }
    bool operator==(const TEntry& o) const { return Key == o.Key && Rec == o.Rec; }
};

std::vector<TEntry> Entries(TNtxIndex& ix) {
    std::vector<TEntry> out;
    ix.ForEach([&](std::string_view k, uint32_t r) { out.push_back({std::string(k), r}); });
    return out;
}

// Resets the hook however a test ends.
struct THookGuard {
    ~THookGuard() { DbfWriteHook = nullptr; }
};

} // namespace

TEST(NtxFaults, AWalkAmongEqualKeysOutOfRecordOrderSurvivesAnotherStationsInsert) {
    postest::TTempDir dir;
    const std::string path = CopyFixture(dir, "stock_nm.ntx");
    // Record 5's key was changed to one that 55, 88 and 300 had: it stands after them.
    const auto& recnos = Manifest()["files"]["stock_nm.ntx"]["recnos"];
    std::vector<uint32_t> order = recnos.get<std::vector<uint32_t>>();
    const size_t at = size_t(std::find(order.begin(), order.end(), 5u) - order.begin());
    ASSERT_EQ(order[at - 1], 300u);
    ASSERT_EQ(order[at + 1], 156u);

    auto mine = TNtxIndex::Open(path);
    auto other = TNtxIndex::Open(path);
    auto standOn5 = [&] {
        for (bool ok = mine->First(); ok && mine->RecNo() != 5; ok = mine->Next()) {
        }
        ASSERT_EQ(mine->RecNo(), 5u);
    };
    standOn5();
    ASSERT_TRUE(other->Insert("ZZZ", 999));
    ASSERT_TRUE(mine->Next());
    EXPECT_EQ(mine->RecNo(), 156u);

    standOn5();
    ASSERT_TRUE(other->Insert("AAA", 998));
    ASSERT_TRUE(mine->Prev());
    EXPECT_EQ(mine->RecNo(), 300u);
}

TEST(NtxFaults, AFreeListLeadingToALivePageStopsInsertsBeforeAnyWrite) {
    struct TCase {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const TCase cases[] = {
        {"head on a tree page",
         [](std::string& b) {
             const uint32_t root = Get32(b, 4);
             const uint32_t child = Get32(b, root + Get16(b, root + 2));  // the root's first child
             Put32(b, 8, child);
         }},
        {"head on the root", [](std::string& b) { Put32(b, 8, Get32(b, 4)); }},
        {"a cycle back to the head",
         [](std::string& b) {
             uint32_t off = Get32(b, 8), last = 0;
             while (off) {
                 last = off;
                 off = Get32(b, off + Get16(b, off + 2));
             }
             Put32(b, last + Get16(b, last + 2), Get32(b, 8));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        postest::TTempDir dir;
        const std::string path = CopyFixture(dir, "churn_k.ntx");
        std::string bytes = postest::ReadFile(path);
        c.damage(bytes);
        postest::WriteFile(path, bytes);

        auto ix = TNtxIndex::Open(path);
        std::vector<TEntry> before = Entries(*ix);
        ASSERT_EQ(before.size(), 2417u);
        std::mt19937 rng(7);
        size_t added = 0;
        bool refused = false;
        for (int i = 0; i < 400 && !refused; ++i) {
            std::string key(10, ' ');
            for (auto& ch : key) ch = char('A' + rng() % 26);
            try {
                ix->Insert(key, 10000 + uint32_t(i));
                before.push_back({key, 10000 + uint32_t(i)});
                ++added;
            } catch (const EDbfError& e) {
                refused = true;
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("free page list"), std::string::npos) << e.what();
            }
        }
        EXPECT_TRUE(refused);
        // Nothing of the refused insert reached the file: every entry is there once, in order.
        auto again = TNtxIndex::Open(path);
        EXPECT_NO_THROW(again->Check());
        std::vector<TEntry> after = Entries(*again);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end(),
                               [](const TEntry& a, const TEntry& b) { return a.Key == b.Key && a.Rec == b.Rec; }));
        EXPECT_FALSE(again->Dirty());
    }
}

TEST(NtxFaults, AnEntryForRecordZeroIsDamageNotTheEnd) {
    postest::TTempDir dir;
    const std::string path = CopyFixture(dir, "types_nm.ntx");
    std::string bytes = postest::ReadFile(path);
    const uint32_t root = Get32(bytes, 4);
    const uint16_t slot = Get16(bytes, root + 2 + 2 * 3);  // the fourth entry
    Put32(bytes, root + slot + 4, 0);
    postest::WriteFile(path, bytes);
    auto ix = TNtxIndex::Open(path);
    try {
        for (bool ok = ix->First(); ok; ok = ix->Next()) {
        }
        FAIL() << "the walk ended quietly";
    } catch (const EDbfError& e) {
        EXPECT_EQ(e.FileName(), path);
        EXPECT_NE(std::string(e.what()).find("record 0"), std::string::npos) << e.what();
    }
}

// 2,000 inserts into a copy of a fixture index whose pages are full, after 1,500 that
// fill its root, so that leaves, branches and the root split. Before each write the file
// is copied as a kill would leave it: every entry committed before the cut insert is
// still found (in a sample of the cut states, each kind of split; all of them with
// POS_FULL_SWEEPS=1), and the dirty mark is set exactly while a change of several pages is
// cut short. Real kills of a child process during the root split give the same.
TEST(NtxFaults, AKillBetweenAnyTwoWritesKeepsEveryOldKeyAndMarksTheCut) {
    postest::TTempDir dir;
    const std::string path = CopyFixture(dir, "sales_cc.ntx");
    const std::string start = dir.file("start.ntx"), snap = dir.file("snap.ntx");
    const int kPrepare = 1500, kInserts = 2000;
    auto ix = TNtxIndex::Open(path);
    std::vector<TEntry> committed = Entries(*ix);
    ASSERT_EQ(committed.size(), 5000u);
    // New keys spread like the old ones: an old key with other digits at its end.
    std::vector<TEntry> adds;
    std::mt19937 rng(2024);
    for (int i = 0; i < kPrepare + kInserts; ++i) {
        std::string k = committed[rng() % committed.size()].Key;
        for (size_t c = k.size() - 3; c < k.size(); ++c) k[c] = char('0' + rng() % 10);
        adds.push_back({k, 10001 + uint32_t(i)});
    }
    for (int i = 0; i < kPrepare; ++i) ix->Insert(adds[size_t(i)].Key, adds[size_t(i)].Rec);
    postest::CopyFile(path, start);
    committed = Entries(*ix);
    std::sort(committed.begin(), committed.end());

    // The writes of each insert, counted on a copy first: the states inside a change of
    // several pages (before write j of an insert of w writes, 0 < j < w, w > 2) are checked by
    // kind "w/j", a sample of each kind or every one with POS_FULL_SWEEPS=1 (SweepSample.h).
    std::vector<int> writesOf(kInserts, 0);
    {
        const std::string count = dir.file("count.ntx");
        postest::CopyFile(start, count);
        auto counted = TNtxIndex::Open(count);
        THookGuard guard;
        int* writes = nullptr;
        DbfWriteHook = [&](const std::string& p, TDbfWriteKind) {
            if (p == count) ++*writes;
        };
        for (int i = 0; i < kInserts; ++i) {
            writes = &writesOf[size_t(i)];
            counted->Insert(adds[size_t(kPrepare + i)].Key, adds[size_t(kPrepare + i)].Rec);
        }
        DbfWriteHook = nullptr;
    }
    std::vector<std::pair<int, int>> states;
    std::vector<std::string> kinds;
    for (int i = 0; i < kInserts; ++i)
        for (int j = 1, w = writesOf[size_t(i)]; w > 2 && j < w; ++j) {
            states.push_back({i, j});
            kinds.push_back(std::to_string(w) + "/" + std::to_string(j));
        }
    ASSERT_GT(states.size(), 100u);
    std::set<std::pair<int, int>> checked;
    for (size_t k : postest::SweepSample("NtxFaults.AKillBetweenAnyTwoWrites", kinds, 3)) checked.insert(states[k]);

    // Opens a copy of the file as a kill left it.
    auto checkCopy = [&](const std::string& file, const std::vector<TEntry>& old) {
        auto copy = TNtxIndex::Open(file, false, true);
        EXPECT_TRUE(copy->Dirty());
        std::vector<TEntry> walk = Entries(*copy);
        std::sort(walk.begin(), walk.end());
        EXPECT_TRUE(std::includes(walk.begin(), walk.end(), old.begin(), old.end()));
        for (const auto& e : old)
            if (!copy->GoTo(e.Key, e.Rec)) {
                ADD_FAILURE() << "not found: " << e.Key << " " << e.Rec;
                break;
            }
    };

    THookGuard guard;
    // the file before each write of the insert under way: whole for a state to check, else
    // its header page
    std::vector<std::string> before;
    int inserting = 0;
    DbfWriteHook = [&](const std::string& p, TDbfWriteKind) {
        if (p != path) return;
        if (checked.count({inserting, int(before.size())})) {
            before.push_back(postest::ReadFile(path));
            return;
        }
        std::string head(1024, '\0');
        std::ifstream in(path, std::ios::binary);
        in.read(head.data(), std::streamsize(head.size()));
        before.push_back(std::move(head));
    };
    for (int i = 0; i < kInserts; ++i) {
        before.clear();
        inserting = i;
        const TEntry& add = adds[size_t(kPrepare + i)];
        ASSERT_TRUE(ix->Insert(add.Key, add.Rec));
        // One page and its header leave the old tree or the new one, never marked; the
        // states inside a change of several pages are the ones to walk and search.
        const int w = writesOf[size_t(i)];
        ASSERT_EQ(int(before.size()), w) << "insert " << i << " wrote otherwise than on the copy";
        for (int j = 0; j < w; ++j) {
            if (w > 2 && j > 0) {
                if (!checked.count({i, j})) continue;
                postest::WriteFile(snap, before[size_t(j)]);
                checkCopy(snap, committed);
            } else {
                EXPECT_EQ(before[size_t(j)].substr(1016, 8), std::string(8, '\0'));
            }
        }
        committed.insert(std::upper_bound(committed.begin(), committed.end(), add), add);
    }
    DbfWriteHook = nullptr;
    EXPECT_NO_THROW(ix->Check());
    EXPECT_FALSE(ix->Dirty());
    EXPECT_EQ(ix->Count(), size_t(5000 + kPrepare + kInserts));
    // Splits reached the root: three header writes, four new pages and three cut ones.
    const int most = *std::max_element(writesOf.begin(), writesOf.end());
    ASSERT_GE(most, 10);

    // Real kills during the insert that split the root.
    const int rootSplit = int(std::find(writesOf.begin(), writesOf.end(), most) - writesOf.begin());
    int firstWrite = 0;
    for (int i = 0; i < rootSplit; ++i) firstWrite += writesOf[size_t(i)];
    std::vector<TEntry> old;
    {
        postest::CopyFile(start, dir.file("base.ntx"));
        auto base = TNtxIndex::Open(dir.file("base.ntx"));
        for (int i = 0; i < rootSplit; ++i) base->Insert(adds[size_t(kPrepare + i)].Key, adds[size_t(kPrepare + i)].Rec);
        old = Entries(*base);
        std::sort(old.begin(), old.end());
    }
    for (int j = 2; j <= most; j += 2) {
        SCOPED_TRACE("killed before write " + std::to_string(j) + " of the root split");
        const std::string victim = dir.file("victim.ntx");
        postest::CopyFile(start, victim);
        const int killAt = firstWrite + j;
        pid_t pid = ::fork();
        if (pid == 0) {
            int n = 0;
            DbfWriteHook = [&](const std::string&, TDbfWriteKind) {
                if (++n == killAt) ::raise(SIGKILL);
            };
            auto v = TNtxIndex::Open(victim);
            for (int i = 0; i < kInserts; ++i) v->Insert(adds[size_t(kPrepare + i)].Key, adds[size_t(kPrepare + i)].Rec);
            ::_exit(0);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
        checkCopy(victim, old);
    }
}

TEST(NtxFaults, FlushSyncsTheIndexFile) {
    postest::TTempDir dir;
    postest::CopyFile(FixturePath("types.dbf"), dir.file("types.dbf"));
    postest::CopyFile(FixturePath("types_nm.ntx"), dir.file("types_nm.ntx"));
    THookGuard guard;
    std::vector<std::pair<std::string, TDbfWriteKind>> seen;
    DbfWriteHook = [&](const std::string& p, TDbfWriteKind k) { seen.push_back({p, k}); };
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("types.dbf");
    t.Open();
    NtxOpenIndex(t, "types_nm");
    t.Flush();
    DbfWriteHook = nullptr;
    bool synced = false;
    for (auto& [p, k] : seen) synced = synced || (k == TDbfWriteKind::Sync && p == dir.file("types_nm.ntx"));
    EXPECT_TRUE(synced);
}

TEST(NtxFaults, AnExclusiveIndexWritesItsChangesAtTheFlushAndMarksTheFileMeanwhile) {
    postest::TTempDir dir;
    const std::string path = dir.file("excl.ntx");
    TNtxCreateInfo info;
    info.KeyExpr = "CODE";
    info.KeyLength = 8;
    std::vector<TNtxEntry> entries;
    std::mt19937 rng(5);
    auto key = [&] { return std::to_string(10000000 + rng() % 90000000); };
    for (uint32_t r = 1; r <= 1000; ++r) entries.push_back({key(), r});
    auto ix = TNtxIndex::Create(path, info, entries, false);
    const std::string built = postest::ReadFile(path);
    auto onDisk = [&] { return TNtxIndex::Open(path, false, true); };

    for (uint32_t r = 1001; r <= 3000; ++r) ASSERT_TRUE(ix->Insert(key(), r));
    {
        // Until the flush the file is the tree as built, marked for a reindex.
        auto disk = onDisk();
        EXPECT_TRUE(disk->Dirty());
        EXPECT_EQ(disk->Count(), 1000u);
        EXPECT_EQ(postest::ReadFile(path).substr(1024), built.substr(1024));
    }
    // The cursor stands on the entry just added; moving on finds its place again.
    const std::string last = ix->Key();
    ASSERT_TRUE(ix->GoTo(last, 3000));
    std::string next = ix->Next() ? ix->Key() : std::string();
    EXPECT_TRUE(next.empty() || next >= last);

    ix->Flush();
    {
        auto disk = onDisk();
        EXPECT_FALSE(disk->Dirty());
        EXPECT_NO_THROW(disk->Check());
        EXPECT_EQ(Entries(*disk), Entries(*ix));
    }
    for (uint32_t r = 1; r <= 500; ++r) ASSERT_TRUE(ix->Remove(entries[r - 1].Key, r));
    const std::vector<TEntry> expected = Entries(*ix);
    ix.reset();  // the close writes the rest
    auto disk = onDisk();
    EXPECT_FALSE(disk->Dirty());
    EXPECT_NO_THROW(disk->Check());
    EXPECT_EQ(Entries(*disk), expected);
    EXPECT_EQ(disk->Count(), 2500u);
}
