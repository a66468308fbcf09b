/*
 * Checks three independent helpers: conversion of text between UTF-8, Windows-1252 and code page
 * 437, lookup of file names whatever their case, and the queue that carries closures from worker
 * threads to the main thread. The file name test builds its files in a temporary folder, and the
 * queue test must join its worker before pumping.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "common/TextCodec.h"

namespace {

TEST(TextCodec, Cp1252RoundTripsEveryByte) {
    std::string all;
    // The range includes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which Windows-1252 leaves undefined, so
    // the codec has to carry these through UTF-8 too.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");        // euro sign
    EXPECT_EQ(Cp1252ToUtf8(kFieldSepStr), "\xC2\xA6");       // broken bar
    EXPECT_EQ(Utf8ToCp1252("Caf\xC3\xA9"), "Caf\xE9");
    std::string out;
    EXPECT_FALSE(TryUtf8ToCp1252("\xE4\xB8\xAD", out));      // no Windows-1252 byte
    EXPECT_EQ(out, "?");
    // 0xC3 opens a two-byte sequence whose second byte is absent: malformed input throws, while a
    // valid character without a counterpart becomes a question mark.
    EXPECT_THROW(Utf8ToCp1252("\xC3"), EConvertError);
}

TEST(TextCodec, Oem437KeepsOnlyWhatReadsBackTheSame) {
    EXPECT_EQ(Oem437ToCp1252("\x82"), "\xE9");              // e acute
    EXPECT_EQ(Cp1252ToOem437("\xE9"), "\x82");
    EXPECT_EQ(Oem437ToCp1252("\xB0"), "\xB0");              // box drawing: no counterpart, kept
    EXPECT_EQ(Cp1252ToOem437("\xB3"), "\xB3");              // and back: it reads as itself
    EXPECT_EQ(Cp1252ToOem437("\x80"), "?");                  // euro: 0x80 would read back as C cedilla
    EXPECT_EQ(Oem437ToCp1252("plain"), "plain");
}

TEST(FileNames, ResolvesWithoutRegardToCase) {
    postest::TTempDir dir;
    std::filesystem::create_directories(dir.file("Print"));
    postest::WriteFile(dir.file("POSHEAD.DBF"), "x");
    postest::WriteFile(dir.file("Print/Job1.txt"), "y");
    EXPECT_EQ(ResolveFileName(dir.path(), "poshead.dbf"), dir.file("POSHEAD.DBF"));
    EXPECT_EQ(ResolveFileName(dir.path(), "print\\JOB1.TXT"), dir.file("Print/Job1.txt"));
    // No such file exists, so the name comes back as given, ready for creating it.
    EXPECT_EQ(ResolveFileName(dir.path(), "NewFile.dbf"), dir.file("NewFile.dbf"));
    std::string found;
    EXPECT_FALSE(FindFileNoCase(dir.path(), "missing.dbf", found));
    EXPECT_EQ(NormalizeSeparators(".\\CHARGES_loc.DAT"), "./CHARGES_loc.DAT");
    setenv("POS_TERMINAL_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(ResolveTerminalPath(".\\poshead.DBF"), dir.file("POSHEAD.DBF"));
}

TEST(MainThread, WorkersPostAndThePumpRunsInOrder) {
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) MainThread::Post([&seen, i] { seen.push_back(i); });
    });
    // After the join all three closures are queued, so an empty vector proves that Post itself
    // runs nothing.
    worker.join();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(MainThread::Pump(), 3);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(MainThread::IsMain());
}

} // namespace
