// What a file with very many chapters costs Quelvo on top of ffmpeg: an 8-second M4A with 20,000
// chapters (ffmpeg prints every one of them in its banner, tens of thousands of lines before the
// progress begins) is converted to MP3 as one row (SplitChapters=0) by "quelvo -AUTOCONVERT
// -AUTOCLOSE" and by a shell running the very ffmpeg command Quelvo runs (taken from its batch
// script). The sides alternate over the rounds; the medians of the wall times and their ratio are
// printed. Target: Quelvo within 1.10 of ffmpeg alone (and never beyond 3 times). Exit status 1
// when the target is missed (this program measures and prints, it is not part of the test suite).
#include "convert/Driver.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "settings/AppParams.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Seconds = 8;
constexpr int Chapters = 20000;
constexpr double Target = 1.10;
constexpr double Bound = 3.0;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool WriteFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The ffmpeg command of a Quelvo run over the input, as its batch export writes it, writing into
// outDir; the lines after the command (the closing prompt) are left out.
QString CommandScript(const QString &input, const QString &outDir, const QString &scriptFile)
{
    TAppParams params;
    InitAppParams(params, QCoreApplication::applicationDirPath());
    params.SplitChapters = false;
    TMainControls controls;
    PrepareControls(controls);
    controls.Output.OutDirMode = odmCustom;
    controls.Output.OutDir = outDir;
    controls.Output.OutputExists = opOverwrite;
    TFileList list;
    list.SetAddSettings(FileListAddSettingsFromAppParams(params));
    list.AddFilesToList({input}, true);
    if (list.rowCount() != 1)
        return {};
    TErrorLog log;
    const TConversionDriver driver(list, controls, params, ResolveToolPaths(params), log);
    TConversionJob job(driver.TakeSnapshot(true, scriptFile));
    if (!job.RunHere().BatchWritten)
        return {};
    QFile written(scriptFile);
    if (!written.open(QIODevice::ReadOnly))
        return {};
    QStringList kept;
    for (const QString &line : QString::fromUtf8(written.readAll()).split(u'\n')) {
        kept << line;
        if (line.startsWith(QStringLiteral("\"$ffmpeg\"")))
            break;
    }
    return kept.join(u'\n') + u'\n';
}

double RunTimed(const QString &program, const QStringList &args, const QStringList &env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : env)
        e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(e);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d)\n", qPrintable(program), p.exitCode());
        return -1;
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const QString quelvo =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QUELVO_TEST_BINARY);
    if (!QFile::exists(quelvo)) {
        std::fprintf(stderr, "build the quelvo program first (%s)\n", qPrintable(quelvo));
        return 2;
    }
    QTemporaryDir tmp;
    // Under a Flash name, which the list takes whatever the setting for other media files says.
    const QString input = Fixtures::CopyTo(Fixtures::ManyChapters(Seconds, Chapters), tmp.path(),
                                           QStringLiteral("many chapters.f4a"));
    if (!tmp.isValid() || input.isEmpty())
        return 2;
    const QString outQuelvo = tmp.filePath(QStringLiteral("out-quelvo"));
    const QString outFfmpeg = tmp.filePath(QStringLiteral("out-ffmpeg"));
    const QString settings = tmp.filePath(QStringLiteral("settings"));
    const QString scriptFile = tmp.filePath(QStringLiteral("ffmpeg.sh"));
    QDir().mkpath(settings);
    QDir().mkpath(outQuelvo);
    QDir().mkpath(outFfmpeg);
    const QString script = CommandScript(input, outFfmpeg, scriptFile);
    if (script.isEmpty() || !WriteFile(scriptFile, script.toUtf8()) ||
        !WriteFile(settings + QStringLiteral("/Quelvo.ini"), "[MAIN]\r\nSplitChapters=0\r\n")) {
        std::fprintf(stderr, "could not compose the ffmpeg command line\n");
        return 2;
    }
    const QStringList quelvoArgs = {QStringLiteral("-AUTOCONVERT"),
                                    QStringLiteral("-AUTOCLOSE"),
                                    QStringLiteral("-SILENT=2"),
                                    QStringLiteral("-PROFILE=DEFAULT"),
                                    QStringLiteral("-OVERWRITE=OVERWRITE"),
                                    QStringLiteral("-OUTDIR=") + outQuelvo,
                                    input};
    std::vector<double> ffmpegMs;
    std::vector<double> quelvoMs;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool quelvoSide = (k + round) % 2 == 1;
            const double ms = quelvoSide
                                  ? RunTimed(quelvo, quelvoArgs,
                                             {QStringLiteral("QUELVO_SETTINGS_DIR=") + settings})
                                  : RunTimed(QStringLiteral("/bin/sh"), {scriptFile});
            if (ms < 0)
                return 2;
            (quelvoSide ? quelvoMs : ffmpegMs).push_back(ms);
            std::printf("round %d: %s %.0f ms\n", round + 1, quelvoSide ? "quelvo" : "ffmpeg", ms);
        }
    }
    if (QDir(outQuelvo).entryList({QStringLiteral("*.mp3")}).size() != 1) {
        std::fprintf(stderr, "quelvo did not make its one output\n");
        return 2;
    }
    const double ffmpeg = Median(ffmpegMs);
    const double quelvoMedian = Median(quelvoMs);
    const double ratio = quelvoMedian / ffmpeg;
    std::printf("%d s with %d chapters to MP3 as one row, medians of %d rounds:\n", Seconds,
                Chapters, rounds);
    std::printf("  ffmpeg alone %7.0f ms\n  quelvo       %7.0f ms\n", ffmpeg, quelvoMedian);
    std::printf("ratio %.3f (target %.2f, bound %.1f): %s\n", ratio, Target, Bound,
                ratio <= Target ? "ok"
                                : (ratio <= Bound ? "WITHIN BOUND, ABOVE TARGET" : "TOO SLOW"));
    return ratio <= Target ? 0 : 1;
}
