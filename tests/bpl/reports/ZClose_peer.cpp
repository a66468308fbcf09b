// The Z close over a small store, read back by dbfread: each period zeroes its own
// columns of the running totals and the items, a daily Z numbers the report and writes the
// running-total, item and stock history with the close, a print declared failed changes
// nothing, and a Z that cannot be numbered is refused before anything is written.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <sstream>

#include "../print/ReceiptStore.h"
#include "TestSupport.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/CliConfig.h"
#include "SmtpSink.h"
#include "SweepSample.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"
#include "dbf/NtxIndex.h"
#include "common/FileNames.h"

using namespace printtest;

namespace {

// Every numeric column of TRSUM rows 1/01 and 9/98, item 1 and stock S1, and the counters,
// as "name value" lines; then the history rows.
const char* kDump = R"PY(
import sys
from dbfread import DBF
d = sys.argv[1]
def nums(prefix, r, skip=()):
    for k, v in r.items():
        if isinstance(v, (int, float)) and not isinstance(v, bool) and k not in skip:
            print('%s %s %.4f' % (prefix, k, v or 0))
for r in DBF(d + '/TRSUM100.DBF'):
    key = r['CATEG'] + '/' + r['NUMBR'].strip()
    if key in ('1/01', '9/98', '2/01'):
        nums(key, r)
    if key == '2/02':
        print('row ' + key)
for r in DBF(d + '/PLU__100.DBF'):
    if r['PLU_NUM'].strip() == '1':
        nums('item', r, ('GROUP', 'DEPT', 'TAX', 'STUBS', 'PRIORITY'))
for r in DBF(d + '/STOCK10_.DBF'):
    if r['STOKCODE'].strip() == 'S1':
        print('stock %.3f %.2f %.2f' % (r['QSALES_YES'] or 0, r['DSALES_YES'] or 0, r['DCOSTS_YES'] or 0))
for r in DBF(d + '/PRNTPORT.DBF'):
    print('port %s %.2f' % (r['FILENAME'].strip(), r['CASH'] or 0))
for r in DBF(d + '/RPCONSEC.DBF'):
    print('consec %d' % r['CONSEC1'])
for r in DBF(d + '/POSHEAD.DBF'):
    print('head %s' % r['TR_TYPE'])
for r in DBF(d + '/Trssa100.dbf'):
    print('trssa %s/%s %s %.4f %.2f %s' % (r['CATEG'], r['NUMBR'].strip(), r['DESCRIP'].strip(), r['QYES'], r['DYES'], r['TR_DATE']))
for r in DBF(d + '/Plusa100.dbf'):
    print('plusa %s %.3f %.2f %.2f %.4f %.2f %.2f %s %s' % (r['PLU_NUM'].strip(), r['QSALEP_YES'], r['DSALEP_YES'],
          r['DCOSTP_YES'], r['LASTCOST'], r['SALEGST'], r['COSTGST'], r['ONSPECIAL'], r['TR_DATE']))
for r in DBF(d + '/Stlog10_.dbf'):
    print('stlog %s %s %.3f %.3f %.2f %.2f %.2f' % (r['STKCODE'].strip(), r['TRTYPE'], r['QUANTITY'], r['ONHAND'],
          r['COSTGST'], r['SELL'], r['SELLGST']))
)PY";

