#pragma once

#include "core/AppParams.h"
#include "core/BatchScript.h"
#include "core/EncoderControls.h"
#include "core/EncodingParams.h"
#include "core/ErrorLog.h"
#include "core/OutputCommit.h"
#include "core/OutputName.h"
#include "core/Progress.h"
#include "media/VideoFileInfo.h"

#include <QString>
#include <memory>
#include <vector>

class TFileList;
class TAppStrings;

// The conversion run: walks the checked rows of the file list in order and, for each, analyses
// the input, names the output, composes and runs the ffmpeg command, judges it by the exit code,
// writes tags and file dates, logs failures and shows the outcome in the row's status. The same
// pass without ffmpeg builds the batch script. Everything a window would do during the run goes
// through TConversionUi, so the run works the same with a window, on a terminal or in a test.

// Colour of the progress window's status line.
enum class TStatusKind { Normal, OK, Error };

// The window side of a run. Every member has a do-nothing default; the main window, the
// unattended terminal run and the tests override what they show.
class TConversionUi
{
public:
    virtual ~TConversionUi() = default;

    // Main window lock for the length of a run.
    virtual void DisableAll() {}
    virtual void EnableAll() {}
    // Lets pending window events run (the Abort button among them).
    virtual void ProcessMessages() {}
    // Stops a running playback before a run.
    virtual void ClosePreview() {}

    // Progress window.
    virtual void ShowProgressWindow() {}
    virtual void ProgressChanged(const TProgressDisplay &display) { Q_UNUSED(display); }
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

    // A row begins (after its analysis) and ends (with its status written).
    virtual void RowStarted(int row, int fileNo, int fileCount, const QString &input)
    {
        Q_UNUSED(row);
        Q_UNUSED(fileNo);
        Q_UNUSED(fileCount);
        Q_UNUSED(input);
    }
    virtual void RowFinished(int row, const QString &status, int exitCode)
    {
        Q_UNUSED(row);
        Q_UNUSED(status);
        Q_UNUSED(exitCode);
    }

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

// The language texts of a run (English by default).
struct TDriverTexts
{
    QString Error;               // Main.Error, "Error" -> "Error (1)"
    QString Errors;              // Main.Errors, the error window's caption after a run
    QString ErrorsCaption;       // Errors.Caption, its caption during the run
    QString Aborted;             // Main.Aborted
    QString Abort;               // Main.Abort
    QString Close;               // Main.Close
    QString PleaseWait;          // Main.PleaseWait
    QString CantCreateDirectory; // Main.CantCreateDirectory ("%s" receives the folder)
    QString FFmpegNotExists;     // Main.FFmpegNotExists
    QString ProgressCaption;     // Progress.Caption
    QString Auto;                // Main.Auto
    TOutputNameTexts OutputName;
    TCommitTexts Commit;
    TProgressTexts Progress;

    static TDriverTexts FromAppStrings(const TAppStrings &strings);
    static TDriverTexts English();
};

// How a run ended.
enum class TRunEnd {
    Finished,            // every checked row was visited, or the run stopped after an abort
    Busy,                // a run was already in progress; nothing happened
    NoFFmpeg,            // no ffmpeg: the missing-ffmpeg message, no row touched
    NothingChecked,      // no checked row
    OutputNameMessage,   // the output naming reported a message (a -OUTDIR= folder)
    CantCreateDirectory, // the output folder could not be created
    InvalidSettings,     // an encoder setting is invalid
};

// What happened to one visited row.
struct TRowResult
{
    int Row = -1;
    int FileNo = 0;
    QString Input;
    QString Output;
    QString Status;
    int ExitCode = 0;
    bool Skipped = false; // the output existed and the policy is skip
    bool Failed = false;  // ffmpeg failed, or its output was not whole or could not be named
    bool Aborted = false;
};

struct TConversionResult
{
    TRunEnd End = TRunEnd::Finished;
    bool Aborted = false; // Abort was pressed during the run
    bool Killed = false;  // ffmpeg had to be killed after the abort
    int ErrorCount = 0;
    int FileCount = 0; // checked rows at the start
    std::vector<TRowResult> Rows;
    QString Message;             // the text of a warning that ended the run
    bool CloseRequested = false; // the run asked the main window to close
    bool PowerOffRequested = false;
    bool BatchWritten = false;
    QString BatchError; // why the batch script could not be written

