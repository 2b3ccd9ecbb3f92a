// What Quelvo's unattended run costs on top of ffmpeg itself, and what it gains by converting
// several files at once: 20 Flash videos of 30 s each are converted to MP3 by "quelvo -AUTOCONVERT
// -AUTOCLOSE" with -JOBS=1 and with -JOBS=AUTO, by a plain shell loop of the very ffmpeg command
// lines Quelvo runs (taken from its batch script) and by "xargs -P <cores>" over the same lines.
// Over a few rounds the order of the sides rotates, so none always gets the cooler machine or the
// warmer file cache; the medians of the wall times and of the processor times (the children's
// user + system time, which the load of other programs does not inflate) and their ratios are
// printed. Targets: -JOBS=1 within 1.05 of the loop; AUTO at least 1.8 times as fast as the loop
// on two cores, or within 0.95 of what xargs reaches. Exit status 1 when a target is missed (this
// program measures and prints, it is not part of the test suite).
//
// Usage: ConvertLoop [rounds] [quelvo program] [--format=<word>] [--sequential]. --format= takes
// a word of -FORMAT= (opus, flac, aac, vorbis, ...; MP3 by default); --sequential leaves out the
// sides that convert several files at once.
#include "convert/Driver.h"
#include "convert/EncodingParams.h"
#include "convert/WorkPool.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "settings/AppParams.h"
#include "settings/OutputFormats.h"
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
#include <functional>
#include <vector>

namespace {

constexpr int FileCount = 20;
constexpr int Seconds = 30;
constexpr double SequentialLimit = 1.05;
constexpr double ParallelSpeedup = 1.8;
constexpr double OfXargs = 0.95;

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
QString LoopScript(const QStringList &inputs, const QString &outDir, const QString &scriptFile,
                   int format)
{
    TAppParams params;
    InitAppParams(params, QCoreApplication::applicationDirPath());
    ResolveToolPaths(params);
    TMainControls controls;
    PrepareControls(controls);
    controls.Output.OutDirMode = odmCustom;
    controls.Output.OutDir = outDir;
    controls.Output.OutputExists = opOverwrite;
    controls.Encoder.OutputFormat = format;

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

// The same commands for xargs: one per line, run "cores" at a time by a shell each.
QString XargsScript(const QString &loopScript, const QString &commandsFile, int cores)
{
    QStringList commands;
    QString ffmpegLine;
    for (const QString &line : loopScript.split(u'\n')) {
        if (line.startsWith(QStringLiteral("ffmpeg=")))
            ffmpegLine = line;
        else if (line.startsWith(QStringLiteral("\"$ffmpeg\"")))
            commands << line;
    }
    QFile f(commandsFile);
    if (ffmpegLine.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write((commands.join(u'\n') + u'\n').toUtf8()) < 0)
        return {};
    return QStringLiteral("#!/bin/sh\n") + ffmpegLine +
           QStringLiteral("\nexport ffmpeg\nxargs -d '\\n' -P %1 -n 1 sh -c 'eval \"$0\"' < '")
               .arg(cores) +
           commandsFile + QStringLiteral("'\n");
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

struct TSide
{
    const char *Name;
    std::function<TTimed()> Run;
    std::vector<double> WallMs;
    std::vector<double> CpuMs;
};

bool WriteFile(const QString &file, const QString &text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList positional;
    int format = ofMp3;
    bool sequential = false;
    for (const QString &arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QStringLiteral("--format="))) {
            format = OutputFormatOfWord(arg.section(u'=', 1));
            if (format < 0 || format == ofExtract) {
                std::fprintf(stderr, "unknown format %s\n", qPrintable(arg));
                return 2;
            }
        } else if (arg == QStringLiteral("--sequential")) {
            sequential = true;
        } else {
            positional << arg;
        }
    }
    const int rounds = !positional.isEmpty() ? std::max(1, positional[0].toInt()) : 5;
    // A second argument names another quelvo program, to compare two builds.
    const QString quelvo =
        positional.size() > 1 ? positional[1] : QStringLiteral(QUELVO_TEST_BINARY);
    const QString formatWord = OutputFormatWord(format).toLower();
    TEncoderControls formatControls;
    formatControls.OutputFormat = format;
    const QString outPattern = QStringLiteral("*") + GetExt(formatControls, {}, true);
    if (!QFile::exists(quelvo)) {
        std::fprintf(stderr, "build the quelvo program first (%s)\n", qPrintable(quelvo));
        return 2;
    }
    const int cores = UsableCores();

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
    const QString xargsFile = tmp.filePath(QStringLiteral("xargs.sh"));
    const QString script = LoopScript(inputs, outLoop, scriptFile, format);
    const QString xargs =
        script.isEmpty() ? QString()
                         : XargsScript(script, tmp.filePath(QStringLiteral("commands")), cores);
    if (xargs.isEmpty()) {
        std::fprintf(stderr, "could not compose the ffmpeg command lines\n");
        return 2;
    }
    if (!WriteFile(scriptFile, script) || !WriteFile(xargsFile, xargs))
        return 2;

    const QStringList quelvoArgs = QStringList{QStringLiteral("-AUTOCONVERT"),
                                               QStringLiteral("-AUTOCLOSE"),
                                               QStringLiteral("-SILENT=2"),
                                               QStringLiteral("-PROFILE=DEFAULT"),
                                               QStringLiteral("-FORMAT=") + formatWord,
                                               QStringLiteral("-OVERWRITE=OVERWRITE"),
                                               QStringLiteral("-OUTDIR=") + outQuelvo} +
                                   inputs;
    const auto runQuelvo = [&](const QString &jobs) {
        if (!ResetFolder(outQuelvo) || !ResetFolder(settings))
            return TTimed{};
        const TTimed t = RunTimed(quelvo, QStringList{QStringLiteral("-JOBS=") + jobs} + quelvoArgs,
                                  {QStringLiteral("QUELVO_SETTINGS_DIR=") + settings});
        const int made = int(QDir(outQuelvo).entryList({outPattern}).size());
        if (t.WallMs >= 0 && made != FileCount) {
            std::fprintf(stderr, "quelvo made %d of %d outputs\n", made, FileCount);
            return TTimed{};
        }
        return t;
    };
    const auto runShell = [&](const QString &file) {
        if (!ResetFolder(outLoop))
            return TTimed{};
        return RunTimed(QStringLiteral("/bin/sh"), {file});
    };
    std::vector<TSide> sides = {
        {"shell loop", [&] { return runShell(scriptFile); }, {}, {}},
        {"xargs -P", [&] { return runShell(xargsFile); }, {}, {}},
        {"quelvo -JOBS=1", [&] { return runQuelvo(QStringLiteral("1")); }, {}, {}},
        {"quelvo -JOBS=AUTO", [&] { return runQuelvo(QStringLiteral("AUTO")); }, {}, {}},
    };
    if (sequential) // the loop and -JOBS=1 stay, in that order
        sides = {TSide(sides[0]), TSide(sides[2])};
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (std::size_t k = 0; k < sides.size(); ++k) {
            TSide &side = sides[(k + std::size_t(round)) % sides.size()];
            const TTimed t = side.Run();
            if (t.WallMs < 0)
                return 2;
            side.WallMs.push_back(t.WallMs);
            side.CpuMs.push_back(t.CpuMs);
            std::printf("  %s %.0f ms (cpu %.0f ms);", side.Name, t.WallMs, t.CpuMs);
        }
        std::printf("\n");
    }

