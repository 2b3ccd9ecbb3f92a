// The unattended command line end to end: the real quelvo program converts media made by ffmpeg
// during the test, and ffprobe checks what came out. Every run gets its own settings folder
// (QUELVO_SETTINGS_DIR), so a settings file left in the build folder changes nothing.
#include "app/TerminalProgress.h"
#include "base/IniFile.h"
#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "settings/Profiles.h"
#include "support/Fixtures.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"
#include "support/TextFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TRun = TProgramRun;

struct TProbe
{
    bool Ok = false;
    QString Format;
    QString Codec;
    int SampleRate = 0;
    int Channels = 0;
    qint64 BitRate = 0;
    double Duration = 0;
    QJsonObject Tags;
};

TProbe Probe(const QString &file)
{
    TProbe p;
    QProcess ffprobe;
    ffprobe.start(Fixtures::FfprobePath(),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                   QStringLiteral("json"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), file});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return p;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    p.Format = format.value(QStringLiteral("format_name")).toString();
    p.Duration = format.value(QStringLiteral("duration")).toString().toDouble();
    p.Tags = format.value(QStringLiteral("tags")).toObject();
    for (const QJsonValue &v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() != QLatin1String("audio"))
            continue;
        p.Codec = s.value(QStringLiteral("codec_name")).toString();
        p.SampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        p.Channels = s.value(QStringLiteral("channels")).toInt();
        p.BitRate = s.value(QStringLiteral("bit_rate")).toString().toLongLong();
        break;
    }
    p.Ok = !p.Codec.isEmpty();
    return p;
}

QString TagValue(const TProbe &p, const char *name)
{
    for (auto it = p.Tags.begin(); it != p.Tags.end(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value().toString();
    return {};
}

using TestFiles::FileHash;
using TestFiles::WriteBytes;

// Files that are not in the output folder under the names given (working files included).
QStringList OtherFiles(const QString &folder, const QStringList &names)
{
    QStringList other;
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!names.contains(f))
            other << f;
    return other;
}

// The hidden working file ffmpeg writes into has grown beyond its header: audio is coming.
bool WorkingFileGrows(const QString &folder)
{
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.fileName().contains(QLatin1String(".quelvo-")) && f.size() > 16 * 1024)
            return true;
    return false;
}

class UnattendedRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(QUELVO_TEST_BINARY)));
        m_settings = Path("settings");
        ASSERT_TRUE(QDir().mkpath(m_settings + u'/' + ProfilesFolderName));
        ASSERT_TRUE(QDir().mkpath(Path("in")));
        m_out = Path("out");
    }

    QString Path(const QString &name) const { return m_tmp.filePath(name); }
    QString Path(const char *name) const { return Path(QString::fromUtf8(name)); }
    QString Out(const QString &name) const { return m_out + u'/' + name; }

    // Copies a fixture into the input folder under a new name.
    QString Input(const QString &fixture, const QString &name)
    {
        const QString file = Fixtures::CopyTo(fixture, Path("in"), name);
        EXPECT_FALSE(file.isEmpty());
        return file;
    }

    // A profile in the settings folder's profiles folder.
    QString Profile(const QString &name, const TEncoderControls &c)
    {
        const QString file =
            m_settings + u'/' + ProfilesFolderName + u'/' + name + QStringLiteral(".ini");
        EXPECT_TRUE(SaveProfile(file, c));
        return file;
    }

    void SettingsIni(const QByteArray &mainKeys)
    {
        ASSERT_TRUE(
            WriteBytes(m_settings + u'/' + SettingsFileName, QByteArray("[MAIN]\r\n") + mainKeys));
    }

    // Runs quelvo -AUTOCONVERT -AUTOCLOSE with the arguments. while, when given, runs once the
    // program has started and gets its process.
    TRun Quelvo(const QStringList &args, const QStringList &env = {},
                const std::function<void(QProcess &)> &whileRunning = {}, bool unattended = true,
                const std::function<void(QProcess &)> &beforeStart = {})
    {
        QStringList all;
        if (unattended)
            all << QStringLiteral("-AUTOCONVERT") << QStringLiteral("-AUTOCLOSE");
        all << args;
        QProcess p;
        if (beforeStart)
            beforeStart(p);
        if (!StartProgram(p, QuelvoProgram(), all, QuelvoEnvironment(m_settings, env),
                          m_tmp.path()))
            return {};
        if (whileRunning)
            whileRunning(p);
        return FinishProgram(p);
    }

    QString OutDirArg() const { return QStringLiteral("-OUTDIR=") + m_out; }

    QTemporaryDir m_tmp;
    QString m_settings;
    QString m_out;
};

// ------------------------------------------------------------------------------- formats

struct TFormatCase
{
    const char *Name;
    std::function<void(TEncoderControls &)> Setup;
    const char *Ext;
    std::function<void(const TProbe &)> Check;
};

