// Finishing an edited layby again: the earlier version's postings are reversed by the
// same posting built from PreviousSale and PreviousMoney with every sign turned (at the
// hour of the earlier version), and its records are removed after the new version is
// written, all inside the one journalled posting. A redo of an unchanged layby therefore
// leaves every running total as one posting left it.
#include <algorithm>

#include "bpl/posting/ZelCalc.h"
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

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The columns of a sales header that say how it was paid.
bool IsTenderColumn(const std::string& Name) {
    const std::string n = Upper(Name);
    static const char* const kFixed[] = {"CASH_AMT", "CHANGE_AMT", "CASHOUT", "FS_AMT", "VOUCH_AMT", "CHQ_AMT", "GIVEAW_AMT"};
    for (const char* k : kFixed)
        if (n == k) return true;
    return (n.size() == 10 && n.rfind("CCARD", 0) == 0 && n.compare(6, 4, "_AMT") == 0) ||
           (n.size() == 10 && n.rfind("CUSTM", 0) == 0 && n.compare(6, 4, "_AMT") == 0);
}

struct TTender {
    std::string Name;
    Currency Value;
    int Decimals = 2;
};
// Between the removal step of the earlier header and the new header, in one finalisation.
std::vector<TTender> PreviousTenders;

} // namespace

void KeepPreviousTenders(TDbfTable& Head) {
    for (int i = 0; i < Head.FieldCount(); ++i) {
        TDbfField& f = Head.Fields(i);
        if (!IsTenderColumn(f.FieldName()) || f.IsNull() || f.AsCurrency().IsZero()) continue;
        PreviousTenders.push_back({f.FieldName(), f.AsCurrency(), f.Decimals()});
    }
}

void CarryPreviousTenders(TSalePosting& Posting) {
    const std::vector<TTender> tenders = std::move(PreviousTenders);
    PreviousTenders.clear();
    const std::string head = CalcData().tPosHead.Name();
    for (TPostStep& s : Posting.Head) {
        if (s.Kind != TPostKind::Append || s.Table != head) continue;
        for (const auto& t : tenders) {
            auto at = std::find_if(s.Fields.begin(), s.Fields.end(),
                                   [&](const TPostField& f) { return Upper(f.Name) == Upper(t.Name); });
            if (at == s.Fields.end()) at = s.Fields.insert(s.Fields.end(), {'=', t.Name, "0"});
            Currency now;
            Currency::TryParse(at->Value, now);
            at->Value = (now + t.Value).ToString(std::clamp(t.Decimals, 0, 4));
        }
    }
}

void TCalc::UndoPreviousVersion(TSalePosting& Posting) {
    PreviousTenders.clear();
    TDM& dm = CalcData();
    DeleteTransactionRows(dm.tLaybyHead, "LYBNUMHD", Posting);
    DeleteTransactionRows(dm.tPosHead, "POSNUMHD", Posting);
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
        if (&Table == &CalcData().tPosHead) KeepPreviousTenders(Table);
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
