/*
 * Tests how TBatchScript builds a shell script and a job list for a batch of ffmpeg conversions,
 * along with the quoting helpers it relies on. A script is made by calling Start and
 * AddFFmpegLine, then AddFileComment and AddCommand for each row, and finally Finish; Lines,
 * JobLines, ToBytes and Write then read the result. Some cases run the generated text under
 * /bin/sh to prove that hostile file names reach ffmpeg or printf as plain arguments and set off
 * no shell action.
 */
#include "convert/BatchScript.h"
#include "convert/EncodingParams.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The parameter text a run composes for an MP3 CBR 128 conversion.
QString Mp3Params(const QString &in, const QString &out)
{
    // The doubled blanks match the exact text a run composes, and the expected script lines copy
    // them. Both paths go through ShellQuote before being joined.
    return QStringLiteral("-y  -i ") + ShellQuote(in) +
           QStringLiteral(" -vn -sn -c:a libmp3lame -b:a 128k  ") + ShellQuote(out);
}

// Calls the builder in its required order, numbering file comments from 1. outs must be at least
// as long as ins, because outs.at(i) is read for each input.
TBatchScript TwoRowScript(const QString &ffmpeg, const QStringList &ins, const QStringList &outs)
{
    TBatchScript script;
    script.Start();
    script.AddFFmpegLine(ffmpeg);
    for (int i = 0; i < ins.size(); ++i) {
        script.AddFileComment(i + 1);
        script.AddCommand(Mp3Params(ins.at(i), outs.at(i)));
    }
    script.Finish();
    return script;
}

TEST(BatchScript, LaysOutHeaderRowsAndClosingLines)
{
    const TBatchScript script =
        TwoRowScript(QStringLiteral("/opt/my tools/ffmpeg"),
                     {QStringLiteral("/m/a.flv"), QStringLiteral("/m/b \"$x\".flv")},
                     {QStringLiteral("/o/a.mp3"), QStringLiteral("/o/b \"$x\".mp3")});
    // Each row comment is "# ", eight slashes and " file N ", followed by these 93 slashes.
    const QString slashes(93, u'/');
    // Start emits the first three lines and AddFFmpegLine the quoted variable. Each row adds a
    // comment and a command that calls "$ffmpeg", and Finish adds a blank line plus a prompt that
    // waits only when standard input is a terminal. Inside double quotes, each " and $ of a name
    // gets a backslash.
    const QStringList expected{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("# UTF-8 encoding"),
        QString(),
        QStringLiteral("ffmpeg=\"/opt/my tools/ffmpeg\""),
        QStringLiteral("# //////// file 1 ") + slashes,
        QStringLiteral("\"$ffmpeg\" -y  -i \"/m/a.flv\" -vn -sn -c:a libmp3lame -b:a 128k  "
                       "\"/o/a.mp3\""),
        QStringLiteral("# //////// file 2 ") + slashes,
        QStringLiteral("\"$ffmpeg\" -y  -i \"/m/b \\\"\\$x\\\".flv\" -vn -sn -c:a libmp3lame -b:a "
                       "128k  \"/o/b \\\"\\$x\\\".mp3\""),
        QString(),
        QStringLiteral(
            "if [ -t 0 ]; then printf '%s' 'Press Enter to continue . . . '; read -r _; fi"),
    };
    EXPECT_EQ(script.Lines(), expected);

    const QByteArray bytes = script.ToBytes();
    // The bytes carry no leading three-byte marker and no carriage return; every line, including
    // the last, ends in a single LF.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_EQ(bytes, (expected.join(u'\n') + u'\n').toUtf8());

    // A new pass starts from scratch.
    TBatchScript again = script;
    // Start on a copy clears the earlier rows and leaves only the three header lines.
    again.Start();
    EXPECT_EQ(again.Lines().size(), 3);
}

