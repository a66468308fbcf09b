/*
 * Builds the PLU list, reorder, countdown and stock valuation reports as text lines. Build resets
 * the counters and calls Walk, which reads the PLU table, decides what is listed and passes the
 * records in listing order to AddHeading, AddItemLine and AddTotals. These share the current key,
 * the group name and the running sums, so their order within a record matters. Headings are
 * written before it is known whether an item follows; Build removes the empty ones at the end.
 * With AddRow set, reorder and valuation items go to that callback instead of the text.
 */
#include "bpl/reports/ZelPluReport.h"

#include <algorithm>

#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "bpl/reports/ZelRecordBlocks.h"
#include "dbf/DbfExpr.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

constexpr const char* kTag = "cOrder";
const std::string kRule(40, '-');

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

// A department or group text as a whole number; false when it is none.
bool KeyNumber(const std::string& Text, long long& Number) {
    const std::string t = Trimmed(Text);
    if (t.empty()) return false;
    // A lone "-" has no digits and is refused by the next line.
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return false;
    // Written before the digits are checked, so after a false result Number may hold a part of the
    // text.
    Number = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        Number = Number * 10 + (t[i] - '0');
    }
    if (t[0] == '-') Number = -Number;
    return true;
}

// Two whole numbers are compared by value, so "007" matches "7". If either is not a number, the
// trimmed texts have to be identical, case included.
bool SameNumber(const std::string& A, const std::string& B) {
    long long a = 0, b = 0;
    if (KeyNumber(A, a) && KeyNumber(B, b)) return a == b;
    return Trimmed(A) == Trimmed(B);
}

}  // namespace

const char* TPluReport::Title(TPluPage Page) {
    static const char* const kTitles[] = {"PLU List", "Reorder report", "Countdown Report", "Stock Valuation"};
    // The page's enum value is the index, so the titles have to stay in the order of TPluPage; the
    // captions below and the column heads in Walk depend on it too.
    return kTitles[static_cast<int>(Page)];
}

const char* TPluReport::Caption(TPluPage Page) {
    static const char* const kCaptions[] = {"PLU", "Reorder", "Countdown", "Stock Valuation"};
    return kCaptions[static_cast<int>(Page)];
}

const std::vector<std::string>& TPluReport::ReportTableDefs() {
    // Columns as name, type, length and decimals. They stand in the same order as the values
    // AddItemLine gives to AddRow, so a change here needs the same change there.
    static const std::vector<std::string> defs = {"stokcode;C;16;0",   "CAPTION;C;40;0", "reorder;N;12;3",
                                                  "maxstock;N;12;3",   "PQTYONHAND;N;12;3", "COST;N;12;3",
                                                  "grpnumber;C;5;0",   "grpname;C;40;0"};
    return defs;
}

void TPluReport::AddHeading(const std::string& Key, std::vector<TLine>& Lines) {
    // Starts the department's subtotal afresh, so AddTotals must have printed the previous one
    // already.
    FDeptQty = FDeptValue = Currency();
    std::string text = Key;
    // Cleared first, so a key without a known name does not keep the name of the group before; its
    // heading then shows the key alone.
    FGroupName.clear();
    for (size_t i = 0; i < FKeys.size(); ++i)
        if (SameNumber(FKeys[i], Key)) {
            FGroupName = FNames[i];
            text = PadRight(Key, 5) + FGroupName;
            break;
        }
    // A heading is exactly three lines of kHeading. Build counts on that number when it removes
    // headings without items.
    Lines.push_back({kRule, kHeading});
    Lines.push_back({text, kHeading});
    Lines.push_back({kRule, kHeading});
}

