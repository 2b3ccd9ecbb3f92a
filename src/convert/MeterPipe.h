#pragma once

#include "media/LoudnessMeter.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

// A named pipe that ffmpeg writes the decoded audio into as a float WAV stream ("-c:a pcm_f32le
// -f wav <Path()>"), and a thread that measures the stream's loudness while it comes. The meter
// then runs on another core beside ffmpeg's single-threaded decode and encode, instead of inside
// them.
//
// The read end is open before ffmpeg starts, without blocking, so ffmpeg's open for writing never
// waits and a run that fails before it opens the pipe does not leave the reader waiting forever.
class TMeterPipe
{
public:
    TMeterPipe();
    ~TMeterPipe();
    TMeterPipe(const TMeterPipe &) = delete;
    TMeterPipe &operator=(const TMeterPipe &) = delete;

    // False when the pipe could not be made (then Error() says why and Path() is empty).
    bool IsValid() const { return m_fd >= 0; }
    QString Path() const { return m_path; }
    QString Error() const { return m_error; }

    // Once the writer has ended (ffmpeg exited or was stopped): reads what is left, stops the
    // reader and returns the reading; nothing when no whole stream came. A second call returns
    // the same. Error() then tells why a stream was refused.
    std::optional<TMeterReading> Finish();

private:
    void Read();

    QTemporaryDir m_dir;
    QString m_path;
    QString m_error;
    int m_fd = -1;
    std::atomic<bool> m_writerEnded{false};
    std::thread m_reader;
    struct TState;
    std::unique_ptr<TState> m_state;
    bool m_finished = false;
    std::optional<TMeterReading> m_reading;
};
