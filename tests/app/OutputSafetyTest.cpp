// What a conversion leaves under an output's final name, end to end with the real quelvo program:
// two runs into one folder, a full disk, a killed ffmpeg, inputs that an output would replace and
// the error log's cause lines. Only a whole output ever takes a final name; no input is touched.
#include "support/Fixtures.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"
#include "support/TextFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

using TRun = TProgramRun;

using TestFiles::FileHash;
using TestFiles::WriteBytes;

// The length ffprobe reports, or -1.
double Duration(const QString &file)
{
    QProcess p;
    p.start(Fixtures::FfprobePath(),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
             QStringLiteral("json"), QStringLiteral("-show_format"), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    const QJsonObject format = QJsonDocument::fromJson(p.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("format"))
                                   .toObject();
    return format.value(QStringLiteral("duration")).toString().toDouble();
}

// True when ffmpeg decodes the whole file without a single error.
bool DecodesCleanly(const QString &file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Fixtures::FfmpegPath(),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
             QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return false;
    const QByteArray out = p.readAll();
    EXPECT_TRUE(out.isEmpty()) << file.toStdString() << ": " << out.toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && out.isEmpty();
}

// An ffmpeg that reads its input at its real speed, so a conversion lasts as long as the media.
QString SlowFFmpeg(const QString &folder)
{
    const QString file = folder + QStringLiteral("/slow-ffmpeg");
    // Only the conversion (its output is our temporary file) is slowed; the analysis and the
    // length check run at full speed.
    const QByteArray ffmpeg = "'" + Fixtures::FfmpegPath().toUtf8() + "'";
    const QByteArray script = "#!/bin/sh\nfor out; do :; done\ncase \"$out\" in *.quelvo-*) exec " +
                              ffmpeg + " -nostdin -re \"$@\";; esac\nexec " + ffmpeg + " \"$@\"\n";
    EXPECT_TRUE(WriteBytes(file, script, true));
    return file;
}

// The child of parent with an argument that contains marker; 0 when there is none.
pid_t ChildWith(pid_t parent, const QString &marker)
{
    for (const qint64 pid : Processes::LiveChildren(parent)) {
        for (const QString &argument : Processes::Arguments(pid))
            if (argument.contains(marker))
                return pid_t(pid);
    }
    return 0;
}

class OutputSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(QUELVO_TEST_BINARY)));
        m_settings = Path("settings");
        ASSERT_TRUE(QDir().mkpath(m_settings + QStringLiteral("/profiles")));
        m_out = Path("out");
        ASSERT_TRUE(QDir().mkpath(m_out));
    }

    QString Path(const char *name) const { return m_tmp.filePath(QString::fromUtf8(name)); }
    QString Out(const char *name) const { return m_out + u'/' + QString::fromUtf8(name); }
    QString Input(const QString &fixture, const char *folder, const char *name)
    {
        const QString dir = Path(folder);
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString file = Fixtures::CopyTo(fixture, dir, QString::fromUtf8(name));
        EXPECT_FALSE(file.isEmpty());
        return file;
    }

    // Every file of a folder, hidden ones included.
    static QStringList Files(const QString &dir)
    {
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }

    // Starts quelvo -AUTOCONVERT -AUTOCLOSE unattended, in English, without a display.
    void Start(QProcess &p, const QStringList &args)
    {
        ASSERT_TRUE(StartProgram(
            p, QuelvoProgram(),
            QStringList{QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE")} + args,
            QuelvoEnvironment(m_settings), m_tmp.path()));
    }

    static TRun Finish(QProcess &p) { return FinishProgram(p); }

    TRun Quelvo(const QStringList &args)
    {
        QProcess p;
        Start(p, args);
        return Finish(p);
    }

    QString OutDirArg() const { return QStringLiteral("-OUTDIR=") + m_out; }

    QTemporaryDir m_tmp;
    QString m_settings;
    QString m_out;
};

} // namespace

