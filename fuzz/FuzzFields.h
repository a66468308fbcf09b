#pragma once
// The fields the engine's fuzz targets compile expressions against: those of the xBase
// fixtures' tables, so that the seeded index files open as orders.
#include <vector>

#include "dbf/DbfExpr.h"

namespace fuzzsupport {

inline const std::vector<TDbfExprField>& Fields() {
    static const std::vector<TDbfExprField> f = {
        {"CODE", 'C', 8, 0}, {"NAME", 'C', 20, 0}, {"GRP", 'C', 3, 0}, {"QTY", 'N', 10, 2}, {"SOLD", 'D', 8, 0},
        {"OK", 'L', 1, 0},   {"AMT", 'N', 9, 2},   {"DAY", 'D', 8, 0}, {"KEY", 'C', 10, 0}, {"TXT", 'C', 20, 0},
        {"ID", 'N', 5, 0},   {"BODY", 'M', 10, 0}};
    return f;
}

} // namespace fuzzsupport
