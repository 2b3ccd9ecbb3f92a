#pragma once

#include "filelist/FileListAdd.h"

#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The analyses of one bulk add. Worker threads (each running Work) take the files in order from a
// shared counter and park their results; one consumer takes the results strictly in the order of
// the names, either waiting for each (Take, the synchronous add) or taking what is ready without
// waiting (TakeReady, the asynchronous add on the list's thread). Workers stay at most Window
// files ahead of the consumer, so that a slow consumer does not pile up results.
class TAddBatch
{
public:
    static constexpr int Window = 64;

    // aborted is asked by the workers from their threads; true stops the batch.
    TAddBatch(QStringList paths, bool checked, const TFileListAddSettings &settings,
              const TFileListTexts &texts, std::function<bool()> aborted);

    // Called on a worker thread when the result the consumer needs next has arrived, and when a
    // worker stops because of an abort. Set before any worker starts.
    void SetOnHeadReady(std::function<void()> callback) { m_onHeadReady = std::move(callback); }

    // The analysis threads for this batch: the settings' number, or one picked by the processor
    // count, never more than there are files.
    int WorkerCount() const;
    // Starts WorkerCount() workers (each running Work) on the pool, once the batch is set up.
    static void StartWorkers(const std::shared_ptr<TAddBatch> &batch, QThreadPool &pool);
    void Work();

    // The next result in order; waits for it. Empty once the batch was stopped.
    std::optional<TFileRowsData> Take();
    // The next results in order that are ready, at most max of them; does not wait.
    std::vector<TFileRowsData> TakeReady(int max);
    bool HeadReady();

    int Count() const { return int(m_paths.size()); }
    int Consumed();
    void Stop();
    bool Stopped();

private:
    bool WaitedRangeReady() const; // with m_mutex held

    // The consumer of Take is woken once per this many results, not for every file: a wake-up
    // costs more than appending the rows.
    static constexpr int WakeBatch = 8;

    const QStringList m_paths;
    const bool m_checked;
    const TFileListAddSettings m_settings;
    const TFileListTexts m_texts;
    const std::function<bool()> m_aborted;
    std::function<void()> m_onHeadReady;
    std::atomic<int> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_workerCv;   // workers wait here for the window to move
    std::condition_variable m_consumerCv; // Take waits here for results
    std::vector<std::optional<TFileRowsData>> m_results;
    int m_consumed = 0;
    int m_waitTo = -1; // the last result Take waits for, or -1
    bool m_stop = false;
};
