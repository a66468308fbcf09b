/*
 * Takes payments on laybys and reads back what is owed and paid as printable lines. A payment
 * works on the layby row the data module stands on: LockRow holds it, PostPayment gets the balance
 * through OwingNow, puts tenders, GST and the row's change into one posting and only then credits
 * the shopper, and UnlockRow lets the row go. The readers walk the sale heads by layby number and
 * hand plain records to OutstandingLines and HistoryLines, which touch no table. Data throws when
 * the shared posting objects are not there, while LockRow just answers false.
 */
#include "bpl/accounts/ZelLayby.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelShopperPoints.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfQuote.h"
#include "dbf/NtxDbfIndex.h"

namespace layby {

namespace {

const Currency kDust = Currency::Parse("0.03");

std::string Trim(std::string_view s) { return CalcTrim(s); }

std::string PadRight(const std::string& s, size_t n) { return s.size() >= n ? s : s + std::string(n - s.size(), ' '); }

std::string MoneyLine(const std::string& Label, Currency Amount) {
    return Format("%24s", {Label}) + "   $" + Format("%12.2f", {Amount});
}

void AddMoneyLine(std::vector<std::string>& Out, const std::string& Label, Currency Amount) {
    if (Amount > Currency()) Out.push_back(MoneyLine(Label, Amount));
}

void AddTenderLines(std::vector<std::string>& Out, const TTenderRecord& r, const std::vector<std::string>& Cards) {
    Out.push_back("Payment Date : " + FormatDateTime("dd/mm/yyyy", r.Date));
    // Change is taken off the cash because it went back to the customer: 50.00 tendered with 12.50
    // change prints 37.50. Amounts of zero print no line.
    AddMoneyLine(Out, "CASH Tendered", r.Cash - r.Change);
    AddMoneyLine(Out, "CHEQUE Tendered", r.Cheque);
    for (int i = 0; i < 6; ++i)
        AddMoneyLine(Out, i < static_cast<int>(Cards.size()) ? Cards[i] : "Card " + std::to_string(i + 1), r.Cards[i]);
    AddMoneyLine(Out, "Bonus Dollars Tendered", r.Fs);
    AddMoneyLine(Out, "Voucher Tendered", r.Voucher);
}

Currency TaxRateOf(int Code) {
    if (SaleHooks.TaxRate) return SaleHooks.TaxRate(Code);
    return Store ? Store->GetTaxRate(Code) : Currency();
}

TDM& Data() {
    if (!DM || !Calc || !SaleMoney) throw EZelGeneralError("Layby payments cannot be posted: the data module is not open");
    return *DM;
}

// Cash-basis GST of the layby's lines: the untaxed total, the tax collected is GSTAMOUNT.
Currency UntaxedLines(TDM& dm, const std::string& Number) {
    Currency untaxed;
    TTableOnTag lines(dm.tPosLine, "POSNUMLN");
    TDMTable& pl = dm.tPosLine;
    if (!NtxFindKey(pl, Number, true)) return untaxed;
    for (; !pl.Eof() && pl.FieldByName("TRSNUM").AsString() == Number; pl.Next())
        if (TaxRateOf(static_cast<int>(pl.FieldByName("STAX").AsInteger())).IsZero())
            untaxed += pl.FieldByName("LINETOT").AsCurrency();
    return untaxed;
}

} // namespace

std::string PadNumber(const std::string& Typed) { return PadLeft(Trim(Typed), 9); }

std::string ShopperFilter(const std::string& Account) {
    return "ALLTRIM(CUSTOMER)==" + DbfQuote(Trim(Account)) + " .AND. OWING > 0";
}

Currency RemainderAfter(Currency Owing, Currency Paid) {
    // A rest below kDust is forgiven: owing 50.00 and paying 49.98 leaves 0.02 and becomes zero,
    // while paying 49.97 leaves 0.03 owing. An overpayment comes out negative and becomes zero as
    // well.
    const Currency left = Owing - Paid;
    return left < kDust ? Currency() : left;
}

int NextSequence(const std::string& Stored) {
    const std::string t = Trim(Stored);
    // A blank or non-numeric value counts as 1 and gives 2; "3" gives 4. The limit of eight digits
    // keeps stoi within an int.
    int n = 1;
    if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) && t.size() < 9)
        n = std::stoi(t);
    return n + 1;
}

