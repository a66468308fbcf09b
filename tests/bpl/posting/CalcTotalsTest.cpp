// The running totals: finding and making rows, adding to them, the hour rows, and posting
// plans that go in whole or not at all.
#include <gtest/gtest.h>

#include "CalcFixture.h"
#include "bpl/posting/ZelCalcLinks.h"

using namespace calctest;

namespace {

using CalcTotals = CalcFixture;

TEST_F(CalcTotals, FindOrAddMakesARowOnceAndNamesIt) {
    const uint32_t before = TotalRows();
    OpenTotals();
    // The result does not tell found from made: the first call makes the row and still returns
    // true. It is false when the row has no description yet, as for 1/05 below.
    EXPECT_TRUE(calc->FindOrAddTotal("2", "01", "Gross Sales"));
    EXPECT_TRUE(calc->FindOrAddTotal("2", "01", "Gross Sales"));
    EXPECT_EQ(dm->tTrSum.FieldByName("NUMBR").RawText(), "   01");
    // A row made without a description says so; the first addition names it.
    EXPECT_FALSE(calc->FindOrAddTotal("1", "05", ""));
    // Adds to the row the table stands on, which is the one the last FindOrAddTotal left it on;
    // another search in between would send the amounts elsewhere.
    calc->AddToCurrentTotal("Department 05", Currency(2), C("7.50"), C("0.68"));
    // A found row takes the new description.
    EXPECT_TRUE(calc->FindOrAddTotal("1", "01", "Hot Drinks"));
    EXPECT_TRUE(calc->FindOrAddTotal("1", "01", ""));
    CloseTotals();

    // The two new rows are 2/01 and 1/05. Row 1/01 was in the store already, and the empty
    // description in the second call left its name alone.
    EXPECT_EQ(TotalRows(), before + 2);
    EXPECT_EQ(Row("2", "01").Descrip, "Gross Sales");
    TRowRead d = Row("1", "05");
    EXPECT_EQ(d.Descrip, "Department 05");
    EXPECT_EQ(d.QYes, Currency(2));
    EXPECT_EQ(d.DYtd, C("7.50"));
    EXPECT_EQ(d.GstYes, C("0.68"));
    EXPECT_EQ(Row("1", "01").Descrip, "Hot Drinks");
}

TEST_F(CalcTotals, AmountsRoundToCentsQuantitiesKeepFourPlaces) {
    OpenTotals();
    calc->FindOrAddTotal("2", "01", "Gross Sales");
    // Half a cent rounds away from zero on both sides, 1.005 to 1.01 and -1.005 to -1.01, so the
    // two amounts cancel; with -1.00 a cent would remain. The quantities keep their decimals:
    // 0.125 + 1 = 1.125.
    calc->AddToCurrentTotal("", C("0.125"), C("1.005"), C("0.004"));
    calc->Post(C("1"), C("-1.005"));
    CloseTotals();
    TRowRead r = Row("2", "01");
    EXPECT_EQ(r.QYes, C("1.125"));
    EXPECT_EQ(r.QYtd, C("1.125"));
    EXPECT_EQ(r.DYes, Currency());   // 1.01 - 1.01
    // A tax that rounds to 0 leaves the GST columns as they were (blank).
    EXPECT_EQ(dbfvalue::Trim(r.GstYesRaw), "");
}

TEST_F(CalcTotals, EveryPeriodGetsTheSameAddition) {
    OpenTotals();
    calc->FindOrAddTotal("2", "02", "Net Sales");
    calc->Post(Currency(1), C("1.005"));
    calc->PostNamed("Net", Currency(1), C("2.00"));
    CloseTotals();
    TRowRead r = Row("2", "02");
    EXPECT_EQ(r.Descrip, "Net");
    for (Currency v : {r.DYes, r.DWtd, r.DMtd, r.DYtd}) EXPECT_EQ(v, C("3.01"));
}

TEST_F(CalcTotals, LocateStandsOnTheNextRowWhenMissing) {
    OpenTotals();
    calc->FindOrAddTotal("3", "189", "Key 1");
    calc->FindOrAddTotal("3", "289", "Key 2");
    EXPECT_TRUE(calc->LocateTotal("3", "189"));
    EXPECT_EQ(dm->tTrSum.FieldByName("DESCRIP").AsString(), "Key 1");
    // A miss returns false but still leaves the table on a row, here that of 289. A caller must
    // look at the result before it posts, or the amounts go to the wrong row.
    EXPECT_FALSE(calc->LocateTotal("3", "2"));
    EXPECT_EQ(dm->tTrSum.FieldByName("DESCRIP").AsString(), "Key 2");
    CloseTotals();
}

TEST(CalcHours, SpanTexts) {
    EXPECT_EQ(TCalc::HourSpanText(0), "12am to 1am ");
    EXPECT_EQ(TCalc::HourSpanText(9), "9am to 10am ");
    EXPECT_EQ(TCalc::HourSpanText(11), "11am to 12pm ");
    EXPECT_EQ(TCalc::HourSpanText(12), "12pm to 1pm ");
    EXPECT_EQ(TCalc::HourSpanText(22), "10pm to 11pm ");
    EXPECT_EQ(TCalc::HourSpanText(23), "23pm to 0am");
    EXPECT_EQ(TCalc::TotalKey("2", "01"), "2   01");
}

TEST_F(CalcTotals, HourRowsOfLinesAndOfTheSale) {
    struct Case {
        const char* time;
        const char* numbr;   // nullptr: no row
        const char* descrip;
    };
    // A line's row number is its hour plus one in two digits: 2340 gives 24 and 0010 gives 01. An
    // empty time or one of a single digit gives no hour and so no row, and the call must still go
    // through.
    const Case cases[] = {{"2340", "24", "23pm to 0am"},
                          {"0010", "01", "12am to 1am"},
                          {"0915", "10", "9am to 10am"},
                          {"", nullptr, nullptr},
                          {"9", nullptr, nullptr}};
    SaleMoney->SetNetSale(C("12.00"));
    OpenTotals();
    for (const Case& c : cases) {
        TSellItem& l = AddLine("A", "2.50", "2", c.time);
        calc->PostSalesByTime(&l, Currency(1));
    }
    // The clock is set after the lines were posted, as lines go by their own time. A call without
    // a line takes the clock's hour and the net sale, and its row lies 100 higher: hour 9 gives 9
    // + 1 + 100 = 110.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 9, 15));
    calc->PostSalesByTime(nullptr, Currency(1));
    // The -1 takes a sale back, so the three calls together leave one sale of 12.00.
    calc->PostSalesByTime(nullptr, Currency(-1));
    calc->PostSalesByTime(nullptr, Currency(1));
    CloseTotals();
    for (const Case& c : cases) {
        if (!c.numbr) continue;
        TRowRead r = Row("4", c.numbr);
        ASSERT_TRUE(r.Found) << c.time;
        EXPECT_EQ(r.Descrip, c.descrip) << c.time;
        EXPECT_EQ(r.QYes, Currency(2)) << c.time;
        EXPECT_EQ(r.DYes, C("5.00")) << c.time;
    }
    TRowRead sale = Row("4", "110");
    EXPECT_EQ(sale.Descrip, "9am to 10am");
    EXPECT_EQ(sale.QYes, Currency(1));
    EXPECT_EQ(sale.DYes, C("12.00"));
}

TEST_F(CalcTotals, HourRowOfALineTakesItsShareOfCardSurcharges) {
    CalcLinks.IncludeSurcharge = [] { return true; };
    MoneyHooks.CardSurcharge = [](int card) {
        TCardSurcharge s;
        if (card == 2) s.Value = Currency(3), s.Type = 1;   // a fixed 3.00
        return s;
    };
    SaleMoney->SetCardAmount(2, C("30.00"));   // 3.00 surcharge shared by three lines
    // Each of the three equal lines carries 1.00 of the 3.00, so line A posts 10.00 + 1.00 =
    // 11.00. Its time, 1405, puts it in row 15.
    TSellItem& a = AddLine("A", "10.00", "1", "1405");
    AddLine("B", "10.00", "1", "1405");
    AddLine("C", "10.00", "1", "1405");
    OpenTotals();
    calc->PostSalesByTime(&a, Currency(1));
    CloseTotals();
    MoneyHooks.CardSurcharge = nullptr;
    EXPECT_EQ(Row("4", "15").DYes, C("11.00"));
}

TEST_F(CalcTotals, APlanReversedTakesEverythingBack) {
    TPostingPlan plan;
    plan.Add("2", "01", "Gross Sales", Currency(3), C("7.50"), C("0.68"));
    // Both entries go to the same row and add up: 3 + 1 = 4 and 7.50 + 2.50 = 10.00. Touch, below,
    // makes its row without any amounts.
    plan.Add("2", "01", "", Currency(1), C("2.50"));
    plan.Add("5", "7", "", Currency(4), C("10.00")).Disc = C("1.25");
    plan.Touch("2", "32", "CCard Surcharge");
    OpenTotals();
    calc->ApplyPlan(plan);
    CloseTotals();
    TRowRead gross = Row("2", "01");
    EXPECT_EQ(gross.QYes, Currency(4));
    EXPECT_EQ(gross.DYtd, C("10.00"));
    EXPECT_EQ(gross.GstYes, C("0.68"));
    EXPECT_EQ(Row("5", "7").DiscYes, C("1.25"));
    EXPECT_TRUE(Row("2", "32").Found);

    OpenTotals();
    // The same entries with opposite signs bring quantity, amount, tax and discount back to zero.
    calc->ApplyPlan(plan.Reversed());
    CloseTotals();
    gross = Row("2", "01");
    EXPECT_EQ(gross.QYes, Currency());
    EXPECT_EQ(gross.DYtd, Currency());
    EXPECT_EQ(gross.GstYes, Currency());
    EXPECT_EQ(Row("5", "7").DiscYes, Currency());

    TPostingPlan declared;
    declared.Declare("2", "36", "Cash Declared", Currency(5));
    EXPECT_THROW(declared.Reversed(), EZelGeneralError);
}

TEST_F(CalcTotals, ASumTooWideForItsColumnPostsNothingAndSaysSo) {
    OpenTotals();
    calc->FindOrAddTotal("2", "01", "Gross Sales");
    calc->Post(Currency(1), C("99999999999.00"));   // N 14,2 holds 99999999999.99
    CloseTotals();
    TPostingPlan plan;
    plan.Add("2", "02", "Net Sales", Currency(1), C("5.00"));
    // 99999999999.00 + 5.00 needs twelve digits before the point, and the column has room for
    // eleven. This entry comes second: the first would fit, so its row shows whether the sums are
    // checked before any amount is written.
    plan.Add("2", "01", "", Currency(1), C("5.00"));
    OpenTotals();
    try {
        calc->ApplyPlan(plan);
        ADD_FAILURE() << "the posting went through";
    } catch (const EZelGeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot hold"), std::string::npos) << e.what();
    }
    // The single-row form fails the same way.
    calc->FindOrAddTotal("2", "01", "");
    EXPECT_THROW(calc->Post(Currency(1), Currency(1)), EZelGeneralError);
    CloseTotals();
    EXPECT_EQ(Row("2", "01").DYes, C("99999999999.00"));
    EXPECT_EQ(Row("2", "02").DYes, Currency());   // made, but nothing added
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("cannot hold"), std::string::npos);
}

