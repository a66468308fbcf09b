// The Z close of TZelEndOfDay: once the printed Z is confirmed, the report's number, the
// zeroing of the period's columns (running totals, items, stock, drawer cash) and the
// day's history rows are one posting of the journal, so a crash half way is completed at
// the next start and never leaves a "Z" that closed nothing nor history without its close.
//
// Zeroing subtracts what the report counted instead of setting 0: other terminals may
// keep selling while a crashed close waits for its restart, and a resumed "set to 0"
// would erase their sales.
#include "bpl/reports/ZelEndOfDay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/reports/ZelClerkReport.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/setup/ZelExport.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

constexpr TSettingId kResetFlags = 147;   // Reports:ResetFlags
constexpr TSettingId kExportStoreId = 71; // VidevOR:StoreId (terminal)

// The shortest decimal text: no trailing zeros, "." as the point.
std::string Shortest(Currency C) {
    std::string s = C.ToString(4);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}
// Hundredths as text, filled with "0" on the left to Width (a "-" stays after the zeros).
std::string Cents(Currency C, int Width) { return PadLeft(Shortest(C * int64_t(100)), Width, '0'); }

std::string ExportStoreId() { return Ini ? Ini->ReadStringSetting(kExportStoreId) : std::string(); }
std::string ShortDate(TDateTime D) { return FormatDateTime("dd/mm/yyyy", D); }

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

Currency Value(TDbfTable& T, const std::string& Field) {
    TDbfField* f = T.FindField(Field);
    return f ? f->AsCurrency() : Currency();
}

std::string Text(Currency C, int Decimals = 4) { return C.ToString(Decimals); }

// The step that takes what was counted off each named column of the current record;
// no fields when every one is 0.
TPostStep Subtract(TDbfTable& T, const std::string& Table, const std::string& KeyField,
                   const std::vector<std::string>& Columns, bool Queueable) {
    TPostStep s;
    s.Kind = TPostKind::Add;
    s.Table = Table;
    s.RecNo = T.RecNo();
    s.KeyField = KeyField;
    s.Key = T.FieldByName(KeyField).AsString();
    s.Queueable = Queueable;
    for (const std::string& c : Columns) {
        const Currency v = Value(T, c);
        if (!v.IsZero()) s.Fields.push_back({'+', c, Text(-v)});
    }
    return s;
}

TPostStep SetFirst(const std::string& Table, const std::string& KeyField, const std::string& Key,
                   std::vector<TPostField> Fields) {
    TPostStep s;
    s.Kind = TPostKind::Set;
    s.Table = Table;
    s.RecNo = 1;
    s.KeyField = KeyField;
    s.Key = Key;
    s.Fields = std::move(Fields);
    return s;
}

TPostStep Appended(const std::string& Table, const std::string& KeyField, const std::string& Key,
                   std::vector<TPostField> Fields) {
    TPostStep s;
    s.Kind = TPostKind::Append;
    s.Table = Table;
    s.KeyField = KeyField;
    s.Key = Key;
    s.Fields = std::move(Fields);
    return s;
}

// A data-module table opened for the close when it was closed; closed again after.
struct TOpened {
    TDMTable& T;
    bool Opened;
    explicit TOpened(TDMTable& Table) : T(Table), Opened(!Table.Active()) {
        if (Opened) T.Open();
    }
    ~TOpened() {
        if (Opened && T.Active()) T.Close();
    }
};

} // namespace

