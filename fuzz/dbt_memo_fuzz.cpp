// The memo reader on arbitrary memo files: the first byte picks the block to read.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "dbf/DbfErrors.h"
#include "dbf/DbtMemo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t block = data[0];
    const std::string path = fuzzsupport::ScratchDir() + "/M.DBT";
    fuzzsupport::WriteFile(path, data + 1, size - 1);
    try {
        TDbtFile dbt;
        dbt.Open(path, false);
        std::string memo = dbt.Read(block);
        if (memo.size() > size) __builtin_trap();  // a memo never outgrows its file
        uint32_t added = dbt.Write(memo.substr(0, 100));
        if (!memo.empty() && dbt.Read(added) != memo.substr(0, 100)) __builtin_trap();
    } catch (const EPosError&) {
    }
    return 0;
}
