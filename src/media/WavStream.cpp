/*
 * Parses a WAV byte stream as it arrives and feeds its samples to a loudness meter. Feed drives a
 * state machine through the 12-byte RIFF header and then the chunk headers. The "fmt " chunk is
 * collected whole and checked, other chunks are skipped, and "data" starts the meter. Header bytes
 * split across calls accumulate in Header through Gather, and sample frames split across calls
 * accumulate in Partial. Samples become floats in Converted, at most BatchFrames frames at a time,
 * before each Meter->Add, and Finish reads the meter after the last byte.
 */
#include "media/WavStream.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatFloat = 3;
constexpr quint16 FormatExtensible = 0xFFFE;
constexpr std::size_t ChunkHeaderBytes = 8;
constexpr std::size_t BasicFormatBytes = 16;
constexpr std::size_t ExtensibleFormatBytes = 40;
// The sub-format GUID of an extensible format chunk: the format code, then these 14 bytes.
constexpr unsigned char SubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Samples converted per call of the meter.
constexpr std::size_t BatchFrames = 4096;

// Reads a little-endian value from unaligned bytes; each caller has already gathered enough bytes
// for it.
template <typename T> T Le(const char *bytes)
{
    return qFromLittleEndian<T>(bytes);
}

bool HasId(const char *bytes, const char *id)
{
    return std::memcmp(bytes, id, 4) == 0;
}

} // namespace

TWavMeterStream::TWavMeterStream() = default;
TWavMeterStream::~TWavMeterStream() = default;

bool TWavMeterStream::Feed(const char *data, std::size_t size)
{
    // Each pass either consumes bytes or completes a header and switches state, so the loop ends.
    // Once the state is Failed, the rest of the piece is left unread.
    while (size > 0 && State != EState::Failed) {
        switch (State) {
        case EState::RiffHeader:
            if (Gather(data, size, 12))
                ReadRiffHeader();
            break;
        case EState::ChunkHeader:
            if (Gather(data, size, ChunkHeaderBytes))
                ReadChunkHeader();
            break;
        case EState::FormatChunk:
            if (Gather(data, size, HeaderWant))
                ReadFormat();
            break;
        case EState::SkipChunk: {
            // A skipped chunk may be larger than any piece, so SkipRemaining is 64-bit and is
            // counted down over as many calls as the chunk needs.
            const std::size_t n = std::size_t(std::min<quint64>(SkipRemaining, size));
            data += n;
            size -= n;
            SkipRemaining -= n;
            if (SkipRemaining == 0)
                State = EState::ChunkHeader;
            break;
        }
        case EState::Data:
            // The data chunk's declared size is ignored, so every later byte is treated as sample
            // data.
            Samples(data, size);
            size = 0;
            break;
        case EState::Failed:
            break;
        }
    }
    return State != EState::Failed;
}

std::optional<TMeterReading> TWavMeterStream::Finish()
{
    if (State == EState::Failed)
        return std::nullopt;
    // Without a meter, the stream never reached a data chunk header, even though the headers
    // before it may have been valid.
    if (!Meter) {
        ErrorText = QStringLiteral("The WAV stream ended before its audio data.");
        return std::nullopt;
    }
    const TMeterReading reading = Meter->Reading();
    if (reading.Frames == 0) {
        ErrorText = QStringLiteral("The WAV stream holds no audio samples.");
        return std::nullopt;
    }
    return reading;
}

bool TWavMeterStream::Gather(const char *&data, std::size_t &size, std::size_t want)
{
    // want counts the whole header, so n only tops up what earlier pieces left. With want 8 and 5
    // bytes already held, at most 3 are taken.
    const std::size_t n = std::min(size, want - Header.size());
    Header.insert(Header.end(), data, data + n);
    data += n;
    size -= n;
    return Header.size() == want;
}

bool TWavMeterStream::Fail(const QString &why)
{
    State = EState::Failed;
    ErrorText = why;
    Header.clear();
    return false;
}

