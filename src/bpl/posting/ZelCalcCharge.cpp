// Charge and layby postings: the debtor invoice (INVHEAD, INVLINE) with the allocation
// of older documents, the layby record (LAYBYHED), and the deletion of a layby.
#include <algorithm>

#include "bpl/accounts/ZelDebtor.h"
#include "bpl/accounts/ZelLayby.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

void ShopperOf(std::string& Account, std::string& Name) {
    Account = CalcShopper().Account;
    if (Shopper) Name = Shopper->DisplayName;
}

Currency Sign3(Currency v) {
    if (v > Currency()) return 1;
    if (v < Currency()) return -1;
    return 0;
}

TPostStep SetStep(TDMTable& t, const std::string& keyField, std::vector<TPostField> fields) {
    TPostStep s;
    s.Kind = TPostKind::Set;
    s.Table = t.Name();
    s.RecNo = t.RecNo();
    s.KeyField = keyField;
    s.Key = t.FieldByName(keyField).AsString();
    s.Fields = std::move(fields);
    return s;
}

// The balance of the debtor record the table stands on, read under its record lock (held
// until the posting's booking step releases it, or the posting ends), with what this
// terminal still has to send the server.
Currency LockedDebtorBalance(TSalePosting& P, const std::string& Account) {
    TDM& dm = CalcData();
    TDMTable& t = dm.tDebtorsLocal;
    const uint32_t rec = t.RecNo();
    if (!t.RLock(rec, 100, 50))   // about 5 seconds: another terminal's charge to the account
        throw EZelGeneralError("The debtor " + CalcTrim(Account) +
                               " is in use at another terminal. Nothing was posted: try again.");
    P.Finally.push_back([&t, rec] {
        if (t.Active() && t.IsRecordLocked(rec)) t.RUnlock(rec);
    });
    t.Refresh();
    SettlePendingSteps(t, rec, [](const std::string& s) { TDM::BugTrack(s); });
    auto money = [&](const char* name) {
        TDbfField* f = t.FindField(name);
        return f && !f->IsNull() ? f->AsCurrency() : Currency();
    };
    // and what other terminals' charges stopped before their booking still add (their claims)
    return money("CURRENTBAL") + money("DLOCBAL") + DebtorOutboxAmount(Account) +
           PendingIncrease(t, rec, {"CURRENTBAL", "DLOCBAL"});
}

} // namespace

TPostStep LaybyTakeBackRecord(const TLaybyTakeBack& R) {
    return CaptureAppend(CalcData().tPosHead, "POSNUMHD", "NUMBER", [&](TDbfTable& t) {
        t.FieldByName("TR_TYPE").SetAsString("LBR");
        t.FieldByName("INVTOTAL").SetAsCurrency(R.Total);
        t.FieldByName("CLERK").SetAsString(CalcClerkNumber());
        // posted with the running totals open, where the table's own rule leaves it: what
        // it gives back is cash out of the clerk's drawer
        if (TDbfField* f = t.FindField("DRAWER")) f->SetAsString(CalcClerkDrawer());
        t.FieldByName("INVDATE").SetAsDateTime(R.When);
        t.FieldByName("STORNUM").SetAsString(CalcStoreNumber());
        t.FieldByName("TERMINAL").SetAsString(CalcHub().TerminalID);
        t.FieldByName("TRN_TIME").SetAsString(FormatDateTime("hh:nn:ss", R.When));
        t.FieldByName("CASH_AMT").SetAsCurrency(R.Cash);
        t.FieldByName("FS_AMT").SetAsCurrency(R.Dollars);
        t.FieldByName("NUMBER").SetAsString(R.Number);
        t.FieldByName("LAYBY_ACC").SetAsString(R.LaybyAcc);
        t.FieldByName("CUSTOMER").SetAsString(R.Customer);
        t.FieldByName("COMMENT").SetAsString(R.Comment);
    });
}

