// The analysers on real media made by ffmpeg, with the real ffmpeg, ffprobe and MediaInfo library.
#include "media/FFProbe.h"
#include "media/FFmpegInfo.h"
#include "media/MediaInfoAnalysis.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Looks the library path up once: the function-local static is initialised on the first call, and
// C++ runs that initialisation exactly once even when the worker threads of
// MediaInfoFromSeveralThreads reach it together through AnalyseMediaInfo's default argument.
QString MediaInfoLib()
{
    static const QString path = Fixtures::MediaInfoLibPath();
    return path;
}

// Runs the ffmpeg stage into a fresh record. Passing the library path makes MediaInfo run on the
// same record as well, whereas FFmpegStageAlone passes an empty path to get the ffmpeg stage by
// itself.
TVideoFileInfo AnalyseFFmpeg(const QString &file)
{
    TVideoFileInfo info;
    GetFileInfoFFmpeg(file, Fixtures::FfmpegPath(), info, MediaInfoLib());
    return info;
}

// Runs MediaInfo alone into a fresh record. The library parameter lets BadInput point it at a path
// where no library exists.
TVideoFileInfo AnalyseMediaInfo(const QString &file, const QString &library = MediaInfoLib())
{
    TVideoFileInfo info;
    GetFileInfoMediaInfo(file, library, info);
    return info;
}

// ffprobe's own duration of the container, in milliseconds.
double ProbeDurationMs(const QString &file)
{
    // Only the container's format section is needed, so streams and chapters are switched off
    // before reading.
    TFFProbe probe;
    probe.SetReadStreamsInfo(false);
    probe.SetReadChapters(false);
    EXPECT_TRUE(probe.ReadFile(Fixtures::FfprobePath(), file));
    // FFormatInfo is walked as key/value pairs. ffprobe states the duration in seconds, hence the
    // factor of 1000 to match TVideoFileInfo::Duration, which the tests compare in milliseconds
    // (5000 for a 5 s file).
    for (const auto &[key, value] : probe.Format().FFormatInfo) {
        if (key == QLatin1String("duration"))
            return value.toDouble() * 1000;
    }
    // Without a duration the test records a failure but goes on. The 0 returned then also fails
    // the caller's EXPECT_NEAR against a real duration.
    ADD_FAILURE() << "ffprobe reported no duration for " << file.toStdString();
    return 0;
}

// The stream number in an ffmpeg stream line "Stream #0:N...".
int LineStreamNumber(const QString &line)
{
    // Takes the digits right after the first colon. In "Stream #0:1: Audio: mp3" the colon follows
    // "#0", the scan stops at the next colon, and the result is 1. A line with no colon scans from
    // position 0, and since "Stream" has no leading digits it yields 0.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    qsizetype end = colon + 1;
    while (end < line.size() && line.at(end).isDigit())
        ++end;
    return line.mid(colon + 1, end - colon - 1).toInt();
}

class MediaFixtures : public testing::Test
{
protected:
    // Every test here needs the real tools. An ASSERT failing in SetUp keeps googletest from
    // running the test body, so a missing tool shows as one plain failure rather than many
    // follow-on ones.
    void SetUp() override
    {
        ASSERT_FALSE(Fixtures::FfmpegPath().isEmpty());
        ASSERT_FALSE(Fixtures::FfprobePath().isEmpty());
        ASSERT_FALSE(MediaInfoLib().isEmpty()) << "the MediaInfo library was not found";
    }
};

} // namespace

