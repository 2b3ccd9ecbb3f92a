#include "base/ConRun.h"

#include "base/Utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>

#include <optional>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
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

// Every child is started on one thread that lives as long as the program. A child asks the
// kernel to kill it when its parent dies (PR_SET_PDEATHSIG), and the kernel takes "parent" to mean
// the thread that forked it: a child forked by a worker that ends would die with the worker.
// The launcher thread never ends, so the signal fires only when the program itself dies.
//
// A call reaches the thread through a queue under a std::mutex and an eventfd that the thread's
// event loop watches, and the caller waits on a condition variable. Qt::BlockingQueuedConnection
// would do the same, but its event queue and semaphore live inside Qt, which the thread sanitizer
// cannot see into (the distribution's Qt is not built with it): everything handed over that way,
// the call's captures and the child's handle, looks unsynchronised to it.
class TLauncher
{
public:
    static TLauncher &Instance()
    {
        // Deliberately never destroyed: the thread runs until the process ends.
        static TLauncher *launcher = new TLauncher;
        return *launcher;
    }

    // Runs f on the launcher thread and waits for it.
    void Call(const std::function<void()> &f)
    {
        if (QThread::currentThread() == m_thread) {
            f();
            return;
        }
        bool done = false;
        {
            const std::lock_guard lock(m_mutex);
            m_calls.push_back({&f, &done});
        }
        const quint64 one = 1;
        while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&done] { return done; });
    }

private:
    TLauncher() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_wakeFd < 0)
            throw std::runtime_error(std::string("Cannot create the launcher's eventfd: ") +
                                     std::strerror(errno));
        m_thread = QThread::create([this] {
            // Made on the thread itself, so that it belongs to this thread's event loop.
            QSocketNotifier wake(m_wakeFd, QSocketNotifier::Read);
            QObject::connect(&wake, &QSocketNotifier::activated, &wake, [this] { RunCalls(); });
            QEventLoop().exec();
        });
        m_thread->setObjectName(QStringLiteral("quelvo-launcher"));
        m_thread->start();
    }

    void RunCalls()
    {
        quint64 count = 0;
        while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::unique_lock lock(m_mutex);
        while (!m_calls.empty()) {
            const TCall call = m_calls.front();
            m_calls.pop_front();
            lock.unlock();
            (*call.F)();
            lock.lock();
            *call.Done = true;
            m_done.notify_all();
        }
    }

    // A caller waits on its stack until Done; both belong to it.
    struct TCall
    {
        const std::function<void()> *F = nullptr;
        bool *Done = nullptr;
    };

    const int m_wakeFd;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<TCall> m_calls; // under m_mutex, as is every Done
    QThread *m_thread = nullptr;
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

// The QProcess lives on the launcher thread and is only touched there; the state the owner reads
// is guarded by the mutex.
struct TConsoleChild::TShared
{
    QProcess *Process = nullptr; // launcher thread only
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Finished = false;
    int ExitCode = 0;
    qint64 Pid = 0;
};

std::unique_ptr<TConsoleChild> TConsoleChild::Start(const QString &exe,
                                                    const QStringList &arguments,
                                                    const QString &workDir, int outputFd)
{
    auto shared = std::make_shared<TShared>();
    QString error;
    const pid_t parent = ::getpid();
    TLauncher::Instance().Call([&] {
        auto *process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setProgram(ProgramPath(exe));
        process->setArguments(arguments);
        process->setWorkingDirectory(workDir.isEmpty() ? ProgramFolder() : workDir);
        process->setChildProcessModifier([outputFd, parent] {
            // Runs in the child between fork and exec: only async-signal-safe calls.
            if (outputFd >= 0) {
                ::dup2(outputFd, STDOUT_FILENO);
                ::dup2(outputFd, STDERR_FILENO);
            }
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The program may have died between the fork and the line above.
            if (::getppid() != parent)
                ::_exit(127);
        });
        TShared *const state = shared.get();
        QObject::connect(process, &QProcess::finished, process, [state, process] {
            const std::lock_guard lock(state->Mutex);
            state->ExitCode = ExitCodeOf(*process);
            state->Finished = true;
            state->Ended.notify_all();
        });
        process->start(QIODevice::ReadWrite);
        if (!process->waitForStarted(-1)) {
            error = QStringLiteral("Cannot start \"%1\" in \"%2\": %3")
                        .arg(exe, process->workingDirectory(), process->errorString());
            delete process;
            return;
        }
        shared->Process = process;
        shared->Pid = process->processId();
    });
    if (!shared->Process)
        throw std::runtime_error(error.toStdString());
    return std::unique_ptr<TConsoleChild>(new TConsoleChild(std::move(shared)));
}

TConsoleChild::TConsoleChild(std::shared_ptr<TShared> shared) : m_shared(std::move(shared)) {}

TConsoleChild::~TConsoleChild()
{
    // A child is never left behind: one still running is killed, and the QProcess goes on the
    // thread it belongs to.
    const std::shared_ptr<TShared> shared = m_shared;
    TLauncher::Instance().Call([shared] {
        QProcess *process = shared->Process;
        shared->Process = nullptr;
        if (!process)
            return;
        if (IsRunning(*process)) {
            process->kill();
            process->waitForFinished(-1);
        }
        delete process;
    });
}

qint64 TConsoleChild::Pid() const
{
    return m_shared->Pid;
}

bool TConsoleChild::Finished() const
{
    const std::lock_guard lock(m_shared->Mutex);
    return m_shared->Finished;
}

bool TConsoleChild::WaitFinished(int ms)
{
    std::unique_lock lock(m_shared->Mutex);
    return m_shared->Ended.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                    [this] { return m_shared->Finished; });
}

