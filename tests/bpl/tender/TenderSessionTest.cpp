// The tender session on a real store: keypad entry, method choice, the summary and the
// rules of OK, and the loop that pays a sale, with the screen played by a script.
#include "TenderFixture.h"

#include <functional>

#include "bpl/accounts/ZelShopper.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/settings/ZelIni.h"
#include "common/DateTime.h"

using namespace tendertest;

namespace {

// Runs the real tender session against a scripted screen and checks what it shows, asks and
// returns. A test sets the sale with Total, then hands Pay one step; PaySale shows the screen, the
// step runs in its place, and it must press OK, Cancel or another closing button. A step that
// closes nothing is followed by a Cancel from the empty script, so a result of 1 can also mean
// that the press under test had no effect. Expectations inside a step read the live session; those
// after Pay read what is left in SaleMoney and hub.
struct TenderSession : TTenderFixture {};

// ---------------------------------------------------------------- keypad

TEST_F(TenderSession, KeypadTypesIntoTheCurrentField) {
    // The keys are typed one by one after a click on the cash box, and text is what the box then
    // shows, its "$" included.
    struct TCase {
        const char* keys;
        const char* text;
    };
    const TCase cases[] = {
        {"50", "$50"},
        {"12345", "$12345"},
        {"123456", "$12346"},     // a sixth digit before the point replaces the fifth
        {"1.234", "$1.23"},       // a third decimal is dropped
        {"\b", "$"},              // BS on the whole text leaves "$"
        {"7\b", "$"},
        {"x5", "$5"},             // other keys are dropped
    };
    // One Total serves all the cases: each step ends in Cancel, which clears the tenders but
    // leaves the sale, so the next showing fills in $20.55 afresh.
    Total("20.54");
    for (const TCase& c : cases) {
        Pay([&] {
            EXPECT_EQ(Text(TTenderEdit::CashIn), "$20.55");   // cash-rounded amount due
            // The click selects the whole amount, so the first key replaces it: 50 gives $50, with
            // nothing of the $20.55 kept. Without the click the cases would not start from an
            // empty entry.
            s.EditClick(TTenderEdit::CashIn);
            Keys(c.keys);
            EXPECT_EQ(Text(TTenderEdit::CashIn), c.text) << c.keys;
            s.CancelClick();
        });
    }
    // The keypad buttons' "00" and "BS" with a caret inside the text.
    Pay([&] {
        s.EditClick(TTenderEdit::CashIn);
        s.KeypadInsert("1");
        s.KeypadInsert("00");
        EXPECT_EQ(Text(TTenderEdit::CashIn), "$100");
        // The amount in SaleMoney follows the text key by key; no OK or change of field is needed
        // to carry it over.
        EXPECT_EQ(SaleMoney->CashAmt(), C("100"));
        // With the caret at the end and nothing selected, one character goes: $100 becomes $10.
        s.NumDel();
        EXPECT_EQ(Text(TTenderEdit::CashIn), "$10");
        s.CancelClick();
    });
}

// The card number box keeps digits and the point as typed and drops other keys, with no "$" in
// front and no limit on decimals. The number is stored per card type from index 0, so the first
// card type writes CardNo[0].
TEST_F(TenderSession, CardNumberIsTextEntry) {
    Card(1, "Visa");
    // The number box is on the screen only when this setting and the chosen card type call for it,
    // so it is written before the sale is paid.
    Ini->WriteBool("Credit", "ShowNumber", true);
    Total("20.54");
    Pay([&] {
        Choose(TenderCode::FirstCard);
        EXPECT_TRUE(s.CardNumVisible);
        s.EditClick(TTenderEdit::CardNum);
        Keys("4111.x");
        EXPECT_EQ(Text(TTenderEdit::CardNum), "4111.");
        EXPECT_EQ(hub->CardNo[0], "4111.");
        // The selection covers all five characters of "4111.", so one NumDel empties the box; with
        // only a caret it would take a single character, as in the keypad test.
        s.SetSelection(TTenderEdit::CardNum, 0, 5);
        s.NumDel();
        EXPECT_EQ(Text(TTenderEdit::CardNum), "");
        s.CancelClick();
    });
}

// Due and the choice of a method both fill in what the other tenders leave open. The cash page
// aims at the cash-rounded 20.55, the other pages at the exact 20.54, so the same sale gives
// different remainders depending on the page.
TEST_F(TenderSession, DueFillsWhatRemainsOnEachPage) {
    Card(1, "Visa");
    Total("20.54");
    Pay([&] {
        s.EditClick(TTenderEdit::CashIn);
        Keys("5");
        // 5.00 is already typed, so Due adds 15.55 to reach 20.55.
        s.Due();   // cash page: the cash-rounded remainder added
        EXPECT_EQ(Text(TTenderEdit::CashIn), "$20.55");
        s.EditClick(TTenderEdit::CashIn);
        Keys("10");
        Choose(TenderCode::Cheque);   // a split tender: the remainder only
        EXPECT_EQ(Text(TTenderEdit::Cheque), "$10.54");
        // Setting the cheque lower leaves room for a third tender: 20.54 less 10.00 cash and 4.00
        // cheque is the 6.54 the card is then given.
        s.SetEditText(TTenderEdit::Cheque, "$4.00");
        Choose(TenderCode::FirstCard);
        EXPECT_EQ(Text(TTenderEdit::CreditAmt), "$6.54");
        EXPECT_EQ(SaleMoney->GetCardAmount(1), C("6.54"));
        s.CancelClick();
    });
    // With right 6 (compulsory tender) "Due" does nothing on the cash page.
    Rights({6});
    // The sale is still the 20.54 set above, as Cancel took away only the tenders. Now the cash
    // box opens at zero, not at the amount due.
    Pay([&] {
        EXPECT_EQ(Text(TTenderEdit::CashIn), "$0.00");
        s.Due();
        EXPECT_EQ(Text(TTenderEdit::CashIn), "$0.00");
        Choose(TenderCode::Cheque);   // other methods still take the amount due
        EXPECT_EQ(SaleMoney->CheckAmt(), C("20.54"));
        s.CancelClick();
    });
}

// ---------------------------------------------------------------- method choice

TEST_F(TenderSession, ChoosingAMethod) {
    struct TCase {
        const char* name;
        std::initializer_list<int> rights;
        bool noCash;
        const char* cashTyped;   // null: the pre-filled cash stays
        int code;
        const char* cash;
        const char* other;       // the chosen method's amount
    };
    // In the first case the pre-filled 20.55 goes to zero and the cheque takes the exact 20.54,
    // not the rounded figure. In the second 10.00 stays as cash and the cheque takes 20.54 - 10.00
    // = 10.54.
    const TCase cases[] = {
        {"exact cash moves whole", {}, false, nullptr, TenderCode::Cheque, "0", "20.54"},
        {"short cash keeps it", {}, false, "10", TenderCode::Cheque, "10", "10.54"},
        {"compulsory cash not filled", {6}, false, nullptr, TenderCode::Cash, "0", "0"},
        {"give-away with right 24", {24}, false, nullptr, TenderCode::GiveAway, "0", "20.54"},
        {"custom tender", {}, false, nullptr, TenderCode::FirstCustom, "0", "20.54"},
        {"no cash: first row taken", {}, true, nullptr, TenderCode::Cheque, "0", "20.54"},
    };
    CustomTenders->Items(1).SetName("Gift Card");
    for (const TCase& c : cases) {
        Rights(c.rights);
        LIni->WriteBool("Options", "NoCash", c.noCash);
        Total("20.54");
        Pay([&] {
            // The NoCash option removes the cash row altogether, so Row gives -1 for it.
            EXPECT_EQ(Row(TenderCode::Cash) >= 0, !c.noCash) << c.name;
            if (c.cashTyped) {
                s.EditClick(TTenderEdit::CashIn);
                Keys(c.cashTyped);
            }
            // Without a cash row nothing is chosen by the step: the session must have selected the
            // first row and filled in its amount by itself.
            if (!c.noCash) Choose(c.code);
            EXPECT_EQ(s.Rows[static_cast<size_t>(s.Selected)].Code, c.code) << c.name;
            EXPECT_EQ(SaleMoney->CashAmt(), C(c.cash)) << c.name;
            // Picks the amount that belongs to the chosen code. Anything but cheque, give-away and
            // cash is read as the first custom tender, so a case with another code needs its own
            // branch here.
            const Currency other = c.code == TenderCode::Cheque     ? SaleMoney->CheckAmt()
                                   : c.code == TenderCode::GiveAway ? SaleMoney->GiveAwayAmt()
                                   : c.code == TenderCode::Cash     ? SaleMoney->CashAmt()
                                                                    : SaleMoney->CustomAmt(1);
            EXPECT_EQ(other, C(c.other)) << c.name;
            s.CancelClick();
        });
    }
    LIni->WriteBool("Options", "NoCash", false);
}

// A method that cannot carry a cash-out makes the session ask whether to cancel it. Either answer
// lets the new method be selected; only Yes sets the cash-out to zero. With OverPay on, the cheque
// is taken without the question, and so is a card type that allows cash-out.
TEST_F(TenderSession, CashOutKeptOrCancelledByMethod) {
    struct TCase {
        bool overPay;
        bool answer;
        int code;
        bool asked;
        const char* cashOut;
    };
    const TCase cases[] = {
        {false, false, TenderCode::Cheque, true, "10"},
        {false, true, TenderCode::Cheque, true, "0"},
        {true, false, TenderCode::Cheque, false, "10"},
        {false, true, TenderCode::Voucher, true, "0"},
        {false, false, TenderCode::FirstCard, false, "10"},   // a card type allowing cash-out
    };
    Card(1, "Debit", "0", true);
    for (const TCase& c : cases) {
        Ini->WriteBool("Options", "OverPay", c.overPay);
        Total("20.54");
        messages.clear();
        Pay([&] {
            // The cash-out is put straight into SaleMoney once the screen is up, so that it is
            // already there when the method changes.
            SaleMoney->SetCashOutAmt(C("10"));
            yesNo.push_back(c.answer);
            Choose(c.code);
            EXPECT_EQ(Said("Cancel Cash-out?: Cash-out is not allowed for tender type.\r\nCancel the cash-out?"), c.asked);
            EXPECT_EQ(SaleMoney->CashOutAmt(), C(c.cashOut));
            EXPECT_EQ(s.Rows[static_cast<size_t>(s.Selected)].Code, c.code);
            s.CancelClick();
        });
        // The cases that ask nothing leave their answer queued. Unless it is dropped, the next
        // case's question would be answered by it.
        yesNo.clear();
    }
}

// ---------------------------------------------------------------- summary and OK

TEST_F(TenderSession, SummaryAndOk) {
    struct TCase {
        const char* name;
        std::function<void(TTenderFixture&)> setup;   // settings, before the screen
        std::function<void(TTenderFixture&)> tender;  // on the screen
        bool ok;
        const char* diffCap;
        const char* difference;
    };
    // Makes a step that sets the cash box to one amount. The pointer is copied into the step,
    // which is sound because the amounts are string literals that last for the whole run.
    auto cash = [](const char* a) {
        return [a](TTenderFixture& f) { f.s.SetEditText(TTenderEdit::CashIn, std::string("$") + a); };
    };
    auto none = [](TTenderFixture&) {};
    // Change is counted from the cash-rounded total, 50.00 - 20.55 = 29.45, but a shortfall from
    // the exact one, 20.54 - 10.00 = 10.54. The change limit itself is already too much: 29.45 is
    // refused at a limit of 29.45 and taken at 30. A cheque of 30.00 is 9.46 over and needs
    // OverPay.
    const TCase cases[] = {
        {"exact cash", none, [](TTenderFixture&) {}, true, "Change", "$    0.00"},
        {"cash over", none, cash("50"), true, "Change", "$   29.45"},
        {"cash short", none, cash("10"), false, "Amount Due", "$   10.54"},
        {"change at the limit", [](TTenderFixture&) { Ini->WriteCurrency("Payment", "ChangeLimit", C("29.45")); },
         cash("50"), false, "Change", "$   29.45"},
        {"change under the limit", [](TTenderFixture&) { Ini->WriteCurrency("Payment", "ChangeLimit", C("30")); },
         cash("50"), true, "Change", "$   29.45"},
        {"cheque over", none,
         [](TTenderFixture& f) {
             f.Choose(TenderCode::Cheque);
             f.s.SetEditText(TTenderEdit::Cheque, "$30.00");
         },
         false, "Change", "$    9.46"},
        {"cheque over with OverPay", [](TTenderFixture&) { Ini->WriteBool("Options", "OverPay", true); },
         [](TTenderFixture& f) {
             f.Choose(TenderCode::Cheque);
             f.s.SetEditText(TTenderEdit::Cheque, "$30.00");
         },
         true, "Change", "$    9.46"},
        {"card under its minimum", [](TTenderFixture& f) { f.Card(1, "Visa", "25"); },
         [](TTenderFixture& f) { f.Choose(TenderCode::FirstCard); }, false, "Change", "$    0.00"},
        {"voucher without number, AskVouchers 0", none, [](TTenderFixture& f) { f.Choose(TenderCode::Voucher); },
         false, "Change", "$    0.00"},
        {"voucher without number, AskVouchers 2", [](TTenderFixture&) { Ini->WriteInteger("Options", "AskVouchers", 2); },
         [](TTenderFixture& f) { f.Choose(TenderCode::Voucher); }, true, "Change", "$    0.00"},
        {"voucher with number", none,
         [](TTenderFixture& f) {
             f.Choose(TenderCode::Voucher);
             f.s.SetEditText(TTenderEdit::VouchNum, "V123");
         },
         true, "Change", "$    0.00"},
    };
    // All the settings a case may touch are put back before its own setup runs, so the cases do
    // not depend on their order. A limit of zero means no limit: "cash over" passes with 29.45
    // change. Card with an empty name also sets the minimum back to 0.
    for (const TCase& c : cases) {
        Ini->WriteCurrency("Payment", "ChangeLimit", Currency());
        Ini->WriteBool("Options", "OverPay", false);
        Ini->WriteInteger("Options", "AskVouchers", 0);
        Card(1, "");
        c.setup(*this);
        Total("20.54");
        Pay([&] {
            c.tender(*this);
            SCOPED_TRACE(c.name);
            EXPECT_EQ(s.OkEnabled, c.ok) << c.name;
            EXPECT_EQ(s.DiffCap, c.diffCap) << c.name;
            EXPECT_EQ(s.Difference, c.difference) << c.name;
            // The extra checks here and below are picked by the case's name, so a case that is
            // renamed in the table must be renamed here too or its checks no longer run.
            if (std::string(c.name) == "change at the limit" || std::string(c.name) == "cheque over")
                EXPECT_TRUE(s.OverTendVisible) << c.name;
            if (std::string(c.name) == "card under its minimum") {
                EXPECT_TRUE(s.UnderTenderVisible);
                EXPECT_EQ(s.UnderTender, "Under Tendered on Visa");
            }
            s.CancelClick();
        });
    }
}

// A row's name is padded or cut to 13 characters, and an amount follows only when the method has
// one: CASH shows $20.55, the card that was not chosen shows its cut name alone. Card type 2 has
// the code FirstCard + 1.
TEST_F(TenderSession, RowTextsAndTotals) {
    Card(2, "MasterCardGold Plus");
    Total("20.54");
    Pay([&] {
        EXPECT_EQ(s.Rows[static_cast<size_t>(Row(TenderCode::Cash))].Text, "CASH         $   20.55");
        EXPECT_EQ(s.Rows[static_cast<size_t>(Row(TenderCode::FirstCard + 1))].Text, "MasterCardGol");
        // Sale value and total stay at the exact 20.54 while the tendered line shows the cash
        // amount, 20.55.
        EXPECT_EQ(s.SaleValue, "$   20.54");
        EXPECT_EQ(s.Total, "$   20.54");
        EXPECT_EQ(s.Tendered, "$   20.55");
        s.CancelClick();
    });
    // Amounts are set in nine characters. A minus goes in front of the padding with the "$" next
    // to the figure, and a figure too long for the width, such as 123456.70, is written in full,
    // not cut.
    EXPECT_EQ(TTenderSession::FormatSummaryAmount(C("-1")), "-   $1.00");
    EXPECT_EQ(TTenderSession::FormatSummaryAmount(C("123456.7")), "$123456.70");
}

// An enabled OK button is not yet an accepted sale: OkClick has checks and questions of its own,
// and a refused one leaves the screen open. With several questions the excess of a voucher comes
// before its missing number.
TEST_F(TenderSession, OkRulesInTheirOrder) {
    CustomTenders->Items(1).SetName("Gift Card");
    // A negative custom tender is refused like the others.
    Total("20.54");
    EXPECT_EQ(Pay([&] {
                  Choose(TenderCode::FirstCustom);
                  s.SetEditText(TTenderEdit::CustomAmt, "$-5.00");
                  // -5.00 and 30.00 add up to 25.00, which covers the sale, so the button is
                  // enabled and the refusal must come from OkClick itself.
                  s.SetEditText(TTenderEdit::CashIn, "$30.00");
                  ASSERT_TRUE(s.OkEnabled);
                  s.OkClick();
                  EXPECT_TRUE(Said("Sorry: No tender can be negative"));
                  EXPECT_FALSE(s.Closed);
                  s.CancelClick();
              }),
              1);
    // A voucher above the net sale asks whether the excess goes as cash; No stays.
    Ini->WriteInteger("Options", "AskVouchers", 1);
    messages.clear();
    EXPECT_EQ(Pay([&] {
                  Choose(TenderCode::Voucher);
                  s.SetEditText(TTenderEdit::VouchIn, "$25.00");
                  ASSERT_TRUE(s.OkEnabled);
                  // Only one answer is queued, as No to the excess ends this press before the
                  // question about the number.
                  yesNo = {false};
                  s.OkClick();
                  EXPECT_TRUE(Said("POS: Voucher Amount is More than the sale\r\nGive the Excess as CASH ?"));
                  EXPECT_FALSE(s.Closed);
                  // The second press meets both questions in turn: Yes to giving the excess of
                  // 4.46 as cash, then Yes to going on without a number.
                  yesNo = {true, true};
                  s.OkClick();
                  EXPECT_TRUE(Said("Confirm: Voucher number is empty. Proceed?"));
                  EXPECT_TRUE(s.Closed);
              }),
              0);
}

// With FastFinalise a quick-cash press that covers the sale also closes it, so the step presses no
// OK and PaySale still gives 0.
TEST_F(TenderSession, FastFinaliseClosesOnOneQuickCashPress) {
    Ini->WriteBool("Options", "FastFinalise", true);
    Total("20.54");
    EXPECT_EQ(Pay([&] {
                  s.EditClick(TTenderEdit::CashIn);
                  s.QuickCash(50);   // replaces the pre-filled amount
                  EXPECT_TRUE(s.Closed);
              }),
              0);
    EXPECT_EQ(SaleMoney->CashAmt(), C("50"));
    EXPECT_EQ(SaleMoney->GetChange(), C("29.45"));
    // Without it the press only arms OK; a second press adds.
    Ini->WriteBool("Options", "FastFinalise", false);
    Pay([&] {
        s.EditClick(TTenderEdit::CashIn);
        // The first press replaces the selected $20.55 with 10; the second finds no selection and
        // adds 20, which makes 30.
        s.QuickCash(10);
        EXPECT_FALSE(s.Closed);
        s.QuickCash(20);
        EXPECT_EQ(SaleMoney->CashAmt(), C("30"));
        s.CancelClick();
    });
}

// In refund mode a negative net sale gives 1 before any screen. PaySale is called directly because
// a step queued by Pay would never be run here and would stay in the script. Outside refund mode
// the same -5.00 does reach the screen, as NegativeSaleIsTenderedAsARefund shows.
TEST_F(TenderSession, RefundOfANegativeNetSaleIsRefusedWithoutTheScreen) {
    hub->SetRefund(true);
    Total("-5.00");
    EXPECT_EQ(s.PaySale(false), 1);
    EXPECT_EQ(shown, 0);
    hub->SetRefund(false);
}

struct RefundShort : TTenderFixture {};

// What is handed out must be the refund: short, the rest stays owing and OK waits; over,
// the same. Cash counts cash-rounded, any other tender to the cent.
TEST_F(RefundShort, TheTenderStaysOpenUntilWhatIsHandedOutIsTheRefund) {
    struct TCase {
        const char* name;
        const char* total;
        std::function<void(TTenderFixture&)> tender;
        bool ok;
        const char* diffCap;
        const char* difference;   // nullptr: not looked at
    };
    auto cash = [](const char* a) {
        return [a](TTenderFixture& f) { f.s.SetEditText(TTenderEdit::CashIn, std::string("$") + a); };
    };
    // Builds a step that refunds on the card and, if thenCash is given, the rest in cash. The cash
    // box is emptied first so that the pre-filled cash does not count, and each amount is set
    // after its Choose, since choosing a method may fill in an amount of its own.
    auto card = [](const char* a, const char* thenCash = nullptr) {
        return [a, thenCash](TTenderFixture& f) {
            f.s.SetEditText(TTenderEdit::CashIn, "$0");
            f.Choose(TenderCode::FirstCard);
            f.s.SetEditText(TTenderEdit::CreditAmt, std::string("$") + a);
            if (!thenCash) return;
            f.Choose(TenderCode::Cash);
            f.s.SetEditText(TTenderEdit::CashIn, std::string("$") + thenCash);
        };
    };
    // Cash for 20.02 is complete at 20.00 because it is compared cash-rounded, while a card at
    // 19.99 of 20.00 is still 0.01 short. Too much cash also shows "Amount Due", unlike a sale,
    // where it would be change.
    const TCase cases[] = {
        {"cash short", "20.00", cash("15.00"), false, "Amount Due", "$    5.00"},
        {"cash exact", "20.00", cash("20.00"), true, "Change", "$    0.00"},
        {"cash over", "20.00", cash("25.00"), false, "Amount Due", nullptr},
        {"cash to the coin", "20.02", cash("20.00"), true, "Change", "$    0.00"},
        {"card short", "20.00", card("15.00"), false, "Amount Due", "$    5.00"},
        {"card a cent short", "20.00", card("19.99"), false, "Amount Due", "$    0.01"},
        {"card exact", "20.00", card("20.00"), true, "Change", "$    0.00"},
        {"card and cash make it up", "20.00", card("15.00", "5.00"), true, "Change", "$    0.00"},
    };
    Card(1, "Visa");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        hub->SetRefund(true);
        Total(c.total);
        // Filled in by the step, which runs inside Pay, and compared afterwards with the case.
        bool closed = false;
        const int exit = Pay([&] {
            EXPECT_EQ(s.Caption, "Pay Refund");
            c.tender(*this);
            EXPECT_EQ(s.OkEnabled, c.ok);
            EXPECT_EQ(s.DiffCap, c.diffCap);
            if (c.difference) EXPECT_EQ(s.Difference, c.difference);
            // OK is pressed even when it is disabled: a press on an incomplete refund must leave
            // the screen open, and Cancel then ends it with result 1.
            s.OkClick();
            closed = s.Closed;
            if (!closed) s.CancelClick();
        });
        EXPECT_EQ(closed, c.ok);
        EXPECT_EQ(exit, c.ok ? 0 : 1);
        if (c.ok) {
            // Paid: the refund handed back, refund mode switched off by the posting side.
            EXPECT_FALSE(hub->Refund());
        }
        hub->SetRefund(false);
    }
}