    std::printf("%d files of %d s to %s, %d cores, medians of %d rounds:\n", FileCount, Seconds,
                qPrintable(formatWord), cores, rounds);
    for (const TSide &side : sides)
        std::printf("  %-18s wall %7.0f ms  cpu %7.0f ms\n", side.Name, Median(side.WallMs),
                    Median(side.CpuMs));
    const double loop = Median(sides[0].WallMs);
    const TSide &oneSide = sides[sequential ? 1 : 2];
    const double one = Median(oneSide.WallMs);
    const bool oneOk = one / loop <= SequentialLimit;
    std::printf("-JOBS=1: wall ratio to the loop %.3f (limit %.2f): %s; cpu ratio %.3f\n",
                one / loop, SequentialLimit, oneOk ? "ok" : "TOO SLOW",
                Median(oneSide.CpuMs) / Median(sides[0].CpuMs));
    if (sequential)
        return oneOk ? 0 : 1;
    const double parallel = Median(sides[1].WallMs);
    const double autoJobs = Median(sides[3].WallMs);
    const bool autoOk = loop / autoJobs >= ParallelSpeedup || parallel / autoJobs >= OfXargs;
    std::printf("-JOBS=AUTO: %.2fx as fast as the loop (target %.2f), %.3f of what xargs -P %d "
                "reaches (target %.2f): %s; cpu ratio to the loop %.3f\n",
                loop / autoJobs, ParallelSpeedup, parallel / autoJobs, cores, OfXargs,
                autoOk ? "ok" : "TOO SLOW", Median(sides[3].CpuMs) / Median(sides[0].CpuMs));
    return oneOk && autoOk ? 0 : 1;
}