// Work run in a child process: its exit code (0 when it ran through, 2 when it threw).
int InChild(const std::function<void()>& Work) {
    const pid_t child = fork();
    if (child == 0) {
        try {
            Work();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct ZClose : TReceiptStore {
    void SetUp() override {
        TReceiptStore::SetUp();
        StartPrintPeer();
        printer->Echo = true;
    }
    // Columns of a record found by a field's trimmed value, set through the engine.
    void Set(const std::string& Table, const std::string& KeyField, const std::string& Key,
             const std::vector<std::pair<std::string, std::string>>& Values) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, Table));
        t.Open();
        bool found = false;
        for (t.First(); !t.Eof(); t.Next())
            if (dbfvalue::Trim(t.FieldByName(KeyField).AsString()) == Key) {
                found = true;
                break;
            }
        ASSERT_TRUE(found) << Key << " missing from " << Table;
        t.Edit();
        for (const auto& [name, value] : Values) t.FieldByName(name).SetAsString(value);
        t.Post();
        t.Close();
    }
    // Columns of running-total row Categ/Numbr, made when missing, through the data module
    // (its index follows).
    void Total(const std::string& Categ, const std::string& Numbr,
               const std::vector<std::pair<std::string, std::string>>& Values) {
        TDMTable& t = DM->tTrSum;
        t.Open();
        if (t.Locate({"CATEG", "NUMBR"}, {Categ, PadLeft(Numbr, 5)})) {
            t.Edit();
        } else {
            t.Append();
            t.FieldByName("CATEG").SetAsString(Categ);
            t.FieldByName("NUMBR").SetAsString(PadLeft(Numbr, 5));
            t.FieldByName("DESCRIP").SetAsString("Row " + Categ + "/" + Numbr);
        }
        for (const auto& [name, value] : Values) t.FieldByName(name).SetAsString(value);
        t.Post();
        t.Close();
    }
    // Every period column of the row, its tips and week columns at Value.
    void TotalRow(const std::string& Categ, const std::string& Numbr, const std::string& Value) {
        std::vector<std::pair<std::string, std::string>> v = {{"DESCRIP", "Row " + Categ + "/" + Numbr}};
        for (const char* p : {"Q", "D", "GST", "DISCD", "SALEQ", "TIP"})
            for (const char* s : {"YES", "WTD", "MTD", "YTD"}) v.push_back({std::string(p) + s, Value});
        for (int w = 1; w <= 5; ++w) v.push_back({"WEEK" + std::to_string(w), Value});
        Total(Categ, Numbr, v);
    }
    void ItemSold(const std::string& Value) {
        std::vector<std::pair<std::string, std::string>> v;
        for (const char* p : {"QSALEP_", "DSALEP_", "DCOSTP_"})
            for (const char* s : {"YES", "WTD", "MTD", "YTD"}) v.push_back({std::string(p) + s, Value});
        for (int w = 1; w <= 5; ++w) v.push_back({"DSALEP_WK" + std::to_string(w), Value});
        Set("PLU__100.DBF", "PLU_NUM", "1", v);
        Set("STOCK10_.DBF", "STOKCODE", "S1", {{"QSALES_YES", Value}, {"DSALES_YES", Value}, {"DCOSTS_YES", Value}});
    }
    // A day of two flat whites (9.00) in the running totals, the item and its stock record.
    void TwoFlatWhites() {
        Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
        Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
        Set("PLU__100.DBF", "PLU_NUM", "1", {{"QSALEP_YES", "2"}, {"DSALEP_YES", "9.00"}, {"DCOSTP_YES", "3.00"}});
        Set("STOCK10_.DBF", "STOKCODE", "S1",
            {{"QSALES_YES", "2"}, {"DSALES_YES", "9.00"}, {"DCOSTS_YES", "3.00"}, {"LASTCOST", "1.20"},
             {"UNITSRATIO", "1"}, {"TOTALSTOCK", "98"}, {"AVGCOST", "1.50"}});
    }
    void Report1(const std::string& Field, const std::string& Value) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "REPORTS.DBF"));
        t.Open();
        t.First();
        t.Edit();
        t.FieldByName(Field).SetAsString(Value);
        t.Post();
        t.Close();
    }
    std::vector<std::string> Dump() {
        const std::string script = dir.file("dump.py");
        postest::WriteFile(script, kDump);
        const auto r = postest::RunProgram({"/usr/bin/python3", script, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> out;
        std::istringstream in(r.out);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    static bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
        return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    }
    void Run(int Report, bool Printed) {
        yesNo = {Printed};
        memo.clear();
        messages.clear();
        printer->ConnectReceiptPrinter();
        TZelEndOfDay e(*printer, false);
        e.RunReport(Report);
        EXPECT_TRUE(yesNo.empty()) << "the print was not asked about";
    }
    // A daily Z, confirmed, in a child process stopped at the stage of its close (the
    // report's own record is posted before the question and passes the stages first).
    void RunKilledAt(const std::string& Stage) {
        ASSERT_EQ(InChild([this, Stage] {
                      bool asked = false;
                      hub->OnMessageYesNo = [&asked](const std::string&, const std::string&) { return asked = true; };
                      PostingStageHook = [Stage, &asked](const std::string& s) {
                          if (asked && s == Stage) _exit(3);
                      };
                      printer->ConnectReceiptPrinter();
                      TZelEndOfDay e(*printer, false);
                      e.RunReport(1);
                  }),
                  3)
            << "not stopped at " << Stage;
    }
    std::string Printed() const {
        std::string text;
        for (const auto& m : memo) {
            std::string line = TPosPrinter::StripMarkup(m);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            text += line + "\n";
        }
        return text;
    }
};

// Each period zeroes its own columns and no other; tips are never zeroed; row 9/98 keeps
// its day values; a month Z zeroes the weeks of the running totals and of the items.
TEST_F(ZClose, EachPeriodZeroesItsOwnColumns) {
    const std::vector<std::string> day = {"QYES", "DYES", "DISCDYES", "SALEQYES", "GSTYES"};
    const std::vector<std::string> week = {"QWTD", "DWTD", "DISCDWTD", "SALEQWTD", "GSTWTD"};
    const std::vector<std::string> month = {"QMTD", "DMTD", "DISCDMTD", "SALEQMTD", "GSTMTD",
                                            "WEEK1", "WEEK2", "WEEK3", "WEEK4", "WEEK5"};
    const std::vector<std::string> year = {"QYTD", "DYTD", "DISCDYTD", "SALEQYTD", "GSTYTD"};
    struct TCase {
        const char* RType;
        std::vector<std::string> Zeroed, ItemZeroed;
        bool StockZeroed;
    };
    const TCase cases[] = {
        {"D", day, {"QSALEP_YES", "DSALEP_YES", "DCOSTP_YES"}, true},
        {"W", week, {"QSALEP_WTD", "DSALEP_WTD", "DCOSTP_WTD"}, false},
        {"M", month, {"QSALEP_MTD", "DSALEP_MTD", "DCOSTP_MTD", "DSALEP_WK1", "DSALEP_WK2", "DSALEP_WK3", "DSALEP_WK4", "DSALEP_WK5"}, false},
        {"Y", year, {"QSALEP_YTD", "DSALEP_YTD", "DCOSTP_YTD"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.RType);
        TotalRow("1", "01", "3");
        TotalRow("2", "01", "3");
        TotalRow("9", "98", "3");
        ItemSold("3");
        Report1("RTYPE", c.RType);
        Run(1, true);
        const auto lines = Dump();
        for (const std::string key : {"1/01", "2/01"})
            for (const char* p : {"Q", "D", "GST", "DISCD", "SALEQ", "TIP", "WEEK"})
                for (const char* s : {"YES", "WTD", "MTD", "YTD", "1", "2", "3", "4", "5"}) {
                    const std::string col = std::string(p) + s;
                    if ((std::string(p) == "WEEK") != (std::string(s).size() == 1)) continue;
                    const bool zero = std::find(c.Zeroed.begin(), c.Zeroed.end(), col) != c.Zeroed.end();
                    EXPECT_TRUE(Has(lines, key + " " + col + (zero ? " 0.0000" : " 3.0000"))) << key << " " << col;
                }
        // 9/98 keeps its day values through a day Z; the other periods zero it as any row
        const std::string dollars = "D" + std::string(c.RType == std::string("D") ? "YES" : std::string(c.RType) + "TD");
        EXPECT_TRUE(Has(lines, "9/98 " + dollars + (std::string(c.RType) == "D" ? " 3.0000" : " 0.0000")));
        for (const char* p : {"QSALEP_", "DSALEP_", "DCOSTP_"})
            for (const char* s : {"YES", "WTD", "MTD", "YTD"}) {
                const std::string col = std::string(p) + s;
                const bool zero = std::find(c.ItemZeroed.begin(), c.ItemZeroed.end(), col) != c.ItemZeroed.end();
                EXPECT_TRUE(Has(lines, "item " + col + (zero ? " 0.0000" : " 3.0000"))) << col;
            }
        for (int w = 1; w <= 5; ++w) {
            const std::string col = "DSALEP_WK" + std::to_string(w);
            EXPECT_TRUE(Has(lines, "item " + col + (std::string(c.RType) == "M" ? " 0.0000" : " 3.0000"))) << col;
        }
        EXPECT_TRUE(Has(lines, c.StockZeroed ? "stock 0.000 0.00 0.00" : "stock 3.000 3.00 3.00"));
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
    }
}

// A daily Z of two flat whites (9.00, GST 9.00 x 10 / 110 = 0.82; cost 2 x 1.50 = 3.00,
// GST 0.27): numbered 1 after 99999, its record a "Z", the running totals, item and stock
// day columns taken off, and the history of the day written with the close.
TEST_F(ZClose, ADailyZNumbersTheReportAndWritesTheDaysHistory) {
    Set("RPCONSEC.DBF", "CONSEC1", "0", {{"CONSEC1", "99999"}});
    TwoFlatWhites();
    Run(1, true);
    EXPECT_EQ(messages, std::vector<std::string>{"Zero transactions: Did the Report Print Correctly?"});
    const std::string text = Printed();
    EXPECT_NE(text.find(" Report No. 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("----------- END OF REPORT -------------"), std::string::npos) << text;
    const auto lines = Dump();
    for (const char* want : {"consec 1", "head Z", "1/01 DYES 0.0000", "1/01 QYES 0.0000", "1/01 GSTYES 0.0000",
                             "item QSALEP_YES 0.0000", "item DSALEP_YES 0.0000",
                             "stock 0.000 0.00 0.00", "trssa 1/01 Coffee 2.0000 9.00 2026-12-14",
                             "plusa 1 2.000 9.00 3.00 1.2000 0.82 0.27 False 2026-12-14",
                             "stlog S1 SAL 2.000 98.000 0.27 9.00 0.82"})
        EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("head", 0) == 0; }), 1);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// The day's item history says an item was on special only where the till sold at it: a
// special dated over the day but dearer than the 4.50 it sells at, or of 0, is not; one of
// 4.00 is.
TEST_F(ZClose, TheHistorySaysOnSpecialOnlyWhereTheTillSellsAtIt) {
    for (const auto& [special, want] : {std::pair{"5.00", "False"}, std::pair{"0", "False"}, std::pair{"4.00", "True"}}) {
        SCOPED_TRACE(special);
        TwoFlatWhites();
        Set("PLU__100.DBF", "PLU_NUM", "1", {{"SPECIAL1", special}, {"STARTDATE", "20261201"}, {"ENDDATE", "20261231"}});
        Run(1, true);
        std::string last;
        for (const std::string& l : Dump())
            if (l.rfind("plusa 1 ", 0) == 0) last = l;
        EXPECT_EQ(last, std::string("plusa 1 2.000 9.00 3.00 1.2000 0.82 0.27 ") + want + " 2026-12-14");
    }
}

// The same history read by Perl's XBase, and the running-total history mirrored into its
// ".pos" file when the store mirrors its sales records (Store:ExportSales).
TEST_F(ZClose, TheHistoryReadsBackInPerlAndIsMirrored) {
    Ini->WriteBoolSetting(153, true);
    TwoFlatWhites();
    Run(1, true);
    const std::string script = dir.file("history.pl");
    postest::WriteFile(script, R"PL(
use strict;
use XBase;
my $d = $ARGV[0];
sub rows {
    my ($file, @fields) = @_;
    my $t = XBase->new("$d/$file") or die XBase->errstr;
    for my $i (0 .. $t->last_record) {
        my ($deleted, @v) = $t->get_record($i, @fields);
        next if $deleted;
        s/\s+$// for @v;
        print join('|', $file, @v), "\n";
    }
}
rows('Trssa100.dbf', qw(CATEG NUMBR DESCRIP QYES DYES TR_DATE));
rows('Plusa100.dbf', qw(PLU_NUM QSALEP_YES DSALEP_YES DCOSTP_YES LASTCOST SALEGST COSTGST ONSPECIAL TR_DATE));
rows('Stlog10_.dbf', qw(STKCODE TRTYPE QUANTITY ONHAND COSTGST SELL SELLGST TRDATE));
rows('RPCONSEC.DBF', qw(CONSEC1));
)PL");
    const auto r = postest::RunProgram({"/usr/bin/perl", script, data});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (const std::string& want : {std::string("Trssa100.dbf|1|   01|Coffee|2|9|20261214"),
                                    "Plusa100.dbf|" + std::string(15, ' ') + "1|2|9|3|1.2|0.82|0.27|0|20261214",
                                    std::string("Stlog10_.dbf|S1|SAL|2|98|0.27|9|0.82|20261214"), std::string("RPCONSEC.DBF|1")})
        EXPECT_NE(r.out.find(want + "\n"), std::string::npos) << want << "\n" << r.out;
    // the mirror: its field names, then one line per history row
    const std::string mirror = postest::ReadFile(JoinPath(data, "Trssa_001.pos"));
    size_t lines = 0;
    for (size_t at = 0; (at = mirror.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    size_t rows = 0;
    for (size_t at = 0; (at = r.out.find("Trssa100.dbf|", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(lines, rows + 1) << mirror;
    EXPECT_EQ(mirror.rfind("CATEG", 0), 0u) << mirror;
    EXPECT_NE(mirror.find("Coffee"), std::string::npos) << mirror;
}

// "No" to the question: every table as it was, the report an "X", "** REPORT ABORTED **".
TEST_F(ZClose, APrintDeclaredFailedLeavesEveryTableAsItWas) {
    TotalRow("1", "01", "3");
    TotalRow("2", "01", "3");
    Total("2", "02", {});   // the rows the sales summary makes when missing
    Total("3", "72", {});
    ItemSold("3");
    auto bytes = [this] {
        std::string all;
        for (const char* t : {"TRSUM100.DBF", "PLU__100.DBF", "STOCK10_.DBF", "RPCONSEC.DBF", "NEXTRANS.DBF",
                              "Trssa100.dbf", "Plusa100.dbf", "Stlog10_.dbf"})
            all += postest::ReadFile(JoinPath(data, t));
        return all;
    };
    const std::string before = bytes();
    Run(1, false);
    EXPECT_EQ(bytes(), before);
    EXPECT_NE(Printed().find("** REPORT ABORTED **"), std::string::npos) << Printed();
    const auto lines = Dump();
    EXPECT_TRUE(Has(lines, "head X"));
    EXPECT_TRUE(Has(lines, "consec 0"));
}

// The clerk-minus block of a daily Z: the negatives of each clerk since the previous Z, of
// the types the store chose (paid outs and refunds here; cancelled sales, deleted items and
// no sales off). Sam's two cancelled sales and a no sale are passed over, the refund made
// before the previous Z is not this day's.
TEST_F(ZClose, TheClerkMinusBlockListsTheChosenTypesSinceThePreviousZ) {
    TwoFlatWhites();
    Total("5", "2", {{"DESCRIP", "Sam"}, {"STORE", "100"}});
    for (TSettingId m = 106; m <= 110; ++m) Ini->WriteBoolSetting(m, m == 109 || m == 110);
    auto head = [](const char* Number, const char* Type, const char* Total) {
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "CLERK", "TR_TYPE", "INVTOTAL", "INVDATE", "TRN_TIME", "COMMENT"},
                         {PadLeft(Number, 9), std::string("2"), std::string(Type), C(Total), TClock::Now(),
                          std::string("10:30:00"), std::string("why")});
    };
    head("1001", "PUR", "-7.00");
    head("1002", "Z", "0");
    head("1003", "C", "12.00");
    head("1004", "PUR", "-4.00");
    head("1005", "C", "3.00");
    head("1006", "PO", "5.00");
    head("1007", "NS", "0");
    Run(1, true);
    const std::string text = Printed();
    const size_t at = text.find("CLERK MINUS");
    ASSERT_NE(at, std::string::npos) << text;
    std::string block = text.substr(at);
    block = block.substr(0, block.find("----------- END OF REPORT"));
    const std::string when = FormatDateTime("dd/mm/yyyy", TClock::Now()) + " 10:30 ";
    for (const std::string& want : std::vector<std::string>{"Clerk - Sam", "Paid Out", when + "1006", "$5.00", "Refunds",
                                                             when + "1004", "-$4.00"})
        EXPECT_NE(block.find(want), std::string::npos) << want << "\n" << block;
    for (const char* not_ : {"Cancelled", "Non Sales", "Deleted", "1001", "1003", "1005", "1007"})
        EXPECT_EQ(block.find(not_), std::string::npos) << not_ << "\n" << block;
    EXPECT_LT(block.find("Paid Out"), block.find("Refunds")) << block;
}

// Without the counters' row a Z is refused before anything is printed or written.
TEST_F(ZClose, AZWithoutTheCountersRowIsRefused) {
    TotalRow("1", "01", "3");
    TotalRow("2", "01", "3");
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "RPCONSEC.DBF"));
        t.SetExclusive(true);
        t.Open();
        t.First();
        t.Delete();
        t.Pack();
        t.Close();
    }
    const std::string before = postest::ReadFile(JoinPath(data, "TRSUM100.DBF"));
    printer->ConnectReceiptPrinter();
    TZelEndOfDay e(*printer, false);
    EXPECT_THROW(e.RunReport(1), EAbort);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("RPCONSEC"), std::string::npos) << messages[0];
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(postest::ReadFile(JoinPath(data, "TRSUM100.DBF")), before);
    EXPECT_FALSE(Has(Dump(), "head X"));
}

// A second process holding one record's lock until released.
struct THeldRecord {
    pid_t Pid = -1;
    int Release[2] = {-1, -1};
    THeldRecord(const std::string& Path, uint32_t RecNo) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(Release), 0);
        Pid = fork();
        if (Pid == 0) {
            TDbfTable t;
            t.SetTableName(Path);
            t.Open();
            char c = t.RLock(RecNo, 1, 0) ? 1 : 0;
            (void)!write(ready[1], &c, 1);
            (void)!read(Release[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 1) << "the second process did not get the lock";
        close(ready[0]);
        close(ready[1]);
    }
    void Let() {
        if (Pid <= 0) return;
        char c = 1;
        (void)!write(Release[1], &c, 1);
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
    }
    ~THeldRecord() { Let(); }
};

// The counter's record held elsewhere: the report stays an "X" and nothing is closed.
TEST_F(ZClose, TheCounterHeldElsewhereClosesNothing) {
    TotalRow("1", "01", "3");
    TotalRow("2", "01", "3");
    ItemSold("3");
    THeldRecord held(JoinPath(data, "RPCONSEC.DBF"), 1);
    yesNo = {true};
    printer->ConnectReceiptPrinter();
    TZelEndOfDay e(*printer, false);
    try {
        e.RunReport(1);
        ADD_FAILURE() << "the Z went on without its counter";
    } catch (const EZelGeneralError& x) {
        EXPECT_EQ(std::string(x.what()), "TfP_EndOfDay.FinishZReport: DM.RLock(RpConsec)");
    }
    held.Let();
    const auto lines = Dump();
    for (const char* want : {"head X", "consec 0", "1/01 DYES 3.0000", "item QSALEP_YES 3.0000", "stock 3.000 3.00 3.00"})
        EXPECT_TRUE(Has(lines, want)) << want;
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("trssa", 0) == 0; }));
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// An item held elsewhere through the close is listed, named in the bug log, and closed
// exactly once by the next posting after it is free.
TEST_F(ZClose, AnItemHeldElsewhereIsClosedByTheNextPosting) {
    TotalRow("1", "01", "3");
    TotalRow("2", "01", "3");
    ItemSold("3");
    THeldRecord held(JoinPath(data, "PLU__100.DBF"), 1);
    Run(1, true);
    EXPECT_NE(Printed().find("Items closed later\n   1\n"), std::string::npos) << Printed();
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("tPLU_ 1 is in use elsewhere"), std::string::npos);
    auto lines = Dump();
    EXPECT_TRUE(Has(lines, "item QSALEP_YES 3.0000"));
    EXPECT_TRUE(Has(lines, "head Z"));
    EXPECT_TRUE(Has(lines, "stock 0.000 0.00 0.00"));
    held.Let();
    EXPECT_EQ(TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume(), 1);   // as the next posting or start
    lines = Dump();
    EXPECT_TRUE(Has(lines, "item QSALEP_YES 0.0000"));
    EXPECT_TRUE(Has(lines, "item DSALEP_YES 0.0000"));
    EXPECT_TRUE(Has(lines, "item QSALEP_WTD 3.0000"));
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// The files of the data folder (not its sub-folders), to take a store back to a moment.
std::map<std::string, std::string> Snapshot(const std::string& Folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        if (e.is_regular_file()) files[e.path().filename().string()] = postest::ReadFile(e.path().string());
    return files;
}
void Restore(const std::string& Folder, const std::map<std::string, std::string>& Files) {
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        if (e.is_regular_file() && !Files.count(e.path().filename().string())) std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : Files) postest::WriteFile(JoinPath(Folder, name), bytes);
}

// The stored keys of every index file of a store folder, file by file.
std::string IndexImage(const std::string& Folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Folder)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == ".NTX") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) {
        auto ix = TNtxIndex::Open(JoinPath(Folder, n), false, true);
        out += "== " + n + "\n";
        ix->Check();
        ix->ForEach([&](std::string_view key, uint32_t rec) { out += std::string(key) + "#" + std::to_string(rec) + "\n"; });
    }
    return out;
}

// Every index file of the data module's tables in the folder rebuilt from its table.
void ReindexTables(const std::string& Folder) {
    for (TDMTable* t : DM->Tables()) {
        if (t->IndexFiles.empty()) continue;
        TDbfTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName(t->TableName());
        try {
            table.Open();
        } catch (const std::exception&) {
            continue;   // a table this store does not have
        }
        std::string found;
        for (const std::string& ix : t->IndexFiles)
            if (FindFileNoCase(Folder, ix, found)) NtxOpenIndex(table, ix);
        NtxReindex(table);
        table.Close();
    }
}

// The image of a copy of the folder whose indexes were rebuilt from their tables.
std::string RebuiltIndexImage(const std::string& Folder, const std::string& Copy) {
    std::filesystem::remove_all(Copy);
    std::filesystem::create_directories(Copy);
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), JoinPath(Copy, e.path().filename().string()));
    ReindexTables(Copy);
    return IndexImage(Copy);
}

// One flat white (4.50) as a sale posts it: the item, its stock, the running totals
// (department 1/01 and gross sales 2/01) and the receipt printer's drawer cash.
std::vector<TPostStep> FlatWhiteSteps() {
    std::vector<TPostStep> steps;
    auto add = [&steps](const char* Table, const char* KeyField, const std::string& Key, uint32_t RecNo,
                        std::vector<TPostField> Fields) {
        TPostStep s;
        s.Kind = TPostKind::Add;
        s.Table = Table;
        s.RecNo = RecNo;
        s.KeyField = KeyField;
        s.Key = Key;
        s.Fields = std::move(Fields);
        steps.push_back(std::move(s));
    };
    std::vector<TPostField> item;
    for (const char* p : {"YES", "WTD", "MTD", "YTD"}) {
        item.push_back({'+', std::string("QSALEP_") + p, "1"});
        item.push_back({'+', std::string("DSALEP_") + p, "4.50"});
    }
    add("tPLU_", "PLU_NUM", PadRight("1", 16), 1, item);
    add("tStock", "STOKCODE", PadRight("S1", 16), 1,
        {{'+', "QSALES_YES", "1"}, {'+', "DSALES_YES", "4.50"}, {'+', "DCOSTS_YES", "1.50"}});
    TPostingPlan plan;
    plan.Add("1", "01", "Coffee", Currency(1), Currency::Parse("4.50"));
    plan.Add("2", "01", "", Currency(1), Currency::Parse("4.50"));
    for (TPostStep& s : TotalSteps(plan)) steps.push_back(std::move(s));
    add("tPrntPort", "FILENAME", "NRECEIPT", 1, {{'+', "CASH", "4.50"}});
    return steps;
}

