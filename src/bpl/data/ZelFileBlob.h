#pragma once
// TPosBlobFile: carries the bytes of one file so the program can write it out when it
// needs it (the touch-button shape pictures of the media folder, for one). The bytes
// travel with their owner as the binary property "Data"; the file name without its
// folder is BlobName.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "common/Errors.h"

// A file that cannot be opened for reading, or created for writing.
class EFileStreamError : public EPosError {
public:
    using EPosError::EPosError;
};

class TPosBlobFile {
public:
    TPosBlobFile() = default;
    virtual ~TPosBlobFile() = default;

    const std::string& BlobName() const { return FBlobName; }
    // Keeps the file-name part of Path; outside loading, loads the file when it exists.
    // An empty name clears the name and frees the data.
    void SetBlobName(const std::string& Path, bool Loading = false);

    // The data is unchanged when the file cannot be opened (EFileStreamError).
    void LoadFromFile(const std::string& Path);
    // Replaces the data with the whole rest of the stream.
    void LoadFromStream(std::istream& Stream);
    // Creates or overwrites the file with the bytes (0 bytes when empty).
    void SaveToFile(const std::string& Path) const;
    void SaveToStream(std::ostream& Stream) const;

    bool Empty() const { return FData.empty(); }
    uint32_t Size() const { return static_cast<uint32_t>(FData.size()); }
    const std::string& Data() const { return FData; }
    void SetData(std::string Bytes) { FData = std::move(Bytes); }

    // True when both are empty (whatever their classes), or both are of the same class and
    // hold the same bytes; false for none.
    bool Equals(const TPosBlobFile* Other) const;
    // Whether "Data" is stored with the owner: when it differs from the inherited
    // component's, or, without one, when it is not empty.
    bool StoresData(const TPosBlobFile* Inherited) const;

private:
    std::string FBlobName;
    std::string FData;
};

// Writes the blob to FileName when the file is missing or can be deleted; a file in use
// stays as it is and nothing is reported.
void ExtractBlobFile(const std::string& FileName, const TPosBlobFile& Blob);
