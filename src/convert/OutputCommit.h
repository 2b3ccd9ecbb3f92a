#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <utility>

// Safe hand-over of a converted output. ffmpeg writes into a temporary file of our own next to
// the final name; only an output that is whole takes the final name, and never by replacing a file
// that must not be replaced. So a run that fails, is killed or shares the folder with another run
// never leaves a half-written or mixed file under a name a later run would take for done.

// The inputs of a run, by device and inode: an output name is an input however it is spelled
// (links, "./", repeated "/").
class TInputSet
{
public:
    // Remembers the file; a path that cannot be examined adds nothing.
    void Add(const QString &path);
    // True when path exists and is one of the remembered files.
    bool Contains(const QString &path) const;
    bool IsEmpty() const { return m_ids.empty(); }

private:
    std::set<std::pair<quint64, quint64>> m_ids;
};

// True when the final name is something other than a regular file or nothing (a device, a pipe):
// such a target is written directly, never replaced.
bool WritesDirectly(const QString &finalPath);

// The temporary file for an output: ".<name>.quelvo-<pid>-XXXXXX<ext>" in the output's folder,
// created exclusively (so no two runs ever share one) and empty. The extension stays, because the
// muxer and the tag writer choose by it. On failure Path is empty and Errno tells why.
struct TTempOutput
{
    QString Path;
    int Errno = 0;
};
TTempOutput CreateTemporaryOutput(const QString &finalPath);

// Why an output is not kept.
enum class TOutputFault {
    None,             // whole: keep it
    Empty,            // stopped before anything was converted: removed without an error
    NothingEncoded,   // ffmpeg ended well but the output holds no audio frame
    InputInvalid,     // ffmpeg says the input is invalid
    NoSpace,          // no space left on the device (or the quota is used up)
    PermissionDenied, // permission denied, read-only file system
    WriteError,       // another write error (trailer, muxing, I/O)
    Killed,           // ffmpeg died by a signal
    Aborted,          // the user aborted and ffmpeg did not end by itself
    Incomplete,       // clearly shorter than expected
    Failed,           // another failure exit code
};

// What is known about one ffmpeg run and its output.
struct TOutputCheck
{
    int ExitCode = 0;
    QStringList Lines;     // ffmpeg's output, unfiltered
    qint64 Size = -1;      // bytes of the output; -1 when it is not a regular file
    qint64 ExpectedMs = 0; // length the output should have (ReportedTimeMs); 0 or less: unknown
    qint64 ActualMs = -1;  // length the output has; below 0 when unknown
    bool StopRequested = false;
    // Length the analysis of the source promised for the part asked for (the whole file, a
    // chapter, a range); 0 or less: unknown. Measured against it whatever ffmpeg reported, so a
    // source that stops long before its header says fails even when ffmpeg calls it done.
    qint64 AskedMs = 0;
};

struct TOutputVerdict
{
    TOutputFault Fault = TOutputFault::None;
    int Signal = 0; // for Killed
    bool Keep() const { return Fault == TOutputFault::None; }
    // A failure of the row (an empty output is not one).
    bool Failed() const { return Fault != TOutputFault::None && Fault != TOutputFault::Empty; }
};

// Judges from the exit code, ffmpeg's own words, the size and the length. A run the user stopped
// with "q" that ffmpeg ended properly is kept as the usable part it is.
TOutputVerdict JudgeOutput(const TOutputCheck &check);
// True when ffmpeg's output says that no audio was encoded ("Output file is empty, nothing was
// encoded", or a summary of "audio:0kB").
bool ReportsNothingEncoded(const QStringList &lines);
// Judges a finished conversion that wrote into target: gathers the size and, for a run that looks
// successful, the length ffmpeg reported against the length the file holds. The file is read again
// (ProbeDurationMs) only when it does not match ffmpeg's report (OutputMatchesReport); otherwise
// it holds what ffmpeg reported writing. direct: target is a device written in place (nothing to
// measure).
// askedMs: the length the source's analysis promised for the part asked (0: unknown).
TOutputVerdict JudgeFinishedRun(int exitCode, const QStringList &lines, bool stopRequested,
                                const QString &target, bool direct, const QString &ffmpegPath,
                                qint64 askedMs = 0);
