// Measures what one tool resolution costs when the tool is missing, so every step runs: the
// tool-version search below the program's parent folder, PATH and the library folders.
#include "base/IniFile.h"
#include "settings/AppParams.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

static double msPerCall(const std::function<void()> &f, int rounds)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        f();
    return double(t.nsecsElapsed()) / 1e6 / rounds;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // A shared tools tree of 3 levels with 10 folders per level (1 110 folders) beside the program.
    QTemporaryDir dir;
    const QString base = dir.filePath("apps");
    QDir().mkpath(base + "/conv");
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 10; ++c)
                QDir().mkpath(QString("%1/t%2/t%3/t%4").arg(base).arg(a).arg(b).arg(c));

    std::printf("tool-version search, 1 110 folders, no match: %.2f ms\n",
                msPerCall([&] { FindToolByVerFile(base + "/conv", "ffplay", "64", "x"); }, 20));
    std::printf("tool-version search, program in /usr/bin:     %.2f ms\n",
                msPerCall([] { FindToolByVerFile("/usr/bin", "ffplay", "64", "x"); }, 20));

    TAppParams params;
    InitAppParams(params, base + "/conv");
    std::printf("GetFFmpegPath, found on PATH (first call):    %.2f ms\n",
                msPerCall([&] { GetFFmpegPath(params); }, 1));
    std::printf("GetFFmpegPath, stored path still there:       %.3f ms\n",
                msPerCall([&] { GetFFmpegPath(params); }, 1000));
    std::printf("GetMediaInfoDllPath, system library:          %.3f ms\n",
                msPerCall([&] { params.MediaInfoDll.clear(), GetMediaInfoDllPath(params); }, 20));

    // The INI class on a list of 10 000 sections.
    TIniFile ini;
    std::printf("TIniFile, write 10 000 sections of 2 keys:     %.1f ms\n",
                msPerCall(
                    [&] {
                        for (int i = 1; i <= 10000; ++i) {
                            const QString sec = QString("Item_%1").arg(i, 2, 10, QChar('0'));
                            ini.writeBool(sec, "Active", true);
                            ini.writeString(sec, "Value", QString("[/music/%1]").arg(i));
                        }
                    },
                    1));
    const QString text = ini.toText();
    std::printf("TIniFile, parse it again:                      %.1f ms\n",
                msPerCall(
                    [&] {
                        TIniFile again;
                        again.loadFromText(text);
                    },
                    5));
    return 0;
}
