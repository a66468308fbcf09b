#pragma once
// A page shows a row by its record number; while a person types, another terminal may
// delete the row or pack the table so that another row sits at that number. Before the
// page writes or deletes that record (locked), this confirms the file still holds the row
// shown there, so that nothing is written over another row.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include "dbf/DbfErrors.h"
#include "dbf/DbfTable.h"

namespace records {

inline std::string TrimmedKey(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// EDbfRecordGone unless record Rec of t, as the file holds it now, is live and holds each
// (field, value) of Keys. Reads the file, not the table's buffer, so it holds in edit as in
// browse.
inline void EnsureRecordHolds(TDbfTable& t, uint32_t Rec, std::initializer_list<std::pair<const char*, std::string>> Keys) {
    std::string image;
    bool holds = Rec != 0 && Rec <= t.RecordCount() && t.ReadRecord(Rec, image) && !TDbfRecord(t, Rec, image).Deleted();
    std::string said;
    for (const auto& [field, key] : Keys) {
        said += std::string(said.empty() ? "" : ", ") + field + " " + key;
        holds = holds && TrimmedKey(TDbfRecord(t, Rec, image).AsString(t.FieldByName(field).Index())) == TrimmedKey(key);
    }
    if (!holds) throw EDbfRecordGone(t.TableName(), "record " + std::to_string(Rec) + " no longer holds " + said);
}

inline void EnsureRecordHolds(TDbfTable& t, uint32_t Rec, const char* KeyField, const std::string& Key) {
    EnsureRecordHolds(t, Rec, {{KeyField, Key}});
}

// A row known by its whole record, for a table with no key of its own (two rows may share
// every field shown as a name): the record number and its bytes as the file held them
// when the page showed it or last wrote it.
struct StoredRow {
    uint32_t Rec = 0;
    std::string Image;
};

// Record Rec of t as the file holds it now (empty Image when it is not there).
inline StoredRow StoredRowAt(TDbfTable& t, uint32_t Rec) {
    StoredRow row{Rec, {}};
    if (Rec == 0 || !t.ReadRecord(Rec, row.Image)) row.Image.clear();
    return row;
}

// EDbfRecordGone unless record Row.Rec of t, as the file holds it now, is live and holds
// the very bytes of Row.
inline void EnsureRecordHoldsRow(TDbfTable& t, const StoredRow& Row) {
    const StoredRow now = StoredRowAt(t, Row.Rec);
    if (Row.Image.empty() || now.Image != Row.Image || TDbfRecord(t, now.Rec, now.Image).Deleted())
        throw EDbfRecordGone(t.TableName(), "record " + std::to_string(Row.Rec) + " no longer holds the row shown");
}

}  // namespace records
