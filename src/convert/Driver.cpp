/*
 * Drives one conversion run from the front end. Start snapshots the checked rows of the file list
 * and hands the snapshot to a TConversionJob that runs on its own thread. The job's signals come
 * back to OnRunStarted, OnRowChanged (with RowEnded for finished rows) and OnFinished. These write
 * to the list, the error log and the TConversionUi. Only one job exists at a time: m_job is set by
 * Start and cleared in OnFinished, and AfterRun then carries out the error window, closing or
 * power off that the result calls for.
 */
#include "convert/Driver.h"

#include "base/ConRun.h"
#include "convert/RowStatus.h"
#include "convert/WorkPool.h"
#include "filelist/FileList.h"
#include "settings/AppStrings.h"

#include <QStandardPaths>

void SystemPowerOff()
{
    // Looked up on the search path; when it is absent nothing is run and nothing is reported.
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return;
    // The result is not reported: the machine goes down or stays up.
    QStringList lines;
    RunConsoleResult({systemctl, {QStringLiteral("poweroff")}}, lines);
}

// The references are kept, not copied, so the list, controls, parameters, tools and log must
// outlive the driver; the texts are English until SetTexts replaces them.
TConversionDriver::TConversionDriver(TFileList &list, const TMainControls &controls,
                                     const TAppParams &params, const TToolPaths &tools,
                                     TErrorLog &log, QObject *parent)
    : QObject(parent), m_list(list), m_controls(controls), m_params(params), m_tools(tools),
      m_log(log), m_texts(TDriverTexts::English())
{}

TConversionDriver::~TConversionDriver() = default;

void TConversionDriver::SetUi(TConversionUi *ui)
{
    // A null pointer falls back to the built-in do-nothing UI, so m_ui is never null and every
    // later call through it needs no check.
    m_ui = ui ? ui : &m_noUi;
}

void TConversionDriver::SetTexts(const TDriverTexts &texts)
{
    m_texts = texts;
}

bool TConversionDriver::actConvertExecute()
{
    return Start(false, {});
}

bool TConversionDriver::SaveBatchScript(const QString &fileName, TBatchFormat format)
{
    return Start(true, fileName, format);
}

// With no job running this does nothing; otherwise the job is asked to stop, and its end still
// arrives through OnFinished.
void TConversionDriver::Abort()
{
    if (m_job)
        m_job->Abort();
}

// Only checked rows are copied, with every cell value read now, so the job works from fixed values
// and never reads the list while the user edits it; ListRowCount keeps the full count, checked or
// not.
TConversionSnapshot TConversionDriver::TakeSnapshot(bool batchExport,
                                                    const QString &batchFileName) const
{
    TConversionSnapshot s;
    for (int row = 0; row < m_list.rowCount(); ++row) {
        if (!m_list.CellBool(row, colActive))
            continue;
        TJobRow r;
        r.Row = row;
        r.Path = m_list.GetNgFullFileName(row);
        r.Chapter = m_list.IsChapterRow(row);
        r.ChapterTitle = m_list.CellText(row, colChapterTitle);
        r.ChapterNo = m_list.CellInt(row, colChapterNo);
        r.ChapterStartMs = m_list.CellInt(row, colChapterStart);
        r.ChapterEndMs = m_list.CellInt(row, colChapterEnd);
        r.ValidRow = m_list.IsValidRowIndex(row);
        s.Rows.push_back(r);
    }
    s.ListRowCount = m_list.rowCount();
    s.Controls = m_controls;
    s.Run = m_params.RunParams;
    s.Tools = m_tools;
    s.MP3TagsToWrite = m_params.MP3TagsToWrite;
    s.AACTagsToWrite = m_params.AACTagsToWrite;
    s.Texts = m_texts;
    s.FFmpegNotFoundMessage = FFmpegNotFoundText(m_params, m_texts.FFmpegNotExists);
    s.BatchExport = batchExport;
    s.BatchFileName = batchFileName;
    s.PauseMs = m_pauseMs;
    // A batch export always runs one row at a time, whatever the setting.
    s.SimultaneousConversions = batchExport ? 1 : RunSimultaneousConversions(m_params);
    return s;
}

int RunSimultaneousConversions(const TAppParams &params)
{
    // A negative run value means none was given, so the stored setting is used; for example run -1
    // with setting 3 gives SimultaneousConversions(3).
    const int setting = params.RunParams.SimultaneousConversions >= 0
                            ? params.RunParams.SimultaneousConversions
                            : params.SimultaneousConversions;
    return SimultaneousConversionsFor(setting);
}

bool TConversionDriver::Start(bool batchExport, const QString &batchFileName, TBatchFormat format)
{
    // A second start while a job exists is refused, leaving the running job and its result
    // untouched.
    if (m_job)
        return false;
    // Everything from the previous run is cleared before the new job can report, so old errors and
    // shown outputs never mix with the new ones.
    m_result = TConversionResult();
    m_log.ClearErrorLog();
    m_outputShown.clear();
    m_ui->ClosePreview();
    m_ui->SetErrorWindowCaption(m_texts.ErrorsCaption);
    m_ui->DisableAll();

    TConversionSnapshot snapshot = TakeSnapshot(batchExport, batchFileName);
    snapshot.BatchFormat = format;
    // The shared abort token may be null; the job is owned by m_job until OnFinished hands it to
    // deleteLater.
    m_job = std::make_unique<TConversionJob>(std::move(snapshot), m_abort);
    TConversionJob *job = m_job.get();
    // All signals are connected before Start so that no report from the job's thread can be
    // missed.
    connect(job, &TConversionJob::RunStarted, this, &TConversionDriver::OnRunStarted);
    connect(job, &TConversionJob::RowChanged, this, &TConversionDriver::OnRowChanged);
    connect(job, &TConversionJob::ProgressChanged, this,
            [this](const TProgressDisplay &display) { m_ui->ProgressChanged(display); });
    connect(job, &TConversionJob::Warning, this,
            [this](const QString &text) { m_ui->ShowWarning(text); });
    connect(job, &TConversionJob::Finished, this, &TConversionDriver::OnFinished);
    job->Start();
    return true;
}

