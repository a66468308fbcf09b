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

}  // namespace records
