#pragma once
// Errors of the xBase engine. Every fault found in a file (a truncated header, a field
// descriptor past the header, a record count the file size cannot hold, a bad memo
// pointer) is an EDbfError that names the file.
#include <string>

#include "common/Errors.h"

// Any error of the table layer (wrong state, unknown field, lock refused).
class EDatabaseError : public EPosError {
public:
    using EPosError::EPosError;
};

// An error tied to one file: the message starts with the file name.
class EDbfError : public EDatabaseError {
public:
    EDbfError(const std::string& fileName, const std::string& message)
        : EDatabaseError(fileName + ": " + message), FFileName(fileName) {}
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// A record that is no longer in the file (another process shortened it, packed or zapped
// the table) when it was to be read again, changed or deleted: nothing was written.
class EDbfRecordGone : public EDbfError {
public:
    using EDbfError::EDbfError;
};
