// The print form's own printouts on a mkstore store: the time and attendance report and
// the clean-up of the clerk log (read back by python3-dbfread, Perl XBase and Python's
// csv), the open-sales report, the layby receipts and refund slip, the shopper receipts
// against golden printouts.
#include <sys/wait.h>

#include "CrystalStore.h"
#include "PtyDevice.h"
#include "bpl/print/ZelPrintReports.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelStore.h"
#include "dbf/NtxDbfIndex.h"

using namespace printtest;

namespace {

struct TReportsStore : TCrystalStore {
    std::unique_ptr<TPrintReports> reports;
    void SetUp() override {
        TCrystalStore::SetUp();
        reports = std::make_unique<TPrintReports>(*printer);
        printer->PreviewFile = Preview();
    }
    void TearDown() override {
        reports.reset();
        if (lines.Active()) lines.Close();
        if (DM && DM->tLaybyHead.Active()) DM->tLaybyHead.Close();
        TCrystalStore::TearDown();
    }
    TDbfTable lines;
    // Layby L100 of 01/11/2026 (its date moved by the case), $100.00 with $9.09 GST, owing
    // Owing after today's $20.00 paid from $50.00 cash; its one line, a $100.00 bike.
    void Layby(const std::string& InvDate, const std::string& Owing) {
        TDMTable& head = DM->tLaybyHead;
        head.Open();
        head.Append();
        head.FieldByName("NUMBER").SetAsString("L100");
        head.FieldByName("INVDATE").SetAsString(InvDate);
        head.FieldByName("INVTOTAL").SetAsString("100");
        head.FieldByName("OWING").SetAsString(Owing);
        head.FieldByName("GSTAMOUNT").SetAsString("9.09");
        head.FieldByName("SALENUMBER").SetAsString("2");
        head.Post();
        hub->LaybySeq = 3;
        lines.SetTableName(JoinPath(data, "POSLINE.DBF"));
        lines.SetTranslateASCII(true);
        lines.Open();
        lines.Append();
        for (auto [f, v] : {std::pair{"CODE", "96"}, {"TRSNUM", "L100"}, {"DESC", "Kids bike"}, {"QTY", "1"},
                            {"PRICE", "100"}, {"LINETOT", "100"}, {"STAX", "1"}, {"LEVEL", "1"}, {"PRTPRICE", "T"}})
            lines.FieldByName(f).SetAsString(v);
        lines.Post();
        SaleMoney->ResetTotal(C("20"));
        SaleMoney->SetNetSale(C("20"));
        SaleMoney->SetCashAmt(C("50"));
    }
    std::string ClerkLog() { return JoinPath(data, "CLERK100.DBF"); }
    // An entry of the clerk log; an empty off date leaves it open.
    void Clock(const std::string& Id, const std::string& OnDate, const std::string& OnTime, const std::string& OffDate,
               const std::string& OffTime) {
        TDbfTable t;
        t.SetTableName(ClerkLog());
        t.SetTranslateASCII(true);
        t.Open();
        NtxOpenIndex(t, "CLERK100.NTX");
        t.Append();
        t.FieldByName("CLKID").SetAsString(Id);
        t.FieldByName("ON_DATE").SetAsString(OnDate);
        t.FieldByName("ON_TIME").SetAsString(OnTime);
        t.FieldByName("OFF_DATE").SetAsString(OffDate);
        t.FieldByName("OFF_TIME").SetAsString(OffTime);
        t.Post();
        t.Close();
    }
    std::string Python(const std::string& Script, const std::vector<std::string>& Args = {}) {
        const std::string file = dir.path() + "/check.py";
        postest::WriteFile(file, Script);
        std::vector<std::string> argv = {"/usr/bin/python3", file};
        argv.insert(argv.end(), Args.begin(), Args.end());
        auto r = postest::RunProgram(argv);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::vector<std::string> LogRows() {
        std::string out = Python("import sys, dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1]):\n"
                                 "    print('%s %s %s %s %s' % (r['CLKID'], r['ON_DATE'], r['ON_TIME'], r['OFF_DATE'], r['OFF_TIME']))\n",
                                 {ClerkLog()});
        std::vector<std::string> rows;
        std::string line;
        for (char c : out) {
            if (c != '\n') line += c;
            else rows.push_back(line), line.clear();
        }
        return rows;
    }
};

// mkstore's day: Manager 09:00-17:05, Sam 08:30-12:00 and 12:30-16:45, Sam on again the
// next morning (not counted); clerk 9 has only an open entry and is not listed.
TEST_F(TReportsStore, AttendanceReportAddsUpEachClerksClosedEntries) {
    Clock("9", "20251210", "0700", "", "");
    reports->PrintAttendanceLines(nullptr);
    const std::string printed = PreviewBytes();
    EXPECT_TRUE(MatchesGolden("attendance", printed));
    EXPECT_NE(printed.find("  09/12/25 09:00-09/12/25 17:05=    8:05\r\n"), std::string::npos);
    // the totals' colons stand in column 38
    for (const char* total : {"  8:05\r\n", "  7:45\r\n"}) {
        const auto at = printed.find(std::string("\r\n") + std::string(34, ' ') + total);
        ASSERT_NE(at, std::string::npos) << total;
        EXPECT_EQ(printed.find(':', at + 2) - (at + 2) + 1, 38u);
    }
    EXPECT_EQ(printed.find("\r\n9\r\n"), std::string::npos);
}

// The export list takes the entry lines; names (one with a comma) and totals still print.
TEST_F(TReportsStore, AttendanceExportQuotesANameWithACommaAndCsvReadsItBack) {
    StartPeer();
    ASSERT_TRUE(Peer({"PEER", "SET", "CLERK", "100", "2", "=", "Lee, Sam"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "CLERK", "100", "1", "=", "Manager"}));
    std::vector<std::string> list;
    reports->PrintAttendanceLines(&list);
    const std::string printed = PreviewBytes();
    EXPECT_NE(printed.find("\r\nLee, Sam\r\n"), std::string::npos);
    EXPECT_NE(printed.find("  7:45\r\n"), std::string::npos);
    EXPECT_EQ(printed.find("09/12/25 08:30"), std::string::npos);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "Manager,1,09/12/25 09:00,09/12/25 17:05,8.083");
    std::string csv;
    for (const auto& l : list) csv += l + "\r\n";
    postest::WriteFile(dir.path() + "/export.csv", csv);
    EXPECT_EQ(Python("import csv, sys\n"
                     "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                     "    print('|'.join(row))\n",
                     {dir.path() + "/export.csv"}),
              "Manager|1|09/12/25 09:00|09/12/25 17:05|8.083\n"
              "Lee, Sam|2|09/12/25 08:30|09/12/25 12:00|3.500\n"
              "Lee, Sam|2|09/12/25 12:30|09/12/25 16:45|4.250\n");
}

// A clerk's name that a spreadsheet would take for a formula goes into the file as text.
TEST_F(TReportsStore, AttendanceExportWritesAFormulaLookingNameAsText) {
    StartPeer();
    ASSERT_TRUE(Peer({"PEER", "SET", "CLERK", "100", "2", "=", "=HYPERLINK(\"http://x.example\",\"Sam\")"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "CLERK", "100", "1", "=", "@Manager"}));
    std::vector<std::string> list;
    reports->PrintAttendanceLines(&list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "'@Manager,1,09/12/25 09:00,09/12/25 17:05,8.083");
    EXPECT_EQ(list[1], "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"Sam\"\")\",2,09/12/25 08:30,09/12/25 12:00,3.500");
}

// Only the entries the report printed go: Sam's open entry, closed by another terminal
// after the report, stays; the packed table's index still seeks.
TEST_F(TReportsStore, PackingKeepsAnEntryClosedAfterTheReport) {
    yesNo = {false};
    reports->PrintAttendanceReport();
    EXPECT_TRUE(Said("Delete History?: Do you want to delete the clerk entries that were reported on?"));
    // a second process closes Sam's open entry
    const pid_t child = fork();
    if (child == 0) {
        int code = 1;
        try {
            TDbfTable t;
            t.SetTableName(ClerkLog());
            t.Open();
            t.GoTo(4);
            if (t.RLock()) {
                t.Edit();
                t.FieldByName("OFF_DATE").SetAsString("20251210");
                t.FieldByName("OFF_TIME").SetAsString("1130");
                t.Post();
                code = 0;
            }
            t.Close();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    messages.clear();
    reports->PackClerkLog();
    EXPECT_TRUE(Said("Status: Clerk file has been packed!"));
    EXPECT_EQ(LogRows(), std::vector<std::string>{"2 2025-12-10 0800 2025-12-10 1130"});
    // Perl's XBase finds the one entry through the rebuilt index
    const std::string script = dir.path() + "/seek.pl";
    postest::WriteFile(script,
                       "use strict; use XBase;\n"
                       "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
                       "my $c = $t->prepare_select_with_index($ARGV[1], 'CLKID', 'ON_TIME') or die $t->errstr;\n"
                       "$c->find_eq('2');\n"
                       "while (my @r = $c->fetch) { print join('|', @r), \"\\n\"; }\n");
    auto r = postest::RunProgram({"/usr/bin/perl", script, ClerkLog(), JoinPath(data, "CLERK100.NTX")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "2|0800\n");
}

// The open sales: table service shows covers, a negative count as 0; the count lines.
TEST_F(TReportsStore, OpenSalesReportListsValuesAndCovers) {
    StartPeer();
    Ini->WriteInteger("Reg", "Industry", 1);
    ASSERT_TRUE(Peer({"PEER", "SET", "TABLE", "100", "T1", "=", "0", "4", "1", " ", " ", "12.50"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "TABLE", "100", "T2", "=", "0", "-2", "1", " ", " ", "30"}));
    reports->GetSuspendedNames = [] { return std::vector<std::string>{"T1", "T2"}; };
    reports->PrintOpenSalesReport();
    EXPECT_TRUE(MatchesGolden("open-tables", PreviewBytes()));
}

// Clerk Interrupt: the open sales are the clerks', listed by their names.
TEST_F(TReportsStore, OpenClerkSalesAreListedByTheClerksNames) {
    StartPeer();
    Ini->WriteInteger("Reg", "Industry", 2);
    ASSERT_TRUE(Peer({"PEER", "SET", "CLERK", "100", "2", "=", "Sam"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "TABLE", "100", "2", "=", "9999", "0", "1", " ", " ", "8.40"}));
    reports->GetSuspendedNames = [] { return std::vector<std::string>{"2"}; };
    reports->PrintOpenSalesReport();
    const std::string printed = PreviewBytes();
    EXPECT_NE(printed.find("Open Clerk Sales Report\r\n\r\nC L E R K   N A M E        V A L U E\r\n"), std::string::npos);
    EXPECT_NE(printed.find("\r\n                     Sam   $      8.40\r\n"), std::string::npos);
    EXPECT_NE(printed.find("\r\n         Open Clerk Sales  :     1\r\n"), std::string::npos);
}

TEST_F(TReportsStore, NoOpenSaleShowsItsMessageAndPrintsNothing) {
    reports->GetSuspendedNames = [] { return std::vector<std::string>{}; };
    reports->PrintOpenSalesReport();
    EXPECT_TRUE(Said("No report required: There are no outstanding sales!"));
    EXPECT_EQ(PreviewBytes(), "");
}

struct TLaybyCase {
    std::string Golden;
    std::string InvDate, Owing;
    bool Pickup = false;
};
void PrintTo(const TLaybyCase& c, std::ostream* os) { *os << c.Golden; }

struct LaybyReceipt : TReportsStore, ::testing::WithParamInterface<TLaybyCase> {};

TEST_P(LaybyReceipt, PrintsAsWorkedByHand) {
    const TLaybyCase& c = GetParam();
    if (c.Pickup) {
        Ini->WriteBoolSetting(82, true);
        hub->PickupTime = EncodeDateTime(2026, 12, 20, 15, 0);
    }
    Layby(c.InvDate, c.Owing);
    reports->ReprintSaleTo(0, false, lines);
    EXPECT_TRUE(MatchesGolden(c.Golden, PreviewBytes()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LaybyReceipt,
                         ::testing::Values(TLaybyCase{"layby-due", "20261101", "40"},
                                           TLaybyCase{"layby-past-due", "20260901", "40"},
                                           TLaybyCase{"layby-paid", "20261101", "0"},
                                           TLaybyCase{"layby-pickup", "20261101", "40", true}));

// Copies 0 hands on one job; "A4Direct" prints no text and runs the layby's A4 invoice
// straight to the printer; "Ask" answered No gives the A4 invoice too.
TEST_F(TReportsStore, LaybyReceiptCopiesAndA4Output) {
    StartPrintPeer();
    Layby("20261101", "40");
    reports->ReprintSaleTo(0, false, lines);
    EXPECT_EQ(Sent("PRINT" + S + "PRINT").size(), 1u);
    EXPECT_TRUE(engine.Calls.empty());

    for (const char* output : {"A4Direct", "Ask"}) {
        SCOPED_TRACE(output);
        Terminal("Print", "Output", 1, output);
        std::filesystem::remove(Preview());
        engine.Calls.clear();
        messages.clear();
        yesNo = {false};
        reports->ReprintSaleTo(2, false, lines);
        EXPECT_EQ(PreviewBytes(), "");
        ASSERT_FALSE(engine.Calls.empty());
        EXPECT_EQ(engine.Calls.front().substr(0, 5), "open ");
        EXPECT_EQ(std::string(output) == "Ask", Said("Print receipt to printer?: YES:\r\nPrint to POS Printer"));
    }
}

// The refund slip still prints when the customer is not found, after saying so.
TEST_F(TReportsStore, LaybyRefundSlipPrintsWithoutTheCustomer) {
    struct TLostShopper : TFixedShopper {
        int NextDocketNumber() override { throw EAbort(); }
    } lost;
    lost.DisplayName = "Kim Lee";
    Shopper = &lost;
    Layby("20261101", "40");
    reports->PrintLaybyRefund(0, {"L100", EncodeDate(2026, 11, 1), C("100"), C("60"), {}});
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Sorry!: Print Layby Refund - Could not find customer - Printer");
    EXPECT_TRUE(MatchesGolden("layby-refund", PreviewBytes()));
}

// Membership and deposit receipts with cash, a card and change; points only with
// Options:PrtFSPoints and a club that earns them.
TEST_F(TReportsStore, ShopperReceipts) {
    {
        TDbfTable club;
        club.SetTableName(JoinPath(data, "CLUB.DBF"));
        club.Open();
        NtxOpenIndex(club, "CLUB.NTX");
        club.Append();
        club.FieldByName("CLUB").SetAsString("GOLD");
        club.FieldByName("CLUBDESC").SetAsString("Gold Club");
        club.Post();
        club.Close();
    }
    ShopperOn();
    shopper.Club = "GOLD";
    shopper.Points = C("120");
    shopper.DollarsAvailable = C("35.50");
    Cards->Items(1).SetName("VISA");
    SaleMoney->ResetTotal(C("25"));
    SaleMoney->SetNetSale(C("25"));
    SaleMoney->SetCashAmt(C("10"));
    SaleMoney->SetCardAmount(1, C("20"));
    reports->PrintMembershipReceipt(1, false);
    EXPECT_TRUE(MatchesGolden("shopper-membership", PreviewBytes()));

    for (const bool points : {false, true}) {
        SCOPED_TRACE(points);
        std::filesystem::remove(Preview());
        Ini->WriteBool("Options", "PrtFSPoints", true);
        shopper.DollarsPerPoint = points ? 1 : 0;
        reports->PrintShopperDepositReceipt(1, true);
        const std::string printed = PreviewBytes();
        EXPECT_EQ(printed.find("F/S Points:") != std::string::npos, points);
        if (points) EXPECT_TRUE(MatchesGolden("shopper-deposit", printed));
    }
}

} // namespace