void TZelEndOfDay::PrintClerkMinus() {
    if (!DailyZ || Crystal || !Ini) return;
    bool any = false;
    for (TSettingId s = 106; s <= 110; ++s) any = any || Ini->ReadBoolSetting(s);
    if (!any) return;
    // The journal's last number and the number of the previous Z before it.
    std::string last = "0", previous = "0";
    {
        TDbfTable head;
        head.SetDatabaseName(DM->tPosHead.DatabaseName());
        head.SetTableName(DM->tPosHead.TableName());
        head.SetReadOnly(true);
        head.Open();
        head.Last();   // on the last record, Eof set
        if (head.RecNo() != 0) {
            last = Trimmed(head.FieldByName("NUMBER").AsString());
            for (; !head.Bof(); head.Prior())
                if (Trimmed(head.FieldByName("TR_TYPE").AsString()) == "Z") {
                    previous = Trimmed(head.FieldByName("NUMBER").AsString());
                    break;
                }
        }
    }
    std::vector<std::string> block = {"\r\n\xA6" "B1CLERK MINUS\xA6" "B0", kRule};
    std::vector<std::string> clerks;
    TDbfTable& t = DM->tTrSum;
    const std::string store = CalcStoreNumber();
    TDbfField* storeField = t.FindField("STORE");
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName("CATEG").AsString() != "5") continue;
        if (storeField && Trimmed(storeField->AsString()) != store) continue;
        clerks.push_back(t.FieldByName("NUMBR").AsString() + "\t" + t.FieldByName("DESCRIP").AsString());
    }
    // numbers are digits only (the store server's), so they go into the condition as they are
    auto digits = [](const std::string& n) { return n.find_first_not_of("0123456789") == std::string::npos ? n : "0"; };
    TfClerkNegatives::PrepareNegatives("VAL(NUMBER) > " + digits(previous) + " .AND. VAL(NUMBER) <= " + digits(last));
    try {
        for (const std::string& c : clerks) TfClerkNegatives::ReportClerkNegatives(c, block, true, false);
    } catch (...) {
        TfClerkNegatives::EndNegatives();
        throw;
    }
    TfClerkNegatives::EndNegatives();
    block.push_back(kRule);
    for (const std::string& l : block) WriteLine(l);
}

void TZelEndOfDay::StartExport() {
    ExportLines.clear();
    const TDateTime now = TClock::Now();
    if (ExportCsv) {
        ExportLines = {"", "Category,Number,Name,Quantity,Dollars,Date,Store,ZNo"};
        return;
    }
    // the business day: a report taken before 05:00 counts for the day before
    const TDateTime day(now.Value - 5.0 / 24.0);
    ExportLines.push_back("77010000000" + FormatDateTime("ddmmyyhhnn", now) + "000000000000200000");
    ExportLines.push_back(PadRight("*** Sales from POS " + FormatDateTime("dd/mm/yyyy", day) + " ***", 39));
}

void TZelEndOfDay::ExportTotalRow() {
    const std::string categ = PadLeft(std::string(1, Row.Categ), 2, '0');
    if (ExportCsv) {
        if (Row.Dollars.IsZero()) return;
        // a comma inside a value would shift the columns: it becomes a blank
        std::string name = Row.Descrip;
        if (name.find(',') != std::string::npos) {
            std::replace(name.begin(), name.end(), ',', ' ');
            TDM::BugTrack("Export: a comma in \"" + Row.Descrip + "\" written as a blank");
        }
        ExportLines.push_back(categ + "," + Trimmed(Row.Numbr) + "," + name + "," + Shortest(Row.Qty) + "," +
                              Shortest(Row.Dollars) + "," + ShortDate(TClock::Now()) + "," + ExportStoreId() + ",|ZNO|");
        return;
    }
    std::string line = categ + PadLeft(Trimmed(Row.Numbr), 5, '0') + Cents(Row.Dollars, 10) + Cents(Row.Qty, 6);
    if (Row.Categ == '1' || Row.Categ == '8') line += Cents(Row.Gst, 10);
    ExportLines.push_back(line);
}

void TZelEndOfDay::ExportItem(const std::string& Code, const std::string& Caption, Currency Qty, Currency Dollars) {
    if (ExportCsv) {
        std::string name = Caption;
        std::replace(name.begin(), name.end(), ',', ' ');
        ExportLines.push_back("17," + Trimmed(Code) + "," + Trimmed(name) + "," + Shortest(Qty) + "," + Shortest(Dollars) +
                              "," + ShortDate(TClock::Now()) + "," + ExportStoreId() + ",|ZNO|");
        return;
    }
    ExportLines.push_back("17" + PadLeft(Trimmed(Code), 19) + Cents(Dollars, 10) + Cents(Qty, 8));
}

