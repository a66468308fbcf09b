// The start menu's sounds through the program's wiring to a real sound server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../shell/TerminalFixture.h"
#include "../shell/UiDriver.h"
#include "PulseSink.h"
#include "bpl/settings/ZelIni.h"
#include "ui/services/WavePlayerQt.h"

namespace {

struct Sound : TTerminalFixture {};

// Qt finds the sound server once per process, so one test plays every case in turn.
TEST_F(Sound, TheStoreSettingTurnsTheKeyAndErrorSoundsOnTheSpeaker) {
    postest::TPulseSink sink(dir.path() + "/pulse");
    ASSERT_TRUE(sink.Running()) << "pulseaudio did not start";
    setenv("PULSE_SERVER", sink.Server().c_str(), 1);
    ASSERT_TRUE(StartTerminal());

    // Off by default: the chord asked for now is never heard before the click that follows.
    Hub().BadBeep();
    Ini->WriteBool("Options", "Beep", true);
    Ini->Reload();

    // The key sound: 220 samples of a 1800 Hz click.
    Hub().GoodBeep();
    EXPECT_TRUE(uitest::WaitFor([&] { return sink.Heard() >= 150; }, 30000)) << sink.Heard();
    EXPECT_LT(sink.Heard(), 1000);

    // While the click still sounds, the chord yields to it; once it is over, the chord plays.
    ASSERT_TRUE(QtWavePlayerPlaying());
    Hub().BadBeep();
    ASSERT_TRUE(uitest::WaitFor([] { return !QtWavePlayerPlaying(); }, 30000));
    EXPECT_LT(sink.Heard(), 1000);

    // The error sound: a 0.6 s chord, heard whole (its fade-out's last samples are near silence).
    const int64_t before = sink.Heard();
    Hub().BadBeep();
    EXPECT_TRUE(uitest::WaitFor([&] { return sink.Heard() - before >= 6000; }, 30000)) << sink.Heard() - before;

    // A sound the speaker cannot play is refused, and the start menu carries on.
    Welcome().WavBeep = TddgWaveFile("float.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x03\0", 22) +
                                                      std::string(14, '\x01'));
    EXPECT_THROW(Welcome().WavBeep.Play(), EWaveError);
    EXPECT_NO_THROW(Welcome().PlayBeep(false));
    unsetenv("PULSE_SERVER");
}

} // namespace
