#include "convert/ConversionJob.h"

#include "base/AppInfo.h"
#include "base/ConRun.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "convert/BatchScript.h"
#include "convert/EncodingParams.h"
#include "convert/ErrorLog.h"
#include "convert/RowStatus.h"
#include "convert/TagWriting.h"
#include "convert/WorkPool.h"
#include "media/FFmpegInfo.h"
#include "media/MediaInfoAnalysis.h"
#include "media/VideoFileInfo.h"
#include "settings/AppStrings.h"
#include "settings/OutputFormats.h"
#include "tags/CoverArt.h"
#include "tags/LoudnessTags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// What tells whether a file changed since it was analysed.
struct TFileStamp
{
    bool Exists = false;
    qint64 Size = 0;
    qint64 ModifySec = 0;
    qint64 ModifyNsec = 0;
    qint64 Inode = 0;
    bool operator==(const TFileStamp &) const = default;
};

TFileStamp StampOf(const QString &path)
{
    TFileStamp s;
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.Exists = true;
    s.Size = st.st_size;
    s.ModifySec = st.st_mtim.tv_sec;
    s.ModifyNsec = st.st_mtim.tv_nsec;
    s.Inode = qint64(st.st_ino);
    return s;
}

bool IsRunnableFile(const QString &path)
{
    const QFileInfo fi(path);
    return !path.isEmpty() && fi.isFile() && fi.isExecutable();
}

// One input analysed, with the file's stamp at the time the analysis began (Exists false when
// the file was missing or changed while it was read: then the analysis is not to be reused).
struct TAnalysis
{
    QString Path;
    TFileStamp Stamp;
    std::shared_ptr<const TVideoFileInfo> Info;
};
using TAnalysisPtr = std::shared_ptr<const TAnalysis>;

// What the encoder settings read of an input's analysis.
struct TAnalysisNeeds
{
    // ffmpeg's own view of the streams (its codec names and stream numbers, the start time): the
    // extract format, a chosen audio track, a start offset without an end.
    bool Console = true;
    // The audio stream's bit rate ("Auto" bit rate of MP3 CBR and ABR).
    bool Bitrate = true;
};

TAnalysisNeeds AnalysisNeedsOf(const TEncoderControls &enc, const QString &autoText)
{
    TAnalysisNeeds needs;
    needs.Console =
        enc.OutputFormat == ofExtract || enc.AudioTrackNo > 0 || (enc.TimeStart && !enc.TimeEnd);
    const bool rateUsed =
        (enc.OutputFormat == ofMp3 && (enc.BitrateMode == bmCbr || enc.BitrateMode == bmAbr)) ||
        ModernFormatTakesBitrate(enc.OutputFormat);
    needs.Bitrate = rateUsed && enc.AudioBitrate.trimmed().toUpper() == autoText.toUpper();
    return needs;
}

// The MediaInfo stage alone, in process: enough where the settings need nothing of ffmpeg's own
// view and MediaInfo knows the length (and the bit rate when it is asked for). Saves starting
// ffmpeg once more for every file; the command it leads to is the same.
bool AnalyseInProcess(const QString &path, const TToolPaths &tools, const TAnalysisNeeds &needs,
                      TVideoFileInfo &info)
{
    if (needs.Console || tools.MediaInfoLib.isEmpty())
        return false;
    info.FileName = path;
    const QFileInfo input(path);
    info.FileSize = input.isFile() ? input.size() : 0;
    GetFileInfoMediaInfo(path, tools.MediaInfoLib, info);
    ApplyVideoSizeFromRemainder(info);
    ApplySingleStreamBitrate(info);
    if (info.MediaInfoFull.isEmpty() || info.Duration <= 0 || info.NumberOfAudioStreams == 0 ||
        (needs.Bitrate && info.AudioStreams[0].Bitrate <= 0))
        return false;
    // The progress length in whole seconds, as the console analysis gives it.
    info.Seconds = quint32(std::min(info.Duration / 1000.0, double(UINT32_MAX)));
    return true;
}

TAnalysisPtr Analyse(const QString &path, const TToolPaths &tools, const TAnalysisNeeds &needs)
{
    auto analysis = std::make_shared<TAnalysis>();
    analysis->Path = path;
    analysis->Stamp = StampOf(path);
    // The record is large (fixed stream and chapter tables): it lives on the heap.
    auto info = std::make_shared<TVideoFileInfo>();
    ClearVideoFileInfo(*info);
    if (!AnalyseInProcess(path, tools, needs, *info)) {
        ClearVideoFileInfo(*info);
        GetFileInfoFFmpeg(path, tools.FFmpeg, *info, tools.MediaInfoLib);
    }
    if (StampOf(path) != analysis->Stamp)
        analysis->Stamp = {};
    analysis->Info = std::move(info);
    return analysis;
}

// The length the analysis promised for the part a row asks for: the source's length from the start
// offset on, no more than the range or chapter asked for. 0 when the source's length is unknown.
qint64 AskedLengthMs(const TEncodingParams &ep, const TVideoFileInfo &info)
{
    qint64 ms = qint64(info.Seconds) * 1000;
    if (ms <= 0)
        return 0;
    if (ep.StartOffsetMs > 0)
        ms -= ep.StartOffsetMs;
    if (ep.DurationMs > 0)
        ms = std::min<qint64>(ms, ep.DurationMs);
    return std::max<qint64>(ms, 0);
}

// Seconds with one decimal, for the log.
QString SecondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

// What is left to do for an output once ffmpeg has made it: its tags, then its dates.
struct TFinishWork
{
    QString In;
    QString Out;
    bool WriteTags = false;
    TMetadataControls Panel;
    TTagRowValues Row;
    TTagRunValues Run;
    bool CopyCover = false; // after the tags: the source's cover into the output
    TCoverTools CoverTools;
    bool WriteDates = false;
    TFileDates Dates;
    // Loudness tags ("tags only"), after the other tags and the cover.
    TTagFieldList LoudnessTags;
};

// How the finishing of an output went: the result of the tag step, and the library's own words
// when it gave up with an exception.
struct TFinishOutcome
{
    QString Out;
    TTagResult TagResult = TTagResult::Ok;
    QString TagMessage;
    TCoverResult Cover;
};

