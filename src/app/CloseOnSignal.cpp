/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write the signal number as one byte into a
 * non-blocking self-pipe and hand all three back to their default action. A QSocketNotifier on the
 * pipe's read end calls OnSignalPipe on the event loop, which calls the close callback. The
 * destructor restores the saved actions and closes the pipe, but only when the constructor got
 * that far.
 */
#include "app/CloseOnSignal.h"

#include "base/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ClosingSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the self-pipe, for the handler; -1 while no handler is installed.
volatile sig_atomic_t closePipeWrite = -1;

extern "C" void OnCloseSignal(int signal)
{
    // errno is saved and restored so the interrupted code does not see a value changed by write or
    // sigaction.
    const int saved = errno;
    const int fd = closePipeWrite;
    if (fd >= 0) {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    struct sigaction dfl
    {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : ClosingSignals)
        sigaction(s, &dfl, nullptr);
    errno = saved;
}

} // namespace

TCloseOnSignal::TCloseOnSignal(QObject *context, std::function<void()> close)
    : m_context(context), m_close(std::move(close))
{
    // Without a pipe m_installed stays false, so the destructor does nothing and the signals keep
    // their old actions.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcGui) << "no pipe for closing on signals:" << qt_error_string(errno);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TCloseOnSignal::OnSignalPipe);
    // The write end is published before any handler is installed, so a signal arriving right after
    // sigaction already finds the pipe.
    closePipeWrite = m_pipe[1];
    struct sigaction sa
    {};
    sa.sa_handler = OnCloseSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int s : ClosingSignals)
        sigaddset(&sa.sa_mask, s);
    for (int i = 0; i < 3; ++i)
        sigaction(ClosingSignals[i], &sa, &m_old[i]);
    m_installed = true;
}

TCloseOnSignal::~TCloseOnSignal()
{
    if (!m_installed)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(ClosingSignals[i], &m_old[i], nullptr);
    closePipeWrite = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TCloseOnSignal::OnSignalPipe()
{
    char bytes[16];
    int signal = 0;
    // The non-blocking read drains every pending byte and ends when the pipe is empty; the last
    // byte names the signal that is logged.
    for (ssize_t n; (n = ::read(m_pipe[0], bytes, sizeof bytes)) > 0;)
        signal = bytes[n - 1];
    qCDebug(lcGui) << "closing the window on signal" << signal;
    if (m_context && m_close)
        m_close();
}
