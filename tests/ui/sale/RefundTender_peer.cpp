// A refund of one Flat White finished through Total on the real terminal and the real
// tender screen, rung three ways: with the refund key (the kitchen dockets sent at Total,
// or after the tender), and as a quantity of -1 in normal mode. Each is tendered first and
// cancelled (the sale stays a refund), then paid on the refund screen; POSHEAD, POSLINE,
// every running total and the clerk's drawer are read back with python3-dbfread.
#include <QPushButton>
#include <memory>

#include "SalesScreenFixture.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "ui/tender/Payment.h"

using namespace saletest;

namespace {

// The manager's drawer DRAWER1 holds 100.00 (a port of no printer of this terminal).
const char* kDrawer = R"PL(
use strict; use XBase;
my $folder = $ARGV[0];
my $t = XBase->new("$folder/TRSUM100.DBF") or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my $r = $t->get_record_as_hash($i);
    next if $r->{_DELETED} || $r->{CATEG} ne '5' || $r->{NUMBR} !~ /^\s*1$/;
    $t->update_record_hash($i, P4 => 'DRAWER1') or die $t->errstr;
}
$t->close;
my $p = XBase->new("$folder/PRNTPORT.DBF") or die XBase->errstr;
$p->set_record_hash($p->last_record + 1, PORTID => '100009', FILENAME => 'DRAWER1', CASH => 100, MAXCASH => 0)
    or die $p->errstr;
$p->close;
)PL";

const char* kRefundTenderReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
for r in rows('POSHEAD.DBF'):
    print('H|%s|%.2f|%.2f|%.2f' % (r['TR_TYPE'], r['INVTOTAL'] or 0, r['CASH_AMT'] or 0, r['CHANGE_AMT'] or 0))
for r in rows('POSLINE.DBF'):
    print('L|%s|%.3f|%.2f|%.2f' % (r['CODE'].strip(), r['QTY'] or 0, r['PRICE'] or 0, r['LINETOT'] or 0))
for r in rows('TRSUM100.DBF'):
    if r['QYES'] or r['DYES'] or r['GSTYES']:
        print('T|%s/%s %s|%.0f|%.2f|%.2f' % (r['CATEG'], r['NUMBR'].strip(), r['DESCRIP'].strip(), r['QYES'] or 0,
                                            r['DYES'] or 0, r['GSTYES'] or 0))
for r in rows('PRNTPORT.DBF'):
    if r['FILENAME'].strip() == 'DRAWER1':
        print('D|%.2f' % r['CASH'])
)";

// Worked by hand for one Flat White (code 1, 4.50, department 1 "Coffee", group 1 "Cafe",
// tax 10 % inside the price: 4.50 x 10 / 110 = 0.41) refunded in cash by the manager at
// 10:30, no shopper, no table:
const char* kPosted =
    // the header and the line: a sale whose total and cash are negative
    "H|PUR|-4.50|-4.50|0.00\n"
    "L|1|-1.000|4.50|-4.50\n"
    // department and group rows: the line's quantity, total and tax
    "T|1/01 Coffee|-1|-4.50|-0.41\n"
    "T|8/01 Cafe|-1|-4.50|-0.41\n"
    // the clerk's row: the line's quantity and total
    "T|5/1 Manager|-1|-4.50|0.00\n"
    // gross sales: sold + refunded quantity (0 - 1), the gross sale
    "T|2/01 Gross Sales|-1|-4.50|0.00\n"
    // tax collected (count 1, the tax), nothing untaxed, and the tax given back
    "T|2/11 GST Collected|1|-0.41|0.00\n"
    "T|2/15 GST Exempt|1|0.00|0.00\n"
    "T|2/111 GST Returns|1|0.41|0.00\n"
    // net sales below 0 count -1; the refunds row takes minus the refunded units and value
    "T|2/02 Net Sales|-1|-4.50|0.00\n"
    "T|2/13 Refunds|1|4.50|0.00\n"
    "T|2/03 Number of Customers|1|0.00|0.00\n"
    // the cash paid out leaves the drawer: cash less change
    "T|2/04 Cash in Drawer|1|-4.50|0.00\n"
    "T|3/80 Cash Taken|1|-4.50|0.00\n"
    // the sale's hour (10am to 11am: "111", one sale) and the line's hour ("11")
    "T|4/111 10am to 11am|1|-4.50|0.00\n"
    "T|4/11 10am to 11am|-1|-4.50|0.00\n"
    // 100.00 less the 4.50 paid out
    "D|95.50\n";

