// The tender and payment row writers and the drawer operations, read back as the rows
// each one changed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "CalcFixture.h"
#include "bpl/shell/ZelTypes.h"

using namespace calctest;

namespace {

// key "C|NUMBR" -> (description, today's quantity, today's amount)
using TRows = std::map<std::string, std::tuple<std::string, Currency, Currency>>;
struct TChange {
    std::string Key, Descrip;
    Currency Qty, Amount;
};

// The checks work by difference: a snapshot of the totals table before and after a writer,
// compared row by row. Writers that expect the table open go through Open; operations that open
// and close it themselves go straight through Changes.
class CalcTender : public CalcFixture {
public:
    TRows AllRows() {
        // Only today's columns are read, so a change confined to the week, month, year or tax
        // columns goes unseen.
        TRows rows;
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("TRSUM100.DBF");
        t.SetTranslateASCII(true);
        t.Open();
        // NUMBR is read raw to keep its leading spaces, which are part of the key: "   91" and "
        // 091" are different rows. The map also sorts by this key, so the expected texts list rows
        // in key order, not in the order written.
        for (t.First(); !t.Eof(); t.Next())
            rows[t.FieldByName("CATEG").AsString() + "|" + std::string(t.FieldByName("NUMBR").RawText())] = {
                t.FieldByName("DESCRIP").AsString(), t.FieldByName("QYES").AsCurrency(),
                t.FieldByName("DYES").AsCurrency()};
        return rows;
    }
    // What a writer changed: rows made or added to, with what was added.
    std::vector<TChange> Changes(const std::function<void()>& Writer) {
        const TRows before = AllRows();
        Writer();
        std::vector<TChange> out;
        for (const auto& [key, row] : AllRows()) {
            auto it = before.find(key);
            // A row that was not there before is reported even with zero amounts, and so is one
            // whose description alone changed. A row that vanished is not reported.
            if (it != before.end() && it->second == row) continue;
            const Currency q0 = it == before.end() ? Currency() : std::get<1>(it->second);
            const Currency d0 = it == before.end() ? Currency() : std::get<2>(it->second);
            out.push_back({key, std::get<0>(row), std::get<1>(row) - q0, std::get<2>(row) - d0});
        }
        return out;
    }
    // Runs a row writer inside an open tTrSum.
    std::vector<TChange> Open(const std::function<void()>& Writer) {
        // Both snapshots lie outside the open and close. A writer that throws would skip
        // CloseTotals, so expected exceptions are caught inside the writer.
        return Changes([&] {
            OpenTotals();
            Writer();
            CloseTotals();
        });
    }
    void AddDrawer(const std::string& name, const char* cash, const char* max) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PRNTPORT.DBF");
        t.Open();
        t.Append();
        t.FieldByName("FILENAME").SetAsString(name);
        t.FieldByName("CASH").SetAsCurrency(C(cash));
        t.FieldByName("MAXCASH").SetAsCurrency(C(max));
        t.Post();
    }
    Currency DrawerCash(const std::string& name) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PRNTPORT.DBF");
        t.Open();
        // EXPECT and not ASSERT: the ASSERT macros of gtest return without a value, so they cannot
        // be used in a function that returns one.
        EXPECT_TRUE(t.Locate({"FILENAME"}, {name}));
        return t.FieldByName("CASH").AsCurrency();
    }
};

// One line per change, with two decimals; an empty text therefore means that nothing was changed.
std::string Show(const std::vector<TChange>& changes) {
    std::string s;
    for (const TChange& c : changes)
        s += c.Key + " " + c.Descrip + " " + c.Qty.ToString(2) + " " + c.Amount.ToString(2) + "\n";
    return s;
}

