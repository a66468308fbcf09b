// Whole sales through the program's own wiring: the terminal starts on an mkstore store
// with the store-server peer (WireProgram assigns every hook), the test stands in for the
// sales and tender screens (typed codes, the discount and refund keys, the tender), and
// what the store's owner sees afterwards is read back with an independent DBF reader:
// POSHEAD, POSLINE, every row of TRSUM100, the item and stock period columns, LAYBYHED.
// Every expected value was worked by hand, row by row; the comments say how.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "bpl/sale/SaleTestSupport.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "common/Errors.h"
#include "ui/sale/HeadlessSale.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/TerminalFixture.h"

namespace {

// Every running-totals row (set-up rows too) and the sale records, as python3-dbfread
// reads them: "T|categ|numbr" -> "qty|amount|gst|clerk discount".
const char* kWholeSaleReader = R"PY(
import sys
from dbfread import DBF
d = sys.argv[1]
for r in DBF(d + '/TRSUM100.DBF', encoding='cp437'):
    print('T|%s|%s=%.4f|%.2f|%.2f|%.2f' % (r['CATEG'], r['NUMBR'].strip(), r['QYES'] or 0, r['DYES'] or 0,
                                          r['GSTYES'] or 0, r['DISCDYES'] or 0))
for r in DBF(d + '/PLU__100.DBF', encoding='cp437'):
    if r['QSALEP_YES'] or r['DSALEP_YTD']:
        print('P|%s=%.3f|%.2f|%.2f|%.2f|%.2f|%.3f' % (r['PLU_NUM'].strip(), r['QSALEP_YES'], r['DSALEP_YES'],
                                                      r['DCOSTP_YES'], r['DSALEP_WK2'] or 0, r['DSALEP_YTD'],
                                                      r['PQTYONHAND'] or 0))
for r in DBF(d + '/STOCK10_.DBF', encoding='cp437'):
    if r['DSALES_YTD']:
        print('S|%s=%.3f|%.3f|%.2f|%.2f|%.3f' % (r['STOKCODE'].strip(), r['TOTALSTOCK'], r['QSALES_YES'],
                                                 r['DSALES_YES'], r['DCOSTS_YES'], r['NSOLDDECT'] or 0))
for r in DBF(d + '/POSHEAD.DBF', encoding='cp437'):
    print('H|%s=%s|%.2f|%.2f|%.2f' % (r['NUMBER'].strip(), r['TR_TYPE'], r['CASH_AMT'] or 0, r['CHANGE_AMT'] or 0,
                                     r['INVTOTAL'] or 0))
n = 0
for r in DBF(d + '/POSLINE.DBF', encoding='cp437'):
    n += 1
    print('L|%d=%s|%s|%.3f|%.2f|%.2f|%.2f|%s' % (n, r['TRSNUM'].strip(), r['CODE'].strip(), r['QTY'] or 0,
                                                r['PRICE'] or 0, r['DISCOUNT'] or 0, r['LINETOT'] or 0, r['PSTATUS']))
for r in DBF(d + '/LAYBYHED.DBF', encoding='cp437'):
    print('Y|%s=%.2f|%.2f|%.2f' % (r['NUMBER'].strip(), r['INVTOTAL'], r['OWING'], r['GSTAMOUNT']))
)PY";

using TRows = std::map<std::string, std::string>;

TRows With(TRows base, const TRows& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}

