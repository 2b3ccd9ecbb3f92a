/*
 * Runs posted callables on a fixed set of threads that share one mutex-guarded FIFO queue and one
 * condition variable. Post appends a task and wakes one worker. Each worker loops in Work, taking
 * the front task under the lock and running it outside the lock. The destructor sets the stop flag
 * and wakes every worker, and workers return only once the queue is empty, so tasks still queued
 * run before the joins finish.
 */
#include "convert/WorkPool.h"

#include <sched.h>

TWorkPool::TWorkPool(int threads)
{
    // A count below 1 becomes 1, so the pool always has a thread and posted tasks always run.
    const int count = threads < 1 ? 1 : threads;
    m_threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { Work(); });
}

TWorkPool::~TWorkPool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void TWorkPool::Post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void TWorkPool::Work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // The queue can be empty here only when stopping is set; while tasks remain, a
            // stopping worker keeps draining them.
            if (m_tasks.empty())
                return; // stopping, and nothing left to run
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

int UsableCores()
{
    // The affinity mask, not the machine's count: a container or taskset may allow fewer.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? int(hw) : 1;
}

int SimultaneousConversionsFor(int setting)
{
    // A setting of 0 or a negative setting falls back to the usable cores.
    return setting > 0 ? setting : UsableCores();
}