std::string TZelEndOfDay::WriteExport(const std::string& TransNo) {
    std::vector<std::string> lines = ExportLines;
    if (!ExportCsv) lines.push_back(std::string(39, '9'));
    std::string text;
    for (std::string l : lines) {
        for (size_t at; (at = l.find("|ZNO|")) != std::string::npos;) l.replace(at, 5, std::to_string(ReportNumber));
        text += l + "\r\n";
    }
    const std::string file = JoinPath(PosGlobals ? PosGlobals->DataPath() : DM->tPosHead.DatabaseName(), "sales.ecr");
    // terminals share the data folder: one writer at a time
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | (ExportCsv ? O_TRUNC : O_APPEND), 0644);
    if (fd < 0) throw EZelGeneralError("The export file " + file + " cannot be written");
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool ok = ::fcntl(fd, F_SETLKW, &lock) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw EZelGeneralError("The export file " + file + " was not written whole");
    const std::string copy =
        TExportJobs::JournalFileName(ReportNumber != 0 ? std::to_string(ReportNumber) : Trimmed(TransNo));
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    try {
        TExportJobs::AppendMasterData(file);
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Export: the master data was not appended: ") + e.what());
    }
    return copy;
}

bool TZelEndOfDay::NextReportNumber(int ReportNo) {
    TOpened consec(DM->tRpConsec);
    TDbfTable& t = DM->tRpConsec;
    t.First();
    ReportNumber = 0;
    if (t.Eof()) return false;
    const int64_t last = t.FieldByName("CONSEC" + std::to_string(ReportNo)).AsInteger();
    ReportNumber = last == 99999 ? 1 : static_cast<int>(last + 1);
    return true;
}

std::vector<std::string> TZelEndOfDay::PeriodColumns() const {
    if (Def.RType == "D") return {"QYES", "DYES", "DISCDYES", "SALEQYES", "GSTYES"};
    if (Def.RType == "W") return {"QWTD", "DWTD", "DISCDWTD", "SALEQWTD", "GSTWTD"};
    if (Def.RType == "M")
        return {"QMTD", "DMTD", "WEEK1", "WEEK2", "WEEK3", "WEEK4", "WEEK5", "DISCDMTD", "SALEQMTD", "GSTMTD"};
    if (Def.RType == "Y") return {"QYTD", "DYTD", "DISCDYTD", "SALEQYTD", "GSTYTD"};
    throw EZelGeneralError("Internal error in TfP_EndOfDay.FinishZReport");
}

void TZelEndOfDay::ClearCategory(char Categ, bool Printed, bool AlwaysClear, std::vector<TPostStep>& Steps) {
    TDbfTable& t = DM->tTrSum;
    const std::string categ(1, Categ);
    ClearedNotPrinted.push_back(CategoryName(Categ - '0'));
    const bool listed = Def.RType == "D" && AlwaysClear && !Printed;
    Currency qty, dollars;
    const std::vector<std::string> columns = PeriodColumns();
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName("CATEG").AsString() != categ) continue;
        if (listed) {
            const Currency d = Value(t, "DYES"), q = Value(t, "QYES");
            qty += q;
            dollars += d;
            ClearedNotPrinted.push_back(PadRight(t.FieldByName("DESCRIP").AsString(), 20) +
                                        Format("%5.0f %8.2f", {q, d}));
        }
        if (!Printed && !AlwaysClear) continue;
        if (Def.RType == "D" && Categ == '9' && Trimmed(t.FieldByName("NUMBR").AsString()) == "98") continue;
        TPostStep s = Subtract(t, "tTrSum", "NUMBR", columns, false);
        if (!s.Fields.empty()) Steps.push_back(std::move(s));
    }
    if (listed) {
        ClearedNotPrinted.push_back("                          --------------");
        ClearedNotPrinted.push_back(PadRight("Section Total", 26) + Format("%5.0f %8.2f", {qty, dollars}));
    }
}