TEST_F(TenderSession, NegativeSaleIsTenderedAsARefund) {
    // Outside refund mode a negative sale shows the refund screen; its negative tenders
    // cannot be taken, so OK refuses and the sale stays unpaid.
    Total("-5.00");
    EXPECT_EQ(Pay([&] {
                  EXPECT_EQ(s.Mode, PaymentMode::Refund);
                  EXPECT_EQ(s.PaySummary, "Refund Summary");
                  EXPECT_TRUE(s.CaptionsRed);
                  s.OkClick();
                  EXPECT_TRUE(Said("Sorry: No tender can be negative"));
                  s.CancelClick();
              }),
              1);
}

// The summary is worked out without a screen, by setting the mode and calling UpdateSummary. In
// layby mode the cash-out line carries the deposit, 20.00 here with no cash-out set, while the
// total stays the full 100.00.
TEST_F(TenderSession, LaybyTotalsInMode2) {
    Total("100.00");
    SaleMoney->SetDeposit(C("20"));
    s.Mode = PaymentMode::Layby;
    s.UpdateSummary();
    EXPECT_EQ(s.Total, "$  100.00");
    EXPECT_EQ(s.CashOutValue, "$   20.00");
    EXPECT_EQ(s.TipText, "$    0.00");
}

// ---------------------------------------------------------------- paying a sale

