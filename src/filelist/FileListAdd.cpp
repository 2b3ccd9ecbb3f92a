/*
 * Turns file names into list rows: extension tests and PrepareAdd decide which names are taken and
 * give each a cleaned full path, AnalyseFileForList reads that file into the cells of a file row
 * and any chapter rows, and the append methods number those rows, give them icons and add them. A
 * file can go on the list between its check and its append, so every append repeats the duplicate
 * test against the list's path keys. AddToList does all this for one name on the calling thread.
 * AddFilesToList does it for a batch, optionally with TAddBatch workers, and polls m_abortAdding
 * before each file.
 */
#include "filelist/FileListAdd.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "filelist/AddBatch.h"
#include "filelist/AudioProbe.h"
#include "media/FFProbe.h"
#include "media/FFmpegInfo.h"
#include "media/MediaInfoAnalysis.h"
#include "media/ProbeClient.h"
#include "media/VideoFileInfo.h"
#include "tags/TagRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QStringList &FlashVideoExts()
{
    // A function-local static, so the list is split once, on the first call; the language makes
    // that first initialisation thread-safe.
    static const QStringList exts = QStringLiteral("FLV,F4V,F4P,F4A,F4B").split(QLatin1Char(','));
    return exts;
}

const QStringList &MediaFileExts()
{
    // This list also holds every Flash video extension, so IsMediaFileExt is true for any name
    // that IsFlashVideoExt accepts.
    static const QStringList exts =
        QStringLiteral("WEBM,AVI,DIVX,XVID,MPG,MPEG,MPE,MP4V,WMV,ASF,MP4,M4V,MOV,QT,3GP,3GPP,3G2,"
                       "3GP2,3GA,MKV,MKA,"
                       "FLV,SWF,F4V,F4P,F4A,F4B,VOB,DAT,RM,RMVB,OGM,OGV,AMV,DVR-MS,DAV,M2TS,MTS,"
                       "WTV,TS,VIDEO,HEVC,"
                       "WAV,MP3,AC3,EAC3,AAC,MPC,MPA,MP1,MP2,M4A,M4B,M4P,WMA,FLAC,SHN,APE,OGG,OGA,"
                       "OPUS,WV,AMR,AIFF,"
                       "DTS,GSM,QCP,RA,VQF,THD,TRUEHD,TRUE-HD,DTSHD,DTS-HD,AVS,M4R,TTA")
            .split(QLatin1Char(','));
    return exts;
}

// The extension without its point; empty when the name part has no point.
QString FileExt(const QString &fileName)
{
    // Only '/' counts as a separator: "/x/movie.MKV" gives "MKV", "/a/b.c/file" gives an empty
    // text and "clip.tar.gz" gives "gz".
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool ExtInList(const QString &fileName, const QStringList &list)
{
    const QString ext = FileExt(fileName);
    // A name without an extension never matches; case is ignored, so "mkv" matches "MKV".
    return !ext.isEmpty() && list.contains(ext, Qt::CaseInsensitive);
}

QString GroupedNonNegative(qint64 value)
{
    // Negative values are shown as 0. A bitrate of -1 therefore gives "0", which the summary texts
    // test for to leave the bitrate out.
    return GroupDigits(std::max<qint64>(value, 0), QLatin1Char(' '));
}

// The list's tag columns from either tag source (TTagRec, TContainerTags): both name the fields
// alike.
template <class TSource> TListTagValues ListTagsOf(const TSource &source)
{
    TListTagValues tags;
    tags.Artist = source.Artist;
    tags.Album = source.Album;
    tags.Title = source.Title;
    tags.Year = source.Year;
    tags.Genre = source.Genre;
    tags.TrackNo = source.TrackNo;
    tags.TrackCount = source.TrackCount;
    return tags;
}

// TagLib's reading; when it finds no tag at all (FLV, Matroska, ...), the container metadata that
// the MediaInfo analysis already read. ReadFileTags' ffprobe fallback would start ffprobe for
// every such file.
TListTagValues ReadListTags(const QString &fileName, const TContainerTags &container)
{
    TTagRec rec;
    ReadFileTags(fileName, rec);
    // If TagLib fills even one field, the record differs from a default one and the container tags
    // are ignored entirely.
    return rec == TTagRec() ? ListTagsOf(container) : ListTagsOf(rec);
}

bool NeedsFFmpegAnalysis(const TVideoFileInfo &info)
{
    // A zero duration means the first analysis could not measure the file. A file with no video
    // needs nothing more, and a video file needs a positive bitrate and frame rate for its first
    // stream.
    if (info.Duration == 0)
        return true;
    if (info.NumberOfVideoStreams == 0)
        return false;
    const TVideoStreamInfo &video = info.VideoStreams[0];
    return video.Bitrate <= 0 || video.FPS <= 0;
}

const QString ChapterIndent = QStringLiteral("        "); // eight blanks mark a chapter row

} // namespace

