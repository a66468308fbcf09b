// The refund of a prior transaction on the real terminal: a recorded sale written into the
// journal by Perl XBase is loaded back negated, with its part payment and its debtor.
#include <QPushButton>

#include "SalesScreenFixture.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelData.h"
#include "common/Clock.h"
#include "ui/tender/Payment.h"
#include "dbf/NtxDbfIndex.h"

using namespace saletest;

namespace {

// Sale 501: 2 Flat White with 2 extra shots and 1 sugar, 1 Iced Chocolate, 5.00 part paid
// in cash; sale 502 another's; 503 a header whose lines are gone; 504 a charge to debtor
// 1001 on invoice 77, which is not on file. Perl XBase writes them:
// python3-dbf strips the leading blanks of the right-aligned sale numbers.
const char* kWriter = R"PL(
use strict; use XBase;
my $folder = $ARGV[0];
my $h = XBase->new("$folder/POSHEAD.DBF") or die XBase->errstr;
for my $s (['501', 16.80, 20.00, 3.20, 'PUR'], ['502', 4.50, 4.50, 0, 'PUR'], ['503', 4.50, 4.50, 0, 'PUR'],
           ['504', 4.50, 0, 0, 'CHG']) {
    $h->set_record_hash($h->last_record + 1, NUMBER => sprintf('%9s', $s->[0]), TR_TYPE => $s->[4], SALE_ID => 'OTC',
        DEBTOR_ACC => $s->[4] eq 'CHG' ? sprintf('%16s', '1001') : '', ORDERNO => $s->[4] eq 'CHG' ? '77' : '',
        INVDATE => '20261201', TRN_TIME => '10:15:00', CLERK => '2', TERMINAL => '001', STORNUM => '100',
        INVTOTAL => $s->[1], CASH_AMT => $s->[2], CHANGE_AMT => $s->[3]) or die $h->errstr;
}
$h->close;
my $l = XBase->new("$folder/POSLINE.DBF") or die XBase->errstr;
for my $r (['501', '3', 'Flat White', 2, 4.80, 0, ''], ['501', 'EXTRA', 'Extra shot', 2, 0.50, 1, ''],
           ['501', 'SUGAR', 'Sugar', 1, 0.30, 1, ''], ['501', '9', 'Iced Chocolate', 1, 6.50, 0, ''],
           ['501', 'PPCASH', 'Cash', 0, 5.00, 0, 'PP'], ['502', '1', 'Long Black', 1, 4.50, 0, ''],
           ['504', '1', 'Flat White', 1, 4.50, 0, '']) {
    $l->set_record_hash($l->last_record + 1, TRSNUM => sprintf('%9s', $r->[0]), CODE => $r->[1], DESC => $r->[2],
        QTY => $r->[3], PRICE => $r->[4], LINETOT => $r->[3] * $r->[4], LCOND => $r->[5],
        PSTATUS => $r->[6], CLERK => '2', TIME => '1010', LEVEL => 1, STAX => 1) or die $l->errstr;
}
$l->close;
)PL";

struct RefundPrior : TSalesScreen {
    std::deque<std::string> numbers;   // answers to the transaction number prompt
    std::vector<std::string> titles;

    void WriteJournal() {
        auto r = postest::RunProgram({"/usr/bin/perl", "-e", kWriter, data});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        for (TDMTable* t : {&DM->tPosHead, &DM->tPosLine}) {
            ASSERT_FALSE(t->Active());
            t->Open();
            NtxReindex(*t);
            t->Close();
        }
        Hub().OnKeyBoardText = [this](const std::string&, int Len, const std::string& Title, bool) {
            titles.push_back(Title + "/" + std::to_string(Len));
            if (numbers.empty()) throw EAbort();
            std::string n = numbers.front();
            numbers.pop_front();
            return n;
        };
    }
    void RefundPriorTransaction(const std::string& Number, const std::string& Code) {
        numbers = {Number};
        codes = {Code};
        fMain->RefundPriorClick();
        EXPECT_TRUE(numbers.empty());
        EXPECT_FALSE(DM->tPosHead.Active());
        EXPECT_FALSE(DM->tPosLine.Active());
    }
};

