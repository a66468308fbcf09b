#pragma once
// Test helpers of the expression and index tests: the xBase fixtures' record
// bytes as stored (the expression and index layers work on those), and the manifest.
#include <cstdint>
#include <string>
#include <vector>

#include "DbfTestUtil.h"
#include "dbf/DbfExpr.h"

namespace exprtest {

struct TRawTable {
    std::vector<TDbfExprField> Fields;
    std::vector<std::string> Records;  // delete flag then fields, record 1 first
};

inline std::string FixturePath(const std::string& name) { return dbftest::FixtureDir() + "/" + name; }

inline TRawTable LoadRawTable(const std::string& path) {
    size_t slash = path.find_last_of('/');
    TDbfTable t;
    t.SetDatabaseName(path.substr(0, slash));
    t.SetTableName(path.substr(slash + 1));
    t.SetReadOnly(true);
    t.Open();
    TRawTable r;
    for (const auto& d : t.FieldDefs()) r.Fields.push_back({d.Name, d.Type, d.Width, d.Decimals});
    std::string bytes;
    for (uint32_t n = 1; t.ReadRecord(n, bytes); ++n) r.Records.push_back(bytes);
    return r;
}

inline const nlohmann::json& Manifest() { return dbftest::Manifest(); }

// Manifest strings stand for Windows-1252 bytes.
inline std::string Bytes(const std::string& utf8) { return Utf8ToCp1252(utf8); }

}  // namespace exprtest
