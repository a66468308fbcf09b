// Part payments, layby payments, shopper deposits, EFTPOS cash-outs and debtor payments
// on the tender session: the amount asked, the rows offered, the captions and what is
// left in the sale's money for the caller to post.
#include "TenderFixture.h"

#include "bpl/settings/ZelIni.h"
#include "common/Errors.h"

using namespace tendertest;

namespace {

// The screen's state is copied into these fields while it is open, because the checks run after
// PayPart or PayDebtor has returned.
struct PartPay : TTenderFixture {
    std::vector<int> offered;   // the row codes the screen showed
    std::string caption, method, summary, cashLab;
    // Stays 0 when no row is selected.
    int selectedCode = 0;
    // Cash as it stood when the screen opened, before OK or Cancel could change it.
    Currency cashShown;

    void SetUp() override {
        TTenderFixture::SetUp();
        // Card n is offered as row code n + 6, so these three are rows 7, 8 and 9. The last
        // argument allows cash-out: cards 2 and 3 are the rows offered for it.
        Card(1, "Visa", "0", false);
        Card(2, "Eftpos", "0", true);
        Card(3, "Debit", "0", true);
    }
    // The screen: what it offers is noted, then OK (paid) or Cancel.
    void Screen(bool pay) {
        // Queued here and run later, when the session shows its screen, so pay is captured by
        // value.
        screens.push_back([this, pay] {
            offered.clear();
            for (const auto& r : s.Rows) offered.push_back(r.Code);
            caption = s.Caption;
            method = s.PayMethod;
            summary = s.PaySummary;
            cashLab = s.CashLab;
            // Selected is an index into Rows and negative when nothing is chosen, so it is tested
            // before it is used.
            selectedCode = s.Selected >= 0 ? s.Rows[static_cast<size_t>(s.Selected)].Code : 0;
            cashShown = SaleMoney->CashAmt();
            if (pay) {
                s.OkClick();
                // If OK did not end as Paid, Cancel ends the screen, and the case then fails on
                // its result.
                if (s.ExitCode != PaymentExit::Paid) s.CancelClick();
            } else {
                s.CancelClick();
            }
        });
    }
};

TEST_F(PartPay, AmountsAskedRefusedAndOffered) {
    const int cash = TenderCode::Cash, chq = TenderCode::Cheque, visa = 7, eft = 8, debit = 9,
              vouch = TenderCode::Voucher;
    struct TCase {
        const char* name;
        // 1 is a part payment, 2 a layby payment, 3 a shopper deposit and 4 a cash-out.
        int kind;
        const char* total;
        // What the number pad returns, in turn. A refused amount uses up one answer and the next
        // one is asked for.
        std::deque<Currency> answers;
        std::string limit;   // Shopper:Deposit Limit, empty: default
        bool screen;         // the screen was shown
        bool result;
        const char* deposit;
        const char* netSale;   // empty: not checked
        std::vector<int> rows;
        const char* said;      // a message, empty: none
    };
    // The limits differ at the edge: a payment equal to the due is taken (50 of 50, 80 of 80), but
    // a deposit equal to the limit is refused (999.99 passes, 1000 does not). A limit of "0" turns
    // the check off, so 5000 passes. A zero answer ends the payment without a screen.
    const TCase cases[] = {
        {"part payment of 0: no screen", 1, "50", {Currency()}, "", false, false, "0", "", {}, ""},
        {"part payment -5 asked again", 1, "50", {C("-5"), C("20")}, "", true, true, "20", "", {cash, chq, visa, eft, debit, vouch},
         "Sorry: The part payment cannot be negative"},
        {"part payment above the due", 1, "50", {C("60"), C("50")}, "", true, true, "50", "", {cash, chq, visa, eft, debit, vouch},
         "Sorry: The part payment is more than the amount due ($50.00)."},
        {"layby payment of the owing", 2, "80", {C("80")}, "", true, true, "80", "80", {cash, chq, visa, eft, debit, vouch}, ""},
        {"layby one cent over", 2, "80", {C("80.01"), C("30")}, "", true, true, "30", "30", {cash, chq, visa, eft, debit, vouch},
         "Overpayment: You can not overpay a Layby"},
        {"deposit below the limit", 3, "0", {C("999.99")}, "", true, true, "999.99", "", {cash, chq, visa, eft, debit, vouch}, ""},
        {"deposit at the limit", 3, "0", {C("1000"), C("10")}, "", true, true, "10", "", {cash, chq, visa, eft, debit, vouch},
         "Sorry!: Frequent shopper deposit is limited to $1000.00"},
        {"deposit without a limit", 3, "0", {C("5000")}, "0", true, true, "5000", "", {cash, chq, visa, eft, debit, vouch}, ""},
        {"deposit of -1 asked again", 3, "0", {C("-1"), Currency()}, "", false, false, "0", "", {},
         "Sorry: Shopper Deposit cannot be negative"},
        {"layby payment -1 asked again", 2, "80", {C("-1"), C("30")}, "", true, true, "30", "30", {cash, chq, visa, eft, debit, vouch},
         "Sorry: Layby Payment cannot be negative"},
        {"cash-out", 4, "0", {C("40")}, "", true, true, "0", "", {eft, debit}, ""},
        // a third decimal from the pad is refused by its label and asked again, never rounded
        {"part payment 12.345", 1, "50", {C("12.345"), C("12.34")}, "", true, true, "12.34", "", {cash, chq, visa, eft, debit, vouch},
         "Sorry: The part payment takes at most 2 decimals"},
        {"layby payment 12.345", 2, "80", {C("12.345"), C("12.35")}, "", true, true, "12.35", "12.35", {cash, chq, visa, eft, debit, vouch},
         "Sorry: Layby Payment takes at most 2 decimals"},
        {"deposit 12.345", 3, "0", {C("12.345"), C("12")}, "", true, true, "12", "", {cash, chq, visa, eft, debit, vouch},
         "Sorry: Shopper Deposit takes at most 2 decimals"},
        {"cash-out 12.345", 4, "0", {C("12.345"), C("12")}, "", true, true, "0", "", {eft, debit},
         "Sorry: Cash out amount takes at most 2 decimals"},
        {"cash-out of 0", 4, "0", {Currency()}, "", false, false, "0", "", {}, "Sorry: Cash out amount must be a positive value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so what the last one noted is cleared. That includes a
        // queued screen that was never shown.
        messages.clear();
        screens.clear();
        offered.clear();
        shown = 0;
        // The default is written out as 1000, otherwise the "0" of one case would stay in force
        // for those after it.
        if (!c.limit.empty())
            Ini->WriteString("Shopper", "Deposit Limit", c.limit);
        else
            Ini->WriteString("Shopper", "Deposit Limit", "1000");
        Total(c.total);
        SaleMoney->SetTotalDue(C(c.total));
        numbers = c.answers;
        // Queued even for cases that expect no screen; shown then tells whether the session opened
        // it.
        Screen(true);
        EXPECT_EQ(s.PayPart(c.kind), c.result);
        EXPECT_EQ(shown, c.screen ? 1 : 0);
        EXPECT_EQ(SaleMoney->Deposit(), C(c.deposit));
        if (*c.netSale) EXPECT_EQ(SaleMoney->NetSale(), C(c.netSale));
        if (c.screen) EXPECT_EQ(offered, c.rows);
        if (*c.said) EXPECT_TRUE(Said(c.said)) << messages.size();
        // An answer left over means an amount was accepted that should have been refused and asked
        // again.
        EXPECT_TRUE(numbers.empty()) << "every answer was asked for";
        // Deposit mode would otherwise carry over into the next case's totals.
        SaleMoney->SetDepositMode(false);
    }
}

TEST_F(PartPay, ATipAndDollarDiscountAreDropped) {
    Total("50");
    SaleMoney->SetTotalDue(C("50"));
    // The tip of 5 and the discount of 2 must both be gone after the part payment, so neither
    // shows in the 10 that is due at the end.
    SaleMoney->SetTip(C("5"));
    SaleMoney->SetDollarDiscount(C("2"));
    numbers = {C("10")};
    Screen(true);
    EXPECT_TRUE(s.PayPart(1));
    EXPECT_TRUE(Said("Sorry: A tip and dollar discount can only be included as part of the final payment. The "
                     "existing tip/dollar discount has been cancelled."));
    EXPECT_TRUE(SaleMoney->Tip().IsZero());
    EXPECT_TRUE(SaleMoney->DollarDiscount().IsZero());
    // The part paid in cash: 10 tendered for a deposit of 10.
    EXPECT_EQ(SaleMoney->CashAmt(), C("10"));
    // The due is now the part being paid, 10, and no longer the sale's 50.
    EXPECT_EQ(SaleMoney->GetTotalDue(), C("10"));
}

TEST_F(PartPay, CashOutStartsOnTheFirstCashOutCard) {
    Total("0");
    numbers = {C("40")};
    Screen(true);
    ASSERT_TRUE(s.PayPart(4));
    // Card 1 does not allow cash-out, so the selection starts on card 2, which is row 8. The whole
    // 40 is already on that card and nothing is on cash.
    EXPECT_EQ(selectedCode, 8);
    EXPECT_EQ(SaleMoney->CashOutAmt(), C("40"));
    EXPECT_EQ(SaleMoney->GetCardAmount(2), C("40"));
    EXPECT_EQ(SaleMoney->CashAmt(), Currency());
    EXPECT_EQ(caption, "Receive CashOut");
    EXPECT_EQ(method, "CashOut");
    EXPECT_EQ(cashLab, "Cash Out");
    EXPECT_TRUE(Said("keyboard: Cash out amount"));

    // None configured: said, and no screen.
    Card(2, "Eftpos", "0", false);
    Card(3, "Debit", "0", false);
    messages.clear();
    shown = 0;
    EXPECT_FALSE(s.PayPart(4));
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(Said("Sorry: None of Eftpos card are configured to allow CashOut"));
    // The cards are checked before the amount is asked, so the clerk is not made to type a figure
    // that cannot be used.
    EXPECT_FALSE(Said("keyboard: Cash out amount"));
}

TEST_F(PartPay, CaptionsByModeAndCompulsoryTender) {
    WithShopper();
    // The shopper's name becomes part of the method text for laybys and deposits, but not for part
    // payments.
    shopper.DisplayName = "Ann Lee";
    struct TCase {
        int kind;
        const char* caption;
        const char* method;
        const char* summary;
        const char* cashLab;
    };
    const TCase cases[] = {
        {1, "Receive Part Payment", "Part Payment", "Part Payment Summary", ""},
        {2, "Receive Layby Deposit", "Layby: Ann Lee", "Layby Summary", "Minimum Amount"},
        {3, "Receive Shopper Deposit", "Shopper : Ann Lee", "Deposit Summary", ""},
    };
    // With right 6 the tender is compulsory: cash opens at zero and the clerk has to enter it.
    // Without the right, cash opens already filled with the 20 asked for.
    for (bool compulsory : {false, true}) {
        Rights(compulsory ? std::initializer_list<int>{6} : std::initializer_list<int>{});
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.caption);
            Total("50");
            SaleMoney->SetTotalDue(C("50"));
            numbers = {C("20")};
            // The screen is cancelled, so PayPart returns false; the captions were noted before
            // that.
            Screen(false);
            EXPECT_FALSE(s.PayPart(c.kind));
            EXPECT_EQ(caption, c.caption);
            EXPECT_EQ(method, c.method);
            EXPECT_EQ(summary, c.summary);
            EXPECT_EQ(cashLab, c.cashLab);
            EXPECT_EQ(cashShown, compulsory ? Currency() : C("20")) << compulsory;
            SaleMoney->SetDepositMode(false);
        }
    }
}

