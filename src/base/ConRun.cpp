#include "base/ConRun.h"

#include "base/Utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype MaxLineBytes = 20480;
constexpr qint64 ReadChunkBytes = MaxLineBytes + 1;
constexpr int TickMs = 100;
// How long a child that closed its output may keep running before it is killed.
constexpr int AfterEofWaitMs = 5000;
// How long output is still read after the child has ended while something else holds the pipe.
constexpr int AfterChildEndReadMs = 5000;
// A child killed by us (or one whose death we could not read) counts as killed by SIGKILL.
constexpr int KilledExitCode = 128 + 9;

// The program path as TerminateApp compares it: absolute, symbolic links resolved where the file
// exists. A bare name is looked up on PATH the way the process start does.
QString ComparablePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString absolute = path;
    if (!path.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(path);
        absolute = found.isEmpty() ? QDir::current().absoluteFilePath(path) : found;
    }
    const QFileInfo info(absolute);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A relative program path means the same file as in this process's current folder, not one below
// the child's working folder. A bare name is left for the PATH search of the process start.
QString ProgramPath(const QString &exe)
{
    if (!exe.contains(QLatin1Char('/')) || QDir::isAbsolutePath(exe))
        return exe;
    return QDir::current().absoluteFilePath(exe);
}

// The pipe that carries the child's standard output and error. Both ends are close-on-exec; the
// child gets the write end as its descriptors 1 and 2.
class TOutputPipe
{
public:
    static constexpr qsizetype EndOfOutput = -1;

    TOutputPipe()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("Cannot create the output pipe: ") +
                                     std::strerror(errno));
    }
    ~TOutputPipe()
    {
        CloseWriteEnd();
        ::close(m_fds[0]);
    }
    TOutputPipe(const TOutputPipe &) = delete;
    TOutputPipe &operator=(const TOutputPipe &) = delete;

    int WriteEnd() const { return m_fds[1]; }
    void CloseWriteEnd()
    {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }

    // Waits up to waitMs for output; returns the bytes read, 0 when nothing came, or EndOfOutput
    // once every writer has closed the pipe.
    qsizetype Read(char *buffer, size_t size, int waitMs)
    {
        pollfd pfd{m_fds[0], POLLIN, 0};
        const int ready = ::poll(&pfd, 1, waitMs);
        if (ready <= 0)
            return 0; // timeout or EINTR: the caller comes back
        const ssize_t got = ::read(m_fds[0], buffer, size);
        if (got > 0)
            return got;
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return 0;
        return EndOfOutput;
    }

private:
    int m_fds[2] = {-1, -1};
};

struct TRunningChild
{
    QProcess *Process = nullptr;
    QString ComparableExe;
    std::thread::id Owner = std::this_thread::get_id();
};

// The children started by RunConsole that have not ended yet. Normally there is one; a line hook
// that runs another tool (the message loop runs inside it) nests a second run, whose child is then
// the current one until it ends. Analyses may run tools on worker threads at the same time: each
// thread sees only its own children, so "q" and a kill always reach the run the caller started
// and a QProcess is only ever touched by the thread that owns it.
class TConsoleChildren
{
public:
    static TConsoleChildren &Instance()
    {
        static TConsoleChildren children;
        return children;
    }

    void Add(TRunningChild *child)
    {
        const std::lock_guard lock(m_mutex);
        m_children.push_back(child);
    }
    void Remove(TRunningChild *child)
    {
        const std::lock_guard lock(m_mutex);
        std::erase(m_children, child);
    }
    // The newest child of the calling thread.
    TRunningChild *Current() const
    {
        const std::lock_guard lock(m_mutex);
        const auto self = std::this_thread::get_id();
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            if ((*it)->Owner == self)
                return *it;
        }
        return nullptr;
    }
    // The calling thread's children; only they may be touched from here.
    std::vector<TRunningChild *> OwnChildren() const
    {
        const std::lock_guard lock(m_mutex);
        const auto self = std::this_thread::get_id();
        std::vector<TRunningChild *> own;
        for (TRunningChild *child : m_children) {
            if (child->Owner == self)
                own.push_back(child);
        }
        return own;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<TRunningChild *> m_children;
};

