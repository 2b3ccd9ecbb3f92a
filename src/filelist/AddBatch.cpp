/*
 * Runs the analyses of a bulk add on pool threads and hands their results to one consumer in path
 * order. Workers claim indexes from the atomic m_next. Each waits on m_workerCv while its index is
 * Window or more past m_consumed, then stores its result in m_results under m_mutex. It wakes the
 * consumer through m_consumerCv for Take or through the head-ready callback for TakeReady. Taking
 * advances m_consumed and wakes the workers, which moves the window. Stop sets m_stop and wakes
 * both sides so nobody stays parked.
 */
#include "filelist/AddBatch.h"

#include "base/HandOver.h"

#include <QThread>
#include <algorithm>

TAddBatch::TAddBatch(QStringList paths, bool checked, const TFileListAddSettings &settings,
                     const TFileListTexts &texts, std::function<bool()> aborted)
    : m_paths(std::move(paths)), m_checked(checked), m_settings(settings), m_texts(texts),
      m_aborted(std::move(aborted)), m_results(m_paths.size())
{}

int TAddBatch::WorkerCount() const
{
    // With no setting, e.g. 16 processors and 5 files: clamp to 2..8 gives 8, then to 1..5 gives
    // 5; with zero files max(Count(), 1) keeps the clamp range valid.
    const int count = m_settings.WorkerThreads > 0 ? m_settings.WorkerThreads
                                                   : std::clamp(QThread::idealThreadCount(), 2, 8);
    return std::clamp(count, 1, std::max(Count(), 1));
}

void TAddBatch::StartWorkers(const std::shared_ptr<TAddBatch> &batch, QThreadPool &pool)
{
    const int workers = batch->WorkerCount();
    for (int w = 0; w < workers; ++w) {
        // Made before the hand-over is marked: the pool only moves it (see base/HandOver.h).
        std::function<void()> work = [batch] {
            HandOverReceived();
            batch->Work();
            HandOverSent(); // for whoever waits for the pool (TFileAdder's destructor)
        };
        HandOverSent();
        pool.start(std::move(work));
    }
}

void TAddBatch::Work()
{
    for (;;) {
        // fetch_add hands each index to exactly one worker; indexes are claimed in increasing
        // order but may finish out of order.
        const int i = m_next.fetch_add(1);
        if (i >= m_paths.size() || Stopped())
            break;
        {
            std::unique_lock lock(m_mutex);
            // With m_consumed at 0 and Window 64, index 64 waits here until the consumer has taken
            // index 0.
            m_workerCv.wait(lock, [&] { return i < m_consumed + Window || m_stop; });
            if (m_stop)
                break;
        }
        TFileRowsData data = AnalyseFileForList(m_paths[i], m_checked, m_settings, m_texts);
        bool wakeTake = false;
        bool headReady = false;
        {
            std::lock_guard lock(m_mutex);
            m_results[i] = std::move(data);
            wakeTake = WaitedRangeReady();
            // Only the worker that filled the slot the consumer needs next calls back; results
            // further on are picked up by TakeReady along with the head.
            headReady = i == m_consumed;
        }
        if (wakeTake)
            m_consumerCv.notify_one();
        if (headReady && m_onHeadReady)
            m_onHeadReady();
    }
    // A worker that runs out of files wakes the consumer for whatever is left; one that was
    // aborted tells it so.
    m_consumerCv.notify_one();
    // The asynchronous consumer does not wait on m_consumerCv, so this callback is how it learns
    // of the abort.
    if (m_aborted && m_aborted() && m_onHeadReady)
        m_onHeadReady();
}

bool TAddBatch::WaitedRangeReady() const
{
    if (m_waitTo < 0)
        return false;
    // Take is woken only once its whole range is stored: with m_consumed 10 it waits for 10 to 17,
    // not for each single result.
    for (int j = m_consumed; j <= m_waitTo; ++j) {
        if (!m_results[j].has_value())
            return false;
    }
    return true;
}

std::optional<TFileRowsData> TAddBatch::Take()
{
    std::unique_lock lock(m_mutex);
    const int i = m_consumed;
    if (i >= Count())
        return std::nullopt;
    while (!m_results[i].has_value() && !m_stop) {
        // Near the end the range is clipped: with Count 12 and the consumer at 10 it waits for 10
        // and 11 only.
        m_waitTo = std::min(i + WakeBatch, Count()) - 1;
        // The timeout only guards against an abort that no worker reports (all of them busy).
        m_consumerCv.wait_for(lock, std::chrono::milliseconds(50),
                              [&] { return WaitedRangeReady() || m_stop; });
        m_waitTo = -1;
        // The abort can turn true without any worker calling Stop, so the consumer polls it itself
        // on each timeout.
        if (m_aborted && m_aborted())
            m_stop = true;
    }
    // A stopped batch returns nothing here only when the head result had not arrived; one already
    // stored is still handed out.
    if (!m_results[i].has_value())
        return std::nullopt;
    std::optional<TFileRowsData> data = std::move(m_results[i]);
    // Moving out of an optional leaves it engaged; the reset keeps has_value meaning "stored and
    // not yet taken".
    m_results[i].reset();
    m_consumed = i + 1;
    lock.unlock();
    m_workerCv.notify_all();
    return data;
}

std::vector<TFileRowsData> TAddBatch::TakeReady(int max)
{
    std::vector<TFileRowsData> ready;
    {
        std::lock_guard lock(m_mutex);
        // Stops at the first slot not yet filled, so results are handed out strictly in path order
        // even when later ones are ready.
        while (int(ready.size()) < max && m_consumed < Count() &&
               m_results[m_consumed].has_value()) {
            ready.push_back(std::move(*m_results[m_consumed]));
            m_results[m_consumed].reset();
            ++m_consumed;
        }
    }
    if (!ready.empty())
        m_workerCv.notify_all();
    return ready;
}

bool TAddBatch::HeadReady()
{
    std::lock_guard lock(m_mutex);
    return m_consumed < Count() && m_results[m_consumed].has_value();
}

int TAddBatch::Consumed()
{
    std::lock_guard lock(m_mutex);
    return m_consumed;
}

void TAddBatch::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workerCv.notify_all();
    m_consumerCv.notify_all();
}

bool TAddBatch::Stopped()
{
    // Turns a reported abort into m_stop, so workers and Take waiting on the condition variables
    // see it too.
    if (m_aborted && m_aborted())
        Stop();
    std::lock_guard lock(m_mutex);
    return m_stop;
}