TEST_F(UnattendedRunTest, EncoderSettingsFromProfilesShapeTheOutput)
{
    const std::vector<TFormatCase> cases = {
        {"cbr",
         [](TEncoderControls &c) {
             c.OutputFormat = ofMp3;
             c.BitrateMode = bmCbr;
             c.AudioBitrate = QStringLiteral("64");
         },
         "mp3",
         [](const TProbe &p) {
             EXPECT_EQ(p.Codec, QStringLiteral("mp3"));
             EXPECT_EQ(p.BitRate, 64000);
         }},
        {"abr",
         [](TEncoderControls &c) {
             c.OutputFormat = ofMp3;
             c.BitrateMode = bmAbr;
             c.AudioBitrate = QStringLiteral("96");
         },
         "mp3",
         [](const TProbe &p) {
             EXPECT_EQ(p.Codec, QStringLiteral("mp3"));
             EXPECT_GT(p.BitRate, 40000);
             EXPECT_LT(p.BitRate, 160000);
         }},
        {"preset",
         [](TEncoderControls &c) {
             c.OutputFormat = ofMp3;
             c.BitrateMode = bmPreset;
             c.Preset = 0; // "320 kbit/s CBR - Insane"
         },
         "mp3",
         [](const TProbe &p) {
             EXPECT_EQ(p.Codec, QStringLiteral("mp3"));
             EXPECT_EQ(p.BitRate, 320000);
         }},
        {"wav",
         [](TEncoderControls &c) {
             c.OutputFormat = ofWav;
             c.AudioSampling = QStringLiteral("22050");
             c.AudioChannels = QStringLiteral("1 - Mono");
         },
         "wav",
         [](const TProbe &p) {
             EXPECT_EQ(p.Format, QStringLiteral("wav"));
             EXPECT_EQ(p.SampleRate, 22050);
             EXPECT_EQ(p.Channels, 1);
         }},
        {"range",
         [](TEncoderControls &c) {
             c.OutputFormat = ofMp3;
             c.TimeStart = true;
             c.TimeStartS = 1;
             c.TimeEnd = true;
             c.TimeEndS = 3;
         },
         "mp3",
         [](const TProbe &p) {
             EXPECT_EQ(p.Codec, QStringLiteral("mp3"));
             EXPECT_NEAR(p.Duration, 2.0, 0.2);
         }},
    };
    const QString fixture = Fixtures::FlvMp3();
    ASSERT_FALSE(fixture.isEmpty());
    for (const TFormatCase &fc : cases) {
        SCOPED_TRACE(fc.Name);
        TEncoderControls c;
        fc.Setup(c);
        Profile(QString::fromUtf8(fc.Name), c);
        const QString in = Input(fixture, QString::fromUtf8(fc.Name) + QStringLiteral(".flv"));
        const TRun run =
            Quelvo({QStringLiteral("-PROFILE=") + QString::fromUtf8(fc.Name), OutDirArg(), in});
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        const TProbe p =
            Probe(Out(QString::fromUtf8(fc.Name) + QLatin1Char('.') + QString::fromUtf8(fc.Ext)));
        ASSERT_TRUE(p.Ok) << run.Err.toStdString();
        fc.Check(p);
    }
}

TEST_F(UnattendedRunTest, ExtractKeepsAacInM4aAndDecodesOtherCodecsToWav)
{
    TEncoderControls c;
    c.OutputFormat = ofExtract;
    Profile(QStringLiteral("extract"), c);

    // Nellymoser, FLV's own speech codec, has no file type of its own.
    const QString nelly = Path("in/speech.flv");
    QProcess ffmpeg;
    ffmpeg.start(Fixtures::FfmpegPath(),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=duration=3"), QStringLiteral("-c:a"),
                  QStringLiteral("nellymoser"), QStringLiteral("-ar"), QStringLiteral("22050"),
                  QStringLiteral("-ac"), QStringLiteral("1"), nelly});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);

    const QString aac = Input(Fixtures::FlvAac(), QStringLiteral("music.flv"));
    const TRun run = Quelvo({QStringLiteral("-PROFILE=extract"), OutDirArg(), aac, nelly});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();

    const TProbe m4a = Probe(Out(QStringLiteral("music.m4a")));
    EXPECT_EQ(m4a.Codec, QStringLiteral("aac"));
    const TProbe wav = Probe(Out(QStringLiteral("speech.WAV")));
    EXPECT_TRUE(wav.Format.contains(QStringLiteral("wav"))) << run.Err.toStdString();
    EXPECT_TRUE(wav.Codec.startsWith(QStringLiteral("pcm_")));
}

TEST_F(UnattendedRunTest, ChapterFileGivesOneOutputPerChapter)
{
    const QString in = Input(Fixtures::F4vChapters(), QStringLiteral("talk.f4v"));
    const TRun run = Quelvo({QStringLiteral("-PROFILE=DEFAULT"), OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    const QStringList names = {QStringLiteral("talk - 01 - Intro.mp3"),
                               QStringLiteral("talk - 02 - Middle Part.mp3"),
                               QStringLiteral("talk - 03 - Finale.mp3")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const TProbe p = Probe(Out(name));
        ASSERT_TRUE(p.Ok) << run.Err.toStdString();
        EXPECT_NEAR(p.Duration, 3.0, 0.3);
    }
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("talk.mp3"))));
    EXPECT_EQ(QDir(m_out).entryList(QDir::Files).size(), 3);
}

// ------------------------------------------------------------------------------- naming

TEST_F(UnattendedRunTest, ExistingOutputsAreRenamedOverwrittenOrSkipped)
{
    const QString in = Input(Fixtures::FlvMp3(), QStringLiteral("clip.flv"));
    ASSERT_EQ(Quelvo({OutDirArg(), in}).Exit, 0);
    const QString first = Out(QStringLiteral("clip.mp3"));
    ASSERT_TRUE(QFileInfo::exists(first));

    // Mark the existing output so that overwriting shows.
    ASSERT_TRUE(WriteBytes(first, "not audio"));

    TRun run = Quelvo({QStringLiteral("-OVERWRITE=SKIP"), OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Skipped"))) << run.Err.toStdString();
    EXPECT_EQ(QFileInfo(first).size(), 9);

    run = Quelvo({QStringLiteral("-OVERWRITE=rename"), OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("OK - Renamed")));
    EXPECT_TRUE(Probe(Out(QStringLiteral("clip_001.mp3"))).Ok);
    EXPECT_EQ(QFileInfo(first).size(), 9);

    run = Quelvo({QStringLiteral("-overwrite=1"), OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("OK - Overwritten")));
    EXPECT_TRUE(Probe(first).Ok);
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("clip_002.mp3"))));
}