TEST_F(TenderSession, PaySaleResultsByExitCode) {
    Ini->WriteBool("Options", "AllowPartPay", true);
    struct TCase {
        const char* name;
        std::function<void(TTenderFixture&)> press;
        int result;
    };
    const TCase cases[] = {
        {"cancel", [](TTenderFixture& f) { f.s.CancelClick(); }, 1},
        {"split", [](TTenderFixture& f) { f.s.SplitClick(); }, 2},
        {"part payment", [](TTenderFixture& f) { f.Choose(TenderCode::PartPayment); }, 3},
        {"paid", [](TTenderFixture& f) { f.s.OkClick(); }, 0},
    };
    for (const TCase& c : cases) {
        Total("20.54");
        EXPECT_EQ(Pay([&] {
                      EXPECT_TRUE(s.SplitVisible);
                      c.press(*this);
                  },
                      true),
                  c.result)
            << c.name;
        EXPECT_EQ(hub->SaleType(), "PUR") << c.name;
    }
    // This reads what the last case left behind, so "paid" must stay at the end of the table;
    // after any of the other presses the cash need not be there.
    EXPECT_EQ(SaleMoney->CashAmt(), C("20.55"));
    // Cancel clears the tenders.
    Total("20.54");
    Pay([&] { s.CancelClick(); });
    EXPECT_EQ(SaleMoney->GetTenderTotal(), Currency());
}

