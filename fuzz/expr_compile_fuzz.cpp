// The expression compiler on arbitrary text (keys and filters come from files and
// peers), and what compiles is evaluated on a record of arbitrary bytes.
#include <cstdint>
#include <string>

#include "FuzzFields.h"
#include "dbf/DbfErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // the first line is the expression, the rest the record's bytes
    const size_t nl = text.find('\n');
    const std::string expr = text.substr(0, nl);
    TDbfBufferRecord rec(fuzzsupport::Fields());
    std::string bytes = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    bytes.resize(rec.RecordLength(), ' ');
    rec.Set(bytes, 1);
    try {
        TDbfExpr e = TDbfExpr::Compile(expr, fuzzsupport::Fields());
        TXValue v;
        e.Evaluate(rec, v);
    } catch (const EPosError&) {
    }
    return 0;
}