TEST_F(MediaFixtures, FlvWithMp3)
{
    const QString file = Fixtures::FlvMp3();
    const TVideoFileInfo info = AnalyseFFmpeg(file);

    EXPECT_EQ(info.FileName, file);
    EXPECT_EQ(info.FileSize, QFileInfo(file).size());
    // The duration must agree with ffprobe's container duration to within 15 ms, and the next line
    // also ties it to the fixture's nominal 5 s.
    EXPECT_NEAR(info.Duration, ProbeDurationMs(file), 15);
    EXPECT_NEAR(info.Duration, 5000, 150);
    EXPECT_EQ(info.Seconds, 5u);
    EXPECT_EQ(info.Start, 0u);
    EXPECT_TRUE(info.DurationStr.startsWith(QLatin1String("00:00:05.")));
    EXPECT_EQ(info.Format, QStringLiteral("Flash Video"));
    EXPECT_GT(info.OverallBitrate, 0);
    EXPECT_FALSE(info.MediaInfoFull.isEmpty());
    // For this file the data-stream count is the video stream plus the audio stream. F4vChapters
    // shows a file where more streams are counted.
    EXPECT_EQ(info.NumberOfDataStreams, 2);
    EXPECT_FALSE(info.MenuExists);

    ASSERT_EQ(info.NumberOfVideoStreams, 1);
    ASSERT_EQ(info.NumberOfAudioStreams, 1);
    const TAudioStreamInfo &a = info.AudioStreams[0];
    EXPECT_TRUE(a.Exists);
    EXPECT_EQ(a.CodecFF, QStringLiteral("mp3"));
    EXPECT_TRUE(a.Codec.startsWith(QLatin1String("MPEG Audio"))) << a.Codec.toStdString();
    EXPECT_EQ(a.Channels, 2);
    EXPECT_EQ(a.SamplingRate, 44100);
    EXPECT_EQ(a.Bitrate, 128);
    EXPECT_EQ(a.BitrateMode, QStringLiteral("CBR"));
    EXPECT_GT(a.StreamSize, 0);
    EXPECT_GT(a.DurationMs, 4800);
    const TVideoStreamInfo &v = info.VideoStreams[0];
    EXPECT_TRUE(v.Exists);
    EXPECT_GT(v.Width, 0);
    EXPECT_GT(v.Height, 0);
    EXPECT_GT(v.FPS, 0);
    EXPECT_FALSE(v.PixelFormat.isEmpty());
    EXPECT_GT(v.StreamSize, 0);

    // The indexes are ffmpeg's stream numbers, as the stream lines show them.
    for (int i = 0; i < 2; ++i) {
        // Str1 is the stream's line as ffmpeg printed it. Its number is matched against whichever
        // record the line belongs to, and whether it says "Audio:" decides which one.
        const QString &line = info.StreamsStr[i].Str1;
        ASSERT_TRUE(info.StreamsStr[i].StreamExists);
        const int number = LineStreamNumber(line);
        if (line.contains(QLatin1String("Audio:")))
            EXPECT_EQ(a.StreamIndex, number);
        else
            EXPECT_EQ(v.StreamIndex, number);
    }
    // Together with the loop, the two indexes must differ, so one stream number cannot serve both
    // records.
    EXPECT_NE(a.StreamIndex, v.StreamIndex);
}

TEST_F(MediaFixtures, FlvWithAac)
{
    const QString file = Fixtures::FlvAac();
    const TVideoFileInfo info = AnalyseFFmpeg(file);
    // Same checks as the MP3 fixture, for AAC audio at 48 kHz. The bitrate is only required to be
    // positive.
    EXPECT_NEAR(info.Duration, ProbeDurationMs(file), 15);
    EXPECT_EQ(info.Seconds, 5u);
    ASSERT_EQ(info.NumberOfAudioStreams, 1);
    EXPECT_EQ(info.AudioStreams[0].CodecFF, QStringLiteral("aac"));
    EXPECT_EQ(info.AudioStreams[0].SamplingRate, 48000);
    EXPECT_EQ(info.AudioStreams[0].Channels, 2);
    EXPECT_GT(info.AudioStreams[0].Bitrate, 0);
    EXPECT_EQ(info.NumberOfVideoStreams, 1);
}

TEST_F(MediaFixtures, TwoAudioTracks)
{
    const QString file = Fixtures::TwoAudioTracks();
    const TVideoFileInfo info = AnalyseFFmpeg(file);
    EXPECT_NEAR(info.Duration, ProbeDurationMs(file), 15);
    EXPECT_EQ(info.Seconds, 4u);
    ASSERT_EQ(info.NumberOfVideoStreams, 1);
    ASSERT_EQ(info.NumberOfAudioStreams, 2);
    // Stream indexes follow the container order: video 0, the MP3 track 1 and the AAC track 2. The
    // data-stream count of 3 is those three streams.
    EXPECT_EQ(info.VideoStreams[0].StreamIndex, 0);
    const TAudioStreamInfo &first = info.AudioStreams[0];
    const TAudioStreamInfo &second = info.AudioStreams[1];
    EXPECT_EQ(first.StreamIndex, 1);
    EXPECT_EQ(first.CodecFF, QStringLiteral("mp3"));
    EXPECT_EQ(first.Channels, 1);
    EXPECT_EQ(first.SamplingRate, 22050);
    EXPECT_EQ(second.StreamIndex, 2);
    EXPECT_EQ(second.CodecFF, QStringLiteral("aac"));
    EXPECT_EQ(second.Channels, 2);
    EXPECT_EQ(second.SamplingRate, 44100);
    EXPECT_EQ(info.NumberOfDataStreams, 3);
}

