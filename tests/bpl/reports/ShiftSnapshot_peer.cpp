// The shift snapshot's last hour in quarter hours, with the open sales and the items' cost,
// and the clerk tender month of cash and card takings, over a store's journal with the
// clock at 14:05.
#include "../print/ReceiptStore.h"
#include "TestSupport.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/reports/ZelShiftSnapshot.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "dbf/NtxDbfIndex.h"

using namespace printtest;

namespace {

const TDateTime kNow = EncodeDateTime(2026, 12, 14, 14, 5);

struct ShiftSnapshot : TReceiptStore {
    int number = 3000;

    void SetUp() override {
        TReceiptStore::SetUp();
        TClock::SetFixed(kNow);
        Item("97", "Scone", "4.00", {{"COST", "1.25"}});
        TTableOnTag items(DM->tPLU_, "PLNML100");   // the item written beside the engine
        NtxReindex(DM->tPLU_);
    }
    void TearDown() override {
        TClock::UseRealClock();
        TReceiptStore::TearDown();
    }
    std::string Head(const std::string& Type, const char* Total, TDateTime Day, const std::string& Time,
                     const std::string& Clerk = "2", const std::string& Terminal = "", const char* Cash = "0",
                     const char* Change = "0", const char* Card1 = "0", const char* Card6 = "0") {
        const std::string n = PadLeft(std::to_string(++number), 9);
        DM->AppendRecord(DM->tPosHead,
                         {"NUMBER", "TR_TYPE", "TERMINAL", "STORNUM", "INVDATE", "TRN_TIME", "INVTOTAL", "CLERK",
                          "CASH_AMT", "CHANGE_AMT", "CCARD1_AMT", "CCARD6_AMT"},
                         {n, Type, Terminal.empty() ? hub->TerminalID : Terminal, std::string("100"), Day, Time,
                          C(Total), Clerk, C(Cash), C(Change), C(Card1), C(Card6)});
        return n;
    }
    void Line(const std::string& Number, const char* Qty) {
        DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "QTY"}, {Number, std::string("97"), C(Qty)});
    }
    void Parked(const std::string& Name, int Id, const char* Total, const char* Qty, const std::string& Date,
                const std::string& Time) {
        DM->AppendRecord(DM->tGlSuspend, {"NAME", "ID", "CODE", "LINETOT", "QTY", "DATE", "TIME"},
                         {Name, C(std::to_string(Id).c_str()), std::string("97"), C(Total), C(Qty), Date, Time});
    }
};

// Where a moment falls in the last hour at 14:05: the scan's records by their age, the
// parked lines by minutes since midnight (13:20 is the oldest quarter, 13:50 the third).
TEST_F(ShiftSnapshot, QuartersOfTheLastHour) {
    struct TCase {
        const char* What;
        TDateTime When;
        int Want;
    } const sales[] = {
        {"60 minutes old", EncodeDateTime(2026, 12, 14, 13, 5), 0},
        {"59 minutes old", EncodeDateTime(2026, 12, 14, 13, 6), 1},
        {"31 minutes old", EncodeDateTime(2026, 12, 14, 13, 34), 2},
        {"20 minutes old", EncodeDateTime(2026, 12, 14, 13, 45), 3},
        {"1 minute old", EncodeDateTime(2026, 12, 14, 14, 4), 4},
        {"now", kNow, 4},
        {"a minute ahead", EncodeDateTime(2026, 12, 14, 14, 6), 0},
        {"yesterday at this time", EncodeDateTime(2026, 12, 13, 14, 5), 0},
    };
    for (const TCase& c : sales) EXPECT_EQ(QuarterOfHour(kNow, c.When), c.Want) << c.What;
    struct TLine {
        const char* Date;
        int Time;
        int Want;
    } const lines[] = {
        {"20261214", 1305, 0}, {"20261214", 1320, 1}, {"20261214", 1350, 3}, {"20261214", 1404, 4},
        {"20261214", 1405, 4}, {"20261214", 1406, 0}, {"20261213", 1350, 0}, {"20261214", 1399, 0},
    };
    for (const TLine& l : lines) EXPECT_EQ(QuarterOfLine(kNow, l.Date, l.Time), l.Want) << l.Date << " " << l.Time;
}

