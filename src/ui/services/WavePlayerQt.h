#pragma once
// Plays the start menu's WAV sounds on the default audio output through Qt Multimedia.
#include "ui/shell/WaveFile.h"

// The parts of a PCM WAV file a sound device needs.
struct TWavePcm {
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;   // 8 (unsigned) or 16 (signed, little-endian)
    std::string Samples;
};

// False for data that is not an uncompressed 8- or 16-bit PCM WAV file.
bool ParseWavePcm(const std::string& Data, TWavePcm& Out);

// A player for SetWavePlayer. Without an output device it plays nothing and reports
// success, as a terminal without speakers should. While a sound is still playing a new one
// yields to it and is refused; a sync sound does not hold the caller (see Play); a looping one
// plays until the next sound replaces it.
TWavePlayer QtWavePlayer();

// Whether a sound is still being played (a new one would be refused).
bool QtWavePlayerPlaying();

// Stops and frees the sound that is playing, if any (before the application object goes).
void StopQtWavePlayer();
