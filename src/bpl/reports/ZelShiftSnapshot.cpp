/*
 * Works out the last hour's sales and costs for the snapshot and, apart from that, a month's daily
 * cash and card takings of a clerk and the store. LoadLastHour runs the shift scan over today's
 * records with QuarterIndex as its index function, so the elements are quarters of an hour instead
 * of drawers, then adds the open sales and reads the shift's totals. The cost lookups on the way
 * need the table tags it has set. On the month side ShowMonth must come before Load.
 */
#include "bpl/reports/ZelShiftSnapshot.h"

#include <algorithm>
#include <cmath>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelClerkReport.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/reports/ZelRecordBlocks.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace

// Quarters count up towards now: an age of 0 to 899 seconds gives 4, 900 gives 3, 3599 gives 1.
// From 3600 on, and for a time still ahead of now, the result is 0, outside the hour.
int QuarterOfHour(TDateTime Now, TDateTime When) {
    // Whole seconds, so that a sale exactly an hour old is out however the days round.
    const long long age = std::llround((Now.Value - When.Value) * 86400.0);
    if (age < 0 || age >= 3600) return 0;
    return 4 - static_cast<int>(age / 900);
}

// Time is read as hhmm, so 1435 is 14:35. The date must be today's: at 00:10 a line of 23:50 is
// out, though it is twenty minutes old.
int QuarterOfLine(TDateTime Now, const std::string& Date, int Time) {
    if (Trimmed(Date) != DateToDbf(Now)) return 0;
    const int hours = Time / 100, minutes = Time % 100;
    if (Time < 0 || hours > 23 || minutes > 59) return 0;
    return QuarterOfHour(Now, TDateTime(DateOf(Now).Value + EncodeTime(hours, minutes, 0).Value));
}

// ------------------------------------------------------------------- the last hour

Currency TShiftSnapshot::LookupItemCost(const std::string& Code) {
    // Journal and parked lines hold the code as typed; the item index holds it padded.
    TDMTable& plu = DM->tPLU_;
    // Needs the item table on the tag LoadLastHour sets; a code not found costs nothing.
    if (!NtxFindKey(plu, PadPluNum(Code), false)) return Currency();
    return plu.FieldByName("COST").AsCurrency();
}

Currency TShiftSnapshot::SaleItemCost(const std::string& Number) {
    TDMTable& lines = DM->tPosLine;
    Currency cost;
    if (!NtxFindKey(lines, Number, true)) return cost;
    // Stops at the first line with another number, so the lines of a sale must lie together in the
    // active tag's order.
    for (; !lines.Eof() && lines.FieldByName("TRSNUM").AsString() == Number; lines.Next())
        cost += lines.FieldByName("QTY").AsCurrency() * LookupItemCost(lines.FieldByName("CODE").AsString());
    return cost;
}

// Has a side effect: the cost of a sale inside the hour goes into HourItemCost, so it must be
// called once per record, as Feed does. Element 0 takes the rest of the day and the cancelled and
// voided records, and stays out of the hour's figures.
size_t TShiftSnapshot::QuarterIndex(std::vector<std::string>&, const TDbfRecord& Record) {
    auto field = [&Record](const char* Name) {
        const int at = Record.Table().FieldIndex(Name);
        if (at < 0) throw EDatabaseError(std::string("Field '") + Name + "' not found in " + Record.Table().FileName());
        return at;
    };
    const std::string type = Upper(Trimmed(Record.AsString(field("TR_TYPE"))));
    if (type == "C" || type == "DEL") return 0;
    const TDateTime when(DateOf(Record.AsDateTime(field("INVDATE"))).Value +
                         TimeOf(TfJournal::ParseTrnTime(Record.AsString(field("TRN_TIME")))).Value);
    const int quarter = QuarterOfHour(FNow, when);
    if (quarter > 0) HourItemCost += SaleItemCost(Record.AsString(field("NUMBER")));
    return static_cast<size_t>(quarter);
}

