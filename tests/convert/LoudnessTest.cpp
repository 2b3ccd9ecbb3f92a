// Loudness: the ebur128 summary parser, the gain and tag arithmetic, and whole job runs that
// normalise (two passes) or only measure and tag, checked by measuring the outputs again with
// ffmpeg's ebur128 and reading their tags with TagLib.
#include "ConvertTestUtil.h"
#include "convert/BatchScript.h"
#include "convert/ConversionJob.h"
#include "convert/EncodingParams.h"
#include "convert/LoudnessPass.h"
#include "convert/MeterPipe.h"
#include "convert/RowCommand.h"
#include "settings/OutputFormats.h"
#include "support/Fixtures.h"
#include "support/JobSnapshot.h"
#include "tags/LoudnessTags.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

QStringList SummaryLines(const char *integrated, const char *peak)
{
    return {QStringLiteral("size=N/A time=00:00:05.00 bitrate=N/A speed= 120x"),
            QStringLiteral("[Parsed_ebur128_0 @ 0x55d0c0] Summary:"),
            QString(),
            QStringLiteral("  Integrated loudness:"),
            QStringLiteral("    I:         %1 LUFS").arg(QString::fromUtf8(integrated)),
            QStringLiteral("    Threshold: -26.3 LUFS"),
            QString(),
            QStringLiteral("  Loudness range:"),
            QStringLiteral("    LRA:         4.2 LU"),
            QStringLiteral("    Threshold: -36.1 LUFS"),
            QStringLiteral("    LRA low:   -19.4 LUFS"),
            QStringLiteral("    LRA high:  -15.2 LUFS"),
            QString(),
            QStringLiteral("  True peak:"),
            QStringLiteral("    Peak:       %1 dBFS").arg(QString::fromUtf8(peak))};
}

TEST(LoudnessParse, ReadsTheSummaryAndTellsWhatCannotBeMeasured)
{
    const std::optional<TLoudnessMeasure> m = ParseEbur128Summary(SummaryLines("-16.3", "-1.7"));
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(m->IntegratedLufs, -16.3);
    EXPECT_DOUBLE_EQ(m->RangeLu, 4.2);
    EXPECT_TRUE(m->HasPeak);
    EXPECT_DOUBLE_EQ(m->TruePeakDbtp, -1.7);
    EXPECT_TRUE(LoudnessMeasurable(*m));

    // Silence: no block above the gate and no peak; a 0.2 s file: no block at all.
    const auto silent = ParseEbur128Summary(SummaryLines("-70.0", "-inf"));
    ASSERT_TRUE(silent);
    EXPECT_FALSE(LoudnessMeasurable(*silent));
    const auto shortFile = ParseEbur128Summary(SummaryLines("-70.0", "-20.5"));
    ASSERT_TRUE(shortFile);
    EXPECT_FALSE(LoudnessMeasurable(*shortFile));
    // An unmeasurable file gets zero gain, whatever target and limit are given.
    EXPECT_DOUBLE_EQ(NormaliseGainDb(*shortFile, -16, -1, 0.5), 0.0);

    // Without a summary (ffmpeg failed early) there is no measure; a cut-off one has none either.
    EXPECT_FALSE(ParseEbur128Summary({QStringLiteral("Conversion failed!")}));
    // The first four lines end at the "Integrated loudness:" heading before its value, so parsing
    // yields nothing.
    EXPECT_FALSE(ParseEbur128Summary(SummaryLines("-16.3", "-1.7").mid(0, 4)));
}

