/*
 * Exercises the NTX index engine from several sides: reading fixture indexes, building them from
 * tables, changing them entry by entry, and opening damaged copies. A JSON manifest supplies the
 * expected order, keys and seek results for the fixtures, and one checker applies it to indexes
 * that were read, freshly built or reopened. For random changes a sorted vector acts as the model:
 * each operation goes to both index and model, and a full walk then compares the two. Several
 * tests hold a second handle on the same file to prove that changes reach the disk. Random
 * generators have fixed seeds, so a failing run can be repeated.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>

#include "ExprFixture.h"
#include "common/TextCodec.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "dbf/NtxIndex.h"
#include "dbf/NtxOrder.h"

namespace {

using exprtest::Bytes;
using exprtest::FixturePath;
using exprtest::Manifest;
using nlohmann::json;

// One pass over an index as parallel vectors: Recs[i] and Keys[i] come from the same entry, so
// both must be filled, and reversed, together.
struct TWalk {
    std::vector<uint32_t> Recs;
    std::vector<std::string> Keys;
};

// Steps from First until Next reports false, then requires Eof, so a walk that stops early without
// reaching the end state is noticed.
TWalk WalkForward(TNtxIndex& ix) {
    TWalk w;
    for (bool ok = ix.First(); ok; ok = ix.Next()) {
        w.Recs.push_back(ix.RecNo());
        w.Keys.push_back(ix.Key());
    }
    EXPECT_TRUE(ix.Eof());
    return w;
}

// Collects from the last entry to the first and then reverses both vectors, so the result can be
// compared directly with a forward walk and with the manifest's order.
TWalk WalkBackward(TNtxIndex& ix) {
    TWalk w;
    for (bool ok = ix.Last(); ok; ok = ix.Prev()) {
        w.Recs.push_back(ix.RecNo());
        w.Keys.push_back(ix.Key());
    }
    std::reverse(w.Recs.begin(), w.Recs.end());
    std::reverse(w.Keys.begin(), w.Keys.end());
    return w;
}

// The records of a fixture table, for building indexes.
class TRawSource : public IDbfRecordSource {
public:
    // Keeps a reference to the table and copies nothing from its records here, so the table must
    // outlive this source.
    explicit TRawSource(const exprtest::TRawTable& t) : FT(t), FRec(t.Fields) {}
    uint32_t RecordCount() override { return uint32_t(FT.Records.size()); }
    // Record numbers start at 1 while the vector starts at 0. For r = 0 the subtraction wraps to a
    // huge index and at() throws. The returned reference is to one shared buffer, which the next
    // call overwrites.
    const IDbfExprRecord& ReadRecord(uint32_t r) override {
        FRec.Set(FT.Records.at(r - 1), r);
        return FRec;
    }
private:
    const exprtest::TRawTable& FT;
    TDbfBufferRecord FRec;
};

// A prefix test: with start position 0, rfind can match only at the very beginning, so
// "oem_tx.ntx" passes and a name with "oem" further in does not.
bool IsOem(const std::string& file) { return file.rfind("oem", 0) == 0; }

// Every manifest fact about one index: walk, stored keys, seeks.
void CheckAgainstManifest(TNtxIndex& ix, const std::string& file, const json& m, bool checkHeaderCounts) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ix.KeyExpr(), m["key_expr"].get<std::string>());
    EXPECT_EQ(ix.ForExpr(), m["for_expr"].get<std::string>());
    EXPECT_EQ(ix.Unique(), m["unique"].get<bool>());
    EXPECT_EQ(ix.Descending(), m["descending"].get<bool>());
    EXPECT_EQ(ix.KeyLength(), m["key_length"].get<int>());
    EXPECT_EQ(ix.KeyDecimals(), m["key_decimals"].get<int>());
    if (checkHeaderCounts) {
        EXPECT_EQ(ix.MaxItems(), m["header"]["max_items_per_page"].get<int>());
        EXPECT_EQ(ix.Signature(), m["header"]["signature"].get<int>());
    }
    // The manifest's record numbers are the one yardstick for order: forward walk, reversed
    // backward walk and Count are each held against it, so a fault in one direction of travel
    // cannot hide behind the other.
    auto want = m["recnos"].get<std::vector<uint32_t>>();
    TWalk w = WalkForward(ix);
    EXPECT_EQ(w.Recs, want);
    EXPECT_EQ(w.Recs.size(), m["key_count"].get<size_t>());
    TWalk b = WalkBackward(ix);
    EXPECT_EQ(b.Recs, want);
    EXPECT_EQ(ix.Count(), want.size());
    if (m.contains("keys")) {
        std::vector<std::string> keys;
        for (const auto& k : m["keys"]) keys.push_back(Bytes(k.get<std::string>()));
        EXPECT_EQ(w.Keys, keys);
    } else {
        // Where the manifest has no full key list it gives every n-th key. With "every" at 10,
        // sample 0 is compared with key 0 and sample 2 with key 20. The ASSERT leaves this
        // function before an index past the end could be read.
        const auto& s = m["keys_sample"];
        size_t every = s["every"].get<size_t>();
        size_t i = 0;
        for (const auto& k : s["keys"]) {
            ASSERT_LT(i * every, w.Keys.size());
            EXPECT_EQ(w.Keys[i * every], Bytes(k.get<std::string>())) << "key " << i * every;
            ++i;
        }
    }
    for (const auto& s : m["seeks"]) {
        SCOPED_TRACE(s.dump());
        std::string type = s["type"].get<std::string>();
        std::string key;
        // Seek values are stored in the manifest in readable form and must become key bytes first.
        // Numbers go through the key encoder with this index's own length and decimals, because a
        // key of another width would not match.
        if (type == "N") {
            key = NtxNumericKey(s["value"].get<double>(), ix.KeyLength(), ix.KeyDecimals());
        } else {
            key = Bytes(s["value"].get<std::string>());
            // An empty date is indexed as eight blanks, the width of a YYYYMMDD key, so the empty
            // string is widened to that before seeking.
            if (type == "D" && key.empty()) key = std::string(8, ' ');
            if (IsOem(file)) key = Cp1252ToOem437(key);
        }
        // Found and Eof are checked apart because they are not opposites: a seek can miss and
        // still leave the cursor on an entry. The record number is compared whenever the manifest
        // says the cursor is not at the end.
        bool found = ix.Seek(key, s["soft"].get<bool>(), s["last"].get<bool>());
        EXPECT_EQ(found, s["found"].get<bool>());
        EXPECT_EQ(ix.Eof(), s["eof"].get<bool>());
        if (!s["eof"].get<bool>()) {
            EXPECT_EQ(ix.RecNo(), s["recno"].get<uint32_t>());
        }
    }
    EXPECT_NO_THROW(ix.Check());
}

std::vector<std::string> NtxFiles() {
    std::vector<std::string> out;
    for (auto it = Manifest()["files"].begin(); it != Manifest()["files"].end(); ++it)
        if (it.value()["kind"] == "ntx") out.push_back(it.key());
    return out;
}

TEST(Ntx, ReadsEveryFixtureIndex) {
    auto files = NtxFiles();
    // Guards against a manifest that lost its entries: with an empty list the loop below would run
    // no checks and the test would pass.
    ASSERT_GE(files.size(), 15u);
    for (const auto& file : files) {
        const auto& m = Manifest()["files"][file];
        auto ix = TNtxIndex::Open(FixturePath(file), true, true);
        CheckAgainstManifest(*ix, file, m, true);
        EXPECT_EQ(ix->FreePages(), m["structure"]["free_page_offsets"].get<std::vector<uint32_t>>()) << file;
        if (m.contains("recnos_skipping_deleted")) {
            auto t = exprtest::LoadRawTable(FixturePath(m["table"].get<std::string>()));
            // Filters the index walk by the table itself: the first byte of a DBF record is '*'
            // when it is marked deleted. The remaining record numbers stay in index order, which
            // is how the manifest lists them.
            std::vector<uint32_t> live;
            for (bool ok = ix->First(); ok; ok = ix->Next())
                if (t.Records.at(ix->RecNo() - 1)[0] != '*') live.push_back(ix->RecNo());
            EXPECT_EQ(live, m["recnos_skipping_deleted"].get<std::vector<uint32_t>>()) << file;
        }
    }
}

// Indexes built here from the fixture tables walk, seek and decode as Harbour's do.
TEST(Ntx, BuildsTheSameIndexesFromTheTables) {
    postest::TTempDir dir;
    for (const auto& file : NtxFiles()) {
        const auto& m = Manifest()["files"][file];
        // stock and churn hold keys edited after the build, whose ties differ from a
        // fresh build; stockpk is the same data packed and rebuilt
        if (file.rfind("stock_", 0) == 0 || file.rfind("churn", 0) == 0) continue;
        auto t = exprtest::LoadRawTable(FixturePath(m["table"].get<std::string>()));
        TRawSource src(t);
        TNtxOrderOptions o;
        o.KeyExpr = m["key_expr"].get<std::string>();
        o.ForExpr = m["for_expr"].get<std::string>();
        o.Unique = m["unique"].get<bool>();
        o.Descending = m["descending"].get<bool>();
        // Builds from the raw records through src, with key and FOR expressions taken from the
        // manifest. The same checker used for the fixture then judges the new index, so the
        // manifest serves as the reference and no fixture index is opened here.
        auto order = TNtxOrder::Create(dir.file(file), o, t.Fields, src);
        CheckAgainstManifest(order->Index(), file, m, true);
        // one-pass builds fill their pages: no more pages than Harbour used
        struct stat st{};
        ASSERT_EQ(stat(dir.file(file).c_str(), &st), 0);
        // Pages and header are 1024 bytes each, so a manifest count of 3 pages after the header
        // allows at most 4096 bytes. Smaller is accepted, larger is not.
        EXPECT_LE(size_t(st.st_size), 1024 * (1 + m["structure"]["file_pages_after_header"].get<size_t>())) << file;
        // reopened from disk, too
        auto again = TNtxOrder::Open(dir.file(file), t.Fields);
        CheckAgainstManifest(again->Index(), file, m, true);
    }
}

// INDEX ON writes each fixture table's index byte for byte as it always has: a faster build
// must not move a key, a page or a separator. FNV-1a digests of the files as written.
TEST(Ntx, IndexOnWritesTheSameBytesAsBefore) {
    // Each digest belongs to a file built afresh from the fixture's table; the fixture index
    // itself is not read. That is why the stock and churn names can appear here though the
    // previous test skips them.
    const struct {
        const char* File;
        uint64_t Digest;
    } cases[] = {
        {"types_nm.ntx", 0x63e4d925591c0668}, {"types_nu.ntx", 0x3eab92a4ff68369f},
        {"sales_nm.ntx", 0x78e899dd0385201f}, {"sales_qt.ntx", 0xf0743fffa9b24712},
        {"sales_dt.ntx", 0xcff827ad54b13823}, {"sales_cc.ntx", 0x29c4e482946975a1},
        {"sales_uq.ntx", 0xeb5f03b39f167dfb}, {"sales_ds.ntx", 0x5630834a0ff56a57},
        {"sales_fr.ntx", 0xf0faa92ab8fadd38}, {"stock_nm.ntx", 0x66ea79d5015bc40d},
        {"stock_am.ntx", 0xce552d3f17a0acab}, {"stockpk_nm.ntx", 0xaff8b70c06078095},
        {"stockpk_am.ntx", 0x0fdc973edab0c18a}, {"ansi_nm.ntx", 0x828f6334a3df45ee},
        {"oem_tx.ntx", 0xade97eb52a51d1bc},   {"churn_k.ntx", 0xacc9c7ccfa865b6b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const auto& m = Manifest()["files"][c.File];
        const std::string table = m["table"].get<std::string>();
        postest::TTempDir dir;
        postest::CopyFile(FixturePath(table), dir.file(table));
        {
            // The table goes out of scope before built.ntx is read back, so the digest is not
            // taken while the table still has the file open.
            TDbfTable t;
            t.SetDatabaseName(dir.path());
            t.SetTableName(table);
            t.SetExclusive(true);
            t.Open();
            TNtxOrderOptions o;
            o.KeyExpr = m["key_expr"].get<std::string>();
            o.ForExpr = m["for_expr"].get<std::string>();
            o.Unique = m["unique"].get<bool>();
            o.Descending = m["descending"].get<bool>();
            NtxCreateIndex(t, "built.ntx", o);
        }
        std::ifstream in(dir.file("built.ntx"), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        uint64_t digest = 1469598103934665603ull;
        // The loop variable has to be unsigned: a plain char of 0x80 or more could be
        // sign-extended to 64 bits and disturb the upper bytes of the digest. The multiplication
        // wraps modulo 2^64 by design of the hash.
        for (unsigned char b : bytes) digest = (digest ^ b) * 1099511628211ull;
        EXPECT_EQ(digest, c.Digest);
    }
}

// Pins the text form of numeric keys. Non-negative values are zero-padded to the full length. For
// negatives each digit d of the magnitude becomes the character 0x2C - d, so 0 gives ',' and 9
// gives '#', while the point stays: -12.5 is first "000012.50", then ",,,,+*.',". A value that
// rounds to zero loses its sign, as -0.001 shows, and one too wide for the field becomes all
// asterisks.
TEST(Ntx, NumericKeyText) {
    struct TCase { double v; int len, dec; const char* want; };
    const TCase cases[] = {
        {-12.5, 9, 2, ",,,,+*.',"},
        {-99999.99, 9, 2, ",#####.##"},
        {0, 9, 2, "000000.00"},
        {999999.99, 9, 2, "999999.99"},
        {12.5, 9, 2, "000012.50"},
        {-0.005, 10, 2, ",,,,,,,.,+"},
        {-0.001, 9, 2, "000000.00"},
        {99999999, 10, 2, "**********"},
        {7, 5, 0, "00007"},
        {-7, 5, 0, ",,,,%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(NtxNumericKey(c.v, c.len, c.dec), c.want);
    }
    // negatives sort below zero and positives, the larger magnitude first
    EXPECT_LT(NtxNumericKey(-100, 8, 2), NtxNumericKey(-2, 8, 2));
    EXPECT_LT(NtxNumericKey(-2, 8, 2), NtxNumericKey(0, 8, 2));
    EXPECT_LT(NtxNumericKey(0, 8, 2), NtxNumericKey(0.01, 8, 2));
}

// The model: index order, equal keys in record order (as a rebuild writes them),
// unique keeps the first.
struct TModel {
    bool Desc = false, Unique = false;
    std::vector<std::pair<std::string, uint32_t>> E;
    // Reduces the comparison to -1, 0 or 1 and flips it for descending order. Callers break ties
    // by record number themselves, so equal keys stay in ascending record order even when the keys
    // descend.
    int Cmp(const std::string& a, const std::string& b) const {
        int c = a.compare(b);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        return Desc ? -c : c;
    }
    // Inserts before the first entry that sorts after the new one: with ("A",1) and ("A",5)
    // present, ("A",3) lands between them. In a unique model a key already present is refused and
    // the return value is false, which the tests compare with the index's own answer.
    bool Insert(const std::string& k, uint32_t r) {
        if (Unique && std::any_of(E.begin(), E.end(), [&](const auto& e) { return e.first == k; })) return false;
        auto it = std::find_if(E.begin(), E.end(), [&](const auto& e) {
            const int c = Cmp(e.first, k);
            return c > 0 || (c == 0 && e.second > r);
        });
        E.insert(it, {k, r});
        return true;
    }
    // Needs the exact pair of key and record; a matching key under another record is left alone
    // and gives false.
    bool Remove(const std::string& k, uint32_t r) {
        auto it = std::find(E.begin(), E.end(), std::make_pair(k, r));
        if (it == E.end()) return false;
        E.erase(it);
        return true;
    }
};

// Compares the complete contents in order, then lets the index check its own structure. The
// ASSERTs leave this helper alone and not the calling test, so after a mismatch the caller still
// goes on with its next step.
void ExpectSame(TNtxIndex& ix, const TModel& m) {
    std::vector<std::pair<std::string, uint32_t>> got;
    ix.ForEach([&](std::string_view k, uint32_t r) { got.emplace_back(std::string(k), r); });
    ASSERT_EQ(got, m.E);
    ASSERT_NO_THROW(ix.Check());
}

TEST(Ntx, InsertsAndRemovesKeepTheTreeInOrder) {
    postest::TTempDir dir;
    // Variant 0 is plain, 1 descending, 2 unique, and 3 descending on top of 700 bulk-loaded
    // entries.
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        TModel m;
        m.Desc = variant == 1 || variant == 3;
        m.Unique = variant == 2;
        std::mt19937 rng(1234 + unsigned(variant));
        // a bulk-built start (variant 3) or an empty file
        std::vector<TNtxEntry> start;
        uint32_t nextRec = 1;
        // Callers cut the result to 6 characters, the key length: "K7" plus four blanks is exactly
        // 6, "K399" plus four is cut to "K399  ". With just 400 different keys, repeats are
        // frequent, which is what exercises ties and unique refusals.
        auto randKey = [&] { return std::string("K") + std::to_string(rng() % 400) + "    "; };
        if (variant == 3)
            for (int i = 0; i < 700; ++i) start.push_back({randKey().substr(0, 6), nextRec++});
        TNtxCreateInfo info;
        info.KeyExpr = "CODE";
        info.KeyLength = 6;
        info.Descending = m.Desc;
        info.Unique = m.Unique;
        for (const auto& e : start) m.E.emplace_back(e.Key, e.RecNo);
        // The bulk start is handed to Create unsorted, so the model has to be put in index order
        // here: by key in the index's direction, then by ascending record.
        std::stable_sort(m.E.begin(), m.E.end(), [&](const auto& a, const auto& b) {
            int c = m.Cmp(a.first, b.first);
            return c ? c < 0 : a.second < b.second;
        });
        std::string path = dir.file("t" + std::to_string(variant) + ".ntx");
        auto ix = TNtxIndex::Create(path, info, start);
        // Opened before any change and kept open throughout, so whatever it reads later must have
        // come through the file and not from the first handle's memory.
        auto other = TNtxIndex::Open(path);
        ExpectSame(*ix, m);
        for (int op = 0; op < 4000; ++op) {
            // The first 2000 operations insert about two times in three and the rest about one in
            // three, so the tree grows through splits and then shrinks. An empty model forces an
            // insert, since the removal branch takes a remainder by the model's size.
            bool insert = m.E.empty() || (op < 2000 ? rng() % 3 != 0 : rng() % 3 == 0);
            if (insert) {
                std::string k = randKey().substr(0, 6);
                // records also arrive out of order, as from terminals appending together
                uint32_t r = op % 2 ? nextRec++ : 1000000 - uint32_t(op);
                ASSERT_EQ(ix->Insert(k, r), m.Insert(k, r));
            } else {
                // A copy, not a reference: the model erases this element before its key and record
                // are used again for the second Remove, which must report false because the entry
                // is gone.
                auto e = m.E[rng() % m.E.size()];
                ASSERT_TRUE(ix->Remove(e.first, e.second));
                m.Remove(e.first, e.second);
                ASSERT_FALSE(ix->Remove(e.first, e.second));
            }
            if (op % 250 == 0) ExpectSame(*ix, m);
            // what a change keeps in its pages is what it wrote: another station reads the same
            if (op % 5 == 0) ExpectSame(*other, m);
        }
        ExpectSame(*ix, m);
        // emptied completely, then filled again from the free list
        while (!m.E.empty()) {
            auto e = m.E.back();
            ASSERT_TRUE(ix->Remove(e.first, e.second));
            m.Remove(e.first, e.second);
        }
        ExpectSame(*ix, m);
        EXPECT_FALSE(ix->First());
        struct stat before{};
        // The size is taken with the tree empty but its pages still in the file. If the 300
        // inserts below reuse those pages, the size after them is unchanged; one page added at the
        // end would show.
        stat(path.c_str(), &before);
        EXPECT_FALSE(ix->FreePages().empty());
        for (int i = 0; i < 300; ++i) {
            std::string k = randKey().substr(0, 6);
            ix->Insert(k, nextRec);
            m.Insert(k, nextRec++);
        }
        ExpectSame(*ix, m);
        struct stat after{};
        stat(path.c_str(), &after);
        EXPECT_EQ(before.st_size, after.st_size);  // pages came from the free list
        // the file reopened reads the same
        auto again = TNtxIndex::Open(path);
        ExpectSame(*again, m);
    }
}

// A flag or change stamp shared by thousands of records: a key change finds the record's
// entry wherever it stands in the run of equal keys, across pages, and another station's
// handle reads the result. Fixtures whose ties are out of record order (another engine's
// edits) still give up every entry.
TEST(Ntx, EntriesAmongManyEqualKeysAreFoundInAnyOrder) {
    postest::TTempDir dir;
    std::mt19937 rng(77);
    {
        TNtxCreateInfo info;
        info.KeyExpr = "UPDATEFLAG";
        info.KeyLength = 1;
        std::vector<TNtxEntry> start;
        TModel m;
        for (uint32_t r = 1; r <= 800; ++r) {
            start.push_back({"X", r});
            m.E.emplace_back("X", r);
        }
        auto ix = TNtxIndex::Create(dir.file("flag.ntx"), info, start);
        auto other = TNtxIndex::Open(dir.file("flag.ntx"));
        // Visits records 1 to 800 once each in shuffled order, so entries are taken from the
        // front, middle and end of the run of equal keys.
        std::vector<uint32_t> order(800);
        for (uint32_t r = 0; r < order.size(); ++r) order[r] = r + 1;
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t r = order[i];
            ASSERT_TRUE(ix->Remove("X", r)) << r;
            ASSERT_FALSE(ix->Remove("X", r)) << r;
            // Odd positions change the key to "U", even ones put "X" back. The run of "X" shrinks
            // to 400 entries while a run of "U" grows in front of it, and GoTo must land on the
            // exact record in either.
            ASSERT_TRUE(ix->Insert(i % 2 ? "U" : "X", r));
            m.Remove("X", r);
            m.Insert(i % 2 ? "U" : "X", r);
            ASSERT_TRUE(ix->GoTo(i % 2 ? "U" : "X", r));
            ASSERT_EQ(ix->RecNo(), r);
        }
        ExpectSame(*ix, m);
        ExpectSame(*other, m);
    }
    for (const char* file : {"stock_nm.ntx", "churn_k.ntx"}) {
        SCOPED_TRACE(file);
        const std::string path = dir.file(file);
        postest::CopyFile(FixturePath(file), path);
        // Gives the copy owner write permission whatever mode it was copied with, since entries
        // are removed from it below.
        chmod(path.c_str(), 0644);
        auto ix = TNtxIndex::Open(path);
        std::vector<std::pair<std::string, uint32_t>> all;
        ix->ForEach([&](std::string_view k, uint32_t r) { all.emplace_back(std::string(k), r); });
        std::shuffle(all.begin(), all.end(), rng);
        // record 5 of the stock stands after 55, 88 and 300 of its key
        std::stable_partition(all.begin(), all.end(), [](const auto& e) { return e.second == 5; });
        // Relies on the fixture holding at least 300 entries: with fewer the unsigned subtraction
        // would wrap and the loop would index past the vector. The model is not used for these
        // files because it places equal keys by record number.
        const size_t left = all.size() - 300;
        for (size_t i = 0; i < 300; ++i) {
            const auto& [k, r] = all[i];
            ASSERT_TRUE(ix->GoTo(k, r)) << r;
            ASSERT_EQ(ix->RecNo(), r);
            ASSERT_TRUE(ix->Remove(k, r)) << r;
        }
        EXPECT_EQ(ix->Count(), left);
        ASSERT_NO_THROW(ix->Check());
    }
}

// A build orders keys that share their first bytes (zero-padded item codes), differ only
// past the first sixteen, or are all alike, as the model does: equal keys by record.
TEST(Ntx, BuildOrdersKeysSharingTheirFirstBytes) {
    postest::TTempDir dir;
    std::mt19937 rng(97);
    // Thirteen digits with a value under 5000, so the first nine are zeros in every key: 42 gives
    // "0000000000042".
    auto padded = [&](int) {
        char k[16];
        std::snprintf(k, sizeof k, "%013u", unsigned(rng() % 5000));
        return std::string(k);
    };
    // Seventeen sevens, then a letter from a to t, then "x": two keys of this kind can differ in
    // their eighteenth byte and nowhere else.
    auto lateDiff = [&](int) { return std::string(17, '7') + char('a' + rng() % 20) + "x"; };
    auto alike = [&](int) { return std::string("0000000000042"); };
    auto mixed = [&](int i) { return i == 300 ? std::string("1000000000000") : padded(i); };   // one breaks the run
    const struct {
        const char* Name;
        std::function<std::string(int)> Key;
    } kinds[] = {{"padded", padded}, {"late", lateDiff}, {"alike", alike}, {"mixed", mixed}};
    for (const auto& kind : kinds)
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(std::string(kind.Name) + " " + std::to_string(variant));
            TModel m;
            m.Desc = variant == 1;
            m.Unique = variant == 2;
            // Entry 0 gets record 5000, entry 1 record 2, entry 2 record 4998. Odd entries end at
            // 2000 and even ones go down to 3002, so the numbers stay distinct while arriving out
            // of order.
            std::vector<TNtxEntry> entries;
            // records in the buffer out of their order too, as a rebuilt index may hold them
            for (int i = 0; i < 2000; ++i) entries.push_back({kind.Key(i), uint32_t(i % 2 ? i + 1 : 5000 - i)});
            TNtxCreateInfo info;
            info.KeyExpr = "CODE";
            // One entry can stand for the rest because each generator yields keys of a single
            // length.
            info.KeyLength = int(entries[0].Key.size());
            info.Descending = m.Desc;
            info.Unique = m.Unique;
            for (const auto& e : entries) m.E.emplace_back(e.Key, e.RecNo);
            std::stable_sort(m.E.begin(), m.E.end(), [&](const auto& a, const auto& b) {
                const int c = m.Cmp(a.first, b.first);
                return c ? c < 0 : a.second < b.second;
            });
            // After the sort, equal keys stand by ascending record, so std::unique keeps the
            // lowest record of each key, not the one that arrived first. For "alike" this leaves
            // one entry of the 2000, with record 2.
            if (m.Unique)
                m.E.erase(std::unique(m.E.begin(), m.E.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                          m.E.end());
            auto ix = TNtxIndex::Create(dir.file(std::string(kind.Name) + std::to_string(variant) + ".ntx"), info, entries);
            ExpectSame(*ix, m);
        }
}

TEST(Ntx, ChurnedFixtureReusesItsFreePages) {
    postest::TTempDir dir;
    std::string path = dir.file("churn_k.ntx");
    postest::CopyFile(FixturePath("churn_k.ntx"), path);
    chmod(path.c_str(), 0644);
    auto ix = TNtxIndex::Open(path);
    auto freeBefore = ix->FreePages();
    ASSERT_EQ(freeBefore.size(), 5u);
    struct stat before{};
    stat(path.c_str(), &before);
    // The model is filled from the index's own walk and not sorted, so ties in the fixture keep
    // whatever order they have. The new J keys differ from one another and rise with the record
    // number.
    TModel m;
    ix->ForEach([&](std::string_view k, uint32_t r) { m.E.emplace_back(std::string(k), r); });
    // appends of one key each split leaves; the split pages come from the free list
    for (uint32_t r = 5000; r < 5060; ++r) {
        std::string k = "J" + std::to_string(r) + "     ";
        k.resize(10, ' ');
        ix->Insert(k, r);
        m.Insert(k, r);
    }
    ExpectSame(*ix, m);
    EXPECT_LT(ix->FreePages().size(), freeBefore.size());
    struct stat after{};
    stat(path.c_str(), &after);
    EXPECT_EQ(before.st_size, after.st_size);
}

// Two handles on one file stand for two stations: a cursor survives the other's splits.
TEST(Ntx, CursorFollowsChangesByAnotherHandle) {
    postest::TTempDir dir;
    std::string path = dir.file("two.ntx");
    TNtxCreateInfo info;
    info.KeyExpr = "CODE";
    info.KeyLength = 4;
    std::vector<TNtxEntry> start;
    // Keys run from 1010 for record 1 to 2000 for record 100, so 1500 belongs to record 50.
    for (uint32_t r = 1; r <= 100; ++r) start.push_back({std::to_string(1000 + r * 10), r});
    // The returned handle is a temporary and is gone at the end of this statement, so a and b are
    // the two that work on the file.
    TNtxIndex::Create(path, info, start);
    auto a = TNtxIndex::Open(path);
    auto b = TNtxIndex::Open(path);
    ASSERT_TRUE(a->Seek("1500"));
    EXPECT_EQ(a->RecNo(), 50u);
    // The keys ending in 5 fall between the existing ones, and each occurs three times. 1505 comes
    // from records 150, 250 and 350, which is why removing one below still leaves a 1505 to move
    // to.
    for (uint32_t r = 101; r <= 400; ++r) b->Insert(std::to_string(1000 + (r % 100) * 10 + 5), r);
    ASSERT_TRUE(a->Next());
    EXPECT_EQ(a->Key(), "1505");
    b->Remove("1505", a->RecNo());
    ASSERT_TRUE(a->Next());  // its entry is gone: it stands on the one that followed
    EXPECT_EQ(a->Key(), "1505");
    ASSERT_TRUE(a->Prev());
    EXPECT_EQ(a->Key(), "1500");
    EXPECT_EQ(a->Count(), 100u + 300u - 1u);
}

TEST(Ntx, DamagedFilesGiveErrorsNamingTheFile) {
    postest::TTempDir dir;
    // Writes a copy of a good index with a few bytes overwritten in place. The replacement has the
    // same length as what it covers, so all other offsets stay as they were.
    auto damage = [&](const std::string& name, size_t at, std::string bytes) {
        std::string path = dir.file(name);
        std::string b = postest::ReadFile(FixturePath("sales_nm.ntx"));
        b.replace(at, bytes.size(), bytes);
        postest::WriteFile(path, b);
        return path;
    };
    // Passes when fn throws EDbfError with both the path and the expected phrase in its message.
    // Another exception type is not caught here and fails the test through gtest.
    auto expectError = [](const std::string& path, const std::function<void()>& fn, const char* what) {
        SCOPED_TRACE(path);
        try {
            fn();
            ADD_FAILURE() << "no error";
        } catch (const EDbfError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(path), std::string::npos) << msg;
            EXPECT_NE(msg.find(what), std::string::npos) << msg;
        }
    };
    const auto& m = Manifest()["files"]["sales_nm.ntx"];
    size_t root = m["header"]["root_offset"].get<size_t>();
    {
        // The first two bytes of a page are its key count, low byte first: E7 03 is 0x03E7, or
        // 999. Opening must still succeed; the error is due when the page is used, for a walk and
        // for a seek alike.
        auto p = damage("count.ntx", root, std::string("\xE7\x03", 2));
        auto ix = TNtxIndex::Open(p);
        expectError(p, [&] { ix->First(); }, "holds 999 keys");
        expectError(p, [&] { ix->Seek("Quin"); }, "damaged");
    }
    {
        // the first leaf's first item points to a page far beyond the end
        auto p = damage("child.ntx", 1024 + 2 * 34 + 0, std::string("\x00\x00\x00\x70", 4));
        auto ix = TNtxIndex::Open(p);
        expectError(p, [&] { ix->Count(); }, "outside the file");
    }
    {
        // The slot after the count becomes 0x03F0, or 1008, which leaves 16 bytes of the 1024-byte
        // page for the item.
        auto p = damage("slot.ntx", root + 2, std::string("\xF0\x03", 2));
        auto ix = TNtxIndex::Open(p);
        expectError(p, [&] { ix->First(); }, "outside the page");
    }
    {
        auto p = damage("sig.ntx", 0, std::string("\x41\x42", 2));
        expectError(p, [&] { TNtxIndex::Open(p); }, "not an NTX index");
    }
    {
        // Bytes 4 to 7 of the header hold the root's offset. The new one is 0x00100000, or
        // 1048576, a whole multiple of the page size, so its alignment gives no reason to refuse
        // it.
        auto p = damage("root.ntx", 4, std::string("\x00\x00\x10\x00", 4));
        expectError(p, [&] { TNtxIndex::Open(p); }, "root page");
    }
    {
        std::string p = dir.file("short.ntx");
        // 100 bytes is less than the 1024-byte header, so opening itself has to fail.
        postest::WriteFile(p, postest::ReadFile(FixturePath("sales_nm.ntx")).substr(0, 100));
        expectError(p, [&] { TNtxIndex::Open(p); }, "cut short");
    }
    {
        // a page that points back at its parent: a loop, not a hang
        auto p = damage("loop.ntx", 0, std::string("\x06\x00", 2));
        std::string b = postest::ReadFile(p);
        // every item of the root's first child points back at the root
        auto u16 = [&](size_t o) { return size_t(uint8_t(b[o])) | size_t(uint8_t(b[o + 1])) << 8; };
        // Follows the file by hand: the root's first slot gives the offset of an item within the
        // page, and the item's first four bytes, read as two 16-bit halves, give the child page's
        // offset in the file.
        size_t rootSlot = u16(root + 2);
        size_t child = u16(root + rootSlot) | u16(root + rootSlot + 2) << 16;
        size_t slot0 = u16(child + 2);
        // Stores the root's offset low byte first over the child pointer of the item that the
        // child's first slot names, so descending from the root leads back to the root.
        for (int k = 0; k < 4; ++k) b[child + slot0 + size_t(k)] = char((root >> (8 * k)) & 0xFF);
        postest::WriteFile(p, b);
        auto ix = TNtxIndex::Open(p);
        EXPECT_THROW(ix->Count(), EDbfError);
    }
}

}  // namespace
