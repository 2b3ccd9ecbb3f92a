// The unattended command line end to end with awkward arguments: files named like switches, "--",
// names whose bytes are not UTF-8, relative lines in list files, missing files and mistyped
// switches. The real quelvo program runs in a temporary working folder with its own settings
// folder and the English texts (LC_ALL=C.UTF-8, no language chosen before).
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/TextFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Err holds standard output and standard error together.
using TRun = TProgramRun;

using TestFiles::FileHash;

bool WriteFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Copies the bytes of a file to a name given as raw bytes, which need not be UTF-8.
bool CopyToRawName(const QString &from, const QByteArray &rawName)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

class CommandLineSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(QUELVO_TEST_BINARY)));
        m_settings = Path("settings");
        ASSERT_TRUE(QDir().mkpath(m_settings + QStringLiteral("/profiles")));
    }

    QString Path(const QString &name) const { return m_tmp.filePath(name); }
    QString Path(const char *name) const { return Path(QString::fromUtf8(name)); }

    // A copy of the short FLV fixture in the working folder (or below it).
    QString Flv(const char *relativeName)
    {
        const QFileInfo target(Path(relativeName));
        EXPECT_TRUE(QDir().mkpath(target.absolutePath()));
        const QString file =
            Fixtures::CopyTo(Fixtures::FlvMp3(), target.absolutePath(), target.fileName());
        EXPECT_FALSE(file.isEmpty());
        return file;
    }

    // quelvo -AUTOCONVERT -AUTOCLOSE with the arguments as raw bytes, started by execve in the
    // temporary folder, so that arguments reach it exactly as a shell would pass them.
    TRun Quelvo(const std::vector<QByteArray> &args)
    {
        std::vector<QByteArray> argBytes{QFile::encodeName(QuelvoProgram()), "-AUTOCONVERT",
                                         "-AUTOCLOSE"};
        argBytes.insert(argBytes.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (QByteArray &a : argBytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<QByteArray> envBytes;
        for (const QString &kv : QuelvoEnvironment(m_settings).toStringList())
            envBytes.push_back(QFile::encodeName(kv));
        std::vector<char *> envp;
        for (QByteArray &e : envBytes)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const QByteArray dir = QFile::encodeName(m_tmp.path());

        TRun run;
        int out[2];
        if (::pipe(out) != 0)
            return run;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            if (::chdir(dir.constData()) == 0)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid < 0) {
            ::close(out[0]);
            return run;
        }
        QByteArray text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, n);
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(out[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Err = QString::fromUtf8(text);
        return run;
    }

    QTemporaryDir m_tmp;
    QString m_settings;
};

TEST_F(CommandLineSafetyTest, AFileNamedLikeASwitchIsAnInputAndNeverAnOutputName)
{
    // What "quelvo -AUTOCONVERT -AUTOCLOSE -OUTDIR=out *" passes in a folder holding a file named
    // "-OUTFILE=b.flv": every output used to go onto the input b.flv.
    Flv("-OUTFILE=b.flv");
    Flv("a.flv");
    const QString b = Flv("b.flv");
    const QByteArray before = FileHash(b);
    const TRun run = Quelvo({"-OUTDIR=out", "-OUTFILE=b.flv", "a.flv", "b.flv"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(FileHash(b), before);
    for (const char *name : {"out/-OUTFILE=b.mp3", "out/a.mp3", "out/b.mp3"})
        EXPECT_TRUE(QFileInfo(Path(name)).size() > 0) << name;
    EXPECT_FALSE(run.Err.contains(QStringLiteral("warning"))) << run.Err.toStdString();

    // After "--" even a switch that names no file is a file name: -SILENT=2 is not taken, so the
    // warning about it shows.
    const TRun dashed = Quelvo({"-OUTDIR=out2", "--", "-SILENT=2", "a.flv"});
    EXPECT_EQ(dashed.Exit, 0) << dashed.Err.toStdString();
    EXPECT_TRUE(QFileInfo(Path("out2/a.mp3")).size() > 0);
    EXPECT_TRUE(dashed.Err.contains(QStringLiteral("quelvo: warning: -SILENT=2: no such file")))
        << dashed.Err.toStdString();
}

TEST_F(CommandLineSafetyTest, ANameThatIsNotUtf8FailsAloudAndTheRunGoesOn)
{
    Flv("good.flv");
    const QByteArray rawName = QFile::encodeName(m_tmp.path()) + "/bad\xFF.flv";
    ASSERT_TRUE(CopyToRawName(Fixtures::FlvMp3(), rawName));
    const char *message = "cannot be read: the name is not valid UTF-8";

    TRun run = Quelvo({"-OUTDIR=out", "bad\xFF.flv", "good.flv"});
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(message))) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo(Path("out/good.mp3")).size() > 0);

    // The same name given with its full path, alone: still a failure, not "nothing to do".
    run = Quelvo({"-OUTDIR=out", rawName});
    EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(message)));

    // In a list file, too; -SILENT=2 keeps quiet but the status still says it.
    ASSERT_TRUE(WriteFile(Path("raw.lst"), "bad\xFF.flv\r\ngood.flv\r\n"));
    run = Quelvo({"-SILENT=2", "-OVERWRITE=SKIP", "-OUTDIR=out", "raw.lst"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
}

TEST_F(CommandLineSafetyTest, RelativeLinesOfAListFileMeanTheWorkingFolder)
{
    Flv("r1.flv");
    Flv("sub/r2.flv");
    ASSERT_TRUE(WriteFile(Path("talks.lst"), "r1.flv\r\nsub/r2.flv\r\n"));
    const TRun run = Quelvo({"-OUTDIR=out", "talks.lst"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo(Path("out/r1.mp3")).size() > 0);
    EXPECT_TRUE(QFileInfo(Path("out/r2.mp3")).size() > 0);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("warning"))) << run.Err.toStdString();
}