class TChildRegistration
{
public:
    explicit TChildRegistration(TRunningChild &child) : m_child(child)
    {
        TConsoleChildren::Instance().Add(&m_child);
    }
    // A run left early (an exception from the hook) must not leave its child behind.
    ~TChildRegistration()
    {
        TConsoleChildren::Instance().Remove(&m_child);
        if (m_child.Process->state() != QProcess::NotRunning) {
            m_child.Process->kill();
            m_child.Process->waitForFinished(-1);
        }
    }
    TChildRegistration(const TChildRegistration &) = delete;
    TChildRegistration &operator=(const TChildRegistration &) = delete;

private:
    TRunningChild &m_child;
};

bool IsRunning(const QProcess &process)
{
    return process.state() == QProcess::Running;
}

int ExitCodeOf(const QProcess &process)
{
    if (process.exitStatus() == QProcess::NormalExit)
        return process.exitCode();
    // On Unix QProcess reports the terminating signal's number as the exit code of a crash.
    const int signal = process.exitCode();
    return signal > 0 ? 128 + signal : KilledExitCode;
}

} // namespace

TConsoleLineSplitter::TConsoleLineSplitter(QStringList &lines, TConsoleLineHook hook,
                                           bool bareLineFeedEndsLine)
    : m_lines(lines), m_hook(std::move(hook)), m_bareLineFeedEndsLine(bareLineFeedEndsLine)
{
    m_line.reserve(MaxLineBytes);
}

void TConsoleLineSplitter::feed(const char *data, qsizetype size)
{
    const char *pos = data;
    const char *const end = data + size;
    const auto next = [end](const char *from, char c) {
        const void *hit = std::memchr(from, c, size_t(end - from));
        return hit ? static_cast<const char *>(hit) : end;
    };
    // The next CR and LF are found with memchr and kept until passed, so plain stretches are
    // never looked at byte by byte.
    const char *nextCr = next(pos, '\r');
    const char *nextLf = next(pos, '\n');
    while (pos < end) {
        if (nextCr < pos)
            nextCr = next(pos, '\r');
        if (nextLf < pos)
            nextLf = next(pos, '\n');
        if (pos == nextLf) {
            if (m_bareLineFeedEndsLine && !m_afterCr)
                deliver();
            m_newEntry = true;
            m_afterCr = false;
            ++pos;
            continue;
        }
        if (pos == nextCr) {
            deliver();
            m_afterCr = true;
            ++pos;
            continue;
        }
        m_afterCr = false;
        // Append the run of plain bytes in one go, never past the line limit.
        const char *const runEnd = std::min(
            {nextCr, nextLf, pos + std::min<qsizetype>(MaxLineBytes - m_line.size(), end - pos)});
        m_line.append(pos, runEnd - pos);
        pos = runEnd;
        if (m_line.size() >= MaxLineBytes) {
            m_newEntry = true;
            deliver();
        }
    }
}

void TConsoleLineSplitter::finish()
{
    deliver();
}

void TConsoleLineSplitter::deliver()
{
    const QString text = QString::fromUtf8(m_line);
    if (m_newEntry || m_lines.isEmpty())
        m_lines.append(text);
    else
        m_lines.last() = text;
    m_newEntry = false;
    m_line.resize(0); // keeps the capacity for the next line
    if (m_hook)
        m_hook(text, false);
}

