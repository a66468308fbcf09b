// The sales header POSHEAD and line POSLINE records of a sale, a drawer opening, a
// cancelled sale and a table move.
#include <cctype>

#include "bpl/sale/ZelCalc.h"
#include "bpl/sale/ZelCalcLinks.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/shell/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"

using namespace dbfvalue;

namespace {

// Throws instead of handing back null, so callers use the reference without a check of their own.
TPosGlobals& Hub() {
    if (!PosGlobals) throw EZelGeneralError("The global state is not made");
    return *PosGlobals;
}

TDM& Data() {
    if (!DM) throw EZelGeneralError("The sales records cannot be written: the data module is not open");
    return *DM;
}

// A new record's columns are blank: only values that differ are written.
void Text(TDbfTable& t, const char* name, const std::string& value) {
    // The trim serves only the test: a value that is written keeps its trailing blanks. Blank text
    // is skipped, so this cannot clear a column that already holds something; it suits freshly
    // appended records only.
    if (!TrimRight(value).empty()) t.FieldByName(name).SetAsString(value);
}
void Money(TDbfTable& t, const char* name, Currency value) {
    if (value != Currency()) t.FieldByName(name).SetAsCurrency(value);
}
void Date(TDbfTable& t, const char* name, TDateTime value) {
    // The time of day is dropped here. Where it matters it goes into a text column of its own,
    // such as TRN_TIME or PICKTIME.
    if (!value.IsEmpty()) t.FieldByName(name).SetAsDateTime(DateOf(value));
}

// Trimmed before padding, so stray blanks around the number do not use up the nine places.
std::string Number9(const std::string& number) { return PadLeft(Trim(number), 9); }

// Card numbers are kept as their last four digits only.
std::string LastFour(const std::string& card) {
    // Separators are dropped before counting: "1234-5678" gives "5678", while "123" stays "123".
    // The cast matters because isdigit is undefined for a negative char.
    std::string digits;
    for (char c : card)
        if (isdigit(static_cast<unsigned char>(c))) digits += c;
    return digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
}

}  // namespace