TEST(LoudnessArithmetic, GainStopsBelowTheTruePeakLimit)
{
    struct TCase
    {
        double I, Peak, Target, Limit, Margin, Gain;
    };
    // The gain is target minus I, unless the peak plus that gain would pass limit minus margin.
    // Case 3: it wants -16-(-24)=8 dB, but -4+8 would exceed -1.5, so the gain is -1.5-(-4)=2.5.
    // Case 4: it wants 1 dB, and -4+1=-3 stays below -1.05, so the full 1 dB applies. Turning down
    // (case 2) is never limited.
    const TCase cases[] = {
        {-30.0, -25.0, -16.0, -1.0, 0.5, 14.0}, // reaches the target
        {-9.0, -6.0, -16.0, -1.0, 0.5, -7.0},   // turned down
        {-24.0, -4.0, -16.0, -1.0, 0.5, 2.5},   // the peak stops it at -1.5 dBTP
        {-24.0, -4.0, -23.0, -1.0, 0.05, 1.0},  // broadcast target, far from the peak
    };
    for (const TCase &c : cases) {
        TLoudnessMeasure m;
        m.IntegratedLufs = c.I;
        m.TruePeakDbtp = c.Peak;
        m.HasPeak = true;
        EXPECT_NEAR(NormaliseGainDb(m, c.Target, c.Limit, c.Margin), c.Gain, 1e-9) << c.I;
    }
    // Two decimals, and a value that rounds to zero prints without a minus sign.
    EXPECT_EQ(GainText(-7.004), QStringLiteral("-7.00"));
    EXPECT_EQ(GainText(-0.001), QStringLiteral("0.00"));
    // ReplayGain is -18 LUFS minus the measure, signed, with two decimals: -18-(-20.5)=+2.50.
    EXPECT_EQ(ReplayGainTrackGainText(-20.5), QStringLiteral("+2.50 dB"));
    EXPECT_EQ(ReplayGainTrackGainText(-14.55), QStringLiteral("-3.45 dB"));
    EXPECT_EQ(ReplayGainTrackGainText(-18.0), QStringLiteral("+0.00 dB"));
    // The peak is converted to a linear amplitude, 10^(dB/20), with six decimals: -1 dB gives
    // 0.891251.
    EXPECT_EQ(ReplayGainTrackPeakText(-1.0), QStringLiteral("0.891251"));
    EXPECT_EQ(ReplayGainTrackPeakText(0.0), QStringLiteral("1.000000"));
    // Q7.8 against -23 LUFS: -16 LUFS is 7 dB louder, -1792.
    EXPECT_EQ(R128TrackGainText(-16.0), QStringLiteral("-1792"));
    // (-23-(-30.5))*256 = 7.5*256 = 1920. For -300 LUFS the product goes past the 16-bit maximum
    // and is held at 32767.
    EXPECT_EQ(R128TrackGainText(-30.5), QStringLiteral("1920"));
    EXPECT_EQ(R128TrackGainText(-300.0), QStringLiteral("32767"));
    // Targets are held within -31..-5 LUFS. A NaN true peak falls back to -1, and an unknown mode
    // becomes lmOff.
    EXPECT_EQ(ClampLoudnessTarget(-40), -31.0);
    EXPECT_EQ(ClampLoudnessTarget(0), -5.0);
    EXPECT_EQ(ClampLoudnessTruePeak(std::nan("")), -1.0);
    EXPECT_EQ(ClampLoudnessMode(7), int(lmOff));

    TLoudnessMeasure m;
    m.IntegratedLufs = -20.0;
    m.TruePeakDbtp = -3.0;
    m.HasPeak = true;
    // Opus gets only the R128 gain tag. MP3 gets the ReplayGain gain and peak, with the peak
    // second: 10^(-3/20)=0.707946.
    ASSERT_EQ(LoudnessTagsFor(ofOpus, m).size(), 1);
    EXPECT_EQ(LoudnessTagsFor(ofOpus, m)[0].Name, QStringLiteral("R128_TRACK_GAIN"));
    ASSERT_EQ(LoudnessTagsFor(ofMp3, m).size(), 2);
    EXPECT_EQ(LoudnessTagsFor(ofMp3, m)[1].Value, QStringLiteral("0.707946"));
}

