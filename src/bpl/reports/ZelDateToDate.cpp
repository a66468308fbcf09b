// The date-to-date report: the history rows the daily Zs wrote (Trssa<store>, Plusa<store>)
// added up over a range of days into the work tables of the terminal folder and printed as
// an X report. It closes nothing; its only record is a POSHEAD "X".
#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/reports/ZelSendMail.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace fs = std::filesystem;

namespace {

constexpr TSettingId kUseCsvReports = 57;   // Options:UseCsvReports (terminal)

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

[[noreturn]] void NoRecordsError() {
    if (PosGlobals)
        PosGlobals->MessageOk("There were no records to process for the Date to Date report!", "Sorry, No reords!");
    throw EAbort();
}

std::string LongDate(TDateTime When) {
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    const int month = std::atoi(FormatDateTime("m", When).c_str());
    return FormatDateTime("d", When) + " " + kMonths[(month + 11) % 12] + " " + FormatDateTime("yyyy", When);
}

Currency Money(TDbfTable& T, const char* Field) { return T.FieldByName(Field).AsCurrency(); }

void OpenWork(TDbfTable& T, const std::string& Name, const std::string& Key) {
    T.SetTableName(JoinPath(TerminalDir(), Name));
    T.Open();
    TNtxOrderOptions order;
    order.KeyExpr = Key;
    NtxCreateTemporaryTag(T, "cOrder", order);
}

void CloseWork(TDbfTable& T) {
    if (!T.Active()) return;
    if (T.State() != TDataSetState::Browse) T.Cancel();
    if (NtxFindTag(T, "cOrder") >= 0) NtxDropTag(T, "cOrder");
    T.Close();
}

} // namespace

uint32_t FirstRecordFrom(TDbfTable& Table, const std::string& DateField, TDateTime Start) {
    const uint32_t count = Table.RecordCount();
    if (count == 0) return 0;
    const TDateTime from = DateOf(Start);
    auto dated = [&](uint32_t Rec) {
        Table.GoTo(Rec);
        return DateOf(Table.FieldByName(DateField).AsDateTime()).Value >= from.Value;
    };
    if (dated(1)) return 1;
    // Row rec is older than the start; the step halves, rounding up, down to 1.
    uint32_t rec = 1, step = (count + 1) / 2;
    for (;;) {
        const uint32_t next = rec + step;
        if (next <= count && !dated(next)) rec = next;
        if (step == 1) break;
        step = (step + 1) / 2;
    }
    ++rec;
    while (rec <= count && !dated(rec)) ++rec;
    return rec <= count ? rec : 0;
}

void PrepareWorkTable(const std::string& Name, const std::string& DataFolder, const std::string& TerminalFolder) {
    const fs::path data = fs::path(DataFolder) / Name, own = fs::path(TerminalFolder) / Name;
    std::error_code ec;
    if (fs::equivalent(DataFolder, TerminalFolder, ec)) return;
    if (!fs::exists(data)) {
        TDM::BugTrack("Date to date: the template " + data.string() + " is missing; the previous work table stays");
        return;
    }
    fs::copy_file(data, own, fs::copy_options::overwrite_existing);
}

void TZelEndOfDay::BuildWorkTables() {
    const std::string data = DM->tTrSum.DatabaseName();
    for (const char* name : {"RepTrSum.dbf", "RepPLU.dbf"}) {
        PrepareWorkTable(name, data, TerminalDir());
        TDbfTable t;
        t.SetTableName(JoinPath(TerminalDir(), name));
        t.SetExclusive(true);
        t.Open();
        t.Zap();
        t.Close();
    }
    // every running total prints, with no history too (unless its section skips zeros)
    DM->CheckTrSum("Day to Day");
    TDbfTable totals, work;
    OpenBeside(totals, DM->tTrSum);
    work.SetTableName(JoinPath(TerminalDir(), "RepTrSum.dbf"));
    work.Open();
    for (totals.First(); !totals.Eof(); totals.Next()) {
        work.Append();
        for (const char* f : {"CATEG", "NUMBR", "DESCRIP"}) work.FieldByName(f).SetAsString(totals.FieldByName(f).AsString());
        work.Post();
    }
    work.Close();
    totals.Close();
}

bool TZelEndOfDay::FindWorkRow(const std::string& Categ, const std::string& Numbr) {
    return FWork && NtxFindKey(*FWork, Categ.substr(0, 1) + PadLeft(Trimmed(Numbr), 5), true);
}