TEST_F(RefundPrior, APriorSaleComesBackNegatedAndIsRefunded) {
    Open();
    WriteJournal();
    RefundPriorTransaction("501", "1");   // Sam lacks right 14: the manager's code
    EXPECT_EQ(titles, std::vector<std::string>{"Scan\\enter transaction number/9"});
    ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Flat White", "Extra shot", "Sugar", "Iced Chocolate"}))
        << (messages.empty() ? "" : messages.back());
    // Every line negated, the sugar with its own quantity too.
    const Currency qty[] = {C("-2"), C("-2"), C("-1"), C("-1")};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Sale().Line(i).QTY, qty[i - 1]) << i;
    ASSERT_EQ(Sale().PartPayCount, 1);
    EXPECT_EQ(Sale().PartPay(1).Amount, C("5.00"));
    EXPECT_EQ(Hub().TransNum(), "");
    EXPECT_EQ(Hub().SaleType(), "PUR");
    EXPECT_EQ(Grid().Row(), Grid().RowCount() - 1);
    // -9.60 - 1.00 - 0.30 - 6.50 = -17.40
    EXPECT_EQ(SaleMoney->CalcTotal(), C("-17.40"));
    EXPECT_NE(Total().find("17.40"), std::string::npos) << Total();
}

// (A sale being rung up is refused before any look-up: SaleInProgress.)
TEST_F(RefundPrior, MissingTransactionsLeaveTheSaleAlone) {
    Open();
    WriteJournal();
    struct TCase { const char* number; const char* message; };
    for (const TCase& c : {TCase{"999", "Sorry: Could not find this transaction in the journal"},
                           TCase{"503", "Sorry: Could not find details for this transaction"}}) {
        messages.clear();
        RefundPriorTransaction(c.number, "1");
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.number;
        EXPECT_TRUE(Descriptions().empty()) << c.number;
        EXPECT_EQ(SaleMoney->CashAmt(), Currency()) << c.number;
    }
    // Cancelled at the prompt, or refused the right: nothing is looked up.
    messages.clear();
    RefundPriorTransaction("", "1");
    numbers.clear();
    codes = {"2"};
    fMain->RefundPriorClick();
    EXPECT_EQ(titles.size(), 3u);
    EXPECT_TRUE(messages.empty() || messages.back().find("Could not") == std::string::npos);
    EXPECT_TRUE(Descriptions().empty());
}

// A charge comes back with its debtor; an invoice no longer on file is told, and the
// loading goes on.
TEST_F(RefundPrior, AChargeComesBackWithItsDebtor) {
    Open();
    WriteJournal();
    RefundPriorTransaction("504", "1");
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Can't find invoice 77"});
    ASSERT_NE(Debtors, nullptr);
    EXPECT_EQ(Debtors->AccountNum, "            1001");
    EXPECT_EQ(Hub().SaleType(), "CHG");
    ASSERT_EQ(Descriptions(), std::vector<std::string>{"Flat White"});
    EXPECT_EQ(Sale().Line(1).QTY, Currency(-1));
}

// A sale rung and paid on this terminal, then refunded through "Refund Prior Transaction"
// and paid out on the real tender screen. Worked by hand (mkstore's items, tax 10 % inside
// the price, each line's tax rounded):
//   2 Lemonade (7, dept 2)        2 x 4.00 = 8.00   tax 0.73
//   2 Extra Shot (111, dept 1)    2 x 0.50 = 1.00   tax 0.09   condiment, the lemonade's quantity
//   1 Vanilla Syrup (112, dept 1) 1 x 0.70 = 0.70   tax 0.06   condiment, a quantity of its own
//   1 Toast (9, dept 3)           1 x 6.50 = 6.50   tax 0.59
//   total 16.20, tax 1.47; paid with 20.00 cash, change 3.80.
// The refund is every line negated: -16.20, paid out in cash; each running total and the
// stock move back by what the sale moved them.
const char* kTotalsReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
for r in rows('POSHEAD.DBF'):
    print('H|%s|%.2f|%.2f|%.2f' % (r['NUMBER'].strip(), r['INVTOTAL'] or 0, r['CASH_AMT'] or 0, r['CHANGE_AMT'] or 0))
for r in rows('POSLINE.DBF'):
    print('L|%s|%s|%.3f|%.2f|%.2f' % (r['TRSNUM'].strip(), r['CODE'].strip(), r['QTY'] or 0, r['PRICE'] or 0,
                                      r['LINETOT'] or 0))
for r in rows('TRSUM100.DBF'):
    if r['CATEG'] in ('1', '8', '5') or (r['CATEG'] == '2' and r['NUMBR'].strip() in ('01', '02', '04', '11')):
        print('T|%s/%s|%.0f|%.2f|%.2f' % (r['CATEG'], r['NUMBR'].strip(), r['QYES'] or 0, r['DYES'] or 0, r['GSTYES'] or 0))
for r in rows('STOCK10_.DBF'):
    if r['STOKCODE'].strip() in ('S7', 'S9'):
        print('S|%s|%.0f' % (r['STOKCODE'].strip(), r['TOTALSTOCK'] or 0))
)";

