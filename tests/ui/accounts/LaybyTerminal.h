#pragma once
// Laybys on a started terminal: one taken by the sale engine for a member, and the layby
// form as the start menu makes it.
#include <memory>
#include <string>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "ui/accounts/Layby.h"
#include "ui/shell/Welcome.h"

namespace laybytest {

// One of the item at price, 10% tax inside it, sold by clerk 2.
inline void SetLine(TSellItem& l, const char* code, const char* price) {
    l.CODE = code;
    l.DESC = std::string("Item ") + code;
    l.PRICE[0] = Currency::Parse(price);
    l.QTY = Currency::Parse("1");
    l.DEPT = 1;
    l.GROUP = 1;
    l.TAX = 1;
    l.TaxRate = Currency::Parse("10");
    l.LINETOT = Currency::Parse(price);
    l.CLERK = "2";
}

// A layby of one item taken by the sale engine for the member, deposit in cash; its number.
inline std::string MakeLayby(TPosGlobals& Hub, const char* total, const char* deposit, const std::string& member) {
    const Currency t = Currency::Parse(total), d = Currency::Parse(deposit);
    Shopper->SelectAccount(member);
    TSell& s = *CurrentSale;
    s.Clear();
    SetLine(s.Items(1), "1", total);
    Hub.SetSaleType("LBY");
    SaleMoney->Clear();
    SaleMoney->ResetTotal(t);
    SaleMoney->SetNetSale(t);
    SaleMoney->SetDeposit(d);
    SaleMoney->SetCashAmt(d);
    Hub.GrossSale = t;
    Hub.LaybySeq = 1;
    std::string number;
    DM->GetNextTransNo(false, number);   // as the sales screen numbers a sale before its tender
    Hub.SetTransNum(number);
    Calc->FinaliseSale(1);
    s.Clear();
    return Hub.TransNum();
}

// The layby form as the start menu's maker makes it.
inline std::unique_ptr<TfLaybyForm> Form(TfWelcome& Welcome) {
    auto made = Welcome.Links.MakeLayby(nullptr);
    auto* f = dynamic_cast<TfLaybyForm*>(made.get());
    if (f) made.release();
    return std::unique_ptr<TfLaybyForm>(f);
}

}  // namespace laybytest
