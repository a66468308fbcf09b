/*
 * Picks the files and a free archive name, packs the files with libzip and reads the result back.
 * WriteBackupArchive first measures each file and registers a TFileSource for it; the contents are
 * read only inside zip_close, when libzip drives FileSourceCallback, and that is also when the
 * NewFile and Progress events fire. The size measured at the start stays binding throughout,
 * because other terminals may keep writing to the tables. CheckBackupArchive then compares the
 * entries with the same list of files.
 */
#include "bpl/shell/ZelBackup.h"

#include <strings.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/FileNames.h"

namespace fs = std::filesystem;

std::string ProposedBackupName(const std::string& Folder, const std::string& IsoDate) {
    return Folder + "PosData " + IsoDate + ".ZIP";
}

std::string BackupArchiveName(const std::string& Chosen) {
    std::error_code ec;
    if (!fs::exists(Chosen, ec)) return Chosen;
    const fs::path p(Chosen);
    const std::string stem = (p.parent_path() / p.stem()).string();
    // With "shop.ZIP" taken, this tries "shop_1.zip", then "shop_2.zip", until a name is free.
    for (int n = 1;; ++n) {
        std::string name = stem + "_" + std::to_string(n) + ".zip";
        if (!fs::exists(name, ec)) return name;
    }
}

