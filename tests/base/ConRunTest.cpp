#include "base/ConRun.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString EmitPath = QStringLiteral(QUELVO_TEST_EMIT);

QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

TConsoleCommand Emit(const QStringList &arguments, bool bareLineFeedEndsLine = true)
{
    return {EmitPath, arguments, bareLineFeedEndsLine};
}

std::vector<qsizetype> Sizes(const QStringList &lines)
{
    std::vector<qsizetype> sizes;
    for (const QString &line : lines)
        sizes.push_back(line.size());
    return sizes;
}

struct TSplitCase
{
    const char *Name;
    QByteArray Bytes;
    QStringList Plain;  // entries under the plain rules (LF only marks a new entry)
    QStringList LfEnds; // entries when a bare LF ends the line
};

// Runs the splitter over the bytes, once in one piece and once a byte at a time: the entries must
// not depend on how the reads cut the output.
QStringList Split(const QByteArray &bytes, bool bareLineFeedEndsLine, bool byteByByte)
{
    QStringList lines;
    TConsoleLineSplitter splitter(lines, {}, bareLineFeedEndsLine);
    if (byteByByte) {
        for (const char c : bytes)
            splitter.feed(&c, 1);
    } else {
        splitter.feed(bytes.constData(), bytes.size());
    }
    splitter.finish();
    return lines;
}

const QString Empty;

std::vector<TSplitCase> SplitCases()
{
    return {
        {"CrLfLines", "a\r\nb\r\n", {"a", "b", Empty}, {"a", "b", Empty}},
        {"CrReplacesInPlace", "p1\rp2\rp3\r\nend\r\n", {"p3", "end", Empty}, {"p3", "end", Empty}},
        {"BareLfJoinsOrEnds", "x\ny\nz\r\n", {"xyz", Empty}, {"x", "y", "z", Empty}},
        {"TrailingCrAlone", "p1\r", {Empty}, {Empty}},
        {"NoOutput", "", {Empty}, {Empty}},
        {"LastLineWithoutEnd", "a\r\nrest", {"a", "rest"}, {"a", "rest"}},
        {"LfLinesOfFfmpeg",
         "Input #0\n  Duration: 00:00:05.03\n",
         {"Input #0  Duration: 00:00:05.03"},
         {"Input #0", "  Duration: 00:00:05.03", Empty}},
        {"ProgressThenSummary",
         "size=1 time=1\rsize=2 time=2\nvideo:0kB\n",
         {"size=1 time=1", "size=2 time=2video:0kB"},
         {"size=2 time=2", "video:0kB", Empty}},
        {"Utf8",
         "\xc3\xbc\xe2\x82\xac\r\n",
         {QStringLiteral(u"ü€"), Empty},
         {QStringLiteral(u"ü€"), Empty}},
    };
}

} // namespace

TEST(ConsoleLineSplitter, EntryRulesOnByteSequences)
{
    for (const TSplitCase &c : SplitCases()) {
        SCOPED_TRACE(c.Name);
        for (const bool byteByByte : {false, true}) {
            EXPECT_EQ(Split(c.Bytes, false, byteByByte), c.Plain);
            EXPECT_EQ(Split(c.Bytes, true, byteByByte), c.LfEnds);
        }
    }
}

// A line without CR is cut at 20480 bytes; the final delivery replaces the last cut entry with the
// rest, as the entry rules have it.
TEST(ConsoleLineSplitter, LongLineIsCutAt20480Bytes)
{
    QByteArray bytes(50000, 'a');
    bytes[0] = 'A';
    bytes[20480] = 'B';
    bytes[40960] = 'C';
    for (const bool byteByByte : {false, true}) {
        const QStringList lines = Split(bytes, true, byteByByte);
        ASSERT_EQ(Sizes(lines), (std::vector<qsizetype>{20480, 9040}));
        EXPECT_TRUE(lines[0].startsWith(QLatin1Char('A')));
        EXPECT_TRUE(lines[1].startsWith(QLatin1Char('C')));
    }
}

