#pragma once
// TDbtFile: a dBASE III memo file. Blocks of 512 bytes; block 0 holds the next free
// block (u32 little-endian at offset 0). A memo starts at its block and is written with
// the terminator 0x1A 0x1A; it is read up to the first 0x1A (as Harbour and dbfread
// do). It takes the blocks that hold the text and both terminator bytes: one block more
// than other engines give a memo of 511 bytes modulo 512, whose second 0x1A they let the
// next memo overwrite, so that readers which look for the pair stop in the right place. An edited memo always goes to new blocks at the
// end; freed blocks come back only with a pack. The caller serialises writers (the
// table holds its append lock around Write).
#include <cstdint>
#include <string>
#include <string_view>

class TDbtFile {
public:
    static constexpr uint32_t BlockSize = 512;
    // Memos longer than this are refused on read as damage (a pointer into garbage).
    static constexpr size_t MaxMemoLength = 64u * 1024 * 1024;

    TDbtFile() = default;
    ~TDbtFile();
    TDbtFile(const TDbtFile&) = delete;
    TDbtFile& operator=(const TDbtFile&) = delete;

    // A new, empty memo file (next free block 1).
    static void Create(const std::string& path);

    void Open(const std::string& path, bool readOnly);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    const std::string& FileName() const { return FFileName; }

    // The memo at block; EDbfError when the block lies outside the file or no end is found
    // within MaxMemoLength. Block 0 is never a memo.
    std::string Read(uint32_t block) const;
    // Appends a memo; returns its first block (0 for an empty text: no memo).
    uint32_t Write(std::string_view text);
    // Back to an empty file (zap).
    void Clear();
    void Flush();

    static uint32_t BlocksFor(size_t length) { return static_cast<uint32_t>((length + 2 + BlockSize - 1) / BlockSize); }

private:
    std::string FFileName;
    int FFd = -1;
};