void TShiftSnapshot::LoadOpenSales() {
    OpenValue = OpenCost = Currency();
    if (Data.size() < 5) Data.resize(5);
    const int32_t park = Store ? Store->GetSuspendTableNo() : 0;
    TDMTable& s = DM->tGlSuspend;
    TTableOnTag open(s, "");
    for (s.First(); !s.Eof(); s.Next()) {
        if (Trimmed(s.FieldByName("NAME").AsString()).empty() || s.FieldByName("ID").AsInteger() != park) continue;
        const Currency value = s.FieldByName("LINETOT").AsCurrency();
        const Currency cost = s.FieldByName("QTY").AsCurrency() * LookupItemCost(s.FieldByName("CODE").AsString());
        OpenValue += value;
        OpenCost += cost;
        const std::string time = Trimmed(s.FieldByName("TIME").AsString());
        // stoi throws on text that does not begin with a number, so such a line is left out of the
        // quarters; it is already in OpenValue and OpenCost.
        if (time.empty() || !std::all_of(time.begin(), time.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        const int quarter = QuarterOfLine(FNow, s.FieldByName("DATE").AsString(), std::stoi(time));
        if (quarter == 0) continue;
        Data[static_cast<size_t>(quarter)].A[saNetSales] += value;
        HourItemCost += cost;
    }
}

void TShiftSnapshot::LoadShiftTotals() {
    HaveShiftSales = HaveShiftCost = false;
    TTrSumRows rows("ZelShiftSnapshot");
    if (!rows.FindRow("2", "02")) return;
    HaveShiftSales = true;
    ShiftSales = rows.Table().FieldByName("DYES").AsCurrency();
    if (!rows.FindRow("2", "35")) return;
    HaveShiftCost = true;
    ShiftCost = rows.Table().FieldByName("DYES").AsCurrency();
}

void TShiftSnapshot::LoadLastHour() {
    FNow = TClock::Now();
    HourItemCost = Currency();
    TShiftScan scan;
    // The five elements exist from the start, so the quarters can be read below even when no
    // record falls into them.
    scan.Names = {"0", "1", "2", "3", "4"};
    scan.Data.resize(5);
    {
        const std::string store = Store ? Store->GetStoreNumber() : DM->StoreNo();
        TTableOnTag lines(DM->tPosLine, "POSNUMLN");
        TTableOnTag items(DM->tPLU_, "PLNML" + store);
        scan.GatherShiftData(
            [this](std::vector<std::string>& Names, const TDbfRecord& Record) { return QuarterIndex(Names, Record); }, true);
        Data = std::move(scan.Data);
        LoadOpenSales();
    }
    // Copied before the next loop folds quarters 2 to 4 into Data[1]: with 10, 20, 30 and 40,
    // Quarters keeps these four and Data[1] ends at 100 for the hour.
    for (size_t q = 1; q <= 4; ++q) Quarters[q - 1] = Data[q].A[saNetSales];
    for (size_t q = 2; q <= 4; ++q) AddStatInfo(Data[1], Data[q]);
    LoadShiftTotals();
}

// ------------------------------------------------------------------- the month chart

void TClerkTender::ShowMonth(TDateTime Day) {
    const TDateParts d = DecodeDate(Day);
    First = EncodeDate(d.Year, d.Month, 1);
    Last = EncodeDate(d.Year, d.Month, DaysInMonth(d.Year, d.Month));
    Days.assign(static_cast<size_t>(DaysInMonth(d.Year, d.Month)), TTenderDay{});
}

void TClerkTender::Load(const std::string& Clerk, const std::function<void(int)>& Progress) {
    // Zeroed at the length ShowMonth gave it, so loading another clerk does not add to the last
    // one's amounts.
    Days.assign(Days.size(), TTenderDay{});
    const std::string clerk = Trimmed(Clerk);
    TDMTable& h = DM->tPosHead;
    TTableOnTag byDate(h, "POSDATE1");
    if (Progress) Progress(40);
    // The month's records found from the date index's keys, read in blocks in record
    // order; the progress still follows the days in the index's order.
    const std::vector<uint32_t> dated = JournalRecordsDated(h, DateToDbf(First), DateToDbf(Last));
    std::vector<uint32_t> ascending = dated;
    std::sort(ascending.begin(), ascending.end());
    const int date = h.FieldByName("INVDATE").Index(), clerkAt = h.FieldByName("CLERK").Index();
    const TCashColumns cashColumns(h);
    int cards[6];
    for (int c = 1; c <= 6; ++c) cards[c - 1] = h.FieldByName("CCARD" + std::to_string(c) + "_AMT").Index();
    std::vector<std::pair<uint32_t, int>> dayOf;   // record -> its day of the month, records ascending
    dayOf.reserve(ascending.size());
    std::string spare;
    ForEachRecordIn(h, ascending, [&](const TDbfRecord& r) {
        const TDateTime day = DateOf(r.AsDateTime(date));
        // Also keeps the index below within Days, which has one element per day of the month.
        if (day > Last || day < First) return;
        const int d = DecodeDate(day).Day;
        dayOf.emplace_back(r.RecNo(), d);
        const Currency cash = CashKept(r, cashColumns);
        Currency cardsTaken;
        for (const int c : cards) cardsTaken += r.AsCurrency(c);
        TTenderDay& t = Days[static_cast<size_t>(d - 1)];
        t.StoreCash += cash;
        t.StoreCard += cardsTaken;
        if (dbfvalue::Trim(FieldText(r, clerkAt, spare)) == clerk) {
            t.ClerkCash += cash;
            t.ClerkCard += cardsTaken;
        }
    });
    if (!Progress) return;
    for (const uint32_t rec : dated) {
        // Days begin at 1, so the pair with 0 sorts just before this record's entry and
        // lower_bound lands on it. A record dropped above for its date has no entry and reports no
        // progress; one of day 15 reports 70.
        const auto at = std::lower_bound(dayOf.begin(), dayOf.end(), std::pair<uint32_t, int>(rec, 0));
        if (at != dayOf.end() && at->first == rec) Progress(40 + 2 * at->second);
    }
}
