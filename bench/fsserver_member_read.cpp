// One member read as the terminal asks for it ("dbf¦read¦tracker" with an
// UPPER(ALLTRIM(ACCOUNTNUM))== filter) on fsserver with 100,000 members (mkstore
// --fsserver), beside a bare loopback echo of the same request bytes, one connection per
// exchange, the two alternating in rounds. Prints "ratio: N", the read's time over the echo's.
#include "FsServerBench.h"
#include "mkstore/MkStore.h"

int main(int argc, char** argv) {
    return fsbench::RunReadBench(
        argc, argv, "member read", "fsmemread.", [](const std::string& folder) { mkstore::MakeFsServerFolder(folder, 1, 100000); },
        "dbf\xA6read\xA6tracker\r\nfilter=UPPER(ALLTRIM(ACCOUNTNUM))==\"51001\"\r\n");
}
