// The date-to-date report: the history rows the daily Zs wrote (Trssa<store>, Plusa<store>)
// added up over a range of days into the work tables of the terminal folder and printed as
// an X report. It closes nothing; its only record is a POSHEAD "X".
#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/reports/ZelRecordBlocks.h"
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


// The work tables are this terminal's own, zapped at each run: held exclusive, their rows
// are appended without a lock and a header write each, and reach the file in blocks.
void OpenOwn(TDbfTable& T, const std::string& Name) {
    T.SetTableName(JoinPath(TerminalDir(), Name));
    T.SetExclusive(true);
    T.Open();
    T.SetAppendInBlocks(true);
}

void OpenWork(TDbfTable& T, const std::string& Name, const std::string& Key) {
    OpenOwn(T, Name);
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
    OpenOwn(work, "RepTrSum.dbf");
    struct TRow {
        std::string Categ, Numbr, Descrip;
    };
    std::vector<TRow> rows;
    const int categ = totals.FieldByName("CATEG").Index(), numbr = totals.FieldByName("NUMBR").Index(),
              descrip = totals.FieldByName("DESCRIP").Index();
    ForEachRecordFrom(totals, 1, [&](const TDbfRecord& r) {
        rows.push_back({r.AsString(categ), r.AsString(numbr), r.AsString(descrip)});
    });
    TDbfField &categTo = work.FieldByName("CATEG"), &numbrTo = work.FieldByName("NUMBR"), &descripTo = work.FieldByName("DESCRIP");
    for (const TRow& r : rows) {
        work.Append();
        categTo.SetAsString(r.Categ);
        numbrTo.SetAsString(r.Numbr);
        descripTo.SetAsString(r.Descrip);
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

namespace {

// A work row's texts, and (apart: the walk touches only them) its two amounts added up in
// memory the way the work row's fields keep them: each step rounded to the field's
// decimals, as a write of the field after every history row would.
struct TWorkSum {
    uint32_t RecNo = 0;   // the work row it goes to; 0: a row to append
    std::string Categ, Numbr, Descrip;
};
struct TWorkTotals {
    Currency A, B;
};

// The decimals a work field keeps a sum at (4: as it is), looked up once for a walk.
int KeptDecimals(const TDbfField& Into) {
    return Into.DataType() == 'N' || Into.DataType() == 'F' ? std::clamp(Into.Decimals(), 0, 4) : 4;
}

// A stored date ("yyyymmdd") that surely reads as that day compares as its text; any
// other is read as a date (and refused as one when it is none). Every day of the month
// counts, the 29th to the 31st too: they are a tenth of a year's rows.
bool PlainDate(std::string_view Raw) {
    if (Raw.size() != 8 || Raw[0] == '0' || !std::all_of(Raw.begin(), Raw.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int month = (Raw[4] - '0') * 10 + (Raw[5] - '0'), day = (Raw[6] - '0') * 10 + (Raw[7] - '0');
    if (month < 1 || month > 12 || day < 1) return false;
    if (day <= 28) return true;
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[month - 1]) return false;
    if (month != 2) return true;
    const int year = (Raw[0] - '0') * 1000 + (Raw[1] - '0') * 100 + (Raw[2] - '0') * 10 + (Raw[3] - '0');
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Eight bytes of text as one number of the same order (a stored date compared in one step).
uint64_t InTextOrder(const char* Eight) {
    uint64_t v;
    std::memcpy(&v, Eight, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// A column's place in the record, looked up once for a walk.
struct TColumn {
    int Index = 0;
    size_t Offset = 0, Width = 0;
    bool Numeric = false;
};

TColumn ColumnOf(TDbfTable& Table, const char* Name) {
    TColumn c;
    c.Index = Table.FieldByName(Name).Index();
    const TDbfFieldDef& d = Table.FieldDefs()[static_cast<size_t>(c.Index)];
    c.Offset = static_cast<size_t>(d.Offset);
    c.Width = static_cast<size_t>(d.Width);
    c.Numeric = d.Type == 'N' || d.Type == 'F';
    return c;
}

// The column's stored bytes, cut from the record where they lie.
std::string_view Raw(const TDbfRecord& Row, const TColumn& C) {
    const std::string_view b = Row.Bytes();
    return b.size() >= C.Offset + C.Width ? b.substr(C.Offset, C.Width) : Row.RawField(C.Index);
}

// A numeric column's amount parsed from its bytes in place; any other column, or text the
// quick parse does not take, as the record reads it (with its error).
Currency Amount(const TDbfRecord& Row, const TColumn& C) {
    Currency v;
    if (C.Numeric && dbfvalue::TryParseCurrency(Raw(Row, C), v)) return v;
    return Row.AsCurrency(C.Index);
}

// Item codes numbered in the order they are first met, the same item for the same code
// trimmed. A code of plain digits (no leading zero) below kDirect is looked up by its number
// in a table of its own, small enough to stay in the cache; any other by its text.
class TItemCodes {
public:
    static constexpr uint32_t kDirect = 1u << 18;   // PlainNumber's answer for any other code
    size_t Add(std::string_view Trimmed, bool& Added) {
        if (const uint32_t n = PlainNumber(Trimmed); n < kDirect) {
            if (n >= FByNumber.size()) FByNumber.resize(std::max<size_t>(n + 1, FByNumber.size() * 2), 0);
            uint32_t& at = FByNumber[n];
            Added = at == 0;
            if (Added) at = ++FCount;
            return at - 1;
        }
        const size_t t = FByText.Add(Trimmed, Added);
        if (Added) FTextItems.push_back(FCount++);
        return FTextItems[t];
    }
    // The code's number when it is plain digits without a leading zero; kDirect otherwise.
    static uint32_t PlainNumber(std::string_view Code) {
        if (Code.empty() || Code.size() > 6 || (Code[0] == '0' && Code.size() > 1)) return kDirect;
        uint32_t n = 0;
        for (const char c : Code) {
            if (c < '0' || c > '9') return kDirect;
            n = n * 10 + static_cast<uint32_t>(c - '0');
        }
        return n < kDirect ? n : kDirect;
    }

private:
    std::vector<uint32_t> FByNumber;   // the item's number + 1; 0: not met
    TTextNumbers FByText;
    std::vector<uint32_t> FTextItems;  // FByText's numbers as item numbers
    uint32_t FCount = 0;
};

// Keys of at most seven stored bytes, each given the number its text was given when those
// bytes were first met: a history repeats the same few dozen running-total keys every day,
// so each form of a key is read as text once.
class TStoredKeys {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    // The bytes of the two columns, one after the other, as one number (0: too wide).
    static uint64_t Of(const TDbfRecord& Row, const TColumn& A, const TColumn& B) {
        if (A.Width + B.Width > 7) return 0;
        const std::string_view a = Raw(Row, A), b = Raw(Row, B);
        if (a.size() + b.size() != A.Width + B.Width) return 0;
        uint64_t v = 0;
        std::memcpy(&v, a.data(), a.size());
        std::memcpy(reinterpret_cast<char*>(&v) + a.size(), b.data(), b.size());
        return v | 1ull << 63;
    }
    uint32_t Find(uint64_t Key) const {
        if (FSlots.empty()) return kNone;
        for (size_t at = Slot(Key);; at = (at + 1) & (FSlots.size() - 1)) {
            if (FSlots[at].first == Key) return FSlots[at].second;
            if (FSlots[at].first == 0) return kNone;
        }
    }
    void Add(uint64_t Key, uint32_t Number) {
        if (FSlots.size() < 2 * (FCount + 1)) {
            std::vector<std::pair<uint64_t, uint32_t>> old(std::max<size_t>(64, FSlots.size() * 2));
            old.swap(FSlots);
            for (const auto& s : old)
                if (s.first) Place(s.first, s.second);
        }
        Place(Key, Number);
        ++FCount;
    }

private:
    size_t Slot(uint64_t Key) const { return ((Key * 0x9E3779B97F4A7C15ull) >> 32) & (FSlots.size() - 1); }
    void Place(uint64_t Key, uint32_t Number) {
        size_t at = Slot(Key);
        while (FSlots[at].first) at = (at + 1) & (FSlots.size() - 1);
        FSlots[at] = {Key, Number};
    }
    std::vector<std::pair<uint64_t, uint32_t>> FSlots;
    size_t FCount = 0;
};

// The history rows of the range from record From, read in blocks on the report's own
// handle, each given to Each (deleted rows, purged, passed over).
template <class F>
void ForEachHistoryRow(TDbfTable& History, uint32_t From, TDateTime RangeStart, TDateTime RangeEnd, F Each) {
    const TColumn dateColumn = ColumnOf(History, "TR_DATE");
    const int date = dateColumn.Index;
    const bool stored = History.FieldDefs()[static_cast<size_t>(date)].Type == 'D';
    const std::string low = FormatDateTime("yyyymmdd", RangeStart), high = FormatDateTime("yyyymmdd", RangeEnd);
    const bool eight = low.size() == 8 && high.size() == 8;
    const uint64_t lowKey = eight ? InTextOrder(low.data()) : 0, highKey = eight ? InTextOrder(high.data()) : 0;
    ForEachRecordFrom(History, From, [&](const TDbfRecord& Row) {
        const std::string_view raw = Raw(Row, dateColumn);
        if (stored && PlainDate(raw)) {
            if (eight) {
                const uint64_t day = InTextOrder(raw.data());
                if (day < lowKey || day > highKey) return;
            } else if (raw < low || raw > high) {
                return;
            }
        } else {
            const double day = DateOf(Row.AsDateTime(date)).Value;
            if (day < RangeStart.Value || day > RangeEnd.Value) return;
        }
        Each(Row);
    });
}

} // namespace

// The rows are added up in memory and each work row written once (a write per history row
// made the report's time that of the history's length in index updates).
void TZelEndOfDay::AddWorkRows(TDbfTable& History, uint32_t From) {
    TDbfTable& w = *FWork;
    const int categ = History.FieldByName("CATEG").Index(), numbr = History.FieldByName("NUMBR").Index(),
              descrip = History.FieldByName("DESCRIP").Index();
    const TColumn qyes = ColumnOf(History, "QYES"), dyes = ColumnOf(History, "DYES");
    TDbfField &qty = w.FieldByName("QTY"), &doll = w.FieldByName("DOLL");
    const int qtyKept = KeptDecimals(qty), dollKept = KeptDecimals(doll);
    std::vector<TWorkSum> sums;
    std::vector<TWorkTotals> totals;   // parallel to sums
    TTextNumbers at;                   // the rows' keys numbered as sums holds them
    TStoredKeys stored;                // the keys' stored forms, each read as text once
    const TColumn categColumn = ColumnOf(History, "CATEG"), numbrColumn = ColumnOf(History, "NUMBR");
    int counted = 0;
    std::string spareC, spareN, key;
    // The number of a row's key read as text (the number padded to 5 on the left).
    auto keyRow = [&](const TDbfRecord& Row) {
        const std::string_view c = FieldText(Row, categ, spareC), n = FieldText(Row, numbr, spareN);
        const std::string_view number = dbfvalue::Trim(n);
        key.assign(c.substr(0, 1));
        if (number.size() < 5) key.append(5 - number.size(), ' ');
        key += number;
        bool added = false;
        const size_t row = at.Add(key, added);
        if (added) {
            TWorkSum s;
            TWorkTotals t;
            if (FindWorkRow(std::string(c), std::string(n))) {
                s.RecNo = w.RecNo();
                t.A = qty.AsCurrency();
                t.B = doll.AsCurrency();
            } else {
                s.Categ = std::string(c);
                s.Numbr = PadLeft(dbfvalue::Trim(n), 5);
                s.Descrip = Row.AsString(descrip);
            }
            sums.push_back(std::move(s));
            totals.push_back(t);
        }
        return row;
    };
    ForEachHistoryRow(History, From, RangeStart, RangeEnd, [&](const TDbfRecord& Row) {
        ++counted;
        const uint64_t bytes = TStoredKeys::Of(Row, categColumn, numbrColumn);
        size_t row = bytes ? stored.Find(bytes) : TStoredKeys::kNone;
        if (row == TStoredKeys::kNone) {
            row = keyRow(Row);
            if (bytes) stored.Add(bytes, static_cast<uint32_t>(row));
        }
        TWorkTotals& t = totals[row];
        t.A = (t.A + Amount(Row, qyes)).Round(qtyKept);
        t.B = (t.B + Amount(Row, dyes)).Round(dollKept);
    });
    if (counted == 0) NoRecordsError();
    for (size_t k = 0; k < sums.size(); ++k) {
        const TWorkSum& s = sums[k];
        if (s.RecNo) {
            w.GoTo(s.RecNo);
            w.Edit();
        } else {
            w.Append();
            w.FieldByName("CATEG").SetAsString(s.Categ);
            w.FieldByName("NUMBR").SetAsString(s.Numbr);
            w.FieldByName("DESCRIP").SetAsString(s.Descrip);
        }
        qty.SetAsCurrency(totals[k].A);
        doll.SetAsCurrency(totals[k].B);
        w.Post();
    }
}

// The item work table starts empty: each item of the range is one row, appended once in
// the order its first history row came.
void TZelEndOfDay::AddWorkItems(TDbfTable& History, uint32_t From) {
    TDbfTable& w = *FWorkItems;
    const int code = History.FieldByName("PLU_NUM").Index(), caption = History.FieldByName("CAPTION").Index(),
              dept = History.FieldByName("DEPT").Index(), group = History.FieldByName("GROUP").Index();
    const TColumn qsale = ColumnOf(History, "QSALEP_YES"), dsale = ColumnOf(History, "DSALEP_YES");
    TDbfField &qty = w.FieldByName("QSALEP"), &doll = w.FieldByName("DSALEP");
    const int qtyKept = KeptDecimals(qty), dollKept = KeptDecimals(doll);
    struct TItemSum : TWorkSum {
        Currency Dept, Group;
    };
    std::vector<TItemSum> sums;
    std::vector<TWorkTotals> totals;   // parallel to sums
    TItemCodes at;   // by the code trimmed: the same items as the code padded on the left
    const TColumn codeColumn = ColumnOf(History, "PLU_NUM");
    const bool textCode = History.FieldDefs()[static_cast<size_t>(code)].Type == 'C';
    std::string spare;
    ForEachHistoryRow(History, From, RangeStart, RangeEnd, [&](const TDbfRecord& Row) {
        // plain digits read the same as stored and as text; any other code as the text
        std::string_view c = dbfvalue::TrimRight(Raw(Row, codeColumn)), trimmed = dbfvalue::Trim(c);
        if (!textCode || TItemCodes::PlainNumber(trimmed) == TItemCodes::kDirect) {
            c = FieldText(Row, code, spare);
            trimmed = dbfvalue::Trim(c);
        }
        bool added = false;
        const size_t item = at.Add(trimmed, added);
        if (added) {
            TItemSum s;
            s.Numbr = std::string(c);
            s.Descrip = Row.AsString(caption);
            s.Dept = Row.AsCurrency(dept);
            s.Group = Row.AsCurrency(group);
            sums.push_back(std::move(s));
            totals.emplace_back();
        }
        TWorkTotals& t = totals[item];
        t.A = (t.A + Amount(Row, qsale)).Round(qtyKept);
        t.B = (t.B + Amount(Row, dsale)).Round(dollKept);
    });
    TDbfField &codeTo = w.FieldByName("PLU_NUM"), &captionTo = w.FieldByName("CAPTION"), &deptTo = w.FieldByName("DEPT"),
              &groupTo = w.FieldByName("GROUP");
    for (size_t k = 0; k < sums.size(); ++k) {
        const TItemSum& s = sums[k];
        w.Append();
        codeTo.SetAsString(s.Numbr);
        captionTo.SetAsString(s.Descrip);
        deptTo.SetAsCurrency(s.Dept);
        groupTo.SetAsCurrency(s.Group);
        qty.SetAsCurrency(totals[k].A);
        doll.SetAsCurrency(totals[k].B);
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
            OpenOwn(items, "RepPLU.dbf");
            FWorkItems = &items;
            OpenBeside(plusa, DM->tPLUSA_);
            if (const uint32_t first = FirstRecordFrom(plusa, "TR_DATE", RangeStart)) AddWorkItems(plusa, first);
            plusa.Close();
        }
        PrintDateToDate();
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
    CloseFeedTables();   // the A4 template runs on them next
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
