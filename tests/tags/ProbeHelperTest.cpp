// The probe helper (the built quelvo started as "quelvo --probe-helper") against the analyses it
// replaces: "ffmpeg -i" for the media record, ffprobe for the container tags and the chapters. The
// media are made by the real ffmpeg; the helper's failures (a crash, a hang, a killed process) are
// caused through its test-only fault variable or by killing it.
#include "media/FFProbe.h"
#include "media/FFmpegInfo.h"
#include "media/ProbeClient.h"
#include "support/Fixtures.h"
#include "tags/TagRecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<TProbeClient> MakeClient(int deadlineMs = 30000, int helpers = 1)
{
    TProbeClient::TOptions options;
    options.Program = QStringLiteral(QUELVO_TEST_BINARY);
    options.Helpers = helpers;
    options.DeadlineMs = deadlineMs;
    return std::make_unique<TProbeClient>(options);
}

// Media the shared fixtures do not cover, made once into the fixture folder.
QString MakeExtra(const QString &name, const QStringList &arguments)
{
    return Fixtures::Make(QStringLiteral("probe-") + name, arguments);
}

const QStringList Sine = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=f=440:d=3")};
const QStringList TestSrc = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=d=3:s=160x120:r=25")};

QString VideoOnly()
{
    return MakeExtra(QStringLiteral("video-only.mkv"),
                     TestSrc + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
}

// A transport stream: stream ids in the banner ("[0x100]"), a program around the streams, MPEG-1
// video (whose maximum rate the console analysis ignores) and MP2 audio.
QString TransportStream()
{
    return MakeExtra(QStringLiteral("program.ts"),
                     TestSrc + Sine +
                         QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg1video"),
                                     QStringLiteral("-c:a"), QStringLiteral("mp2"),
                                     QStringLiteral("-metadata"),
                                     QStringLiteral("service_name=Probe Service")});
}

// Six channels (a layout the console analysis does not count) and a language.
QString SurroundAac()
{
    return MakeExtra(
        QStringLiteral("surround.m4a"),
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=d=2,aformat=channel_layouts=5.1")} +
            QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                        QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=ger"),
                        QStringLiteral("-metadata"), QStringLiteral("artist=Surround Artist"),
                        QStringLiteral("-metadata"), QStringLiteral("track=4/9")});
}

// An MP3 with an ID3 tag and a start time above zero.
QString Mp3WithId3()
{
    return MakeExtra(
        QStringLiteral("tagged.mp3"),
        Sine + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                           QStringLiteral("-metadata"), QStringLiteral("title=Id3 Title"),
                           QStringLiteral("-metadata"), QStringLiteral("album=Id3 Album")});
}

// Every fixture both analyses are compared on, with a name for the messages.
std::vector<std::pair<const char *, QString>> AllFixtures()
{
    return {{"FlvMp3", Fixtures::FlvMp3()},
            {"FlvAac", Fixtures::FlvAac()},
            {"F4vChapters", Fixtures::F4vChapters()},
            {"TwoAudioTracks", Fixtures::TwoAudioTracks()},
            {"Wav", Fixtures::Wav()},
            {"ZeroByte", Fixtures::ZeroByte()},
            {"Corrupt", Fixtures::Corrupt()},
            {"VideoOnly", VideoOnly()},
            {"TransportStream", TransportStream()},
            {"SurroundAac", SurroundAac()},
            {"Mp3WithId3", Mp3WithId3()}};
}

#define EXPECT_FIELD(field) EXPECT_EQ(expected.field, actual.field) << #field
#define EXPECT_STREAM_FIELD(stream, i, field)                                                      \
    EXPECT_EQ(expected.stream[i].field, actual.stream[i].field) << #stream "[" << i << "]." #field