// Each click moves the number of copies one on, and after 3 it goes to 0 before it returns to 1.
TEST_F(TenderSession, CopiesCycle) {
    Total("20.54");
    Pay([&] {
        EXPECT_EQ(s.Copies, 1);
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            s.CopiesClick();
            seen.push_back(s.Copies);
        }
        EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 1}));
        s.SetEditText(TTenderEdit::CashIn, "$30.00");   // no longer follows the tenders
        EXPECT_EQ(s.Copies, 1);
        s.CancelClick();
    });
}

// Sets up a layby of 100.00 for a shopper with an account, which a layby needs: without one the
// sale starts again.
struct Layby : TTenderFixture {
    void SetUp() override {
        TTenderFixture::SetUp();
        WithShopper();
        Total("100.00");
    }
    // Queues the answers for the number pad, then presses Layby on the first screen. The second
    // step cancels if the sale is shown again, which turns a refused layby into result 1. A layby
    // that succeeds never uses that step, so the script must be cleared before the next call.
    int PayLayby(std::deque<Currency> answers, bool secondPassCancels = true) {
        numbers = std::move(answers);
        screens.push_back([this] { s.LaybyClick(); });
        if (secondPassCancels) screens.push_back([this] { s.CancelClick(); });
        return s.PaySale(false);
    }
};