void TCalc::ProcessChargeSale(TSalePosting& P) {
    TPosGlobals& g = CalcHub();
    TDM& dm = CalcData();
    TPosMoney& money = *P.Money;
    TSell& sale = *P.Sale;
    const TFinaliseSettings settings = FinaliseSettings();
    TPostingPlan& plan = P.Totals;
    const Currency charge = money.GetChargeTotal();
    // A refund is a credit note whatever the refund mode does to the signs below.
    const Currency net = money.NetSale();
    const bool credit = net < Currency();

    if (P.Records) {
        // 2-3, 5. The debtor is looked up before anything of theirs is touched.
        const std::string account = PadLeft(CalcTrim(CalcDebtorAccount()), 16);
        Currency amount = charge;
        // ACCBAL: the balance as loaded (the screen's)
        const Currency balance = Debtors ? Debtors->Balance : Currency();
        const Currency sell = credit ? -charge.Abs() : charge.Abs();
        {
            // The debtor's record stays locked (and the table open) from here until the
            // posting books the charge on it, so the balance the limit is checked against is
            // the one the charge is added to: another terminal's charge waits.
            if (!dm.tDebtorsLocal.Active()) {
                dm.tDebtorsLocal.Open();
                P.Finally.push_back([&dm] {
                    if (dm.tDebtorsLocal.Active()) dm.tDebtorsLocal.Close();
                });
            }
            TTableOnTag debtors(dm.tDebtorsLocal, DebtorsLocal::kTag);
            if (CalcTrim(account).empty() || !NtxFindKey(dm.tDebtorsLocal, account, true)) {
                TDM::BugTrack("Could not find debtor in calculations.");
                g.MessageOk("Could not find debtor in calculations.", "Program Error - Contact Supplier");
                return;
            }
            const Currency locked = LockedDebtorBalance(P, account);
            // A charge the screen let through on the balance it showed, that another
            // terminal's charge has since put over the limit, is refused before anything is
            // written (a limit the screen already saw passed was a manager's override).
            if (Debtors && !credit && sell > Currency() && locked + sell > Debtors->Limit &&
                !(Debtors->Balance + sell > Debtors->Limit)) {
                const std::string shown = Debtors->Balance.ToString(2);
                Debtors->Reload();
                throw EZelGeneralError("ACCOUNT OVERSPENT: another terminal charged the account " + CalcTrim(account) +
                                       " since its balance was shown (" + shown + ", now " + locked.ToString(2) +
                                       ", limit " + Debtors->Limit.ToString(2) +
                                       "). Nothing was posted: tender the sale again.");
            }
            // 6. The balance moves with the sale's own posting (a new value that does not fit
            // its column stops the posting here, before anything is written), among its first
            // steps: the record is held until then, and other terminals wait for it.
            // Its mark claims the amount before the intent is whole: a terminal stopped after
            // the intent lets go of the record, and others' limit checks still count it.
            TPostStep booking = DebtorBookingStep(dm.tDebtorsLocal, sell, true, settings.DebtorsRemote);
            booking.Claims = true;
            P.Numbers.push_back(std::move(booking));
        }
        // 4. Older open documents: what they give is decided as each is written, under its
        // lock, and the new invoice owes what is left.
        const size_t allocations = P.Accounts.size();
        if (settings.AllocateOldestInvoices == 1 || settings.AllocateOldestInvoices == 2)
            AllocateOpenInvoices(amount, account, P);
        const bool allocated = P.Accounts.size() > allocations;
        // 1. Refund mode: the lines and the net sale change sign (as the header and the
        // receipt show them); the documents were chosen by the refund's own sign above.
        if (g.Refund()) {
            for (int i = 1; i <= sale.ItemCount(); ++i) sale.Line(i).QTY = -sale.Line(i).QTY;
            money.SetNetSale(-money.NetSale());
        }
        // Once stored, the debtor shows the new balance; in remote mode it goes to the server.
        P.After.push_back([remote = settings.DebtorsRemote] {
            if (!Debtors) return;
            Debtors->Reload();
            if (!remote) return;
            Debtors->SyncSale();
            if (!Debtors->RemoteOK()) CalcHub().MessageOk("Failed to connect to FS server.", "POS");
        });
        // 7. The invoice number, held until the posting ends.
        if (FinaliseLinks.GetInvoiceNo) {
            g.InvoiceNo = FinaliseLinks.GetInvoiceNo();
            if (FinaliseLinks.ReleaseInvoiceNo) P.Finally.push_back([] { FinaliseLinks.ReleaseInvoiceNo(); });
        } else {
            P.Finally.push_back([] {
                if (DM) DM->ReleaseInvoiceNo();
            });
            // into g.InvoiceNo, its record held until released; the counter is raised by
            // the posting's first step, whose mark claims the number before the intent, so a
            // crash before the mark takes no number and one after the intent posts the invoice
            const int64_t next = dm.ReserveInvoiceNo(InvoiceNumbersTaken);
            TPostStep raise;
            raise.Kind = TPostKind::Set;
            raise.Table = dm.tK7Setup.Name();
            raise.RecNo = dm.tK7Setup.RecNo();
            raise.Claims = true;
            // a resume never lowers a counter another terminal raised since
            raise.Fields.push_back({next == 1 ? '=' : 'm', "NEXTINV", std::to_string(next)});
            P.Numbers.push_back(std::move(raise));
        }
        const std::string number = CalcTrim(g.InvoiceNo);
        const TDateTime today = TClock::Now();
        std::string addr1, addr2, city, pcode, shortName;
        if (Debtors) {
            addr1 = Debtors->Addr1;
            addr2 = Debtors->Addr2;
            city = Debtors->City;
            pcode = Debtors->PostCode;
            shortName = Debtors->ShortName;
        }
        // 8.
        TPostStep invoice = CaptureAppend(dm.tInvHead, "INVNUMHD", "NUMBER", [&](TDbfTable& t) {
            t.FieldByName("STORE").SetAsString(settings.StoreID);
            t.FieldByName("CLERK").SetAsString(CalcClerkNumber());
            t.FieldByName("ORDERNO").SetAsString(g.OrderNo);
            t.FieldByName("NUMBER").SetAsString(number);
            t.FieldByName("CUSTOMER").SetAsString(account);
            t.FieldByName("INVTOTAL").SetAsCurrency(charge);
            t.FieldByName("OWING").SetAsCurrency(amount);
            t.FieldByName("INVDATE").SetAsDateTime(today);
            t.FieldByName("ENTRYDATE").SetAsDateTime(today);
            t.FieldByName("DATASRCE").SetAsString("P");
            t.FieldByName("DELADDR1").SetAsString(addr1);
            t.FieldByName("DELADDR2").SetAsString(addr2);
            t.FieldByName("DELADDR3").SetAsString(city + " " + pcode);
            t.FieldByName("ACCBAL").SetAsCurrency(balance);
            t.FieldByName("PRINTED").SetAsBoolean(true);
            t.FieldByName("USERDEF1").SetAsString(g.RefField[0]);
            t.FieldByName("CARRIER").SetAsString(g.RefField[1]);
            t.FieldByName("CARDOCKET").SetAsString(g.RefField[2]);
            t.FieldByName("CUSTNAME").SetAsString(shortName);
            t.FieldByName("SYNC").SetAsBoolean(!settings.DebtorsRemote);
            t.FieldByName("TR_TYPE").SetAsString(credit ? "PCR" : "INV");
        });
        if (allocated) SetChainField(invoice, "OWING", 'r', charge.ToString(4));
        P.Accounts.push_back(std::move(invoice));
        // 9.
        for (int i = 1; i <= sale.ItemCount(); ++i) {
            TSellItem& line = sale.Line(i);
            if (line.CODE.empty() || line.DESC.empty()) continue;
            Currency qty = line.Qty(), price = line.UnitPrice();
            if (credit) {
                if (qty >= Currency()) price = -price;
                else qty = -qty;
            }
            const Currency unit = line.UnitPrice();
            P.Accounts.push_back(CaptureAppend(dm.tInvLine, "INVNUMLN", "INVNUM", [&](TDbfTable& t) {
                t.FieldByName("ITEMCODE").SetAsString(PadLeft(CalcTrim(line.CODE), 16));
                t.FieldByName("INVNUM").SetAsString(number);
                t.FieldByName("DESC").SetAsString(line.DESC);
                t.FieldByName("QTY").SetAsCurrency(qty);
                t.FieldByName("PRICE").SetAsCurrency(price);
                t.FieldByName("DISCOUNT").SetAsCurrency(line.DISCOUNT);
                t.FieldByName("PTAX").SetAsCurrency(line.TaxRate);
                if (TDbfField* f = t.FindField("TAXPRICE")) f->SetAsCurrency(unit < Currency() ? -unit : unit);
                if (TDbfField* f = t.FindField("SN")) f->SetAsString(line.SN);
            }));
        }
        // 10, 12
        P.After.push_back([] {
            if (Debtors) Debtors->SyncInvoices();
        });
        if (FinaliseLinks.ExportSale) {
            auto steps = FinaliseLinks.ExportSale(sale);
            P.Exports.insert(P.Exports.end(), steps.begin(), steps.end());
        }
    }
    // 11. Totals.
    const Currency v = (!FSums.RefundQty.IsZero() || g.Refund()) ? net : charge;
    plan.Add("2", "05", "Charge Sales", Sign3(v), v);
    plan.Add("9", "01", "Gross Debtor Sales", FSums.SoldQty, FSums.GrossValue);
    plan.Add("9", "02", "Net Debtor Sales", 1, v);
    plan.Add("9", "03", "Sales at Retail", 0, v);
}

