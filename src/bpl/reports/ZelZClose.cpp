// The Z close of TZelEndOfDay: once the printed Z is confirmed, the report's number, the
// zeroing of the period's columns (running totals, items, stock, drawer cash) and the
// day's history rows are one posting of the journal, so a crash half way is completed at
// the next start and never leaves a "Z" that closed nothing nor history without its close.
//
// Zeroing subtracts what the report counted instead of setting 0: other terminals may
// keep selling while a crashed close waits for its restart, and a resumed "set to 0"
// would erase their sales. What it subtracts are the values the walk read and printed
// (kept in Walked), never the records read again at the close: a sale posted while the
// operator looks at the print stays in the period for the next Z.
#include "bpl/shell/FailureText.h"
#include "bpl/reports/ZelEndOfDay.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/reports/ZelClerkReport.h"
#include "bpl/sale/ZelItemExtras.h"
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

// The step that takes what the walk counted off each of its columns; no fields when every
// one is 0.
TPostStep Subtract(const TZelEndOfDay::TSeenRow& Row, const std::string& Table, const std::string& KeyField,
                   bool Queueable) {
    TPostStep s;
    s.Kind = TPostKind::Add;
    s.Table = Table;
    s.RecNo = Row.RecNo;
    s.KeyField = KeyField;
    s.Key = Row.Key;
    s.Queueable = Queueable;
    for (const auto& [c, v] : Row.Values)
        if (!v.IsZero()) s.Fields.push_back({'+', c, Text(-v)});
    return s;
}

// The item table on a read handle of its own, in record order.
void OpenItems(TDbfTable& Items) { TZelEndOfDay::OpenBeside(Items, DM->tPLU_); }

// The records of the table with any of the named columns not 0 (or numbered in Keep), as
// they are now, read in blocks in record order; a record left out had them all 0.
std::vector<TZelEndOfDay::TSeenRow> ReadRows(TDbfTable& T, const std::string& KeyField,
                                             const std::vector<std::string>& Columns,
                                             const std::vector<uint32_t>& Keep = {}) {
    T.SetReadAhead(true);
    TDbfField& key = T.FieldByName(KeyField);
    std::vector<std::pair<const std::string*, TDbfField*>> fields;
    for (const std::string& c : Columns)
        if (TDbfField* f = T.FindField(c)) fields.push_back({&c, f});
    std::vector<TZelEndOfDay::TSeenRow> rows;
    std::vector<Currency> values(fields.size());
    for (T.First(); !T.Eof(); T.Next()) {
        bool any = false;
        for (size_t k = 0; k < fields.size(); ++k) {
            values[k] = fields[k].second->AsCurrency();
            any = any || !values[k].IsZero();
        }
        if (!any && !std::binary_search(Keep.begin(), Keep.end(), T.RecNo())) continue;
        TZelEndOfDay::TSeenRow r;
        r.RecNo = T.RecNo();
        r.Key = key.AsString();
        for (size_t k = 0; k < fields.size(); ++k) r.Values.push_back({*fields[k].first, values[k]});
        rows.push_back(std::move(r));
    }
    return rows;
}

// A number as a mark holds the column's stored bytes; false when it is none.
bool MarkNumber(const std::string& Text, Currency& Value) {
    const std::string t = Trimmed(Text);
    if (t.empty()) {
        Value = Currency();
        return true;
    }
    return Currency::TryParse(t, Value);
}

