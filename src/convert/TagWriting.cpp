/*
 * Writes metadata into a converted output according to the panel's choice: copy the source's tags,
 * strip all tags, or write custom values. Each step returns a TTagResult, and the public bool
 * wrappers compare it with Ok. WriteOutputTags chains copy, write and remove steps through
 * TFirstFailure, so the first failing step's code is kept while the others still run. Custom
 * values come from BuildCustomTagRec, which fills in the title placeholder, the chapter title and
 * automatic track numbers. TTagBuffer and the panel helpers copy, paste and clear the panel's tag
 * fields.
 */
#include "convert/TagWriting.h"

#include "base/ConRun.h"
#include "base/Log.h"
#include "media/ProbeClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace {

// "file.mp3" -> "file.tmp"; a name without extension gets ".tmp" appended.
QString TmpSibling(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // Requiring dot > 0 treats a leading dot as part of the name: ".hidden" becomes ".hidden.tmp",
    // not ".tmp".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".tmp"));
}

// Removes a zero-byte ".tmp" file next to fileName; a missing or nonempty one is left alone.
void DeleteEmptyTmpSibling(const QString &fileName)
{
    const QString tmp = TmpSibling(fileName);
    if (QFileInfo(tmp).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath())
        return; // the file itself ends in ".tmp"
    const QFileInfo info(tmp);
    if (!info.isFile() || info.size() != 0)
        return;
    if (QFile::remove(tmp))
        return;
    // If the first removal fails, it is retried once after adding owner write permission, e.g. for
    // a read-only file.
    QFile::setPermissions(tmp, QFile::permissions(tmp) | QFileDevice::WriteOwner);
    QFile::remove(tmp);
}

// Upper-cases the suffix so the comparisons below ignore case: " out.m4a " gives ".M4A", and a
// name without a suffix gives an empty string.
QString OutputExt(const QString &outputFile)
{
    const QString suffix = QFileInfo(outputFile.trimmed()).suffix().trimmed().toUpper();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

bool IsAacExt(const QString &ext)
{
    return ext == QLatin1String(".AAC") || ext == QLatin1String(".M4A");
}

// The first failure of a sequence of steps wins; later steps still run, as they always did.
class TFirstFailure
{
public:
    // Returns the code it was given unchanged; m_code changes only while it is still Ok.
    TTagResult operator<<(TTagResult code)
    {
        if (m_code == TTagResult::Ok)
            m_code = code;
        return code;
    }
    TTagResult Code() const { return m_code; }

private:
    TTagResult m_code = TTagResult::Ok;
};

TTagResult WriteTagsCode(const QString &fileName, const TTagRec &rec, TTagType kind);
TTagResult AddTagCode(const TMetadataControls &panel, const QString &sourceFile,
                      const QString &outputFile, const TTagRowValues &row,
                      const TTagRunValues &run);
TTagResult CopyTagsCode(const QString &sourceFile, const QString &destFile, TTagType kind,
                        const TContainerTagSource &source);

// Bundles the run's probe tool paths and its container tags into the source description that
// CopyTagsCode hands to LoadSourceTags.
TContainerTagSource ContainerSourceOf(const TTagRunValues &run)
{
    return {run.FFprobePath, run.Probe, run.FFmpegPath, run.SourceContainerTags};
}
TTagResult RemoveTagsCode(const QString &fileName, TTagType kind);

// Writes one kind, then a second one only when the first succeeded.
TTagResult WriteTwoKinds(const QString &fileName, const TTagRec &rec, TTagType first,
                         TTagType second)
{
    // When the first kind succeeds, the second kind's result is returned, so a failure of either
    // one is reported.
    const TTagResult code = WriteTagsCode(fileName, rec, first);
    return code != TTagResult::Ok ? code : WriteTagsCode(fileName, rec, second);
}

// Custom metadata for a raw ".aac" stream: the kinds copied, written and kept follow the AAC
// choice, so the output ends with exactly the chosen kinds.
TTagResult WriteCustomAdtsTags(const TMetadataControls &panel, const QString &sourceFile,
                               const QString &outputFile, const TTagRowValues &row,
                               const TTagRunValues &run)
{
    // ape is off only for the ID3-only choice and id3 is off only for the APE-only choice; the
    // both choice leaves both on.
    const bool ape = run.AACTagsToWrite != attwID3;
    const bool id3 = run.AACTagsToWrite != attwAPE;
    TFirstFailure result;
    if (ape)
        result << CopyTagsCode(sourceFile, outputFile, ttAPEv2, ContainerSourceOf(run));
    if (id3)
        result << CopyTagsCode(sourceFile, outputFile, ttID3v2, ContainerSourceOf(run));
    result << AddTagCode(panel, sourceFile, outputFile, row, run);
    // The unchosen kind is stripped last, after copying and writing, so nothing the output held of
    // it survives.
    if (!ape)
        result << RemoveTagsCode(outputFile, ttAPEv2);
    if (!id3)
        result << RemoveTagsCode(outputFile, ttID3v2);
    return result.Code();
}

TTagResult CopyTagsCode(const QString &sourceFile, const QString &destFile, TTagType kind,
                        const TContainerTagSource &containerSource)
{
    // Both files must exist; a missing one is reported as FileMissing before any tags are read.
    if (!QFileInfo(sourceFile).isFile() || !QFileInfo(destFile).isFile())
        return TTagResult::FileMissing;
    const TTags source = LoadSourceTags(sourceFile, containerSource);
    if (source.IsEmpty())
        return TTagResult::Ok; // nothing to copy: keep what the output already holds
    // The source's values go over what the output holds: a field the source lacks keeps what
    // ffmpeg wrote, never an empty value.
    TTags tags;
    tags.LoadFromFile(destFile);
    for (const auto &[name, value] : source.Fields())
        if (!value.isEmpty())
            tags.SetTag(name, value);
    return tags.SaveToFile(destFile, kind);
}

TTagResult RemoveTagsCode(const QString &fileName, TTagType kind)
{
    if (!QFileInfo(fileName).isFile())
        return TTagResult::FileMissing;
    // The tmp sibling is cleaned up whatever RemoveTagsFromFile returned, and that result is
    // passed on unchanged.
    const TTagResult result = RemoveTagsFromFile(fileName, kind);
    DeleteEmptyTmpSibling(fileName);
    return result;
}

TTagResult WriteTagsCode(const QString &fileName, const TTagRec &rec, TTagType kind)
{
    if (!QFileInfo(fileName).isFile())
        return TTagResult::FileMissing;
    TTags tags;
    tags.LoadFromFile(fileName);
    // Fields holding TagCopyMarker are skipped, so the output keeps its loaded value for them.
    // Every other field, an empty one included, is set.
    for (const auto &[field, name] : TagRecFieldOrder())
        if (rec.*field != TagCopyMarker)
            tags.SetTag(name, rec.*field);
    return tags.SaveToFile(fileName, kind);
}

TTagResult AddTagCode(const TMetadataControls &panel, const QString &sourceFile,
                      const QString &outputFile, const TTagRowValues &row, const TTagRunValues &run)
{
    const TTagRec rec = BuildCustomTagRec(panel, sourceFile, row, run);
    // MP3 and AAC/M4A outputs follow the run's tag-kind choice. Any other extension, or a choice
    // that matches no case, falls through to ttAutomatic.
    const QString ext = OutputExt(outputFile);
    if (ext == QLatin1String(".MP3")) {
        switch (run.MP3TagsToWrite) {
        case mttwID3v1:
            return WriteTagsCode(outputFile, rec, ttID3v1);
        case mttwID3v2:
            return WriteTagsCode(outputFile, rec, ttID3v2);
        case mttwBoth:
            return WriteTwoKinds(outputFile, rec, ttID3v1, ttID3v2);
        }
    }
    if (IsAacExt(ext)) {
        switch (run.AACTagsToWrite) {
        case attwAPE:
            return WriteTagsCode(outputFile, rec, ttAPEv2);
        case attwID3:
            return WriteTagsCode(outputFile, rec, ttID3v2);
        case atteBoth:
            return WriteTwoKinds(outputFile, rec, ttAPEv2, ttID3v2);
        }
    }
    return WriteTagsCode(outputFile, rec, ttAutomatic);
}

} // namespace

