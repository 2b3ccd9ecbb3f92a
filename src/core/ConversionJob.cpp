#include "core/ConversionJob.h"

#include "base/AppInfo.h"
#include "base/ConRun.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "core/AppStrings.h"
#include "core/BatchScript.h"
#include "core/EncodingParams.h"
#include "core/ErrorLog.h"
#include "core/TagWriting.h"
#include "media/FFmpegInfo.h"
#include "media/VideoFileInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <exception>
#include <fcntl.h>
#include <future>
#include <optional>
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

// One input analysed, with the file's stamp at the time the analysis began.
struct TAnalysis
{
    QString Path;
    TFileStamp Stamp;
    std::unique_ptr<TVideoFileInfo> Info;
};

// Analyses a file; nothing when it is missing or changed while it was read.
std::unique_ptr<TAnalysis> Analyse(const QString &path, const TToolPaths &tools)
{
    auto analysis = std::make_unique<TAnalysis>();
    analysis->Path = path;
    analysis->Stamp = StampOf(path);
    if (!analysis->Stamp.Exists)
        return {};
    analysis->Info = std::make_unique<TVideoFileInfo>();
    ClearVideoFileInfo(*analysis->Info);
    GetFileInfoFFmpeg(path, tools.FFmpeg, *analysis->Info, tools.MediaInfoLib);
    if (StampOf(path) != analysis->Stamp)
        return {};
    return analysis;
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
    bool WriteDates = false;
    TFileDates Dates;
};

// How the finishing of an output went: the TTagResult of the tag step.
struct TFinishOutcome
{
    QString Out;
    int TagResult = trOk;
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
    TFinishOutcome outcome{work.Out, trOk};
    if (!QFileInfo(work.Out).isFile())
        return outcome;
    if (work.WriteTags) {
        try {
            outcome.TagResult = WriteOutputTags(work.Panel, work.In, work.Out, work.Row, work.Run);
        } catch (const std::exception &) {
            outcome.TagResult = trWriteFailed;
        }
    }
    // After the tags: saving them touches the file's dates.
    if (work.WriteDates)
        WriteFileDates(work.Out, work.Dates);
    return outcome;
}

// One run of a job, on the job's thread. Every step of a row is a function of its own; the state
// lives here and nowhere else.
class TConversionPass
{
public:
    TConversionPass(TConversionJob &job, const TConversionSnapshot &snapshot,
                    std::shared_ptr<TConsoleAbort> abort)
        : m_job(job), m_snap(snapshot), m_texts(snapshot.Texts), m_abort(std::move(abort)),
          m_tracker(m_state, snapshot.Texts.Progress),
          m_fileInfo(std::make_unique<TVideoFileInfo>())
    {
        ClearVideoFileInfo(*m_fileInfo);
        for (const TJobRow &r : snapshot.Rows)
            m_runInputs.Add(CollapseSlashes(r.Path));
        // The job stops its ffmpeg through its own abort token, never through the runner's
        // per-thread registry.
        m_tracker.SetConsoleControl({});
        m_tracker.SetDisplayChanged(
            [this](const TProgressDisplay &display) { Q_EMIT m_job.ProgressChanged(display); });
    }

    TConversionResult Run();

private:
    enum class TRowOutcome { Next, Leave, EndRun };

    // The state of the row being converted.
    struct TRow
    {
        const TJobRow *Source = nullptr;
        std::size_t Index = 0;
        QString In;
        QString Ext;
        QString Out;
        QString Status;
        int ExitCode = 0;
        bool Stopped = false;
        bool DatesRead = false;
        TFileDates Dates;
        bool Direct = false; // a device written in place, not through a temporary file
        TTempOutput Temp;
        TOutputVerdict Verdict;
    };

