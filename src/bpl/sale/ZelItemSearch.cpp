/*
 * Turns the words typed for an item search into rows, from the SQL cache or from the DBF item
 * table. PlanItemSearch settles words and columns first; one plan then serves both routes, as a
 * parameterised LIKE statement or as a DBF filter expression. Both builders join the words of one
 * column with AND and the columns with OR, so all words have to occur in the same column. The
 * cache sorts in SQL, the table route sorts in memory after reading.
 */
#include "bpl/sale/ZelItemSearch.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "bpl/sale/ZelSaleText.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/DbfQuote.h"
#include "dbf/DbfTable.h"

namespace {

// Parts are trimmed and empty ones dropped, so doubled separators do no harm: "red  mug" gives red
// and mug. A tab separates as well when the separator is a blank, but not when it is ";".
std::vector<std::string> Split(const std::string& Text, char Separator) {
    std::vector<std::string> out;
    std::string part;
    auto flush = [&] {
        std::string t = SaleTrim(part);
        if (!t.empty()) out.push_back(t);
        part.clear();
    };
    for (char c : Text) {
        if (c == Separator || (Separator == ' ' && c == '\t')) flush();
        else part += c;
    }
    flush();
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The static set remembers names upper-cased, so "Foo" and "FOO" count as one. The lock covers
// just the set; the log call comes after it is released.
void LogUnknownField(const std::string& Name) {
    static std::mutex lock;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> g(lock);
        if (!logged.insert(Upper(Name)).second) return;
    }
    if (DMS) DMS->BugTrack("Options:SearchFields names no item column: " + Name);
}

// The cache's own spelling of a column named without regard to case.
std::string ColumnName(const std::string& Name) {
    // The definition begins with the column's name, so the text before its first blank is the
    // name. An unknown column gives an empty string, which PlanItemSearch uses as its test.
    const std::string_view def = PluColumnDefinition(Name);
    if (def.empty()) return {};
    const size_t blank = def.find(' ');
    return std::string(def.substr(0, blank));
}

// A quote inside the name is doubled, as SQL asks for in a quoted identifier.
std::string QuoteIdentifier(const std::string& Name) {
    std::string out = "\"";
    for (char c : Name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

TItemSearchPlan PlanItemSearch(const std::string& Text, const std::string& SearchFields) {
    TItemSearchPlan plan;
    plan.Text = Text;
    // A leading "?" here is the second one typed. "?red mug" searches the notes for red and mug,
    // and SearchFields is not consulted.
    if (!Text.empty() && Text[0] == '?') {
        plan.Notes = true;
        plan.Text = Text.substr(1);
    }
    plan.Words = Split(plan.Text, ' ');
    std::vector<std::string> names = plan.Notes ? std::vector<std::string>{"notes"} : Split(SearchFields, ';');
    for (const auto& name : names) {
        const std::string column = ColumnName(name);
        if (column.empty()) {
            LogUnknownField(name);
            continue;
        }
        // Names are compared after ColumnName, so "caption;CAPTION" ends up as one column and adds
        // one OR group.
        if (std::find(plan.Fields.begin(), plan.Fields.end(), column) == plan.Fields.end()) plan.Fields.push_back(column);
    }
    if (plan.Fields.empty()) plan.Fields.push_back(ColumnName("Caption"));
    return plan;
}

std::string LikePattern(const std::string& Word, bool SearchStart) {
    std::string out = SearchStart ? "" : "%";
    for (char c : Word) {
        // The backslash is escaped too, as it is the ESCAPE character of ItemSearchSql. The word
        // 50% becomes %50\%%, or 50\%% with SearchStart.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

// The flag has no effect on the statement: SearchStart changes just the bound patterns. Every
// column group reuses the same :w0, :w1, so a word is bound once however many columns there are.
// Plan.Fields must not be empty, or WHERE has no condition.
std::string ItemSearchSql(const TItemSearchPlan& Plan, bool) {
    std::string where;
    for (const auto& field : Plan.Fields) {
        std::string all;
        for (size_t w = 0; w < Plan.Words.size(); ++w) {
            if (!all.empty()) all += " AND ";
            all += QuoteIdentifier(field) + " LIKE :w" + std::to_string(w) + " ESCAPE '\\'";
        }
        // Without words the group is true for every row, so an empty search lists all items.
        if (all.empty()) all = "1";
        if (!where.empty()) where += " OR ";
        where += "(" + all + ")";
    }
    return "SELECT PLU_NUM, Caption, Notes FROM PLU_Item WHERE " + where + " ORDER BY Caption, PLU_NUM";
}

std::vector<TSearchHit> SearchItemCache(TDMS& Cache, const TItemSearchPlan& Plan, bool SearchStart) {
    TSQLQuery q(Cache, ItemSearchSql(Plan, SearchStart));
    for (size_t w = 0; w < Plan.Words.size(); ++w)
        q.ParamByName("w" + std::to_string(w), LikePattern(Plan.Words[w], SearchStart));
    std::vector<TSearchHit> hits;
    try {
        q.Open();
        const int num = q.FieldIndex("PLU_NUM"), cap = q.FieldIndex("Caption"), notes = q.FieldIndex("Notes");
        for (; !q.Eof(); q.Next()) hits.push_back({SaleTrim(q.AsText(num)), q.AsText(cap), q.AsText(notes)});
    } catch (...) {
        q.Close();
        throw;
    }
    q.Close();
    return hits;
}

std::string ItemSearchFilter(const TItemSearchPlan& Plan) {
    std::string where;
    for (const auto& column : Plan.Fields) {
        const std::string_view field = PluDbfField(column);
        // A cache column without a counterpart in the DBF table is skipped here.
        if (field.empty()) continue;
        std::string all;
        for (const auto& word : Plan.Words) {
            if (!all.empty()) all += " .AND. ";
            all += DbfQuote(Upper(word)) + " $ UPPER(TRIM(" + std::string(field) + "))";
        }
        if (all.empty()) all = ".T.";
        if (!where.empty()) where += " .OR. ";
        where += "(" + all + ")";
    }
    // If no column was usable the filter is false for every record; an empty filter text would not
    // say that.
    return where.empty() ? ".F." : where;
}

std::vector<TSearchHit> SearchItemTable(const std::string& Path, const TItemSearchPlan& Plan) {
    TDbfTable table;
    table.SetTableName(Path);
    table.SetTranslateASCII(true);
    table.SetReadOnly(true);
    table.Open();
    std::vector<TSearchHit> hits;
    try {
        DbfSetFilterText(table, ItemSearchFilter(Plan));
        table.SetFiltered(true);
        // The NOTES field is optional in the table; without it the hits carry empty notes.
        const bool hasNotes = table.FieldIndex("NOTES") >= 0;
        for (table.First(); !table.Eof(); table.Next())
            hits.push_back({SaleTrim(table.FieldByName("PLU_NUM").AsString()),
                            SaleTrim(table.FieldByName("CAPTION").AsString()),
                            hasNotes ? table.FieldByName("NOTES").AsString() : std::string()});
        table.SetFiltered(false);
    } catch (...) {
        table.Close();
        throw;
    }
    table.Close();
    // Records arrive in table order. The stable sort keeps that order among equal captions.
    std::stable_sort(hits.begin(), hits.end(), [](const TSearchHit& a, const TSearchHit& b) { return a.Caption < b.Caption; });
    return hits;
}
