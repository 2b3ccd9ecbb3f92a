#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <set>
#include <utility>

// Watches the event loop of the current thread: a timer asks for a turn every 10 ms. The longest
// time between two turns is kept for the benchmarks (an idle loop shows about 10 ms); tests ask
// which phases of the work the loop turned in, which holds however busy the machine is: a loop
// blocked while the work ran never turns in its middle phases.
class TLoopGapMeter : public QObject
{
public:
    // phase: what the work is doing at a turn (e.g. the row being converted); -1 for "not
    // running", which is not recorded.
    explicit TLoopGapMeter(std::function<int()> phase = {}) : m_phase(std::move(phase))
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
    const std::set<int> &PhasesSeen() const { return m_phases; }
    bool TurnedIn(int phase) const { return m_phases.count(phase) > 0; }

private:
    void Tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        ++m_turns;
        if (!m_phase)
            return;
        if (const int phase = m_phase(); phase >= 0)
            m_phases.insert(phase);
    }

    std::function<int()> m_phase;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_turns = 0;
    std::set<int> m_phases;
};