TEST(ConsoleLineSplitter, HookSeesEveryDeliveryAndExistingEntriesStay)
{
    QStringList lines{QStringLiteral("earlier")};
    QStringList delivered;
    TConsoleLineSplitter splitter(lines, [&](const QString &line, bool isTick) {
        EXPECT_FALSE(isTick);
        delivered << line;
    });
    const QByteArray bytes = "p1\rp2\r\nend\r\n";
    splitter.feed(bytes.constData(), bytes.size());
    splitter.finish();
    EXPECT_EQ(delivered, (QStringList{"p1", "p2", "end", Empty}));
    EXPECT_EQ(lines, (QStringList{"earlier", "p2", "end", Empty}));
}

// The same byte sequences written by a real child, split by the runner.
TEST(ConsoleRunner, EntryRulesThroughAChild)
{
    for (const TSplitCase &c : SplitCases()) {
        SCOPED_TRACE(c.Name);
        for (const bool lfEnds : {false, true}) {
            QStringList lines;
            const QStringList args = c.Bytes.isEmpty()
                                         ? QStringList{}
                                         : QStringList{QStringLiteral("hex:") + Hex(c.Bytes)};
            EXPECT_EQ(RunConsoleResult(Emit(args, lfEnds), lines).ExitCode, 0);
            EXPECT_EQ(lines, lfEnds ? c.LfEnds : c.Plain);
        }
    }
}

// Standard output and error arrive in one stream, in the order written.
TEST(ConsoleRunner, MergesOutputAndError)
{
    QStringList lines;
    RunConsoleResult(
        Emit({QStringLiteral("hex:") + Hex("out1\n"), QStringLiteral("err:") + Hex("err\n"),
              QStringLiteral("hex:") + Hex("out2\n")}),
        lines);
    EXPECT_EQ(lines, (QStringList{"out1", "err", "out2", Empty}));
}

TEST(ConsoleRunner, LongLineAndLargeBurstAreReadCompletely)
{
    QStringList lines;
    EXPECT_EQ(RunConsoleResult(Emit({QStringLiteral("repeat:50000:61")}), lines).ExitCode, 0);
    EXPECT_EQ(Sizes(lines), (std::vector<qsizetype>{20480, 9040}));

    // Far more than a pipe holds, written just before the child exits with a code of its own.
    lines.clear();
    EXPECT_EQ(
        RunConsoleResult(Emit({QStringLiteral("repeat:100000:") + Hex("line\r\n"),
                               QStringLiteral("hex:") + Hex("last"), QStringLiteral("exit:5")}),
                         lines)
            .ExitCode,
        5);
    ASSERT_EQ(lines.size(), 100001);
    EXPECT_EQ(lines.first(), QStringLiteral("line"));
    EXPECT_EQ(lines[99999], QStringLiteral("line"));
    EXPECT_EQ(lines.last(), QStringLiteral("last"));
}