TEST(BatchScript, WritesAnExecutableFileReplacingAnOldOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path has a blank, and the old file is longer than the new script, so any leftover tail
    // would show in the comparison.
    const QString path = dir.filePath(QStringLiteral("convert me.sh"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an old and much longer content that must disappear completely\n");
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const TBatchScript script =
        TwoRowScript(QStringLiteral("/usr/bin/ffmpeg"), {QStringLiteral("/m/ä.flv")},
                     {QStringLiteral("/o/ä.mp3")});
    QString error;
    ASSERT_TRUE(script.Write(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), script.ToBytes());
    const QFileDevice::Permissions mode = QFileInfo(path).permissions();
    const QFileDevice::Permissions expected = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
    // The user bits are masked away because Qt reports them for the current user on top of the
    // owner bits. What remains must be owner rwx plus read and execute for group and others.
    EXPECT_EQ(mode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              expected);

    error.clear();
    // Writing into a missing folder fails with an error text and must leave no extra file beside
    // the script.
    EXPECT_FALSE(script.Write(dir.filePath(QStringLiteral("missing/x.sh")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("convert me.sh")});
}

// The written script, run by the shell, converts files whose names hold characters the shell
// would otherwise act on, and runs nothing but ffmpeg.
TEST(BatchScript, RunsWithHostileFileNames)
{
    const QString fixture = Fixtures::FlvMp3();
    ASSERT_FALSE(fixture.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.path();
    // The folders themselves hold $HOME and backticks, so the whole paths must be quoted, not only
    // the file names.
    const QString inDir = work + QStringLiteral("/in $HOME dir");
    const QString outDir = work + QStringLiteral("/out `x` dir");
    ASSERT_TRUE(QDir().mkpath(inDir));
    ASSERT_TRUE(QDir().mkpath(outDir));

    // The names mix command substitution, variables, quotes, a backslash and the operators ; & |
    // >. If any of them took effect, it would create a pwned file or a file named y.
    const QStringList names{QStringLiteral("a b \"q\" $(touch pwned1) $HOME 'x' \\n"),
                            QStringLiteral("c `touch pwned2`; touch pwned3 & | > y")};
    QStringList ins;
    QStringList outs;
    for (const QString &name : names) {
        ins << Fixtures::CopyTo(fixture, inDir, name + QStringLiteral(".flv"));
        ASSERT_TRUE(QFileInfo::exists(ins.last()));
        outs << outDir + u'/' + name + QStringLiteral(".mp3");
    }

    const TBatchScript script = TwoRowScript(Fixtures::FfmpegPath(), ins, outs);
    const QString scriptPath = work + QStringLiteral("/run it.sh");
    ASSERT_TRUE(script.Write(scriptPath));

    QProcess shell;
    shell.setWorkingDirectory(work);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    // As from cron or "ssh host script": no terminal on standard input, so the script ends
    // without asking for Enter.
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.start(QStringLiteral("/bin/sh"), {scriptPath});
    ASSERT_TRUE(shell.waitForStarted());
    // Converting two files may take a while, so up to two minutes are allowed.
    ASSERT_TRUE(shell.waitForFinished(120000));
    const QString log = QString::fromUtf8(shell.readAll());
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(log.contains(QLatin1String("Press Enter"))) << log.toStdString();

    for (const QString &out : outs)
        EXPECT_GT(QFileInfo(out).size(), 0) << out.toStdString() << "\n" << log.toStdString();
    // Each marker is looked for in the working, input and output folders, the places where a
    // command run by the shell could create it.
    for (const char *marker : {"pwned1", "pwned2", "pwned3"}) {
        EXPECT_FALSE(QFileInfo::exists(work + u'/' + QLatin1String(marker))) << marker;
        EXPECT_FALSE(QFileInfo::exists(inDir + u'/' + QLatin1String(marker))) << marker;
        EXPECT_FALSE(QFileInfo::exists(outDir + u'/' + QLatin1String(marker))) << marker;
    }
    // Only the two outputs were made; no file named by a redirection.
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{QStringLiteral("run it.sh")});
}

TEST(CommandLineText, QuotesTheProgramAndShowsTheOutputName)
{
    // CommandLineText puts the program in double quotes and replaces the first quoted output
    // placeholder with output_file plus the extension.
    const struct
    {
        const char *params;
        const char *ext;
        const char *text;
    } cases[] = {
        {"-y  -i \"<input_file>\" -vn -sn -c:a libmp3lame -b:a 192k  \"<output_file>\"", ".mp3",
         "\"/usr/bin/ffmpeg\" -y  -i \"<input_file>\" -vn -sn -c:a libmp3lame -b:a 192k  "
         "\"output_file.mp3\""},
        // Runs of three blanks become one (a run of four leaves two); only the first placeholder.
        {"-y   -i \"<input_file>\" -vn    -sn  \"<output_file>\" <output_file>", ".wav",
         "\"/usr/bin/ffmpeg\" -y -i \"<input_file>\" -vn  -sn  \"output_file.wav\" <output_file>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLineText(QStringLiteral("/usr/bin/ffmpeg"), QString::fromUtf8(c.params),
                                  QString::fromUtf8(c.ext)),
                  QString::fromUtf8(c.text));
    // The $ in the program path gets a backslash inside the double quotes.
    EXPECT_EQ(CommandLineText(QStringLiteral("/opt/$x/ffmpeg"), QStringLiteral("-y"), QString()),
              QStringLiteral("\"/opt/\\$x/ffmpeg\" -y"));
}

} // namespace

// Arguments the shell would otherwise act on come back unchanged from a shell that runs the
// command line: printf prints each argument between NUL bytes.
TEST(ShellCommandLine, TheShellHandsBackEveryArgumentUnchanged)
{
    // The list covers an empty argument, quotes of both kinds, shell operators and globs, newlines
    // at the start, middle and end, tab, CR and non-ASCII text.
    const QStringList arguments{
        QStringLiteral("plain-arg_1.mp3"),
        QString(),
        QStringLiteral("two words"),
        QStringLiteral("it's"),
        QStringLiteral("'"),
        QStringLiteral("''quoted''"),
        QStringLiteral("\"$HOME\" `id` $(id) \\ ; & | > < * ? ~ # !"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("\n"),
        QStringLiteral("end\n"),
        QStringLiteral("tab\there\rcr"),
        QStringLiteral("Umlaute äöü ß"),
        QStringLiteral("a=b"),
        QStringLiteral("-y"),
    };
    TConsoleCommand command;
    command.Exe = QStringLiteral("printf");
    // The format is %s followed by backslash-zero, which printf turns into a NUL. printf reuses
    // the format for each remaining argument, so every argument comes out followed by one NUL.
    command.Arguments = QStringList{QStringLiteral("%s\\0")} + arguments;
    const QString line = ShellCommandLine(command);
    // Newlines inside arguments must be encoded rather than written raw, so the whole command
    // stays on one line.
    EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();

    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    const QByteArray out = sh.readAllStandardOutput();
    ASSERT_TRUE(out.endsWith('\0'));
    QStringList back;
    // Once the final NUL is chopped off, splitting on NUL gives one piece per argument, including
    // an empty piece for the empty argument.
    for (const QByteArray &piece : out.chopped(1).split('\0'))
        back << QString::fromUtf8(piece);
    EXPECT_EQ(back, arguments) << line.toStdString();
}

TEST(ShellCommandLine, QuotesOnlyWhatNeedsIt)
{
    // Plain words stay bare, and anything else goes in single quotes, with an inner quote written
    // as '\'' (close, escaped quote, reopen); an empty argument becomes ''. A newline is spliced
    // in from $nl: command substitution drops trailing newlines, so printf adds _ after the
    // newline and ${nl%_} removes it again.
    const struct
    {
        const char *exe;
        QStringList args;
        const char *line;
    } cases[] = {
        {"/usr/bin/ffmpeg",
         {QStringLiteral("-y"), QStringLiteral("-i"), QStringLiteral("/m/a b.flv"),
          QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("/o/it's.mp3")},
         "/usr/bin/ffmpeg -y -i '/m/a b.flv' -b:a 128k '/o/it'\\''s.mp3'"},
        {"/opt/a=b/ffmpeg", {QString()}, "'/opt/a=b/ffmpeg' ''"},
        {"/bin/ff mpeg",
         {QStringLiteral("a\nb")},
         "nl=$(printf '\\n_'); nl=${nl%_}; '/bin/ff mpeg' 'a'\"$nl\"'b'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ShellCommandLine({QString::fromUtf8(c.exe), c.args}), QString::fromUtf8(c.line));
    }
}

TEST(BatchScript, JobListHoldsOneCompleteCommandPerRow)
{
    TBatchScript script;
    script.Start();
    script.AddFFmpegLine(QStringLiteral("/usr/bin/ffmpeg"));
    script.AddFileComment(1);
    script.AddCommand(
        Mp3Params(QStringLiteral("/m/a.flv"), QStringLiteral("/o/a.mp3")),
        {QStringLiteral("/usr/bin/ffmpeg"),
         {QStringLiteral("-i"), QStringLiteral("/m/a.flv"), QStringLiteral("/o/a.mp3")}});
    script.Finish();
    // JobLines holds one comment per row and one complete command, with the program spelled out,
    // plain arguments unquoted and standard input taken from /dev/null.
    ASSERT_EQ(script.JobLines().size(), 2);
    EXPECT_TRUE(script.JobLines()[0].startsWith(QStringLiteral("# ")));
    EXPECT_EQ(script.JobLines()[1],
              QStringLiteral("/usr/bin/ffmpeg -i /m/a.flv /o/a.mp3 </dev/null"));
    // Lines() counts 8: three header lines, the ffmpeg variable, the row comment, the command, the
    // blank line and the prompt.
    EXPECT_EQ(script.ToBytes(TBatchFormat::JobList),
              (script.JobLines().join(u'\n') + u'\n').toUtf8());
    // The script itself is unchanged by the job list.
    EXPECT_EQ(script.Lines().size(), 8);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("jobs.txt"));
    // The job list is written without execute bits, unlike the script.
    ASSERT_TRUE(script.Write(path, TBatchFormat::JobList));
    EXPECT_FALSE(QFileInfo(path).isExecutable());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), script.ToBytes(TBatchFormat::JobList));
}
