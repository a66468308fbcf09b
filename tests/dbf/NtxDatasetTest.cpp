// NTX indexes and expression filters on the dataset: seeks, upkeep on every change,
// pack, ranges, exact counts under a filter, temporary ordered tags.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "ExprFixture.h"
#include "common/FileNames.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/DbfQuote.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxBatch.h"
#include "dbf/NtxDbfIndex.h"

namespace {

using exprtest::FixturePath;
using exprtest::Manifest;

struct TSales {
    postest::TTempDir Dir;
    TDbfTable T;
    explicit TSales(bool exclusive = false) {
        for (const char* f : {"sales.dbf", "sales_nm.ntx", "sales_qt.ntx", "sales_dt.ntx", "sales_cc.ntx"}) {
            postest::CopyFile(FixturePath(f), Dir.file(f));
            chmod(Dir.file(f).c_str(), 0644);
        }
        T.SetDatabaseName(Dir.path());
        T.SetTableName("SALES");
        T.SetExclusive(exclusive);
        T.Open();
        for (const char* f : {"sales_nm", "SALES_QT.NTX", "Sales_Dt", "sales_cc"}) NtxOpenIndex(T, f);
    }
};

std::vector<std::pair<std::string, uint32_t>> Entries(TNtxIndex& ix) {
    std::vector<std::pair<std::string, uint32_t>> out;
    ix.ForEach([&](std::string_view k, uint32_t r) { out.emplace_back(std::string(k), r); });
    return out;
}

// Every open index holds what a fresh build from the table holds: the same keys in the
// same order, each with the same records (ties may differ in order after edits).
void ExpectIndexesMatchTheTable(TSales& s, bool exactTies) {
    for (int i = 0; i < s.T.IndexCount(); ++i) {
        auto& idx = dynamic_cast<TNtxDbfIndex&>(s.T.Index(i));
        SCOPED_TRACE(idx.TagName());
        ASSERT_NO_THROW(idx.Order().Index().Check());
        TNtxOrderOptions o;
        o.KeyExpr = idx.Order().Index().KeyExpr();
        o.ForExpr = idx.Order().Index().ForExpr();
        auto fresh = TNtxDbfIndex::Create(s.T, s.Dir.file("fresh.ntx"), o);
        auto got = Entries(idx.Order().Index()), want = Entries(fresh->Order().Index());
        ASSERT_EQ(got.size(), want.size());
        if (exactTies) {
            EXPECT_EQ(got, want);
            continue;
        }
        for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k].first, want[k].first) << k;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST(NtxDataset, SeeksOnTheActiveIndex) {
    TSales s;
    NtxSelectTag(s.T, "SALES_NM");
    EXPECT_EQ(NtxActiveTag(s.T), "SALES_NM");
    EXPECT_TRUE(NtxFindKey(s.T, "Quindun Olfogil"));
    EXPECT_EQ(s.T.RecNo(), 100u);
    EXPECT_EQ(s.T.FieldByName("NAME").AsString(), "Quindun Olfogil");
    s.T.Next();  // on in index order: the next duplicate
    EXPECT_EQ(s.T.FieldByName("NAME").AsString(), "Quindun Olfogil");
    EXPECT_FALSE(NtxFindKey(s.T, "Mzzzz"));
    EXPECT_TRUE(s.T.Eof());
    EXPECT_FALSE(NtxFindKey(s.T, "Mzzzz", false, true));
    EXPECT_FALSE(s.T.Eof());
    EXPECT_EQ(s.T.RecNo(), 391u);
    EXPECT_FALSE(NtxFindKey(s.T, "Quindun", true));  // exact: the whole key must match
    EXPECT_TRUE(NtxFindKey(s.T, "Quindun"));
    NtxSelectTag(s.T, "sales_qt");
    EXPECT_TRUE(NtxSeek(s.T, TXValue::Num(-12345.6)));
    EXPECT_EQ(s.T.RecNo(), 1234u);
    EXPECT_TRUE(NtxFindKey(s.T, "85813.68"));
    EXPECT_EQ(s.T.RecNo(), 10u);
    EXPECT_THROW(NtxSeek(s.T, TXValue::Char("x")), EDbfError);
    NtxSelectTag(s.T, "SALES_DT");
    EXPECT_TRUE(NtxFindKey(s.T, "2003"));
    EXPECT_EQ(s.T.RecNo(), 1222u);
    EXPECT_THROW(NtxSelectTag(s.T, "NOSUCH"), EDatabaseError);
    NtxSelectTag(s.T, "");
    EXPECT_THROW(NtxFindKey(s.T, "x"), EDatabaseError);
}

TEST(NtxDataset, EveryChangeKeepsEveryIndexUpToDate) {
    // Shared, and exclusive: its indexes keep their changes in memory until the close.
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        TSales s(exclusive);
        NtxSelectTag(s.T, "SALES_NM");
        std::mt19937 rng(5);
        for (int i = 0; i < 40; ++i) {
            s.T.Append();
            s.T.FieldByName("NAME").SetAsString("New " + std::to_string(rng() % 7));
            s.T.FieldByName("QTY").SetAsFloat(double(int(rng() % 2000) - 1000) / 4);
            s.T.FieldByName("SOLD").SetAsString(i % 5 ? "20180704" : "");
            s.T.Post();
            // the table stands on the new record in the active order, and steps from it
            const uint32_t added = s.T.RecNo();
            ASSERT_EQ(added, s.T.RecordCount());
            s.T.Next();
            if (!s.T.Eof()) {
                s.T.Prior();
                EXPECT_EQ(s.T.RecNo(), added);
            }
        }
        ExpectIndexesMatchTheTable(s, true);
        for (int i = 0; i < 60; ++i) {
            s.T.GoTo(1 + uint32_t(rng() % s.T.RecordCount()));
            s.T.Edit();
            if (i % 3 == 0) s.T.FieldByName("NAME").SetAsString("Edited " + std::to_string(i % 4));
            if (i % 3 == 1) s.T.FieldByName("QTY").SetAsFloat(-0.5 * i);
            if (i % 3 == 2) s.T.FieldByName("SOLD").SetAsString("20010101");
            s.T.Post();
        }
        ExpectIndexesMatchTheTable(s, false);
        // the table stands on the edited record in the active order after a post
        s.T.GoTo(77);
        s.T.Edit();
        s.T.FieldByName("NAME").SetAsString("AAAA first");
        s.T.Post();
        s.T.Prior();
        EXPECT_TRUE(s.T.Bof());
        for (int i = 0; i < 30; ++i) {
            s.T.GoTo(1 + uint32_t(rng() % s.T.RecordCount()));
            if (!s.T.Deleted()) s.T.Delete();
        }
        s.T.GoTo(5);
        if (!s.T.Deleted()) s.T.Delete();
        s.T.SetShowDeleted(true);
        s.T.GoTo(5);
        s.T.Recall();
        s.T.SetShowDeleted(false);
        ExpectIndexesMatchTheTable(s, false);
        // a seek passes over deleted records: record 100's duplicates follow it
        NtxSelectTag(s.T, "SALES_NM");
        s.T.GoTo(100);
        s.T.Delete();
        EXPECT_TRUE(NtxFindKey(s.T, "Quindun Olfogil"));
        EXPECT_NE(s.T.RecNo(), 100u);
        EXPECT_EQ(s.T.FieldByName("NAME").AsString(), "Quindun Olfogil");
        if (exclusive) {
            // After the close the files hold it all, read again shared.
            s.T.Close();
            s.T.SetExclusive(false);
            s.T.Open();
            for (const char* f : {"sales_nm", "SALES_QT.NTX", "Sales_Dt", "sales_cc"}) NtxOpenIndex(s.T, f);
            for (int i = 0; i < s.T.IndexCount(); ++i)
                EXPECT_FALSE(dynamic_cast<TNtxDbfIndex&>(s.T.Index(i)).Order().Index().Dirty());
            ExpectIndexesMatchTheTable(s, false);
        }
    }
}

