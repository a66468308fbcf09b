// Two terminals posting into the same running totals at once, read back by independent
// readers: python3-dbf for the rows and Perl's XBase for the NTX index.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "CalcFixture.h"

using namespace calctest;

namespace {

// Must stay a multiple of kRacingKeys, so that each racing row gets the same count: 1000 / 50 = 20
// postings from each terminal, 40 from the pair.
constexpr int kPostings = 1000;
constexpr int kRacingKeys = 50;

std::string SelfPath() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length; a failed
    // call gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// One terminal: posts kPostings plans, each to the shared row and to one of the racing
// rows that neither terminal has made yet. A posting refused because the other terminal
// held a row for ten tries wrote nothing and is simply made again.
TEST(CalcPeerTerminal, DISABLED_PostingTerminal) {
    const char* folder = std::getenv("CALC_PEER_DATA");
    ASSERT_NE(folder, nullptr);
    TPosGlobals hub;
    PosGlobals = &hub;
    hub.OnBugTrack = [](const std::string& s) { TDM::BugTrack(s); };
    hub.OnSplashMessage = [](const std::string&) {};
    hub.CommandLineMode = true;
    TDM dm;
    // The globals point at locals of this body, so they are cleared again before it ends.
    DM = &dm;
    dm.SetDataPath(folder);
    dm.OnGetStoreNumber = [] { return std::string("100"); };
    TCalc calc;
    int refused = 0;
    for (int i = 0; i < kPostings; ++i) {
        TPostingPlan plan;
        plan.Add("2", "77", "Shared", Currency(1), C("1.25"), C("0.11"));
        // Both terminals walk the numbers 1000 to 1049 in the same order, so during the first 50
        // postings they compete to create the same rows.
        plan.Add("7", std::to_string(1000 + i % kRacingKeys), "Racing", Currency(1), C("0.50"));
        for (int attempt = 0;; ++attempt) {
            try {
                calc.PostPlan(plan, "Peer");
                break;
            } catch (const EZelGeneralError& e) {
                // Only the lock refusal may be retried. Any other error ends the terminal with a
                // failure, since repeating a plan that was partly written would count it twice.
                ASSERT_NE(std::string(e.what()).find("in use by another terminal"), std::string::npos) << e.what();
                ASSERT_LT(attempt, 200);
                ++refused;
            }
        }
    }
    // Recorded but not asserted: how often a terminal is refused depends on timing.
    RecordProperty("refused", refused);
    DM = nullptr;
    PosGlobals = nullptr;
}

// Deleted rows are skipped, so they count neither as rows nor as duplicates. A null field prints
// as None.
const char* kRowsReader = R"PY(
import dbf, sys
t = dbf.Table(sys.argv[1], codepage='cp437')
t.open(dbf.READ_ONLY)
for r in t:
    if dbf.is_deleted(r):
        continue
    print('%s|%s|%s|%s|%s|%s|%s' % (r.categ, r.numbr, r.descrip.strip(), r.qyes, r.qytd, r.dyes, r.gstytd))
t.close()
)PY";

// The index numbers records from 1 and get_record counts from 0, hence the $v - 1. Brackets keep
// the padding of the keys visible.
const char* kIndexReader = R"PL(
use strict; use XBase; use XBase::Index;
my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
my $ix = XBase::Index->new($ARGV[1], 'type' => 'C') or die XBase::Index->errstr;
$ix->prepare_select;
while (my ($k, $v) = $ix->fetch) {
    my ($d, $c, $n) = $t->get_record($v - 1, 'CATEG', 'NUMBR');
    print "[$k]\t$v\t[$c$n]\n";
}
)PL";

class CalcPeer : public CalcFixture {};