    bool Prepare(TConversionResult &result);
    void EndPass(TConversionResult &result);
    TRowOutcome ConvertRow(std::size_t index, TConversionResult &result);
    void BeginRow(TRow &row);
    TRowOutcome NameOutput(TRow &row, TConversionResult &result);
    bool MakeOutputFolder(TRow &row, TConversionResult &result);
    bool ComposeCommand(TRow &row, TConversionResult &result);
    void ComposeParams(TEncodingParams &ep, const TRow &row) const;
    void RunFFmpeg(TRow &row);
    void JudgeRun(TRow &row);
    void LogFailure(const TRow &row, const QStringList &lines);
    void EndRow(TRow &row, TConversionResult &result);
    void FinishAndCommit(TRow &row, TRowResult &rr);
    TFinishWork FinishWorkFor(const TRow &row, const QString &target) const;
    TCommitPolicy CommitPolicy() const;

    void AnalyseInput(const QString &in);
    void StartPrefetch(std::size_t nextIndex);
    void ReportFinish(const TFinishOutcome &outcome);
    QString TagErrorText(int code) const;

    TEncodingContext EncodingContext() const;
    TOutputRunParams OutputRunParams() const;
    void Pause() const;
    bool Stopping() const { return m_abort->Requested(); }
    void ShowStatus(const QString &text, TStatusKind kind)
    {
        Q_EMIT m_job.StatusChanged(text, kind);
    }
    void EndWithWarning(TConversionResult &result, TRunEnd end, const QString &text);
    void SetBar(int position);

    TConversionJob &m_job;
    const TConversionSnapshot &m_snap;
    const TDriverTexts &m_texts;
    std::shared_ptr<TConsoleAbort> m_abort;
    TRunState m_state;
    TProgressTracker m_tracker;
    TBatchScript m_script;
    TEncodingParams m_ep;
    int m_errorCount = 0;
    int m_warningCount = 0;
    bool m_stopSeen = false;

    // The analysis of the current input, and of the next one made while ffmpeg converts.
    std::unique_ptr<TVideoFileInfo> m_fileInfo;
    QString m_fileInfoPath;
    TFileStamp m_fileInfoStamp;
    std::future<std::unique_ptr<TAnalysis>> m_prefetch;

    TInputSet m_runInputs; // every row's input: no output may replace one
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
    const TRunParams &r = m_snap.Run;
    TOutputRunParams o;
    o.bAutoConvert = r.bAutoConvert;
    o.OutFile = r.OutFile;
    o.OutDir = r.OutDir;
    o.Silent = r.Silent;
    o.bOverwriteParams = r.bOverwriteParams;
    o.Overwrite = r.Overwrite;
    return o;
}

void TConversionPass::Pause() const
{
    if (m_snap.PauseMs > 0)
        QThread::msleep(ulong(m_snap.PauseMs));
}

void TConversionPass::EndWithWarning(TConversionResult &result, TRunEnd end, const QString &text)
{
    result.End = end;
    result.Message = text;
    Q_EMIT m_job.Warning(text);
}

void TConversionPass::SetBar(int position)
{
    m_tracker.EditDisplay().BarPosition = position;
    m_tracker.NotifyDisplay();
}

TConversionResult TConversionPass::Run()
{
    TConversionResult result;
    result.BatchExport = m_snap.BatchExport;
    result.AfterConversion = m_snap.Controls.AfterConversion;
    if (Prepare(result)) {
        for (std::size_t i = 0; i < m_snap.Rows.size(); ++i) {
            if (ConvertRow(i, result) != TRowOutcome::Next)
                break;
        }
        // An early end (EndRun) has set result.End; leaving after an abort has not.
        if (result.End == TRunEnd::Finished)
            EndPass(result);
    }
    result.ErrorCount = m_errorCount;
    result.WarningCount = m_warningCount;
    result.Killed = m_abort->Killed();
    return result;
}

bool TConversionPass::Prepare(TConversionResult &result)
{
    m_ep = TEncodingParams();
    m_ep.StartOffsetMs = 0;
    GetEncodingParams(m_ep, m_snap.Controls.Encoder, *m_fileInfo, EncodingContext());

    m_script.Start();
    if (!IsRunnableFile(m_ep.ffmpeg)) {
        EndWithWarning(result, TRunEnd::NoFFmpeg, m_snap.FFmpegNotFoundMessage);
        return false;
    }
    m_script.AddFFmpegLine(m_ep.ffmpeg);
    SetBar(0);

    m_state.RunFileCount = int(m_snap.Rows.size());
    m_state.RunFileNo = 0;
    m_state.ConversionRunning = true;
    result.FileCount = m_state.RunFileCount;
    Q_EMIT m_job.RunStarted(m_state.RunFileCount);
    if (m_state.RunFileCount == 0) {
        result.End = TRunEnd::NothingChecked;
        return false;
    }
    return true;
}

