// Adding files to the list: 1,000 copies of a few small FLV files in quick and in full mode,
// against a loop over the MediaInfo library in one thread; then 1,000 and 10,000 files without
// analysis, to show that the footer and the duplicate test keep adding linear.
//
// Usage: quelvo_bench_AddFiles [files=1000] [bigFiles=10000]

#include "app/AppParams.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "media/MediaInfoAnalysis.h"
#include "media/VideoFileInfo.h"
#include "support/Fixtures.h"
#include "tags/Tags.h"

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

// Where the time of a quick add goes, one thread: milliseconds per file for each step.
void QuickAddBreakdown(const TFileListAddSettings &settings, const QStringList &paths)
{
    QElapsedTimer timer;
    const auto perFile = [&](const std::function<void(const QString &)> &step) {
        timer.start();
        for (const QString &path : paths)
            step(path);
        return timer.nsecsElapsed() / 1e6 / double(paths.size());
    };
    auto info = std::make_unique<TVideoFileInfo>();
    const double record = perFile([&](const QString &) {
        auto fresh = std::make_unique<TVideoFileInfo>();
        ClearVideoFileInfo(*fresh);
    });
    const double mediaInfo = perFile([&](const QString &path) {
        ClearVideoFileInfo(*info);
        GetFileInfoMediaInfo(path, settings.MediaInfoDll, *info);
    });
    const double tags = perFile([](const QString &path) {
        TTags t;
        t.LoadFromFile(path);
    });
    const TFileListTexts texts;
    const double whole =
        perFile([&](const QString &path) { AnalyseFileForList(path, true, settings, texts); });
    std::printf("  one quick add, ms per file: record %.3f, MediaInfo %.3f, tags %.3f; all steps "
                "%.3f\n",
                record, mediaInfo, tags, whole);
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

    // The machine may be shared: each measurement is taken in turns, best of three.
    const int rounds = 3;
    double raw = 0, loop = 0, quick = 0, full = 0;
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
        raw = std::max(raw, RawMediaInfoLoop(mediaInfo, copies));
        loop = std::max(loop, AnalysisLoop(mediaInfo, copies));
        settings.WorkerThreads = 0;
        settings.FileAnalysis = faQuick;
        quick = std::max(quick, AddAll(settings, copies, &rows));
        settings.FileAnalysis = faFull;
        full = std::max(full, AddAll(settings, copies, &rows));
    }
    settings.WorkerThreads = 1;
    settings.FileAnalysis = faQuick;
    const double quickOne = AddAll(settings, copies, &rows);
    settings.FileAnalysis = faFull;
    const double fullOne = AddAll(settings, copies, &rows);

    const auto line = [&](const char *what, double rate) {
        std::printf("  %-52s %8.1f files/s   ratio to the MediaInfo loop %.2f\n", what, rate,
                    loop > 0 ? rate / loop : 0);
    };
    std::printf("Best of %d runs each:\n", rounds);
    line("MediaInfo library loop, open and close only", raw);
    line("MediaInfo analysis loop (GetFileInfoMediaInfo)", loop);
    line("add, quick mode, worker pool", quick);
    line("add, full mode, worker pool", full);
    std::printf("One run each:\n");
    line("add, quick mode, one worker", quickOne);
    line("add, full mode, one worker", fullOne);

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
