/*
 * Builds three texts for the till's back office: a clerk's cancelled, deleted and other negative
 * transactions, a clerk's sales by item, department or group, and the cash and card shares of the
 * last 30 days. Report runs either of the first two for one clerk or for each active one, from the
 * lists LoadClerks fills, so LoadClerks comes first. The negatives need PrepareNegatives before
 * and EndNegatives after, because they walk a temporary index on the shared journal table. The
 * sales part reads the journal heads for a range of numbers and the unsold rows, then indexes the
 * sale lines by that range. Finished lines are appended to one list of strings.
 */
#include "bpl/reports/ZelClerkReport.h"

#include "bpl/reports/ZelRecordBlocks.h"

#include <algorithm>
#include <map>
#include <set>

#include "bpl/data/ZelData.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/reports/ZelRecordBlocks.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfQuote.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// One name serves for the temporary tags here: the negatives put it on tPosHead, the sales section
// on tPosLine, so the two do not meet on one table.
constexpr const char* kTag = "cOrder";

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

// The caption of a negative type, and whether the store lists it on a daily Z.
struct TNegativeType {
    const char* Type;
    const char* Caption;
    TSettingId Setting;
};
// The position of an entry is also its index in TNegativeTypes::On, so reordering this table
// changes which switch governs which type.
constexpr TNegativeType kTypes[] = {{"C", "Cancelled Sale", 106}, {"DEL", "Deleted Items", 107},
                                    {"NS", "Non Sales", 108},      {"PO", "Paid Out", 109},
                                    {"PUR", "Refunds", 110}};

// Returns a pointer into kTypes so that the caller can subtract the table's start to get the
// index; null for a type that is not a negative one.
const TNegativeType* FindType(const std::string& Type) {
    for (const auto& t : kTypes)
        if (Type == t.Type) return &t;
    return nullptr;
}

} // namespace

TNegativeTypes TNegativeTypes::Listed() {
    TNegativeTypes t;
    // Without settings loaded every type stays off, and nothing is listed.
    for (size_t i = 0; i < t.On.size(); ++i) t.On[i] = Ini && Ini->ReadBoolSetting(kTypes[i].Setting);
    return t;
}

// Opens both journal tables and indexes the heads that meet Filter, an xBase condition.
// ReportClerkNegatives relies on this order; EndNegatives takes it down again.
void TfClerkNegatives::PrepareNegatives(const std::string& Filter) {
    TDMTable& head = DM->tPosHead;
    if (!head.Active()) head.Open();
    TNtxOrderOptions o;
    // Clerk first, then type, then number: one clerk's records lie together and within them each
    // type forms one unbroken group, so a single pass can print group totals.
    o.KeyExpr = "PADL(CLERK, 10) + PADL(TR_TYPE, 3) + PADL(NUMBER, 12)";
    o.ForExpr = "(" + Filter + ")";
    NtxCreateTemporaryTag(head, kTag, o);
    NtxSelectTag(head, kTag);
    TDMTable& lines = DM->tPosLine;
    if (!lines.Active()) lines.Open();
    // Lines are looked up by sale number when a deleted item is listed.
    NtxSelectTag(lines, "POSNUMLN");
}

// Checks each table and the tag before touching them, so it does no harm when they are already
// closed. The tag is dropped while the table is still open.
void TfClerkNegatives::EndNegatives() {
    TDMTable& head = DM->tPosHead;
    if (head.Active()) {
        if (NtxFindTag(head, kTag) >= 0) NtxDropTag(head, kTag);
        head.Close();
    }
    if (DM->tPosLine.Active()) DM->tPosLine.Close();
}