void TZelEndOfDay::RollItemTotals(std::vector<TPostStep>& Steps) {
    std::vector<std::string> columns;
    if (Def.RType == "D") columns = {"QSALEP_YES", "DSALEP_YES", "DCOSTP_YES"};
    else if (Def.RType == "W") columns = {"QSALEP_WTD", "DSALEP_WTD", "DCOSTP_WTD"};
    else if (Def.RType == "M")
        columns = {"QSALEP_MTD", "DSALEP_MTD", "DCOSTP_MTD", "DSALEP_WK1", "DSALEP_WK2", "DSALEP_WK3", "DSALEP_WK4",
                   "DSALEP_WK5"};
    else if (Def.RType == "Y") columns = {"QSALEP_YTD", "DSALEP_YTD", "DCOSTP_YTD"};
    else throw EZelGeneralError("Internal error in TfP_EndOfDay.FinishZReport");

    const TDateTime now = TClock::Now();
    const TDateTime today = DateOf(now);
    const std::string date = DateToDbf(today), time = FormatDateTime("hhnn", now);
    const std::string store = CalcStoreNumber();
    const std::string terminal = PosGlobals ? PosGlobals->TerminalID : std::string();
    const bool stockLog = std::filesystem::is_regular_file(DM->tSTLOG_.FullPath());

    // Read handles of their own: the walk needs the natural order, the stock look-up its key.
    TDbfTable items;
    items.SetDatabaseName(DM->tPLU_.DatabaseName());
    items.SetTableName(DM->tPLU_.TableName());
    items.SetTranslateASCII(DM->tPLU_.TranslateASCII());
    items.SetReadOnly(true);
    items.Open();
    TOpened stock(DM->tStock);
    for (items.First(); !items.Eof(); items.Next()) {
        const std::string pstatus = items.FieldByName("PSTATUS").AsString();
        const bool history = DailyZ && pstatus.find('#') == std::string::npos && pstatus.find('N') == std::string::npos &&
                             !Value(items, "QSALEP_YES").IsZero();
        TPostStep s = Subtract(items, "tPLU_", "PLU_NUM", columns, true);
        if (s.Fields.empty()) continue;
        const std::string suffix = Def.PeriodSuffix();
        if (Export && DailyZ && pstatus.find('#') == std::string::npos && pstatus.find('N') == std::string::npos &&
            !Value(items, "QSALEP_" + suffix).IsZero())
            ExportItem(items.FieldByName("PLU_NUM").AsString(), items.FieldByName("CAPTION").AsString(),
                       Value(items, "QSALEP_" + suffix), Value(items, "DSALEP_" + suffix));
        if (history) {
            const std::string stokcode = items.FieldByName("STOKCODE").AsString();
            const bool found = !Trimmed(stokcode).empty() && NtxFindKey(DM->tStock, PadRight(stokcode, 16), true);
            const Currency perSale = Value(items, "QTYPERSALE");
            const Currency ratio = found ? Value(DM->tStock, "UNITSRATIO") : Currency();
            Currency lastCost;
            if (found) {
                lastCost = Value(DM->tStock, "LASTCOST");
                const int64_t whole = ratio.Raw() / 10000, per = perSale.Raw() / 10000;
                if (whole != 0 && per != 0) lastCost = lastCost / whole * per;
            }
            const Currency rate = Store ? Store->GetTaxRate(static_cast<int>(items.FieldByName("TAX").AsInteger())) : Currency();
            auto gstOf = [&](Currency v) { return rate.IsZero() ? Currency() : RoundCurrency(v * rate / (Currency(100) + rate), 2); };
            const Currency dollars = Value(items, "DSALEP_YES"), qty = Value(items, "QSALEP_YES");
            const Currency saleGst = gstOf(dollars);
            std::vector<TPostField> f = {
                {'=', "PLU_NUM", items.FieldByName("PLU_NUM").AsString()},
                {'=', "CAPTION", items.FieldByName("CAPTION").AsString()},
                {'=', "QTYPERSALE", Text(perSale)},
                {'=', "PRICE1", Text(Value(items, "PRICE1"))},
                {'=', "GROUP", items.FieldByName("GROUP").AsString()},
                {'=', "DEPT", items.FieldByName("DEPT").AsString()},
                {'=', "STOKCODE", stokcode},
                {'=', "DSALEP_YES", Text(dollars)},
                {'=', "QSALEP_YES", Text(qty)},
                {'=', "DCOSTP_YES", Text(Value(items, "DCOSTP_YES"))},
                {'=', "LASTCOST", Text(lastCost)},
                {'=', "TR_DATE", date},
                {'=', "TR_TIME", time},
                {'=', "STORE", store},
                {'=', "TERMINAL", terminal},
                {'=', "SALEGST", Text(saleGst)},
                {'=', "COSTGST", Text(gstOf(Value(items, "DCOSTP_YES")))},
            };
            TDbfField* start = items.FindField("STARTDATE");
            TDbfField* end = items.FindField("ENDDATE");
            const bool special = start && end && !start->AsDateTime().IsEmpty() && today >= start->AsDateTime() &&
                                 !(!end->AsDateTime().IsEmpty() && today > end->AsDateTime());
            f.push_back({'=', "ONSPECIAL", special ? "T" : "F"});
            if (found && !perSale.IsZero()) f.push_back({'=', "ONHAND", Text(Value(DM->tStock, "TOTALSTOCK") / perSale)});
            Steps.push_back(Appended("tPLUSA_", "PLU_NUM", items.FieldByName("PLU_NUM").AsString(), std::move(f)));
            if (found && stockLog) {
                std::vector<TPostField> l = {{'=', "STKCODE", stokcode}, {'=', "TRDATE", date}, {'=', "TRTYPE", "SAL"},
                                             {'=', "COMMENT", "POS READ"},
                                             {'=', "COST", Text(Value(DM->tStock, "AVGCOST"))},
                                             {'=', "SELL", Text(dollars)}, {'=', "SELLGST", Text(saleGst)}};
                if (!ratio.IsZero()) {
                    const Currency units = qty * perSale / ratio;
                    l.push_back({'=', "QUANTITY", Text(units)});
                    l.push_back({'=', "ONHAND", Text(Value(DM->tStock, "TOTALSTOCK") / ratio)});
                    Currency costGst = gstOf(Value(DM->tStock, "AVGCOST") * units);
                    if (costGst >= Currency(9999)) costGst = Currency(9999);
                    l.push_back({'=', "COSTGST", Text(costGst)});
                }
                Steps.push_back(Appended("tSTLOG_", "STKCODE", stokcode, std::move(l)));
            }
        }
        Steps.push_back(std::move(s));
    }
    items.Close();
    if (Def.RType != "D") return;
    TDbfTable& st = DM->tStock;
    for (st.First(); !st.Eof(); st.Next()) {
        TPostStep s = Subtract(st, "tStock", "STOKCODE", {"QSALES_YES", "DSALES_YES", "DCOSTS_YES"}, true);
        if (!s.Fields.empty()) Steps.push_back(std::move(s));
    }
}