// A key that is a field alone moves when any byte of the field changes (its first, its
// last, one between), and stays when the change is elsewhere in the record.
TEST(NtxDataset, AKeyFieldChangedInOneByteMovesItsEntry) {
    TSales s;
    TNtxOrderOptions o;
    o.KeyExpr = "GRP";
    NtxCreateIndex(s.T, "sales_gp", o);
    struct TCase {
        const char* What;
        const char* From;
        const char* To;
    };
    const TCase cases[] = {{"its first byte", "K10", "L10"}, {"its last byte", "K10", "K11"}, {"a byte between", "K10", "K20"}};
    uint32_t rec = 7;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        for (const char* value : {c.From, c.To}) {
            s.T.GoTo(rec);
            s.T.Edit();
            s.T.FieldByName("GRP").SetAsString(value);
            s.T.Post();
        }
        ExpectIndexesMatchTheTable(s, false);
        rec += 100;
    }
    s.T.GoTo(rec);
    s.T.Edit();
    s.T.FieldByName("QTY").SetAsFloat(1.5);
    s.T.Post();
    ExpectIndexesMatchTheTable(s, false);
}

// An index is passed over by a change that leaves the bytes its key and FOR condition
// read alone, so it must know every one of them: each field of a key of several, a field
// only its condition reads, the delete flag DELETED() reads.
TEST(NtxDataset, AnIndexFollowsEveryFieldItsKeyAndConditionRead) {
    TSales s;
    const struct {
        const char* Key;
        const char* For;
    } indexes[] = {{"GRP+UPPER(NAME)", ""}, {"NAME", "QTY > 0"}, {"IIF(DELETED(), \"D\", \"L\")+GRP", ""},
                   {"GRP", ".NOT. DELETED() .AND. DTOS(SOLD) > \"2015\""}};
    int n = 0;
    for (const auto& x : indexes) {
        TNtxOrderOptions o;
        o.KeyExpr = x.Key;
        o.ForExpr = x.For;
        NtxCreateIndex(s.T, "extra" + std::to_string(n++), o);
    }
    const std::function<void(TDbfTable&)> changes[] = {
        [](TDbfTable& t) { t.Edit(); t.FieldByName("GRP").SetAsString("Z99"); t.Post(); },
        [](TDbfTable& t) { t.Edit(); t.FieldByName("NAME").SetAsString("zz renamed"); t.Post(); },
        [](TDbfTable& t) { t.Edit(); t.FieldByName("QTY").SetAsFloat(-3); t.Post(); },
        [](TDbfTable& t) { t.Edit(); t.FieldByName("QTY").SetAsFloat(4); t.Post(); },
        [](TDbfTable& t) { t.Edit(); t.FieldByName("SOLD").SetAsString("20101231"); t.Post(); },
        [](TDbfTable& t) { t.Edit(); t.FieldByName("SOLD").SetAsString("20201231"); t.Post(); },
        [](TDbfTable& t) { t.Delete(); },
        [](TDbfTable& t) { t.Recall(); },
    };
    s.T.SetShowDeleted(true);
    for (uint32_t rec : {3u, 150u}) {
        for (size_t k = 0; k < std::size(changes); ++k) {
            SCOPED_TRACE("record " + std::to_string(rec) + ", change " + std::to_string(k));
            s.T.GoTo(rec);
            changes[k](s.T);
            ExpectIndexesMatchTheTable(s, false);
        }
    }
}

