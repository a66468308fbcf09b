#pragma once
// Small helpers shared by the units of the data module (ZelData*.cpp) only.
#include <string>
#include <string_view>

#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"

namespace zeldata {

// The global state the module reports through; EDataModule before it is made.
inline TPosGlobals& Hub() {
    if (!PosGlobals) throw EDataModule("The data module needs the global state, which is not made yet");
    return *PosGlobals;
}

// Text without leading and trailing blanks and control characters.
inline std::string TrimText(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// The export files for outside importers split fields at commas and records at line
// ends, and know no quoting: such bytes become blanks. True when a byte was changed.
inline bool BlankExportSeparators(std::string& Value) {
    bool changed = false;
    for (char& c : Value)
        if (c == ',' || c == '\r' || c == '\n') c = ' ', changed = true;
    return changed;
}

} // namespace zeldata
