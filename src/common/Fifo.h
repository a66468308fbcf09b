#pragma once
// A thread-safe first-in-first-out byte buffer. The store-server link puts the bytes of
// its exchange socket into one and takes whole lines and blocks out of it.
#include <cstddef>
#include <mutex>
#include <vector>

class TFifo {
public:
    TFifo() = default;
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    // Appends the bytes after the unread data; returns the count written.
    size_t Write(const void* buffer, size_t count);
    // Moves up to count unread bytes into buffer and consumes them; returns the count moved.
    size_t Read(void* buffer, size_t count);
    // Copies up to count unread bytes without consuming them.
    size_t Peek(void* buffer, size_t count) const;
    // 1-based position of the first byte equal to value among the unread bytes;
    // -1 when they do not hold it; 0 when nothing is unread.
    long IndexOf(unsigned char value) const;
    size_t Count() const;
    // Drops every unread byte.
    void Clear();

    // Offsets into the buffer, for tests of the compaction rule.
    size_t ReadPosition() const;
    size_t WritePosition() const;

private:
    void CheckInvariant() const;

    mutable std::mutex FLock;
    std::vector<unsigned char> FBuffer;
    size_t FReadPos = 0;
    size_t FWritePos = 0;
};