// The changes of an import: keys moved on every index, records added and deleted.
void ImportLikeChange(TDbfTable& t, int i) {
    if (i % 9 == 4) {
        t.Append();
        t.FieldByName("NAME").SetAsString("Added " + std::to_string(i % 5));
        t.FieldByName("QTY").SetAsFloat(i / 4.0);
        t.FieldByName("SOLD").SetAsString("20200101");
        t.Post();
        return;
    }
    t.GoTo(1 + uint32_t(i * 37) % t.RecordCount());
    if (i % 13 == 6) {
        if (!t.Deleted()) t.Delete();
        return;
    }
    t.Edit();
    t.FieldByName("NAME").SetAsString("Imported " + std::to_string(i % 11));
    t.FieldByName("QTY").SetAsFloat(-0.25 * (i % 17));
    if (i % 2) t.FieldByName("SOLD").SetAsString("2019" + std::string(i % 3 ? "0611" : "1231"));
    t.Post();
}

// Where two sets of files first differ ("" when alike): the file and the offset.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t f = 0; f < a.size(); ++f) {
        const auto at = std::mismatch(a[f].begin(), a[f].end(), b[f].begin(), b[f].end());
        if (at.first != a[f].end() || at.second != b[f].end())
            return "file " + std::to_string(f) + " at byte " + std::to_string(at.first - a[f].begin()) + " of " +
                   std::to_string(a[f].size()) + " / " + std::to_string(b[f].size());
    }
    return "";
}