// The loop ended by itself: all rows done, or left after an abort.
void TConversionPass::EndPass(TConversionResult &result)
{
    m_script.Finish();
    if (m_snap.BatchExport) {
        QString error;
        result.BatchWritten = m_script.Write(m_snap.BatchFileName, &error);
        if (!result.BatchWritten) {
            result.BatchError = error;
            Q_EMIT m_job.Warning(error);
        }
    }
    result.Aborted = m_stopSeen || Stopping();
}

TConversionPass::TRowOutcome TConversionPass::ConvertRow(std::size_t index,
                                                         TConversionResult &result)
{
    TRow row;
    row.Source = &m_snap.Rows[index];
    row.Index = index;
    BeginRow(row);

    const TRowOutcome named = NameOutput(row, result);
    if (named != TRowOutcome::Next || row.Out.isNull())
        return named;
    if (!MakeOutputFolder(row, result) || !ComposeCommand(row, result))
        return TRowOutcome::EndRun;
    if (!m_snap.BatchExport) {
        RunFFmpeg(row);
        JudgeRun(row);
    }
    EndRow(row, result);
    return row.Stopped ? TRowOutcome::Leave : TRowOutcome::Next;
}

// The row's input is analysed (or the analysis made while the previous row converted is taken).
void TConversionPass::BeginRow(TRow &row)
{
    Pause();
    ++m_state.RunFileNo;
    row.In = CollapseSlashes(row.Source->Path);
    AnalyseInput(row.In);
    Pause();
    ShowStatus(QString(), TStatusKind::Normal);
    Q_EMIT m_job.RowStarted(row.Source->Row, m_state.RunFileNo, m_state.RunFileCount, row.In);
}

// Decides the output path. A skipped row is finished here (row.Out stays null for it).
TConversionPass::TRowOutcome TConversionPass::NameOutput(TRow &row, TConversionResult &result)
{
    row.Ext = GetExt(m_snap.Controls.Encoder, *m_fileInfo, true);
    TOutputRow outRow;
    outRow.FullFileName = row.In;
    outRow.bChapter = row.Source->Chapter;
    outRow.ChapterTitle = row.Source->ChapterTitle;
    outRow.ChapterNo = QString::number(row.Source->ChapterNo);
    QString sErr;
    bool requestClose = false;
    const QString out =
        GetOutputFileName(outRow, row.Ext, m_snap.Controls.Output, OutputRunParams(), row.Status,
                          sErr, &requestClose, m_texts.OutputName, &m_runInputs);
    if (sErr == OutputSkipMarker) {
        ShowStatus(row.Status, TStatusKind::Normal);
        Q_EMIT m_job.OutputNamed(row.Source->Row, out);
        TRowResult rr;
        rr.Row = row.Source->Row;
        rr.FileNo = m_state.RunFileNo;
        rr.Input = row.In;
        rr.Output = out;
        rr.Status = row.Status;
        rr.Skipped = true;
        result.Rows.push_back(rr);
        Q_EMIT m_job.RowFinished(rr);
        return TRowOutcome::Next;
    }
    if (!sErr.isEmpty()) {
        EndWithWarning(result, TRunEnd::OutputNameMessage, sErr);
        result.CloseRequested = requestClose;
        return TRowOutcome::EndRun;
    }
    // ffmpeg runs in the program folder: a name relative to the working folder must not move.
    row.Out = out.isEmpty() ? QStringLiteral("") : QFileInfo(out).absoluteFilePath();
    return TRowOutcome::Next;
}

bool TConversionPass::MakeOutputFolder(TRow &row, TConversionResult &result)
{
    const QString folder = row.Out.isEmpty() ? QString() : QFileInfo(row.Out).absolutePath();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return true;
    EndWithWarning(result, TRunEnd::CantCreateDirectory,
                   FormatMsg(m_texts.CantCreateDirectory, folder));
    return false;
}