    // Every checked row converted or skipped by the policy.
    bool Succeeded() const { return End == TRunEnd::Finished && !Aborted && ErrorCount == 0; }
    // The run ended before it could convert anything.
    bool CouldNotStart() const { return End != TRunEnd::Finished && End != TRunEnd::Busy; }
};

// The source's file dates, as read before a conversion.
struct TFileDates
{
    bool AccessRead = false;
    qint64 AccessSec = 0;
    qint64 AccessNsec = 0;
    bool ModifyRead = false;
    qint64 ModifySec = 0;
    qint64 ModifyNsec = 0;
};
// Reads the last-access and last-modification times at full precision; false when the file
// cannot be examined. Linux keeps no settable creation time, so none is read.
bool ReadFileDates(const QString &fileName, TFileDates &dates);
// Gives the file the dates that were read; false when that fails.
bool WriteFileDates(const QString &fileName, const TFileDates &dates);

class TConversionDriver
{
public:
    TConversionDriver(TFileList &list, TMainControls &controls, TAppParams &params,
                      TRunState &state, TProgressTracker &tracker, TErrorLog &log,
                      TBatchScript &script);
    ~TConversionDriver();
    TConversionDriver(const TConversionDriver &) = delete;
    TConversionDriver &operator=(const TConversionDriver &) = delete;

    // The window side; nullptr restores the do-nothing default. Not owned.
    void SetUi(TConversionUi *ui);
    void SetTexts(const TDriverTexts &texts);
    // The pause before each row and before its output is named (0 by default).
    void SetPauseMs(int ms) { m_pauseMs = ms; }

    // "Convert": converts every checked row.
    TConversionResult actConvertExecute();
    // "Save batch script...": the same pass without ffmpeg; the script is written to fileName
    // when the pass ends by itself.
    TConversionResult SaveBatchScript(const QString &fileName);

    bool BatchExport() const { return m_batchExport; }
    const QString &BatchFileName() const { return m_batchFileName; }
    const TEncodingParams &CurrentEncodingParams() const { return m_ep; }
    const TVideoFileInfo &CurrentFileInfo() const { return *m_fileInfo; }

private:
    enum class TRowOutcome { Next, Leave, EndRun };

    TConversionResult Run();
    TRowOutcome ConvertRow(int row, TConversionResult &result);
    void AnalyseInput(const QString &in);
    void CleanUp();
    void AfterRun(TConversionResult &result);
    void ShowStatus(const QString &text, TStatusKind kind);
    void EndWithWarning(TConversionResult &result, TRunEnd end, const QString &text);
    TEncodingContext EncodingContext();
    TOutputRunParams OutputRunParams() const;
    TCommitPolicy CommitPolicy() const;
    void LogFailure(int row, const QString &in, const TOutputVerdict &verdict, int exitCode,
                    const QStringList &lines);
    void Pause() const;
    bool Stopping() const { return m_state.StopRequested || m_state.KillRequested; }
    int NextCheckedRow(int after) const;
    void Prefetch();
    void FinishPending();

    TFileList &m_list;
    TMainControls &m_controls;
    TAppParams &m_params;
    TRunState &m_state;
    TProgressTracker &m_tracker;
    TErrorLog &m_log;
    TBatchScript &m_script;
    TConversionUi m_noUi;
    TConversionUi *m_ui = &m_noUi;
    TDriverTexts m_texts;
    int m_pauseMs = 0;
    bool m_batchExport = false;
    QString m_batchFileName;
    bool m_stopSeen = false;
    TEncodingParams m_ep;
    std::unique_ptr<TVideoFileInfo> m_fileInfo;

    // The next row's analysis, made while the current row's ffmpeg runs (see Prefetch).
    struct TPrefetch;
    std::unique_ptr<TPrefetch> m_prefetch;
    QString m_fileInfoPath; // the file m_fileInfo describes, and its stamp at the analysis
    struct TStampHolder;
    std::unique_ptr<TStampHolder> m_fileInfoStamp;
    int m_currentRow = -1;
    int m_prefetchTried = -1; // the row the last look-ahead was made for
    TInputSet m_runInputs;    // every checked row's input: no output may replace one

    // The tags and dates of the last converted row, written while the next row's ffmpeg runs or
    // when the loop ends (see FinishPending).
    struct TFinishJob;
    std::unique_ptr<TFinishJob> m_finish;
};
