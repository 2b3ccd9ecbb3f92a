// The composed argument lists run through the real ffmpeg on fixtures; ffprobe checks that each
// output is what the settings asked for.
#include "ConvertTestUtil.h"
#include "base/ConRun.h"
#include "convert/EncodingParams.h"
#include "support/Fixtures.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fields read from ffprobe for one output file. ok stays false when the file has no audio stream.
// Codec, rate and channel count come only from the first audio stream. audioStreams and hasVideo
// cover every stream in the file.
struct Probe
{
    bool ok = false;
    QString codec;
    int bitrate = 0; // bit/s of the first audio stream, or of the file when the stream has none
    int sampleRate = 0;
    int channels = 0;
    double duration = 0; // s
    // Counts every audio stream, so a test can check that the -map option kept just one.
    int audioStreams = 0;
    // Set when any stream is video, so a test can check that -vn dropped the picture.
    bool hasVideo = false;
};

// Runs ffprobe on the file and asks for both the stream list and the format section as JSON,
// waiting up to 60 s. Output that does not parse as JSON gives an empty object, so callers then
// read zeros and empty strings rather than an error.
QJsonObject ProbeJson(const QString &file)
{
    QProcess p;
    p.start(Fixtures::FfprobePath(),
            {"-v", "error", "-show_streams", "-show_format", "-of", "json", file});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

Probe ProbeFile(const QString &file)
{
    Probe r;
    const QJsonObject root = ProbeJson(file);
    const QJsonObject format = root["format"].toObject();
    // ffprobe writes durations and bit rates as JSON strings, hence toString() before the number
    // conversion; a missing key yields 0.
    r.duration = format["duration"].toString().toDouble();
    for (const QJsonValue v : root["streams"].toArray()) {
        const QJsonObject s = v.toObject();
        if (s["codec_type"] == "video")
            r.hasVideo = true;
        if (s["codec_type"] != "audio")
            continue;
        // The post-increment lets the first audio stream through (it sees 0). Later audio streams
        // are only counted, so they never overwrite the first one's fields.
        if (r.audioStreams++ > 0)
            continue;
        r.ok = true;
        r.codec = s["codec_name"].toString();
        // A stream without its own bit_rate reads 0 here and takes the container's overall rate in
        // the next step.
        r.bitrate = s["bit_rate"].toString().toInt();
        if (r.bitrate == 0)
            r.bitrate = format["bit_rate"].toString().toInt();
        r.sampleRate = s["sample_rate"].toString().toInt();
        // channels is a JSON number, not a string, so it is read with toInt() directly.
        r.channels = s["channels"].toInt();
    }
    return r;
}

// What the analysis leaves in the record for the conversion: codec, rate, stream number, length.
TVideoFileInfo AnalyseWithFfprobe(const QString &file)
{
    // Fills only what the composition reads from the analysis, so a test can alter a field
    // afterwards and pass the record to ConvertWith.
    TVideoFileInfo fi;
    const QJsonObject root = ProbeJson(file);
    fi.FileName = file;
    // The cast truncates: a duration of "5.02" becomes 5 s.
    fi.Seconds = quint32(root["format"].toObject()["duration"].toString().toDouble());
    int n = 0;
    for (const QJsonValue v : root["streams"].toArray()) {
        const QJsonObject s = v.toObject();
        if (s["codec_type"] != "audio")
            continue;
        // Audio streams are numbered from 0 in the order they appear. The container's own index
        // goes to StreamIndex, which the -map option uses.
        TAudioStreamInfo &a = fi.AudioStreams[n++];
        a.Exists = true;
        // Both texts get the short ffprobe name. A test that needs the descriptive text to differ
        // must set Codec itself.
        a.Codec = a.CodecFF = s["codec_name"].toString();
        // Stored in kbit/s: 128000 becomes 128. A missing rate gives 0, which the composition
        // treats as unknown.
        a.Bitrate = s["bit_rate"].toString().toInt() / 1000;
        a.SamplingRate = s["sample_rate"].toString().toInt();
        a.Channels = quint8(s["channels"].toInt());
        a.StreamIndex = quint8(s["index"].toInt());
    }
    fi.NumberOfAudioStreams = quint8(n);
    return fi;
}

// Each test gets a fresh temporary directory for its outputs. m_last keeps the parameters of the
// latest conversion, so a test can inspect the argument list it ran.
class EncodingFfmpeg : public testing::Test
{
protected:
    // An ASSERT in SetUp stops the test when the temporary directory could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Composes for the input and settings, runs ffmpeg with the argument list and probes the
    // output. ext is the output extension GetExt chose.
    Probe Convert(const QString &input, const TEncoderControls &c, QString *ext = nullptr,
                  const std::optional<TChapterRange> &chapter = std::nullopt,
                  const QString &outName = QStringLiteral("out"))
    {
        // The record comes from ffprobe rather than from the program's own analysis, so only the
        // fields AnalyseWithFfprobe fills are set.
        const TVideoFileInfo fi = AnalyseWithFfprobe(input);
        return ConvertWith(input, fi, c, ext, chapter, outName);
    }

    Probe ConvertWith(const QString &input, const TVideoFileInfo &fi, const TEncoderControls &c,
                      QString *ext = nullptr,
                      const std::optional<TChapterRange> &chapter = std::nullopt,
                      const QString &outName = QStringLiteral("out"))
    {
        // With true the extension comes back with its dot, as ".mp3". The output file name is
        // built from it, so the file ffprobe reads has the extension the settings chose.
        const QString e = GetExt(c, fi, true);
        if (ext)
            *ext = e;
        TEncodingParams ep;
        ep.fIn = input;
        ep.fOut = m_dir.filePath(outName + e);
        TEncodingContext ctx;
        ctx.FFmpegPath = Fixtures::FfmpegPath();
        // ApplyExtractFallback has to run after the composition because it edits the composed
        // argument lists. It gets the extension so that it can see whether the fallback was
        // chosen.
        GetEncodingParams(ep, c, fi, ctx, chapter);
        ApplyExtractFallback(ep, c, e);
        // Saved before the run, so a test can still read the arguments when ffmpeg fails.
        m_last = ep;
        // EXPECT rather than ASSERT: a damaged composition is reported, and ffmpeg still runs so
        // that its output also appears.
        EXPECT_FALSE(EncodingParamsError(ep));
        QStringList lines;
        // The console lines are gathered only so that they can be shown when the exit code is not
        // 0.
        const int code = RunConsoleResult(OnePassCommand(ep), lines).ExitCode;
        EXPECT_EQ(code, 0) << lines.join('\n').toStdString();
        // Catches a run that exits with 0 but writes an empty or missing file.
        EXPECT_TRUE(QFileInfo(ep.fOut).size() > 0) << ep.fOut.toStdString();
        return ProbeFile(ep.fOut);
    }

    QTemporaryDir m_dir;
    TEncodingParams m_last;
};

// Leaves every other setting at the TEncoderControls defaults, so a test names only what it
// changes.
TEncoderControls Controls(int format)
{
    TEncoderControls c;
    c.OutputFormat = format;
    return c;
}

} // namespace