// Appends one clerk's groups to Lines. Clerk is the code and the name with a tab between. With
// LateTitle the title waits for the first group listed, so a clerk with nothing to show leaves no
// trace in a report of all clerks.
void TfClerkNegatives::ReportClerkNegatives(const std::string& Clerk, std::vector<std::string>& Lines, bool LateTitle,
                                            const TNegativeTypes& Types) {
    // Without a tab the whole text is taken as the code and the name stays empty.
    const size_t tab = Clerk.find('\t');
    const std::string code = Trimmed(Clerk.substr(0, tab));
    const std::string name = tab == std::string::npos ? std::string() : Clerk.substr(tab + 1);
    bool titleDue = true;
    auto title = [&] {
        if (!titleDue) return;
        Lines.push_back("\r\n\xA6" "T1Clerk - " + name + "\xA6" "T0");
        Lines.push_back(std::string(40, '-'));
        titleDue = false;
    };
    if (!LateTitle) title();
    std::string group;   // the open group's type; empty: none
    Currency total;
    // Called at each change of type and once after the loop; before the first group it does
    // nothing.
    auto closeGroup = [&] {
        if (group.empty()) return;
        Lines.push_back("                          --------------");
        Lines.push_back("               Total" + PadLeft(FormatMoney(total, true), 20));
    };
    TDbfTable& head = DM->tPosHead;
    TDbfTable& lines = DM->tPosLine;
    std::map<std::string, std::set<uint32_t>> listed;   // the deleted lines listed, by sale number
    // Steps over the clerks sorted before this one. The codes are compared trimmed because table
    // fields carry padding blanks.
    head.First();
    while (!head.Eof() && Trimmed(head.FieldByName("CLERK").AsString()) != code) head.Next();
    // The index keeps a clerk's records together, so the first record of another clerk ends the
    // walk.
    for (; !head.Eof() && Trimmed(head.FieldByName("CLERK").AsString()) == code; head.Next()) {
        const std::string type = Trimmed(head.FieldByName("TR_TYPE").AsString());
        const Currency invTotal = head.FieldByName("INVTOTAL").AsCurrency();
        // Only a negative total makes a refund: -12.50 is listed, 0.00 and 8.00 are passed over.
        // The test stands before the group change so that ordinary sales cannot open an empty
        // refunds group.
        if (type == "PUR" && invTotal >= Currency()) continue;   // an ordinary sale
        if (type != group) {
            const TNegativeType* t = FindType(type);
            // The pointer difference is the index into On; for "DEL" it is 1.
            if (!t || !Types.On[static_cast<size_t>(t - kTypes)]) continue;
            // The old group's total has to be printed before it is reset, and the clerk's title,
            // if still due, has to come above the first caption.
            closeGroup();
            total = Currency();
            title();
            group = type;
            Lines.push_back(std::string("\r\n") + t->Caption);
            Lines.push_back("--------------");
        }
        const std::string when = FormatDateTime("dd/mm/yyyy", head.FieldByName("INVDATE").AsDateTime()) + " " +
                                 TfJournal::FormatTrnTime(head.FieldByName("TRN_TIME").AsString()) + " " +
                                 Trimmed(head.FieldByName("NUMBER").AsString());
        if (group == "DEL") {
            // A sale with several lines deleted has a record for each, and the lines under its
            // number: each record lists a line of its own, the first one not listed yet of
            // the record's value (of any value for a record that carries none).
            const std::string number = head.FieldByName("NUMBER").AsString();
            // A deletion whose sale number has no lines is left out of the list and of the total.
            if (!NtxFindKey(lines, number, false)) continue;
            // Kept across the records of this call, so a second deletion under the same number
            // cannot list the same line again.
            std::set<uint32_t>& used = listed[number];
            uint32_t first = 0, chosen = 0;
            // With lines of 5.00 and 3.00, a record of 3.00 takes the second line, and a later
            // record of 5.00 the first. Record numbers start at 1, so 0 can stand for "none yet".
            for (; !lines.Eof() && lines.FieldByName("TRSNUM").AsString() == number; lines.Next()) {
                if (used.count(lines.RecNo())) continue;
                if (!first) first = lines.RecNo();
                if (RoundCurrency(lines.FieldByName("LINETOT").AsCurrency(), 2) == invTotal) {
                    chosen = lines.RecNo();
                    break;
                }
            }
            if (!chosen) chosen = first;
            // All lines of the number are already listed, so this record has none left to show.
            if (!chosen) continue;
            used.insert(chosen);
            // When no value matched, the search has run past the line wanted, so the table is
            // moved back to it.
            lines.GoTo(chosen);
            Lines.push_back(when + " " + lines.FieldByName("DESC").AsString());
            Lines.push_back(PadRight(head.FieldByName("COMMENT").AsString(), 20) +
                            PadLeft(FormatQty(lines.FieldByName("QTY").AsCurrency()), 10) +
                            PadLeft(FormatMoney(lines.FieldByName("LINETOT").AsCurrency(), true), 10));
            // Adds the line's own amount, not the head's, so the total agrees with the amounts
            // printed above it.
            total += lines.FieldByName("LINETOT").AsCurrency();
        } else {
            Lines.push_back(when + "   Table " + head.FieldByName("SALE_ID").AsString());
            Lines.push_back(PadRight(head.FieldByName("COMMENT").AsString(), 30) +
                            PadLeft(FormatMoney(invTotal, true), 10));
            total += invTotal;
        }
    }
    // The last group has no following type to close it.
    closeGroup();
}

