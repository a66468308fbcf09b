#include "bpl/reports/ZelBestWorst.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/reports/ZelRecordBlocks.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/zelCustomTender.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

constexpr const char* kTag = "cOrder";
const std::string kRule(40, '-');

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }
std::string Dtos(TDateTime d) { return FormatDateTime("yyyymmdd", d); }
std::string Short(TDateTime d) { return FormatDateTime("dd/mm/yy", d); }

// The table on the report's index for the report's span; the range it set goes with it.
class TKeepTable {
public:
    TKeepTable(TDMTable& Table, const std::string& Tag) : FTable(Table), FOnTag(Table, Tag) {}
    ~TKeepTable() {
        try {
            if (FTable.Active()) NtxClearRange(FTable);
        } catch (...) {
        }
    }
    TKeepTable(const TKeepTable&) = delete;
    TKeepTable& operator=(const TKeepTable&) = delete;

private:
    TDMTable& FTable;
    TTableOnTag FOnTag;
};

TDM& Data() {
    if (!DM) throw EZelGeneralError("The sales records cannot be read: the data module is not open");
    return *DM;
}

// The lines of one sale on POSLINE ordered by POSNUMLN: Each is called on every line of Number.
template <class F>
void ForEachLine(TDbfTable& Lines, const std::string& Number, F Each) {
    const std::string want = Trimmed(Number);
    if (!NtxFindKey(Lines, Number, false)) return;
    for (; !Lines.Eof() && Trimmed(Lines.FieldByName("TRSNUM").AsString()) == want; Lines.Next()) Each();
}

} // namespace

// ------------------------------------------------------------------ best and worst sellers

int TBestWorstReport::ItemCount(const std::string& Text) {
    std::string complaint;
    const auto n = TypedCount("Number of items to list", Text, 1, 999999, complaint);
    if (!n) throw EZelGeneralError(complaint);
    return int(*n);
}

std::vector<TBestWorstRow> TBestWorstReport::Rows() {
    const int count = ItemCount(Options.Number);
    return Options.Range ? RangeRows(count) : TotalsRows(count);
}

std::vector<TBestWorstRow> TBestWorstReport::TotalsRows(int Count) {
    static const char* const kPeriods[] = {"_WTD", "_MTD", "_YTD"};
    const std::string period = kPeriods[std::clamp(Options.Period, 0, 2)];
    // The item table on a handle of its own: its usual indexes leave no room for the
    // ordered tag, and the report only reads.
    TDbfTable items;
    items.SetTableName(Data().tEditPLU.FullPath());
    items.SetTranslateASCII(Data().tEditPLU.TranslateASCII());
    items.Open();
    TNtxOrderOptions o;
    o.KeyExpr = (Options.ByDollar ? "DSALEP" : "QSALEP") + period;
    o.Descending = !Options.Worst;
    if (Options.ExcludePrep) o.ForExpr = "!PREPITEM .AND. !CONDIMENT";
    struct TDrop {
        TDbfTable& t;
        ~TDrop() {
            try {
                if (NtxFindTag(t, kTag) >= 0) NtxDropTag(t, kTag);
            } catch (...) {
            }
        }
    } drop{items};
    NtxCreateTemporaryTag(items, kTag, o);
    std::vector<TBestWorstRow> rows;
    for (items.First(); !items.Eof() && static_cast<int>(rows.size()) < Count; items.Next())
        rows.push_back({Trimmed(items.FieldByName("PLU_NUM").AsString()), Trimmed(items.FieldByName("CAPTION").AsString()),
                        items.FieldByName("QSALEP" + period).AsCurrency(), items.FieldByName("DSALEP" + period).AsCurrency()});
    return rows;
}