TEST_F(CommandLineSafetyTest, LeftOutFilesAndMistypedSwitchesAreNamed)
{
    // A missing file alone: named, then nothing to convert.
    TRun run = Quelvo({"nonexist.flv"});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(
        run.Err.contains(QStringLiteral("quelvo: warning: nonexist.flv: no such file; left out")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("nothing to convert")));

    // Each argument that has no effect gets its line; the run goes on with the rest.
    Flv("a.flv");
    ASSERT_TRUE(QDir().mkpath(Path("folder")));
    ASSERT_TRUE(WriteFile(Path("notes.txt"), "x"));
    ASSERT_TRUE(WriteFile(Path("list.lst"), "gone.flv\r\n"));
    const std::vector<QByteArray> args = {"-OUTDIR=out",   "-FOO",     "-OVERWRITE=BANANA",
                                          "-OUTDIRR=typo", "folder",   "notes.txt",
                                          "missing.flv",   "list.lst", "a.flv"};
    run = Quelvo(args);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo(Path("out/a.mp3")).size() > 0);
    const QStringList expected = {
        QStringLiteral("quelvo: warning: unknown switch \"-FOO\"; ignored"),
        QStringLiteral("quelvo: warning: -OVERWRITE does not take the value \"BANANA\"; the "
                       "switch is ignored"),
        QStringLiteral("quelvo: warning: unknown switch \"-OUTDIRR=typo\"; ignored"),
        QStringLiteral("quelvo: warning: folder: is a folder, not a file; left out"),
        QStringLiteral("quelvo: warning: notes.txt: this file type is not accepted; left out"),
        QStringLiteral("quelvo: warning: missing.flv: no such file; left out"),
        QStringLiteral("quelvo: warning: ") + Path("gone.flv") +
            QStringLiteral(" (listed in list.lst): no such file; left out"),
    };
    const QStringList lines = run.Err.split(u'\n');
    QStringList warnings;
    for (const QString &line : lines)
        if (line.startsWith(QStringLiteral("quelvo: warning: ")))
            warnings << line;
    EXPECT_EQ(warnings, expected) << run.Err.toStdString();

    // -SILENT=2: the same run without a word.
    run = Quelvo({"-SILENT=2", "-OVERWRITE=1", "-OUTDIR=out", "-FOO", "missing.flv", "a.flv"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
}

} // namespace
