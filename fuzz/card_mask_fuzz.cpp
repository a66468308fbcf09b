// Random bytes as text to mask: a log line, and a device's reply arriving in random pieces.
// Masking must never crash, keep the length of every piece it streams, and bound a log
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/CardMask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)MaskCardData(text);
    if (BoundedLogText(text, 64).size() > 64 + 32) abort();
    TCardMaskStream stream;
    std::string shown;
    size_t at = 0;
    while (at < size) {
        // the first byte of each piece gives its length
        size_t len = 1 + data[at] % 64;
        ++at;
        if (at + len > size) len = size - at;
        const std::string piece = text.substr(at, len);
        const std::string out = stream.Next(piece);
        if (out.size() != piece.size()) abort();
        shown += out;
        at += len;
    }
    if (MaskCardTail(std::string(), text).size() != text.size()) abort();
    return 0;
}
