/*
 * Turns the open order table into the text for the supplier. Both functions count a row only when
 * it is not deleted and its QTY is not zero, so they agree on whether anything is ordered. Both
 * also move the table's cursor: SupplyOrderLines leaves it at Eof, SupplyOrderHasItems on the
 * first row that counts.
 */
#include "bpl/setup/ZelSupplies.h"

#include "bpl/settings/ZelIni.h"
#include "bpl/setup/ZelItemEdit.h"
#include "bpl/shell/ZelGlobals.h"
#include "dbf/DbfTable.h"

bool SupplyOrderHasItems(TDbfTable& BuyList) {
    for (BuyList.First(); !BuyList.Eof(); BuyList.Next())
        if (!BuyList.Deleted() && !BuyList.FieldByName("QTY").AsCurrency().IsZero()) return true;
    return false;
}

std::vector<std::string> SupplyOrderLines(TDbfTable& BuyList) {
    std::vector<std::string> lines;
    if (Ini)
        for (const std::string& v : {Ini->GetInvMsg(1), Ini->ReadString("Reg", "RegOwner", ""), Ini->GetCust1(),
                                     Ini->GetCust2(), Ini->GetPhone(), Ini->GetFax()}) {
            const std::string t = TrimmedText(v);
            if (!t.empty()) lines.push_back(t);
        }
    // Added even without Ini, when the text simply starts with this blank line.
    lines.emplace_back();
    for (BuyList.First(); !BuyList.Eof(); BuyList.Next()) {
        if (BuyList.Deleted()) continue;
        TDbfField& qty = BuyList.FieldByName("QTY");
        if (qty.AsCurrency().IsZero()) continue;
        lines.push_back(TrimmedText(qty.AsString()) + " x " + TrimmedText(BuyList.FieldByName("ITEM").AsString()));
    }
    return lines;
}