TEST(ConsoleRunner, ExitCodes)
{
    const struct
    {
        QStringList Args;
        int Expected;
    } cases[] = {
        {{}, 0},
        {{QStringLiteral("exit:3")}, 3},
        {{QStringLiteral("exit:255")}, 255},
        {{QStringLiteral("signal:15")}, 128 + 15},
        {{QStringLiteral("signal:9")}, 128 + 9},
        {{QStringLiteral("signal:6")}, 128 + 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        QStringList lines;
        EXPECT_EQ(RunConsoleResult(Emit(c.Args), lines).ExitCode, c.Expected);
        EXPECT_FALSE(ConsoleChildRunning());
    }
}

// A program that cannot start is a result that says why; nothing is left running.
TEST(ConsoleRunner, ResultNamesWhyAProgramCouldNotStart)
{
    const struct
    {
        TConsoleCommand Command;
        QString WorkDir;
        const char *Cause;
    } cases[] = {
        {{QStringLiteral("/nonexistent/quelvo-no-such-tool"), {}}, {}, "quelvo-no-such-tool"},
        {{QStringLiteral(QUELVO_TEST_SOURCE_DIR "/CMakeLists.txt"), {}}, {}, "CMakeLists.txt"},
        {Emit({}), QStringLiteral("/nonexistent/quelvo-no-folder"), "quelvo-no-folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Cause);
        QStringList lines;
        const TConsoleRun run = RunConsoleResult(c.Command, lines, {}, c.WorkDir);
        EXPECT_FALSE(run.Started());
        EXPECT_TRUE(run.StartError.contains(QLatin1String(c.Cause)))
            << run.StartError.toStdString();
        EXPECT_TRUE(lines.isEmpty());
    }
    QStringList lines;
    const TConsoleRun ran = RunConsoleResult(Emit({QStringLiteral("exit:3")}), lines);
    EXPECT_TRUE(ran.Started()) << ran.StartError.toStdString();
    EXPECT_EQ(ran.ExitCode, 3);
    EXPECT_FALSE(ConsoleChildRunning());
}

// Arguments reach the child unchanged and one by one: nothing is split or read by a shell.
TEST(ConsoleRunner, ArgumentsArriveUnchanged)
{
    const QStringList arguments{QStringLiteral("with blank"),
                                QStringLiteral("\"double\" and 'single'"),
                                QStringLiteral("$HOME ${PATH}"),
                                QStringLiteral("`id` $(id)"),
                                QStringLiteral("a;b && c | d > /tmp/x"),
                                QStringLiteral("line\nbreak"),
                                QStringLiteral("back\\slash *"),
                                QString(),
                                QStringLiteral(u"Ünïcödé ♪")};
    QStringList lines;
    ASSERT_EQ(
        RunConsoleResult(Emit(QStringList{QStringLiteral("args")} + arguments), lines).ExitCode, 0);
    ASSERT_EQ(lines.size(), arguments.size() + 1);
    for (qsizetype i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(lines[i].toLatin1())), arguments[i]);
}

TEST(ConsoleRunner, WorkingFolder)
{
    QStringList lines;
    RunConsoleResult(Emit({QStringLiteral("cwd")}), lines);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QFileInfo(lines.first()).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    lines.clear();
    RunConsoleResult(Emit({QStringLiteral("cwd")}), lines, {}, dir.path());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QFileInfo(lines.first()).canonicalFilePath(),
              QFileInfo(dir.path()).canonicalFilePath());
}

TEST(ConsoleRunner, SendToConsoleEndsAWaitingChild)
{
    EXPECT_FALSE(ConsoleChildRunning());
    EXPECT_FALSE(SendToConsole("q"));

    bool sent = false;
    bool runningInHook = false;
    QStringList lines;
    const int exitCode =
        RunConsoleResult(Emit({QStringLiteral("hex:") + Hex("ready\n"), QStringLiteral("waitq"),
                               QStringLiteral("hex:") + Hex("got q\n"), QStringLiteral("exit:0")}),
                         lines,
                         [&](const QString &line, bool isTick) {
                             if (isTick || line != QLatin1String("ready") || sent)
                                 return;
                             runningInHook = ConsoleChildRunning();
                             sent = SendToConsole(ToOemText(QStringLiteral("q")));
                         })
            .ExitCode;
    EXPECT_TRUE(runningInHook);
    EXPECT_TRUE(sent);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(lines.contains(QStringLiteral("got q")));
    EXPECT_FALSE(ConsoleChildRunning());
    EXPECT_FALSE(SendToConsole("q"));
}

TEST(ConsoleRunner, TerminateAppKillsOnlyMatchingChildren)
{
    bool otherKilled = true;
    bool killed = false;
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    // The program path is given in another spelling of the same file.
    const QFileInfo emitInfo(EmitPath);
    const QString otherSpelling =
        emitInfo.absolutePath() + QStringLiteral("/./") + emitInfo.fileName();
    const int exitCode =
        RunConsoleResult(Emit({QStringLiteral("sleep:20000")}), lines, [&](const QString &, bool) {
            if (killed)
                return;
            otherKilled = TerminateApp(QStringLiteral("/usr/bin/ffmpeg"));
            killed = TerminateApp(otherSpelling);
        }).ExitCode;
    EXPECT_FALSE(otherKilled);
    EXPECT_TRUE(killed);
    EXPECT_EQ(exitCode, 128 + 9);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(TerminateApp(EmitPath)); // nothing left to kill
}

