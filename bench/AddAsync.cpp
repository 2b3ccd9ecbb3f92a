// Adding files without blocking the list's thread: 1,000 hard links of one small FLV file added
// through TFileAdder, while a 10 ms timer records the longest time the event loop did not run
// (target: under 100 ms), against the same add through the synchronous TFileList::AddFilesToList,
// which holds the thread for the whole add.
//
// Usage: quelvo_bench_AddAsync [files=1000] [rounds=3]

#include "filelist/FileAdder.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "media/MediaInfoAnalysis.h"
#include "settings/AppParams.h"
#include "support/Fixtures.h"
#include "support/LoopGapMeter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

QStringList MakeLinks(const QString &folder, int count)
{
    const QString source = Fixtures::FlvMp3();
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString target =
            QStringLiteral("%1/file%2.flv").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::link(source, target) && !QFile::copy(source, target)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(target));
            std::exit(1);
        }
        paths << target;
    }
    return paths;
}

struct TRun
{
    double Seconds = 0;
    double LongestGapMs = 0;
    int Rows = 0;
};

TRun RunOf(const QElapsedTimer &timer, const TLoopGapMeter &meter, const TFileList &list)
{
    return {timer.nsecsElapsed() / 1e9, meter.LongestGapMs(), list.rowCount()};
}

// The event loop runs from the start of the add to its end; the gap meter sees every turn.
TRun AddAsync(const TFileListAddSettings &settings, const QStringList &paths)
{
    TFileList list;
    list.SetAddSettings(settings);
    TFileAdder adder(list);
    QEventLoop loop;
    QObject::connect(&adder, &TFileAdder::AddingFinished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    const TLoopGapMeter meter;
    if (!adder.Start(TAddRequest::Files(paths)))
        return {};
    loop.exec();
    return RunOf(timer, meter, list);
}

TRun AddSync(const TFileListAddSettings &settings, const QStringList &paths)
{
    TFileList list;
    list.SetAddSettings(settings);
    QEventLoop loop;
    const TLoopGapMeter meter;
    QElapsedTimer timer;
    timer.start();
    // The add starts from the event loop, as a window's action would.
    QTimer::singleShot(0, &loop, [&] {
        list.AddFilesToList(paths, true);
        QTimer::singleShot(20, &loop, &QEventLoop::quit); // let the meter see the loop again
    });
    loop.exec();
    return RunOf(timer, meter, list);
}

// The floor of the measure on this machine: the gaps of an idle event loop over a second.
double IdleGapMs()
{
    QEventLoop loop;
    const TLoopGapMeter meter;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return meter.LongestGapMs();
}

void Print(const char *name, const TRun &run, int files)
{
    std::printf("  %-34s %6.2f s  %7.1f files/s  longest event-loop gap %8.1f ms  (%d rows)\n",
                name, run.Seconds, run.Seconds > 0 ? files / run.Seconds : 0, run.LongestGapMs,
                run.Rows);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    TFileListAddSettings settings;
    settings.MediaInfoDll = FindSystemMediaInfoLib();
    settings.FFmpegPath = Fixtures::FfmpegPath();
    settings.FFprobePath = Fixtures::FfprobePath();
    if (settings.MediaInfoDll.isEmpty()) {
        std::fprintf(stderr, "the MediaInfo library was not found\n");
        return 1;
    }
    const QStringList paths = MakeLinks(dir.filePath(QStringLiteral("links")), files);
    std::printf("Adding %d hard links of one small FLV file (%d processors); idle event loop: "
                "longest gap %.1f ms\n",
                files, QThread::idealThreadCount(), IdleGapMs());

    for (const TFileAnalysis mode : {faQuick, faNone}) {
        settings.FileAnalysis = mode;
        std::printf("%s mode, %d rounds:\n", mode == faQuick ? "Quick" : "No-analysis", rounds);
        for (int round = 0; round < rounds; ++round) {
            Print("TFileAdder (asynchronous)", AddAsync(settings, paths), files);
            Print("AddFilesToList (synchronous)", AddSync(settings, paths), files);
        }
    }
    return 0;
}
