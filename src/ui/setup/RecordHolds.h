#pragma once
// A page shows a row by its record number; while a person types, another terminal may
// delete the row or pack the table so that another row sits at that number. Before the
// page writes or deletes that record (locked), this confirms the file still holds the row
// shown there, so that nothing is written over another row.
#include <cstdint>
#include <string>
#include "dbf/DbfErrors.h"
#include "dbf/DbfTable.h"

namespace records {

inline std::string TrimmedKey(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// EDbfRecordGone unless record Rec of t, as the file holds it now, is live and holds Key in
// KeyField. Reads the file, not the table's buffer, so it holds in edit as in browse.
inline void EnsureRecordHolds(TDbfTable& t, uint32_t Rec, const char* KeyField, const std::string& Key) {
    std::string image;
    const int field = t.FieldByName(KeyField).Index();
    if (Rec == 0 || Rec > t.RecordCount() || !t.ReadRecord(Rec, image) || TDbfRecord(t, Rec, image).Deleted() ||
        TrimmedKey(TDbfRecord(t, Rec, image).AsString(field)) != TrimmedKey(Key))
        throw EDbfRecordGone(t.TableName(), "record " + std::to_string(Rec) + " no longer holds " + KeyField + " " + Key);
}

}  // namespace records