TEST_F(EncodingFfmpeg, Mp3Cbr192With44100Stereo)
{
    TEncoderControls c = Controls(ofMp3);
    c.AudioBitrate = "192";
    c.AudioSampling = "44100";
    c.AudioChannels = "2 - Stereo";
    QString ext;
    const Probe p = Convert(Fixtures::FlvAac(), c, &ext);
    EXPECT_EQ(ext, ".mp3");
    EXPECT_EQ(p.codec, "mp3");
    // At constant bit rate ffprobe reports the requested rate exactly.
    EXPECT_EQ(p.bitrate, 192000);
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    // The FlvAac fixture lasts about 5 s.
    EXPECT_NEAR(p.duration, 5.0, 0.15);
    EXPECT_FALSE(p.hasVideo);
}

TEST_F(EncodingFfmpeg, Mp3CbrAutoFollowsSourceRounded)
{
    // Source MP3 in the FLV; "Auto" takes its rate rounded to an MPEG rate within 64..320.
    const TVideoFileInfo fi = AnalyseWithFfprobe(Fixtures::FlvMp3());
    // Recomputes what "Auto" should give: a rate of 0 or less counts as 128. The result is then
    // rounded into 64..320, so a 93 kbit/s source gives 96.
    const int expected = RoundToMp3Bitrate(
        fi.AudioStreams[0].Bitrate <= 0 ? 128 : fi.AudioStreams[0].Bitrate, 64, 320);
    const Probe p = ConvertWith(Fixtures::FlvMp3(), fi, Controls(ofMp3));
    EXPECT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.bitrate, expected * 1000);
    // No sampling rate was set, so the source's rate is kept.
    EXPECT_EQ(p.sampleRate, 44100);
}

