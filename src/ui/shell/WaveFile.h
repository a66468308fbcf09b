#pragma once
// TddgWaveFile: the bytes of one WAV sound kept inside the form that owns it, played from
// memory. The start menu keeps two: the key sound and the error sound.
#include <functional>
#include <istream>
#include <string>

#include "common/Errors.h"

class EWaveError : public EPosError {
public:
    using EPosError::EPosError;
};

enum TWavePause { wpAsync, wpsSync };
enum TWaveLoop { wlNoLoop, wlLoop };

// Plays WAV bytes; false when the sound was refused. The default player only checks the
// data and stays silent; the program sets the audio-device player at start-up.
using TWavePlayer = std::function<bool(const std::string& Data, bool Async, bool Loop)>;
void SetWavePlayer(TWavePlayer Player);
// True for bytes that start as a RIFF WAVE file.
bool LooksLikeWave(const std::string& Data);

class TddgWaveFile {
public:
    TddgWaveFile() = default;
    TddgWaveFile(std::string Name, std::string Data) : FWaveName(std::move(Name)), FData(std::move(Data)) {}

    const std::string& WaveName() const { return FWaveName; }
    // Keeps only the file-name part; a named file that exists is loaded; empty frees the data.
    void SetWaveName(const std::string& Name);
    TWavePause WavePause = wpAsync;
    TWaveLoop WaveLoop = wlNoLoop;
    std::function<void()> OnPlay;

    void LoadFromFile(const std::string& FileName);
    void LoadFromStream(std::istream& Stream);
    // "No wave data" when empty, "Error playing sound" when the player refuses.
    void Play();

    bool Empty() const { return FData.empty(); }
    const std::string& Data() const { return FData; }
    // Whether the form stores "Data": when it differs from the ancestor's (without one,
    // when not empty).
    bool StoresData(const TddgWaveFile* Ancestor) const;
    bool Equals(const TddgWaveFile& Other) const;

private:
    std::string FWaveName;
    std::string FData;
};

// The two built-in sounds of the start menu: a short click and a chord.
std::string BuiltInClickWave();
std::string BuiltInChordWave();