// Copies what the analyses need out of params, so the workers read this settings record and not
// params.
TFileListAddSettings FileListAddSettingsFromAppParams(TAppParams &params)
{
    TFileListAddSettings settings;
    settings.FileAnalysis = params.FileAnalysis;
    settings.AcceptAllMediaFiles = params.AcceptAllMediaFiles;
    settings.SplitChapters = params.SplitChapters;
    settings.MediaInfoDll = GetMediaInfoDllPath(params);
    settings.FFmpegPath = GetFFmpegPath(params);
    settings.FFprobePath = GetFFprobePath(params);
    settings.Probe = ProbeFor(params);
    return settings;
}

// ---------------------------------------------------------------------------------------------
// The cells of one file

QString VideoSummaryText(const TVideoFileInfo &info)
{
    // Precondition: at least one video stream. The caller checks NumberOfVideoStreams before
    // calling.
    const TVideoStreamInfo &video = info.VideoStreams[0];
    QString text = video.Codec;
    const QString bitrate = GroupedNonNegative(video.Bitrate);
    // A zero or negative bitrate is left out, and so is a missing width or height.
    if (bitrate != QLatin1String("0"))
        text += QStringLiteral(", ") + bitrate + QStringLiteral(" kbit/s");
    if (video.Width > 0 && video.Height > 0)
        text += QStringLiteral(", ") + GroupedNonNegative(video.Width) + QStringLiteral(" x ") +
                GroupedNonNegative(video.Height);
    return text;
}

QString AudioCodecText(const QString &codec, const QString &profile)
{
    QString text = codec;
    const QString wma = QStringLiteral("(Windows Media Audio)");
    // The Windows Media marker is cut out wherever it appears. "MPEG Audio - Version 1" with the
    // profile "Layer 3", or any codec text holding "(MP3)", becomes just "MP3".
    const int at = text.indexOf(wma);
    if (at >= 0)
        text.remove(at, wma.size());
    text = text.trimmed();
    if ((text.contains(QLatin1String("MPEG Audio - Version 1")) &&
         profile == QLatin1String("Layer 3")) ||
        text.contains(QLatin1String("(MP3)")))
        text = QStringLiteral("MP3");
    return text;
}

QString AudioSummaryText(const TVideoFileInfo &info, const TFileListTexts &texts)
{
    // Precondition: at least one audio stream.
    const TAudioStreamInfo &audio = info.AudioStreams[0];
    QString text = AudioCodecText(audio.Codec, audio.Profile);
    const QString bitrate = GroupedNonNegative(audio.Bitrate);
    if (bitrate != QLatin1String("0")) {
        text += QStringLiteral(", ") + bitrate + QStringLiteral(" kbit/s");
        if (!audio.BitrateMode.isEmpty())
            text += QLatin1Char(' ') + audio.BitrateMode;
    }
    if (audio.Channels > 0)
        text += QStringLiteral(", ") + texts.Channels + QLatin1Char(' ') +
                QString::number(audio.Channels);
    // An empty codec leaves the text starting with the separator. For example, an empty codec with
    // bitrate 128 and 2 channels gives ", 128 kbit/s, …", so the leading ", " is removed.
    if (text.startsWith(QLatin1String(", ")))
        text.remove(0, 2);
    if (text.endsWith(QLatin1String(", ")))
        text.chop(2);
    return text;
}

void FillAnalysisCells(const TVideoFileInfo &info, const TListTagValues &tags,
                       const TFileListTexts &texts, TNgRowCells &cells)
{
    // The file's duration goes in as given. EstimateChapterSize treats it as milliseconds, the
    // same unit as the chapter rows' durations.
    cells[colDuration] = info.Duration;
    cells[colTagTitle] = tags.Title;
    cells[colTagArtist] = tags.Artist;
    cells[colTagAlbum] = tags.Album;
    cells[colTagYear] = tags.Year;
    cells[colTagGenre] = tags.Genre;
    // "3" and "12" give "3 / 12"; a count without a number gives an empty cell.
    cells[colTagTrackNo] = (!tags.TrackNo.isEmpty() && !tags.TrackCount.isEmpty())
                               ? tags.TrackNo + QStringLiteral(" / ") + tags.TrackCount
                               : tags.TrackNo;
    if (info.NumberOfVideoStreams > 0)
        cells[colVideo] = VideoSummaryText(info);
    if (info.NumberOfAudioStreams > 0) {
        const TAudioStreamInfo &audio = info.AudioStreams[0];
        const QString codec = AudioCodecText(audio.Codec, audio.Profile);
        cells[colAudioCodecID] = audio.CodecID;
        cells[colAudioProfile] = audio.Profile;
        // With an empty codec the cell stays an invalid QVariant.
        if (!codec.isEmpty())
            cells[colAudioCodec] = codec;
        cells[colAudio] = AudioSummaryText(info, texts);
        cells[colAudioBitrate] = audio.Bitrate;
        // Stored as an int so that CellInt and sorting read a plain number.
        cells[colAudioChannels] = int(audio.Channels);
        cells[colAudioSampling] = audio.SamplingRate;
        cells[colAudioStreamSize] = audio.StreamSize;
    }
}

