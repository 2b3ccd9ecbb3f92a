#pragma once

#include "media/ProbeRecord.h"

#include <QHash>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The probe helper: the program itself started as "<program> --probe-helper", a long-lived child
// that analyses media files with ffmpeg's libraries (LibavAnalysis.h) so that adding a file costs
// no ffmpeg or ffprobe start. A demuxer that crashes or hangs on a hostile file takes down only
// the helper; the client restarts it for the next file.
//
// Protocol, one line of compact JSON each way (UTF-8, so a name with line breaks is safe):
//   helper, once at start:  {"helper":"quelvo-probe","protocol":1,"libavformat":"59.27.100"}
//   request:                {"file":"/abs/path"}
//   answer:                 {"ok":true,"record":{...}}  (ProbeRecordToJson)
//                           {"ok":false,"error":"Invalid data found when processing input"}

inline constexpr const char *ProbeHelperArgument = "--probe-helper";
inline constexpr const char *ProbeHelperGreeting = "quelvo-probe";
inline constexpr int ProbeProtocolVersion = 1;
// Test-only faults of the helper: "crash:<text>" makes it abort and "hang:<text>" makes it stop
// answering when the requested path contains the text. Read by the helper from its environment.
inline constexpr const char *ProbeTestFaultVariable = "QUELVO_PROBE_TEST_FAULT";

struct TProbeResult
{
    enum class TStatus {
        Ok,         // the record describes the file
        Unreadable, // the libraries cannot open it as media (ffmpeg -i would print no streams)
        Failed,     // no answer: the helper crashed, hung or cannot run; try ffmpeg instead
    };
    TStatus Status = TStatus::Failed;
    QString Error; // why, for Unreadable and Failed
    TProbeRecord Record;
};

// Hands files to a small pool of helpers. Usable from any thread: each call takes a free helper
// (waiting while all are busy), starts it when it is not running and restarts it after a crash.
// A file that gets no answer within the deadline kills its helper (Failed). When a helper cannot
// be started at all (no such program, no greeting) the client gives up on helpers: every later
// call fails at once.
class TProbeClient
{
public:
    struct TOptions
    {
        QString Program;            // the executable that serves "--probe-helper"
        int Helpers = 2;            // at most this many helper processes
        int DeadlineMs = 20000;     // per file
        int StartTimeoutMs = 30000; // until the greeting
    };

    explicit TProbeClient(TOptions options);
    ~TProbeClient(); // stops the helpers
    TProbeClient(const TProbeClient &) = delete;
    TProbeClient &operator=(const TProbeClient &) = delete;

    TProbeResult Analyse(const QString &fileName);

    // True when the helper's analysis stands for "ffmpeg -i" with this ffmpeg: a helper runs and
    // its libavformat is the version the ffmpeg prints in its banner. Asked once per ffmpeg path
    // (one "ffmpeg -version" run), then remembered.
    bool ServesFFmpeg(const QString &ffmpegPath);

    // The helper's libavformat version ("59.27.100"); starts a helper when none ran yet. Empty
    // when no helper can be started.
    QString LibavformatVersion();

    // For the tests: helper processes started so far, and the process ids of those running.
    int HelperStarts() const;
    std::vector<qint64> RunningHelperPids() const;

    const TOptions &Options() const { return m_options; }

private:
    struct THelper;

    THelper *Acquire();
    void Release(THelper *helper);
    bool EnsureStarted(THelper &helper, QString &error);

    const TOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<THelper>> m_helpers;
    std::vector<THelper *> m_free;
    QString m_version; // from the first greeting
    bool m_unusable = false;
    int m_starts = 0;
    std::mutex m_ffmpegMutex;
    QHash<QString, bool> m_servesFFmpeg;
};

// The runtime libavformat version that an ffmpeg banner ("ffmpeg -version") reports, from the
// line "libavformat    59. 27.100 / 59. 27.100": "59.27.100". Empty when there is none.
QString LibavformatVersionFromBanner(const QStringList &lines);

// The program started as the probe helper when a session names none: the executable's entry sets
// it to itself. Empty in programs that do not serve "--probe-helper" (tests, benchmarks).
void SetDefaultProbeHelperProgram(const QString &program);
QString DefaultProbeHelperProgram();