int AgeBucket(TDateTime InvDate, TDateTime Now) {
    // Days carry the time of day as a fraction: exactly 30 stays in bucket 0, while 30.5 falls in
    // bucket 1. The result indexes the sums in OutstandingLines, whose labels must keep the same
    // order.
    const double days = Now.Value - InvDate.Value;
    if (days > 90) return 3;
    if (days > 60) return 2;
    if (days > 30) return 1;
    return 0;
}

Currency AmountBehind(TDateTime InvDate, Currency InvTotal, Currency Owing, int LaybyMax, int DepositPercent,
                      TDateTime Now) {
    if (LaybyMax == 0) return Currency();
    const Currency days = Currency::FromDouble(Now.Value - InvDate.Value);
    // The deposit is left out of the schedule, and the rest falls due evenly over LaybyMax times
    // 30 days. A total of 200.00 with 10 percent deposit leaves 180.00; with LaybyMax 3, 90.00 is
    // expected after 45 days. If 120.00 is owing, 60.00 was paid, so 30.00 is behind.
    const Currency plan = InvTotal - InvTotal.Percent(Currency(DepositPercent));
    const Currency expected = plan.MulDiv(days, Currency(LaybyMax * 30));
    const Currency paid = plan - Owing;
    const Currency behind = (expected - paid).Round(2);
    if (behind <= Currency()) return Currency();
    // After the term the expected sum keeps growing past the plan, so the result is capped at what
    // is owed: at 180 days the same layby computes 300.00 and returns 120.00.
    return std::min(behind, Owing);
}

std::vector<std::string> OutstandingLines(const TOutstandingHeader& H, const std::vector<TOutstandingRow>& Rows) {
    const std::string dash40(40, '-');
    std::vector<std::string> out{"Outstanding " + H.Naming + "s",
                                 std::string(18, '-'),
                                 "Terminal : " + H.Terminal + "   Store : " + H.Store,
                                 "Printed : " + FormatDateTime("dd/mm/yy hh:nn:ss", H.Now),
                                 "Clerk: " + H.ClerkName,
                                 dash40,
                                 H.Naming + "#      Customer",
                                 "Start Date  " + H.Naming + " Amt      Outstanding",
                                 dash40};
    Currency buckets[4];
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TOutstandingRow& r = Rows[i];
        if (i > 0 && r.Customer != Rows[i - 1].Customer) out.push_back("");
        out.push_back(PadRight(Trim(r.Number), 12) + (r.Name.empty() ? std::string("Unknown Shopper") : r.Name));
        out.push_back(FormatDateTime("dd/mm/yyyy  ", r.InvDate) + Format("$%11.2f   $%11.2f", {r.InvTotal, r.Owing}));
        if (H.LaybyMax != 0)
            out.push_back(Format("Last paid: %s. Amt behind: %9.2f",
                                 {FormatDateTime("dd/mm", r.LastPaid.value_or(r.InvDate)),
                                  AmountBehind(r.InvDate, r.InvTotal, r.Owing, H.LaybyMax, H.DepositPercent, H.Now)}));
        buckets[AgeBucket(r.InvDate, H.Now)] += r.Owing;
    }
    out.push_back(dash40);
    static const char* const kLabels[] = {"Amount in First Month", "Amount in Second Month", "Amount in Third Month",
                                          "Remainder"};
    Currency total;
    for (int b = 0; b < 4; ++b) {
        out.push_back(PadRight(kLabels[b], 27) + Format("$%11.2f", {buckets[b]}));
        total += buckets[b];
    }
    const std::string rule = Format("%39s", {"------------"});
    out.push_back(rule);
    out.push_back(PadRight("Total Outstanding", 27) + Format("$%11.2f", {total}));
    out.push_back(rule);
    return out;
}

TTenderRecord TTenderRecord::Read(TDbfTable& h) {
    TTenderRecord r;
    r.Date = h.FieldByName("INVDATE").AsDateTime();
    r.Cash = h.FieldByName("CASH_AMT").AsCurrency();
    r.Change = h.FieldByName("CHANGE_AMT").AsCurrency();
    r.Cheque = h.FieldByName("CHQ_AMT").AsCurrency();
    for (int i = 0; i < 6; ++i) r.Cards[i] = h.FieldByName("CCARD" + std::to_string(i + 1) + "_AMT").AsCurrency();
    r.Fs = h.FieldByName("FS_AMT").AsCurrency();
    r.Voucher = h.FieldByName("VOUCH_AMT").AsCurrency();
    auto money = [&](const std::string& name) {
        // These columns may be absent or null, which counts as zero; the ones read above through
        // FieldByName are expected to exist.
        TDbfField* f = h.FindField(name);
        return f && !f->IsNull() ? f->AsCurrency() : Currency();
    };
    r.CashOut = money("CASHOUT");
    r.Others = money("giveaw_amt");
    for (int n = 1; n <= TPosMoney::CustomCount; ++n)
        r.Others += money(std::string("custm") + static_cast<char>(n < 10 ? '0' + n : 'A') + "_AMT");
    return r;
}

