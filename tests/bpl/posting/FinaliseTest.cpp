// Finalising sales into a real store: the cash sale's rows, refunds, training, part
// payments, charge sales with their invoices, laybys (taken, deleted, finished again
// unchanged), the discount-key row, a locked item record, and the shopper messages.
#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <tuple>

#include "CalcTestStore.h"
#include "bpl/reports/ZelClerkReport.h"
#include "dbf/NtxIndex.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "common/FileNames.h"

namespace {

struct TQD {
    Currency Q, D;
    bool Found = false;
};

class FinaliseTest : public CalcStoreTest {
public:
    TQD Row(const std::string& categ, const std::string& numbr) {
        auto t = Table("TRSUM100.DBF");
        TQD r;
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName("CATEG").AsString() == categ &&
                t->FieldByName("NUMBR").RawText() == PadLeft(numbr, 5)) {
                r.Found = true;
                r.Q = t->FieldByName("QYES").AsCurrency();
                r.D = t->FieldByName("DYES").AsCurrency();
            }
        return r;
    }
    // Field of the first record of a table whose key field holds the value.
    std::string Field(const std::string& table, const std::string& keyField, const std::string& key,
                      const std::string& field) {
        auto t = Table(table);
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName(keyField).AsString() == key) return t->FieldByName(field).AsString();
        return "missing";
    }
    Currency Money(const std::string& table, const std::string& keyField, const std::string& key, const std::string& field) {
        auto t = Table(table);
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName(keyField).AsString() == key) return t->FieldByName(field).AsCurrency();
        return Currency(-999999);
    }
    Currency ItemColumn(const std::string& code, const std::string& field) {
        return Money("PLU__100.DBF", "PLU_NUM", PadLeft(code, 16), field);
    }
    // A layby of one line at 100.00 with the deposit paid in cash.
    void Layby(const char* deposit) {
        Line("2", "100.00");
        Globals->SetSaleType("LBY");
        ShopperAccount = "S77";
        SaleMoney->ResetTotal(C("100"));
        SaleMoney->SetNetSale(C("100"));
        SaleMoney->SetDeposit(C(deposit));
        SaleMoney->SetCashAmt(C(deposit));
        Globals->GrossSale = C("100");
    }
    // What the layby screen does when it takes the stored layby back for editing: loaded
    // afresh, it is no longer the sale just stored (which would only print again).
    void TakeBack() {
        Globals->SetPostedSale("");
        Posting.KeepPreviousVersion();
    }
};

TEST_F(FinaliseTest, GoldenCashSale) {
    Line("1", "10.00");
    PayCash("20.00");
    Posting.FinaliseSale(1);

    EXPECT_EQ(Globals->TransNum(), "     1001");
    for (auto [categ, numbr] : std::vector<std::pair<const char*, const char*>>{
             {"1", "05"}, {"8", "03"}, {"2", "01"}, {"2", "02"}, {"2", "04"}, {"3", "80"}, {"4", "15"}, {"4", "115"}, {"5", "7"}}) {
        TQD r = Row(categ, numbr);
        EXPECT_TRUE(r.Found) << categ << "/" << numbr;
        EXPECT_EQ(r.Q, C("1")) << categ << "/" << numbr;
        EXPECT_EQ(r.D, C("10")) << categ << "/" << numbr;
    }
    EXPECT_EQ(Row("2", "03").Q, C("1"));
    EXPECT_EQ(Row("2", "03").D, Currency());
    EXPECT_TRUE(Row("3", "72").Found);
    EXPECT_EQ(Row("3", "72").Q, Currency());
    EXPECT_TRUE(Row("2", "32").Found);
    EXPECT_EQ(Row("2", "11").D, C("0.91"));   // tax inside the 10% price
    EXPECT_EQ(Field("TRSUM100.DBF", "NUMBR", "   05", "DESCRIP"), "Department 05");

    EXPECT_EQ(Count("POSLINE.DBF"), 1);
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1001", "TR_TYPE"), "PUR");
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1001", "CASH_AMT"), C("20"));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1001", "CHANGE_AMT"), C("10"));
    EXPECT_EQ(ItemColumn("1", "QSALEP_YES"), C("1"));
    EXPECT_EQ(ItemColumn("1", "DSALEP_YTD"), C("10"));
    EXPECT_EQ(Money("STOCK10_.DBF", "STOKCODE", "S1", "DSALES_YES"), C("10"));
    EXPECT_EQ(Printer.Printed, (std::vector<std::string>{"     1001x1"}));
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// Nobody signed on: the sale and its cancellation are refused before anything is written.
TEST_F(FinaliseTest, NothingIsStoredWithoutAClerk) {
    CalcLinks.ClerkNumber = [] { return std::string("     "); };
    Line("1", "10.00");
    PayCash("20.00");
    EXPECT_THROW(Posting.FinaliseSale(1), EZelGeneralError);
    EXPECT_THROW(Posting.CancelSale(false), EZelGeneralError);
    EXPECT_EQ(Count("POSHEAD.DBF"), 0);
    EXPECT_EQ(Count("POSLINE.DBF"), 0);
    EXPECT_TRUE(Printer.Printed.empty());
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

TEST_F(FinaliseTest, RefundSaleCountsBackwards) {
    Line("1", "10.00", "-1");
    SaleMoney->ResetTotal(C("-10"));
    SaleMoney->SetNetSale(C("-10"));
    Globals->GrossSale = C("-10");
    Settings.PrintRefund = true;
    Posting.FinaliseSale(1);
    EXPECT_EQ(Row("2", "01").Q, C("-1"));
    EXPECT_EQ(Row("2", "01").D, C("-10"));
    EXPECT_EQ(Row("2", "13").Q, C("1"));
    EXPECT_EQ(Row("2", "13").D, C("10"));
    EXPECT_EQ(Row("2", "02").Q, C("-1"));
    EXPECT_EQ(Row("2", "111").D, C("0.91"));
    EXPECT_EQ(ItemColumn("1", "QSALEP_YES"), C("-1"));
    EXPECT_EQ(Printer.Dockets, (std::vector<std::string>{"4:-10.00"}));
}

TEST_F(FinaliseTest, TrainingSaleWritesOnlyItsTotal) {
    Training = true;
    Line("1", "10.00");
    PayCash("10.00");
    auto before = Totals();
    Posting.FinaliseSale(2);
    EXPECT_EQ(Globals->TransNum(), "     1001");
    auto after = Totals();
    EXPECT_EQ(Row("2", "99").Q, C("1"));
    EXPECT_EQ(Row("2", "99").D, C("10"));
    after.erase(Key("2", "99"));
    EXPECT_EQ(before, after);
    EXPECT_EQ(Count("POSLINE.DBF"), 0);
    EXPECT_EQ(Count("POSHEAD.DBF"), 0);
    EXPECT_EQ(ItemColumn("1", "QSALEP_YES"), Currency());
    EXPECT_EQ(Printer.Printed, (std::vector<std::string>{"     1001x2"}));
}

// 4.00 was taken earlier (posted then, on a record of its own); the header carries the 6.00
// the sale took when it ended, the receipt both.
TEST_F(FinaliseTest, PartPaymentsEndAsLinesAndTheHeaderShowsWhatTheSaleTookLast) {
    Line("1", "10.00");
    TIPartPay& first = Sale.AddPartPay();
    first.CODE = "PPCASH";
    first.DESC = "Cash";
    first.Amount = C("4");
    first.TIME = "1400";
    SaleMoney->ResetTotal(C("10"));
    SaleMoney->SetNetSale(C("10"));
    SaleMoney->SetPartPaid(C("4"));
    SaleMoney->SetCashAmt(C("6"));
    Globals->GrossSale = C("10");
    Posting.FinaliseSale(1);

    auto lines = Table("POSLINE.DBF");
    std::vector<std::string> codes;
    for (lines->First(); !lines->Eof(); lines->Next())
        codes.push_back(lines->FieldByName("CODE").AsString() + "|" + lines->FieldByName("PSTATUS").AsString() + "|" +
                        lines->FieldByName("PRICE").AsCurrency().ToString(2));
    EXPECT_EQ(codes, (std::vector<std::string>{"1||10.00", "PPCASH|PP|4.00", "PPCASH|PP|6.00"}));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1001", "CASH_AMT"), C("6"));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1001", "INVTOTAL"), C("10"));
    EXPECT_EQ(SaleMoney->CashAmt(), C("10"));
    EXPECT_EQ(Row("2", "38").D, C("-4"));   // +6 when taken, -10 when the sale ends
    EXPECT_EQ(Row("2", "04").D, C("6"));
}

