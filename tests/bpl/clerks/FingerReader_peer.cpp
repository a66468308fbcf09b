// The terminal's fingerprint reader over libfprint, against libfprint's own simulated
// match-on-chip reader: the test plays the enrolment program (it writes the templates)
// and the finger on the glass (commands on the simulated reader's socket).
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <thread>

#include "FprintSim.h"
#include "TestSupport.h"
#include "bpl/clerks/ZelFingerReader.h"
#include "common/MainThread.h"

namespace {

using namespace std::chrono_literals;

class FingerReaderPeer : public ::testing::Test {
protected:
    postest::TTempDir dir;
    std::string socketPath = dir.file("reader.sock");
    std::string folder;

    void SetUp() override {
        setenv("POS_TERMINAL_DIR", dir.path().c_str(), 1);
        postest::UseSimulatedFingerReader(socketPath);
        folder = FingerPrintFolder(dir.path());
    }
    void TearDown() override {
        postest::StopUsingSimulatedFingerReader();
        unsetenv("POS_TERMINAL_DIR");
    }

    // Waits for the next sample the reader hands to the main thread (one pump can run
    // several).
    static std::optional<std::string> NextSample(std::deque<std::string>& Samples) {
        for (int i = 0; i < 400 && Samples.empty(); ++i) {
            MainThread::Pump();
            std::this_thread::sleep_for(25ms);
        }
        if (Samples.empty()) return std::nullopt;
        std::string got = Samples.front();
        Samples.pop_front();
        return got;
    }
    // The finger put on the glass Touches times, and the clerk its sample identifies.
    TFingerMatch Touch(TFingerReader& Reader, std::deque<std::string>& Samples, const std::string& Finger, int Touches = 1) {
        for (int i = 0; i < Touches; ++i) EXPECT_TRUE(postest::FingerCommand(socketPath, "SCAN " + Finger));
        const auto got = NextSample(Samples);
        EXPECT_TRUE(got);
        std::string features;
        EXPECT_EQ(got ? Reader.ExtractFeatures(*got, features) : -1, 0);
        return IdentifyFinger(Reader, features, folder);
    }
};

TEST_F(FingerReaderPeer, IdentifiesTheEnrolledClerkAndNobodyElse) {
    const std::string ann = postest::EnrolFinger(socketPath, "ann"), bob = postest::EnrolFinger(socketPath, "bob");
    ASSERT_FALSE(ann.empty());
    ASSERT_FALSE(bob.empty());
    postest::WriteFile(folder + "/1234.fpt", ann);
    postest::WriteFile(folder + "/5678.fpt", bob);

    std::unique_ptr<TFingerReader> reader = MakeFingerReader();
    std::deque<std::string> sample;
    std::string error;
    ASSERT_TRUE(reader->StartCapture([&](const std::string& s) { sample.push_back(s); }, error)) << error;
    // A match-on-chip reader holds the enrolled prints itself.
    ASSERT_TRUE(postest::FingerCommand(socketPath, "INSERT ann"));
    ASSERT_TRUE(postest::FingerCommand(socketPath, "INSERT bob"));

    struct Case { const char* finger; TFingerMatch::TResult result; const char* code; };
    for (const Case& c : {Case{"bob", TFingerMatch::Found, "5678"}, Case{"carol", TFingerMatch::NotFound, ""},
                          Case{"ann", TFingerMatch::Found, "1234"}}) {
        SCOPED_TRACE(c.finger);
        const TFingerMatch m = Touch(*reader, sample, c.finger);
        EXPECT_EQ(m.Result, c.result);
        EXPECT_EQ(m.Code, c.code);
    }
    // A finger the reader could not read well asks for another try.
    ASSERT_TRUE(postest::FingerCommand(socketPath, "RETRY 1"));
    ASSERT_TRUE(postest::FingerCommand(socketPath, "SCAN ann"));
    const auto retry = NextSample(sample);
    ASSERT_TRUE(retry);
    std::string features;
    EXPECT_NE(reader->ExtractFeatures(*retry, features), 0);
    reader->StopCapture();
}

// A reader that can only verify (libfprint's simulated plain reader): the finger is checked
// against each clerk's print in turn, a touch each, until one matches.
TEST_F(FingerReaderPeer, AVerifyOnlyReaderChecksEachClerkInTurn) {
    postest::StopUsingSimulatedFingerReader();
    postest::UseSimulatedVerifyOnlyReader(socketPath);
    const struct {
        const char* code;
        const char* finger;
    } clerks[] = {{"1234", "ann"}, {"5678", "bob"}, {"9012", "carol"}};
    for (const auto& c : clerks) {
        const std::string print = postest::EnrolFinger(socketPath, c.finger);
        ASSERT_FALSE(print.empty()) << c.finger;
        postest::WriteFile(folder + "/" + c.code + ".fpt", print);
    }
    std::unique_ptr<TFingerReader> reader = MakeFingerReader();
    std::deque<std::string> sample;
    std::string error;
    ASSERT_TRUE(reader->StartCapture([&](const std::string& s) { sample.push_back(s); }, error)) << error;

    struct Case {
        const char* finger;
        int touches;   // the prints asked about: up to the match, or all three
        TFingerMatch::TResult result;
        const char* code;
    };
    for (const Case& c : {Case{"bob", 2, TFingerMatch::Found, "5678"}, Case{"dave", 3, TFingerMatch::NotFound, ""},
                          Case{"carol", 3, TFingerMatch::Found, "9012"}, Case{"ann", 1, TFingerMatch::Found, "1234"}}) {
        SCOPED_TRACE(c.finger);
        const TFingerMatch m = Touch(*reader, sample, c.finger, c.touches);
        EXPECT_EQ(m.Result, c.result);
        EXPECT_EQ(m.Code, c.code);
        EXPECT_TRUE(sample.empty());
    }
    // A finger the reader could not read asks for another try; the next finger is read anew.
    ASSERT_TRUE(postest::FingerCommand(socketPath, "RETRY 1"));
    const auto retry = NextSample(sample);
    ASSERT_TRUE(retry);
    std::string features;
    EXPECT_NE(reader->ExtractFeatures(*retry, features), 0);
    EXPECT_EQ(Touch(*reader, sample, "bob", 2).Code, "5678");
    reader->StopCapture();
}

// An old kit's template is skipped: the clerks after it still sign on.
TEST_F(FingerReaderPeer, TemplatesOfAnotherKitAreSkipped) {
    const std::string ann = postest::EnrolFinger(socketPath, "ann");
    postest::WriteFile(folder + "/0001.fpt", "\x01\x02 a template of the old kit");
    postest::WriteFile(folder + "/1234.fpt", ann);
    std::unique_ptr<TFingerReader> reader = MakeFingerReader();
    EXPECT_FALSE(reader->LoadTemplate("\x01\x02 a template of the old kit"));
    EXPECT_TRUE(reader->LoadTemplate(ann));
    const TFingerMatch m = IdentifyFinger(*reader, ann, folder);
    EXPECT_EQ(m.Result, TFingerMatch::Found);
    EXPECT_EQ(m.Code, "1234");
    EXPECT_EQ(m.Skipped, std::vector<std::string>{"0001.fpt"});
}

TEST(FingerReader, WithoutAReaderCaptureDoesNotStart) {
    postest::TTempDir dir;
    setenv("POS_TERMINAL_DIR", dir.path().c_str(), 1);
    std::unique_ptr<TFingerReader> reader = MakeFingerReader();
    std::string error;
    EXPECT_FALSE(reader->StartCapture([](const std::string&) {}, error));
    EXPECT_EQ(error, "No fingerprint reader found");
    unsetenv("POS_TERMINAL_DIR");
}

}  // namespace
