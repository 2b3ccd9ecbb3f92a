#pragma once

#include "convert/BatchScript.h"
#include "convert/LoudnessPass.h"
#include "convert/OutputCommit.h"
#include "convert/OutputName.h"
#include "convert/Progress.h"
#include "convert/RowOutcome.h"
#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "settings/RunParams.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TAppStrings;
class TConsoleAbort;
class QThread;

// A conversion run as a job: it takes a snapshot of everything it needs when it is made (the
// checked rows, the controls, the run switches, the resolved tools, the texts), runs on a worker
// thread and reports by signals. It never reads the file list or any window afterwards; the front
// end that started it applies what the signals say. Several jobs may run side by side: a job keeps
// all its state to itself, and its abort reaches only its own ffmpeg.

// Colour of the progress window's status line.
enum class TStatusKind { Normal, OK, Error };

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
    QString TagsNotWritten;      // Main.TagsNotWritten (the output, then the reason)
    QString TagErrorFileMissing; // Main.TagErrorFileMissing
    QString TagErrorUnsupported; // Main.TagErrorUnsupported
    QString TagErrorReadOnly;    // Main.TagErrorReadOnly
    QString TagErrorWriteFailed; // Main.TagErrorWriteFailed
    QString CoverTooLarge;       // Main.CoverTooLarge (the output, then the picture's bytes)
    QString CoverNotWritten;     // Main.CoverNotWritten (the output, then the reason)
    QString PartialKept;         // Main.PartialKept (the name, the seconds made, the seconds asked)
    TOutputNameTexts OutputName;
    TCommitTexts Commit;
    TProgressTexts Progress;
    TLoudnessTexts Loudness;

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

struct TConversionResult
{
    TRunEnd End = TRunEnd::Finished;
    bool BatchExport = false; // the pass only built the batch script
    bool Aborted = false;     // Abort was pressed during the run
    bool Killed = false;      // ffmpeg had to be killed after the abort
    int ErrorCount = 0;
    int WarningCount = 0;          // outputs made whose tags could not be written
    int FileCount = 0;             // checked rows at the start
    std::vector<TRowOutcome> Rows; // every visited row as it ended, in list order
    QString Message;               // the text of a warning that ended the run
    bool ToolFailed = false;       // a tool could not be started: Message says why
    // What the user asked for after the run; the front end decides and carries it out.
    int AfterConversion = acDoNothing; // cbAfterConversion index
    bool CloseRequested = false; // the main window is to close (set by the job or the front end)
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

// One checked row of the file list as it was when the job was made.
struct TJobRow
{
    int Row = -1; // index in the list
    QString Path; // GetNgFullFileName
    bool Chapter = false;
    QString ChapterTitle;
    int ChapterNo = 0;
    int ChapterStartMs = 0;
    int ChapterEndMs = 0;
    bool ValidRow = false;
};

// Everything a job works with, copied when it is made.
struct TConversionSnapshot
{
    std::vector<TJobRow> Rows; // the checked rows in list order
    int ListRowCount = 0;      // rows of the list (automatic track numbering counts them)
    TMainControls Controls;
    TRunParams Run;
    TToolPaths Tools;
    TMP3TagsToWrite MP3TagsToWrite = mttwID3v1;
    TAACTagsToWrite AACTagsToWrite = attwAPE;
    TDriverTexts Texts = TDriverTexts::English();
    QString FFmpegNotFoundMessage; // the message for a missing ffmpeg
    bool BatchExport = false;      // only build (and write) the batch script
    QString BatchFileName;
    TBatchFormat BatchFormat = TBatchFormat::Script;
    int PauseMs = 0; // the pause before each row and before its output is named
    // Conversions that run side by side (at least 1). What the run reports is the same for every
    // number: rows end in list order with the names, statuses and error numbers they would get
    // one after the other.
    int SimultaneousConversions = 1;
};

class TConversionJob : public QObject
{
    Q_OBJECT
public:
    // abort: the token the job stops by; none makes a token of its own. A token given here may
    // also be set from outside, a signal handler for one (its Request is a lock-free store).
    explicit TConversionJob(TConversionSnapshot snapshot, std::shared_ptr<TConsoleAbort> abort = {},
                            QObject *parent = nullptr);
    // Aborts a job that still runs and waits for its thread.
    ~TConversionJob() override;

    const TConversionSnapshot &Snapshot() const { return m_snapshot; }

    // Runs the job on a thread of its own; the signals arrive queued on the receivers' threads.
    // A job runs once.
    void Start();
    // Runs the job on the calling thread and returns its result (the signals are emitted too).
    TConversionResult RunHere();
    bool IsRunning() const;
    // Waits for the job's thread to end.
    void Wait();

    // The Abort button: from any thread. ffmpeg gets "q" within 100 ms and is killed when it
    // still runs a second later; the row becomes "Aborted" and the run ends after it.
    void Abort();

Q_SIGNALS:
    // The preparation is done (ffmpeg found); rows follow unless fileCount is 0.
    void RunStarted(int fileCount);
    // A row moved on: it began (its input analysed), its output was named and its conversion
    // started, ffmpeg ended, or the row ended (with its final name, the entries it adds to the
    // error log and their numbers). Rows begin and end in list order, also with several
    // conversions at once. A row at which the run ends (its naming stopped the run, its folder or
    // settings failed, a tool could not start) ends as Failed with that fault.
    void RowChanged(const TRowOutcome &row);
    void ProgressChanged(const TProgressDisplay &display);
    // A message box captioned "Quelvo".
    void Warning(const QString &text);
    void Finished(const TConversionResult &result);

private:
    TConversionSnapshot m_snapshot;
    std::shared_ptr<TConsoleAbort> m_abort;
    std::unique_ptr<QThread> m_thread;
};

Q_DECLARE_METATYPE(TConversionResult)
Q_DECLARE_METATYPE(TProgressDisplay)