// The sale posted through the journal, after the journal's unfinished postings (as every
// sale does): false when it was refused for a lock and is kept for later.
bool PostFlatWhite(const std::string& Journal, const std::string& TransNo) {
    TPostJournal journal(Journal);
    TPostRunner runner(journal, DataModuleRunnerLinks());
    runner.Resume();
    try {
        runner.Run(TransNo, "Sale", FlatWhiteSteps());
    } catch (const EZelGeneralError&) {
        return false;
    }
    return true;
}

// A sale of one flat white (4.50) posted by a second terminal through its own journal.
void PostSaleElsewhere(const std::string& Journal) {
    ASSERT_EQ(InChild([&Journal] {
                  if (!PostFlatWhite(Journal, "900")) throw EZelGeneralError("refused");
              }),
              0)
        << "the second terminal's sale was not posted";
}

// A second terminal in a process of its own, posting flat whites through its journal when
// told. Made while the data module's tables are closed, it opens the store's files itself
// and its locks meet this process's; made while they are open, it shares their open files.
class TOtherTerminal {
public:
    explicit TOtherTerminal(std::string Journal) {
        int ask[2], tell[2];
        if (pipe(ask) != 0 || pipe(tell) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            close(ask[1]);
            close(tell[0]);
            int sale = 0;
            for (unsigned char n; read(ask[0], &n, 1) == 1;) {
                for (int i = 0; i < n; ++i) {
                    char c = '1';
                    try {
                        c = PostFlatWhite(Journal, std::to_string(900 + ++sale)) ? '0' : '1';
                    } catch (...) {
                        c = 'x';
                    }
                    if (write(tell[1], &c, 1) != 1) _exit(2);
                }
            }
            _exit(0);
        }
        close(ask[0]);
        close(tell[1]);
        FAsk = ask[1];
        FTell = tell[0];
    }
    ~TOtherTerminal() {
        close(FAsk);
        close(FTell);
        int status = 0;
        waitpid(FPid, &status, 0);
    }
    TOtherTerminal(const TOtherTerminal&) = delete;
    TOtherTerminal& operator=(const TOtherTerminal&) = delete;
    // Asks for N sales (at most 255); Wait then reads the answer of each: '0' posted, '1'
    // kept for a lock, 'x' failed.
    void Sell(int N) {
        const unsigned char n = static_cast<unsigned char>(N);
        EXPECT_EQ(write(FAsk, &n, 1), 1);
    }
    std::string Wait(int N) {
        std::string answers;
        for (char c; static_cast<int>(answers.size()) < N && read(FTell, &c, 1) == 1;) answers += c;
        return answers;
    }

private:
    pid_t FPid = -1;
    int FAsk = -1, FTell = -1;
};

// A Z killed at each stage of its close and of its export, while a second terminal sells a
// flat white before the restart, is completed at the next start as if uninterrupted and
// followed by that sale: running totals, items, stock, counters, the three histories,
// "sales.ecr" once, and every index equal to a rebuild.
TEST_F(ZClose, AZKilledAtAnyStageIsCompletedAtTheNextStart) {
    Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
    Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
    Set("PLU__100.DBF", "PLU_NUM", "1", {{"QSALEP_YES", "2"}, {"DSALEP_YES", "9.00"}, {"DCOSTP_YES", "3.00"}});
    Set("STOCK10_.DBF", "STOKCODE", "S1",
        {{"QSALES_YES", "2"}, {"DSALES_YES", "9.00"}, {"DCOSTS_YES", "3.00"}, {"UNITSRATIO", "1"}, {"TOTALSTOCK", "98"}});
    ReindexTables(data);   // the fixture's own items were added without their index entries
    const auto before = Snapshot(data);
    const std::string journal = PostingJournal().Path(), elsewhere = dir.file("elsewhere.jrnl");
    Run(1, true);
    PostSaleElsewhere(elsewhere);
    const auto whole = Dump();
    const std::string export_ = postest::ReadFile(JoinPath(data, "sales.ecr"));
    ASSERT_TRUE(Has(whole, "head Z"));
    ASSERT_TRUE(Has(whole, "1/01 DYES 4.5000"));   // the sale after the close
    ASSERT_TRUE(Has(whole, "item QSALEP_YES 1.0000"));
    ASSERT_NE(export_.find("010000100000009000002000000000082"), std::string::npos) << export_;
    for (const char* stage : {"intent", "begin:tTrSum", "write:tPLU_", "write:tPLUSA_", "done", "export:size",
                              "export:written"}) {
        SCOPED_TRACE(stage);
        Restore(data, before);
        std::filesystem::remove(journal);
        std::filesystem::remove(elsewhere);
        ASSERT_NO_FATAL_FAILURE(RunKilledAt(stage));
        PostSaleElsewhere(elsewhere);
        TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume();   // the next start
        TZelEndOfDay::ResumeExport();
        EXPECT_EQ(Dump(), whole);
        EXPECT_EQ(postest::ReadFile(JoinPath(data, "sales.ecr")), export_);
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_EQ(IndexImage(data), RebuiltIndexImage(data, dir.file("rebuilt")));
    }
}

using ZJournalled = ZClose;

// The header count of a DBF file against the whole records its file holds.
std::string HeaderCount(const std::string& Path) {
    const std::string bytes = postest::ReadFile(Path);
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    const uint32_t header = u16(4) | u16(6) << 16, whole = uint32_t((bytes.size() - u16(8)) / u16(10));
    return std::to_string(header) + " of " + std::to_string(whole);
}

// An X report killed before each table write its run makes from the first one Filter
// accepts: the exit codes, 3 while a write was left.
std::vector<int> KillEachWrite(const std::function<bool(const std::string&)>& Filter,
                               const std::function<void()>& Report, const std::function<void(long)>& After) {
    std::vector<int> codes;
    for (long n = 1; n <= 200; ++n) {
        const int rc = InChild([&] {
            long writes = 0;
            DbfWriteHook = [&](const std::string& Path, TDbfWriteKind Kind) {
                if (Kind == TDbfWriteKind::Write && Filter(Path) && ++writes == n) _exit(3);
            };
            Report();
        });
        codes.push_back(rc);
        After(n);
        if (rc != 3) break;
    }
    return codes;
}

// The report's own POSHEAD row is a posting of the journal: killed before any of its
// writes, the next start completes it with its index entries and the header count, once.
TEST_F(ZJournalled, TheReportsRecordIsCompletedWithItsIndexes) {
    Report1("XORZ", "X");
    TotalRow("1", "01", "3");
    TotalRow("2", "01", "3");
    Total("2", "02", {});   // the rows the sales summary makes when missing
    Total("3", "72", {});
    ReindexTables(data);
    const auto before = Snapshot(data);
    const std::string journal = PostingJournal().Path();
    auto heads = [this] {
        const auto lines = Dump();
        return std::count(lines.begin(), lines.end(), std::string("head X"));
    };
    bool posting = false;
    const auto codes = KillEachWrite(
        [&posting](const std::string& Path) {
            return posting && Path.find("POSHEAD") != std::string::npos;
        },
        [&] {
            PostingStageHook = [&posting](const std::string& s) { posting = posting || s == "intent"; };
            printer->ConnectReceiptPrinter();
            TZelEndOfDay e(*printer, false);
            e.RunReport(1);
        },
        [&](long n) {
            SCOPED_TRACE("killed before POSHEAD write " + std::to_string(n));
            TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume();   // the next start
            EXPECT_EQ(heads(), 1);
            EXPECT_EQ(HeaderCount(JoinPath(data, "POSHEAD.DBF")), "1 of 1");
            EXPECT_EQ(IndexImage(data), RebuiltIndexImage(data, dir.file("rebuilt")));
            EXPECT_TRUE(PostingJournal().Unfinished().empty());
            for (TDMTable* t : DM->Tables())
                if (t->Active()) t->Close();
            Restore(data, before);
            std::filesystem::remove(journal);
        });
    EXPECT_GE(codes.size(), 3u);   // the record, its indexes, its header
    EXPECT_EQ(codes.back(), 0);
}

// The sales summary's running-total row (2/02) killed between its record and its index
// entries is found by the next report, never added a second time.
TEST_F(ZJournalled, ARowCutFromItsIndexIsNotAddedTwice) {
    Report1("XORZ", "X");
    TotalRow("1", "01", "3");
    TotalRow("2", "01", "3");
    ReindexTables(data);
    const auto before = Snapshot(data);
    auto report = [this] {
        printer->ConnectReceiptPrinter();
        TZelEndOfDay e(*printer, false);
        e.RunReport(1);
    };
    const auto codes = KillEachWrite(
        [](const std::string& Path) { return Path.find("TRSUM100") != std::string::npos; }, report,
        [&](long n) {
            SCOPED_TRACE("killed before TRSUM write " + std::to_string(n));
            report();   // the next report
            const auto lines = Dump();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("row 2/02")), 1)
                << ::testing::PrintToString(lines);
            EXPECT_EQ(IndexImage(data), RebuiltIndexImage(data, dir.file("rebuilt")));
            for (TDMTable* t : DM->Tables())
                if (t->Active()) t->Close();
            Restore(data, before);
            std::filesystem::remove(PostingJournal().Path());
        });
    EXPECT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.back(), 0);
}

using KilledLeftovers = ZClose;

// The half-written file of a pending export whose write a stop cut before its rename is
// dropped at the next start; a whole pending export beside it is still written once.
TEST_F(KilledLeftovers, AHalfWrittenExportIsDroppedAtTheNextStart) {
    TwoFlatWhites();
    const std::string folder = std::filesystem::path(PostingJournal().Path()).parent_path().string();
    const std::string cut = JoinPath(folder, "ZEXPORT777.DAT.tmp");
    postest::WriteFile(cut, "file=" + JoinPath(data, "sales.ecr") + "\ntrans=777\ncopy=");
    ASSERT_NO_FATAL_FAILURE(RunKilledAt("done"));   // a Z whose export waits
    TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume();
    TZelEndOfDay::ResumeExport();   // the next start
    EXPECT_FALSE(std::filesystem::exists(cut));
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("ZEXPORT777.DAT.tmp was cut before it was whole"),
              std::string::npos);
    EXPECT_NE(postest::ReadFile(JoinPath(data, "sales.ecr")).find("010000100000009000002000000000082"), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind("ZEXPORT", 0), 0u) << e.path();
}

using ZDuringSales = ZClose;

// The quantity and dollars (its last two words) of the first printed line that starts
// with Label ("" when none).
std::string PrintedFigures(const std::string& Text, const std::string& Label) {
    std::istringstream in(Text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(Label, 0) == 0) {
            std::istringstream words(l.substr(Label.size()));
            std::vector<std::string> w;
            for (std::string x; words >> x;) w.push_back(x);
            if (w.size() < 2) return l;
            std::string q = w[w.size() - 2];   // a wide ratio runs into the quantity
            if (const size_t pc = q.rfind('%'); pc != std::string::npos) q.erase(0, pc + 1);
            return q + " " + w.back();
        }
    return "";
}

// The sum of the word At places from the end over the dump lines that start with Prefix.
double SumOf(const std::vector<std::string>& Lines, const std::string& Prefix, size_t At) {
    double sum = 0;
    for (const std::string& l : Lines) {
        if (l.rfind(Prefix, 0) != 0) continue;
        std::istringstream in(l);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.size() >= At) sum += std::stod(words[words.size() - At]);
    }
    return sum;
}