TEST_F(UnattendedRunTest, OutFileNamesEveryOutputAndNeverTheInput)
{
    const QString a = Input(Fixtures::FlvMp3(), QStringLiteral("a.flv"));
    QDir().mkpath(Path("in/sub"));
    const QString b = Fixtures::CopyTo(Fixtures::FlvMp3(), Path("in/sub"), QStringLiteral("b.flv"));

    // Without a folder the name goes into each input's folder.
    TRun run = Quelvo({QStringLiteral("-OUTFILE=\"all.mp3\""), a, b});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_TRUE(Probe(Path("in/all.mp3")).Ok);
    EXPECT_TRUE(Probe(Path("in/sub/all.mp3")).Ok);

    // With -OUTDIR= both go there; the second is renamed.
    run = Quelvo({QStringLiteral("-OUTFILE=all.mp3"), OutDirArg(), a, b});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(Probe(Out(QStringLiteral("all.mp3"))).Ok);
    EXPECT_TRUE(Probe(Out(QStringLiteral("all_001.mp3"))).Ok);

    // An output file named like the input, overwriting asked for: the input stays as it was.
    const QByteArray before = FileHash(a);
    run = Quelvo({QStringLiteral("-OUTFILE=a.flv"), QStringLiteral("-OVERWRITE=OVERWRITE"), a});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(FileHash(a), before);
    EXPECT_TRUE(Probe(Path("in/a_001.flv")).Ok);
}

// ------------------------------------------------------------------------------- tags, dates

TEST_F(UnattendedRunTest, TagsAreCopiedAndFileDatesKept)
{
    SettingsIni("KeepFileDates=1\r\n");
    const QString in = Input(Fixtures::FlvMp3(), QStringLiteral("tagged.flv"));
    // A modification time with nanoseconds. Reading the input (its analysis, ffmpeg) moves its
    // access time, so the output gets the access time the input had just before ffmpeg ran.
    const qint64 before = QDateTime::currentSecsSinceEpoch() - 1;
    const struct timespec times[2] = {{before - 3600, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(in).constData(), times, 0), 0);

    const TRun run = Quelvo({OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    const QString out = Out(QStringLiteral("tagged.mp3"));

    // Before anything reads the output (reading moves its access time).
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    // Set after ffmpeg and the tag step had read and written the output: earlier than the
    // output's last change, and not before the run.
    EXPECT_GE(st.st_atim.tv_sec, before - 3600);
    EXPECT_TRUE(st.st_atim.tv_sec < st.st_ctim.tv_sec || (st.st_atim.tv_sec == st.st_ctim.tv_sec &&
                                                          st.st_atim.tv_nsec < st.st_ctim.tv_nsec));

    const TProbe p = Probe(out);
    ASSERT_TRUE(p.Ok);
    EXPECT_EQ(TagValue(p, "title"), QString::fromUtf8(Fixtures::TagTitle));
    EXPECT_EQ(TagValue(p, "artist"), QString::fromUtf8(Fixtures::TagArtist));
}

// ------------------------------------------------------------------------------- failures

TEST_F(UnattendedRunTest, AFailingFileInTheMiddleIsLoggedAndTheRunGoesOn)
{
    const QString a = Input(Fixtures::FlvMp3(), QStringLiteral("one.flv"));
    const QString b = Input(Fixtures::Corrupt(), QStringLiteral("two.flv"));
    const QString c = Input(Fixtures::FlvMp3(), QStringLiteral("three.flv"));
    const TRun run = Quelvo({OutDirArg(), a, b, c});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Probe(Out(QStringLiteral("one.mp3"))).Ok);
    EXPECT_TRUE(Probe(Out(QStringLiteral("three.mp3"))).Ok);
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("two.mp3"))));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Errors (1)"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Error # 1")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("File no 2 \"") + b + u'"'));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("ExitCode: ")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Error (")));
    EXPECT_FALSE(run.Err.contains(QStringLiteral("ffmpeg version")));

    // -SILENT=2: the same outcome without a word.
    const TRun quiet = Quelvo(
        {QStringLiteral("-SILENT=2"), QStringLiteral("-OVERWRITE=SKIP"), OutDirArg(), a, b, c});
    EXPECT_EQ(quiet.Exit, 1);
    EXPECT_TRUE(quiet.Err.isEmpty()) << quiet.Err.toStdString();
}

TEST_F(UnattendedRunTest, TruncatedInputsFailWithTheirCauseAndLeaveNoOutput)
{
    // Cut right after the index (it claims 66 s): ffmpeg ends well with a file of tags alone.
    const QString headerOnly = Input(Fixtures::TruncatedM4a(0), QStringLiteral("index only.f4a"));
    // A few frames left: ffmpeg reports the fraction of a second it made as done.
    const QString fewFrames = Input(Fixtures::TruncatedM4a(2048), QStringLiteral("few frames.f4a"));
    const QString good = Input(Fixtures::FlvMp3(), QStringLiteral("good.flv"));
    const TRun run = Quelvo({OutDirArg(), headerOnly, fewFrames, good});
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("File no 1 \"") + headerOnly +
                                 QStringLiteral("\" could not be converted: nothing was encoded: "
                                                "the input holds no decodable audio!")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("File no 2 \"") + fewFrames +
                                 QStringLiteral("\" could not be converted: the output is "
                                                "incomplete!")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral(" s of the 66.0 s the input promised.")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Errors (2)")));
    EXPECT_TRUE(Probe(Out(QStringLiteral("good.mp3"))).Ok);
    EXPECT_TRUE(OtherFiles(m_out, {QStringLiteral("good.mp3")}).isEmpty())
        << OtherFiles(m_out, {QStringLiteral("good.mp3")}).join(u' ').toStdString();
}