std::vector<TBestWorstRow> TBestWorstReport::RangeRows(int Count) {
    TDM& dm = Data();
    TKeepTable head(dm.tPosHead, "POSDATE1");   // open while the report reads them
    TKeepTable lines(dm.tPosLine, "POSNUMLN");
    // The range's sales from the date index's keys, their records read in blocks in record
    // order, each keeping its place in the index's order; the sales and the items numbered
    // in flat tables (a list searched from its start at every line was quadratic in the
    // items sold, and the library's maps cost a node and a division at every look-up).
    const std::vector<uint32_t> dated = JournalRecordsDated(dm.tPosHead, Dtos(Options.Start), Dtos(Options.End));
    std::vector<std::pair<uint32_t, uint32_t>> placed(dated.size());   // (record, its place in the index)
    for (size_t k = 0; k < dated.size(); ++k) placed[k] = {dated[k], static_cast<uint32_t>(k)};
    std::sort(placed.begin(), placed.end());
    std::vector<uint32_t> ascending(placed.size());
    for (size_t k = 0; k < placed.size(); ++k) ascending[k] = placed[k].first;

    TTextNumbers saleNumbers;                                  // the range's sales by number
    std::vector<uint32_t> saleFirst;                           // a sale's first place in the index
    std::vector<int> saleTimes;                                // the range's records with its number
    std::vector<std::pair<uint32_t, uint32_t>> saleRecords;   // (place, sale) of each of them
    {
        const TDbfTable& h = dm.tPosHead;
        const int date = h.FieldIndex("INVDATE"), type = h.FieldIndex("TR_TYPE"), number = h.FieldIndex("NUMBER");
        if (date < 0 || type < 0 || number < 0) throw EZelGeneralError("The sales journal lacks INVDATE, TR_TYPE or NUMBER");
        const std::string from = Dtos(Options.Start), to = Dtos(Options.End);
        size_t next = 0;   // Each comes once for each entry of ascending, in its order
        std::string spareType, spareNumber;
        ForEachRecordIn(h, ascending, [&](const TDbfRecord& r) {
            while (next < placed.size() && placed[next].first < r.RecNo()) ++next;
            if (next == placed.size()) return;
            const uint32_t place = placed[next++].second;
            const std::string_view day = r.RawField(date);   // the date index's key
            if (day.substr(0, from.size()) < from || day.substr(0, to.size()) > to) return;
            const std::string_view t = dbfvalue::Trim(FieldText(r, type, spareType));
            if (t != "PUR" && t != "LBY" && t != "RCH") return;
            bool added = false;
            const size_t n = saleNumbers.Add(FieldText(r, number, spareNumber), added);
            if (added) {
                saleFirst.push_back(place);
                saleTimes.push_back(0);
            }
            saleFirst[n] = std::min(saleFirst[n], place);
            ++saleTimes[n];
            saleRecords.emplace_back(place, static_cast<uint32_t>(n));
        });
    }

    std::vector<TBestWorstRow> rows;
    TTextNumbers row;   // code -> its row, rows in first-seen order
    TDbfTable& l = dm.tPosLine;
    if (saleRecords.size() * 4 < std::max<uint32_t>(1, l.RecordCount() / l.RecordsPerBlock())) {
        // Few sales: each one's lines found through POSNUMLN, in the date index's order.
        std::sort(saleRecords.begin(), saleRecords.end());
        for (const auto& [place, sale] : saleRecords)
            ForEachLine(l, saleNumbers.Key(sale), [&] {
                if (Options.ExcludePrep && (l.FieldByName("LCOND").AsBoolean() || l.FieldByName("LPREP").AsBoolean())) return;
                const std::string code = Trimmed(l.FieldByName("CODE").AsString());
                if (code == "PP") return;   // a part payment, not an item
                bool fresh = false;
                const size_t at = row.Add(code, fresh);
                if (fresh) rows.push_back({code, Trimmed(l.FieldByName("DESC").AsString()), Currency(), Currency()});
                rows[at].Qty += l.FieldByName("QTY").AsCurrency();
                rows[at].Dollar += l.FieldByName("LINETOT").AsCurrency();
            });
    } else {
        // Many: the lines read once in blocks and added up as they come; each item keeps
        // where it was first met in the report's order (its sale's place in the date
        // index, then the line's record: POSNUMLN keeps a sale's lines in record order),
        // and the listed rows are picked in that order after.
        const int trsnum = l.FieldIndex("TRSNUM"), code = l.FieldIndex("CODE"), desc = l.FieldIndex("DESC"),
                  qty = l.FieldIndex("QTY"), total = l.FieldIndex("LINETOT"),
                  cond = Options.ExcludePrep ? l.FieldIndex("LCOND") : -1, prep = Options.ExcludePrep ? l.FieldIndex("LPREP") : -1;
        if (trsnum < 0 || code < 0 || desc < 0 || qty < 0 || total < 0 || (Options.ExcludePrep && (cond < 0 || prep < 0)))
            throw EZelGeneralError("The sales lines lack a column the report reads");
        std::vector<std::pair<uint32_t, uint32_t>> firstMet;   // parallel to rows
        std::string spareSale, spareCode;
        if (!saleRecords.empty())
            ForEachRecordFrom(l, 1, [&](const TDbfRecord& r) {
                const size_t sale = saleNumbers.Find(FieldText(r, trsnum, spareSale));
                if (sale == TTextNumbers::npos) return;
                if (Options.ExcludePrep && (r.AsBoolean(cond) || r.AsBoolean(prep))) return;
                const std::string_view c = dbfvalue::Trim(FieldText(r, code, spareCode));
                if (c == "PP") return;
                const std::pair<uint32_t, uint32_t> met{saleFirst[sale], r.RecNo()};
                bool fresh = false;
                const size_t at = row.Add(c, fresh);
                if (fresh) {
                    rows.push_back({std::string(c), std::string(), Currency(), Currency()});
                    firstMet.push_back(met);
                } else if (met < firstMet[at]) {
                    firstMet[at] = met;
                }
                TBestWorstRow& x = rows[at];
                const Currency q = r.AsCurrency(qty), t = r.AsCurrency(total);
                for (int n = 0; n < saleTimes[sale]; ++n) {
                    x.Qty += q;
                    x.Dollar += t;
                }
            });
        // The listed rows only, by value and then where they were first met (a sort of
        // every item sold cost more than the lines' walk), each named from the line it was
        // first met on, read again.
        std::vector<size_t> order(rows.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        const size_t listed = std::min(order.size(), static_cast<size_t>(Count));
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(listed), order.end(),
                          [&](size_t a, size_t b) {
                              const Currency va = Value(rows[a]), vb = Value(rows[b]);
                              if (va != vb) return Options.Worst ? va < vb : va > vb;
                              return firstMet[a] < firstMet[b];
                          });
        order.resize(listed);
        std::vector<TBestWorstRow> picked;
        std::string bytes;
        for (size_t k : order) {
            TBestWorstRow r = std::move(rows[k]);
            const uint32_t line = firstMet[k].second;
            if (l.ReadRecord(line, bytes)) r.Name = Trimmed(TDbfRecord(l, line, bytes).AsString(desc));
            picked.push_back(std::move(r));
        }
        rows = std::move(picked);
    }
    std::stable_sort(rows.begin(), rows.end(), [this](const TBestWorstRow& a, const TBestWorstRow& b) {
        return Options.Worst ? Value(a) < Value(b) : Value(a) > Value(b);
    });
    if (static_cast<int>(rows.size()) > Count) rows.resize(static_cast<size_t>(Count));
    return rows;
}