// ------------------------------------------------------------------- clerk report

namespace {

const std::string kRule(40, '-');
const char* const kNothing = "Nothing to report!";

// A journal number as xBase's VAL reads it: the leading digits after blanks.
int64_t NumberOf(const std::string& Text) {
    const std::string t = Trimmed(Text);
    int64_t n = 0;
    size_t i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (negative) ++i;
    // Stops at the first character that is not a digit: "123A" gives 123, "-7" gives -7 and a
    // blank text gives 0.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) n = n * 10 + (t[i] - '0');
    return negative ? -n : n;
}

// A table opened for one section in the order it needs; closed again (its temporary tag
// dropped, its own tag selected) when the section ends, also after an error. A table
// somebody else had open stays open in its own order.
class TSectionTable {
public:
    // FOpened is settled before Open is called; it decides whether the destructor closes the table
    // or only restores the tag.
    explicit TSectionTable(TDMTable& Table) : FTable(Table), FOpened(!Table.Active()) {
        if (FOpened) FTable.Open();
        FTag = NtxActiveTag(FTable);
    }
    // May run while an error is already on its way up, when a second exception would end the
    // program; failures of the clean-up are therefore swallowed.
    ~TSectionTable() {
        try {
            if (FTemporary && NtxFindTag(FTable, kTag) >= 0) NtxDropTag(FTable, kTag);
            if (FOpened) FTable.Close();
            else NtxSelectTag(FTable, FTag);
        } catch (...) {
        }
    }
    TSectionTable(const TSectionTable&) = delete;
    TSectionTable& operator=(const TSectionTable&) = delete;
    // Selects no tag, so rows come in record order, which the date walk in ReportClerkSales uses.
    void Natural() { NtxSelectTag(FTable, ""); }
    void Ordered(const TNtxOrderOptions& Options) {
        if (NtxFindTag(FTable, kTag) >= 0) NtxDropTag(FTable, kTag);
        // Set before the tag is created, so that a tag left by a failure in the next two calls is
        // still dropped.
        FTemporary = true;
        NtxCreateTemporaryTag(FTable, kTag, Options);
        NtxSelectTag(FTable, kTag);
    }

private:
    TDMTable& FTable;
    bool FOpened;
    bool FTemporary = false;
    std::string FTag;
};

// A count and an amount of sales and of refunds.
struct TSalesTotals {
    Currency SalesCount, SalesAmount, RefundCount, RefundAmount;
    bool Empty() const {
        return SalesCount.IsZero() && SalesAmount.IsZero() && RefundCount.IsZero() && RefundAmount.IsZero();
    }
    // Refunds are stored as positive figures: a quantity of -2 at -9.00 adds 2 and 9.00. A line
    // with quantity zero counts in neither column, whatever its amount.
    void Add(Currency Qty, Currency LineTotal) {
        if (Qty > Currency()) {
            SalesCount += Qty;
            SalesAmount += LineTotal;
        } else if (Qty < Currency()) {
            RefundCount -= Qty;
            RefundAmount -= LineTotal;
        }
    }
};

// Fourteen columns wide, so with a 25-column text in front the line stays within the 40 of the
// rule.
std::string CountAndAmount(Currency Count, Currency Amount) { return Format("%5.0f %8.2f", {Count, Amount}); }

// Shows the progress window for as long as the object lives, so it also goes away when an error
// leaves the block. Without PosGlobals the calls do nothing.
class TProgress {
public:
    explicit TProgress(const std::string& Text) {
        if (PosGlobals) PosGlobals->ShowProgress(Text);
    }
    ~TProgress() {
        if (PosGlobals) PosGlobals->HideProgress();
    }
    void Set(int Position) {
        if (PosGlobals) PosGlobals->SetProgress(Position);
    }
};

}  // namespace

