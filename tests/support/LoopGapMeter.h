#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

// Measures how long the event loop of the current thread went without running: a timer asks for
// a turn every 10 ms and the longest time between two turns is kept (so an idle loop shows about
// 10 ms).
class TLoopGapMeter : public QObject
{
public:
    TLoopGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    double LongestGapMs() const { return double(m_longest) / 1e6; }
    int Turns() const { return m_turns; }

private:
    void Tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        ++m_turns;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_turns = 0;
};
