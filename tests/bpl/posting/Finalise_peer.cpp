// The golden cash sale as an independent reader (python3-dbfread) sees the store after
// the posting: the running-total rows it names, one POSLINE row, one "PUR" header with
// its cash and change, and the item's period columns.
#include <sstream>

#include "CalcTestStore.h"

namespace {

// The test posts one sale through the program, then runs this script on the store folder and
// compares its output line by line with rows worked by hand. Each output line starts with a letter
// for its table: T totals, L sale lines, H headers, P items. Fixed decimals let whole lines be
// matched as text, and a null figure prints as 0. A totals row with neither quantity nor value is
// skipped, except 32 and 72, which print "made" to show that they exist without figures. Strict
// decoding makes a bad character end the script with an error.
const char* kFinaliseReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
for r in rows('TRSUM100.DBF'):
    if r['QYES'] or r['DYES']:
        print('T|%s|%s|%s|%.4f|%.2f|%.2f' % (r['CATEG'], r['NUMBR'].strip(), r['DESCRIP'], r['QYES'] or 0, r['DYES'] or 0, r['GSTYES'] or 0))
    elif r['CATEG'] in ('2', '3') and r['NUMBR'].strip() in ('32', '72'):
        print('T|%s|%s|%s|made' % (r['CATEG'], r['NUMBR'].strip(), r['DESCRIP']))
for r in rows('POSLINE.DBF'):
    print('L|%s|%s|%.4f|%.2f|%.2f|%s' % (r['TRSNUM'], r['CODE'], r['QTY'], r['PRICE'], r['LINETOT'], r['TIME']))
for r in rows('POSHEAD.DBF'):
    print('H|%s|%s|%.2f|%.2f|%.2f|%s' % (r['NUMBER'], r['TR_TYPE'], r['CASH_AMT'], r['CHANGE_AMT'], r['INVTOTAL'], r['INVDATE']))
for r in rows('PLU__100.DBF'):
    if r['QSALEP_YES']:
        print('P|%s|%.3f|%.2f|%.3f' % (r['PLU_NUM'].strip(), r['QSALEP_YES'], r['DSALEP_YTD'], r['PQTYONHAND']))
)";

class FinalisePeer : public CalcStoreTest {};

TEST_F(FinalisePeer, GoldenCashSaleReadBackWithDbfread) {
    // One item at 10.00 paid with 20.00 gives 10.00 change; the tax inside the price is 10.00 / 11
    // = 0.91.
    Line("1", "10.00");
    PayCash("20.00");
    Posting.FinaliseSale(1);

    const std::string script = Dir.file("read.py");
    postest::WriteFile(script, kFinaliseReader);
    auto r = postest::RunProgram({"/usr/bin/python3", script, DataDir});
    // A failed script stops the test here, with its output shown, before missing rows are reported
    // one by one.
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto has = [&](const std::string& want) { return std::find(lines.begin(), lines.end(), want) != lines.end(); };

    // These rows must be present; other totals rows do not fail the loop.
    for (const char* row : {"T|1|05|Department 05|1.0000|10.00|0.91", "T|8|03|Group 03|1.0000|10.00|0.91",
                            "T|2|01|Gross Sales|1.0000|10.00|0.00", "T|2|02|Net Sales|1.0000|10.00|0.00",
                            "T|2|04|Cash in Drawer|1.0000|10.00|0.00", "T|3|80|Cash Taken|1.0000|10.00|0.00",
                            "T|4|15|2pm to 3pm|1.0000|10.00|0.00", "T|4|115|2pm to 3pm|1.0000|10.00|0.00",
                            "T|5|7||1.0000|10.00|0.00", "T|2|03|Number of Customers|1.0000|0.00|0.00",
                            "T|2|32|CCard Surcharge|made", "T|3|72|Number of Covers|made",
                            "T|2|11|GST Collected|1.0000|0.91|0.00", "T|2|15|GST Exempt|1.0000|0.00|0.00"})
        EXPECT_TRUE(has(row)) << row << "\n" << r.out;
    // The closing bar in the prefix keeps the match to row 10 exactly.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("T|2|10|", 0) == 0; }))
        << "no tax is added on top of these prices";
    EXPECT_TRUE(has("L|     1001|1|1.0000|10.00|10.00|1405")) << r.out;
    EXPECT_TRUE(has("H|     1001|PUR|20.00|10.00|10.00|2026-12-14")) << r.out;
    // One sold takes the on-hand figure to -1.000, so the sale is posted even below zero stock.
    EXPECT_TRUE(has("P|1|1.000|10.00|-1.000")) << r.out;
    // The checks above prove presence only; the counts rule out a second line or header.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'L'; }), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'H'; }), 1);
}

} // namespace