TEST_F(PartPay, DebtorPaymentFillsEveryMethodWithTheWholeAmount) {
    WithShopper("30");
    // The sale itself is empty. The 75 comes only from the argument of PayDebtor, which also makes
    // it the total due.
    Total("0");
    Screen(true);
    // Replaces the body of the screen just queued, because this test has to choose rows while the
    // screen is still open.
    screens.back() = [this] {
        offered.clear();
        for (const auto& r : s.Rows) offered.push_back(r.Code);
        caption = s.Caption;
        // Choosing a row moves the whole amount to it and empties the one before: 75 on cheque
        // with cash at 0, then 75 on card 1 with cheque at 0.
        Choose(TenderCode::Cheque);
        EXPECT_EQ(SaleMoney->CheckAmt(), C("75"));
        EXPECT_EQ(SaleMoney->CashAmt(), Currency());
        Choose(7);
        EXPECT_EQ(SaleMoney->GetCardAmount(1), C("75"));
        EXPECT_EQ(SaleMoney->CheckAmt(), Currency());
        s.OkClick();
    };
    EXPECT_TRUE(s.PayDebtor(C("75")));
    EXPECT_EQ(caption, "Receive Debtor Payment");
    EXPECT_EQ(offered, (std::vector<int>{TenderCode::Cash, TenderCode::Cheque, 7, 8, 9, TenderCode::Voucher}));
    EXPECT_EQ(SaleMoney->GetTotalDue(), C("75"));
}

TEST_F(PartPay, KindsOutsideTheRangeAreRefused) {
    // Kinds 1 to 4 are valid, so 0 and 5 are the nearest values outside on either side.
    EXPECT_THROW(s.PayPart(0), EPosError);
    EXPECT_THROW(s.PayPart(5), EPosError);
    try {
        s.PayPart(6);
        // Reached only if nothing was thrown. The exception is caught by hand here because its
        // text is checked as well.
        ADD_FAILURE() << "kind 6 taken";
    } catch (const EPosError& e) {
        EXPECT_STREQ(e.what(), "Unknown PaymentMode = 6");
    }
}

} // namespace