TEST_F(CalcTotals, ARowLockedByAnotherTerminalFailsThePostingAndWritesNothing) {
    OpenTotals();
    // Both rows are made beforehand, so that new rows cannot disturb the later comparison of the
    // whole table.
    calc->FindOrAddTotal("2", "04", "Cash in Drawer");
    calc->FindOrAddTotal("3", "80", "Cash Taken");
    CloseTotals();
    const std::string before = TotalsImage();

    // Another terminal: its own open file description holds the row's Clipper lock.
    TDbfTable other;
    other.SetDatabaseName(data);
    other.SetTableName("TRSUM100.DBF");
    other.Open();
    NtxOpenIndex(other, "TRNUM100.NTX");
    NtxSelectTag(other, "TRNUM100");
    // The locked row is the second in the plan. If rows were locked and written one at a time,
    // 2/04 would already have its 10.00 when 3/80 fails.
    ASSERT_TRUE(NtxFindKey(other, "3   80", true));
    ASSERT_TRUE(other.TryRLock());

    TPostingPlan plan;
    plan.Add("2", "04", "Cash in Drawer", Currency(1), C("10.00"));
    plan.Add("3", "80", "Cash Taken", Currency(1), C("10.00"));
    OpenTotals();
    try {
        calc->ApplyPlan(plan);
        ADD_FAILURE() << "posted without the lock";
    } catch (const EZelGeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another terminal"), std::string::npos) << e.what();
    }
    CloseTotals();
    EXPECT_EQ(TotalsImage(), before);
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("TDM.RLock - Failed on TRSUM100.DBF"), std::string::npos);

    // Released, the same plan goes in whole.
    other.Unlock();
    OpenTotals();
    calc->ApplyPlan(plan);
    CloseTotals();
    EXPECT_EQ(Row("2", "04").DYes, C("10.00"));
    EXPECT_EQ(Row("3", "80").DYes, C("10.00"));
}

