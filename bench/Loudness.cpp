// What loudness costs a run: 20 Flash videos of 30 s each are converted to MP3 by a conversion job
// with loudness off, normalising (a measure pass, then the conversion with the gain) and "tags
// only" (measured in the conversion's own decode, tags written after it). Over a few rounds the
// order of the three rotates; the medians of the wall times and of the processor times (the
// children's user + system time plus the job's own, which the load of other programs inflates
// less) and their ratios to the plain run are printed. Targets: tags only at most 1.05 of the
// plain run, normalising at most 1.5. Exit status 1 when a target is missed on both clocks (this
// program measures and prints, it is not part of the test suite).
//
// Usage: Loudness [rounds] [--jobs=N] (conversions at once, 1 by default)
#include "settings/Loudness.h"
#include "convert/ConversionJob.h"
#include "support/Fixtures.h"
#include "support/JobSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int FileCount = 20;
constexpr int Seconds = 30;
constexpr double TagsOnlyLimit = 1.05;
constexpr double NormaliseLimit = 1.5;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double CpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct TSample
{
    double Wall = 0;
    double Cpu = 0;
};

TSample RunOnce(const QString &work, const QString &inDir, int mode, int jobs)
{
    const QString out = work + QStringLiteral("/out");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    TConversionSnapshot snapshot = Fixtures::JobSnapshot(work, out);
    for (const QFileInfo &file : QDir(inDir).entryInfoList(QDir::Files, QDir::Name))
        Fixtures::AddJobRow(snapshot, file.filePath());
    snapshot.Controls.Encoder.LoudnessMode = mode;
    snapshot.SimultaneousConversions = jobs;
    TConversionJob job(snapshot);
    const double cpu = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    const TConversionResult result = job.RunHere();
    TSample sample{double(clock.nsecsElapsed()) / 1e9, CpuSeconds() - cpu};
    if (!result.Succeeded() || int(result.Rows.size()) != FileCount)
        std::fprintf(stderr, "mode %d: the run failed (%d errors)\n", mode, result.ErrorCount);
    return sample;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    int jobs = 1;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--jobs=")))
            jobs = std::max(1, arg.mid(7).toInt());
        else if (arg.toInt() > 0)
            rounds = arg.toInt();
    }
    QTemporaryDir work;
    const QString inDir = work.filePath(QStringLiteral("in"));
    QDir().mkpath(inDir);
    const QString fixture = Fixtures::FlvMp3Long(Seconds);
    if (fixture.isEmpty())
        return 2;
    for (int i = 1; i <= FileCount; ++i)
        Fixtures::CopyTo(fixture, inDir,
                         QStringLiteral("video %1.flv").arg(i, 2, 10, QLatin1Char('0')));

    const int modes[] = {lmOff, lmNormalise, lmTagsOnly};
    const char *names[] = {"plain", "normalise", "tags only"};
    std::vector<double> wall[3], cpu[3];
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int m = (k + round) % 3;
            const TSample s = RunOnce(work.path(), inDir, modes[m], jobs);
            wall[m].push_back(s.Wall);
            cpu[m].push_back(s.Cpu);
            std::printf("round %d %-9s wall %6.2f s  cpu %6.2f s\n", round + 1, names[m], s.Wall,
                        s.Cpu);
            std::fflush(stdout);
        }
    }
    std::printf("\n%d files of %d s to MP3, %d conversion(s) at once, medians of %d rounds\n",
                FileCount, Seconds, jobs, rounds);
    bool ok = true;
    for (int m = 0; m < 3; ++m) {
        const double w = Median(wall[m]);
        const double c = Median(cpu[m]);
        const double rw = w / Median(wall[0]);
        const double rc = c / Median(cpu[0]);
        std::printf("%-9s wall %6.2f s (%.3f)  cpu %6.2f s (%.3f)\n", names[m], w, rw, c, rc);
        const double limit = m == 1 ? NormaliseLimit : m == 2 ? TagsOnlyLimit : 100.0;
        if (rw > limit && rc > limit)
            ok = false;
    }
    std::printf("targets: tags only <= %.2f, normalise <= %.2f: %s\n", TagsOnlyLimit,
                NormaliseLimit, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