qint64 EstimateChapterSize(qint64 fileSize, double fileDurationMs, qint32 chapterDurationMs)
{
    // Returns 0 when either duration is unknown, when the chapter is as long as the file or
    // longer, or when the size is unknown.
    if (fileDurationMs <= 0 || chapterDurationMs <= 0 || chapterDurationMs >= fileDurationMs ||
        fileSize <= 0)
        return 0;
    // Scales the size by the chapter's share of the duration. For example, a 1 000 000-byte file
    // of 600 000 ms with a chapter of 150 000 ms gives a share of 25, so the estimate is 250 000
    // bytes.
    const double share = double(chapterDurationMs) * 100.0 / fileDurationMs;
    return qint64(std::llround(double(fileSize) * share / 100.0));
}

std::vector<TNgRowCells> ChapterRowsFor(const TVideoFileInfo &info, const QString &fullPath,
                                        qint64 fileSize)
{
    std::vector<TNgRowCells> rows;
    // A single chapter makes no rows, and the file stays one row.
    if (info.ChapterCount <= 1)
        return rows;
    const QFileInfo file(fullPath);
    // Rows stop at the first chapter slot without Exists, or at MaxChapters. Chapter numbers are
    // 1-based, and each chapter row starts checked.
    for (int i = 0; i < MaxChapters && info.Chapters[i].Exists; ++i) {
        const TMediaChapter &chapter = info.Chapters[i];
        TNgRowCells cells;
        cells[colFileType] = 1;
        cells[colActive] = true;
        cells[colFileName] = ChapterIndent + file.fileName();
        cells[colFullFileName] = ChapterIndent + fullPath;
        cells[colDirectory] = file.absolutePath();
        cells[colChapterTitle] = chapter.Title;
        cells[colChapterNo] = i + 1;
        cells[colDuration] = double(chapter.DurationMs);
        cells[colChapterStart] = chapter.StartTimeMs;
        cells[colChapterEnd] = chapter.EndTimeMs;
        // Chapter sizes are estimates from their durations, not measured.
        cells[colSize] = EstimateChapterSize(fileSize, info.Duration, chapter.DurationMs);
        rows.push_back(std::move(cells));
    }
    return rows;
}

