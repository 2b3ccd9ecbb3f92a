#pragma once

#include <QString>
#include <QtGlobal>

#ifndef QUELVO_VERSION
#error "QUELVO_VERSION must be defined by the build"
#endif

// Product name, version and the web addresses the program shows or opens. The addresses live here
// and nowhere else (the settings file may override them).
namespace AppInfo {

inline QString Name()
{
    return QStringLiteral("Quelvo");
}
// QUELVO_VERSION comes from the build (project(VERSION) in CMakeLists.txt).
inline QString Version()
{
    return QStringLiteral(QUELVO_VERSION);
}
// The pointer width this build really has: "64" or "32".
inline QString BuildBits()
{
    return QString::number(QT_POINTER_SIZE * 8);
}
// "Quelvo 1.3  [64-bit]" (two blanks before the bracket).
inline QString FullName()
{
    return Name() + u' ' + Version() + QStringLiteral("  [") + BuildBits() +
           QStringLiteral("-bit]");
}
// The archive a portable installation comes from.
inline QString PortableArchiveName()
{
    return Name() + QStringLiteral("_PORTABLE.zip");
}

inline QString HomePage()
{
    return QStringLiteral("https://quelvo.example.org/");
}
inline QString DownloadPage()
{
    return QStringLiteral("https://quelvo.example.org/download/");
}
inline QString HelpPage()
{
    return QStringLiteral("https://quelvo.example.org/help/");
}
inline QString DonationPage()
{
    return QStringLiteral("https://quelvo.example.org/donate/");
}
inline QString FacebookPage()
{
    return QStringLiteral("https://quelvo.example.org/social/facebook/");
}
inline QString TwitterPage()
{
    return QStringLiteral("https://quelvo.example.org/social/twitter/");
}
// The pages about the libraries and tools Quelvo builds on (on Quelvo's own site), opened from
// the metadata panel and the about window.
inline QString TagsLibraryPage()
{
    return QStringLiteral("https://quelvo.example.org/credits/taglib/");
}
// The release date and maker the about window names.
inline QString ReleaseDate()
{
    return QStringLiteral("2018.09.11");
}
inline QString Maker()
{
    return QStringLiteral("The Quelvo developers");
}
inline QString FFmpegPage()
{
    return QStringLiteral("https://quelvo.example.org/credits/ffmpeg/");
}
inline QString MediaInfoPage()
{
    return QStringLiteral("https://quelvo.example.org/credits/mediainfo/");
}
// The version information the update check reads ([VersionInfo] LastVersion, ReleaseDate);
// [MAIN] UpdateCheckURL in the settings file replaces it.
inline QString UpdateInfoUrl()
{
    return QStringLiteral("https://quelvo.example.org/version.ini");
}

} // namespace AppInfo