// Fills two parallel lists, codes and names, from "code=name" entries, keeping only clerks marked
// "1" as active. An entry without "=" serves as both code and name.
void TClerkReport::LoadClerks() {
    std::vector<std::string> list, active;
    DM->FillClerkList(list, &active);
    ClerkCodes.clear();
    ClerkNames.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        if (active[i] != "1") continue;
        const size_t eq = list[i].find('=');
        ClerkCodes.push_back(Trimmed(list[i].substr(0, eq)));
        ClerkNames.push_back(list[i].substr(eq + 1));
    }
    // The list may have become shorter since the choice was made; an index past its end falls back
    // to the first clerk.
    if (Selected >= static_cast<int>(ClerkCodes.size())) Selected = 0;
}

// Gives an empty text for a code not in the lists, which after LoadClerks includes inactive
// clerks.
std::string TClerkReport::ClerkName(const std::string& Code) const {
    const std::string code = Trimmed(Code);
    for (size_t i = 0; i < ClerkCodes.size(); ++i)
        if (ClerkCodes[i] == code) return ClerkNames[i];
    return {};
}

// Prints the heading, then one section for each clerk reported, then the end rule. An empty clerk
// list gives just heading and end.
std::vector<std::string> TClerkReport::Report() {
    std::vector<std::string> lines = {"\xA6" "B1CLERK REPORT\xA6" "B0",
                                      "   From " + FormatDateTime("dd/mm/yyyy", Options.StartDate) + " to " +
                                          FormatDateTime("dd/mm/yyyy", Options.EndDate)};
    if (Options.GroupBy == TClerkGrouping::Department) lines.push_back("   Sorted by Department");
    if (Options.GroupBy == TClerkGrouping::Group) lines.push_back("   Sorted by Group");
    lines.push_back(kRule);
    {
        TProgress progress("Collecting clerk data...");
        // The index is built once for all clerks. DTOS gives yyyymmdd, whose text order is date
        // order ("20240131" before "20240201"), so both end days are included whole.
        if (Options.Negatives)
            TfClerkNegatives::PrepareNegatives("DTOS(INVDATE) >= " + DbfQuote(FormatDateTime("yyyymmdd", Options.StartDate)) +
                                               " .AND. DTOS(INVDATE) <= " +
                                               DbfQuote(FormatDateTime("yyyymmdd", Options.EndDate)));
        // EndNegatives has to run on both ways out, or the temporary tag and the open tables would
        // outlast the report.
        try {
            const int count = static_cast<int>(ClerkCodes.size());
            for (int b = 0; b < count; ++b) {
                // The share of clerks already done: with four clerks 0, 25, 50 and 75.
                progress.Set(b * 100 / count);
                const int clerk = Options.DoAll ? b : Selected;
                // A selection outside the list ends the loop with no clerk section.
                if (clerk < 0 || clerk >= count) break;
                const std::string& code = ClerkCodes[static_cast<size_t>(clerk)];
                const std::string& name = ClerkNames[static_cast<size_t>(clerk)];
                if (Options.Negatives)
                    TfClerkNegatives::ReportClerkNegatives(code + "\t" + name, lines, Options.DoAll, TNegativeTypes::All());
                else
                    ReportClerkSales(code, name, lines);
                if (!Options.DoAll) break;
            }
        } catch (...) {
            if (Options.Negatives) TfClerkNegatives::EndNegatives();
            throw;
        }
        if (Options.Negatives) TfClerkNegatives::EndNegatives();
    }
    lines.insert(lines.end(), {kRule, "            END OF REPORT", kRule});
    return lines;
}

