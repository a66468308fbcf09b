// The set-up rows as an independent reader (python3-dbfread) sees them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "bpl/clerks/ClerkTestStore.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/sale/zelDiscount.h"

using clerktest::TStoreFolder;

namespace {

// Only records of category 3 are printed, one line each with the fields joined by a bar. The repr
// around NUMBR keeps its padding visible, and strict decoding turns a byte that cp437 cannot map
// into a failed run.
const char* kReader = R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp437', char_decode_errors='strict'):
    if r['CATEG'] != '3':
        continue
    print('|'.join([repr(r['NUMBR']), r['DESCRIP'], r['P1'], r['P2'], r['P3'], r['P4'], r['P7'],
                    r['GLACCT1'], r['GLACCT2'], str(r['QLY']), str(r['DYES'])]))
)";

} // namespace

TEST(CardsPeer, SetupRowsReadBackWithDbfread) {
    TStoreFolder store(std::vector<clerktest::TRow>{{{"CATEG", "3"}, {"NUMBR", "   78"}, {"DESCRIP", "Old"}, {"DYES", "12.5"}}});
    {
        TPosCards cards;
        // Card 3 lives in row 78, which the store already holds under the name "Old". It is
        // updated in place, so its DYES of 12.5 must survive.
        TPosCard& card = cards.Items(3);
        card.SetUpdating(true);
        card.SetName("Mastercard");
        card.SetMinimum(Currency(5));
        card.SetSurcharge(Currency::Parse("1.25"));
        card.SetCashOut(true);
        card.SetSurchargeThreshold(Currency(300));
        card.SetUpdating(false);

        TPosDiscount key(7);
        key.SetUpdating(true);
        key.SetName("Seniors");
        key.SetRate(Currency(10));
        key.SetDays(65);
        key.SetUpdating(false);

        TPosCustomTender tender(2);
        // The message is spread over P2, P3 and P4, broken at spaces: "Thank you, come", "again -
        // see you", "soon!".
        tender.SetMessage("Thank you, come again - see you soon!");
        tender.SetName("Gift Card");
    }
    const std::string script = store.dir.file("read.py");
    postest::WriteFile(script, kReader);
    auto r = postest::RunProgram({"/usr/bin/python3", script, store.dir.file("TRSUM100.DBF")});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    std::map<std::string, std::string> rows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(0, line.find('|'));
        // The map would silently overwrite a repeated number, so duplicates are caught here.
        EXPECT_EQ(rows.count(key), 0u) << "duplicate row " << key;
        rows[key] = line;
    }
    EXPECT_EQ(rows.size(), 3u + 1u + 1u) << r.out;   // cards 1..3, key 7 only, tender 2 only
    EXPECT_EQ(rows["'   78'"], "'   78'|Mastercard|5|1.25|0|-1|300|||None|12.5");
    // Card 1 was never set, yet its row exists with nothing but the number filled.
    EXPECT_EQ(rows["'   76'"], "'   76'|||||||||None|None");
    EXPECT_EQ(rows["'  889'"], "'  889'|Seniors|0|0|0|||65|2|10.0|None");
    EXPECT_EQ(rows["'  103'"], "'  103'|Gift Card|1|Thank you, come|again - see you|soon!||||None|None");
}
