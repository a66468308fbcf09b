// A sale being rung up meets the screens that load a recorded sale into the sale: the refund
// of a prior transaction and the electronic journal. Neither may take the clerk's lines.
#include <QPushButton>

#include "SalesScreenFixture.h"
#include "bpl/shell/ZelMoney.h"

using namespace saletest;

namespace {

struct SaleInProgress : TSalesScreen {
    int prompts = 0;   // transaction numbers asked for

    // Orange Juice 6.00 and Toast 6.50, rung up by code: 12.50.
    void RingUp() {
        Hub().OnKeyBoardText = [this](const std::string&, int, const std::string&, bool) -> std::string {
            ++prompts;
            throw EAbort();
        };
        Sell("6");
        Sell("9");
        ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Orange Juice", "Toast"}));
        ASSERT_EQ(SaleMoney->CalcTotal(), C("12.50"));
    }
    // A row of the big menu the button shows, chosen as a click chooses it.
    void Choose(QPushButton* Button, const std::string& Row) {
        Button->click();
        TfBigMenu* menu = ShownBigMenu();
        ASSERT_NE(menu, nullptr);
        const std::vector<std::string> rows = BigMenuRows(menu);
        const auto at = std::find(rows.begin(), rows.end(), Row);
        ASSERT_NE(at, rows.end()) << Row;
        menu->ChooseRow(static_cast<int>(at - rows.begin()));
    }
    // The sale after the refusal: its two lines, its total on screen and in the money, and a
    // third line sold on top of them.
    void ExpectTheSaleKept() {
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Orange Juice", "Toast"}));
        EXPECT_EQ(SaleMoney->CalcTotal(), C("12.50"));
        EXPECT_NE(Total().find("12.50"), std::string::npos) << Total();
        Sell("9");
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Orange Juice", "Toast", "Toast"}));
        EXPECT_EQ(SaleMoney->CalcTotal(), C("19.00"));
        EXPECT_NE(Total().find("19.00"), std::string::npos) << Total();
    }
};

TEST_F(SaleInProgress, RefundPriorTransactionIsRefusedWhileTheSaleHasLines) {
    Open();
    RingUp();
    Choose(fMain->btnRefund, "Refund Prior Transaction");
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Sale in Progress: Finish or cancel the current sale before refunding a prior transaction"}));
    ExpectTheSaleKept();
    Picture("sale-in-progress-refund-prior.png");
}

TEST_F(SaleInProgress, TheJournalIsRefusedForASaleWithoutATable) {
    Open();
    RingUp();
    // The journal would show its viewer: a modal box nobody answers fails the test.
    Choose(fMain->SB_1, "Electronic Journal");
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Please Suspend Sale: Please suspend this sale before using the Electronic Journal."}));
    ExpectTheSaleKept();
}

}  // namespace