// The source's container metadata as the MediaInfo stage of the row's analysis read it; nothing
// when that stage did not run (then the tag step asks ffprobe).
std::optional<TTagRec> KnownContainerTags(const TVideoFileInfo &info)
{
    if (info.MediaInfoFull.isEmpty())
        return std::nullopt;
    const TContainerTags &c = info.ContainerTags;
    TTagRec rec;
    rec.Title = c.Title;
    rec.Artist = c.Artist;
    rec.Album = c.Album;
    rec.Year = c.Year;
    rec.Genre = c.Genre;
    rec.Comment = c.Comment;
    rec.TrackNo = c.TrackNo;
    rec.TrackCount = c.TrackCount;
    return rec;
}

TFinishOutcome FinishOutput(const TFinishWork &work)
{
    TFinishOutcome outcome{work.Out, TTagResult::Ok, {}, {}};
    if (!QFileInfo(work.Out).isFile())
        return outcome;
    if (work.WriteTags) {
        try {
            outcome.TagResult = WriteOutputTags(work.Panel, work.In, work.Out, work.Row, work.Run);
        } catch (const std::exception &e) {
            outcome.TagResult = TTagResult::WriteFailed;
            outcome.TagMessage = QString::fromLocal8Bit(e.what());
        }
    }
    if (work.CopyCover)
        outcome.Cover = CopyCover(work.In, work.Out, work.CoverTools);
    if (!work.LoudnessTags.isEmpty() && outcome.TagResult == TTagResult::Ok)
        outcome.TagResult = WriteFreeformTags(work.Out, work.LoudnessTags);
    // After the tags: saving them touches the file's dates.
    if (work.WriteDates)
        WriteFileDates(work.Out, work.Dates);
    return outcome;
}

// One run of a job. The job's thread is the coordinator: it walks the checked rows in list order
// (analysis, naming, command, batch script), hands each conversion to one of the conversion
// threads and ends the rows again in list order (final name, status, error-log entry and its
// number), so that what a run reports is what a run of one conversion after the other reports.
// Judging an output, its tags and its dates, and the analysis of the next inputs run on a shared
// pool of worker threads and never hold a conversion up.
class TConversionPass
{
public:
    TConversionPass(TConversionJob &job, const TConversionSnapshot &snapshot,
                    std::shared_ptr<TConsoleAbort> abort)
        : m_job(job), m_snap(snapshot), m_texts(snapshot.Texts), m_abort(std::move(abort)),
          m_jobs(snapshot.BatchExport ? 1 : std::max(1, snapshot.SimultaneousConversions)),
          m_needs(AnalysisNeedsOf(snapshot.Controls.Encoder, snapshot.Texts.Auto.isEmpty()
                                                                 ? DefaultAutoText
                                                                 : snapshot.Texts.Auto)),
          m_rows(snapshot.Rows.size())
    {
        for (const TJobRow &r : snapshot.Rows)
            m_runInputs.Add(CollapseSlashes(r.Path));
        // Analysis, judging, tags and dates: never fewer threads than two, so the analysis of
        // the next file does not wait behind the tags of the last one.
        m_pool = std::make_unique<TWorkPool>(std::max(2, m_jobs));
        m_converters = std::make_unique<TWorkPool>(m_jobs);
    }

    TConversionResult Run();

private:
    enum class TStep { Next, Wait, EndRun };

    // One row from its start to its end. The coordinator fills it up to the conversion; then the
    // conversion thread and the pool own it until Ready, after which the coordinator reads it.
    struct TRow
    {
        const TJobRow *Source = nullptr;
        std::size_t Index = 0;
        int FileNo = 0;
        bool Begun = false;
        QString In;
        QString Ext;
        QString Out; // the name decided before the conversion; the final one after the row ends
        QString Reserved; // the name this row holds for itself while it converts
        TOutputNote Note = TOutputNote::New;
        bool SkippedAtNaming = false;
        bool Dropped = false;            // the run stopped before the row could be converted
        TRunEnd End = TRunEnd::Finished; // an early end of the run at this row
        QString EndMessage;
        bool EndWarns = false;
        bool EndCloses = false;
        TAnalysisPtr Analysis;
        TEncodingParams Ep; // with the final names: what the batch script shows
        TConsoleCommand Command;
        qint64 AskedMs = 0;       // the length the analysis promised for this row; 0: unknown
        bool PartialKept = false; // aborted, and the part made so far kept under a name of its own
        qint64 PartialMs = 0;     // the length of that part
        bool Converted = false;   // handed to a conversion thread
        TRowFault Fault = TRowFault::None;
        QString Reason;
        QList<TRowLogEntry> Log; // the entries the row adds to the error log, in order
        TRunState State;
        std::unique_ptr<TProgressTracker> Tracker;
        bool Direct = false; // a device written in place, not through a temporary file
        TTempOutput Temp;
        bool DatesRead = false;
        TFileDates Dates;
        TFinishWork Work;
        TLoudnessRow Loudness;
        // Set by the conversion thread and the pool.
        int ExitCode = 0;
        bool Stopped = false;
        TOutputVerdict Verdict;
        QStringList LogLines;
        TFinishOutcome Finish;
        QString Fatal;      // a tool that could not be started
        bool Ready = false; // under m_mutex
    };

    bool Prepare(TConversionResult &result);
    void Loop(TConversionResult &result);
    void EndPass(TConversionResult &result);

    // The coordinator's steps for one row, in list order.
    TStep Dispatch(std::size_t index, std::size_t retired);
    void BeginRow(TRow &row, std::size_t index);
    TStep NameOutput(TRow &row);
    bool MakeOutputFolder(TRow &row);
    bool ComposeCommand(TRow &row);
    void ComposeParams(TEncodingParams &ep, const TRow &row) const;
    void StartConversion(TRow &row);
    TFinishWork FinishWorkFor(const TRow &row, const QString &target) const;

    // Off the coordinator.
    void Convert(TRow &row);
    void Judge(TRow &row) const;
    void FinishRow(TRow &row);

    // Ending a row, in list order, on the coordinator.
    bool Retire(TRow &row, TConversionResult &result);
    void Commit(TRow &row, TRowState &state);
    void KeepPartial(TRow &row);
    TOutputName FinalName(const TRow &row) const;
    void LogFailure(TRow &row, const QStringList &lines);
    void ReportFinish(TRow &row, const TFinishOutcome &outcome);
    void ReportCover(TRow &row, const TFinishOutcome &outcome);
    void ReportLoudness(TRow &row);
    QString TagErrorText(TTagResult code) const;
    TCommitPolicy CommitPolicy() const;