// A second terminal sells a flat white while "Did the Report Print Correctly?" is open.
// The Z's history and its subtraction are what it printed (Coffee 2 for 9.00); the late sale
// stays in the running totals, the item, its stock and the drawer for the next Z. The
// second terminal either shares the Z's open files (a fork made then) or has its own: then
// its running totals wait for the Z's table lock, which the Z keeps through the question, and
// its posting is completed by its next sale.
TEST_F(ZDuringSales, ASaleWhileTheQuestionIsOpenStaysForTheNextZ) {
    TwoFlatWhites();
    Set("PRNTPORT.DBF", "FILENAME", "NRECEIPT", {{"CASH", "9.00"}});
    ReindexTables(data);
    const auto day = Snapshot(data);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own files" : "shared files");
        for (TDMTable* t : DM->Tables())
            if (t->Active()) t->Close();
        Restore(data, day);
        const std::string elsewhere = dir.file(own ? "own.jrnl" : "shared.jrnl");
        std::unique_ptr<TOtherTerminal> other;
        if (own) other = std::make_unique<TOtherTerminal>(elsewhere);
        std::string late;
        hub->OnMessageYesNo = [&](const std::string& Text, const std::string&) {
            EXPECT_EQ(Text, "Did the Report Print Correctly?");
            if (own) {
                other->Sell(1);
                late = other->Wait(1);
            } else {   // made now, it holds the Z's open files with it; gone once it sold
                TOtherTerminal shared(elsewhere);
                shared.Sell(1);
                late = shared.Wait(1);
            }
            return true;
        };
        memo.clear();
        printer->ConnectReceiptPrinter();
        {
            TZelEndOfDay e(*printer, false);
            e.RunReport(1);
        }
        EXPECT_EQ(late, own ? "1" : "0") << "the late sale was not posted as expected";
        const std::string text = Printed();
        EXPECT_EQ(PrintedFigures(text, "Coffee"), "2 9.00") << text;
        EXPECT_EQ(PrintedFigures(text, "Flat White"), "2.00 9.00") << text;
        if (own) {   // the second terminal's next sale completes the kept one
            other->Sell(1);
            EXPECT_EQ(other->Wait(1), "0");
        }
        other.reset();
        const auto lines = Dump();
        for (const char* want :
             {"head Z", "trssa 1/01 Coffee 2.0000 9.00 2026-12-14", "plusa 1 2.000 9.00 3.00 1.2000 0.82 0.27 False 2026-12-14",
              "stlog S1 SAL 2.000 98.000 0.27 9.00 0.82"})
            EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
        // what is left is the late sale, plus the second sale of the terminal with its own files
        const std::string n = own ? "2" : "1", d = own ? "9.00" : "4.50";
        for (const std::string& want : std::vector<std::string>{"1/01 QYES " + n + ".0000", "1/01 DYES " + d + "00", "2/01 QYES " + n + ".0000",
                                        "2/01 DYES " + d + "00", "item QSALEP_YES " + n + ".0000",
                                        "item DSALEP_YES " + d + "00",
                                        "stock " + n + ".000 " + d + " " + (own ? "3.00" : "1.50"), "port NRECEIPT " + d})
            EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_TRUE(TPostJournal(elsewhere).Unfinished().empty());
        // the next Z closes exactly what is left
        hub->OnMessageYesNo = [](const std::string&, const std::string&) { return true; };
        memo.clear();
        printer->ConnectReceiptPrinter();
        {
            TZelEndOfDay e(*printer, false);
            e.RunReport(1);
        }
        EXPECT_EQ(PrintedFigures(Printed(), "Coffee"), n + " " + d);
        const auto after = Dump();
        for (const std::string& want : std::vector<std::string>{"1/01 DYES 0.0000", "2/01 DYES 0.0000", "item DSALEP_YES 0.0000",
                                        "stock 0.000 0.00 0.00", "port NRECEIPT 0.00",
                                        "trssa 1/01 Coffee " + n + ".0000 " + d + " 2026-12-14"})
            EXPECT_TRUE(Has(after, want)) << want << "\n" << ::testing::PrintToString(after);
        if (HasFailure()) break;
    }
}

// A run of sales from a second terminal (its own process and files) while an unattended Z
// runs, then a second Z: each Z's history is what it printed, every sale is in exactly one of
// the two Zs for departments, sales figures, items and stock, and the drawer ends at 0.
TEST_F(ZDuringSales, EverySaleOfARunIsInExactlyOneZ) {
    constexpr int kSales = 40;
    TwoFlatWhites();
    Set("PRNTPORT.DBF", "FILENAME", "NRECEIPT", {{"CASH", "9.00"}});
    ReindexTables(data);
    for (TDMTable* t : DM->Tables())
        if (t->Active()) t->Close();
    TOtherTerminal other(dir.file("run.jrnl"));
    hub->OnMessageYesNo = [](const std::string&, const std::string&) { return true; };
    other.Sell(kSales);
    std::string answers = other.Wait(1);   // the run has begun
    std::vector<std::string> printed;
    auto z = [&] {
        memo.clear();
        printer->ConnectReceiptPrinter();
        TZelEndOfDay e(*printer, false);
        e.RunReport(1);
        printed.push_back(Printed());
    };
    z();
    answers += other.Wait(kSales - 1);
    EXPECT_EQ(answers.find('x'), std::string::npos) << answers;
    other.Sell(1);   // its next sale completes what waited for the Z's locks
    EXPECT_EQ(other.Wait(1), "0");
    EXPECT_TRUE(TPostJournal(dir.file("run.jrnl")).Unfinished().empty());
    z();
    const auto lines = Dump();
    // printed equals written, Z by Z (the history rows in the order of the Zs)
    std::vector<std::string> coffee, items;
    for (const std::string& l : lines) {
        std::istringstream w(l);
        std::string tag, key, name, q, d;
        w >> tag >> key;
        if (tag == "trssa" && key == "1/01") {
            w >> name >> q >> d;
            coffee.push_back(Format("%.0f", {Currency::Parse(q)}) + " " + d);
        }
        if (tag == "plusa" && key == "1") {
            w >> q >> d;
            items.push_back(Format("%.2f", {Currency::Parse(q)}) + " " + d);
        }
    }
    ASSERT_EQ(coffee.size(), 2u) << ::testing::PrintToString(lines);
    ASSERT_EQ(items.size(), 2u) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(PrintedFigures(printed[i], "Coffee"), coffee[i]) << printed[i];
        EXPECT_EQ(PrintedFigures(printed[i], "Flat White"), items[i]) << printed[i];
    }
    // 2 + 41 flat whites in all
    const int all = 2 + kSales + 1;
    EXPECT_DOUBLE_EQ(SumOf(lines, "trssa 1/01 ", 3), all);
    EXPECT_DOUBLE_EQ(SumOf(lines, "trssa 1/01 ", 2), 4.5 * all);
    EXPECT_DOUBLE_EQ(SumOf(lines, "trssa 2/01 ", 3), all - 1);   // the day's first two were one sale
    EXPECT_DOUBLE_EQ(SumOf(lines, "trssa 2/01 ", 2), 4.5 * all);
    EXPECT_DOUBLE_EQ(SumOf(lines, "plusa 1 ", 8), all);
    EXPECT_DOUBLE_EQ(SumOf(lines, "plusa 1 ", 7), 4.5 * all);
    EXPECT_DOUBLE_EQ(SumOf(lines, "stlog S1 SAL ", 5), all);
    EXPECT_DOUBLE_EQ(SumOf(lines, "stlog S1 SAL ", 2), 4.5 * all);
    for (const char* want : {"1/01 QYES 0.0000", "1/01 DYES 0.0000", "2/01 DYES 0.0000", "item QSALEP_YES 0.0000",
                             "item DSALEP_YES 0.0000", "stock 0.000 0.00 0.00", "port NRECEIPT 0.00"})
        EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

struct ZWholeSales : ZClose {
    // A day of two flat whites (9.00) of clerk 1 and group 1, the drawer holding their cash:
    // its files then.
    std::map<std::string, std::string> ClerkAndGroupDay() {
        TwoFlatWhites();
        Total("5", "01", {{"DESCRIP", "Clerk One"}, {"QYES", "2"}, {"DYES", "9.00"}});
        Total("8", "01", {{"DESCRIP", "Group One"}, {"QYES", "2"}, {"DYES", "9.00"}});
        Set("PRNTPORT.DBF", "FILENAME", "NRECEIPT", {{"CASH", "9.00"}});
        ReindexTables(data);
        return Snapshot(data);
    }
    // Back to Day's files, no journal (this terminal's and Others') nor mark left.
    void BackTo(const std::map<std::string, std::string>& Day, const std::vector<std::string>& Others) {
        for (TDMTable* t : DM->Tables())
            if (t->Active()) t->Close();
        Restore(data, Day);
        std::filesystem::remove(PostingJournal().Path());
        for (const std::string& j : Others) std::filesystem::remove(j);
        for (const char* pnd : {"TRSUM100.PND", "PLU__100.PND", "STOCK10_.PND", "PRNTPORT.PND"})
            std::filesystem::remove(JoinPath(data, pnd));
    }
};

// A flat white (4.50) of clerk 1 and group 1 as a second terminal posts it: the item, its
// stock, the running totals (department 1/01, gross sales 2/01, clerk 5/01, group 8/01) and
// the drawer cash, one step each.
std::vector<TPostStep> ClerkAndGroupSale() {
    std::vector<TPostStep> steps = FlatWhiteSteps();
    TPostingPlan plan;
    plan.Add("5", "01", "Clerk One", Currency(1), Currency::Parse("4.50"));
    plan.Add("8", "01", "Group One", Currency(1), Currency::Parse("4.50"));
    const auto totals = TotalSteps(plan);
    steps.insert(steps.end() - 1, totals.begin(), totals.end());   // before the drawer cash
    return steps;
}

// The dump's history lines of one kind ("trssa", "plusa", "stlog"), each cut to its first
// Words words.
std::vector<std::string> HistoryLines(const std::vector<std::string>& Lines, const std::string& Kind, size_t Words) {
    std::vector<std::string> out;
    for (const std::string& l : Lines) {
        if (l.rfind(Kind + " ", 0) != 0) continue;
        std::istringstream in(l);
        std::string cut;
        size_t n = 0;
        for (std::string w; n < Words && in >> w; ++n) cut += (n ? " " : "") + w;
        out.push_back(cut);
    }
    return out;
}

// A second terminal's sale stopped after each step of its posting (killed there, or held
// there alive between two steps) while a daily Z runs over a day of two flat whites (9.00).
// The Z closes the sale whole or not at all: its departments, gross sales, clerks, groups,
// items, stock history and drawer agree with each other and with the sales it closed. Once
// the terminal resumes, the next Z takes the rest. Worked by hand: left out, the first Z's
// history is 1/01, 5/01, 8/01 2 / 9.00, 2/01 1 / 9.00, item 1 2 / 9.00, stock S1 2 / 9.00;
// the next Z's 1 / 4.50 each (stock GST 4.50 x 10 / 110 = 0.41, cost 1.50 -> 0.14).
TEST_F(ZWholeSales, AZClosesASaleStoppedBetweenItsStepsWholeOrNotAtAll) {
    const auto day = ClerkAndGroupDay();
    const std::vector<std::string> first = {
        "trssa 1/01 Coffee 2.0000 9.00 2026-12-14", "trssa 2/01 Row 2/01 1.0000 9.00 2026-12-14",
        "trssa 5/01 Clerk One 2.0000 9.00 2026-12-14", "trssa 8/01 Group One 2.0000 9.00 2026-12-14"};
    const std::vector<std::string> next = {
        "trssa 1/01 Coffee 1.0000 4.50 2026-12-14", "trssa 2/01 Row 2/01 1.0000 4.50 2026-12-14",
        "trssa 5/01 Clerk One 1.0000 4.50 2026-12-14", "trssa 8/01 Group One 1.0000 4.50 2026-12-14"};
    const std::vector<std::string> zero = {"1/01 DYES 0.0000", "2/01 DYES 0.0000", "item QSALEP_YES 0.0000",
                                           "item DSALEP_YES 0.0000", "stock 0.000 0.00 0.00", "port NRECEIPT 0.00"};
    struct TCase {
        const char* Stage;   // the posting stopped right after it
        bool Held;           // stopped alive (continued after the Z), else killed (restarted after)
        bool Closed;         // the sale was whole before the Z: closed by it
    };
    const TCase cases[] = {
        {"intent", false, false},         {"write:tPLU_", false, false},   {"end:tPLU_", false, false},
        {"write:tStock", false, false},   {"end:tStock", false, false},    {"write:tTrSum", false, false},
        {"end:tTrSum", false, false},     {"write:tPrntPort", false, false}, {"end:tPrntPort", false, false},
        {"done", false, true},            {"end:tPLU_", true, false},      {"end:tStock", true, false},
        {"end:tTrSum", true, false},      {"end:tPrntPort", true, false},
    };
    const std::string elsewhere = dir.file("elsewhere.jrnl");
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Held ? "held after " : "killed after ") + c.Stage);
        BackTo(day, {elsewhere});
        const std::string stage = c.Stage;
        const bool held = c.Held;
        const pid_t other = fork();
        if (other == 0) {
            PostingStageHook = [&](const std::string& s) {
                if (s != stage) return;
                if (!held) _exit(3);
                ::kill(::getpid(), SIGSTOP);
            };
            try {
                TPostJournal journal(elsewhere);
                TPostRunner(journal, DataModuleRunnerLinks()).Run("900", "Sale", ClerkAndGroupSale());
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, WUNTRACED), other);
        ASSERT_TRUE(held ? WIFSTOPPED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        Run(1, true);
        const std::string printed = Printed();
        if (held) {
            ::kill(other, SIGCONT);
            ASSERT_EQ(waitpid(other, &status, 0), other);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {   // the other terminal starts again
            EXPECT_EQ(InChild([&] {
                          TPostJournal journal(elsewhere);
                          TPostRunner(journal, DataModuleRunnerLinks()).Resume();
                      }),
                      0);
        }
        EXPECT_TRUE(TPostJournal(elsewhere).Unfinished().empty());
        const auto lines = Dump();
        const std::string n = c.Closed ? "3" : "2", d = c.Closed ? "13.50" : "9.00";
        EXPECT_EQ(PrintedFigures(printed, "Coffee"), n + " " + d) << printed;
        EXPECT_EQ(PrintedFigures(printed, "Flat White"), n + ".00 " + d) << printed;
        if (c.Closed) {
            for (const std::string& want : zero) EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
            EXPECT_EQ(HistoryLines(lines, "plusa", 4), std::vector<std::string>{"plusa 1 3.000 13.50"});
            EXPECT_EQ(HistoryLines(lines, "stlog", 4), std::vector<std::string>{"stlog S1 SAL 3.000"});
            continue;
        }
        for (const char* want : {"1/01 QYES 1.0000", "1/01 DYES 4.5000", "2/01 DYES 4.5000", "item QSALEP_YES 1.0000",
                                 "item DSALEP_YES 4.5000", "stock 1.000 4.50 1.50", "port NRECEIPT 4.50"})
            EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
        EXPECT_EQ(HistoryLines(lines, "trssa", 9), first);
        EXPECT_EQ(HistoryLines(lines, "plusa", 4), std::vector<std::string>{"plusa 1 2.000 9.00"});
        EXPECT_EQ(HistoryLines(lines, "stlog", 8), std::vector<std::string>{"stlog S1 SAL 2.000 98.000 0.27 9.00 0.82"});
        // the next Z takes the rest
        Run(1, true);
        EXPECT_EQ(PrintedFigures(Printed(), "Coffee"), "1 4.50");
        const auto after = Dump();
        for (const std::string& want : zero) EXPECT_TRUE(Has(after, want)) << want << "\n" << ::testing::PrintToString(after);
        std::vector<std::string> both = first;
        both.insert(both.end(), next.begin(), next.end());
        EXPECT_EQ(HistoryLines(after, "trssa", 9), both);
        EXPECT_EQ(HistoryLines(after, "plusa", 4), (std::vector<std::string>{"plusa 1 2.000 9.00", "plusa 1 1.000 4.50"}));
        EXPECT_EQ(HistoryLines(after, "stlog", 8), (std::vector<std::string>{"stlog S1 SAL 2.000 98.000 0.27 9.00 0.82",
                                                                          "stlog S1 SAL 1.000 98.000 0.14 4.50 0.41"}));
        if (HasFailure()) break;
    }
}

