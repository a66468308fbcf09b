// The report definitions as another xBase program writes them (python3-dbf), read by the
// engine's reader: record n from the first record, the flags, the output and mail letters.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bpl/reports/ZelReportDefs.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"

namespace {

// Rows: RNAME|RTYPE|XORZ|flags set ("DPTSALES DPT_R ...")|ORDERBY|PRN|EMAIL.
const char* kWriter = R"PY(
import sys, dbf
flags = ['DPTSALES','DPT_0','DPT_R','SALES_SUM','SALES_0','SALES_R','TRANS_SUM','TRANS_0','TRANS_R','TIMESALES',
         'TIME_0','TIME_R','CLERKSALES','CLERK_0','CLERK_R','DEBTSALES','DEBT_0','DEBT_R','PLUSALES','PLU_0','PLU_R',
         'DPT_C','SALES_C','TRANS_C','TIME_C','CLERK_C','DEBT_C','PLU_C','PLU_N','GROUPS','GROUP_0','GROUP_C',
         'GROUP_R','OFFERS','OFFER_0','OFFER_C','OFFER_R']
layout = 'RNAME C(16); RTYPE C(1); XORZ C(1); ' + '; '.join(f + ' L' for f in flags) + '; ORDERBY N(2,0); PRN C(1); EMAIL C(1)'
t = dbf.Table(sys.argv[1], layout, codepage='cp437', dbf_type='db3')
t.open(mode=dbf.READ_WRITE)
for line in sys.stdin.read().splitlines():
    name, rtype, xorz, on, order, prn, email = line.split('|')
    rec = {'rname': name, 'rtype': rtype, 'xorz': xorz, 'orderby': int(order), 'prn': prn, 'email': email}
    for f in flags:
        rec[f.lower()] = f in on.split()
    t.append(rec)
t.close()
)PY";

// Each test gets its own folder and its own table object. Write makes REPORTS.DBF in that folder
// and leaves the table open on it, which is the state the tests hand to ReadReportDef.
struct ReportDefs : ::testing::Test {
    postest::TTempDir dir;
    TDbfTable table;

    // The rows go to the script's standard input, one record a line. A row needs exactly six bars,
    // empty fields included, because the script unpacks seven parts, and ORDERBY must hold a
    // number because it goes through int(). A script that exits with an error ends Write before
    // the table is opened, with the script's output as the message.
    void Write(const std::string& rows) {
        const std::string script = dir.file("writer.py");
        postest::WriteFile(script, kWriter);
        const auto r = postest::RunProgram({"/usr/bin/python3", script, dir.file("REPORTS.DBF")}, rows);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        table.SetDatabaseName(dir.path());
        table.SetTableName("REPORTS.DBF");
        table.Open();
    }
};