TEST_F(MediaFixtures, WavIsOneStreamWithTheOverallRate)
{
    const QString file = Fixtures::Wav();
    const TVideoFileInfo info = AnalyseFFmpeg(file);
    // Checked against the fixture's nominal 3 s rather than against ffprobe.
    EXPECT_NEAR(info.Duration, 3000, 15);
    EXPECT_EQ(info.Seconds, 3u);
    ASSERT_EQ(info.NumberOfAudioStreams, 1);
    EXPECT_EQ(info.NumberOfVideoStreams, 0);
    EXPECT_EQ(info.NumberOfDataStreams, 1);
    const TAudioStreamInfo &a = info.AudioStreams[0];
    EXPECT_EQ(a.CodecFF, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(a.BitsPerSample, 16);
    EXPECT_EQ(a.Channels, 2);
    EXPECT_EQ(a.SamplingRate, 44100);
    // MediaInfo's 1411 kbit/s is a constant rate and so made even; the overall rate (1411) is
    // below it and does not replace it.
    EXPECT_EQ(a.BitrateMode, QStringLiteral("CBR"));
    // 16-bit stereo at 44100 Hz is 44100 × 16 × 2 = 1 411 200 bit/s, or 1411 kbit/s. The expected
    // value is the larger of the overall rate and 1412, so the stream keeps 1412 unless the
    // overall rate exceeds it.
    EXPECT_EQ(a.Bitrate, std::max(info.OverallBitrate, 1412));
}

TEST_F(MediaFixtures, MediaInfoAlone)
{
    const QString file = Fixtures::FlvMp3();
    const TVideoFileInfo info = AnalyseMediaInfo(file);
    EXPECT_TRUE(info.FileName.isEmpty()); // it writes only what it reads
    EXPECT_NEAR(info.Duration, 5000, 150);
    EXPECT_TRUE(info.DurationStr.startsWith(QLatin1String("00:00:05.")))
        << info.DurationStr.toStdString();
    // Twelve characters means the form hh:mm:ss.mmm, for example "00:00:05.016". The ffmpeg stage
    // alone writes two decimals instead, as FFmpegStageAlone checks.
    EXPECT_EQ(info.DurationStr.size(), 12);
    // Seconds, and CodecFF below, stay at their defaults because the ffmpeg stage, not MediaInfo,
    // fills them.
    EXPECT_EQ(info.Seconds, 0u);
    EXPECT_EQ(info.NumberOfAudioStreams, 1);
    EXPECT_EQ(info.NumberOfVideoStreams, 1);
    EXPECT_EQ(info.AudioStreams[0].Bitrate, 128);
    // The stream size arrives as text in kilobytes, besides the numeric percentage.
    EXPECT_TRUE(info.AudioStreams[0].StreamSizeStr.endsWith(QLatin1String(" KB")))
        << info.AudioStreams[0].StreamSizeStr.toStdString();
    EXPECT_GT(info.AudioStreams[0].StreamSizeInPercent, 0);
    EXPECT_TRUE(info.AudioStreams[0].CodecFF.isEmpty());
    EXPECT_TRUE(info.MediaInfoFull.contains(QLatin1String("Flash Video")));
}

TEST_F(MediaFixtures, MediaInfoFromSeveralThreads)
{
    const QStringList files = {Fixtures::FlvMp3(), Fixtures::FlvAac(), Fixtures::TwoAudioTracks(),
                               Fixtures::Wav()};
    // The single-threaded results are the reference that each threaded result is compared with.
    std::vector<TVideoFileInfo> expected;
    for (const QString &file : files)
        expected.push_back(AnalyseMediaInfo(file));

    // Each thread appends only to its own vector, so no two threads write the same object. Reading
    // the vectors waits until every thread has joined.
    std::vector<std::vector<TVideoFileInfo>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value so each thread keeps its own slot. files and results are captured
        // by reference and outlive the threads because of the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (const QString &file : files)
                    results[t].push_back(AnalyseMediaInfo(file));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &perThread : results) {
        // Three rounds over four files give 12 records per thread in file order, so record i
        // belongs to file i % 4.
        ASSERT_EQ(perThread.size(), files.size() * 3);
        for (size_t i = 0; i < perThread.size(); ++i) {
            const TVideoFileInfo &got = perThread[i];
            const TVideoFileInfo &want = expected[i % files.size()];
            EXPECT_EQ(got.Duration, want.Duration);
            EXPECT_EQ(got.NumberOfAudioStreams, want.NumberOfAudioStreams);
            // AudioStreams[0] is read for every file, which the other tests show each of the four
            // fixtures has.
            EXPECT_EQ(got.AudioStreams[0].Bitrate, want.AudioStreams[0].Bitrate);
            EXPECT_EQ(got.AudioStreams[0].SamplingRate, want.AudioStreams[0].SamplingRate);
            EXPECT_EQ(got.MediaInfoFull, want.MediaInfoFull);
        }
    }
}

