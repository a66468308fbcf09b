#pragma once
// The engine's write hook: called before each write, truncation and sync of a DBF, DBT
// or NTX file, with the file's path. Crash tests set it to stop a child process at its
// n-th write (or to copy the files as they stand); the program leaves it empty.
#include <functional>
#include <string>

enum class TDbfWriteKind { Write, Truncate, Sync };

extern std::function<void(const std::string& Path, TDbfWriteKind Kind)> DbfWriteHook;

inline void DbfBeforeWrite(const std::string& path, TDbfWriteKind kind = TDbfWriteKind::Write) {
    if (DbfWriteHook) DbfWriteHook(path, kind);
}
