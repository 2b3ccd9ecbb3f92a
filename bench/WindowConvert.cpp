// Converting 20 Flash videos through the main window's path (-AUTOCONVERT with the window: the
// driver, the window's run side and the progress window) against the unattended terminal run of
// the same files. Prints how long the window's event loop was kept from running during its run
// (the longest gap between two ticks of a 10 ms timer; target under 100 ms) and the ratio of the
// wall times (target within 1.05). The two runs alternate, twice each; the best of each counts.
//
// Usage: quelvo_bench_WindowConvert [files=20] [seconds per file=10]

#include "app/UnattendedRun.h"
#include "core/Session.h"
#include "gui/MainWindow.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

struct TWindowRun
{
    qint64 WallMs = 0;
    qint64 LongestGapMs = 0;
    int BlocksOver100 = 0;
    bool Succeeded = false;
};

QStringList Arguments(const QString &outDir, const QStringList &files)
{
    return QStringList{QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE"),
                       QStringLiteral("-OUTDIR=") + outDir} +
           files;
}

qint64 RunTerminal(const QString &settings, const QString &outDir, const QStringList &files,
                   bool &succeeded)
{
    FILE *devNull = std::fopen("/dev/null", "w");
    TUnattendedOptions options;
    options.SettingsDir = settings;
    options.Err = devNull ? devNull : stderr;
    options.TerminalMode = 0;
    options.HandleSignals = false;
    QElapsedTimer wall;
    wall.start();
    succeeded = RunUnattended(Arguments(outDir, files), options) == ueOk;
    const qint64 ms = wall.elapsed();
    if (devNull)
        std::fclose(devNull);
    return ms;
}

TWindowRun RunWindow(const QString &settings, const QString &outDir, const QStringList &files)
{
    TWindowRun run;
    QElapsedTimer wall;
    wall.start();
    TSession session;
    TSessionOptions options;
    options.SettingsDir = settings;
    options.Locale = QLocale(QLocale::English);
    options.AddFilesInBackground = true; // as the window adds: its event loop keeps running
    TFormMain window(session);
    QEventLoop loop;
    QObject::connect(&window, &TFormMain::ConversionFinished, &loop,
                     [&](const TConversionResult &result) {
                         run.Succeeded = result.Succeeded() && result.FileCount == files.size();
                         loop.quit();
                     });
    window.Start(Arguments(outDir, files), options);
    window.show();

    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // 10 ms finds every block of 100 ms without the timer itself taking a core's share from ffmpeg.
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        if (gap >= 100)
            ++run.BlocksOver100;
        run.LongestGapMs = std::max(run.LongestGapMs, gap);
    });
    sinceTick.start();
    ticker.start();
    loop.exec();
    ticker.stop();
    run.WallMs = wall.elapsed();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window closes after each run (-AUTOCLOSE); the benchmark goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    const int seconds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 10;

    QTemporaryDir work;
    const QString fixture = Fixtures::FlvMp3Long(seconds);
    if (!work.isValid() || fixture.isEmpty())
        return 2;
    const QString in = work.filePath(QStringLiteral("in"));
    QDir().mkpath(in);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << Fixtures::CopyTo(fixture, in,
                                  QStringLiteral("video %1.flv").arg(i + 1, 2, 10, QChar(u'0')));
    const QString settings = work.filePath(QStringLiteral("settings"));
    QDir().mkpath(settings);

    qint64 bestTerminal = -1;
    qint64 bestWindow = -1;
    TWindowRun worstGaps;
    for (int round = 1; round <= 2; ++round) {
        bool terminalOk = false;
        const qint64 terminal = RunTerminal(
            settings, work.filePath(QStringLiteral("out-t%1").arg(round)), files, terminalOk);
        const TWindowRun window =
            RunWindow(settings, work.filePath(QStringLiteral("out-w%1").arg(round)), files);
        if (!terminalOk || !window.Succeeded) {
            std::fprintf(stderr, "round %d: a run did not convert every file\n", round);
            return 2;
        }
        std::printf("round %d: unattended %lld ms, window %lld ms (longest block %lld ms)\n", round,
                    static_cast<long long>(terminal), static_cast<long long>(window.WallMs),
                    static_cast<long long>(window.LongestGapMs));
        bestTerminal = bestTerminal < 0 ? terminal : std::min(bestTerminal, terminal);
        bestWindow = bestWindow < 0 ? window.WallMs : std::min(bestWindow, window.WallMs);
        if (window.LongestGapMs > worstGaps.LongestGapMs)
            worstGaps = window;
    }

    const double ratio = double(bestWindow) / double(std::max<qint64>(1, bestTerminal));
    std::printf("files:                      %d of %d s each\n", count, seconds);
    std::printf("longest event-loop block:   %lld ms (target: under 100 ms)\n",
                static_cast<long long>(worstGaps.LongestGapMs));
    std::printf("blocks of 100 ms or more:   %d\n", worstGaps.BlocksOver100);
    std::printf("wall time window/terminal:  %.3f (best %lld ms / %lld ms; target: within 1.05)\n",
                ratio, static_cast<long long>(bestWindow), static_cast<long long>(bestTerminal));
    // On a loaded machine the gaps include time the window's thread waited for a processor.
    return 0;
}