// Worked by hand. Sales (net): 13:05 10.00 (out of the hour), 13:06 20.00 with 2 scones,
// 13:34 30.00, another terminal's 13:45 5.00, 14:04 40.00 with 1 scone, 14:05 50.00; a
// cancelled sale and a deleted line at 14:00 (quarter 0), yesterday's sale (not today).
// Parked lines of the counter's park number: 13:20 8.00 (2 scones), 13:50 4.00, 14:04
// 6.00, yesterday 3.00 (1 scone each); a nameless line and another park's are not open.
// Quarters: 20 + 8 = 28.00, 30.00, 5 + 4 = 9.00, 40 + 50 + 6 = 96.00; the hour 163.00.
// Item cost at 1.25 a scone: sales 2 + 1, parked in the hour 2 + 1 + 1: 7 x 1.25 = 8.75.
// Open: 8 + 4 + 6 + 3 = 21.00, cost 5 x 1.25 = 6.25.
TEST_F(ShiftSnapshot, LastHourWithOpenSales) {
    const TDateTime today = EncodeDate(2026, 12, 14);
    Head("PUR", "12.00", EncodeDate(2026, 12, 13), "14:00:00");
    Line(Head("PUR", "10.00", today, "13:05:00"), "5");
    Line(Head("PUR", "20.00", today, "13:06:00"), "2");
    Head("PUR", "30.00", today, "13:34:00");
    Head("PUR", "5.00", today, "13:45:00", "2", "999");
    Line(Head("PUR", "40.00", today, "14:04:00"), "1");
    Head("PUR", "50.00", today, "14:05:00");
    Head("C", "70.00", today, "14:00:00");
    Head("DEL", "4.00", today, "14:00:00");
    const int park = Store->GetSuspendTableNo();
    Parked("T1", park, "8.00", "2", "20261214", "1320");
    Parked("T1", park, "4.00", "1", "20261214", "1350");
    Parked("T2", park, "6.00", "1", "20261214", "1404");
    Parked("T3", park, "3.00", "1", "20261213", "1400");
    Parked("", park, "100.00", "1", "20261214", "1400");
    Parked("T4", park + 1, "100.00", "1", "20261214", "1400");

    TShiftSnapshot s;
    s.LoadLastHour();
    EXPECT_EQ(s.Quarters, (std::array<Currency, 4>{C("28.00"), C("30.00"), C("9.00"), C("96.00")}));
    ASSERT_EQ(s.Data.size(), 5u);
    EXPECT_EQ(s.Data[1].A[saNetSales], C("163.00"));
    EXPECT_EQ(s.Data[0].A[saNetSales], C("10.00"));
    EXPECT_EQ(s.Data[0].A[saCancelled], C("70.00"));
    EXPECT_EQ(s.Data[0].A[saVoided], C("4.00"));
    EXPECT_EQ(s.HourItemCost, C("8.75"));
    EXPECT_EQ(s.OpenValue, C("21.00"));
    EXPECT_EQ(s.OpenCost, C("6.25"));
    for (TDMTable* t : {&DM->tPosHead, &DM->tPosLine, &DM->tPLU_, &DM->tGlSuspend}) EXPECT_FALSE(t->Active()) << t->TableName();
}

// The month shown steps across the year end; a month's takings per day for the store and
// for the clerk, every type and terminal alike, the clerk's number compared trimmed.
TEST_F(ShiftSnapshot, ClerkTenderMonths) {
    TClerkTender t;
    t.ShowMonth(kNow);
    EXPECT_EQ(FormatShortDate(t.First) + " " + FormatShortDate(t.Last), "01/12/2026 31/12/2026");
    t.NextMonth();
    EXPECT_EQ(FormatShortDate(t.First) + " " + FormatShortDate(t.Last), "01/01/2027 31/01/2027");
    EXPECT_EQ(t.Days.size(), 31u);
    t.NextMonth();
    EXPECT_EQ(FormatShortDate(t.Last), "28/02/2027");
    EXPECT_EQ(t.Days.size(), 28u);
    t.PrevMonth();
    t.PrevMonth();
    t.PrevMonth();
    EXPECT_EQ(FormatShortDate(t.First) + " " + FormatShortDate(t.Last), "01/11/2026 30/11/2026");

    // 3 December: clerk 2's sale, cash 10.00 less 1.00 change, card 1 5.00 and card 6
    // 2.00; clerk 1's refund of 4.00 cash on another terminal. 14 December: clerk "  2"
    // (padded) 6.00 on card 1, and a paid-out of 3.00 cash, money out of the drawer. 30
    // November and 1 January are outside.
    Head("PUR", "16.00", EncodeDate(2026, 12, 3), "10:00:00", "2", "", "10.00", "1.00", "5.00", "2.00");
    Head("PUR", "-4.00", EncodeDate(2026, 12, 3), "11:00:00", "1", "999", "-4.00");
    Head("PUR", "6.00", EncodeDate(2026, 12, 14), "12:00:00", "  2", "", "0", "0", "6.00");
    Head("PO", "3.00", EncodeDate(2026, 12, 14), "13:00:00", "2", "", "3.00");
    Head("PUR", "99.00", EncodeDate(2026, 11, 30), "12:00:00", "2", "", "99.00");
    Head("PUR", "99.00", EncodeDate(2027, 1, 1), "12:00:00", "2", "", "99.00");
    t.ShowMonth(kNow);
    std::vector<int> progress;
    t.Load(" 2 ", [&](int At) { progress.push_back(At); });
    ASSERT_EQ(t.Days.size(), 31u);
    auto day = [&](int d) {
        const TTenderDay& x = t.Days[static_cast<size_t>(d - 1)];
        return x.StoreCash.ToString(2) + " " + x.StoreCard.ToString(2) + " " + x.ClerkCash.ToString(2) + " " +
               x.ClerkCard.ToString(2);
    };
    EXPECT_EQ(day(3), "5.00 7.00 9.00 7.00");
    EXPECT_EQ(day(14), "-3.00 6.00 -3.00 6.00");
    EXPECT_EQ(day(1), "0.00 0.00 0.00 0.00");
    EXPECT_EQ(day(31), "0.00 0.00 0.00 0.00");
    EXPECT_EQ(progress, (std::vector<int>{40, 46, 46, 68, 68}));
    EXPECT_FALSE(DM->tPosHead.Active());
}

}  // namespace
