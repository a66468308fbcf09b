#pragma once
// A store with laybys made by the sale engine, and payments taken against them the way
// the layby screen takes them: the row locked, the tender in the sale money, the payment
// posted.
#include "bpl/accounts/ZelLayby.h"
#include "bpl/posting/CalcTestStore.h"
#include "bpl/posting/ZelCalcLinks.h"

class LaybyStoreTest : public CalcStoreTest {
public:
    // A layby sale of one line (10% tax inside the price, or none) for the shopper, with
    // the deposit in cash. Returns its number.
    std::string MakeLayby(const char* total, const char* deposit, const std::string& account = "S77", int tax = 1) {
        Sale.Clear();
        TSellItem& l = Line("2", total);
        l.TAX = tax;
        l.TaxRate = tax == 0 ? Currency() : C("10");
        Globals->SetSaleType("LBY");
        ShopperAccount = account;
        SaleMoney->Clear();
        SaleMoney->ResetTotal(C(total));
        SaleMoney->SetNetSale(C(total));
        SaleMoney->SetDeposit(C(deposit));
        SaleMoney->SetCashAmt(C(deposit));
        Globals->GrossSale = C(total);
        Globals->LaybySeq = 1;
        Posting.FinaliseSale(1);
        Sale.Clear();
        return PadLeft(std::to_string(LastTrans), 9);
    }
    // Positions tLaybyHead on the layby (opened with its number index).
    bool OpenOn(const std::string& number) {
        TDMTable& t = Dm->tLaybyHead;
        if (!t.Active()) t.Open();
        return NtxFindKey(t, number, true);
    }
    // The tender screen's money for a layby payment of Amount in cash (or by cheque: cash
    // is rounded to five cents).
    void TenderCash(Currency owing, const char* amount, bool cheque = false) {
        SaleMoney->Clear();
        SaleMoney->ResetTotal(owing);
        SaleMoney->SetDeposit(C(amount));
        SaleMoney->SetNetSale(C(amount));
        SaleMoney->SetDepositMode(true);
        if (cheque) SaleMoney->SetCheckAmt(C(amount));
        else SaleMoney->SetCashAmt(C(amount));
    }
    // A cash payment of the layby: locked, tendered, posted.
    layby::TPaymentResult PayCash(const std::string& number, const char* cash, bool cheque = false) {
        EXPECT_TRUE(OpenOn(number));
        EXPECT_TRUE(layby::LockRow());
        TenderCash(layby::OwingNow(), cash, cheque);
        auto r = layby::PostPayment(SaleMoney->GetTenderTotal() - SaleMoney->GetChange(), layby::TakeNumber());
        Dm->tLaybyHead.Close();
        return r;
    }
    Currency LaybyMoney(const std::string& number, const std::string& field) {
        auto t = Table("LAYBYHED.DBF");
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName("NUMBER").AsString() == number) return t->FieldByName(field).AsCurrency();
        return Currency(-999999);
    }
    // "type/layby_acc/cash" of every POSHEAD record.
    std::vector<std::string> Heads() {
        std::vector<std::string> out;
        auto t = Table("POSHEAD.DBF");
        for (t->First(); !t->Eof(); t->Next())
            out.push_back(t->FieldByName("TR_TYPE").AsString() + "/" + CalcTrim(t->FieldByName("LAYBY_ACC").AsString()) +
                          "/" + t->FieldByName("CASH_AMT").AsCurrency().ToString(2));
        return out;
    }
};