// The POSLINE rows that were never sold: every row of a cancelled sale, and the rows a
// deleted line wrote, which come before its sale's own rows under the same number.
std::set<uint32_t> TClerkReport::UnsoldLines(const std::map<std::string, int>& Unsold) {
    std::set<uint32_t> out;
    if (Unsold.empty()) return out;
    TSectionTable section(DM->tPosLine);
    TDMTable& l = DM->tPosLine;
    NtxSelectTag(l, "POSNUMLN");
    for (const auto& [number, deleted] : Unsold) {
        std::vector<uint32_t> rows;
        if (NtxFindKey(l, number, false))
            for (; !l.Eof() && l.FieldByName("TRSNUM").AsString() == number; l.Next()) rows.push_back(l.RecNo());
        // The index order need not be the order of writing; record numbers are, and the deleted
        // rows were written first.
        std::sort(rows.begin(), rows.end());
        // With five rows and a count of 2 the two lowest record numbers are taken; -1 takes all
        // five. A count above the number of rows is cut to what is there.
        const size_t take = deleted < 0 ? rows.size() : std::min(rows.size(), static_cast<size_t>(deleted));
        out.insert(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return out;
}

// Works in two passes. The first walks the journal heads of the dates to get the range of sale
// numbers, the numbers with unsold rows and whether the clerk appears at all. The second reads the
// clerk's lines in that range, sorted by group and item code, and prints totals at each change.
void TClerkReport::ReportClerkSales(const std::string& Code, const std::string& Name, std::vector<std::string>& Lines) {
    const std::string code = Trimmed(Code);
    // Without grouping the items are listed whatever ShowItems says, as there would be little else
    // to print.
    const bool items = Options.ShowItems || Options.GroupBy == TClerkGrouping::None;
    const TDateTime endDay = DateOf(Options.EndDate);

    // The journal's transactions of the dates as one rising range of numbers.
    int64_t first = 0, last = 0;
    bool found = false;
    std::map<std::string, int> unsold;   // number -> its deleted lines; -1 the whole sale cancelled
    {
        TSectionTable head(DM->tPosHead);
        head.Natural();
        TDMTable& h = DM->tPosHead;
        if (!DM->SeekNearest(h, "INVDATE", DateOf(Options.StartDate).Value)) {
            Lines.push_back(kNothing);
            return;
        }
        first = NumberOf(h.FieldByName("NUMBER").AsString());
        // Starting one below first makes the range empty when no row falls inside the dates.
        int64_t seen = first - 1;
        for (; !h.Eof(); h.Next()) {
            // Ends at the first later day, which counts on the journal being written in date
            // order.
            if (DateOf(h.FieldByName("INVDATE").AsDateTime()) > endDay) break;
            if (Trimmed(h.FieldByName("CLERK").AsString()) == code) found = true;
            seen = NumberOf(h.FieldByName("NUMBER").AsString());
            const std::string type = Trimmed(h.FieldByName("TR_TYPE").AsString());
            // The lookup creates a count of 0 for a new number. Two "DEL" records followed by
            // their sale leave 2; a "C" sets -1, which later deletions do not change. Other
            // records with a count of 0 are erased again, so the map holds just the numbers with
            // rows to leave out.
            int& n = unsold[h.FieldByName("NUMBER").AsString()];
            if (type == "C") n = -1;
            else if (type == "DEL" && n >= 0) ++n;
            else if (n == 0) unsold.erase(h.FieldByName("NUMBER").AsString());
        }
        // If the walk stopped at a later day's row with number 121, the range ends at 120; at the
        // end of the table it ends at the last number seen.
        last = h.Eof() ? seen : NumberOf(h.FieldByName("NUMBER").AsString()) - 1;
    }
    // In a report of all clerks, one without records is passed over silently; a single chosen
    // clerk gets the title and a note instead.
    if (Options.DoAll && !found) return;
    Lines.push_back("\r\n\xA6" "T1Clerk - " + Name + "\xA6" "T0");
    Lines.push_back(kRule);
    if (!found) {
        Lines.push_back(kNothing);
        return;
    }

    // Done before the line table is opened for the report, because UnsoldLines puts the same table
    // in another order. Its result is record numbers, which hold in any order.
    const std::set<uint32_t> notSold = UnsoldLines(unsold);
    const char* groupField = Options.GroupBy == TClerkGrouping::Department ? "DEPT" : "GROUP";
    TNtxOrderOptions order;
    // Codes are trimmed and padded on the left, so "5" sorts before "12". Equal codes lie together
    // within a group, which the change tests in the loop below need.
    switch (Options.GroupBy) {
        case TClerkGrouping::Department: order.KeyExpr = "PADL(DEPT,3)+PADL(ALLTRIM(CODE),16)"; break;
        case TClerkGrouping::Group: order.KeyExpr = "PADL(GROUP,2)+PADL(ALLTRIM(CODE),16)"; break;
        case TClerkGrouping::None: order.KeyExpr = "PADL(ALLTRIM(CODE),16)"; break;
    }
    // Lines are picked by sale number rather than by date, using the range found above; VAL
    // compares the numbers by value and not as text.
    order.ForExpr = "(VAL(TRSNUM) >= " + std::to_string(first) + ") .AND. (VAL(TRSNUM) <= " + std::to_string(last) +
                    ") .AND. (ALLTRIM(CLERK) == " + DbfQuote(code) + ")";
    TSectionTable section(DM->tPosLine);
    section.Ordered(order);
    TDMTable& l = DM->tPosLine;
    l.First();
    if (l.Eof()) {
        Lines.push_back(kNothing);
        return;
    }
    std::vector<std::string> names, numbers;
    if (Options.GroupBy == TClerkGrouping::Department) DM->AddDepartments(names, &numbers);
    if (Options.GroupBy == TClerkGrouping::Group) DM->AddGroups(names, &numbers);
    if (Options.GroupBy == TClerkGrouping::None) Lines.push_back(kRule);

    // Without grouping, group gathers the whole clerk, and its single flush at the end prints the
    // clerk's totals.
    TSalesTotals group, item;
    std::string itemCode, itemDesc;
    bool itemOpen = false, groupOpen = false;
    int64_t groupNo = 0;
    // Prints up to two lines, one for sales and one for refunds, and clears the figures. Before
    // the first item they are all zero, so that call prints nothing.
    auto flushItem = [&] {
        const std::string desc = PadRight(itemDesc.substr(0, 25), 25);
        if (!item.SalesCount.IsZero() || !item.SalesAmount.IsZero())
            Lines.push_back(desc + CountAndAmount(item.SalesCount, item.SalesAmount));
        // The count gets its minus sign back while the amount stays positive: 2 items refunded for
        // 9.00 show as -2 and 9.00.
        if (!item.RefundCount.IsZero() || !item.RefundAmount.IsZero())
            Lines.push_back(desc + CountAndAmount(-item.RefundCount, item.RefundAmount));
        item = TSalesTotals();
    };
    // Prints and clears the group's totals; a group with all figures zero prints none.
    auto flushGroup = [&] {
        if (group.Empty()) return;
        if (items) Lines.push_back("                          --------------");
        auto block = [&](const char* Caption, Currency Count, Currency Amount) {
            if (Count.IsZero() && Amount.IsZero()) return;
            Lines.push_back(Caption + CountAndAmount(Count, Amount));
            // The count is tested first as it is the divisor: 4 items for 50.00 give an average of
            // 12.50.
            if (!Count.IsZero() && Options.ShowAverages)
                Lines.push_back("    Average                    " + Format("%8.2f", {Amount / Count}));
        };
        block("  Gross Sales            ", group.SalesCount, group.SalesAmount);
        block("  Gross Refunds          ", group.RefundCount, group.RefundAmount);
        group = TSalesTotals();
    };
    for (; !l.Eof(); l.Next()) {
        if (notSold.count(l.RecNo())) continue;
        if (items) {
            const std::string c = Trimmed(l.FieldByName("CODE").AsString());
            // The flag is needed for items with a blank code, which would otherwise equal the
            // empty starting value and never open.
            if (!itemOpen || c != itemCode) {
                // The finished item is printed ahead of the group test below, so that its line
                // stands above its group's totals.
                flushItem();
                itemOpen = true;
                itemCode = c;
                itemDesc = Trimmed(l.FieldByName("DESC").AsString());
            }
        }
        if (Options.GroupBy != TClerkGrouping::None) {
            const int64_t g = l.FieldByName(groupField).AsInteger();
            // Here too the flag lets group 0 get its heading when it comes first.
            if (!groupOpen || g != groupNo) {
                flushGroup();
                groupOpen = true;
                groupNo = g;
                Lines.push_back(kRule);
                std::string title = std::to_string(g);
                // A number without a name in the list is shown alone.
                for (size_t i = 0; i < numbers.size(); ++i)
                    if (numbers[i] == title && !Trimmed(names[i]).empty()) {
                        title += "   " + names[i];
                        break;
                    }
                Lines.push_back(title);
            }
        }
        const Currency qty = l.FieldByName("QTY").AsCurrency(), total = l.FieldByName("LINETOT").AsCurrency();
        group.Add(qty, total);
        if (items) item.Add(qty, total);
    }
    // The last item and group have no successor to flush them; the item goes first, as in the
    // loop.
    if (items) flushItem();
    flushGroup();
}

// ------------------------------------------------------------------- cash and cards

std::vector<std::string> TClerkReport::CashCardReport() {
    const TDateTime today = TClock::Today();
    // This day itself is excluded: on the 31st of a month it is the 1st, and counting from the 2nd
    // gives thirty days with today.
    const TDateTime from(today.Value - 30);
    std::vector<std::string> codes;
    // Runs parallel to codes. A[1] gathers a clerk's cash and Amounts[0] the six card columns
    // together.
    std::vector<TStatInfo> data;
    {
        // The records after From found from the date index's keys and read in blocks, in
        // record order (the clerks list in the order they are first met).
        TSectionTable head(DM->tPosHead);
        TDMTable& h = DM->tPosHead;
        std::vector<uint32_t> recs = JournalRecordsDated(h, FormatDateTime("yyyymmdd", TDateTime(from.Value + 1)), "");
        std::sort(recs.begin(), recs.end());
        // Column positions are looked up once, before the pass over the records.
        const int date = h.FieldByName("INVDATE").Index(), clerkAt = h.FieldByName("CLERK").Index();
        const TCashColumns cashColumns(h);
        int cards[6];
        for (int c = 1; c <= 6; ++c) cards[c - 1] = h.FieldByName("CCARD" + std::to_string(c) + "_AMT").Index();
        std::string spare;
        ForEachRecordIn(h, recs, [&](const TDbfRecord& r) {
            if (DateOf(r.AsDateTime(date)) <= from) return;
            const std::string_view clerk = FieldText(r, clerkAt, spare);
            size_t i = 0;
            while (i < codes.size() && codes[i] != clerk) ++i;
            if (i == codes.size()) {
                // clerk is only a view of the current record's text, so the list stores a copy of
                // its own.
                codes.emplace_back(clerk);
                data.emplace_back();
            }
            data[i].A[1] += CashKept(r, cashColumns);
            for (const int c : cards) data[i].Amounts[0] += MoneyField(r, c);
        });
    }
    std::vector<std::string> lines = {"Cash/card report for last 30 days\r\n" + FormatShortDate(from) + " - " +
                                          FormatShortDate(today) + "\r\n",
                                      "                Cash      Card         %", kRule};
    TStatInfo all;
    for (size_t i = 0; i < codes.size(); ++i) {
        // Records without a clerk get no section, and since the sum comes later in the loop they
        // are missing from "All clerks" too.
        if (Trimmed(codes[i]).empty()) continue;
        const std::string name = ClerkName(codes[i]);
        lines.push_back(codes[i] + "\t" + (name.empty() ? std::string("Unknown clerk") : name));
        CashCardLine(data[i], lines);
        AddStatInfo(all, data[i]);
    }
    lines.push_back("All clerks:");
    CashCardLine(all, lines);
    lines.push_back("\r\n            END OF REPORT");
    return lines;
}

void TClerkReport::CashCardLine(const TStatInfo& Info, std::vector<std::string>& Lines) {
    const Currency cash = Info.A[1], card = Info.Amounts[0];
    std::string text = PadLeft(FormatMoney(cash, true), 20) + PadLeft(FormatMoney(card, true), 10);
    // With nothing taken, or cash and cards cancelling out, there is no share to divide; only the
    // amounts are printed, without bar or percentage.
    if (!(cash + card).IsZero()) {
        // A clerk whose refunds outweigh the sales still gets a share between 0 and 100.
        const int64_t p = std::clamp<int64_t>((cash * 100 / (cash + card)).Round(0).Trunc(), 0, 100);
        text += PadLeft(FormatPercent(Currency(static_cast<int>(p)), true), 10);
        // Scales 0 to 100 percent onto 40 characters: cash 30.00 and cards 10.00 give 75 percent,
        // so 30 stars and 10 dashes. The clamp above matters here, since 40 - stars is unsigned
        // and would wrap to a huge length. Cash 50.00 with cards at -20.00 comes to 167 and is
        // held at 100.
        const size_t stars = static_cast<size_t>(p * 2 / 5);
        Lines.push_back(std::string(stars, '*') + std::string(40 - stars, '-'));
    }
    Lines.push_back(text + "\r\n");
}