    TAnalysisPtr AnalysisOf(std::size_t index);
    void Prefetch(std::size_t from);
    TOutputRow OutputRowOf(const TRow &row) const;
    TEncodingContext EncodingContext() const;
    TOutputRunParams OutputRunParams() const;
    void Pause() const;
    bool Stopping() const { return m_abort->Requested(); }
    TRowOutcome OutcomeOf(const TRow &row, TRowState state) const;
    TRowOutcome Report(const TRow &row, TRowState state);
    void SetBar(TRow &row, int position);

    void MarkReady(TRow &row);
    bool IsReady(const TRow &row);
    bool SlotFree();
    void WaitForEvent();

    TConversionJob &m_job;
    const TConversionSnapshot &m_snap;
    const TDriverTexts &m_texts;
    std::shared_ptr<TConsoleAbort> m_abort;
    const int m_jobs;
    const TAnalysisNeeds m_needs;
    TBatchScript m_script;
    TEncodingParams m_ep; // composed row after row, as one conversion after the other would
    int m_errorCount = 0;
    int m_warningCount = 0;
    bool m_stopSeen = false;
    QString m_fatal;
    TInputSet m_runInputs;             // every row's input: no output may replace one
    std::multiset<QString> m_reserved; // names of outputs still being converted
    std::map<QString, std::shared_future<TAnalysisPtr>> m_analyses;
    std::vector<std::unique_ptr<TRow>> m_rows;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_event = false;
    int m_converting = 0;

    // Last, so they are joined first: their tasks use everything above.
    std::unique_ptr<TWorkPool> m_pool;
    std::unique_ptr<TWorkPool> m_converters;
};

TEncodingContext TConversionPass::EncodingContext() const
{
    TEncodingContext ctx;
    ctx.AutoText = m_texts.Auto.isEmpty() ? DefaultAutoText : m_texts.Auto;
    ctx.FFmpegPath = m_snap.Tools.FFmpeg;
    ctx.FFplayPath = m_snap.Tools.FFplay;
    ctx.AppName = AppInfo::Name();
    return ctx;
}

TOutputRunParams TConversionPass::OutputRunParams() const
{
    return OutputRunParamsOf(m_snap.Run);
}

void TConversionPass::Pause() const
{
    if (m_snap.PauseMs > 0)
        QThread::msleep(ulong(m_snap.PauseMs));
}

void TConversionPass::SetBar(TRow &row, int position)
{
    if (!row.Tracker)
        return;
    TProgressDisplay &display = row.Tracker->EditDisplay();
    display.BarPosition = position;
    if (position == 100 && display.DurationSeconds > 0)
        display.DoneSeconds = display.DurationSeconds;
    row.Tracker->NotifyDisplay();
}

TConversionResult TConversionPass::Run()
{
    TConversionResult result;
    result.BatchExport = m_snap.BatchExport;
    result.AfterConversion = m_snap.Controls.AfterConversion;
    if (Prepare(result)) {
        Loop(result);
        // An early end has set result.End; leaving after an abort has not.
        if (result.End == TRunEnd::Finished && m_fatal.isEmpty())
            EndPass(result);
    }
    result.ErrorCount = m_errorCount;
    result.WarningCount = m_warningCount;
    result.Killed = m_abort->Killed();
    if (!m_fatal.isEmpty()) {
        // A tool that cannot be started ends the run with nothing after it (no batch export,
        // no after-conversion action); the front end hears why.
        TConversionResult failed;
        failed.Message = m_fatal;
        failed.ErrorCount = 1;
        failed.ToolFailed = true;
        return failed;
    }
    return result;
}

bool TConversionPass::Prepare(TConversionResult &result)
{
    m_ep = TEncodingParams();
    m_ep.StartOffsetMs = 0;
    const auto none = std::make_unique<TVideoFileInfo>();
    ClearVideoFileInfo(*none);
    GetEncodingParams(m_ep, m_snap.Controls.Encoder, *none, EncodingContext());

    m_script.Start();
    if (!IsRunnableFile(m_ep.ffmpeg)) {
        result.End = TRunEnd::NoFFmpeg;
        result.Message = m_snap.FFmpegNotFoundMessage;
        Q_EMIT m_job.Warning(result.Message);
        return false;
    }
    m_script.AddFFmpegLine(m_ep.ffmpeg);
    Q_EMIT m_job.ProgressChanged(TProgressDisplay());

    result.FileCount = int(m_snap.Rows.size());
    Q_EMIT m_job.RunStarted(result.FileCount);
    if (result.FileCount == 0) {
        result.End = TRunEnd::NothingChecked;
        return false;
    }
    return true;
}

// Rows start in list order while a conversion thread is free and end in list order as soon as
// they and every row before them are done.
void TConversionPass::Loop(TConversionResult &result)
{
    const std::size_t count = m_snap.Rows.size();
    std::size_t next = 0;
    std::size_t retired = 0;
    bool dispatching = true;
    for (;;) {
        while (retired < next && IsReady(*m_rows[retired])) {
            const bool goOn = Retire(*m_rows[retired], result);
            m_rows[retired].reset();
            ++retired;
            if (!goOn)
                dispatching = false;
        }
        if (result.End != TRunEnd::Finished)
            return; // an early end: every row before it has ended, none after it began
        if (dispatching && (Stopping() || !m_fatal.isEmpty())) {
            dispatching = false;
            if (next < count && m_rows[next]) {
                // Begun, but waiting for its name: it ends as aborted.
                m_rows[next]->Dropped = true;
                MarkReady(*m_rows[next]);
                ++next;
            }
        }
        if (!dispatching || next == count) {
            if (retired == next)
                return;
            WaitForEvent();
            continue;
        }
        if (!SlotFree()) {
            WaitForEvent();
            continue;
        }
        const TStep step = Dispatch(next, retired);
        if (step == TStep::Wait) {
            WaitForEvent();
            continue;
        }
        ++next;
        if (step == TStep::EndRun)
            dispatching = false;
    }
}

// The loop ended by itself: all rows done, or left after an abort.
void TConversionPass::EndPass(TConversionResult &result)
{
    m_script.Finish();
    if (m_snap.BatchExport) {
        QString error;
        result.BatchWritten = m_script.Write(m_snap.BatchFileName, m_snap.BatchFormat, &error);
        if (!result.BatchWritten) {
            result.BatchError = error;
            Q_EMIT m_job.Warning(error);
        }
    }
    result.Aborted = m_stopSeen || Stopping();
}

