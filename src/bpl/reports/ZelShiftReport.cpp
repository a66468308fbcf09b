#include "bpl/reports/ZelShiftReport.h"

#include <algorithm>

#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

std::string TerminalId() { return PosGlobals ? PosGlobals->TerminalID : std::string(); }

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

Currency Money(TDbfTable& T, const std::string& Field) { return T.FieldByName(Field).AsCurrency(); }

bool IsDayReport(TDbfTable& T) {
    const std::string type = Trimmed(T.FieldByName("TR_TYPE").AsString());
    return type == "Z" || type == "X";
}

}  // namespace

std::string TShiftScan::KeyLastTrans() { return "zRepLastTr" + TerminalId(); }
std::string TShiftScan::KeyLastDate() { return "zRepLastDt" + TerminalId(); }
std::string TShiftScan::KeyShiftNo() { return "zRepShftNo" + TerminalId(); }

size_t TShiftScan::DrawerIndex(std::vector<std::string>& Names) {
    const std::string drawer = DM->tPosHead.FieldByName("DRAWER").AsString();
    auto at = std::find(Names.begin(), Names.end(), drawer);
    if (at == Names.end()) at = Names.insert(Names.end(), drawer);
    return static_cast<size_t>(at - Names.begin());
}

void TShiftScan::NextShiftRecord(bool TodayAllTerminals) {
    TDMTable& h = DM->tPosHead;
    h.Next();
    while (!TodayAllTerminals && !h.Eof() && Trimmed(h.FieldByName("TERMINAL").AsString()) != Trimmed(TerminalId()))
        h.Next();
}

// Day reports between shift records are passed over; the range still covers their numbers.
void TShiftScan::SkipDayReports(bool TodayAllTerminals) {
    TDMTable& h = DM->tPosHead;
    while (!h.Eof() && IsDayReport(h)) {
        ToNumber = h.FieldByName("NUMBER").AsString();
        NextShiftRecord(TodayAllTerminals);
    }
}

void TShiftScan::Position(bool TodayAllTerminals) {
    TDMTable& h = DM->tPosHead;
    const TDateTime today = TClock::Today();
    // Back from the last record in number order while the day is at or after Day (Last
    // leaves Eof set, as on the dataset it stands in for).
    auto backTo = [&h](TDateTime Day) {
        h.Last();
        if (h.IsEmpty() || DateOf(h.FieldByName("INVDATE").AsDateTime()) < Day) {
            h.Next();   // nothing of that day: at the end
            return;
        }
        while (!h.Bof()) {
            h.Prior();
            if (h.Bof()) {
                h.First();
                return;
            }
            if (DateOf(h.FieldByName("INVDATE").AsDateTime()) < Day) {
                h.Next();
                return;
            }
        }
        h.First();
    };
    if (TodayAllTerminals) {
        backTo(today);
        return;
    }
    if (Trimmed(FromNumber).empty()) {
        NtxSelectTag(h, "");
        h.First();
        return;
    }
    if (NtxFindKey(h, FromNumber, true)) {
        const uint32_t rec = h.RecNo();
        NtxSelectTag(h, "");
        h.GoTo(rec);
        NextShiftRecord(false);
        SkipDayReports(false);
        return;
    }
    // The last shift Z is gone from the journal: from a day the operator picks.
    const TDateTime day = AskDate ? AskDate() : TDateTime();
    if (day.Value != 0.0) backTo(DateOf(day));
    else h.First();
}

void TShiftScan::GatherShiftData(const TIndexFunction& IndexFunction, bool TodayAllTerminals) {
    const std::string last = Ini ? Ini->ReadString("Reports", KeyLastTrans(), "") : std::string();
    FromNumber = Trimmed(last).empty() ? last : PadLeft(Trimmed(last), 9);
    ToNumber = FromNumber;
    LastDate = Ini ? Ini->ReadString("Reports", KeyLastDate(), "N/A") : std::string("N/A");
    TDMTable& h = DM->tPosHead;
    const bool opened = !h.Active();
    if (opened) h.Open();
    const std::string tag = NtxActiveTag(h);
    try {
        NtxSelectTag(h, "POSNUMHD");
        Position(TodayAllTerminals);
        while (!h.Eof()) AccumulateShiftRecord(IndexFunction, TodayAllTerminals);
    } catch (...) {
        if (opened) h.Close();
        else NtxSelectTag(h, tag);
        throw;
    }
    if (opened) h.Close();
    else NtxSelectTag(h, tag);
}

void TShiftScan::AccumulateShiftRecord(const TIndexFunction& IndexFunction, bool TodayAllTerminals) {
    TDMTable& h = DM->tPosHead;
    const std::string store = Store ? Store->GetStoreNumber() : std::string();
    if ((!TodayAllTerminals && Trimmed(h.FieldByName("TERMINAL").AsString()) != Trimmed(TerminalId())) ||
        Trimmed(h.FieldByName("STORNUM").AsString()) != Trimmed(store)) {
        h.Next();
        return;
    }
    const size_t index = IndexFunction(Names);
    if (Data.size() < Names.size()) Data.resize(Names.size());
    if (index >= Data.size()) Data.resize(index + 1);
    TStatInfo& e = Data[index];
    ToNumber = h.FieldByName("NUMBER").AsString();

    const std::string type = Upper(Trimmed(h.FieldByName("TR_TYPE").AsString()));
    const Currency total = Money(h, "INVTOTAL");
    if (type == "PAY") e.A[saDebtorPayments] += total;
    else if (type == "FSD") e.A[saFSDeposits] += total;
    else if (type == "C") e.A[saCancelled] += total;
    else if (type == "DEL") e.A[saVoided] += total;
    else if (type != "PO") e.A[saNetSales] += total - Money(h, "VOUCHSOLD") - Money(h, "DOL_DISC");

    static const char* const kTendered[] = {"LBY", "LPY", "PUR", "DPY", "PAY", "FSD", "CSH", "FSS"};
    if (std::find(std::begin(kTendered), std::end(kTendered), type) != std::end(kTendered)) {
        ++e.Count;
        e.A[saCash] += Money(h, "CASH_AMT") - Money(h, "CHANGE_AMT") - Money(h, "CASHOUT");
        for (size_t n = 0; n < 6; ++n) e.Amounts[n] += Money(h, "CCARD" + std::to_string(n + 1) + "_AMT");
        for (size_t n = 0; n < 9; ++n) e.Custom[n] += Money(h, "CUSTM" + std::to_string(n + 1) + "_AMT");
        e.Custom[9] += Money(h, "CUSTMA_AMT");
        e.A[saCheque] += Money(h, "CHQ_AMT");
        e.A[saFSSales] += Money(h, "FS_AMT");
        e.A[saCashOut] += Money(h, "CASHOUT");
        e.A[saVouchers] += Money(h, "VOUCH_AMT");
    } else if (type == "CHG") {
        ++e.Count;
        e.A[saCharge] += total;
    } else if (type == "PO") {
        e.A[saPaidOut] += Money(h, "CASH_AMT");
        e.A[saCash] -= Money(h, "CASH_AMT");
    }
    NextShiftRecord(TodayAllTerminals);
    SkipDayReports(TodayAllTerminals);
}
