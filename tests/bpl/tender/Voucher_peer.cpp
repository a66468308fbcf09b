// The voucher balance of the tender screen asked of the frequent-shopper server (the
// store peer on free loopback ports).
#include "TenderFixture.h"

#include "bpl/settings/ZelIni.h"

using namespace tendertest;

namespace {

struct VoucherPeer : TTenderFixture {
    void SetUp() override {
        TTenderFixture::SetUp();
        StartPeer();
        Ini->WriteBool("Store", "ShopLocal", false);
        ASSERT_TRUE(Peer({"VOUCHER", "ADD", "V9", "10"}));
        seeded = Count("V9");
        Total("25.00");
    }
    size_t seeded = 0;
    // Voucher chosen for the whole amount due, then its number typed.
    void Voucher(const std::string& number) {
        Choose(TenderCode::Voucher);
        ASSERT_EQ(SaleMoney->VouchAmt(), C("25.00"));
        s.SetEditText(TTenderEdit::VouchNum, number);
    }
    // Balance requests of the number, the seeding one not counted.
    size_t Asked(const std::string& number) { return Count(number) - (number == "V9" ? seeded : 0); }
    size_t Count(const std::string& number) {
        const std::string log = Requests();
        const std::string line = std::string("VOUCHER\xA6" "ADD\xA6") + number + "\xA6";
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
};

TEST_F(VoucherPeer, BalanceBelowTheAmountTendered) {
    Pay([&] {
        Voucher("V9");
        EXPECT_EQ(SaleMoney->VouchAmt(), C("10.00"));
        EXPECT_EQ(Text(TTenderEdit::VouchIn), "$10.00");
        EXPECT_EQ(s.VoucherBalance, C("10.00"));
        s.CancelClick();
    });
    EXPECT_TRUE(Said("Sorry: Amount Remaining - $10.00"));
    EXPECT_EQ(Asked("V9"), 1u);
}

TEST_F(VoucherPeer, UnknownVoucherAndNoAnswer) {
    struct TCase {
        const char* name;
        bool kill;
        bool yes;
        const char* amount;
    };
    const TCase cases[] = {
        {"unknown, Yes", false, true, "25.00"},
        {"unknown, No", false, false, "0"},
        {"no answer, Yes", true, true, "25.00"},
        {"no answer, No", true, false, "0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kill && peer->Running()) peer->Kill();
        messages.clear();
        yesNo = {c.yes};
        Pay([&] {
            Voucher("V7");
            EXPECT_EQ(SaleMoney->VouchAmt(), C(c.amount));
            s.CancelClick();
        });
        const std::string question =
            c.kill ? "Sorry: The Frequent Shopper server did not answer, so voucher V7 could not be checked.\r\n"
                     "Accept this voucher anyway?"
                   : "Sorry: Voucher not found. Continue?";
        EXPECT_EQ(messages, std::vector<std::string>{question});
    }
}

TEST_F(VoucherPeer, NoRequestWithVouchersKeptLocallyOrWithoutANumber) {
    Ini->WriteBool("Store", "ShopLocal", true);
    Pay([&] {
        Voucher("V9");
        EXPECT_EQ(SaleMoney->VouchAmt(), C("25.00"));
        s.CancelClick();
    });
    Ini->WriteBool("Store", "ShopLocal", false);
    Pay([&] {
        Choose(TenderCode::Voucher);
        s.SetEditText(TTenderEdit::VouchIn, "$20.00");
        EXPECT_EQ(SaleMoney->VouchAmt(), C("20.00"));
        s.CancelClick();
    });
    EXPECT_EQ(Asked("V9"), 0u);
    EXPECT_TRUE(messages.empty());
    // A number that would break the request line is refused at entry by its box, which
    // keeps it: the sale has no number and OK waits.
    Pay([&] {
        Choose(TenderCode::Voucher);
        s.SetEditText(TTenderEdit::VouchNum, "V9\xA6" "X");
        EXPECT_EQ(Text(TTenderEdit::VouchNum), "V9\xA6" "X");
        EXPECT_EQ(s.EditComplaint(TTenderEdit::VouchNum), "Voucher Number cannot hold the character '\xA6'");
        EXPECT_EQ(s.UnderTender, "Voucher Number cannot hold the character '\xA6'");
        EXPECT_FALSE(s.OkEnabled);
        EXPECT_EQ(hub->VoucherNo, "");
        s.CancelClick();
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Requests().find("V9\xA6X"), std::string::npos);
}

// Another terminal redeems 6.00 of voucher V9 (10.00) while this sale's screen holds it at
// 10.00: OK asks the server again, the voucher pays only the 4.00 left and the screen stays;
// cash then takes the rest. By hand: 25.00 due = 4.00 voucher + 21.00 cash. The voucher an
// unchanged balance covers closes at once (one more request each OK).
TEST_F(VoucherPeer, ABalanceSpentElsewhereMeanwhileIsAskedAgainAtOk) {
    const int result = Pay([&] {
        Voucher("V9");
        ASSERT_EQ(SaleMoney->VouchAmt(), C("10.00"));
        Choose(TenderCode::Cash);
        s.SetEditText(TTenderEdit::CashIn, "$15.00");
        ASSERT_TRUE(s.OkEnabled);
        ASSERT_TRUE(Peer({"VOUCHER", "ADD", "V9", "-6"}));   // the other terminal's redemption
        messages.clear();
        s.OkClick();
        EXPECT_NE(s.ExitCode, PaymentExit::Paid);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Voucher V9 was used elsewhere since it was checked: only "
                                                     "$4.00 is left on it, so the voucher now pays $4.00."});
        EXPECT_EQ(SaleMoney->VouchAmt(), C("4.00"));
        EXPECT_EQ(Text(TTenderEdit::VouchIn), "$4.00");
        EXPECT_FALSE(s.OkEnabled);   // 21.00 is due now
        s.SetEditText(TTenderEdit::CashIn, "$21.00");
        EXPECT_EQ(SaleMoney->CashAmt(), C("21.00"));
        s.OkClick();
        EXPECT_EQ(s.ExitCode, PaymentExit::Paid);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SaleMoney->VouchAmt(), C("4.00"));
    EXPECT_EQ(SaleMoney->CashAmt(), C("21.00"));
    EXPECT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(Asked("V9"), 4u);   // at entry, the other terminal's, and at each OK
}

} // namespace
