#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

// The time left for a batch, from the media seconds still to convert and the speed measured so
// far. The clock is injected so a test can feed a batch without waiting for it.
class TTimeLeftEstimator
{
public:
    using TClock = std::function<qint64()>; // monotonic milliseconds

    // No clock: the monotonic clock of the process.
    explicit TTimeLeftEstimator(TClock clock = {});

    // A new batch whose files last totalMediaSeconds in all.
    void Start(double totalMediaSeconds);
    // Media seconds converted so far over the whole batch: the finished files (their full length,
    // also when they failed or were skipped) plus what the running files have reached.
    void Update(double doneMediaSeconds);
    // Wall-clock seconds left; empty until there is enough to estimate from.
    std::optional<double> SecondsLeft() const;

private:
    qint64 Now() const;

    TClock m_clock;
    double m_total = 0;
    double m_done = 0;
    qint64 m_startMs = 0;
    qint64 m_lastMs = 0;
};