// The ffmpeg command for the row, into the batch script; false for an invalid setting.
bool TConversionPass::ComposeCommand(TRow &row, TConversionResult &result)
{
    SetBar(0);
    Q_EMIT m_job.OutputNamed(row.Source->Row, row.Out);
    m_state.OutputLines.clear();
    ShowStatus(m_texts.PleaseWait, TStatusKind::Normal);

    m_ep.fIn = row.In;
    m_ep.fOut = row.Out;
    ComposeParams(m_ep, row);

    m_state.ProgressDurationSec = m_ep.DurationMs / 1000;
    if (m_ep.StartOffsetMs > 0 && m_ep.EndOffsetMs < 0)
        m_state.ProgressDurationSec = qint64(m_fileInfo->Seconds) - m_ep.StartOffsetMs / 1000;

    m_script.AddFileComment(m_state.RunFileNo);
    if (EncodingParamsError(m_ep) || m_ep.ParamsAdditional == QLatin1String("ERROR")) {
        result.End = TRunEnd::InvalidSettings;
        return false;
    }
    m_script.AddCommand(m_ep.Params_OnePass);
    return true;
}

void TConversionPass::ComposeParams(TEncodingParams &ep, const TRow &row) const
{
    std::optional<TChapterRange> range;
    if (row.Source->Chapter)
        range = TChapterRange{row.Source->ChapterStartMs, row.Source->ChapterEndMs};
    GetEncodingParams(ep, m_snap.Controls.Encoder, *m_fileInfo, EncodingContext(), range);
    ApplyExtractFallback(ep, m_snap.Controls.Encoder, row.Ext);
}

// Runs ffmpeg into an exclusive temporary file beside the final name (a device is written
// directly); only a whole output takes the final name. Meanwhile the next row's input is analysed
// on a thread of its own.
void TConversionPass::RunFFmpeg(TRow &row)
{
    m_state.OutputLines.clear();
    m_tracker.ClearValues();
    m_tracker.NotifyDisplay();
    if (m_snap.Controls.Output.KeepDates)
        row.DatesRead = ReadFileDates(row.In, row.Dates);
    row.Direct = WritesDirectly(row.Out);
    if (!row.Direct) {
        row.Temp = CreateTemporaryOutput(row.Out);
        if (row.Temp.Path.isEmpty())
            return;
    }
    if (Stopping())
        return;
    StartPrefetch(row.Index + 1);

    // The batch script keeps the final names; only this run writes into the temporary file.
    TEncodingParams runEp = m_ep;
    if (!row.Direct) {
        runEp.fOut = row.Temp.Path;
        ComposeParams(runEp, row);
    }
    TConsoleCommand command = OnePassCommand(runEp);
    command.Abort = m_abort;
    row.ExitCode =
        RunConsole(command, m_state.OutputLines,
                   [this](const QString &line, bool isTick) { m_tracker.conev(line, isTick); });
}

// Decides whether the output is whole; a failed row gets its error-log entry and loses its
// temporary file.
void TConversionPass::JudgeRun(TRow &row)
{
    const QString target = row.Direct ? row.Out : row.Temp.Path;
    QStringList logLines;
    if (target.isEmpty()) {
        row.Verdict.Fault = FaultOfErrno(row.Temp.Errno);
        logLines << SystemErrorLine(m_texts.Commit.CantCreateOutput, row.Out, row.Temp.Errno);
    } else {
        row.Verdict = JudgeFinishedRun(row.ExitCode, m_state.OutputLines, Stopping(), target,
                                       row.Direct, m_ep.ffmpeg);
        logLines = LogOutputLines(m_state.OutputLines);
    }
    // An empty output is no output, and one that is not whole never takes the final name.
    if (!row.Temp.Path.isEmpty() && !row.Verdict.Keep())
        QFile::remove(row.Temp.Path);
    if (!row.Verdict.Failed())
        return;
    row.Status = row.ExitCode == 0 ? m_texts.Error
                                   : m_texts.Error + QStringLiteral(" (") +
                                         QString::number(row.ExitCode) + QLatin1Char(')');
    LogFailure(row, logLines);
}

