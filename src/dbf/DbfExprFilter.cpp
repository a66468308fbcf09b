/*
 * Turns xBase filter text into a predicate that the table calls per record; copies of the
 * predicate share one compiled expression.
 */
#include "dbf/DbfExprFilter.h"

#include <memory>

#include "dbf/NtxDbfIndex.h"

TDbfTable::TFilter DbfCompileFilter(const TDbfTable& table, std::string_view text) {
    auto expr = std::make_shared<TDbfExpr>(TDbfExpr::CompileCondition(text, DbfExprFields(table)));
    bool translate = table.TranslateASCII();
    return [expr, translate](const TDbfRecord& rec) {
        TDbfExprRecordView view(rec, translate);
        return expr->IsTrue(view);
    };
}

void DbfSetFilterText(TDbfTable& table, std::string_view text) {
    if (text.find_first_not_of(" \t") == std::string_view::npos) {
        table.SetFiltered(false);
        table.SetFilter(nullptr);
        return;
    }
    // Compiled before the table is touched, so a text that does not compile raises here and leaves
    // the old filter in force.
    auto f = DbfCompileFilter(table, text);
    table.SetFilter(std::move(f));
    table.SetFiltered(true);
}
