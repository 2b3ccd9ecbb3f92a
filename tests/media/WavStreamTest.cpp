// The WAV stream reader on hand-made headers: the sample formats, RF64, chunks to skip, data sizes
// that lie, and headers that are malformed or cannot be measured. A stream ffmpeg writes into a
// pipe is measured as it arrives.
#include "media/WavStream.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One second of audio at 8000 Hz: every case must read back exactly 8000 frames.
constexpr quint32 Rate = 8000;
constexpr int Frames = 8000;

// Writes the low bytes first (little-endian). For example, Le(0x1234, 2) gives 0x34, 0x12. A
// negative sample cast to quint32 keeps its two's-complement low bytes.
QByteArray Le(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

// The size defaults to the body's length but can be set to anything, so that chunks can claim
// sizes they do not have. A body of odd length gets a pad byte, which RIFF requires and which the
// size does not count.
QByteArray Chunk(const char *id, const QByteArray &body, std::optional<quint32> size = {})
{
    QByteArray out = QByteArray(id, 4) + Le(size.value_or(quint32(body.size())), 4) + body;
    if (body.size() % 2)
        out.append('\0');
    return out;
}

// The fields of a WAVE format chunk. The byte rate is rate × block align, and block align defaults
// to channels × bits / 8. For example, stereo 16-bit gives 4 and 32000. Overriding block align
// makes the malformed cases.
QByteArray Format(quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                  std::optional<quint16> blockAlign = {})
{
    const quint16 align = blockAlign.value_or(quint16(channels * bits / 8));
    return Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) +
           Le(bits, 2);
}

// The format with tag 0xFFFE plus a 22-byte extension: valid bits, channel mask, and a sub-format
// GUID whose first two bytes hold the sample format. With knownGuid false, its last byte is
// changed, so the GUID no longer matches.
QByteArray Extensible(quint16 subTag, quint16 channels, quint16 bits, quint32 mask,
                      bool knownGuid = true)
{
    QByteArray guid = Le(subTag, 2) + QByteArray::fromHex("000000001000800000aa00389b71");
    if (!knownGuid)
        guid[15] = 0x70;
    return Format(0xFFFE, channels, Rate, bits) + Le(22, 2) + Le(bits, 2) + Le(mask, 4) + guid;
}

enum class EEncoding { Int16, Int24, Int32, Float32 };

// Every value is a multiple of 1/256, exact in every encoding: each reads back as the same float.
float Value(int frame, int channel)
{
    // A 440 Hz sine at half amplitude. The channel index shifts the phase, so the channels carry
    // different samples.
    return float(std::round(0.5 * std::sin(2 * M_PI * 440 * frame / Rate + channel) * 256) / 256);
}

QByteArray Samples(EEncoding encoding, int channels, int frames = Frames)
{
    QByteArray out;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double v = Value(f, c);
            switch (encoding) {
            case EEncoding::Int16:
                // |v| ≤ 0.5, so the scaled values fit their widths. The same holds for the 24-bit
                // and 32-bit cases below.
                out += Le(quint32(qint32(v * 32768)), 2);
                break;
            case EEncoding::Int24:
                out += Le(quint32(qint32(v * 8388608)), 3);
                break;
            case EEncoding::Int32:
                out += Le(quint32(qint32(v * 2147483648.0)), 4);
                break;
            case EEncoding::Float32:
                // The float's own bits are written, so the reader sees exactly the value computed
                // above.
                out += Le(std::bit_cast<quint32>(float(v)), 4);
                break;
            }
        }
    }
    return out;
}

