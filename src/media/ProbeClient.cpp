/*
 * Runs a small pool of long-lived helper processes that analyse media files, one compact JSON line
 * each way over a pipe. Analyse takes a free helper through Acquire, lets EnsureStarted start it
 * and check its greeting when it is not running, writes the request, waits for one answer line
 * until the deadline and hands the helper back through Release on every return. A helper that
 * times out, closes its pipe or sends unreadable text is stopped, so the next call restarts it; a
 * failed start sets m_unusable and every later start fails at once. m_mutex guards the free list,
 * version, start count and that flag; m_ffmpegMutex guards the per-path ffmpeg cache.
 */
#include "media/ProbeClient.h"

#include "base/ConRun.h"
#include "base/Log.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// Line: a complete line was taken from the buffer; Timeout: the deadline passed first; Closed:
// poll failed, or the pipe reached end of file or failed to read.
enum class TReadResult { Line, Timeout, Closed };

// Function-local statics are built on first use, so the default program can be set before or after
// any other static starts.
std::mutex &DefaultProgramMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString &DefaultProgram()
{
    static QString program;
    return program;
}

} // namespace

// One helper process: its handle and the read end of the pipe it answers on.
struct TProbeClient::THelper
{
    std::unique_ptr<TConsoleChild> Child;
    // -1 means no pipe is open; Stop resets it to this.
    int ReadFd = -1;
    // Bytes read past the last newline wait here for the next ReadLine, so a read that brings one
    // and a half lines loses nothing.
    QByteArray Buffer;

    ~THelper() { Stop(); }

    bool Running() const { return Child && !Child->Finished(); }

    // Each step checks whether there is anything to release, so Stop may run repeatedly; the
    // buffer is cleared so a restarted helper never sees output left by the old process.
    void Stop()
    {
        if (Child) {
            Child->Kill();
            Child.reset();
        }
        if (ReadFd >= 0)
            ::close(ReadFd);
        ReadFd = -1;
        Buffer.clear();
    }

    // A line already in the buffer is returned before any read. poll waits in slices of at most
    // 1000 ms, so the deadline is checked at least once a second; with 2500 ms left the waits are
    // 1000, 1000 and 500 ms, then Timeout.
    TReadResult ReadLine(QByteArray &line, TClock::time_point deadline)
    {
        for (;;) {
            const qsizetype end = Buffer.indexOf('\n');
            if (end >= 0) {
                line = Buffer.left(end);
                Buffer.remove(0, end + 1);
                return TReadResult::Line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
            if (left.count() <= 0)
                return TReadResult::Timeout;
            pollfd fd{ReadFd, POLLIN, 0};
            const int ready = ::poll(&fd, 1, int(std::min<qint64>(left.count(), 1000)));
            // An interrupted poll just loops again; any other poll error ends the helper's use.
            if (ready < 0 && errno != EINTR)
                return TReadResult::Closed;
            if (ready <= 0)
                continue;
            char chunk[16384];
            const ssize_t n = ::read(ReadFd, chunk, sizeof chunk);
            // A read of 0 bytes is end of file: the helper has closed its end of the pipe.
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return TReadResult::Closed;
            // After appending, the loop looks for a newline again, so a line split over several
            // reads is joined.
            Buffer.append(chunk, n);
        }
    }

    // Why the helper ended, once it has.
    QString EndText()
    {
        if (!Child)
            return QStringLiteral("the probe helper is not running");
        // Waits up to 2000 ms for the child to end before its exit code is read. A code above 128
        // is taken as 128 plus a signal number, so 137 reports signal 9.
        Child->WaitFinished(2000);
        const int code = Child->ExitCode();
        if (code > 128)
            return QStringLiteral("the probe helper was killed by signal %1").arg(code - 128);
        return QStringLiteral("the probe helper ended with exit code %1").arg(code);
    }
};

// At least one helper exists even when Helpers is 0 or negative; all start free and none runs
// until first use.
TProbeClient::TProbeClient(TOptions options) : m_options(std::move(options))
{
    const int count = std::max(1, m_options.Helpers);
    for (int i = 0; i < count; ++i) {
        m_helpers.push_back(std::make_unique<THelper>());
        m_free.push_back(m_helpers.back().get());
    }
}

// Once every helper is back in m_free, m_helpers is destroyed and each THelper's destructor kills
// its child.
TProbeClient::~TProbeClient()
{
    std::unique_lock lock(m_mutex);
    // A call still running on another thread holds its helper; wait for it to come back.
    m_freed.wait(lock, [this] { return m_free.size() == m_helpers.size(); });
}

// Blocks while every helper is busy, then takes the most recently released one.
TProbeClient::THelper *TProbeClient::Acquire()
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [this] { return !m_free.empty(); });
    THelper *helper = m_free.back();
    m_free.pop_back();
    return helper;
}

