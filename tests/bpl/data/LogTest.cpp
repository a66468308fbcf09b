/*
 * Checks the text logs and the purge report: how a line is stamped, trimmed, masked and quoted,
 * and how AppendLogLine puts it on disk. The line builders return finished text ending in CR LF,
 * so most tests compare strings, while the file tests read back what was appended. AppendLogLine
 * takes a path with each call, creates what folders it needs and reports failure by its result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/zelOpenLog.h"
#include "common/FileNames.h"

namespace {

TEST(BugTrackLog, LineKeepsStampAndTrimsText) {
    // The 32 milliseconds are padded to 032, and two blanks part the stamp from the trimmed text.
    TDateTime when = EncodeDateTime(2026, 3, 7, 9, 5, 4, 32);
    EXPECT_EQ(BugTrackLine(when, "  two blanks  "), "07/03/26 09:05:04:032  two blanks\r\n");
    EXPECT_EQ(BugTrackLine(when, "\tx\r\n"), "07/03/26 09:05:04:032  x\r\n");
}

// An error text may quote a device's reply or a request: the card number in it reaches the
// log masked.
TEST(BugTrackLog, ACardNumberIsWrittenMasked) {
    TDM::BugTrack("EFT reply 4111.1111.1111.1111 refused");
    // The log may hold other lines as well, so the text is searched for and not compared whole.
    const std::string log = postest::ReadFile(TDM::StatusFileName());
    EXPECT_NE(log.find("EFT reply ************1111 refused\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("4111.1111"), std::string::npos) << log;
}

TEST(BugTrackLog, RecreatesAMissingFolder) {
    postest::TTempDir dir;
    std::string path = dir.path() + "/Debug/STATUS003.TXT";
    ASSERT_TRUE(AppendLogLine(path, "one\r\n"));
    // Removing the folder between two appends shows that no earlier success is relied on: the
    // second call creates it again, and the new file holds only its own line.
    std::filesystem::remove_all(dir.path() + "/Debug");
    ASSERT_TRUE(AppendLogLine(path, "two\r\n"));
    EXPECT_EQ(postest::ReadFile(path), "two\r\n");
}

TEST(BugTrackLog, UnwritablePathFailsQuietly) {
    postest::TTempDir dir;
    // A plain file stands where a folder is needed, so the path cannot be created.
    postest::WriteFile(dir.file("file"), "x");
    EXPECT_FALSE(AppendLogLine(dir.path() + "/file/sub/STATUS.TXT", "x\r\n"));
}

TEST(BugTrackLog, LinesOfFourThreadsAreAllThere) {
    postest::TTempDir dir;
    std::string path = dir.path() + "/Debug/STATUS001.TXT";
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                AppendLogLine(path, BugTrackLine(TDateTime(46000.5), "thread " + std::to_string(t) + " line " +
                                                                         std::to_string(i) + std::string(60, 'x')));
        });
    for (auto& th : threads) th.join();
    std::string text = postest::ReadFile(path);
    std::vector<int> next(kThreads, 0);
    size_t pos = 0, count = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(pos, end - pos);
        int t = -1, i = -1;
        // The stamp takes 21 characters and the two blanks after it 2, so the text starts at
        // offset 23.
        ASSERT_EQ(std::sscanf(line.c_str() + 23, "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // A lost, doubled or swapped line breaks this count for its thread.
        EXPECT_EQ(i, next[static_cast<size_t>(t)]) << "lines of one thread stay in order";
        next[static_cast<size_t>(t)] = i + 1;
        ++count;
        pos = end + 2;
    }
    EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
}

TEST(TableLog, QuotesOnlyWhatNeedsIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"T12", "T12"},
        {"", ""},
        {"two words", "\"two words\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"caf\xE9", "caf\xE9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TableLogValue(in), out) << in;
    TDateTime when = EncodeDateTime(2026, 12, 1, 13, 4, 5);
    EXPECT_EQ(TableLogLine(when, "003", "7", {"Open", "Table 4"}), "01/12/2026,13:04:05,003,7,Open,\"Table 4\"\r\n");
}

TEST(PurgeReport, BlocksAndReduction) {
    TPurgeReport r;
    r.BeginBlock("POSHEAD", 200);
    // 200 records down to 150 is 50 of 200, or 25%.
    r.EndBlock(200, 150);
    r.BeginBlock("POSLINE", 0, true);
    // Nothing before and nothing after must give 0%, not a division by zero.
    r.EndBlock(0, 0, true);
    EXPECT_EQ(r.Text(),
              "POSHEAD\r\nRecords before: 200\r\nRecords after: 150\r\nReduction 25%\r\n"
              "\r\nPOSLINE\r\nrecords before: 0\r\nrecords after: 0\r\nReduction 0%\r\n");
}

} // namespace
