// Measures reading the settings file (200 keys) and a complete language file, the two INI reads
// of the program's start. Prints median and worst time of repeated reads.
#include "app/IniFile.h"
#include "app/SettingsFile.h"
#include "lang/AppStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct TTimes
{
    double median = 0;
    double worst = 0;
};

TTimes Measure(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void Report(const char *what, const TTimes &t)
{
    std::printf("%-58s median %7.3f ms   worst %7.3f ms   %s\n", what, t.median, t.worst,
                t.median < 5.0 ? "(target < 5 ms: met)" : "(target < 5 ms: MISSED)");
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
    const QString source = QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/lang/");
    QFile::copy(source + QStringLiteral("German.ini"),
                params.LangDir + QStringLiteral("/German.ini"));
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

    const int runs = 300;
    TAppStrings strings;
    Report("settings file (MAIN, without the language file)", Measure(runs, [&] {
               TAppParams p = params;
               p.LanguageIni.clear();
               TMainControls c;
               TWindowState w;
               LoadSettingsFromIni(p.IniName, p, c, w, strings, QSize(1920, 1080));
               LoadProgressSettings(p.IniName, w);
           }));
    Report("language file of all keys (SetEN + LoadFromFile)", Measure(runs, [&] {
               strings.SetEN();
               strings.LoadFromFile(params.LangDir + QStringLiteral("/German.ini"));
           }));
    Report("settings file with its language file, as at start", Measure(runs, [&] {
               TAppParams p = params;
               TMainControls c;
               TWindowState w;
               LoadSettingsFromIni(p.IniName, p, c, w, strings, QSize(1920, 1080));
               LoadProgressSettings(p.IniName, w);
           }));
    // Without tools every stored tool path is searched for again; shown for comparison.
    for (const QString &tool : {params.ffmpeg, params.ffplay, params.ffprobe, params.MediaInfoDll})
        QFile::remove(tool);
    const TTimes search = Measure(20, [&] {
        TAppParams p = params;
        p.LanguageIni.clear();
        TMainControls c;
        TWindowState w;
        LoadSettingsFromIni(p.IniName, p, c, w, strings, QSize(1920, 1080));
    });
    std::printf("%-58s median %7.3f ms   worst %7.3f ms   (tool search, not part of the target)\n",
                "settings file when no tool is in the tools folder", search.median, search.worst);
    return 0;
}