// A second terminal's sale (clerk and group, 4.50) held alive after a step while two Zs run,
// a third terminal selling a flat white (4.50) between them; then it goes on and a third Z
// runs. Each sale is closed whole by exactly one Z. Worked by hand: the first Z closes the
// day's two (2 / 9.00, clerk and group 2 / 9.00), the second the third terminal's sale
// alone (1 / 4.50, no clerk or group), the third the held sale (1 / 4.50 with its clerk and
// group); the rows, the item, the stock and the drawer end at 0.
TEST_F(ZWholeSales, TwoZsWhileATerminalIsHeldMidSaleCloseEachSaleOnce) {
    const auto day = ClerkAndGroupDay();
    const std::vector<std::string> zero = {"1/01 DYES 0.0000", "2/01 DYES 0.0000", "item QSALEP_YES 0.0000",
                                           "item DSALEP_YES 0.0000", "stock 0.000 0.00 0.00", "port NRECEIPT 0.00"};
    const std::vector<std::string> history = {
        "trssa 1/01 Coffee 2.0000 9.00 2026-12-14", "trssa 2/01 Row 2/01 1.0000 9.00 2026-12-14", "trssa 5/01 Clerk One 2.0000 9.00 2026-12-14",
        "trssa 8/01 Group One 2.0000 9.00 2026-12-14",
        "trssa 1/01 Coffee 1.0000 4.50 2026-12-14", "trssa 2/01 Row 2/01 1.0000 4.50 2026-12-14",
        "trssa 1/01 Coffee 1.0000 4.50 2026-12-14", "trssa 2/01 Row 2/01 1.0000 4.50 2026-12-14", "trssa 5/01 Clerk One 1.0000 4.50 2026-12-14",
        "trssa 8/01 Group One 1.0000 4.50 2026-12-14"};
    const std::string elsewhere = dir.file("elsewhere.jrnl"), third = dir.file("third.jrnl");
    for (const char* stage : {"end:tPLU_", "end:tStock", "end:tTrSum", "end:tPrntPort"}) {
        SCOPED_TRACE(std::string("held after ") + stage);
        BackTo(day, {elsewhere, third});
        const std::string at = stage;
        const pid_t other = fork();
        if (other == 0) {
            PostingStageHook = [&](const std::string& s) {
                if (s == at) ::kill(::getpid(), SIGSTOP);
            };
            try {
                TPostJournal journal(elsewhere);
                TPostRunner(journal, DataModuleRunnerLinks()).Run("900", "Sale", ClerkAndGroupSale());
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, WUNTRACED), other);
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        Run(1, true);
        const std::string first = Printed();
        PostSaleElsewhere(third);
        Run(1, true);
        const std::string second = Printed();
        ::kill(other, SIGCONT);
        ASSERT_EQ(waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(TPostJournal(elsewhere).Unfinished().empty());
        Run(1, true);
        const std::string last = Printed();
        EXPECT_EQ(PrintedFigures(first, "Coffee"), "2 9.00") << first;
        EXPECT_EQ(PrintedFigures(first, "Flat White"), "2.00 9.00") << first;
        EXPECT_EQ(PrintedFigures(second, "Coffee"), "1 4.50") << second;
        EXPECT_EQ(PrintedFigures(second, "Flat White"), "1.00 4.50") << second;
        EXPECT_EQ(PrintedFigures(last, "Coffee"), "1 4.50") << last;
        EXPECT_EQ(PrintedFigures(last, "Flat White"), "1.00 4.50") << last;
        const auto lines = Dump();
        for (const std::string& want : zero) EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
        EXPECT_EQ(HistoryLines(lines, "trssa", 9), history);
        EXPECT_EQ(HistoryLines(lines, "plusa", 4),
                  (std::vector<std::string>{"plusa 1 2.000 9.00", "plusa 1 1.000 4.50", "plusa 1 1.000 4.50"}));
        EXPECT_EQ(HistoryLines(lines, "stlog", 5),
                  (std::vector<std::string>{"stlog S1 SAL 2.000 98.000", "stlog S1 SAL 1.000 98.000", "stlog S1 SAL 1.000 98.000"}));
        if (HasFailure()) break;
    }
}

// A second terminal's sale (clerk and group, 4.50) killed between the writes that clear its
// marks as it ends (after its last table's step, one marks file cleared and the next not),
// then a Z before that terminal starts again. The Z closes the sale whole or not at all: its
// departments and its items agree (2 / 9.00 or 3 / 13.50 both); the restart and a second Z
// take the rest, and the two Zs hold the day's three flat whites once.
TEST_F(ZWholeSales, AZClosesASaleKilledAsItClearsItsMarksWholeOrNotAtAll) {
    const auto day = ClerkAndGroupDay();
    const std::string elsewhere = dir.file("elsewhere.jrnl");
    for (int kill = 1;; ++kill) {
        SCOPED_TRACE("killed before its write " + std::to_string(kill) + " after its last step");
        BackTo(day, {elsewhere});
        const int rc = InChild([&] {
            long n = 0;
            bool armed = false;
            PostingStageHook = [&](const std::string& s) {
                if (s == "end:tPrntPort") armed = true;
            };
            DbfWriteHook = [&](const std::string&, TDbfWriteKind) {
                if (armed && ++n == kill) _exit(3);
            };
            TPostJournal journal(elsewhere);
            TPostRunner(journal, DataModuleRunnerLinks()).Run("900", "Sale", ClerkAndGroupSale());
        });
        if (rc == 0) break;   // every point tried
        ASSERT_EQ(rc, 3);
        ASSERT_LT(kill, 20);
        Run(1, true);
        const std::string first = Printed();
        EXPECT_EQ(InChild([&] {
                      TPostJournal journal(elsewhere);
                      TPostRunner(journal, DataModuleRunnerLinks()).Resume();
                  }),
                  0);
        EXPECT_TRUE(TPostJournal(elsewhere).Unfinished().empty());
        const std::string coffee = PrintedFigures(first, "Coffee"), item = PrintedFigures(first, "Flat White");
        std::string next;
        if (coffee != "3 13.50") {   // left out: the next Z takes it
            Run(1, true);
            next = Printed();
        }
        EXPECT_TRUE((coffee == "2 9.00" && item == "2.00 9.00") || (coffee == "3 13.50" && item == "3.00 13.50"))
            << coffee << " / " << item << "\n" << first;
        const auto lines = Dump();
        EXPECT_DOUBLE_EQ(SumOf(lines, "trssa 1/01 ", 3), 3);
        EXPECT_DOUBLE_EQ(SumOf(lines, "trssa 5/01 ", 3), 3);
        EXPECT_DOUBLE_EQ(SumOf(lines, "plusa 1 ", 8), 3);
        EXPECT_DOUBLE_EQ(SumOf(lines, "stlog S1 SAL ", 5), 3);
        for (const char* want : {"1/01 DYES 0.0000", "2/01 DYES 0.0000", "item DSALEP_YES 0.0000", "stock 0.000 0.00 0.00",
                                 "port NRECEIPT 0.00"})
            EXPECT_TRUE(Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines) << next;
        if (HasFailure()) break;
    }
}

// A terminal stopped (not killed) while it holds the ends' lock shared, as a posting holds it
// for an instant as it ends: a Z neither waits for it for ever nor closes anything; once the
// terminal is gone the Z runs.
TEST_F(ZWholeSales, AZDoesNotWaitForEverForATerminalStoppedAsItsSaleEnds) {
    TwoFlatWhites();
    ReindexTables(data);
    const pid_t holder = fork();
    if (holder == 0) {
        TPostingEndsHeld ends({data}, false);
        ::kill(::getpid(), SIGSTOP);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const int rc = InChild([this] {
        ::alarm(120);   // a hang ends the child, not the test
        try {
            Run(1, true);
        } catch (const std::exception& e) {
            _exit(std::string(e.what()).find("Another terminal has been ending a sale") == 0 ? 7 : 8);
        }
        _exit(0);
    });
    ::kill(holder, SIGKILL);
    waitpid(holder, &status, 0);
    EXPECT_EQ(rc, 7) << "-1: the Z waited for the stopped terminal";
    const auto lines = Dump();
    EXPECT_TRUE(Has(lines, "1/01 DYES 9.0000")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "item DSALEP_YES 9.0000")) << ::testing::PrintToString(lines);
    Run(1, true);
    EXPECT_EQ(PrintedFigures(Printed(), "Coffee"), "2 9.00");
}

using TwoTerminalCrash = ZClose;

// Every record of the tables a Z and a sale write, each table's rows sorted (a second
// terminal's records may come first), after its header count against its file.
const char* kTables = R"PY(
import sys, os
from dbfread import DBF
d = sys.argv[1]
for name in ('TRSUM100.DBF', 'PLU__100.DBF', 'STOCK10_.DBF', 'PRNTPORT.DBF', 'RPCONSEC.DBF', 'POSHEAD.DBF',
             'Trssa100.dbf', 'Plusa100.dbf', 'Stlog10_.dbf'):
    t = DBF(d + '/' + name, encoding='cp437', char_decode_errors='strict')
    whole = (os.path.getsize(d + '/' + name) - t.header.headerlen) // t.header.recordlen
    print('== %s %d of %d' % (name, t.header.numrecords, whole))
    for r in sorted('|'.join(str(v) for v in r.values()) for r in t):
        print(r)
)PY";