int TConsoleChild::ExitCode() const
{
    const std::lock_guard lock(m_shared->Mutex);
    return m_shared->Finished ? m_shared->ExitCode : KilledExitCode;
}

bool TConsoleChild::Write(const QByteArray &bytes)
{
    bool written = false;
    TLauncher::Instance().Call([&] {
        QProcess *process = m_shared->Process;
        if (!process || !IsRunning(*process))
            return;
        if (bytes.isEmpty()) {
            written = true;
            return;
        }
        if (process->write(bytes) != bytes.size())
            return;
        // Push the bytes into the pipe now rather than at the launcher's next turn.
        process->waitForBytesWritten(TickMs);
        written = process->bytesToWrite() == 0;
    });
    return written;
}

void TConsoleChild::Kill()
{
    TLauncher::Instance().Call([&] {
        if (m_shared->Process && IsRunning(*m_shared->Process))
            m_shared->Process->kill();
    });
}

namespace {

struct TRunningChild
{
    TConsoleChild *Child = nullptr;
    QString ComparableExe;
    std::thread::id Owner = std::this_thread::get_id();
};

// The children started by RunConsole that have not ended yet, for SendToConsole and TerminateApp
// (a run's own abort token needs none of this). Each thread sees only the children of its own
// runs, so "q" and a kill always reach the run the caller started.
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
    // The calling thread's children.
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
    ~TChildRegistration() { TConsoleChildren::Instance().Remove(&m_child); }
    TChildRegistration(const TChildRegistration &) = delete;
    TChildRegistration &operator=(const TChildRegistration &) = delete;

private:
    TRunningChild &m_child;
};

// Carries out a run's abort token: "q" at the first look after the request, a kill once the
// grace time has passed (or at once when a kill was asked for).
class TAbortEnforcer
{
public:
    TAbortEnforcer(TConsoleAbort *abort, TConsoleChild &child) : m_abort(abort), m_child(child) {}

    void Check()
    {
        if (!m_abort || m_killed || !m_abort->Requested())
            return;
        if (!m_quitSent.isValid()) {
            m_quitSent.start();
            m_child.Write(QByteArrayLiteral("q"));
        }
        if (m_abort->KillRequested() || m_quitSent.elapsed() >= m_abort->GraceMs()) {
            if (m_child.Finished())
                return;
            m_child.Kill();
            m_killed = true;
            m_abort->NoteKilled();
        }
    }

private:
    TConsoleAbort *m_abort;
    TConsoleChild &m_child;
    QElapsedTimer m_quitSent;
    bool m_killed = false;
};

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

namespace {

// Follows a started child to its end: its lines, the hook, the abort token. Returns its exit code.
int FollowChild(const TConsoleCommand &command, TOutputPipe &output,
                const std::unique_ptr<TConsoleChild> &child, QStringList &Lines,
                const TConsoleLineHook &hook)
{
    TRunningChild running{child.get(), ComparablePath(command.Exe)};
    const TChildRegistration registration(running);
    TAbortEnforcer abort(command.Abort.get(), *child);

    // The hook runs for every delivered line and, while nothing is delivered, at least every
    // TickMs so that a caller can follow a silent child.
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
        abort.Check();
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
    QElapsedTimer sinceChildEnded;
    for (;;) {
        const int waitMs = int(std::clamp<qint64>(TickMs - sinceHook.elapsed(), 0, TickMs));
        const qsizetype got = output.Read(buffer, sizeof buffer, waitMs);
        if (got == TOutputPipe::EndOfOutput)
            break;
        if (got > 0)
            splitter.feed(buffer, got);
        if (!sinceChildEnded.isValid() && child->Finished())
            sinceChildEnded.start();
        if (sinceChildEnded.isValid() && sinceChildEnded.elapsed() >= AfterChildEndReadMs)
            break;
        tickIfDue();
    }

    // The output has ended; a child that closed it but goes on gets a bounded time to end.
    QElapsedTimer afterEof;
    afterEof.start();
    while (!child->Finished() && afterEof.elapsed() < AfterEofWaitMs) {
        child->WaitFinished(TickMs);
        tickIfDue();
    }
    if (!child->Finished()) {
        child->Kill();
        child->WaitFinished(AfterEofWaitMs);
    }

    const int exitCode = child->ExitCode();
    splitter.finish();
    return exitCode;
}

} // namespace

TConsoleRun RunConsoleResult(const TConsoleCommand &command, QStringList &Lines,
                             const TConsoleLineHook &hook, const QString &WorkDir)
{
    TConsoleRun run;
    // The output pipe is our own rather than QProcess's: only so can the loop see the end of the
    // output apart from the end of the child, and read until every writer has closed it.
    std::optional<TOutputPipe> output;
    std::unique_ptr<TConsoleChild> child;
    try {
        output.emplace();
        child = TConsoleChild::Start(command.Exe, command.Arguments, WorkDir, output->WriteEnd());
    } catch (const std::exception &e) {
        run.StartError = QString::fromUtf8(e.what());
        return run;
    }
    output->CloseWriteEnd();
    run.ExitCode = FollowChild(command, *output, child, Lines, hook);
    return run;
}

bool SendToConsole(const QByteArray &text)
{
    TRunningChild *const running = TConsoleChildren::Instance().Current();
    if (!running || running->Child->Finished())
        return false;
    return running->Child->Write(text);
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
    for (TRunningChild *running : TConsoleChildren::Instance().OwnChildren()) {
        if (running->ComparableExe != target || running->Child->Finished())
            continue;
        running->Child->Kill();
        killed = true;
    }
    return killed;
}

bool ConsoleChildRunning()
{
    const TRunningChild *running = TConsoleChildren::Instance().Current();
    return running && !running->Child->Finished();
}
