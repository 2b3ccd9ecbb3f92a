#include "core/TimeLeft.h"

#include <QElapsedTimer>
#include <algorithm>

TTimeLeftEstimator::TTimeLeftEstimator(TClock clock) : m_clock(std::move(clock)) {}

qint64 TTimeLeftEstimator::Now() const
{
    if (m_clock)
        return m_clock();
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void TTimeLeftEstimator::Start(double totalMediaSeconds)
{
    m_total = std::max(0.0, totalMediaSeconds);
    m_done = 0;
    m_startMs = Now();
    m_lastMs = m_startMs;
}

void TTimeLeftEstimator::Update(double doneMediaSeconds)
{
    m_done = std::clamp(doneMediaSeconds, 0.0, m_total);
    m_lastMs = Now();
}

std::optional<double> TTimeLeftEstimator::SecondsLeft() const
{
    const double elapsed = (m_lastMs - m_startMs) / 1000.0;
    if (m_done <= 0 || elapsed <= 0)
        return std::nullopt;
    const double speed = m_done / elapsed; // media seconds per second
    return (m_total - m_done) / speed;
}
