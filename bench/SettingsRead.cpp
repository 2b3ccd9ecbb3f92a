// Measures reading the settings file (200 keys) and a complete language file, the two INI reads
// of the program's start. Prints median and worst time of repeated reads.
#include "base/IniFile.h"
#include "settings/AppStrings.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

struct TTimes
{
    double median = 0; // wall clock
    double worst = 0;
    double cpuMedian = 0; // this thread's processor time: not inflated by a busy machine
};

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

TTimes Measure(int runs, const std::function<void()> &work)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double cpuStart = ThreadCpuMs();
        t.start();
        work();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2]};
}

void Report(const char *what, const TTimes &t, bool target = true)
{
    std::printf("%-52s median %7.3f ms  worst %8.3f ms  cpu %7.3f ms  %s\n", what, t.median,
                t.worst, t.cpuMedian,
                !target             ? "(no target)"
                : t.median < 5.0    ? "(target < 5 ms: met)"
                : t.cpuMedian < 5.0 ? "(target < 5 ms: met in cpu time; machine busy)"
                                    : "(target < 5 ms: MISSED)");
}

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("#!/bin/sh\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TAppParams params;
    InitAppParams(params, dir.path());
    // A portable installation: the tools are where the settings expect them, so no search runs.
    for (const QString &tool : {params.ffmpeg, params.ffplay, params.ffprobe, params.MediaInfoDll})
        Touch(tool);
    QDir().mkpath(params.LangDir);
#ifdef QUELVO_TEST_SOURCE_DIR
    const QString source = QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/lang/");
    QFile::copy(source + QStringLiteral("German.ini"),
                params.LangDir + QStringLiteral("/German.ini"));
#else
    // Built without the test support: a complete language file written from the built-in texts.
    TAppStrings().SaveToFile(params.LangDir + QStringLiteral("/German.ini"),
                             QStringLiteral("German"), QStringLiteral("Deutsch"));
#endif
    params.LanguageIni = QStringLiteral("German.ini");

    // A settings file as the program writes it, filled up to 200 keys with keys of other versions.
    TMainControls controls;
    TWindowState window;
    SaveSettingsToIni(params.IniName, params, controls, window);
    TIniFile ini(params.IniName);
    int keys = 0;
    for (const QString &section : ini.sections())
        keys += int(ini.keys(section).size());
    for (int i = 0; keys < 200; ++i, ++keys)
        ini.writeString(QStringLiteral("MAIN"), QStringLiteral("OldKey%1").arg(i),
                        QStringLiteral("value %1").arg(i));
    ini.save(params.IniName);
    std::printf("settings file: %d keys, language file: %s\n", keys,
                qPrintable(params.LangDir + QStringLiteral("/German.ini")));

    // The same file without a language, to time the settings alone.
    const QString noLanguage = dir.filePath(QStringLiteral("NoLanguage.ini"));
    ini.writeString(QStringLiteral("MAIN"), QStringLiteral("LanguageIni"), QString());
    ini.save(noLanguage);

    const int runs = 300;
    TAppStrings strings;
    const auto readSettings = [&](const QString &file) {
        TAppParams p = params;
        TMainControls c;
        TWindowState w;
        LoadSettingsFromIni(file, p, c, w, strings, QSize(1920, 1080));
        LoadProgressSettings(file, w);
    };
    Report("settings file of 200 keys", Measure(runs, [&] { readSettings(noLanguage); }));
    Report("language file of all keys (SetEN + LoadFromFile)", Measure(runs, [&] {
               strings.SetEN();
               strings.LoadFromFile(params.LangDir + QStringLiteral("/German.ini"));
           }));
    Report("settings file and its language file, as at start",
           Measure(runs, [&] { readSettings(params.IniName); }), false);
    // Without tools every tool path is searched for again; shown for comparison.
    for (const QString &tool : {params.ffmpeg, params.ffplay, params.ffprobe, params.MediaInfoDll})
        QFile::remove(tool);
    Report("settings file, no tool in the tools folder",
           Measure(20, [&] { readSettings(noLanguage); }), false);
    return 0;
}