TEST_F(OutputSafetyTest, TwoRunsIntoOneFolderNeverShareAFile)
{
    // Two different inputs of one name; the slowed ffmpeg keeps both runs converting at once, so
    // both name their output before either is done.
    const QString shortClip = Input(Fixtures::FlvMp3(), "a", "talk.flv");
    const QString longClip = Input(Fixtures::FlvMp3Long(8), "b", "talk.flv");
    const QString ffmpeg = SlowFFmpeg(m_tmp.path());
    const QString ffmpegArg = QStringLiteral("-FFMPEG=") + ffmpeg;

    QProcess first;
    QProcess second;
    Start(first, {ffmpegArg, OutDirArg(), shortClip});
    Start(second, {ffmpegArg, OutDirArg(), longClip});
    const TRun a = Finish(first);
    const TRun b = Finish(second);
    EXPECT_EQ(a.Exit, 0) << a.Err.toStdString();
    EXPECT_EQ(b.Exit, 0) << b.Err.toStdString();

    // Two names, no temporary file left, each output whole and as long as one of the inputs.
    const QStringList files = Files(m_out);
    ASSERT_EQ(files, (QStringList{QStringLiteral("talk.mp3"), QStringLiteral("talk_001.mp3")}));
    QList<double> lengths;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(DecodesCleanly(m_out + u'/' + name));
        lengths << Duration(m_out + u'/' + name);
    }
    std::sort(lengths.begin(), lengths.end());
    EXPECT_NEAR(lengths.at(0), 5.0, 0.3);
    EXPECT_NEAR(lengths.at(1), 8.0, 0.3);
    EXPECT_TRUE(a.Err.contains(QStringLiteral("OK")) && b.Err.contains(QStringLiteral("OK")));
}

TEST_F(OutputSafetyTest, AFullDiskLeavesNothingUnderTheFinalName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs as a full disk needs root";
    const QString input = Input(Fixtures::FlvMp3Long(20), "in", "big.flv");
    const QString disk = Path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const int mounted =
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=32k"), QStringLiteral("tmpfs"), disk});
    if (mounted != 0)
        GTEST_SKIP() << "mount -t tmpfs is not allowed here";
    struct TUnmount
    {
        QString Dir;
        ~TUnmount() { QProcess::execute(QStringLiteral("umount"), {Dir}); }
    } unmount{disk};

    // An older output of the same name must survive a failed overwrite.
    ASSERT_TRUE(WriteBytes(disk + QStringLiteral("/big.mp3"), "older output"));
    const TRun run =
        Quelvo({QStringLiteral("-OUTDIR=") + disk, QStringLiteral("-OVERWRITE=1"), input});
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_TRUE(
        run.Err.contains(QStringLiteral("could not be converted: No space left on device!")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("No space left on device")));
    EXPECT_FALSE(run.Err.contains(QStringLiteral("is probably damaged")));
    EXPECT_EQ(Files(disk), QStringList{QStringLiteral("big.mp3")});
    EXPECT_EQ(FileHash(disk + QStringLiteral("/big.mp3")),
              QCryptographicHash::hash("older output", QCryptographicHash::Sha256));

    // Without an older file: nothing at all under the final name.
    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/big.mp3")));
    const TRun again = Quelvo({QStringLiteral("-OUTDIR=") + disk, input});
    EXPECT_EQ(again.Exit, 1) << again.Err.toStdString();
    EXPECT_TRUE(again.Err.contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(Files(disk).isEmpty()) << Files(disk).join(u' ').toStdString();
}

TEST_F(OutputSafetyTest, AKilledFFmpegLeavesNothingThatASkipRunTakesForDone)
{
    const QString input = Input(Fixtures::FlvMp3Long(30), "in", "long.flv");
    const QString ffmpeg = SlowFFmpeg(m_tmp.path());

    QProcess p;
    Start(p, {QStringLiteral("-FFMPEG=") + ffmpeg, OutDirArg(), input});
    const pid_t quelvo = pid_t(p.processId());
    pid_t child = 0;
    // The conversion (not the analysis) is the child that writes the temporary output; once it
    // has written something, it is killed half-way.
    ASSERT_TRUE(Processes::WaitFor(
        [&] { return (child = ChildWith(quelvo, QStringLiteral(".quelvo-"))) != 0; }, 60000));
    ASSERT_TRUE(Processes::WaitFor(
        [&] {
            for (const QString &name : Files(m_out))
                if (QFileInfo(m_out + u'/' + name).size() > 0)
                    return true;
            return false;
        },
        20000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    const TRun run = Finish(p);
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("killed by signal 9"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Error (137)")));
    EXPECT_TRUE(Files(m_out).isEmpty()) << Files(m_out).join(u' ').toStdString();

    // A later run that skips finished outputs converts this one.
    const TRun skip = Quelvo({QStringLiteral("-OVERWRITE=SKIP"), OutDirArg(), input});
    EXPECT_EQ(skip.Exit, 0) << skip.Err.toStdString();
    EXPECT_FALSE(skip.Err.contains(QStringLiteral("Skipped"))) << skip.Err.toStdString();
    EXPECT_TRUE(DecodesCleanly(Out("long.mp3")));
    EXPECT_NEAR(Duration(Out("long.mp3")), 30.0, 0.5);
}

TEST_F(OutputSafetyTest, NoInputOfTheBatchIsOverwritten)
{
    // song.flv's output would be song.mp3, the next input of the same batch; alias.mp3 reaches the
    // same file through a link.
    // The list takes .mp3 files only when it accepts all media files.
    ASSERT_TRUE(WriteBytes(m_settings + QStringLiteral("/Quelvo.ini"),
                           "[MAIN]\r\nAcceptAllMediaFiles=1\r\n"));
    struct TCase
    {
        const char *Name;
        const char *Second; // how the second input is named on the command line
        bool Link;
    };
    for (const TCase &c : {TCase{"the file itself", "song.mp3", false},
                           TCase{"through a link", "alias.mp3", true}}) {
        SCOPED_TRACE(c.Name);
        const QString dir = Path(c.Link ? "link" : "plain");
        const QString flv = Input(Fixtures::FlvMp3(), c.Link ? "link" : "plain", "song.flv");
        const QString song = Input(Fixtures::Wav(), c.Link ? "link" : "plain", "song.mp3");
        if (c.Link) {
            ASSERT_TRUE(QFile::link(song, dir + QStringLiteral("/alias.mp3")));
        }
        const QByteArray before = FileHash(song);
        // Spelled with "./" and "//" as a user might type them.
        const QString second = dir + QStringLiteral("/.//") + QString::fromUtf8(c.Second);

        const TRun run = Quelvo({QStringLiteral("-OVERWRITE=1"), flv, second});
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("[2/2]"))) << run.Err.toStdString();
        EXPECT_EQ(FileHash(song), before);
        EXPECT_TRUE(QFileInfo(song).isFile());
        // song.flv's output went to a numbered name and is a real MP3.
        EXPECT_TRUE(DecodesCleanly(dir + QStringLiteral("/song_001.mp3")));
        EXPECT_NEAR(Duration(dir + QStringLiteral("/song_001.mp3")), 5.0, 0.3);
        for (const QString &name : Files(dir))
            EXPECT_FALSE(name.contains(QStringLiteral(".quelvo-"))) << name.toStdString();
    }
}

TEST_F(OutputSafetyTest, TheLogKeepsFFmpegsReasonForADamagedInput)
{
    const QString bad = Input(Fixtures::Corrupt(), "in", "bad.flv");
    const TRun run = Quelvo({OutDirArg(), bad});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("File no 1 \"") + bad +
                                 QStringLiteral("\" is probably damaged!")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Invalid data found when processing input")))
        << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("ffmpeg version")));
    EXPECT_TRUE(Files(m_out).isEmpty()) << Files(m_out).join(u' ').toStdString();
}

