#pragma once

#include "filelist/FileList.h"
#include "settings/AppParams.h"

#include <QString>
#include <memory>
#include <vector>

struct TVideoFileInfo;

// What adding a file needs to know of the application parameters.
struct TFileListAddSettings
{
    TFileAnalysis FileAnalysis = faFull;
    bool AcceptAllMediaFiles = false;
    bool SplitChapters = true;
    QString MediaInfoDll; // resolved paths of the tools; an empty or missing one skips its step
    QString FFmpegPath;
    QString FFprobePath;
    int WorkerThreads = 0; // analysis threads for bulk adds; 0 picks by the processor count
    // Analyses in place of the ffmpeg and ffprobe starts when it serves FFmpegPath; null: none.
    std::shared_ptr<TProbeClient> Probe;
};

// The extensions the list accepts (upper case, without the point): the media list when
// acceptAllMediaFiles is on, else the Flash video list. The open dialog builds its filter from it.
const QStringList &AcceptedExtensions(bool acceptAllMediaFiles);

// The tool paths are resolved (and stored into params) as the resolvers do it.
TFileListAddSettings FileListAddSettingsFromAppParams(TAppParams &params);

// The rows one file gives: the file row and, when it was split, its chapter rows. Built away from
// the list (possibly on a worker thread); the list then fills the row numbers, icons and statuses.
struct TFileRowsData
{
    bool Exists = false; // the file was still there when it was analysed
    QString FullPath;
    TNgRowCells FileRow;
    std::vector<TNgRowCells> ChapterRows;
};

// The tag values the list shows.
struct TListTagValues
{
    QString Artist, Album, Title, Year, Genre, TrackNo, TrackCount;
};

// Steps 3 to 10 of adding a file, without touching any list: the file's cells from its size, the
// analysis the settings ask for, its tags and its chapters. fullPath must name an existing file.
TFileRowsData AnalyseFileForList(const QString &fullPath, bool checked,
                                 const TFileListAddSettings &settings, const TFileListTexts &texts);

// The analysis columns of a file row from an analysis and tags (step 8).
void FillAnalysisCells(const TVideoFileInfo &info, const TListTagValues &tags,
                       const TFileListTexts &texts, TNgRowCells &cells);
// The chapter rows of a split file (step 10); empty when the file is not split.
std::vector<TNgRowCells> ChapterRowsFor(const TVideoFileInfo &info, const QString &fullPath,
                                        qint64 fileSize);
// The estimated size of a chapter: the file size by the chapter's share of the duration, or 0
// when that share cannot be told or is the whole file.
qint64 EstimateChapterSize(qint64 fileSize, double fileDurationMs, qint32 chapterDurationMs);
// "Codec, 128 kbit/s, 640 x 480" and its friends (step 8).
QString VideoSummaryText(const TVideoFileInfo &info);
QString AudioCodecText(const QString &codec, const QString &profile);
QString AudioSummaryText(const TVideoFileInfo &info, const TFileListTexts &texts);
