#include "convert/ConRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

constexpr qsizetype MaxLineBytes = 20480;
constexpr qint64 ReadChunkBytes = MaxLineBytes + 1;
constexpr int TickMs = 100;
// How long a child that closed its output may keep running before it is killed.
constexpr int AfterEofWaitMs = 5000;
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

QString ProgramFolder()
{
    if (!QCoreApplication::instance())
        return QDir::currentPath();
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.endsWith(QLatin1Char('.')))
        dir.chop(1);
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir.isEmpty() ? QStringLiteral("/") : dir;
}

struct TRunningChild
{
    QProcess *Process = nullptr;
    QString ComparableExe;
};

// The children started by RunConsole that have not ended yet. Normally there is one; a line hook
// that runs another tool (the message loop runs inside it) nests a second run, whose child is then
// the current one until it ends.
class TConsoleChildren
{
public:
    static TConsoleChildren &Instance()
    {
        static TConsoleChildren children;
        return children;
    }

    void Add(TRunningChild *child) { m_children.push_back(child); }
    void Remove(TRunningChild *child) { std::erase(m_children, child); }
    TRunningChild *Current() const { return m_children.empty() ? nullptr : m_children.back(); }
    const std::vector<TRunningChild *> &All() const { return m_children; }

private:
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

TConsoleLineSplitter::TConsoleLineSplitter(QStringList &lines, TConsoleLineHook hook)
    : m_lines(lines), m_hook(std::move(hook))
{
    m_line.reserve(MaxLineBytes);
}

void TConsoleLineSplitter::feed(const char *data, qsizetype size)
{
    const char *pos = data;
    const char *const end = data + size;
    while (pos < end) {
        if (*pos == '\n') {
            m_newEntry = true;
            ++pos;
            continue;
        }
        if (*pos == '\r') {
            deliver();
            ++pos;
            continue;
        }
        // Append the run of plain bytes in one go, never past the line limit.
        const char *const limit =
            pos + std::min<qsizetype>(MaxLineBytes - m_line.size(), end - pos);
        const char *runEnd = pos;
        while (runEnd < limit && *runEnd != '\r' && *runEnd != '\n')
            ++runEnd;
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
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(command.Exe);
    process.setArguments(command.Arguments);
    process.setWorkingDirectory(WorkDir.isEmpty() ? ProgramFolder() : WorkDir);

    bool outputClosed = false;
    QObject::connect(&process, &QProcess::readChannelFinished,
                     [&outputClosed] { outputClosed = true; });

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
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
    TConsoleLineSplitter splitter(Lines, [&hook, &sinceHook](const QString &line, bool isTick) {
        sinceHook.restart();
        if (hook)
            hook(line, isTick);
    });
    const auto tickIfDue = [&] {
        if (hook && sinceHook.elapsed() >= TickMs) {
            sinceHook.restart();
            hook(QString(), true);
        }
    };
    const auto readAvailable = [&] {
        while (process.bytesAvailable() > 0) {
            const QByteArray chunk = process.read(ReadChunkBytes);
            splitter.feed(chunk.constData(), chunk.size());
        }
    };

    while (IsRunning(process) && !outputClosed) {
        if (process.bytesAvailable() == 0)
            process.waitForReadyRead(TickMs);
        readAvailable();
        tickIfDue();
    }

    if (IsRunning(process)) {
        // The output is closed but the child goes on: give it a bounded time to end.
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
    }

    // QProcess drains the pipe when it notices the child's death; take what is left over.
    readAvailable();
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
    for (TRunningChild *child : TConsoleChildren::Instance().All()) {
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
