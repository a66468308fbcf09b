// The frequent-shopper browser's rows on 100,000 members (mkstore --fsserver's TRACKER with
// its indexes): freqshop::BrowseRows in the first-name order, walked on TRAKFNAM and each
// member's eight shown fields decoded, beside a floor that reads the same records' bytes
// in the same order with plain preads (the order taken from the index beforehand, untimed)
// and decodes nothing. Paired rounds; prints "ratio: N" (the browse over the floor).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PairedRatio.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkStore.h"

int main() {
    namespace fs = std::filesystem;
    constexpr int kMembers = 100000, kOrder = 2;   // first name: an order far from the file's
    const fs::path dir = fs::temp_directory_path() / ("shopbrowse." + std::to_string(getpid()));
    setenv("POS_TERMINAL_DIR", dir.c_str(), 1);
    setenv("POS_COMMON_DATA", dir.c_str(), 1);
    mkstore::MakeFsServerFolder(dir.string(), 1, kMembers);
    const std::string path = (dir / "TRACKER.DBF").string();
    int status = 0;
    {
        TDbfTable t;
        t.SetTableName(path);
        t.Open();
        NtxOpenIndex(t, freqshop::BrowseTag(kOrder));
        std::vector<uint32_t> order;
        for (const freqshop::TBrowseRow& r : freqshop::BrowseRows(t, kOrder)) order.push_back(r.RecNo);
        // the record layout from the file's header
        const int fd = open(path.c_str(), O_RDONLY);
        unsigned char head[12] = {};
        if (fd < 0 || pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const off_t headLen = head[8] | head[9] << 8;
        const size_t recLen = head[10] | head[11] << 8;
        std::vector<char> buf(recLen);
        volatile size_t sink = 0;
        auto ours = [&] {
            const auto rows = freqshop::BrowseRows(t, kOrder);
            sink = sink + rows.size() + rows.back().FirstName.size();
        };
        auto floor = [&] {
            size_t n = 0;
            for (uint32_t rec : order)
                if (pread(fd, buf.data(), recLen, headLen + static_cast<off_t>(rec - 1) * static_cast<off_t>(recLen)) ==
                    static_cast<ssize_t>(recLen))
                    n += static_cast<unsigned char>(buf[1]);
            sink = sink + n;
        };
        if (order.size() != static_cast<size_t>(kMembers)) {
            std::fprintf(stderr, "expected %d members, the browse gave %zu\n", kMembers, order.size());
            status = 1;
        } else {
            const TPairedRatio p = PairedRatio("browse rows, first-name order, 100,000 members", ours, floor, 9);
            std::printf("ratio: %.2f\n", p.Median);
        }
        close(fd);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
