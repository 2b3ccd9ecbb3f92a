// How long a conversion job keeps the model's thread from its events: a job converts ten Flash
// videos to MP3 (with custom tags and the source's dates, so tags are written and the next file is
// analysed while ffmpeg runs) while this thread's event loop runs a 10 ms timer and records the
// longest gap between its ticks. Target: under 100 ms. Exit status 1 when it is not met.
// A gap also grows when the machine is too busy to run the thread at all; the main thread's own
// processor time and the load average are printed beside it to tell the two apart.
#include "convert/ConversionJob.h"
#include "support/Fixtures.h"
#include "support/JobSnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int FileCount = 10;
constexpr qint64 TargetMs = 100;

qint64 ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString fixture = Fixtures::FlvMp3Long(10);
    if (!tmp.isValid() || fixture.isEmpty())
        return 2;

    TConversionSnapshot snapshot = Fixtures::JobSnapshot(QCoreApplication::applicationDirPath(),
                                                         tmp.filePath(QStringLiteral("out")));
    snapshot.Controls.Output.KeepDates = true;
    snapshot.Controls.Tags.TagSettings = tsCustom;
    snapshot.Controls.Tags.Artist = QStringLiteral("Bench");
    Fixtures::AddFixtureCopies(snapshot, fixture, tmp.filePath(QStringLiteral("in")), FileCount);

    TConversionJob job(snapshot);
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    int ticks = 0;
    QTimer timer;
    std::vector<qint64> gaps;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        longest = std::max(longest, gap);
        gaps.push_back(gap);
        ++ticks;
    });
    int progressReports = 0;
    QObject::connect(&job, &TConversionJob::ProgressChanged, &app,
                     [&](const TProgressDisplay &) { ++progressReports; });
    TConversionResult result;
    QObject::connect(&job, &TConversionJob::Finished, &app, [&](const TConversionResult &r) {
        result = r;
        QCoreApplication::quit();
    });

    QElapsedTimer total;
    total.start();
    sinceTick.start();
    timer.start(10);
    job.Start();
    const qint64 cpuBefore = ThreadCpuMs();
    QCoreApplication::exec();
    const qint64 mainCpu = ThreadCpuMs() - cpuBefore;
    timer.stop();

    if (!result.Succeeded()) {
        std::fprintf(stderr, "the job did not convert every file\n");
        return 2;
    }
    std::printf("%d files of 10 s to MP3 in %lld ms; %d timer ticks, %d progress reports\n",
                FileCount, total.elapsed(), ticks, progressReports);
    std::printf("main thread processor time %lld ms; load average %s\n", mainCpu,
                qPrintable(LoadAverage()));
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty())
        std::printf("gaps between ticks: median %lld ms, 99th percentile %lld ms\n",
                    gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100]);
    std::printf("longest event-loop block: %lld ms (target under %lld ms): %s\n", longest, TargetMs,
                longest < TargetMs ? "ok" : "TOO LONG");
    return longest < TargetMs ? 0 : 1;
}