std::string UpperBase(const std::string& Path) {
    std::string b = std::filesystem::path(Path).filename().string();
    for (auto& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return b;
}

// A confirmed daily Z over two flat whites (Coffee 2 / 9.00) stopped in its close, then a
// second terminal sells a flat white (4.50) to the same rows, item, stock and drawer before
// this terminal starts again and completes the close. Every table, header count, history
// row, the export and every index end as the uninterrupted Z followed by that sale.
class ZThenSale {
public:
    // the Z's transaction number the same in every run (the store server counts on)
    explicit ZThenSale(ZClose& T) : FT(T), FKeep(CalcLinks.NextTransNo) {
        CalcLinks.NextTransNo = [](bool) { return PadLeft("777", 9); };
    }
    ~ZThenSale() { CalcLinks.NextTransNo = FKeep; }
    ZThenSale(const ZThenSale&) = delete;
    ZThenSale& operator=(const ZThenSale&) = delete;
    // The uninterrupted pair; the close's writes (file names, upper case) in order.
    void Reference() {
        FT.TwoFlatWhites();
        FT.Set("PRNTPORT.DBF", "FILENAME", "NRECEIPT", {{"CASH", "9.00"}});
        ReindexTables(FT.data);
        FBefore = Snapshot(FT.data);
        bool asked = false;
        FT.hub->OnMessageYesNo = [&asked](const std::string&, const std::string&) { return asked = true; };
        std::string step = "start";
        PostingStageHook = [&step](const std::string& s) { step = s; };
        DbfWriteHook = [&](const std::string& Path, TDbfWriteKind Kind) {
            if (Kind != TDbfWriteKind::Write || !asked) return;
            Writes.push_back(UpperBase(Path));
            Kinds.push_back(step + " " + Writes.back());
        };
        FT.memo.clear();
        FT.printer->ConnectReceiptPrinter();
        {
            TZelEndOfDay e(*FT.printer, false);
            e.RunReport(1);
        }
        DbfWriteHook = nullptr;
        PostingStageHook = nullptr;
        const std::string printed = FT.Printed();
        PostSaleElsewhere(Elsewhere());
        // worked by hand: the Z prints and keeps Coffee 2 / 9.00 and item 1 2 / 9.00; the
        // later sale (1 / 4.50) stays in the rows, the item, the stock and the drawer
        EXPECT_EQ(PrintedFigures(printed, "Coffee"), "2 9.00") << printed;
        EXPECT_EQ(PrintedFigures(printed, "Flat White"), "2.00 9.00") << printed;
        const auto lines = FT.Dump();
        for (const char* want : {"trssa 1/01 Coffee 2.0000 9.00 2026-12-14", "1/01 QYES 1.0000", "1/01 DYES 4.5000",
                                 "2/01 DYES 4.5000", "item QSALEP_YES 1.0000", "item DSALEP_YES 4.5000",
                                 "stock 1.000 4.50 1.50", "port NRECEIPT 4.50"})
            EXPECT_TRUE(ZClose::Has(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("trssa 1/01 ", 0) == 0; }), 1);
        // the sale appends nothing, so a completed close leaves every record where the
        // uninterrupted one did: the indexes are compared entry by entry, and these once with
        // a rebuild
        EXPECT_EQ(IndexImage(FT.data), RebuiltIndexImage(FT.data, FT.dir.file("rebuilt")));
        FImage = Image();
        FExport = postest::ReadFile(JoinPath(FT.data, "sales.ecr"));
    }
    // The Z killed before the close's write Stop (Fail: that write fails, as on a full disk);
    // the sale elsewhere; the next start.
    void Stopped(long Stop, bool Fail) {
        for (TDMTable* t : DM->Tables())
            if (t->Active()) t->Close();
        Restore(FT.data, FBefore);
        std::filesystem::remove(PostingJournal().Path());
        std::filesystem::remove(Elsewhere());
        const int rc = InChild([&] {
            bool asked = false;
            long n = 0;
            FT.hub->OnMessageYesNo = [&asked](const std::string&, const std::string&) { return asked = true; };
            DbfWriteHook = [&](const std::string& Path, TDbfWriteKind Kind) {
                if (Kind != TDbfWriteKind::Write || !asked || ++n != Stop) return;
                if (!Fail) _exit(3);
                throw EDbfError(Path, "write failed: No space left on device");
            };
            FT.printer->ConnectReceiptPrinter();
            TZelEndOfDay e(*FT.printer, false);
            e.RunReport(1);
        });
        // a failed write ends the close with its error (2), or the program carries on
        ASSERT_TRUE(Fail ? rc == 2 || rc == 0 : rc == 3) << "exit " << rc;
        PostSaleElsewhere(Elsewhere());
        TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume();   // the next start
        TZelEndOfDay::ResumeExport();
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_TRUE(TPostJournal(Elsewhere()).Unfinished().empty());
        for (TDMTable* t : DM->Tables())
            if (t->Active()) t->Close();
        EXPECT_EQ(Image(), FImage);
        EXPECT_EQ(postest::ReadFile(JoinPath(FT.data, "sales.ecr")), FExport);
    }
    // The first write of a file in the close (1-based; 0: none).
    long First(const std::string& File) const {
        for (size_t i = 0; i < Writes.size(); ++i)
            if (Writes[i] == File) return static_cast<long>(i) + 1;
        return 0;
    }
    std::vector<std::string> Writes;
    std::vector<std::string> Kinds;   // each write's step of the close and file

private:
    std::string Elsewhere() const { return FT.dir.file("elsewhere.jrnl"); }
    std::string Image() {
        const std::string script = FT.dir.file("tables.py");
        postest::WriteFile(script, kTables);
        const auto r = postest::RunProgram({"/usr/bin/python3", script, FT.data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out + IndexImage(FT.data);
    }
    ZClose& FT;
    std::function<std::string(bool)> FKeep;
    std::map<std::string, std::string> FBefore;
    std::string FImage, FExport;
};

// Killed after the first write of each kind of the close's steps (a pending mark, a
// running-total subtraction, the item, the stock, the history, the drawer cash), or a table
// write failing instead. (The export's stages: ZClose.AZKilledAtAnyStage...; the report's
// own POSHEAD row is posted before the question: ZJournalled.)
TEST_F(TwoTerminalCrash, AConfirmedZStoppedAtEachKindOfStepEndsAsTheZThenTheSale) {
    ZThenSale pair(*this);
    ASSERT_NO_FATAL_FAILURE(pair.Reference());
    ASSERT_GT(pair.First("TRSUM100.DBF"), 0) << ::testing::PrintToString(pair.Writes);
    struct TPoint {
        const char* Kind;
        const char* File;   // its first write in the close
        int After;          // 0: the write fails; 1: killed right after it; 2: after the next of the file
    };
    const std::vector<TPoint> points = {
        {"the running totals' pending mark", "TRSUM100.PND", 1},
        {"between two subtractions", "TRSUM100.DBF", 2},
        {"the item", "PLU__100.DBF", 1},
        {"the stock", "STOCK10_.DBF", 1},
        {"the running-total history", "TRSSA100.DBF", 1},
        {"the drawer cash", "PRNTPORT.DBF", 1},
        {"a running-total subtraction", "TRSUM100.DBF", 0},
        {"the item history", "PLUSA100.DBF", 0},
    };
    for (const TPoint& p : points) {
        long stop = pair.First(p.File);
        if (stop == 0) {
            ADD_FAILURE() << p.File << " is not written by the close: " << ::testing::PrintToString(pair.Writes);
            continue;
        }
        if (p.After == 2)
            for (++stop; stop <= static_cast<long>(pair.Writes.size()) && pair.Writes[stop - 1] != p.File;) ++stop;
        if (p.After > 0) ++stop;
        SCOPED_TRACE(std::string(p.After == 0 ? "failed at " : "killed after ") + p.Kind + " (write " + std::to_string(stop) +
                     " of " + std::to_string(pair.Writes.size()) + ")");
        pair.Stopped(stop, p.After == 0);
        if (HasFailure()) break;
    }
}

// The same, killed before a sample of the close's writes, each kind of write (its step and
// file) at least once; every write with POS_FULL_SWEEPS=1 (SweepSample.h; the "crash" label
// runs it).
TEST_F(TwoTerminalCrash, AConfirmedZKilledAtSampledWritesEndsAsTheZThenTheSale) {
    if (!std::getenv("POS_TEST_CRASH_ALL")) GTEST_SKIP() << "the crash sweep (label crash)";
    ZThenSale pair(*this);
    ASSERT_NO_FATAL_FAILURE(pair.Reference());
    const long total = static_cast<long>(pair.Writes.size());
    for (size_t i : postest::SweepSample("TwoTerminalCrash.z_close", pair.Kinds)) {
        const long n = static_cast<long>(i) + 1;
        SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(total) + " (" +
                     pair.Writes[n - 1] + ")");
        pair.Stopped(n, false);
        if (HasFailure()) break;
    }
}

// The backup after a Z: every Z with WeeklyBackups 0, only on Sundays with 1, never with
// 2; whether or not the print was confirmed; never after a report whose XORZ is blank.
TEST_F(ZClose, TheBackupFollowsTheWeeklySetting) {
    const TDateTime sunday = EncodeDateTime(2026, 12, 13, 18, 0), monday = EncodeDateTime(2026, 12, 14, 18, 0);
    ASSERT_EQ(DayOfWeek(sunday), 1);
    for (int weekly : {0, 1, 2})
        for (const TDateTime day : {sunday, monday})
            for (bool confirmed : {true, false})
                for (const char* xorz : {"Z", " "}) {
                    SCOPED_TRACE("WeeklyBackups " + std::to_string(weekly) + (day == sunday ? " Sunday" : " Monday") +
                                 (confirmed ? " confirmed" : " declined") + " XORZ '" + xorz + "'");
                    TClock::SetFixed(day);
                    Ini->WriteIntSetting(151, weekly);
                    Report1("XORZ", xorz);
                    Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
                    int backups = 0;
                    yesNo = {confirmed};
                    printer->ConnectReceiptPrinter();
                    TZelEndOfDay e(*printer, false);
                    e.Backup = [&backups] {
                        ++backups;
                        throw EAbort();   // the operator's cancel: nothing for the report
                    };
                    EXPECT_NO_THROW(e.RunReport(1));
                    const bool want = std::string(xorz) == "Z" && (weekly == 0 || (weekly == 1 && day == sunday));
                    EXPECT_EQ(backups, want ? 1 : 0);
                }
}

using ZExport = ZClose;

// A day of Coffee 2 for 9.00 (GST 0.82), a rounding of -0.02 and a staff discount shown as
// 5.00, worked by hand into the fixed layout: "sales.ecr" and its journal copy.
TEST_F(ZExport, TheFixedLayoutByteForByte) {
    Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
    Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
    Total("2", "12", {{"DESCRIP", "Rounding"}, {"QYES", "1"}, {"DYES", "-0.02"}});
    Total("3", "189", {{"DESCRIP", "Staff discount"}, {"QYES", "1"}, {"DYES", "5.00"}});
    Set("PLU__100.DBF", "PLU_NUM", "1", {{"QSALEP_YES", "2"}, {"DSALEP_YES", "9.00"}});
    Run(1, true);
    const std::string want = std::string("770100000001412261030000000000000200000\r\n")
                             + "*** Sales from POS 14/12/2026 ***      \r\n"
                             + "010000100000009000002000000000082\r\n"
                             + "02000010000000900000100\r\n"
                             + "020001200000000-2000100\r\n"
                             + "03001890000000500000100\r\n"
                             + "17" + std::string(18, ' ') + "1000000090000000200\r\n"
                             + "999999999999999999999999999999999999999\r\n";
    const std::string file = postest::ReadFile(JoinPath(data, "sales.ecr"));
    EXPECT_EQ(file, want) << file;
    bool copied = false;
    for (const auto& e : std::filesystem::directory_iterator(JoinPath(data, "Journals")))
        if (e.path().filename().string().rfind("s141226_1.", 0) == 0) copied = postest::ReadFile(e.path().string()) == file;
    EXPECT_TRUE(copied);
}

// Two Zs on one day: the fixed layout appends the second, the CSV layout keeps the last;
// with Options:Export off nothing is written; a print declared failed writes nothing.
TEST_F(ZExport, AppendReplaceOrNothing) {
    struct TCase {
        bool Csv, Export, Confirmed;
        int Headers;   // header lines of the file after two Zs
    };
    for (const TCase& c : {TCase{false, true, true, 2}, TCase{true, true, true, 1}, TCase{false, false, true, 0},
                           TCase{false, true, false, 0}}) {
        SCOPED_TRACE(std::string(c.Csv ? "csv" : "fixed") + (c.Export ? "" : " export off") +
                     (c.Confirmed ? "" : " declined"));
        std::filesystem::remove(JoinPath(data, "sales.ecr"));
        Ini->WriteBoolSetting(57, c.Csv);
        Ini->WriteBool("Options", "Export", c.Export);
        for (int z = 0; z < 2; ++z) {
            Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
            Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
            Run(1, c.Confirmed);
        }
        const std::string path = JoinPath(data, "sales.ecr");
        if (c.Headers == 0) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        const std::string file = postest::ReadFile(path);
        const std::string header = c.Csv ? "Category,Number,Name,Quantity,Dollars,Date,Store,ZNo" : "77010000000";
        size_t n = 0;
        for (size_t at = 0; (at = file.find(header, at)) != std::string::npos; ++at) ++n;
        EXPECT_EQ(n, static_cast<size_t>(c.Headers)) << file;
        if (c.Csv) {
            EXPECT_NE(file.find("\r\nDEPARTMENT SALES\r\n01,01,Coffee,2,9,14/12/2026,,"), std::string::npos) << file;
            EXPECT_NE(file.find("\r\nItem Sales\r\n"), std::string::npos) << file;
        }
    }
}

// A Z at 00:30 counts for the business day before: header 2 and the journal copy name the
// 13th, the CSV rows carry today's date, the 14th.
TEST_F(ZExport, AZAfterMidnightCountsForTheDayBefore) {
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 0, 30));
    for (bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "csv" : "fixed");
        std::filesystem::remove(JoinPath(data, "sales.ecr"));
        Ini->WriteBoolSetting(57, csv);
        Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
        Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
        Run(1, true);
        const std::string file = postest::ReadFile(JoinPath(data, "sales.ecr"));
        if (csv)
            EXPECT_NE(file.find("01,01,Coffee,2,9,14/12/2026,,"), std::string::npos) << file;
        else
            EXPECT_NE(file.find("*** Sales from POS 13/12/2026 ***"), std::string::npos) << file;
        bool named = false;
        for (const auto& e : std::filesystem::directory_iterator(JoinPath(data, "Journals")))
            named = named || e.path().filename().string().rfind(csv ? "s131226_2." : "s131226_1.", 0) == 0;
        EXPECT_TRUE(named);
    }
}

// The report goes to the store's address once, with the journal copy attached, even with
// EMAIL "-".
TEST_F(ZExport, TheMailCarriesTheCopy) {
    postest::TSmtpSink sink(dir.path() + "/maildir");
    Config().Smtp.Enabled = true;
    Config().Smtp.Host = "127.0.0.1:" + std::to_string(sink.Port());
    Ini->WriteString("Store", "Email", "shop@example.com");
    Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
    Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
    Run(1, true);
    Config().Smtp = TCfgSmtp{};
    const auto mails = sink.Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("Subject: s141226_1."), std::string::npos) << mails[0];
    EXPECT_NE(mails[0].find("filename=\"s141226_1."), std::string::npos) << mails[0];
}


struct ReportFigures : ZClose {};

// A store that never set Store:ID: the day's journal copy takes the store facade's "001",
// never a bare "s141226_1."; the cleared-not-printed lines mailed with the Z keep the
// report's line layout (with the ratio, as the report prints them), not padded to 20.
TEST_F(ReportFigures, TheDailyZsCopyAndItsMailedLinesFollowTheStore) {
    postest::TSmtpSink sink(dir.path() + "/maildir");
    Config().Smtp.Enabled = true;
    Config().Smtp.Host = "127.0.0.1:" + std::to_string(sink.Port());
    Ini->WriteString("Store", "Email", "shop@example.com");
    Report1("DPTSALES", "F");
    Report1("DPT_C", "T");
    Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
    Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
    Run(1, true);
    Config().Smtp = TCfgSmtp{};
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(JoinPath(data, "Journals")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"s141226_1.001"});
    const auto mails = sink.Messages();
    ASSERT_EQ(mails.size(), 1u);
    // Description and ratio to column 26, then the figures, under the section total's.
    for (const std::string& line : {"\nCoffee" + std::string(14, ' ') + "  100%    2     9.00",
                                   "\nDrinks" + std::string(14, ' ') + "  0.0%    0     0.00",
                                   "\nSection Total" + std::string(13, ' ') + "    2     9.00"})
        EXPECT_NE(mails[0].find(line), std::string::npos) << line << "\n" << mails[0];
}