void TTenderRecord::Add(const TTenderRecord& Other) {
    // The earliest date wins, so a deposit pieced together from several records shows when its
    // first part was paid.
    if (!Other.Date.IsEmpty() && (Date.IsEmpty() || Other.Date.Value < Date.Value)) Date = Other.Date;
    Cash += Other.Cash;
    Change += Other.Change;
    Cheque += Other.Cheque;
    Fs += Other.Fs;
    Voucher += Other.Voucher;
    for (int i = 0; i < 6; ++i) Cards[i] += Other.Cards[i];
    CashOut += Other.CashOut;
    Others += Other.Others;
}

Currency TTenderRecord::Kept() const {
    // Change and cash out went back to the customer. Cash 50.00 with 5.00 change, and a card
    // charged 30.00 including 20.00 cash out, keeps 55.00.
    Currency sum = Cash + Cheque + Fs + Voucher + Others - Change - CashOut;
    for (Currency c : Cards) sum += c;
    return sum;
}

Currency TTenderRecord::Earning(bool FSDollarsEarn) const { return ShopperEarning(Kept(), Fs, FSDollarsEarn); }

std::vector<TTenderRecord> ReadPayments(const std::string& Number) {
    TDM& dm = Data();
    std::vector<TTenderRecord> out;
    TTableOnTag head(dm.tPosHead, "LAYBYACC");
    TDMTable& t = dm.tPosHead;
    const std::string want = Trim(Number);
    // The key is searched as given but compared trimmed. Only LPY records count here, whereas
    // ReadHistory lists every type except LBD as a payment.
    if (NtxFindKey(t, Number, true))
        for (; !t.Eof() && Trim(t.FieldByName("LAYBY_ACC").AsString()) == want; t.Next())
            if (Trim(t.FieldByName("TR_TYPE").AsString()) == "LPY") out.push_back(TTenderRecord::Read(t));
    return out;
}

std::vector<std::string> HistoryLines(const THistory& H) {
    std::vector<std::string> out{H.Naming + " Number : " + Trim(H.Number), H.Naming + " Account: " + H.ShopperName,
                                 "Sale Date    : " + FormatDateTime("dd/mm/yyyy", H.InvDate)};
    AddMoneyLine(out, "Original " + H.Naming + " Amount", H.InvTotal);
    AddMoneyLine(out, "Amount Still Owing", H.Owing);
    auto block = [&](const char* title, const TTenderRecord& r) {
        out.push_back(std::string(40, '-'));
        out.push_back(title);
        out.push_back(std::string(13, '-'));
        AddTenderLines(out, r, H.CardNames);
    };
    if (H.Deposit) block("D E P O S I T", *H.Deposit);
    for (const TTenderRecord& p : H.Payments) block("P A Y M E N T", p);
    return out;
}

std::vector<TOutstandingRow> ReadOutstanding(const std::function<std::string(const std::string&)>& NameOf) {
    TDM& dm = Data();
    std::vector<TOutstandingRow> rows;
    std::map<std::string, std::string> names;
    TTableOnTag lay(dm.tLaybyHead, "LYBDATE1");
    TTableOnTag head(dm.tPosHead, "LAYBYACC");
    TDMTable& t = dm.tLaybyHead;
    for (t.First(); !t.Eof(); t.Next()) {
        if (!(t.FieldByName("OWING").AsCurrency() > Currency())) continue;
        TOutstandingRow r;
        r.Number = t.FieldByName("NUMBER").AsString();
        r.Customer = Trim(t.FieldByName("CUSTOMER").AsString());
        r.InvDate = t.FieldByName("INVDATE").AsDateTime();
        r.InvTotal = t.FieldByName("INVTOTAL").AsCurrency();
        r.Owing = t.FieldByName("OWING").AsCurrency();
        auto known = names.find(r.Customer);
        if (known == names.end()) known = names.emplace(r.Customer, NameOf(r.Customer)).first;
        r.Name = known->second;
        TDMTable& h = dm.tPosHead;
        // Each LPY record overwrites the date, leaving that of the last one in index order.
        // Without a payment LastPaid stays unset, and OutstandingLines prints the start date
        // instead.
        if (NtxFindKey(h, r.Number, true))
            for (; !h.Eof() && h.FieldByName("LAYBY_ACC").AsString() == r.Number; h.Next())
                if (Trim(h.FieldByName("TR_TYPE").AsString()) == "LPY") r.LastPaid = h.FieldByName("INVDATE").AsDateTime();
        rows.push_back(std::move(r));
    }
    return rows;
}