// A 50.00 sale: 10.00 paid by card with 20.00 cash out (30.00 on the card), then the rest,
// 40.00, in cash. The drawer: -20.00 handed out, +40.00 taken = 20.00; cash out 20.00; card
// 30.00; cash taken 40.00. The part payment's record keeps its cash out.
TEST_F(FinaliseTest, APartPaymentsCashOutLeavesTheDrawer) {
    Line("1", "50.00");
    SaleMoney->ResetTotal(C("50"));
    SaleMoney->SetNetSale(C("10"));
    SaleMoney->SetCardAmount(1, C("30"));
    SaleMoney->SetCashOutAmt(C("20"));
    Globals->GrossSale = C("50");
    Sale.RecordPartPayment();
    SaleMoney->ClearTenders();
    SaleMoney->SetNetSale(C("50"));
    SaleMoney->SetCashAmt(C("40"));
    Posting.FinaliseSale(1);
    EXPECT_EQ(Row("2", "04").D, C("20"));
    EXPECT_EQ(Row("3", "65").D, C("20"));
    EXPECT_EQ(Row("2", "06").D, C("30"));
    EXPECT_EQ(Row("3", "80").D, C("40"));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1001", "CASHOUT"), C("20"));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1001", "CCARD1_AMT"), C("30"));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1002", "CASH_AMT"), C("40"));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1002", "CASHOUT"), Currency());
}

TEST_F(FinaliseTest, ChargeSaleUsesAnOpenCreditNoteFirst) {
    for (int setting : {1, 0}) {
        SCOPED_TRACE(setting);
        AppendTo(Dm->tInvHead, [&](TDbfTable& t) {
            t.FieldByName("NUMBER").SetAsString("CN" + std::to_string(setting));
            t.FieldByName("CUSTOMER").SetAsString(PadLeft("1001", 16));
            t.FieldByName("TR_TYPE").SetAsString("PCR");
            t.FieldByName("OWING").SetAsCurrency(C("20"));
        });
        Settings.AllocateOldestInvoices = setting;
        DebtorAccount = "1001";
        Sale.Clear();
        Globals->SetTransNum("");
        Line("3", "50.00");
        Globals->SetSaleType("CHG");
        SaleMoney->Clear();
        SaleMoney->ResetTotal(C("50"));
        SaleMoney->SetNetSale(C("50"));
        SaleMoney->SetChargeAmt(C("50"));
        Globals->GrossSale = C("50");
        Posting.FinaliseSale(1);
        const std::string number = std::to_string(LastInvoice);
        EXPECT_EQ(Money("INVHEAD.DBF", "NUMBER", number, "OWING"), setting == 1 ? C("30") : C("50"));
        EXPECT_EQ(Money("INVHEAD.DBF", "NUMBER", number, "INVTOTAL"), C("50"));
        EXPECT_EQ(Field("INVHEAD.DBF", "NUMBER", number, "TR_TYPE"), "INV");
        EXPECT_EQ(Money("INVHEAD.DBF", "NUMBER", "CN" + std::to_string(setting), "OWING"), setting == 1 ? Currency() : C("20"));
        EXPECT_EQ(Field("INVLINE.DBF", "INVNUM", number, "ITEMCODE"), PadLeft("3", 16));
        EXPECT_EQ(Field("POSHEAD.DBF", "TR_TYPE", "CHG", "DEBTOR_ACC"), "1001");
    }
    EXPECT_EQ(Released, 2);
    EXPECT_EQ(Row("2", "05").D, C("100"));
    EXPECT_EQ(Row("9", "02").Q, C("2"));
    EXPECT_EQ(Row("9", "01").D, C("100"));
}