bool TZelEndOfDay::OpenSection(const std::string& Categ, const std::string& Numbr, const std::string& Descrip) {
    TDbfTable& w = *FWork;
    if (FindWorkRow(Categ, Numbr)) {
        if (!Trimmed(Descrip).empty()) {
            w.Edit();
            w.FieldByName("DESCRIP").SetAsString(Descrip);
            w.Post();
        }
        return true;
    }
    if (Trimmed(Descrip).empty())
        TDM::BugTrack("TfP_EndOfDay.OpenSection - No DESCRIP : CATEG=" + Categ + " NUMBR=" + Numbr);
    w.Append();
    w.FieldByName("CATEG").SetAsString(Categ);
    w.FieldByName("NUMBR").SetAsString(PadLeft(Trimmed(Numbr), 5));
    w.FieldByName("DESCRIP").SetAsString(Descrip);
    w.Post();
    return true;
}

void TZelEndOfDay::AddWorkRows(TDbfTable& History, uint32_t From) {
    TDbfTable& w = *FWork;
    int counted = 0;
    for (History.GoTo(From); !History.Eof(); History.Next()) {
        if (History.Deleted()) continue;   // purged
        const double day = DateOf(History.FieldByName("TR_DATE").AsDateTime()).Value;
        if (day < RangeStart.Value || day > RangeEnd.Value) continue;
        ++counted;
        const std::string categ = History.FieldByName("CATEG").AsString(), numbr = History.FieldByName("NUMBR").AsString();
        if (!FindWorkRow(categ, numbr)) {
            w.Append();
            w.FieldByName("CATEG").SetAsString(categ);
            w.FieldByName("NUMBR").SetAsString(PadLeft(Trimmed(numbr), 5));
            w.FieldByName("DESCRIP").SetAsString(History.FieldByName("DESCRIP").AsString());
        } else {
            w.Edit();
        }
        w.FieldByName("QTY").SetAsCurrency(Money(w, "QTY") + Money(History, "QYES"));
        w.FieldByName("DOLL").SetAsCurrency(Money(w, "DOLL") + Money(History, "DYES"));
        w.Post();
    }
    if (counted == 0) NoRecordsError();
}

void TZelEndOfDay::AddWorkItems(TDbfTable& History, uint32_t From) {
    TDbfTable& w = *FWorkItems;
    for (History.GoTo(From); !History.Eof(); History.Next()) {
        if (History.Deleted()) continue;   // purged
        const double day = DateOf(History.FieldByName("TR_DATE").AsDateTime()).Value;
        if (day < RangeStart.Value || day > RangeEnd.Value) continue;
        const std::string code = History.FieldByName("PLU_NUM").AsString();
        if (!NtxFindKey(w, PadLeft(Trimmed(code), 16), true)) {
            w.Append();
            w.FieldByName("PLU_NUM").SetAsString(code);
            w.FieldByName("CAPTION").SetAsString(History.FieldByName("CAPTION").AsString());
            for (const char* f : {"DEPT", "GROUP"}) w.FieldByName(f).SetAsCurrency(Money(History, f));
        } else {
            w.Edit();
        }
        w.FieldByName("QSALEP").SetAsCurrency(Money(w, "QSALEP") + Money(History, "QSALEP_YES"));
        w.FieldByName("DSALEP").SetAsCurrency(Money(w, "DSALEP") + Money(History, "DSALEP_YES"));
        w.Post();
    }
}