TEST_F(MediaFixtures, F4vChapters)
{
    const QString file = Fixtures::F4vChapters();
    // The ffmpeg stage already marks a menu. The chapters themselves are filled only by the
    // separate ReadChapters call below.
    TVideoFileInfo info = AnalyseFFmpeg(file);
    EXPECT_NEAR(info.Duration, ProbeDurationMs(file), 15);
    EXPECT_TRUE(info.MenuExists);

    ReadChapters(file, Fixtures::FfprobePath(), info);
    ASSERT_EQ(info.ChapterCount, 3);
    // The fixture's chapters are 3 s each and back to back: chapter i runs from i × 3000 ms to (i
    // + 1) × 3000 ms, for example 3000–6000 ms for i = 1.
    for (int i = 0; i < 3; ++i) {
        const TMediaChapter &chapter = info.Chapters[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(chapter.Exists);
        EXPECT_EQ(chapter.Title, QString::fromUtf8(Fixtures::ChapterTitles[i]));
        EXPECT_EQ(chapter.StartTimeMs, i * 3000);
        EXPECT_EQ(chapter.EndTimeMs, (i + 1) * 3000);
        EXPECT_EQ(chapter.DurationMs, 3000);
        EXPECT_FALSE(chapter.IDStr.isEmpty());
    }
    // The slot after the last chapter must stay empty.
    EXPECT_FALSE(info.Chapters[3].Exists);

    TFFProbe probe;
    ASSERT_TRUE(probe.ReadFile(Fixtures::FfprobePath(), file));
    EXPECT_EQ(probe.FileName(), file);
    // ffmpeg stores the chapters of an MP4 also as a text stream; MediaInfo counts that stream and
    // the menu besides the video and audio.
    ASSERT_GE(probe.Streams().FItems.size(), 2u);
    EXPECT_EQ(info.NumberOfDataStreams, probe.Streams().FItems.size() + 1);
    ASSERT_EQ(probe.Chapters().FItems.size(), 3u);
    // FChapterTags holds key/value pairs, so this looks for the exact pair title=Middle Part on
    // the second chapter.
    EXPECT_TRUE(probe.Chapters().FItems[1].FChapterTags.contains(
        {QStringLiteral("title"), QStringLiteral("Middle Part")}));
    // AsText writes CRLF-ended lines and indents with the given string once per level. With two
    // spaces, FORMAT INFO sits at two spaces, filename at four and a chapter's title tag at eight.
    // Section headers carry their count and a trailing blank.
    const QString text = probe.AsText(QStringLiteral("  "));
    EXPECT_TRUE(text.startsWith(QLatin1String("FORMAT\r\n  FORMAT INFO\r\n    filename=") + file +
                                QLatin1String("\r\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("\r\nSTREAMS (%1) \r\n  STREAM 1\r\n").arg(probe.Streams().FItems.size())));
    EXPECT_TRUE(text.contains(QLatin1String("\r\nCHAPTERS (3) \r\n  CHAPTER 1\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String("        title=Finale\r\n")));
}

TEST_F(MediaFixtures, FileWithoutChapters)
{
    const QString file = Fixtures::FlvMp3();
    TVideoFileInfo info;
    ReadChapters(file, Fixtures::FfprobePath(), info);
    EXPECT_EQ(info.ChapterCount, 0);
    EXPECT_FALSE(info.Chapters[0].Exists);

    TFFProbe probe;
    ASSERT_TRUE(probe.ReadFile(Fixtures::FfprobePath(), file));
    // An FLV with video and MP3 gives two streams and has format tags but no chapters. AsText then
    // leaves out the CHAPTERS section entirely.
    EXPECT_EQ(probe.Streams().FItems.size(), 2u);
    EXPECT_FALSE(probe.Format().FFormatTags.isEmpty());
    EXPECT_FALSE(probe.AsText(QStringLiteral(" ")).contains(QLatin1String("CHAPTERS")));
}

// A missing, empty or corrupt file, or a missing tool: each analysis gives the record it can and
// never fails.
TEST_F(MediaFixtures, BadInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.flv"));
    // Expected sizes: the real size for the corrupt file, and 0 for the empty file, the missing
    // path and the folder alike.
    const struct
    {
        QString file;
        qint64 size;
    } cases[] = {
        {Fixtures::ZeroByte(), 0},
        {Fixtures::Corrupt(), QFileInfo(Fixtures::Corrupt()).size()},
        {missing, 0},
        {dir.path(), 0}, // a folder is no media file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The ffmpeg stage still records the name and size, while duration and stream counts stay
        // at zero.
        const TVideoFileInfo info = AnalyseFFmpeg(c.file);
        EXPECT_EQ(info.FileName, c.file);
        EXPECT_EQ(info.FileSize, c.size);
        EXPECT_EQ(info.Duration, 0);
        EXPECT_EQ(info.NumberOfAudioStreams, 0);
        EXPECT_EQ(info.NumberOfVideoStreams, 0);

        // Preset values act as markers: MediaInfo must leave the fields it cannot read exactly as
        // they were.
        TVideoFileInfo untouched;
        untouched.FileName = QStringLiteral("keep");
        untouched.Duration = 42;
        GetFileInfoMediaInfo(c.file, MediaInfoLib(), untouched);
        EXPECT_EQ(untouched.FileName, QStringLiteral("keep"));
        EXPECT_EQ(untouched.Duration, 42);
        EXPECT_EQ(untouched.NumberOfAudioStreams, 0);

        TVideoFileInfo chapters;
        ReadChapters(c.file, Fixtures::FfprobePath(), chapters);
        EXPECT_EQ(chapters.ChapterCount, 0);

        TFFProbe probe;
        const bool read = probe.ReadFile(Fixtures::FfprobePath(), c.file);
        // ReadFile succeeds exactly when the path is a regular file. So it returns true for the
        // empty and corrupt files, yet they still yield no format info and no streams.
        EXPECT_EQ(read, QFileInfo(c.file).isFile());
        EXPECT_TRUE(probe.Format().FFormatInfo.isEmpty());
        EXPECT_TRUE(probe.Streams().FItems.empty());
        // The file name is stored even when reading fails.
        EXPECT_EQ(probe.FileName(), c.file);
    }

    // Missing tools: name and size only.
    const QString good = Fixtures::FlvMp3();
    TVideoFileInfo info;
    // A tool path that does not exist: the record gets the size but no duration, and no MediaInfo
    // text either, even though the library path is valid.
    GetFileInfoFFmpeg(good, dir.filePath(QStringLiteral("no-ffmpeg")), info, MediaInfoLib());
    EXPECT_EQ(info.FileSize, QFileInfo(good).size());
    EXPECT_EQ(info.Duration, 0);
    EXPECT_TRUE(info.MediaInfoFull.isEmpty());
    TFFProbe probe;
    EXPECT_FALSE(probe.ReadFile(dir.filePath(QStringLiteral("no-ffprobe")), good));
    EXPECT_EQ(probe.FileName(), good);
    TVideoFileInfo chapters;
    ReadChapters(Fixtures::F4vChapters(), dir.filePath(QStringLiteral("no-ffprobe")), chapters);
    EXPECT_EQ(chapters.ChapterCount, 0);
    // A library path where no file exists leaves the duration and the full text empty.
    const TVideoFileInfo noLibrary =
        AnalyseMediaInfo(good, dir.filePath(QStringLiteral("libmediainfo.so.0")));
    EXPECT_EQ(noLibrary.Duration, 0);
    EXPECT_TRUE(noLibrary.MediaInfoFull.isEmpty());
}

// File names are data: blanks, quotes, "$", back quotes, non-ASCII letters, a line break and a
// name that looks like an ffmpeg protocol reach the tools unchanged and run nothing.
TEST_F(MediaFixtures, StrangeFileNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The marker is where any touch command hidden in the names would create "ran". Its absence at
    // the end shows that no name was run by a shell.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QStringList names = {
        QStringLiteral("a b \"quoted\" 'single' $HOME $(touch ran) `touch ran`; touch ran.flv"),
        QStringLiteral("Grüße aus Köln – 日本.flv"),
        QStringLiteral("line\nbreak.flv"),
        QStringLiteral("pipe:0"),
        QStringLiteral("-y.flv"),
    };
    const TVideoFileInfo reference = AnalyseFFmpeg(Fixtures::FlvMp3());
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path()); // a relative "ran" would land here
    // The guard restores the working directory on every exit from the test, including an ASSERT
    // returning early.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previousDir); });
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // Each name gets a copy of the same fixture, so every analysis must match the reference
        // taken from the original.
        const QString file = Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), name);
        ASSERT_TRUE(QFileInfo(file).isFile());

        const TVideoFileInfo info = AnalyseFFmpeg(file);
        EXPECT_EQ(info.FileName, file);
        EXPECT_EQ(info.Duration, reference.Duration);
        EXPECT_EQ(info.NumberOfAudioStreams, 1);
        EXPECT_EQ(info.AudioStreams[0].SamplingRate, 44100); // MediaInfo opened it too
        EXPECT_EQ(info.AudioStreams[0].Bitrate, reference.AudioStreams[0].Bitrate);

        TFFProbe probe;
        ASSERT_TRUE(probe.ReadFile(Fixtures::FfprobePath(), file));
        // ffprobe's filename entry must equal the path exactly, which shows the name was passed
        // through unchanged.
        EXPECT_TRUE(probe.Format().FFormatInfo.contains({QStringLiteral("filename"), file}));
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
    // "ran.flv" is what the trailing "; touch ran.flv" of the first name would create.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ran.flv"))));
}

// A library that cannot be loaded leaves the record untouched and does not keep a later call from
// loading the real one. Run in a fresh process, as the library stays loaded once it was.
TEST_F(MediaFixtures, UnloadableLibrary)
{
    // With the threadsafe style, googletest runs the child by re-executing the test binary for
    // this one test, so the child starts as a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString file = Fixtures::FlvMp3();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bogus = dir.filePath(QStringLiteral("libmediainfo.so.0"));
    // A plain text file under the library's name, which cannot be loaded as a shared object.
    QFile text(bogus);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();

    // The child's exit code carries the verdict. It is 0 only if the bogus file left the preset
    // duration and empty text in place and the real library then filled the record. The empty
    // pattern accepts any stderr output.
    EXPECT_EXIT(
        {
            TVideoFileInfo info;
            info.Duration = 7;
            GetFileInfoMediaInfo(file, bogus, info);
            const bool untouched = info.Duration == 7 && info.MediaInfoFull.isEmpty();
            GetFileInfoMediaInfo(file, MediaInfoLib(), info);
            const bool loadedLater =
                !info.MediaInfoFull.isEmpty() && info.NumberOfAudioStreams == 1;
            std::exit(untouched && loadedLater ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Under the "C" locale the library still opens a file whose name is not ASCII. A fresh process, as
// the locale is process-wide.
TEST_F(MediaFixtures, NonAsciiNameUnderTheCLocale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file =
        Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("Grüße – 日本.flv"));
    // setlocale runs only in the child, so the parent keeps its locale. Exit code 0 means
    // MediaInfo opened the non-ASCII name and read its 44100 Hz audio.
    EXPECT_EXIT(
        {
            setlocale(LC_ALL, "C");
            TVideoFileInfo info;
            GetFileInfoMediaInfo(file, MediaInfoLib(), info);
            std::exit(info.NumberOfAudioStreams == 1 && info.AudioStreams[0].SamplingRate == 44100
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The ffmpeg stage on its own (no MediaInfo library): what the banner parser reads from the real
// ffmpeg's text.
TEST_F(MediaFixtures, FFmpegStageAlone)
{
    // An empty library path skips MediaInfo, which the empty full text confirms for each file.
    const auto analyse = [](const QString &file) {
        TVideoFileInfo info;
        GetFileInfoFFmpeg(file, Fixtures::FfmpegPath(), info, QString());
        EXPECT_TRUE(info.MediaInfoFull.isEmpty());
        return info;
    };

    const TVideoFileInfo wav = analyse(Fixtures::Wav());
    // The banner's duration has two decimals, unlike the twelve-character form from MediaInfo.
    EXPECT_EQ(wav.DurationStr, QStringLiteral("00:00:03.00"));
    EXPECT_EQ(wav.Seconds, 3u);
    ASSERT_EQ(wav.NumberOfAudioStreams, 1);
    EXPECT_EQ(wav.AudioStreams[0].CodecFF, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(wav.AudioStreams[0].BitsPerSample, 16);
    EXPECT_EQ(wav.AudioStreams[0].Channels, 2);
    // Here 1411 comes from the ffmpeg banner alone. With MediaInfo added, the WAV test above
    // expects at least 1412.
    EXPECT_EQ(wav.AudioStreams[0].Bitrate, 1411);
    EXPECT_EQ(wav.AudioStreams[0].SamplingRate, 0); // only MediaInfo reads it

    const TVideoFileInfo two = analyse(Fixtures::TwoAudioTracks());
    EXPECT_EQ(two.Seconds, 4u);
    ASSERT_EQ(two.NumberOfAudioStreams, 2);
    EXPECT_EQ(two.AudioStreams[0].StreamIndex, 1);
    EXPECT_EQ(two.AudioStreams[0].Channels, 1);
    EXPECT_EQ(two.AudioStreams[0].CodecFF, QStringLiteral("mp3"));
    EXPECT_EQ(two.AudioStreams[1].StreamIndex, 2);
    EXPECT_EQ(two.AudioStreams[1].Channels, 2);
    EXPECT_EQ(two.AudioStreams[1].CodecFF, QStringLiteral("aac"));
    ASSERT_EQ(two.NumberOfVideoStreams, 1);
    EXPECT_EQ(two.VideoStreams[0].StreamIndex, 0);
    // Only the first word of the codec text is compared, and only the first seven characters of
    // the pixel format, so any words that follow do not matter.
    EXPECT_EQ(two.VideoStreams[0].Codec.section(QLatin1Char(' '), 0, 0), QStringLiteral("h264"));
    EXPECT_EQ(two.VideoStreams[0].PixelFormat.left(7), QStringLiteral("yuv420p"));

    const TVideoFileInfo flv = analyse(Fixtures::FlvMp3());
    ASSERT_EQ(flv.NumberOfVideoStreams, 1);
    EXPECT_EQ(flv.VideoStreams[0].Codec, QStringLiteral("flv1"));
    EXPECT_GT(flv.VideoStreams[0].Width, 0);
    EXPECT_GT(flv.VideoStreams[0].FPS, 0);
    // The frame count is the whole seconds times the frame rate, rounded; for example, 5 s at 25
    // fps gives 125.
    EXPECT_EQ(flv.VideoStreams[0].Frames,
              quint32(std::lround(flv.Seconds * flv.VideoStreams[0].FPS)));
    EXPECT_EQ(flv.AudioStreams[0].Bitrate, 128);
}

// An MPEG transport stream starts later than zero: the start is subtracted from the playing time.
TEST_F(MediaFixtures, StartTimeIsSubtracted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ts = dir.filePath(QStringLiteral("remux.ts"));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // Remuxing TwoAudioTracks to MPEG-TS with every stream copied gives a file whose start time
    // ffprobe reports above zero. The merged channels let a failure show ffmpeg's messages.
    ffmpeg.start(Fixtures::FfmpegPath(),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-i"), Fixtures::TwoAudioTracks(), QStringLiteral("-map"),
                  QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"), ts});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAll().toStdString();

    TFFProbe probe;
    probe.SetReadStreamsInfo(false);
    probe.SetReadChapters(false);
    ASSERT_TRUE(probe.ReadFile(Fixtures::FfprobePath(), ts));
    double start = -1;
    for (const auto &[key, value] : probe.Format().FFormatInfo) {
        if (key == QLatin1String("start_time"))
            start = value.toDouble();
    }
    // Requiring more than half a second makes the subtraction visible after rounding to whole
    // seconds.
    ASSERT_GT(start, 0.5);

    TVideoFileInfo info;
    GetFileInfoFFmpeg(ts, Fixtures::FfmpegPath(), info, QString());
    // Duration mirrors DurationStr, Start is the rounded start, and Seconds is the rounded
    // difference. For example, a DurationStr of 00:00:05.40 with a start of 1.40 s gives Start 1
    // and Seconds 4.
    const double duration = TimeStrToSec(info.DurationStr);
    EXPECT_NEAR(info.Duration, duration * 1000, 1e-6);
    EXPECT_EQ(info.Start, quint32(std::nearbyint(start)));
    EXPECT_EQ(info.Seconds, quint32(std::nearbyint(duration - start)));
    EXPECT_EQ(info.NumberOfAudioStreams, 2);
}

// The container's metadata through the real library: MediaInfo names some tags itself and keeps
// the rest under the names each container stores, so the same tags are read from FLV, Matroska
// and MP4 copies of the tagged fixture.
TEST_F(MediaFixtures, ContainerTags)
{
    // The fixture's own tags, as MediaInfo reads them from the FLV, are the reference. The fixture
    // has no track number or count.
    const TContainerTags fixture = AnalyseMediaInfo(Fixtures::FlvMp3()).ContainerTags;
    EXPECT_EQ(fixture.Title, QString::fromUtf8(Fixtures::TagTitle));
    EXPECT_EQ(fixture.Artist, QString::fromUtf8(Fixtures::TagArtist));
    EXPECT_EQ(fixture.Album, QString::fromUtf8(Fixtures::TagAlbum));
    EXPECT_EQ(fixture.Year, QString::fromUtf8(Fixtures::TagDate));
    EXPECT_EQ(fixture.Genre, QString::fromUtf8(Fixtures::TagGenre));
    EXPECT_EQ(fixture.Comment, QString::fromUtf8(Fixtures::TagComment));
    EXPECT_TRUE(fixture.TrackNo.isEmpty());
    EXPECT_TRUE(fixture.TrackCount.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *ext : {"flv", "mkv", "mp4"}) {
        SCOPED_TRACE(ext);
        const QString out = dir.filePath(QStringLiteral("tagged.") + QLatin1String(ext));
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        // Each copy drops the video, keeps the MP3 audio as it is and adds track=3/12. That value
        // must come back split into TrackNo 3 and TrackCount 12, whichever container stored it.
        ffmpeg.start(Fixtures::FfmpegPath(),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-i"), Fixtures::FlvMp3(), QStringLiteral("-vn"),
                      QStringLiteral("-c:a"), QStringLiteral("copy"), QStringLiteral("-metadata"),
                      QStringLiteral("track=3/12"), out});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAll().toStdString();

        TContainerTags expected = fixture;
        expected.TrackNo = QStringLiteral("3");
        expected.TrackCount = QStringLiteral("12");
        const TContainerTags got = AnalyseMediaInfo(out).ContainerTags;
        EXPECT_EQ(got.Title, expected.Title);
        EXPECT_EQ(got.Artist, expected.Artist);
        EXPECT_EQ(got.Album, expected.Album);
        EXPECT_EQ(got.Year, expected.Year);
        EXPECT_EQ(got.Genre, expected.Genre);
        EXPECT_EQ(got.Comment, expected.Comment);
        EXPECT_EQ(got.TrackNo, expected.TrackNo);
        EXPECT_EQ(got.TrackCount, expected.TrackCount);
    }

    // The ffmpeg stage hands them on: MediaInfo runs again on its record.
    EXPECT_EQ(AnalyseFFmpeg(Fixtures::FlvMp3()).ContainerTags, fixture);
}
