// The shift scan over a sales journal: which amounts each record type moves, where the
// scan starts after the last shift Z, and the drawers in order of first appearance.
#include "../print/ReceiptStore.h"
#include "TestSupport.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"

using namespace printtest;

namespace {

struct ShiftScan : TReceiptStore {
    int number = 2000;

    void SetUp() override {
        TReceiptStore::SetUp();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 14, 5));
    }
    void TearDown() override {
        TClock::UseRealClock();
        TReceiptStore::TearDown();
    }
    // A record with every amount the scan reads: total 50.00 less 0.50 vouchers sold and
    // 0.25 discount; 10.00 cash, 1.00 change, 2.00 cash out; cards 1 and 6 3.00 and 4.00;
    // custom tenders 1 and 10 5.00 and 6.00; cheque 7.00; FS 8.00; vouchers 9.00.
    std::string Record(const std::string& Type, const char* Total = "50.00", const std::string& Terminal = "",
                       const std::string& Store = "100", TDateTime Day = EncodeDate(2026, 12, 14),
                       const std::string& Drawer = "") {
        const std::string n = PadLeft(std::to_string(++number), 9);
        DM->AppendRecord(DM->tPosHead,
                         {"NUMBER", "TR_TYPE", "TERMINAL", "STORNUM", "INVDATE", "INVTOTAL", "VOUCHSOLD", "DOL_DISC",
                          "CASH_AMT", "CHANGE_AMT", "CASHOUT", "CCARD1_AMT", "CCARD6_AMT", "CUSTM1_AMT", "CUSTMA_AMT",
                          "CHQ_AMT", "FS_AMT", "VOUCH_AMT", "DRAWER"},
                         {n, Type, Terminal.empty() ? hub->TerminalID : Terminal, Store, Day, C(Total), C("0.50"),
                          C("0.25"), C("10.00"), C("1.00"), C("2.00"), C("3.00"), C("4.00"), C("5.00"), C("6.00"),
                          C("7.00"), C("8.00"), C("9.00"), Drawer});
        return n;
    }
    TShiftScan Scan(const std::string& LastZ, std::function<TDateTime()> Ask = nullptr) {
        Ini->WriteString("Reports", TShiftScan::KeyLastTrans(), LastZ);
        TShiftScan s;
        s.AskDate = std::move(Ask);
        s.GatherShiftData(TShiftScan::DrawerIndex, false);
        return s;
    }
};

std::string Describe(const TStatInfo& e) {
    std::string out = "count " + std::to_string(e.Count);
    for (size_t i = 0; i < e.A.size(); ++i)
        if (!e.A[i].IsZero()) out += " A" + std::to_string(i + 1) + "=" + e.A[i].ToString(2);
    for (size_t i = 0; i < e.Amounts.size(); ++i)
        if (!e.Amounts[i].IsZero()) out += " card" + std::to_string(i + 1) + "=" + e.Amounts[i].ToString(2);
    for (size_t i = 0; i < e.Custom.size(); ++i)
        if (!e.Custom[i].IsZero()) out += " custom" + std::to_string(i + 1) + "=" + e.Custom[i].ToString(2);
    return out;
}