int TZelEndOfDay::FinishZReport(int ReportNo, const std::string& TransNo) {
    FPrinter.DisconnectReceiptPrinter(1);
    const bool confirmed =
        Crystal || (PosGlobals && PosGlobals->MessageYesNo("Did the Report Print Correctly?", "Zero transactions"));
    if (!confirmed) {
        if (!Crystal) {
            FPrinter.ConnectReceiptPrinter();
            FPrinter.WriteLn("");
            FPrinter.WriteLn("\xA6" "B1** REPORT ABORTED **\xA6" "B0");
            FPrinter.PrintReceiptEnd();
        }
        DailyZ = false;
        return 0;
    }
    // The counter's record first: refused, the report stays an "X" and nothing is closed.
    TOpened consec(DM->tRpConsec);
    DM->tRpConsec.First();
    if (DM->tRpConsec.Eof() || !DM->RLock(DM->tRpConsec))
        throw EZelGeneralError("TfP_EndOfDay.FinishZReport: DM.RLock(RpConsec)");
    std::vector<TPostStep> steps;
    try {
        {
            TOpened head(DM->tPosHead);
            if (!DM->tPosHead.Locate({"NUMBER"}, {TransNo}))
                throw EZelGeneralError("The report's record " + Trimmed(TransNo) + " is missing from POSHEAD");
            TPostStep s = SetFirst("tPosHead", "NUMBER", DM->tPosHead.FieldByName("NUMBER").AsString(),
                                   {{'=', "TR_TYPE", "Z"}});
            s.RecNo = DM->tPosHead.RecNo();
            steps.push_back(std::move(s));
        }
        steps.push_back(SetFirst("tRpConsec", "CONSEC" + std::to_string(ReportNo),
                                 DM->tRpConsec.FieldByName("CONSEC" + std::to_string(ReportNo)).AsString(),
                                 {{'=', "CONSEC" + std::to_string(ReportNo), std::to_string(ReportNumber)}}));
        if (Ini && Ini->ReadBoolSetting(kResetFlags)) {
            TOpened next(DM->tNexTrans);
            DM->tNexTrans.First();
            if (!DM->tNexTrans.Eof())
                steps.push_back(SetFirst("tNexTrans", "TRANS", DM->tNexTrans.FieldByName("TRANS").AsString(),
                                         {{'=', "PIZZA", "0"}}));
        }
        ClearedNotPrinted.clear();
        for (const char* prefix : {"DPT", "SALES", "TRANS", "TIME", "CLERK", "OFFER", "GROUP", "DEBT"}) {
            const TReportSection* section = FindReportSection(prefix);
            ClearCategory(section->Categ, Def.Printed(*section), Def.AlwaysClear(*section), steps);
        }
        {
            TOpened ports(DM->tPrntPort);
            for (DM->tPrntPort.First(); !DM->tPrntPort.Eof(); DM->tPrntPort.Next()) {
                TPostStep s = Subtract(DM->tPrntPort, "tPrntPort", "PORTID", {"CASH"}, false);
                if (!s.Fields.empty()) steps.push_back(std::move(s));
            }
        }
        if (Export && ExportCsv) {
            ExportLines.push_back("");
            ExportLines.push_back("Item Sales");
        }
        if (Def.Flag("PLUSALES") || Def.Flag("PLU_C")) RollItemTotals(steps);
        // The running-total history of the walk, written with the close.
        for (const TtrssaItem& h : History)
            steps.push_back(Appended("tTRSSA_", "NUMBR", h.NUMBR,
                                     {{'=', "CATEG", h.CATEG}, {'=', "NUMBR", h.NUMBR}, {'=', "DESCRIP", h.DESCRIP},
                                      {'=', "QYES", Text(h.QYES)}, {'=', "DYES", Text(h.DYES, 2)},
                                      {'=', "TR_DATE", DateToDbf(h.TR_DATE)}, {'=', "TR_TIME", h.TR_TIME},
                                      {'=', "STORE", h.STORE}, {'=', "TERMINAL", h.TERMINAL}}));
    } catch (...) {
        DM->tRpConsec.Unlock();
        throw;
    }
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    const int queued = runner.Run(TransNo, "ZClose", steps);
    DM->tRpConsec.Unlock();
    ItemsClosedLater.clear();
    if (queued > 0)
        for (const TPostingState& p : PostingJournal().Unfinished())
            if (p.TransNum == TransNo && p.What == "ZClose")
                for (size_t i = 0; i < p.Steps.size(); ++i)
                    if (i < p.Mark.size() && p.Mark[i] == 'Q') {
                        ItemsClosedLater.push_back(Trimmed(p.Steps[i].Key));
                        TDM::BugTrack("Z close " + Trimmed(TransNo) + ": " + p.Steps[i].Table + " " +
                                      Trimmed(p.Steps[i].Key) + " is in use elsewhere and is closed later");
                    }
    if (Store) {
        try {
            Store->RefreshPluData(3, PosGlobals ? PosGlobals->DataPath() : std::string());
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("Z close: the item cache was not refreshed: ") + e.what());
        }
    }
    if (!Crystal) {
        FPrinter.ConnectReceiptPrinter();
        if (!ItemsClosedLater.empty()) {
            FPrinter.WriteLn("Items closed later");
            for (const std::string& code : ItemsClosedLater) FPrinter.WriteLn("   " + code);
        }
        FPrinter.WriteLn("\xA6" "B1 Report No. " + std::to_string(ReportNumber) + "\xA6" "B0");
        FPrinter.WriteLn("");
        FPrinter.WriteLn("----------- END OF REPORT -------------");
        FPrinter.PrintReceiptEnd();
    }
    return 1;
}
