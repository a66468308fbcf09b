#include "ui/services/WavePlayerQt.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

uint32_t LE(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// One sound at a time, as the terminal's speaker plays them.
struct TChannel {
    std::unique_ptr<QAudioSink> Sink;
    std::unique_ptr<QBuffer> Buffer;
    QByteArray Bytes;
    bool Loop = false;

    // Until a sound has been heard to its end (the device still holds its last part
    // after the sink has read it all), it is playing.
    bool Busy() const { return Sink && Sink->state() != QAudio::StoppedState && !Loop; }
    void Stop() {
        if (Sink) {
            QObject::disconnect(Sink.get(), nullptr, nullptr, nullptr);
            Sink->stop();
        }
        Sink.reset();
        Buffer.reset();
    }
};

// Kept to the end of the process: a sink must not outlive the application object in a
// static destructor; UnwireProgram stops it while the application still runs.
TChannel& Channel() {
    static auto* channel = new TChannel;
    return *channel;
}

// A sync sound is played as an async one: waiting for it would need a nested event loop,
// which lets timers and queued work run inside whatever asked for the sound.
bool Play(const std::string& Data, bool /*Async*/, bool Loop) {
    TWavePcm pcm;
    if (!ParseWavePcm(Data, pcm)) return false;
    if (!QCoreApplication::instance()) return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return true;  // no speaker: nothing to hear

    QAudioFormat format;
    format.setChannelCount(pcm.Channels);
    format.setSampleRate(pcm.SampleRate);
    format.setSampleFormat(pcm.BitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return false;

    TChannel& ch = Channel();
    if (ch.Busy()) return false;  // the sound already playing goes on
    ch.Stop();
    ch.Bytes = QByteArray(pcm.Samples.data(), static_cast<qsizetype>(pcm.Samples.size()));
    // The sink may hold back what it buffered when its source runs dry: a tail of silence
    // makes that the part nobody hears.
    if (!Loop) ch.Bytes.append(QByteArray(format.bytesForDuration(300000), pcm.BitsPerSample == 8 ? '\x80' : '\0'));
    ch.Buffer = std::make_unique<QBuffer>(&ch.Bytes);
    ch.Buffer->open(QIODevice::ReadOnly);
    ch.Sink = std::make_unique<QAudioSink>(device, format);
    ch.Loop = Loop;
    QAudioSink* sink = ch.Sink.get();
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State s) {
        TChannel& c = Channel();
        if (s != QAudio::IdleState || c.Sink.get() != sink) return;
        if (c.Loop) {
            c.Buffer->seek(0);
            return;
        }
        // Stopping now would drop what the device has not played yet.
        const QAudioFormat f = sink->format();
        const qint64 left = f.durationForBytes(static_cast<qint32>(c.Bytes.size())) - sink->processedUSecs() +
                            f.durationForBytes(static_cast<qint32>(sink->bufferSize()));
        QTimer::singleShot(static_cast<int>(std::max<qint64>(0, left) / 1000) + 50, sink, [sink] { sink->stop(); });
    });
    sink->start(ch.Buffer.get());
    if (sink->error() != QAudio::NoError) {
        ch.Stop();
        return false;
    }
    return true;
}

} // namespace

bool ParseWavePcm(const std::string& Data, TWavePcm& Out) {
    if (!LooksLikeWave(Data)) return false;
    bool haveFormat = false, haveData = false;
    size_t at = 12;
    while (at + 8 <= Data.size()) {
        const std::string id = Data.substr(at, 4);
        const uint64_t size = LE(Data, at + 4, 4);
        const size_t body = at + 8;
        const size_t avail = Data.size() - body;
        if (id == "fmt ") {
            if (size < 16 || avail < 16) return false;
            if (LE(Data, body, 2) != 1) return false;  // only plain PCM
            Out.Channels = static_cast<int>(LE(Data, body + 2, 2));
            Out.SampleRate = static_cast<int>(LE(Data, body + 4, 4));
            Out.BitsPerSample = static_cast<int>(LE(Data, body + 14, 2));
            haveFormat = true;
        } else if (id == "data") {
            // A short last chunk is played as far as it goes.
            Out.Samples = Data.substr(body, static_cast<size_t>(std::min<uint64_t>(size, avail)));
            haveData = true;
        }
        if (size > avail) break;
        at = body + static_cast<size_t>(size) + (size & 1);
    }
    if (!haveFormat || !haveData) return false;
    if (Out.Channels < 1 || Out.Channels > 2 || Out.SampleRate < 1000 || Out.SampleRate > 192000) return false;
    if (Out.BitsPerSample != 8 && Out.BitsPerSample != 16) return false;
    const size_t frame = static_cast<size_t>(Out.Channels * Out.BitsPerSample / 8);
    Out.Samples.resize(Out.Samples.size() / frame * frame);
    return !Out.Samples.empty();
}

TWavePlayer QtWavePlayer() { return Play; }

bool QtWavePlayerPlaying() { return Channel().Busy(); }

void StopQtWavePlayer() { Channel().Stop(); }