void TProbeClient::Release(THelper *helper)
{
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(helper);
    }
    // notify_all outside the lock, because Acquire and the destructor wait on the same condition
    // with different predicates.
    m_freed.notify_all();
}

// The caller holds this helper from Acquire, so its own fields are touched without the lock; only
// the shared fields are changed under m_mutex. Stop first clears what a dead process left behind.
bool TProbeClient::EnsureStarted(THelper &helper, QString &error)
{
    if (helper.Running())
        return true;
    helper.Stop();
    {
        const std::lock_guard lock(m_mutex);
        if (m_unusable) {
            error = QStringLiteral("the probe helper cannot be started");
            return false;
        }
        // Counted before the program is checked, so a start that fails is counted too.
        ++m_starts;
    }
    // Called with no lock held, since it takes m_mutex itself; it returns false so a failure reads
    // as "return giveUp(...)".
    const auto giveUp = [&](const QString &why) {
        qCWarning(lcMedia) << "probe helper" << m_options.Program << "unusable:" << why;
        helper.Stop();
        const std::lock_guard lock(m_mutex);
        m_unusable = true;
        error = why;
        return false;
    };
    if (m_options.Program.isEmpty() || !QFileInfo(m_options.Program).isExecutable())
        return giveUp(QStringLiteral("no probe helper program"));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return giveUp(QStringLiteral("no pipe for the probe helper"));
    try {
        helper.Child = TConsoleChild::Start(m_options.Program,
                                            {QString::fromLatin1(ProbeHelperArgument)}, {}, fds[1]);
    } catch (const std::exception &e) {
        ::close(fds[0]);
        ::close(fds[1]);
        return giveUp(QString::fromLocal8Bit(e.what()));
    }
    ::close(fds[1]);
    // The parent's copy of the write end is closed before this, so when the helper exits the read
    // end reports end of file instead of waiting for the deadline.
    helper.ReadFd = fds[0];

    QByteArray line;
    const auto deadline = TClock::now() + std::chrono::milliseconds(m_options.StartTimeoutMs);
    // The greeting must arrive within StartTimeoutMs; a timeout and a closed pipe both give up on
    // helpers for good.
    if (helper.ReadLine(line, deadline) != TReadResult::Line)
        return giveUp(QStringLiteral("the probe helper did not greet"));
    // A line that is no JSON object gives an empty object, whose fields then fail the check below.
    const QJsonObject hello = QJsonDocument::fromJson(line).object();
    if (hello.value(QLatin1String("helper")).toString() != QLatin1String(ProbeHelperGreeting) ||
        hello.value(QLatin1String("protocol")).toInt() != ProbeProtocolVersion)
        return giveUp(QStringLiteral("the program is no probe helper"));
    const std::lock_guard lock(m_mutex);
    // Only the first greeting sets the version; later helpers run the same program and are not
    // compared.
    if (m_version.isEmpty())
        m_version = hello.value(QLatin1String("libavformat")).toString();
    qCDebug(lcMedia) << "probe helper started, pid" << helper.Child->Pid();
    return true;
}