void TPluReport::AddItemLine(const TItem& Item, std::vector<TLine>& Lines) {
    // Counts items given to AddRow as well, so the number at the foot of the report holds for both
    // ways of output.
    ++Listed;
    const TPluPage page = Options.Page;
    if (page == TPluPage::Countdown) {
        const Currency value = Item.OnHand * Item.Cost;
        Lines.push_back({Format("%19.19s%7.7s%7.7s%7.7s", {Item.Caption, Format("%g", {Item.OnHand}),
                                                         Format("%g", {Item.Cost}), Format("%g", {value})})});
        FDeptQty += Item.OnHand;
        FDeptValue += value;
        FTotalQty += Item.OnHand;
        FTotalValue += value;
        return;
    }
    // The item leaves as a row and adds no text line. Its department heading therefore has no item
    // after it and is dropped by Build, while the valuation sums still grow for the closing total.
    if (AddRow && (page == TPluPage::Reorder || page == TPluPage::StockValue)) {
        AddRow({Item.StokCode, Item.Caption, Item.Reorder, Item.MaxStock, Item.OnHand, Item.Cost, FCurrentKey,
                FGroupName});
        if (page == TPluPage::StockValue) {
            FTotalQty += Item.OnHand;
            FTotalValue += Item.OnHand * Item.Cost;
        }
        return;
    }
    switch (page) {
    case TPluPage::Reorder: {
        // The order fills the stock up to its maximum: with a maximum of 24 and 5 on hand it is
        // 19, worth 47.50 at a cost of 2.50.
        const Currency order = Item.MaxStock - Item.OnHand;
        Lines.push_back({Format("%-10s%-30s", {Item.PluNum, Item.Caption})});
        Lines.push_back({Format("%17s%7.2f %7.2f %7s", {"", Item.OnHand, order, FormatMoney(order * Item.Cost, true)})});
        break;
    }
    case TPluPage::StockValue: {
        const Currency value = Item.OnHand * Item.Cost;
        Lines.push_back({Item.Caption});
        Lines.push_back({Format("%13s%9f $%7.2f $%7.2f", {Item.StokCode, Item.OnHand, Item.Cost, value})});
        FTotalQty += Item.OnHand;
        FTotalValue += value;
        break;
    }
    default: {
        // Fits the caption into 40 columns. Up to 22 characters share a line with number and price
        // (8+1+22+1+8), up to 31 share one with the number (8+1+31), and longer ones get a line of
        // their own.
        const size_t len = Item.Caption.size();
        if (len < 23) {
            Lines.push_back({Format("%8.8s %22.22s %8.2f", {Item.PluNum, Item.Caption, Item.Price})});
        } else if (len < 32) {
            Lines.push_back({Format("%8.8s %31.31s", {Item.PluNum, Item.Caption})});
            Lines.push_back({Format("%40.2f", {Item.Price})});
        } else {
            Lines.push_back({Format("%8.8s", {Item.PluNum})});
            Lines.push_back({PadLeft(Item.Caption, 40)});
            Lines.push_back({Format("%40.2f", {Item.Price})});
        }
        break;
    }
    }
}

namespace {

// One record of the walk: what deciding, heading and subtotalling it needs.
struct TWalkRow {
    std::string Order;   // the listing's key, for the sort
    uint32_t RecNo = 0;
    std::string Key, Dept;
    TPluReport::TItem Item;
    bool CountDown = false;
};

} // namespace

