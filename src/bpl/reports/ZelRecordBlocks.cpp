/*
 * Cuts the cost of reading a table for a report: first the record numbers worth visiting are
 * gathered, then records are handed to a callback out of a buffer filled many at a time.
 * JournalRecordsDated yields numbers in a form that ForEachRecordIn accepts, while
 * ForEachRecordFrom needs no list and runs to the file's end. Inside a callback, FieldText and
 * MoneyField answer from the raw field bytes where they can and fall back to the record's own
 * conversion. TTextNumbers is independent of the reading: its slots store hash and number, and the
 * key texts lie in a vector in order of arrival.
 */
#include "bpl/reports/ZelRecordBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"
#include "dbf/NtxIndex.h"

namespace {

// The path of Head's open index keyed on DTOS(INVDATE), ascending; empty when none.
std::string DateIndexPath(TDbfTable& Head) {
    for (int i = 0; i < Head.IndexCount(); ++i) {
        auto* x = dynamic_cast<TNtxDbfIndex*>(&Head.Index(i));
        if (!x) continue;
        TNtxIndex& n = x->Order().Index();
        // Blanks go and letters are raised, so an index written as "dtos( InvDate )" still
        // matches.
        std::string expr = n.KeyExpr();
        expr.erase(std::remove(expr.begin(), expr.end(), ' '), expr.end());
        std::transform(expr.begin(), expr.end(), expr.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        // The walk by date stops at the first key past its end, so a descending order would not
        // do, and an index with a FOR condition could lack records. Eight bytes is the length of a
        // YYYYMMDD key.
        if (expr == "DTOS(INVDATE)" && !n.Descending() && n.ForExpr().empty() && n.KeyLength() == 8) return n.Path();
    }
    return {};
}

} // namespace

std::vector<uint32_t> JournalRecordsDated(TDbfTable& Head, std::string_view Low, std::string_view High) {
    std::vector<uint32_t> recs;
    const std::string path = DateIndexPath(Head);
    if (path.empty()) {
        const uint32_t count = Head.RecordCount();
        recs.reserve(count);
        // Record numbers start at 1, hence the inclusive upper bound.
        for (uint32_t r = 1; r <= count; ++r) recs.push_back(r);
        return recs;
    }
    // A cursor of the report's own: the module's table keeps its place and range.
    const std::unique_ptr<TNtxIndex> index = TNtxIndex::Open(path, true, true);
    index->ForEachFrom(Low, [&](std::string_view Key, uint32_t Rec) {
        // The key is cut to High's length before comparing: with High "202403" the key "20240331"
        // still passes, and "20240401" ends the walk. Stopping here relies on ascending keys.
        if (!High.empty() && Key.substr(0, High.size()) > High) return false;
        recs.push_back(Rec);
        return true;
    });
    return recs;
}

void ForEachRecordIn(const TDbfTable& Table, const std::vector<uint32_t>& RecNos,
                     const std::function<void(const TDbfRecord&)>& Each) {
    const uint32_t per = Table.RecordsPerBlock();
    const size_t length = Table.RecordLength();
    std::string block;
    uint32_t first = 0, got = 0;
    for (const uint32_t r : RecNos) {
        if (r == 0) continue;
        // Reads again when nothing is loaded yet or r lies outside the block. With first 101 and
        // got 50, records 101 to 150 come from the buffer and 151 causes a read. The test r <
        // first must come before the subtraction, which would wrap round for a smaller r.
        if (got == 0 || r < first || r - first >= got) {
            first = r;
            got = Table.ReadRecords(r, per, block);
            if (got == 0) return;
        }
        // The record is built on a view into block, which the next read refills, so Each should
        // copy whatever it wants to keep.
        const TDbfRecord rec(Table, r, std::string_view(block).substr(size_t(r - first) * length, length));
        if (!rec.Deleted()) Each(rec);
    }
}

void ForEachRecordFrom(const TDbfTable& Table, uint32_t From, const std::function<void(const TDbfRecord&)>& Each) {
    const uint32_t per = Table.RecordsPerBlock();
    const size_t length = Table.RecordLength();
    std::string block;
    // A From of 0 is raised to 1, the first record number.
    for (uint32_t first = std::max<uint32_t>(From, 1);;) {
        const uint32_t got = Table.ReadRecords(first, per, block);
        if (got == 0) return;
        for (uint32_t k = 0; k < got; ++k) {
            const TDbfRecord rec(Table, first + k, std::string_view(block).substr(size_t(k) * length, length));
            if (!rec.Deleted()) Each(rec);
        }
        // Advances by what was really read, not by per, so a short block leaves no gap.
        first += got;
    }
}

std::string_view FieldText(const TDbfRecord& Record, int Field, std::string& Spare) {
    if (Record.Table().FieldDefs()[static_cast<size_t>(Field)].Type == 'C') {
        // The result may point into the record's bytes or into Spare, so it is good no longer than
        // either of them. A second call with the same Spare can overwrite the text of the first.
        const std::string_view raw = dbfvalue::TrimRight(Record.RawField(Field));
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return raw;
    }
    Spare = Record.AsString(Field);
    return Spare;
}

Currency MoneyField(const TDbfRecord& Record, int Field) {
    const char type = Record.Table().FieldDefs()[static_cast<size_t>(Field)].Type;
    if (type == 'N' || type == 'F') {
        const std::string_view raw = Record.RawField(Field);
        size_t at = 0, zeros = 0;
        bool dot = false;
        while (at < raw.size() && raw[at] == ' ') ++at;
        // Passes over zeros and a single dot. "  0.00" reaches the end and is zero; "  12.50"
        // stops at the 1 and is left to AsCurrency, as is "-0.00" at its sign.
        for (; at < raw.size(); ++at) {
            if (raw[at] == '0') ++zeros;
            else if (raw[at] == '.' && !dot) dot = true;
            else break;
        }
        // A lone "." has a dot but no zero, so it goes to AsCurrency rather than counting as
        // blank.
        if (at == raw.size() && (zeros > 0 || !dot)) return Currency();   // blank is zero too
    }
    return Record.AsCurrency(Field);
}

namespace {

// A key's hash: a short key (an item code, a running total's key) mixed from two loads of
// its bytes in a few multiplies; a longer one by the library's hash.
uint64_t KeyHash(std::string_view Key) {
    const size_t n = Key.size();
    if (n > 16) return std::hash<std::string_view>{}(Key);
    const auto* p = reinterpret_cast<const unsigned char*>(Key.data());
    uint64_t a = 0, b = 0;
    if (n >= 8) {
        // The two loads overlap for fewer than 16 bytes, so no byte is missed: a key of 11 takes
        // bytes 0 to 7 and 3 to 10. The next branch does the same with four bytes.
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t x, y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        // First, middle and last byte cover a key of one to three bytes. "A" and "AA" load the
        // same value here, and the length mixed in below tells them apart.
        a = uint64_t(p[0]) | uint64_t(p[n / 2]) << 8 | uint64_t(p[n - 1]) << 16;
    }
    uint64_t h = (a ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull ^ (b + n) * 0x94D049BB133111EBull;
    // Folds the high bits down, because SlotOf picks the slot from the low bits.
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

} // namespace

size_t TTextNumbers::SlotOf(std::string_view Key, uint64_t Hash) const {
    // The mask works only while the slot count is a power of two. The table must also have an
    // empty slot, or the search for an unknown key would never end.
    const size_t mask = FSlots.size() - 1;
    for (size_t at = Hash & mask;; at = (at + 1) & mask) {
        const TSlot& s = FSlots[at];
        if (s.Number == 0) return at;
        if (s.Hash == Hash && s.Size == Key.size() &&
            (Key.size() <= kShort ? std::memcmp(s.Short, Key.data(), Key.size()) == 0 : FKeys[s.Number - 1] == Key))
            return at;
    }
}

size_t TTextNumbers::Find(std::string_view Key) const {
    // Before the first Add there are no slots, and SlotOf cannot work on an empty table.
    if (FSlots.empty()) return npos;
    const TSlot& s = FSlots[SlotOf(Key, KeyHash(Key))];
    return s.Number ? s.Number - 1 : npos;
}

size_t TTextNumbers::Add(std::string_view Key, bool& Added) {
    Added = false;
    // Must come before s is taken, since growing moves the slots. With 64 slots the 32nd key still
    // fits (2 * 32 = 64); once 32 are held, the next call doubles the table.
    if (FSlots.size() < 2 * (FKeys.size() + 1)) Grow();   // at most half full: short runs
    const uint64_t hash = KeyHash(Key);
    TSlot& s = FSlots[SlotOf(Key, hash)];
    if (s.Number) return s.Number - 1;
    // Number is 32 bits wide and holds the number plus 1; the check comes before anything is
    // stored.
    if (FKeys.size() >= UINT32_MAX) throw std::length_error("too many keys");
    FKeys.emplace_back(Key);
    s.Hash = hash;
    s.Number = static_cast<uint32_t>(FKeys.size());
    s.Size = static_cast<uint32_t>(Key.size());
    // Of a longer key just the first kShort bytes are kept here; SlotOf compares such a key with
    // its full text in FKeys.
    std::memcpy(s.Short, Key.data(), std::min(Key.size(), kShort));
    Added = true;
    return FKeys.size() - 1;
}

void TTextNumbers::Grow() {
    std::vector<TSlot> old;
    old.swap(FSlots);
    // Starting at 64 and doubling keeps the size a power of two.
    FSlots.resize(std::max<size_t>(64, old.size() * 2));
    const size_t mask = FSlots.size() - 1;
    // Stored hashes place the old entries again without hashing the texts, and as the keys are
    // distinct, the first free slot will do.
    for (const TSlot& s : old)
        if (s.Number) {
            size_t at = s.Hash & mask;
            while (FSlots[at].Number) at = (at + 1) & mask;
            FSlots[at] = s;
        }
}