// Everything that needs another Calc call is worked out before CalcAppendRecord, so a failure in
// one of those calls comes before the header record is begun.
void TCalc::WritePosHead(const std::string& Comment, const std::string& LaybyAccount) {
    TPosGlobals& g = Hub();
    if (!SaleMoney) throw EZelGeneralError("The sale money is not made");
    const TPosMoney& m = *SaleMoney;
    const std::string type = g.SaleType();
    std::string saleId = g.SaleID();
    // A sale without an ID gets one from CalcSaleFlag, except for types FSD and CSH, whose SALE_ID
    // then stays blank.
    if (saleId.empty() && type != "FSD" && type != "CSH") saleId = CalcSaleFlag();
    std::string debtor;
    if (type == "CHG")
        debtor = CalcDebtorAccount();
    else if (type == "RCH")
        debtor = g.RoomNo;
    const TCalcShopper shopper = CalcShopper();
    const std::string clerk = CalcClerkNumber();
    const std::string store = CalcStoreNumber();
    // Read once, so INVDATE and TRN_TIME describe the same moment.
    const TDateTime when = g.When();
    const TDateTime pickup = g.PickupTime;
    CalcAppendRecord(Data().tPosHead, [&](TDbfTable& t) {
        Text(t, "NUMBER", Number9(g.TransNum()));
        Text(t, "SALE_ID", saleId);
        Text(t, "TR_TYPE", type);
        Text(t, "TERMINAL", g.TerminalID);
        Text(t, "STORNUM", store);
        Text(t, "ORDERNO", g.InvoiceNo);
        Date(t, "INVDATE", when);
        Text(t, "CLERK", clerk);
        Text(t, "USERDEF1", g.RefField[0]);
        Text(t, "CARRIER", g.RefField[1]);
        Text(t, "CARDOCKET", g.RefField[2]);
        Text(t, "ING_TXN", g.EftTxnRef);
        // The Comment argument counts only for types LBY and LPY; for other types it is ignored
        // and the hub's Reason is stored.
        Text(t, "COMMENT", type == "LBY" || type == "LPY" ? Comment : g.Reason);
        Text(t, "CUSTOMER", shopper.Account);
        Text(t, "DEBTOR_ACC", debtor);
        Money(t, "CASHOUT", m.CashOutAmt());
        Money(t, "CHANGE_AMT", m.GetChange());
        Money(t, "CASH_AMT", m.CashAmt());
        Money(t, "FS_AMT", m.FSAmt());
        Money(t, "VOUCH_AMT", m.VouchAmt());
        Money(t, "SURCH_AMT", g.SurchAmt());
        Money(t, "TIP_AMT", m.Tip());
        Money(t, "DOL_DISC", m.DollarDiscount());
        Money(t, "CHQ_AMT", m.CheckAmt());
        Text(t, "CHQ_NUM", g.ChequeNo);
        Text(t, "VOUCH_NUM", g.VoucherNo);
        Money(t, "giveaw_amt", m.GiveAwayAmt());
        // Cards count from 1 in the money object and the column names but from 0 in CardNo: card 1
        // goes to CCARD1_AMT and CCARD1_NUM and reads CardNo[0].
        for (int i = 1; i <= TPosMoney::CardCount; ++i) {
            const std::string n = std::to_string(i);
            Money(t, ("CCARD" + n + "_AMT").c_str(), m.GetCardAmount(i));
            Text(t, ("CCARD" + n + "_NUM").c_str(), LastFour(g.CardNo[static_cast<size_t>(i - 1)]));
        }
        Text(t, "TRN_TIME", FormatTime(when));
        // Rounded after the card surcharge is added, so the two parts are not rounded separately.
        Money(t, "INVTOTAL", RoundCurrency(m.NetSale() + m.GetCardSurchargeTotal(), 2));
        for (int i = 1; i <= TPosMoney::CustomCount; ++i) {
            // The index takes a single character, which keeps the name within the ten characters a
            // DBF column allows: 9 gives custm9_AMT and 10 gives custmA_AMT. This naming has room
            // for ten amounts.
            const std::string name = std::string("custm") + (i < 10 ? char('0' + i) : 'A') + "_AMT";
            Money(t, name.c_str(), m.CustomAmt(i));
        }
        Text(t, "LAYBY_ACC", LaybyAccount);
        Date(t, "PICKDATE", pickup);
        // The unset pickup is tested here because Text sees only the formatted string, not whether
        // a time was set.
        if (!pickup.IsEmpty()) Text(t, "PICKTIME", FormatTime(pickup));
        Money(t, "VOUCHSOLD", g.VouchBuy);
    });
}

// Writes the item lines and then the part payments of the current sale under the hub's transaction
// number, which must be set beforehand. The table is closed again only if it was opened here, so a
// caller that already had it open keeps it open.
void TCalc::WritePosLines(bool LeaveOutResumed) {
    TPosGlobals& g = Hub();
    TDMTable& t = Data().tPosLine;
    const bool opened = !t.Active();
    if (opened) t.Open();
    try {
        if (CurrentSale) {
            for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
                TSellItem& line = CurrentSale->Line(i);
                if ((LeaveOutResumed && line.Resumed) || line.CODE.empty()) continue;
                t.Append();
                WritePosLine(line, t);
                t.Post();
            }
            const std::string store = CalcStoreNumber();
            // Part payments go into the same table, told apart by PSTATUS "PP". LeaveOutResumed
            // has no effect on them.
            for (int i = 1; i <= CurrentSale->PartPayCount; ++i) {
                const TIPartPay& pp = CurrentSale->PartPay(i);
                t.Append();
                Text(t, "CODE", pp.CODE);
                Text(t, "TRSNUM", g.TransNum());
                Text(t, "DESC", pp.DESC);
                Money(t, "PRICE", pp.Amount);
                Text(t, "STORENUM", store);
                Text(t, "TERMINAL", g.TerminalID);
                Text(t, "CLERK", pp.CLERK);
                Text(t, "TIME", pp.TIME);
                Text(t, "PSTATUS", "PP");
                t.Post();
            }
        }
        t.Flush();
    } catch (...) {
        // Only the record still being filled is cancelled; lines posted earlier in the loop are
        // not taken back.
        if (t.State() != TDataSetState::Browse && t.State() != TDataSetState::Inactive) t.Cancel();
        if (opened) t.Close();
        throw;
    }
    if (opened) t.Close();
}