std::vector<std::string> TBestWorstReport::TextLines(const std::vector<TBestWorstRow>& Rows) const {
    static const char* const kPeriods[] = {"WEEK TO DATE", "MONTH TO DATE", "YEAR TO DATE"};
    std::vector<std::string> out;
    out.push_back("Store: " + (Store ? Store->GetStoreNumber() : std::string()));
    out.push_back("");
    out.push_back(kRule);
    out.push_back("");
    // "WOSRT" is the printed title the stores know.
    const std::string title = std::string(Options.Worst ? "WOSRT " : "BEST ") + "SELLING PLU ITEMS - ";
    if (Options.Range) {
        out.push_back(title + "DATE TO DATE");
        out.push_back("   From " + Short(Options.Start) + " To " + Short(Options.End));
    } else {
        out.push_back(title + kPeriods[std::clamp(Options.Period, 0, 2)]);
    }
    out.push_back("");
    out.push_back(std::string("PLU Code         Description    ") + (Options.ByDollar ? "Dollars" : "Quantity"));
    out.push_back(kRule);
    for (const TBestWorstRow& r : Rows)
        out.push_back(Options.Range ? Format("%8.8s %22.22s%9.2f", {r.Code, r.Name, Value(r)})
                                    : Format("%8.8s %22.22s%9s", {r.Code, r.Name, Format("%g", {Value(r)})}));
    out.push_back("\r\n" + kRule);
    out.push_back("            END OF REPORT");
    out.push_back(kRule + "\r\n");
    return out;
}