struct RefundRoundTrip : RefundPrior {
    void TearDown() override {
        TClock::UseRealClock();
        RefundPrior::TearDown();
    }
    std::string ReadBack() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c", kTotalsReader, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    // Total, then OK on the tender screen with the cash typed first (none: what it offers).
    void PayOnTheTenderScreen(const std::string& Cash) {
        uitest::WhenModal([Cash](QWidget*) {
            if (!Cash.empty()) fPayment->Session.QuickCash(std::stoi(Cash));
            fPayment->findChild<QPushButton*>("CM_MethodOK")->click();
            if (fPayment->isVisible()) fPayment->findChild<QPushButton*>("CM_MethodCancel")->click();
        });
        EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
        Press(Qt::Key_F12);
    }
};

TEST_F(RefundRoundTrip, TheRefundGivesBackWhatTheSaleTook) {
    storeOptions.ChoiceMenus = true;   // the condiments
    Open(true, false);
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    // the totals rows start at nothing; items 7 and 9 have 100 in stock
    ASSERT_EQ(ReadBack(),
              "T|1/01|0|0.00|0.00\nT|1/02|0|0.00|0.00\nT|1/03|0|0.00|0.00\nT|8/01|0|0.00|0.00\n"
              "T|8/02|0|0.00|0.00\nT|5/1|0|0.00|0.00\nT|5/2|0|0.00|0.00\nS|S7|100\nS|S9|100\n");
    Type("2*");
    Sell("7");
    Type("2*");
    Sell("111");
    Sell("112");
    Sell("9");
    ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Lemonade", "Extra Shot", "Vanilla Syrup", "Toast"}));
    ASSERT_EQ(SaleMoney->CalcTotal(), C("16.20"));
    PayOnTheTenderScreen("20");
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    const std::string sold = ReadBack();

    ASSERT_NO_THROW(Clerk->SignOn("1"));
    Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) { return std::string("1"); };
    codes = {"1"};
    fMain->RefundPriorClick();
    ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Lemonade", "Extra Shot", "Vanilla Syrup", "Toast"}));
    const Currency qty[] = {C("-2"), C("-2"), C("-1"), C("-1")};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Sale().Line(i).QTY, qty[i - 1]) << i;
    ASSERT_EQ(SaleMoney->CalcTotal(), C("-16.20"));
    PayOnTheTenderScreen("");
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    const std::string refunded = ReadBack();
    // Each running total and the stock back where they stood; the two sales as worked by hand.
    const std::string lines =
        "L|1|7|2.000|4.00|8.00\n"
        "L|1|111|2.000|0.50|1.00\n"
        "L|1|112|1.000|0.70|0.70\n"
        "L|1|9|1.000|6.50|6.50\n";
    EXPECT_EQ(sold,
              "H|1|16.20|20.00|3.80\n" + lines +
                  // departments Coffee (shot and syrup), Drinks, Food; group Cafe; clerk Sam
                  "T|1/01|3|1.70|0.15\n"
                  "T|1/02|2|8.00|0.73\n"
                  "T|1/03|1|6.50|0.59\n"
                  "T|8/01|6|16.20|1.47\n"
                  "T|8/02|0|0.00|0.00\n"
                  "T|5/1|0|0.00|0.00\n"
                  "T|5/2|6|16.20|0.00\n"
                  // gross sales, tax collected, net sales, cash in the drawer (20.00 less 3.80)
                  "T|2/01|6|16.20|0.00\n"
                  "T|2/11|1|1.47|0.00\n"
                  "T|2/02|1|16.20|0.00\n"
                  "T|2/04|1|16.20|0.00\n"
                  "S|S7|98\n"
                  "S|S9|99\n");
    EXPECT_EQ(refunded,
              "H|1|16.20|20.00|3.80\n"
              "H|2|-16.20|-16.20|0.00\n" + lines +
                  "L|2|7|-2.000|4.00|-8.00\n"
                  "L|2|111|-2.000|0.50|-1.00\n"
                  "L|2|112|-1.000|0.70|-0.70\n"
                  "L|2|9|-1.000|6.50|-6.50\n" +
                  "T|1/01|0|0.00|0.00\n"
                  "T|1/02|0|0.00|0.00\n"
                  "T|1/03|0|0.00|0.00\n"
                  "T|8/01|0|0.00|0.00\n"
                  "T|8/02|0|0.00|0.00\n"
                  "T|5/1|0|0.00|0.00\n"
                  "T|5/2|0|0.00|0.00\n"
                  // amounts back to nothing; the tax and drawer rows count two sales
                  "T|2/01|0|0.00|0.00\n"
                  "T|2/11|2|0.00|0.00\n"
                  "T|2/02|0|0.00|0.00\n"
                  "T|2/04|2|0.00|0.00\n"
                  "S|S7|100\n"
                  "S|S9|100\n");
}

}  // namespace