TConversionPass::TStep TConversionPass::Dispatch(std::size_t index, std::size_t retired)
{
    if (!m_rows[index]) {
        m_rows[index] = std::make_unique<TRow>();
        BeginRow(*m_rows[index], index);
    }
    TRow &row = *m_rows[index];
    const TStep named = NameOutput(row);
    if (named == TStep::Wait && retired < index)
        return TStep::Wait;
    if (named == TStep::Wait)
        return Dispatch(index, retired); // nothing left to wait for: name it again
    if (row.SkippedAtNaming) {
        MarkReady(row);
        return TStep::Next;
    }
    if (named == TStep::EndRun || !MakeOutputFolder(row) || !ComposeCommand(row)) {
        MarkReady(row);
        return TStep::EndRun;
    }
    if (m_snap.BatchExport) {
        MarkReady(row);
        return TStep::Next;
    }
    StartConversion(row);
    return TStep::Next;
}

// The row's input is analysed (or the analysis made while earlier rows converted is taken).
void TConversionPass::BeginRow(TRow &row, std::size_t index)
{
    row.Source = &m_snap.Rows[index];
    row.Index = index;
    row.FileNo = int(index) + 1;
    row.Begun = true;
    Pause();
    row.In = CollapseSlashes(row.Source->Path);
    row.Analysis = AnalysisOf(index);
    Prefetch(index + 1);
    Pause();
    Report(row, TRowState::Analysing);
}

TAnalysisPtr TConversionPass::AnalysisOf(std::size_t index)
{
    const QString path = CollapseSlashes(m_snap.Rows[index].Path);
    const TFileStamp stamp = StampOf(path);
    TAnalysisPtr analysis;
    const auto known = m_analyses.find(path);
    if (known != m_analyses.end())
        analysis = known->second.get();
    // An analysis made earlier (the previous chapter row of the file, or one made while earlier
    // rows converted) serves only when the file has not changed since.
    if (!analysis || !stamp.Exists || !analysis->Stamp.Exists || !(analysis->Stamp == stamp)) {
        analysis = Analyse(path, m_snap.Tools, m_needs);
        std::promise<TAnalysisPtr> made;
        made.set_value(analysis);
        m_analyses[path] = made.get_future().share();
    }
    // Only the analyses of the rows ahead are kept: the records are large.
    std::set<QString> ahead;
    for (std::size_t i = index; i < m_snap.Rows.size() && i <= index + std::size_t(m_jobs); ++i)
        ahead.insert(CollapseSlashes(m_snap.Rows[i].Path));
    for (auto it = m_analyses.begin(); it != m_analyses.end();)
        it = ahead.count(it->first) > 0 ? std::next(it) : m_analyses.erase(it);
    return analysis;
}

// The next inputs are analysed on the pool while this row waits and converts.
void TConversionPass::Prefetch(std::size_t from)
{
    const std::size_t end = std::min(m_snap.Rows.size(), from + std::size_t(m_jobs));
    for (std::size_t i = from; i < end; ++i) {
        const QString path = CollapseSlashes(m_snap.Rows[i].Path);
        if (m_analyses.count(path) > 0)
            continue;
        m_analyses[path] = m_pool->Submit(
            [path, tools = m_snap.Tools, needs = m_needs] { return Analyse(path, tools, needs); });
    }
}

TOutputRow TConversionPass::OutputRowOf(const TRow &row) const
{
    TOutputRow outRow;
    outRow.FullFileName = row.In;
    outRow.bChapter = row.Source->Chapter;
    outRow.ChapterTitle = row.Source->ChapterTitle;
    outRow.ChapterNo = QString::number(row.Source->ChapterNo);
    return outRow;
}

// Decides the output path. The outputs that earlier rows are still converting count as existing
// files: under the skip policy a row whose output only such a row makes has to wait until that row
// ended.
TConversionPass::TStep TConversionPass::NameOutput(TRow &row)
{
    row.Ext = GetExt(m_snap.Controls.Encoder, *row.Analysis->Info, true);
    const TOutputRow outRow = OutputRowOf(row);
    TNameTaken taken;
    if (!m_reserved.empty())
        taken = [this](const QString &path) { return m_reserved.count(path) > 0; };
    const TOutputName name =
        GetOutputFileName(outRow, row.Ext, m_snap.Controls.Output, OutputRunParams(),
                          m_texts.OutputName, &m_runInputs, taken);
    if (name.Action == TOutputNameAction::Skip && taken) {
        const TOutputName plain =
            GetOutputFileName(outRow, row.Ext, m_snap.Controls.Output, OutputRunParams(),
                              m_texts.OutputName, &m_runInputs);
        if (plain.Action != TOutputNameAction::Skip)
            return TStep::Wait;
    }
    row.Note = name.Note;
    switch (name.Action) {
    case TOutputNameAction::Skip:
        // Reported when the row ends, in list order.
        row.SkippedAtNaming = true;
        row.Out = name.Path;
        return TStep::Next;
    case TOutputNameAction::Stop:
        row.End = TRunEnd::OutputNameMessage;
        row.EndMessage = name.Message;
        row.EndWarns = true;
        row.EndCloses = name.RequestClose;
        return TStep::EndRun;
    case TOutputNameAction::Use:
        break;
    }
    // ffmpeg runs in the program folder: a name relative to the working folder must not move.
    row.Out = name.Path.isEmpty() ? QStringLiteral("") : QFileInfo(name.Path).absoluteFilePath();
    return TStep::Next;
}

bool TConversionPass::MakeOutputFolder(TRow &row)
{
    const QString folder = row.Out.isEmpty() ? QString() : QFileInfo(row.Out).absolutePath();
    const int err = folder.isEmpty() ? ENOENT : CreateFolderPath(folder);
    if (err == 0)
        return true;
    row.End = TRunEnd::CantCreateDirectory;
    row.EndMessage = CantCreateFolderText(m_texts.CantCreateDirectory, folder, err);
    row.EndWarns = true;
    return false;
}