TEST_F(FinaliseTest, ChargeRefundIsACreditNoteAndAnUnknownDebtorPostsNoCharge) {
    DebtorAccount = "1001";
    Line("3", "10.00", "-1");
    Globals->SetSaleType("CHG");
    SaleMoney->ResetTotal(C("-10"));
    SaleMoney->SetNetSale(C("-10"));
    SaleMoney->SetChargeAmt(C("-10"));
    Globals->GrossSale = C("-10");
    Posting.FinaliseSale(1);
    const std::string number = std::to_string(LastInvoice);
    EXPECT_EQ(Field("INVHEAD.DBF", "NUMBER", number, "TR_TYPE"), "PCR");
    EXPECT_EQ(Money("INVLINE.DBF", "INVNUM", number, "QTY"), C("1"));
    EXPECT_EQ(Row("2", "05").Q, C("-1"));
    EXPECT_EQ(Row("2", "05").D, C("-10"));

    DebtorAccount = "9999";
    Sale.Clear();
    Globals->SetTransNum("");
    Line("3", "10.00");
    SaleMoney->Clear();
    SaleMoney->ResetTotal(C("10"));
    SaleMoney->SetNetSale(C("10"));
    SaleMoney->SetChargeAmt(C("10"));
    Posting.FinaliseSale(1);
    EXPECT_EQ(Messages.back(), "Program Error - Contact Supplier: Could not find debtor in calculations.");
    EXPECT_EQ(Row("2", "05").D, C("-10"));   // no charge totals for it
    EXPECT_EQ(Count("INVHEAD.DBF"), 1);
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1002", "TR_TYPE"), "CHG");
}

TEST_F(FinaliseTest, LaybyOfOneHundredWithTwentyDown) {
    Layby("20");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Money("LAYBYHED.DBF", "NUMBER", "     1001", "OWING"), C("80"));
    EXPECT_EQ(Money("LAYBYHED.DBF", "NUMBER", "     1001", "INVTOTAL"), C("100"));
    EXPECT_EQ(Field("LAYBYHED.DBF", "NUMBER", "     1001", "CUSTOMER"), "S77");
    EXPECT_EQ(Row("3", "99").Q, C("1"));
    EXPECT_EQ(Row("3", "99").D, C("100"));
    EXPECT_EQ(Row("3", "91").Q, C("1"));
    EXPECT_EQ(Row("3", "91").D, C("20"));
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1001", "TR_TYPE"), "LBY");
}

TEST_F(FinaliseTest, LaybyPaidInFullAsksForATaxInvoice) {
    YesAnswer = true;
    Layby("100");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Messages.back(), "Layby: Print tax invoice?");
    EXPECT_EQ(Printer.Printed.size(), 2u);
    EXPECT_EQ(Globals->SaleType(), "");
}

TEST_F(FinaliseTest, DeletingALaybyWithThirtyPaid) {
    Layby("30");
    Posting.FinaliseSale(1);
    const auto before = Totals();
    auto lay = std::ref(Dm->tLaybyHead);
    lay.get().Open();
    lay.get().First();
    ASSERT_TRUE(Posting.DeleteLayby());
    lay.get().Close();
    auto delta = [&](const std::string& categ, const std::string& numbr, const char* field) {
        auto after = Totals();
        auto get = [&](const std::map<std::string, TRow>& m) {
            auto it = m.find(Key(categ, numbr));
            return it == m.end() ? Currency() : Currency::Parse(it->second.at(field).empty() ? "0" : it->second.at(field));
        };
        return get(after) - get(before);
    };
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1002", "TR_TYPE"), "LBR");
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1002", "CASH_AMT"), C("-30"));
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1001", "TR_TYPE"), "LBD");
    EXPECT_EQ(delta("2", "13", "DYES"), C("30"));
    EXPECT_EQ(delta("3", "187", "DYES"), C("30"));
    EXPECT_EQ(delta("3", "287", "DYES"), C("100"));
    EXPECT_EQ(delta("2", "02", "QYES"), C("-1"));
    EXPECT_EQ(delta("2", "02", "DYES"), C("-100"));
    EXPECT_EQ(delta("2", "04", "DYES"), C("-30"));
    EXPECT_EQ(ItemColumn("2", "QSALEP_YES"), Currency());   // the item's sale taken back
    EXPECT_EQ(ItemColumn("2", "DSALEP_YES"), Currency());
}

TEST_F(FinaliseTest, DeletingALaybyRedoneTwiceGivesItsDepositBackOnce) {
    Layby("30");
    Posting.FinaliseSale(1);
    for (int redo = 0; redo < 2; ++redo) {
        TakeBack();
        SaleMoney->SetCashAmt(Currency());   // nothing more paid
        Posting.FinaliseSale(1);
    }
    const auto before = Totals();
    Dm->tLaybyHead.Open();
    Dm->tLaybyHead.First();
    ASSERT_TRUE(Posting.DeleteLayby());
    Dm->tLaybyHead.Close();
    // 1001 the layby, 1002/1004 its earlier versions, 1003/1005 their take-backs, 1006 the deletion
    for (const char* n : {"     1002", "     1004"}) EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", n, "TR_TYPE"), "LBD") << n;
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1001", "TR_TYPE"), "LBD");
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1006", "TR_TYPE"), "LBR");
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1006", "CASH_AMT"), C("-30"));
    Currency cash;
    auto head = Table("POSHEAD.DBF");
    for (head->First(); !head->Eof(); head->Next()) cash += head->FieldByName("CASH_AMT").AsCurrency();
    EXPECT_EQ(cash, Currency());   // 30.00 taken, 30.00 given back
    const auto after = Totals();
    // worked by hand: one layby of 100.00 with 30.00 paid, taken back once
    for (const auto& [categ, numbr, field, want] : std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"2", "13", "DYES", "30"}, {"2", "02", "QYES", "-1"}, {"2", "02", "DYES", "-100"}, {"2", "04", "DYES", "-30"}}) {
        auto get = [&](const std::map<std::string, TRow>& m) {
            auto it = m.find(Key(categ, numbr));
            return it == m.end() || it->second.at(field).empty() ? Currency() : Currency::Parse(it->second.at(field));
        };
        EXPECT_EQ(get(after) - get(before), C(want)) << categ << "/" << numbr << " " << field;
    }
}