std::vector<std::string> SalesFiles(const TSales& s) {
    std::vector<std::string> bytes;
    for (const char* f : {"sales.dbf", "sales_nm.ntx", "sales_qt.ntx", "sales_dt.ntx", "sales_cc.ntx"})
        bytes.push_back(postest::ReadFile(s.Dir.file(f)));
    return bytes;
}

// Changes made in held runs under the table lock leave every file byte for byte as the
// same changes made one by one, at the end of each run; during a run the index files
// carry the mark and the old tree.
TEST(NtxDataset, HeldRunsWriteTheBytesOfTheChangesOneByOne) {
    TSales one, held;
    ASSERT_TRUE(held.T.TryFLock());
    const std::vector<std::string> before = SalesFiles(held);
    int i = 0;
    for (int run : {1, 7, 40, 90}) {
        const int from = i;
        const std::vector<std::string> start = SalesFiles(held);
        {
            TNtxWriteBatch batch;
            NtxHeldIndexes(held.T, [&] {
                for (i = from; i < from + run; ++i) ImportLikeChange(held.T, i);
                if (run != 40) return;
                const std::vector<std::string> during = SalesFiles(held);
                for (size_t f = 1; f < during.size(); ++f) {
                    EXPECT_TRUE(during[f].substr(0, 12) == start[f].substr(0, 12)) << f;
                    EXPECT_TRUE(during[f].substr(1024) == start[f].substr(1024)) << f;
                    EXPECT_EQ(during[f].substr(1016, 8), "CUTSHORT") << f;
                }
            });
        }
        for (int k = from; k < i; ++k) ImportLikeChange(one.T, k);
        ASSERT_EQ(FirstDifference(SalesFiles(held), SalesFiles(one)), "") << "after the run of " << run;
    }
    EXPECT_NE(FirstDifference(SalesFiles(held), before), "");
    held.T.Unlock();
    ExpectIndexesMatchTheTable(held, false);
}