// The ffmpeg command for the row, into the batch script; false for an invalid setting.
bool TConversionPass::ComposeCommand(TRow &row)
{
    row.State.RunFileNo = row.FileNo;
    row.State.RunFileCount = int(m_snap.Rows.size());
    row.State.ConversionRunning = true;
    row.Tracker = std::make_unique<TProgressTracker>(row.State, m_texts.Progress);
    // The job stops its ffmpeg through its own abort token, never through the runner's
    // per-thread registry.
    row.Tracker->SetConsoleControl({});
    row.Tracker->SetDisplayChanged(
        [this](const TProgressDisplay &display) { Q_EMIT m_job.ProgressChanged(display); });
    row.Tracker->EditDisplay().Row = row.Source->Row;
    SetBar(row, 0);

    m_ep.fIn = row.In;
    m_ep.fOut = row.Out;
    ComposeParams(m_ep, row);
    row.Ep = m_ep;
    Report(row, TRowState::Converting);

    qint64 durationMs = m_ep.DurationMs;
    row.State.ProgressDurationSec = m_ep.DurationMs / 1000;
    if (m_ep.StartOffsetMs > 0 && m_ep.EndOffsetMs < 0) {
        row.State.ProgressDurationSec =
            qint64(row.Analysis->Info->Seconds) - m_ep.StartOffsetMs / 1000;
        durationMs = qint64(row.Analysis->Info->Seconds) * 1000 - m_ep.StartOffsetMs;
    }
    row.Tracker->EditDisplay().DurationSeconds = durationMs > 0 ? durationMs / 1000.0 : 0.0;
    row.AskedMs = AskedLengthMs(m_ep, *row.Analysis->Info);

    m_script.AddFileComment(row.FileNo);
    if (EncodingParamsError(m_ep)) {
        row.End = TRunEnd::InvalidSettings;
        return false;
    }
    if (m_ep.LoudnessMode == lmNormalise)
        m_script.AddNormalisingCommands(m_ep);
    else
        m_script.AddCommand(m_ep.Params_OnePass, OnePassCommand(m_ep));
    return true;
}

void TConversionPass::ComposeParams(TEncodingParams &ep, const TRow &row) const
{
    std::optional<TChapterRange> range;
    if (row.Source->Chapter)
        range = TChapterRange{row.Source->ChapterStartMs, row.Source->ChapterEndMs};
    GetEncodingParams(ep, m_snap.Controls.Encoder, *row.Analysis->Info, EncodingContext(), range);
    ApplyExtractFallback(ep, m_snap.Controls.Encoder, row.Ext);
}

// ffmpeg writes into an exclusive temporary file beside the decided name (a device is written
// directly); only a whole output takes its final name, when the row ends.
void TConversionPass::StartConversion(TRow &row)
{
    row.Converted = true;
    row.Tracker->ClearValues();
    row.Tracker->NotifyDisplay();
    if (m_snap.Controls.Output.KeepDates)
        row.DatesRead = ReadFileDates(row.In, row.Dates);
    row.Direct = WritesDirectly(row.Out);
    if (!row.Direct)
        row.Temp = CreateTemporaryOutput(row.Out);
    row.Work = FinishWorkFor(row, row.Direct ? row.Out : row.Temp.Path);

    // The batch script keeps the final names; only the run writes into the temporary file.
    TEncodingParams runEp = row.Ep;
    if (!row.Direct && !row.Temp.Path.isEmpty()) {
        runEp.fOut = row.Temp.Path;
        ComposeParams(runEp, row);
    }
    row.Command = OnePassCommand(runEp);
    row.Command.Abort = m_abort;
    row.Loudness = LoudnessRowOf(runEp, m_snap.Controls.Encoder.OutputFormat, row.Command, m_abort);
    row.Reserved = row.Out;
    m_reserved.insert(row.Reserved);
    row.Analysis.reset(); // everything the row needs of it is composed
    {
        const std::lock_guard lock(m_mutex);
        ++m_converting;
    }
    m_converters->Post([this, &row] { Convert(row); });
}

// On a conversion thread.
void TConversionPass::Convert(TRow &row)
{
    const bool canRun = row.Direct || !row.Temp.Path.isEmpty();
    const TConsoleLineHook hook = [&row](const QString &line, bool isTick) {
        row.Tracker->conev(line, isTick);
    };
    if (canRun && !Stopping() && row.Loudness.Mode == lmNormalise) {
        // The measure pass runs on this conversion's slot; the encode starts afresh after it.
        row.Fatal = MeasureBeforeEncode(row.Loudness, row.Command, row.In, m_texts.Loudness,
                                        row.State.OutputLines, hook);
        row.State.OutputLines.clear();
        row.Tracker->ClearValues();
    }
    if (canRun && !Stopping() && row.Fatal.isEmpty()) {
        const TConsoleRun run = RunConsoleResult(row.Command, row.State.OutputLines, hook);
        row.ExitCode = run.ExitCode;
        row.Fatal = run.StartError;
    }
    row.Stopped = Stopping();
    {
        const std::lock_guard lock(m_mutex);
        --m_converting;
        m_event = true;
    }
    m_wake.notify_all();
    m_pool->Post([this, &row] { FinishRow(row); });
}

// On the pool: is the output whole? Then its tags and dates, still under the temporary name.
void TConversionPass::FinishRow(TRow &row)
{
    if (row.Fatal.isEmpty()) {
        Report(row, TRowState::Finishing);
        Judge(row);
        if (row.Verdict.Keep() && !row.Stopped)
            TakeMeasureOfEncode(row.Loudness, row.ExitCode, row.State.OutputLines, row.In,
                                m_texts.Loudness);
        if (row.Loudness.Mode == lmTagsOnly && row.Loudness.Measured)
            for (const TLoudnessTag &tag :
                 LoudnessTagsFor(row.Loudness.OutputFormat, *row.Loudness.Measured))
                row.Work.LoudnessTags.append({tag.Name, tag.Value});
        const TFinishWork &work = row.Work;
        row.Finish = TFinishOutcome{work.Out, TTagResult::Ok, {}, {}};
        if (row.Verdict.Keep() &&
            (work.WriteTags || work.WriteDates || !work.LoudnessTags.isEmpty()))
            row.Finish = FinishOutput(work);
    }
    MarkReady(row);
}

// Decides whether the output is whole; one that is not loses its temporary file.
void TConversionPass::Judge(TRow &row) const
{
    const QString target = row.Direct ? row.Out : row.Temp.Path;
    if (target.isEmpty()) {
        row.Verdict.Fault = FaultOfErrno(row.Temp.Errno);
        row.LogLines << SystemErrorLine(m_texts.Commit.CantCreateOutput, row.Out, row.Temp.Errno);
    } else {
        row.Verdict = JudgeFinishedRun(row.ExitCode, row.State.OutputLines, row.Stopped, target,
                                       row.Direct, row.Ep.ffmpeg, row.AskedMs);
        // Only a failure is logged; ffmpeg's output can run to many thousands of lines.
        if (row.Verdict.Failed())
            row.LogLines = LogOutputLines(row.State.OutputLines);
        if (row.Verdict.Fault == TOutputFault::Incomplete && row.AskedMs > 0) {
            const qint64 reported = std::max<qint64>(0, ReportedTimeMs(row.State.OutputLines));
            row.LogLines << FormatPlaceholders(m_texts.Commit.LengthShort,
                                               {SecondsText(reported), SecondsText(row.AskedMs)});
        }
    }
    // An empty output is no output, and one that is not whole never takes the final name.
    if (!row.Temp.Path.isEmpty() && !row.Verdict.Keep())
        QFile::remove(row.Temp.Path);
}