bool TWavMeterStream::ReadRiffHeader()
{
    const char *h = Header.data();
    // RF64 keeps its real sizes in a "ds64" chunk; neither the container's size nor the data
    // chunk's is used here, so that chunk is skipped like any other.
    if (!(HasId(h, "RIFF") || HasId(h, "RF64")) || !HasId(h + 8, "WAVE"))
        return Fail(QStringLiteral("This is no WAV stream: it does not begin with a RIFF or RF64 "
                                   "header of type WAVE."));
    Header.clear();
    State = EState::ChunkHeader;
    return true;
}

bool TWavMeterStream::ReadChunkHeader()
{
    const char *h = Header.data();
    // Both ids are read before Header.clear() because h points into Header.
    const quint32 size = Le<quint32>(h + 4);
    const bool format = HasId(h, "fmt ");
    const bool audio = HasId(h, "data");
    Header.clear();
    if (audio)
        return StartData();
    if (format) {
        if (size < BasicFormatBytes)
            return Fail(QStringLiteral("The WAV format chunk is too short (%1 bytes).").arg(size));
        if (size > MaxFormatChunk)
            return Fail(QStringLiteral("The WAV format chunk is too large (%1 bytes).").arg(size));
        // HeaderWant is the chunk's declared size, so Gather collects the whole chunk, extension
        // bytes included, before ReadFormat runs. MaxFormatChunk bounds that buffer.
        HeaderWant = size;
        // Chunks of an odd size are followed by a pad byte.
        SkipRemaining = size & 1u;
        State = EState::FormatChunk;
        return true;
    }
    // Example: a 13-byte "LIST" chunk gives 13 + 1 = 14 bytes to skip, while a chunk of size zero
    // goes straight to the next chunk header.
    SkipRemaining = quint64(size) + (size & 1u);
    State = SkipRemaining > 0 ? EState::SkipChunk : EState::ChunkHeader;
    return true;
}

bool TWavMeterStream::ReadFormat()
{
    const char *h = Header.data();
    const std::size_t length = Header.size();
    quint16 tag = Le<quint16>(h);
    const quint16 channels = Le<quint16>(h + 2);
    const quint32 rate = Le<quint32>(h + 4);
    const quint16 blockAlign = Le<quint16>(h + 12);
    const quint16 bits = Le<quint16>(h + 14);
    quint32 mask = 0;
    if (tag == FormatExtensible) {
        // The extension size at offset 16 must cover the channel mask and the sub-format that
        // follow it.
        if (length < ExtensibleFormatBytes || Le<quint16>(h + 16) < 22)
            return Fail(QStringLiteral("The WAV format chunk is too short for its extensible "
                                       "format (%1 bytes).")
                            .arg(length));
        mask = Le<quint32>(h + 20);
        if (std::memcmp(h + 26, SubFormatTail, sizeof SubFormatTail) != 0)
            return Fail(QStringLiteral("The WAV stream's extensible format has an unknown "
                                       "sub-format."));
        // The sub-format's first two bytes replace the tag, so extensible PCM or float streams are
        // classified like basic ones below.
        tag = Le<quint16>(h + 24);
    }
    Header.clear();

    if (tag == FormatPcm && bits == 16)
        Sample = ESample::Int16;
    else if (tag == FormatPcm && bits == 24)
        Sample = ESample::Int24;
    else if (tag == FormatPcm && bits == 32)
        Sample = ESample::Int32;
    else if (tag == FormatFloat && bits == 32)
        Sample = ESample::Float32;
    else if (tag == FormatPcm || tag == FormatFloat)
        return Fail(QStringLiteral("The WAV stream's samples are %1-bit %2, which cannot be "
                                   "measured (16, 24 or 32-bit integer, 32-bit float).")
                        .arg(bits)
                        .arg(tag == FormatPcm ? QStringLiteral("integers")
                                              : QStringLiteral("floating point")));
    else
        return Fail(QStringLiteral("The WAV stream's sample format %1 cannot be measured (only "
                                   "PCM and floating point).")
                        .arg(tag));
    if (channels == 0)
        return Fail(QStringLiteral("The WAV stream has no channels."));
    if (channels > MaxChannels)
        return Fail(
            QStringLiteral("The WAV stream has %1 channels, more than can be measured (%2).")
                .arg(channels)
                .arg(MaxChannels));
    if (rate < MinSampleRate || rate > MaxSampleRate)
        return Fail(QStringLiteral("The WAV stream's sampling rate of %1 Hz cannot be measured "
                                   "(%2 to %3 Hz).")
                        .arg(rate)
                        .arg(MinSampleRate)
                        .arg(MaxSampleRate));
    // Example: 2 channels of 24 bits give 2 × 3 = 6 bytes per frame, and blockAlign must equal
    // that.
    const std::size_t frameBytes = std::size_t(channels) * (bits / 8u);
    if (blockAlign != frameBytes)
        return Fail(QStringLiteral("The WAV stream's block alignment of %1 bytes does not fit %2 "
                                   "channels of %3 bits.")
                        .arg(blockAlign)
                        .arg(channels)
                        .arg(bits));

    HaveFormat = true;
    ChannelCount = channels;
    Rate = rate;
    ChannelMask = mask;
    FrameBytes = frameBytes;
    // A pad byte after an odd-sized format chunk is skipped before the next chunk header is read.
    State = SkipRemaining > 0 ? EState::SkipChunk : EState::ChunkHeader;
    return true;
}

