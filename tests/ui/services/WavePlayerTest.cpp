/*
 * Builds small RIFF wave files in memory and checks how ParseWavePcm and the Qt player take them.
 * The helpers nest: LE encodes numbers, Chunk puts an id and length before a body, Fmt makes a
 * format chunk, and Riff wraps the chunks into a file. One test runs a table of good and damaged
 * files through the parser; the other plays sounds with the sound server's address pointing
 * nowhere.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "ui/services/WavePlayerQt.h"

namespace {

// Lowest byte first: LE(1000, 4) gives E8 03 00 00. bytes must not exceed 4, as v has 32 bits to
// shift.
std::string LE(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// The length counts the body alone and no pad byte is added, so a caller with an odd body appends
// its own.
std::string Chunk(const std::string& id, const std::string& body) { return id + LE(static_cast<uint32_t>(body.size()), 4) + body; }

std::string Fmt(int format, int channels, int rate, int bits) {
    // Bytes in one frame: 2 channels of 16 bits make 4.
    const int block = channels * bits / 8;
    return Chunk("fmt ", LE(format, 2) + LE(channels, 2) + LE(rate, 4) + LE(rate * block, 4) + LE(block, 2) + LE(bits, 2));
}

// The extra 4 counts the "WAVE" tag.
std::string Riff(const std::string& chunks) { return "RIFF" + LE(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks; }

TEST(WavePcm, ReadsWhatASoundDeviceNeedsAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string data;
        bool ok;
        int channels, rate, bits;
        // Counted in bytes: 10 bytes of 4-byte frames leave 8.
        size_t samples;
    };
    const std::string odd = Chunk("LIST", "abc") + std::string(1, '\0');   // padded to an even size
    const Case cases[] = {
        {"built-in click", BuiltInClickWave(), true, 1, 11025, 8, 220},
        {"built-in chord", BuiltInChordWave(), true, 1, 11025, 8, 6615},
        {"16-bit stereo after an odd chunk", Riff(odd + Fmt(1, 2, 44100, 16) + Chunk("data", std::string(8, 'x'))), true, 2, 44100, 16, 8},
        {"half a frame at the end is dropped", Riff(Fmt(1, 2, 8000, 16) + Chunk("data", std::string(10, 'x'))), true, 2, 8000, 16, 8},
        {"a data chunk cut short plays what is there", Riff(Fmt(1, 1, 8000, 8)) + "data" + LE(1000, 4) + "abc", true, 1, 8000, 8, 3},
        {"float samples", Riff(Fmt(3, 1, 8000, 32) + Chunk("data", std::string(8, 'x'))), false, 0, 0, 0, 0},
        {"24-bit samples", Riff(Fmt(1, 1, 8000, 24) + Chunk("data", std::string(6, 'x'))), false, 0, 0, 0, 0},
        {"no data chunk", Riff(Fmt(1, 1, 8000, 8)), false, 0, 0, 0, 0},
        {"no format chunk", Riff(Chunk("data", "abcd")), false, 0, 0, 0, 0},
        {"empty data", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", "")), false, 0, 0, 0, 0},
        {"a format chunk cut short", Riff("fmt " + LE(16, 4) + "\x01"), false, 0, 0, 0, 0},
        {"not a wave file", "not a wave", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWavePcm pcm;
        ASSERT_EQ(ParseWavePcm(c.data, pcm), c.ok);
        // A refused file's zeros are fillers and are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(pcm.Channels, c.channels);
        EXPECT_EQ(pcm.SampleRate, c.rate);
        EXPECT_EQ(pcm.BitsPerSample, c.bits);
        EXPECT_EQ(pcm.Samples.size(), c.samples);
    }
}

} // namespace

namespace {

// A terminal without a sound server or card is silent, not in error.
TEST(WavePlayer, WithoutASoundDevicePlaysNothingAndCarriesOn) {
    setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
    const TWavePlayer play = QtWavePlayer();
    EXPECT_TRUE(play(BuiltInClickWave(), true, false));
    EXPECT_TRUE(play(BuiltInChordWave(), false, false));
    EXPECT_FALSE(play("not a wave", true, false));
    EXPECT_FALSE(QtWavePlayerPlaying());
    unsetenv("PULSE_SERVER");
}

} // namespace
