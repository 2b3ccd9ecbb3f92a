#pragma once

#include "media/FFProbe.h"
#include "media/VideoFileInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <memory>
#include <vector>

// What the probe helper tells about one file, read with ffmpeg's libraries inside the helper
// process: the record that the ffmpeg console analysis ("ffmpeg -i") gives, the container's
// metadata and the chapters. It crosses the pipe between the helper and the program as one line
// of JSON.
struct TProbeRecord
{
    // The fields the ffmpeg console analysis fills before its MediaInfo stage (duration, start,
    // the stream lines and the video and audio streams read from them). FileName and FileSize are
    // the caller's. Kept on the heap: the record's fixed tables are large.
    std::unique_ptr<TVideoFileInfo> Info = std::make_unique<TVideoFileInfo>();
    // The container's metadata in the file's order, as "ffprobe -show_format" lists its tags.
    TFFKeyValueList FormatTags;
    // The chapters as the chapter reader fills them from ffprobe (at most MaxChapters; the list
    // ends before the first chapter without a valid start and end).
    std::vector<TMediaChapter> Chapters;
    // How many chapters the file holds: more than Chapters when the table could not take them all.
    qint64 ChaptersInFile = 0;
};

// The record as a JSON object; only the entries the ffmpeg console analysis can fill are written.
QJsonObject ProbeRecordToJson(const TProbeRecord &record);
// Reads what ProbeRecordToJson wrote. Values of the wrong type or out of range are left at their
// empty state; the stream and chapter tables never receive more than they hold.
void ProbeRecordFromJson(const QJsonObject &json, TProbeRecord &record);

// Copies the chapters into the record's table (as the chapter reader would have filled it).
void ApplyProbeChapters(const std::vector<TMediaChapter> &chapters, TVideoFileInfo &info);