TEST_F(UnattendedRunTest, TerminalAndErrorLogNameARowByOneNumber)
{
    // The chapter file keeps a row of its own above its three chapter rows: the corrupt file is
    // row 5 of the list, though only the fourth conversion.
    const QString chapters = Input(Fixtures::F4vChapters(), QStringLiteral("talk.f4v"));
    const QString corrupt = Input(Fixtures::Corrupt(), QStringLiteral("corrupt.flv"));
    const TRun run = Quelvo({QStringLiteral("-JOBS=1"), OutDirArg(), chapters, corrupt});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("File no 5 \"") + corrupt))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("[5/5] ") + corrupt + QStringLiteral(" -> ")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("[2/5] ") + chapters));
    EXPECT_FALSE(run.Err.contains(QStringLiteral("[4/4]")));
}

TEST_F(UnattendedRunTest, RunsThatCannotStartEndWithStatusTwo)
{
    const QString in = Input(Fixtures::FlvMp3(), QStringLiteral("x.flv"));

    // No ffmpeg anywhere: not on PATH, not below the program.
    TRun run = Quelvo({OutDirArg(), in}, {QStringLiteral("PATH=") + Path("nothing-here")});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Could not find FFmpeg"))) << run.Err.toStdString();

    // An output folder below a file cannot be made.
    ASSERT_TRUE(WriteBytes(Path("afile"), "x"));
    run = Quelvo({QStringLiteral("-OUTDIR=") + Path("afile/sub"), in});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("quelvo: Could not create the output folder \"") +
                                 Path("afile/sub") + QStringLiteral("\": Not a directory")))
        << run.Err.toStdString();
    run = Quelvo({QStringLiteral("-SILENT=2"), QStringLiteral("-OUTDIR=") + Path("afile/sub"), in});
    EXPECT_EQ(run.Exit, 2);

    // Nothing to convert: a folder, a missing file and an unknown switch add nothing.
    run = Quelvo({Path("in"), Path("missing.flv"), QStringLiteral("-OVERWRITE=YES")});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("nothing to convert")));
}

TEST_F(UnattendedRunTest, DamagedVanishedAndUnwritableRowsFailAlone)
{
    const QString good = Input(Fixtures::FlvMp3(), QStringLiteral("good.flv"));
    const QString empty = Input(Fixtures::ZeroByte(), QStringLiteral("empty.flv"));

    // An output that cannot be written: the device that is always full.
    TRun run = Quelvo({QStringLiteral("-OUTFILE=/dev/full"), QStringLiteral("-OVERWRITE=1"), good});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Error ("))) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));

    // An empty input fails; the good one after it still converts.
    run = Quelvo({OutDirArg(), empty, good});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Probe(Out(QStringLiteral("good.mp3"))).Ok);
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("empty.mp3"))));
    EXPECT_TRUE(QFileInfo::exists(empty));
}

TEST_F(UnattendedRunTest, NamesWithShellCharactersConvertAndRunNothingElse)
{
    const QStringList names = {QStringLiteral("say \"hi\" $HOME `touch pwned1`.flv"),
                               QStringLiteral("a; touch pwned2 & b.flv"),
                               QStringLiteral("line\nbreak 'quote'.flv")};
    QStringList inputs;
    for (const QString &name : names)
        inputs << Input(Fixtures::FlvMp3(), name);
    TRun run = Quelvo(QStringList{OutDirArg()} + inputs);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(
            Probe(Out(QString(name).replace(QStringLiteral(".flv"), QStringLiteral(".mp3")))).Ok);
    }
    for (const QString &dir : {m_tmp.path(), Path("in"), m_out, QDir::currentPath()}) {
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/pwned1")));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/pwned2")));
    }
}

// ------------------------------------------------------------------------------- abort

// An ffmpeg that reads its input at its real speed, so a run lasts long enough to abort.
// With ignoreQuit it also ignores the "q" on its input and has to be killed.
QString SlowFFmpeg(const QString &folder, bool ignoreQuit)
{
    const QString file =
        folder + (ignoreQuit ? QStringLiteral("/stubborn-ffmpeg") : QStringLiteral("/slow-ffmpeg"));
    const QByteArray script = "#!/bin/sh\nexec '" + Fixtures::FfmpegPath().toUtf8() + "' " +
                              (ignoreQuit ? "-nostdin " : "") + "-re \"$@\"\n";
    EXPECT_TRUE(WriteBytes(file, script, true));
    return file;
}

// True when an ffmpeg child of parent (the wrapper scripts exec it) has a file in folder open: the
// conversion has begun writing its output (under a temporary name until it is done).
bool FfmpegWritesInto(qint64 parent, const QString &folder)
{
    const QString dir = QFileInfo(folder).canonicalFilePath();
    if (dir.isEmpty())
        return false;
    for (const qint64 pid : Processes::LiveChildren(parent, QStringLiteral("ffmpeg"))) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd :
             QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds + u'/' + fd).startsWith(dir + u'/'))
                return true;
    }
    return false;
}

TEST_F(UnattendedRunTest, SigintAbortsAfterTheCurrentFile)
{
    const QString longClip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(longClip.isEmpty());
    for (const bool ignoreQuit : {false, true}) {
        SCOPED_TRACE(ignoreQuit ? "ffmpeg killed" : "ffmpeg stops on q");
        QDir(m_out).removeRecursively();
        const QString ffmpeg = SlowFFmpeg(m_tmp.path(), ignoreQuit);
        const QString a = Input(longClip, QStringLiteral("first.flv"));
        const QString b = Input(longClip, QStringLiteral("second.flv"));
        const QString first = Out(QStringLiteral("first.mp3"));
        QElapsedTimer took;
        const TRun run = Quelvo(
            {QStringLiteral("-JOBS=1"), QStringLiteral("-FFMPEG=") + ffmpeg, OutDirArg(), a, b}, {},
            [&](QProcess &p) {
                // The first file takes 20 s at the slowed speed: interrupt it once ffmpeg runs
                // and has opened its output (under a temporary name until it is done).
                EXPECT_TRUE(Processes::WaitFor(
                    [&] { return FfmpegWritesInto(p.processId(), m_out); }, 60000))
                    << "ffmpeg did not open an output in " << m_out.toStdString();
                ::kill(pid_t(p.processId()), SIGINT);
                took.start();
            });
        EXPECT_LT(took.elapsed(), 12000);
        EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Aborted"))) << run.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("second.mp3"))));
        // The fragment never takes the final name.
        EXPECT_FALSE(QFileInfo::exists(first));
        if (!ignoreQuit) {
            // ffmpeg closed the file properly: a short but valid MP3, kept as the partial output.
            const TProbe p = Probe(Out(QStringLiteral("first.partial.mp3")));
            EXPECT_TRUE(p.Ok);
            EXPECT_LT(p.Duration, 10.0);
        }
    }
}