// The commands: the measure pass covers the converted range, the conversion holds the gain word
// in its volume filter and names its rate; "tags only" gets a second, null output.
TEST(LoudnessCommands, BothPassesCoverTheSameRange)
{
    // Converts 30..50 s of a 60 s file, so both passes must seek to 30.000 and run for 20.000.
    TEncoderControls c;
    c.LoudnessMode = lmNormalise;
    c.TimeStart = true;
    c.TimeStartS = 30;
    c.TimeEnd = true;
    c.TimeEndS = 50;
    const TVideoFileInfo fi = ConvertTest::FileInfo({{"mp3", 128}}, 60);
    TVideoFileInfo withRate = fi;
    // The source's 22050 Hz rate is written into the conversion as -ar.
    withRate.AudioStreams[0].SamplingRate = 22050;
    TEncodingContext ctx;
    ctx.FFmpegPath = QStringLiteral("/usr/bin/ffmpeg");
    TEncodingParams ep;
    ep.fIn = QStringLiteral("/in/a b.flv");
    ep.fOut = QStringLiteral("/out/a b.mp3");
    GetEncodingParams(ep, c, withRate, ctx);
    EXPECT_EQ(ep.Params_Measure,
              QStringLiteral("-i \"/in/a b.flv\" -ss 30.000 -vn -sn -af "
                             "ebur128=peak=true:framelog=verbose -t 20.000 -f null -"));
    // The conversion holds the LOUDNESSGAIN placeholder until the measure pass yields the gain.
    EXPECT_TRUE(
        ep.Params_OnePass.contains(QStringLiteral("-ar 22050 -af volume=LOUDNESSGAINdB -t 20.000")))
        << ep.Params_OnePass.toStdString();
    TConsoleCommand run = OnePassCommand(ep);
    // The placeholder is replaced with the gain rounded to two decimals: -3.456 becomes -3.46.
    ApplyLoudnessGain(run, -3.456);
    EXPECT_TRUE(run.Arguments.contains(QStringLiteral("volume=-3.46dB")));
    // For the exported script, the placeholder becomes the shell variable set by the measure line.
    EXPECT_TRUE(WithGainVariable(ep.Params_OnePass).contains(QStringLiteral("volume=${gain}dB")));
    // In a single-quoted shell word the variable is let out of the quotes.
    EXPECT_EQ(WithGainVariable(QStringLiteral("-af 'volume=LOUDNESSGAINdB,x|y' \"it's\"")),
              QStringLiteral("-af 'volume='\"${gain}\"'dB,x|y' \"it's\""));

    c.LoudnessMode = lmTagsOnly;
    c.AudioVolume = 150;
    // Tags-only needs no separate measure pass. The volume of 150 becomes volume=1.50, and asplit
    // sends one copy to the output and the other through the meter into a null output.
    GetEncodingParams(ep, c, fi, ctx);
    EXPECT_TRUE(ep.Params_Measure.isEmpty());
    EXPECT_TRUE(ep.Params_OnePass.endsWith(
        QStringLiteral("-filter_complex \"[0:a:0]volume=1.50,asplit[a][m];"
                       "[m]ebur128=peak=true:framelog=verbose[mo]\" "
                       "-map \"[a]\" -t 20.000 \"/out/a b.mp3\" -map "
                       "\"[mo]\" -t 20.000 -f null -")))
        << ep.Params_OnePass.toStdString();

    // The command-line view shows both passes: the measure pass sets the gain the conversion uses.
    TRowCommandRequest request;
    request.Controls.Encoder.LoudnessMode = lmNormalise;
    request.Tools.FFmpeg = QStringLiteral("/usr/bin/ffmpeg");
    // With loudness normalising, the view has two lines. The first sets $gain from the measure
    // pass piped through awk with the target and peak limit, and the second uses that variable.
    const QStringList view = ComposeRowCommand(request).Text.split(u'\n');
    ASSERT_EQ(view.size(), 2);
    EXPECT_TRUE(view[0].startsWith(QStringLiteral("gain=$(/usr/bin/ffmpeg -i '<input_file>'")))
        << view[0].toStdString();
    EXPECT_TRUE(
        view[0].contains(QStringLiteral("-f null - 2>&1 | awk -v target=-16.0 -v peak=-1.0")));
    EXPECT_TRUE(view[1].contains(QStringLiteral(" -af volume=${gain}dB ")))
        << view[1].toStdString();

    // A copied stream takes no gain.
    c.OutputFormat = ofExtract;
    c.LoudnessMode = lmNormalise;
    // For the extract format the gain is dropped: the mode falls back to off, and no volume filter
    // is added.
    GetEncodingParams(ep, c, fi, ctx);
    EXPECT_EQ(ep.LoudnessMode, int(lmOff));
    EXPECT_FALSE(ep.Params_OnePass.contains(QStringLiteral("volume")));
}