TEST_F(OutputSafetyTest, AnOutputCutShortAfterASuccessfulExitIsNotKept)
{
    // An ffmpeg that converts, then loses the end of the file and still exits 0: once with the
    // trailer error a full disk gives, once without a word (only the length tells).
    struct TCase
    {
        const char *Name;
        const char *Message;
        const char *Cause;
    };
    const QString input = Input(Fixtures::FlvMp3Long(20), "in", "cut.flv");
    for (const TCase &c :
         {TCase{"trailer not written",
                "echo \"[mp3 @ 0x1] Error writing trailer of $out: No space left on device\" >&2",
                "could not be converted: No space left on device!"},
          TCase{"silently short", ":", "could not be converted: the output is incomplete!"}}) {
        SCOPED_TRACE(c.Name);
        const QString ffmpeg = Path("cutting-ffmpeg");
        // Only the conversion (its output is our temporary file) is cut; analyses run as usual.
        const QByteArray script = "#!/bin/sh\nfor out; do :; done\n'" +
                                  Fixtures::FfmpegPath().toUtf8() +
                                  "' \"$@\" || exit $?\n"
                                  "case \"$out\" in *.quelvo-*) truncate -s 4096 \"$out\"; " +
                                  QByteArray(c.Message) + ";; esac\nexit 0\n";
        ASSERT_TRUE(WriteBytes(ffmpeg, script, true));
        const TRun run = Quelvo({QStringLiteral("-FFMPEG=") + ffmpeg, OutDirArg(), input});
        EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Cause))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral(": Error\n"))) << run.Err.toStdString();
        EXPECT_TRUE(Files(m_out).isEmpty()) << Files(m_out).join(u' ').toStdString();
    }
}