TEST_F(UnattendedRunTest, SigtermKeepsThePartUnderAPartialNameAndARerunConvertsAnew)
{
    constexpr int Length = 3600;
    const QString in = Input(Fixtures::LongLowRate(Length), QStringLiteral("long talk.flv"));
    ASSERT_FALSE(in.isEmpty());
    const QString final = Out(QStringLiteral("long talk.mp3"));
    const QString partial = Out(QStringLiteral("long talk.partial.mp3"));
    const auto terminateMidway = [&](QProcess &p) {
        EXPECT_TRUE(Processes::WaitFor([&] { return WorkingFileGrows(m_out); }, 120000))
            << "no conversion under way in " << m_out.toStdString();
        ::kill(pid_t(p.processId()), SIGTERM);
    };

    // -KEEPPARTIAL=0: nothing stays.
    TRun run = Quelvo({QStringLiteral("-KEEPPARTIAL=0"), OutDirArg(), in}, {}, terminateMidway);
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_TRUE(OtherFiles(m_out, {}).isEmpty()) << OtherFiles(m_out, {}).join(u' ').toStdString();

    // By default the part made so far stays under a name no later run takes for the whole file.
    run = Quelvo({OutDirArg(), in}, {}, terminateMidway);
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(final));
    const TProbe part = Probe(partial);
    ASSERT_TRUE(part.Ok) << run.Err.toStdString();
    EXPECT_GT(part.Duration, 0.5);
    EXPECT_LT(part.Duration, Length - 60);
    static const QRegularExpression kept(
        QStringLiteral("partial output kept: long talk\\.partial\\.mp3 \\((\\d+) of %1 s\\)")
            .arg(Length));
    const QRegularExpressionMatch m = kept.match(run.Err);
    ASSERT_TRUE(m.hasMatch()) << run.Err.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), part.Duration, 2.0);
    // The outcome line and the log both say so.
    EXPECT_GE(run.Err.count(m.captured(0)), 2) << run.Err.toStdString();
    EXPECT_TRUE(OtherFiles(m_out, {QFileInfo(partial).fileName()}).isEmpty());

    // A rerun that skips existing outputs converts the file anew.
    run = Quelvo({QStringLiteral("-OVERWRITE=SKIP"), OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("Skipped")));
    const TProbe whole = Probe(final);
    ASSERT_TRUE(whole.Ok);
    EXPECT_NEAR(whole.Duration, Length, 2.0);
    EXPECT_TRUE(QFileInfo::exists(partial));
}

// ------------------------------------------------------------------------------- progress

// The lines that show progress ("... |  All: 38 %, 0:02 left", or "All: ..." between rows).
QStringList ProgressLines(const QString &err)
{
    QStringList lines;
    for (const QString &line : err.split(u'\n'))
        if (line.contains(QLatin1String("  |  All: ")) || line.startsWith(QLatin1String("All: ")))
            lines << line;
    return lines;
}

int BatchPercentOf(const QString &line)
{
    const qsizetype at = line.indexOf(QLatin1String("All: "));
    return at < 0 ? -1 : line.mid(at + 5).section(u' ', 0, 0).toInt();
}