bool TWavMeterStream::StartData()
{
    if (!HaveFormat)
        return Fail(QStringLiteral("The WAV stream's audio data comes before its format chunk."));
    // The channel mask, which is zero for a basic format chunk, chooses the per-channel weights.
    Meter = std::make_unique<TLoudnessMeter>(int(Rate),
                                             ChannelWeightsFromMask(ChannelMask, ChannelCount));
    // Converted holds exactly one batch, so Convert never writes past its end.
    Converted.resize(BatchFrames * std::size_t(ChannelCount));
    Partial.reserve(FrameBytes);
    State = EState::Data;
    return true;
}

void TWavMeterStream::Samples(const char *data, std::size_t size)
{
    // A frame begun in an earlier piece is completed first, which keeps the later frames aligned.
    // If this piece is still too short to finish it, its bytes are kept and nothing more happens.
    if (!Partial.empty()) {
        const std::size_t n = std::min(size, FrameBytes - Partial.size());
        Partial.insert(Partial.end(), data, data + n);
        data += n;
        size -= n;
        if (Partial.size() < FrameBytes)
            return;
        Convert(Partial.data(), 1);
        Partial.clear();
    }
    while (size >= FrameBytes) {
        // Example: 40000 bytes of 4-byte frames give 10000 frames, converted in batches of 4096,
        // 4096 and 1808.
        const std::size_t frames = std::min(size / FrameBytes, BatchFrames);
        Convert(data, frames);
        data += frames * FrameBytes;
        size -= frames * FrameBytes;
    }
    // Fewer than FrameBytes bytes are left here; they begin the next partial frame.
    Partial.assign(data, data + size);
}

void TWavMeterStream::Convert(const char *data, std::size_t frames)
{
    const std::size_t count = frames * std::size_t(ChannelCount);
    float *out = Converted.data();
    switch (Sample) {
    case ESample::Int16:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = float(Le<qint16>(data + 2 * i)) * (1.0f / 32768.0f);
        break;
    case ESample::Int24:
        for (std::size_t i = 0; i < count; ++i) {
            const auto *b = reinterpret_cast<const unsigned char *>(data + 3 * i);
            // The three bytes into the top of a 32-bit value keep the sign.
            const qint32 v = qint32(quint32(b[0]) << 8 | quint32(b[1]) << 16 | quint32(b[2]) << 24);
            // Example: the bytes 00 00 80 become 0x80000000, which is -2^31, and scale to -1.0.
            out[i] = float(v) * (1.0f / 2147483648.0f);
        }
        break;
    case ESample::Int32:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = float(Le<qint32>(data + 4 * i)) * (1.0f / 2147483648.0f);
        break;
    case ESample::Float32:
        for (std::size_t i = 0; i < count; ++i) {
            const float v = std::bit_cast<float>(Le<quint32>(data + 4 * i));
            // Bytes from outside may hold NaN or infinity, which would stick in the filters.
            out[i] = std::isfinite(v) ? v : 0.0f;
        }
        break;
    }
    Meter->Add(out, frames);
}
