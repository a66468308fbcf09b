#include "bpl/reports/ZelRecordBlocks.h"

#include <algorithm>
#include <memory>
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
        std::string expr = n.KeyExpr();
        expr.erase(std::remove(expr.begin(), expr.end(), ' '), expr.end());
        std::transform(expr.begin(), expr.end(), expr.begin(), [](unsigned char c) { return char(std::toupper(c)); });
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
        for (uint32_t r = 1; r <= count; ++r) recs.push_back(r);
        return recs;
    }
    // A cursor of the report's own: the module's table keeps its place and range.
    const std::unique_ptr<TNtxIndex> index = TNtxIndex::Open(path, true, true);
    index->ForEachFrom(Low, [&](std::string_view Key, uint32_t Rec) {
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
        if (got == 0 || r < first || r - first >= got) {
            first = r;
            got = Table.ReadRecords(r, per, block);
            if (got == 0) return;
        }
        const TDbfRecord rec(Table, r, std::string_view(block).substr(size_t(r - first) * length, length));
        if (!rec.Deleted()) Each(rec);
    }
}

void ForEachRecordFrom(const TDbfTable& Table, uint32_t From, const std::function<void(const TDbfRecord&)>& Each) {
    const uint32_t per = Table.RecordsPerBlock();
    const size_t length = Table.RecordLength();
    std::string block;
    for (uint32_t first = std::max<uint32_t>(From, 1);;) {
        const uint32_t got = Table.ReadRecords(first, per, block);
        if (got == 0) return;
        for (uint32_t k = 0; k < got; ++k) {
            const TDbfRecord rec(Table, first + k, std::string_view(block).substr(size_t(k) * length, length));
            if (!rec.Deleted()) Each(rec);
        }
        first += got;
    }
}

std::string_view FieldText(const TDbfRecord& Record, int Field, std::string& Spare) {
    if (Record.Table().FieldDefs()[static_cast<size_t>(Field)].Type == 'C') {
        const std::string_view raw = dbfvalue::TrimRight(Record.RawField(Field));
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return raw;
    }
    Spare = Record.AsString(Field);
    return Spare;
}