bool CopyTags(const QString &sourceFile, const QString &destFile, TTagType kind,
              const QString &ffprobePath)
{
    // Passes no probe client and an empty ffmpeg path, and leaves the source's container tags at
    // their default.
    return CopyTagsCode(sourceFile, destFile, kind, {ffprobePath, nullptr, {}}) == TTagResult::Ok;
}

bool RemoveTags(const QString &fileName, TTagType kind)
{
    return RemoveTagsCode(fileName, kind) == TTagResult::Ok;
}

bool WriteTags(const QString &fileName, const TTagRec &rec, TTagType kind)
{
    return WriteTagsCode(fileName, rec, kind) == TTagResult::Ok;
}

QString EncoderNote(const QString &appTitle, const QString &homePage)
{
    return appTitle + QStringLiteral(" - ") + homePage;
}

TTagRec BuildCustomTagRec(const TMetadataControls &panel, const QString &sourceFile,
                          const TTagRowValues &row, const TTagRunValues &run)
{
    TTagRec rec;
    rec.Artist = panel.Artist;
    rec.Album = panel.Album;
    rec.Title = panel.Title;
    // Only the first placeholder is replaced, with the source's name minus its last suffix:
    // "song.live.flac" gives "song.live".
    const int at = rec.Title.indexOf(TagFileNamePlaceholder);
    if (at >= 0)
        rec.Title.replace(at, TagFileNamePlaceholder.size(),
                          QFileInfo(sourceFile).completeBaseName());
    // A chapter row falls back to its chapter title only when the panel title is still empty after
    // substitution.
    if (row.IsChapterRow && rec.Title.isEmpty() && row.ValidRow)
        rec.Title = row.ChapterTitle;
    rec.Genre = panel.Genre;
    rec.Year = panel.Year;
    rec.Comment = panel.Comment;
    rec.TrackNo = panel.TrackNo;
    rec.TrackCount = panel.TrackCount;
    // Automatic numbering ignores the panel's numbers. A chapter row gets its chapter number and
    // no count; any other row gets its index plus one out of the row count, so index 2 of 10 gives
    // "3" and "10". An invalid row gets neither.
    if (panel.AutoNumbering) {
        rec.TrackNo.clear();
        rec.TrackCount.clear();
        if (row.ValidRow) {
            const int number = row.IsChapterRow ? row.ChapterNo : row.RowIndex + 1;
            const int total = row.IsChapterRow ? 0 : row.RowCount;
            rec.TrackNo = QString::number(number);
            if (total > 0)
                rec.TrackCount = QString::number(total);
        }
    }
    // The encoder note reads "title - home page", and the run's audio parameters become the
    // encoder settings.
    if (panel.AddEncoderInfo) {
        rec.EncodedBy = EncoderNote(run.AppTitle, run.HomePage);
        rec.EncoderSettings = run.ParamsAudio;
    }
    return rec;
}