TFileRowsData AnalyseFileForList(const QString &fullPath, bool checked,
                                 const TFileListAddSettings &settings, const TFileListTexts &texts)
{
    TFileRowsData data;
    data.FullPath = fullPath;
    TNgRowCells &cells = data.FileRow;
    const QFileInfo file(fullPath);
    data.Exists = file.isFile();
    // Placeholder cells: a file row carries -1 in the chapter fields. The icon is set later, when
    // the row is appended on the list's thread.
    cells[colIcon] = -1;
    cells[colFileType] = 0;
    cells[colChapterStart] = -1;
    cells[colChapterEnd] = -1;
    cells[colChapterNo] = -1;
    cells[colFullFileName] = fullPath;
    cells[colFileName] = file.fileName();
    cells[colDirectory] = file.absolutePath();
    cells[colActive] = checked;

    // The record is large (fixed stream and chapter tables): keep it off the thread's stack.
    auto info = std::make_unique<TVideoFileInfo>();
    ClearVideoFileInfo(*info);
    // With faNone only the name, path, size, check mark and status cells are filled: no tags,
    // streams or chapters.
    const bool analyse = settings.FileAnalysis != faNone;
    if (analyse)
        GetFileInfoMediaInfo(fullPath, settings.MediaInfoDll, *info);
    // The probe helper stands in for the ffmpeg and ffprobe starts when its libraries are the
    // ones the ffmpeg in use runs with (asked only when a tool would run).
    TProbeClient *const probe = settings.Probe.get();
    TProbeRecord probed;
    bool haveProbed = false;
    // The ffmpeg stage runs only for faFull, and only when the MediaInfo result lacks duration or
    // video bitrate or frame rate. Its probe record is kept for the chapter step.
    if (settings.FileAnalysis == faFull && NeedsFFmpegAnalysis(*info))
        haveProbed = GetFileInfoWithProbe(fullPath, settings.FFmpegPath, *info,
                                          settings.MediaInfoDll, probe, &probed);
    // After the ffmpeg stage, which replaces the record (MediaInfo's container tags included).
    const TListTagValues tags =
        analyse ? ReadListTags(fullPath, info->ContainerTags) : TListTagValues();

    // The size is read even without analysis; chapter estimates also use it.
    const qint64 fileSize = FileSizeEx(fullPath);
    if (analyse)
        FillAnalysisCells(*info, tags, texts, cells);
    cells[colSize] = fileSize;
    cells[colStatus] = texts.Ready;

    // Chapter rows need analysis, a MediaInfo menu and the SplitChapters setting.
    if (analyse && info->MenuExists && settings.SplitChapters) {
        // Reuses the earlier probe record if there is one. Otherwise it asks the probe helper, but
        // only if it serves the configured ffmpeg; a failed probe or no helper falls back to
        // ReadChapters with ffprobe.
        if (!haveProbed && probe && probe->ServesFFmpeg(settings.FFmpegPath)) {
            TProbeResult result = probe->Analyse(fullPath);
            haveProbed = result.Status != TProbeResult::TStatus::Failed;
            probed = std::move(result.Record);
        }
        if (haveProbed) {
            ApplyProbeChapters(probed.Chapters, *info);
            if (probed.ChaptersInFile > info->ChapterCount)
                qCWarning(lcFileList).noquote()
                    << fullPath << "holds" << probed.ChaptersInFile << "chapters; only the first"
                    << info->ChapterCount << "become rows, the others are left out";
        } else
            ReadChapters(fullPath, settings.FFprobePath, *info);
        data.ChapterRows = ChapterRowsFor(*info, fullPath, fileSize);
        // When chapters become rows, the file row is marked as having a menu and is unchecked
        // whatever checked says, while every chapter row starts checked.
        if (!data.ChapterRows.empty()) {
            cells[colMenu] = 1;
            cells[colActive] = false;
            cells[colChapterCount] = info->ChapterCount;
        }
        for (TNgRowCells &chapter : data.ChapterRows)
            chapter[colStatus] = texts.Ready;
    }
    return data;
}

// ---------------------------------------------------------------------------------------------
// Adding to the list

bool TFileList::IsFlashVideoExt(const QString &fileName)
{
    return ExtInList(fileName, FlashVideoExts());
}

bool TFileList::IsMediaFileExt(const QString &fileName)
{
    return ExtInList(fileName, MediaFileExts());
}

const QStringList &AcceptedExtensions(bool acceptAllMediaFiles)
{
    // With AcceptAllMediaFiles set, this list is not the whole rule: IsAcceptedFile also takes
    // other names whose files hold audio.
    return acceptAllMediaFiles ? MediaFileExts() : FlashVideoExts();
}

bool TFileList::IsAcceptedFile(const QString &fileName) const
{
    // Short-circuit order: HasAudioStream, which opens the file, runs only for names outside the
    // media extension list.
    if (!m_settings->AcceptAllMediaFiles)
        return IsFlashVideoExt(fileName);
    // Another extension than the media list's: audio in the file is what counts.
    return IsMediaFileExt(fileName) || HasAudioStream(fileName, *m_settings);
}

bool TFileList::PrepareAdd(const QString &fileName, QString &fullPath) const
{
    // Acceptance is tested on the name as given, before the path is cleaned.
    if (fileName.isEmpty() || !IsAcceptedFile(fileName))
        return false;
    // cleanPath folds "." and ".." parts, so that differently written paths to one file meet in
    // the duplicate test.
    fullPath = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    if (IsFileOnList(fullPath))
        return false;
    // Regular files only: a FIFO or device with a media extension would block the analysers.
    return QFileInfo(fullPath).isFile();
}

void TFileList::AppendFileRows(const TFileRowsData &data)
{
    // Checked again here: the file may have gone since the names were checked.
    if (!data.Exists || IsFileOnList(data.FullPath))
        return;
    TRow fileRow = data.FileRow;
    // Numbering continues 1-based after the last row. With 4 rows listed, the file becomes 5 and
    // its two chapters 6 and 7.
    fileRow[colNo] = int(m_rows.size()) + 1;
    // Icons are looked up here, on the thread that appends, not during the analysis.
    fileRow[colIcon] = m_icons->GetFileIconIndex(data.FullPath);
    AppendRow(std::move(fileRow));
    for (const TNgRowCells &cells : data.ChapterRows) {
        TRow chapter = cells;
        chapter[colNo] = int(m_rows.size()) + 1;
        chapter[colIcon] = m_icons->ChapterIconIndex();
        AppendRow(std::move(chapter));
    }
}