// The commands that measure send the same audio into the meter pipe instead of ffmpeg's meter;
// a command without that meter is left alone.
TEST(LoudnessCommands, TheMeterMovesIntoThePipe)
{
    const QString pipe = QStringLiteral("/tmp/m/audio.wav");
    const QString meter = Ebur128Filter();
    // What replaces the meter's null output: 32-bit float WAV written to the pipe path.
    const QStringList wavOut{"-c:a", "pcm_f32le", "-f", "wav", pipe};
    struct TCase
    {
        const char *Name;
        QStringList Args;
        QStringList Routed; // empty: not routed
    };
    // When the meter is alone in -af, the whole -af is dropped. When it follows other filters,
    // only the meter is cut from the chain. In a split graph, the meter branch is removed and its
    // input label [m] is mapped to the WAV output. In every routed case, -y is put first. The last
    // case has "-af" as the input name, which must not be read as an option.
    const TCase cases[] = {
        {"meter alone",
         QStringList{"-i", "in.flv", "-vn", "-af", meter, "-t", "20.000", "-f", "null", "-"},
         QStringList{"-y", "-i", "in.flv", "-vn", "-t", "20.000"} + wavOut},
        {"meter after shaping",
         QStringList{"-i", "in.flv", "-af", "aresample=22050," + meter, "-f", "null", "-"},
         QStringList{"-y", "-i", "in.flv", "-af", "aresample=22050"} + wavOut},
        {"split branch",
         QStringList{"-y", "-i", "in.flv", "-filter_complex",
                     "[0:a:0]volume=1.50,asplit[a][m];[m]" + meter + "[mo]", "-map", "[a]",
                     "out.mp3", "-map", "[mo]", "-f", "null", "-"},
         QStringList{"-y", "-i", "in.flv", "-filter_complex", "[0:a:0]volume=1.50,asplit[a][m]",
                     "-map", "[a]", "out.mp3", "-map", "[m]"} +
             wavOut},
        {"no meter", QStringList{"-y", "-i", "in.flv", "-af", "volume=2", "out.mp3"}, {}},
        {"input named like the option", QStringList{"-i", "-af", "-vn", "-f", "null", "-"}, {}},
    };
    for (const TCase &c : cases) {
        TConsoleCommand command{QStringLiteral("/usr/bin/ffmpeg"), c.Args};
        const bool routed = RouteMeterToPipe(command, pipe);
        EXPECT_EQ(routed, !c.Routed.isEmpty()) << c.Name;
        // A command that is not routed keeps its arguments exactly as they were.
        EXPECT_EQ(command.Arguments, routed ? c.Routed : c.Args) << c.Name;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole runs

struct TSource
{
    const char *Name;
    const char *Filter; // lavfi source
    bool Measurable;
};

// A sine at -30 dBFS and one at -6 dBFS (peak), speech-like noise (pink noise in syllable-long
// bursts), a 0.2 s file and silence.
const TSource Sources[] = {
    {"sine-30", "sine=frequency=997:sample_rate=44100:duration=6,volume=-12dB", true},
    {"sine-6", "sine=frequency=997:sample_rate=44100:duration=6,volume=12dB", true},
    {"speech",
     "anoisesrc=color=pink:amplitude=0.25:duration=6:seed=7,"
     "lowpass=f=4000,highpass=f=150,"
     "volume='0.3+0.7*abs(sin(2*PI*2.5*t))':eval=frame",
     true},
    {"short", "sine=frequency=440:sample_rate=44100:duration=0.2", false},
    {"silence", "anullsrc=r=44100:cl=stereo,atrim=duration=4", false},
};

// Renders the lavfi source into a stereo 16-bit WAV fixture named after the source.
QString SourceFile(const TSource &s)
{
    return Fixtures::Make(
        QStringLiteral("loudness-%1.wav").arg(QString::fromUtf8(s.Name)),
        {"-f", "lavfi", "-i", QString::fromUtf8(s.Filter), "-ac", "2", "-c:a", "pcm_s16le"});
}

// Measures with ffmpeg's own meter. Channels are merged because the summary is printed on stderr.
// A missing summary fails the test and yields a default measure.
TLoudnessMeasure Measure(const QString &file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Fixtures::FfmpegPath(),
            {"-nostats", "-i", file, "-af", Ebur128Filter(), "-f", "null", "-"});
    p.waitForFinished(120000);
    const auto m = ParseEbur128Summary(QString::fromUtf8(p.readAll()).split(u'\n'));
    EXPECT_TRUE(m) << file.toStdString();
    return m.value_or(TLoudnessMeasure());
}

// The audio packets of a file, as a digest (the container and its tags left out).
QByteArray PacketsDigest(const QString &file)
{
    // ffmpeg's md5 muxer hashes the stream-copied audio packets, so tags and container differences
    // do not change the digest.
    QProcess p;
    p.start(Fixtures::FfmpegPath(),
            {"-v", "error", "-i", file, "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed();
}

// The pipe measures what ffmpeg writes into it like ffmpeg's own meter does, and a writer that
// never comes or stops halfway leaves it with an answer instead of a hang.
TEST(LoudnessMeterPipe, MeasuresWhatFfmpegWritesAndEndsWithoutAWriter)
{
    const QString source = Fixtures::Make(
        QStringLiteral("loudness-pipe.wav"),
        {"-f", "lavfi", "-i", "sine=frequency=997:sample_rate=44100:duration=5,volume=-9dB", "-ac",
         "2", "-c:a", "pcm_s16le"});
    ASSERT_FALSE(source.isEmpty());
    // Runs ffmpeg to completion and returns its exit code; a run longer than 60 s fails the test.
    const auto runInto = [](const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Fixtures::FfmpegPath(), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitCode();
    };
    {
        TMeterPipe pipe;
        ASSERT_TRUE(pipe.IsValid()) << pipe.Error().toStdString();
        // ffmpeg writes float WAV into the pipe. The reading must match ffmpeg's meter within 0.1
        // LU for loudness and 0.2 dB for peak.
        ASSERT_EQ(runInto({"-nostdin", "-y", "-i", source, "-c:a", "pcm_f32le", "-f", "wav",
                           pipe.Path()}),
                  0);
        const std::optional<TMeterReading> reading = pipe.Finish();
        ASSERT_TRUE(reading);
        const TLoudnessMeasure ours = MeasureOfReading(*reading);
        const TLoudnessMeasure ffmpegs = Measure(source);
        EXPECT_NEAR(ours.IntegratedLufs, ffmpegs.IntegratedLufs, 0.1);
        EXPECT_NEAR(ours.TruePeakDbtp, ffmpegs.TruePeakDbtp, 0.2);
    }
    {
        // ffmpeg fails before it opens its output.
        TMeterPipe pipe;
        ASSERT_TRUE(pipe.IsValid());
        EXPECT_NE(runInto({"-nostdin", "-y", "-i", QStringLiteral("/nonexistent/in.wav"), "-f",
                           "wav", pipe.Path()}),
                  0);
        // No writer ever opened the pipe, and Finish returns no reading instead of blocking.
        EXPECT_FALSE(pipe.Finish());
    }
    {
        // A writer killed halfway: what came is measured, nothing waits.
        TMeterPipe pipe;
        ASSERT_TRUE(pipe.IsValid());
        QProcess p;
        // -re makes ffmpeg write at real speed, so the kill after 1.5 s lands partway through the
        // 5 s source.
        p.start(Fixtures::FfmpegPath(), {"-nostdin", "-y", "-re", "-i", source, "-c:a", "pcm_f32le",
                                         "-f", "wav", pipe.Path()});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(1500);
        p.kill();
        p.waitForFinished();
        const std::optional<TMeterReading> reading = pipe.Finish();
        // A reading may be absent. If one is present, it holds fewer frames than the full 5 s at
        // 44100 Hz.
        if (reading) {
            EXPECT_LT(reading->Frames, 5 * 44100);
        }
    }
}

struct TRun
{
    TConversionResult Result;
    QStringList Log;
    std::map<int, double> Measured; // row -> LUFS
};

// The test parameter is the output format.
class LoudnessRun : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("in")));
    }

    QString Path(const QString &name) const { return m_tmp.filePath(name); }

    // Adds one row per source in Sources order, so a row's index is the index of its source. Runs
    // the job in this thread with two conversions at a time, then collects every row's log text
    // and the loudness of each row that reported one.
    TRun Run(const QString &outDir, int mode, double target = -16.0, double truePeak = -1.0)
    {
        TConversionSnapshot snapshot = Fixtures::JobSnapshot(m_tmp.path(), Path(outDir));
        for (const TSource &s : Sources)
            Fixtures::AddJobRow(snapshot, Fixtures::CopyTo(SourceFile(s), Path("in"),
                                                           QString::fromUtf8(s.Name) + ".wav"));
        snapshot.Controls.Encoder.OutputFormat = GetParam();
        snapshot.Controls.Encoder.LoudnessMode = mode;
        snapshot.Controls.Encoder.LoudnessTarget = target;
        snapshot.Controls.Encoder.LoudnessTruePeak = truePeak;
        snapshot.SimultaneousConversions = 2;
        TConversionJob job(snapshot);
        TRun run;
        run.Result = job.RunHere();
        for (const TRowOutcome &row : run.Result.Rows) {
            for (const TRowLogEntry &entry : row.LogEntries)
                run.Log << entry.Text;
            if (row.LoudnessLufs)
                run.Measured[row.Row] = *row.LoudnessLufs;
        }
        return run;
    }

    QString Output(const QString &outDir, const TSource &s) const
    {
        TEncoderControls c;
        c.OutputFormat = GetParam();
        const TVideoFileInfo none = ConvertTest::FileInfo({});
        // The file name is the source name plus the format's extension, taken from empty file
        // info.
        return Path(outDir + u'/' + QString::fromUtf8(s.Name) + GetExt(c, none, true));
    }

    QTemporaryDir m_tmp;
};

