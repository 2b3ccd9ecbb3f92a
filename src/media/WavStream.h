#pragma once

#include "media/LoudnessMeter.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// Measures the loudness of a WAV byte stream as it arrives, e.g. what ffmpeg writes with
// "-f wav" into a pipe. The stream comes in pieces of any size (a piece may end inside a header or
// a sample). RIFF and RF64 streams of PCM (16, 24 or 32 bit), 32-bit float and their
// WAVE_FORMAT_EXTENSIBLE forms are read; chunks other than "fmt " and "data" are skipped. The
// writer of a pipe cannot go back to fill in sizes, so the data chunk runs to the end of the
// stream whatever size it claims.
class TWavMeterStream
{
public:
    // The sampling rates the stream may have (frames per second).
    static constexpr quint32 MinSampleRate = 4000;
    static constexpr quint32 MaxSampleRate = 768000;
    static constexpr int MaxChannels = 64;
    // A format chunk is 16 to 40 bytes; anything much larger is no format chunk.
    static constexpr quint32 MaxFormatChunk = 1024;

    TWavMeterStream();
    ~TWavMeterStream();
    TWavMeterStream(const TWavMeterStream &) = delete;
    TWavMeterStream &operator=(const TWavMeterStream &) = delete;

    // Takes the next bytes. False once the header turned out malformed or unsupported (Error()
    // says why); from then on every call returns false and ignores its bytes, so the caller can
    // keep draining the pipe.
    bool Feed(const char *data, std::size_t size);
    // The measurement after the last byte, or nothing when no valid header or no complete sample
    // frame came (Error() then says why). Bytes of an incomplete last frame are ignored.
    std::optional<TMeterReading> Finish();
    // Why the stream cannot be measured, in plain words; empty while nothing is wrong.
    QString Error() const { return ErrorText; }

private:
    enum class EState { RiffHeader, ChunkHeader, FormatChunk, SkipChunk, Data, Failed };
    enum class ESample { Int16, Int24, Int32, Float32 };

    // Collects header bytes until `want` are there; false while more are needed.
    bool Gather(const char *&data, std::size_t &size, std::size_t want);
    bool Fail(const QString &why);
    bool ReadRiffHeader();
    bool ReadChunkHeader();
    bool ReadFormat();
    bool StartData();
    void Samples(const char *data, std::size_t size);
    void Convert(const char *data, std::size_t frames);

    EState State = EState::RiffHeader;
    QString ErrorText;
    std::vector<char> Header;    // header bytes gathered so far
    std::size_t HeaderWant = 12; // how many the current header needs
    quint64 SkipRemaining = 0;   // bytes left of a chunk that is skipped
    bool HaveFormat = false;
    ESample Sample = ESample::Int16;
    int ChannelCount = 0;
    quint32 Rate = 0;
    quint32 ChannelMask = 0;
    std::size_t FrameBytes = 0;
    std::vector<char> Partial;    // the bytes of a frame cut by the end of a piece
    std::vector<float> Converted; // one batch of samples as floats
    std::unique_ptr<TLoudnessMeter> Meter;
};
