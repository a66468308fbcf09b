#pragma once
// File names are matched without regard to case inside a folder, as on the stores'
// Windows file servers; paths from settings may use '\'.
#include <string>
#include <string_view>

// '\' becomes '/'; a Windows drive prefix is left as it is.
std::string NormalizeSeparators(std::string_view path);

// The existing entry of folder whose name equals name without regard to ASCII case
// (an exact match wins), or folder/name with the name as given when none exists.
// name may hold several components ("Print/JOB1.TXT"); each is resolved in turn.
std::string ResolveFileName(std::string_view folder, std::string_view name);

// Like ResolveFileName but true only when the entry exists.
bool FindFileNoCase(std::string_view folder, std::string_view name, std::string& found);

// Joins folder and name with exactly one '/'.
std::string JoinPath(std::string_view folder, std::string_view name);

// The terminal folder: POS_TERMINAL_DIR, else the executable's folder.
std::string TerminalDir();
// The common application-data folder (the alias file): POS_COMMON_DATA, else /var/lib.
std::string CommonDataDir();
// A path from the system's texts: relative paths (".\\CHARGES_loc.DAT") resolve against
// the terminal folder, never the working folder; separators are normalised.
std::string ResolveTerminalPath(std::string_view path);

// Writes all of Bytes to fd from its current offset (retrying short and interrupted
// writes); false on an error.
bool WriteAllFd(int fd, std::string_view Bytes);
// Whether fd is still the file Path names (not moved aside or replaced meanwhile).
bool SameFile(int fd, const std::string& Path);
