#pragma once

#include "media/VideoFileInfo.h"

#include <QString>
#include <functional>

// The MediaInfo analysis: fills a TVideoFileInfo from the MediaInfo library, loaded at run time
// through its C interface. It writes on top of the record: every value it can read replaces the
// old one, everything else stays.

// MediaInfo's stream kinds, the first selector of every query.
enum class TMediaInfoStreamKind {
    General = 0,
    Video = 1,
    Audio = 2,
    Text = 3,
    Other = 4,
    Image = 5,
    Menu = 6
};

// One MediaInfo value as text: stream kind, stream number (from 0), parameter name. An unknown
// parameter gives an empty text.
using TMediaInfoGetter =
    std::function<QString(TMediaInfoStreamKind kind, int streamNumber, const QString &parameter)>;

// The value rules on their own: reads every value through get and updates the record. report is
// stored as MediaInfoFull.
void ApplyMediaInfoValues(const TMediaInfoGetter &get, const QString &report, TVideoFileInfo &info);

// The stream-size text rule: "3.52 MiB (87%)" gives "3.52 MB" and 87; without a share in
// parentheses the percentage is left as it was.
void ApplyStreamSizeText(const QString &sizeString, QString &sizeStr, quint8 &percent);

// Loads the library once per process (thread-safe). The first successful load stays for the life
// of the process; later calls reuse it whatever path they name. False when it cannot be loaded.
bool LoadMediaInfoLibrary(const QString &libraryPath);

// Analyses fileName through the library at libraryPath. Leaves the record untouched when the
// library file is missing or unloadable, the media file is missing or empty, or MediaInfo cannot
// open it. Safe to call from several threads at once (one library handle per call).
void GetFileInfoMediaInfo(const QString &fileName, const QString &libraryPath,
                          TVideoFileInfo &info);

// The version the library at libraryPath reports, e.g. "23.04"; empty when it cannot be loaded.
QString MediaInfoLibraryVersion(const QString &libraryPath);
