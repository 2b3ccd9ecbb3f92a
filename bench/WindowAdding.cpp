// Adding 1,000 files through the main window's adding path (a dropped folder) and how long the
// event loop was kept from running meanwhile: the longest gap between two ticks of a 1 ms timer.
// The window should never be blocked for 100 ms or more.
//
// Usage: quelvo_bench_WindowAdding [files=1000]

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
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Processor time of the calling thread: what the window's thread itself spent, whatever the load.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

    QTemporaryDir work;
    const QString folder = work.path() + QStringLiteral("/files");
    QDir().mkpath(folder);
    const QStringList sources{Fixtures::FlvMp3(), Fixtures::FlvAac()};
    for (int i = 0; i < count; ++i) {
        const QString target =
            QStringLiteral("%1/file%2.flv").arg(folder).arg(i, 5, 10, QChar('0'));
        if (!QFile::link(sources[i % 2], target) && !QFile::copy(sources[i % 2], target)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(target));
            return 1;
        }
    }

    TSession session;
    TSessionOptions options;
    options.SettingsDir = work.path() + QStringLiteral("/settings");
    options.Locale = QLocale(QLocale::English);
    TFormMain window(session);
    window.Start({}, options);
    window.show();

    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    int blocksOver100 = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.elapsed() >= 100)
            ++blocksOver100;
        longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    QElapsedTimer total;
    total.start();
    const double cpuBefore = ThreadCpuMs();
    sinceTick.start();
    ticker.start();
    // The adding runs on workers and hands rows to this thread; the event loop turns until it ends.
    QEventLoop loop;
    QObject::connect(&window, &TFormMain::AddingChanged, &loop, [&](bool adding) {
        if (!adding)
            loop.quit();
    });
    if (window.DropUrls({QUrl::fromLocalFile(folder)}) && window.IsAdding())
        loop.exec();
    longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
    ticker.stop();
    const qint64 totalMs = total.elapsed();
    const double cpuMs = ThreadCpuMs() - cpuBefore;

    std::printf("files added:                %d of %d\n", session.FileList().rowCount(), count);
    std::printf("total time:                 %lld ms\n", static_cast<long long>(totalMs));
    std::printf("window thread busy:         %.0f ms of processor time (%.2f ms per file)\n", cpuMs,
                cpuMs / std::max(1, count));
    std::printf("longest event-loop block:   %lld ms (target: under 100 ms)\n",
                static_cast<long long>(longestGapMs));
    std::printf("blocks of 100 ms or more:   %d\n", blocksOver100);
    // On a loaded machine the gaps include time the window's thread waited for a processor.
    window.close();
    return 0;
}
