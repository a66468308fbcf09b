// The backup archive of a store made by mkstore, read by Python's zipfile.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "bpl/shell/ZelBackup.h"
#include "mkstore/MkStore.h"

namespace fs = std::filesystem;

namespace {

// A store made by mkstore in dir; its data folder.
std::string MakeStore(const postest::TTempDir& dir) {
    const std::string data = dir.path() + "/store";
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(data, o);
    return data;
}

// Python's zipfile on an archive (argv 1): every checksum right, every file the same bytes as
// in the folder (argv 2); prints the sorted names.
const char* const kReadBack =
    "import sys, zipfile, os\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "assert z.testzip() is None\n"
    "for i in z.infolist():\n"
    "    assert z.read(i.filename) == open(os.path.join(sys.argv[2], i.filename), 'rb').read(), i.filename\n"
    "print('\\n'.join(sorted(z.namelist())))\n";

// Takes the names by value, so sorting leaves the caller's list in its own order. Each name gets a
// newline, the last one too, because Python's print ends its joined list with one: {"b", "a"}
// gives "a\nb\n", the text the script prints for those two entries.
std::string SortedLines(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
}

} // namespace

TEST(BackupPeer, PythonsZipfileReadsEveryTableBackWhole) {
    postest::TTempDir dir;
    const std::string data = MakeStore(dir);
    // The lookup below is an exact match, so the list must keep the mixed case of the name as it
    // stands in the folder.
    postest::WriteFile(data + "/PreLoad.TXT", "preload\r\n");
    postest::WriteFile(data + "/notes.txt", "not backed up");
    const std::vector<std::string> files = BackupFileList(data);
    ASSERT_NE(std::find(files.begin(), files.end(), "PreLoad.TXT"), files.end());
    ASSERT_EQ(std::find(files.begin(), files.end(), "notes.txt"), files.end());

    const std::string chosen = dir.path() + "/PosData 2026-12-14.ZIP";
    postest::WriteFile(chosen, "someone else's file");
    // The chosen name is already taken, so the answer gets "_1" before the extension, which also
    // comes back in lower case. The old file's content is compared again after the backup.
    const std::string archive = BackupArchiveName(chosen);
    EXPECT_EQ(archive, dir.path() + "/PosData 2026-12-14_1.zip");
    std::vector<std::string> announced;
    uint64_t total = 0, done = 0;
    TBackupEvents ev;
    ev.NewFile = [&](const std::string& n) { announced.push_back(n); };
    ev.TotalSize = [&](uint64_t t) { total = t; };
    // Progress reports the bytes since its last call, not a running total, so the calls are summed
    // and must add up to the one figure given to TotalSize.
    ev.Progress = [&](uint64_t n) { done += n; };
    WriteBackupArchive(archive, data, files, ev);
    // A mismatch is thrown as EBackupError, so coming back from this call is itself the passing
    // result.
    CheckBackupArchive(archive, data, files);
    EXPECT_EQ(announced, files);
    EXPECT_EQ(done, total);
    EXPECT_EQ(postest::ReadFile(chosen), "someone else's file");

    // Python lists the same names, finds every checksum right and the same bytes.
    postest::TRunResult r = postest::RunProgram({"/usr/bin/python3", "-c", kReadBack, archive, data});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, SortedLines(files));
}