TEST_F(UnattendedRunTest, ProgressOnAPipeIsOneLinePerFileStartAndTenthOfTheBatch)
{
    const QString clip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(clip.isEmpty());
    const QStringList names = {QStringLiteral("one.flv"), QStringLiteral("two.flv"),
                               QStringLiteral("three.flv")};
    // One file after the other: each start line shows that file alone (with several at once it
    // shows all running files, and the batch share at a start depends on the others' speed).
    QStringList args = {QStringLiteral("-JOBS=1"), OutDirArg()};
    for (const QString &name : names)
        args << Input(clip, name);
    const TRun run = Quelvo(args);
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    // Standard error is a pipe here: plain lines, nothing drawn in place.
    EXPECT_FALSE(run.Err.contains(u'\r'));
    EXPECT_FALSE(run.Err.contains(u'\x1b'));

    const QStringList lines = run.Err.split(u'\n', Qt::SkipEmptyParts);
    const QStringList progress = ProgressLines(run.Err);
    // Each file: its progress line when it starts, then its outcome.
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QString tag = QStringLiteral("[%1/3] ").arg(i + 1);
        const qsizetype started = lines.indexOf(QRegularExpression(
            QRegularExpression::escape(tag + names[i]) + QStringLiteral(" \\d+ %  \\|  All: .*")));
        const qsizetype ended = lines.indexOf(QRegularExpression(
            QRegularExpression::escape(tag) + QStringLiteral(".*/") +
            QRegularExpression::escape(names[i]) + QStringLiteral(" -> .*: OK")));
        ASSERT_GE(started, 0) << run.Err.toStdString();
        ASSERT_GE(ended, 0) << run.Err.toStdString();
        EXPECT_LT(started, ended);
    }
    // The batch is the three lengths from the file list: the third file starts at two thirds.
    const QString third = progress.filter(QStringLiteral("[3/3] three.flv")).value(0);
    EXPECT_GE(BatchPercentOf(third), 60) << third.toStdString();
    EXPECT_LE(BatchPercentOf(third), 70) << third.toStdString();
    // Once a file was converted the speed is known: the time left is shown.
    EXPECT_TRUE(third.contains(QLatin1String(" left"))) << third.toStdString();
    // Rate-limited: a line per file start and at most one per tenth, the percentages in order.
    EXPECT_LE(progress.size(), names.size() + 11) << run.Err.toStdString();
    int last = 0;
    for (const QString &line : progress) {
        EXPECT_GE(BatchPercentOf(line), last) << line.toStdString();
        last = BatchPercentOf(line);
    }

    // Two at once: still plain lines, every file named by a progress line before its outcome,
    // and no more lines than one a start and one a tenth.
    args[0] = QStringLiteral("-JOBS=2");
    args[1] = QStringLiteral("-OUTDIR=") + Path("out2");
    const TRun two = Quelvo(args);
    ASSERT_EQ(two.Exit, 0) << two.Err.toStdString();
    EXPECT_FALSE(two.Err.contains(u'\r'));
    EXPECT_FALSE(two.Err.contains(u'\x1b'));
    const QStringList twoLines = two.Err.split(u'\n', Qt::SkipEmptyParts);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QString tag = QStringLiteral("[%1/3] ").arg(i + 1);
        const qsizetype started = twoLines.indexOf(
            QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(tag + names[i]) +
                               QStringLiteral(" \\d+ %  .*\\|  All: .*")));
        const qsizetype ended = twoLines.indexOf(QRegularExpression(
            QRegularExpression::escape(tag) + QStringLiteral(".*/") +
            QRegularExpression::escape(names[i]) + QStringLiteral(" -> .*: OK")));
        ASSERT_GE(started, 0) << two.Err.toStdString();
        ASSERT_GE(ended, 0) << two.Err.toStdString();
        EXPECT_LT(started, ended);
    }
    EXPECT_LE(ProgressLines(two.Err).size(), names.size() + 11) << two.Err.toStdString();
}

TEST_F(UnattendedRunTest, ProgressOnATerminalIsOneLineDrawnInPlace)
{
    const QString clip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(clip.isEmpty());
    const QString name =
        QStringLiteral("a long name of a video that needs shortening to fit the terminal.flv");
    const QString in = Input(clip, name);

    // A pseudo terminal 50 columns wide as standard error.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 50;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    const QString slavePath = QString::fromLocal8Bit(::ptsname(master));
    // Held open here too, so the terminal keeps what the program wrote after it ended.
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray screen;
    auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            screen.append(buffer, n);
    };
    const TRun run = Quelvo(
        {OutDirArg(), in}, {},
        [&](QProcess &p) {
            while (!p.waitForFinished(20))
                drain();
            drain();
        },
        true, [&](QProcess &p) { p.setStandardErrorFile(slavePath, QIODevice::Append); });
    drain();
    ::close(slave);
    ::close(master);
    ASSERT_EQ(run.Exit, 0) << screen.toStdString();

    const QString text = QString::fromUtf8(screen);
    const QString redraw = QStringLiteral("\r\x1b[K");
    ASSERT_TRUE(text.contains(redraw)) << screen.toStdString();
    // A piece between two redraws without a line end is the progress line as drawn: it fits into
    // the 49 columns left of the last one.
    int drawn = 0;
    bool shortened = false;
    for (const QString &piece : text.split(redraw)) {
        if (piece.isEmpty() || piece.contains(u'\n') || piece.contains(u'\r'))
            continue;
        ++drawn;
        EXPECT_LE(TerminalWidth(piece), 49) << piece.toStdString();
        EXPECT_TRUE(piece.startsWith(QLatin1String("[1/1] a long"))) << piece.toStdString();
        shortened = shortened || piece.contains(QStringLiteral("\u2026"));
    }
    EXPECT_GE(drawn, 1);
    EXPECT_TRUE(shortened);
    // The outcome stays on the screen; the progress line is gone at the end.
    EXPECT_TRUE(text.contains(QLatin1String(" -> ")));
    EXPECT_TRUE(text.endsWith(QLatin1String("OK\r\n")) || text.endsWith(redraw))
        << screen.right(200).toStdString();
}

