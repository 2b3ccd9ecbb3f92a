/*
 * Drives one conversion run over the checked rows of the file list. Run resets the run state,
 * checks ffmpeg, collects the run's inputs, calls ConvertRow per checked row, then writes the
 * batch script when exporting and finishes with AfterRun. ConvertRow analyses the input, reusing
 * an analysis while the file's stamp is unchanged. It names the output, runs ffmpeg into a
 * temporary file, lets a finish job write tags and dates, and commits the file under its final
 * name. While ffmpeg runs, its line hook feeds the progress tracker, runs a pending finish job and
 * analyses the next row ahead. Batch export uses the same Run with m_batchExport set, which skips
 * running ffmpeg.
 */
#include "core/Driver.h"

#include "base/AppInfo.h"
#include "base/ConRun.h"
#include "core/AppStrings.h"
#include "core/FileList.h"
#include "core/TagWriting.h"
#include "media/FFmpegInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Runs a function when the scope ends, also when an exception leaves it: the clean-up of a run
// must happen whatever ended the run.
template <typename F> class TScopeExit
{
public:
    explicit TScopeExit(F f) : m_f(std::move(f)) {}
    // The function runs exactly once, in the destructor; copying is deleted so no second copy
    // could run it again.
    ~TScopeExit() { m_f(); }
    TScopeExit(const TScopeExit &) = delete;
    TScopeExit &operator=(const TScopeExit &) = delete;

private:
    F m_f;
};

// A row's path as the run uses it: runs of "/" made single (a leading "/" is the root and stays).
QString TidyInputPath(const QString &path)
{
    QString p = path;
    // One replace pass halves a run rather than collapsing it, hence the loop: "a////b" becomes
    // "a//b", then "a/b".
    while (p.contains(QLatin1String("//")))
        p.replace(QLatin1String("//"), QLatin1String("/"));
    return p;
}

// What tells whether a file changed since it was analysed.
struct TFileStamp
{
    bool Exists = false;
    qint64 Size = 0;
    qint64 ModifySec = 0;
    qint64 ModifyNsec = 0;
    qint64 Inode = 0;
    // Compares every field, so two missing files (all zeros) compare equal; callers check Exists
    // before trusting a match.
    bool operator==(const TFileStamp &) const = default;
};

TFileStamp StampOf(const QString &path)
{
    TFileStamp s;
    struct stat st
    {};
    // On a failed stat the stamp keeps Exists false and all zeros.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.Exists = true;
    s.Size = st.st_size;
    s.ModifySec = st.st_mtim.tv_sec;
    // Nanoseconds tell apart two writes within the same second.
    s.ModifyNsec = st.st_mtim.tv_nsec;
    // The inode reveals a file replaced by another of the same size and time.
    s.Inode = qint64(st.st_ino);
    return s;
}

bool IsRunnableFile(const QString &path)
{
    const QFileInfo fi(path);
    return !path.isEmpty() && fi.isFile() && fi.isExecutable();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Power off and file dates

void SystemPowerOff()
{
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    // Without systemctl on the search path nothing happens.
    if (systemctl.isEmpty())
        return;
    QStringList lines;
    try {
        // The console output is collected and ignored; the call only starts the power-off.
        RunConsole({systemctl, {QStringLiteral("poweroff")}}, lines);
    } catch (const std::exception &) {
        // The result is not reported.
    }
}

bool ReadFileDates(const QString &fileName, TFileDates &dates)
{
    // Reset first, so a failed stat leaves both Read flags false.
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
    // With neither time read there is nothing to set.
    if (!dates.AccessRead && !dates.ModifyRead)
        return false;
    struct timespec times[2];
    times[0].tv_sec = dates.AccessSec;
    // UTIME_OMIT keeps that time as it is on disk, so only the times that were read get written.
    times[0].tv_nsec = dates.AccessRead ? dates.AccessNsec : UTIME_OMIT;
    times[1].tv_sec = dates.ModifySec;
    times[1].tv_nsec = dates.ModifyRead ? dates.ModifyNsec : UTIME_OMIT;
    return ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0) == 0;
}

