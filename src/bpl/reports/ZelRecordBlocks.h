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