int TFileList::AppendAnalysedFiles(std::vector<TFileRowsData> &files)
{
    // The rows of all files go in with one insertion, so that a view lays itself out once per
    // batch and not once per row. A file listed since its analysis began (the user added it some
    // other way meanwhile), or gone since, is skipped.
    std::vector<TRow> rows;
    // The rows of this batch reach the list only at the single AppendRows call below, so keys is
    // what catches a file named twice within files.
    QSet<QString> keys;
    int added = 0;
    for (TFileRowsData &data : files) {
        const QString key = PathKey(data.FullPath);
        if (!data.Exists || m_pathKeys.contains(key) || keys.contains(key))
            continue;
        keys.insert(key);
        ++added;
        // Moves the cells out of files, which the caller must not read afterwards. Skipped entries
        // keep their cells.
        TRow fileRow = std::move(data.FileRow);
        // Counts the rows already listed plus those gathered so far, so the numbers match the
        // order of insertion.
        fileRow[colNo] = int(m_rows.size() + rows.size()) + 1;
        fileRow[colIcon] = m_icons->GetFileIconIndex(data.FullPath);
        rows.push_back(std::move(fileRow));
        for (TNgRowCells &chapter : data.ChapterRows) {
            chapter[colNo] = int(m_rows.size() + rows.size()) + 1;
            chapter[colIcon] = m_icons->ChapterIconIndex();
            rows.push_back(std::move(chapter));
        }
    }
    AppendRows(std::move(rows));
    // Counts files, not rows: chapter rows are not included.
    return added;
}

void TFileList::AddToList(const QString &fileName, bool checked)
{
    QString fullPath;
    if (!PrepareAdd(fileName, fullPath))
        return;
    // Analyses the file synchronously on the calling thread.
    AppendFileRows(AnalyseFileForList(fullPath, checked, *m_settings, m_texts));
    CalcFooter();
    Q_EMIT ListChanged();
}

int TFileList::AddFilesToList(const QStringList &fileNames, bool checked)
{
    // The duplicate test is done here for the whole batch, so that two spellings of one file in
    // the same batch give one row; it is repeated when the rows are appended.
    QStringList paths;
    QSet<QString> batchKeys;
    for (const QString &name : fileNames) {
        QString fullPath;
        if (!PrepareAdd(name, fullPath))
            continue;
        const QString key = PathKey(fullPath);
        if (batchKeys.contains(key))
            continue;
        batchKeys.insert(key);
        paths.append(fullPath);
    }

    int added = 0;
    // Workers are used only when there is an analysis to run and more than one file; without
    // analysis each file costs little.
    const bool threaded = m_settings->FileAnalysis != faNone && paths.size() > 1;
    std::shared_ptr<TAddBatch> batch;
    QThreadPool pool;
    if (threaded) {
        batch = std::make_shared<TAddBatch>(paths, checked, *m_settings, m_texts,
                                            [this] { return AbortAdding(); });
        pool.setMaxThreadCount(batch->WorkerCount());
        TAddBatch::StartWorkers(batch, pool);
    }
    // i only counts the files. In threaded mode Take hands back the results in the order of paths,
    // and an empty result ends the loop.
    for (int i = 0; i < paths.size(); ++i) {
        if (m_abortAdding.load())
            break;
        // Comparing the row count tells whether the file was appended: a file that is gone or
        // already listed adds no row and is not counted.
        const int before = int(m_rows.size());
        if (threaded) {
            std::optional<TFileRowsData> data = batch->Take();
            if (!data)
                break;
            AppendFileRows(*data);
        } else {
            AppendFileRows(AnalyseFileForList(paths[i], checked, *m_settings, m_texts));
        }
        if (int(m_rows.size()) != before) {
            ++added;
            // The footer and the signal are updated per file added, not once per batch.
            CalcFooter();
            Q_EMIT ListChanged();
        }
    }
    // Stopping the batch and waiting for the pool must happen before both go out of scope, also
    // after an abort has broken the loop early.
    if (batch) {
        batch->Stop();
        pool.waitForDone();
    }
    // A final footer update also covers a batch in which nothing was added.
    CalcFooter();
    return added;
}