// The rows of a table read under its marks file, less what postings still under way wrote to
// them: a mark written (or pending with the row at its after image) is taken off, so each
// such posting is left out whole and stays for the next Z. Returns what was taken off.
std::vector<TZelEndOfDay::TSeenRow> ReadLeavingOut(TDbfTable& T, const std::string& KeyField,
                                                   const std::vector<std::string>& Columns,
                                                   std::vector<TZelEndOfDay::TSeenRow>& Rows) {
    std::vector<TZelEndOfDay::TSeenRow> taken;
    ReadUnderMarks(T, [&](const std::vector<TRowMark>& Marks) {
        std::vector<uint32_t> keep;
        for (const TRowMark& m : Marks) keep.push_back(m.Rec);
        std::sort(keep.begin(), keep.end());
        Rows = ReadRows(T, KeyField, Columns, keep);
        auto rowOf = [&Rows](uint32_t Rec) -> TZelEndOfDay::TSeenRow* {
            const auto at = std::lower_bound(Rows.begin(), Rows.end(), Rec,
                                             [](const TZelEndOfDay::TSeenRow& r, uint32_t n) { return r.RecNo < n; });
            return at != Rows.end() && at->RecNo == Rec ? &*at : nullptr;
        };
        // decided on the rows as read, then taken off
        std::vector<std::pair<uint32_t, std::pair<std::string, Currency>>> off;
        for (const TRowMark& m : Marks) {
            const TZelEndOfDay::TSeenRow* row = rowOf(m.Rec);
            if (m.State == 'N' || !row) continue;
            std::vector<std::pair<std::string, Currency>> moved;
            bool after = true;
            for (size_t k = 0; k + 2 < m.Cols.size(); k += 3) {
                // a step names its columns in either case
                const auto column = std::find_if(Columns.begin(), Columns.end(), [&](const std::string& c) {
                    return strcasecmp(c.c_str(), m.Cols[k].c_str()) == 0;
                });
                Currency was, now;
                if (column == Columns.end() || !MarkNumber(m.Cols[k + 1], was) || !MarkNumber(m.Cols[k + 2], now) ||
                    was == now)
                    continue;
                moved.push_back({*column, now - was});
                after = after && row->Value(*column) == now;
            }
            if (m.State == 'P' && !after) continue;   // not written yet
            for (auto& v : moved) off.push_back({m.Rec, std::move(v)});
        }
        for (const auto& [rec, v] : off) {
            for (auto& [c, value] : rowOf(rec)->Values)
                if (c == v.first) value -= v.second;
            auto at = std::find_if(taken.begin(), taken.end(), [rec = rec](const auto& r) { return r.RecNo == rec; });
            if (at == taken.end()) {
                taken.push_back({});
                at = taken.end() - 1;
                at->RecNo = rec;
            }
            bool found = false;
            for (auto& [c, value] : at->Values)
                if (c == v.first) {
                    value += v.second;
                    found = true;
                }
            if (!found) at->Values.push_back(v);
        }
    });
    return taken;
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

Currency TZelEndOfDay::TSeenRow::Value(const std::string& Column) const {
    for (const auto& [c, v] : Values)
        if (c == Column) return v;
    return {};
}

const TZelEndOfDay::TSeenRow* TZelEndOfDay::SeenItem(uint32_t RecNo) const {
    static const TSeenRow kZero;   // the walk keeps no row whose values were all 0
    if (!Walked.ItemsTaken) return nullptr;
    const auto at = std::lower_bound(Walked.Items.begin(), Walked.Items.end(), RecNo,
                                     [](const TSeenRow& r, uint32_t n) { return r.RecNo < n; });
    return at != Walked.Items.end() && at->RecNo == RecNo ? &*at : &kZero;
}

std::vector<std::string> TZelEndOfDay::ItemColumns() const {
    if (Def.RType == "D") return {"QSALEP_YES", "DSALEP_YES", "DCOSTP_YES"};
    if (Def.RType == "W") return {"QSALEP_WTD", "DSALEP_WTD", "DCOSTP_WTD"};
    if (Def.RType == "M")
        return {"QSALEP_MTD", "DSALEP_MTD", "DCOSTP_MTD", "DSALEP_WK1", "DSALEP_WK2", "DSALEP_WK3", "DSALEP_WK4",
                "DSALEP_WK5"};
    if (Def.RType == "Y") return {"QSALEP_YTD", "DSALEP_YTD", "DCOSTP_YTD"};
    throw EZelGeneralError("Internal error in TfP_EndOfDay.FinishZReport");
}

Currency TZelEndOfDay::PeriodValue(TDbfTable& T, const std::string& Column) const {
    Currency v = Value(T, Column);
    if (Walked.HeldTotals.empty() || !DM || &T != &DM->tTrSum) return v;
    for (const TSeenRow& r : Walked.HeldTotals)
        if (r.RecNo == T.RecNo()) v -= r.Value(Column);
    return v;
}

void TZelEndOfDay::TakeItemValues() {
    Walked.Items.clear();
    Walked.Stock.clear();
    Walked.Ports.clear();
    Walked.HeldTotals.clear();
    Walked.ItemsTaken = false;
    const bool items = Def.Flag("PLUSALES") || Def.Flag("PLU_C");
    // Read handles of their own, in the natural order (record numbers ascending).
    TDbfTable plu, stock, totals;
    if (items) {
        OpenItems(plu);
        if (Def.RType == "D") OpenBeside(stock, DM->tStock);
    }
    if (DM->tTrSum.Active()) OpenBeside(totals, DM->tTrSum);
    TOpened ports(DM->tPrntPort);
    // No posting ends while the tables are read: one under way is left out of each alike.
    std::vector<std::string> folders;
    for (const TDbfTable* t : std::initializer_list<const TDbfTable*>{&plu, &stock, &totals, &DM->tPrntPort})
        if (t->Active()) folders.push_back(std::filesystem::path(PendingStepsPath(*t)).parent_path().string());
    TPostingEndsHeld ends(folders);
    if (totals.Active()) {
        // the running totals do not change under the Z's table lock; their marks may
        std::vector<std::string> columns = PeriodColumns();
        columns.push_back("TIP" + Def.PeriodSuffix());
        std::vector<TSeenRow> rows;
        Walked.HeldTotals = ReadLeavingOut(totals, "NUMBR", columns, rows);
    }
    if (items) {
        ReadLeavingOut(plu, "PLU_NUM", ItemColumns(), Walked.Items);
        Walked.ItemsTaken = true;
        if (stock.Active()) ReadLeavingOut(stock, "STOKCODE", {"QSALES_YES", "DSALES_YES", "DCOSTS_YES"}, Walked.Stock);
    }
    ReadLeavingOut(DM->tPrntPort, "PORTID", {"CASH"}, Walked.Ports);
    Walked.Taken = true;
}

void TZelEndOfDay::PrintClerkMinus() {
    if (!DailyZ || Crystal || !Ini) return;
    const TNegativeTypes listed = TNegativeTypes::Listed();
    if (!listed.Any()) return;
    // The journal's last number and the number of the previous Z before it.
    std::string last = "0", previous = "0";
    {
        TDbfTable head;
        OpenBeside(head, DM->tPosHead);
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
        for (const std::string& c : clerks) TfClerkNegatives::ReportClerkNegatives(c, block, true, listed);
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

std::string TZelEndOfDay::ExportText() const {
    std::vector<std::string> lines = ExportLines;
    if (!ExportCsv) lines.push_back(std::string(39, '9'));
    std::string text;
    for (std::string l : lines) {
        for (size_t at; (at = l.find("|ZNO|")) != std::string::npos;) l.replace(at, 5, std::to_string(ReportNumber));
        text += l + "\r\n";
    }
    return text;
}

namespace {

// The export of a Z, journalled beside the posting journal before the close runs and
// dropped once written: a crash between the close and the export, or inside the export,
// leaves it for the next start, which writes it once. The file's size before the append is
// journalled before the first byte goes in, so a resume can tell how much of it arrived.
struct TPendingExport {
    std::string File, Trans, Copy, Text;
    bool Replace = false;   // the CSV layout replaces the file
    int64_t Size = -1;      // the file's size before the append, once taken
    bool Written = false;   // the text is in the file
    bool Journalled = true; // false: the date-to-date report's export, not resumed
};

std::string PendingExportFolder() {
    return std::filesystem::path(PostingJournal().Path()).parent_path().string();
}
// One file per report: a Z whose close waits in the posting journal keeps its export
// while the next Z journals its own.
std::string PendingExportPath(const std::string& Trans) {
    std::string name;
    for (char c : Trans)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return JoinPath(PendingExportFolder(), "ZEXPORT" + name + ".DAT");
}
std::vector<std::string> PendingExportFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(PendingExportFolder(), ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.rfind("ZEXPORT", 0) == 0 && name.size() > 11 &&
            name.compare(name.size() - 4, 4, ".DAT") == 0)
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Stage(const std::string& Name) {
    if (PostingStageHook) PostingStageHook(Name);
}

void SyncFolder(const std::string& Folder) {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Written whole or not at all: a new file synced, then renamed over the old one.
void SavePending(const TPendingExport& P) {
    if (!P.Journalled) return;
    const std::string path = PendingExportPath(P.Trans), tmp = path + ".tmp";
    const std::string bytes = "file=" + P.File + "\ntrans=" + P.Trans + "\ncopy=" + P.Copy +
                              "\nreplace=" + (P.Replace ? "1" : "0") + "\nsize=" + std::to_string(P.Size) +
                              "\nwritten=" + (P.Written ? "1" : "0") + "\nlength=" + std::to_string(P.Text.size()) +
                              "\n\n" + P.Text;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && WriteAllFd(fd, bytes) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ThrowTold("The export of the report could not be journalled. The details are in the log.",
                       "The export of the report cannot be journalled in " + path);
    SyncFolder(std::filesystem::path(path).parent_path().string());
}

void DropPending(const TPendingExport& P) {
    if (!P.Journalled) return;
    const std::string path = PendingExportPath(P.Trans);
    std::filesystem::remove(path);
    SyncFolder(std::filesystem::path(path).parent_path().string());
}

// The journalled export; none when there is no file or it is not whole (cut before its
// rename, it never was).
std::optional<TPendingExport> LoadPending(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t body = bytes.find("\n\n");
    if (body == std::string::npos) return std::nullopt;
    TPendingExport p;
    size_t length = std::string::npos;
    for (size_t at = 0; at < body;) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos || end > body) end = body;
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        try {
            if (key == "file") p.File = value;
            else if (key == "trans") p.Trans = value;
            else if (key == "copy") p.Copy = value;
            else if (key == "replace") p.Replace = value == "1";
            else if (key == "size") p.Size = std::stoll(value);
            else if (key == "written") p.Written = value == "1";
            else if (key == "length") length = std::stoul(value);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    p.Text = bytes.substr(body + 2);
    if (p.File.empty() || length != p.Text.size()) return std::nullopt;
    return p;
}

// The text into the file under its lock (terminals share the data folder). A resume finds
// from the journalled size on what the crash let in: the rest of the text follows it; when
// the file changed in another way since, the whole text goes at its end and the bug log
// says so.
void PutText(TPendingExport& P) {
    const int fd = ::open(P.File.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) ThrowTold("The export file could not be written. The details are in the log.", "The export file " + P.File + " cannot be written");
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool ok = ::fcntl(fd, F_SETLKW, &lock) == 0;
    struct stat st {};
    ok = ok && ::fstat(fd, &st) == 0;
    const int64_t size = st.st_size;
    std::string rest = P.Text;
    if (ok && P.Replace) {
        ok = ::ftruncate(fd, 0) == 0;
    } else if (ok && P.Size < 0) {
        P.Size = size;
        SavePending(P);
        Stage("export:size");
    } else if (ok) {
        const int64_t from = std::min(P.Size, size);
        std::string found(static_cast<size_t>(std::min<int64_t>(size - from, static_cast<int64_t>(P.Text.size()))), '\0');
        ok = ::pread(fd, found.data(), found.size(), from) == static_cast<ssize_t>(found.size());
        const bool ours = from == P.Size && P.Text.compare(0, found.size(), found) == 0 &&
                          (found.size() == P.Text.size() || size == P.Size + static_cast<int64_t>(found.size()));
        if (ours) {
            rest = P.Text.substr(found.size());
        } else {
            TDM::BugTrack("Export: " + P.File + " changed after the Z of transaction " + Trimmed(P.Trans) +
                          " was begun; its lines are written at the end");
        }
    }
    ok = ok && ::lseek(fd, 0, P.Replace ? SEEK_SET : SEEK_END) >= 0 && WriteAllFd(fd, rest) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) ThrowTold("The export file was not written whole. The details are in the log.", "The export file " + P.File + " was not written whole");
}

// The text in the file, its copy in the journal folder and the master data after it; the
// journalled export dropped at the end.
void CompleteExport(TPendingExport& P) {
    const bool masterData = !P.Written;
    if (!P.Written) {
        PutText(P);
        P.Written = true;
        SavePending(P);
        Stage("export:written");
    }
    std::filesystem::copy_file(P.File, P.Copy, std::filesystem::copy_options::overwrite_existing);
    if (masterData) {
        try {
            TExportJobs::AppendMasterData(P.File);
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("Export: the master data was not appended: ") + e.what());
        }
    } else {
        TDM::BugTrack("Export: the Z of transaction " + Trimmed(P.Trans) +
                      " was completed after a stop; its master data may be missing");
    }
    DropPending(P);
}

} // namespace

void TZelEndOfDay::JournalExport(const std::string& TransNo) {
    TPendingExport p;
    p.File = JoinPath(PosGlobals ? PosGlobals->DataPath() : DM->tPosHead.DatabaseName(), "sales.ecr");
    p.Trans = TransNo;
    p.Copy = TExportJobs::JournalFileName(ReportNumber != 0 ? std::to_string(ReportNumber) : Trimmed(TransNo));
    p.Replace = ExportCsv;
    p.Text = ExportText();
    SavePending(p);
}

std::string TZelEndOfDay::WriteExport(const std::string& TransNo) {
    std::optional<TPendingExport> p = LoadPending(PendingExportPath(TransNo));
    if (!p || p->Trans != TransNo) {
        p = TPendingExport();
        p->File = JoinPath(PosGlobals ? PosGlobals->DataPath() : DM->tPosHead.DatabaseName(), "sales.ecr");
        p->Trans = TransNo;
        p->Copy = TExportJobs::JournalFileName(ReportNumber != 0 ? std::to_string(ReportNumber) : Trimmed(TransNo));
        p->Replace = ExportCsv;
        p->Text = ExportText();
        p->Journalled = false;
    }
    CompleteExport(*p);
    return p->Copy;
}

void TZelEndOfDay::ResumeExport() {
    // A journalled export whose write a stop cut before its rename never was: its
    // half-written file goes (this terminal's folder; no other program writes there).
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(PendingExportFolder(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ZEXPORT", 0) != 0 || name.size() < 8 || name.compare(name.size() - 8, 8, ".DAT.tmp") != 0) continue;
        TDM::BugTrack("Export: " + e.path().string() + " was cut before it was whole and is dropped");
        std::filesystem::remove(e.path(), ec);
    }
    for (const std::string& file : PendingExportFiles()) {
        std::optional<TPendingExport> p = LoadPending(file);
        if (!p) {   // cut before its rename: the close never began
            TDM::BugTrack("Export: " + file + " is not whole and is dropped");
            std::filesystem::remove(file);
            continue;
        }
        // a failure keeps the export for the next start; the start itself goes on
        try {
            // Written only for a report the close made a "Z"; one whose close still waits
            // in the posting journal waits with it.
            bool closed = false;
            {
                TOpened head(DM->tPosHead);
                closed = DM->tPosHead.Locate({"NUMBER"}, {p->Trans}) &&
                         Trimmed(DM->tPosHead.FieldByName("TR_TYPE").AsString()) == "Z";
            }
            if (closed) {
                CompleteExport(*p);
                continue;
            }
            bool waiting = false;
            for (const TPostingState& s : PostingJournal().Unfinished())
                waiting = waiting || (s.TransNum == p->Trans && s.What == "ZClose");
            if (waiting) continue;
            TDM::BugTrack("Export: transaction " + Trimmed(p->Trans) + " never became a Z; its export is dropped");
            DropPending(*p);
        } catch (const std::exception& e) {
            TDM::BugTrack("Export: the Z of transaction " + Trimmed(p->Trans) + " is still not written: " + e.what());
        }
    }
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
    const std::string categ(1, Categ);
    ClearedNotPrinted.push_back(CategoryName(Categ - '0'));
    const bool listed = Def.RType == "D" && AlwaysClear && !Printed;
    // The list shows the section as it would print: its own ratio column, no item's.
    const TReportSection* section = nullptr;
    for (const TReportSection& s : ReportSections)
        if (s.Categ == Categ) section = &s;
    const bool ratio = FRatio;
    const TItemLine* item = FItem;
    const bool itemLines = FItemLines;
    FRatio = section && Def.Ratio(*section);
    FItem = nullptr;
    FItemLines = false;
    struct TRestore {
        TZelEndOfDay& E;
        bool Ratio, ItemLines;
        const TItemLine* Item;
        ~TRestore() {
            E.FRatio = Ratio;
            E.FItem = Item;
            E.FItemLines = ItemLines;
        }
    } restore{*this, ratio, itemLines, item};
    Currency qty, dollars;
    for (const TSeenRow& r : Walked.Totals) {
        if (r.Categ != categ) continue;
        // the time section counts its hours once: hour rows or per-sale rows, as printed
        if (listed && (Categ != '4' || ShowsTimeRow(r.Key))) {
            const Currency d = r.Value("DYES"), q = r.Value("QYES");
            qty += q;
            dollars += d;
            ClearedNotPrinted.push_back(FormatLine(r.Descrip, d, q));
        }
        if (!Printed && !AlwaysClear) continue;
        if (Def.RType == "D" && Categ == '9' && Trimmed(r.Key) == "98") continue;
        TPostStep s = Subtract(r, "tTrSum", "NUMBR", false);
        if (!s.Fields.empty()) Steps.push_back(std::move(s));
    }
    if (listed) {
        ClearedNotPrinted.push_back("                          --------------");
        ClearedNotPrinted.push_back(PadRight("Section Total", 26) + Format("%5.0f %8.2f", {qty, dollars}));
    }
}

void TZelEndOfDay::RollItemTotals(std::vector<TPostStep>& Steps) {
    if (!Walked.Taken) TakeItemValues();
    const TDateTime now = TClock::Now();
    const TDateTime today = DateOf(now);
    const std::string date = DateToDbf(today), time = FormatDateTime("hhnn", now);
    const std::string store = CalcStoreNumber();
    const std::string terminal = PosGlobals ? PosGlobals->TerminalID : std::string();
    const bool stockLog = std::filesystem::is_regular_file(DM->tSTLOG_.FullPath());

    // Read handles of their own: the items by record number, the stock look-up by its key.
    TDbfTable items;
    OpenItems(items);
    TOpened stock(DM->tStock);
    // Kept by table: the journal syncs each table once per run of its steps, so items,
    // stock and each history table go as one run each, not three switches per item.
    std::vector<TPostStep> itemSteps, itemHistory, stockHistory;
    for (const TSeenRow& r : Walked.Items) {
        TPostStep s = Subtract(r, "tPLU_", "PLU_NUM", true);
        if (s.Fields.empty()) continue;
        itemSteps.push_back(std::move(s));
        // the item's names as they are now, its figures as the walk read them
        if (r.RecNo > items.RecordCount()) continue;
        items.GoTo(r.RecNo);
        if (items.FieldByName("PLU_NUM").AsString() != r.Key) continue;
        const std::string pstatus = items.FieldByName("PSTATUS").AsString();
        const bool counted = pstatus.find('#') == std::string::npos && pstatus.find('N') == std::string::npos;
        const std::string suffix = Def.PeriodSuffix();
        if (Export && DailyZ && counted && !r.Value("QSALEP_" + suffix).IsZero())
            ExportItem(r.Key, items.FieldByName("CAPTION").AsString(), r.Value("QSALEP_" + suffix),
                       r.Value("DSALEP_" + suffix));
        if (DailyZ && counted && !r.Value("QSALEP_YES").IsZero()) {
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
            const Currency dollars = r.Value("DSALEP_YES"), qty = r.Value("QSALEP_YES");
            const Currency saleGst = gstOf(dollars);
            std::vector<TPostField> f = {
                {'=', "PLU_NUM", r.Key},
                {'=', "CAPTION", items.FieldByName("CAPTION").AsString()},
                {'=', "QTYPERSALE", Text(perSale)},
                {'=', "PRICE1", Text(Value(items, "PRICE1"))},
                {'=', "GROUP", items.FieldByName("GROUP").AsString()},
                {'=', "DEPT", items.FieldByName("DEPT").AsString()},
                {'=', "STOKCODE", stokcode},
                {'=', "DSALEP_YES", Text(dollars)},
                {'=', "QSALEP_YES", Text(qty)},
                {'=', "DCOSTP_YES", Text(r.Value("DCOSTP_YES"))},
                {'=', "LASTCOST", Text(lastCost)},
                {'=', "TR_DATE", date},
                {'=', "TR_TIME", time},
                {'=', "STORE", store},
                {'=', "TERMINAL", terminal},
                {'=', "SALEGST", Text(saleGst)},
                {'=', "COSTGST", Text(gstOf(r.Value("DCOSTP_YES")))},
            };
            TDbfField* start = items.FindField("STARTDATE");
            TDbfField* end = items.FindField("ENDDATE");
            // on special where the till sells at it (the one rule of the till and the scale)
            const bool special = start && end &&
                                 SpecialSells(Value(items, "SPECIAL1"), Value(items, "PRICE1"), start->AsDateTime(),
                                              end->AsDateTime(), today);
            f.push_back({'=', "ONSPECIAL", special ? "T" : "F"});
            if (found && !perSale.IsZero()) f.push_back({'=', "ONHAND", Text(Value(DM->tStock, "TOTALSTOCK") / perSale)});
            itemHistory.push_back(Appended("tPLUSA_", "PLU_NUM", r.Key, std::move(f)));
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
                stockHistory.push_back(Appended("tSTLOG_", "STKCODE", stokcode, std::move(l)));
            }
        }
    }
    items.Close();
    for (auto* run : {&itemSteps, &itemHistory, &stockHistory})
        for (TPostStep& s : *run) Steps.push_back(std::move(s));
    for (const TSeenRow& r : Walked.Stock) {
        TPostStep s = Subtract(r, "tStock", "STOKCODE", true);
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
        if (!Walked.Taken) TakeItemValues();
        for (const TSeenRow& r : Walked.Ports) {
            TPostStep s = Subtract(r, "tPrntPort", "PORTID", false);
            if (!s.Fields.empty()) steps.push_back(std::move(s));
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
        if (Export && DailyZ) JournalExport(TransNo);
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