// Tags for every output but WAV.
TFinishWork TConversionPass::FinishWorkFor(const TRow &row, const QString &target) const
{
    const TEncoderControls &enc = m_snap.Controls.Encoder;
    TFinishWork work;
    work.In = row.In;
    work.Out = target;
    work.WriteTags = enc.OutputFormat == ofMp3 || enc.OutputFormat == ofExtract ||
                     IsModernFormat(enc.OutputFormat);
    if (work.WriteTags) {
        work.Panel = m_snap.Controls.Tags;
        work.Row.ValidRow = row.Source->ValidRow;
        work.Row.IsChapterRow = row.Source->Chapter;
        work.Row.RowIndex = row.Source->Row;
        work.Row.RowCount = m_snap.ListRowCount;
        work.Row.ChapterTitle = row.Source->ChapterTitle;
        work.Row.ChapterNo = row.Source->ChapterNo;
        work.Run.MP3TagsToWrite = m_snap.MP3TagsToWrite;
        work.Run.AACTagsToWrite = m_snap.AACTagsToWrite;
        work.Run.AppTitle = AppInfo::FullName();
        work.Run.HomePage = AppInfo::HomePage();
        work.Run.ParamsAudio = row.Ep.ParamsAudio;
        work.Run.FFprobePath = m_snap.Tools.FFprobe;
        work.Run.Probe = m_snap.Tools.Probe;
        work.Run.FFmpegPath = m_snap.Tools.FFmpeg;
        work.Run.SourceContainerTags = KnownContainerTags(*row.Analysis->Info);
        // "No metadata" leaves the output bare, cover included.
        work.CopyCover = enc.CopyCover && work.Panel.TagSettings != tsNoMetadata;
        work.CoverTools = {m_snap.Tools.FFprobe, m_snap.Tools.FFmpeg};
    }
    work.WriteDates = m_snap.Controls.Output.KeepDates && row.DatesRead;
    work.Dates = row.Dates;
    return work;
}

TRowOutcome TConversionPass::OutcomeOf(const TRow &row, TRowState state) const
{
    TRowOutcome o;
    o.Row = row.Source->Row;
    o.FileNo = row.FileNo;
    o.FileCount = int(m_snap.Rows.size());
    o.Input = row.In;
    o.State = state;
    o.Fault = row.Fault;
    o.OutputFault = row.Verdict.Fault;
    o.Reason = row.Reason;
    o.Output = row.Out;
    o.Note = row.Note;
    o.Converted = row.Converted;
    o.ExitCode = row.ExitCode;
    if (!row.Ep.fIn.isEmpty() && !EncodingParamsError(row.Ep)) {
        // The command as the user would type it: the final output name, not the temporary one.
        TEncodingParams ep = row.Ep;
        ep.fOut = row.Out;
        TConsoleCommand command = OnePassCommand(ep);
        ApplyLoudnessGain(command, row.Loudness.GainDb);
        o.Command = ShellCommandLine(command);
    }
    o.PartialKept = row.PartialKept;
    o.PartialMs = row.PartialMs;
    o.AskedMs = row.AskedMs;
    o.TagResult = row.Finish.TagResult;
    o.CoverStatus = row.Finish.Cover.Status;
    o.LogEntries = row.Log;
    if (IsFinalRowState(state) && row.Loudness.Measured && !row.Stopped && !row.Verdict.Failed())
        o.LoudnessLufs = row.Loudness.Measured->IntegratedLufs;
    return o;
}

TRowOutcome TConversionPass::Report(const TRow &row, TRowState state)
{
    TRowOutcome o = OutcomeOf(row, state);
    Q_EMIT m_job.RowChanged(o);
    return o;
}

TRowFault FaultOfEnd(TRunEnd end)
{
    switch (end) {
    case TRunEnd::OutputNameMessage:
        return TRowFault::OutputName;
    case TRunEnd::CantCreateDirectory:
        return TRowFault::Folder;
    case TRunEnd::InvalidSettings:
        return TRowFault::Settings;
    default:
        return TRowFault::None;
    }
}

// Ends a row: its final name, its error-log entries (a failure with the next number), its state.
// False when the run ends here.
bool TConversionPass::Retire(TRow &row, TConversionResult &result)
{
    if (!row.Reserved.isNull()) {
        m_reserved.erase(m_reserved.find(row.Reserved));
        row.Reserved.clear();
    }
    if (row.End != TRunEnd::Finished) {
        result.End = row.End;
        row.Fault = FaultOfEnd(row.End);
        row.Reason = row.EndMessage;
        Report(row, TRowState::Failed);
        if (row.EndWarns) {
            result.Message = row.EndMessage;
            Q_EMIT m_job.Warning(row.EndMessage);
        }
        result.CloseRequested = row.EndCloses;
        return false;
    }
    if (!row.Fatal.isEmpty()) {
        // The run ends with the reason; the conversions still running are stopped.
        m_fatal = row.Fatal;
        row.Fault = TRowFault::ToolStart;
        row.Reason = row.Fatal;
        Report(row, TRowState::Failed);
        m_abort->Request();
        return false;
    }

    TRowState state = TRowState::Done;
    if (row.Dropped) {
        row.Stopped = true;
    } else if (row.SkippedAtNaming) {
        state = TRowState::Skipped;
    } else if (m_snap.BatchExport) {
        // An empty output is no output. The input is never touched: the naming never returns it.
        const QFileInfo outInfo(row.Out);
        if (outInfo.isFile() && outInfo.size() == 0)
            QFile::remove(row.Out);
    } else if (row.Verdict.Failed()) {
        row.Fault = TRowFault::Conversion;
        LogFailure(row, row.LogLines);
    } else if (row.Verdict.Keep() && row.Stopped) {
        KeepPartial(row);
    } else if (row.Verdict.Keep()) {
        Commit(row, state);
    }
    if (!row.SkippedAtNaming) {
        m_stopSeen = m_stopSeen || row.Stopped;
        if (!row.Stopped || row.PartialKept)
            SetBar(row, 100);
    }
    ReportLoudness(row);
    if (row.Stopped)
        state = TRowState::Aborted;
    else if (row.Verdict.Failed())
        state = TRowState::Failed;
    else if (state == TRowState::Done && !row.Log.isEmpty())
        state = TRowState::DoneWithWarnings;
    result.Rows.push_back(Report(row, state));
    return true;
}