void TCalc::AllocateOpenInvoices(Currency& Amount, const std::string& Account, TSalePosting& P) {
    TDM& dm = CalcData();
    const TFinaliseSettings settings = FinaliseSettings();
    if (Debtors) Debtors->FetchOwingInvoices();
    const std::string want = P.Money->NetSale() >= Currency() ? "PCR" : "INV";
    // Every open document of the kind, each taking what the charge still holds when it is
    // written: another terminal may use or pay one meanwhile, so OWING read here only
    // estimates what is left.
    const Currency start = Amount;
    if (start > Currency()) {
        // The debtor's documents by the index, compared in code: the account text never
        // becomes part of an expression.
        TTableOnTag inv(dm.tInvHead, "INVOICES");
        TDMTable& t = dm.tInvHead;
        if (NtxFindKey(t, Account, false)) {
            for (; !t.Eof(); t.Next()) {
                if (t.FieldByName("CUSTOMER").AsString() != Account) break;
                if (CalcTrim(t.FieldByName("TR_TYPE").AsString()) != want) continue;
                const Currency owing = t.FieldByName("OWING").AsCurrency();
                if (!(owing > Currency())) continue;
                const Currency x = std::min(Amount, owing);
                std::vector<TPostField> f{{'a', "OWING", start.ToString(4) + ";" + start.ToString(4)}};
                if (settings.DebtorsRemote) f.push_back({'=', "SYNC", "F"});
                TPostStep s = SetStep(t, "NUMBER", std::move(f));
                s.Kind = TPostKind::Add;
                P.Accounts.push_back(std::move(s));
                Amount -= x;
            }
        }
    }
    P.After.push_back([] {
        if (Debtors) Debtors->SyncInvoices();
    });
}