// -JOBS=2 converts two files at once and says what -JOBS=1 says: the same lines for every file,
// in list order, with the same names, the same error log (apart from its date lines) and the same
// exit status. The first of two inputs with one output name fails, so the second takes the plain
// name and the third the "_001" one.
TEST_F(UnattendedRunTest, SimultaneousConversionsSayWhatOneAfterTheOtherSays)
{
    const auto in = [this](const QString &fixture, const char *folder) {
        const QString file = Fixtures::CopyTo(fixture, Path("in/") + QString::fromUtf8(folder),
                                              QStringLiteral("talk.flv"));
        EXPECT_FALSE(file.isEmpty());
        return file;
    };
    const QStringList inputs = {in(Fixtures::Corrupt(), "a"), in(Fixtures::FlvMp3(), "b"),
                                Input(Fixtures::FlvMp3(), QStringLiteral("one.flv")),
                                in(Fixtures::FlvMp3(), "c")};
    const auto run = [&](const char *jobs, const char *out) {
        const QString folder = Path(out);
        TRun r = Quelvo(QStringList{QStringLiteral("-JOBS=") + QString::fromUtf8(jobs),
                                    QStringLiteral("-OUTDIR=") + folder} +
                        inputs);
        QStringList lines;
        for (QString line : r.Err.split(u'\n')) {
            // The dates and the progress lines differ from run to run.
            if (line.startsWith(QStringLiteral("Date & Time:")) || ProgressLines(line).size() == 1)
                continue;
            line.replace(folder, QStringLiteral("<out>"));
            line.replace(QRegularExpression(QStringLiteral("@ 0x[0-9a-f]+")),
                         QStringLiteral("@ 0x"));
            lines << line;
        }
        r.Err = lines.join(u'\n');
        return r;
    };
    const TRun one = run("1", "out1");
    const TRun two = run("2", "out2");
    EXPECT_EQ(one.Exit, 1);
    EXPECT_TRUE(one.Err.contains(QStringLiteral("[2/4] ") + inputs.at(1) +
                                 QStringLiteral(" -> <out>/talk.mp3: OK")))
        << one.Err.toStdString();
    EXPECT_TRUE(one.Err.contains(QStringLiteral("[4/4] ") + inputs.at(3) +
                                 QStringLiteral(" -> <out>/talk_001.mp3: OK - Renamed")))
        << one.Err.toStdString();
    EXPECT_EQ(two.Exit, one.Exit);
    EXPECT_EQ(two.Err.toStdString(), one.Err.toStdString());
    EXPECT_EQ(QDir(Path("out2")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QDir(Path("out1")).entryList(QDir::Files | QDir::Hidden, QDir::Name));
}

// ------------------------------------------------------------------------------- entry

TEST_F(UnattendedRunTest, HelpVersionAndTheMissingWindow)
{
    TRun run = Quelvo({QStringLiteral("--version")}, {}, {}, false);
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Quelvo " QUELVO_VERSION "  [")));

    run = Quelvo({QStringLiteral("--help")}, {}, {}, false);
    EXPECT_EQ(run.Exit, 0);
    for (const char *sw : {"-AUTOCONVERT", "-AUTOCLOSE",
                           "-PROFILE=", "-OUTDIR=", "-OUTFILE=", "-OVERWRITE=", "-SILENT",
                           "-FFMPEG=", "-FFPLAY=", "-MEDIAINFO=", "-TOOLS="})
        EXPECT_TRUE(run.Out.contains(QLatin1String(sw))) << sw;

    // Converting without closing needs the main window, and so a display.
    const QString in = Input(Fixtures::FlvMp3(), QStringLiteral("w.flv"));
    run = Quelvo({QStringLiteral("-AUTOCONVERT"), OutDirArg(), in}, {}, {}, false);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("no display")));
    EXPECT_FALSE(QFileInfo::exists(m_out));
}

// ------------------------------------------------------------------------------- scripts

// The working files (".<name>.quelvo-*") in a folder.
QStringList WorkingFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.quelvo-*")}, QDir::Files | QDir::Hidden);
}

TEST_F(UnattendedRunTest, FormatAndBitRateApplyToThisRunOnly)
{
    // The last session wrote MP3 at 64 kbit/s; a profile says WAV.
    TEncoderControls last;
    last.OutputFormat = ofMp3;
    last.BitrateMode = bmPreset;
    last.AudioBitrate = QStringLiteral("64");
    const QString lastFile = Profile(QStringLiteral("__Last"), last);
    const QByteArray lastBytes = FileHash(lastFile);
    TEncoderControls wav;
    wav.OutputFormat = ofWav;
    wav.BitrateMode = bmPreset;
    Profile(QStringLiteral("towav"), wav);
    const QString in = Input(Fixtures::FlvMp3(), QStringLiteral("talk.flv"));

    TRun run =
        Quelvo({QStringLiteral("-FORMAT=wav"), QStringLiteral("-BITRATE=AUTO"), OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(Probe(Out(QStringLiteral("talk.wav"))).Format, QStringLiteral("wav"));
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("talk.mp3"))));

    // The choices go over a profile wherever they stand; a bit rate without a mode leaves the
    // VBR preset for CBR.
    run = Quelvo({QStringLiteral("-format=MP3"), QStringLiteral("-BITRATE=96"),
                  QStringLiteral("-PROFILE=towav"), OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    TProbe p = Probe(Out(QStringLiteral("talk.mp3")));
    EXPECT_EQ(p.Codec, QStringLiteral("mp3"));
    EXPECT_EQ(p.BitRate, 96000);

    run = Quelvo({QStringLiteral("-BITRATEMODE=CBR"), QStringLiteral("-BITRATE=32"),
                  QStringLiteral("-FORMAT=mp3"), QStringLiteral("-OVERWRITE=OVERWRITE"),
                  OutDirArg(), in});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(Probe(Out(QStringLiteral("talk.mp3"))).BitRate, 32000);

    // Nothing of it was saved.
    EXPECT_EQ(FileHash(lastFile), lastBytes);
}

TEST_F(UnattendedRunTest, ChoicesThatNameNothingValidConvertNothingAndEndWithStatusTwo)
{
    TEncoderControls c;
    QString mine = Profile(QStringLiteral("My talks"), c);
    TIniFile ini(mine);
    ini.writeString(QStringLiteral("MAIN"), QStringLiteral("DisplayName"),
                    QStringLiteral("Talks\\tfor the car"));
    ASSERT_TRUE(ini.save(mine));
    const QString in = Input(Fixtures::FlvMp3(), QStringLiteral("x.flv"));
    struct TCase
    {
        const char *Arg;
        QStringList Valid;
    };
    const std::vector<TCase> cases = {
        {"-PROFILE=nosuch", {QStringLiteral("default"), QStringLiteral("My talks")}},
        {"-PROFILE=wav", {QStringLiteral("default"), QStringLiteral("My talks")}},
        {"-PROFILE=", {QStringLiteral("default")}},
        {"-FORMAT=ogg", {QStringLiteral("mp3, wav, extract")}},
        {"-BITRATE=100", {QStringLiteral("AUTO"), QStringLiteral("128"), QStringLiteral("320")}},
        {"-BITRATE=fast", {QStringLiteral("AUTO")}},
        {"-BITRATEMODE=VBR2", {QStringLiteral("CBR, ABR, VBR")}},
    };
    for (const TCase &tc : cases) {
        SCOPED_TRACE(tc.Arg);
        for (const QString &silent : {QString(), QStringLiteral("-SILENT=2")}) {
            QStringList args{QString::fromUtf8(tc.Arg), OutDirArg(), in};
            if (!silent.isEmpty())
                args << silent;
            const TRun run = Quelvo(args);
            EXPECT_EQ(run.Exit, 2) << run.Err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(m_out)) << run.Err.toStdString();
            EXPECT_TRUE(run.Err.startsWith(QStringLiteral("quelvo: ") + QString::fromUtf8(tc.Arg) +
                                           QStringLiteral(" is not valid")))
                << run.Err.toStdString();
            for (const QString &valid : tc.Valid)
                EXPECT_TRUE(run.Err.contains(valid)) << valid.toStdString();
            EXPECT_FALSE(run.Err.contains(QStringLiteral("ignored"))) << run.Err.toStdString();
        }
    }

    // The names -PROFILE= takes, with their display names.
    const TRun list = Quelvo({QStringLiteral("-LIST-PROFILES")}, {}, {}, false);
    EXPECT_EQ(list.Exit, 0) << list.Err.toStdString();
    EXPECT_EQ(list.Out, QStringLiteral("default\tDefault encoder settings\n"
                                       "My talks\tTalks for the car\n"));
    // Every name it lists is one -PROFILE= takes.
    const TRun byName = Quelvo({QStringLiteral("-PROFILE=My talks"), OutDirArg(), in});
    EXPECT_EQ(byName.Exit, 0) << byName.Err.toStdString();
}

