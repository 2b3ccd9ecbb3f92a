#pragma once

#include "tags/Tags.h"

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class TProbeClient;

// A file's ten common tag fields as one record, and how they are read: TagLib first, the
// container's metadata (through the probe helper or ffprobe) where TagLib finds nothing.

// The ten tag fields of one file.
struct TTagRec
{
    QString Artist;
    QString Album;
    QString Title;
    QString Genre;
    QString Year;
    QString Comment;
    QString TrackNo;
    QString TrackCount;
    QString EncodedBy;
    QString EncoderSettings;

    bool operator==(const TTagRec &) const = default;
};

// A field holding exactly this text is not written: the output keeps the value it already has.
inline const QString TagCopyMarker = QStringLiteral("<@COPY>");

void ClearTagRec(TTagRec &rec);

// ---------------------------------------------------------------- container metadata

// The metadata of a container that TagLib cannot read (FLV, Matroska, ...) from ffprobe's JSON
// report (-show_format -print_format json): title, artist, album, date, genre, comment, track
// ("n" or "n/total") and encoded_by of the format's tags, names compared without regard to case.
TTagRec ParseContainerTags(const QString &ffprobeJson);
// The same from the container's tags as a key/value list (names compared without regard to
// case); ParseContainerTags reads ffprobe's report through it.
TTagRec ContainerTagRecFromPairs(const QList<QPair<QString, QString>> &tags);
// Runs ffprobe on the file; false when it could not run or printed no usable report.
bool ReadContainerTags(const QString &ffprobePath, const QString &fileName, TTagRec &rec);

// Where a source's container metadata comes from: the probe helper when it serves FFmpegPath
// (TProbeClient::ServesFFmpeg), else ffprobe; neither when both are empty.
struct TContainerTagSource
{
    QString FFprobePath;
    std::shared_ptr<TProbeClient> Probe;
    QString FFmpegPath;
    // What the analysis of the row already read; when set, nothing is read again.
    std::optional<TTagRec> Known = std::nullopt;
};
// Reads the file's container metadata from the source; false when none could be read. A file
// the helper fails on (it crashed or hung) is read with ffprobe.
bool ReadContainerTags(const TContainerTagSource &source, const QString &fileName, TTagRec &rec);

// ---------------------------------------------------------------- file operations

// Fills the record from the file's tags (all fields empty when it has none). A file TagLib cannot
// read, or where it finds no tag, gets its container metadata through ffprobe instead, when
// ffprobePath is given (FLV, Matroska, ...).
void ReadFileTags(const QString &fileName, TTagRec &rec, const QString &ffprobePath = {});

// ---------------------------------------------------------------- fields by name

struct TTagFieldName
{
    QString TTagRec::*field;
    const QString &name;
};
// The record's fields with their common names, in the order WriteTags sets them.
const std::array<TTagFieldName, 10> &TagRecFieldOrder();
// The tags' values into the record (every field; absent ones empty).
void RecFromTags(const TTags &tags, TTagRec &rec);
// The record's non-empty fields into the tags.
void TagsFromRec(const TTagRec &rec, TTags &tags);
// The source's tags: TagLib's reading, or the container metadata when TagLib cannot read the
// file or finds nothing in it.
TTags LoadSourceTags(const QString &fileName, const TContainerTagSource &source);