class NormaliseRun : public LoudnessRun
{};
class TagsOnlyRun : public LoudnessRun
{};

// Outputs reach the target within 0.5 LU and stay at most 0.1 dB above the true-peak limit; the
// short and the silent file are converted without gain, each with a log line.
TEST_P(NormaliseRun, ReachesTheTargetBelowThePeakLimit)
{
    const TRun run = Run(QStringLiteral("out"), lmNormalise);
    ASSERT_TRUE(run.Result.Succeeded()) << run.Log.join(u'\n').toStdString();
    // Only the short and the silent file log a line, so exactly two lines appear.
    EXPECT_EQ(run.Log.size(), 2) << run.Log.join(u'\n').toStdString();
    for (std::size_t i = 0; i < std::size(Sources); ++i) {
        const TSource &s = Sources[i];
        SCOPED_TRACE(s.Name);
        const QString out = Output(QStringLiteral("out"), s);
        ASSERT_TRUE(QFileInfo(out).isFile());
        const TLoudnessMeasure m = Measure(out);
        if (s.Measurable) {
            EXPECT_NEAR(m.IntegratedLufs, -16.0, 0.5);
            // The true peak may exceed the -1 limit by at most 0.1 dB.
            EXPECT_LE(m.TruePeakDbtp, -1.0 + 0.1);
            EXPECT_EQ(run.Measured.count(int(i)), 1u);
            continue;
        }
        EXPECT_EQ(run.Log.filter(QString::fromUtf8(s.Name) + ".wav").size(), 1);
        EXPECT_EQ(run.Measured.count(int(i)), 0u);
        // No gain: the peak is the source's.
        const TLoudnessMeasure in = Measure(Path("in/" + QString::fromUtf8(s.Name) + ".wav"));
        // Without gain, the output's peak stays within 0.6 dB of the source's. For silence, where
        // the source's peak is not finite, the output must not show a finite peak above -90.
        if (std::isfinite(in.TruePeakDbtp))
            EXPECT_NEAR(m.TruePeakDbtp, in.TruePeakDbtp, 0.6);
        else
            EXPECT_FALSE(std::isfinite(m.TruePeakDbtp) && m.TruePeakDbtp > -90);
    }

    // A target the peak does not allow: the gain stops at the limit.
    const TRun loud = Run(QStringLiteral("loud"), lmNormalise, -5.0, -3.0);
    ASSERT_TRUE(loud.Result.Succeeded());
    const TLoudnessMeasure speech = Measure(Output(QStringLiteral("loud"), Sources[2]));
    EXPECT_LE(speech.TruePeakDbtp, -3.0 + 0.1);
    EXPECT_GE(speech.TruePeakDbtp, -3.0 - 1.0);
    EXPECT_LT(speech.IntegratedLufs, -5.5);
}

