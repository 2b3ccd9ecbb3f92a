#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// Following ffmpeg's progress while it converts, enforcing an abort, and cleaning ffmpeg's
// collected output for the error log. Nothing here touches a window: the tracker produces a plain
// display record that the progress window or the terminal progress of an unattended run shows.

// The values read from one ffmpeg progress entry, e.g.
// "size=     512kB time=00:00:32.65 bitrate= 128.4kbits/s speed=31.2x".
struct TProgressEntry
{
    bool TimeFound = false;
    QString TimeText;   // as ffmpeg wrote it, e.g. "00:00:32.65"
    qint64 Seconds = 0; // the time rounded to whole seconds (halves to even); 0 when not found
    bool SizeFound = false;
    QString SizeText; // "512.00 KB" for a kB count, else as ffmpeg wrote it ("1024KiB", "N/A")
    bool BitrateFound = false;
    QString BitrateText; // "128.4 kbits/s"
    bool SpeedFound = false;
    QString SpeedText; // "31.2x"
};

TProgressEntry ParseProgressEntry(const QString &entry);

// The state of one conversion run, shared by the driver, the tracker and the windows.
struct TRunState
{
    bool ConversionRunning = false;
    qint32 RunFileNo = 0;           // number (from 1) of the file being converted
    qint32 RunFileCount = 0;        // checked rows when the run started
    qint64 ProgressDurationSec = 0; // length of the part being converted; 0 or less: unknown
    bool StopRequested = false;     // Abort was pressed; the run ends after the current file
    bool KillRequested = false;     // the abort grace time passed; the hook kills ffmpeg
    QStringList OutputLines;        // output of the current ffmpeg run (filled by RunConsole)
};

// The language texts the tracker composes its lines from (English defaults).
struct TProgressTexts
{
    QString ConvertingFile = QStringLiteral("Converting file:");
    QString ConversionComplete = QStringLiteral("Complete:");
    QString ProgressLabel = QStringLiteral("Progress:");
    QString AppTitle = DefaultAppTitle();

    // "Quelvo 1.3  [64-bit]", the bracket telling the build's pointer width.
    static QString DefaultAppTitle();
};

// What a progress view shows. Texts the tracker has not produced yet are empty.
struct TProgressDisplay
{
    int Percent = 0;     // the last percentage above 0 of the current file
    int BarPosition = 0; // 0 ... 100
    QString StatusText;  // "Converting file: 2 / 5  ::::  Complete: 37 %"
    QString AppTitle;    // "2 / 5  ::::  37% Quelvo 1.3  [64-bit]"
    QString Caption;     // "Progress: 37% (2 / 5)"
    QString TimeText;    // "00:00:32.65 / 00:03:00"
    QString SizeText;
    QString BitrateText;
    QString SpeedText;
    // Which row and how far: what a view of several files running at once and the time-left
    // estimate need. Row is the list row (-1 before the first file); the seconds are media
    // seconds of the part being converted (0 when its length is unknown).
    int Row = -1;
    double DoneSeconds = 0;
    double DurationSeconds = 0;

    bool operator==(const TProgressDisplay &) const = default;
};

// Console operations the abort needs; the defaults are the runner's SendToConsole and TerminateApp.
struct TConsoleControl
{
    std::function<bool(const QByteArray &)> Send;
    std::function<bool(const QString &appPath)> Terminate;
    std::function<bool()> ChildRunning;
    static TConsoleControl Default();
};

enum class TAbortResult {
    AlreadyStopping, // a second press: nothing more happens
    Stopping,        // "q" was sent; ffmpeg is killed if it goes on after the grace time
    NotRunning       // no run: the caller closes its window
};

class TProgressTracker
{
public:
    using TClock = std::function<qint64()>; // monotonic milliseconds

    explicit TProgressTracker(TRunState &state, TProgressTexts texts = {});

    void SetTexts(const TProgressTexts &texts) { m_texts = texts; }
    // The ffmpeg executable whose children a forced abort kills.
    void SetFFmpegPath(const QString &path) { m_ffmpegPath = path; }
    // Called after the display record changed.
    void SetDisplayChanged(std::function<void(const TProgressDisplay &)> changed)
    {
        m_displayChanged = std::move(changed);
    }
    void SetConsoleControl(TConsoleControl control) { m_console = std::move(control); }
    void SetClock(TClock clock) { m_clock = std::move(clock); }
    void SetKillDelayMs(qint64 ms) { m_killDelayMs = ms; } // 1000 by default
    void SetKillWaitMs(qint64 ms) { m_killWaitMs = ms; }   // 500 by default

    // The line hook for RunConsole: reads the newest progress entry from OutputLines (the line
    // itself is not used) and enforces a requested abort. Silent ticks only do the latter.
    void conev(const QString &OutputLine, bool isTick);
    std::function<void(const QString &, bool)> Hook();

    // The Abort button (also closing the window during a run).
    TAbortResult Abort();
    // Turns a pending abort into a kill once the grace time has passed; conev calls it too.
    void CheckAbortTimer();

    const TProgressDisplay &Display() const { return m_display; }
    // For the driver's own changes (bar 0/100, status texts, empty value lines between files);
    // call NotifyDisplay() afterwards.
    TProgressDisplay &EditDisplay() { return m_display; }
    void NotifyDisplay();
    // Empties the time, size, bit-rate and speed lines (before each file).
    void ClearValues();

    TRunState &State() { return m_state; }

    // Lines of OutputLines looked at so far: reading ffmpeg's output costs one look per line,
    // however long its banner before the progress entries.
    qint64 LinesExamined() const { return m_linesExamined; }

private:
    // Where the reading of OutputLines stands. ffmpeg reports progress only after it has listed
    // the output ("Output #0, ..." followed by its indented metadata and stream lines); everything
    // before, the input's metadata among it, can hold any text, "time=" and "size=" too, so
    // progress entries count only after that listing. Metadata values never start a line at the
    // margin (ffmpeg indents their continuation lines); the output header itself may (a file name
    // holding a line break), so the listing ends only after its first stream line. Only the last
    // entry of OutputLines can still change (the runner replaces it); every entry before it is
    // read once.
    struct TOutputScan
    {
        enum class TPhase { BeforeOutput, OutputHeader, OutputStreams, Progress };
        TPhase Phase = TPhase::BeforeOutput;
        qsizetype LastRelevant = -1; // newest progress or "Multiple frames" entry after the listing
        qsizetype Done = 0;          // entries [0, Done) have been read
    };
    void ScanLine(TOutputScan &scan, const QString &line, qsizetype index);

    void EnforceKill();
    void UpdateFromOutput();
    qint64 Now() const;

    TOutputScan m_scan;
    qint64 m_linesExamined = 0;

    TRunState &m_state;
    TProgressTexts m_texts;
    TProgressDisplay m_display;
    QString m_ffmpegPath;
    std::function<void(const TProgressDisplay &)> m_displayChanged;
    TConsoleControl m_console;
    TClock m_clock;
    qint64 m_killDelayMs = 1000;
    qint64 m_killWaitMs = 500;
    bool m_abortTimerActive = false;
    qint64 m_abortTimeMs = 0;
};

// Percentage of a position within a length, rounded half to even and limited to 0 ... 100;
// 0 when the length or the position is not above 0.
int ProgressPercent(qint64 seconds, qint64 durationSec);

// Removes ffmpeg's banner and known noise lines (in one pass, however many there are).
void FilterOutputLines(QStringList &lines);
// True for a line FilterOutputLines removes.
bool IsOutputNoiseLine(const QString &line);
