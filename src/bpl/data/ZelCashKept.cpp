#include "bpl/data/ZelCashKept.h"

#include "bpl/data/ZelDataUtil.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfErrors.h"

Currency CashKept(TDbfTable& Head) {
    const Currency cash = Head.FieldByName("CASH_AMT").AsCurrency();
    const std::string type = zeldata::TrimText(Head.FieldByName("TR_TYPE").AsString());
    // A paid-out or pickup records the cash it took out of the drawer.
    if (type == "PO" || type == "DP") return -cash;
    TDbfField* change = Head.FindField("CHANGE_AMT");
    TDbfField* cashOut = Head.FindField("CASHOUT");
    return cash - (change ? change->AsCurrency() : Currency()) - (cashOut ? cashOut->AsCurrency() : Currency());
}

TCashColumns::TCashColumns(const TDbfTable& Head)
    : Cash(Head.FieldIndex("CASH_AMT")), Type(Head.FieldIndex("TR_TYPE")), Change(Head.FieldIndex("CHANGE_AMT")),
      CashOut(Head.FieldIndex("CASHOUT")) {
    for (const auto& [at, name] : {std::pair{Cash, "CASH_AMT"}, {Type, "TR_TYPE"}})
        if (at < 0) throw EDatabaseError(std::string("Field '") + name + "' not found in " + Head.FileName());
}

Currency CashKept(const TDbfRecord& Head, const TCashColumns& Columns) {
    const Currency cash = Head.AsCurrency(Columns.Cash);
    const std::string type = zeldata::TrimText(Head.AsString(Columns.Type));
    if (type == "PO" || type == "DP") return -cash;
    return cash - (Columns.Change >= 0 ? Head.AsCurrency(Columns.Change) : Currency()) -
           (Columns.CashOut >= 0 ? Head.AsCurrency(Columns.CashOut) : Currency());
}