std::vector<std::string> BackupFileList(const std::string& Folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, not an exception, because the error goes
    // into ec.
    for (const auto& e : fs::directory_iterator(Folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        bool take = strcasecmp(name.c_str(), "PreLoad.TXT") == 0;
        // ZIP is not among the extensions, so archives kept in the same folder are not packed into
        // the next backup.
        for (const char* x : {".DBF", ".DBT", ".RPT", ".SQD"})
            if (strcasecmp(ext.c_str(), x) == 0) take = true;
        if (take) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int BackupPercent(uint64_t Done, uint64_t Total) {
    if (Total == 0) return 0;
    if (Done >= Total) return 100;
    // Rounds down, so 299 of 300 bytes gives 99; 100 appears only when Done reaches Total.
    return static_cast<int>(Done * 100 / Total);
}

namespace {

// One file read into the archive through our own source, so the operator sees which file
// is being added and how far it got.
struct TFileSource {
    std::string Path;
    std::string Name;
    // Borrowed from the caller of WriteBackupArchive; it has to stay valid until zip_close has
    // returned.
    const TBackupEvents* Events = nullptr;
    std::FILE* File = nullptr;
    uint64_t Size = 0;
    // Bytes still to deliver in the current pass; each open sets it back to Size.
    uint64_t Left = 0;
    time_t MTime = 0;
    zip_error_t Error{};
};

// Answers libzip's requests for one file. A result of -1 means failure, with the reason left in
// Error for libzip to fetch through ZIP_SOURCE_ERROR.
zip_int64_t FileSourceCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<TFileSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->File = std::fopen(s->Path.c_str(), "rb");
        if (!s->File) {
            zip_error_set(&s->Error, ZIP_ER_OPEN, errno);
            return -1;
        }
        s->Left = s->Size;
        if (s->Events && s->Events->NewFile) s->Events->NewFile(s->Name);
        return 0;
    case ZIP_SOURCE_READ: {
        // Never more than the size announced, even when another terminal appends meanwhile.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(len, s->Left));
        const size_t n = want ? std::fread(data, 1, want, s->File) : 0;
        // A short count is a failure only when the stream reports an error. At a plain end of file
        // the bytes that came are delivered, and a later 0 tells libzip the data has ended.
        if (n < want && std::ferror(s->File)) {
            zip_error_set(&s->Error, ZIP_ER_READ, errno);
            return -1;
        }
        s->Left -= n;
        if (n > 0 && s->Events && s->Events->Progress) s->Events->Progress(n);
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        if (s->File) std::fclose(s->File);
        s->File = nullptr;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Only the fields flagged here count for libzip; the rest of the structure is left as
        // unknown.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = s->Size;
        st->mtime = s->MTime;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->Error, data, len);
    case ZIP_SOURCE_FREE:
        if (s->File) std::fclose(s->File);
        zip_error_fini(&s->Error);
        // The state deletes itself here, so it must have been allocated with new and have no other
        // owner by then.
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Seeking is not offered, so libzip can only read the file from front to back. The -1 ends
        // the argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, static_cast<zip_source_cmd_t>(-1));
    default:
        zip_error_set(&s->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Serves a failed zip_open, which gives a bare code and no archive to ask for text. The text is
// copied before zip_error_fini, which may free it.
std::string ZipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

uint64_t SizeOf(const std::string& path, time_t* mtime = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw EBackupError("Cannot read " + path);
    if (mtime) *mtime = st.st_mtime;
    return static_cast<uint64_t>(st.st_size);
}

} // namespace

void WriteBackupArchive(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Files,
                        const TBackupEvents& Events) {
    uint64_t total = 0;
    std::vector<std::unique_ptr<TFileSource>> sources;
    for (const std::string& name : Files) {
        auto s = std::make_unique<TFileSource>();
        s->Path = JoinPath(Folder, name);
        s->Name = name;
        s->Events = &Events;
        // Measuring every file before zip_open lets the total be announced first, and a file that
        // cannot be read raises an error before any archive exists.
        s->Size = SizeOf(s->Path, &s->MTime);
        zip_error_init(&s->Error);
        total += s->Size;
        sources.push_back(std::move(s));
    }
    if (Events.TotalSize) Events.TotalSize(total);

    int code = 0;
    // ZIP_EXCL: the name was chosen free; never add to someone else's archive.
    zip_t* za = zip_open(Archive.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za) throw EBackupError("Cannot create " + Archive + ": " + ZipErrorText(code));
    // Drops the pending archive and removes its file before throwing. Callers build the message
    // first, since zip_strerror's text belongs to za and is gone after zip_discard.
    auto fail = [&](const std::string& why) {
        zip_discard(za);
        std::error_code ec;
        fs::remove(Archive, ec);
        throw EBackupError(why);
    };
    for (auto& s : sources) {
        TFileSource* raw = s.get();
        zip_source_t* src = zip_source_function(za, FileSourceCallback, raw);
        if (!src) fail("Cannot add " + raw->Name + ": " + zip_strerror(za));
        s.release();  // the source owns it now (freed on ZIP_SOURCE_FREE)
        const zip_int64_t idx = zip_file_add(za, raw->Name.c_str(), src, ZIP_FL_ENC_GUESS);
        if (idx < 0) {
            zip_source_free(src);
            fail("Cannot add " + raw->Name + ": " + zip_strerror(za));
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
    }
    // A failed zip_close leaves za open, so its error can still be read and fail can discard it.
    if (zip_close(za) != 0) fail("Cannot write " + Archive + ": " + zip_strerror(za));
}

void CheckBackupArchive(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Files) {
    int code = 0;
    zip_t* za = zip_open(Archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) throw EBackupError("The backup " + Archive + " cannot be opened: " + ZipErrorText(code));
    // The archive is only read, so discarding it is enough, and the guard does so on every throw
    // below as well.
    std::unique_ptr<zip_t, void (*)(zip_t*)> guard(za, [](zip_t* z) { zip_discard(z); });
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count != static_cast<zip_int64_t>(Files.size()))
        throw EBackupError("The backup " + Archive + " holds " + std::to_string(count) + " files instead of " +
                           std::to_string(Files.size()));
    std::vector<char> buf(65536);
    for (const std::string& name : Files) {
        zip_stat_t st;
        if (zip_stat(za, name.c_str(), 0, &st) != 0) throw EBackupError("The backup lacks " + name);
        // The file's size now, not when it was added. If 1000 bytes were packed and the table has
        // since grown to 1200, the copy passes; if it has shrunk to 900, the copy is refused.
        const uint64_t want = SizeOf(JoinPath(Folder, name));
        zip_file_t* f = zip_fopen(za, name.c_str(), 0);
        if (!f) throw EBackupError("The backup's copy of " + name + " cannot be read: " + zip_strerror(za));
        uint64_t got = 0;
        zip_int64_t n;
        while ((n = zip_fread(f, buf.data(), buf.size())) > 0) got += static_cast<uint64_t>(n);
        // The loop ends on 0 at the end of the entry or on a negative value for an error, such as
        // a checksum that does not match.
        const bool readOk = n == 0;
        // Copied before zip_fclose, which frees the handle that owns the text.
        const std::string why = readOk ? std::string() : zip_file_strerror(f);
        zip_fclose(f);
        if (!readOk) throw EBackupError("The backup's copy of " + name + " is damaged: " + why);
        // A file that grew while the backup ran keeps the size it had when it was added.
        if (got != st.size || got > want)
            throw EBackupError("The backup's copy of " + name + " is incomplete");
    }
}