// The output's name as a run of one conversion after the other decides it at this point: every
// earlier row has ended, so exactly their outputs exist.
TOutputName TConversionPass::FinalName(const TRow &row) const
{
    TOutputName name = GetOutputFileName(OutputRowOf(row), row.Ext, m_snap.Controls.Output,
                                         OutputRunParams(), m_texts.OutputName, &m_runInputs);
    if (!name.Path.isEmpty())
        name.Path = QFileInfo(name.Path).absoluteFilePath();
    return name;
}

// The temporary file, tagged and dated, takes its final name; it never replaces a file that must
// not be replaced.
void TConversionPass::Commit(TRow &row, TRowState &state)
{
    TFinishOutcome outcome = row.Finish;
    outcome.Out = row.Out;
    if (row.Direct) {
        ReportFinish(row, outcome);
        return;
    }
    const TOutputName final = FinalName(row);
    if (final.Action == TOutputNameAction::Skip) {
        QFile::remove(row.Temp.Path);
        row.Note = final.Note;
        row.Out = final.Path;
        state = TRowState::Skipped;
        return;
    }
    if (final.Action == TOutputNameAction::Use && !final.Path.isEmpty()) {
        row.Out = final.Path;
        row.Note = final.Note;
    }

    const TCommitResult commit = CommitOutput(row.Temp.Path, row.Out, CommitPolicy(), m_runInputs);
    if (!commit.Ok) {
        QFile::remove(row.Temp.Path);
        row.Verdict.Fault = FaultOfErrno(commit.Errno);
        row.Fault = TRowFault::Commit;
        LogFailure(row, {SystemErrorLine(m_texts.Commit.CantNameOutput, row.Out, commit.Errno)});
        return;
    }
    if (commit.Skipped) {
        // Another program made this output meanwhile and the policy is skip.
        row.Note = TOutputNote::Skipped;
        state = TRowState::Skipped;
        return;
    }
    if (commit.Renamed) {
        // The name was taken meanwhile; the output got the next free one.
        row.Out = commit.Final;
        row.Note = TOutputNote::Renamed;
    }
    outcome.Out = row.Out;
    ReportFinish(row, outcome);
}

// An aborted conversion that ffmpeg ended properly holds the part converted so far. It is kept
// under a name of its own (numbered like any other name when taken), never under the final name:
// a later run must not take the fragment for the whole file. -KEEPPARTIAL=0 removes it.
void TConversionPass::KeepPartial(TRow &row)
{
    if (row.Direct)
        return;
    if (!m_snap.Run.KeepPartial) {
        QFile::remove(row.Temp.Path);
        return;
    }
    const TCommitResult commit =
        CommitOutput(row.Temp.Path, PartialOutputName(row.Out), TCommitPolicy::Rename, m_runInputs);
    if (!commit.Ok) {
        QFile::remove(row.Temp.Path);
        ++m_warningCount;
        row.Fault = TRowFault::Partial;
        row.Reason = SystemErrorLine(m_texts.Commit.CantNameOutput, PartialOutputName(row.Out),
                                     commit.Errno);
        row.Log.push_back({row.Reason, 0});
        return;
    }
    row.Out = commit.Final;
    row.PartialMs = std::max<qint64>(0, ReportedTimeMs(row.State.OutputLines));
    row.PartialKept = true;
    ++m_warningCount;
    // The log says what the row's status says.
    row.Log.push_back({RowStatusText(OutcomeOf(row, TRowState::Aborted), m_texts), 0});
}

void TConversionPass::LogFailure(TRow &row, const QStringList &lines)
{
    const int number = ++m_errorCount;
    row.Reason = FailureHeadline(m_texts.Commit, row.Verdict, row.Source->Row + 1, row.In);
    row.Log.push_back({OutputFailureText(row.Reason, row.ExitCode, lines), number});
}

TCommitPolicy TConversionPass::CommitPolicy() const
{
    const TRunParams &r = m_snap.Run;
    const int policy = r.bOverwriteParams ? int(r.Overwrite) : m_snap.Controls.Output.OutputExists;
    if (policy == opOverwrite)
        return TCommitPolicy::Overwrite;
    return policy == opSkip ? TCommitPolicy::Skip : TCommitPolicy::Rename;
}

void TConversionPass::ReportFinish(TRow &row, const TFinishOutcome &outcome)
{
    ReportCover(row, outcome);
    if (outcome.TagResult == TTagResult::Ok)
        return;
    ++m_warningCount;
    qCWarning(lcConvert) << "tags not written" << outcome.Out << int(outcome.TagResult)
                         << outcome.TagMessage;
    QString reason = TagErrorText(outcome.TagResult);
    if (!outcome.TagMessage.isEmpty())
        reason += QStringLiteral(" (") + outcome.TagMessage + QLatin1Char(')');
    row.Fault = TRowFault::Tags;
    row.Reason = reason;
    row.Log.push_back({FormatMsg(m_texts.TagsNotWritten, outcome.Out, reason), 0});
}

void TConversionPass::ReportCover(TRow &row, const TFinishOutcome &outcome)
{
    const TCoverResult &cover = outcome.Cover;
    QString text;
    if (cover.Status == TCoverStatus::TooLarge)
        text = FormatMsg(m_texts.CoverTooLarge, outcome.Out,
                         GroupDigits(cover.Bytes, QLatin1Char(' ')));
    else if (cover.Status == TCoverStatus::WriteFailed)
        text = FormatMsg(m_texts.CoverNotWritten, outcome.Out, TagErrorText(cover.TagResult));
    else
        return;
    ++m_warningCount;
    qCWarning(lcConvert) << "cover not copied" << outcome.Out << int(cover.Status) << cover.Bytes;
    row.Fault = TRowFault::Cover;
    row.Reason = text;
    row.Log.push_back({text, 0});
}

// The log line of a row whose loudness could not be measured.
void TConversionPass::ReportLoudness(TRow &row)
{
    if (row.Loudness.Note.isEmpty() || row.Stopped || row.Verdict.Failed())
        return;
    ++m_warningCount;
    row.Log.push_back({row.Loudness.Note, 0});
}

