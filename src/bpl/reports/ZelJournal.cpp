// Loading a recorded sale into the sale state: the header's values, its tenders and its
// lines with the part payments taken on it.
#include "bpl/reports/ZelJournal.h"

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

std::string Text(TDbfTable& T, const char* Field) { return T.FieldByName(Field).AsString(); }
Currency Money(TDbfTable& T, const char* Field) { return T.FieldByName(Field).AsCurrency(); }

// A negative value marks text that cannot be read. Zero could not serve, because it is midnight, a
// valid time. Callers must test for it before adding the result to a date.
TDateTime TryTime(const std::string& Text) {
    try {
        return ParseTime(Text);
    } catch (const std::exception&) {
        return TDateTime(-1);
    }
}

// The layby's deposit (INVTOTAL less OWING): from the open layby table, which then stands
// on it, else looked up by number; false when there is none.
bool LaybyPaid(const std::string& Number, Currency& Paid) {
    if (!DM) return false;
    TDMTable& lay = DM->tLaybyHead;
    auto paid = [&] {
        // With INVTOTAL 200.00 and OWING 150.00 the deposit is 50.00. The lambda returns true so
        // that it can end both return expressions below, and Paid stays untouched when no layby is
        // found.
        Paid = Money(lay, "INVTOTAL") - Money(lay, "OWING");
        return true;
    };
    if (lay.Active()) return !lay.Eof() && paid();
    TTableOnTag on(lay, "LYBNUMHD");
    return NtxFindKey(lay, Number, true) && paid();
}

// The debtor of a charge or payment: by account, else by short name; then its invoice.
// A debtor that is gone is said and no debtor carried on: the sale must not land on another.
void LoadDebtor(TDbfTable& Head, TPosGlobals& G) {
    // Trimmed because SelectDebtor compares its argument with trimmed values, so trailing blanks
    // would make every match fail.
    const std::string account = CalcTrim(Text(Head, "DEBTOR_ACC"));
    if (!TfJournal::SelectDebtor(account)) {
        G.MessageOk("Debtor " + account + " not found", "POS");
        // Leaves before the invoice lookup, so InvoiceNo and InvoiceBalance are not set from this
        // record.
        return;
    }
    const std::string order = CalcTrim(Text(Head, "ORDERNO"));
    bool found = false;
    if (DM && !order.empty()) {
        try {
            TTableOnTag on(DM->tInvHead, "INVNUMHD");
            if (NtxFindKey(DM->tInvHead, order, true)) {
                G.InvoiceNo = Text(DM->tInvHead, "ORDERNO");
                if (Debtors) Debtors->InvoiceBalance = Money(DM->tInvHead, "ACCBAL");
                found = true;
            }
        } catch (const EAbort&) {
            // The silent abort has to pass through to stop the load. Other errors are only logged,
            // and the operator then gets the message below, as for an invoice that is gone or a
            // blank ORDERNO.
            throw;
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("TfJournal.LoadSaleHeader - INVHEAD: ") + e.what());
        }
    }
    if (!found) G.MessageOk("Can't find invoice " + order, "POS");
}

}  // namespace

TDateTime TfJournal::ParseTrnTime(const std::string& Text) {
    TDateTime t = TryTime(Text);
    if (t.Value < 0) {
        std::string plain;
        for (char c : Text)
            if (c != '.') plain += c;
        // The second try drops every dot, so "10:15 p.m." is read again as "10:15 pm".
        t = TryTime(plain);
    }
    return t.Value < 0 ? TDateTime() : t;
}

std::string TfJournal::FormatTrnTime(const std::string& Text) { return FormatDateTime("hh:nn", ParseTrnTime(Text)); }

bool TfJournal::SelectDebtor(const std::string& Account) {
    if (!Debtors) return true;
    Debtors->SelectAccount(Account);
    if (CalcTrim(Debtors->AccountNum) != Account) Debtors->SelectShortName(Account);
    // The short name is tried only after the account failed to match, so either may match here. An
    // empty Account counts as success, and so does running without a Debtors object.
    if (!Account.empty() && CalcTrim(Debtors->AccountNum) != Account && CalcTrim(Debtors->ShortName) != Account) {
        Debtors->SelectAccount("");
        return false;
    }
    return true;
}

