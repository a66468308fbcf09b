// The sales header POSHEAD and line POSLINE records of a sale, a drawer opening, a
// cancelled sale and a table move.
#include <algorithm>
#include <cctype>

#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelPartPay.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "common/CardMask.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"

using namespace dbfvalue;

namespace {

// Gathers the columns of a header record from the global state and the sale money, then appends
// the record or hands it to the capture hook. Headers are first collected in a TRecord, so a
// writer can start from SaleHead or EventHead and add, replace or drop columns before AppendHead
// takes it. Sale lines and part payments go straight into the line table, one posted row at a
// time. The transaction number has to be settled before the records are built, because the header
// and the part-payment rows both read it.
TPosGlobals& Hub() {
    if (!PosGlobals) throw EZelGeneralError("The global state is not made");
    return *PosGlobals;
}

TDM& Data() {
    if (!DM) throw EZelGeneralError("The sales records cannot be written: the data module is not open");
    return *DM;
}

// The columns of one appended record. A new record's columns are blank: the data module
// writes only values that differ.
struct TRecord {
    // Names and Values run in parallel: entry i of one belongs to entry i of the other, so any
    // change has to touch both.
    std::vector<std::string> Names;
    std::vector<TFieldValue> Values;
    void Text(const char* name, const std::string& value) { Add(name, value); }
    void Money(const char* name, Currency value) { Add(name, value); }
    void Date(const char* name, TDateTime value) {
        // An empty date adds no column, which leaves it blank in the new record. DateOf cuts the
        // time of day, so callers store that separately as text.
        if (!value.IsEmpty()) Add(name, DateOf(value));
    }
    // Does not look for an earlier entry of the same name. Use Set when the column may already be
    // there, or the record carries it twice.
    void Add(const char* name, TFieldValue value) {
        Names.emplace_back(name);
        Values.push_back(std::move(value));
    }
    // Replaces a column's value, or adds it.
    void Set(const char* name, TFieldValue value) {
        for (size_t i = 0; i < Names.size(); ++i)
            if (Names[i] == name) {
                Values[i] = std::move(value);
                return;
            }
        Add(name, std::move(value));
    }
    // Does nothing when the name is absent, so a caller need not know whether an optional column
    // was added.
    void Drop(const char* name) {
        for (size_t i = 0; i < Names.size(); ++i)
            if (Names[i] == name) {
                Names.erase(Names.begin() + static_cast<std::ptrdiff_t>(i));
                Values.erase(Values.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
};

void AppendHead(const TRecord& r) {
    if (CalcAppendCapture) {   // the finalisation collects the header into its posting
        // The lambda holds r by reference, and WriteSaleHead passes a temporary, so the hook has
        // to run it before AppendHead returns to its caller.
        CalcAppendCapture(Data().tPosHead, [&](TDbfTable& t) { TDM::SaveData(t, r.Names, r.Values); });
        return;
    }
    Data().AppendRecord(Data().tPosHead, r.Names, r.Values);
}

// The POSLINE columns of a row written in place (lines and part payments).
void Text(TDbfTable& t, const char* name, const std::string& value) {
    // A value that is blank after trimming is not written, and the column keeps what the appended
    // row started with.
    if (!TrimRight(value).empty()) t.FieldByName(name).SetAsString(value);
}

constexpr TSettingId kExportSales = 153;   // Store:ExportSales: sales records mirrored to ".pos" files

// Trimmed before padding, so a number that already carries padding gives the same nine characters
// as the bare one.
std::string Number9(const std::string& number) { return PadLeft(Trim(number), 9); }

// The columns every drawer, cancel and table-move record starts with.
TRecord EventHead(const char* type, const std::string& number) {
    // One clock reading serves both the date and the time. Two readings around midnight could pair
    // one day's date with the next day's time.
    const TDateTime now = TClock::Now();
    TRecord t;
    t.Text("TERMINAL", Hub().TerminalID);
    t.Text("CLERK", CalcClerkNumber());
    t.Text("DRAWER", CalcClerkDrawer());
    t.Text("TR_TYPE", type);
    t.Date("INVDATE", now);
    t.Text("TRN_TIME", FormatTime(now));
    t.Text("STORNUM", CalcStoreNumber());
    t.Text("NUMBER", Number9(number));
    return t;
}

}  // namespace

namespace {

// The POSHEAD record of the current transaction from the global state and the sale money.
TRecord SaleHead(const std::string& Comment, const std::string& LaybyAccount, const Currency* PartPaidSurcharge) {
    // With a null PartPaidSurcharge the change and the card surcharge come from the sale money.
    // With a value, the change is stored as zero and the given surcharge goes into INVTOTAL
    // instead.
    TPosGlobals& g = Hub();
    if (!SaleMoney) throw EZelGeneralError("The sale money is not made");
    const TPosMoney& m = *SaleMoney;
    const std::string type = g.SaleType();
    std::string saleId = g.SaleID();
    // A sale without its own id takes the sale flag, except for the types FSD and CSH, which keep
    // the column blank.
    if (saleId.empty() && type != "FSD" && type != "CSH") saleId = CalcSaleFlag();
    std::string debtor;
    // Only two types fill the debtor column: CHG with the debtor account and RCH with the room
    // number.
    if (type == "CHG")
        debtor = CalcDebtorAccount();
    else if (type == "RCH")
        debtor = g.RoomNo;
    const TCalcShopper shopper = CalcShopper();
    const std::string clerk = CalcClerkNumber();
    const std::string store = CalcStoreNumber();
    const TDateTime when = g.When();
    const TDateTime pickup = g.PickupTime;
    TRecord t;
    {
        t.Text("NUMBER", Number9(g.TransNum()));
        t.Text("SALE_ID", saleId);
        t.Text("TR_TYPE", type);
        t.Text("TERMINAL", g.TerminalID);
        t.Text("STORNUM", store);
        t.Text("ORDERNO", g.InvoiceNo);
        t.Date("INVDATE", when);
        t.Text("CLERK", clerk);
        // Posted while the running totals are open, when the table's own rule leaves it:
        // every sale carries the drawer its cash went into.
        t.Text("DRAWER", CalcClerkDrawer());
        t.Text("USERDEF1", g.RefField[0]);
        t.Text("CARRIER", g.RefField[1]);
        t.Text("CARDOCKET", g.RefField[2]);
        t.Text("ING_TXN", g.EftTxnRef);
        // The Comment argument reaches the record for LBY and LPY alone. For other types the
        // reason from the global state is stored and the argument is ignored.
        t.Text("COMMENT", type == "LBY" || type == "LPY" ? Comment : g.Reason);
        t.Text("CUSTOMER", shopper.Account);
        t.Text("DEBTOR_ACC", debtor);
        t.Money("CASHOUT", m.CashOutAmt());
        t.Money("CHANGE_AMT", PartPaidSurcharge ? Currency() : m.GetChange());
        t.Money("CASH_AMT", m.CashAmt());
        t.Money("FS_AMT", m.FSAmt());
        t.Money("VOUCH_AMT", m.VouchAmt());
        t.Money("SURCH_AMT", g.SurchAmt());
        t.Money("TIP_AMT", m.Tip());
        t.Money("DOL_DISC", m.DollarDiscount());
        t.Money("CHQ_AMT", m.CheckAmt());
        t.Text("CHQ_NUM", g.ChequeNo);
        t.Text("VOUCH_NUM", g.VoucherNo);
        t.Money("giveaw_amt", m.GiveAwayAmt());
        for (int i = 1; i <= TPosMoney::CardCount; ++i) {
            // Columns and amounts count cards from 1 while CardNo counts from 0: card 1 fills
            // CCARD1_AMT and CCARD1_NUM from CardNo[0]. The temporary name lasts until its
            // statement ends, and Add copies it by then.
            const std::string n = std::to_string(i);
            t.Add(("CCARD" + n + "_AMT").c_str(), m.GetCardAmount(i));
            t.Add(("CCARD" + n + "_NUM").c_str(), LastFour(g.CardNo[static_cast<size_t>(i - 1)]));
        }
        t.Text("TRN_TIME", FormatTime(when));
        // A surcharge passed in replaces the card surcharge of the sale money and is not added to
        // it. A net sale of 50.00 with a surcharge of 0.75 gives 50.75.
        t.Money("INVTOTAL",
                RoundCurrency(m.NetSale() + (PartPaidSurcharge ? *PartPaidSurcharge : m.GetCardSurchargeTotal()), 2));
        for (int i = 1; i <= TPosMoney::CustomCount; ++i) {
            // The suffix is a single character: tenders 1 to 9 use their digit and 10 uses 'A',
            // giving custm1_AMT to custm9_AMT and custmA_AMT. The scheme has room for ten tenders.
            const std::string name = std::string("custm") + (i < 10 ? char('0' + i) : 'A') + "_AMT";
            t.Add(name.c_str(), m.CustomAmt(i));
        }
        t.Text("LAYBY_ACC", LaybyAccount);
        t.Date("PICKDATE", pickup);
        if (!pickup.IsEmpty()) t.Text("PICKTIME", FormatTime(pickup));
        t.Money("VOUCHSOLD", g.VouchBuy);
    }
    return t;
}

}  // namespace

void TCalc::WritePosHead(const std::string& Comment, const std::string& LaybyAccount) {
    WriteSaleHead(Comment, LaybyAccount, nullptr);
}

void WriteSaleHead(const std::string& Comment, const std::string& LaybyAccount, const Currency* PartPaidSurcharge) {
    AppendHead(SaleHead(Comment, LaybyAccount, PartPaidSurcharge));
}

void WritePartPayHead(const std::string& Number) {
    // Starting from the full sale header gives the tenders, drawer, clerk and shopper the same
    // treatment as in a sale. The steps below then overwrite what belongs to the sale itself.
    TRecord t = SaleHead("", "", nullptr);
    const TDateTime now = TClock::Now();
    // The money taken and nothing of the sale, which its own record carries when it ends.
    t.Set("NUMBER", Number9(Number));
    t.Set("TR_TYPE", std::string("DPY"));
    t.Set("COMMENT", std::string("Part payment"));
    // Replaces the sale's own date and time, put in by SaleHead, with the moment of this payment.
    t.Set("INVDATE", DateOf(now));
    t.Set("TRN_TIME", FormatTime(now));
    // SaleHead has already thrown when there is no sale money, so the pointer is used here without
    // a check.
    t.Set("ORDERNO", std::string());
    // a short cash tender gives no change, as its part-payment record has it
    t.Set("CHANGE_AMT", std::max(Currency(), SaleMoney->GetChange()));
    for (const char* sale : {"INVTOTAL", "SURCH_AMT", "TIP_AMT", "DOL_DISC", "VOUCHSOLD"}) t.Set(sale, Currency());
    for (const char* sale : {"USERDEF1", "CARRIER", "CARDOCKET", "PICKTIME"}) t.Set(sale, std::string());
    // Dropped and not set to a blank, since a missing entry is how this record expresses an empty
    // date.
    t.Drop("PICKDATE");
    AppendHead(t);
}

void TCalc::WritePosLines(bool LeaveOutResumed) {
    TPosGlobals& g = Hub();
    TDM& dm = Data();
    TDMTable& t = dm.tPosLine;
    const bool mirror = Ini && Ini->ReadBoolSetting(kExportSales);
    // Remembers whether the table was opened here. Only then is it closed at the end or on
    // failure; a table the caller had open stays open.
    const bool opened = !t.Active();
    if (opened) t.Open();
    auto post = [&] {
        t.Post();
        // Runs after Post, so the mirror file receives a row only once the table has accepted it.
        if (mirror) dm.AppendToPosFile(t);
    };
    try {
        if (CurrentSale) {
            for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
                TSellItem& line = CurrentSale->Line(i);
                // Lines without a code get no row, and resumed lines are skipped only when the
                // caller asks for it.
                if ((LeaveOutResumed && line.Resumed) || line.CODE.empty()) continue;
                t.Append();
                WritePosLine(line, t);
                post();
            }
            const std::string store = CalcStoreNumber();
            for (int i = 1; i <= CurrentSale->PartPayCount; ++i) {
                const TIPartPay& pp = CurrentSale->PartPay(i);
                t.Append();
                Text(t, "CODE", pp.CODE);
                Text(t, "TRSNUM", g.TransNum());
                Text(t, "DESC", pp.DESC);
                if (pp.Amount != Currency()) t.FieldByName("PRICE").SetAsCurrency(pp.Amount);
                Text(t, "STORENUM", store);
                Text(t, "TERMINAL", g.TerminalID);
                Text(t, "CLERK", pp.CLERK);
                Text(t, "TIME", pp.TIME);
                // PP marks the row as a part payment, since these rows share the table with the
                // item lines.
                Text(t, "PSTATUS", "PP");
                post();
            }
        }
        t.Flush();
    } catch (...) {
        // A row still being appended is cancelled before the table is closed. Rows posted earlier
        // in the loop are not taken back here.
        if (t.State() != TDataSetState::Browse && t.State() != TDataSetState::Inactive) t.Cancel();
        if (opened) t.Close();
        throw;
    }
    if (opened) t.Close();
}

void TCalc::OpenDrawer() {
    // The number first: a drawer opening the server cannot number posts nothing.
    const std::string number = CalcNextTransNo(true);
    TPostingPlan p;
    // A quantity of one with no amount: the row counts openings and carries no money.
    p.Add("3", "95", "No Sale", Currency(1), Currency());
    PostPlanWithHead(p, number, "OpenDrawer", [&] { AppendHead(EventHead("NS", number)); });
}

void TCalc::CancelSale(bool LeaveOutResumed) {
    // Training leaves before a number is taken, so it uses up none and writes no record.
    if (CalcTraining()) return;
    RequirePostingClerk("cancellation");
    TPosGlobals& g = Hub();
    // A number the sale already has is kept. It must be in the global state before the header and
    // the lines are written, as both read it from there.
    if (Trim(g.TransNum()).empty()) g.SetTransNum(CalcNextTransNo(true));
    TPostingPlan p;
    p.Add("2", "20", "Cancelled Sales", Currency(1), SaleMoney ? SaleMoney->CalcTotal() : Currency());
    PostPlan(p, "CancelSale");
    Currency total;
    if (CurrentSale)
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
            const TSellItem& line = CurrentSale->Line(i);
            // Uses the same resumed test as WritePosLines. With lines of 10.00 and 5.00, the
            // second one resumed and left out, INVTOTAL is 10.00, while the running total above
            // takes the whole sale money.
            if (!(LeaveOutResumed && line.Resumed)) total += line.LINETOT;
        }
    TRecord t = EventHead("C", g.TransNum());
    t.Text("COMMENT", g.Reason);
    t.Money("INVTOTAL", RoundCurrency(total, 2));
    t.Text("SALE_ID", g.SaleID());
    t.Text("NAME", g.ReasonName);
    t.Text("PHONE", g.ReasonPhone);
    AppendHead(t);
    WritePosLines(LeaveOutResumed);
}

void TCalc::WriteDrawerEvent(const std::string& Type, const std::string& Number, const std::string& Comment,
                             Currency Amount) {
    // Writes the header alone. The running totals and the drawer cash are not touched, so the
    // caller has to post those itself.
    TRecord t = EventHead(Type.c_str(), Number);
    t.Text("COMMENT", Comment);
    t.Money("INVTOTAL", Amount);
    t.Money("CASH_AMT", Amount);
    AppendHead(t);
}

void TCalc::WriteTableMove(const std::string& From, const std::string& To) {
    TPosGlobals& g = Hub();
    // The new number replaces the current one in the global state and stays there after the move
    // is written.
    g.SetTransNum(CalcNextTransNo(true));
    TRecord t = EventHead("M", g.TransNum());
    t.Text("COMMENT", From);
    t.Text("CUSTOMER", To);
    AppendHead(t);
}