// Reads the PLU table in one of two ways. Without grouping it follows the store's index; with
// grouping it reads the file in blocks and sorts in memory. Both ways hand their records to the
// same walkRow.
void TPluReport::Walk(std::vector<TLine>& Lines) {
    TDMTable& t = DM->tEditPLU;
    const TPluPage page = Options.Page;
    // Only the plain list can choose its grouping. The other pages always go by department, and
    // their filters and subtotals depend on it.
    const TPluGrouping grouping = page == TPluPage::List ? Options.GroupBy : TPluGrouping::Department;
    const char* keyField = grouping == TPluGrouping::Group ? "GROUP" : "DEPT";
    const std::string store = Store ? Store->GetStoreNumber() : std::string();
    if (grouping == TPluGrouping::None) {
        Lines.push_back({"PLU items in alpha-numeric order"});
        Lines.push_back({kRule});
        DM->SetIndexName(t, "PLNUL" + store);
    } else {
        Lines.push_back({grouping == TPluGrouping::Group ? "PLU items ordered by group" : "PLU items ordered by department"});
        DM->SetIndexName(t, "");
    }
    t.Open();
    const uint32_t count = t.RecordCount();
    if (page == TPluPage::List) {
        Lines.push_back({"Total number of PLU items: " + std::to_string(count)});
    } else {
        // Replaces the "ordered by" line with the column heads. That line is the last one here,
        // because these pages are always grouped.
        Lines.pop_back();
        static const char* const kHeads[] = {"", "                 On Hand Reorder    Cost",
                                             "          Qty       Cost      Value",
                                             "   Stock Code      Qty     Cost    Value"};
        Lines.push_back({kHeads[static_cast<int>(page)]});
    }
    const int key = t.FieldIndex(keyField), plu = t.FieldIndex("PLU_NUM"), stock = t.FieldIndex("STOKCODE"),
              caption = t.FieldIndex("CAPTION"), price = t.FieldIndex("PRICE1"), onHand = t.FieldIndex("PQTYONHAND"),
              maxStock = t.FieldIndex("MAXSTOCK"), reorder = t.FieldIndex("REORDER"), cost = t.FieldIndex("COST"),
              deptField = t.FieldIndex("DEPT"), countDown = t.FieldIndex("COUNTDOWN");
    for (const char* name : {keyField, "PLU_NUM", "STOKCODE", "CAPTION", "PRICE1", "PQTYONHAND", "MAXSTOCK", "REORDER",
                             "COST", "DEPT", "COUNTDOWN"})
        t.FieldByName(name);   // a missing field is named as before
    const bool allFilter = Trimmed(Options.Filter).empty();
    // Decides from the amounts, key, department and countdown mark alone. A test on another field
    // needs that field read in rowOf before the call.
    auto listedOf = [&](const TWalkRow& r) {
        const TItem& item = r.Item;
        switch (page) {
        case TPluPage::List:
            return allFilter || SameNumber(grouping == TPluGrouping::Group ? r.Key : r.Dept, Options.Filter);
        case TPluPage::Reorder:
            // The product is zero when either level is unset, so an item needs both a reorder
            // level and a maximum to be suggested.
            return item.Reorder * item.MaxStock != Currency() && item.OnHand < item.Reorder &&
                   (allFilter || SameNumber(r.Dept, Options.Filter));
        case TPluPage::Countdown:
            // The department filter has no effect on this page.
            return r.CountDown && !(Options.IgnoreNegatives && item.OnHand < Currency()) &&
                   !(Options.IgnoreZeroCost && item.Cost == Currency());
        case TPluPage::StockValue:
            return item.Cost > Currency() && (Options.AllowNegative || item.OnHand > Currency()) &&
                   (allFilter || SameNumber(r.Dept, Options.Filter));
        }
        return false;
    };
    // A record as the walk sees it; only what a listed item shows is read.
    auto rowOf = [&](const TDbfRecord& rec, TWalkRow& r) {
        r.Key = rec.AsString(key);
        r.Item.OnHand = rec.AsCurrency(onHand);
        r.Item.Cost = rec.AsCurrency(cost);
        r.Item.Reorder = rec.AsCurrency(reorder);
        r.Item.MaxStock = rec.AsCurrency(maxStock);
        r.Dept = rec.AsString(deptField);
        r.CountDown = page == TPluPage::Countdown && rec.AsBoolean(countDown);
        // The texts and price are read after this test, so for a record that is not listed they
        // are unset or still those of an earlier one. walkRow prints them for listed records
        // alone.
        if (!listedOf(r)) return false;
        r.Item.PluNum = Trimmed(rec.AsString(plu));
        r.Item.StokCode = Trimmed(rec.AsString(stock));
        r.Item.Caption = rec.AsString(caption);
        r.Item.Price = rec.AsCurrency(price);
        return true;
    };
    // Each record in the listing's order: whether it is listed, and the next one's department.
    auto walkRow = [&](uint32_t i, const TWalkRow& r, bool listed, bool last, const std::string& nextDept) {
        // Also runs for records that are not listed, so a department can get a heading without
        // items.
        if (grouping != TPluGrouping::None && r.Key != FCurrentKey) {
            FCurrentKey = r.Key;
            AddHeading(FCurrentKey, Lines);
        }
        if (listed) AddItemLine(r.Item, Lines);
        // Multiplied in 64 bits, as 32 bits would overflow from about 43 million records. Record
        // 50 of 200 reports 25.
        if (Progress && count) Progress(static_cast<int>(static_cast<uint64_t>(i) * 100 / count));
        // Called for unlisted records too: the last record of a department or of the file may be
        // one, and the sums still have to be closed there.
        AddTotals(Lines, last, nextDept);
    };
    if (grouping == TPluGrouping::Group)
        DM->AddGroups(FNames, &FKeys);
    else if (grouping == TPluGrouping::Department)
        DM->AddDepartments(FNames, &FKeys);
    if (grouping == TPluGrouping::None) {
        uint32_t i = 0;
        TWalkRow r;
        t.First();
        while (!t.Eof()) {
            const bool listed = rowOf(t.CurrentRecord(), r);
            // The table moves on before the record is printed, because the totals need the next
            // department. The row holds its own copies, so the move does not disturb it.
            t.Next();
            walkRow(i++, r, listed, t.Eof(), t.Eof() ? std::string() : t.FieldByName("DEPT").AsString());
        }
        return;
    }
    // The items read once in blocks in file order and put in the listing's order in memory:
    // by the key a temporary index would hold, equal keys by record number.
    const TDbfExpr order = TDbfExpr::Compile(std::string("STR(") + keyField + ",4)+PADL(ALLTRIM(PLU_NUM),16)",
                                             DbfExprFields(t));
    std::vector<TWalkRow> rows;
    std::vector<char> listed;
    rows.reserve(count);
    listed.reserve(count);
    TXValue value;
    ForEachRecordFrom(t, 1, [&](const TDbfRecord& rec) {
        // Records the table does not accept are left out, so there may be fewer rows than count,
        // and progress may end below 100.
        if (!t.Accepts(rec)) return;
        TWalkRow r;
        order.Evaluate(TDbfExprRecordView(rec, false), value);
        r.Order = value.C;
        r.RecNo = rec.RecNo();
        // Has to come before the row is moved away, and one mark is stored per row so that both
        // vectors share their indexes.
        listed.push_back(rowOf(rec, r) ? 1 : 0);
        rows.push_back(std::move(r));
    });
    // Positions are sorted instead of the rows, which keeps rows and listed matched to each other.
    std::vector<uint32_t> at(rows.size());
    for (uint32_t i = 0; i < at.size(); ++i) at[i] = i;
    std::sort(at.begin(), at.end(), [&](uint32_t a, uint32_t b) {
        // The record number settles equal keys, so the result is fixed although std::sort is not
        // stable.
        return rows[a].Order != rows[b].Order ? rows[a].Order < rows[b].Order : rows[a].RecNo < rows[b].RecNo;
    });
    if (!at.empty()) {
        // The first heading is written here because a blank first key equals the cleared
        // FCurrentKey, and walkRow would see no change.
        FCurrentKey = rows[at[0]].Key;
        AddHeading(FCurrentKey, Lines);
    }
    for (uint32_t i = 0; i < at.size(); ++i) {
        const bool last = i + 1 == at.size();
        walkRow(i, rows[at[i]], listed[at[i]] != 0, last, last ? std::string() : rows[at[i + 1]].Dept);
    }
}

