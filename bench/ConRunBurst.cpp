// How much the console runner itself costs when a child writes a 2 MB burst of mixed output
// (progress lines ending in CR, messages ending in LF, long plain stretches), compared with
// reading the same child's output through a bare QProcess loop. Prints medians of wall time and
// of this process's own CPU time (the child's work is not counted).
#include "base/ConRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs is odd, so the middle element that Median picks is the true median: with 15 values it takes
// index 7 of the sorted copy.
constexpr int Runs = 15;
// repeats is BurstBytes divided by the pattern size, rounded down, so the burst falls short of 2
// MB by less than one pattern.
constexpr qsizetype BurstBytes = 2 * 1024 * 1024;

const QByteArray Pattern =
    "size=     512kB time=00:00:32.65 bitrate= 128.4kbits/s speed=31.2x    \r"
    "  Stream #0:1: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
    "[mp3 @ 0x55d1] Estimating duration from bitrate, this may be inaccurate\r\n"
    "plain text without any line end at all, just bytes to append to the line buffer ";

// Only this process is counted (RUSAGE_SELF), so the child's own work stays out; seconds are
// scaled by 1000 and microseconds divided by 1000 to give milliseconds.
double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct TMeasure
{
    std::vector<double> WallMs;
    std::vector<double> CpuMs;
    qsizetype Result = 0;
};

// Each of the Runs calls is timed on its own, with the CPU reading and the wall timer bracketing
// just the call; Result keeps only the last call's return, which Print shows as the count.
TMeasure Measure(const std::function<qsizetype()> &run)
{
    TMeasure measure;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer wall;
        const double cpuBefore = CpuMs();
        wall.start();
        measure.Result = run();
        measure.WallMs.push_back(wall.nsecsElapsed() / 1e6);
        measure.CpuMs.push_back(CpuMs() - cpuBefore);
    }
    return measure;
}

void Print(const char *name, const TMeasure &m, const char *unit)
{
    std::printf("%-34s wall %8.2f ms   own CPU %8.2f ms   (%lld %s)\n", name, Median(m.WallMs),
                Median(m.CpuMs), static_cast<long long>(m.Result), unit);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString emitPath = QStringLiteral(QUELVO_TEST_EMIT);
    const qsizetype repeats = BurstBytes / Pattern.size();
    const QStringList emitArgs{
        QStringLiteral("repeat:%1:%2").arg(repeats).arg(QString::fromLatin1(Pattern.toHex()))};
    std::printf("burst: %lld bytes (%lld x %lld-byte pattern), median of %d runs\n",
                static_cast<long long>(repeats * Pattern.size()), static_cast<long long>(repeats),
                static_cast<long long>(Pattern.size()), Runs);

    // Starting and ending the child alone, for reference.
    const TMeasure empty = Measure([&] {
        QStringList lines;
        RunConsoleResult({emitPath, {}}, lines);
        return lines.size();
    });

    // hookCalls adds up over all runs; the per-burst figure printed at the end divides it by Runs
    // with integer division.
    int hookCalls = 0;
    const TMeasure runner = Measure([&] {
        QStringList lines;
        RunConsoleResult({emitPath, emitArgs}, lines, [&](const QString &, bool) { ++hookCalls; });
        return lines.size();
    });

    const TMeasure plain = Measure([&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(emitPath, emitArgs);
        process.waitForStarted();
        qsizetype bytes = 0;
        while (process.state() == QProcess::Running) {
            // The 100 ms limit lets the loop check the child's state again even when no data
            // arrives; the readAll after the loop collects whatever was left when the child ended.
            process.waitForReadyRead(100);
            bytes += process.readAll().size();
        }
        bytes += process.readAll().size();
        return bytes;
    });

    // The same bytes the child writes are built here, so the splitter can be timed without a
    // process or a pipe.
    QByteArray burst;
    for (qsizetype i = 0; i < repeats; ++i)
        burst += Pattern;
    const TMeasure splitterOnly = Measure([&] {
        QStringList lines;
        TConsoleLineSplitter splitter(
            lines, [](const QString &, bool) {}, true);
        // Borders every 20481 bytes fall inside lines, so the splitter must carry partial lines
        // and split CR LF pairs across feed calls; min trims the last chunk to what remains.
        for (qsizetype at = 0; at < burst.size(); at += 20481)
            splitter.feed(burst.constData() + at, std::min<qsizetype>(20481, burst.size() - at));
        splitter.finish();
        return lines.size();
    });

    Print("RunConsole, child without output", empty, "entries");
    Print("RunConsole, 2 MB burst", runner, "entries");
    Print("QProcess readAll loop, 2 MB burst", plain, "bytes");
    Print("splitter alone, 2 MB in memory", splitterOnly, "entries");
    std::printf("hook calls per burst: %d\n", hookCalls / Runs);
    // This is a difference of two medians, not the median of the per-run differences.
    std::printf("runner's own CPU over the plain loop: %.2f ms\n",
                Median(runner.CpuMs) - Median(plain.CpuMs));
    return 0;
}