// Field by field, every field the ffmpeg console analysis fills or leaves empty. The helper
// composes ffmpeg's banner lines from the format context with ffmpeg's own number formats and
// reads them with the console analysis' parser, so no value needs normalising: the records must
// be equal as they are.
void ExpectSameRecord(const TVideoFileInfo &expected, const TVideoFileInfo &actual)
{
    EXPECT_FIELD(FileName);
    EXPECT_FIELD(FileSize);
    EXPECT_FIELD(Seconds);
    EXPECT_FIELD(Duration);
    EXPECT_FIELD(DurationStr);
    EXPECT_FIELD(Start);
    EXPECT_FIELD(Format);
    EXPECT_FIELD(OverallBitrate);
    EXPECT_FIELD(NumberOfAudioStreams);
    EXPECT_FIELD(NumberOfVideoStreams);
    EXPECT_FIELD(NumberOfDataStreams);
    EXPECT_FIELD(MenuExists);
    EXPECT_FIELD(ChapterCount);
    for (int i = 0; i < MaxStreamLines; ++i) {
        EXPECT_STREAM_FIELD(StreamsStr, i, StreamExists);
        EXPECT_STREAM_FIELD(StreamsStr, i, Str1);
    }
    for (int i = 0; i < MaxVideoStreams; ++i) {
        EXPECT_STREAM_FIELD(VideoStreams, i, Exists);
        EXPECT_STREAM_FIELD(VideoStreams, i, Codec);
        EXPECT_STREAM_FIELD(VideoStreams, i, PixelFormat);
        EXPECT_STREAM_FIELD(VideoStreams, i, Width);
        EXPECT_STREAM_FIELD(VideoStreams, i, Height);
        EXPECT_STREAM_FIELD(VideoStreams, i, Bitrate);
        EXPECT_STREAM_FIELD(VideoStreams, i, FPS);
        EXPECT_STREAM_FIELD(VideoStreams, i, BitsPerPixel);
        EXPECT_STREAM_FIELD(VideoStreams, i, Frames);
        EXPECT_STREAM_FIELD(VideoStreams, i, StreamSize);
        EXPECT_STREAM_FIELD(VideoStreams, i, StreamIndex);
    }
    for (int i = 0; i < MaxAudioStreams; ++i) {
        EXPECT_STREAM_FIELD(AudioStreams, i, Exists);
        EXPECT_STREAM_FIELD(AudioStreams, i, Codec);
        EXPECT_STREAM_FIELD(AudioStreams, i, CodecFF);
        EXPECT_STREAM_FIELD(AudioStreams, i, SamplingRate);
        EXPECT_STREAM_FIELD(AudioStreams, i, Channels);
        EXPECT_STREAM_FIELD(AudioStreams, i, BitsPerSample);
        EXPECT_STREAM_FIELD(AudioStreams, i, Bitrate);
        EXPECT_STREAM_FIELD(AudioStreams, i, StreamIndex);
    }
}

void ExpectSameChapters(const TVideoFileInfo &expected, const TVideoFileInfo &actual)
{
    EXPECT_FIELD(ChapterCount);
    for (int i = 0; i < MaxChapters; ++i) {
        EXPECT_STREAM_FIELD(Chapters, i, Exists);
        EXPECT_STREAM_FIELD(Chapters, i, Title);
        EXPECT_STREAM_FIELD(Chapters, i, IDStr);
        EXPECT_STREAM_FIELD(Chapters, i, EndTimeStr);
        EXPECT_STREAM_FIELD(Chapters, i, StartTimeMs);
        EXPECT_STREAM_FIELD(Chapters, i, EndTimeMs);
        EXPECT_STREAM_FIELD(Chapters, i, DurationMs);
    }
}

// The record "ffmpeg -i" gives, without the MediaInfo stage (which both share).
std::unique_ptr<TVideoFileInfo> ByFFmpeg(const QString &file)
{
    auto info = std::make_unique<TVideoFileInfo>();
    GetFileInfoFFmpeg(file, Fixtures::FfmpegPath(), *info, {});
    return info;
}

std::unique_ptr<TVideoFileInfo> ByHelper(const QString &file, TProbeClient &client,
                                         TProbeRecord *record = nullptr, bool *used = nullptr)
{
    auto info = std::make_unique<TVideoFileInfo>();
    const bool helperUsed =
        GetFileInfoWithProbe(file, Fixtures::FfmpegPath(), *info, {}, &client, record);
    if (used)
        *used = helperUsed;
    return info;
}

