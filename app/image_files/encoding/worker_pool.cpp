// Threads that run queued tasks, and the count that bounds the images a batch holds.
#include "app/image_files/encoding/worker_pool.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

int ConfiguredThreadCount()
{
    const char* setting = std::getenv("LENSFLARE_THREADS");
    const int fixed = setting != nullptr ? std::atoi(setting) : 0;
    const int cores = int(std::thread::hardware_concurrency());
    // A setting that is absent, not a number or below 1 falls back to the core count;
    // hardware_concurrency may report 0, which the clamp lifts to 1, and a setting of 100 becomes
    // 64.
    return std::clamp(fixed > 0 ? fixed : cores, 1, 64);
}

// The system may refuse threads under a memory or process limit.
WorkerPool::WorkerPool(int threads)
{
    try {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that a worker between testing its wait condition and going to
        // sleep cannot miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::Enqueue(std::function<void()> task)
{
    if (threads_.empty()) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

// [worker-thread]
void WorkerPool::Work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue here means stopping: workers leave only once it is drained, so tasks
            // already queued still run.
            if (queue_.empty())
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Run with the mutex released, so that other workers can take tasks meanwhile.
        task();
    }
}

void Slots::Take()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested again after each wake-up, as a TryTake may have claimed the place first.
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
}

bool Slots::TryTake()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_ == 0)
        return false;
    --free_;
    return true;
}

void Slots::Give()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}
