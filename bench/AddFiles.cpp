// Adding files to the list: 1,000 copies of a few small FLV files in quick and in full mode,
// against a loop over the MediaInfo library in one thread; then 1,000 and 10,000 files without
// analysis, to show that the footer and the duplicate test keep adding linear.
//
// Usage: quelvo_bench_AddFiles [files=1000] [bigFiles=10000]

#include "convert/TagWriting.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "media/MediaInfoAnalysis.h"
#include "media/VideoFileInfo.h"
#include "settings/AppParams.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

QStringList MakeCopies(const QString &folder, int count, bool hardLinks)
{
    const QStringList sources{Fixtures::FlvMp3(), Fixtures::FlvAac(), Fixtures::FlvMp3Long(10)};
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString source = sources[i % sources.size()];
        const QString target =
            QStringLiteral("%1/file%2.flv").arg(folder).arg(i, 5, 10, QChar('0'));
        const bool ok = hardLinks ? QFile::link(source, target) || QFile::copy(source, target)
                                  : QFile::copy(source, target);
        if (!ok) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(target));
            std::exit(1);
        }
        paths << target;
    }
    return paths;
}

// Processor time of this process and its finished children (ffmpeg, ffprobe), in seconds.
double CpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

double Rate(int files, qint64 ns)
{
    return ns > 0 ? files * 1e9 / double(ns) : 0;
}

// The floor: the bare library calls that open (and so parse) each file, one thread.
double RawMediaInfoLoop(const QString &libraryPath, const QStringList &paths)
{
    QLibrary lib(libraryPath);
    if (!lib.load())
        return 0;
    using NewFn = void *(*)();
    using OpenFn = size_t (*)(void *, const wchar_t *);
    using CloseFn = void (*)(void *);
    using DeleteFn = void (*)(void *);
    const auto mNew = reinterpret_cast<NewFn>(lib.resolve("MediaInfo_New"));
    const auto mOpen = reinterpret_cast<OpenFn>(lib.resolve("MediaInfo_Open"));
    const auto mClose = reinterpret_cast<CloseFn>(lib.resolve("MediaInfo_Close"));
    const auto mDelete = reinterpret_cast<DeleteFn>(lib.resolve("MediaInfo_Delete"));
    if (!mNew || !mOpen || !mClose || !mDelete)
        return 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths) {
        void *handle = mNew();
        const std::wstring wide = path.toStdWString();
        mOpen(handle, wide.c_str());
        mClose(handle);
        mDelete(handle);
    }
    return Rate(int(paths.size()), timer.nsecsElapsed());
}

// What the list's quick mode does per file on the MediaInfo side, one thread.
double AnalysisLoop(const QString &libraryPath, const QStringList &paths)
{
    auto info = std::make_unique<TVideoFileInfo>();
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths) {
        ClearVideoFileInfo(*info);
        GetFileInfoMediaInfo(path, libraryPath, *info);
    }
    return Rate(int(paths.size()), timer.nsecsElapsed());
}

// Where the time of a quick add goes, one thread, the steps taken in turns per file so that a
// changing machine load hits them alike: milliseconds per file.
void QuickAddBreakdown(const TFileListAddSettings &settings, const QStringList &paths)
{
    auto info = std::make_unique<TVideoFileInfo>();
    const TFileListTexts texts;
    QElapsedTimer timer;
    qint64 mediaInfoNs = 0, tagsNs = 0, wholeNs = 0;
    for (const QString &path : paths) {
        timer.start();
        ClearVideoFileInfo(*info);
        GetFileInfoMediaInfo(path, settings.MediaInfoDll, *info);
        mediaInfoNs += timer.nsecsElapsed();
        timer.start();
        TTagRec tags;
        ReadFileTags(path, tags);
        tagsNs += timer.nsecsElapsed();
        timer.start();
        AnalyseFileForList(path, true, settings, texts);
        wholeNs += timer.nsecsElapsed();
    }
    const double n = double(paths.size()) * 1e6;
    std::printf(
        "  one quick add, ms per file: MediaInfo analysis %.3f, tag reading %.3f; the whole "
        "analysis of a row %.3f\n",
        mediaInfoNs / n, tagsNs / n, wholeNs / n);
}

// The same loop split over two threads: how far the library itself scales.
double AnalysisLoopTwoThreads(const QString &libraryPath, const QStringList &paths)
{
    const qsizetype half = paths.size() / 2;
    QElapsedTimer timer;
    timer.start();
    std::thread other([&] { AnalysisLoop(libraryPath, paths.mid(half)); });
    AnalysisLoop(libraryPath, paths.mid(0, half));
    other.join();
    return Rate(int(paths.size()), timer.nsecsElapsed());
}

double AddAll(const TFileListAddSettings &settings, const QStringList &paths, int *rows)
{
    TFileList list;
    list.SetAddSettings(settings);
    QElapsedTimer timer;
    timer.start();
    list.AddFilesToList(paths, true);
    const qint64 ns = timer.nsecsElapsed();
    *rows = list.rowCount();
    return Rate(int(paths.size()), ns);
}

