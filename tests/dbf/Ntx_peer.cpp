// Perl's XBase index reader (libdbd-xbase-perl) lists the keys of the indexes this
// engine writes and keeps up to date, in the engine's order.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "ExprFixture.h"
#include <sys/stat.h>

#include "dbf/NtxDbfIndex.h"

namespace {

using exprtest::FixturePath;

// The reader's walk as (record number, key bytes). On 3-level indexes it gives keys held
// in branch pages a second time; only the first sight of each entry counts.
std::vector<std::pair<uint32_t, std::string>> PerlWalk(const postest::TTempDir& dir, const std::string& ntx) {
    std::string script = dir.file("walk.pl");
    // Keys are printed in hex because they are raw bytes: a tab or line break inside a key would
    // otherwise upset the line-by-line parsing below. Record number and key are separated by a
    // tab.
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
        // Lines without a tab are no entries, so other output of the program is passed over before
        // stoul could throw on it.
        if (tab == std::string::npos) continue;
        uint32_t rec = uint32_t(std::stoul(line.substr(0, tab)));
        std::string hex = line.substr(tab + 1), key;
        // Turns each pair of hex digits back into one byte: "4142" becomes "AB".
        for (size_t i = 0; i + 1 < hex.size(); i += 2) key += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        // The set decides whether a pair is new and the vector keeps the order of first sight,
        // which is what the comparison with the engine's walk depends on.
        if (seen.insert({rec, key}).second) out.emplace_back(rec, key);
    }
    return out;
}

// Gives pairs in the same shape as PerlWalk, record number first, so the two lists can be compared
// as they are.
std::vector<std::pair<uint32_t, std::string>> EngineWalk(TNtxIndex& ix) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (bool ok = ix.First(); ok; ok = ix.Next()) out.emplace_back(ix.RecNo(), ix.Key());
    return out;
}

