#pragma once

#include "media/VideoFileInfo.h"

#include <QList>
#include <QPair>
#include <QString>
#include <vector>

class TIniFile;

// ffprobe's INI reports (format, streams, chapters) as ordered key/value lists, and the chapter
// reader that fills the chapters of a TVideoFileInfo.

using TFFKeyValueList = QList<QPair<QString, QString>>;

// Undoes ffprobe's INI escaping in one left-to-right pass: "\:" "\'" "\"" "\?" "\=" "\#" "\;" give
// the character, "\\" one backslash, "\n" a line feed, "\r" a carriage return, "\t" a tab. Any
// other backslash stays.
QString UnescapeFFprobeText(const QString &text);

class TFFFormat
{
public:
    TFFKeyValueList FFormatInfo; // section "format"
    TFFKeyValueList FFormatTags; // section "format.tags"

    void ClearAll();
    void ParseIniString(const QString &iniText);
    void ParseIni(const TIniFile &ini);
    QString AsText(const QString &separator) const;
};

class TFFStream
{
public:
    TFFKeyValueList FStreamInfo;
    TFFKeyValueList FStreamDisposition;
    TFFKeyValueList FStreamTags;

    QString AsText(const QString &separator) const;
};

class TFFStreams
{
public:
    std::vector<TFFStream> FItems;

    void ClearAll() { FItems.clear(); }
    void ParseIniString(const QString &iniText); // appends
    void ParseIni(const TIniFile &ini);
    QString AsText(const QString &separator) const;
};

class TFFChapter
{
public:
    TFFKeyValueList FChapterInfo;
    TFFKeyValueList FChapterTags;

    QString AsText(const QString &separator) const;
};

class TFFChapters
{
public:
    std::vector<TFFChapter> FItems;

    void ClearAll() { FItems.clear(); }
    void ParseIniString(const QString &iniText); // appends
    void ParseIni(const TIniFile &ini);
    QString AsText(const QString &separator) const;
};

class TFFProbe
{
public:
    void SetReadFormatInfo(bool value) { FReadFormatInfo = value; }
    void SetReadStreamsInfo(bool value) { FReadStreamsInfo = value; }
    void SetReadChapters(bool value) { FReadChapters = value; }

    void ClearAll();
    // Runs ffprobe once per enabled part. True when both files exist and the runs were made
    // (whatever ffprobe printed); false otherwise, the object then empty but for FileName().
    bool ReadFile(const QString &ffprobePath, const QString &fileName);
    QString AsText(const QString &separator) const;

    const TFFFormat &Format() const { return FFormat; }
    const TFFStreams &Streams() const { return FStreams; }
    const TFFChapters &Chapters() const { return FChapters; }
    QString FileName() const { return FFileName; }

private:
    bool FReadFormatInfo = true;
    bool FReadStreamsInfo = true;
    bool FReadChapters = true;
    TFFStreams FStreams;
    TFFFormat FFormat;
    TFFChapters FChapters;
    QString FFileName;
};

// Fills Chapters and ChapterCount from ffprobe's chapter report, without clearing the record.
void ParseChapters(const QString &iniText, TVideoFileInfo &info);
// Runs ffprobe for the chapters of fileName; a missing file or ffprobe leaves the record unchanged.
void ReadChapters(const QString &fileName, const QString &ffprobePath, TVideoFileInfo &info);
