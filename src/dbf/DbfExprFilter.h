#pragma once
// Filters of a dataset written as xBase expressions ("PSTATUS<>'#'", "VAL(CATEG)=8",
// DbfQuote(typed) + "$UPPER(SURNAME)"): compiled once against the table's fields and
// evaluated per record on its character fields as the program sees them (Windows-1252).
#include <string_view>

#include "dbf/DbfTable.h"

// EDbfError naming the expression and position on a bad text (nothing is changed).
TDbfTable::TFilter DbfCompileFilter(const TDbfTable& table, std::string_view text);
// Sets the compiled filter and switches filtering on; an empty text removes the filter.
void DbfSetFilterText(TDbfTable& table, std::string_view text);