QByteArray Riff(const QByteArray &chunks, const char *magic = "RIFF")
{
    // The RIFF size counts the "WAVE" tag and the chunks that follow. The magic can be replaced to
    // build a header that must be refused.
    return QByteArray(magic, 4) + Le(quint32(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// Gives the reading the reader should produce, by feeding the same values, interleaved frame by
// frame, straight into a TLoudnessMeter with the same channel weights.
TMeterReading Expected(const std::vector<double> &weights)
{
    const int channels = int(weights.size());
    std::vector<float> values(std::size_t(Frames * channels));
    for (int f = 0; f < Frames; ++f) {
        for (int c = 0; c < channels; ++c)
            values[std::size_t(f * channels + c)] = Value(f, c);
    }
    TLoudnessMeter meter(int(Rate), weights);
    meter.Add(values.data(), Frames);
    return meter.Reading();
}

struct TCase
{
    const char *Name;
    QByteArray Bytes;
    std::vector<double> Weights; // the channels' weights; empty: no reading expected
    bool FeedFails = false;      // the header is refused
};

// Valid cases cover each sample format, RF64, skipped chunks and lying sizes. The FeedFails cases
// break one header field at a time. The last three cases end before a whole frame arrives, so Feed
// succeeds but Finish has nothing to measure.
std::vector<TCase> Cases()
{
    // Stereo 16-bit PCM at 8000 Hz, shared by most cases. Together with the float format chunk
    // below, it is reused as a valid header.
    const QByteArray stereo16 = Chunk("fmt ", Format(1, 2, Rate, 16));
    const QByteArray float2 = Chunk("fmt ", Format(3, 2, Rate, 32));
    const std::vector<double> two = {1, 1};
    // In the 5.1 case, the fourth channel has weight 0 and the two surround channels 1.41. In
    // data_size_wrong, the extra "xy" is half of a 4-byte stereo frame. A rate of 4000000000 and a
    // block align of 6 (instead of 4) are each refused on their own.
    return {
        {"pcm16", Riff(stereo16 + Chunk("data", Samples(EEncoding::Int16, 2))), two},
        // A format chunk of 18 bytes (with an empty extension).
        {"pcm24_mono",
         Riff(Chunk("fmt ", Format(1, 1, Rate, 24) + Le(0, 2)) +
              Chunk("data", Samples(EEncoding::Int24, 1))),
         {1}},
        {"pcm32",
         Riff(Chunk("fmt ", Format(1, 2, Rate, 32)) + Chunk("data", Samples(EEncoding::Int32, 2))),
         two},
        {"float", Riff(float2 + Chunk("data", Samples(EEncoding::Float32, 2))), two},
        {"extensible_5_1_float",
         Riff(Chunk("fmt ", Extensible(3, 6, 32, 0x3F)) +
              Chunk("data", Samples(EEncoding::Float32, 6))),
         {1, 1, 1, 0, 1.41, 1.41}},
        {"extensible_pcm24",
         Riff(Chunk("fmt ", Extensible(1, 2, 24, 0x3)) +
              Chunk("data", Samples(EEncoding::Int24, 2))),
         two},
        // RF64 as a pipe gets it: the sizes unknown, the ds64 chunk skipped.
        {"rf64",
         Riff(Chunk("ds64", QByteArray(28, '\0')) + float2 +
                  Chunk("data", Samples(EEncoding::Float32, 2), 0xFFFFFFFF),
              "RF64"),
         two},
        // Chunks to skip, one of an odd size (with its pad byte), and a data size of 0.
        {"other_chunks",
         Riff(Chunk("LIST", QByteArray("INFOISFT\x05\0\0\0Lavf\0", 17)) + stereo16 +
              Chunk("fact", Le(Frames, 4)) + Chunk("data", Samples(EEncoding::Int16, 2), 0)),
         two},
        // The data chunk claims less than it holds; a piece of a frame at the end is dropped.
        {"data_size_wrong",
         Riff(stereo16 + Chunk("data", Samples(EEncoding::Int16, 2) + "xy", 100)), two},
        {"not_riff", Riff(stereo16, "RIFX"), {}, true},
        {"format_chunk_too_short", Riff(Chunk("fmt ", Format(1, 2, Rate, 16).left(8))), {}, true},
        {"format_chunk_huge", Riff(Chunk("fmt ", Format(1, 2, Rate, 16), 0x7FFFFFF0)), {}, true},
        {"zero_channels", Riff(Chunk("fmt ", Format(1, 0, Rate, 16, 4))), {}, true},
        {"rate_absurd", Riff(Chunk("fmt ", Format(1, 2, 4000000000u, 16))), {}, true},
        {"rate_zero", Riff(Chunk("fmt ", Format(1, 2, 0, 16))), {}, true},
        {"pcm8", Riff(Chunk("fmt ", Format(1, 2, Rate, 8))), {}, true},
        {"mp3_format", Riff(Chunk("fmt ", Format(0x55, 2, Rate, 0, 1))), {}, true},
        {"block_align_wrong", Riff(Chunk("fmt ", Format(1, 2, Rate, 16, 6))), {}, true},
        {"extensible_short", Riff(Chunk("fmt ", Format(0xFFFE, 2, Rate, 16))), {}, true},
        {"extensible_unknown_guid", Riff(Chunk("fmt ", Extensible(1, 2, 16, 3, false))), {}, true},
        {"data_before_format",
         Riff(Chunk("data", Samples(EEncoding::Int16, 2)) + stereo16),
         {},
         true},
        // The stream ends inside the header, or right after it: nothing to measure.
        {"truncated_header", Riff(stereo16).left(30), {}},
        {"no_samples", Riff(stereo16 + Chunk("data", {}, 0xFFFFFFFF)), {}},
        {"partial_frame_only", Riff(stereo16 + Chunk("data", "ab")), {}},
    };
}

} // namespace

// Each case is fed in pieces of 1 byte, 5 bytes and all at once, so that parsing cannot depend on
// where the pipe splits the data.
TEST(WavStream, HeadersAndFormats)
{
    for (const TCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        for (const qsizetype piece : {qsizetype(1), qsizetype(5), c.Bytes.size()}) {
            TWavMeterStream stream;
            bool fed = true;
            // Feed is called before the && check, so every piece is still fed after a refusal.
            // Once one piece is refused, fed stays false.
            for (qsizetype at = 0; at < c.Bytes.size(); at += piece)
                fed = stream.Feed(c.Bytes.constData() + at,
                                  std::size_t(std::min(piece, c.Bytes.size() - at))) &&
                      fed;
            EXPECT_EQ(fed, !c.FeedFails) << stream.Error().toStdString();
            // A refused stream stays refused: the caller drains the rest.
            if (c.FeedFails) {
                // A new, valid-looking start does not reset a stream that has been refused.
                EXPECT_FALSE(stream.Feed("RIFF", 4));
            }
            const std::optional<TMeterReading> reading = stream.Finish();
            // Refused headers and streams without a whole frame both give no reading and a
            // non-empty error.
            ASSERT_EQ(reading.has_value(), !c.Weights.empty()) << stream.Error().toStdString();
            if (!reading) {
                EXPECT_FALSE(stream.Error().isEmpty());
                continue;
            }
            EXPECT_TRUE(stream.Error().isEmpty());
            const TMeterReading expected = Expected(c.Weights);
            // Every case that gives a reading holds 8000 whole frames, even data_size_wrong, whose
            // data chunk claims only 100 bytes.
            EXPECT_EQ(reading->Frames, Frames);
            EXPECT_EQ(reading->Blocks, expected.Blocks);
            EXPECT_DOUBLE_EQ(reading->IntegratedLufs, expected.IntegratedLufs);
            EXPECT_DOUBLE_EQ(reading->TruePeakDbtp, expected.TruePeakDbtp);
        }
    }
}

// ffmpeg writing into a pipe cannot fill in the sizes afterwards; the stream is measured as it
// comes, in whatever pieces the pipe delivers, and reads as the same audio written to a file.
TEST(WavStream, FfmpegPipe)
{
    // ffmpeg's lavfi source gives 4 s of pink noise at 44100 Hz in stereo, as 32-bit float. The
    // fixed seed makes the file and the pipe carry identical samples.
    const QStringList source = {QStringLiteral("-f"),
                                QStringLiteral("lavfi"),
                                QStringLiteral("-i"),
                                QStringLiteral("anoisesrc=color=pink:amplitude=0.3:sample_rate="
                                               "44100:duration=4:seed=5,aformat=channel_layouts="
                                               "stereo"),
                                QStringLiteral("-c:a"),
                                QStringLiteral("pcm_f32le")};
    const QString file = Fixtures::Make(QStringLiteral("meter_pipe_pink.wav"), source);
    // The test treats an empty path as a fixture that could not be made.
    ASSERT_FALSE(file.isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    TWavMeterStream fromFile;
    ASSERT_TRUE(fromFile.Feed(bytes.constData(), std::size_t(bytes.size())));
    // The reading of the whole file at once is the reference for the piecewise reading from the
    // pipe.
    const std::optional<TMeterReading> expected = fromFile.Finish();
    ASSERT_TRUE(expected);

    QProcess ffmpeg;
    TWavMeterStream stream;
    bool fed = true;
    QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray piece = ffmpeg.readAllStandardOutput();
        // Feed is called before the && check, so every piece is fed, and one refusal keeps fed
        // false.
        fed = stream.Feed(piece.constData(), std::size_t(piece.size())) && fed;
    });
    // With "pipe:1", the WAV goes to standard output, where ffmpeg cannot go back to write the
    // sizes. "-v error" keeps ffmpeg's log to errors only.
    ffmpeg.start(
        Fixtures::FfmpegPath(),
        QStringList{QStringLiteral("-v"), QStringLiteral("error")} + source +
            QStringList{QStringLiteral("-f"), QStringLiteral("wav"), QStringLiteral("pipe:1")});
    // While waiting, QProcess emits readyReadStandardOutput, so the lambda receives most of the
    // pieces. The wait gives up after 60000 ms.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    // Output still unread when the process ends is fed here, before Finish.
    const QByteArray rest = ffmpeg.readAllStandardOutput();
    fed = stream.Feed(rest.constData(), std::size_t(rest.size())) && fed;
    EXPECT_TRUE(fed) << stream.Error().toStdString();
    const std::optional<TMeterReading> reading = stream.Finish();
    ASSERT_TRUE(reading) << stream.Error().toStdString();
    // 4 s × 44100 Hz = 176400 frames.
    EXPECT_EQ(reading->Frames, 4 * 44100);
    EXPECT_EQ(reading->Frames, expected->Frames);
    // The values must match exactly, not within a tolerance: the same samples must give the same
    // result wherever the pieces break.
    EXPECT_EQ(reading->IntegratedLufs, expected->IntegratedLufs);
    EXPECT_EQ(reading->TruePeakDbtp, expected->TruePeakDbtp);
}
