#include "bpl/data/ZelCashKept.h"

#include "bpl/data/ZelDataUtil.h"
#include "dbf/DbfTable.h"

Currency CashKept(TDbfTable& Head) {
    const Currency cash = Head.FieldByName("CASH_AMT").AsCurrency();
    const std::string type = zeldata::TrimText(Head.FieldByName("TR_TYPE").AsString());
    // A paid-out or pickup records the cash it took out of the drawer.
    if (type == "PO" || type == "DP") return -cash;
    TDbfField* change = Head.FindField("CHANGE_AMT");
    TDbfField* cashOut = Head.FindField("CASHOUT");
    return cash - (change ? change->AsCurrency() : Currency()) - (cashOut ? cashOut->AsCurrency() : Currency());
}