void TCalc::OpenDrawer() {
    TPosGlobals& g = Hub();
    // The number first: a drawer opening the server cannot number posts nothing.
    const std::string number = CalcNextTransNo(true);
    TPostingPlan p;
    // Counts one opening with no amount.
    p.Add("3", "95", "No Sale", Currency(1), Currency());
    PostPlan(p, "OpenDrawer");
    const TDateTime now = TClock::Now();
    const std::string clerk = CalcClerkNumber();
    const std::string store = CalcStoreNumber();
    CalcAppendRecord(Data().tPosHead, [&](TDbfTable& t) {
        Text(t, "TERMINAL", g.TerminalID);
        Text(t, "CLERK", clerk);
        Text(t, "TR_TYPE", "NS");
        Date(t, "INVDATE", now);
        Text(t, "TRN_TIME", FormatTime(now));
        Text(t, "STORNUM", store);
        // The number is kept local: this method does not put it into the hub, as CancelSale and
        // WriteTableMove do.
        Text(t, "NUMBER", Number9(number));
    });
}

// In training nothing is numbered, posted or written, so this test has to come first.
void TCalc::CancelSale(bool LeaveOutResumed) {
    if (CalcTraining()) return;
    TPosGlobals& g = Hub();
    // A number the sale already has is reused. It must be in the hub before the records, because
    // both the header and WritePosLines read it there.
    if (Trim(g.TransNum()).empty()) g.SetTransNum(CalcNextTransNo(true));
    TPostingPlan p;
    p.Add("2", "20", "Cancelled Sales", Currency(1), SaleMoney ? SaleMoney->CalcTotal() : Currency());
    PostPlan(p, "CancelSale");
    // The header total is summed from the lines, apart from the posted SaleMoney total. With lines
    // of 10.00 and a resumed 4.00 it is 10.00 when resumed lines are left out, otherwise 14.00.
    Currency total;
    if (CurrentSale)
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
            const TSellItem& line = CurrentSale->Line(i);
            if (!(LeaveOutResumed && line.Resumed)) total += line.LINETOT;
        }
    const TDateTime now = TClock::Now();
    const std::string clerk = CalcClerkNumber();
    const std::string store = CalcStoreNumber();
    CalcAppendRecord(Data().tPosHead, [&](TDbfTable& t) {
        Text(t, "TERMINAL", g.TerminalID);
        Text(t, "CLERK", clerk);
        Text(t, "TR_TYPE", "C");
        Text(t, "COMMENT", g.Reason);
        Date(t, "INVDATE", now);
        Text(t, "TRN_TIME", FormatTime(now));
        Text(t, "STORNUM", store);
        Text(t, "NUMBER", Number9(g.TransNum()));
        Money(t, "INVTOTAL", RoundCurrency(total, 2));
        Text(t, "SALE_ID", g.SaleID());
        Text(t, "NAME", g.ReasonName);
        Text(t, "PHONE", g.ReasonPhone);
    });
    WritePosLines(LeaveOutResumed);
}

void TCalc::WriteTableMove(const std::string& From, const std::string& To) {
    TPosGlobals& g = Hub();
    // A move takes a new number each time, replacing whatever the hub held. It writes a header
    // only, with no posting and no lines: the old table goes into COMMENT and the new one into
    // CUSTOMER.
    g.SetTransNum(CalcNextTransNo(true));
    const TDateTime now = TClock::Now();
    const std::string clerk = CalcClerkNumber();
    const std::string store = CalcStoreNumber();
    CalcAppendRecord(Data().tPosHead, [&](TDbfTable& t) {
        Text(t, "TR_TYPE", "M");
        Date(t, "INVDATE", now);
        Text(t, "STORNUM", store);
        Text(t, "TERMINAL", g.TerminalID);
        Text(t, "TRN_TIME", FormatTime(now));
        Text(t, "COMMENT", From);
        Text(t, "CUSTOMER", To);
        Text(t, "NUMBER", Number9(g.TransNum()));
        Text(t, "CLERK", clerk);
    });
}
