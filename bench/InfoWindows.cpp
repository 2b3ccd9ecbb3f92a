// The longest time the main window's event loop was kept from running (a) while the file
// information window fills for a 70 MB file (analysis, ffprobe, CRC-32, tools report) and (b)
// while a playback starts, plays for three seconds and is stopped. Three rounds; the median of
// each is printed (target: under 100 ms). ffplay plays on SDL's dummy drivers.
//
// Usage: quelvo_bench_InfoWindows

#include "convert/Playback.h"
#include "core/Session.h"
#include "gui/FileGrid.h"
#include "gui/FormFileInfo.h"
#include "gui/MainWindow.h"
#include "support/Fixtures.h"
#include "support/LoopGapMeter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(5);
    if (!condition())
        loop.exec();
    return condition();
}

void Wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    WaitFor([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct TRound
{
    double FillGapMs = 0;
    qint64 FillMs = 0;
    double PlayGapMs = 0;
    bool Ok = false;
};

TRound RunRound(const QString &settings, const QString &file)
{
    TRound round;
    TSession session;
    TSessionOptions options;
    options.SettingsDir = settings;
    options.Locale = QLocale(QLocale::English);
    TFormMain window(session);
    window.Start({file}, options);
    window.show();
    if (!WaitFor([&] { return !window.IsAdding() && session.FileList().rowCount() == 1; }, 60000))
        return round;
    window.Grid()->View()->selectRow(0);

    TFormFileInfo *info = window.FormFileInfo();
    {
        TLoopGapMeter meter;
        QElapsedTimer wall;
        wall.start();
        window.Action(QStringLiteral("actShowHideFileInfo"))->trigger();
        if (!WaitFor([&] { return info->isVisible() && !info->IsAnalysing(); }, 120000))
            return round;
        Wait(50); // the paint after the fill
        round.FillMs = wall.elapsed();
        round.FillGapMs = meter.LongestGapMs();
    }
    info->close();

    TPreviewPlayer *player = window.Player();
    {
        TLoopGapMeter meter;
        window.Action(QStringLiteral("actPlay"))->trigger();
        if (!WaitFor([&] { return player->Playing(); }, 60000))
            return round;
        Wait(3000);
        player->ClosePreview();
        Wait(50);
        round.PlayGapMs = meter.LongestGapMs();
    }
    window.close();
    round.Ok = true;
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    qputenv("SDL_VIDEODRIVER", "dummy");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // 420 s of 16-bit stereo PCM at 44.1 kHz: 74 MB.
    const QString big = Fixtures::Make(
        QStringLiteral("bench-70mb.wav"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=420"), QStringLiteral("-ac"),
         QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    QTemporaryDir work;
    if (big.isEmpty() || !work.isValid())
        return 2;
    // The list takes Flash video names by default; ffmpeg and MediaInfo go by the content.
    const QString listed = Fixtures::CopyTo(big, work.path(), QStringLiteral("Long recording.flv"));
    std::vector<double> fill, play, fillMs;
    for (int i = 1; i <= 3; ++i) {
        const TRound round = RunRound(work.path(), listed);
        if (!round.Ok) {
            std::fprintf(stderr, "round %d did not finish\n", i);
            return 2;
        }
        std::printf("round %d: file info fill %lld ms (longest block %.1f ms), playback longest "
                    "block %.1f ms\n",
                    i, static_cast<long long>(round.FillMs), round.FillGapMs, round.PlayGapMs);
        fill.push_back(round.FillGapMs);
        play.push_back(round.PlayGapMs);
        fillMs.push_back(double(round.FillMs));
    }
    std::printf("file:                                  %.1f MB\n",
                double(QFileInfo(listed).size()) / 1e6);
    std::printf("file info fill, time (median):         %.0f ms\n", Median(fillMs));
    std::printf("file info fill, longest block (median): %.1f ms (target: under 100 ms)\n",
                Median(fill));
    std::printf("playback, longest block (median):       %.1f ms (target: under 100 ms)\n",
                Median(play));
    return 0;
}