// Names each instance after the format's word.
INSTANTIATE_TEST_SUITE_P(Formats, NormaliseRun, ::testing::Values(ofMp3, ofOpus, ofFlac),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return OutputFormatWord(param.param).toStdString();
                         });

// The tags carry -18 LUFS minus the source's loudness (Opus: R128 against -23 LUFS); the audio
// packets are those of a run without loudness.
TEST_P(TagsOnlyRun, TagsTheGainAndLeavesTheAudio)
{
    const TRun tagged = Run(QStringLiteral("tagged"), lmTagsOnly);
    ASSERT_TRUE(tagged.Result.Succeeded()) << tagged.Log.join(u'\n').toStdString();
    EXPECT_EQ(tagged.Log.size(), 2) << tagged.Log.join(u'\n').toStdString();
    const TRun plain = Run(QStringLiteral("plain"), lmOff);
    // libvorbis packs digital silence so small that a plain run takes it for nothing encoded.
    const bool vorbis = GetParam() == ofVorbis;
    // Vorbis is the only format where the plain run counts one error.
    ASSERT_EQ(plain.Result.ErrorCount, vorbis ? 1 : 0) << plain.Log.join(u'\n').toStdString();
    const bool opus = GetParam() == ofOpus;
    const QString gainName =
        opus ? QStringLiteral("R128_TRACK_GAIN") : QStringLiteral("REPLAYGAIN_TRACK_GAIN");
    for (const TSource &s : Sources) {
        SCOPED_TRACE(s.Name);
        const QString out = Output(QStringLiteral("tagged"), s);
        // The tagged run must not alter the audio, except for Vorbis files that cannot be
        // measured, whose plain output counts as failed.
        if (!vorbis || s.Measurable) {
            EXPECT_EQ(PacketsDigest(out), PacketsDigest(Output(QStringLiteral("plain"), s)));
        }
        const QString gain = ReadFreeformTag(out, gainName);
        if (!s.Measurable) {
            EXPECT_TRUE(gain.isEmpty());
            continue;
        }
        const double source =
            Measure(Path("in/" + QString::fromUtf8(s.Name) + ".wav")).IntegratedLufs;
        if (opus) {
            // R128 gain is Q7.8, so dividing by 256 gives dB against the -23 LUFS reference.
            EXPECT_NEAR(gain.toDouble() / 256.0, -23.0 - source, 0.3) << gain.toStdString();
            continue;
        }
        // The ReplayGain value is signed text ending in " dB"; chopped(3) strips the suffix before
        // parsing.
        ASSERT_TRUE(gain.endsWith(QStringLiteral(" dB"))) << gain.toStdString();
        EXPECT_TRUE(gain.startsWith(u'+') || gain.startsWith(u'-'));
        EXPECT_NEAR(gain.chopped(3).toDouble(), -18.0 - source, 0.3);
        EXPECT_FALSE(ReadFreeformTag(out, QStringLiteral("REPLAYGAIN_TRACK_PEAK")).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TagsOnlyRun,
                         ::testing::Values(ofMp3, ofOpus, ofFlac, ofAac, ofVorbis),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return OutputFormatWord(param.param).toStdString();
                         });

} // namespace

