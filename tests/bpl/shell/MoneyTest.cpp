/*
 * Pins down the arithmetic of TPosMoney and of the money text helpers, from parsing and formatting
 * to surcharges, total due, change, cash rounding, copying, negating and clearing. The fixture
 * points the global MoneyHooks at its own fields, so a test changes a setting or a card type and
 * the next call on the money object works with it. Expected values are written as decimal text,
 * which keeps four-decimal results such as 0.2468 exact. Many tests carry one object through
 * several steps, so the order of the setter calls matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "TestValues.h"

namespace {

// Settings and card types as a test sets them; the hooks read them live.
class Money : public ::testing::Test {
protected:
    TMoneySettings Settings;
    // Indexed by card type, so entry 0 is not filled. An entry holds the value, the kind and the
    // threshold: {2, 0, 100} is 2 percent with no surcharge from a card amount of 100.00 up, and
    // {0.50, 1, 0} is a flat 0.50 without a threshold.
    TCardSurcharge Cards[7];
    bool Refund = false;
    int SaleTypeResets = 0;
    // Holds each value the hook reports, in order, so a test can tell one report from several.
    std::vector<Currency> PartPaidSeen;
    TPosMoney M;

    void SetUp() override {
        CashRoundingMode = 0;
        // The hooks are global and capture this fixture, so TearDown has to empty them; left set,
        // they would reach into a destroyed object.
        MoneyHooks.Settings = [this] { return Settings; };
        MoneyHooks.CardSurcharge = [this](int card) { return Cards[card]; };
        MoneyHooks.IsRefund = [this] { return Refund; };
        MoneyHooks.SaleTypeToPurchase = [this] { ++SaleTypeResets; };
        MoneyHooks.PartPaidChanged = [this](Currency v) { PartPaidSeen.push_back(v); };
    }
    void TearDown() override {
        MoneyHooks = {};
        CashRoundingMode = 0;
    }
};

TEST_F(Money, TextTable) {
    EXPECT_EQ(FormatMoney(C("-12.5"), true), "-$12.50");
    EXPECT_EQ(FormatMoney(Currency(), false), "0.00");
    EXPECT_EQ(FormatMoney(C("1234.5"), true), "$1234.50");
    // The sign follows the value before rounding, so -0.004 keeps its minus although its digits
    // round to 0.00.
    EXPECT_EQ(FormatMoney(C("-0.004"), true), "-$0.00");
    // A half rounds away from zero: 2.675 gives 2.68, and -2.0005 at three decimals gives -2.001
    // further down.
    EXPECT_EQ(FormatMoney(C("2.675"), false), "2.68");
    EXPECT_EQ(FormatPercent(C("12.25"), true), "12.3%");
    EXPECT_EQ(FormatPercent(C("7"), false), "7.0");

    struct TQty { int decimals; const char* value; const char* text; };
    // The value is rounded to the setting first and loses its trailing zeros afterwards: 1.255
    // becomes 1.26, 2.50 becomes 2.5 and 3.00 becomes 3. With 0 decimals, 100 must keep its zeros,
    // as they are not fraction digits.
    const TQty qty[] = {{2, "2.50", "2.5"}, {2, "3.00", "3"}, {2, "0", "0"}, {2, "1.25", "1.25"}, {2, "1.255", "1.26"},
                        {2, "-2.5", "-2.5"}, {2, "10", "10"}, {0, "100", "100"}, {0, "2.5", "3"}, {3, "0.125", "0.125"}};
    for (const auto& q : qty) {
        Settings.QuantityDecimals = q.decimals;
        EXPECT_EQ(FormatQty(C(q.value)), q.text) << q.value << " with " << q.decimals;
    }

    Settings.DollarDecimals = 3;
    EXPECT_EQ(FormatMoneyDec(C("-2.0005"), true), "-$2.001");
    Settings.DollarDecimals = 0;
    EXPECT_EQ(FormatMoneyDec(C("2.5"), false), "3");

    struct TParse { const char* text; const char* value; bool valid; };
    // StrToMoney answers zero for text that TryStrToMoney refuses, so only the flag tells a bad
    // entry from a real zero. One dollar sign, a minus before it and blanks around the number are
    // accepted; empty text, a lone sign and a number too large to hold are not.
    const TParse parse[] = {{"1,5x", "0", false}, {"$12.345", "12.345", true}, {"-$5.00", "-5", true}, {" 7.5 ", "7.5", true},
                            {"", "0", false}, {"$$5", "0", false}, {"$", "0", false}, {"99999999999999999999", "0", false}};
    for (const auto& p : parse) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(StrToMoney(p.text), C(p.value));
        Currency out;
        EXPECT_EQ(TryStrToMoney(p.text, out), p.valid);
    }
    EXPECT_EQ(StrToPercent("12.5%"), C("12.5"));
    EXPECT_EQ(StrToPercent("7"), C("7"));
    EXPECT_EQ(StrToPercent("abc%"), Currency());
    EXPECT_EQ(StrToPercent("%5"), Currency());
}

TEST_F(Money, CardSurchargeThresholdAndCap) {
    Cards[2] = {C("2"), 0, C("100")};
    M.SetNetSale(C("200"));
    struct TCase { const char* net; const char* amount; const char* surcharge; const char* total; };
    // The percentage is taken on the smaller of card amount and net sale: 50 against a net sale of
    // 30 gives 2% of 30, or 0.60. The threshold looks at the card amount, so exactly 100 is
    // already free. The surcharge keeps four decimals while the total is rounded to cents: 12.34 +
    // 0.2468 = 12.5868, shown as 12.59.
    const TCase cases[] = {
        {"200", "50", "1.00", "51.00"}, {"200", "100", "0", "100.00"}, {"200", "150", "0", "150.00"},
        {"30", "50", "0.60", "50.60"},  {"0", "50", "0", "50.00"},     {"200", "0", "0", "0"},
        {"200", "12.34", "0.2468", "12.59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.net) + " / " + c.amount);
        M.SetNetSale(C(c.net));
        M.SetCardAmount(2, C(c.amount));
        EXPECT_EQ(M.GetCardSurcharge(2), C(c.surcharge));
        EXPECT_EQ(M.GetCardTotal(2), C(c.total));
    }
    Cards[5] = {C("0.50"), 1, Currency()};
    M.SetCardAmount(5, C("10"));
    EXPECT_EQ(M.GetCardSurcharge(5), C("0.50"));
    // Card 2 still holds 12.34 from the last row, so its 0.2468 joins the flat 0.50 of card 5.
    EXPECT_EQ(M.GetCardSurchargeTotal(), C("0.7468"));
}

// A 2% card pays its surcharge on what the sale still owes once the other tenders are
// counted, not on the whole net sale: 100.00 less a 90.00 voucher leaves 10.00 to surcharge.
TEST_F(Money, CardSurchargeIsCappedAtWhatIsStillOwed) {
    Cards[1] = {C("2"), 0, Currency()};
    struct TCase {
        const char* name;
        std::function<void(TPosMoney&)> beside;   // the other tenders and amounts
        const char* amount;
        const char* surcharge;
        const char* grossIn;     // typed with the surcharge in it ...
        const char* amountIn;    // ... stores this card amount
    };
    // With 70.00 part paid, 30.00 is owed, so a card amount of 50 pays 2% of 30.00, or 0.60.
    // Cash-out does not raise the base: 120 on the card is still surcharged on 100.00, which gives
    // 2.00 and not 2.40.
    const TCase cases[] = {
        {"card alone", [](TPosMoney&) {}, "100", "2.00", "102.00", "100.00"},
        {"voucher beside", [](TPosMoney& m) { m.SetVouchAmt(C("90")); }, "20", "0.20", "20.20", "20.00"},
        {"cash beside, card over", [](TPosMoney& m) { m.SetCashAmt(C("60")); }, "50", "0.80", "50.80", "50.00"},
        {"part paid", [](TPosMoney& m) { m.SetPartPaid(C("70")); }, "50", "0.60", "30.60", "30.00"},
        {"dollar discount", [](TPosMoney& m) { m.SetDollarDiscount(C("50")); }, "60", "1.00", "51.00", "50.00"},
        {"cash-out is not surcharged", [](TPosMoney& m) { m.SetCashOutAmt(C("20")); }, "120", "2.00", "122.00", "120.00"},
        {"nothing owed", [](TPosMoney& m) { m.SetCheckAmt(C("100")); }, "10", "0", "10.00", "10.00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new object, because the tenders set by one row would lower what the next
        // one owes.
        TPosMoney m;
        m.SetNetSale(C("100"));
        c.beside(m);
        m.SetCardAmount(1, C(c.amount));
        EXPECT_EQ(m.GetCardSurcharge(1), C(c.surcharge));
        // Working back from the gross has to respect the same cap. With 60.00 in cash, 40.00 is
        // owed and the surcharge stops at 0.80, so 50.80 stores 50.00; dividing by 1.02 would give
        // 49.80.
        m.SetCardAmountWithSurcharge(1, C(c.grossIn));
        EXPECT_EQ(m.GetCardAmount(1), C(c.amountIn));
    }
}

TEST_F(Money, CardSurchargeOnRefunds) {
    Cards[1] = {C("2"), 0, Currency()};
    M.SetNetSale(C("200"));
    M.SetCardAmount(1, C("50"));
    // Turns both figures negative, -200 for the net sale and -50 for the card, which is the state
    // of a refund.
    M.Negate();
    Refund = true;
    EXPECT_EQ(M.GetCardSurcharge(1), Currency());
    Settings.SurchargeOnRefunds = true;
    // Capped by size at the net sale, as for a sale: 2% of 50, not of 200.
    EXPECT_EQ(M.GetCardSurcharge(1), C("-1"));
    // A negative amount outside refund mode follows the same setting.
    Refund = false;
    EXPECT_EQ(M.GetCardSurcharge(1), C("-1"));
    Settings.SurchargeOnRefunds = false;
    EXPECT_EQ(M.GetCardSurcharge(1), Currency());
}

TEST_F(Money, CardAmountFromGrossHoldingTheSurcharge) {
    Cards[1] = {C("2"), 0, C("100")};
    Cards[3] = {C("0.50"), 1, Currency()};
    struct TCase { int card; bool refund; bool onRefunds; const char* net; const char* gross; const char* amount; };
    // Below the cap a percentage is divided out, 10.20 / 1.02 = 10.00. A flat surcharge is
    // subtracted instead, 10.50 less 0.50, and a gross smaller than the flat amount stores 0 and
    // not a negative amount.
    const TCase cases[] = {
        {1, false, false, "20", "10.20", "10.00"},
        {1, false, false, "20", "10.00", "9.80"},     // 9.8039 rounded once
        {1, false, false, "20", "30.40", "30.00"},    // above the net sale: 2% of 20.00 taken off
        {1, false, false, "200", "100", "100"},       // at the threshold: no surcharge
        {1, true, false, "-20", "-10.20", "-10.20"},
        {1, true, true, "-20", "-10.20", "-10.00"},
        {1, false, false, "20", "-10.20", "-10.20"},  // negative without the setting: none
        {3, false, false, "20", "10.50", "10.00"},
        {3, false, false, "20", "0.30", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.card) + " gross " + c.gross + " net " + c.net);
        Refund = c.refund;
        Settings.SurchargeOnRefunds = c.onRefunds;
        M.SetNetSale(C(c.net));
        M.SetCardAmountWithSurcharge(c.card, C(c.gross));
        EXPECT_EQ(M.GetCardAmount(c.card), C(c.amount));
        // Adding the surcharge back must give the typed gross: 9.80 + 0.196 = 9.996, which rounds
        // to 10.00. The 0.30 row is left out, since its stored amount of 0 cannot lead back to
        // 0.30.
        if (C(c.gross) > Currency(1) || C(c.gross) < Currency()) {
            EXPECT_EQ(M.GetCardTotal(c.card), C(c.gross));
        }
    }
}

TEST_F(Money, TenderSurcharges) {
    Settings.CheckSurchargeAmount = C("1.5");
    Settings.ChargeSurchargeType = 1;
    Settings.ChargeSurchargeAmount = C("2");
    Settings.RoomSurchargeAmount = C("10");
    // With no tender there is no surcharge, not even the flat one, although the settings are
    // already in place.
    EXPECT_EQ(M.GetCheckSurcharge(), Currency());
    EXPECT_EQ(M.GetChargeSurcharge(), Currency());
    M.SetCheckAmt(C("100"));
    M.SetChargeAmt(C("40"));
    M.SetRoomAmt(C("12.34"));
    EXPECT_EQ(M.GetCheckSurcharge(), C("1.5"));
    EXPECT_EQ(M.GetCheckTotal(), C("101.5"));
    // Type 1 makes the 2 a flat amount; as a percentage of 40.00 it would be 0.80.
    EXPECT_EQ(M.GetChargeSurcharge(), C("2"));
    EXPECT_EQ(M.GetChargeTotal(), C("42"));
    // Ten percent of 12.34 keeps its third decimal, and so does the room total, unlike a card
    // total, which is rounded to cents.
    EXPECT_EQ(M.GetRoomSurcharge(), C("1.234"));
    EXPECT_EQ(M.GetRoomTotal(), C("13.574"));
    // Surcharges are not tenders.
    EXPECT_EQ(M.GetTenderTotal(), C("152.34"));
}

TEST_F(Money, TotalDueAndDeposit) {
    M.SetNetSale(C("100"));
    M.SetCashOutAmt(C("20"));
    M.SetTip(C("5"));
    M.SetPartPaid(C("30"));
    M.SetDollarDiscount(C("10.006"));
    // 100 + 20 + 5 - 30 - 10.006 = 84.994, rounded to 84.99.
    EXPECT_EQ(M.GetTotalDue(), C("84.99"));
    M.SetTotalDue(C("84.99"));   // already the total due: nothing stored
    EXPECT_EQ(M.NetSale(), C("100"));
    // The given figure is stored as the net sale itself; it is not solved back through cash-out,
    // tip, part payment and discount.
    M.SetTotalDue(C("50"));
    EXPECT_EQ(M.NetSale(), C("50"));

    // Setting a deposit turns deposit mode on as well. From here the net sale, tip, part payment
    // and discount no longer enter the total due.
    M.SetDeposit(C("50"));
    M.SetNetSale(C("300"));
    EXPECT_EQ(M.GetTotalDue(), C("70"));   // deposit plus cash out
    M.SetTotalDue(C("300"));             // in deposit mode it always stores
    EXPECT_EQ(M.NetSale(), C("300"));
    M.CancelDeposit();
    EXPECT_EQ(M.Deposit(), Currency());
    EXPECT_FALSE(M.DepositMode());
    EXPECT_EQ(SaleTypeResets, 1);
    // The mode alone, with the deposit back at zero, leaves just the 20.00 cash-out to pay.
    M.SetDepositMode(true);
    EXPECT_EQ(M.GetTotalDue(), C("20"));
}

TEST_F(Money, ChangeAndRoundingUnderCashRounding) {
    M.SetNetSale(C("17.52"));
    M.SetCashAmt(C("20"));
    // The exact change of 2.48 goes to the nearest five cents, 2.50. The rounding is the
    // difference seen from the sale: 17.52 is collected as 17.50, hence -0.02.
    EXPECT_EQ(M.GetChange(), C("2.50"));
    EXPECT_EQ(M.GetRounding(), C("-0.02"));
    M.SetCashAmt(C("10"));
    EXPECT_EQ(M.GetChange(), C("-7.50"));   // cash short

    M.ClearTenders();
    M.SetCardAmount(1, C("20"));
    // A card alone gives the exact 2.48, because the five-cent step belongs to cash.
    EXPECT_EQ(M.GetChange(), C("2.48"));
    M.SetCardAmount(1, C("10"));
    EXPECT_EQ(M.GetChange(), Currency());   // never below 0 without cash
    EXPECT_EQ(M.GetRounding(), Currency());   // no cash, no rounding

    M.SetNetSale(C("12"));
    M.SetCashAmt(C("10"));
    M.SetCardAmount(1, C("1.99"));
    // 11.99 was tendered for 12.00; a gap this small beside cash is taken as rounding and not as
    // money still owed.
    EXPECT_EQ(M.GetRounding(), C("-0.01"));
    M.SetCardAmount(1, Currency());
    M.SetVouchAmt(C("-2"));
    EXPECT_EQ(M.GetTenderTotal(), C("8"));
    EXPECT_EQ(M.GetRounding(), Currency());   // 4.00 short is no rounding

    // The net sale is now negative while the tenders are still positive; no change may come out of
    // that.
    M.SetNetSale(C("-5"));
    EXPECT_EQ(M.GetChange(), Currency());
}

TEST_F(Money, CashOutStoresTheRoundedValueThenRaises) {
    M.SetCashOutAmt(C("20.05"));
    EXPECT_EQ(M.CashOutAmt(), C("20.05"));
    try {
        // 20.02 is not a five-cent value. The setter stores 20.00 before it raises, so the amount
        // after the catch is neither the old 20.05 nor the 20.02 asked for.
        M.SetCashOutAmt(C("20.02"));
        FAIL() << "no error";
    } catch (const EZelGeneralError& e) {
        EXPECT_STREQ(e.what(), "Cash Out Amount is not a legal value");
    }
    EXPECT_EQ(M.CashOutAmt(), C("20.00"));

    // Plain cash is rounded silently, 10.03 to 10.05, where a cash-out raises an error.
    M.SetCashAmt(C("10.03"));
    EXPECT_EQ(M.CashAmt(), C("10.05"));
    // With this mode the setter raises before it stores, so the earlier 10.05 must survive.
    CashRoundingMode = 7;
    EXPECT_THROW(M.SetCashAmt(C("1")), EZelGeneralError);
    EXPECT_EQ(M.CashAmt(), C("10.05"));
}

TEST_F(Money, AssignCopiesEveryAmount) {
    TPosMoney src;
    // The values differ from field to field with few repeats, so an amount copied into the wrong
    // field shows up as well as one left out.
    src.ResetTotal(C("1"));
    src.SetCashAmt(C("2"));
    src.SetCashOutAmt(C("3"));
    src.SetCheckAmt(C("4"));
    src.SetVouchAmt(C("5"));
    src.SetFSAmt(C("6"));
    src.SetRoomAmt(C("7"));
    src.SetChargeAmt(C("8"));
    src.SetNetSale(C("9"));
    src.SetDeposit(C("10"));
    src.SetPartPaid(C("11"));
    src.SetQuickPay(C("12"));
    src.SetTip(C("13"));
    src.SetDollarDiscount(C("14"));
    for (int i = 1; i <= 6; ++i) src.SetCardAmount(i, Currency(20 + i));
    src.SetDepositMode(true);
    for (int i = 1; i <= 10; ++i) src.SetCustomAmt(i, Currency(30 + i));
    src.SetCustomAmt(3, C("5"));
    src.SetDiscountRatio(C("0.75"));
    src.SetGiveAwayAmt(C("15"));

    M.Assign(src);
    EXPECT_EQ(M.CustomAmt(3), C("5"));
    // Both objects go through the same list, so an amount added to TPosMoney is covered only when
    // it is set above and listed here.
    auto dump = [](const TPosMoney& m) {
        std::vector<Currency> v = {m.CalcTotal(), m.CashAmt(), m.CashOutAmt(), m.CheckAmt(), m.VouchAmt(), m.FSAmt(),
                                   m.RoomAmt(), m.ChargeAmt(), m.NetSale(), m.Deposit(), m.PartPaid(), m.QuickPay(),
                                   m.Tip(), m.DollarDiscount(), m.DiscountRatio(), m.GiveAwayAmt(), Currency(m.DepositMode() ? 1 : 0)};
        for (int i = 1; i <= 6; ++i) v.push_back(m.GetCardAmount(i));
        for (int i = 1; i <= 10; ++i) v.push_back(m.CustomAmt(i));
        return v;
    };
    EXPECT_EQ(dump(M), dump(src));
}

TEST_F(Money, NegateClearAndTotals) {
    M.ResetTotal(C("10"));
    M.SetNetSale(C("9"));
    M.SetCashAmt(C("5"));
    M.SetCheckAmt(C("1"));
    M.SetVouchAmt(C("2"));
    M.SetFSAmt(C("3"));
    M.SetRoomAmt(C("4"));
    M.SetCardAmount(6, C("6"));
    M.SetCustomAmt(10, C("7"));
    M.SetChargeAmt(C("8"));
    M.SetCashOutAmt(C("20"));
    M.SetTip(C("1"));
    M.SetGiveAwayAmt(C("2"));
    M.Negate();
    EXPECT_EQ(M.CalcTotal(), C("-10"));
    EXPECT_EQ(M.NetSale(), C("-9"));
    EXPECT_EQ(M.CashAmt(), C("-5"));
    EXPECT_EQ(M.CheckAmt(), C("-1"));
    EXPECT_EQ(M.VouchAmt(), C("-2"));
    EXPECT_EQ(M.FSAmt(), C("-3"));
    EXPECT_EQ(M.RoomAmt(), C("-4"));
    EXPECT_EQ(M.GetCardAmount(6), C("-6"));
    EXPECT_EQ(M.CustomAmt(10), C("-7"));
    // and nothing else
    EXPECT_EQ(M.ChargeAmt(), C("8"));
    EXPECT_EQ(M.CashOutAmt(), C("20"));
    EXPECT_EQ(M.Tip(), C("1"));
    EXPECT_EQ(M.GiveAwayAmt(), C("2"));

    M.SetDollarDiscount(C("1"));
    // The ratio is the net sale less the dollar discount, over the net sale. Negate left the sale
    // at -9 but the discount is +1, so it comes out above 1; a sale of +9 would give 8 / 9 =
    // 0.8889.
    M.CalcDiscountRatio();
    EXPECT_EQ(M.DiscountRatio(), C("1.1111"));   // (-9 - 1) / -9
    M.SetDeposit(C("3"));
    M.SetDepositMode(true);
    M.Clear();
    EXPECT_EQ(M.GetTenderTotal(), Currency());
    for (Currency v : {M.CalcTotal(), M.NetSale(), M.CashOutAmt(), M.Deposit(), M.QuickPay(), M.Tip(), M.DollarDiscount(), M.PartPaid()})
        EXPECT_EQ(v, Currency());
    EXPECT_EQ(M.DiscountRatio(), Currency(1));
    EXPECT_FALSE(M.DepositMode());
    // Clear reports the part payment through the hook once, as zero, although none had been set.
    EXPECT_EQ(PartPaidSeen, std::vector<Currency>{Currency()});
    M.CalcDiscountRatio();   // no net sale: unchanged
    EXPECT_EQ(M.DiscountRatio(), Currency(1));

    Settings.DollarDecimals = 2;
    // 1.005 plus 2.3333 is 3.3383, held as 3.34 with two decimals. A card amount is rounded when
    // it is stored too, 10.005 to 10.01.
    M.AddToCalcTotal(C("1.005"));
    M.AddToCalcTotal(C("2.3333"));
    EXPECT_EQ(M.CalcTotal(), C("3.34"));
    M.SetCardAmount(1, C("10.005"));
    EXPECT_EQ(M.GetCardAmount(1), C("10.01"));
    M.ClearTotals();
    EXPECT_EQ(M.CalcTotal(), Currency());
}

TEST_F(Money, IndexesOutOfRangeAreProgrammingErrors) {
    // Cards run from 1 to 6 and custom amounts from 1 to 10, so 0 and one past the end must both
    // throw.
    EXPECT_THROW(M.GetCardAmount(0), std::out_of_range);
    EXPECT_THROW(M.SetCardAmount(7, Currency(1)), std::out_of_range);
    EXPECT_THROW(M.SetCardAmountWithSurcharge(7, Currency(1)), std::out_of_range);
    EXPECT_THROW(M.CustomAmt(11), std::out_of_range);
    EXPECT_THROW(M.SetCustomAmt(0, Currency(1)), std::out_of_range);
}

TEST_F(Money, WorksWithoutAnyHookSet) {
    // Undoes the hooks from SetUp. Calling an empty std::function throws, so the money object has
    // to do without each hook: no card surcharge, and no report when a part payment is set or a
    // deposit cancelled.
    MoneyHooks = {};
    TPosMoney m;
    m.SetNetSale(C("10"));
    m.SetCardAmount(1, C("10"));
    m.SetPartPaid(C("1"));
    m.CancelDeposit();
    EXPECT_EQ(m.GetCardSurcharge(1), Currency());
    EXPECT_EQ(m.GetTotalDue(), C("9"));
    EXPECT_EQ(m.Name(), "Money");
}

} // namespace