// Sets the helper's fault variable for the helpers started while it lives.
class TFaultGuard
{
public:
    explicit TFaultGuard(const QString &fault) { qputenv(ProbeTestFaultVariable, fault.toUtf8()); }
    ~TFaultGuard() { qunsetenv(ProbeTestFaultVariable); }
};

bool ProcessAlive(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": a zombie ("Z") has died already.
    const QByteArray text = status.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren > 0 && text.mid(paren + 2, 1) != "Z";
}

} // namespace

TEST(ProbeHelper, GivesTheRecordOfFFmpegOnEveryFixture)
{
    const auto client = MakeClient();
    ASSERT_TRUE(client->ServesFFmpeg(Fixtures::FfmpegPath()))
        << "helper libavformat " << client->LibavformatVersion().toStdString();
    for (const auto &[name, file] : AllFixtures()) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(file.isEmpty());
        bool used = false;
        const auto actual = ByHelper(file, *client, nullptr, &used);
        EXPECT_TRUE(used) << "the helper's answer was not used";
        ExpectSameRecord(*ByFFmpeg(file), *actual);
    }
    // One helper served them all.
    EXPECT_EQ(client->HelperStarts(), 1);
}

TEST(ProbeHelper, ReadsTheContainerTagsAndChaptersThatFFprobeReads)
{
    const auto client = MakeClient();
    for (const auto &[name, file] : AllFixtures()) {
        SCOPED_TRACE(name);
        TProbeRecord record;
        ByHelper(file, *client, &record);

        TTagRec byFFprobe;
        const bool ffprobeRead = ReadContainerTags(Fixtures::FfprobePath(), file, byFFprobe);
        TTagRec byHelper;
        const bool read = ReadContainerTags(
            TContainerTagSource{{},
                                std::shared_ptr<TProbeClient>(client.get(), [](auto *) {}),
                                Fixtures::FfmpegPath()},
            file, byHelper);
        EXPECT_EQ(ContainerTagRecFromPairs(record.FormatTags), byFFprobe);
        EXPECT_EQ(byHelper, byFFprobe);
        EXPECT_EQ(read, ffprobeRead);

        auto expected = std::make_unique<TVideoFileInfo>();
        ReadChapters(file, Fixtures::FfprobePath(), *expected);
        auto actual = std::make_unique<TVideoFileInfo>();
        ApplyProbeChapters(record.Chapters, *actual);
        ExpectSameChapters(*expected, *actual);
    }
    // The fixtures' own values, so that equality above is not that of two empty readings.
    TProbeRecord record;
    ByHelper(Fixtures::FlvMp3(), *client, &record);
    EXPECT_EQ(ContainerTagRecFromPairs(record.FormatTags).Title, Fixtures::TagTitle);
    ByHelper(Fixtures::F4vChapters(), *client, &record);
    ASSERT_EQ(record.Chapters.size(), 3u);
    EXPECT_EQ(record.Chapters[1].Title, Fixtures::ChapterTitles[1]);
}

TEST(ProbeHelper, NamesWithLineBreaksQuotesAndDollarsReachTheHelper)
{
    QTemporaryDir dir;
    const QString copy = Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(),
                                          QStringLiteral("a\nb \"q\" $HOME `x` \\ ü.flv"));
    ASSERT_FALSE(copy.isEmpty());
    const auto client = MakeClient();
    const TProbeResult result = client->Analyse(copy);
    ASSERT_EQ(result.Status, TProbeResult::TStatus::Ok) << result.Error.toStdString();
    bool used = false;
    const auto actual = ByHelper(copy, *client, nullptr, &used);
    EXPECT_TRUE(used);
    ExpectSameRecord(*ByFFmpeg(copy), *actual);
}

TEST(ProbeHelper, UnreadableFilesAreReportedNotFailed)
{
    const auto client = MakeClient();
    for (const QString &file : {Fixtures::Corrupt(), Fixtures::ZeroByte()}) {
        const TProbeResult result = client->Analyse(file);
        EXPECT_EQ(result.Status, TProbeResult::TStatus::Unreadable) << file.toStdString();
        EXPECT_FALSE(result.Error.isEmpty());
    }
    EXPECT_EQ(client->HelperStarts(), 1);
}

