#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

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
// is also called at least every 100 ms with isTick = true and an empty line, so a caller can keep a
// user interface live or abort.
using TConsoleLineHook = std::function<void(const QString &line, bool isTick)>;

struct TConsoleCommand
{
    QString Exe;                      // full path of the program
    QStringList Arguments;            // handed over one by one; no shell, no splitting
    bool BareLineFeedEndsLine = true; // a LF without CR before it ends the line like CR LF
};

// Runs the command; returns its exit code, or 128 + signal number when it died by a signal.
// WorkDir empty means the program folder. Throws std::runtime_error when the program cannot be
// started (a missing file, for one).
int RunConsole(const TConsoleCommand &command, QStringList &Lines,
               const TConsoleLineHook &hook = {}, const QString &WorkDir = {});

// Writes the bytes to the running child's standard input; false when no child runs or the write
// fails.
bool SendToConsole(const QByteArray &text);

// The text as 8-bit bytes (UTF-8 here) for SendToConsole.
QByteArray ToOemText(const QString &text);

// Kills every child that RunConsole started on the calling thread whose program path is AppPath (a
// relative path is made absolute first). True when at least one was killed. Tools that other
// threads run at the same time (analyses on a worker pool) are left alone.
bool TerminateApp(const QString &AppPath);

// True while a child started by RunConsole runs.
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