TEST_F(FinaliseTest, DeletingALaybyWhoseSaleIsGoneChangesNothing) {
    AppendTo(Dm->tLaybyHead, [](TDbfTable& t) {
        t.FieldByName("NUMBER").SetAsString("      404");
        t.FieldByName("INVTOTAL").SetAsCurrency(C("50"));
    });
    const auto before = Totals();
    Dm->tLaybyHead.Open();
    Dm->tLaybyHead.First();
    EXPECT_FALSE(Posting.DeleteLayby());
    Dm->tLaybyHead.Close();
    EXPECT_EQ(Messages.back(), "Delete Failed: Could not find original Layby in PosHead.dbf!");
    EXPECT_EQ(Totals(), before);
    EXPECT_EQ(Count("POSHEAD.DBF"), 0);
}

TEST_F(FinaliseTest, RedoOfAnUnchangedLaybyLeavesEveryTotalAsOnePosting) {
    Layby("20");
    Line("4", "2.50", "2").DISCOUNT = C("10");
    Sale.Line(2).LINETOT = C("4.50");
    SaleMoney->ResetTotal(C("104.50"));
    SaleMoney->SetNetSale(C("104.50"));
    Globals->GrossSale = C("104.50");
    Posting.FinaliseSale(1);
    const auto once = Totals();
    const Currency qtyOnce = ItemColumn("2", "QSALEP_YTD");
    TakeBack();
    Posting.FinaliseSale(1);   // TransNum kept: the earlier version is undone first
    EXPECT_EQ(Totals(), once);
    EXPECT_EQ(ItemColumn("2", "QSALEP_YTD"), qtyOnce);
    EXPECT_EQ(Count("POSLINE.DBF"), 2);
    EXPECT_EQ(Count("LAYBYHED.DBF"), 1);
    // the earlier version kept where it lay under a number of its own, its value taken
    // back on the redo's record, and the layby under its number
    EXPECT_EQ(Count("POSHEAD.DBF"), 3);
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1001", "TR_TYPE"), "LBY");
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1002", "TR_TYPE"), "LBD");
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1002", "LAYBY_ACC"), "     1001");
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1002", "INVTOTAL"), C("104.50"));
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1003", "TR_TYPE"), "LBR");
    EXPECT_EQ(Field("POSHEAD.DBF", "NUMBER", "     1003", "LAYBY_ACC"), "");
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1003", "INVTOTAL"), C("104.50"));
    EXPECT_EQ(Money("POSHEAD.DBF", "NUMBER", "     1003", "CASH_AMT"), Currency());
}

TEST_F(FinaliseTest, RedoWithAThirdLineKeepsOneLaybyAndThreeLines) {
    Layby("20");
    Line("4", "2.50");
    SaleMoney->ResetTotal(C("102.50"));
    SaleMoney->SetNetSale(C("102.50"));
    Posting.FinaliseSale(1);
    TakeBack();
    Line("5", "4.00");
    SaleMoney->ResetTotal(C("106.50"));
    SaleMoney->SetNetSale(C("106.50"));
    Posting.FinaliseSale(1);
    EXPECT_EQ(Count("POSLINE.DBF"), 3);
    EXPECT_EQ(Count("LAYBYHED.DBF"), 1);
    EXPECT_EQ(Row("3", "99").D, C("106.50"));
    EXPECT_EQ(ItemColumn("4", "QSALEP_YES"), C("1"));
    EXPECT_EQ(ItemColumn("5", "QSALEP_YES"), C("1"));
}

TEST_F(FinaliseTest, AMissingDiscountKeyRowIsMadeWithTheKeysName) {
    FinaliseLinks.DiscountKeyName = [](int key) { return "Staff " + std::to_string(key); };
    TSellItem& l = Line("1", "10.00");
    l.DISCRATE = 3;
    l.DISCOUNT = C("20");
    l.LINETOT = C("8");
    PayCash("8.00");
    const auto before = Totals();
    Posting.FinaliseSale(1);
    TQD r = Row("3", "389");
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.D, C("2"));
    EXPECT_EQ(Field("TRSUM100.DBF", "NUMBR", "  389", "DESCRIP"), "Staff 3");
    auto after = Totals();
    for (const auto& [key, row] : before)   // rows after it in key order untouched
        if (key.substr(0, 1) == "3") {
            EXPECT_EQ(after[key], row) << key;
        }
    EXPECT_EQ(Globals->nDiscAmt, C("2"));
}