void TfJournal::LoadSaleHeader(TDbfTable& Head) {
    ZelAssert(PosGlobals != nullptr, "the global state is not made", "ZelJournal");
    TPosGlobals& g = *PosGlobals;
    const std::string type = CalcTrim(Text(Head, "TR_TYPE"));
    g.SetSaleType(type);
    g.SetSaleID(Text(Head, "SALE_ID"));
    g.SetSurchAmt(Money(Head, "SURCH_AMT"));
    const TDateTime pickTime = TryTime(Text(Head, "PICKTIME"));
    // The time is a fraction of a day added to the date: 18:00 adds 0.75. An unreadable PICKTIME
    // adds 0, since adding the -1 marker would move the pickup to the day before.
    g.PickupTime = TDateTime(Head.FieldByName("PICKDATE").AsDateTime().Value + (pickTime.Value < 0 ? 0 : pickTime.Value));
    LoadSaleTenders(Head);
    const std::string customer = CalcTrim(Text(Head, "CUSTOMER"));
    if (!customer.empty() && Shopper) Shopper->SelectAccount(customer);
    if (type == "CHG" || type == "PAY") LoadDebtor(Head, g);
    // For this type DEBTOR_ACC holds the room, so no debtor is looked up.
    if (type == "RCH") {
        g.RoomNo = Text(Head, "DEBTOR_ACC");
        g.GuestName.clear();
    }
    g.SetTransNum(Text(Head, "NUMBER"));
    // ParseTrnTime turns its failure marker into a default time, so its result can be added
    // without a test.
    g.SetWhen(TDateTime(Head.FieldByName("INVDATE").AsDateTime().Value + ParseTrnTime(Text(Head, "TRN_TIME")).Value));
    g.GrossSale = Currency();
}

void TfJournal::LoadSaleTenders(TDbfTable& Head) {
    ZelAssert(SaleMoney != nullptr, "the global state is not made", "ZelJournal");
    TPosMoney& m = *SaleMoney;
    m.SetCashOutAmt(Money(Head, "CASHOUT"));
    m.SetCashAmt(Money(Head, "CASH_AMT"));
    m.SetFSAmt(Money(Head, "FS_AMT"));
    m.SetVouchAmt(Money(Head, "VOUCH_AMT"));
    m.SetGiveAwayAmt(Money(Head, "giveaw_amt"));
    m.SetCheckAmt(Money(Head, "CHQ_AMT"));
    for (int n = 1; n <= TPosMoney::CardCount; ++n)
        m.SetCardAmount(n, Head.FieldByName("CCARD" + std::to_string(n) + "_AMT").AsCurrency());
    // The column name has room for one character, so 1 to 9 are digits and 10 becomes custmA_AMT.
    // An eleventh tender would read that same column again.
    for (int n = 1; n <= TPosMoney::CustomCount; ++n)
        m.SetCustomAmt(n, Head.FieldByName(std::string("custm") + (n < 10 ? char('0' + n) : 'A') + "_AMT").AsCurrency());
    // INVTOTAL includes the card surcharge: 102.00 with a surcharge of 2.00 leaves 100.00 due.
    // Keep this after the card amounts are loaded.
    m.SetTotalDue(Money(Head, "INVTOTAL") - m.GetCardSurchargeTotal());
    m.SetTip(Money(Head, "TIP_AMT"));
    m.SetDollarDiscount(Money(Head, "DOL_DISC"));
    if (CalcTrim(Text(Head, "TR_TYPE")) == "LBY") {
        Currency paid;
        // The deposit is set only when the layby is found; otherwise this method leaves it as it
        // was.
        if (LaybyPaid(Text(Head, "NUMBER"), paid)) m.SetDeposit(paid);
    }
}

void TfJournal::LoadSaleLines(TDbfTable& Lines, int Flag) {
    ZelAssert(CurrentSale != nullptr && PosGlobals != nullptr, "the global state is not made", "ZelJournal");
    TSell& sale = *CurrentSale;
    sale.Clear();
    // Rows come in the table's current order and range, so the caller must have limited Lines to
    // one sale. The table is left at its end.
    for (Lines.First(); !Lines.Eof(); Lines.Next()) {
        if (CalcTrim(Text(Lines, "PSTATUS")) == "PP") {
            sale.AddPartPayFromDataset(Lines);
            // Skips the count below: rows of 2 and 1.5 with one part payment add 3.5 to NumItems.
            continue;
        }
        sale.AddItemFromDataset(Lines, Flag != 0);
        PosGlobals->NumItems += Money(Lines, "QTY");
    }
}
