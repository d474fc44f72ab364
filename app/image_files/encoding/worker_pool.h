// A few threads that run tasks in turn: the reading and writing of a batch, and the bands of
// the PNG writer; the module's own pool does the rendering.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// As many threads as the machine has cores; LENSFLARE_THREADS=N fixes the count (for tests).
int ConfiguredThreadCount(); // [any thread]

class WorkerPool {
public:
    // Starts as many of the threads as the system allows; with none, Submit runs each task
    // before it returns.
    explicit WorkerPool(int threads);
    // Runs every task already submitted, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    template <typename Task> auto Submit(Task task) -> std::future<decltype(task())>
    {
        auto packaged = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        std::future<decltype(task())> result = packaged->get_future();
        Enqueue([packaged] { (*packaged)(); });
        return result;
    }

private:
    void Enqueue(std::function<void()> task);
    void Work(); // [worker-thread]

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// A count of free places, taken by one thread and given back by any.
class Slots {
public:
    explicit Slots(int count) : free_(count) {}
    void Take();
    bool TryTake();
    void Give();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int free_;
};