// True when ffmpeg's output reports that writing failed.
bool HasWriteError(const QStringList &lines);
// The fault an errno of our own file operations stands for.
TOutputFault FaultOfErrno(int err);
// True when actualMs falls short of expectedMs by more than rounding, padding or a slightly
// shorter audio track explain.
bool IsClearlyShorter(qint64 actualMs, qint64 expectedMs);
// The output time of ffmpeg's last progress line ("time=00:01:02.50"): how much ffmpeg says it
// wrote. -1 when there is none. Unlike the input's stated length it is not misled by a header
// that claims more than the input holds.
qint64 ReportedTimeMs(const QStringList &lines);
// The output's length as ffmpeg finds it reading the file to its end; 0 when ffmpeg reads no
// packet of it (it cannot even open it as media); -1 when it cannot be told (no such file, no
// ffmpeg).
qint64 ProbeDurationMs(const QString &ffmpegPath, const QString &file);
// The output size of ffmpeg's last progress line ("size=     470kB", "470KiB") in bytes: what
// ffmpeg says the finished file holds. -1 when there is none ("size=N/A").
qint64 ReportedSizeBytes(const QStringList &lines);
// True when ffmpeg printed the muxer's summary ("video:0kB audio:470kB ... muxing overhead"),
// which it does only after the file's trailer was written.
bool HasMuxerSummary(const QStringList &lines);
// True when ffmpeg's own report accounts for the file as it is: the summary was printed and the
// file holds the bytes the last progress line names (within its rounding to whole kilobytes).
// Only an output that does not match has to be read again to learn its length.
bool OutputMatchesReport(const QStringList &lines, qint64 size);

// The lines that name the failure: the last few lines of ffmpeg's output that say what went wrong.
QStringList FailureLines(const QStringList &lines, int max = 5);
// ffmpeg's output for the error log: the noise removed, but the lines that name the failure kept
// even where the noise filter would drop them.
QStringList LogOutputLines(const QStringList &lines);

// Gives the temporary file its final name.
enum class TCommitPolicy { Rename, Overwrite, Skip };
struct TCommitResult
{
    bool Ok = false;
    QString Final;        // the name it got
    bool Renamed = false; // the final name had appeared meanwhile; it took the next free name
    bool Skipped = false; // the final name had appeared and the policy is skip; temp removed
    int Errno = 0;
};
// Never replaces an existing file unless the policy is overwrite, and never replaces an input of
// the run. On a clash under rename the next free "_001" name is taken.
TCommitResult CommitOutput(const QString &temp, const QString &finalPath, TCommitPolicy policy,
                           const TInputSet &inputs);

// Headlines of an error-log entry; "%s" receive the row number, the input and (for Killed) the
// signal number, in that order.
struct TCommitTexts
{
    QString InputDamaged = QStringLiteral("File no %s \"%s\" is probably damaged!");
    QString NoSpace =
        QStringLiteral("File no %s \"%s\" could not be converted: No space left on device!");
    QString PermissionDenied =
        QStringLiteral("File no %s \"%s\" could not be converted: Permission denied!");
    QString WriteError = QStringLiteral(
        "File no %s \"%s\" could not be converted: the output could not be written!");
    QString Killed =
        QStringLiteral("File no %s \"%s\" could not be converted: ffmpeg was killed by signal %s!");
    QString Aborted =
        QStringLiteral("File no %s \"%s\" could not be converted: the conversion was aborted!");
    QString Incomplete =
        QStringLiteral("File no %s \"%s\" could not be converted: the output is incomplete!");
    QString NothingEncoded =
        QStringLiteral("File no %s \"%s\" could not be converted: nothing was encoded: the input "
                       "holds no decodable audio!");
    // "%s" receive the output's length and the length asked for, in seconds.
    QString LengthShort = QStringLiteral("The output holds %s s of the %s s the input promised.");
    QString Failed = QStringLiteral("File no %s \"%s\" could not be converted!");
    // "%s" receive the path and the system's reason.
    QString CantCreateOutput = QStringLiteral("Could not create the output file \"%s\": %s");
    QString CantNameOutput = QStringLiteral("Could not give the output file its name \"%s\": %s");
};

// The name a kept partial output gets: "<name>.partial.<ext>" beside the final name, so no later
// run takes the fragment for the whole output.
QString PartialOutputName(const QString &finalPath);
// format with each "%s" replaced in turn by the next argument.
QString FormatPlaceholders(const QString &format, const QStringList &args);

// The first line of the log entry for a failure.
QString FailureHeadline(const TCommitTexts &texts, const TOutputVerdict &verdict, int rowNumber,
                        const QString &input);
// The entry text: the headline, "ExitCode: " + code, then the lines.
QString OutputFailureText(const QString &headline, int exitCode, const QStringList &lines);
// One line for the log: format (CantCreateOutput or CantNameOutput) with the path and the system's
// reason for err.
QString SystemErrorLine(const QString &format, const QString &path, int err);