// The item of a sale held at another terminal, by its record's lock or by the whole
// table's (as the item import holds it): the sale is told, kept, and posted once the item
// is free, never twice.
void SellWhileTheItemIsHeld(FinaliseTest& f, bool wholeTable) {
    f.Line("1", "10.00");
    f.PayCash("10.00");
    TDbfTable other;
    other.SetDatabaseName(f.DataDir);
    other.SetTableName("PLU__100.DBF");
    other.Open();
    ASSERT_TRUE(other.Locate({"PLU_NUM"}, {PadLeft("1", 16)}));
    ASSERT_TRUE(wholeTable ? other.TryFLock() : other.RLock());
    f.Posting.FinaliseSale(1);
    EXPECT_NE(f.Messages.back().find("in use at another terminal"), std::string::npos);
    EXPECT_EQ(f.ItemColumn("1", "QSALEP_YES"), Currency());
    EXPECT_EQ(f.Row("2", "01").D, C("10"));   // the rest is posted
    EXPECT_EQ(PostingJournal().Unfinished().size(), 1u);
    // while it stays unfinished the operator is told, at the start and at every sale
    EXPECT_EQ(f.Posting.ResumePostings(), 0);
    EXPECT_NE(f.Messages.back().find("stored but not fully posted yet: 1001"), std::string::npos) << f.Messages.back();
    other.Unlock();
    other.Close();
    const size_t told = f.Messages.size();
    EXPECT_EQ(f.Posting.ResumePostings(), 1);
    EXPECT_EQ(f.Messages.size(), told);
    EXPECT_EQ(f.ItemColumn("1", "QSALEP_YES"), C("1"));
    EXPECT_EQ(f.Row("2", "01").D, C("10"));   // nothing twice
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

TEST_F(FinaliseTest, AnItemLockedElsewhereIsQueuedAndPostedLater) { SellWhileTheItemIsHeld(*this, false); }

TEST_F(FinaliseTest, AnItemTableHeldByAnImportIsQueuedAndPostedLater) { SellWhileTheItemIsHeld(*this, true); }

TEST_F(FinaliseTest, VoucherMessagesWaitForTheServerAndCarryTheTransaction) {
    Settings.ShopLocal = false;  // the shoppers are kept on the server
    Line("1", "10.00");
    PayCash("0");
    SaleMoney->SetVouchAmt(C("10"));
    Globals->VoucherNo = "V55";
    Posting.FinaliseSale(1);
    TShopperOutbox box;
    // the line ends with its own id (posting and step), so it is taken once
    ASSERT_EQ(box.Waiting().size(), 1u);
    const std::string line = box.Waiting()[0];
    // the store id (Store:ID) joins the transaction number: the server's key of the change
    EXPECT_EQ(line.rfind("VOUCHER\xA6" "ADD\xA6V55\xA6-10\xA6" + Settings.StoreID + "1001\xA6", 0), 0u) << line;
    EXPECT_NE(line.find('/', line.rfind('\xA6')), std::string::npos) << line;
    // no server to ask: it did not answer, it did not refuse
    EXPECT_NE(Messages.back().find("did not answer about this sale's vouchers. They are kept and will be sent again"),
              std::string::npos)
        << Messages.back();
    EXPECT_EQ(Row("2", "26").D, C("10"));
}

// A receipt that fails once the sale is stored: told as stored, and finishing the sale
// again only offers the receipt, never a second posting.
TEST_F(FinaliseTest, APrinterFailingAfterThePostingNeverPostsTheSaleTwice) {
    Line("1", "10.00");
    PayCash("20.00");
    Printer.Fault = "Printer out of paper";
    ASSERT_NO_THROW(Posting.FinaliseSale(1));
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages.back().find("The sale is stored, but the receipt failed: Printer out of paper"), std::string::npos)
        << Messages.back();
    const auto stored = Totals();
    EXPECT_EQ(Row("2", "02").D, C("10"));

    Printer.Fault.clear();
    YesAnswer = true;
    Posting.FinaliseSale(1);   // the clerk's natural retry
    EXPECT_NE(Messages.back().find("is already stored. Print its receipt again?"), std::string::npos) << Messages.back();
    EXPECT_EQ(Printer.Printed, (std::vector<std::string>{"     1001x1"}));
    EXPECT_EQ(Totals(), stored);
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);

    YesAnswer = false;
    Posting.FinaliseSale(1);
    EXPECT_EQ(Printer.Printed.size(), 1u);
    EXPECT_EQ(Totals(), stored);

    // a new sale gets its own number and is posted
    Globals->SetTransNum("");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Count("POSHEAD.DBF"), 2);
    EXPECT_EQ(Row("2", "02").D, C("20"));
}

// The back office packed the item table between a crash and the resume: an item's step
// finds the item again by its code, a deleted item's step goes to the exceptions log, and
// the sale's other records are posted all the same.
TEST_F(FinaliseTest, AResumeAfterThePackOfTheItemTableFinishes) {
    FinaliseLinks.JournalPath = Dir.file("j.dat");
    auto item = [](const char* code, uint32_t rec) {
        TPostStep s;
        s.Kind = TPostKind::Add;
        s.Table = "tPLU_";
        s.KeyField = "PLU_NUM";
        s.Key = PadLeft(code, 16);
        s.RecNo = rec;
        s.Fields = {{'+', "QSALEP_YES", "1"}};
        return s;
    };
    TPostingPlan plan;
    plan.Add("2", "01", "Gross Sales", 1, 5);
    std::vector<TPostStep> steps{item("1", 1), item("2", 2)};
    for (auto& t : TotalSteps(plan)) steps.push_back(t);
    PostingJournal().Begin("     1001", "FinaliseSale", steps);   // the crash came right after
    const Currency sold2 = ItemColumn("2", "QSALEP_YES");
    const std::string before = QD("2", "01");

    Dm->tPLU_.SetExclusive(true);
    Dm->tPLU_.Open();
    Dm->tPLU_.GoTo(1);
    Dm->tPLU_.Delete();
    Dm->tPLU_.Pack();   // item 2 is record 1 now
    Dm->tPLU_.Close();
    Dm->tPLU_.SetExclusive(false);

    EXPECT_EQ(Posting.ResumePostings(), 1);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(ItemColumn("2", "QSALEP_YES"), sold2 + C("1"));
    EXPECT_NE(QD("2", "01"), before);
    const std::string log = postest::ReadFile(PostingJournal().ExceptionPath());
    EXPECT_NE(log.find("holds 1 any more"), std::string::npos) << log;
    EXPECT_EQ(log.find("holds 2 any more"), std::string::npos) << log;
    // a text for people: the step's separators as "¦" in UTF-8, no raw 0xA6 byte
    EXPECT_NE(log.find("(A\u00A6tPLU_\u00A6"), std::string::npos) << log;
    for (size_t at = log.find('\xA6'); at != std::string::npos; at = log.find('\xA6', at + 1))
        EXPECT_TRUE(at > 0 && log[at - 1] == '\xC2') << "a raw 0xA6 at " << at;
}

// A crash in the middle of a page split of the running totals' index left it marked and
// short of keys: the next posting rebuilds it first, so no total gets a second row.
TEST_F(FinaliseTest, AnIndexLeftDirtyByACrashIsRebuiltBeforeThePosting) {
    const std::string path = DataDir + "/TRNUM100.NTX";
    {
        auto ix = TNtxIndex::Open(path, false);
        std::vector<TNtxEntry> all;
        ix->ForEach([&](std::string_view k, uint32_t r) { all.push_back({std::string(k), r}); });
        for (size_t i = 0; i < all.size(); i += 2) ix->Remove(all[i].Key, all[i].RecNo);
    }
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "CUTSHORT", 8, 1016), 8);   // the engine's mark of a split cut short
    ::close(fd);
    ASSERT_TRUE(TNtxIndex::Open(path, false, true)->Dirty());

    Line("1", "10.00");
    PayCash("20.00");
    Posting.FinaliseSale(1);
    std::set<std::string> keys;
    int rows = 0;
    auto t = Table("TRSUM100.DBF");
    for (t->First(); !t->Eof(); t->Next(), ++rows) keys.insert(t->FieldByName("CATEG").AsString() + t->FieldByName("NUMBR").AsString());
    EXPECT_EQ(static_cast<int>(keys.size()), rows);   // no total twice
    auto ix = TNtxIndex::Open(path, false, true);
    EXPECT_FALSE(ix->Dirty());
    EXPECT_EQ(static_cast<int>(ix->Count()), rows);
}

