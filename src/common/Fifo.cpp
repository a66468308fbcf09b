/*
 * Holds the unread bytes of a vector between a read and a write offset; Write appends at the one
 * and Read consumes from the other. FLock guards the vector and both offsets within each call, but
 * not across calls: between IndexOf and a following Read another thread may consume bytes. Read
 * also gives memory back or moves the rest to the front.
 */
#include "Fifo.h"

#include <cassert>
#include <cstring>

namespace {
// The unread bytes move to the front only once this many have been consumed, so a
// stream of short lines costs one move per kilobyte.
constexpr size_t kCompactAfter = 1024;
} // namespace

// Takes no lock: the caller must already hold FLock, which cannot be locked twice by one thread.
void TFifo::CheckInvariant() const {
    assert(FReadPos <= FWritePos && FWritePos <= FBuffer.size());
}

size_t TFifo::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    std::lock_guard<std::mutex> l(FLock);
    if (FBuffer.size() < FWritePos + count) {
        // grows geometrically; an allocation failure leaves the FIFO unchanged
        size_t want = FBuffer.size() < 256 ? 256 : FBuffer.size();
        while (want < FWritePos + count) want *= 2;
        // 300 bytes into an empty FIFO make the size 512. Resizing keeps bytes at their offsets,
        // so both positions stay valid.
        FBuffer.resize(want);
    }
    std::memcpy(FBuffer.data() + FWritePos, buffer, count);
    FWritePos += count;
    return count;
}

size_t TFifo::Read(void* buffer, size_t count) {
    std::lock_guard<std::mutex> l(FLock);
    size_t k = std::min(count, FWritePos - FReadPos);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (k > 0) std::memcpy(buffer, FBuffer.data() + FReadPos, k);
    FReadPos += k;
    if (k == 0 || FReadPos == FWritePos) {
        FReadPos = FWritePos = 0;
        // The swap releases the memory, which clear() would keep.
        std::vector<unsigned char>().swap(FBuffer);
    } else if (FReadPos > kCompactAfter) {
        CheckInvariant();
        // The two ranges may overlap, hence memmove. FWritePos must be lowered before FReadPos is
        // reset.
        std::memmove(FBuffer.data(), FBuffer.data() + FReadPos, FWritePos - FReadPos);
        FWritePos -= FReadPos;
        FReadPos = 0;
    }
    return k;
}

size_t TFifo::Peek(void* buffer, size_t count) const {
    std::lock_guard<std::mutex> l(FLock);
    size_t k = std::min(count, FWritePos - FReadPos);
    if (k > 0) std::memcpy(buffer, FBuffer.data() + FReadPos, k);
    return k;
}

long TFifo::IndexOf(unsigned char value) const {
    std::lock_guard<std::mutex> l(FLock);
    CheckInvariant();
    if (FReadPos == FWritePos) return 0;
    const void* hit = std::memchr(FBuffer.data() + FReadPos, value, FWritePos - FReadPos);
    if (!hit) return -1;
    // The + 1 makes the result the count to Read up to and including the byte: 3 for a line feed
    // after "ab".
    return static_cast<long>(static_cast<const unsigned char*>(hit) - (FBuffer.data() + FReadPos)) + 1;
}

size_t TFifo::Count() const {
    std::lock_guard<std::mutex> l(FLock);
    return FWritePos - FReadPos;
}

void TFifo::Clear() {
    std::lock_guard<std::mutex> l(FLock);
    FReadPos = FWritePos = 0;
    std::vector<unsigned char>().swap(FBuffer);
}

size_t TFifo::ReadPosition() const {
    std::lock_guard<std::mutex> l(FLock);
    return FReadPos;
}

size_t TFifo::WritePosition() const {
    std::lock_guard<std::mutex> l(FLock);
    return FWritePos;
}
