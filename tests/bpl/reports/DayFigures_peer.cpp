// The day's figures of a small store, posted as its terminals post (sales, a line deleted,
// paid-outs; two terminals, two clerks, two days) and every figure worked by hand: the
// cash/card report's cash kept, the discount key rows on the X, the Z's history and
// "sales.ecr", the Z's mailed list of sections cleared but not printed, and the drawer of
// every sales-journal record. Tables are read back with dbfread.
//
// The store (clock 10:05 both days; no Z between them, so the day columns hold both):
//   15/12 terminal 001 Manager: 2 Flat White 9.00, $10 cash (change 1.00)       kept  9.00
//   15/12 terminal 002 Sam:     Toast 6.50 with key 1 "Staff" 10%: 5.85, cash     kept  5.85
//   15/12 terminal 002 Sam:     Croissant 5.00 with key 2 (no name) 10%: 4.50, cash   4.50
//   15/12 terminal 002 Sam:     paid out 2.00                                          -2.00
//   16/12 terminal 001 Manager: Latte rung up and deleted; Toast 6.50, cash       kept  6.50
//   16/12 terminal 001 Manager: paid out 3.00                                          -3.00
// Cash kept: Manager 9.00 + 6.50 - 3.00 = 12.50; Sam 5.85 + 4.50 - 2.00 = 8.35; all 20.85,
// the drawer's cash of the X (2/04). Gross sales (2/01) 27.00, the ratio base. Discounts: key 1 0.65, key 2 0.50, each a discount.
// Hour 10 (row 4/11): items 2 + 1 + 1 + 1 = 5 for 9.00 + 5.85 + 4.50 + 6.50 = 25.85; the
// per-sale row 4/111 holds the same day as 4 sales of 25.85.
#include "../print/ReceiptStore.h"
#include "TestSupport.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/reports/ZelClerkReport.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/tender/ZelPayout.h"
#include "common/Clock.h"
#include "dbf/DbfValue.h"

using namespace printtest;