namespace {

class LoudnessJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("in")));
        // Every job in this fixture normalises, writing to out/.
        m_snapshot = Fixtures::JobSnapshot(m_tmp.path(), Path("out"));
        m_snapshot.Controls.Encoder.LoudnessMode = lmNormalise;
    }
    QString Path(const QString &name) const { return m_tmp.filePath(name); }

    QTemporaryDir m_tmp;
    TConversionSnapshot m_snapshot;
};

// Abort during the measure pass stops it at once, and the conversion never starts.
TEST_F(LoudnessJob, AbortStopsTheMeasurePass)
{
    const QString longClip = Fixtures::FlvMp3Long(30);
    ASSERT_FALSE(longClip.isEmpty());
    Fixtures::AddJobRow(m_snapshot, Fixtures::CopyTo(longClip, Path("in"), "long.flv"));
    // An ffmpeg that reads at the real speed and notes every run.
    const QString slow = Path("slow-ffmpeg");
    QFile f(slow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A wrapper that appends each call's arguments to calls.log and runs the real ffmpeg with -re,
    // so the measure pass of the 30 s clip takes real time.
    f.write("#!/bin/sh\necho \"$*\" >> '" + Path("calls.log").toUtf8() + "'\nexec '" +
            Fixtures::FfmpegPath().toUtf8() + "' -re \"$@\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    m_snapshot.Tools.FFmpeg = slow;

    TConversionJob job(m_snapshot);
    bool measuring = false;
    QObject::connect(&job, &TConversionJob::ProgressChanged, [&](const TProgressDisplay &d) {
        // A non-empty time text counts as progress reported during the measure pass.
        measuring = measuring || !d.TimeText.isEmpty();
    });
    QElapsedTimer clock;
    clock.start();
    job.Start();
    // Pumps events until the measure pass reports progress, waiting up to 20 s.
    while (!measuring && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(measuring);
    job.Abort();
    job.Wait();
    // Abort and Wait return well before the clip would have played through.
    EXPECT_LT(clock.elapsed(), 20000);
    QFile log(Path("calls.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString calls = QString::fromUtf8(log.readAll());
    // The float WAV measure pass ran, but no call used the MP3 encoder, and no output file exists.
    EXPECT_TRUE(calls.contains(QStringLiteral("-f wav"))) << calls.toStdString();
    EXPECT_FALSE(calls.contains(QStringLiteral("libmp3lame"))) << calls.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("out/long.mp3")));
}

// The exported script runs both passes itself: its output reaches the target too.
TEST_F(LoudnessJob, TheScriptNormalisesLikeTheRun)
{
    Fixtures::AddJobRow(m_snapshot,
                        Fixtures::CopyTo(SourceFile(Sources[0]), Path("in"), "quiet.wav"));
    // The batch-export job only writes convert.sh; running it with /bin/sh must perform both
    // passes and reach the -20 LUFS target.
    m_snapshot.BatchExport = true;
    m_snapshot.BatchFileName = Path("convert.sh");
    m_snapshot.Controls.Encoder.LoudnessTarget = -20;
    TConversionJob job(m_snapshot);
    ASSERT_TRUE(job.RunHere().BatchWritten);
    QProcess sh;
    sh.setProcessChannelMode(QProcess::MergedChannels);
    sh.start(QStringLiteral("/bin/sh"), {Path("convert.sh")});
    ASSERT_TRUE(sh.waitForFinished(120000));
    ASSERT_EQ(sh.exitCode(), 0) << sh.readAll().toStdString();
    const TLoudnessMeasure m = Measure(Path("out/quiet.mp3"));
    EXPECT_NEAR(m.IntegratedLufs, -20.0, 0.5);
}

} // namespace
