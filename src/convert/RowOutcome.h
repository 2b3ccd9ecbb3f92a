#pragma once

#include "convert/OutputCommit.h"
#include "convert/OutputName.h"
#include "tags/CoverArt.h"
#include "tags/Tags.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// Where a row of a conversion run stands. A row goes Pending -> Analysing -> Converting ->
// Finishing -> one of the final states; a row skipped at its naming goes from Analysing straight
// to Skipped, a row the run stopped before could not be named from Analysing to Aborted.
enum class TRowState {
    Pending,          // not begun
    Analysing,        // begun: its input analysed, its output being named
    Converting,       // its output named; its command made and run (a batch export only makes it)
    Finishing,        // ffmpeg has ended: the output is judged, tagged and dated
    Done,             // the output has its final name
    DoneWithWarnings, // the output has its final name; tags or cover could not be written
    Skipped,          // the output existed and the policy is skip
    Failed,           // no output; Fault says why
    Aborted,          // stopped by an abort (a part made before it may be kept)
};

// Why a row failed, or what its warnings are about.
enum class TRowFault {
    None,
    OutputName, // the naming stopped the run (a -OUTDIR= folder that could not be made)
    Folder,     // the output folder could not be created: the run ends
    Settings,   // an encoder setting is invalid: the run ends
    ToolStart,  // a tool could not be started: the run ends
    Conversion, // ffmpeg failed or its output was not whole: OutputFault says how
    Commit,     // the whole output could not take its final name
    Partial,    // the part made before an abort could not be kept under a name of its own
    Tags,       // the output's tags could not be written
    Cover,      // the source's cover could not be copied into the output
};

// A fault that ends the whole run at its row: the row gets no status, the run's result and
// its warning say why.
bool RowFaultEndsRun(TRowFault fault);
bool IsFinalRowState(TRowState state);

// An entry of the error log a row made: numbered for a failure, 0 for a warning.
struct TRowLogEntry
{
    QString Text;
    int Number = 0;
    bool operator==(const TRowLogEntry &) const = default;
};

// Everything known about one row of a run at one change: the job sends a fresh copy each time
// the row moves on, and the front ends make what they show of it (RowStatus.h).
struct TRowOutcome
{
    int Row = -1;      // index in the list
    int FileNo = 0;    // 1-based among the checked rows
    int FileCount = 0; // the checked rows of the run
    QString Input;
    TRowState State = TRowState::Pending;
    TRowFault Fault = TRowFault::None;
    TOutputFault OutputFault = TOutputFault::None; // how the output was judged
    QString Reason; // the fault in words (the run's message for a fault that ends it)
    QString Output; // the output's name as decided so far; its final name once the row ended
    TOutputNote Note = TOutputNote::New; // how the output came by its name
    bool Converted = false;              // ffmpeg was started for the row
    QString Command;                     // the row's ffmpeg command for a POSIX shell (final names)
    int ExitCode = 0;
    // An abort whose part made so far was kept under Output: its length and the length asked.
    bool PartialKept = false;
    qint64 PartialMs = 0;
    qint64 AskedMs = 0; // 0: unknown
    TTagResult TagResult = TTagResult::Ok;
    TCoverStatus CoverStatus = TCoverStatus::NoCover;
    // The entries this row adds to the error log, in order; they come with the row's final state.
    QList<TRowLogEntry> LogEntries;
    // The integrated loudness the row measured (normalising or "tags only", LUFS); with the final
    // state of a row that ended well.
    std::optional<double> LoudnessLufs;

    bool IsFinal() const { return IsFinalRowState(State); }
};

Q_DECLARE_METATYPE(TRowOutcome)