void TCalc::ProcessLayby(TSalePosting& P) {
    TPosGlobals& g = CalcHub();
    TPosMoney& money = *P.Money;
    if (P.Records) {
        std::string account, name;
        ShopperOf(account, name);
        const Currency gst = P.Sale->GetGST(0);
        P.Accounts.push_back(CaptureAppend(CalcData().tLaybyHead, "LYBNUMHD", "NUMBER", [&](TDbfTable& t) {
            t.FieldByName("CUSTOMER").SetAsString(account);
            t.FieldByName("INVDATE").SetAsDateTime(TClock::Now());
            t.FieldByName("NUMBER").SetAsString(g.TransNum());
            t.FieldByName("INVTOTAL").SetAsCurrency(money.NetSale());
            t.FieldByName("OWING").SetAsCurrency(money.NetSale() - money.Deposit());
            t.FieldByName("GSTAMOUNT").SetAsCurrency(RoundCurrency(gst, 2));
            t.FieldByName("CLERK").SetAsString(CalcClerkNumber());
            t.FieldByName("SALENUMBER").SetAsInteger(g.LaybySeq);
        }));
    }
    P.Totals.Add("3", "99", "Layby Sales", 1, money.NetSale());
    LaybyPayment(money.Deposit(), &P.Totals);
}