TEST(ConsoleRunner, ChildrenOfAnotherThreadAreLeftAlone)
{
    // A worker thread runs a tool (as the file list's analysis pool does) while this thread's
    // own run asks for "q" and a kill: both must reach this thread's child only. The worker's
    // child waits for a "q" of its own, which the worker sends only after this thread's run has
    // ended, so it is surely running while the "q" and the kill are sent.
    std::atomic<bool> workerStarted = false;
    std::atomic<bool> mainDone = false;
    std::atomic<int> workerExit = -1;
    bool workerSent = false;
    bool quitOnlyAfterMainRun = false;
    std::thread worker([&] {
        QStringList workerLines;
        QElapsedTimer bound;
        bound.start();
        workerExit = RunConsoleResult(
                         Emit({QStringLiteral("hex:6f6b0d0a"), QStringLiteral("waitq"),
                               QStringLiteral("hex:") + Hex("got q\n"), QStringLiteral("exit:7")}),
                         workerLines,
                         [&](const QString &line, bool) {
                             workerStarted = true;
                             if (line == QLatin1String("got q"))
                                 quitOnlyAfterMainRun = mainDone;
                             if (mainDone && !workerSent)
                                 workerSent = SendToConsole("q");
                             if (bound.elapsed() > 120000) // never hang the suite
                                 TerminateApp(EmitPath);
                         })
                         .ExitCode;
    });
    while (!workerStarted)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    QStringList lines;
    bool sent = false;
    bool killed = false;
    const int exitCode =
        RunConsoleResult(Emit({QStringLiteral("waitq"), QStringLiteral("sleep:20000")}), lines,
                         [&](const QString &, bool) {
                             if (!sent) {
                                 sent = SendToConsole("q");
                                 return;
                             }
                             if (!killed)
                                 killed = TerminateApp(EmitPath);
                         })
            .ExitCode;
    mainDone = true;
    worker.join();
    EXPECT_TRUE(sent);
    EXPECT_TRUE(killed);
    EXPECT_EQ(exitCode, 128 + 9);
    // Neither the "q" nor the kill reached the worker's child: it ended on its own "q".
    EXPECT_TRUE(workerSent);
    EXPECT_TRUE(quitOnlyAfterMainRun);
    EXPECT_EQ(workerExit, 7);
}

TEST(ConsoleRunner, HookTicksWhileTheChildIsSilent)
{
    int ticks = 0;
    QStringList lines;
    RunConsoleResult(Emit({QStringLiteral("sleep:1000")}), lines,
                     [&](const QString &line, bool isTick) {
                         if (isTick) {
                             EXPECT_TRUE(line.isEmpty());
                             ++ticks;
                         }
                     });
    // A loaded machine may delay a tick, but a silent second must not pass without the hook
    // running several times.
    EXPECT_GE(ticks, 5);
}

// A child that closes its output and goes on is waited for a limited time, then killed.
TEST(ConsoleRunner, ChildThatClosesItsOutput)
{
    QStringList lines;
    EXPECT_EQ(
        RunConsoleResult(Emit({QStringLiteral("hex:") + Hex("A\n"), QStringLiteral("closeout"),
                               QStringLiteral("sleep:300"), QStringLiteral("exit:4")}),
                         lines)
            .ExitCode,
        4);
    EXPECT_EQ(lines, (QStringList{"A", Empty}));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(
        RunConsoleResult(Emit({QStringLiteral("closeout"), QStringLiteral("sleep:30000")}), lines)
            .ExitCode,
        128 + 9);
    EXPECT_GE(timer.elapsed(), 4500);
    EXPECT_LT(timer.elapsed(), 15000);
}

