#pragma once
// A page lists rows by record number; another terminal may delete the row or pack the
// table meanwhile so that another row sits at that number. Before a save or delete, with
// the record locked and read again, this confirms it still holds the row shown.
#include <cstdint>
#include <string>
#include "dbf/DbfErrors.h"
#include "dbf/DbfTable.h"

namespace accounts {

inline std::string TrimmedKey(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// EDbfRecordGone unless record Rec of t (current, read again under its lock) is live and
// holds Key in KeyField.
inline void EnsureRecordHolds(TDbfTable& t, uint32_t Rec, const char* KeyField, const std::string& Key) {
    if (t.Deleted() || TrimmedKey(t.FieldByName(KeyField).AsString()) != TrimmedKey(Key))
        throw EDbfRecordGone(t.TableName(), "record " + std::to_string(Rec) + " no longer holds " + KeyField + " " + Key);
}

}  // namespace accounts
