// A layby of 300.00 with 60.00 down, paid 100.00 and then 140.00, as python3-dbfread sees
// the store after each step: the row's balance and sequence, its LPY records and the
// layby-payment and drawer totals agree with the tenders.
#include <sstream>

#include "LaybyStore.h"

namespace {

const char* kReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
for r in rows('LAYBYHED.DBF'):
    print('L|%s|%s|%.2f|%.2f|%s' % (r['NUMBER'], r['CUSTOMER'].strip(), r['INVTOTAL'], r['OWING'], r['SALENUMBER']))
for r in rows('POSHEAD.DBF'):
    print('H|%s|%s|%s|%.2f|%.2f' % (r['NUMBER'], r['TR_TYPE'], r['LAYBY_ACC'], r['CASH_AMT'], r['CHANGE_AMT']))
for r in rows('TRSUM100.DBF'):
    if (r['CATEG'], r['NUMBR'].strip()) in (('3', '91'), ('2', '04'), ('3', '80')):
        print('T|%s|%s|%.0f|%.2f' % (r['CATEG'], r['NUMBR'].strip(), r['QYES'] or 0, r['DYES'] or 0))
)";

class LaybyPaymentPeer : public LaybyStoreTest {
public:
    std::vector<std::string> Read() {
        const std::string script = Dir.file("read.py");
        postest::WriteFile(script, kReader);
        auto r = postest::RunProgram({"/usr/bin/python3", script, DataDir});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(LaybyPaymentPeer, ThreeHundredPaidOffInTwoPaymentsReadBackWithDbfread) {
    const std::string number = MakeLayby("300.00", "60.00");
    const struct {
        const char* cash;
        std::vector<std::string> want;
    } steps[] = {
        {nullptr,
         {"L|     1001|S77|300.00|240.00|1", "H|     1001|LBY||60.00|0.00", "T|2|04|1|60.00", "T|3|80|1|60.00",
          "T|3|91|1|60.00"}},
        {"100.00",
         {"L|     1001|S77|300.00|140.00|2", "H|     1001|LBY||60.00|0.00", "H|     1002|LPY|     1001|100.00|0.00",
          "T|2|04|2|160.00", "T|3|80|2|160.00", "T|3|91|2|160.00"}},
        {"140.00",
         {"L|     1001|S77|300.00|0.00|3", "H|     1001|LBY||60.00|0.00", "H|     1002|LPY|     1001|100.00|0.00",
          "H|     1003|LPY|     1001|140.00|0.00", "T|2|04|3|300.00", "T|3|80|3|300.00", "T|3|91|3|300.00"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.cash ? s.cash : "the deposit");
        if (s.cash) PayCash(number, s.cash);
        auto got = Read();
        std::sort(got.begin(), got.end());
        auto want = s.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

} // namespace
