/*
 * Keeps the bytes of a sound in memory, checks their header and hands them to one process-wide
 * player function; it also synthesises the two built-in sounds. SetWavePlayer swaps the function
 * held in Player(), and Play calls whichever is set at that moment. File and stream loads end in
 * FData, which Play and the comparisons read.
 */
#include "ui/shell/WaveFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TWavePlayer& Player() {
    static TWavePlayer player = [](const std::string& data, bool, bool) { return LooksLikeWave(data); };
    return player;
}

// Low byte first, as RIFF wants: 11025 (0x2B11) in four bytes goes out as 11 2B 00 00.
void PutLE(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 8-bit mono PCM at 11025 Hz, the sum of the given tones fading out.
std::string Tones(std::initializer_list<double> freqs, double seconds) {
    const uint32_t rate = 11025;
    const auto n = static_cast<uint32_t>(rate * seconds);
    std::string pcm;
    pcm.reserve(n);
    const double pi = std::acos(-1.0);
    for (uint32_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate, v = 0;
        for (double f : freqs) v += std::sin(2 * pi * f * t);
        // Dividing by the number of tones keeps v within -1..1, so the unsigned samples stay
        // between 28 and 228 around the silent level 128.
        v = v / static_cast<double>(freqs.size()) * (1.0 - static_cast<double>(i) / n);
        pcm.push_back(static_cast<char>(static_cast<int>(128 + 100 * v)));
    }
    std::string w = "RIFF";
    // The size after this field: 4 for "WAVE", 24 for the fmt chunk, 8 for the data header, plus n
    // one-byte samples.
    PutLE(w, 36 + n, 4);
    w += "WAVEfmt ";
    PutLE(w, 16, 4);
    PutLE(w, 1, 2);      // PCM
    PutLE(w, 1, 2);      // mono
    PutLE(w, rate, 4);
    PutLE(w, rate, 4);   // bytes per second
    PutLE(w, 1, 2);      // block align
    PutLE(w, 8, 2);      // bits
    w += "data";
    PutLE(w, n, 4);
    return w + pcm;
}

} // namespace

void SetWavePlayer(TWavePlayer P) {
    // An empty function brings back the header check, so Player() can be called at any time.
    Player() = P ? std::move(P) : [](const std::string& data, bool, bool) { return LooksLikeWave(data); };
}

bool LooksLikeWave(const std::string& Data) {
    return Data.size() >= 12 && Data.compare(0, 4, "RIFF") == 0 && Data.compare(8, 4, "WAVE") == 0;
}

void TddgWaveFile::SetWaveName(const std::string& Name) {
    if (Name.empty()) {
        FWaveName.clear();
        FData.clear();
        return;
    }
    FWaveName = std::filesystem::path(Name).filename().string();
    std::error_code ec;
    if (std::filesystem::is_regular_file(Name, ec)) LoadFromFile(Name);
}

void TddgWaveFile::LoadFromFile(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw EWaveError("Cannot open " + FileName);   // logged only: the start logs a sound it cannot load
    LoadFromStream(in);
}

void TddgWaveFile::LoadFromStream(std::istream& Stream) {
    FData.clear();
    FData.assign(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
}

void TddgWaveFile::Play() {
    if (Empty()) throw EWaveError("No wave data");
    // Runs before the player, so it is also called for a sound that the player then refuses.
    if (OnPlay) OnPlay();
    if (!Player()(FData, WavePause == wpAsync, WaveLoop == wlLoop)) throw EWaveError("Error playing sound");
}

bool TddgWaveFile::Equals(const TddgWaveFile& Other) const {
    if (Empty() && Other.Empty()) return true;
    return FData == Other.FData;
}

bool TddgWaveFile::StoresData(const TddgWaveFile* Ancestor) const {
    return Ancestor ? !Equals(*Ancestor) : !Empty();
}

std::string BuiltInClickWave() { return Tones({1800.0}, 0.02); }
std::string BuiltInChordWave() { return Tones({523.25, 659.25, 783.99}, 0.6); }
