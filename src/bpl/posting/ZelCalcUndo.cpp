// Finishing an edited layby again: the earlier version's postings are reversed by the
// same posting built from PreviousSale and PreviousMoney with every sign turned (at the
// hour of the earlier version), and its records are removed after the new version is
// written, all inside the one journalled posting. A redo of an unchanged layby therefore
// leaves every running total as one posting left it. The earlier header is kept as a
// record of its own (see ZelCalcRedo.h).
#include <algorithm>

#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelCalcRedo.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// "hh:nn:ss" (or "hh:nn") of a stored header as a fraction of a day; -1 when it is none.
double TimeOfDay(const std::string& text) {
    int h = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) < 2 || h < 0 || h > 23 || m < 0 || m > 59) return -1;
    return (h * 3600 + m * 60 + s) / 86400.0;
}

Currency MoneyOf(TDbfTable& T, const char* Name) {
    TDbfField* f = T.FindField(Name);
    return f && !f->IsNull() ? f->AsCurrency() : Currency();
}

// What the redone layby carries as paid is decided under its row's lock, held until the
// posting ends: a payment or deletion another terminal made since the layby was taken back
// refuses the redo before anything is written.
void HoldLaybyPaid(TSalePosting& Posting, Currency Paid) {
    TDMTable& lay = CalcData().tLaybyHead;
    const std::string number = CalcHub().TransNum();
    const std::string name = FinaliseSettings().LaybyName + " " + CalcTrim(number);
    if (!lay.Active()) {
        lay.Open();
        Posting.Finally.push_back([&lay] {
            if (lay.Active()) lay.Close();
        });
    }
    TTableOnTag onTag(lay, "LYBNUMHD");
    if (!NtxFindKey(lay, number, true) || lay.FieldByName("NUMBER").AsString() != number)
        throw EZelGeneralError(name + " was deleted at another terminal. Nothing was posted.");
    const uint32_t rec = lay.RecNo();
    if (!lay.RLock(rec, 100, 50))   // about 5 seconds: a payment being taken at another terminal
        throw EZelGeneralError(name + " is in use at another terminal. Nothing was posted: try again.");
    Posting.Finally.push_back([&lay, rec] {
        if (lay.Active() && lay.IsRecordLocked(rec)) lay.RUnlock(rec);
    });
    lay.Refresh();
    const Currency now = lay.FieldByName("INVTOTAL").AsCurrency() - lay.FieldByName("OWING").AsCurrency();
    if (lay.Deleted() || now != Paid)
        throw EZelGeneralError(name + " was paid or changed at another terminal since it was taken back (paid " +
                               now.ToString(2) + ", not " + Paid.ToString(2) +
                               "). Nothing was posted: cancel this sale and take the " + FinaliseSettings().LaybyName +
                               " back again.");
}

} // namespace

void KeepEarlierVersions(TDMTable& Head, size_t From, TSalePosting& Posting) {
    TPosGlobals& g = CalcHub();
    TTableOnTag onTag(Head, "POSNUMHD");
    for (size_t i = From; i < Posting.Cleanup.size(); ++i) {
        TPostStep& step = Posting.Cleanup[i];
        if (step.Table != Head.Name() || step.Kind != TPostKind::Delete) continue;
        Head.GoTo(step.RecNo);
        if (CalcTrim(Head.FieldByName("TR_TYPE").AsString()) != "LBY") continue;
        const std::string layby = Head.FieldByName("NUMBER").AsString();
        // what the shift report counted as the earlier version's sales on its day
        const Currency value = MoneyOf(Head, "INVTOTAL") - MoneyOf(Head, "VOUCHSOLD") - MoneyOf(Head, "DOL_DISC");
        const std::string customer = Head.FieldByName("CUSTOMER").AsString();
        // Both numbers before anything is written: no number, no redo.
        const std::string kept = PadLeft(CalcTrim(CalcNextTransNo(false)), 9);
        const std::string back = PadLeft(CalcTrim(CalcNextTransNo(false)), 9);
        // Re-typed where it lies (a shift is the journal's records in their order), under
        // the lock of its step.
        step.Kind = TPostKind::Set;
        step.Fields = {{'=', "NUMBER", kept}, {'=', "TR_TYPE", "LBD"}, {'=', "LAYBY_ACC", layby}};
        // not linked to the layby: no reader of its records takes it for its refund
        Posting.Head.push_back(LaybyTakeBackRecord({back, "", customer,
                                                    FinaliseSettings().LaybyName + " " + CalcTrim(layby) + " redone",
                                                    value, Currency(), Currency(), g.When()}));
    }
}

