// Perl's XBase index reader (libdbd-xbase-perl) lists the keys of the indexes this
// engine writes and keeps up to date, in the engine's order.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "ExprFixture.h"
#include "dbf/NtxOrder.h"

namespace {

using exprtest::FixturePath;

// The reader's walk as (record number, key bytes). On 3-level indexes it gives keys held
// in branch pages a second time; only the first sight of each entry counts.
std::vector<std::pair<uint32_t, std::string>> PerlWalk(const postest::TTempDir& dir, const std::string& ntx) {
    std::string script = dir.file("walk.pl");
    postest::WriteFile(script,
                       "use strict; use XBase::Index;\n"
                       "my $ix = XBase::Index->new($ARGV[0], 'type' => 'C') or die XBase::Index->errstr;\n"
                       "$ix->prepare_select;\n"
                       "while (my ($k, $v) = $ix->fetch) { print $v, \"\\t\", unpack('H*', $k), \"\\n\"; }\n");
    auto r = postest::RunProgram({"/usr/bin/perl", script, ntx});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::pair<uint32_t, std::string>> out;
    std::set<std::pair<uint32_t, std::string>> seen;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        uint32_t rec = uint32_t(std::stoul(line.substr(0, tab)));
        std::string hex = line.substr(tab + 1), key;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) key += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (seen.insert({rec, key}).second) out.emplace_back(rec, key);
    }
    return out;
}

std::vector<std::pair<uint32_t, std::string>> EngineWalk(TNtxIndex& ix) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (bool ok = ix.First(); ok; ok = ix.Next()) out.emplace_back(ix.RecNo(), ix.Key());
    return out;
}

// sales.dbf held in memory: the orders see its records through the list's hooks.
class TMemTable : public IDbfRecordSource {
public:
    exprtest::TRawTable T = exprtest::LoadRawTable(FixturePath("sales.dbf"));
    TDbfBufferRecord Rec{T.Fields};
    uint32_t RecordCount() override { return uint32_t(T.Records.size()); }
    const IDbfExprRecord& ReadRecord(uint32_t r) override {
        Rec.Set(T.Records.at(r - 1), r);
        return Rec;
    }
    int Field(const std::string& name) const {
        for (size_t i = 0; i < T.Fields.size(); ++i)
            if (T.Fields[i].Name == name) return int(i);
        return -1;
    }
    size_t Offset(int f) const {
        size_t o = 1;
        for (int i = 0; i < f; ++i) o += size_t(T.Fields[size_t(i)].Width);
        return o;
    }
    void Put(std::string& rec, const std::string& name, std::string value) const {
        int f = Field(name);
        size_t w = size_t(T.Fields[size_t(f)].Width);
        if (T.Fields[size_t(f)].Type == 'N') value.insert(0, w > value.size() ? w - value.size() : 0, ' ');
        value.resize(w, ' ');
        rec.replace(Offset(f), w, value);
    }
};

TEST(NtxPeer, PerlListsTheSameKeysAfterAppendsEditsDeletesAndPack) {
    postest::TTempDir dir;
    TMemTable t;
    TNtxOrderList list;
    struct TDef { const char* file; const char* key; bool unique, desc; };
    const TDef defs[] = {
        {"p_nm.ntx", "NAME", false, false},
        {"p_qt.ntx", "QTY", false, false},
        {"p_dt.ntx", "DTOS(SOLD)", false, false},
        {"p_cc.ntx", "UPPER(NAME)+STR(QTY,8,2)", false, false},
        {"p_uq.ntx", "CODE", true, false},
        {"p_ds.ntx", "SOLD", false, true},
    };
    for (const auto& d : defs) {
        TNtxOrderOptions o;
        o.KeyExpr = d.key;
        o.Unique = d.unique;
        o.Descending = d.desc;
        list.Add(TNtxOrder::Create(dir.file(d.file), o, t.T.Fields, t));
    }
    auto compareAll = [&](const char* stage) {
        SCOPED_TRACE(stage);
        for (size_t i = 0; i < list.Size(); ++i) {
            SCOPED_TRACE(defs[i].file);
            auto& ix = list.At(i).Index();
            ASSERT_NO_THROW(ix.Check());
            EXPECT_EQ(PerlWalk(dir, dir.file(defs[i].file)), EngineWalk(ix));
        }
    };
    compareAll("built");

    std::mt19937 rng(77);
    // appends: copies of existing records with new names and quantities
    for (int i = 0; i < 600; ++i) {
        std::string rec = t.T.Records[rng() % t.T.Records.size()];
        rec[0] = ' ';
        t.Put(rec, "NAME", "Added " + std::to_string(rng() % 97));
        t.Put(rec, "QTY", std::to_string(int(rng() % 20000) - 10000) + ".25");
        t.T.Records.push_back(rec);
        list.Appended(t.ReadRecord(uint32_t(t.T.Records.size())));
    }
    compareAll("appended");
    // edits of names, quantities, dates and codes
    for (int i = 0; i < 800; ++i) {
        uint32_t r = 1 + uint32_t(rng() % t.T.Records.size());
        list.BeforeChange(t.ReadRecord(r));
        std::string& rec = t.T.Records[r - 1];
        switch (i % 4) {
        case 0: t.Put(rec, "NAME", "Edited " + std::to_string(rng() % 50)); break;
        case 1: t.Put(rec, "QTY", std::to_string(int(rng() % 400) - 200) + ".5"); break;
        case 2: t.Put(rec, "SOLD", i % 8 == 2 ? "        " : "2019" + std::string(i % 3 ? "0611" : "1231")); break;
        default: t.Put(rec, "CODE", "Z" + std::to_string(rng() % 300)); break;
        }
        list.AfterChange(t.ReadRecord(r));
    }
    compareAll("edited");
    // deletes keep their keys
    for (int i = 0; i < 300; ++i) {
        uint32_t r = 1 + uint32_t(rng() % t.T.Records.size());
        list.BeforeChange(t.ReadRecord(r));
        t.T.Records[r - 1][0] = '*';
        list.AfterChange(t.ReadRecord(r));
    }
    compareAll("deleted");
    // pack: deleted records go, the rest are renumbered, every index is rebuilt
    std::vector<std::string> kept;
    for (const auto& r : t.T.Records)
        if (r[0] != '*') kept.push_back(r);
    t.T.Records = kept;
    list.RebuildAll(t);
    compareAll("packed");
    EXPECT_EQ(list.At(0).Index().Count(), kept.size());
}

// The reader refuses FOR indexes (signature 7), as with Harbour's own.
TEST(NtxPeer, PerlRefusesForIndexesAsWithHarbours) {
    postest::TTempDir dir;
    TMemTable t;
    TNtxOrderOptions o;
    o.KeyExpr = "NAME";
    o.ForExpr = "QTY > 0 .AND. OK";
    auto order = TNtxOrder::Create(dir.file("fr.ntx"), o, t.T.Fields, t);
    EXPECT_EQ(order->Index().Signature(), 7);
    EXPECT_EQ(order->Index().Count(), size_t(exprtest::Manifest()["files"]["sales_fr.ntx"]["key_count"].get<int>()));
    std::string script = dir.file("open.pl");
    postest::WriteFile(script, "use XBase::Index; XBase::Index->new($ARGV[0], 'type' => 'C') or print XBase::Index->errstr;\n");
    auto r = postest::RunProgram({"/usr/bin/perl", script, dir.file("fr.ntx")});
    EXPECT_NE(r.out.find("bad signature"), std::string::npos) << r.out;
}

}  // namespace
