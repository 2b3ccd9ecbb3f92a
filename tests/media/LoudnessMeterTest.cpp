// The loudness meter and the WAV stream reader against ffmpeg's own meter (ebur128) on float WAV
// files made by ffmpeg, fed in awkward pieces; the meter's block counting and channel weights.
#include "media/LoudnessMeter.h"
#include "media/WavStream.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

struct TFfmpegReading
{
    double IntegratedLufs = 0;
    double TruePeakDb = 0;
};

double SummaryValue(const QString &summary, const QString &label)
{
    const QRegularExpression re(QStringLiteral("\\n\\s*") + label +
                                QStringLiteral(":\\s*(-?inf|-?[0-9.]+)"));
    const QRegularExpressionMatch m = re.match(summary);
    EXPECT_TRUE(m.hasMatch()) << "no " << label.toStdString() << " in " << summary.toStdString();
    const QString value = m.captured(1);
    return value.endsWith(QLatin1String("inf")) ? -Inf : value.toDouble();
}

// ffmpeg's own measurement: the summary "ebur128=peak=true" prints at the end.
TFfmpegReading FfmpegMeasure(const QString &file)
{
    QProcess ffmpeg;
    ffmpeg.start(Fixtures::FfmpegPath(),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                  file, QStringLiteral("-af"), QStringLiteral("ebur128=peak=true"),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    EXPECT_TRUE(ffmpeg.waitForFinished(120000));
    const QString text = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QString summary = text.mid(text.lastIndexOf(QLatin1String("Summary:")));
    return {SummaryValue(summary, QStringLiteral("I")),
            SummaryValue(summary, QStringLiteral("Peak"))};
}

QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

std::optional<TMeterReading> FeedInPieces(const QByteArray &bytes, qsizetype piece)
{
    TWavMeterStream stream;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        EXPECT_TRUE(
            stream.Feed(bytes.constData() + at, std::size_t(std::min(piece, bytes.size() - at))));
    std::optional<TMeterReading> reading = stream.Finish();
    EXPECT_TRUE(reading) << stream.Error().toStdString();
    return reading;
}

struct TFfmpegCase
{
    const char *Name;
    const char *Source; // an ffmpeg lavfi source graph
    int Rate;
    int Channels;
    double Seconds;
};

// Sines at exact levels, noise of two colours, 5.1 with a loud LFE (which must not count) and
// surrounds of their own level, low rates, a file shorter than one block, digital silence and a
// loud half followed by a very quiet one (the relative gate drops the quiet half).
const TFfmpegCase FfmpegCases[] = {
    {"sine1k_m20", "aevalsrc=0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t):s=48000:d=5", 48000, 2, 5},
    {"sine997_left_0db", "aevalsrc=sin(2*PI*997*t)|0:s=48000:d=5", 48000, 2, 5},
    {"sine_m6_44k", "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t+1):s=44100:d=5", 44100, 2, 5},
    {"pink", "anoisesrc=color=pink:amplitude=0.5:sample_rate=44100:duration=6:seed=7", 44100, 1, 6},
    {"brown", "anoisesrc=color=brown:amplitude=0.8:sample_rate=48000:duration=6:seed=3", 48000, 1,
     6},
    {"noise_5_1",
     "aevalsrc=0.2*(random(0)-0.5)|0.1*sin(2*PI*300*t)|0.2*sin(2*PI*1200*t)|0.9*sin(2*PI*50*t)|"
     "0.3*(random(0)-0.5)|0.05*sin(2*PI*3000*t):c=5.1:s=48000:d=5",
     48000, 6, 5},
    {"mono_22k", "aevalsrc=0.3*sin(2*PI*2500*t)+0.2*(random(0)-0.5):s=22050:d=5", 22050, 1, 5},
    {"mono_11k", "aevalsrc=0.4*sin(2*PI*1000*t)+0.1*(random(0)-0.5):s=11025:d=5", 11025, 1, 5},
    {"short_0_3s", "aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.3", 44100, 1, 0.3},
    {"silence", "anullsrc=r=44100:cl=stereo:d=3", 44100, 2, 3},
    {"loud_then_quiet",
     "aevalsrc=if(lt(t\\,5)\\,0.5\\,0.002)*sin(2*PI*440*t)|if(lt(t\\,5)\\,0.5\\,0.002)*sin(2*PI*"
     "440*t):s=48000:d=10",
     48000, 2, 10},
};

void PrintTo(const TFfmpegCase &c, std::ostream *out)
{
    *out << c.Name;
}

class LoudnessVersusFfmpeg : public testing::TestWithParam<TFfmpegCase>
{};

QString MakeFloatWav(const TFfmpegCase &c)
{
    return Fixtures::Make(QStringLiteral("meter_%1.wav").arg(QLatin1String(c.Name)),
                          {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QLatin1String(c.Source), QStringLiteral("-c:a"),
                           QStringLiteral("pcm_f32le")});
}

} // namespace