void TConversionPass::LogFailure(const TRow &row, const QStringList &lines)
{
    const int number = ++m_errorCount;
    const QString headline =
        FailureHeadline(m_texts.Commit, row.Verdict, row.Source->Row + 1, row.In);
    Q_EMIT m_job.ErrorLogEntry(OutputFailureText(headline, row.ExitCode, lines), number);
}

TCommitPolicy TConversionPass::CommitPolicy() const
{
    const TRunParams &r = m_snap.Run;
    const int policy = r.bOverwriteParams ? int(r.Overwrite) : m_snap.Controls.Output.OutputExists;
    if (policy == opOverwrite)
        return TCommitPolicy::Overwrite;
    return policy == opSkip ? TCommitPolicy::Skip : TCommitPolicy::Rename;
}

void TConversionPass::EndRow(TRow &row, TConversionResult &result)
{
    row.Stopped = Stopping();
    m_stopSeen = m_stopSeen || row.Stopped;
    if (row.Stopped)
        row.Status = m_texts.Aborted;
    else
        SetBar(100);

    TRowResult rr;
    if (m_snap.BatchExport) {
        // An empty output is no output. The input is never touched: the naming never returns it.
        const QFileInfo outInfo(row.Out);
        if (outInfo.isFile() && outInfo.size() == 0)
            QFile::remove(row.Out);
    } else if (row.Verdict.Keep()) {
        FinishAndCommit(row, rr);
    }
    ShowStatus(row.Status,
               !row.Verdict.Failed() && !row.Stopped ? TStatusKind::OK : TStatusKind::Error);

    rr.Row = row.Source->Row;
    rr.FileNo = m_state.RunFileNo;
    rr.Input = row.In;
    rr.Output = row.Out;
    rr.Status = row.Status;
    rr.ExitCode = row.ExitCode;
    rr.Failed = row.Verdict.Failed();
    rr.Aborted = row.Stopped;
    result.Rows.push_back(rr);
    Q_EMIT m_job.RowFinished(rr);
}

// Tags and dates go into the temporary file before it takes the final name, so the final name
// only ever shows a finished output.
void TConversionPass::FinishAndCommit(TRow &row, TRowResult &rr)
{
    const QString target = row.Direct ? row.Out : row.Temp.Path;
    const TFinishWork work = FinishWorkFor(row, target);
    TFinishOutcome outcome{target, trOk};
    if (work.WriteTags || work.WriteDates)
        outcome = FinishOutput(work);
    outcome.Out = row.Out;
    if (row.Direct) {
        ReportFinish(outcome);
        return;
    }

    const TCommitResult commit = CommitOutput(row.Temp.Path, row.Out, CommitPolicy(), m_runInputs);
    if (!commit.Ok) {
        QFile::remove(row.Temp.Path);
        row.Verdict.Fault = FaultOfErrno(commit.Errno);
        if (!row.Stopped)
            row.Status = m_texts.Error;
        LogFailure(row, {SystemErrorLine(m_texts.Commit.CantNameOutput, row.Out, commit.Errno)});
        return;
    }
    if (commit.Skipped) {
        // Another program made this output meanwhile and the policy is skip.
        if (!row.Stopped)
            row.Status = m_texts.OutputName.Skipped;
        rr.Skipped = true;
        return;
    }
    if (commit.Renamed) {
        // The name was taken meanwhile; the output got the next free one.
        row.Out = commit.Final;
        if (!row.Stopped)
            row.Status = m_texts.OutputName.OK_Renamed;
        Q_EMIT m_job.OutputNamed(row.Source->Row, row.Out);
    }
    outcome.Out = row.Out;
    ReportFinish(outcome);
}

