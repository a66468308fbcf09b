#pragma once
// Test helpers of the expression and index tests: the shared xBase fixtures, read with
// the least code that yields their fields and record bytes, and their manifest.
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "dbf/DbfExpr.h"

namespace exprtest {

struct TRawTable {
    std::vector<TDbfExprField> Fields;
    std::vector<std::string> Records;  // delete flag then fields, record 1 first
};

inline std::string FixturePath(const std::string& name) {
    return postest::SharedFixturesDir() + "/xbase/" + name;
}

inline TRawTable LoadRawTable(const std::string& path) {
    std::string b = postest::ReadFile(path);
    if (b.size() < 32) throw std::runtime_error("short table " + path);
    auto u16 = [&](size_t o) { return unsigned(uint8_t(b[o])) | unsigned(uint8_t(b[o + 1])) << 8; };
    uint32_t count = uint32_t(uint8_t(b[4])) | uint32_t(uint8_t(b[5])) << 8 | uint32_t(uint8_t(b[6])) << 16 |
                     uint32_t(uint8_t(b[7])) << 24;
    size_t headLen = u16(8), recLen = u16(10);
    TRawTable t;
    for (size_t o = 32; o + 32 <= headLen && b[o] != '\x0D'; o += 32) {
        TDbfExprField f;
        f.Name = std::string(b.data() + o, 11).c_str();
        f.Type = b[o + 11];
        f.Width = uint8_t(b[o + 16]);
        f.Decimals = uint8_t(b[o + 17]);
        t.Fields.push_back(f);
    }
    for (uint32_t i = 0; i < count && headLen + (i + 1) * recLen <= b.size(); ++i)
        t.Records.push_back(b.substr(headLen + i * recLen, recLen));
    return t;
}

inline const nlohmann::json& Manifest() {
    static nlohmann::json m = [] {
        std::ifstream f(FixturePath("manifest.json"));
        return nlohmann::json::parse(f);
    }();
    return m;
}

// Manifest strings stand for bytes: each code point below 256 is one byte.
inline std::string Bytes(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = uint8_t(utf8[i]);
        uint32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(n);
        if (cp < 0x100) { out += char(cp); continue; }
        // Windows-1252 letters above 0xFF
        static const struct { uint32_t cp; unsigned char b; } map[] = {
            {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
            {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
            {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
            {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
            {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
        bool found = false;
        for (const auto& m : map)
            if (m.cp == cp) { out += char(m.b); found = true; break; }
        if (!found) throw std::runtime_error("manifest character outside Windows-1252");
    }
    return out;
}

}  // namespace exprtest