QString TConversionPass::TagErrorText(TTagResult code) const
{
    switch (code) {
    case TTagResult::FileMissing:
        return m_texts.TagErrorFileMissing;
    case TTagResult::UnsupportedFile:
        return m_texts.TagErrorUnsupported;
    case TTagResult::ReadOnly:
        return m_texts.TagErrorReadOnly;
    case TTagResult::Ok:
    case TTagResult::WriteFailed:
        break;
    }
    return m_texts.TagErrorWriteFailed;
}

void TConversionPass::MarkReady(TRow &row)
{
    {
        const std::lock_guard lock(m_mutex);
        row.Ready = true;
        m_event = true;
    }
    m_wake.notify_all();
}

bool TConversionPass::IsReady(const TRow &row)
{
    const std::lock_guard lock(m_mutex);
    return row.Ready;
}

bool TConversionPass::SlotFree()
{
    const std::lock_guard lock(m_mutex);
    return m_converting < m_jobs;
}

// Until a row is done or a conversion thread is free; an abort is looked at every 100 ms.
void TConversionPass::WaitForEvent()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_event; });
    m_event = false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// File dates

bool ReadFileDates(const QString &fileName, TFileDates &dates)
{
    dates = {};
    struct stat st
    {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return false;
    dates.AccessRead = true;
    dates.AccessSec = st.st_atim.tv_sec;
    dates.AccessNsec = st.st_atim.tv_nsec;
    dates.ModifyRead = true;
    dates.ModifySec = st.st_mtim.tv_sec;
    dates.ModifyNsec = st.st_mtim.tv_nsec;
    return true;
}

bool WriteFileDates(const QString &fileName, const TFileDates &dates)
{
    if (!dates.AccessRead && !dates.ModifyRead)
        return false;
    struct timespec times[2];
    times[0].tv_sec = dates.AccessSec;
    times[0].tv_nsec = dates.AccessRead ? dates.AccessNsec : UTIME_OMIT;
    times[1].tv_sec = dates.ModifySec;
    times[1].tv_nsec = dates.ModifyRead ? dates.ModifyNsec : UTIME_OMIT;
    return ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0) == 0;
}

// ---------------------------------------------------------------------------------------------
// Texts

TDriverTexts TDriverTexts::English()
{
    return FromAppStrings(TAppStrings());
}

TDriverTexts TDriverTexts::FromAppStrings(const TAppStrings &s)
{
    TDriverTexts t;
    t.Error = s.Main.Error;
    t.Errors = s.Main.Errors;
    t.ErrorsCaption = s.Errors.Caption;
    t.Aborted = s.Main.Aborted;
    t.Abort = s.Main.Abort;
    t.Close = s.Main.Close;
    t.PleaseWait = s.Main.PleaseWait;
    t.CantCreateDirectory = s.Main.CantCreateDirectory;
    t.FFmpegNotExists = s.Main.FFmpegNotExists;
    t.ProgressCaption = s.Progress.Caption;
    t.Auto = s.Main.Auto;
    t.TagsNotWritten = s.Main.TagsNotWritten;
    t.TagErrorFileMissing = s.Main.TagErrorFileMissing;
    t.TagErrorUnsupported = s.Main.TagErrorUnsupported;
    t.TagErrorReadOnly = s.Main.TagErrorReadOnly;
    t.TagErrorWriteFailed = s.Main.TagErrorWriteFailed;
    t.CoverTooLarge = s.Main.CoverTooLarge;
    t.CoverNotWritten = s.Main.CoverNotWritten;
    t.PartialKept = s.Main.PartialKept;
    t.OutputName.Skipped = s.Main.Skipped;
    t.OutputName.OK_Overwritten = s.Main.OK_Overwritten;
    t.OutputName.OK_Renamed = s.Main.OK_Renamed;
    t.OutputName.CantCreateDirectory = s.Main.CantCreateDirectory;
    t.Commit.InputDamaged = s.Errors.LogInputDamaged;
    t.Commit.NoSpace = s.Errors.LogNoSpace;
    t.Commit.PermissionDenied = s.Errors.LogPermissionDenied;
    t.Commit.WriteError = s.Errors.LogWriteError;
    t.Commit.Killed = s.Errors.LogKilled;
    t.Commit.Aborted = s.Errors.LogAborted;
    t.Commit.Incomplete = s.Errors.LogIncomplete;
    t.Commit.NothingEncoded = s.Errors.LogNothingEncoded;
    t.Commit.LengthShort = s.Errors.LogLengthShort;
    t.Commit.Failed = s.Errors.LogFailed;
    t.Commit.CantCreateOutput = s.Errors.LogCantCreateOutput;
    t.Commit.CantNameOutput = s.Errors.LogCantNameOutput;
    t.Progress.ConvertingFile = s.Progress.ConvertingFile;
    t.Progress.ConversionComplete = s.Progress.Conversion_Complete;
    t.Progress.ProgressLabel = s.Progress.lblProgress;
    t.Loudness = TLoudnessTexts::FromAppStrings(s);
    return t;
}

// ---------------------------------------------------------------------------------------------
// The job

TConversionJob::TConversionJob(TConversionSnapshot snapshot, std::shared_ptr<TConsoleAbort> abort,
                               QObject *parent)
    : QObject(parent), m_snapshot(std::move(snapshot)),
      m_abort(abort ? std::move(abort) : std::make_shared<TConsoleAbort>())
{
    qRegisterMetaType<TRowOutcome>();
    qRegisterMetaType<TConversionResult>();
    qRegisterMetaType<TProgressDisplay>();
}

TConversionJob::~TConversionJob()
{
    Abort();
    Wait();
}

TConversionResult TConversionJob::RunHere()
{
    TConversionPass pass(*this, m_snapshot, m_abort);
    const TConversionResult result = pass.Run();
    if (result.ToolFailed)
        Q_EMIT Warning(result.Message);
    Q_EMIT Finished(result);
    return result;
}

void TConversionJob::Start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { RunHere(); }));
    m_thread->setObjectName(QStringLiteral("quelvo-job"));
    m_thread->start();
}

bool TConversionJob::IsRunning() const
{
    return m_thread && m_thread->isRunning();
}

void TConversionJob::Wait()
{
    if (m_thread)
        m_thread->wait();
}

void TConversionJob::Abort()
{
    m_abort->Request();
}
