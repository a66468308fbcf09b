// The backup archive of a store made by mkstore, read by Python's zipfile.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "bpl/shell/ZelBackup.h"
#include "mkstore/MkStore.h"

namespace fs = std::filesystem;

TEST(BackupPeer, PythonsZipfileReadsEveryTableBackWhole) {
    postest::TTempDir dir;
    const std::string data = dir.path() + "/store";
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(data, o);
    postest::WriteFile(data + "/PreLoad.TXT", "preload\r\n");
    postest::WriteFile(data + "/notes.txt", "not backed up");
    const std::vector<std::string> files = BackupFileList(data);
    ASSERT_NE(std::find(files.begin(), files.end(), "PreLoad.TXT"), files.end());
    ASSERT_EQ(std::find(files.begin(), files.end(), "notes.txt"), files.end());

    const std::string chosen = dir.path() + "/PosData 2026-12-14.ZIP";
    postest::WriteFile(chosen, "someone else's file");
    const std::string archive = BackupArchiveName(chosen);
    EXPECT_EQ(archive, dir.path() + "/PosData 2026-12-14_1.zip");
    std::vector<std::string> announced;
    uint64_t total = 0, done = 0;
    TBackupEvents ev;
    ev.NewFile = [&](const std::string& n) { announced.push_back(n); };
    ev.TotalSize = [&](uint64_t t) { total = t; };
    ev.Progress = [&](uint64_t n) { done += n; };
    WriteBackupArchive(archive, data, files, ev);
    CheckBackupArchive(archive, data, files);
    EXPECT_EQ(announced, files);
    EXPECT_EQ(done, total);
    EXPECT_EQ(postest::ReadFile(chosen), "someone else's file");

    // Python lists the same names, finds every checksum right and the same bytes.
    std::string script =
        "import sys, zipfile, os\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    assert z.read(i.filename) == open(os.path.join(sys.argv[2], i.filename), 'rb').read(), i.filename\n"
        "print('\\n'.join(sorted(z.namelist())))\n";
    postest::TRunResult r = postest::RunProgram({"/usr/bin/python3", "-c", script, archive, data});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::string expected;
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    for (const auto& f : sorted) expected += f + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST(BackupPeer, ADamagedArchiveIsNotTakenForABackup) {
    postest::TTempDir dir;
    const std::string data = dir.path() + "/store";
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(data, o);
    const std::vector<std::string> files = BackupFileList(data);
    const std::string archive = dir.path() + "/b.zip";
    WriteBackupArchive(archive, data, files);
    // Cut the archive short, then flip a byte of stored data: both are refused.
    std::string bytes = postest::ReadFile(archive);
    postest::WriteFile(dir.path() + "/cut.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(CheckBackupArchive(dir.path() + "/cut.zip", data, files), EBackupError);
    bytes[200] = static_cast<char>(bytes[200] ^ 0x55);
    postest::WriteFile(dir.path() + "/flipped.zip", bytes);
    EXPECT_THROW(CheckBackupArchive(dir.path() + "/flipped.zip", data, files), EBackupError);
    // A file missing from the archive.
    std::vector<std::string> more = files;
    more.push_back("EXTRA.DBF");
    postest::WriteFile(data + "/EXTRA.DBF", "x");
    EXPECT_THROW(CheckBackupArchive(archive, data, more), EBackupError);
}