// The export of a Z cut off by a stop is written once at the next start: after the close,
// after its size was journalled with nothing written, with part of it written, with
// another terminal's lines after the cut, or whole but not yet marked; a journalled export
// whose report never became a "Z" is dropped.
TEST_F(ZExport, AnExportCutOffIsWrittenOnceAtTheNextStart) {
    struct TCase {
        const char* Stage;
        bool Csv;
        const char* Then;   // what the file gets before the restart: "", "half", "other", "undone"
    };
    const TCase cases[] = {{"done", false, ""},           {"done", true, ""},
                           {"export:size", false, ""},    {"export:size", false, "half"},
                           {"export:size", false, "other"}, {"export:written", false, ""},
                           {"export:written", true, ""},  {"export:size", false, "undone"}};
    const std::string path = JoinPath(data, "sales.ecr"), journal = PostingJournal().Path();
    const std::string other = "other terminal's lines\r\n";
    const std::string earlier = "an earlier day\r\n";
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Stage) + (c.Csv ? " csv " : " fixed ") + c.Then);
        Ini->WriteBoolSetting(57, c.Csv);
        Total("1", "01", {{"DESCRIP", "Coffee"}, {"QYES", "2"}, {"DYES", "9.00"}, {"GSTYES", "0.82"}});
        Total("2", "01", {{"QYES", "1"}, {"DYES", "9.00"}});
        postest::WriteFile(path, earlier);
        const auto before = Snapshot(data);
        Run(1, true);
        const std::string whole = postest::ReadFile(path);
        const std::string text = c.Csv ? whole : whole.substr(earlier.size());
        ASSERT_NE(text.find(c.Csv ? "01,01,Coffee,2,9," : "010000100000009000002000000000082"), std::string::npos)
            << whole;
        Restore(data, before);
        std::filesystem::remove(journal);
        ASSERT_NO_FATAL_FAILURE(RunKilledAt(c.Stage));
        std::string want = c.Csv ? text : earlier + text;
        const std::string then = c.Then;
        if (then == "half") {
            postest::WriteFile(path, earlier + text.substr(0, text.size() / 2));
        } else if (then == "other") {
            postest::WriteFile(path, earlier + other);
            want = earlier + other + text;
        } else if (then == "undone") {   // the tables back as before the report
            Restore(data, before);
            std::filesystem::remove(journal);
            want = earlier;
        }
        TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume();   // the next start
        TZelEndOfDay::ResumeExport();
        EXPECT_EQ(postest::ReadFile(path), want);
        TZelEndOfDay::ResumeExport();   // a second start changes nothing
        EXPECT_EQ(postest::ReadFile(path), want);
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(journal).parent_path()))
            EXPECT_NE(e.path().filename().string().rfind("ZEXPORT", 0), 0u) << e.path();
        if (then == "other")
            EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("sales.ecr changed after the Z of transaction"),
                      std::string::npos);
    }
}

// --- the date-to-date report over the history the daily Zs wrote

const char* kWorkDump = R"PY(
import sys
from dbfread import DBF
d = sys.argv[1]
for r in DBF(d + '/RepTrSum.dbf'):
    if r['QTY'] or r['DOLL']:
        print('total %s/%s %s %.4f %.2f %s %s %s %s' % (r['CATEG'], r['NUMBR'].strip(), r['DESCRIP'].strip(), r['QTY'],
              r['DOLL'], r['SALEQ'] or 0, r['GST'] or 0, r['DISCD'] or 0, r['TIP'] or 0))
for r in DBF(d + '/RepPLU.dbf'):
    print('item %s %s %d %.3f %.2f' % (r['PLU_NUM'].strip(), r['CAPTION'].strip(), r['DEPT'], r['QSALEP'], r['DSALEP']))
)PY";

struct DateToDate : ZClose {
    // Three days closed by daily Zs, worked by hand: 2 x Flat White (4.50, Coffee) on the
    // 12th; Orange Juice (6.00, Drinks) and a Flat White on the 13th; Toast (6.50, Food)
    // on the 14th.
    void ThreeDays() {
        struct TDay {
            int Day;
            std::vector<std::pair<std::string, std::string>> Coffee, Drinks, Food;
            const char *Gross, *FlatWhites, *FlatWhiteDollars, *Pies, *PieDollars;
        };
        const TDay days[] = {
            {12, {{"QYES", "2"}, {"DYES", "9.00"}}, {}, {}, "9.00", "2", "9.00", "0", "0"},
            {13, {{"QYES", "1"}, {"DYES", "4.50"}}, {{"QYES", "1"}, {"DYES", "6.00"}}, {}, "10.50", "1", "4.50", "0", "0"},
            {14, {}, {}, {{"QYES", "1"}, {"DYES", "6.50"}}, "6.50", "0", "0", "1", "6.50"},
        };
        for (const TDay& d : days) {
            TClock::SetFixed(EncodeDateTime(2026, 12, d.Day, 18, 0));
            auto row = [&](const char* Numbr, const char* Name, std::vector<std::pair<std::string, std::string>> v) {
                v.push_back({"DESCRIP", Name});
                Total("1", Numbr, v);
            };
            row("01", "Coffee", d.Coffee);
            row("02", "Drinks", d.Drinks);
            row("03", "Food", d.Food);
            Total("2", "01", {{"QYES", "1"}, {"DYES", d.Gross}});
            Set("PLU__100.DBF", "PLU_NUM", "1", {{"QSALEP_YES", d.FlatWhites}, {"DSALEP_YES", d.FlatWhiteDollars}});
            Set("PLU__100.DBF", "PLU_NUM", "96", {{"QSALEP_YES", d.Pies}, {"DSALEP_YES", d.PieDollars}});
            Run(1, true);
        }
        TClock::SetFixed(EncodeDateTime(2026, 12, 15, 9, 0));
    }
    void Report(int Start, int End) {
        memo.clear();
        messages.clear();
        printer->ConnectReceiptPrinter();
        TZelEndOfDay e(*printer, false);
        e.DateToDate(EncodeDateTime(2026, 12, Start, 10, 30), EncodeDateTime(2026, 12, End, 0, 0));
    }
    // The printed line that starts with Label.
    std::string Line(const std::string& Label) const {
        std::istringstream in(Printed());
        for (std::string l; std::getline(in, l);)
            if (l.rfind(Label, 0) == 0) return l;
        return "(no " + Label + ")";
    }
    static bool EndsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    std::vector<std::string> WorkTables() {
        const std::string script = dir.file("work.py");
        postest::WriteFile(script, kWorkDump);
        const auto r = postest::RunProgram({"/usr/bin/python3", script, TerminalDir()});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> out;
        std::istringstream in(r.out);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

// The three days add up to the three Zs' department lines; the work tables hold the sums
// (dbfread); nothing is zeroed or written but one POSHEAD "X".
TEST_F(DateToDate, ThreeDaysAddUpToTheirZs) {
    ThreeDays();
    auto bytes = [this] {
        std::string all;
        for (const char* t : {"TRSUM100.DBF", "PLU__100.DBF", "STOCK10_.DBF", "RPCONSEC.DBF", "Trssa100.dbf",
                              "Plusa100.dbf", "Stlog10_.dbf"})
            all += postest::ReadFile(JoinPath(data, t));
        return all;
    };
    const std::string before = bytes();
    const auto heads = [this] {
        const auto lines = Dump();
        return std::count(lines.begin(), lines.end(), std::string("head X"));
    };
    const auto xBefore = heads();
    Report(12, 14);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(heads(), xBefore + 1);
    const std::string text = Printed();
    for (const auto& [label, figures] : std::vector<std::pair<std::string, std::string>>{
             {"Coffee", "    3    13.50"}, {"Drinks", "    1     6.00"}, {"Food", "    1     6.50"},
             {"Section Total", "    5    26.00"}})
        EXPECT_TRUE(EndsWith(Line(label), figures)) << label << "\n" << text;
    for (const char* want : {"Date to Date Report :", "Start : 12 December 2026", "End   : 14 December 2026",
                             "DATE TO DATE             X Report", "----------- END OF REPORT -------------"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    const auto work = WorkTables();
    for (const char* want : {"total 1/01 Coffee 3.0000 13.50 0 0 0 0", "total 1/02 Drinks 1.0000 6.00 0 0 0 0",
                             "total 1/03 Food 1.0000 6.50 0 0 0 0"})
        EXPECT_TRUE(Has(work, want)) << want << "\n" << ::testing::PrintToString(work);
    EXPECT_EQ(std::count_if(work.begin(), work.end(), [](const std::string& l) { return l.rfind("item 1 ", 0) == 0; }), 1)
        << ::testing::PrintToString(work);
    EXPECT_TRUE(std::any_of(work.begin(), work.end(), [](const std::string& l) {
        return l.rfind("item 1 ", 0) == 0 && EndsWith(l, " 3.000 13.50");
    })) << ::testing::PrintToString(work);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// The date-to-date report prints its section titles, the item title and its closing
// name plain, where a Z prints them bold; the department headings keep their size.
TEST_F(DateToDate, TitlesArePrintedWithoutMarkup) {
    ThreeDays();
    auto has = [this](const std::string& Line) { return std::find(memo.begin(), memo.end(), Line) != memo.end(); };
    EXPECT_TRUE(has("\xA6" "B1DEPARTMENT SALES\xA6" "B0")) << "the last day's Z\n" << ::testing::PrintToString(memo);
    Report(12, 14);
    for (const char* plain : {"DEPARTMENT SALES", "SALES SUMMARY", "TRANSACTION DETAILS", "Item Sales",
                              "DATE TO DATE             X Report"})
        EXPECT_TRUE(has(plain)) << plain << "\n" << ::testing::PrintToString(memo);
    for (const auto& l : memo)
        EXPECT_TRUE(l.find("\xA6" "B1") == std::string::npos) << l;
}

// Ranges over the same three days: one day, rows after the end passed over, a range with
// no history, and an end before the start.
TEST_F(DateToDate, TheRangeChoosesTheDays) {
    ThreeDays();
    struct TCase {
        int Start, End;
        const char *Coffee, *Food, *Message;
    };
    const char* none = "Sorry, No reords!: There were no records to process for the Date to Date report!";
    // "": not printed (the department section skips zeros)
    for (const TCase& c : {TCase{12, 12, "    2     9.00", "", nullptr},
                           TCase{13, 13, "    1     4.50", "", nullptr},
                           TCase{12, 13, "    3    13.50", "", nullptr},
                           TCase{14, 30, "", "    1     6.50", nullptr},
                           TCase{1, 11, nullptr, nullptr, none},
                           TCase{15, 20, nullptr, nullptr, none},
                           TCase{14, 12, nullptr, nullptr, "Date to Date Report: The end date is before the start date."}}) {
        SCOPED_TRACE(std::to_string(c.Start) + ".." + std::to_string(c.End));
        const std::string trsum = postest::ReadFile(JoinPath(data, "TRSUM100.DBF"));
        if (c.Message) {
            EXPECT_THROW(Report(c.Start, c.End), EAbort);
            EXPECT_EQ(messages, std::vector<std::string>{c.Message});
            EXPECT_TRUE(memo.empty());
        } else {
            Report(c.Start, c.End);
            for (const auto& [label, figures] : {std::pair{"Coffee", c.Coffee}, std::pair{"Food", c.Food}})
                EXPECT_TRUE(*figures ? EndsWith(Line(label), figures) : Line(label) == std::string("(no ") + label + ")")
                    << label << "\n" << Printed();
        }
        EXPECT_EQ(postest::ReadFile(JoinPath(data, "TRSUM100.DBF")), trsum);
    }
}

// History of the last days of a month is read by its dates as the rest: the 14th's rows
// moved to the 31st are in a range ending then and in none ending on the 30th.
TEST_F(DateToDate, TheMonthsLastDaysAreInTheirRanges) {
    ThreeDays();
    for (const char* name : {"Trssa100.dbf", "Plusa100.dbf"}) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, name));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (DateOf(t.FieldByName("TR_DATE").AsDateTime()).Value == EncodeDate(2026, 12, 14).Value) {
                t.Edit();
                t.FieldByName("TR_DATE").SetAsDateTime(EncodeDate(2026, 12, 31));
                t.Post();
            }
        t.Close();
    }
    struct TCase {
        int Start, End;
        const char *Coffee, *Food;
    };
    for (const TCase& c : {TCase{31, 31, "", "    1     6.50"}, TCase{13, 30, "    1     4.50", ""},
                           TCase{12, 31, "    3    13.50", "    1     6.50"}, TCase{29, 31, "", "    1     6.50"}}) {
        SCOPED_TRACE(std::to_string(c.Start) + ".." + std::to_string(c.End));
        Report(c.Start, c.End);
        for (const auto& [label, figures] : {std::pair{"Coffee", c.Coffee}, std::pair{"Food", c.Food}})
            EXPECT_TRUE(*figures ? EndsWith(Line(label), figures) : Line(label) == std::string("(no ") + label + ")")
                << label << "\n" << Printed();
    }
}

// Rows dated on the last day of a month, a leap day among them, are in the ranges that
// hold their day and in no other.
TEST_F(DateToDate, EachMonthsLastDayAndALeapDayAreInTheirRanges) {
    ThreeDays();
    struct TRow {
        int Year, Month, Day;
        const char* Dollars;
    };
    const TRow rows[] = {{2027, 1, 31, "1.00"}, {2027, 2, 28, "2.00"}, {2027, 4, 30, "4.00"}, {2028, 2, 29, "8.00"}};
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "Trssa100.dbf"));
        t.SetExclusive(true);
        t.Open();
        NtxOpenIndex(t, "TRSSA100.NTX");
        // each day's Coffee and its gross sales (the report needs gross sales in its range)
        for (const TRow& r : rows)
            for (const char* categ : {"1", "2"}) {
                t.Append();
                t.FieldByName("TR_DATE").SetAsDateTime(EncodeDateTime(r.Year, r.Month, r.Day, 18, 0));
                t.FieldByName("CATEG").SetAsString(categ);
                t.FieldByName("NUMBR").SetAsString("01");
                if (*categ == '1') t.FieldByName("DESCRIP").SetAsString("Coffee");
                t.FieldByName("QYES").SetAsString("1");
                t.FieldByName("DYES").SetAsString(r.Dollars);
                t.Post();
            }
        t.Close();
    }
    struct TCase {
        TDateTime Start, End;
        const char* Coffee;   // nullptr: no rows in the range
    };
    for (const TCase& c : {TCase{EncodeDate(2027, 1, 31), EncodeDate(2027, 1, 31), "    1     1.00"},
                           TCase{EncodeDate(2027, 2, 28), EncodeDate(2027, 2, 28), "    1     2.00"},
                           TCase{EncodeDate(2027, 4, 30), EncodeDate(2027, 4, 30), "    1     4.00"},
                           TCase{EncodeDate(2028, 2, 29), EncodeDate(2028, 2, 29), "    1     8.00"},
                           TCase{EncodeDate(2027, 2, 1), EncodeDate(2027, 4, 29), "    1     2.00"},
                           TCase{EncodeDate(2027, 1, 30), EncodeDate(2028, 3, 1), "    4    15.00"},
                           TCase{EncodeDate(2028, 2, 1), EncodeDate(2028, 2, 28), nullptr}}) {
        SCOPED_TRACE(FormatDateTime("yyyymmdd", c.Start) + ".." + FormatDateTime("yyyymmdd", c.End));
        memo.clear();
        messages.clear();
        printer->ConnectReceiptPrinter();
        TZelEndOfDay e(*printer, false);
        if (!c.Coffee) {
            EXPECT_THROW(e.DateToDate(c.Start, c.End), EAbort);
            continue;
        }
        e.DateToDate(c.Start, c.End);
        EXPECT_TRUE(EndsWith(Line("Coffee"), c.Coffee)) << Printed();
    }
}