TEST_F(EncodingFfmpeg, Mp3AbrAndPreset)
{
    TEncoderControls c = Controls(ofMp3);
    c.BitrateMode = bmAbr;
    c.AudioBitrate = "96";
    c.AudioChannels = "1 - Mono";
    Probe p = Convert(Fixtures::FlvAac(), c);
    // At average bit rate the measured rate only approaches 96 kbit/s, so the test checks the -abr
    // option and a wide range of rates.
    EXPECT_TRUE(m_last.Args_OnePass.contains("-abr"));
    EXPECT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.channels, 1);
    // No rate was asked for, so the 48 kHz of the AAC source is kept.
    EXPECT_EQ(p.sampleRate, 48000);
    EXPECT_GT(p.bitrate, 40000);
    EXPECT_LT(p.bitrate, 160000);

    c = Controls(ofMp3);
    c.BitrateMode = bmPreset;
    c.Preset = 0; // 320 kbit/s CBR
    p = Convert(Fixtures::FlvAac(), c, nullptr, std::nullopt, "preset0");
    EXPECT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.bitrate, 320000);

    c.Preset = 3; // -V 2: variable rate
    p = Convert(Fixtures::FlvAac(), c, nullptr, std::nullopt, "preset3");
    EXPECT_EQ(p.codec, "mp3");
    // A variable rate has no fixed value to compare, so the test checks the quality option
    // instead.
    EXPECT_TRUE(m_last.Args_OnePass.contains("-q:a"));
    EXPECT_NEAR(p.duration, 5.0, 0.15);
}

TEST_F(EncodingFfmpeg, WavWithSamplingChannelsAndVolume)
{
    TEncoderControls c = Controls(ofWav);
    c.AudioSampling = "22050";
    c.AudioChannels = "1 - Mono";
    // 150 % becomes the filter volume=1.50; only its presence in a valid file is checked.
    c.AudioVolume = 150;
    QString ext;
    const Probe p = Convert(Fixtures::FlvMp3(), c, &ext);
    EXPECT_EQ(ext, ".wav");
    // 16-bit little-endian PCM is the WAV encoder's default sample format.
    EXPECT_EQ(p.codec, "pcm_s16le");
    EXPECT_EQ(p.sampleRate, 22050);
    EXPECT_EQ(p.channels, 1);
    EXPECT_NEAR(p.duration, 5.0, 0.15);
}

TEST_F(EncodingFfmpeg, ExtractCopiesTheChosenTrack)
{
    QString ext;
    Probe p = Convert(Fixtures::FlvAac(), Controls(ofExtract), &ext);
    // A stream copy keeps AAC, which goes into an .m4a file.
    EXPECT_EQ(ext, ".m4a");
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.sampleRate, 48000);
    EXPECT_EQ(p.channels, 2);
    EXPECT_FALSE(p.hasVideo);

    TEncoderControls c = Controls(ofExtract);
    c.AudioTrackNo = 2; // the AAC stereo track of the two
    p = Convert(Fixtures::TwoAudioTracks(), c, &ext, std::nullopt, "track2");
    EXPECT_EQ(ext, ".m4a");
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    // Only the chosen track reaches the output.
    EXPECT_EQ(p.audioStreams, 1);

    c.AudioTrackNo = 1; // the MP3 mono track
    p = Convert(Fixtures::TwoAudioTracks(), c, &ext, std::nullopt, "track1");
    // The extension follows the codec of the chosen track, so the MP3 track gets .mp3.
    EXPECT_EQ(ext, ".mp3");
    EXPECT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.sampleRate, 22050);
    EXPECT_EQ(p.channels, 1);

    // MP3 of the second track: the map picks it even when encoding.
    c = Controls(ofMp3);
    c.AudioTrackNo = 2;
    c.AudioBitrate = "128";
    p = Convert(Fixtures::TwoAudioTracks(), c, &ext, std::nullopt, "track2mp3");
    EXPECT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
}