// One record after the last shift Z each time; what it adds, worked from the amounts
// above (net 50.00 - 0.50 - 0.25 = 49.25; cash 10.00 - 1.00 - 2.00 = 7.00).
TEST_F(ShiftScan, EachRecordTypeMovesItsAmounts) {
    const std::string tendered = " card1=3.00 card6=4.00 custom1=5.00 custom10=6.00";
    const std::string others = "A4=7.00 A7=8.00 A8=9.00 A9=2.00";   // cheque, FS, vouchers, cash out
    const std::string tenders = "A2=7.00 " + others;                 // and cash
    struct TCase {
        const char* What;
        std::string Type;
        const char* Total;
        std::string Terminal, Store;
        std::string Want;   // empty: no element at all
    };
    const TCase cases[] = {
        {"sale", "PUR", "50.00", "", "100", "count 1 A1=49.25 " + tenders + tendered},
        {"refund", "PUR", "-50.00", "", "100", "count 1 A1=-50.75 " + tenders + tendered},
        {"layby", "LBY", "50.00", "", "100", "count 1 A1=49.25 " + tenders + tendered},
        {"layby payment", "lpy", "50.00", "", "100", "count 1 A1=49.25 " + tenders + tendered},
        // a charge sale's part paid in cash is in the drawer, its part paid by card on the card
        {"charge", "CHG", "50.00", "", "100", "count 1 A1=49.25 A2=7.00 A3=50.00 " + others + tendered},
        // a debtor paying an account is no customer of the shift
        {"debtor payment", "PAY", "50.00", "", "100", "count 0 " + tenders + " A12=50.00" + tendered},
        {"shopper deposit", "FSD", "50.00", "", "100", "count 1 " + tenders + " A11=50.00" + tendered},
        {"paid out", "PO", "50.00", "", "100", "count 0 A2=-10.00 " + others + " A10=10.00" + tendered},
        // a pickup takes its cash out of the drawer and is no sale
        {"drawer pickup", "DP", "50.00", "", "100", "count 0 A2=-10.00 " + others + tendered},
        // a deleted layby's refund takes the layby's sale back out; its cash is what it paid back
        {"layby refund", "LBR", "50.00", "", "100", "count 0 A1=-50.00 " + tenders + tendered},
        // a deleted layby's deposit and payments were taken as they were tendered, whatever
        // the refund gave back
        {"deleted layby", "LBD", "50.00", "", "100", "count 0 A1=49.25 " + tenders + tendered},
        {"deleted layby payment", "LPD", "50.00", "", "100", "count 0 A1=49.25 " + tenders + tendered},
        // a part payment is money taken on its drawer; its sale counts once, when it ends
        {"part payment", "DPY", "0.00", "", "100", "count 0 A1=-0.75 " + tenders + tendered},
        // every record's tenders count as the running totals count them (these records carry
        // them only here)
        {"no sale", "NS", "0.00", "", "100", "count 0 A1=-0.75 " + tenders + tendered},
        {"cancelled", "C", "50.00", "", "100", "count 0 A2=7.00 A4=7.00 A5=50.00 A7=8.00 A8=9.00 A9=2.00" + tendered},
        {"deleted item", "DEL", "50.00", "", "100", "count 0 A2=7.00 A4=7.00 A6=50.00 A7=8.00 A8=9.00 A9=2.00" + tendered},
        {"another terminal", "PUR", "50.00", "999", "100", ""},
        {"another store", "PUR", "50.00", "", "205", ""},
        {"a day X", "X", "0.00", "", "100", ""},
        {"a day Z", "Z", "0.00", "", "100", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string before = PadLeft(std::to_string(number), 9);
        const std::string n = Record(c.Type, c.Total, c.Terminal, c.Store);
        const TShiftScan s = Scan(before);
        if (c.Want.empty()) {
            EXPECT_TRUE(s.Data.empty()) << Describe(s.Data.at(0));
        } else {
            ASSERT_EQ(s.Data.size(), 1u);
            EXPECT_EQ(Describe(s.Data[0]), c.Want);
        }
        EXPECT_EQ(s.FromNumber, before);
        // A day report passes by, its number still ends the range; another terminal's
        // record is not this shift's.
        EXPECT_EQ(s.ToNumber, c.Terminal.empty() && c.Store == "100" ? n : before);
    }
}

// Where the scan starts: no shift Z yet, right after it, and, when it has left the
// journal, from the day the operator picks or from the start.
TEST_F(ShiftScan, StartsAfterTheLastShiftZ) {
    Record("PUR", "10.00", "", "100", EncodeDate(2026, 12, 12));
    const std::string z = Record("SHZ", "0.00", "", "100", EncodeDate(2026, 12, 12));
    Record("PUR", "20.00", "", "100", EncodeDate(2026, 12, 13));
    const std::string last = Record("PUR", "40.00", "", "100", EncodeDate(2026, 12, 14));
    int asked = 0;
    struct TCase {
        const char* What;
        std::string LastZ;
        TDateTime Picked;   // 0: none
        const char* Net;    // each record less 0.75, the shift Z's too
        int Asked;
    };
    const TCase cases[] = {
        {"no shift Z yet", "", TDateTime(), "67.00", 0},
        {"right after the shift Z", std::to_string(number - 2), TDateTime(), "58.50", 0},
        {"the shift Z gone, 13/12 picked", "1999", EncodeDate(2026, 12, 13), "58.50", 1},
        {"the shift Z gone, no day picked", "1999", TDateTime(), "67.00", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        asked = 0;
        const TShiftScan s = Scan(c.LastZ, [&] {
            ++asked;
            return c.Picked;
        });
        ASSERT_EQ(s.Data.size(), 1u);
        EXPECT_EQ(s.Data[0].A[saNetSales], C(c.Net));
        EXPECT_EQ(asked, c.Asked);
        EXPECT_EQ(s.ToNumber, last);
        EXPECT_EQ(s.LastDate, "N/A");
    }
    EXPECT_FALSE(DM->tPosHead.Active());
    // Right after the last record: nothing to report.
    EXPECT_TRUE(Scan(std::to_string(number)).Data.empty());
}

// A redone layby is written at its redo under the number it was first taken with: lower
// than the numbers of days before. Today's snapshot (every terminal) and a shift from a
// picked day find a day's records by their date, whatever their numbers.
TEST_F(ShiftScan, ADaysRecordUnderAnEarlierNumberIsInItsDay) {
    number = 2000;
    Record("PUR", "10.75", "", "100", EncodeDate(2026, 12, 13));   // 2001, the 13th
    number = 1499;
    Record("LBY", "20.75", "", "100", EncodeDate(2026, 12, 14));   // 1500, redone today
    number = 2001;
    Record("PUR", "30.75", "999", "100", EncodeDate(2026, 12, 14));   // 2002, another terminal
    struct TCase {
        const char* What;
        bool TodayAllTerminals;
        TDateTime Picked;
        const char* Net;
    } const cases[] = {
        {"today's snapshot, every terminal", true, TDateTime(), "50.00"},
        {"the shift Z gone, the 14th picked", false, EncodeDate(2026, 12, 14), "20.00"},
        {"the shift Z gone, the 13th picked", false, EncodeDate(2026, 12, 13), "30.00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Ini->WriteString("Reports", TShiftScan::KeyLastTrans(), "1999");
        TShiftScan s;
        s.AskDate = [&] { return c.Picked; };
        s.GatherShiftData(TShiftScan::DrawerIndex, c.TodayAllTerminals);
        Currency net;
        for (const TStatInfo& e : s.Data) net += e.A[saNetSales];
        EXPECT_EQ(net, C(c.Net));
    }
}

TEST_F(ShiftScan, DrawersInOrderOfFirstAppearance) {
    Record("PUR", "10.75", "", "100", EncodeDate(2026, 12, 14), "Back");
    Record("PUR", "20.75", "", "100", EncodeDate(2026, 12, 14), "Front");
    Record("PUR", "30.75", "", "100", EncodeDate(2026, 12, 14), "Back");
    const TShiftScan s = Scan("");
    ASSERT_EQ(s.Names, (std::vector<std::string>{"Back", "Front"}));
    ASSERT_EQ(s.Data.size(), 2u);
    EXPECT_EQ(s.Data[0].A[saNetSales], C("40.00"));
    EXPECT_EQ(s.Data[0].Count, 2);
    EXPECT_EQ(s.Data[1].A[saNetSales], C("20.00"));
}

}  // namespace
