#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

// The console runner: starts one external tool at a time, merges its standard output and error,
// splits the bytes into entries and hands every delivered entry to a line hook.
//
// Entry rules: CR delivers the current line; LF only marks that the next delivery starts a new
// entry; a line reaching 20480 bytes is delivered as a new entry; after the child ends the line is
// delivered once more (so the list ends with an empty entry when the output ended with CR LF).
// A delivery with the new-entry mark appends an entry to Lines, otherwise it replaces the last one.
//
// Programs on Linux end their lines with LF alone, where a console in text mode would have turned
// every LF into CR LF. So by default the runner lets a LF that does not directly follow a CR end
// the line as CR LF would; without that, every line of ffmpeg's or ffprobe's output would be
// joined into one entry. TConsoleCommand::BareLineFeedEndsLine = false gives the plain rules.

// Called for every delivered line with the same text (UTF-8). While the child is silent the hook
// is also called at least every 100 ms with isTick = true and an empty line, so a caller can follow
// a silent child. A run's abort token is looked at just as often.
using TConsoleLineHook = std::function<void(const QString &line, bool isTick)>;

// An abort request for runs, set from any thread. A run that carries the token sends "q" to its
// child at its next look (at most 100 ms after the request) and kills the child when it still runs
// GraceMs after that, or at once after RequestKill. One token may serve several runs in turn: a
// run started after the request is stopped the same way.
class TConsoleAbort
{
public:
    void Request() noexcept { m_requested.store(true); }
    void RequestKill() noexcept
    {
        m_kill.store(true);
        m_requested.store(true);
    }
    bool Requested() const noexcept { return m_requested.load(); }
    bool KillRequested() const noexcept { return m_kill.load(); }
    // True when a run had to kill its child after the request.
    bool Killed() const noexcept { return m_killed.load(); }
    void NoteKilled() noexcept { m_killed.store(true); }
    int GraceMs() const noexcept { return m_graceMs.load(); }
    void SetGraceMs(int ms) noexcept { m_graceMs.store(ms); }

private:
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_kill{false};
    std::atomic<bool> m_killed{false};
    std::atomic<int> m_graceMs{1000};
};

struct TConsoleCommand
{
    QString Exe;                      // full path of the program
    QStringList Arguments;            // handed over one by one; no shell, no splitting
    bool BareLineFeedEndsLine = true; // a LF without CR before it ends the line like CR LF
    std::shared_ptr<TConsoleAbort> Abort =
        nullptr; // none: only SendToConsole and TerminateApp stop it
};

// One child process. Every child is forked by one long-lived launcher thread and gets SIGKILL
// when the program dies (PR_SET_PDEATHSIG), so no tool outlives Quelvo, and a child started from
// a short-lived thread is not taken down when that thread ends. The handle may be used from any
// thread; destroying it kills a child that still runs.
class TConsoleChild
{
public:
    // Starts the program with its standard output and error on outputFd (-1: inherited) and a
    // standard input pipe. Throws std::runtime_error when it cannot start.
    static std::unique_ptr<TConsoleChild> Start(const QString &exe, const QStringList &arguments,
                                                const QString &workDir = {}, int outputFd = -1);
    ~TConsoleChild();
    TConsoleChild(const TConsoleChild &) = delete;
    TConsoleChild &operator=(const TConsoleChild &) = delete;

    qint64 Pid() const;
    bool Finished() const;
    bool WaitFinished(int ms); // true once the child has ended
    int ExitCode() const;      // 128 + signal number after a death by signal
    bool Write(const QByteArray &bytes);
    void Kill();

private:
    struct TShared;
    explicit TConsoleChild(std::shared_ptr<TShared> shared);
    std::shared_ptr<TShared> m_shared;
};

// How a run went. A program that cannot be started (a missing file, for one) is a StartError, not
// an exception.
struct TConsoleRun
{
    QString StartError; // why the program could not be started; empty when it ran
    int ExitCode = -1;  // its exit code; 128 + signal number after a death by signal
    bool Started() const { return StartError.isEmpty(); }
};

// Runs the command to its end and returns how it went. WorkDir empty means the program folder.
TConsoleRun RunConsoleResult(const TConsoleCommand &command, QStringList &Lines,
                             const TConsoleLineHook &hook = {}, const QString &WorkDir = {});

// Writes the bytes to the running child's standard input; false when no child runs or the write
// fails.
bool SendToConsole(const QByteArray &text);

// The text as 8-bit bytes (UTF-8 here) for SendToConsole.
QByteArray ToOemText(const QString &text);

// Kills every child that RunConsoleResult started on the calling thread whose program path is
// AppPath (a relative path is made absolute first). True when at least one was killed. Tools that
// other threads run at the same time (analyses on a worker pool) are left alone; a conversion job
// stops its own child through the run's TConsoleAbort instead.
bool TerminateApp(const QString &AppPath);

// True while a child started by RunConsoleResult runs.
bool ConsoleChildRunning();

// The byte splitter on its own, so the entry rules can be tested on byte sequences.
class TConsoleLineSplitter
{
public:
    explicit TConsoleLineSplitter(QStringList &lines, TConsoleLineHook hook = {},
                                  bool bareLineFeedEndsLine = false);
    void feed(const char *data, qsizetype size);
    void finish(); // the final delivery after the child ended
private:
    void deliver();
    QStringList &m_lines;
    TConsoleLineHook m_hook;
    QByteArray m_line;
    bool m_newEntry = true;
    bool m_bareLineFeedEndsLine = false;
    bool m_afterCr = false; // the previous byte was a CR (kept across feeds)
};
