/*
 * Holds one file's bytes in memory and moves them to and from disk. The path versions open a
 * binary file and hand it to the stream versions, which do the copying. ExtractBlobFile goes
 * through the same save path but treats failure as acceptable.
 */
#include "bpl/data/ZelFileBlob.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <typeinfo>

void TPosBlobFile::SetBlobName(const std::string& Path, bool Loading) {
    if (Path.empty()) {
        FBlobName.clear();
        FData.clear();
        FData.shrink_to_fit();
        return;
    }
    FBlobName = std::filesystem::path(Path).filename().string();
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined counts as no file: the new name
    // is kept and the old bytes stay.
    if (!Loading && std::filesystem::is_regular_file(Path, ec)) LoadFromFile(Path);
}

void TPosBlobFile::LoadFromFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) throw EFileStreamError("Cannot open file \"" + Path + "\". " + std::strerror(errno));
    LoadFromStream(in);
}

void TPosBlobFile::LoadFromStream(std::istream& Stream) {
    std::string bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
    if (Stream.bad()) throw EFileStreamError("Stream read error");
    FData = std::move(bytes);
}

void TPosBlobFile::SaveToFile(const std::string& Path) const {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    if (!out) throw EFileStreamError("Cannot create file \"" + Path + "\". " + std::strerror(errno));
    SaveToStream(out);
    // Closing flushes what is still buffered, so a full disk may show only now; the check has to
    // follow it.
    out.close();
    if (!out) throw EFileStreamError("Cannot write file \"" + Path + "\"");
}

void TPosBlobFile::SaveToStream(std::ostream& Stream) const {
    if (FData.empty()) return;
    Stream.write(FData.data(), static_cast<std::streamsize>(FData.size()));
}

bool TPosBlobFile::Equals(const TPosBlobFile* Other) const {
    if (!Other) return false;
    if (Empty() && Other->Empty()) return true;
    // typeid looks at the run-time class, so equal bytes in two different subclasses do not match.
    return typeid(*this) == typeid(*Other) && FData == Other->FData;
}

bool TPosBlobFile::StoresData(const TPosBlobFile* Inherited) const {
    return Inherited ? !Equals(Inherited) : !Empty();
}

void ExtractBlobFile(const std::string& FileName, const TPosBlobFile& Blob) {
    std::error_code ec;
    // A failed removal also returns false, which ends the call before the old file can be
    // truncated.
    if (std::filesystem::exists(FileName, ec) && !std::filesystem::remove(FileName, ec)) return;
    try {
        Blob.SaveToFile(FileName);
    } catch (const EFileStreamError&) {
        // in use: the old file serves
    }
}