// ---------------------------------------------------------------------------------------------
// Texts

TDriverTexts TDriverTexts::English()
{
    // Built from a default-constructed string set.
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
// The driver

// The analysis of one input, kept with the file's stamp at the time it was made, so a later row
// of the same, unchanged file can take it instead of running ffmpeg again.
struct TConversionDriver::TPrefetch
{
    QString Path;
    TFileStamp Stamp;
    std::unique_ptr<TVideoFileInfo> Info;
};

// What is left to do for an output once ffmpeg has made it.
struct TConversionDriver::TFinishJob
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

struct TConversionDriver::TStampHolder
{
    // The stamp of the input whose analysis m_fileInfo holds; AnalyseInput compares it with a
    // fresh stamp to decide whether to reuse that analysis.
    TFileStamp Stamp;
};

TConversionDriver::TConversionDriver(TFileList &list, TMainControls &controls, TAppParams &params,
                                     TRunState &state, TProgressTracker &tracker, TErrorLog &log,
                                     TBatchScript &script)
    : m_list(list), m_controls(controls), m_params(params), m_state(state), m_tracker(tracker),
      m_log(log), m_script(script), m_texts(TDriverTexts::English()),
      m_fileInfo(std::make_unique<TVideoFileInfo>()),
      m_fileInfoStamp(std::make_unique<TStampHolder>())
{
    ClearVideoFileInfo(*m_fileInfo);
    // A null UI selects m_noUi, so the tracker callbacks never go through a null pointer.
    SetUi(nullptr);
}

TConversionDriver::~TConversionDriver()
{
    // A job still pending when the driver goes is carried out, not dropped.
    FinishPending();
}

// Writes the tags, then the dates, of the last converted output. The driver hands this to the
// line hook of the next conversion, so the tag step (which may read the source with ffprobe) runs
// on the second processor while ffmpeg works; the loop's end and the clean-up run what is left.
void TConversionDriver::FinishPending()
{
    if (!m_finish)
        return;
    // The job leaves m_finish before any work, so each job runs at most once even if FinishPending
    // is reached again meanwhile.
    const std::unique_ptr<TFinishJob> job = std::move(m_finish);
    // A temporary output that was already removed has nothing to finish.
    if (!QFileInfo(job->Out).isFile())
        return;
    if (job->WriteTags) {
        try {
            WriteOutputTags(job->Panel, job->In, job->Out, job->Row, job->Run);
        } catch (const std::exception &) {
            // Tag failures are not reported; the output stays as ffmpeg made it.
        }
    }
    // After the tags: saving them touches the file's dates.
    if (job->WriteDates)
        WriteFileDates(job->Out, job->Dates);
}

void TConversionDriver::SetUi(TConversionUi *ui)
{
    // A null UI falls back to m_noUi.
    m_ui = ui ? ui : &m_noUi;
    // The lambdas read m_ui at call time, so a later SetUi takes effect without registering them
    // again.
    m_tracker.SetProcessEvents([this] { m_ui->ProcessMessages(); });
    m_tracker.SetDisplayChanged([this](const TProgressDisplay &d) { m_ui->ProgressChanged(d); });
}

void TConversionDriver::SetTexts(const TDriverTexts &texts)
{
    m_texts = texts;
    // The tracker keeps its own copy of the progress texts.
    m_tracker.SetTexts(texts.Progress);
}

TConversionResult TConversionDriver::actConvertExecute()
{
    return Run();
}

TConversionResult TConversionDriver::SaveBatchScript(const QString &fileName)
{
    // Checked before touching m_batchExport, so a running conversion never sees the flag change.
    if (m_state.ConversionRunning) {
        TConversionResult busy;
        busy.End = TRunEnd::Busy;
        return busy;
    }
    m_batchFileName = fileName;
    m_batchExport = true;
    // Clears the export flag on every return and on exceptions.
    const TScopeExit reset([this] { m_batchExport = false; });
    return Run();
}

TEncodingContext TConversionDriver::EncodingContext()
{
    TEncodingContext ctx;
    // An empty Auto text falls back to DefaultAutoText.
    ctx.AutoText = m_texts.Auto.isEmpty() ? DefaultAutoText : m_texts.Auto;
    ctx.FFmpegPath = GetFFmpegPath(m_params);
    ctx.FFplayPath = GetFFplayPath(m_params);
    ctx.AppName = AppInfo::Name();
    return ctx;
}

TOutputRunParams TConversionDriver::OutputRunParams() const
{
    const TRunParams &r = m_params.RunParams;
    TOutputRunParams o;
    o.bAutoConvert = r.bAutoConvert;
    o.OutFile = r.OutFile;
    o.OutDir = r.OutDir;
    o.Silent = r.Silent;
    o.bOverwriteParams = r.bOverwriteParams;
    o.Overwrite = r.Overwrite;
    return o;
}

TCommitPolicy TConversionDriver::CommitPolicy() const
{
    const TRunParams &r = m_params.RunParams;
    // An overwrite setting from the run parameters wins over the output control. Any value other
    // than opOverwrite or opSkip means Rename.
    const int policy = r.bOverwriteParams ? int(r.Overwrite) : m_controls.Output.OutputExists;
    if (policy == opOverwrite)
        return TCommitPolicy::Overwrite;
    return policy == opSkip ? TCommitPolicy::Skip : TCommitPolicy::Rename;
}

void TConversionDriver::LogFailure(int row, const QString &in, const TOutputVerdict &verdict,
                                   int exitCode, const QStringList &lines)
{
    // The counter is raised first, and its new value numbers this entry; row + 1 makes the row
    // 1-based in the headline.
    const int number = m_log.IncrementErrorCount();
    const QString headline = FailureHeadline(m_texts.Commit, verdict, row + 1, in);
    m_log.AddErrorLogEntry(OutputFailureText(headline, exitCode, lines), number);
}

void TConversionDriver::Pause() const
{
    // A zero or negative pause means no pause.
    if (m_pauseMs <= 0)
        return;
    QElapsedTimer t;
    t.start();
    // Sleeps in 10 ms steps while processing UI messages, so the window stays responsive and the
    // pause overshoots by at most about one step.
    while (t.elapsed() < m_pauseMs) {
        m_ui->ProcessMessages();
        QThread::msleep(10);
    }
}

void TConversionDriver::ShowStatus(const QString &text, TStatusKind kind)
{
    m_ui->ProgressStatus(text, kind);
}

void TConversionDriver::EndWithWarning(TConversionResult &result, TRunEnd end, const QString &text)
{
    result.End = end;
    result.Message = text;
    m_ui->ShowWarning(text);
}

int TConversionDriver::NextCheckedRow(int after) const
{
    // Returns -1 when no checked row follows.
    for (int row = after + 1; row < m_list.rowCount(); ++row)
        if (m_list.CellBool(row, colActive))
            return row;
    return -1;
}

TConversionResult TConversionDriver::Run()
{
    TConversionResult result;
    // A second run while one is going returns Busy without touching any state.
    if (m_state.ConversionRunning) {
        result.End = TRunEnd::Busy;
        return result;
    }

    // Preparation.
    m_state.KillRequested = false;
    m_state.StopRequested = false;
    // Set before anything processes UI events, so a nested start is refused from here on.
    m_state.ConversionRunning = true;
    m_stopSeen = false;
    m_prefetch.reset();
    m_fileInfoPath.clear();
    m_log.ClearErrorLog();
    m_ui->ClosePreview();
    m_ep = TEncodingParams();
    m_ep.StartOffsetMs = 0;
    // The keep-dates choice is taken from the control once per run.
    m_params.KeepFileDates = m_controls.Output.KeepDates;
    m_ui->SetErrorWindowCaption(m_texts.ErrorsCaption);

    ClearVideoFileInfo(*m_fileInfo);
    // Called with a cleared analysis so m_ep.ffmpeg is known before any input is looked at.
    GetEncodingParams(m_ep, m_controls.Encoder, *m_fileInfo, EncodingContext());
    m_ui->DisableAll();

    bool endedByItself = false;
    {
        // CleanUp runs at the end of this block whatever ended it: an early return, the loop's end
        // or an exception.
        const TScopeExit cleanUp([this] { CleanUp(); });

        m_script.Start();
        // The ffmpeg path must be an executable file, also for batch export.
        if (!IsRunnableFile(m_ep.ffmpeg)) {
            EndWithWarning(result, TRunEnd::NoFFmpeg,
                           FFmpegNotFoundText(m_params, m_texts.FFmpegNotExists));
            return result;
        }
        m_script.AddFFmpegLine(m_ep.ffmpeg);
        m_tracker.SetFFmpegPath(m_ep.ffmpeg);

        m_tracker.EditDisplay().BarPosition = 0;
        m_tracker.NotifyDisplay();
        m_ui->SetAbortCaption(m_texts.Abort);

        m_state.RunFileCount = m_list.GetNgCheckedCount();
        m_state.RunFileNo = 0;
        m_runInputs = TInputSet();
        // Every checked input, tidied like the row paths, goes to output naming and commit for the
        // whole run.
        for (int row = 0; row < m_list.rowCount(); ++row)
            if (m_list.CellBool(row, colActive))
                m_runInputs.Add(TidyInputPath(m_list.GetNgFullFileName(row)));
        result.FileCount = m_state.RunFileCount;
        if (m_state.RunFileCount == 0) {
            result.End = TRunEnd::NothingChecked;
            return result;
        }
        const TRunParams &run = m_params.RunParams;
        // No progress window for batch export, or for auto-convert with Silent at 1 or more.
        if (!m_batchExport && !(run.bAutoConvert && run.Silent >= 1))
            m_ui->ShowProgressWindow();

        for (int row = 0; row < m_list.rowCount(); ++row) {
            if (!m_list.CellBool(row, colActive))
                continue;
            const TRowOutcome outcome = ConvertRow(row, result);
            // EndRun returns at once, so no script is written and AfterRun is skipped; Leave still
            // finishes the script.
            if (outcome == TRowOutcome::EndRun)
                return result;
            if (outcome == TRowOutcome::Leave)
                break;
        }

        m_script.Finish();
        if (m_batchExport) {
            QString error;
            result.BatchWritten = m_script.Write(m_batchFileName, &error);
            if (!result.BatchWritten) {
                result.BatchError = error;
                m_ui->ShowWarning(error);
            }
        }
        m_ui->SetAbortCaption(m_texts.Close);
        endedByItself = true;
        // Any stop or kill request, seen during a row or still pending, marks the run aborted.
        result.Aborted = m_stopSeen || m_state.StopRequested || m_state.KillRequested;
        result.Killed = m_state.KillRequested;
    }

    // Runs after CleanUp has re-enabled the UI, so closing or powering off follows a finished run.
    if (endedByItself)
        AfterRun(result);
    return result;
}

void TConversionDriver::AnalyseInput(const QString &in)
{
    // The stamp is taken before any analysis, so a later change shows up as a mismatch.
    const TFileStamp stamp = StampOf(in);
    // The previous row's analysis (chapter rows of one file), or the one made while the previous
    // row converted, serves when the file has not changed since. Records move, never copy: they
    // are large.
    if (stamp.Exists && m_fileInfoPath == in && m_fileInfoStamp->Stamp == stamp)
        return;
    if (stamp.Exists && m_prefetch && m_prefetch->Info && m_prefetch->Path == in &&
        m_prefetch->Stamp == stamp) {
        // The prefetched analysis replaces the current one; its Info pointer is left empty.
        m_fileInfo = std::move(m_prefetch->Info);
    } else {
        ClearVideoFileInfo(*m_fileInfo);
        GetFileInfoFFmpeg(in, m_ep.ffmpeg, *m_fileInfo, GetMediaInfoDllPath(m_params));
    }
    // A prefetch is dropped whether or not it served; one for another path is discarded.
    m_prefetch.reset();
    m_fileInfoPath = in;
    m_fileInfoStamp->Stamp = stamp;
}

// Called from the line hook while the current row's ffmpeg runs: analyses the next row's input
// then, so the second processor does that work while the first converts. Runs once per row.
void TConversionDriver::Prefetch()
{
    // No look-ahead during batch export or once a stop is requested.
    if (m_batchExport || Stopping())
        return;
    const int next = NextCheckedRow(m_currentRow);
    // The hook calls this on every ffmpeg line; m_prefetchTried limits the work to one attempt per
    // next row.
    if (next < 0 || next == m_prefetchTried)
        return;
    m_prefetchTried = next;
    const QString path = TidyInputPath(m_list.GetNgFullFileName(next));
    if (path == m_fileInfoPath)
        return; // the same file: its analysis is at hand
    auto prefetch = std::make_unique<TPrefetch>();
    prefetch->Path = path;
    prefetch->Stamp = StampOf(path);
    // A missing file is not analysed ahead; AnalyseInput handles it at its turn.
    if (!prefetch->Stamp.Exists)
        return;
    prefetch->Info = std::make_unique<TVideoFileInfo>();
    ClearVideoFileInfo(*prefetch->Info);
    GetFileInfoFFmpeg(path, m_ep.ffmpeg, *prefetch->Info, GetMediaInfoDllPath(m_params));
    // A file that changed while it was read is analysed again at its turn.
    if (StampOf(path) != prefetch->Stamp)
        return;
    m_prefetch = std::move(prefetch);
}

TConversionDriver::TRowOutcome TConversionDriver::ConvertRow(int row, TConversionResult &result)
{
    const TEncoderControls &enc = m_controls.Encoder;
    Pause();
    // The 1-based file number counts only checked rows.
    ++m_state.RunFileNo;
    m_currentRow = row;

    const QString in = TidyInputPath(m_list.GetNgFullFileName(row));
    AnalyseInput(in);
    const bool chapter = m_list.IsChapterRow(row);

    Pause();
    m_ui->ProgressInputFile(in);
    ShowStatus(QString(), TStatusKind::Normal);
    m_ui->RowStarted(row, m_state.RunFileNo, m_state.RunFileCount, in);

    // The extension depends on the analysis, so AnalyseInput must come before naming.
    const QString ext = GetExt(enc, *m_fileInfo, true);
    QString sStatus;
    QString sErr;
    TOutputRow outRow;
    outRow.FullFileName = in;
    outRow.bChapter = chapter;
    outRow.ChapterTitle = m_list.CellText(row, colChapterTitle);
    outRow.ChapterNo = QString::number(m_list.CellInt(row, colChapterNo));
    bool requestClose = false;
    QString out = GetOutputFileName(outRow, ext, m_controls.Output, OutputRunParams(), sStatus,
                                    sErr, &requestClose, m_texts.OutputName, &m_runInputs);

    TRowResult rr;
    rr.Row = row;
    rr.FileNo = m_state.RunFileNo;
    rr.Input = in;

    // A skip leaves the run going and records the row as skipped with exit code 0.
    if (sErr == OutputSkipMarker) {
        if (!m_batchExport)
            m_list.SetCell(row, colStatus, sStatus);
        ShowStatus(sStatus, TStatusKind::Normal);
        m_ui->ProgressOutputFile(out);
        rr.Output = out;
        rr.Status = sStatus;
        rr.Skipped = true;
        result.Rows.push_back(rr);
        m_ui->RowFinished(row, sStatus, 0);
        return TRowOutcome::Next;
    }
    // Any other naming message ends the run; the naming step may also ask for the main window to
    // close.
    if (!sErr.isEmpty()) {
        EndWithWarning(result, TRunEnd::OutputNameMessage, sErr);
        if (requestClose) {
            result.CloseRequested = true;
            m_ui->CloseMainWindow();
        }
        return TRowOutcome::EndRun;
    }

    // ffmpeg runs in the program folder: a name relative to the working folder must not move.
    if (!out.isEmpty())
        out = QFileInfo(out).absoluteFilePath();
    const QString folder = out.isEmpty() ? QString() : QFileInfo(out).absolutePath();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    // An empty output name or a folder mkpath could not make ends the run with a warning.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        EndWithWarning(result, TRunEnd::CantCreateDirectory,
                       FormatMsg(m_texts.CantCreateDirectory, folder));
        return TRowOutcome::EndRun;
    }

    m_tracker.EditDisplay().BarPosition = 0;
    m_tracker.NotifyDisplay();
    m_ui->ProgressOutputFile(out);
    m_state.OutputLines.clear();
    ShowStatus(m_texts.PleaseWait, TStatusKind::Normal);
    m_ui->ProcessMessages();

    m_ep.fIn = in;
    m_ep.fOut = out;
    std::optional<TChapterRange> range;
    if (chapter)
        range =
            TChapterRange{m_list.CellInt(row, colChapterStart), m_list.CellInt(row, colChapterEnd)};
    GetEncodingParams(m_ep, enc, *m_fileInfo, EncodingContext(), range);
    ApplyExtractFallback(m_ep, enc, ext);

    m_state.ProgressDurationSec = m_ep.DurationMs / 1000;
    // A start offset without an end: e.g. a 300 s file starting at 30000 ms gives 270 s of
    // progress.
    if (m_ep.StartOffsetMs > 0 && m_ep.EndOffsetMs < 0)
        m_state.ProgressDurationSec = qint64(m_fileInfo->Seconds) - m_ep.StartOffsetMs / 1000;

    m_script.AddFileComment(m_state.RunFileNo);
    // Invalid settings end the run without a warning; the script already has this file's comment.
    if (EncodingParamsError(m_ep) || m_ep.ParamsAdditional == QLatin1String("ERROR")) {
        result.End = TRunEnd::InvalidSettings;
        return TRowOutcome::EndRun;
    }
    // The script gets the command with the final output name.
    m_script.AddCommand(m_ep.Params_OnePass);

    int exitCode = 0;
    TFileDates dates;
    bool datesRead = false;
    // A real run writes into an exclusive temporary file beside the final name (a device is
    // written directly); only a whole output takes the final name.
    const bool direct = m_batchExport || WritesDirectly(out);
    TTempOutput temp;
    TOutputVerdict verdict;
    if (!m_batchExport) {
        m_state.OutputLines.clear();
        m_tracker.ClearValues();
        m_tracker.NotifyDisplay();
        if (m_params.KeepFileDates)
            datesRead = ReadFileDates(in, dates);
        if (!direct)
            temp = CreateTemporaryOutput(out);
        const QString target = direct ? out : temp.Path;
        QStringList logLines;
        // No temporary file: the fault comes from its errno and ffmpeg is not started.
        if (target.isEmpty()) {
            verdict.Fault = FaultOfErrno(temp.Errno);
            logLines << SystemErrorLine(m_texts.Commit.CantCreateOutput, out, temp.Errno);
        } else {
            // A stop requested before this row starts skips ffmpeg; exitCode stays 0 and the
            // verdict sees the stop.
            if (!Stopping()) {
                TEncodingParams runEp = m_ep;
                if (!direct) {
                    // The copy points at the temporary file and is rebuilt; m_ep keeps the final
                    // name for the script and the result.
                    runEp.fOut = target;
                    GetEncodingParams(runEp, enc, *m_fileInfo, EncodingContext(), range);
                    ApplyExtractFallback(runEp, enc, ext);
                }
                // Runs on each ffmpeg line.
                const TConsoleLineHook hook = [this](const QString &line, bool isTick) {
                    m_tracker.conev(line, isTick);
                    FinishPending();
                    Prefetch();
                };
                exitCode = RunConsole(OnePassCommand(runEp), m_state.OutputLines, hook);
                // An abort that came in as ffmpeg ended (Ctrl+C on a terminal reaches ffmpeg
                // too) still counts for this row.
                m_ui->ProcessMessages();
            }
            verdict = JudgeFinishedRun(exitCode, m_state.OutputLines, Stopping(), target, direct,
                                       m_ep.ffmpeg);
            logLines = LogOutputLines(m_state.OutputLines);
        }
        if (verdict.Failed()) {
            // The status shows the exit code when there is one, e.g. "Error (1)".
            sStatus = exitCode == 0 ? m_texts.Error
                                    : m_texts.Error + QStringLiteral(" (") +
                                          QString::number(exitCode) + QLatin1Char(')');
            LogFailure(row, in, verdict, exitCode, logLines);
        }
    }

    // Stopping is read once after the run, so status, result and return value agree.
    const bool stopped = Stopping();
    m_stopSeen = m_stopSeen || stopped;
    if (!stopped) {
        m_tracker.EditDisplay().BarPosition = 100;
        m_tracker.NotifyDisplay();
    } else {
        sStatus = m_texts.Aborted;
    }

    if (m_batchExport) {
        // An empty output is no output. The input is never touched: the naming never returns it.
        const QFileInfo outInfo(out);
        // A zero-byte file at the output name is removed.
        if (outInfo.isFile() && outInfo.size() == 0)
            QFile::remove(out);
    } else if (!temp.Path.isEmpty() && !verdict.Keep()) {
        QFile::remove(temp.Path);
    } else if (!temp.Path.isEmpty()) {
        // Tags and dates go into the temporary file, so the final name only ever shows a
        // finished output.
        auto job = std::make_unique<TFinishJob>();
        job->In = in;
        job->Out = temp.Path;
        job->WriteTags = enc.OutputFormat == ofMp3 || enc.OutputFormat == ofExtract;
        if (job->WriteTags) {
            job->Panel = m_controls.Tags;
            job->Row.ValidRow = m_list.IsValidRowIndex(row);
            job->Row.IsChapterRow = chapter;
            job->Row.RowIndex = row;
            job->Row.RowCount = m_list.rowCount();
            job->Row.ChapterTitle = m_list.CellText(row, colChapterTitle);
            job->Row.ChapterNo = m_list.CellInt(row, colChapterNo);
            job->Run.MP3TagsToWrite = m_params.MP3TagsToWrite;
            job->Run.AACTagsToWrite = m_params.AACTagsToWrite;
            job->Run.AppTitle = AppInfo::FullName();
            job->Run.HomePage = AppInfo::HomePage();
            job->Run.ParamsAudio = m_ep.ParamsAudio;
            job->Run.FFprobePath = GetFFprobePath(m_params);
        }
        // Dates are written only when they were read successfully.
        job->WriteDates = m_params.KeepFileDates && datesRead;
        job->Dates = dates;
        // First finishes any earlier job. The second call runs this row's job at once, so tags and
        // dates are in the temporary file before the commit names it.
        FinishPending();
        m_finish = std::move(job);
        FinishPending();

        const TCommitResult commit = CommitOutput(temp.Path, out, CommitPolicy(), m_runInputs);
        // On a failed commit the temporary file is deleted and the row is logged as failed.
        if (!commit.Ok) {
            QFile::remove(temp.Path);
            verdict.Fault = FaultOfErrno(commit.Errno);
            // A stop keeps the Aborted status over the commit's own text.
            sStatus = stopped ? sStatus : m_texts.Error;
            LogFailure(row, in, verdict, exitCode,
                       {SystemErrorLine(m_texts.Commit.CantNameOutput, out, commit.Errno)});
        } else if (commit.Skipped) {
            // Another program made this output meanwhile and the policy is skip.
            sStatus = stopped ? sStatus : m_texts.OutputName.Skipped;
            rr.Skipped = true;
        } else if (commit.Renamed) {
            // The name was taken meanwhile; the output got the next free one.
            out = commit.Final;
            sStatus = stopped ? sStatus : m_texts.OutputName.OK_Renamed;
            m_ui->ProgressOutputFile(out);
        }
    }
    // OK only for a row that neither failed nor was stopped.
    ShowStatus(sStatus, !verdict.Failed() && !stopped ? TStatusKind::OK : TStatusKind::Error);
    if (!m_batchExport)
        m_list.SetCell(row, colStatus, sStatus);

    rr.Output = out;
    rr.Status = sStatus;
    rr.ExitCode = exitCode;
    rr.Failed = verdict.Failed();
    rr.Aborted = stopped;
    result.Rows.push_back(rr);
    m_ui->RowFinished(row, sStatus, exitCode);

    // A stopped row ends the loop; Run still finishes the script.
    return stopped ? TRowOutcome::Leave : TRowOutcome::Next;
}