// One file at a time through AddToList, with the counts and the footer the main window asks for
// after every file; prints the rate of each tenth of the run so that a slowdown shows.
void AddOneByOne(const TFileListAddSettings &settings, const QStringList &paths)
{
    TFileList list;
    list.SetAddSettings(settings);
    const int slice = std::max(1, int(paths.size()) / 10);
    QElapsedTimer total;
    total.start();
    QElapsedTimer timer;
    timer.start();
    std::printf(
        "  AddToList one by one (footer and counts after each file), files/s per tenth:\n   ");
    for (int i = 0; i < paths.size(); ++i) {
        list.AddToList(paths[i], true);
        const TGridInfo info = list.GetGridInfo({i});
        list.CalcFooter();
        if (info.RowCount != i + 1) {
            std::fprintf(stderr, "row count %d after %d files\n", info.RowCount, i + 1);
            std::exit(1);
        }
        if ((i + 1) % slice == 0) {
            std::printf(" %.0f", Rate(slice, timer.nsecsElapsed()));
            timer.restart();
        }
    }
    std::printf("\n  total %.0f files/s, footer: %s, %s\n",
                Rate(int(paths.size()), total.nsecsElapsed()), qPrintable(list.FooterText(colNo)),
                qPrintable(list.FooterText(colSize)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int bigFiles = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString mediaInfo = FindSystemMediaInfoLib();
    if (mediaInfo.isEmpty()) {
        std::fprintf(stderr, "the MediaInfo library was not found\n");
        return 1;
    }
    TFileListAddSettings settings;
    settings.MediaInfoDll = mediaInfo;
    settings.FFmpegPath = Fixtures::FfmpegPath();
    settings.FFprobePath = Fixtures::FfprobePath();

    const QStringList copies = MakeCopies(dir.filePath(QStringLiteral("copies")), files, false);
    std::printf("Adding %d copies of 3 small FLV files (%d processors)\n", files,
                QThread::idealThreadCount());

    // Warm the page cache and the library once, so that no run pays for the first touch.
    AnalysisLoop(mediaInfo, copies.mid(0, 30));

    settings.FileAnalysis = faQuick;
    QuickAddBreakdown(settings, copies.mid(0, 300));

    // The machine may be shared: all variants take turns, each keeps its best of five runs.
    struct Variant
    {
        const char *name;
        std::function<double()> run;
        double best = 0;
        double cpuMs = 0; // processor time per file of the best run (threads and children)
    };
    int rows = 0;
    const auto addWith = [&](TFileAnalysis mode, int threads) {
        return [&, mode, threads] {
            TFileListAddSettings s = settings;
            s.FileAnalysis = mode;
            s.WorkerThreads = threads;
            const double rate = AddAll(s, copies, &rows);
            if (rows != copies.size())
                std::fprintf(stderr, "only %d of %d files were added\n", rows, int(copies.size()));
            return rate;
        };
    };
    std::vector<Variant> variants{
        {"MediaInfo library loop, open and close only",
         [&] { return RawMediaInfoLoop(mediaInfo, copies); }},
        {"MediaInfo analysis loop (GetFileInfoMediaInfo)",
         [&] { return AnalysisLoop(mediaInfo, copies); }},
        {"MediaInfo analysis loop, in one other thread",
         [&] {
             double rate = 0;
             std::thread t([&] { rate = AnalysisLoop(mediaInfo, copies); });
             t.join();
             return rate;
         }},
        {"MediaInfo analysis loop, two threads",
         [&] { return AnalysisLoopTwoThreads(mediaInfo, copies); }},
        {"add, quick mode, worker pool", addWith(faQuick, 0)},
        {"add, quick mode, one worker", addWith(faQuick, 1)},
        {"add, full mode, worker pool", addWith(faFull, 0)},
        {"add, full mode, one worker", addWith(faFull, 1)},
    };
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        for (Variant &v : variants) {
            const double cpuBefore = CpuSeconds();
            const double rate = v.run();
            const double cpu = CpuSeconds() - cpuBefore;
            if (rate > v.best) {
                v.best = rate;
                v.cpuMs = cpu * 1000.0 / copies.size();
            }
        }
    }
    const double loop = variants[1].best;
    std::printf("Best of %d runs each (files per second of wall time; processor ms per file):\n",
                rounds);
    for (const Variant &v : variants)
        std::printf("  %-48s %7.1f files/s  %6.2f ms/file  ratio to the MediaInfo loop %.2f\n",
                    v.name, v.best, v.cpuMs, loop > 0 ? v.best / loop : 0);

    settings.FileAnalysis = faNone;
    settings.WorkerThreads = 0;
    std::printf("Without analysis (faNone)\n");
    const double none1k = AddAll(settings, copies, &rows);
    std::printf("  add %d files in one batch: %10.0f files/s\n", rows, none1k);
    const QStringList many = MakeCopies(dir.filePath(QStringLiteral("many")), bigFiles, true);
    const double none10k = AddAll(settings, many, &rows);
    std::printf("  add %d files in one batch: %10.0f files/s (%.2f of the rate for %d)\n", rows,
                none10k, none1k > 0 ? none10k / none1k : 0, files);
    AddOneByOne(settings, many);
    return 0;
}