namespace {

struct DayFigures : TReceiptStore {
    void SetUp() override {
        TReceiptStore::SetUp();
        printer->Echo = true;
        StartPrintPeer();
        // Each clerk works a drawer of its own (the store's two ports).
        for (const auto& [clerk, drawer] : {std::pair{"1", "NRECEIPT"}, std::pair{"2", "NKITCHEN"}}) {
            TDMTable& t = DM->tTrSum;
            t.Open();
            ASSERT_TRUE(t.Locate({"CATEG", "NUMBR"}, {std::string("5"), PadLeft(clerk, 5)}));
            t.Edit();
            t.FieldByName("P4").SetAsString(drawer);
            t.Post();
            t.Close();
        }
        SaleHooks.ClerkNumber = [] { return Clerk ? Clerk->ClerkNumber() : std::string(); };
        SaleHooks.NextTransNo = [] {
            std::string number;
            DM->GetNextTransNo(false, number);
            return number;
        };
        // Key 1 is named; key 2 only has its rate.
        DiscountKeys->Items(1).SetRate(C("10"));
        DiscountKeys->Items(1).SetName("Staff");
        DiscountKeys->Items(2).SetRate(C("10"));
        Post();
    }
    void TearDown() override {
        SaleHooks.NextTransNo = nullptr;
        SaleHooks.ClerkNumber = nullptr;
        TClock::UseRealClock();
        *DiscountKeys = TPosDiscounts();
        TReceiptStore::TearDown();
    }
    void At(int Day, const std::string& Terminal, const std::string& ClerkNo) {
        TClock::SetFixed(EncodeDateTime(2026, 12, Day, 10, 5));
        hub->TerminalID = Terminal;
        Clerk->SignOn(ClerkNo);
        hub->SetTransNum("");
    }
    void Sale(const std::string& Code, int Key = 0, const char* Qty = "") {
        main->FDiscountKey = Key;
        ASSERT_TRUE(Sell(Code, Qty)) << Code;
        main->FDiscountKey = 0;
    }
    void Tender(const char* Cash) {
        Pay(Cash);
        Calc->FinaliseSale(1);
        main->ResetForNewSale();
        hub->SetTransNum("");
    }
    void PaidOut(const char* Amount, bool Pickup = false) {
        TPayout p;
        p.Hooks.MessageOk = [](const std::string&, const std::string&) { return true; };
        p.Hooks.EnterMoney = [Amount](Currency, const std::string&) { return C(Amount); };
        ASSERT_TRUE(Pickup ? p.DrawerPickup() : p.PayOut(false));
        hub->SetTransNum("");
    }
    void Post() {
        At(15, "001", "1");
        Sale("1", 0, "2");
        Tender("10.00");
        At(15, "002", "2");
        Sale("9", 1);
        Tender("5.85");
        Sale("11", 2);
        Tender("4.50");
        PaidOut("2.00");
        At(16, "001", "1");
        Sale("3");
        main->DeleteItem(1, false, true);
        Sale("9");
        Tender("6.50");
        PaidOut("3.00");
    }
    std::string Read(const char* Script) {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", Script, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::vector<std::string> Lines() { return MemoLines(); }
    // The cash/card report's cash of the two clerks and of all.
    std::string CashCard() {
        TClerkReport report;
        report.LoadClerks();
        const std::vector<std::string> lines = report.CashCardReport();
        auto cashOf = [&](const std::string& Title) {
            for (size_t i = 0; i + 2 < lines.size(); ++i)
                if (lines[i] == Title) return std::string(dbfvalue::Trim(lines[i + 2].substr(0, 20)));
            return std::string("no ") + Title;
        };
        return "Manager " + cashOf("1\tManager") + ", Sam " + cashOf("2\tSam") + ", all " + cashOf("All clerks:");
    }
    // The X's cash in drawer (2/04), read back.
    std::string DrawerCash() {
        return Read("import sys\nfrom dbfread import DBF\n"
                    "for r in DBF(sys.argv[1] + '/TRSUM100.DBF'):\n"
                    "    if r['CATEG'] == '2' and r['NUMBR'].strip() == '04': print('%.2f' % r['DYES'])\n");
    }
    // A line printed with the description and the figures (the ratio column between).
    bool Printed(const std::string& Descrip, const std::string& Figures) {
        for (const std::string& l : Lines())
            if (l.rfind(Descrip + " ", 0) == 0 && l.size() >= Figures.size() &&
                l.compare(l.size() - Figures.size(), Figures.size(), Figures) == 0)
                return true;
        return false;
    }
    void SetReportFlags(int N, std::initializer_list<std::pair<const char*, const char*>> Flags) {
        TDMTable& t = DM->tReports;
        t.Open();
        t.First();
        for (int i = 1; i < N; ++i) t.Next();
        t.Edit();
        for (const auto& [f, v] : Flags) t.FieldByName(f).SetAsString(v);
        t.Post();
        t.Close();
    }
};

// The cash/card report counts the cash each clerk kept, paid-outs taken off, and all of it
// is the drawer's cash of the X.
TEST_F(DayFigures, TheCashCardReportCountsTheCashKept) {
    EXPECT_EQ(CashCard(), "Manager $12.50, Sam $8.35, all $20.85");
    EXPECT_EQ(DrawerCash(), "20.85\n");
}

// A pickup of 5.00 from Sam's drawer and 4.00 paid in by the Manager (a paid-out of
// -4.00), at terminal 001 on 16/12: the report takes each as the drawer does. Manager
// 12.50 + 4.00 = 16.50; Sam 8.35 - 5.00 = 3.35; all 19.85, the X's 20.85 - 5.00 + 4.00.
TEST_F(DayFigures, TheCashCardReportTakesPickupsAndPaidInsAsTheDrawerDoes) {
    At(16, "001", "2");
    PaidOut("5.00", true);
    At(16, "001", "1");
    PaidOut("-4.00");
    EXPECT_EQ(CashCard(), "Manager $16.50, Sam $3.35, all $19.85");
    EXPECT_EQ(DrawerCash(), "19.85\n");
}

// Key rows are posted as row 89 is, the discount positive: the X prints them as discounts,
// a key without a name as "Discount 2"; the Z's history and export keep the same sign.
TEST_F(DayFigures, DiscountKeyRowsReadAsDiscounts) {
    EXPECT_EQ(Read("import sys\nfrom dbfread import DBF\n"
                   "for r in DBF(sys.argv[1] + '/TRSUM100.DBF'):\n"
                   "    if r['CATEG'] == '3' and r['NUMBR'].strip() in ('89', '189', '289') and r['QYES']:\n"
                   "        print(r['NUMBR'].strip(), '%.2f' % r['DYES'])\n"),
              "189 0.65\n289 0.50\n");
    printer->ConnectReceiptPrinter();
    printer->Echo = true;   // the sales' receipts turned it off
    memo.clear();
    {
        TZelEndOfDay x(*printer, false);
        x.RunReport(2);
    }
    EXPECT_TRUE(Printed("Staff", "    1     0.65")) << ::testing::PrintToString(Lines());
    EXPECT_TRUE(Printed("Discount 2", "    1     0.50"));
    yesNo = {true};
    memo.clear();
    {
        TZelEndOfDay z(*printer, false);
        z.RunReport(1);
    }
    EXPECT_EQ(Read("import sys\nfrom dbfread import DBF\n"
                   "for r in DBF(sys.argv[1] + '/Trssa100.dbf'):\n"
                   "    if r['CATEG'] == '3' and r['NUMBR'].strip() in ('189', '289'):\n"
                   "        print(r['NUMBR'].strip(), r['DESCRIP'].strip(), '%.2f' % r['DYES'])\n"),
              "189 Staff 0.65\n289 Discount 2 0.50\n");
    const std::string ecr = postest::ReadFile(JoinPath(data, "sales.ecr"));
    EXPECT_NE(ecr.find("03001890000000065000100"), std::string::npos) << ecr;
    EXPECT_NE(ecr.find("03002890000000050000100"), std::string::npos) << ecr;
}

// The shift report's cash of each drawer is the cash its records kept, by the same rule:
// a pickup of 5.00 from the Manager's drawer on 16/12 takes it to 9.00 + 6.50 - 3.00 - 5.00
// = 7.50; Sam's stays 8.35; the two are the drawer's cash of the X, 20.85 - 5.00 = 15.85.
TEST_F(DayFigures, TheShiftReportCountsTheCashKept) {
    At(16, "001", "1");
    PaidOut("5.00", true);
    Currency all;
    for (const auto& [terminal, drawer, cash] : {std::tuple{"001", "NRECEIPT", "7.50"}, std::tuple{"002", "NKITCHEN", "8.35"}}) {
        SCOPED_TRACE(terminal);
        hub->TerminalID = terminal;
        TShiftScan scan;
        scan.GatherShiftData(TShiftScan::DrawerIndex, false);
        ASSERT_EQ(scan.Names.size(), 1u);
        EXPECT_EQ(dbfvalue::Trim(scan.Names[0]), drawer);
        EXPECT_EQ(scan.Data.at(0).A[saCash], C(cash));
        all += scan.Data.at(0).A[saCash];
    }
    EXPECT_EQ(all, C("15.85"));
    EXPECT_EQ(DrawerCash(), "15.85\n");
}

// The daily Z mails what it cleared without printing: the time section counted once (the
// hour rows, as printed), with the ratio column only when that section has it.
TEST_F(DayFigures, TheMailedListCountsEachSectionOnceWithItsOwnRatio) {
    for (const char* ratio : {"F", "T"}) {
        SCOPED_TRACE(ratio);
        SetReportFlags(1, {{"TIMESALES", "F"}, {"TIME_C", "T"}, {"TIME_R", ratio}});
        yesNo = {true};
        memo.clear();
        TZelEndOfDay z(*printer, false);
        printer->ConnectReceiptPrinter();
        z.RunReport(1);
        std::vector<std::string> time;
        bool in = false;
        for (const std::string& l : z.ClearedNotPrinted) {
            if (l == CategoryName(4)) in = true;
            else if (in && l == CategoryName(5)) break;
            if (in) time.push_back(l);
        }
        const std::string hour = *ratio == 'T' ? PadRight("10am to 11am", 21) + "95.7%    5    25.85"
                                               : PadRight("10am to 11am", 26) + "    5    25.85";
        EXPECT_EQ(time, (std::vector<std::string>{CategoryName(4), hour, "                          --------------",
                                                  PadRight("Section Total", 26) + "    5    25.85"}))
            << ::testing::PrintToString(z.ClearedNotPrinted);
        if (*ratio == 'F') Post();   // the next day's figures, the same again
    }
}

// Every record of the sales journal names the drawer its clerk works: the deleted line's
// record too, so a shift report per drawer counts it.
TEST_F(DayFigures, EveryJournalRecordCarriesItsDrawer) {
    EXPECT_EQ(Read("import sys\nfrom dbfread import DBF\n"
                   "for r in DBF(sys.argv[1] + '/POSHEAD.DBF'):\n"
                   "    print(r['TR_TYPE'].strip(), r['TERMINAL'].strip(), r['CLERK'].strip(), r['DRAWER'].strip() or '-')\n"),
              "PUR 001 1 NRECEIPT\nPUR 002 2 NKITCHEN\nPUR 002 2 NKITCHEN\nPO 002 2 NKITCHEN\n"
              "DEL 001 1 NRECEIPT\nPUR 001 1 NRECEIPT\nPO 001 1 NRECEIPT\n");
}

}  // namespace