struct WholeSale : TTerminalFixture {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    int vip = 0;
    std::vector<TStatMsg> statuses;
    TRows before;   // the running totals as the start-up left them (the set-up rows)

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        ASSERT_EQ(terminal->StoreError, "");
        // Monday 14 December 2026, 10:30: week 2 of the month, hour rows "11" and "111".
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        // A prompt the sale did not expect fails the test instead of waiting for a person.
        Hub().OnKeyBoardText = [](const std::string&, int, const std::string& title, bool) -> std::string {
            ADD_FAILURE() << "unexpected prompt: " << title;
            throw EAbort();
        };
        Hub().OnKeyBoardMoney = [](Currency, const std::string& title) -> Currency {
            ADD_FAILURE() << "unexpected prompt: " << title;
            throw EAbort();
        };
        Hub().OnKeyBoardFloat = [](Currency, bool, const std::string& title) -> Currency {
            ADD_FAILURE() << "unexpected prompt: " << title;
            throw EAbort();
        };
        Hub().OnMessageESC = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return true;
        };
        // The sales screen's part of the controller; the rest is the program's wiring.
        main = headless::MakeMain(grid, vip, statuses);
        main->ResetForNewSale();
        ASSERT_NO_THROW(Clerk->SignOn("1"));   // the manager: discount keys allowed, no training
        // The tender screen shows the card and custom tender names: their set-up rows exist.
        for (int c = 1; c <= 6; ++c) Cards->Items(c).Name();
        for (int t = 1; t <= CustomTenders->Count(); ++t) CustomTenders->Items(t).Name();
        before = Only(Read(), 'T');
    }
    void TearDown() override {
        main.reset();
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }

    // A code typed into the entry row, with the quantity cell when given.
    void Sell(const std::string& code, const std::string& qty = "") {
        grid.SetCell(4, grid.Row(), qty);
        main->SellCode(code);
        ASSERT_FALSE(statuses.empty());
        ASSERT_EQ(statuses.back(), TStatMsg::msOK) << code;
    }
    // What the tender screen leaves in the sale money for a cash sale.
    void PayCash(const char* cash) {
        main->RecalcTotals();
        SaleMoney->ResetTotal(SaleMoney->CalcTotal());
        SaleMoney->SetNetSale(SaleMoney->CalcTotal());
        SaleMoney->SetCashAmt(C(cash));
    }
    TRows Read() {
        const std::string script = dir.file("reader.py");
        postest::WriteFile(script, kWholeSaleReader);
        auto r = postest::RunProgram({"/usr/bin/python3", script, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        TRows rows;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) rows[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return rows;
    }
    static TRows Only(const TRows& rows, char kind) {
        TRows out;
        for (const auto& [k, v] : rows)
            if (k[0] == kind) out[k] = v;
        return out;
    }
    std::string Trans() { return CalcTrimmed(Hub().TransNum()); }
    static std::string CalcTrimmed(const std::string& s) {
        const auto b = s.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : s.substr(b);
    }
};

// Two Flat Whites (4.50) typed, a Long Black (4.00, department 1) from a menu button and
// a Croissant (item 1234, stock S11, department 3) from a barcode that prices it at 5.00,
// all group 1, tax code 1 at 10 % inside the price; 8.00 paid in cash as a
// part payment, the other 10.00 in cash when the sale ends.
TEST_F(WholeSale, CashSaleWithAPartPayment) {
    Sell("1", "2");                // typed code
    TPosMenuItem button;           // a menu button
    button.L_PLU = true;
    button.PLU_NUM = "4";
    main->SelectMenuItem(&button);
    ASSERT_EQ(statuses.back(), TStatMsg::msOK);
    // A price-embedded barcode: item 1234 (added through the data module) at 5.00.
    DM->AppendRecord(DM->tPLU_,
                     {"LASTCHANGE", "PLU_NUM", "STOKCODE", "CAPTION", "GROUP", "DEPT", "PRICE1", "DISC", "TAX", "DESC",
                      "STORE", "QTYPERSALE"},
                     {"2025123100000", "            1234", "S11", "Croissant", 1, 3, C("1.00"), true, 1, true, "100",
                      C("1")});
    DMS->Refresh(false, true);
    Sell("0212340005000");
    main->RecalcTotals();
    ASSERT_EQ(SaleMoney->CalcTotal(), C("18.00"));
    // The tender screen's part payment: 8.00 of the 18.00 due.
    SaleMoney->ResetTotal(C("18.00"));
    SaleMoney->SetNetSale(C("8.00"));
    SaleMoney->SetCashAmt(C("8.00"));
    CurrentSale->RecordPartPayment();
    SaleMoney->ClearTenders();
    SaleMoney->SetNetSale(C("18.00"));
    // The rest, 10.00, ends the sale.
    SaleMoney->SetCashAmt(C("10.00"));
    Calc->FinaliseSale(1);

    EXPECT_TRUE(messages.empty()) << messages.front();
    // The store's department and group rows are the ones the sale posts to.
    EXPECT_EQ(before.count("T|1|1") + before.count("T|8|1"), 0u);
    EXPECT_EQ(before.at("T|1|01"), "0.0000|0.00|0.00|0.00");
    const TRows rows = Read();
    const std::string n = Trans();
    // The part payment's 8.00 on a record of its own, numbered when it was taken; the sale's
    // record carries the 10.00 it took when it ended (its part-payment rows both).
    const std::string partPay = std::to_string(std::stol(n) - 1);
    EXPECT_EQ(Only(rows, 'H'), (TRows{{"H|" + partPay, "DPY|8.00|0.00|0.00"}, {"H|" + n, "PUR|10.00|0.00|18.00"}}));
    EXPECT_EQ(SaleMoney->CashAmt(), C("18.00"));   // the receipt shows both
    EXPECT_EQ(Only(rows, 'L'), (TRows{
                                   {"L|1", n + "|1|2.000|4.50|0.00|9.00|"},
                                   {"L|2", n + "|4|1.000|4.00|0.00|4.00|"},
                                   {"L|3", n + "|1234|1.000|5.00|0.00|5.00|"},
                                   {"L|4", n + "|PPCASH|0.000|8.00|0.00|0.00|PP"},
                                   {"L|5", n + "|PPCASH|0.000|10.00|0.00|0.00|PP"},
                               }));
    EXPECT_EQ(Only(rows, 'T'),
              With(before,
                   {
                       // tax per line: 9.00/11 = 0.818 -> 0.82, 4.00/11 = 0.364 -> 0.36, 5.00/11 = 0.455 -> 0.45
                       {"T|1|01", "3.0000|13.00|1.18|0.00"},   // 2 + 1 units, 9.00 + 4.00, 0.82 + 0.36
                       {"T|1|03", "1.0000|5.00|0.45|0.00"},
                       {"T|8|01", "4.0000|18.00|1.63|0.00"},
                       {"T|2|01", "4.0000|18.00|0.00|0.00"},   // gross: 4 units, 18.00
                       {"T|2|02", "1.0000|18.00|0.00|0.00"},   // net sales
                       {"T|2|03", "1.0000|0.00|0.00|0.00"},    // one customer
                       {"T|2|04", "2.0000|18.00|0.00|0.00"},   // cash in drawer: 8.00 then 10.00
                       {"T|3|80", "2.0000|18.00|0.00|0.00"},   // cash taken, the same
                       {"T|2|11", "1.0000|1.63|0.00|0.00"},    // GST collected: the rounded lines, not 18/11 = 1.64
                       {"T|2|15", "1.0000|0.00|0.00|0.00"},    // nothing untaxed
                       {"T|2|38", "0.0000|0.00|0.00|0.00"},    // part paid: +8.00 +10.00 -18.00
                       {"T|2|32", "0.0000|0.00|0.00|0.00"},    // card surcharge row, made without a card
                       {"T|3|72", "0.0000|0.00|0.00|0.00"},    // no covers
                       {"T|4|11", "4.0000|18.00|0.00|0.00"},   // lines rung up at 10:30
                       {"T|4|111", "1.0000|18.00|0.00|0.00"},  // the sale at 10:30
                       {"T|5|1", "4.0000|18.00|0.00|0.00"},    // clerk 1
                   }));
    // Items: cost = AVGCOST 1.50 x quantity x QTYPERSALE 1 / UNITSRATIO 1; 14 December is in
    // week (14 - 2 + 7) div 7 = 2 of the month; on hand 0 - quantity (OnHandBelowZero).
    EXPECT_EQ(Only(rows, 'P'), (TRows{
                                   {"P|1", "2.000|9.00|3.00|9.00|9.00|-2.000"},
                                   {"P|4", "1.000|4.00|1.50|4.00|4.00|-1.000"},
                                   {"P|1234", "1.000|5.00|1.50|5.00|5.00|-1.000"},
                               }));
    // Stock: 100 - quantity, units sold = quantity x 1 / 1, also in December's column.
    EXPECT_EQ(Only(rows, 'S'), (TRows{
                                   {"S|S1", "98.000|2.000|9.00|3.00|2.000"},
                                   {"S|S4", "99.000|1.000|4.00|1.50|1.000"},
                                   {"S|S11", "99.000|1.000|5.00|1.50|1.000"},
                               }));
}

// An offer and a discount key: "Monday coffee", 20 % off every Cappuccino (mix A1) on
// Mondays, and the Staff key (10 %) pressed before the Toast. Paid with 10.00 cash.
TEST_F(WholeSale, OfferAndDiscountKey) {
    DM->AppendRecord(DM->tOffers, {"TYPE", "OFFERNAME", "OFFERID", "MIX1", "DISC", "MON", "STORE"},
                     {0, "Monday coffee", "A", "A1", C("20"), true, "100"});
    headless::SetItem("2", {{"MIXMATCH", "A1"}});
    DiscountKeys->Items(1).SetName("Staff");
    DiscountKeys->Items(1).SetRate(C("10"));
    main->ResetForNewSale();   // a new sale reads the offers
    before = Only(Read(), 'T');

    Sell("2");                 // 4.50 - 20 % (0.90) = 3.60
    main->FDiscountKey = 1;
    Sell("9");                 // 6.50 - 10 % (0.65) = 5.85
    main->FDiscountKey = 0;
    PayCash("10.00");
    ASSERT_EQ(SaleMoney->CalcTotal(), C("9.45"));
    Calc->FinaliseSale(1);

    EXPECT_TRUE(messages.empty()) << messages.front();
    const TRows rows = Read();
    const std::string n = Trans();
    EXPECT_EQ(Only(rows, 'H'), (TRows{{"H|" + n, "PUR|10.00|0.55|9.45"}}));
    EXPECT_EQ(Only(rows, 'L'), (TRows{
                                   {"L|1", n + "|2|1.000|3.60|0.00|3.60|"},   // priced at the offer price
                                   {"L|2", n + "|9|1.000|6.50|10.00|5.85|"},
                               }));
    EXPECT_EQ(Only(rows, 'T'),
              With(before,
                   {
                       // tax per line: 3.60/11 = 0.327 -> 0.33, 5.85/11 = 0.532 -> 0.53
                       {"T|1|01", "1.0000|3.60|0.33|0.00"},
                       {"T|1|03", "1.0000|5.85|0.53|0.00"},
                       {"T|8|01", "2.0000|9.45|0.86|0.00"},
                       {"T|2|01", "2.0000|10.10|0.00|0.00"},   // gross: unit prices 3.60 + 6.50
                       {"T|2|02", "1.0000|9.45|0.00|0.00"},
                       {"T|2|03", "1.0000|0.00|0.00|0.00"},
                       {"T|2|04", "1.0000|9.45|0.00|0.00"},    // 10.00 less 0.55 change
                       {"T|3|80", "1.0000|9.45|0.00|0.00"},
                       {"T|2|11", "1.0000|0.86|0.00|0.00"},
                       {"T|2|15", "1.0000|0.00|0.00|0.00"},
                       {"T|2|32", "0.0000|0.00|0.00|0.00"},
                       {"T|3|72", "0.0000|0.00|0.00|0.00"},
                       {"T|3|189", "1.0000|0.65|0.00|0.00"},   // key 1: 6.50 - 5.85
                       {"T|7|65", "1.0000|0.90|0.00|0.00"},    // offer "A" (character 65): its saving
                       {"T|4|11", "2.0000|9.45|0.00|0.00"},
                       {"T|4|111", "1.0000|9.45|0.00|0.00"},
                       // clerk 1; the percentage discount 6.50 - 5.85 = 0.65 in DISCDYES
                       {"T|5|1", "2.0000|9.45|0.00|0.65"},
                   }));
    EXPECT_EQ(Only(rows, 'P'), (TRows{
                                   {"P|2", "1.000|3.60|1.50|3.60|3.60|-1.000"},
                                   {"P|9", "1.000|5.85|1.50|5.85|5.85|-1.000"},
                               }));
    EXPECT_EQ(Only(rows, 'S'), (TRows{
                                   {"S|S2", "99.000|1.000|3.60|1.50|1.000"},
                                   {"S|S9", "99.000|1.000|5.85|1.50|1.000"},
                               }));
}

// A refund in refund mode (the flag still on when the sale is posted): a Flat White
// (4.50) and a Croissant (5.00) taken back, 9.50 cash handed out.
TEST_F(WholeSale, RefundInRefundMode) {
    Calc->ToggleRefund();
    Sell("1");
    Sell("11");
    PayCash("-9.50");
    ASSERT_EQ(SaleMoney->CalcTotal(), C("-9.50"));
    Calc->FinaliseSale(1);
    Calc->ToggleRefund();

    EXPECT_TRUE(messages.empty()) << messages.front();
    const TRows rows = Read();
    const std::string n = Trans();
    EXPECT_EQ(Only(rows, 'H'), (TRows{{"H|" + n, "PUR|-9.50|0.00|-9.50"}}));
    EXPECT_EQ(Only(rows, 'L'), (TRows{
                                   {"L|1", n + "|1|-1.000|4.50|0.00|-4.50|"},
                                   {"L|2", n + "|11|-1.000|5.00|0.00|-5.00|"},
                               }));
    EXPECT_EQ(Only(rows, 'T'),
              With(before,
                   {
                       // tax per line, with the lines' own sign: -4.50/11 -> -0.41, -5.00/11 -> -0.45
                       {"T|1|01", "-1.0000|-4.50|-0.41|0.00"},
                       {"T|1|03", "-1.0000|-5.00|-0.45|0.00"},
                       {"T|8|01", "-2.0000|-9.50|-0.86|0.00"},
                       {"T|2|01", "-2.0000|-9.50|0.00|0.00"},
                       {"T|2|02", "-1.0000|-9.50|0.00|0.00"},
                       {"T|2|13", "2.0000|9.50|0.00|0.00"},    // refunds: minus the refunded units and value
                       {"T|2|03", "1.0000|0.00|0.00|0.00"},
                       {"T|2|04", "1.0000|-9.50|0.00|0.00"},
                       {"T|3|80", "1.0000|-9.50|0.00|0.00"},
                       {"T|2|11", "1.0000|-0.86|0.00|0.00"},   // as the departments: negative
                       {"T|2|111", "1.0000|0.86|0.00|0.00"},   // GST returns: minus the collected tax
                       {"T|2|15", "1.0000|0.00|0.00|0.00"},
                       {"T|2|32", "0.0000|0.00|0.00|0.00"},
                       {"T|3|72", "0.0000|0.00|0.00|0.00"},
                       {"T|4|11", "-2.0000|-9.50|0.00|0.00"},
                       {"T|4|111", "1.0000|-9.50|0.00|0.00"},
                       {"T|5|1", "-2.0000|-9.50|0.00|0.00"},
                   }));
    // cost 1.50 x -1; on hand 0 + 1
    EXPECT_EQ(Only(rows, 'P'), (TRows{
                                   {"P|1", "-1.000|-4.50|-1.50|-4.50|-4.50|1.000"},
                                   {"P|11", "-1.000|-5.00|-1.50|-5.00|-5.00|1.000"},
                               }));
    EXPECT_EQ(Only(rows, 'S'), (TRows{
                                   {"S|S1", "101.000|-1.000|-4.50|-1.50|-1.000"},
                                   {"S|S11", "101.000|-1.000|-5.00|-1.50|-1.000"},
                               }));
}

// A layby of two Flat Whites and a Toast (15.50) with a 5.00 cash deposit; taken back for
// editing, a Long Black (4.00) added and finished again without a new payment. Then the
// next sale's first finalisation fails after its number was taken and is tried again.
TEST_F(WholeSale, LaybyAndItsRedo) {
    Hub().SetSaleType("LBY");
    Sell("1", "2");
    Sell("9");
    PayCash("5.00");
    SaleMoney->SetDeposit(C("5.00"));
    Calc->FinaliseSale(1);
    const std::string n = Trans();
    // No shopper can be chosen yet: the message the finalisation gives for that.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Program Logic Error - Contact Supplier: Layby payment with no customer details - ZelCalcs"}));
    messages.clear();

    // The layby screen takes it back: the stored lines and what was paid so far.
    SaleMoney->ClearTenders();
    SaleMoney->SetDeposit(C("5.00"));
    Calc->KeepPreviousVersion();
    Sell("4");
    main->RecalcTotals();
    SaleMoney->ResetTotal(SaleMoney->CalcTotal());
    SaleMoney->SetNetSale(C("19.50"));
    Calc->FinaliseSale(1);
    EXPECT_EQ(Trans(), n);
    EXPECT_EQ(messages.size(), 1u);   // the same shopper message, nothing else
    messages.clear();

    TRows rows = Read();
    // The earlier header stays where it lay under the next number, with the 5.00 cash it
    // took (the drawer has it from then); the redo's record takes its 15.50 back out of the
    // sales; the layby under its number took nothing at the redo.
    const std::string kept = std::to_string(std::stoll(n) + 1), back = std::to_string(std::stoll(n) + 2);
    EXPECT_EQ(Only(rows, 'H'), (TRows{{"H|" + n, "LBY|0.00|0.00|19.50"},
                                      {"H|" + kept, "LBD|5.00|0.00|15.50"},
                                      {"H|" + back, "LBR|0.00|0.00|15.50"}}));
    EXPECT_EQ(Only(rows, 'L'), (TRows{
                                   {"L|1", n + "|1|2.000|4.50|0.00|9.00|"},
                                   {"L|2", n + "|9|1.000|6.50|0.00|6.50|"},
                                   {"L|3", n + "|4|1.000|4.00|0.00|4.00|"},
                               }));
    // 19.50 owing 14.50 after the 5.00; tax inside 19.50 x 10/110 = 1.77
    EXPECT_EQ(Only(rows, 'Y'), (TRows{{"Y|" + n, "19.50|14.50|1.77"}}));
    // Each row: the first version, minus the same, plus the new version.
    const TRows totals = With(before, {
                                          {"T|1|01", "3.0000|13.00|1.18|0.00"},   // 9.00 (0.82) + 4.00 (0.36)
                                          {"T|1|03", "1.0000|6.50|0.59|0.00"},    // 6.50/11 -> 0.59
                                          {"T|8|01", "4.0000|19.50|1.77|0.00"},
                                          {"T|2|01", "4.0000|19.50|0.00|0.00"},   // 15.50 - 15.50 + 19.50
                                          {"T|2|02", "1.0000|19.50|0.00|0.00"},
                                          {"T|2|03", "1.0000|0.00|0.00|0.00"},
                                          {"T|2|04", "1.0000|5.00|0.00|0.00"},    // the deposit, once
                                          // GST method accruals (the default): a layby's tax is posted
                                          {"T|2|11", "1.0000|1.77|0.00|0.00"},
                                          {"T|2|15", "1.0000|0.00|0.00|0.00"},
                                          {"T|3|80", "1.0000|5.00|0.00|0.00"},
                                          {"T|2|32", "0.0000|0.00|0.00|0.00"},
                                          {"T|3|72", "0.0000|0.00|0.00|0.00"},
                                          {"T|3|91", "1.0000|5.00|0.00|0.00"},    // layby payments
                                          {"T|3|99", "1.0000|19.50|0.00|0.00"},   // layby sales
                                          {"T|4|11", "4.0000|19.50|0.00|0.00"},
                                          {"T|4|111", "1.0000|19.50|0.00|0.00"},
                                          {"T|5|1", "4.0000|19.50|0.00|0.00"},
                                      });
    EXPECT_EQ(Only(rows, 'T'), totals);
    const TRows items = {
        {"P|1", "2.000|9.00|3.00|9.00|9.00|-2.000"},
        {"P|4", "1.000|4.00|1.50|4.00|4.00|-1.000"},
        {"P|9", "1.000|6.50|1.50|6.50|6.50|-1.000"},
    };
    EXPECT_EQ(Only(rows, 'P'), items);
    EXPECT_EQ(Only(rows, 'S'), (TRows{
                                   {"S|S1", "98.000|2.000|9.00|3.00|2.000"},
                                   {"S|S4", "99.000|1.000|4.00|1.50|1.000"},
                                   {"S|S9", "99.000|1.000|6.50|1.50|1.000"},
                               }));

    // The next sale: a Latte (4.80) for 5.00 cash. Its first finalisation takes a number
    // and fails (the running totals are busy); the retry posts it once and leaves the
    // layby alone.
    main->ResetForNewSale();
    Hub().SetSaleType("PUR");
    Sell("3");
    PayCash("5.00");
    DM->tTrSum.Open();
    EXPECT_THROW(Calc->FinaliseSale(1), EPosError);
    DM->tTrSum.Close();
    const std::string next = Trans();
    ASSERT_NE(next, n);
    Calc->FinaliseSale(1);
    EXPECT_EQ(Trans(), next);
    rows = Read();
    // 4.80/11 = 0.436 -> 0.44; 5.00 less 0.20 change
    EXPECT_EQ(Only(rows, 'T'), With(totals, {
                                                {"T|1|01", "4.0000|17.80|1.62|0.00"},
                                                {"T|8|01", "5.0000|24.30|2.21|0.00"},
                                                {"T|2|01", "5.0000|24.30|0.00|0.00"},
                                                {"T|2|02", "2.0000|24.30|0.00|0.00"},
                                                {"T|2|03", "2.0000|0.00|0.00|0.00"},
                                                {"T|2|04", "2.0000|9.80|0.00|0.00"},
                                                {"T|3|80", "2.0000|9.80|0.00|0.00"},
                                                {"T|2|11", "2.0000|2.21|0.00|0.00"},
                                                {"T|2|15", "2.0000|0.00|0.00|0.00"},
                                                {"T|4|11", "5.0000|24.30|0.00|0.00"},
                                                {"T|4|111", "2.0000|24.30|0.00|0.00"},
                                                {"T|5|1", "5.0000|24.30|0.00|0.00"},
                                            }));
    EXPECT_EQ(Only(rows, 'P'), With(items, {{"P|3", "1.000|4.80|1.50|4.80|4.80|-1.000"}}));
}

} // namespace
