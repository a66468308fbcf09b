#pragma once
// Helpers of the engine's tests: the fixture manifest and small tables.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/TextCodec.h"
#include "dbf/DbfTable.h"

namespace dbftest {

// Tables, memos and indexes written by another xBase engine, with their manifest.
inline std::string FixtureDir() { return postest::TestDataDir() + "/xbase"; }

inline const nlohmann::json& Manifest() {
    static nlohmann::json m = nlohmann::json::parse(postest::ReadFile(FixtureDir() + "/manifest.json"));
    return m;
}

// Manifest strings stand for Windows-1252 bytes (C1 controls for the undefined five).
inline std::string Bytes(const nlohmann::json& s) { return Utf8ToCp1252(s.get<std::string>()); }

inline std::string Hex(std::string_view b) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

inline std::vector<TDbfFieldDef> Fields(std::initializer_list<TDbfFieldDef> f) { return f; }

} // namespace dbftest