TEST_F(ReportDefs, EachRecordIsItsReportWithItsFlagsAndLetters) {
    // The order of the rows is the record number the cases below ask for, so a new row belongs at
    // the end, with a case of its own.
    Write("END OF DAY|D|Z|DPTSALES DPT_0 PLUSALES PLU_N|1|P|+\n"
          "DURING DAY X|D|X|DPTSALES DPT_R SALES_SUM TIMESALES TIME_C|1|S|-\n"
          "END OF WEEK|W| |GROUPS GROUP_R OFFERS|2||?\n"
          "END OF MONTH|M|Z|CLERKSALES CLERK_0|0|A|\n"
          "END OF YEAR|Y|Z||0|C|-\n"
          "DATE TO DATE|Q|X|DEBTSALES|0|N|\n");
    // The field on lists the flags that must be set; every other flag of the record must be off.
    // List each name once, since the size of the list is compared with the count of set flags.
    struct TCase {
        int n;
        const char *name, *type, *xorz;
        bool x;
        const char* suffix;
        std::vector<const char*> on;
        int order;
        const char *prn, *email;
    };
    // Blank fields are expected back as empty text: row 3 has a space as XORZ and nothing as PRN,
    // and both are wanted as "". The suffix follows RTYPE alone: records 1 and 2 are both D and
    // share "YES", though one is Z and the other X.
    const TCase cases[] = {
        {1, "END OF DAY", "D", "Z", false, "YES", {"DPTSALES", "DPT_0", "PLUSALES", "PLU_N"}, 1, "P", "+"},
        {2, "DURING DAY X", "D", "X", true, "YES", {"DPTSALES", "DPT_R", "SALES_SUM", "TIMESALES", "TIME_C"}, 1, "S", "-"},
        {3, "END OF WEEK", "W", "", false, "WTD", {"GROUPS", "GROUP_R", "OFFERS"}, 2, "", "?"},
        {4, "END OF MONTH", "M", "Z", false, "MTD", {"CLERKSALES", "CLERK_0"}, 0, "A", ""},
        {5, "END OF YEAR", "Y", "Z", false, "YTD", {}, 0, "C", "-"},
        {6, "DATE TO DATE", "Q", "X", true, "", {"DEBTSALES"}, 0, "N", ""},
    };
    for (const TCase& c : cases) {
        const TReportDef d = ReadReportDef(table, c.n);
        EXPECT_EQ(d.Number, c.n);
        EXPECT_EQ(d.RName, c.name) << c.n;
        EXPECT_EQ(d.RType, c.type) << c.n;
        EXPECT_EQ(d.XorZ, c.xorz) << c.n;
        EXPECT_EQ(d.IsX(), c.x) << c.n;
        EXPECT_EQ(d.PeriodSuffix(), c.suffix) << c.n;
        // Only record 6, the one of type Q, is a date to date report, and it is also the one
        // without a period suffix.
        EXPECT_EQ(d.IsDateToDate(), c.n == 6);
        // 37 is the length of the script's flags list, so a flag added there changes this number
        // too.
        EXPECT_EQ(d.Flags.size(), 37u) << c.n;
        int set = 0;
        // Counting the set flags catches one that is on by mistake. Record 1 must count 4, and the
        // loop below finds its four named flags on, so no other can be.
        for (const auto& [name, value] : d.Flags) set += value;
        EXPECT_EQ(set, static_cast<int>(c.on.size())) << c.n;
        for (const char* f : c.on) EXPECT_TRUE(d.Flag(f)) << c.n << " " << f;
        EXPECT_EQ(d.OrderBy, c.order) << c.n;
        EXPECT_EQ(d.Prn, c.prn) << c.n;
        EXPECT_EQ(d.Email, c.email) << c.n;
    }
    // The section flags by prefix.
    const TReportDef x = ReadReportDef(table, 2);
    // Record 2 has TIMESALES and TIME_C on but TIME_0 off, and of the DPT flags it has DPTSALES
    // and DPT_R. The questions about a section are answered from the flags carrying its prefix.
    const TReportSection& time = *FindReportSection("TIME");
    EXPECT_TRUE(x.Printed(time));
    EXPECT_TRUE(x.AlwaysClear(time));
    EXPECT_FALSE(x.SkipZero(time));
    EXPECT_TRUE(x.Ratio(*FindReportSection("DPT")));
}

TEST_F(ReportDefs, AReportPastTheLastRecordIsRefusedNamingTheTable) {
    // Each record has its own one-letter name, so reading "D" shows that number 4 is the last
    // record and not a neighbour.
    Write("A|D|Z||0||\nB|D|X||0||\nC|W|Z||0||\nD|M|Z||0||\n");
    EXPECT_EQ(ReadReportDef(table, 4).RName, "D");
    // 5 is the first number past the end, 6 lies further out, and 0 falls before the first record,
    // as the numbers start at 1.
    for (int n : {5, 6, 0}) {
        try {
            ReadReportDef(table, n);
            // Reached only when nothing was thrown. An exception not derived from EZelGeneralError
            // is not caught here and fails the test as well.
            ADD_FAILURE() << "report " << n << " was read";
        } catch (const EZelGeneralError& e) {
            EXPECT_NE(std::string(e.what()).find("REPORTS"), std::string::npos) << e.what();
        }
    }
}

TEST(ReportSectionsTable, PrefixesCategoriesAndNames) {
    // The whole table becomes one string, so a change in the order of the sections fails as surely
    // as a change in a category. A section without a category shows as '-', which is PLU alone.
    std::string all;
    for (const auto& s : ReportSections) all += std::string(s.Prefix) + ":" + (s.Categ ? s.Categ : '-') + " ";
    EXPECT_EQ(all, "DPT:1 SALES:2 TRANS:3 TIME:4 CLERK:5 OFFER:7 GROUP:8 DEBT:9 PLU:- ");
    // The index is the category number. 6 has no name and no section, while 0 has a name though no
    // section carries it.
    const char* names[] = {"Non Sales",      "DEPARTMENT SALES", "SALES SUMMARY", "TRANSACTION DETAILS",
                           "SALES BY TIME",  "SALES BY CLERK",   "",              "SALES BY OFFER",
                           "SALES BY GROUP", "DEBTOR SALES"};
    for (int c = 0; c <= 9; ++c) EXPECT_EQ(CategoryName(c), names[c]) << c;
    // A number past the last category gives empty text, not an error.
    EXPECT_EQ(CategoryName(10), "");
}

} // namespace