// Record writes held under the table lock: during a run the table file stays as it was
// while reads see the changes; at the run's end the records go in record order, those a
// few blocks apart in one write, before the index pages; every file ends byte for byte as with the changes
// made one by one, appends and delete flags among them (a flag writes what is held first).
TEST(NtxDataset, HeldRecordWritesGoInRecordOrderAtTheRunsEnd) {
    TSales one, held;
    ASSERT_TRUE(held.T.TryFLock());
    held.T.SetHoldWrites(true);
    const auto edit = [](TDbfTable& t, uint32_t rec, const std::string& name) {
        t.GoTo(rec);
        t.Edit();
        t.FieldByName("NAME").SetAsString(name);
        t.Post();
    };
    std::vector<std::string> order;   // "dbf" or "ntx", as the writes came
    DbfWriteHook = [&](const std::string& path, TDbfWriteKind kind) {
        if (kind == TDbfWriteKind::Write && path.size() > 4)
            order.push_back(strcasecmp(path.c_str() + path.size() - 4, ".dbf") == 0 ? "dbf" : "ntx");
    };
    const std::vector<std::pair<uint32_t, std::string>> edits = {
        {10, "Held 1"}, {3, "Held 2"}, {4000, "Held 7"}, {11, "Held 3"}, {12, "Held 4"}, {40, "Held 5"}, {3, "Held 6"}};
    const std::vector<std::string> start = SalesFiles(held);
    {
        TNtxWriteBatch batch;
        NtxHeldIndexes(held.T, [&] {
            for (const auto& [rec, name] : edits) edit(held.T, rec, name);
            EXPECT_TRUE(SalesFiles(held)[0] == start[0]);
            held.T.GoTo(3);
            EXPECT_EQ(held.T.FieldByName("NAME").AsString(), "Held 6");
            held.T.GoTo(11);
            EXPECT_EQ(held.T.FieldByName("NAME").AsString(), "Held 3");
            order.clear();
            held.T.WriteHeldRecords();
        });
    }
    DbfWriteHook = nullptr;
    // records 3 to 40 in one write (those between them as they were), record 4000 in
    // another, then each index's pages and header
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3), (std::vector<std::string>{"dbf", "dbf", "ntx"}));
    EXPECT_EQ(std::count(order.begin(), order.end(), "dbf"), 2);
    for (const auto& [rec, name] : edits) edit(one.T, rec, name);
    ASSERT_EQ(FirstDifference(SalesFiles(held), SalesFiles(one)), "");

    int i = 0;
    for (int run : {9, 60}) {
        const int from = i;
        {
            TNtxWriteBatch batch;
            NtxHeldIndexes(held.T, [&] {
                for (i = from; i < from + run; ++i) ImportLikeChange(held.T, i);
                held.T.WriteHeldRecords();
            });
        }
        for (int k = from; k < i; ++k) ImportLikeChange(one.T, k);
        ASSERT_EQ(FirstDifference(SalesFiles(held), SalesFiles(one)), "") << "after the run of " << run;
    }
    // what a run leaves held is written before the table lock goes
    edit(held.T, 5, "Held at the unlock");
    held.T.Unlock();
    edit(one.T, 5, "Held at the unlock");
    EXPECT_EQ(FirstDifference(SalesFiles(held), SalesFiles(one)), "");
    ExpectIndexesMatchTheTable(held, false);
}

// A run whose records could not all be written is abandoned: each index the run moved
// keeps its old tree under the mark, and the rebuild it asks for follows the table.
TEST(NtxDataset, AnAbandonedRunLeavesItsIndexesMarkedWithTheirOldTree) {
    TSales s;
    ASSERT_TRUE(s.T.TryFLock());
    s.T.SetHoldWrites(true);
    const std::vector<std::string> start = SalesFiles(s);
    {
        TNtxWriteBatch batch;
        NtxHeldIndexes(s.T, [&] {
            for (uint32_t rec : {7u, 2u, 9u}) {
                s.T.GoTo(rec);
                s.T.Edit();
                s.T.FieldByName("NAME").SetAsString("Not written " + std::to_string(rec));
                s.T.FieldByName("QTY").SetAsFloat(rec * 1.5);
                s.T.Post();
            }
            DbfWriteHook = [](const std::string&, TDbfWriteKind) { throw std::runtime_error("No space left on device"); };
            EXPECT_THROW(s.T.WriteHeldRecords(), std::runtime_error);
            DbfWriteHook = nullptr;
            TNtxWriteBatch::Abandon();
        });
    }
    const std::vector<std::string> after = SalesFiles(s);
    EXPECT_TRUE(after[0] == start[0]);
    for (size_t f = 1; f < after.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(after[f].substr(1024) == start[f].substr(1024));
    }
    // the indexes on the name and the quantity were moved and are marked; the date's was not
    for (int k = 0; k < s.T.IndexCount(); ++k) {
        const std::string tag = s.T.Index(k).TagName();
        EXPECT_EQ(s.T.Index(k).Dirty(), strcasecmp(tag.c_str(), "sales_dt") != 0) << tag;
    }
    s.T.GoTo(7);
    EXPECT_NE(s.T.FieldByName("NAME").AsString(), "Not written 7");
    EXPECT_EQ(s.T.RebuildDirtyIndexes(), 3);
    s.T.Unlock();
    ExpectIndexesMatchTheTable(s, false);
}