TEST_F(FinaliseTest, ASaleThatFailedHalfWayIsCompletedNotPostedTwice) {
    Line("1", "10.00");
    PayCash("10.00");
    Posting.FinaliseSale(1);   // every row of such a sale now exists
    Globals->SetTransNum("");
    TDbfTable other;            // another terminal holds the gross-sales row
    other.SetDatabaseName(DataDir);
    other.SetTableName("TRSUM100.DBF");
    other.Open();
    ASSERT_TRUE(other.Locate({"CATEG", "NUMBR"}, {"2", "   01"}));
    ASSERT_TRUE(other.RLock());
    EXPECT_THROW(Posting.FinaliseSale(1), EZelGeneralError);
    EXPECT_EQ(Printer.Printed.size(), 1u);
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    other.Unlock();
    other.Close();
    Posting.FinaliseSale(1);   // the operator tries again: same number, completed from the journal
    EXPECT_EQ(Globals->TransNum(), "     1002");
    EXPECT_EQ(Row("2", "01").D, C("20"));
    EXPECT_EQ(Row("2", "03").Q, C("2"));
    EXPECT_EQ(ItemColumn("1", "QSALEP_YES"), C("2"));
    EXPECT_EQ(Count("POSHEAD.DBF"), 2);
    EXPECT_EQ(Count("POSLINE.DBF"), 2);
    EXPECT_EQ(Printer.Printed, (std::vector<std::string>{"     1001x1", "     1002x1"}));
}

// Item and stock period columns of one line of 3 at 2.50, by the item's and the stock
// item's set-up.
TEST_F(FinaliseTest, ItemAndStockPeriodColumns) {
    struct TCase {
        const char* ratio;
        bool countdown;
        const char* onHand;
        bool belowZero;
        const char* costP, *qSales, *onHandAfter;
    };
    const TCase cases[] = {
        {"0", false, "5", false, "3", "0", "2"},
        {"10", false, "5", false, "0.3", "0.3", "2"},
        {"0", true, "5", true, "3", "0", "5"},      // a count-down item keeps its on-hand
        {"0", false, "0", false, "3", "0", "0"},    // none on hand stays none
        {"0", false, "0", true, "3", "0", "-3"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(n);
        const std::string code = std::to_string(++n + 5), stock = "S" + code;
        Dm->tPLU_.Open();
        ASSERT_TRUE(Dm->tPLU_.Locate({"PLU_NUM"}, {PadLeft(code, 16)}));
        Dm->tPLU_.Edit();
        Dm->tPLU_.FieldByName("QTYPERSALE").SetAsCurrency(1);
        Dm->tPLU_.FieldByName("COUNTDOWN").SetAsBoolean(c.countdown);
        Dm->tPLU_.FieldByName("PQTYONHAND").SetAsCurrency(C(c.onHand));
        Dm->tPLU_.Post();
        Dm->tPLU_.Close();
        Dm->tStock.Open();
        ASSERT_TRUE(Dm->tStock.Locate({"STOKCODE"}, {stock}));
        Dm->tStock.Edit();
        Dm->tStock.FieldByName("UNITSRATIO").SetAsCurrency(C(c.ratio));
        Dm->tStock.FieldByName("AVGCOST").SetAsCurrency(1);
        Dm->tStock.Post();
        Dm->tStock.Close();
        Settings.OnHandBelowZero = c.belowZero;
        Sale.Clear();
        Globals->SetTransNum("");
        Line(code, "2.50", "3");
        PayCash("7.50");
        Posting.FinaliseSale(1);
        EXPECT_EQ(ItemColumn(code, "QSALEP_MTD"), C("3"));
        EXPECT_EQ(ItemColumn(code, "DSALEP_WTD"), C("7.5"));
        EXPECT_EQ(ItemColumn(code, "DSALEP_WK2"), C("7.5"));   // Monday the 14th: week 2
        EXPECT_EQ(ItemColumn(code, "DCOSTP_YES"), C(c.costP));
        EXPECT_EQ(ItemColumn(code, "PQTYONHAND"), C(c.onHandAfter));
        EXPECT_EQ(Money("STOCK10_.DBF", "STOKCODE", stock, "TOTALSTOCK"), C("97"));
        EXPECT_EQ(Money("STOCK10_.DBF", "STOKCODE", stock, "DSALES_YTD"), C("7.5"));
        EXPECT_EQ(Money("STOCK10_.DBF", "STOKCODE", stock, "DCOSTS_YES"), C(c.costP));
        EXPECT_EQ(Money("STOCK10_.DBF", "STOKCODE", stock, "QSALES_YES"), C(c.qSales));
        EXPECT_EQ(Money("STOCK10_.DBF", "STOKCODE", stock, "NSOLDDECT"), C(c.qSales));
        EXPECT_EQ(Field("STOCK10_.DBF", "STOKCODE", stock, "LASTSOLD"), "14/12/2026");
    }
}

TEST_F(FinaliseTest, OfferExportAndWarrantyRowsOfALine) {
    FinaliseLinks.OfferName = [](const std::string& id) { return "Offer " + id; };
    SaleHooks.ExportSale = [] { return true; };
    Globals->InvoiceNo = "INV9";
    TSellItem& a = Line("1", "10.00");
    a.OfferId = "A";
    a.OfferSaving = C("1.5");
    a.OfferPrice = C("10");
    TSellItem& b = Line("2", "4.00");
    b.OfferId = "AB";
    b.OfferSaving = C("0.5");
    b.OfferPrice = C("4");
    b.W_PERIOD = "12 months";
    b.DISCOUNT = C("25");
    PayCash("14.00");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Row("7", "65").D, C("1.5"));
    EXPECT_EQ(Row("7", "16706").D, C("0.5"));
    EXPECT_EQ(Field("TRSUM100.DBF", "NUMBR", "16706", "DESCRIP"), "Offer AB");
    EXPECT_EQ(Row("2", "16").Q, C("2"));
    EXPECT_EQ(Row("2", "16").D, C("14"));
    EXPECT_EQ(Count("SERIALS.DBF"), 1);
    EXPECT_EQ(Field("SERIALS.DBF", "INV_NUM", "INV9", "PERIOD"), "12 months");
    EXPECT_EQ(Money("SERIALS.DBF", "INV_NUM", "INV9", "AMOUNT"), C("3"));
}