TEST(ProbeHelper, ACrashCostsOneFileWhichFFmpegThenAnalyses)
{
    QTemporaryDir dir;
    const QString crasher =
        Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("crash-here.flv"));
    const TFaultGuard fault(QStringLiteral("crash:crash-here"));
    const auto client = MakeClient();

    const TProbeResult crashed = client->Analyse(crasher);
    EXPECT_EQ(crashed.Status, TProbeResult::TStatus::Failed);
    EXPECT_TRUE(crashed.Error.contains(QStringLiteral("signal %1").arg(SIGABRT)))
        << crashed.Error.toStdString();

    // The next file is analysed by a new helper.
    const TProbeResult next = client->Analyse(Fixtures::FlvAac());
    EXPECT_EQ(next.Status, TProbeResult::TStatus::Ok) << next.Error.toStdString();
    EXPECT_EQ(client->HelperStarts(), 2);

    // The analysis of the crashing file falls back to ffmpeg and gives ffmpeg's record.
    bool used = true;
    const auto actual = ByHelper(crasher, *client, nullptr, &used);
    EXPECT_FALSE(used);
    ExpectSameRecord(*ByFFmpeg(crasher), *actual);
    EXPECT_EQ(client->Analyse(Fixtures::Wav()).Status, TProbeResult::TStatus::Ok);
}

TEST(ProbeHelper, AHangIsKilledAtTheDeadlineAndTheHelperRestarted)
{
    QTemporaryDir dir;
    const QString hanger =
        Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("hang-here.flv"));
    const TFaultGuard fault(QStringLiteral("hang:hang-here"));
    // The fixtures take milliseconds; a hang never ends.
    const auto client = MakeClient(5000);

    ASSERT_EQ(client->Analyse(Fixtures::FlvAac()).Status, TProbeResult::TStatus::Ok);
    const std::vector<qint64> before = client->RunningHelperPids();
    ASSERT_EQ(before.size(), 1u);

    const TProbeResult hung = client->Analyse(hanger);
    EXPECT_EQ(hung.Status, TProbeResult::TStatus::Failed);
    EXPECT_TRUE(hung.Error.contains(QStringLiteral("no answer"))) << hung.Error.toStdString();
    EXPECT_FALSE(ProcessAlive(before.front())) << "the hung helper still runs";

    EXPECT_EQ(client->Analyse(Fixtures::Wav()).Status, TProbeResult::TStatus::Ok);
    EXPECT_EQ(client->HelperStarts(), 2);
}

TEST(ProbeHelper, AKilledHelperIsRestartedForTheNextFile)
{
    const auto client = MakeClient();
    ASSERT_EQ(client->Analyse(Fixtures::FlvMp3()).Status, TProbeResult::TStatus::Ok);
    const std::vector<qint64> pids = client->RunningHelperPids();
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_EQ(::kill(pid_t(pids.front()), SIGKILL), 0);
    // Wait until the client has seen the death: one it has not seen yet would be taken for the
    // next file's crash (that file would then go to ffmpeg, with the same record).
    while (!client->RunningHelperPids().empty())
        std::this_thread::yield();

    const TProbeResult next = client->Analyse(Fixtures::TwoAudioTracks());
    EXPECT_EQ(next.Status, TProbeResult::TStatus::Ok) << next.Error.toStdString();
    EXPECT_EQ(next.Record.Info->NumberOfAudioStreams, 2);
}

TEST(ProbeHelper, ServesManyThreadsAtOnce)
{
    const auto client = MakeClient(30000, 2);
    const std::vector<QString> files = {Fixtures::FlvMp3(), Fixtures::FlvAac(),
                                        Fixtures::TwoAudioTracks(), Fixtures::Wav()};
    std::vector<std::unique_ptr<TVideoFileInfo>> expected;
    for (const QString &file : files)
        expected.push_back(ByFFmpeg(file));
    std::vector<std::thread> threads;
    std::vector<std::vector<std::unique_ptr<TVideoFileInfo>>> results(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (const QString &file : files)
                    results[t].push_back(ByHelper(file, *client));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &perThread : results) {
        ASSERT_EQ(perThread.size(), files.size() * 5);
        for (size_t i = 0; i < perThread.size(); ++i)
            ExpectSameRecord(*expected[i % files.size()], *perThread[i]);
    }
    EXPECT_LE(client->HelperStarts(), 2);
}