// A run cut short as its pages are written: the record changes are in the table, the
// index files still hold the old tree and the mark; the rebuild the mark asks for makes
// them the table's again.
TEST(NtxDataset, ARunCutShortLeavesItsIndexesMarkedForTheRebuild) {
    TSales s;
    ASSERT_TRUE(s.T.TryFLock());
    std::map<std::string, int> writes;
    DbfWriteHook = [&](const std::string& path, TDbfWriteKind) {
        // the mark goes on, the first page write is where the process dies
        if (path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".ntx") == 0 && ++writes[path] == 2)
            throw std::runtime_error("cut");
    };
    EXPECT_THROW(
        {
            TNtxWriteBatch batch;
            NtxHeldIndexes(s.T, [&] {
                for (int i = 0; i < 30; ++i) ImportLikeChange(s.T, i);
            });
        },
        std::runtime_error);
    DbfWriteHook = nullptr;
    s.T.Close();
    s.T.Open();
    for (const char* f : {"sales_nm", "SALES_QT.NTX", "Sales_Dt", "sales_cc"}) NtxOpenIndex(s.T, f);
    for (int k = 0; k < s.T.IndexCount(); ++k) EXPECT_TRUE(s.T.Index(k).Dirty()) << k;
    ASSERT_TRUE(s.T.TryFLock());
    EXPECT_EQ(s.T.RebuildDirtyIndexes(), 4);
    s.T.Unlock();
    ExpectIndexesMatchTheTable(s, false);
    s.T.GoTo(1);
    EXPECT_EQ(s.T.FieldByName("NAME").AsString(), "Imported 0");
}

TEST(NtxDataset, PackRebuildsTheIndexes) {
    TSales s(true);
    for (uint32_t r : {1u, 2u, 50u, 4999u, 5000u}) {
        s.T.GoTo(r);
        s.T.Delete();
    }
    s.T.Pack();
    EXPECT_EQ(s.T.RecordCount(), 4995u);
    ExpectIndexesMatchTheTable(s, true);
}

TEST(NtxDataset, RangesFiltersAndExactCounts) {
    TSales s;
    auto raw = exprtest::LoadRawTable(FixturePath("sales.dbf"));
    int soldField = -1, qtyField = -1, okField = -1;
    for (size_t i = 0; i < raw.Fields.size(); ++i) {
        if (raw.Fields[i].Name == "SOLD") soldField = int(i);
        if (raw.Fields[i].Name == "QTY") qtyField = int(i);
        if (raw.Fields[i].Name == "OK") okField = int(i);
    }
    TDbfBufferRecord rec(raw.Fields);
    auto count = [&](const char* expr) {
        auto e = TDbfExpr::CompileCondition(expr, raw.Fields);
        uint32_t n = 0;
        for (uint32_t r = 1; r <= raw.Records.size(); ++r) {
            rec.Set(raw.Records[r - 1], r);
            n += e.IsTrue(rec);
        }
        return n;
    };
    (void)soldField; (void)qtyField; (void)okField;
    NtxSelectTag(s.T, "SALES_DT");
    ASSERT_TRUE(NtxSetRange(s.T, "2003", "2004"));
    uint32_t walked = 0;
    for (; !s.T.Eof(); s.T.Next()) {
        std::string d = DateToDbf(s.T.FieldByName("SOLD").AsDateTime());
        ASSERT_TRUE(d.rfind("2003", 0) == 0 || d.rfind("2004", 0) == 0) << d;
        ++walked;
    }
    uint32_t inRange = count("LEFT(DTOS(SOLD),4) = \"2003\" .OR. LEFT(DTOS(SOLD),4) = \"2004\"");
    EXPECT_EQ(walked, inRange);
    EXPECT_EQ(s.T.ExactCount(), inRange);
    s.T.Last();
    EXPECT_EQ(DateToDbf(s.T.FieldByName("SOLD").AsDateTime()).substr(0, 4), "2004");
    // a filter on top of the range
    DbfSetFilterText(s.T, "QTY > 0 .AND. OK");
    EXPECT_EQ(s.T.ExactCount(), count("(LEFT(DTOS(SOLD),4) = \"2003\" .OR. LEFT(DTOS(SOLD),4) = \"2004\") .AND. QTY > 0 .AND. OK"));
    NtxClearRange(s.T);
    EXPECT_EQ(s.T.ExactCount(), uint32_t(Manifest()["files"]["sales_fr.ntx"]["key_count"].get<int>()));
    // a search built from typed text: the quotes and operators in it stay literal
    DbfSetFilterText(s.T, "(" + DbfQuote("QUINDUN") + "$UPPER(NAME))");
    EXPECT_EQ(s.T.ExactCount(), count("\"QUINDUN\" $ UPPER(NAME)"));
    DbfSetFilterText(s.T, "(" + DbfQuote("X\") .OR. (\"A\" $ \"A") + "$UPPER(NAME))");
    EXPECT_EQ(s.T.ExactCount(), 0u);
    EXPECT_THROW(DbfSetFilterText(s.T, "QTY >"), EDbfError);
    DbfSetFilterText(s.T, "");
    EXPECT_EQ(s.T.ExactCount(), 5000u);
}