// Takes one table with six indexes through build, append, edit, delete and pack, and compares both
// readers after each stage, so a difference can be traced to the kind of change that caused it.
TEST(NtxPeer, PerlListsTheSameKeysAfterAppendsEditsDeletesAndPack) {
    postest::TTempDir dir;
    postest::CopyFile(FixturePath("sales.dbf"), dir.file("sales.dbf"));
    chmod(dir.file("sales.dbf").c_str(), 0644);
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("sales.dbf");
    t.SetExclusive(true);
    t.Open();
    struct TDef { const char* file; const char* key; bool unique, desc; };
    const TDef defs[] = {
        {"p_nm.ntx", "NAME", false, false},
        {"p_qt.ntx", "QTY", false, false},
        {"p_dt.ntx", "DTOS(SOLD)", false, false},
        {"p_cc.ntx", "UPPER(NAME)+STR(QTY,8,2)", false, false},
        {"p_uq.ntx", "CODE", true, false},
        {"p_ds.ntx", "SOLD", false, true},
    };
    // The comparison below pairs t.Index(i) with defs[i], so the indexes have to be created in the
    // order of this list.
    for (const auto& d : defs) {
        TNtxOrderOptions o;
        o.KeyExpr = d.key;
        o.Unique = d.unique;
        o.Descending = d.desc;
        NtxCreateIndex(t, d.file, o);
    }
    auto compareAll = [&](const char* stage) {
        SCOPED_TRACE(stage);
        t.Flush();  // an exclusive table's indexes write their changes at the flush
        for (int i = 0; i < t.IndexCount(); ++i) {
            SCOPED_TRACE(defs[i].file);
            // The cast is to a reference, so an index of another kind throws std::bad_cast here
            // instead of giving a null pointer.
            auto& ix = dynamic_cast<TNtxDbfIndex&>(t.Index(i)).Order().Index();
            ASSERT_NO_THROW(ix.Check());
            EXPECT_EQ(PerlWalk(dir, dir.file(defs[i].file)), EngineWalk(ix));
        }
    };
    compareAll("built");

    std::mt19937 rng(77);
    NtxSelectTag(t, "P_NM");
    for (int i = 0; i < 300; ++i) {
        t.Append();
        t.FieldByName("NAME").SetAsString("Added " + std::to_string(rng() % 97));
        // The cast to int comes before the subtraction because the generator's result is unsigned
        // and would wrap. Values run from -9999.75 to 9999.25, so negative keys are written as
        // well.
        t.FieldByName("QTY").SetAsFloat(double(int(rng() % 20000) - 10000) + 0.25);
        // Every ninth record, starting with the first, gets a blank date, which puts blank keys in
        // both date indexes.
        t.FieldByName("SOLD").SetAsString(i % 9 ? "20200229" : "");
        // With 500 possible codes some of the 300 are likely to repeat, which makes the unique
        // index on CODE turn records away.
        t.FieldByName("CODE").SetAsString("N" + std::to_string(rng() % 500));
        t.Post();
    }
    compareAll("appended");
    for (int i = 0; i < 400; ++i) {
        // Adding 1 to the remainder gives a record number from 1 to RecordCount, whatever order is
        // selected.
        t.GoTo(1 + uint32_t(rng() % t.RecordCount()));
        t.Edit();
        // Each edit touches one field, so indexes on the other fields must come through unchanged.
        // NAME and QTY each also feed the combined key of p_cc.ntx.
        switch (i % 4) {
        case 0: t.FieldByName("NAME").SetAsString("Edited " + std::to_string(rng() % 50)); break;
        case 1: t.FieldByName("QTY").SetAsFloat(double(int(rng() % 400) - 200) + 0.5); break;
        // Of the i that reach this case, every second one clears the date: 2 gives a blank, 6
        // gives 20191231 and 14 gives 20190611.
        case 2: t.FieldByName("SOLD").SetAsString(i % 8 == 2 ? "" : (i % 3 ? "20190611" : "20191231")); break;
        default: t.FieldByName("CODE").SetAsString("Z" + std::to_string(rng() % 300)); break;
        }
        t.Post();
    }
    compareAll("edited");
    for (int i = 0; i < 200; ++i) {
        t.GoTo(1 + uint32_t(rng() % t.RecordCount()));
        if (!t.Deleted()) t.Delete();
    }
    compareAll("deleted");
    t.Pack();
    compareAll("packed");
    // Index 0 is on NAME, neither unique nor with a FOR condition, so after packing it must hold
    // exactly one entry per record.
    EXPECT_EQ(dynamic_cast<TNtxDbfIndex&>(t.Index(0)).Order().Index().Count(), t.RecordCount());
}

// The reader refuses FOR indexes (signature 7), as with Harbour's own.
TEST(NtxPeer, PerlRefusesForIndexesAsWithHarbours) {
    postest::TTempDir dir;
    postest::CopyFile(FixturePath("sales.dbf"), dir.file("sales.dbf"));
    TDbfTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("sales.dbf");
    t.SetReadOnly(true);
    t.Open();
    TNtxOrderOptions o;
    o.KeyExpr = "NAME";
    o.ForExpr = "QTY > 0 .AND. OK";
    auto& ix = NtxCreateIndex(t, "fr.ntx", o).Order().Index();
    EXPECT_EQ(ix.Signature(), 7);
    // The key count recorded for the fixture sales_fr.ntx says how many records the FOR condition
    // should let through.
    EXPECT_EQ(ix.Count(), size_t(exprtest::Manifest()["files"]["sales_fr.ntx"]["key_count"].get<int>()));
    std::string script = dir.file("open.pl");
    // The script prints the reader's error text when opening fails and nothing when it succeeds,
    // so an accepted file makes the search below fail.
    postest::WriteFile(script, "use XBase::Index; XBase::Index->new($ARGV[0], 'type' => 'C') or print XBase::Index->errstr;\n");
    auto r = postest::RunProgram({"/usr/bin/perl", script, dir.file("fr.ntx")});
    EXPECT_NE(r.out.find("bad signature"), std::string::npos) << r.out;
}

}  // namespace