void TCalc::UndoPreviousVersion(TSalePosting& Posting) {
    TDM& dm = CalcData();
    if (!PreviousMoney) throw EZelGeneralError("The earlier version of the sale is not loaded");
    HoldLaybyPaid(Posting, PreviousMoney->Deposit());
    DeleteTransactionRows(dm.tLaybyHead, "LYBNUMHD", Posting);
    const size_t from = Posting.Cleanup.size();
    DeleteTransactionRows(dm.tPosHead, "POSNUMHD", Posting);
    KeepEarlierVersions(dm.tPosHead, from, Posting);
    DeleteTransactionRows(dm.tPosLine, "POSNUMLN", Posting);
    ReversePreviousSale(Posting);
}

void TCalc::DeleteTransactionRows(TDMTable& Table, const std::string& Tag, TSalePosting& Posting) {
    TPosGlobals& g = CalcHub();
    const std::string keyField = &Table == &CalcData().tPosLine ? "TRSNUM" : "NUMBER";
    const std::string number = g.TransNum();
    TTableOnTag onTag(Table, Tag);
    if (!NtxFindKey(Table, number, true)) return;
    for (; !Table.Eof() && Table.FieldByName(keyField).AsString() == number; Table.Next()) {
        TPostStep s;
        s.Kind = TPostKind::Delete;
        s.Table = Table.Name();
        s.RecNo = Table.RecNo();
        s.KeyField = keyField;
        s.Key = number;
        Posting.Cleanup.push_back(std::move(s));
        if (&Table == &CalcData().tPosHead && Posting.PreviousWhen.IsEmpty()) {
            const TDateTime day = Table.FieldByName("INVDATE").AsDateTime();
            const double time = TimeOfDay(Table.FieldByName("TRN_TIME").AsString());
            if (!day.IsEmpty() && time >= 0)
                Posting.PreviousWhen = TDateTime(static_cast<double>(static_cast<int64_t>(day.Value)) + time);
        }
    }
}

void TCalc::ReversePreviousSale(TSalePosting& Posting) {
    TPosGlobals& g = CalcHub();
    if (!PreviousSale || !PreviousMoney) throw EZelGeneralError("The earlier version of the sale is not loaded");
    const TSaleSums keepSums = FSums;
    const Currency keepDisc = g.nDiscAmt;
    TSalePosting old;
    old.Records = false;
    old.Sale = PreviousSale;
    old.Money = PreviousMoney.get();
    old.When = Posting.PreviousWhen.IsEmpty() ? g.When() : Posting.PreviousWhen;
    old.Facts = FPreviousFacts;
    FSums = {};
    ReversePreviousItems(Posting);   // fills FSums from the earlier lines
    AddSaleTotals(*PreviousSale, *PreviousMoney, old.When, old);
    Posting.Totals.Append(old.Totals.Reversed());
    FSums = keepSums;
    g.nDiscAmt = keepDisc;
}

void TCalc::ReversePreviousItems(TSalePosting& Posting) {
    if (!PreviousSale) throw EZelGeneralError("The earlier version of the sale is not loaded");
    TSalePosting old;
    old.Records = false;
    old.Sale = PreviousSale;
    old.Money = PreviousMoney.get();
    UpdatePurchaseItemHistory(*PreviousSale, old);
    for (const auto& s : old.Items) Posting.Items.push_back(s.Negated());
    Posting.Totals.Append(old.Totals.Reversed());
}