void TPluReport::AddTotals(std::vector<TLine>& Lines, bool AtEnd, const std::string& NextDept) {
    // Runs after the item is added and before the next heading clears the subtotal. Countdown
    // closes departments and the whole report, the valuation just the whole, and the other pages
    // have no totals. An empty table never gets here, so it shows no total line.
    const TPluPage page = Options.Page;
    if (page == TPluPage::Countdown) {
        // The last department closes with its subtotal like the others.
        if ((AtEnd || NextDept != FCurrentKey) && FDeptQty != Currency()) {
            Lines.push_back({"                          --------------"});
            // Printed when the next record has another department or none follows. A department
            // whose quantities add up to zero gets no subtotal.
            Lines.push_back({Format("%19.19s%7.2f       %7.2f", {"", FDeptQty, FDeptValue})});
        }
        if (AtEnd) {
            Lines.push_back({kRule, kTotal});
            Lines.push_back({Format("%19.19s%7f       %7.2f", {"Total", FTotalQty, FTotalValue}), kTotal});
        }
    } else if (page == TPluPage::StockValue && AtEnd) {
        Lines.push_back({kRule, kTotal});
        Lines.push_back({Format("%-13s%9f          $%7.2f", {"Total", FTotalQty, FTotalValue}), kTotal});
    }
}

std::vector<std::string> TPluReport::Build(TDateTime Now) {
    // Sums, names and keys are cleared, so the same object can build a second report without
    // carrying over the first.
    Listed = 0;
    FDeptQty = FDeptValue = FTotalQty = FTotalValue = Currency();
    FKeys.clear();
    FNames.clear();
    FCurrentKey.clear();
    FGroupName.clear();
    std::vector<TLine> lines;
    // The literal is split after \xA6 because a hex escape takes in all hex digits that follow and
    // would swallow the "B1".
    lines.push_back({"\xA6" "B1" + std::string(Title(Options.Page)) + "\xA6" "B0"});
    lines.push_back({"Printed: " + FormatDateTime("dd/mm/yy hh:nn", Now)});
    lines.push_back({kRule});
    TDMTable& t = DM->tEditPLU;
    // The table is shared, and Walk changes its index name. cleanUp closes it and puts the name
    // back, after success and after an exception.
    const std::string oldIndex = t.IndexName;
    auto cleanUp = [&] {
        if (t.Active()) {
            if (NtxFindTag(t, kTag) >= 0) NtxDropTag(t, kTag);
            t.Close();
        }
        t.IndexName = oldIndex;
    };
    try {
        Walk(lines);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    // A heading block without a listed item after it goes.
    std::vector<std::string> out;
    out.reserve(lines.size() + 2);
    std::vector<bool> keep(lines.size(), true);
    // Goes backwards and stops at index 3, so the title, print time and rule are never touched.
    for (size_t i = lines.size(); i-- > 3;) {
        if (lines[i].Kind != kHeading) continue;
        size_t start = i;
        while (start > 0 && lines[start - 1].Kind == kHeading && i - start < 2) --start;
        // A total after the block does not count as an item, so an empty last department is
        // dropped as well.
        const bool followed = i + 1 < lines.size() && lines[i + 1].Kind == kItem;
        for (size_t k = start; k <= i; ++k) keep[k] = followed;
        i = start;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        if (keep[i]) out.push_back(std::move(lines[i].Text));
    // Added after the clearing-out, so the foot appears even when no item was listed.
    out.push_back(kRule);
    out.push_back("Number of printed PLU items: " + std::to_string(Listed));
    return out;
}