TEST_F(CalcTotals, AMissingRowThatMustExistIsLeftOut) {
    TPostingPlan plan;
    // MustExist turns a missing row into a skipped entry: it is neither made nor treated as an
    // error, and the rest of the plan still posts.
    plan.Add("3", "789", "", Currency(1), C("2.00")).MustExist = true;
    plan.Add("2", "01", "Gross Sales", Currency(1), C("2.00"));
    OpenTotals();
    calc->ApplyPlan(plan);
    CloseTotals();
    EXPECT_FALSE(Row("3", "789").Found);
    EXPECT_EQ(Row("2", "01").DYes, C("2.00"));
}

TEST_F(CalcTotals, PostingNeedsTheTableOpenAndTheCheckRefusesAReentry) {
    TPostingPlan plan;
    plan.Add("2", "01", "Gross Sales", Currency(1), C("2.00"));
    // ApplyPlan needs the table opened by its caller. PostPlan opens and closes it itself, so it
    // refuses a table that is already open and names the operation passed to it in the error.
    EXPECT_THROW(calc->ApplyPlan(plan), EZelGeneralError);
    OpenTotals();
    try {
        calc->PostPlan(plan, "NoSale");
        ADD_FAILURE();
    } catch (const EZelGeneralError& e) {
        EXPECT_STREQ(e.what(), "TRSUM unexpectedly active in NoSale");
    }
    CloseTotals();
    calc->PostPlan(plan, "NoSale");
    EXPECT_FALSE(dm->tTrSum.Active());
    EXPECT_EQ(Row("2", "01").DYes, C("2.00"));
}

}  // namespace