TEST_F(CalcTender, RowWriters) {
    CalcLinks.CardName = [](int n) { return "Card " + std::to_string(n); };
    CalcLinks.CustomTenderName = [](int n) { return "Tender " + std::to_string(n); };
    bool exportSale = false;
    CalcLinks.ExportSale = [&] { return exportSale; };
    const Currency one(1);
    struct Case {
        const char* name;
        std::function<void()> writer;
        const char* expected;
    };
    // All cases post into the same store, so row 2/06 already holds 20.00 when card 1 adds -5.00.
    // A zero cheque writes nothing, yet tax with all amounts zero still writes the exempt row with
    // quantity 1. That row's quantity takes the sign of its amount, so -3.00 counts as -1, while
    // the card's -5.00 keeps 1. In an export sale the 8.00 goes to row 17 in place of 15. The card
    // rows do not run in step with the card numbers: 1 gives 76 and 4 gives 82.
    const Case cases[] = {
        {"cheque", [&] { calc->Cheque(one, C("12.00")); },
         "2|   14 Chq in Drawer 1.00 12.00\n3|   69 Chq Sale 1.00 12.00\n"},
        {"zero cheque", [&] { calc->Cheque(one, Currency()); }, ""},
        {"card 4", [&] { calc->CreditCard(4, one, C("20.00")); },
         "2|   06 Credit Cards 1.00 20.00\n3|   82 Card 4 1.00 20.00\n"},
        {"card 1", [&] { calc->CreditCard(1, one, C("-5.00")); },
         "2|   06 Credit Cards 1.00 -5.00\n3|   76 Card 1 1.00 -5.00\n"},
        {"custom 10", [&] { calc->MiscTender(10, C("5.00")); },
         "2|   09 Misc Tender 1.00 5.00\n3|  111 Tender 10 1.00 5.00\n"},
        {"room", [&] { calc->RoomCharge(C("30.00")); }, "2|   19 Room Charge 1.00 30.00\n"},
        {"fs dollars", [&] { calc->FSDollarsUsed(one, C("4.00")); }, "2|   27 FS Dollars Used 1.00 4.00\n"},
        {"vouchers sold", [&] { calc->VouchersSold(C("25.00")); }, "2|  126 Vouchers Sold 1.00 25.00\n"},
        {"vouchers redeemed", [&] { calc->VouchersRedeemed(Currency(), C("10.00")); },
         "2|   26 Vouchers Redeemed 0.00 10.00\n"},
        {"cash out", [&] { calc->CashOut(C("50.00")); }, "3|   65 Cash Out (EFTPOS) 1.00 50.00\n"},
        {"media change", [&] { calc->MediaChange(C("3.00")); }, "2|   28 Media Change 1.00 3.00\n"},
        {"give away", [&] { calc->GiveAway(C("2.00")); }, "2|   25 Give Aways 1.00 2.00\n"},
        {"layby payment", [&] { calc->LaybyPayment(C("20.00")); }, "3|   91 Layby Payments 1.00 20.00\n"},
        {"shopper deposit", [&] { calc->ShopperDeposit(C("15.00")); }, "3|   64 Shopper Deposits 1.00 15.00\n"},
        {"cash taken", [&] { calc->CashTaken(one, C("10.00")); }, "3|   80 Cash Taken 1.00 10.00\n"},
        {"gst all zero", [&] { calc->PostGST(one, Currency(), Currency(), Currency()); },
         "2|   15 GST Exempt 1.00 0.00\n"},
        {"gst split", [&] { calc->PostGST(one, C("1.50"), C("0.50"), C("-3.00")); },
         "2|   10 GST Applied (Ex) 1.00 0.50\n2|   11 GST Collected 1.00 1.50\n2|   15 GST Exempt -1.00 -3.00\n"},
        {"gst export", [&] { exportSale = true; calc->PostGST(one, Currency(), Currency(), C("8.00")); exportSale = false; },
         "2|   17 GST Excluded 1.00 8.00\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Open(c.writer)), c.expected) << c.name;
}

TEST_F(CalcTender, IndexOutOfRangeWritesNothing) {
    // The assertion must fire before a row is made, since a new row would show up here even with
    // zero amounts.
    EXPECT_EQ(Show(Open([&] {
                  EXPECT_THROW(calc->CreditCard(7, Currency(1), C("1.00")), EAssertionFailed);
                  EXPECT_THROW(calc->MiscTender(0, C("1.00")), EAssertionFailed);
              })),
              "");
}

TEST_F(CalcTender, MembershipRows) {
    std::string club;
    int number = 0;
    CalcLinks.Shopper = [&](std::string& Account, std::string& Club, int& ClubNumber) {
        Account = "1001";
        Club = club;
        ClubNumber = number;
    };
    SaleMoney->ResetTotal(C("30.00"));
    hub->SetSaleType("PUR");
    EXPECT_EQ(Show(Open([&] { calc->ShopperMembership(); })), "");
    hub->SetSaleType("FSS");
    club = "Gold", number = 5;
    // The row number is the club number followed by 91, so club 5 gives 591, and the amount is the
    // sale total of 30.00. A sale of type PUR, above, writes nothing.
    EXPECT_EQ(Show(Open([&] { calc->ShopperMembership(); })), "3|  591 Membership - Gold 1.00 30.00\n");
    // A club without a number never lands on the layby payments row "91".
    club = "", number = 0;
    EXPECT_EQ(Show(Open([&] { calc->ShopperMembership(); })), "3|  091 Membership - Unknown Club 1.00 30.00\n");
}

TEST_F(CalcTender, PaidOutAndPickupMoveTheDrawerCash) {
    AddDrawer("TILL1", "100.00", "0");
    CalcLinks.ClerkDrawer = [] { return std::string("TILL1"); };
    // Money leaving the drawer is posted with quantity 1 on both rows, but as a negative amount on
    // 2/04 and a positive one on its own row. The drawer record follows: 100.00 - 20.00 = 80.00,
    // then 80.00 - 50.00 = 30.00.
    EXPECT_EQ(Show(Changes([&] { calc->PaidOut(C("20.00")); })),
              "2|   04 Cash in Drawer 1.00 -20.00\n3|   90 Paid Out 1.00 20.00\n");
    EXPECT_EQ(DrawerCash("TILL1"), C("80.00"));
    EXPECT_EQ(Show(Changes([&] { calc->DrawerPickup(C("50.00")); })),
              "2|   04 Cash in Drawer 1.00 -50.00\n3|   92 Drawer Pickup 1.00 50.00\n");
    EXPECT_EQ(DrawerCash("TILL1"), C("30.00"));
    EXPECT_FALSE(dm->tTrSum.Active());
    EXPECT_FALSE(dm->tPrntPort.Active());
}

TEST_F(CalcTender, DrawerOverItsLimit) {
    AddDrawer("TILL1", "100.00", "150.00");
    CalcLinks.ClerkDrawer = [] { return std::string("TILL1"); };
    OpenTotals();
    calc->CashInDrawer(Currency(1), C("40.00"));
    EXPECT_EQ(hub->DrawerOverLimit, Currency());
    // 100.00 + 40.00 was still under the limit of 150.00; a further 20.00 makes 160.00.
    // DrawerOverLimit then holds the whole cash in the drawer, not the 10.00 above the limit.
    calc->CashInDrawer(Currency(1), C("20.00"));
    EXPECT_EQ(hub->DrawerOverLimit, C("160.00"));
    // A drawer without its record keeps no cash, but the row is still written.
    CalcLinks.ClerkDrawer = [] { return std::string("NOWHERE"); };
    calc->CashInDrawer(Currency(1), C("5.00"));
    CloseTotals();
    EXPECT_EQ(DrawerCash("TILL1"), C("160.00"));
    EXPECT_EQ(Row("2", "04").DYes, C("65.00"));
}

TEST_F(CalcTender, ADrawerLockedElsewhereStopsThePaidOutBeforeAnythingIsWritten) {
    AddDrawer("TILL1", "100.00", "0");
    CalcLinks.ClerkDrawer = [] { return std::string("TILL1"); };
    TDbfTable other;
    other.SetDatabaseName(data);
    other.SetTableName("PRNTPORT.DBF");
    other.Open();
    ASSERT_TRUE(other.Locate({"FILENAME"}, {"TILL1"}));
    ASSERT_TRUE(other.TryRLock());
    const std::string before = TotalsImage();
    // The drawer record has to be locked before the totals are touched. In the other order a
    // failed lock would leave a payout in the totals that the drawer record never shows.
    EXPECT_THROW(calc->PaidOut(C("20.00")), EZelGeneralError);
    EXPECT_EQ(TotalsImage(), before);
    EXPECT_FALSE(dm->tTrSum.Active());
    other.Unlock();
    EXPECT_EQ(DrawerCash("TILL1"), C("100.00"));
}

TEST_F(CalcTender, NoSaleVoidAndPartPaid) {
    EXPECT_EQ(Show(Changes([&] { calc->NoSale(); })), "3|   79 No Sale 1.00 0.00\n");
    TSellItem& line = AddLine("A", "4.50", "2", "1405");
    SaleHooks.Settings = [] {
        TSaleSettings s;
        s.RecordVoids = 2;
        return s;
    };
    // The void counts 1 at the unit price of 4.50, not at the line's 2 x 4.50 = 9.00. RecordVoids
    // 2 posts it and 0 suppresses it.
    EXPECT_EQ(Show(Changes([&] { calc->VoidItem(line); })), "3|   97 Void Item 1.00 4.50\n");
    SaleHooks.Settings = [] {
        TSaleSettings s;
        s.RecordVoids = 0;
        return s;
    };
    EXPECT_EQ(Show(Changes([&] { calc->VoidItem(line); })), "");
    // The zero amount shows up because this call makes the row; the quantity stays 0 in both
    // cases.
    EXPECT_EQ(Show(Changes([&] { calc->PartPaid(Currency()); })), "2|   38 Part paid 0.00 0.00\n");
    EXPECT_EQ(Show(Changes([&] { calc->PartPaid(C("-12.00")); })), "2|   38 Part paid 0.00 -12.00\n");
}

TEST_F(CalcTender, PostTendersPostsTheSaleMoneyInOnePlan) {
    CalcLinks.CardName = [](int n) { return "Card " + std::to_string(n); };
    SaleMoney->ResetTotal(C("60.00"));
    SaleMoney->SetNetSale(C("60.00"));
    SaleMoney->SetCashAmt(C("50.00"));
    SaleMoney->SetCheckAmt(C("5.00"));
    SaleMoney->SetCardAmount(2, C("7.00"));
    SaleMoney->SetVouchAmt(C("1.00"));
    // Tendered are 50.00 + 5.00 + 7.00 + 1.00 = 63.00 against 60.00. The 3.00 of change comes off
    // the cash, so both cash rows get 47.00, while the other tenders post in full.
    const Currency change = SaleMoney->GetChange();
    EXPECT_EQ(change, C("3.00"));
    EXPECT_EQ(Show(Changes([&] { calc->PostTenders(); })),
              "2|   04 Cash in Drawer 1.00 47.00\n"
              "2|   06 Credit Cards 1.00 7.00\n"
              "2|   14 Chq in Drawer 1.00 5.00\n"
              "2|   26 Vouchers Redeemed 1.00 1.00\n"
              "3|   69 Chq Sale 1.00 5.00\n"
              "3|   77 Card 2 1.00 7.00\n"
              "3|   80 Cash Taken 1.00 47.00\n");
}

TEST_F(CalcTender, CashDeclaredSetsTodayOnly) {
    OpenTotals();
    // An ordinary posting first puts 3 and 100.00 into every period of the row, so that the
    // declaration has something to replace today and something to leave alone in the year.
    calc->FindOrAddTotal("2", "36", "Cash Declared");
    calc->Post(Currency(3), C("100.00"));
    calc->CashDeclared(C("480.00"), C("500.00"));
    // Repeating the declaration must change nothing: today is set to 480.00, not raised to 960.00,
    // and the variance stays at 480.00 - 500.00 = -20.00.
    calc->CashDeclared(C("480.00"), C("500.00"));
    CloseTotals();
    TRowRead declared = Row("2", "36");
    EXPECT_EQ(declared.DYes, C("480.00"));
    // Today's quantity is blanked, not set to 0.
    EXPECT_EQ(dbfvalue::Trim(declared.QYesRaw), "");
    EXPECT_EQ(declared.DYtd, C("100.00"));
    EXPECT_EQ(declared.QYtd, Currency(3));
    EXPECT_EQ(Row("2", "37").DYes, C("-20.00"));
    EXPECT_EQ(Row("2", "37").Descrip, "Cash Variance");
}

TEST_F(CalcTender, ToggleRefundTwiceRestoresEverySign) {
    AddLine("A", "4.50", "2", "1405");
    AddLine("B", "1.00", "1", "1405");
    hub->GrossSale = C("10.00");
    SaleMoney->SetCashAmt(C("20.00"));
    SaleMoney->SetNetSale(C("10.00"));
    // Each call turns the signs of the lines and of the money together: quantity 2 becomes -2,
    // 9.00 becomes -9.00 and the cash 20.00 becomes -20.00. A figure left out of the turn would no
    // longer agree with the rest.
    calc->ToggleRefund();
    EXPECT_TRUE(hub->Refund());
    EXPECT_EQ(sale->Line(1).QTY, Currency(-2));
    EXPECT_EQ(sale->Line(1).LINETOT, C("-9.00"));
    EXPECT_EQ(hub->GrossSale, C("-10.00"));
    EXPECT_EQ(SaleMoney->CashAmt(), C("-20.00"));
    calc->ToggleRefund();
    EXPECT_FALSE(hub->Refund());
    EXPECT_EQ(sale->Line(1).QTY, Currency(2));
    EXPECT_EQ(sale->Line(2).LINETOT, C("1.00"));
    EXPECT_EQ(hub->GrossSale, C("10.00"));
    EXPECT_EQ(SaleMoney->CashAmt(), C("20.00"));
    EXPECT_EQ(SaleMoney->NetSale(), C("10.00"));
}

}  // namespace
