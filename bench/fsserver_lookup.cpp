// One debtor looked up by its exact number ("dbf¦read¦debtors" with an ALLTRIM(...)==
// filter) on fsserver with 100,000 debtors (mkstore --fsserver), beside a bare loopback
// echo of the same request bytes, one connection per exchange as the terminal's link
// opens them, the two alternating in rounds. Prints "ratio: N", the look-up's time over
// the echo's.
#include "FsServerBench.h"
#include "mkstore/MkStore.h"

int main(int argc, char** argv) {
    return fsbench::RunReadBench(
        argc, argv, "debtor look-up", "fsbench.", [](const std::string& folder) { mkstore::MakeFsServerFolder(folder, 100000); },
        "dbf\xA6read\xA6" "debtors\r\nfilter=ALLTRIM(ACCOUNTNUM)==\"51001\"\r\n");
}