void TBestWorstReport::WriteReportTable(const std::vector<TBestWorstRow>& Rows) const {
    TDbfTable t;
    t.SetTableName("report.dbf");
    CrystalInvoice().RecreateReportTable({"code;C;16;0", "name;C;50;0", "qty;N;12;3", "dollar;N;12;3", "lastsold;D;8;0"}, t);
    for (const TBestWorstRow& r : Rows) {
        t.Append();
        t.FieldByName("code").SetAsString(r.Code);
        t.FieldByName("name").SetAsString(r.Name);
        t.FieldByName("qty").SetAsCurrency(r.Qty);
        t.FieldByName("dollar").SetAsCurrency(r.Dollar);
        t.Post();
    }
    t.Close();
}

std::string TBestWorstReport::ShownPeriod() const {
    static const char* const kNames[] = {"Week", "Month", "Year"};
    return Options.Range ? Short(Options.Start) + " - " + Short(Options.End) : kNames[std::clamp(Options.Period, 0, 2)];
}

// ------------------------------------------------------------------------- journal print

std::vector<std::string> JournalHourNames() {
    std::vector<std::string> names{"Start of Day"};
    for (int h = 1; h < 24; ++h)
        names.push_back(h == 12 ? std::string("Noon") : std::to_string(h % 12) + (h < 12 ? ":00 AM" : ":00 PM"));
    names.push_back("End of Day");
    return names;
}

namespace {

// TRN_TIME as hours of the day ("13:30" is 13.5); 0 when it is not a time.
double HourOf(const std::string& Text) {
    const std::string t = Trimmed(Text);
    int part[3] = {0, 0, 0}, n = 0;
    size_t i = 0;
    while (n < 3) {
        const size_t from = i;
        int v = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && i - from < 2; ++i) v = v * 10 + (t[i] - '0');
        if (i == from) return 0;
        part[n++] = v;
        if (i == t.size()) break;
        if (t[i] != ':') return 0;
        ++i;
    }
    if (i != t.size() || n < 2 || part[0] > 23 || part[1] > 59 || part[2] > 59) return 0;
    return part[0] + part[1] / 60.0 + part[2] / 3600.0;
}

// A tender's label: the first 8 characters of its name.
std::string Label8(const std::string& Name) { return " " + PadRight(Name.substr(0, std::min<size_t>(8, Name.size())), 8) + "  "; }

} // namespace