void TConversionDriver::CleanUp()
{
    // The last job runs before the running flag is cleared.
    FinishPending();
    FilterOutputLines(m_state.OutputLines);
    m_state.ConversionRunning = false;
    m_ui->EnableAll();
    m_ui->RunFinished(m_texts.Progress.AppTitle, m_texts.ProgressCaption);
    m_state.StopRequested = false;
    // Per-run caches are reset, so the next run never reuses an analysis from this one.
    m_currentRow = -1;
    m_prefetchTried = -1;
    m_prefetch.reset();
    m_fileInfoPath.clear();
}

void TConversionDriver::AfterRun(TConversionResult &result)
{
    result.ErrorCount = m_log.ErrorCount();
    const TRunParams &run = m_params.RunParams;
    const QString caption = ErrorWindowCaption(m_texts.Errors, result.ErrorCount);
    // With auto-close, the error window appears unless Silent is 2 or the run was killed; the main
    // window closes in every case.
    if (run.bAutoClose) {
        if (result.ErrorCount >= 1 && run.Silent != 2) {
            m_ui->SetErrorWindowCaption(caption);
            if (!m_state.KillRequested)
                m_ui->ShowErrorWindow(caption, true);
        }
        m_ui->HideMainAndProgress();
        result.CloseRequested = true;
        m_ui->CloseMainWindow();
        return;
    }
    if (result.ErrorCount > 0) {
        m_ui->SetErrorWindowCaption(caption);
        if (!m_state.KillRequested)
            m_ui->ShowErrorWindow(caption, false);
    }
    // The after-conversion action runs only for a run that had files, was not aborted and logged
    // no errors.
    if (m_state.RunFileCount > 0 && !result.Aborted && result.ErrorCount == 0) {
        if (m_controls.AfterConversion == acCloseApplication) {
            result.CloseRequested = true;
            m_ui->CloseMainWindow();
        } else if (m_controls.AfterConversion == acPowerOff) {
            result.PowerOffRequested = true;
            // The power-off is requested first, then the main window is closed.
            m_ui->PowerOff();
            result.CloseRequested = true;
            m_ui->CloseMainWindow();
        }
    }
    // Cleared only now, because the error window choice above reads it.
    m_state.KillRequested = false;
}