bool TCalc::DeleteLayby() {
    TPosGlobals& g = CalcHub();
    TDM& dm = CalcData();
    const TFinaliseSettings settings = FinaliseSettings();
    TDMTable& lay = dm.tLaybyHead;
    if (!lay.Active() || lay.Eof()) throw EZelGeneralError("No layby is selected");
    FLaybyRefund = Currency();
    FLaybyRefundDollars = Currency();
    // What is paid back is decided under the row's lock: a payment another terminal took
    // since the list was read is refunded too.
    const uint32_t rec = lay.RecNo();
    if (!dm.RLock(lay)) {
        g.MessageOk("This " + settings.LaybyName + " is in use at another terminal. Try again.", "Sorry");
        return false;
    }
    struct TRelease {
        TDMTable& T;
        uint32_t Rec;
        ~TRelease() {
            try {
                if (T.IsRecordLocked(Rec)) T.RUnlock(Rec);
            } catch (...) {
            }
        }
    } release{lay, rec};
    lay.Refresh();
    if (lay.Deleted()) {
        g.MessageOk("This " + settings.LaybyName + " was deleted at another terminal.", "Sorry");
        return false;
    }
    const std::string number = lay.FieldByName("NUMBER").AsString();
    const Currency invTotal = lay.FieldByName("INVTOTAL").AsCurrency();
    const Currency gstAmount = lay.FieldByName("GSTAMOUNT").AsCurrency();
    // a payment another terminal stopped before writing the row is paid back too
    const Currency owing = layby::OwingNow();
    const Currency paid = invTotal - owing;
    const std::string member = CalcTrim(lay.FieldByName("CUSTOMER").AsString());

    TSalePosting P;
    P.Records = false;
    std::vector<TPostStep> head;
    // What the layby's sale and its payments took: the deposit earned the member's points,
    // and the shopper dollars in any of them go back to the member. A redone layby's
    // deposit was taken by its earlier versions, kept as LBD records of the layby.
    Currency depositEarns;
    Currency dollarsIn;
    {
        TTableOnTag h(dm.tPosHead, "POSNUMHD");
        if (NtxFindKey(dm.tPosHead, number, true) && dm.tPosHead.FieldByName("NUMBER").AsString() == number) {
            const layby::TTenderRecord deposit = layby::TTenderRecord::Read(dm.tPosHead);
            depositEarns += deposit.Earning(settings.FreqShopCredAccrue);
            dollarsIn += deposit.Fs;
            head.push_back(SetStep(dm.tPosHead, "NUMBER", {{'=', "TR_TYPE", "LBD"}}));
        }
        NtxSelectTag(dm.tPosHead, "LAYBYACC");
        if (NtxFindKey(dm.tPosHead, number, true))
            for (; !dm.tPosHead.Eof() && dm.tPosHead.FieldByName("LAYBY_ACC").AsString() == number; dm.tPosHead.Next()) {
                const layby::TTenderRecord paid = layby::TTenderRecord::Read(dm.tPosHead);
                dollarsIn += paid.Fs;
                const std::string type = CalcTrim(dm.tPosHead.FieldByName("TR_TYPE").AsString());
                // an earlier version keeps its record: its deposit earned with it
                if (type == "LBD") {
                    depositEarns += paid.Earning(settings.FreqShopCredAccrue);
                    continue;
                }
                head.push_back(SetStep(dm.tPosHead, "LAYBY_ACC", {{'=', "TR_TYPE", "LPD"}}));
            }
    }
    if (head.empty()) {
        g.MessageOk("Could not find original " + settings.LaybyName + " in PosHead.dbf!", "Delete Failed");
        return false;
    }
    if (!(owing > Currency())) {
        g.MessageOk("This " + settings.LaybyName + " was paid out at another terminal.", "Sorry");
        return false;
    }
    // Each part goes back the way it came in: the shopper dollars to the member, the rest
    // (cash, cards, cheques) as cash from the drawer; never more than was paid.
    const Currency dollarsBack = std::clamp(dollarsIn, Currency(), std::max(paid, Currency()));
    const Currency cashBack = paid - dollarsBack;
    std::string account, name;
    ShopperOf(account, name);
    const std::string trans = CalcNextTransNo(true);
    g.SetTransNum(trans);
    // the layby's member, whom its take-back names and follows
    head.push_back(LaybyTakeBackRecord({PadLeft(CalcTrim(trans), 9), number, member.empty() ? account : member, name,
                                        invTotal, -cashBack, -dollarsBack, TClock::Now()}));

    dm.CheckTrSum("DeleteLayby");
    Currency voucherLines;
    // The layby's lines, negated: quantities set directly (the setter refuses negatives
    // to some clerks, and a reversal must never be short).
    {
        const std::string store = CalcStoreNumber();
        TTableOnTag plu(dm.tPLU_, "PLNML" + store);
        TTableOnTag stock(dm.tStock, "STCOD" + store.substr(0, 2) + "_");
        TTableOnTag lines(dm.tPosLine, "POSNUMLN");
        std::vector<TSellItem> items;
        std::vector<std::string> codes;
        std::vector<Currency> discounts;
        TSell scratch;
        if (NtxFindKey(dm.tPosLine, number, true)) {
            for (TDMTable& pl = dm.tPosLine; !pl.Eof() && pl.FieldByName("TRSNUM").AsString() == number; pl.Next()) {
                if (CalcTrim(pl.FieldByName("PSTATUS").AsString()) == "PP") continue;
                if (pl.FieldByName("PSTATUS").AsString().find('N') != std::string::npos)
                    voucherLines += pl.FieldByName("LINETOT").AsCurrency();
                TSellItem line(&scratch);
                const Currency qty = pl.FieldByName("QTY").AsCurrency();
                const Currency price = pl.FieldByName("PRICE").AsCurrency();
                const Currency total = pl.FieldByName("LINETOT").AsCurrency();
                line.CODE = pl.FieldByName("CODE").AsString();
                line.DESC = pl.FieldByName("DESC").AsString();
                line.DISCOUNT = pl.FieldByName("DISCOUNT").AsCurrency();
                line.QTY = -qty;
                line.DEPT = static_cast<int>(pl.FieldByName("DEPT").AsInteger());
                line.GROUP = static_cast<int>(pl.FieldByName("GROUP").AsInteger());
                line.LINETOT = -total;
                line.ManualPrice = -price;
                line.PriceOverridden = true;
                line.PSTATUS = " ";
                line.TAX = static_cast<int>(pl.FieldByName("STAX").AsInteger());
                line.TaxRate = SaleHooks.TaxRate ? SaleHooks.TaxRate(line.TAX) : (Store ? Store->GetTaxRate(line.TAX) : Currency());
                if (NtxFindKey(dm.tPLU_, PadLeft(CalcTrim(line.CODE), 16), false) &&
                    CalcTrim(dm.tPLU_.FieldByName("PLU_NUM").AsString()) == CalcTrim(line.CODE)) {
                    line.PRICE[0] = dm.tPLU_.FieldByName("PRICE1").AsCurrency();
                    line.LCALC = dm.tPLU_.FieldByName("CALCQTY").AsBoolean();
                } else {
                    g.MessageOk("PLU Item has mysteriously disappeared from PLU List : " + line.CODE, "Check PLU Database");
                }
                items.push_back(line);
                codes.push_back(line.CODE);
                discounts.push_back(total - price * qty);
            }
        }
        for (size_t i = 0; i < items.size(); ++i) PostSaleItem(items[i], PadLeft(CalcTrim(codes[i]), 16), discounts[i], P);
    }
    if (settings.GSTMethod == 1) P.Totals.Add("2", "111", "GST Returns", 1, gstAmount);
    P.Totals.Add("2", "13", "Refunds", 1, paid);
    P.Totals.Add("3", "187", "Ref.Layby Paymnt", 1, paid);
    P.Totals.Add("3", "287", "Ref.Layby Items", 1, invTotal);
    CashInDrawer(1, -cashBack, &P.Totals);
    FSDollarsUsed(1, -dollarsBack, &P.Totals);
    P.Totals.Add("2", "02", "Net Sales", -1, -invTotal);

    std::vector<TPostStep> steps = head;
    steps.insert(steps.end(), P.Items.begin(), P.Items.end());
    auto totals = TotalSteps(P.Totals);
    steps.insert(steps.end(), totals.begin(), totals.end());
    // the row goes with the posting, under the lock held since the refund was decided
    TPostStep gone = SetStep(lay, "NUMBER", {});
    gone.Kind = TPostKind::Delete;
    steps.push_back(std::move(gone));
    // The points and rewards the deposit earned go with the layby, and the shopper dollars
    // come back to the layby's member: the job is queued with the posting, so it is done once.
    std::string takeBack;
    if (Shopper)
        takeBack = Shopper->TakeBackJob(member.empty() ? account : member, depositEarns,
                                        voucherLines, invTotal, dollarsBack);
    if (!takeBack.empty()) {
        TPostStep job;
        job.Kind = TPostKind::Message;
        job.Table = "SHOPOUT";
        job.Key = takeBack;
        steps.push_back(std::move(job));
    }
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    runner.Run(g.TransNum(), "DeleteLayby", steps);
    FLaybyRefund = paid;
    FLaybyRefundDollars = dollarsBack;
    if (!takeBack.empty()) {
        try {
            // run here, whoever the sale's member is now (the posting named the line); what
            // cannot run waits in the outbox
            TShopperOutbox box;
            for (const auto& line : box.Waiting())
                if (line.rfind(takeBack + "\xA6", 0) == 0 && Shopper->RunJob(line)) box.Remove(line);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            // queued: it is run again with the next sale's member work or at the next start
            TDM::BugTrack("The award of " + CalcTrim(number) + " is not taken back yet: " + e.what());
        }
    }
    return true;
}
