#pragma once

#include "core/AppParams.h"
#include "core/EncoderControls.h"
#include "tags/Tags.h"

#include <QString>
#include <memory>

class TProbeClient;

#include <optional>

// Reading a source's tags for the file list and writing tags into the outputs of a conversion run.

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
// In the title box: the source file's name without folder and extension.
inline const QString TagFileNamePlaceholder = QStringLiteral("<FILE_NAME>");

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

// Copies the source's tags into the destination as the given kind; the source's container
// metadata stands in when TagLib cannot read the source (and ffprobePath is given). The source's
// fields are set over the destination's current ones, so a field the source lacks keeps what
// ffmpeg already wrote; a source with no tags at all leaves the destination untouched (success).
// False when a file is missing or the save fails.
bool CopyTags(const QString &sourceFile, const QString &destFile, TTagType kind,
              const QString &ffprobePath = {});

// Strips tags of the kind (ttAutomatic: every kind). Afterwards an empty file beside it named
// like it with the extension ".tmp" is deleted.
bool RemoveTags(const QString &fileName, TTagType kind);

// Sets the record's fields in the file's current tags and saves them as the kind. Fields holding
// exactly TagCopyMarker are skipped; empty fields empty the output's field.
bool WriteTags(const QString &fileName, const TTagRec &rec, TTagType kind);

// ---------------------------------------------------------------- the tag step of a run

// The file-list row an output belongs to.
struct TTagRowValues
{
    bool ValidRow = false; // IsValidRowIndex of the row
    bool IsChapterRow = false;
    int RowIndex = -1;
    int RowCount = 0;     // rows of the list, file and chapter rows alike
    QString ChapterTitle; // colChapterTitle of a chapter row
    int ChapterNo = 0;    // colChapterNo of a chapter row
};

// Values of the application and of the run that the tag step needs.
struct TTagRunValues
{
    TMP3TagsToWrite MP3TagsToWrite = mttwBoth; // AppParams.MP3TagsToWrite
    TAACTagsToWrite AACTagsToWrite = attwAPE;  // AppParams.AACTagsToWrite
    QString AppTitle;                          // AppInfo::FullName()
    QString HomePage;                          // AppInfo::HomePage()
    QString ParamsAudio;                       // the audio arguments of the file just converted
    QString FFprobePath;                       // for sources TagLib cannot read; empty: none
    std::shared_ptr<TProbeClient> Probe;       // reads them in place of ffprobe; null: none
    QString FFmpegPath;                        // the run's ffmpeg, which Probe must serve
    // The source's container metadata as the analysis of its row already read it: when set, it
    // stands in for the ffprobe run for a source TagLib cannot read.
    std::optional<TTagRec> SourceContainerTags;
};

// "<title> - <home page>", the encoded-by text of the encoder note.
QString EncoderNote(const QString &appTitle, const QString &homePage);

// The custom field values for one output: the panel's texts with the file-name placeholder, the
// chapter title, automatic numbering and the encoder note applied.
TTagRec BuildCustomTagRec(const TMetadataControls &panel, const QString &sourceFile,
                          const TTagRowValues &row, const TTagRunValues &run);

// Writes the custom fields into the output with the kinds its extension takes (MP3: by
// MP3TagsToWrite; AAC and M4A: by AACTagsToWrite; others: ttAutomatic).
bool AddTag(const TMetadataControls &panel, const QString &sourceFile, const QString &outputFile,
            const TTagRowValues &row, const TTagRunValues &run);

// The whole tag step for one output, by the panel's metadata mode: copy the source's tags, copy
// them and write the custom fields over them, or strip every tag. Every step runs; the result is
// the TTagResult of the first step that failed, TTagResult::Ok when all succeeded.
TTagResult WriteOutputTags(const TMetadataControls &panel, const QString &sourceFile,
                           const QString &outputFile, const TTagRowValues &row,
                           const TTagRunValues &run);

// ---------------------------------------------------------------- panel actions

// The metadata panel's copy/paste buffer; one lives with the main window's session.
class TTagBuffer
{
public:
    // "Copy metadata": the eight text boxes into the buffer.
    void Copy(const TMetadataControls &panel);
    // "Paste metadata": the buffer into the eight text boxes. Does nothing before the first copy.
    void Paste(TMetadataControls &panel) const;
    bool Filled() const { return TagBufferFilled; }
    const TTagRec &Buffer() const { return TagBuffer; }

private:
    TTagRec TagBuffer;
    bool TagBufferFilled = false;
};

// "Clear all metadata fields": the eight text boxes become empty; modes and check boxes stay.
void ClearTagFields(TMetadataControls &panel);
// The "<-FN" button: the title box becomes the file-name placeholder.
void SetTagTitleToFileName(TMetadataControls &panel);