// Output held open by a process the child left behind is read for a limited time after the
// child's end; the run returns the child's own exit code.
TEST(ConsoleRunner, OutputHeldOpenAfterTheChildEnded)
{
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(
        RunConsoleResult(Emit({QStringLiteral("hex:") + Hex("A\n"), QStringLiteral("daemon:12000"),
                               QStringLiteral("hex:") + Hex("B\n"), QStringLiteral("exit:6")}),
                         lines)
            .ExitCode,
        6);
    EXPECT_EQ(lines, (QStringList{"A", "B", Empty}));
    EXPECT_GE(timer.elapsed(), 4500);
    EXPECT_LT(timer.elapsed(), 11000);
}

// A hook may run another tool (the message loop runs inside it); afterwards the outer child is
// the current one again.
TEST(ConsoleRunner, NestedRunFromTheHook)
{
    bool innerDone = false;
    bool sent = false;
    QStringList outer;
    const int exitCode =
        RunConsoleResult(Emit({QStringLiteral("hex:") + Hex("ready\n"), QStringLiteral("waitq"),
                               QStringLiteral("exit:7")}),
                         outer,
                         [&](const QString &line, bool) {
                             if (line != QLatin1String("ready") || innerDone)
                                 return;
                             QStringList inner;
                             EXPECT_EQ(
                                 RunConsoleResult(Emit({QStringLiteral("hex:") + Hex("inner\n"),
                                                        QStringLiteral("exit:2")}),
                                                  inner)
                                     .ExitCode,
                                 2);
                             EXPECT_EQ(inner, (QStringList{"inner", Empty}));
                             innerDone = true;
                             sent = SendToConsole("q");
                         })
            .ExitCode;
    EXPECT_TRUE(sent);
    EXPECT_EQ(exitCode, 7);
}

// An exception from the hook ends the run: the child is killed and no longer counts as current.
TEST(ConsoleRunner, ExceptionFromTheHookEndsTheRun)
{
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(
        RunConsoleResult(Emit({QStringLiteral("hex:") + Hex("x\n"), QStringLiteral("sleep:20000")}),
                         lines, [](const QString &, bool) { throw std::runtime_error("stop"); }),
        std::runtime_error);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(ConsoleChildRunning());
}

// What the analysis and the conversion rely on from the real ffmpeg.
TEST(ConsoleRunnerFfmpeg, InfoPrintsDurationAndStreamLines)
{
    const QString input = Fixtures::FlvMp3();
    ASSERT_FALSE(input.isEmpty());
    QStringList lines;
    RunConsoleResult({Fixtures::FfmpegPath(), {QStringLiteral("-i"), input}}, lines);
    int durationLines = 0;
    int streamLines = 0;
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1String("Duration:")))
            ++durationLines;
        if (line.trimmed().startsWith(QLatin1String("Stream #")))
            ++streamLines;
    }
    EXPECT_EQ(durationLines, 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(streamLines, 2) << lines.join(QLatin1Char('|')).toStdString();
}

