// dbfread reads the local suspended-sale table this engine writes: rows in time order,
// the STATUS bits and the money columns.
#include <sstream>

#include "SaleTestSupport.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "common/FileNames.h"

namespace {

// Parks two lines and a payment, then has a Python script print every row through dbfread as one
// bar-separated text line, so the file is judged by a reader independent of the engine. The exit
// code is asserted first, since a failed script leaves no rows worth comparing.
TEST_F(SaleTest, DbfreadReadsTheParkedSale) {
    postest::TTempDir data;
    std::string source = data.file("SUSP_100.DBF");
    TDbfTable::CreateTable(source, SuspendTableFields());
    SaleHooks.GetDiscountKey = [] { return 2; };
    Globals->VIP = true;
    Globals->SetSaleID("TAB7");
    TSellItem& a = AddLine("101", "4.25", "2");
    a.TIME = "1005";
    a.DATE = "20261214";
    a.STAT = 0x0102;
    // The script decodes the file as cp437, where this byte is another character, so the é
    // survives only if the save converts the text to that code page.
    a.DESC = "Caf\xE9";   // Windows-1252
    a.CalcLineTotal();
    TSellItem& b = AddLine("102", "1.10");
    b.TIME = "1020";
    b.DATE = "20261214";
    b.CalcLineTotal();
    TIPartPay& p = Sale.AddPartPay();
    p.CODE = "PPCASH";
    p.TIME = "1010";
    p.DATE = "20261214";
    p.Amount = C("5.00");
    SaveSaleToLocalSuspend(Sale, source);

    std::string script = data.file("read.py");
    postest::WriteFile(script,
                       "import sys\n"
                       "from dbfread import DBF\n"
                       "for r in DBF(sys.argv[1], encoding='cp437'):\n"
                       "    t = '|'.join([r['NAME'], r['CODE'], r['PSTATUS'], str(r['STATUS']), '%.2f' % r['PRICE'],\n"
                       "                  '%.2f' % (r['LINETOT'] or 0), str(r['ITEMNUM']), r['DESCR']])\n"
                       "    sys.stdout.buffer.write((t + '\\n').encode('utf-8'))\n");
    auto res = postest::RunProgram({"/usr/bin/python3", script, LocalSuspendPath()});
    ASSERT_EQ(res.exitCode, 0) << res.out;
    std::vector<std::string> lines;
    std::istringstream in(res.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << res.out;
    EXPECT_EQ(lines[0], "TAB7|101||" + std::to_string(0x0102 + 8192 + 32768) + "|4.25|8.50|1|Caf\xC3\xA9");
    // A payment's amount is in PRICE. It has no line total and takes no item number, so the line
    // after it is still item 2.
    EXPECT_EQ(lines[1], "TAB7|PPCASH|PP|" + std::to_string(8192 + 32768) + "|5.00|0.00|0|");
    EXPECT_EQ(lines[2], "TAB7|102||" + std::to_string(8192 + 32768) + "|1.10|1.10|2|Item 102");
}

} // namespace