void TZelEndOfDay::DateToDate(TDateTime Start, TDateTime End) {
    if (!DM || !Calc) throw EZelGeneralError("The period reports need the open store");
    RangeStart = DateOf(Start);
    RangeEnd = DateOf(End);
    if (RangeEnd.Value < RangeStart.Value) {
        if (PosGlobals) PosGlobals->MessageOk("The end date is before the start date.", "Date to Date Report");
        throw EAbort();
    }
    FPrinted = true;
    DailyZ = false;
    History.clear();
    ReadDefinition(6);
    LoadGroupNames();
    BuildWorkTables();
    TDbfTable totals, items, trssa, plusa;
    auto closeAll = [&] {
        FWork = FWorkItems = nullptr;
        CloseWork(totals);
        CloseWork(items);
        for (TDbfTable* t : {&trssa, &plusa})
            if (t->Active()) t->Close();
    };
    try {
        OpenWork(totals, "RepTrSum.dbf", "(CATEG+NUMBR)");
        FWork = &totals;
        OpenBeside(trssa, DM->tTRSSA_);
        const uint32_t from = FirstRecordFrom(trssa, "TR_DATE", RangeStart);
        if (from == 0) NoRecordsError();
        AddWorkRows(trssa, from);
        trssa.Close();
        if (Def.Flag("PLUSALES")) {
            OpenWork(items, "RepPLU.dbf", "PadL(AllTrim(PLU_NUM),16)");
            FWorkItems = &items;
            OpenBeside(plusa, DM->tPLUSA_);
            if (const uint32_t first = FirstRecordFrom(plusa, "TR_DATE", RangeStart)) AddWorkItems(plusa, first);
            plusa.Close();
            NtxDropTag(items, "cOrder");
        }
        PrintDateToDate();
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
}

void TZelEndOfDay::PrintWorkSalesExtras() {
    TDbfTable& w = *FWork;
    if (!Crystal) WriteLine("");
    const bool wasEof = w.Eof();
    const uint32_t rec = wasEof ? 0 : w.RecNo();
    auto average = [&](const char* Label, Currency Value) {
        WriteLine(PadRight(std::string(Label) + " ", 30) + Format(" %9.2f", {Value}));
    };
    OpenSection("2", "02", "");
    LoadTotalRow("");
    if (!Row.Qty.IsZero()) average("Average Sale Value", Row.Dollars / Row.Qty);
    FSectionDollars = Row.Dollars;
    if (Store && Store->IsTableService()) {
        OpenSection("3", "72", "");
        LoadTotalRow("");
        if (Row.Qty > Currency()) average("Average Head Spend", FSectionDollars / Row.Qty);
    }
    if (wasEof) {
        w.Last();
        w.Next();
    } else {
        w.GoTo(rec);
    }
}

void TZelEndOfDay::PrintDateToDate() {
    DailyZ = false;
    ReportNumber = 0;
    OpenSection("2", "01", "");
    Base = FWork->FieldByName("DOLL").AsCurrency();
    if (Base.IsZero()) {
        if (PosGlobals) PosGlobals->MessageOk("There are zero gross sales for the selected period.", "Unable to generate report.");
        throw EAbort();
    }
    Export = Store && Store->GetExport();
    ExportCsv = Ini && Ini->ReadBoolSetting(kUseCsvReports);
    ExportLines.clear();
    if (Export) StartExport();
    const std::string transNo = CalcNextTransNo(false);
    const TDateTime now = TClock::Now();
    const std::string clerk = Clerk ? Clerk->DisplayName() : std::string();
    TPosPrinter::TBatch batch(FPrinter);   // the report's lines reach the files in blocks
    if (!Crystal) {
        FPrinter.PrintReceiptHeader(false);
        WriteLine("Trans No." + transNo + "  " + FormatDateTime("dd/mm/yyyy hh:nn", now));
        FPrinter.PrintTillLine(nullptr);
        WriteLine("Clerk: " + PadRight(clerk, 16));
        WriteLine("");
        WriteLine("Date to Date Report :");
        WriteLine("Start : " + LongDate(RangeStart));
        WriteLine("End   : " + LongDate(RangeEnd));
        WriteLine("");
        WriteLine(std::string(19, ' ') + "% Ratio   Qty     $");
    } else {
        PrintReportHeading(transNo, ReportNumber);
    }
    FWork->First();
    PrintSections();
    FPrinted = true;
    if (!Crystal) {
        WriteLine(kRule);
        WriteLine("");
    }
    batch.End();
    DM->AppendRecord(DM->tPosHead, {"STORNUM", "TERMINAL", "NUMBER", "CLERK", "INVDATE", "TRN_TIME", "TR_TYPE"},
                     {CalcStoreNumber(), PosGlobals ? PosGlobals->TerminalID : std::string(), transNo,
                      CalcClerkNumber(), now, FormatTime(now), "X"});
    if (!Crystal) {
        WriteLine(Def.RName + "             X Report");
        WriteLine("");
        WriteLine("----------- END OF REPORT -------------");
        FPrinter.PrintReceiptEnd();
    }
    FPrinter.OpenDrawer();
    if (Export) WriteExport(transNo);
    const std::string address = Store ? Trimmed(Store->GetEmail()) : std::string();
    const bool mail = (!address.empty() && Def.Email == "+") ||
                      (Def.Email == "?" && PosGlobals && PosGlobals->MessageYesNo("Send to email?", "Report"));
    if (mail) SendReportMail(address, "", PrintedText ? PrintedText() : std::string());
}