TEST_F(EncodingFfmpeg, ExtractFallbackDecodesToWav)
{
    // The analysis names a codec outside the table: the stream is decoded into WAV.
    TVideoFileInfo fi = AnalyseWithFfprobe(Fixtures::FlvAac());
    // cook is not in the codec-to-extension table, so GetExt returns ".WAV". Its upper case sets
    // it apart from the ".wav" a PCM source gets. The real AAC input still decodes, so only the
    // record drives the fallback.
    fi.AudioStreams[0].CodecFF = QStringLiteral("cook");
    QString ext;
    const Probe p = ConvertWith(Fixtures::FlvAac(), fi, Controls(ofExtract), &ext);
    EXPECT_EQ(ext, ".WAV");
    // No argument may be "copy": the stream copy was taken out and ffmpeg encodes with the WAV
    // default.
    EXPECT_FALSE(m_last.Args_OnePass.contains("copy"));
    EXPECT_EQ(p.codec, "pcm_s16le");
    EXPECT_EQ(p.sampleRate, 48000);
}

TEST_F(EncodingFfmpeg, TimeRangesCutTheRightLength)
{
    // Start beyond 40 s: fast seek before the input, 40 s decoded after it.
    const QString longFile = Fixtures::FlvMp3Long(60);
    TEncoderControls c = Controls(ofMp3);
    c.AudioBitrate = "128";
    c.TimeStart = true;
    c.TimeStartS = 50;
    c.TimeEnd = true;
    c.TimeEndS = 55;
    c.TimeEndMs = 500;
    Probe p = Convert(longFile, c);
    // From 50 s, the quick seek before -i is 50 − 40 = 10 s and the remaining 40 s are decoded
    // after it. The range 50.0..55.5 gives 5.5 s.
    EXPECT_EQ(m_last.StartOffsetQuickMs, 10000);
    EXPECT_NEAR(p.duration, 5.5, 0.1);

    // Start alone: the rest of the file.
    c.TimeEnd = false;
    // From 57 s to the end of the 60 s file leaves 3 s.
    c.TimeStartS = 57;
    p = Convert(longFile, c, nullptr, std::nullopt, "startonly");
    EXPECT_NEAR(p.duration, 3.0, 0.1);

    // End alone.
    c = Controls(ofWav);
    c.TimeEnd = true;
    // An end alone becomes -t 2.000, counted from the file's start.
    c.TimeEndS = 2;
    p = Convert(Fixtures::FlvMp3(), c, nullptr, std::nullopt, "endonly");
    EXPECT_NEAR(p.duration, 2.0, 0.05);

    // A chapter row: its own range.
    p = Convert(Fixtures::F4vChapters(), Controls(ofWav), nullptr, TChapterRange{3000, 6000},
                "chapter2");
    // The chapter range 3000..6000 ms gives 3 s, whatever the window's time fields say.
    EXPECT_NEAR(p.duration, 3.0, 0.05);
}

TEST_F(EncodingFfmpeg, AwkwardNamesStayOneArgument)
{
    // Holds a single quote, double quotes, $, backticks, a backslash, a newline and text that
    // looks like options. If ffmpeg got it as anything but one argument, it would not find the
    // file.
    const QString name = QStringLiteral("it's \"q\" $HOME `id` a\\b\nline -c:a copy.flv");
    const QString input = Fixtures::CopyTo(Fixtures::FlvMp3(), m_dir.path(), name);
    ASSERT_TRUE(QFileInfo::exists(input));
    TEncoderControls c = Controls(ofMp3);
    c.AudioBitrate = "64";
    // The output name is awkward too, with command substitution, quotes and a trailing newline.
    const Probe p = Convert(input, c, nullptr, std::nullopt, QStringLiteral("$(out) \"`x`\"\n"));
    EXPECT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.bitrate, 64000);

    // The display text is a valid shell command line with exactly the same arguments.
    QProcess sh;
    // printf '%s\0' prints each argument the shell parsed from the display text, ended by NUL. The
    // list can then be compared item by item with the real argument list.
    sh.start("/bin/sh", {"-c", "printf '%s\\0' " + m_last.Params_OnePass});
    ASSERT_TRUE(sh.waitForFinished(10000));
    QStringList shellArgs = QString::fromUtf8(sh.readAllStandardOutput()).split(QChar(0));
    // The final NUL leaves an empty last item after the split.
    shellArgs.removeLast();
    EXPECT_EQ(shellArgs, m_last.Args_OnePass);
}