// Inputs that once crashed or tripped a parser: the helper answers for each (or fails on it
// alone), and the next file is still analysed.
TEST(ProbeHelper, RegressionInputsDoNotTakeTheHelperDown)
{
    QStringList inputs;
    const QString source = QStringLiteral(QUELVO_TEST_SOURCE_DIR);
    for (const QString &folder :
         {source + QStringLiteral("/fuzz/corpus"), source + QStringLiteral("/../shared/crashers"),
          QStringLiteral("/work/shared/crashers")}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            inputs.append(it.next());
    }
    ASSERT_FALSE(inputs.isEmpty());
    const auto client = MakeClient();
    for (const QString &input : std::as_const(inputs)) {
        SCOPED_TRACE(input.toStdString());
        const TProbeResult result = client->Analyse(input);
        EXPECT_NE(result.Status, TProbeResult::TStatus::Failed) << result.Error.toStdString();
    }
    EXPECT_EQ(client->Analyse(Fixtures::FlvMp3()).Status, TProbeResult::TStatus::Ok);
}

TEST(ProbeHelper, AnotherFFmpegBuildIsAnalysedByItself)
{
    QTemporaryDir dir;
    // An ffmpeg whose banner names other libraries than the helper's.
    const QString other = dir.filePath(QStringLiteral("ffmpeg"));
    QFile script(other);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'ffmpeg version 4.4'\n"
                 "echo '  libavformat    58. 76.100 / 58. 76.100'\nexit 1\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    const auto client = MakeClient();
    EXPECT_TRUE(client->ServesFFmpeg(Fixtures::FfmpegPath()));
    EXPECT_FALSE(client->ServesFFmpeg(other));
    EXPECT_FALSE(client->ServesFFmpeg(dir.filePath(QStringLiteral("missing"))));
    bool used = true;
    ByHelper(Fixtures::FlvMp3(), *client, nullptr, &used);
    EXPECT_TRUE(used);
    auto info = std::make_unique<TVideoFileInfo>();
    EXPECT_FALSE(GetFileInfoWithProbe(Fixtures::FlvMp3(), other, *info, {}, client.get()));
}

TEST(ProbeHelper, AProgramThatIsNoHelperIsGivenUpOnce)
{
    TProbeClient::TOptions options;
    options.Program = QStringLiteral("/bin/true");
    TProbeClient client(options);
    EXPECT_EQ(client.Analyse(Fixtures::FlvMp3()).Status, TProbeResult::TStatus::Failed);
    EXPECT_EQ(client.Analyse(Fixtures::FlvMp3()).Status, TProbeResult::TStatus::Failed);
    EXPECT_EQ(client.HelperStarts(), 1);
    EXPECT_FALSE(client.ServesFFmpeg(Fixtures::FfmpegPath()));
    // The analysis goes on with ffmpeg.
    bool used = true;
    const auto actual = ByHelper(Fixtures::FlvMp3(), client, nullptr, &used);
    EXPECT_FALSE(used);
    ExpectSameRecord(*ByFFmpeg(Fixtures::FlvMp3()), *actual);
}

TEST(ProbeHelper, LibavformatVersionFromTheBanner)
{
    const struct
    {
        QStringList Lines;
        const char *Expected;
    } cases[] = {
        {{QStringLiteral("ffmpeg version 5.1.9"),
          QStringLiteral("libavformat    59. 27.100 / 59. 27.100")},
         "59.27.100"},
        // The runtime version (after the slash) counts.
        {{QStringLiteral("  libavformat    60.  3.100 / 60. 16.100")}, "60.16.100"},
        {{QStringLiteral("libavcodec     59. 37.100 / 59. 37.100")}, ""},
        {{}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LibavformatVersionFromBanner(c.Lines), QLatin1String(c.Expected))
            << c.Lines.join(u'|').toStdString();
}
