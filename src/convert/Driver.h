#pragma once

#include "convert/ConversionJob.h"
#include "convert/ErrorLog.h"
#include "convert/Progress.h"
#include "settings/AppParams.h"
#include "settings/EncoderControls.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class TFileList;
class TAppStrings;

// The conversion run as the front end sees it. The work (analysing, naming, ffmpeg, tags, dates,
// the batch script) is a TConversionJob on a thread of its own; the driver starts it and shows
// what it reports. Everything a window would do during the run goes through TConversionUi, so the
// run works the same with a window, on a terminal or in a test.

// The window side of a run. Every member has a do-nothing default; the main window, the
// unattended terminal run and the tests override what they show.
class TConversionUi
{
public:
    virtual ~TConversionUi() = default;

    // Main window lock for the length of a run.
    virtual void DisableAll() {}
    virtual void EnableAll() {}
    // Stops a running playback before a run.
    virtual void ClosePreview() {}

    // Progress window.
    virtual void ShowProgressWindow() {}
    virtual void ProgressChanged(const TProgressDisplay &display) { Q_UNUSED(display); }
    // The input and output file and the status line of the row that changed last.
    virtual void ProgressInputFile(const QString &path) { Q_UNUSED(path); }
    virtual void ProgressOutputFile(const QString &path) { Q_UNUSED(path); }
    virtual void ProgressStatus(const QString &text, TStatusKind kind)
    {
        Q_UNUSED(text);
        Q_UNUSED(kind);
    }
    virtual void SetAbortCaption(const QString &caption) { Q_UNUSED(caption); }
    // Clean-up: the application title and the progress window's caption return to their idle
    // texts; the window hides itself when its "Close after conversion" box is checked.
    virtual void RunFinished(const QString &appTitle, const QString &progressCaption)
    {
        Q_UNUSED(appTitle);
        Q_UNUSED(progressCaption);
    }

    // A row moved on: it began (Analysing, after its analysis), its output was named
    // (Converting), ffmpeg ended (Finishing), or it ended (a final state, its status written to
    // the list and its entries to the error log). With several conversions at once the rows'
    // reports interleave; each names its row. A row at which the run ended is not reported.
    virtual void RowChanged(const TRowOutcome &row) { Q_UNUSED(row); }

    // A warning message box captioned "Quelvo".
    virtual void ShowWarning(const QString &text) { Q_UNUSED(text); }
    // The error window with the log; modal at the automatic close of an unattended run.
    virtual void SetErrorWindowCaption(const QString &caption) { Q_UNUSED(caption); }
    virtual void ShowErrorWindow(const QString &caption, bool modal)
    {
        Q_UNUSED(caption);
        Q_UNUSED(modal);
    }

    // Ending the program after a run.
    virtual void HideMainAndProgress() {}
    virtual void CloseMainWindow() {}
    // Switching the computer off after a run. Only the main window connects this to
    // SystemPowerOff(); every other user leaves it doing nothing.
    virtual void PowerOff() {}
};

// Asks the system to power off (systemctl poweroff). The result is not reported.
void SystemPowerOff();

// How many conversions a run with these parameters runs at once (a -JOBS= of the command line
// wins over the setting); the batch script is made in one pass.
int RunSimultaneousConversions(const TAppParams &params);

// The front end's side of a conversion run, on the file list's thread: takes the snapshot, starts
// the job, applies what its signals report to the file list, the error log and the windows, and
// after the run carries out what the result asks for (the error window, closing, power off).
class TConversionDriver : public QObject
{
    Q_OBJECT
public:
    // The records are read when a run starts; the tools are the session's resolved ones.
    TConversionDriver(TFileList &list, const TMainControls &controls, const TAppParams &params,
                      const TToolPaths &tools, TErrorLog &log, QObject *parent = nullptr);
    ~TConversionDriver() override;

    // The window side; nullptr restores the do-nothing default. Not owned.
    void SetUi(TConversionUi *ui);
    void SetTexts(const TDriverTexts &texts);
    // The pause before each row and before its output is named (0 by default).
    void SetPauseMs(int ms) { m_pauseMs = ms; }

    // "Convert": starts a job over every checked row. False when a run is in progress.
    bool actConvertExecute();
    // "Save batch script...": the same pass without ffmpeg; the script (or the job list) is
    // written to fileName when the pass ends by itself. False when a run is in progress.
    bool SaveBatchScript(const QString &fileName, TBatchFormat format = TBatchFormat::Script);
    // The Abort button.
    void Abort();
    // The token the next jobs stop by (none: each job makes its own). Once requested, it stops
    // every job that uses it.
    void SetAbortToken(std::shared_ptr<TConsoleAbort> abort) { m_abort = std::move(abort); }

    bool Running() const { return m_job != nullptr; }
    // The running job (nullptr when idle).
    TConversionJob *Job() const { return m_job.get(); }
    const TConversionResult &LastResult() const { return m_result; }

    // The snapshot a run would take now.
    TConversionSnapshot TakeSnapshot(bool batchExport, const QString &batchFileName) const;

Q_SIGNALS:
    // After the clean-up and the after-run actions.
    void Finished(const TConversionResult &result);

private:
    bool Start(bool batchExport, const QString &batchFileName,
               TBatchFormat format = TBatchFormat::Script);
    void OnRunStarted(int fileCount);
    void OnRowChanged(const TRowOutcome &row);
    void RowEnded(const TRowOutcome &row);
    void OnFinished(const TConversionResult &result);
    void AfterRun(TConversionResult &result);

    TFileList &m_list;
    const TMainControls &m_controls;
    const TAppParams &m_params;
    const TToolPaths &m_tools;
    TErrorLog &m_log;
    TConversionUi m_noUi;
    TConversionUi *m_ui = &m_noUi;
    TDriverTexts m_texts;
    int m_pauseMs = 0;
    std::shared_ptr<TConsoleAbort> m_abort;
    std::unique_ptr<TConversionJob> m_job;
    TConversionResult m_result;
    QHash<int, QString> m_outputShown; // the output each running row showed last
};