THistory ReadHistory(const std::string& Naming, const std::string& ShopperName, std::vector<std::string> CardNames) {
    TDM& dm = Data();
    TDMTable& lay = dm.tLaybyHead;
    if (!lay.Active() || lay.Eof()) throw EZelGeneralError("No layby is selected");
    THistory h;
    h.Naming = Naming;
    h.ShopperName = ShopperName;
    h.CardNames = std::move(CardNames);
    h.Number = lay.FieldByName("NUMBER").AsString();
    h.InvDate = lay.FieldByName("INVDATE").AsDateTime();
    h.InvTotal = lay.FieldByName("INVTOTAL").AsCurrency();
    h.Owing = lay.FieldByName("OWING").AsCurrency();
    TTableOnTag head(dm.tPosHead, "POSNUMHD");
    TDMTable& t = dm.tPosHead;
    // The layby's own sale record holds its deposit. The number is compared again after the find,
    // so that another sale's record is not taken for it.
    if (NtxFindKey(t, h.Number, true) && t.FieldByName("NUMBER").AsString() == h.Number) h.Deposit = TTenderRecord::Read(t);
    // From here the same table is walked by the layby number its records refer to, so the switch
    // of tag has to come after the deposit was looked up.
    NtxSelectTag(t, "LAYBYACC");
    const std::string want = Trim(h.Number);
    if (NtxFindKey(t, h.Number, true))
        for (; !t.Eof() && Trim(t.FieldByName("LAYBY_ACC").AsString()) == want; t.Next()) {
            // a redone layby's deposit is on its earlier versions (LBD)
            const TTenderRecord r = TTenderRecord::Read(t);
            // LBD amounts are merged into one deposit, whether or not the layby's own record
            // already supplied one; each other record stays a payment of its own.
            if (Trim(t.FieldByName("TR_TYPE").AsString()) != "LBD") h.Payments.push_back(r);
            else if (!h.Deposit) h.Deposit = r;
            else h.Deposit->Add(r);
        }
    return h;
}

bool LockRow() {
    if (!DM || !DM->tLaybyHead.Active() || DM->tLaybyHead.Eof()) return false;
    return DM->RLock(DM->tLaybyHead);
}

void UnlockRow() {
    // Releases the record the table stands on now, so the table must not be moved between LockRow
    // and this call.
    if (DM && DM->tLaybyHead.Active() && !DM->tLaybyHead.Eof()) DM->tLaybyHead.RUnlock(DM->tLaybyHead.RecNo());
}

std::string TakeNumber() { return CalcNextTransNo(false); }

Currency OwingNow() {
    TDMTable& lay = Data().tLaybyHead;
    const uint32_t rec = lay.RecNo();
    // The lock comes first: a balance read without it could be changed by another terminal before
    // it is used. Refresh then replaces what was read before the lock was held.
    if (!lay.IsRecordLocked(rec)) throw EZelGeneralError("The layby's record is not held");
    lay.Refresh();
    SettlePendingSteps(lay, rec, [](const std::string& s) { TDM::BugTrack(s); });
    // What stopped payments have still to take off is counted as gone already: a stored 100.00
    // with 20.00 pending gives 80.00.
    return lay.FieldByName("OWING").AsCurrency() - PendingDecrease(lay, rec, {"OWING"});
}

