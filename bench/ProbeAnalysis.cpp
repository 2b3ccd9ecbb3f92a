// CPU time per file of the two ways to get the record "ffmpeg -i" gives, over 50 fixture files:
// one ffmpeg start per file (GetFileInfoFFmpeg) and the long-lived probe helper (the built quelvo
// in "--probe-helper" mode, GetFileInfoWithProbe). Both without the MediaInfo stage, which they
// share. CPU time counts this process and the children: the ffmpeg runs once they have ended,
// the helper from its /proc entry, since it keeps running. It prints, it does not judge.
#include "media/FFmpegInfo.h"
#include "media/ProbeClient.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double Seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double UsageSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// User and system time of a running process from /proc/<pid>/stat (fields 14 and 15).
double ProcessSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // After the name: state is field 3, so utime (14) and stime (15) are at 11 and 12 here.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double HelpersSeconds(const TProbeClient &client)
{
    double total = 0;
    for (const qint64 pid : client.RunningHelperPids())
        total += ProcessSeconds(pid);
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString ffmpeg = Fixtures::FfmpegPath();
    const QStringList kinds = {Fixtures::FlvMp3(), Fixtures::FlvAac(), Fixtures::F4vChapters(),
                               Fixtures::TwoAudioTracks(), Fixtures::Wav()};
    if (ffmpeg.isEmpty() || kinds.contains(QString())) {
        std::fprintf(stderr, "ffmpeg or a fixture is missing\n");
        return 2;
    }
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 50; ++i) {
        const QString &kind = kinds[i % kinds.size()];
        files << Fixtures::CopyTo(kind, dir.path(),
                                  QStringLiteral("file%1.").arg(i) + QFileInfo(kind).suffix());
    }

    auto info = std::make_unique<TVideoFileInfo>();

    // ffmpeg -i: one start per file.
    QElapsedTimer wall;
    double self = UsageSeconds(RUSAGE_SELF);
    double children = UsageSeconds(RUSAGE_CHILDREN);
    wall.start();
    for (const QString &file : files)
        GetFileInfoFFmpeg(file, ffmpeg, *info, {});
    const double ffmpegWall = wall.nsecsElapsed() / 1e9;
    const double ffmpegCpu =
        (UsageSeconds(RUSAGE_SELF) - self) + (UsageSeconds(RUSAGE_CHILDREN) - children);

    // The helper: started once (with the ffmpeg version check), then fed every file.
    TProbeClient::TOptions options;
    options.Program = QStringLiteral(QUELVO_TEST_BINARY);
    options.Helpers = 1;
    TProbeClient client(options);
    self = UsageSeconds(RUSAGE_SELF);
    children = UsageSeconds(RUSAGE_CHILDREN);
    wall.restart();
    if (!client.ServesFFmpeg(ffmpeg)) {
        std::fprintf(stderr, "the probe helper does not serve %s\n", qPrintable(ffmpeg));
        return 2;
    }
    const double startWall = wall.nsecsElapsed() / 1e9;
    const double helperAtStart = HelpersSeconds(client);
    const double startCpu = (UsageSeconds(RUSAGE_SELF) - self) +
                            (UsageSeconds(RUSAGE_CHILDREN) - children) + helperAtStart;

    self = UsageSeconds(RUSAGE_SELF);
    wall.restart();
    int served = 0;
    for (const QString &file : files)
        served += GetFileInfoWithProbe(file, ffmpeg, *info, {}, &client) ? 1 : 0;
    const double helperWall = wall.nsecsElapsed() / 1e9;
    const double helperCpu =
        (UsageSeconds(RUSAGE_SELF) - self) + (HelpersSeconds(client) - helperAtStart);

    const double n = files.size();
    std::printf("files: %d (%d answered by the helper)\n", int(n), served);
    std::printf("ffmpeg -i      CPU %7.2f ms/file   wall %7.2f ms/file\n", ffmpegCpu / n * 1e3,
                ffmpegWall / n * 1e3);
    std::printf("probe helper   CPU %7.2f ms/file   wall %7.2f ms/file\n", helperCpu / n * 1e3,
                helperWall / n * 1e3);
    std::printf("helper start   CPU %7.2f ms once   wall %7.2f ms once (start, greeting, "
                "ffmpeg -version)\n",
                startCpu * 1e3, startWall * 1e3);
    std::printf("CPU ratio ffmpeg -i / helper: %.1f\n", helperCpu > 0 ? ffmpegCpu / helperCpu : 0);
    return 0;
}
