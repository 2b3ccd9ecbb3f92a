#include "convert/MeterPipe.h"

#include "media/WavStream.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

struct TMeterPipe::TState
{
    TWavMeterStream Stream;
    std::atomic<bool> Stop{false};
};

namespace {

// How long the reader waits for data before it looks whether it is to end.
constexpr int PollMs = 50;
// The pipe's buffer (the kernel caps it at /proc/sys/fs/pipe-max-size, 1 MiB by default) and
// the reader's: a second of stereo float audio is about 350 KiB.
constexpr int PipeBytes = 1 << 20;
constexpr std::size_t ReadBytes = 1 << 18;

QString SystemError(const QString &what, int err)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

TMeterPipe::TMeterPipe()
    : m_dir(QDir::tempPath() + QStringLiteral("/quelvo-meter-XXXXXX")),
      m_state(std::make_unique<TState>())
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    const QString path = m_dir.filePath(QStringLiteral("audio.wav"));
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0) {
        m_error = SystemError(path, errno);
        return;
    }
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = SystemError(path, errno);
        return;
    }
    // A larger pipe lets ffmpeg run ahead of the meter instead of waiting on every 64 KiB.
    ::fcntl(m_fd, F_SETPIPE_SZ, PipeBytes);
    m_path = path;
    m_reader = std::thread([this] { Read(); });
}

TMeterPipe::~TMeterPipe()
{
    m_state->Stop = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

// On the reader thread: until the writer has come and gone (or never came and the run is over).
void TMeterPipe::Read()
{
    std::vector<char> buffer(ReadBytes);
    bool accepting = true;
    while (!m_state->Stop) {
        pollfd pfd{m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, PollMs);
        if (ready < 0 && errno != EINTR)
            return;
        // Nothing came: a writer not there yet, or a slow one. After the run a writer that never
        // came won't, and one more read tells what is left.
        if (ready <= 0 && !m_writerEnded)
            continue;
        if (ready > 0 && !(pfd.revents & POLLIN))
            return; // hung up or failed without data
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n == 0)
            return; // the writer closed its end: the stream is whole
        if (n < 0) {
            if ((errno == EAGAIN || errno == EINTR) && ready > 0)
                continue;
            return;
        }
        // A stream the meter refuses is still read to its end, so ffmpeg is never stuck on a full
        // pipe.
        if (accepting)
            accepting = m_state->Stream.Feed(buffer.data(), std::size_t(n));
    }
}

std::optional<TMeterReading> TMeterPipe::Finish()
{
    if (m_finished)
        return m_reading;
    m_finished = true;
    if (!m_reader.joinable())
        return std::nullopt;
    m_writerEnded = true;
    m_reader.join();
    m_reading = m_state->Stream.Finish();
    if (!m_reading && m_error.isEmpty())
        m_error = m_state->Stream.Error();
    return m_reading;
}