// The deposit may be anything from zero up to the full sale, in whole cents. Above the sale it
// sends the clerk back to the tender screen; negative or past the cent, it only opens the pad
// again. Zero needs no tender, so the deposit screen is skipped.
TEST_F(Layby, DepositsAcceptedRefusedAndAskedAgain) {
    struct TCase {
        const char* name;
        std::deque<Currency> answers;
        int result;
        int deposits;       // times the deposit was tendered on the screen
        const char* deposit;
        bool refused;
        std::vector<Currency> starts;   // what the pad opened at: the suggested 20 %, then the refused answer
    };
    // The pad first opens at 20 % of 100.00, then at the refused answer. In the last case 30.005
    // comes back unchanged from a pad that opened at 30.005; that counts as leaving it, so the
    // third opening is at 20 again, and 20 is then accepted.
    const TCase cases[] = {
        {"equal to the sale", {C("100")}, 0, 1, "100", false, {C("20")}},
        {"above the sale", {C("100.01")}, 1, 0, "0", true, {C("20")}},
        {"negative asked again", {C("-1"), C("30")}, 0, 1, "30", false, {C("20"), C("-1")}},
        {"zero completes without the screen", {Currency()}, 0, 0, "0", false, {C("20")}},
        {"past the cent asked again", {C("30.005"), C("30")}, 0, 1, "30", false, {C("20"), C("30.005")}},
        // the pad left after a refusal gives back what it showed: it opens at the suggestion
        {"left after a refusal", {C("30.005"), C("30.005"), C("20")}, 0, 1, "20", false,
         {C("20"), C("30.005"), C("20")}},
    };
    const auto pad = s.Hooks.EnterMoney;
    std::vector<Currency> starts;
    // Notes each opening amount and passes the call on to the fixture's own pad, saved just above.
    // It refers to variables of this test, so it must not be called once the test body has ended.
    s.Hooks.EnterMoney = [&](Currency v, const std::string& t) {
        starts.push_back(v);
        return pad(v, t);
    };
    for (const TCase& c : cases) {
        starts.clear();
        // A completed layby leaves its unused Cancel step behind; it would otherwise run first in
        // the next case, before Layby is pressed.
        screens.clear();
        messages.clear();
        deposits = 0;
        Total("100.00");
        // Emptied so that the pickup time checked below must have been set by this very case.
        hub->PickupTime = TDateTime();
        EXPECT_EQ(PayLayby(c.answers), c.result) << c.name;
        EXPECT_EQ(deposits, c.deposits) << c.name;
        EXPECT_EQ(SaleMoney->Deposit(), C(c.deposit)) << c.name;
        EXPECT_EQ(Said("POS: Deposit amount greater than the full layby amount"), c.refused) << c.name;
        EXPECT_TRUE(Said("keyboard: Layby Deposit")) << c.name;
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(Said("Sorry: Layby Deposit cannot be negative"), c.answers.front() < Currency()) << c.name;
        // The expected message is worked out from the first answer: 30.005 changes when rounded to
        // two decimals, so it must be reported, while 100.01 does not and is refused for another
        // reason.
        EXPECT_EQ(Said("Sorry: Layby Deposit takes at most 2 decimals"), c.answers.front().Round(2) != c.answers.front())
            << c.name;
        if (c.result == 0) {
            EXPECT_EQ(hub->SaleType(), "LBY") << c.name;
            EXPECT_EQ(hub->LaybySeq, 1);
            EXPECT_EQ(hub->PickupTime, EncodeDateTime(2026, 12, 15, 16, 0)) << c.name;
        }
        // Deposit and deposit mode are put back by hand so that one case's layby does not carry
        // over into the next.
        SaleMoney->SetDepositMode(false);
        SaleMoney->SetDeposit(Currency());
    }
}