TEST_F(FinaliseTest, ChargeSaleTakesTheStoresNextInvoiceNumberAndReleasesIt) {
    FinaliseLinks.GetInvoiceNo = nullptr;
    FinaliseLinks.ReleaseInvoiceNo = nullptr;
    DebtorAccount = "1001";
    Line("3", "50.00");
    Globals->SetSaleType("CHG");
    SaleMoney->ResetTotal(C("50"));
    SaleMoney->SetNetSale(C("50"));
    SaleMoney->SetChargeAmt(C("50"));
    Posting.FinaliseSale(1);
    ASSERT_FALSE(Globals->InvoiceNo.empty());
    EXPECT_EQ(Money("INVHEAD.DBF", "NUMBER", Globals->InvoiceNo, "INVTOTAL"), C("50"));
    auto k7 = Table("K7SETUP.DBF");
    EXPECT_TRUE(k7->RLock());   // no longer held
}

Currency Column(std::map<std::string, TRow>& totals, const std::string& key, const char* column) {
    auto it = totals.find(key);
    if (it == totals.end()) return Currency();   // a row not made yet holds nothing
    std::string v = it->second[column];
    v.erase(0, v.find_first_not_of(' '));
    return v.empty() ? Currency() : Currency::Parse(v);
}

// A refund's tax rows agree in sign with its department rows, whether the refund mode is
// still on when the sale is posted or the lines were entered negative without it.
TEST_F(FinaliseTest, ARefundsTaxFollowsItsLinesInBothRefundModeStates) {
    for (bool refundMode : {true, false}) {
        SCOPED_TRACE(refundMode);
        Globals->SetRefund(refundMode);
        Line("1", "10.00", "-1");
        SaleMoney->ResetTotal(C("-10"));
        SaleMoney->SetNetSale(C("-10"));
        SaleMoney->SetCashAmt(C("-10"));
        Globals->GrossSale = C("-10");
        auto before = Totals();
        Posting.FinaliseSale(1);
        auto after = Totals();
        // -10.00 x 10/110 = -0.909 -> -0.91 on the department, the tax row and (turned) GST returns
        EXPECT_EQ(Column(after, Key("1", "05"), "GSTYES") - Column(before, Key("1", "05"), "GSTYES"), C("-0.91"));
        EXPECT_EQ(Column(after, Key("2", "11"), "DYES") - Column(before, Key("2", "11"), "DYES"), C("-0.91"));
        EXPECT_EQ(Column(after, Key("2", "111"), "DYES") - Column(before, Key("2", "111"), "DYES"), C("0.91"));
        Globals->SetRefund(false);
        Sale.Clear();
        Globals->SetTransNum("");
        SaleMoney->Clear();
    }
}

// The collected tax is the sum of the lines' tax as the departments take it, each line
// rounded: 4.00 (0.364 -> 0.36) and 5.00 (0.455 -> 0.45) make 0.81, not 9/11 = 0.82.
TEST_F(FinaliseTest, TheCollectedTaxIsTheSumOfTheRoundedLines) {
    Line("1", "4.00", "1", 5);
    Line("2", "5.00", "1", 6);
    PayCash("9.00");
    Posting.FinaliseSale(1);
    auto t = Totals();
    EXPECT_EQ(Column(t, Key("1", "05"), "GSTYES"), C("0.36"));
    EXPECT_EQ(Column(t, Key("1", "06"), "GSTYES"), C("0.45"));
    EXPECT_EQ(Column(t, Key("2", "11"), "DYES"), C("0.81"));
}

// On a surcharge day a line costs more than its price: that is no discount. A real
// reduction still is, also when refunded.
TEST_F(FinaliseTest, OnlyRealReductionsCountAsDiscounts) {
    TSellItem& dear = Line("1", "10.00");
    dear.LINETOT = C("11.00");   // 10 % surcharge on the line
    TSellItem& cut = Line("2", "10.00", "-1");
    cut.DISCOUNT = C("10");
    cut.LINETOT = C("-9.00");    // a refunded line that had 10 % off
    PayCash("2.00");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Globals->nDiscAmt, C("-1.00"));   // only the refunded reduction, with its sign
    TQD r = Row("3", "89");
    EXPECT_EQ(r.D, C("-1.00"));
    EXPECT_EQ(r.Q, C("-1"));
}

// The debtor of a charge sale in refund mode, as the accounts area keeps it.
struct TDebtorSpy : TPosDebtors {
    int Reloads = 0;
    void SelectAccount(const std::string& A) override { AccountNum = A; }
    void Reload() override { ++Reloads; }
    bool RemoteOK() override { return true; }
    void FetchOwingInvoices() override {}
    void SyncInvoices() override {}
    void SwitchToLocalMode() override {}
};