TPaymentResult PostPayment(Currency Paid, const std::string& TransNum) {
    TDM& dm = Data();
    TPosGlobals& g = CalcHub();
    TDMTable& lay = dm.tLaybyHead;
    if (!lay.Active() || lay.Eof()) throw EZelGeneralError("No layby is selected");
    const uint32_t rec = lay.RecNo();
    if (!lay.IsRecordLocked(rec)) throw EZelGeneralError("The layby's record is not held for the payment");
    lay.Refresh();
    if (lay.Deleted()) throw EZelGeneralError("The layby was deleted at another terminal");
    const std::string number = lay.FieldByName("NUMBER").AsString();
    const Currency owing = OwingNow();
    const Currency gst = lay.FieldByName("GSTAMOUNT").AsCurrency();

    TPaymentResult r;
    r.TransNum = TransNum;
    r.Owing = RemainderAfter(owing, Paid);
    // the payment's number passes those of payments another terminal stopped before writing
    // this row, and the row is raised to it, never lowered (a stopped payment resumed after
    // this one leaves it): no number is given twice
    r.Sequence = NextSequence(lay.FieldByName("SALENUMBER").AsString()) +
                 static_cast<int>(PendingIncrease(lay, rec, {"SALENUMBER"}).Trunc());

    TCalc& c = *Calc;
    TPostingPlan plan;
    c.AddTenders(plan);
    // With GSTMethod 0 the layby's whole GST is posted by the payment that clears it, and earlier
    // payments post none. The test uses the rest after RemainderAfter, so a rest forgiven as dust
    // triggers it too.
    if (FinaliseSettings().GSTMethod == 0 && r.Owing <= Currency())
        c.PostGST(1, gst, Currency(), UntaxedLines(dm, number), &plan);
    c.LaybyPayment(Paid, &plan);

    TPostStep row;
    row.Kind = TPostKind::Add;
    row.Table = lay.Name();
    row.RecNo = rec;
    row.KeyField = "NUMBER";
    row.Key = number;
    // OWING gets a difference, not a new balance, so a stopped payment resumed later still takes
    // its own share off. The difference is measured from the owing that already counts pending
    // payments. Owing 50.00 and paying 49.98 adds -50.0000, which clears the forgiven 0.02 too.
    row.Fields = {{'+', "OWING", (r.Owing - owing).ToString(4)}, {'m', "SALENUMBER", std::to_string(r.Sequence)}};
    // claimed before the intent is whole: a terminal stopped before writing the row lets go
    // of its lock, and another's payment still counts this one
    row.Claims = true;

    // The shopper's docket goes on the payment's record; a shopper that cannot be found
    // does not stop the payment.
    const bool shopper = Shopper && !Trim(Shopper->SelectedAccount).empty();
    bool shopperFound = shopper;
    if (shopper) {
        try {
            Shopper->LastDocket = Shopper->NextDocketNumber();
            g.InvoiceNo = std::to_string(Shopper->LastDocket);
        } catch (const EAbort&) {
            shopperFound = false;
        }
    }
    g.SetTransNum(r.TransNum);
    g.SetSaleType("LPY");
    g.SetWhen(TClock::Now());
    g.LaybySeq = r.Sequence;
    // The head is written inside this call, after the sale globals above are set. The layby's row
    // goes along as a step of the same posting, so tenders, head and balance are completed
    // together. number is the layby's, TransNum the payment's own.
    PostPlanWithHead(plan, r.TransNum, "LaybyPayment", [&] { c.WritePosHead("", number); }, {row});

    // The member's side runs once the payment is written. The deposit earned with the
    // layby's sale; with AccruePointsLayby the completing payment earns on the payments,
    // which earned nothing when they were taken (shopper dollars in them only when those
    // earn), so the layby earns once on what was kept, as a sale of its total would.
    try {
        // A payment without a shopper takes the same exit as one whose shopper was not found, only
        // without the message.
        if (!shopperFound) throw EAbort();
        Currency earn;
        // Only the payment that clears the layby looks back over ReadPayments, which by now finds
        // this payment too. Otherwise earn stays zero, and ProcessSale is still called with it.
        if (r.Owing.IsZero() && Ini && Ini->ReadBoolSetting(76))
            for (const TTenderRecord& p : ReadPayments(number)) earn += p.Earning(FinaliseSettings().FreqShopCredAccrue);
        Shopper->ProcessSale(earn);
    } catch (const EAbort&) {
        if (shopper)
            g.MessageOk(FinaliseSettings().LaybyName + " payment could not find customer - layby", "Sorry!");
    }
    // A shopper who could not be found does not undo the payment: the result describes what was
    // posted.
    return r;
}

} // namespace layby