// With PickupDate at 3 the pickup falls on the 17th, two days after the default seen in the test
// above, and the time comes from the setting in place of 16:00.
TEST_F(Layby, PickupFromSettingsAndDepositNotTendered) {
    Ini->WriteInteger("Layby", "PickupDate", 3);
    Ini->WriteString("Layby", "DefaultPickupTime", "09:30");
    EXPECT_EQ(PayLayby({Currency()}), 0);
    EXPECT_EQ(hub->PickupTime, EncodeDateTime(2026, 12, 17, 9, 30));
    // A deposit the screen did not take starts the sale again, deposit mode off.
    SaleMoney->SetDepositMode(false);
    // The zero deposit above never showed a second screen, so its Cancel is still queued. Left
    // there, it would end this sale before Layby was pressed, and shown would be 1.
    screens.clear();
    shown = 0;
    depositExit = PaymentExit::Cancelled;
    Total("100.00");
    EXPECT_EQ(PayLayby({C("20")}), 1);
    // Once for the layby press and once more when the sale starts again after the deposit was
    // cancelled.
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(SaleMoney->DepositMode());
    EXPECT_EQ(SaleMoney->Deposit(), Currency());
}

// A layby needs a shopper with an account. Without one the pad's answer of 20 leads to no deposit,
// neither tendered nor kept in SaleMoney, and the second screen is cancelled.
TEST_F(Layby, WithoutAShopperTheSaleStartsAgain) {
    Shopper = savedShopper;
    if (Shopper) Shopper->SelectedAccount.clear();
    EXPECT_EQ(PayLayby({C("20")}), 1);
    EXPECT_EQ(deposits, 0);
    EXPECT_EQ(SaleMoney->Deposit(), Currency());
}

// A shopper with dollars gets a row of their own, selected when the screen opens and filled with
// what is available. A larger amount typed by the clerk is brought down to that and the clerk is
// told both figures.
TEST_F(TenderSession, ShopperDollarsRowAndMessage) {
    WithShopper("5.00");
    Total("20.54");
    Pay([&] {
        ASSERT_GE(Row(TenderCode::FreqShopper), 0);
        EXPECT_EQ(s.Selected, Row(TenderCode::FreqShopper));
        EXPECT_EQ(SaleMoney->FSAmt(), C("5"));
        EXPECT_TRUE(s.FSVisible);
        EXPECT_EQ(s.FSText, "Welcome back");
        messages.clear();
        s.SetEditText(TTenderEdit::FreqIn, "$9.00");   // no more than the dollars available, and said
        EXPECT_EQ(SaleMoney->FSAmt(), C("5"));
        EXPECT_EQ(Text(TTenderEdit::FreqIn), "$5.00");
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Bonus Dollar Amount is at most the shopper's $5.00 "
                                                     "available: $9.00 was made $5.00."});
        s.CancelClick();
    });
}

// The dollars filled in by the screen itself (the row chosen with nothing tendered, Due on
// its page) are at most what the shopper has, without a word: only a clerk's amount above
// it is told. By hand: 20.54 due, 5.00 available: the dollars pay 5.00.
TEST_F(TenderSession, ShopperDollarsFilledByTheScreenStopAtWhatIsAvailable) {
    WithShopper("5.00");
    Total("20.54");
    const std::function<void()> routes[] = {
        [&] { Choose(TenderCode::FreqShopper); },   // nothing tendered: the whole due offered
        [&] {
            Choose(TenderCode::FreqShopper);
            s.Due();   // the rest of the sale offered to the dollars
        },
    };
    for (size_t i = 0; i < std::size(routes); ++i)
        Pay([&] {
            // Both routes must start with nothing tendered. The cash box is emptied after Choose
            // and not before, because choosing cash can fill in the amount due again.
            s.SetEditText(TTenderEdit::FreqIn, "$0.00");
            Choose(TenderCode::Cash);
            s.SetEditText(TTenderEdit::CashIn, "$0.00");
            messages.clear();
            // The first route offers all of 20.54; the second has 5.00 in the box already and
            // offers the remaining 15.54 on top. Both must stop at 5.00.
            routes[i]();
            EXPECT_EQ(SaleMoney->FSAmt(), C("5")) << i;
            EXPECT_EQ(Text(TTenderEdit::FreqIn), "$5.00") << i;
            EXPECT_TRUE(messages.empty()) << i << ::testing::PrintToString(messages);
            s.CancelClick();
        });
}