// Tags only for MP3 and extract outputs (not WAV).
TFinishWork TConversionPass::FinishWorkFor(const TRow &row, const QString &target) const
{
    const TEncoderControls &enc = m_snap.Controls.Encoder;
    TFinishWork work;
    work.In = row.In;
    work.Out = target;
    work.WriteTags = enc.OutputFormat == ofMp3 || enc.OutputFormat == ofExtract;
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
        work.Run.ParamsAudio = m_ep.ParamsAudio;
        work.Run.FFprobePath = m_snap.Tools.FFprobe;
        work.Run.SourceContainerTags = KnownContainerTags(*m_fileInfo);
    }
    work.WriteDates = m_snap.Controls.Output.KeepDates && row.DatesRead;
    work.Dates = row.Dates;
    return work;
}

void TConversionPass::ReportFinish(const TFinishOutcome &outcome)
{
    if (outcome.TagResult == trOk)
        return;
    ++m_warningCount;
    qCWarning(lcConvert) << "tags not written" << outcome.Out << outcome.TagResult;
    Q_EMIT m_job.ErrorLogEntry(
        FormatMsg(m_texts.TagsNotWritten, outcome.Out, TagErrorText(outcome.TagResult)), 0);
}

QString TConversionPass::TagErrorText(int code) const
{
    switch (code) {
    case trFileMissing:
        return m_texts.TagErrorFileMissing;
    case trUnsupportedFile:
        return m_texts.TagErrorUnsupported;
    case trReadOnly:
        return m_texts.TagErrorReadOnly;
    default:
        return m_texts.TagErrorWriteFailed;
    }
}

void TConversionPass::AnalyseInput(const QString &in)
{
    const TFileStamp stamp = StampOf(in);
    std::unique_ptr<TAnalysis> prefetched = m_prefetch.valid() ? m_prefetch.get() : nullptr;
    // The previous row's analysis (chapter rows of one file), or the one made while the previous
    // row converted, serves when the file has not changed since. Records move, never copy: they
    // are large.
    if (stamp.Exists && m_fileInfoPath == in && m_fileInfoStamp == stamp)
        return;
    if (stamp.Exists && prefetched && prefetched->Path == in && prefetched->Stamp == stamp) {
        m_fileInfo = std::move(prefetched->Info);
    } else {
        ClearVideoFileInfo(*m_fileInfo);
        GetFileInfoFFmpeg(in, m_snap.Tools.FFmpeg, *m_fileInfo, m_snap.Tools.MediaInfoLib);
    }
    m_fileInfoPath = in;
    m_fileInfoStamp = stamp;
}

void TConversionPass::StartPrefetch(std::size_t nextIndex)
{
    if (nextIndex >= m_snap.Rows.size())
        return;
    const QString path = CollapseSlashes(m_snap.Rows[nextIndex].Path);
    if (path == m_fileInfoPath)
        return; // the same file: its analysis is at hand
    m_prefetch = std::async(std::launch::async, Analyse, path, m_snap.Tools);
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
    t.Commit.Failed = s.Errors.LogFailed;
    t.Commit.CantCreateOutput = s.Errors.LogCantCreateOutput;
    t.Commit.CantNameOutput = s.Errors.LogCantNameOutput;
    t.Progress.ConvertingFile = s.Progress.ConvertingFile;
    t.Progress.ConversionComplete = s.Progress.Conversion_Complete;
    t.Progress.ProgressLabel = s.Progress.lblProgress;
    return t;
}

// ---------------------------------------------------------------------------------------------
// The job

TConversionJob::TConversionJob(TConversionSnapshot snapshot, std::shared_ptr<TConsoleAbort> abort,
                               QObject *parent)
    : QObject(parent), m_snapshot(std::move(snapshot)),
      m_abort(abort ? std::move(abort) : std::make_shared<TConsoleAbort>())
{
    qRegisterMetaType<TStatusKind>();
    qRegisterMetaType<TRowResult>();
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
    TConversionResult result;
    try {
        TConversionPass pass(*this, m_snapshot, m_abort);
        result = pass.Run();
    } catch (const std::exception &e) {
        // A tool that cannot be started ends the run; the front end hears why.
        result.End = TRunEnd::Finished;
        result.Message = QString::fromLocal8Bit(e.what());
        result.ErrorCount = std::max(result.ErrorCount, 1);
        Q_EMIT Warning(result.Message);
    }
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