TEST(ConsoleRunnerFfmpeg, ProgressLinesReplaceEachOther)
{
    const QString input = Fixtures::FlvMp3Long(60);
    ASSERT_FALSE(input.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("out.mp3"));
    int progressDeliveries = 0;
    QStringList lines;
    const int exitCode =
        RunConsoleResult(
            {Fixtures::FfmpegPath(),
             {QStringLiteral("-y"), QStringLiteral("-stats_period"), QStringLiteral("0.05"),
              QStringLiteral("-i"), input, QStringLiteral("-vn"), QStringLiteral("-af"),
              QStringLiteral("aecho=0.8:0.9:500|800:0.3|0.2,aecho=0.8:0.9:300:0.3"),
              QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
              QStringLiteral("320k"), output}},
            lines,
            [&](const QString &line, bool) {
                if (line.contains(QLatin1String("time=")) && line.contains(QLatin1String("size=")))
                    ++progressDeliveries;
            })
            .ExitCode;
    EXPECT_EQ(exitCode, 0);
    int progressEntries = 0;
    for (const QString &line : lines)
        if (line.contains(QLatin1String("time=")) && line.contains(QLatin1String("size=")))
            ++progressEntries;
    EXPECT_EQ(progressEntries, 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_GE(progressDeliveries, 2);
}

// "q" on standard input makes ffmpeg stop early with a finished, readable output.
TEST(ConsoleRunnerFfmpeg, QuitEndsAConversionEarlyWithUsableOutput)
{
    const QString input = Fixtures::FlvMp3Long(60);
    ASSERT_FALSE(input.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("out.mp3"));
    bool sent = false;
    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    // -re reads the input at its own pace, so the 60 s conversion is still running when "q" comes:
    // once the progress line reports a whole second converted.
    static const QRegularExpression converted(QStringLiteral("time=(\\d+):(\\d+):(\\d+)"));
    const int exitCode =
        RunConsoleResult(
            {Fixtures::FfmpegPath(),
             {QStringLiteral("-y"), QStringLiteral("-re"), QStringLiteral("-i"), input,
              QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), output}},
            lines,
            [&](const QString &line, bool) {
                const QRegularExpressionMatch m = converted.match(line);
                const bool aSecond =
                    m.hasMatch() && (m.captured(1).toInt() > 0 || m.captured(2).toInt() > 0 ||
                                     m.captured(3).toInt() >= 1);
                if (!sent && aSecond)
                    sent = SendToConsole(ToOemText(QStringLiteral("q")));
            })
            .ExitCode;
    EXPECT_TRUE(sent);
    EXPECT_EQ(exitCode, 0) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_LT(timer.elapsed(), 30000);
    ASSERT_GT(QFileInfo(output).size(), 0);

    QProcess probe;
    probe.start(Fixtures::FfprobePath(),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1:nk=1"), output});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0);
    const double seconds = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 30.0);
}

namespace {

// A run's abort token, set from another thread: "q" first, a kill when the child ignores it.
TEST(ConsoleRunner, AbortTokenStopsTheRunFromAnotherThread)
{
    const struct
    {
        const char *Name;
        QStringList Args;
        int Exit;
        bool Killed;
    } cases[] = {
        {"child ends on q", {QStringLiteral("hex:6f6b0a"), QStringLiteral("waitq")}, 0, false},
        {"child ignores q",
         {QStringLiteral("hex:6f6b0a"), QStringLiteral("sleep:30000")},
         128 + 9,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TConsoleCommand command = Emit(c.Args);
        command.Abort = std::make_shared<TConsoleAbort>();
        std::atomic<bool> started = false;
        std::thread requester([&] {
            while (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            command.Abort->Request();
        });
        QElapsedTimer took;
        took.start();
        QStringList lines;
        const int exitCode = RunConsoleResult(command, lines, [&](const QString &, bool) {
                                 started = true;
                             }).ExitCode;
        requester.join();
        EXPECT_EQ(exitCode, c.Exit);
        EXPECT_EQ(command.Abort->Killed(), c.Killed);
        // "q" within a tick, the kill a second after it.
        EXPECT_LT(took.elapsed(), 10000);
    }
}

// Every child is forked by the launcher thread, so the parent-death signal of a child started
// from a worker does not fire when that worker ends; it fires only when the program dies.
TEST(ConsoleRunner, AChildOutlivesTheShortLivedThreadThatStartedIt)
{
    std::unique_ptr<TConsoleChild> child;
    std::thread worker(
        [&] { child = TConsoleChild::Start(EmitPath, {QStringLiteral("sleep:20000")}); });
    worker.join();
    ASSERT_TRUE(child);
    // A child killed with its thread would have ended at once.
    EXPECT_FALSE(child->WaitFinished(1000));
    EXPECT_FALSE(child->Finished());
    child->Kill();
    EXPECT_TRUE(child->WaitFinished(10000));
    EXPECT_EQ(child->ExitCode(), 128 + 9);
}

} // namespace