TEST(BackupPeer, ADamagedArchiveIsNotTakenForABackup) {
    postest::TTempDir dir;
    const std::string data = MakeStore(dir);
    const std::vector<std::string> files = BackupFileList(data);
    const std::string archive = dir.path() + "/b.zip";
    WriteBackupArchive(archive, data, files);
    // Cut the archive short, then flip a byte of stored data: both are refused.
    std::string bytes = postest::ReadFile(archive);
    // A zip keeps its central directory at the end, so the first half has lost the list of its
    // entries.
    postest::WriteFile(dir.path() + "/cut.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(CheckBackupArchive(dir.path() + "/cut.zip", data, files), EBackupError);
    // XOR with a value other than zero always changes the byte, while the archive's length stays
    // the same.
    bytes[200] = static_cast<char>(bytes[200] ^ 0x55);
    postest::WriteFile(dir.path() + "/flipped.zip", bytes);
    EXPECT_THROW(CheckBackupArchive(dir.path() + "/flipped.zip", data, files), EBackupError);
    // A file missing from the archive.
    std::vector<std::string> more = files;
    more.push_back("EXTRA.DBF");
    // The file does exist in the data folder, so the refusal has to come from its absence in the
    // archive.
    postest::WriteFile(data + "/EXTRA.DBF", "x");
    EXPECT_THROW(CheckBackupArchive(archive, data, more), EBackupError);
}

// Disks too small for the archive: the set is joined by Info-ZIP's zip and read by Python.
TEST(BackupPeer, ABackupLargerThanTheDiskSpansDisksThatOtherToolsJoin) {
    postest::TTempDir dir;
    const std::string data = MakeStore(dir);
    const std::vector<std::string> files = BackupFileList(data);

    // Rooms chosen to cut the archive at many different places.
    for (const uint64_t room : {uint64_t(1) << 30, uint64_t(40000), uint64_t(12345), uint64_t(7777)}) {
        SCOPED_TRACE(room);
        const std::string disk = dir.path() + "/disk" + std::to_string(room);
        fs::create_directories(disk);
        const std::string archive = disk + "/PosData 2026-12-15.zip";
        std::vector<int> asked;
        TBackupDisks disks;
        disks.Room = [&](int) { return room; };
        // Called for the second disk onwards, numbered from 1: a set of three volumes leaves asked
        // as {2, 3}.
        disks.NextDisk = [&](int n) {
            asked.push_back(n);
            return true;
        };
        const int count = MakeBackup(archive, data, files, {}, disks);
        ASSERT_EQ(static_cast<int>(asked.size()), count - 1);
        for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], static_cast<int>(i) + 2);
        size_t volumes = 0;
        // Every volume lands in this one folder, since NextDisk changes nothing here. A folder for
        // each room keeps the counts apart.
        for (const auto& e : fs::directory_iterator(disk)) {
            EXPECT_LE(fs::file_size(e.path()), room) << e.path();
            ++volumes;
        }
        EXPECT_EQ(volumes, static_cast<size_t>(count));
        EXPECT_TRUE(fs::exists(archive));
        for (const auto& e : fs::directory_iterator(data)) EXPECT_NE(e.path().extension(), ".zip") << "work file left";

        std::string whole = archive;
        if (count > 1) {
            // A split set opens with this four-byte marker in its first volume, .z01; the plain
            // .zip name belongs to the last volume.
            EXPECT_EQ(postest::ReadFile(disk + "/PosData 2026-12-15.z01").substr(0, 4), std::string("PK\x07\x08", 4));
            whole = dir.path() + "/joined" + std::to_string(room) + ".zip";
            // Python's zipfile does not read split sets, so zip first joins the volumes into a new
            // single file.
            const postest::TRunResult z = postest::RunProgram({"/usr/bin/zip", "-s", "0", archive, "--out", whole});
            ASSERT_EQ(z.exitCode, 0) << z.out;
        }
        const postest::TRunResult r = postest::RunProgram({"/usr/bin/python3", "-c", kReadBack, whole, data});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.out, SortedLines(files));
    }
}

TEST(BackupPeer, ARefusedOrTooSmallDiskEndsTheBackup) {
    postest::TTempDir dir;
    const std::string data = MakeStore(dir);
    const std::vector<std::string> files = BackupFileList(data);
    const std::string archive = dir.path() + "/out/PosData.zip";
    fs::create_directories(dir.path() + "/out");
    const std::string whole = dir.path() + "/whole.zip";
    WriteBackupArchive(whole, data, files);
    // Rounded down, so two such disks can never hold the archive and a third is always asked for.
    const uint64_t third = fs::file_size(whole) / 3;

    TBackupDisks refused;
    refused.Room = [&](int) { return third; };
    // Accepts disk 2 and refuses disk 3, so the backup ends with one change of disk already made.
    refused.NextDisk = [](int n) { return n < 3; };
    EXPECT_THROW(MakeBackup(archive, data, files, {}, refused), EAbort);
    EXPECT_FALSE(fs::exists(archive));

    TBackupDisks tiny;
    // Room counts disks from 0, while NextDisk and the error text count from 1: Room(1) returning
    // 0 is reported as "Disk 2".
    tiny.Room = [&](int n) { return n == 0 ? third : uint64_t(0); };
    tiny.NextDisk = [](int) { return true; };
    try {
        MakeBackup(archive, data, files, {}, tiny);
        ADD_FAILURE() << "a full disk was taken";
    } catch (const EBackupError& e) {
        EXPECT_NE(std::string(e.what()).find("Disk 2 has room for 0 bytes"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(archive));
}