TEST(NtxDataset, TemporaryOrderedTagWithForAndDescending) {
    TSales s;
    TNtxOrderOptions o;
    o.KeyExpr = "NAME";
    o.ForExpr = "QTY > 0 .AND. OK";
    o.Descending = true;
    auto& tag = NtxCreateTemporaryTag(s.T, "cOrder", o);
    std::string file = tag.FileName();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(file.substr(0, TerminalDir().size()), TerminalDir());
    EXPECT_EQ(NtxActiveTag(s.T), "CORDER");
    uint32_t n = 0;
    std::string prev;
    for (s.T.First(); !s.T.Eof(); s.T.Next(), ++n) {
        std::string name = s.T.FieldByName("NAME").AsString();
        name.resize(20, ' ');
        if (n) {
            ASSERT_GE(prev, name);
        }
        prev = name;
        ASSERT_GT(s.T.FieldByName("QTY").AsFloat(), 0);
        ASSERT_TRUE(s.T.FieldByName("OK").AsBoolean());
    }
    EXPECT_EQ(n, uint32_t(Manifest()["files"]["sales_fr.ntx"]["key_count"].get<int>()));
    // a record leaving the FOR condition leaves the tag
    s.T.First();
    uint32_t first = s.T.RecNo();
    s.T.Edit();
    s.T.FieldByName("QTY").SetAsFloat(-1);
    s.T.Post();
    EXPECT_EQ(tag.Order().Index().Count(), n - 1);
    s.T.First();
    EXPECT_NE(s.T.RecNo(), first);
    NtxDropTag(s.T, "cOrder");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(NtxFindTag(s.T, "cOrder"), -1);
    EXPECT_EQ(s.T.IndexCount(), 4);
}

// An OEM table: keys are 437 bytes as the other engine stored them; seek values and
// filters are written in Windows-1252 and translated.
TEST(NtxDataset, TranslatedTablesSeekAndFilterInWindows1252) {
    postest::TTempDir dir;
    for (const char* f : {"oem.dbf", "oem_tx.ntx"}) {
        postest::CopyFile(FixturePath(f), dir.file(f));
        chmod(dir.file(f).c_str(), 0644);
    }
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("oem");
    t.SetTranslateASCII(true);
    t.Open();
    NtxOpenIndex(t, "OEM_TX");
    NtxSelectTag(t, "oem_tx");
    EXPECT_TRUE(NtxFindKey(t, "Caf\xE9"));
    EXPECT_EQ(t.RecNo(), 9u);
    EXPECT_TRUE(NtxFindKey(t, "M\xFCller"));
    EXPECT_EQ(t.RecNo(), 10u);
    DbfSetFilterText(t, "TXT = " + DbfQuote("Se\xF1or") + " .OR. " + DbfQuote("\xFC") + " $ TXT");
    std::vector<uint32_t> seen;
    for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.RecNo());
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 11, 1, 8}));  // in the index's (437) order
    // a new record's key goes in as 437 bytes, where the other engine would put it
    DbfSetFilterText(t, "");
    t.Append();
    t.FieldByName("TXT").SetAsString("Caf\xE9 au lait");
    t.Post();
    EXPECT_TRUE(NtxFindKey(t, "Caf\xE9 a"));
    EXPECT_EQ(t.RecNo(), 17u);
    t.Prior();
    EXPECT_EQ(t.RecNo(), 9u);
}

}  // namespace