// Result stays Failed unless the answer says otherwise. TGiveBack returns the helper to the pool
// on every return below, including the early ones.
TProbeResult TProbeClient::Analyse(const QString &fileName)
{
    TProbeResult result;
    THelper *const helper = Acquire();
    struct TGiveBack
    {
        TProbeClient *Client;
        THelper *Helper;
        ~TGiveBack() { Client->Release(Helper); }
    } giveBack{this, helper};

    if (!EnsureStarted(*helper, result.Error))
        return result;
    // An absolute path keeps the request independent of the helper's working directory.
    const QJsonObject request{{QStringLiteral("file"), QFileInfo(fileName).absoluteFilePath()}};
    if (!helper->Child->Write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n')) {
        result.Error = helper->EndText();
        helper->Stop();
        return result;
    }
    QByteArray line;
    const auto deadline = TClock::now() + std::chrono::milliseconds(m_options.DeadlineMs);
    switch (helper->ReadLine(line, deadline)) {
    case TReadResult::Line:
        break;
    case TReadResult::Timeout:
        result.Error = QStringLiteral("the probe helper gave no answer within %1 s")
                           .arg(m_options.DeadlineMs / 1000.0);
        qCWarning(lcMedia) << "probe helper hung on" << fileName;
        // Stopping the hung helper kills it, so the next call starts a fresh one instead of
        // waiting behind a stuck file.
        helper->Stop();
        return result;
    case TReadResult::Closed:
        result.Error = helper->EndText();
        qCWarning(lcMedia) << "probe helper died on" << fileName << result.Error;
        helper->Stop();
        return result;
    }
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    if (answer.isEmpty()) {
        result.Error = QStringLiteral("the probe helper gave an unreadable answer");
        helper->Stop();
        return result;
    }
    // A well-formed refusal is Unreadable, not Failed; the helper answered properly and stays
    // running for the next file.
    if (!answer.value(QLatin1String("ok")).toBool()) {
        result.Status = TProbeResult::TStatus::Unreadable;
        result.Error = answer.value(QLatin1String("error")).toString();
        return result;
    }
    ProbeRecordFromJson(answer.value(QLatin1String("record")).toObject(), result.Record);
    result.Status = TProbeResult::TStatus::Ok;
    return result;
}

// Returns at once when the version is known or helpers are unusable; otherwise starts a helper
// only to read its greeting. The error is dropped, since an empty version already says no helper
// started, and the helper stays running for later calls.
QString TProbeClient::LibavformatVersion()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_version.isEmpty() || m_unusable)
            return m_version;
    }
    THelper *const helper = Acquire();
    QString error;
    EnsureStarted(*helper, error);
    Release(helper);
    const std::lock_guard lock(m_mutex);
    return m_version;
}

// A path that is empty or no file is answered false and not cached. The ffmpeg mutex is held
// through the ffmpeg run, so a path is checked once even when threads ask together. False results
// are cached as well.
bool TProbeClient::ServesFFmpeg(const QString &ffmpegPath)
{
    if (ffmpegPath.isEmpty() || !QFileInfo(ffmpegPath).isFile())
        return false;
    const std::lock_guard lock(m_ffmpegMutex);
    const auto known = m_servesFFmpeg.constFind(ffmpegPath);
    if (known != m_servesFFmpeg.cend())
        return *known;
    const QString helperVersion = LibavformatVersion();
    QString ffmpegVersion;
    if (!helperVersion.isEmpty()) {
        QStringList lines;
        // An ffmpeg that cannot start prints no banner: no version, not served.
        RunConsoleResult({ffmpegPath, {QStringLiteral("-hide_banner"), QStringLiteral("-version")}},
                         lines);
        ffmpegVersion = LibavformatVersionFromBanner(lines);
    }
    // The comparison is exact text, e.g. "59.27.100" from the greeting against "59.27.100" from
    // the banner.
    const bool serves = !helperVersion.isEmpty() && ffmpegVersion == helperVersion;
    qCDebug(lcMedia) << "probe helper libavformat" << helperVersion << "ffmpeg" << ffmpegPath
                     << ffmpegVersion << (serves ? "served by the helper" : "analysed by ffmpeg");
    m_servesFFmpeg.insert(ffmpegPath, serves);
    return serves;
}

int TProbeClient::HelperStarts() const
{
    const std::lock_guard lock(m_mutex);
    return m_starts;
}

std::vector<qint64> TProbeClient::RunningHelperPids() const
{
    // Only helpers that are free (not in a call) are looked at; the tests ask between calls.
    const std::lock_guard lock(m_mutex);
    std::vector<qint64> pids;
    for (const THelper *helper : m_free) {
        if (helper->Running())
            pids.push_back(helper->Child->Pid());
    }
    return pids;
}

// The numbers after the slash are taken; the separate groups drop the spaces inside the version,
// and the first matching line wins.
QString LibavformatVersionFromBanner(const QStringList &lines)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*libavformat\s+[\d. ]+/\s*(\d+)\.\s*(\d+)\.\s*(\d+)\s*$)"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1) + u'.' + match.captured(2) + u'.' + match.captured(3);
    }
    return {};
}

void SetDefaultProbeHelperProgram(const QString &program)
{
    const std::lock_guard lock(DefaultProgramMutex());
    DefaultProgram() = program;
}

QString DefaultProbeHelperProgram()
{
    const std::lock_guard lock(DefaultProgramMutex());
    return DefaultProgram();
}