// Member 77 has 10.00 dollars (TRACKER, read by the program's own shopper); another terminal
// spends 6.00 of them while this sale's screen holds all 10.00: OK reads the member again,
// the dollars pay only the 4.00 left and the screen stays; cash takes the rest. By hand:
// 25.00 due = 4.00 dollars + 21.00 cash. Dollars still there close at once.
TEST_F(TenderSession, ShopperDollarsSpentElsewhereMeanwhileAreReadAgainAtOk) {
    DM->AppendRecord(DM->tTracker, {"ACCOUNTNUM", "SURNAME", "DOLLAVAIL"},
                     {std::string("77"), std::string("Seven"), C("10")});
    const std::unique_ptr<TPosShopper> member = MakePosShopper();
    // The global points at an object owned by this test, so it is set back at the end, before that
    // object is destroyed.
    Shopper = member.get();
    Shopper->SelectAccount("77");
    ASSERT_EQ(Shopper->DollarsAvailable, C("10"));
    // the other terminal's spend, under the member's lock
    auto spendElsewhere = [&](const char* left) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "TRACKER.DBF"));
        t.Open();
        // The account number is stored with padding, so spaces in front are removed and the text
        // is cut at the next space before it is compared with "77".
        auto account = [&] {
            std::string a = t.FieldByName("ACCOUNTNUM").AsString();
            a.erase(0, a.find_first_not_of(' '));
            return a.substr(0, a.find(' '));
        };
        for (t.First(); !t.Eof() && account() != "77"; t.Next()) {
        }
        ASSERT_FALSE(t.Eof());
        const uint32_t rec = t.RecNo();
        // The record is locked before Edit and released only after Post, so the new balance is on
        // file before another user can take the lock.
        ASSERT_TRUE(t.RLock(rec));
        t.Edit();
        t.FieldByName("DOLLAVAIL").SetAsCurrency(C(left));
        t.Post();
        t.RUnlock(rec);
        t.Close();
    };
    Total("25.00");
    const int result = Pay([&] {
        ASSERT_EQ(SaleMoney->FSAmt(), C("10.00"));
        s.SetEditText(TTenderEdit::CashIn, "$15.00");
        // 10.00 in dollars and 15.00 in cash make up the 25.00, so OK is enabled on a balance that
        // the next line makes out of date.
        ASSERT_TRUE(s.OkEnabled);
        spendElsewhere("4.00");
        messages.clear();
        s.OkClick();
        EXPECT_NE(s.ExitCode, PaymentExit::Paid);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Frequent shopper 77 spent dollars elsewhere since the sale "
                                                     "began: only $4.00 is left, so the shopper dollars now pay $4.00."});
        EXPECT_EQ(SaleMoney->FSAmt(), C("4.00"));
        EXPECT_EQ(Text(TTenderEdit::FreqIn), "$4.00");
        EXPECT_EQ(s.FreqMax, "$4.00");
        EXPECT_FALSE(s.OkEnabled);   // 21.00 is due now
        s.SetEditText(TTenderEdit::FreqIn, "$9.00");   // no more than is left
        EXPECT_EQ(SaleMoney->FSAmt(), C("4.00"));
        s.SetEditText(TTenderEdit::CashIn, "$21.00");
        // 4.00 and 21.00 now cover the sale and the balance has not moved since the last press, so
        // this OK closes without another message.
        s.OkClick();
        EXPECT_EQ(s.ExitCode, PaymentExit::Paid);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SaleMoney->FSAmt(), C("4.00"));
    EXPECT_EQ(SaleMoney->CashAmt(), C("21.00"));
    // the spend elsewhere, then the $9.00 typed over what is left
    EXPECT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages) << ::testing::PrintToString(bugs);
    if (messages.size() == 2u)
        EXPECT_EQ(messages[1], "Sorry: Bonus Dollar Amount is at most the shopper's $4.00 available: $9.00 was made $4.00.");
    Shopper = savedShopper;
}

// Dollars spent at another terminal after this one's OK: member 77 has 5.00, the sale pays
// 6.00 of them and is closed, so its work still takes them: by hand 5.00 - 6.00 = -1.00 (a
// 3.00 sale, no club, no points), and the posting log names the member and the sale.
TEST_F(TenderSession, ShopperDollarsSpentPastTheBalanceAreNamedInThePostingLog) {
    // Puts the journal, and with it the exception log read below, into this test's own directory.
    FinaliseLinks.JournalPath = dir.path() + "/POSTJRNL.DAT";
    DM->AppendRecord(DM->tTracker, {"ACCOUNTNUM", "SURNAME", "DOLLAVAIL"},
                     {std::string("77"), std::string("Seven"), C("5")});
    const std::unique_ptr<TPosShopper> member = MakePosShopper();
    Shopper = member.get();
    Shopper->SelectAccount("77");
    hub->SetTransNum("     410");
    Total("9.00");
    SaleMoney->SetFSAmt(C("6.00"));
    SaleMoney->SetCashAmt(C("3.00"));
    // 3.00 is the part of the 9.00 sale not paid in dollars; the 6.00 is taken from the dollars
    // tendered in SaleMoney.
    Shopper->ProcessSale(C("3.00"));
    Shopper = savedShopper;
    // The balance is read back with Python's dbfread, so the check does not lean on the program's
    // own table code.
    const auto read = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom dbfread import DBF\nprint([r['DOLLAVAIL'] for r in DBF(sys.argv[1]) if r['ACCOUNTNUM'].strip() == '77'])",
         JoinPath(data, "TRACKER.DBF")});
    EXPECT_EQ(read.out, "[-1.0]\n");
    // The log is read before the journal path is cleared, since the path of the log is asked from
    // the journal.
    const std::string logged = postest::ReadFile(PostingJournal().ExceptionPath());
    FinaliseLinks.JournalPath.clear();
    EXPECT_NE(logged.find("Frequent shopper 77 paid 6.00 in dollars with only 5.00 left (spent elsewhere since it "
                          "was checked): the work of "),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("410"), std::string::npos) << logged;
}

