#pragma once

#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "tags/TagRecord.h"
#include "tags/Tags.h"

#include <QString>
#include <memory>

#include <optional>

// Writing tags into the outputs of a conversion run.

// In the title box: the source file's name without folder and extension.
inline const QString TagFileNamePlaceholder = QStringLiteral("<FILE_NAME>");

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
