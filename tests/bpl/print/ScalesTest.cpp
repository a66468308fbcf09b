// The scale protocols against a scale played on a pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include "PtyDevice.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelScales.h"

namespace {

// Plays a scale on a pseudo-terminal and checks the number scales::Reading returns for protocols 0
// to 3. An answer function gets the bytes the port sends, one at a time, and decides what the
// scale replies; Weigh opens a port on the terminal's path and takes one reading. Weights come
// back as positive numbers and failures as negative codes, which ResultText puts into words.
const char STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, LF = 0x0A, CR = 0x0D, DC1 = 0x11;

double Weigh(postest::TPtyDevice& Scale, int Protocol) {
    TZELCommDriver port(Scale.Path(), false, "Scales");
    EXPECT_TRUE(port.Open());
    return scales::Reading(port, Protocol);
}

// A "W" scale: each request gets the next reply of the list (the last one again after).
postest::TPtyDevice::TAnswer Replies(std::vector<std::string> List, char Request) {
    // The counter is shared, since the lambda cannot change a captured copy and copies of it must
    // count together. With two replies the requests get items 0, 1, 1; an empty list is answered
    // first, as size() - 1 would wrap.
    auto n = std::make_shared<size_t>(0);
    return [List, Request, n](char c) -> std::string {
        if (c != Request || List.empty()) return {};
        return List[std::min((*n)++, List.size() - 1)];
    };
}

TEST(Scales, WProtocolReadsASteadyWeightAndWaitsOutAnUnsteadyOne) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Replies;
        double Weight;
    } cases[] = {
        {"steady", {std::string(1, STX) + "1.234" + CR}, 1.234},
        {"unsteady first", {std::string(1, STX) + "?1.2" + CR, std::string(1, STX) + "1.234" + CR}, 1.234},
        {"garbage then steady", {std::string(1, STX) + "x.y" + CR + STX + "0.500" + CR}, 0.5},
    };
    for (const auto& c : cases) {
        postest::TPtyDevice scale(Replies(c.Replies, 'W'));
        ASSERT_TRUE(scale.Ok());
        EXPECT_DOUBLE_EQ(Weigh(scale, 0), c.Weight) << c.Name;
    }
}

TEST(Scales, WProtocolWithNoScaleAnswersNotConnected) {
    postest::TPtyDevice silent;
    EXPECT_EQ(Weigh(silent, 0), -1);
    EXPECT_EQ(silent.Received(), "W") << "no comms at all: one request";
}

// A DS-640 frame: STX, status, five digits, the check byte, ETX.
std::string Frame(unsigned char Status, const std::string& Digits, bool GoodCheck = true) {
    std::string f(1, STX);
    f += static_cast<char>(Status);
    f += Digits;
    unsigned char x = Status;
    for (char d : Digits) x ^= static_cast<unsigned char>(d);
    // For status 0x69 and "01250" the XOR of all six bytes is 0x5F, so the good check byte is 0x5F
    // ^ 0x7F = 0x20 and the bad one is 0x5F itself.
    f += static_cast<char>(GoodCheck ? x ^ 0x7F : x);
    f += ETX;
    return f;
}

// Answers ENQ and DC1 only while no echo is under way, so the same values inside an echoed frame
// count as data. The echo is measured, not compared: after nine bytes, a frame's length, CR goes
// out and the scale is ready for another try.
postest::TPtyDevice::TAnswer Ds640(std::string FrameBytes) {
    auto echoed = std::make_shared<std::string>();
    return [FrameBytes, echoed](char c) -> std::string {
        if (echoed->empty() && c == ENQ) return std::string(1, ACK);
        if (echoed->empty() && c == DC1) return FrameBytes;
        *echoed += c;   // the frame sent back
        if (echoed->size() < FrameBytes.size()) return {};
        echoed->clear();
        return std::string(1, CR);
    };
}

TEST(Scales, Ds640FramesAndTheirCodes) {
    bool dsr = true;
    // The hook stands in for the modem lines, which a pseudo-terminal does not have; it reads dsr
    // at each call, so the test can switch the signal off later.
    TSerialPort::ModemLinesHook = [&](int, int& bits) {
        bits = dsr ? TIOCM_DSR : 0;
        return true;
    };
    struct TCase {
        const char* Name;
        std::string Frame;
        double Result;
    } cases[] = {
        {"1.250 kg", Frame(0x69, "01250"), 1.25},
        {"over / under", Frame(0x79, "01250"), -7},
        {"units", Frame(0x6A, "01250"), -5},
        {"bad check every time", Frame(0x69, "01250", false), -6},
    };
    for (const auto& c : cases) {
        postest::TPtyDevice scale(Ds640(c.Frame));
        EXPECT_DOUBLE_EQ(Weigh(scale, 1), c.Result) << c.Name;
    }
    dsr = false;
    postest::TPtyDevice off(Ds640(Frame(0x69, "01250")));
    EXPECT_EQ(Weigh(off, 1), -3);
    EXPECT_EQ(off.Received(), "") << "nothing is asked without DSR";
    // The hook refers to a local variable, so it must not outlive the test.
    TSerialPort::ModemLinesHook = nullptr;
}

TEST(Scales, Ds770WeightAndStatusReplies) {
    const std::string weight = std::string(1, LF) + "01.250KG" + CR;
    struct TCase {
        const char* Name;
        std::string Reply;
        double Result;
    } cases[] = {
        {"weight alone, 11 bytes", weight + ETX, 1.25},
        {"in motion", std::string(1, LF) + "S10" + CR + ETX, -10},
        {"nothing on the scale", std::string(1, LF) + "S20" + CR + ETX, 0},
        {"weight with status under", weight + LF + "S01" + CR + ETX, -9},
        {"weight with status over", weight + LF + "S02" + CR + ETX, -8},
        {"weight with a plain status", weight + LF + "S00" + CR + ETX, 1.25},
    };
    // Both modes send CR as the request and must read the same replies alike.
    for (int mode : {2, 3})
        for (const auto& c : cases) {
            postest::TPtyDevice scale(Replies({c.Reply}, CR));
            EXPECT_DOUBLE_EQ(Weigh(scale, mode), c.Result) << c.Name << " mode " << mode;
        }
}

TEST(Scales, ResultTexts) {
    const std::pair<int, const char*> texts[] = {
        {0, "Unknown error (nothing on the scale?)"}, {-1, "Scale not connected"},
        {-3, "No DTR signal"},                        {-6, "Too many retries - is scale connected?"},
        {-10, "Scale in motion"},                     {-12, "Scale error #12"},
        {5, "Scale error #5"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(scales::ResultText(code), text) << code;
}

}  // namespace
