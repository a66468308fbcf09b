#pragma once
// The data backup: the store's tables, memos, report templates and item cache put into one
// zip archive (libzip), then opened again and read back whole before anyone relies on it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Errors.h"

class EBackupError : public EPosError {
public:
    using EPosError::EPosError;
};

// The proposed name: Folder + "PosData " + the date as "YYYY-MM-DD" + ".ZIP".
std::string ProposedBackupName(const std::string& Folder, const std::string& IsoDate);
// The chosen name when no file has it, else the name with its extension replaced by
// "_1.zip", "_2.zip" ... whichever is free first.
std::string BackupArchiveName(const std::string& Chosen);
// Every "*.DBF", "*.DBT", "*.RPT" and "*.SQD" of the folder (any case) and its
// "PreLoad.TXT", sorted by name; names only.
std::vector<std::string> BackupFileList(const std::string& Folder);
// Done bytes as a percentage of Total; 0 when there is nothing to do.
int BackupPercent(uint64_t Done, uint64_t Total);

struct TBackupEvents {
    std::function<void(const std::string& Name)> NewFile;  // a file is being added
    std::function<void(uint64_t Total)> TotalSize;          // announced once, done resets
    std::function<void(uint64_t Bytes)> Progress;           // bytes added since the last call
};

// Writes the archive (deflate level 1) from the named files of Folder; a failure raises
// EBackupError and leaves no archive behind.
void WriteBackupArchive(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Files,
                        const TBackupEvents& Events = {});
// Opens the archive again with a consistency check and reads every entry to its end
// (checksums checked by the library): every file must be there with its size. Raises
// EBackupError naming what is wrong.
void CheckBackupArchive(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Files);

// Disks of a backup that does not fit on one: the room on the disk now in the drive, and
// the request for the next one (Disk counts from 1 for the first; false cancels).
struct TBackupDisks {
    std::function<uint64_t(int Disk)> Room;
    std::function<bool(int Disk)> NextDisk;
};

// Free bytes in Folder's file system, less a little for its own bookkeeping.
uint64_t FreeRoom(const std::string& Folder);

// Copies a finished archive to Archive, each disk's part read back and compared. When it
// does not fit on the first disk it spans: volumes Archive's stem + ".z01", ".z02" ... and
// the last one named Archive, in the split-archive layout (headers never cut, the central
// directory whole on the last disk). Returns the number of disks. A disk refused raises
// EAbort; a disk too small for the next header or for the central directory, or a failed
// write, raises EBackupError.
int PlaceBackupArchive(const std::string& Source, const std::string& Archive, const TBackupDisks& Disks);

// The whole backup: the archive written and checked in the data folder, then placed.
int MakeBackup(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Files,
               const TBackupEvents& Events, const TBackupDisks& Disks);