int RunConsole(const TConsoleCommand &command, QStringList &Lines, const TConsoleLineHook &hook,
               const QString &WorkDir)
{
    // The output pipe is our own rather than QProcess's: only so can the loop see the end of the
    // output apart from the end of the child, and read until every writer has closed it.
    TOutputPipe output;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setProgram(ProgramPath(command.Exe));
    process.setArguments(command.Arguments);
    process.setWorkingDirectory(WorkDir.isEmpty() ? ProgramFolder() : WorkDir);
    const int childOutput = output.WriteEnd();
    process.setChildProcessModifier([childOutput] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::dup2(childOutput, STDOUT_FILENO);
        ::dup2(childOutput, STDERR_FILENO);
    });

    process.start(QIODevice::ReadWrite);
    const bool started = process.waitForStarted(-1);
    output.CloseWriteEnd();
    if (!started) {
        throw std::runtime_error(
            QStringLiteral("Cannot start \"%1\" in \"%2\": %3")
                .arg(command.Exe, process.workingDirectory(), process.errorString())
                .toStdString());
    }

    TRunningChild child{&process, ComparablePath(command.Exe)};
    const TChildRegistration registration(child);

    // The hook runs for every delivered line and, while nothing is delivered, at least every
    // TickMs so that a caller can keep its windows live while the child is silent.
    QElapsedTimer sinceHook;
    sinceHook.start();
    TConsoleLineSplitter splitter(
        Lines,
        [&hook, &sinceHook](const QString &line, bool isTick) {
            sinceHook.restart();
            if (hook)
                hook(line, isTick);
        },
        command.BareLineFeedEndsLine);
    // Restarted also without a hook: the read wait is measured from it, and a clock left running
    // would make every later wait zero, a busy loop for as long as the child runs.
    const auto tickIfDue = [&] {
        if (sinceHook.elapsed() >= TickMs) {
            sinceHook.restart();
            if (hook)
                hook(QString(), true);
        }
    };

    // Read until every writer has closed the pipe. Something the child left behind may keep it
    // open after the child has ended; that is read for a bounded time only, so a run cannot hang
    // on a process nobody can stop.
    char buffer[ReadChunkBytes];
    QElapsedTimer sinceExitCheck;
    sinceExitCheck.start();
    QElapsedTimer sinceChildEnded;
    for (;;) {
        const int waitMs = int(std::clamp<qint64>(TickMs - sinceHook.elapsed(), 0, TickMs));
        const qsizetype got = output.Read(buffer, sizeof buffer, waitMs);
        if (got == TOutputPipe::EndOfOutput)
            break;
        if (got > 0)
            splitter.feed(buffer, got);
        if (!sinceChildEnded.isValid() && (got == 0 || sinceExitCheck.elapsed() >= TickMs)) {
            sinceExitCheck.restart();
            if (process.waitForFinished(0))
                sinceChildEnded.start();
        }
        if (sinceChildEnded.isValid() && sinceChildEnded.elapsed() >= AfterChildEndReadMs)
            break;
        tickIfDue();
    }

    // The output has ended; a child that closed it but goes on gets a bounded time to end.
    QElapsedTimer afterEof;
    afterEof.start();
    while (IsRunning(process) && afterEof.elapsed() < AfterEofWaitMs) {
        process.waitForFinished(TickMs);
        tickIfDue();
    }
    if (IsRunning(process)) {
        process.kill();
        process.waitForFinished(-1);
    }

    const int exitCode = ExitCodeOf(process);
    splitter.finish();
    return exitCode;
}

bool SendToConsole(const QByteArray &text)
{
    TRunningChild *const child = TConsoleChildren::Instance().Current();
    if (!child || !IsRunning(*child->Process))
        return false;
    if (text.isEmpty())
        return true;
    if (child->Process->write(text) != text.size())
        return false;
    // Push the bytes into the pipe now rather than at the runner's next wait.
    child->Process->waitForBytesWritten(TickMs);
    return child->Process->bytesToWrite() == 0;
}

QByteArray ToOemText(const QString &text)
{
    return text.toUtf8();
}

bool TerminateApp(const QString &AppPath)
{
    const QString target = ComparablePath(AppPath);
    if (target.isEmpty())
        return false;
    bool killed = false;
    for (TRunningChild *child : TConsoleChildren::Instance().OwnChildren()) {
        if (child->ComparableExe != target || !IsRunning(*child->Process))
            continue;
        child->Process->kill();
        killed = true;
    }
    return killed;
}

bool ConsoleChildRunning()
{
    const TRunningChild *child = TConsoleChildren::Instance().Current();
    return child && IsRunning(*child->Process);
}