TEST_P(LoudnessVersusFfmpeg, AgreesInAnyPieces)
{
    const TFfmpegCase &c = GetParam();
    const QString file = MakeFloatWav(c);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray bytes = ReadAll(file);
    const TFfmpegReading ffmpeg = FfmpegMeasure(file);

    const std::optional<TMeterReading> whole = FeedInPieces(bytes, 4093);
    ASSERT_TRUE(whole);
    const auto frames = qint64(std::llround(c.Seconds * c.Rate));
    EXPECT_EQ(whole->Frames, frames);
    EXPECT_EQ(whole->Blocks, frames * 10 / c.Rate >= 4 ? int(frames * 10 / c.Rate) - 3 : 0);
    if (ffmpeg.IntegratedLufs <= -69.95) // ffmpeg's way of saying that nothing was above the gates
        EXPECT_EQ(whole->IntegratedLufs, -Inf);
    else
        EXPECT_NEAR(whole->IntegratedLufs, ffmpeg.IntegratedLufs, 0.1);
    if (ffmpeg.TruePeakDb == -Inf)
        EXPECT_EQ(whole->TruePeakDbtp, -Inf);
    else
        EXPECT_NEAR(whole->TruePeakDbtp, ffmpeg.TruePeakDb, 0.2);

    // The pieces change nothing, not even the last bit.
    for (const qsizetype piece : {1, 7}) {
        const std::optional<TMeterReading> other = FeedInPieces(bytes, piece);
        ASSERT_TRUE(other) << piece;
        EXPECT_EQ(other->IntegratedLufs, whole->IntegratedLufs) << piece;
        EXPECT_EQ(other->TruePeakDbtp, whole->TruePeakDbtp) << piece;
        EXPECT_EQ(other->Frames, whole->Frames) << piece;
        EXPECT_EQ(other->Blocks, whole->Blocks) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LoudnessVersusFfmpeg, testing::ValuesIn(FfmpegCases),
                         [](const testing::TestParamInfo<TFfmpegCase> &param) {
                             return std::string(param.param.Name);
                         });

// Known values that do not depend on ffmpeg: a 997 Hz sine at 0 dBFS on one front channel reads
// -3.01 LUFS and peaks at 0 dBTP; at -20 dBFS on both channels it reads -23.01 + 3.01.
TEST(LoudnessMeter, KnownSineLevels)
{
    struct TCase
    {
        double Amplitude;
        double Frequency;
        int Rate;
        bool BothChannels;
        double Lufs;
    };
    const TCase cases[] = {
        {1.0, 997, 48000, false, -3.01},
        {1.0, 997, 44100, false, -3.01},
        {0.1, 997, 48000, true, -20.0},
    };
    for (const TCase &c : cases) {
        TLoudnessMeter meter(c.Rate, {1.0, 1.0});
        std::vector<float> samples(std::size_t(c.Rate) * 2 * 4);
        for (std::size_t f = 0; f < samples.size() / 2; ++f) {
            const double v = c.Amplitude * std::sin(2 * M_PI * c.Frequency * double(f) / c.Rate);
            samples[2 * f] = float(v);
            samples[2 * f + 1] = c.BothChannels ? float(v) : 0.0f;
        }
        meter.Add(samples.data(), samples.size() / 2);
        const TMeterReading reading = meter.Reading();
        EXPECT_NEAR(reading.IntegratedLufs, c.Lufs, 0.02) << c.Rate << " " << c.Amplitude;
        EXPECT_NEAR(reading.TruePeakDbtp, 20 * std::log10(c.Amplitude), 0.02);
        EXPECT_EQ(reading.Blocks, 37);
    }
}

// 100 ms steps start at round(k * rate / 10), so blocks come out right at rates not divisible by
// ten; nothing before the first full 400 ms block.
TEST(LoudnessMeter, CountsBlocksAtAnyRate)
{
    struct TCase
    {
        int Rate;
        qint64 Frames;
        int Blocks;
    };
    const TCase cases[] = {
        {48000, 19199, 0}, {48000, 19200, 1}, {48000, 48000, 7}, {11025, 4409, 0},
        {11025, 4410, 1},  {11025, 11025, 7}, {8000, 3199, 0},
    };
    for (const TCase &c : cases) {
        TLoudnessMeter meter(c.Rate, {1.0});
        const std::vector<float> samples(std::size_t(c.Frames), 0.25f);
        meter.Add(samples.data(), samples.size());
        const TMeterReading reading = meter.Reading();
        EXPECT_EQ(reading.Frames, c.Frames);
        EXPECT_EQ(reading.Blocks, c.Blocks) << c.Rate << " Hz, " << c.Frames << " frames";
        EXPECT_EQ(std::isinf(reading.IntegratedLufs), c.Blocks == 0);
    }
}

TEST(LoudnessMeter, ChannelWeightsFromMask)
{
    struct TCase
    {
        quint32 Mask;
        int Channels;
        std::vector<double> Weights;
    };
    const TCase cases[] = {
        {0, 3, {1, 1, 1}},
        {0x3F, 6, {1, 1, 1, 0, 1.41, 1.41}},  // 5.1 with back channels
        {0x60F, 6, {1, 1, 1, 0, 1.41, 1.41}}, // 5.1 with side channels
        {0x63F, 8, {1, 1, 1, 0, 1.41, 1.41, 1.41, 1.41}},
        {0x4, 1, {1}},
        {0x3, 4, {1, 1, 1, 1}},      // channels beyond the mask
        {0x3F, 2, {1, 1}},           // mask bits beyond the channels
        {0x8 | 0x100, 2, {0, 1.41}}, // LFE and back centre
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ChannelWeightsFromMask(c.Mask, c.Channels), c.Weights) << std::hex << c.Mask;
}