TEST_F(CalcPeer, TwoTerminalsPostingToOneRowGiveExactTotalsAndNoDuplicateKey) {
    const uint32_t before = TotalRows();
    ::setenv("CALC_PEER_DATA", data.c_str(), 1);
    const std::vector<std::string> argv = {SelfPath(), "--gtest_also_run_disabled_tests",
                                           "--gtest_filter=CalcPeerTerminal.DISABLED_PostingTerminal"};
    // Each thread writes only its own result, which is read after the joins.
    postest::TRunResult one, two;
    std::thread a([&] { one = postest::RunProgram(argv); });
    std::thread b([&] { two = postest::RunProgram(argv); });
    a.join();
    b.join();
    ASSERT_EQ(one.exitCode, 0) << one.out;
    ASSERT_EQ(two.exitCode, 0) << two.out;

    const std::string script = dir.file("rows.py");
    postest::WriteFile(script, kRowsReader);
    auto rows = postest::RunProgram({"/usr/bin/python3", script, data + "/TRSUM100.DBF"});
    ASSERT_EQ(rows.exitCode, 0) << rows.out;
    std::map<std::string, std::string> byKey;
    std::istringstream in(rows.out);
    for (std::string line; std::getline(in, line);) {
        // One character of CATEG, the bar and five of NUMBR make 7; position 7 is the next bar, so
        // the values start at 8.
        const std::string key = line.substr(0, 7);   // CATEG|NUMBR
        EXPECT_EQ(byKey.count(key), 0u) << "duplicate key " << key;
        byKey[key] = line.substr(8);
    }
    // One shared row and 50 racing rows are new. The size is taken before the lookups below,
    // because operator[] would add an entry for a missing key.
    EXPECT_EQ(byKey.size(), before + 1 + kRacingKeys);
    // 2 x 1000 postings of quantity 1: 2000 x 1.25 = 2500 and 2000 x 0.11 = 220. A lost update
    // would leave a smaller total.
    EXPECT_EQ(byKey["2|   77"], "Shared|2000.0|2000.0|2500.0|220.0");
    // 40 postings of 0.50 make 20.0. These plans pass no fourth amount, so GSTYTD stays null.
    for (int k = 0; k < kRacingKeys; ++k)
        EXPECT_EQ(byKey["7| " + std::to_string(1000 + k)], "Racing|40.0|40.0|20.0|None") << k;

    const std::string pl = dir.file("index.pl");
    postest::WriteFile(pl, kIndexReader);
    auto index = postest::RunProgram({"/usr/bin/perl", pl, data + "/TRSUM100.DBF", data + "/TRNUM100.NTX"});
    ASSERT_EQ(index.exitCode, 0) << index.out;
    std::set<std::string> keys;
    size_t entries = 0;
    std::istringstream ix(index.out);
    for (std::string line; std::getline(ix, line);) {
        ++entries;
        // The key ends at the first tab and the row's own fields follow the last one; the record
        // number between them is not compared.
        const std::string key = line.substr(0, line.find('\t'));
        const std::string stored = line.substr(line.rfind('\t') + 1);
        EXPECT_EQ(key, stored) << "the index entry points at another row";
        EXPECT_TRUE(keys.insert(key).second) << "key twice in the index: " << key;
    }
    // With the uniqueness check above, equal counts mean that no live row lacks its index entry.
    EXPECT_EQ(entries, byKey.size()) << index.out;
    EXPECT_EQ(keys.count("[2   77]"), 1u);
}

}  // namespace

namespace {

const char* kRecordsReader = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/POSHEAD.DBF', encoding='cp437'):
    print('H|%s|%s|%s|%s|%s|%s' % (r['NUMBER'], r['TR_TYPE'], r['INVTOTAL'], r['COMMENT'], r['CCARD1_NUM'], r['INVDATE']))
for r in DBF(sys.argv[1] + '/POSLINE.DBF', encoding='cp437'):
    print('L|%s|%s|%s|%s|%s|%s' % (r['TRSNUM'], r['CODE'], r['QTY'], r['PRICE'], r['LINETOT'], r['PSTATUS']))
)PY";

TEST_F(CalcPeer, CancelledSaleAndPartPaymentRecordsReadBackWithDbfread) {
    AddLine("A", "4.50", "2", "1405");
    // The resumed line gets no POSLINE record, and its 3.00 is not in the cancelled total.
    AddLine("B", "3.00", "1", "1350").Resumed = true;
    TIPartPay& pp = sale->AddPartPay();
    pp.CODE = "PPCASH";
    pp.DESC = "Part paid";
    pp.Amount = C("5.00");
    pp.TIME = "1401";
    hub->Reason = "Caf\xE9 closed";   // Windows-1252 text stored in code page 437
    hub->CardNo[0] = "5500 0000 0000 0004";
    calc->CancelSale(true);
    hub->SetSaleType("PUR");
    hub->SetWhen(EncodeDateTime(2026, 12, 14, 14, 5));
    calc->WritePosHead("", "");
    const std::string script = dir.file("records.py");
    postest::WriteFile(script, kRecordsReader);
    auto r = postest::RunProgram({"/usr/bin/python3", script, data});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The cancelled header totals 2 x 4.50 = 9.0 and has no card number; the PUR header keeps only
    // the last four digits. The part payment becomes a PP line with its 5.00 as the price and null
    // quantity and total. The accented letter comes back as UTF-8, which shows it was converted to
    // code page 437 when stored.
    EXPECT_EQ(r.out,
              "H|      501|C|9.0|Caf\xC3\xA9 closed||2026-12-14\n"
              "H|      501|PUR|0.0|Caf\xC3\xA9 closed|0004|2026-12-14\n"
              "L|      501|A|2.0|4.5|9.0|\n"
              "L|      501|PPCASH|None|5.0|None|PP\n");
}

}  // namespace