// Needs no ffmpeg. It checks that both the ffmpeg display text and the ffplay display text parse
// back into their argument lists.
TEST(EncodingParamsShell, DisplayTextSplitsLikeTheArgumentList)
{
    // Two AAC streams with container indices 1 and 2; track 2 adds a -map option to the texts.
    const TVideoFileInfo fi = ConvertTest::FileInfo({{"aac", 128, 1}, {"aac", 96, 2}});
    TEncoderControls c;
    c.AudioTrackNo = 2;
    c.TimeStart = true;
    c.TimeStartM = 2;
    c.TimeEnd = true;
    c.TimeEndM = 3;
    c.AudioVolume = 120;
    TEncodingParams ep;
    // Every shell-special character at once, including a newline, in the input name.
    ep.fIn = QStringLiteral("/x/a b'c\"d$e`f\\g\nh.flv");
    // Glob characters in the output name: unquoted, the shell would try to expand them.
    ep.fOut = QStringLiteral("/y/!*?[x].mp3");
    GetEncodingParams(ep, c, fi, TEncodingContext{});
    for (const auto &[text, args] : {std::pair{ep.Params_OnePass, ep.Args_OnePass},
                                     std::pair{ep.ParamsFFplay, ep.ArgsFFplay}}) {
        QProcess sh;
        sh.start("/bin/sh", {"-c", "printf '%s\\0' " + text});
        ASSERT_TRUE(sh.waitForFinished(10000));
        QStringList shellArgs = QString::fromUtf8(sh.readAllStandardOutput()).split(QChar(0));
        shellArgs.removeLast();
        EXPECT_EQ(shellArgs, args);
    }
}

// Sources the newer formats need care with: a 5.1(side) AC-3 stream (libopus refuses that layout
// as it is), 24-bit PCM (FLAC keeps the depth) and mono 8 kHz (libvorbis refuses the usual rates).
TEST_F(EncodingFfmpeg, SurroundIntoOpus24BitIntoFlacLowRateIntoVorbis)
{
    // Fixtures::Make builds a fixture with ffmpeg and returns an empty string on failure, which
    // the ASSERT below checks. Here one sine is copied into all six channels of a 5.1(side)
    // layout.
    const QString side =
        Fixtures::Make(QStringLiteral("side51.ac3"),
                       {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-af",
                        "pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "ac3"});
    const QString pcm24 =
        Fixtures::Make(QStringLiteral("pcm24.wav"), {"-f", "lavfi", "-i",
                                                     "sine=frequency=440:duration=2:sample_rate="
                                                     "96000",
                                                     "-c:a", "pcm_s24le"});
    ASSERT_FALSE(side.isEmpty() || pcm24.isEmpty());

    TEncoderControls c = Controls(ofOpus);
    c.AudioVolume = 80;
    const Probe opus = Convert(side, c, nullptr, std::nullopt, QStringLiteral("side"));
    EXPECT_EQ(opus.codec, "opus");
    // All six channels survive; 48 kHz is the rate of the Opus output.
    EXPECT_EQ(opus.channels, 6);
    EXPECT_EQ(opus.sampleRate, 48000);
    EXPECT_NEAR(opus.duration, 2.0, 0.05);

    TVideoFileInfo fi = AnalyseWithFfprobe(pcm24);
    // AnalyseWithFfprobe never fills the sample depth, so the test sets it by hand to what the
    // composition reads.
    fi.AudioStreams[0].BitsPerSample = 24;
    const Probe flac =
        ConvertWith(pcm24, fi, Controls(ofFlac), nullptr, std::nullopt, QStringLiteral("deep"));
    EXPECT_EQ(flac.codec, "flac");
    EXPECT_EQ(flac.sampleRate, 96000);
    const QJsonObject stream = ProbeJson(m_last.fOut)["streams"].toArray().at(0).toObject();
    EXPECT_EQ(stream["bits_per_raw_sample"].toString(), "24");
    // FLAC keeps 24 significant bits, and they decode into 32-bit samples.
    EXPECT_EQ(stream["sample_fmt"].toString(), "s32");

    // Without -c:a the WAV default codec is used; the sine source gives one channel at the 8 kHz
    // asked for.
    const QString low = Fixtures::Make(QStringLiteral("mono8k.wav"),
                                       {"-f", "lavfi", "-i", "sine=duration=2:sample_rate=8000"});
    ASSERT_FALSE(low.isEmpty());
    const Probe vorbis =
        Convert(low, Controls(ofVorbis), nullptr, std::nullopt, QStringLiteral("low"));
    EXPECT_EQ(vorbis.codec, "vorbis");
    // The rate stays at 8000 and is not raised to a more common one.
    EXPECT_EQ(vorbis.sampleRate, 8000);
}