TEST_F(UnattendedRunTest, TildeInOutDirAndOutFileMeansHome)
{
    const QString home = Path("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString in = Input(Fixtures::FlvMp3(), QStringLiteral("t.flv"));
    const QStringList env{QStringLiteral("HOME=") + home};
    TRun run = Quelvo({QStringLiteral("-OUTDIR=~/x"), in}, env);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_TRUE(Probe(home + QStringLiteral("/x/t.mp3")).Ok) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("~")));

    run = Quelvo({QStringLiteral("-OUTFILE=~/named.mp3"), in}, env);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_TRUE(Probe(home + QStringLiteral("/named.mp3")).Ok) << run.Err.toStdString();
}

TEST_F(UnattendedRunTest, HangupAbortsAndKillLeavesWorkForTheNextRunToRemove)
{
    const QString longClip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(longClip.isEmpty());
    const QString ffmpeg = SlowFFmpeg(m_tmp.path(), false);
    const QString a = Input(longClip, QStringLiteral("first.flv"));
    const auto stopWith = [&](int signal) {
        return Quelvo({QStringLiteral("-FFMPEG=") + ffmpeg, OutDirArg(), a}, {}, [&](QProcess &p) {
            EXPECT_TRUE(
                Processes::WaitFor([&] { return FfmpegWritesInto(p.processId(), m_out); }, 60000));
            ::kill(pid_t(p.processId()), signal);
        });
    };

    // The terminal closed: the run ends as aborted and leaves no working file.
    const TRun hup = stopWith(SIGHUP);
    EXPECT_EQ(hup.Exit, 1) << hup.Err.toStdString();
    EXPECT_TRUE(hup.Err.contains(QStringLiteral("Aborted"))) << hup.Err.toStdString();
    EXPECT_TRUE(WorkingFiles(m_out).isEmpty()) << WorkingFiles(m_out).join(u' ').toStdString();

    // Killed: nothing can clean up, ffmpeg goes with the program and its working file stays.
    QDir(m_out).removeRecursively();
    stopWith(SIGKILL);
    const QStringList left = WorkingFiles(m_out);
    ASSERT_EQ(left.size(), 1);
    // A working file of an older version that a process still holds open is not a leftover.
    const QString held = Out(QStringLiteral(".held.quelvo-AbC123.mp3"));
    ASSERT_TRUE(WriteBytes(held, "x"));
    QFile holder(held);
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    const QString old = Out(QStringLiteral(".old.quelvo-XyZ789.mp3"));
    ASSERT_TRUE(WriteBytes(old, "x"));
    QThread::msleep(20); // the next run starts after the files were last changed

    const QString b = Input(Fixtures::FlvMp3(), QStringLiteral("second.flv"));
    const TRun next = Quelvo({OutDirArg(), b});
    EXPECT_EQ(next.Exit, 0) << next.Err.toStdString();
    EXPECT_EQ(WorkingFiles(m_out), QStringList{QStringLiteral(".held.quelvo-AbC123.mp3")});
    for (const QString &gone : {Out(left.front()), old})
        EXPECT_TRUE(next.Err.contains(
            QStringLiteral("quelvo: removed a working file that an earlier run left behind: ") +
            gone))
            << next.Err.toStdString();
    EXPECT_TRUE(Probe(Out(QStringLiteral("second.mp3"))).Ok);
}

TEST_F(UnattendedRunTest, WithoutADisplayHelpAndUnknownSwitchesStillSpeak)
{
    for (const char *help : {"-help", "-h", "-?", "--help", "-HELP"}) {
        const TRun run = Quelvo({QString::fromUtf8(help)}, {}, {}, false);
        EXPECT_EQ(run.Exit, 0) << help;
        for (const char *sw : {"-FORMAT=", "-BITRATE=", "-BITRATEMODE=", "-LIST-PROFILES"})
            EXPECT_TRUE(run.Out.contains(QLatin1String(sw))) << help << " " << sw;
    }

    const TRun run =
        Quelvo({QStringLiteral("-BOGUS"), QStringLiteral("-FORMAT=wav")}, {}, {}, false);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("unknown switch \"-BOGUS\"")))
        << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("-FORMAT"))) << run.Err.toStdString();
    for (const QString &line : run.Err.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QStringLiteral("quelvo: "))) << line.toStdString();
}

} // namespace