TEST_F(TenderSession, SurchargeBoxCaption) {
    Total("20.54");
    hub->SurchargeInfo->Percent = C("-2.5");
    Pay([&] {
        EXPECT_TRUE(s.SurchargeVisible);
        EXPECT_EQ(s.SurchargeCaption, "Apply 2.5% Disount");
        s.CancelClick();
    });
    hub->SurchargeInfo->Percent = C("10");
    Pay([&] {
        EXPECT_EQ(s.SurchargeCaption, "Apply 10% Surcharge");
        s.CancelClick();
    });
    hub->SurchargeInfo->Clear();
}

} // namespace

namespace {

// Charge accounts that accept every sale and report the remote side as ready, so that nothing but
// their presence decides whether the charge button is enabled.
class TTestDebtors : public TPosDebtors {
public:
    void SelectAccount(const std::string& A) override { AccountNum = A; }
    bool Sell(Currency) override { return true; }
    bool RemoteOK() override { return true; }
    void FetchOwingInvoices() override {}
    void SyncInvoices() override {}
    void SwitchToLocalMode() override {}
};

// Keeps the global charge accounts as they were and puts them back before the base fixture is
// taken down, because a test may leave the global pointing at the member object here.
struct TenderSeams : TTenderFixture {
    TTestDebtors debtors;
    TPosDebtors* savedDebtors = nullptr;
    void SetUp() override {
        TTenderFixture::SetUp();
        savedDebtors = Debtors;
    }
    void TearDown() override {
        Debtors = savedDebtors;
        TTenderFixture::TearDown();
    }
};

// The button stays visible in both states; a missing Debtors object only disables it.
TEST_F(TenderSeams, ChargeButtonDisabledWithoutChargeAccounts) {
    Debtors = nullptr;
    Total("20.54");
    Pay([&] {
        EXPECT_TRUE(s.ChargeVisible);
        EXPECT_FALSE(s.ChargeEnabled);
        s.CancelClick();
    });
    Debtors = &debtors;   // enabled by charge accounts
    Pay([&] {
        EXPECT_TRUE(s.ChargeEnabled);
        s.CancelClick();
    });
}

TEST_F(TenderSeams, RearDisplayPairs) {
    std::vector<std::string> pairs;
    // Each call is noted as "caption=value/caption=value". The last pair below is empty, hence the
    // bare "=" after the slash.
    s.Hooks.ShowPairs = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        pairs.push_back(a + "=" + b + "/" + c + "=" + d);
    };
    Total("20.54");
    Pay([&] { s.CancelClick(); });
    // Must stop the test here, as back() on an empty vector is undefined.
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs.back(), "Total=$20.55/=");   // cash tendered: the cash-rounded total
}

} // namespace

namespace {

// Rules of the tender session that once let money through, each guarded here on its own
// (the screen tests guard them too, through the widgets).
struct TenderGuards : TTenderFixture {};

// A cash-out typed on a card: the card takes what is still owed (20.00 less a 5.00 part
// payment: 15.00) plus the 10.00 cash-out, 25.00; never the whole net sale (30.00).
TEST_F(TenderGuards, ACashOutPutsWhatIsOwedPlusTheCashOutOnTheCard) {
    Card(1, "Visa", "0", true);
    Total("20.00");
    SaleMoney->SetPartPaid(C("5.00"));
    Pay([&] {
        // The pre-filled cash is removed first, so that the card is given all of the 15.00 still
        // owed.
        s.SetEditText(TTenderEdit::CashIn, "$0");
        Choose(TenderCode::FirstCard);
        ASSERT_TRUE(s.CashOutVisible);
        s.SetEditText(TTenderEdit::CashOut, "$10");
        EXPECT_EQ(Text(TTenderEdit::CreditAmt), "$25.00");
        EXPECT_EQ(SaleMoney->CashOutAmt(), C("10"));
        // The cash-out counts as owed along with the sale: 25.00 on the card less 15.00 and 10.00
        // leaves no change.
        EXPECT_EQ(s.DiffCap, "Change");
        EXPECT_EQ(s.Difference, "$    0.00");
        s.CancelClick();
    });
}

// Change is paid in cash: a give-away over the sale leaves OK disabled, whatever the rest.
TEST_F(TenderGuards, AGiveAwayIsNeverOverTendered) {
    Rights({24});
    Total("20.00");
    Pay([&] {
        s.SetEditText(TTenderEdit::CashIn, "$0");
        Choose(TenderCode::GiveAway);
        s.SetEditText(TTenderEdit::GiveAway, "$25.00");
        EXPECT_EQ(SaleMoney->GiveAwayAmt(), C("25"));
        EXPECT_FALSE(s.OkEnabled);
        EXPECT_TRUE(s.OverTendVisible);
        // Bringing the amount down to the 20.00 of the sale enables OK again, which shows that
        // only the 5.00 too much was in the way.
        s.SetEditText(TTenderEdit::GiveAway, "$20.00");
        EXPECT_TRUE(s.OkEnabled);
        s.CancelClick();
    });
}

}  // namespace
