#pragma once
// Reading a report's records in blocks: the journal's records of a span of days found from
// its date index's keys alone, and records read 64 KB at a time in record order, so that a
// report's time is that of the bytes it reads, not of a read per record.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "common/Currency.h"

class TDbfTable;
class TDbfRecord;

// The records of Head whose date key (DTOS of INVDATE) lies from Low to High (each
// compared as a prefix; an empty High: to the end), in the date index's order, read from
// the keys of Head's open index of that key (POSDATE1) on a cursor of its own. Without
// such an index every record of the table, in record order: the caller still tests the date.
std::vector<uint32_t> JournalRecordsDated(TDbfTable& Head, std::string_view Low, std::string_view High);

// Each of the records (numbers ascending) read in blocks of Table's file, deleted ones
// passed over. A number past the file's end ends the walk.
void ForEachRecordIn(const TDbfTable& Table, const std::vector<uint32_t>& RecNos,
                     const std::function<void(const TDbfRecord&)>& Each);

// Each record from From to the file's end, read in blocks, deleted ones passed over.
void ForEachRecordFrom(const TDbfTable& Table, uint32_t From, const std::function<void(const TDbfRecord&)>& Each);

// A text field as AsString gives it, without a copy when it is plain ASCII (the code
// page's translation leaves those bytes alone); Spare holds the text otherwise.
std::string_view FieldText(const TDbfRecord& Record, int Field, std::string& Spare);

// A numeric field's amount as AsCurrency gives it (and its error on a text that is no
// number); a zero written as "0.00" and the like or left blank, most of a journal's tender
// columns, is known from its bytes without parsing them.
Currency MoneyField(const TDbfRecord& Record, int Field);

// Maps keyed by text, looked up by a view of it. The hash is not noexcept on purpose:
// libstdc++ then keeps each key's hash in its node, and a look-up walking a bucket does not
// hash every key it passes again.
struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
static_assert(!std::is_nothrow_invocable_v<TTextHash, std::string_view>, "the map keeps the hashes only then");
template <class V>
using TTextMap = std::unordered_map<std::string, V, TTextHash, std::equal_to<>>;

// Texts numbered 0, 1, 2 ... in the order they are first met, for a walk that looks a key up
// at every record: one flat table of open addressing holding each slot's hash, so a look-up
// hashes once and compares only a key whose hash is its own (the library's maps divide by a
// prime at every node they pass).
class TTextNumbers {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);
    // The key's number, npos when it has none.
    size_t Find(std::string_view Key) const;
    // The key's number; a key not met before gets the next one and Added is set.
    size_t Add(std::string_view Key, bool& Added);
    size_t size() const { return FKeys.size(); }
    const std::string& Key(size_t Number) const { return FKeys[Number]; }

private:
    static constexpr size_t kShort = 16;
    struct TSlot {
        uint64_t Hash = 0;
        uint32_t Number = 0;   // the number + 1; 0: empty
        uint32_t Size = 0;
        char Short[kShort];    // a key of up to kShort bytes, compared where the slot lies
    };
    size_t SlotOf(std::string_view Key, uint64_t Hash) const;
    void Grow();
    std::vector<std::string> FKeys;
    std::vector<TSlot> FSlots;
};
