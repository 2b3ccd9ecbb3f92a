#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that run posted tasks in the order they were posted. The destructor
// runs what is still queued and joins the threads, so a task may rely on everything that outlives
// the pool. A task must not throw; Submit wraps its callable so that an exception reaches the
// future instead.
class TWorkPool
{
public:
    explicit TWorkPool(int threads);
    ~TWorkPool();
    TWorkPool(const TWorkPool &) = delete;
    TWorkPool &operator=(const TWorkPool &) = delete;

    void Post(std::function<void()> task);

    template <class F> auto Submit(F f) -> std::shared_future<decltype(f())>
    {
        using R = decltype(f());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
        std::shared_future<R> future = task->get_future().share();
        Post([task] { (*task)(); });
        return future;
    }

    int Size() const { return int(m_threads.size()); }

private:
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The number of processor cores this program may use (at least 1).
int UsableCores();

// The number of conversions that run side by side for the setting: 0 ("Auto") the cores, else
// the setting itself.
int SimultaneousConversionsFor(int setting);
