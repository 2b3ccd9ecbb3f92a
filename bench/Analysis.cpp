// The cost of analysing one input file: the ffmpeg console analysis (one ffmpeg start plus the
// MediaInfo stage) and the MediaInfo analysis alone, each as a median over repeated runs and as a
// ratio to one "ffprobe -v quiet <file>" start timed in the same rounds. The MediaInfo analysis is
// what the file list runs for every added file; it runs inside the process, so the ratio shows how
// far below one program start it stays (it prints, it does not judge).
#include "media/FFmpegInfo.h"
#include "media/MediaInfoAnalysis.h"
#include "settings/AppParams.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 21;

    const QString ffmpeg = Fixtures::FfmpegPath();
    const QString ffprobe = Fixtures::FfprobePath();
    const QString library = FindSystemMediaInfoLib();
    const QString file = Fixtures::FlvMp3();
    if (ffmpeg.isEmpty() || ffprobe.isEmpty() || library.isEmpty() || file.isEmpty()) {
        std::fprintf(stderr, "ffmpeg, ffprobe, the MediaInfo library or the fixture is missing\n");
        return 2;
    }

    // The reference is a bare start of the program, without the console runner around it.
    const auto probe = [&] {
        QProcess process;
        process.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("quiet"), file});
        process.waitForFinished(-1);
    };
    // The ffmpeg start inside the full analysis, bare, to tell the runner's share from ffmpeg's.
    const auto ffmpegBare = [&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(ffmpeg, {QStringLiteral("-i"), file});
        process.waitForFinished(-1);
    };
    const auto full = [&] {
        TVideoFileInfo info;
        GetFileInfoFFmpeg(file, ffmpeg, info, library);
    };
    const auto mediaInfo = [&] {
        TVideoFileInfo info;
        GetFileInfoMediaInfo(file, library, info);
    };

    // The first MediaInfo call loads the library; it is a once-per-process cost, shown apart.
    const double firstLoad = Milliseconds(mediaInfo);
    probe();
    full();

    std::vector<double> probeMs, ffmpegMs, fullMs, mediaInfoMs;
    for (int i = 0; i < rounds; ++i) {
        probeMs.push_back(Milliseconds(probe));
        ffmpegMs.push_back(Milliseconds(ffmpegBare));
        fullMs.push_back(Milliseconds(full));
        mediaInfoMs.push_back(Milliseconds(mediaInfo));
    }
    const double p = Median(probeMs);
    const double b = Median(ffmpegMs);
    const double f = Median(fullMs);
    const double m = Median(mediaInfoMs);

    std::printf("Analysis of %s, median of %d rounds\n", qPrintable(file), rounds);
    std::printf("  ffprobe -v quiet <file>            %8.2f ms  (reference)\n", p);
    std::printf("  ffmpeg -i <file>, bare start       %8.2f ms  ratio %.2f\n", b, b / p);
    std::printf("  ffmpeg console analysis + MediaInfo %7.2f ms  ratio %.2f\n", f, f / p);
    std::printf("  MediaInfo analysis alone           %8.2f ms  ratio %.3f\n", m, m / p);
    std::printf("  first MediaInfo call (library load) %7.2f ms  once per process\n", firstLoad);
    return 0;
}
