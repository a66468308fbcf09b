#pragma once
// What the time and attendance form does with the clerk log and its CSV files, without
// the screen: the typed times, the file names, the file written whole or not at all, and
// a time changed under the record's lock (the store server writes the same table).
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"

class TDMTable;

namespace attendance {

// The first line of the CSV file.
extern const char* const kCsvHeading;

// A typed time "hhnn": empty when it can be stored, else the message to show.
std::string CheckTime(const std::string& Text);
// Folder + "Store<id> yyyy-mm-dd.csv", or with "_n" before ".csv" for the first n that is
// free when that name is taken.
std::string SaveName(const std::string& Folder, const std::string& StoreId, TDateTime Today);
// The heading and Lines, each ending CR LF, written under a temporary name and renamed
// into place; EZelGeneralError (and no file under File) when it cannot be written.
void WriteCsv(const std::string& File, const std::vector<std::string>& Lines);
// Stores Value in Field of the log's record RecNo under the record's lock; false when the
// record is held elsewhere (nothing changed). The table must be open.
bool SetLogTime(TDMTable& Log, uint32_t RecNo, const std::string& Field, const std::string& Value);

}  // namespace attendance
