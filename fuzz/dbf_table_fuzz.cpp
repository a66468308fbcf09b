// The table reader on arbitrary bytes: header, field descriptors, records and values.
// Every input must end in a value or a clean exception, never a crash.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "dbf/DbfTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::ScratchDir() + "/T.DBF";
    fuzzsupport::WriteFile(path, data, size);
    try {
        TDbfTable t;
        t.SetTableName(path);
        t.SetShowDeleted(true);
        t.SetReadOnly(true);
        t.Open();
        int seen = 0;
        for (t.First(); !t.Eof() && seen < 64; t.Next(), ++seen) {
            for (int i = 0; i < t.FieldCount(); ++i) {
                TDbfField& f = t.Fields(i);
                try {
                    (void)f.AsString();
                    (void)f.IsNull();
                    if (f.DataType() == 'N' || f.DataType() == 'F') {
                        (void)f.AsCurrency();
                        (void)f.AsFloat();
                        (void)f.AsInteger();
                    }
                    if (f.DataType() == 'D') (void)f.AsDateTime();
                    if (f.DataType() == 'L') (void)f.AsBoolean();
                } catch (const EPosError&) {
                }
            }
        }
        (void)t.ExactCount();
    } catch (const EPosError&) {
    }
    return 0;
}