void TConversionDriver::OnRunStarted(int fileCount)
{
    m_ui->SetAbortCaption(m_texts.Abort);
    const TRunParams &run = m_params.RunParams;
    // The progress window is skipped when no file will run, when only a script is written, or in
    // an automatic run at silence level 1 or higher.
    if (fileCount > 0 && !m_job->Snapshot().BatchExport && !(run.bAutoConvert && run.Silent >= 1))
        m_ui->ShowProgressWindow();
}

void TConversionDriver::OnRowChanged(const TRowOutcome &row)
{
    // The run's end at this row is said by its warning and its result.
    if (RowFaultEndsRun(row.Fault))
        return;
    // The measured loudness is stored even for rows still analysing, but only while the row index
    // is still valid in the list.
    if (row.LoudnessLufs && m_list.IsValidRowIndex(row.Row))
        m_list.SetCell(row.Row, colLoudness, *row.LoudnessLufs);
    // An analysing row has no output yet, so only its input and status are shown and the output
    // handling below is skipped.
    if (row.State == TRowState::Analysing) {
        m_ui->ProgressStatus(RowStatusText(row, m_texts), RowStatusKind(row));
        m_ui->ProgressInputFile(row.Input);
        m_ui->RowChanged(row);
        return;
    }
    // The output path is shown only when it differs from what this row showed last, so repeated
    // reports of the same row do not refresh it again.
    if (!row.Output.isEmpty() && row.Output != m_outputShown.value(row.Row)) {
        m_outputShown.insert(row.Row, row.Output);
        m_ui->ProgressOutputFile(row.Output);
    }
    // Finishing leaves the status line to the rows that convert or end meanwhile.
    if (row.State == TRowState::Converting || row.IsFinal())
        m_ui->ProgressStatus(RowStatusText(row, m_texts), RowStatusKind(row));
    if (row.IsFinal())
        RowEnded(row);
    m_ui->RowChanged(row);
}

// The list and the log are changed here, on their own thread, never by the job. The log entries
// come with their row, so a failure keeps its own row's command whatever else ran at once.
void TConversionDriver::RowEnded(const TRowOutcome &row)
{
    // The row's remembered output is dropped so that a later report for the same row number shows
    // its output afresh.
    m_outputShown.remove(row.Row);
    // A script export leaves the list's status column alone; it is only written for real
    // conversions on rows that still exist.
    if (!m_job->Snapshot().BatchExport && m_list.IsValidRowIndex(row.Row))
        m_list.SetCell(row.Row, colStatus, RowStatusText(row, m_texts));
    for (const TRowLogEntry &entry : row.LogEntries) {
        m_log.AddErrorLogEntry(entry.Text, entry.Number);
        // Only numbered entries are errors: the count is raised to that number and the row's own
        // command is attached to it.
        if (entry.Number > 0) {
            m_log.SetErrorCount(entry.Number);
            m_log.SetEntryCommand(entry.Number, row.Command);
        }
    }
}

void TConversionDriver::OnFinished(const TConversionResult &result)
{
    // The job has said its last word; its thread ends right after. It goes once this slot is
    // done, since it is the sender.
    m_job->Wait();
    m_job.release()->deleteLater();
    m_result = result;

    m_ui->EnableAll();
    m_ui->RunFinished(m_texts.Progress.AppTitle, m_texts.ProgressCaption);
    // Only a run that ended by itself gets the after-run actions; otherwise a close already asked
    // for in the result is still carried out.
    if (m_result.End == TRunEnd::Finished) {
        m_ui->SetAbortCaption(m_texts.Close);
        AfterRun(m_result);
    } else if (m_result.CloseRequested) {
        m_ui->CloseMainWindow();
    }
    // Emitted last, so receivers see the windows re-enabled and LastResult already set.
    Q_EMIT Finished(m_result);
}

void TConversionDriver::AfterRun(TConversionResult &result)
{
    const TRunParams &run = m_params.RunParams;
    const QString caption = ErrorWindowCaption(m_texts.Errors, result.ErrorCount);
    // Automatic close: errors are shown in a modal window unless the run is fully silent (level 2)
    // or was killed, and then the program closes whether or not there were errors.
    if (run.bAutoClose) {
        if (result.ErrorCount >= 1 && run.Silent != 2) {
            m_ui->SetErrorWindowCaption(caption);
            if (!result.Killed)
                m_ui->ShowErrorWindow(caption, true);
        }
        m_ui->HideMainAndProgress();
        result.CloseRequested = true;
        m_ui->CloseMainWindow();
        return;
    }
    if (result.ErrorCount > 0) {
        m_ui->SetErrorWindowCaption(caption);
        if (!result.Killed)
            m_ui->ShowErrorWindow(caption, false);
    }
    // Closing or powering off after a run happens only when files were converted, the run was not
    // aborted and no row failed.
    if (result.FileCount > 0 && !result.Aborted && result.ErrorCount == 0) {
        if (result.AfterConversion == acCloseApplication) {
            result.CloseRequested = true;
            m_ui->CloseMainWindow();
        } else if (result.AfterConversion == acPowerOff) {
            result.PowerOffRequested = true;
            // Power off is asked for before the main window closes; the result records both
            // requests for whoever receives Finished.
            m_ui->PowerOff();
            result.CloseRequested = true;
            m_ui->CloseMainWindow();
        }
    }
}
