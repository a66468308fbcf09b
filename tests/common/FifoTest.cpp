#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/Errors.h"
#include "common/Fifo.h"
#include "common/Clock.h"
#include "common/StopWatch.h"

namespace {

std::string ReadAll(TFifo& f, size_t n) {
    std::string s(n, '\0');
    s.resize(f.Read(s.data(), n));
    return s;
}

TEST(Fifo, ReadsWhatIsThereAndResetsWhenDrained) {
    TFifo f;
    f.Write("ABCD", 4);
    EXPECT_EQ(ReadAll(f, 10), "ABCD");
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_EQ(f.ReadPosition(), 0u);
    EXPECT_EQ(f.WritePosition(), 0u);
    EXPECT_EQ(ReadAll(f, 10), "");
}

TEST(Fifo, IndexOfAndPeekLeaveTheBytes) {
    TFifo f;
    EXPECT_EQ(f.IndexOf('\n'), 0);
    f.Write("AB", 2);
    EXPECT_EQ(f.IndexOf('\n'), -1);
    f.Write("\r\n", 2);
    EXPECT_EQ(f.IndexOf('\n'), 4);
    char buf[8];
    EXPECT_EQ(f.Peek(buf, 8), 4u);
    EXPECT_EQ(std::string(buf, 4), "AB\r\n");
    EXPECT_EQ(f.Count(), 4u);
    EXPECT_EQ(ReadAll(f, 1), "A");
    EXPECT_EQ(f.IndexOf('\n'), 3); // counted from the unread bytes
}

TEST(Fifo, CompactsOnlyAfterAKilobyteWasRead) {
    TFifo f;
    std::string data(2000, 'x');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    f.Write(data.data(), data.size());
    for (int i = 0; i < 1024; ++i) ReadAll(f, 1);
    EXPECT_EQ(f.ReadPosition(), 1024u);
    EXPECT_EQ(f.WritePosition(), 2000u);
    EXPECT_EQ(ReadAll(f, 1), std::string(1, data[1024]));
    EXPECT_EQ(f.ReadPosition(), 0u);
    EXPECT_EQ(f.WritePosition(), 975u);
    EXPECT_EQ(ReadAll(f, 2000), data.substr(1025));
}

// One thread writes numbered lines while another takes whole lines out the way the
// server link does (index of LF, peek, read); every line arrives once, in order, whole.
TEST(Fifo, TwoThreadsKeepEveryLineInOrder) {
    TFifo f;
    constexpr int kLines = 20000;
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            std::string line = "LINE" + std::to_string(i) + "\r\n";
            // in two pieces, so the reader often sees half a line
            f.Write(line.data(), 3);
            f.Write(line.data() + 3, line.size() - 3);
        }
    });
    int next = 0;
    std::string line;
    while (next < kLines) {
        long l = f.IndexOf('\n');
        if (l <= 0) {
            std::this_thread::yield();
            continue;
        }
        line.assign(static_cast<size_t>(l), '\0');
        ASSERT_EQ(f.Peek(line.data(), line.size()), line.size());
        ASSERT_EQ(f.Read(line.data(), line.size()), line.size());
        ASSERT_EQ(line, "LINE" + std::to_string(next) + "\r\n");
        ++next;
    }
    writer.join();
    EXPECT_EQ(f.Count(), 0u);
}

TEST(StopWatch, RestartDropsTheRunningIntervalAndStopTwiceChangesNothing) {
    // Counted on the clock's tick, so advancing the clock stands for waiting.
    struct RealClockAfter {
        ~RealClockAfter() { TClock::UseRealClock(); }
    } restore;
    TStopWatch w;
    w.Clear();
    EXPECT_EQ(w.ElapsedMs(), 0);
    w.Start();
    TClock::Advance(0.3);
    EXPECT_GE(w.ElapsedMs(), 300);
    w.Start(); // restart: the 300 ms so far are not added
    w.Stop();
    int32_t first = w.ElapsedMs();
    EXPECT_LT(first, 300);
    w.Stop();
    EXPECT_EQ(w.ElapsedMs(), first);
    w.Start();
    TClock::Advance(0.02);
    w.Stop();
    EXPECT_GE(w.ElapsedMs(), first + 20);
    TClock::Advance(5);
    EXPECT_LT(w.ElapsedMs(), first + 1000); // stopped: the clock no longer counts
    w.Clear();
    EXPECT_EQ(w.ElapsedMs(), 0);
    EXPECT_FALSE(w.Running());
}

} // namespace