// An empty history refuses the report; a weighed item's fraction is printed with the
// quantity decimals.
TEST_F(DateToDate, EmptyHistoryAndAWeighedItem) {
    EXPECT_THROW(Report(1, 31), EAbort);
    EXPECT_EQ(messages,
              std::vector<std::string>{"Sorry, No reords!: There were no records to process for the Date to Date report!"});
    Ini->QuantityDecimals.SetValue(3);
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 18, 0));
    Total("2", "01", {{"QYES", "1"}, {"DYES", "5.00"}});
    Set("PLU__100.DBF", "PLU_NUM", "94", {{"QSALEP_YES", "1.250"}, {"DSALEP_YES", "5.00"}});
    Run(1, true);
    Report(14, 14);
    EXPECT_TRUE(EndsWith(Line("Apples"), "1.250     5.00")) << Printed();
}

// The days are added up as the work row keeps them: each day rounded to the work table's
// decimals. With dollars of one decimal, 4.55 and 4.55 make 4.6 and then 9.2 (a sum
// rounded once at the end would be 9.1); an item's quantity of two decimals, 1.255 twice
// makes 1.26 and then 2.52.
TEST_F(DateToDate, EachDayIsKeptAtTheWorkTablesDecimals) {
    for (int day : {12, 13}) {
        TClock::SetFixed(EncodeDateTime(2026, 12, day, 18, 0));
        Total("1", "01", {{"QYES", "1"}, {"DYES", "4.55"}, {"DESCRIP", "Coffee"}});
        Total("2", "01", {{"QYES", "1"}, {"DYES", "4.55"}});
        Set("PLU__100.DBF", "PLU_NUM", "94", {{"QSALEP_YES", "1.255"}, {"DSALEP_YES", "4.55"}});
        Run(1, true);
    }
    TClock::SetFixed(EncodeDateTime(2026, 12, 15, 9, 0));
    for (const auto& [name, field, decimals] : {std::tuple{"RepTrSum.dbf", "DOLL", 1}, std::tuple{"RepPLU.dbf", "QSALEP", 2}}) {
        std::vector<TDbfFieldDef> defs;
        {
            TDbfTable t;
            t.SetTableName(JoinPath(data, name));
            t.Open();
            defs = t.FieldDefs();
        }
        for (TDbfFieldDef& d : defs)
            if (d.Name == field) d.Decimals = decimals;
        TDbfTable::CreateTable(JoinPath(data, name), defs);
    }
    Report(12, 13);
    EXPECT_TRUE(EndsWith(Line("Coffee"), "    2     9.20")) << Printed();
    const auto work = WorkTables();
    EXPECT_TRUE(Has(work, "total 1/01 Coffee 2.0000 9.20 0 0 0 0")) << ::testing::PrintToString(work);
    EXPECT_TRUE(std::any_of(work.begin(), work.end(), [](const std::string& l) {
        return l.rfind("item 94 ", 0) == 0 && EndsWith(l, " 2.520 9.10");
    })) << ::testing::PrintToString(work);
}

// An item is its code trimmed, however the history stored it: "12" and "  12" add up as
// one item, "012" is another; long codes, codes of six digits, letters and "0" each keep
// their own sums (read back with dbfread).
TEST_F(DateToDate, AnItemIsItsCodeTrimmed) {
    ThreeDays();
    auto items = [](const std::vector<std::string>& Work) {
        return std::count_if(Work.begin(), Work.end(), [](const std::string& l) { return l.rfind("item ", 0) == 0; });
    };
    Report(12, 14);
    const auto before = items(WorkTables());
    struct TRow {
        const char *Code, *Caption, *Qty, *Dollars;
    };
    const TRow rows[] = {{"12", "Twelve", "1", "1.00"},        {"  12", "Twelve", "2", "2.00"},
                         {"012", "Oh Twelve", "4", "4.00"},     {"1234567", "Seven", "1", "7.00"},
                         {" 1234567", "Seven", "1", "7.00"},    {"300000", "Six", "1", "3.00"},
                         {"300000", "Six", "1", "3.00"},        {"A1", "Letters", "1", "1.50"},
                         {"  A1", "Letters", "1", "1.50"},      {"0", "Zero", "1", "0.50"},
                         {"00", "Two Zeros", "1", "0.25"}};
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "Plusa100.dbf"));
        t.SetExclusive(true);
        t.Open();
        NtxOpenIndex(t, "PLUSA100.NTX");
        for (const TRow& r : rows) {
            t.Append();
            t.FieldByName("TR_DATE").SetAsDateTime(EncodeDateTime(2026, 12, 14, 18, 0));
            t.FieldByName("PLU_NUM").SetAsString(r.Code);
            t.FieldByName("CAPTION").SetAsString(r.Caption);
            t.FieldByName("DEPT").SetAsString("1");
            t.FieldByName("QSALEP_YES").SetAsString(r.Qty);
            t.FieldByName("DSALEP_YES").SetAsString(r.Dollars);
            t.Post();
        }
        t.Close();
    }
    Report(12, 14);
    const auto work = WorkTables();
    for (const char* want : {"item 12 Twelve 1 3.000 3.00", "item 012 Oh Twelve 1 4.000 4.00", "item 1234567 Seven 1 2.000 14.00",
                             "item 300000 Six 1 2.000 6.00", "item A1 Letters 1 2.000 3.00", "item 0 Zero 1 1.000 0.50",
                             "item 00 Two Zeros 1 1.000 0.25"})
        EXPECT_TRUE(Has(work, want)) << want << "\n" << ::testing::PrintToString(work);
    EXPECT_EQ(items(work), before + 7) << ::testing::PrintToString(work);
}

// A running total is its category and number trimmed, however the history stored the
// number: "01" written left or right in its column adds to the Zs' Coffee (read back with
// dbfread).
TEST_F(DateToDate, ARunningTotalIsItsNumberTrimmed) {
    ThreeDays();
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "Trssa100.dbf"));
        t.SetExclusive(true);
        t.Open();
        NtxOpenIndex(t, "TRSSA100.NTX");
        for (const auto& [numbr, dollars] : {std::pair{"01", "1.00"}, std::pair{"   01", "2.00"}, std::pair{" 01", "4.00"}}) {
            t.Append();
            t.FieldByName("TR_DATE").SetAsDateTime(EncodeDateTime(2026, 12, 14, 18, 0));
            t.FieldByName("CATEG").SetAsString("1");
            t.FieldByName("NUMBR").SetAsString(numbr);
            t.FieldByName("DESCRIP").SetAsString("Coffee");
            t.FieldByName("QYES").SetAsString("1");
            t.FieldByName("DYES").SetAsString(dollars);
            t.Post();
        }
        t.Close();
    }
    Report(12, 14);
    const auto work = WorkTables();
    EXPECT_TRUE(Has(work, "total 1/01 Coffee 6.0000 20.50 0 0 0 0")) << ::testing::PrintToString(work);
    EXPECT_TRUE(EndsWith(Line("Coffee"), "    6    20.50")) << Printed();
}

// The halving search finds the first row dated on or after the start in tables of 1, 2
// and 1,000 rows (three rows a day), from before the first day to after the last.
TEST_F(DateToDate, TheHalvingSearchFindsTheFirstRowOfTheDay) {
    const TDateTime day0 = EncodeDateTime(2026, 1, 1, 0, 0);
    for (uint32_t rows : {1u, 2u, 1000u}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const std::string path = dir.file("hist" + std::to_string(rows) + ".dbf");
        {
            TDbfTable t;
            t.CreateTable(path, {{"TR_DATE", 'D', 8, 0, 0}});
            t.SetTableName(path);
            t.Open();
            for (uint32_t i = 0; i < rows; ++i) {
                t.Append();
                t.FieldByName("TR_DATE").SetAsDateTime(TDateTime(day0.Value + i / 3));
                t.Post();
            }
            t.Close();
        }
        TDbfTable t;
        t.SetTableName(path);
        t.Open();
        const int days = static_cast<int>((rows - 1) / 3);
        for (int d = -1; d <= days + 1; ++d) {
            const uint32_t want = d < 0 ? 1 : d > days ? 0 : static_cast<uint32_t>(d) * 3 + 1;
            EXPECT_EQ(FirstRecordFrom(t, "TR_DATE", TDateTime(day0.Value + d + 0.5)), want) << "day " << d;
        }
        t.Close();
    }
}


// The Zs' history rows enter the running-total history's date index as they are
// appended: its order equals a fresh build's, and a day's first row is found by its date.
TEST_F(DateToDate, TheZsKeepTheHistoryDateIndex) {
    ThreeDays();
    TDbfTable t;
    t.SetTableName(JoinPath(data, "Trssa100.dbf"));
    t.SetReadOnly(true);
    t.Open();
    NtxOpenIndex(t, "TRSSA100.NTX");
    NtxSelectTag(t, "TRSSA100");
    auto order = [&t] {
        std::vector<uint32_t> recs;
        for (t.First(); !t.Eof(); t.Next()) recs.push_back(t.RecNo());
        return recs;
    };
    const auto kept = order();
    EXPECT_EQ(kept.size(), t.RecordCount());
    ASSERT_TRUE(NtxFindKey(t, "20261213"));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", t.FieldByName("TR_DATE").AsDateTime()), "2026-12-13");
    TNtxOrderOptions fresh;
    fresh.KeyExpr = "DTOS(TR_DATE)+CATEG+NUMBR";
    NtxCreateTemporaryTag(t, "fresh", fresh);
    EXPECT_EQ(order(), kept);
    NtxDropTag(t, "fresh");
    t.Close();
}


// For the Crystal output the header row names the report and the range, and the lines
// carry the three days' departments.
TEST_F(DateToDate, TheCrystalHeaderCarriesTheRange) {
    ThreeDays();
    printer->ConnectReceiptPrinter();
    TZelEndOfDay e(*printer, true);
    e.DateToDate(EncodeDateTime(2026, 12, 12, 10, 30), EncodeDateTime(2026, 12, 14, 0, 0));
    const auto r = postest::RunProgram({"/usr/bin/python3", "-c", R"PY(
import sys
from dbfread import DBF
for h in DBF(sys.argv[1] + '/REPORT1.DBF'):
    print('head|%s|%s|%s' % (h['REPNAME'].strip(), h['SUBHEADER'].strip(), h['REPORTNO'].strip()))
for l in DBF(sys.argv[1] + '/REPORT.DBF'):
    if l['DESCRIP'].strip() in ('Coffee', 'Drinks', 'Food'):
        print('line|%s|%.2f|%.2f' % (l['DESCRIP'].strip(), l['QTY'], l['DOLLAR']))
)PY", TerminalDir()});
    EXPECT_EQ(r.out, "head|DATE TO DATE|12/12/2026 - 14/12/2026|\nline|Coffee|3.00|13.50\nline|Drinks|1.00|6.00\n"
                     "line|Food|1.00|6.50\n");
}

// With Options:Export the report leaves its export file as a Z does, numbered 0: the
// three days' Coffee line (13.50 for 3, no GST in the history) and Flat White's item line.
TEST_F(DateToDate, TheExportFileOfTheRange) {
    ThreeDays();
    const std::string path = JoinPath(data, "sales.ecr");
    std::filesystem::remove(path);
    Report(12, 14);
    const std::string file = postest::ReadFile(path);
    EXPECT_EQ(file.rfind("77010000000", 0), 0u) << file;
    for (const std::string& line : {std::string("010000100000013500003000000000000"),
                                    "17" + std::string(18, ' ') + "1" + "0000001350" + "00000300",
                                    std::string(39, '9')})
        EXPECT_NE(file.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << file;
}

} // namespace