std::vector<std::string> JournalPrintLines(const TJournalPrintOptions& Options) {
    TDM& dm = Data();
    const std::vector<std::string> hours = JournalHourNames();
    const std::string terminal = PosGlobals ? PosGlobals->TerminalID : std::string();
    std::vector<std::string> out;
    out.push_back("Transact. on term. " + terminal + " " + (Store ? Store->GetStoreNumber() : std::string()));
    out.push_back(kRule);
    out.push_back("Printed " + FormatDateTime("dd/mm/yy hh:nn:ss", TClock::Now()));
    out.push_back("Transact. from " + Short(Options.Start) + " to " + Short(Options.End));
    if (Options.WithHours)
        out.push_back("During the hours of " + hours.at(static_cast<size_t>(std::clamp(Options.StartHour, 0, 24))) + " to " +
                      hours.at(static_cast<size_t>(std::clamp(Options.EndHour, 0, 24))));
    out.push_back(kRule);

    // The tender columns in the order they print, with their labels.
    std::vector<std::pair<std::string, std::string>> tenders{{"CASH_AMT", "  Cash       "}, {"CHQ_AMT", "  Cheque     "}};
    for (int k = 1; k <= 6; ++k)
        tenders.push_back({"CCARD" + std::to_string(k) + "_AMT",
                           Label8(Cards ? Cards->Items(k).Name() : std::string())});
    for (int k = 1; k <= 10; ++k)
        tenders.push_back({k == 10 ? std::string("CUSTMA_AMT") : "CUSTM" + std::to_string(k) + "_AMT",
                           Label8(CustomTenders ? CustomTenders->Items(k).Name() : std::string())});
    tenders.push_back({"FS_AMT", "  FS Dollars "});
    tenders.push_back({"VOUCH_AMT", "  Voucher    "});
    const bool tables = Store && Store->IsTableService();

    TKeepTable head(dm.tPosHead, "POSDATE1");
    TKeepTable lines(dm.tPosLine, "POSNUMLN");
    TDbfTable& h = dm.tPosHead;
    TDbfTable& l = dm.tPosLine;
    const int terminalAt = h.FieldByName("TERMINAL").Index(), dateAt = h.FieldByName("INVDATE").Index(),
              timeAt = h.FieldByName("TRN_TIME").Index(), numberAt = h.FieldByName("NUMBER").Index(),
              clerkAt = h.FieldByName("CLERK").Index(), saleIdAt = h.FieldByName("SALE_ID").Index(),
              typeAt = h.FieldByName("TR_TYPE").Index(), storeAt = h.FieldByName("STORNUM").Index();
    std::vector<std::pair<int, const std::string*>> tenderAt;   // -1: a column this journal lacks
    for (const auto& [field, label] : tenders) tenderAt.emplace_back(h.FieldIndex(field), &label);
    // The range's records from the date index's keys, this terminal's read in blocks and
    // kept, then printed in the index's order.
    const double first = std::floor(Options.Start.Value), last = std::floor(Options.End.Value);
    const std::vector<uint32_t> dated = JournalRecordsDated(h, Dtos(Options.Start), Dtos(Options.End));
    std::vector<uint32_t> ascending = dated;
    std::sort(ascending.begin(), ascending.end());
    std::unordered_map<uint32_t, std::string> kept;   // record -> its bytes
    ForEachRecordIn(h, ascending, [&](const TDbfRecord& r) {
        if (Trimmed(r.AsString(terminalAt)) != Trimmed(terminal)) return;
        const double day = std::floor(r.AsDateTime(dateAt).Value);
        if (day < first || day > last) return;
        kept.emplace(r.RecNo(), std::string(r.Bytes()));
    });
    for (const uint32_t rec : dated) {
        const auto bytes = kept.find(rec);
        if (bytes == kept.end()) continue;
        const TDbfRecord r(h, rec, bytes->second);
        const std::string time = Trimmed(r.AsString(timeAt));
        if (Options.WithHours) {
            const double hour = HourOf(time);
            if (hour < Options.StartHour || hour > Options.EndHour) continue;
        }
        const std::string number = r.AsString(numberAt);
        std::string clerk;
        dm.GetClerkName(Trimmed(r.AsString(clerkAt)), clerk);
        out.push_back(Short(r.AsDateTime(dateAt)) + "  " + time + " - " + clerk);
        const std::string saleId = Trimmed(r.AsString(saleIdAt));
        if (tables && !saleId.empty()) out.push_back("Table ID : " + saleId);
        if (Options.Items) {
            ForEachLine(l, number, [&] {
                const std::string desc = PadRight(l.FieldByName("DESC").AsString().substr(0, 20), 20);
                try {
                    out.push_back(l.FieldByName("CODE").AsString());
                    out.push_back(desc + Format("  %6.2f  ", {l.FieldByName("QTY").AsCurrency()}) +
                                  Format("$%7.2f", {l.FieldByName("LINETOT").AsCurrency()}));
                } catch (const std::exception&) {
                    out.push_back("Exception on following line :");
                    out.push_back(desc + "\xA6" + Trimmed(l.FieldByName("QTY").RawText()) + "\xA6" +
                                  Trimmed(l.FieldByName("LINETOT").RawText()));
                }
            });
            out.push_back("                            ----------");
        }
        const std::string type = r.AsString(typeAt);
        const std::string stamp = type + " " + r.AsString(storeAt) + " " + number;
        bool any = false;
        for (const auto& [at, label] : tenderAt) {
            const Currency amount = at >= 0 ? r.AsCurrency(at) : Currency();
            if (amount.IsZero()) continue;
            out.push_back(stamp + *label + Format("$%7.2f", {amount}));
            any = true;
        }
        if (!any) out.push_back(PadRight(type, 3) + " " + r.AsString(storeAt) + " " + number);
        out.push_back(kRule);
    }
    return out;
}