// A charge refund taken in refund mode is a credit note that credits the account, and
// its totals are negative, though refund mode turns its lines for the receipt.
TEST_F(FinaliseTest, AChargeRefundInRefundModeIsACreditNote) {
    TDebtorSpy debtor;
    Debtors = &debtor;
    DebtorAccount = "1001";
    Globals->SetRefund(true);
    Line("3", "10.00", "-1");
    Globals->SetSaleType("CHG");
    SaleMoney->ResetTotal(C("-10"));
    SaleMoney->SetNetSale(C("-10"));
    SaleMoney->SetChargeAmt(C("-10"));
    Globals->GrossSale = C("-10");
    Posting.FinaliseSale(1);
    Globals->SetRefund(false);
    Debtors = nullptr;
    const std::string number = std::to_string(LastInvoice);
    EXPECT_EQ(Field("INVHEAD.DBF", "NUMBER", number, "TR_TYPE"), "PCR");
    EXPECT_EQ(Money("INVLINE.DBF", "INVNUM", number, "QTY"), C("1"));
    EXPECT_EQ(Money("INVLINE.DBF", "INVNUM", number, "PRICE"), C("-10"));
    // the account is credited by the sale's own posting, then the debtor shows it
    EXPECT_EQ(Money("DEBTORS.DBF", "ACCOUNTNUM", PadLeft("1001", 16), "CURRENTBAL"), C("-10"));
    EXPECT_EQ(Money("DEBTORS.DBF", "ACCOUNTNUM", PadLeft("1001", 16), "LST_PU_AMT"), C("-10"));
    EXPECT_EQ(debtor.Reloads, 1);
    EXPECT_EQ(Row("2", "05").Q, C("-1"));
    EXPECT_EQ(Row("2", "05").D, C("-10"));
    EXPECT_EQ(Row("9", "02").D, C("-10"));
    EXPECT_EQ(Row("4", "115").D, C("-10"));   // the sale's hour row takes the refund's sign too
}

// A later sale never reverses an edited layby a second time: the earlier version is
// forgotten once its redo is posted, and a retried sale of its own number has none.
TEST_F(FinaliseTest, AnEditedLaybyIsReversedOnce) {
    Layby("20");
    Posting.FinaliseSale(1);
    TakeBack();
    Line("5", "4.00");
    SaleMoney->ResetTotal(C("104"));
    SaleMoney->SetNetSale(C("104"));
    Globals->GrossSale = C("104");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Row("2", "01").D, C("104"));   // 100 - 100 + 104: the reversal takes its own gross
    EXPECT_EQ(Row("3", "99").D, C("104"));
    EXPECT_FALSE(Posting.HasPreviousVersion());
    EXPECT_EQ(Previous.ItemCount(), 0);

    // The next sale keeps its number after a failed first try and is finished again.
    Sale.Clear();
    Globals->SetTransNum("");
    Globals->SetSaleType("PUR");
    SaleMoney->Clear();
    Line("1", "10.00");
    PayCash("10.00");
    Dm->tTrSum.Open();
    EXPECT_THROW(Posting.FinaliseSale(1), EPosError);
    Dm->tTrSum.Close();
    Posting.FinaliseSale(1);
    EXPECT_EQ(Row("3", "99").D, C("104"));
    EXPECT_EQ(ItemColumn("2", "QSALEP_YTD"), C("1"));
    EXPECT_EQ(Row("2", "01").D, C("114"));
}

// The "DEL" record of a voided line and its POSLINE row go through the data module, so
// the indexes know them: the transaction's number finds both.
TEST_F(FinaliseTest, VoidRecordsAreFoundByTheirIndexes) {
    SaleHooks.NextTransNo = [this] { return PadLeft(std::to_string(++LastTrans), 9); };
    Line("1", "4.50");
    Line("2", "3.00");
    Sale.DeleteAndSave(1);
    SaleHooks.NextTransNo = nullptr;
    ASSERT_EQ(Sale.ItemCount(), 1);
    const std::string number = PadLeft("1001", 9);
    for (auto [table, tag, field] : {std::tuple{&Dm->tPosHead, "POSNUMHD", "TR_TYPE"},
                                     std::tuple{&Dm->tPosLine, "POSNUMLN", "CODE"}}) {
        SCOPED_TRACE(tag);
        table->Open();
        NtxSelectTag(*table, tag);
        ASSERT_TRUE(NtxFindKey(*table, number, true));
        EXPECT_EQ(table->FieldByName(field).AsString(), std::string(tag) == "POSNUMHD" ? "DEL" : "1");
        table->Close();
    }
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

struct ReportFigures : FinaliseTest {};

// Posted while the running totals are open, a sale still carries the clerk's drawer, so a
// shift report per drawer finds it; the record of a deleted line carries the line's value,
// which the shift report adds up as "Voided Items".
TEST_F(ReportFigures, ASaleCarriesItsDrawerAndADeletedLineItsValue) {
    CalcLinks.ClerkDrawer = [] { return std::string("NRECEIPT"); };
    SaleHooks.NextTransNo = [this] { return PadLeft(std::to_string(++LastTrans), 9); };
    Line("1", "4.50");
    Line("2", "3.00");
    Sale.DeleteAndSave(1);
    SaleHooks.NextTransNo = nullptr;
    PayCash("5.00");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Field("POSHEAD.DBF", "TR_TYPE", "PUR", "DRAWER"), "NRECEIPT");
    EXPECT_EQ(Money("POSHEAD.DBF", "TR_TYPE", "DEL", "INVTOTAL"), C("4.50"));
    EXPECT_EQ(Money("POSHEAD.DBF", "TR_TYPE", "PUR", "INVTOTAL"), C("3.00"));
}

// Gross sales count what was sold, as the X report's sales do. Clerk 7 rings a Flat White
// (4.50) and deletes it, sells a Toast (6.50); then rings 2 Flat White (9.00) and cancels
// the sale; then sells a Flat White (4.50). Sold: 2 lines for 11.00.
TEST_F(ReportFigures, TheClerksGrossSalesCountWhatWasSold) {
    SaleHooks.NextTransNo = [this] { return PadLeft(std::to_string(++LastTrans), 9); };
    Line("1", "4.50");
    Line("9", "6.50");
    Sale.DeleteAndSave(1);
    PayCash("10.00");
    Posting.FinaliseSale(1);
    Sale.Clear();
    Globals->SetTransNum("");
    Line("1", "4.50", "2");
    Posting.CancelSale(false);
    Sale.Clear();
    Globals->SetTransNum("");
    Line("1", "4.50");
    PayCash("5.00");
    Posting.FinaliseSale(1);
    SaleHooks.NextTransNo = nullptr;

    TClerkReport report;
    report.LoadClerks();
    report.Options.StartDate = report.Options.EndDate = EncodeDate(2026, 12, 14);
    report.Options.GroupBy = TClerkGrouping::None;
    std::vector<std::string> lines;
    report.ReportClerkSales("7", "Kim", lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Gross Sales                2    11.00"), lines.end())
        << ::testing::PrintToString(lines);
}

} // namespace