enum class TRung { RefundKey, NegativeQuantity };

struct TCase {
    const char* Name;
    TRung How;
    bool DocketsAfterTender;   // Options:KPDelay
};

struct RefundTender : TSalesScreen, ::testing::WithParamInterface<TCase> {
    void TearDown() override {
        TClock::UseRealClock();
        TSalesScreen::TearDown();
    }
    std::string ReadBack() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c", kRefundTenderReader, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    // The tender screen as the operator sees it when Total is pressed: its caption, and
    // then OK or Cancel.
    std::string TotalOnTheTenderScreen(const char* button) {
        auto caption = std::make_shared<std::string>("(not shown)");
        uitest::WhenModal([caption, button](QWidget* w) {
            *caption = w->windowTitle().toStdString();
            if (auto* b = fPayment->findChild<QPushButton*>(button)) b->click();
            // A screen the button did not close (nothing tendered) is cancelled.
            if (fPayment->isVisible()) fPayment->findChild<QPushButton*>("CM_MethodCancel")->click();
        });
        // The keys go to the sale grid once the sales screen is active again.
        EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
        Press(Qt::Key_F12);
        return *caption;
    }
};

TEST_P(RefundTender, IsPostedAsARefund) {
    const TCase& c = GetParam();
    Open(true, false, [this] {
        auto r = postest::RunProgram({"/usr/bin/perl", "-e", kDrawer, data});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    });
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    Store->SetKPDelay(c.DocketsAfterTender);
    ASSERT_NO_THROW(Clerk->SignOn("1"));   // the manager may ring refunds
    codes = {"1", "1", "1"};
    if (c.How == TRung::RefundKey) {
        fMain->FunctionKeyPress(8);
        ASSERT_TRUE(Hub().Refund());
    } else {
        Type("-1*");   // the quantity, typed before the code
    }
    Sell("1");
    ASSERT_EQ(Descriptions(), std::vector<std::string>{"Flat White"});
    ASSERT_EQ(Sale().Line(1).QTY, Currency(-1));
    ASSERT_EQ(SaleMoney->CalcTotal(), C("-4.50"));

    // Cancelled on the tender screen: the refund stays as it was rung.
    EXPECT_EQ(TotalOnTheTenderScreen("CM_MethodCancel"), "Pay Refund");
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).QTY, Currency(-1));
    EXPECT_EQ(SaleMoney->CalcTotal(), C("-4.50"));
    EXPECT_EQ(ReadBack(), "D|100.00\n");

    // Paid: the cash the refund screen offers is given back.
    EXPECT_EQ(TotalOnTheTenderScreen("CM_MethodOK"), "Pay Refund");
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_FALSE(Hub().Refund());
    EXPECT_FALSE(Said("departments are wrong")) << ::testing::PrintToString(messages);
    EXPECT_EQ(ReadBack(), kPosted);
}

INSTANTIATE_TEST_SUITE_P(Rung, RefundTender,
                         ::testing::Values(TCase{"RefundKey", TRung::RefundKey, false},
                                           TCase{"RefundKeyDocketsAfterTender", TRung::RefundKey, true},
                                           TCase{"NegativeQuantity", TRung::NegativeQuantity, false}),
                         [](const ::testing::TestParamInfo<TCase>& i) { return std::string(i.param.Name); });


// With Options:ExplainRefund the refund reason is asked before the tender screen: cancelled,
// the sale stays as it was rung and nothing is posted.
using RefundReason = RefundTender;

TEST_F(RefundReason, IsAskedBeforeTheTenderScreen) {
    Open(true, false);
    Ini->WriteBool("Options", "ExplainRefund", true);
    ASSERT_NO_THROW(Clerk->SignOn("1"));
    codes = {"1"};
    Type("-1*");
    Sell("1");
    ASSERT_EQ(SaleMoney->CalcTotal(), C("-4.50"));
    auto asked = std::make_shared<std::string>("(not asked)");
    uitest::WhenModal([asked](QWidget* w) {
        *asked = w->objectName().toStdString();
        if (auto* b = w->findChild<QPushButton*>("CM_Cancel")) b->click();
    });
    EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
    Press(Qt::Key_F12);
    EXPECT_EQ(*asked, "fPayout");
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).QTY, Currency(-1));
    EXPECT_FALSE(Hub().Refund());
    EXPECT_EQ(ReadBack(), "");
    EXPECT_FALSE(Said("is not available")) << ::testing::PrintToString(messages);
}

}  // namespace
