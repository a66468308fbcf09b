// Random bytes as a store-server reply, arriving in random pieces: the reply cutter
// must never crash, never take a reply as complete without its status, and never lose
// track of the bytes it holds. The same bytes also go to the peer's request reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFifo fifo;
    TRxTx rx;
    size_t progressLines = 0;
    auto progress = [&](const std::string&) { ++progressLines; };
    ZelProtocol::TRequestReader reader;
    std::vector<std::string> request;
    size_t at = 0;
    while (at < size) {
        // the first byte of each piece gives its length
        size_t len = 1 + data[at] % 64;
        ++at;
        if (at + len > size) len = size - at;
        fifo.Write(data + at, len);
        reader.Feed(std::string_view(reinterpret_cast<const char*>(data + at), len));
        at += len;
        TReplyProgress r = ProcessReplyBytes(fifo, rx, progress);
        if (r == TReplyProgress::Complete && rx.GetStat().empty()) abort();
        if (r != TReplyProgress::NeedMore) break;
        while (reader.Take(request) == ZelProtocol::TRequestReader::TResult::Complete) {
        }
    }
    if (fifo.Count() > size) abort();
    return 0;
}
