// What Quelvo's unattended run costs on top of ffmpeg itself: 20 Flash videos of 30 s each are
// converted to MP3 by "quelvo -AUTOCONVERT -AUTOCLOSE" and, in the same run, by a plain shell
// loop of the very ffmpeg command lines Quelvo runs (taken from its batch script). Over a few
// rounds the side that runs first alternates, so neither always gets the cooler machine or the
// warmer file cache; the medians of the wall times and of the processor times (the children's
// user + system time, which the load of other programs does not inflate) and their ratios are
// printed. Quelvo's wall time must stay within 1.15 of the loop's; exit status 1 when it does not
// (this program measures and prints, it is not part of the test suite).
#include "core/AppParams.h"
#include "core/Driver.h"
#include "core/FileList.h"
#include "core/FileListAdd.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int FileCount = 20;
constexpr int Seconds = 30;
constexpr double Limit = 1.15;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool ResetFolder(const QString &path)
{
    QDir(path).removeRecursively();
    return QDir().mkpath(path);
}

// The commands of a Quelvo run over the inputs, as its batch export writes them, with the outputs
// in outDir. The closing "Press Enter" line is left out.
QString LoopScript(const QStringList &inputs, const QString &outDir, const QString &scriptFile)
{
    TAppParams params;
    InitAppParams(params, QCoreApplication::applicationDirPath());
    ResolveToolPaths(params);
    TMainControls controls;
    PrepareControls(controls);
    controls.Output.OutDirMode = odmCustom;
    controls.Output.OutDir = outDir;
    controls.Output.OutputExists = opOverwrite;

    TFileList list;
    list.SetAddSettings(FileListAddSettingsFromAppParams(params));
    list.AddFilesToList(inputs, true);
    TErrorLog log;
    const TToolPaths tools = ResolveToolPaths(params);
    const TConversionDriver driver(list, controls, params, tools, log);
    TConversionJob job(driver.TakeSnapshot(true, scriptFile));
    const TConversionResult result = job.RunHere();
    if (!result.BatchWritten)
        return {};
    QFile written(scriptFile);
    if (!written.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n');
    while (!lines.isEmpty() && (lines.last().isEmpty() || lines.last().startsWith(u"printf")))
        lines.removeLast();
    return lines.join(u'\n') + u'\n';
}

// CPU time of the waited-for children (and theirs), so the work of both sides can be compared
// apart from the load of the machine.
double ChildrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct TTimed
{
    double WallMs = -1;
    double CpuMs = 0;
};

TTimed RunTimed(const QString &program, const QStringList &args, const QStringList &env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : env)
        e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(e);
    // Neither side prints: quelvo reads ffmpeg's output itself, the loop's goes nowhere.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const double cpuBefore = ChildrenCpuMs();
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d)\n", qPrintable(program), p.exitCode());
        return {};
    }
    return {t.nsecsElapsed() / 1e6, ChildrenCpuMs() - cpuBefore};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    // A second argument names another quelvo program, to compare two builds.
    const QString quelvo =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QUELVO_TEST_BINARY);
    if (!QFile::exists(quelvo)) {
        std::fprintf(stderr, "build the quelvo program first (%s)\n", qPrintable(quelvo));
        return 2;
    }

    QTemporaryDir tmp;
    const QString fixture = Fixtures::FlvMp3Long(Seconds);
    if (!tmp.isValid() || fixture.isEmpty())
        return 2;
    QStringList inputs;
    QDir().mkpath(tmp.filePath(QStringLiteral("in")));
    for (int i = 1; i <= FileCount; ++i)
        inputs << Fixtures::CopyTo(fixture, tmp.filePath(QStringLiteral("in")),
                                   QStringLiteral("video %1.flv").arg(i, 2, 10, QLatin1Char('0')));

    const QString outQuelvo = tmp.filePath(QStringLiteral("out-quelvo"));
    const QString outLoop = tmp.filePath(QStringLiteral("out-loop"));
    const QString settings = tmp.filePath(QStringLiteral("settings"));
    const QString scriptFile = tmp.filePath(QStringLiteral("loop.sh"));
    const QString script = LoopScript(inputs, outLoop, scriptFile);
    if (script.isEmpty()) {
        std::fprintf(stderr, "could not compose the ffmpeg command lines\n");
        return 2;
    }
    QFile f(scriptFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script.toUtf8()) < 0)
        return 2;
    f.close();

    QStringList quelvoArgs{QStringLiteral("-AUTOCONVERT"),
                           QStringLiteral("-AUTOCLOSE"),
                           QStringLiteral("-SILENT=2"),
                           QStringLiteral("-PROFILE=DEFAULT"),
                           QStringLiteral("-OVERWRITE=OVERWRITE"),
                           QStringLiteral("-OUTDIR=") + outQuelvo};
    quelvoArgs += inputs;

    const auto runLoop = [&] { return RunTimed(QStringLiteral("/bin/sh"), {scriptFile}); };
    const auto runQuelvo = [&] {
        return RunTimed(quelvo, quelvoArgs, {QStringLiteral("QUELVO_SETTINGS_DIR=") + settings});
    };
    std::vector<double> quelvoMs;
    std::vector<double> loopMs;
    std::vector<double> quelvoCpuMs;
    std::vector<double> loopCpuMs;
    for (int round = 0; round < rounds; ++round) {
        if (!ResetFolder(outLoop) || !ResetFolder(outQuelvo) || !ResetFolder(settings))
            return 2;
        const bool quelvoFirst = round % 2 == 1;
        TTimed loop;
        TTimed q;
        if (quelvoFirst) {
            q = runQuelvo();
            loop = runLoop();
        } else {
            loop = runLoop();
            q = runQuelvo();
        }
        if (loop.WallMs < 0 || q.WallMs < 0)
            return 2;
        const int made = int(QDir(outQuelvo).entryList({QStringLiteral("*.mp3")}).size());
        if (made != FileCount) {
            std::fprintf(stderr, "quelvo made %d of %d outputs\n", made, FileCount);
            return 2;
        }
        loopMs.push_back(loop.WallMs);
        quelvoMs.push_back(q.WallMs);
        loopCpuMs.push_back(loop.CpuMs);
        quelvoCpuMs.push_back(q.CpuMs);
        std::printf("round %d (%s first): quelvo %.0f ms (cpu %.0f ms), shell loop %.0f ms (cpu "
                    "%.0f ms), wall ratio %.3f, cpu ratio %.3f\n",
                    round + 1, quelvoFirst ? "quelvo" : "loop", q.WallMs, q.CpuMs, loop.WallMs,
                    loop.CpuMs, q.WallMs / loop.WallMs, q.CpuMs / loop.CpuMs);
    }

    const double q = Median(quelvoMs);
    const double loop = Median(loopMs);
    const double ratio = q / loop;
    const double cpuRatio = Median(quelvoCpuMs) / Median(loopCpuMs);
    std::printf("%d files of %d s to MP3 (medians of %d rounds): quelvo %.0f ms (cpu %.0f ms), "
                "shell loop %.0f ms (cpu %.0f ms)\n",
                FileCount, Seconds, rounds, q, Median(quelvoCpuMs), loop, Median(loopCpuMs));
    std::printf("wall ratio %.3f (limit %.2f): %s; cpu ratio %.3f\n", ratio, Limit,
                ratio <= Limit ? "ok" : "TOO SLOW", cpuRatio);
    return ratio <= Limit ? 0 : 1;
}
