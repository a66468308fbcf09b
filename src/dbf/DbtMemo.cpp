/*
 * Stores memos in 512-byte blocks behind one file descriptor and finds free space through the
 * counter in block 0. Write takes the counter, puts the text there and then moves the counter on;
 * Read starts at a block number and scans for the terminator. Data is read and written at absolute
 * offsets, so no file position is shared between calls. Read, Write and Clear need an open file,
 * and nothing but Flush asks for a sync.
 */
#include "DbtMemo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "DbfErrors.h"
#include "DbfWriteHook.h"

namespace {

uint32_t GetU32(const unsigned char* p) {
    // Each byte is widened before its shift, since a promoted int shifted by 24 could reach the
    // sign bit. The byte order is the same on any host.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU32(unsigned char* p, uint32_t v) {
    p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = (v >> 24) & 0xFF;
}

// The hook runs once for the whole buffer, however many pwrite calls a partial write or a signal
// makes of it.
void WriteAll(int fd, const void* data, size_t n, off_t at, const std::string& file) {
    DbfBeforeWrite(file);
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw EDbfError(file, std::string("write failed: ") + std::strerror(errno));
        p += w; n -= static_cast<size_t>(w); at += w;
    }
}

// A count below n means the file ended; -1 leaves errno for the caller's message.
ssize_t ReadAt(int fd, void* data, size_t n, off_t at) {
    auto p = static_cast<char*>(data);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

TDbtFile::~TDbtFile() { Close(); }

void TDbtFile::Create(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0) throw EDbfError(path, std::string("cannot create: ") + std::strerror(errno));
    unsigned char head[BlockSize] = {};
    PutU32(head, 1);
    try {
        WriteAll(fd, head, sizeof head, 0, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void TDbtFile::Open(const std::string& path, bool readOnly) {
    Close();
    int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) throw EDbfError(path, std::string("cannot open memo file: ") + std::strerror(errno));
    FFd = fd;
    FFileName = path;
}

void TDbtFile::Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

std::string TDbtFile::Read(uint32_t block) const {
    struct stat st{};
    if (::fstat(FFd, &st) != 0) throw EDbfError(FFileName, "cannot read the memo file size");
    const off_t start = static_cast<off_t>(block) * BlockSize;
    if (block == 0 || start >= st.st_size)
        throw EDbfError(FFileName, "memo block " + std::to_string(block) + " lies outside the memo file");
    std::string out;
    char buf[4096];
    off_t at = start;
    for (;;) {
        ssize_t r = ReadAt(FFd, buf, sizeof buf, at);
        if (r < 0) throw EDbfError(FFileName, std::string("read failed: ") + std::strerror(errno));
        if (r == 0) break;  // no terminator before the end of the file: the memo ends there
        const void* end = std::memchr(buf, 0x1A, static_cast<size_t>(r));
        if (end) {
            out.append(buf, static_cast<const char*>(end) - buf);
            break;
        }
        out.append(buf, static_cast<size_t>(r));
        at += r;
        // Tested after each chunk without a terminator, so a wrong block number cannot pull a huge
        // file into memory.
        if (out.size() > MaxMemoLength)
            throw EDbfError(FFileName, "memo at block " + std::to_string(block) + " has no end");
    }
    return out;
}

uint32_t TDbtFile::Write(std::string_view text) {
    if (text.empty()) return 0;
    unsigned char head[4];
    if (ReadAt(FFd, head, 4, 0) != 4) throw EDbfError(FFileName, "truncated memo header");
    uint32_t next = GetU32(head);
    struct stat st{};
    // The size exposes a stale counter: with next at 2 and 1537 bytes in the file, 1537 exceeds
    // 1025 and the memo goes to block 4.
    if (::fstat(FFd, &st) != 0) throw EDbfError(FFileName, "cannot read the memo file size");
    // A header that points before the end of the data would overwrite memos: continue
    // after the data instead. Only the spilled second 0x1A may lie in the free block.
    if (next == 0 || uint64_t(st.st_size) > uint64_t(next) * BlockSize + 1)
        next = std::max<uint32_t>(static_cast<uint32_t>((st.st_size + BlockSize - 1) / BlockSize), 1);
    // The count includes both terminator bytes: 510 characters fill one block, 511 take two.
    const uint64_t blocks = BlocksFor(text.size());
    if (uint64_t(next) + blocks > 0xFFFFFFFFu) throw EDbfError(FFileName, "memo file full");
    std::string data(text);
    data += "\x1A\x1A";
    // The text goes in before the counter moves. A process stopped in between leaves bytes that no
    // counter claims, and the next Write goes past or over them, so earlier memos are untouched.
    WriteAll(FFd, data.data(), data.size(), static_cast<off_t>(next) * BlockSize, FFileName);
    PutU32(head, next + static_cast<uint32_t>(blocks));
    WriteAll(FFd, head, 4, 0, FFileName);
    return next;
}

void TDbtFile::Clear() {
    DbfBeforeWrite(FFileName, TDbfWriteKind::Truncate);
    if (::ftruncate(FFd, BlockSize) != 0) throw EDbfError(FFileName, std::string("truncate failed: ") + std::strerror(errno));
    // The counter has to go back to 1 as well, or the next memo would land at its old place beyond
    // the end.
    unsigned char head[4];
    PutU32(head, 1);
    WriteAll(FFd, head, 4, 0, FFileName);
}

void TDbtFile::Flush() {
    if (FFd < 0) return;
    DbfBeforeWrite(FFileName, TDbfWriteKind::Sync);
    if (::fsync(FFd) != 0) throw EDbfError(FFileName, std::string("cannot sync the memo file: ") + std::strerror(errno));
}