bool AddTag(const TMetadataControls &panel, const QString &sourceFile, const QString &outputFile,
            const TTagRowValues &row, const TTagRunValues &run)
{
    return AddTagCode(panel, sourceFile, outputFile, row, run) == TTagResult::Ok;
}

TTagResult WriteOutputTags(const TMetadataControls &panel, const QString &sourceFile,
                           const QString &outputFile, const TTagRowValues &row,
                           const TTagRunValues &run)
{
    // The copy and no-metadata choices are single steps. A setting outside the three cases writes
    // nothing and reports Ok.
    switch (panel.TagSettings) {
    case tsCopyFromSource:
        return CopyTagsCode(sourceFile, outputFile, ttAutomatic, ContainerSourceOf(run));
    case tsNoMetadata:
        return RemoveTagsCode(outputFile, ttAutomatic);
    case tsCustom:
        break;
    default:
        return TTagResult::Ok;
    }
    // Only a raw ".AAC" stream takes this path; an ".M4A" output goes through the MP3-choice steps
    // below.
    if (OutputExt(outputFile) == QLatin1String(".AAC"))
        return WriteCustomAdtsTags(panel, sourceFile, outputFile, row, run);
    // The remaining outputs copy, write the custom values, then strip the other ID3 version when
    // only one was chosen; e.g. ID3v2 copies as ID3v2 and removes ID3v1. The both choice copies
    // with ttAutomatic and strips nothing.
    const TMP3TagsToWrite choice = panel.MP3TagsToWrite;
    const TTagType copyKind = choice == mttwID3v2   ? ttID3v2
                              : choice == mttwID3v1 ? ttID3v1
                                                    : ttAutomatic;
    TFirstFailure result;
    result << CopyTagsCode(sourceFile, outputFile, copyKind, ContainerSourceOf(run));
    result << AddTagCode(panel, sourceFile, outputFile, row, run);
    if (choice == mttwID3v2)
        result << RemoveTagsCode(outputFile, ttID3v1);
    else if (choice == mttwID3v1)
        result << RemoveTagsCode(outputFile, ttID3v2);
    return result.Code();
}

void TTagBuffer::Copy(const TMetadataControls &panel)
{
    // The whole record is cleared first, so fields the panel does not carry stay empty; only the
    // eight panel fields are stored.
    ClearTagRec(TagBuffer);
    TagBuffer.Artist = panel.Artist;
    TagBuffer.Album = panel.Album;
    TagBuffer.Title = panel.Title;
    TagBuffer.Genre = panel.Genre;
    TagBuffer.Year = panel.Year;
    TagBuffer.Comment = panel.Comment;
    TagBuffer.TrackNo = panel.TrackNo;
    TagBuffer.TrackCount = panel.TrackCount;
    TagBufferFilled = true;
}

void TTagBuffer::Paste(TMetadataControls &panel) const
{
    // Pasting before any Copy leaves the panel unchanged.
    if (!TagBufferFilled)
        return;
    panel.Artist = TagBuffer.Artist;
    panel.Album = TagBuffer.Album;
    panel.Title = TagBuffer.Title;
    panel.Genre = TagBuffer.Genre;
    panel.Year = TagBuffer.Year;
    panel.Comment = TagBuffer.Comment;
    panel.TrackNo = TagBuffer.TrackNo;
    panel.TrackCount = TagBuffer.TrackCount;
}

void ClearTagFields(TMetadataControls &panel)
{
    panel.Artist.clear();
    panel.Album.clear();
    panel.Title.clear();
    panel.Genre.clear();
    panel.Year.clear();
    panel.Comment.clear();
    panel.TrackNo.clear();
    panel.TrackCount.clear();
}

void SetTagTitleToFileName(TMetadataControls &panel)
{
    // BuildCustomTagRec later replaces the placeholder with the source file's base name.
    panel.Title = TagFileNamePlaceholder;
}
