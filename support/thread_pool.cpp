// The thread pool: persistent workers that share out the calls of a job, with the calling
// thread doing the call of index 0 and then helping. On a crowded machine a worker may wait
// milliseconds before the system runs it; the calls are therefore claimed by whichever thread
// is free first, so that a late worker leaves its call to the others instead of holding up
// the whole job (a render waits for the last band of each of its stamps).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <emmintrin.h>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin_testing.h"

namespace {

constexpr int32_t kMaxThreads = 64;
std::atomic<int32_t> testingThreadCount{0};
std::atomic<int32_t> activeThreadCount{0};

int32_t ConfiguredThreadCount()
{
    int32_t count = testingThreadCount.load();
    if (count <= 0) {
        const char* setting = std::getenv("LENSFLARE_THREADS");
        count = setting != nullptr ? std::atoi(setting) : 0;
    }
    if (count <= 0)
        count = int32_t(std::thread::hardware_concurrency());
    return std::clamp(count, int32_t(1), kMaxThreads);
}

// Waits for ready() by spinning for a short while, then blocks on signal: a lens model runs
// its stamps one after another with only a profile build in between, and a pool that slept
// after each would pay a kernel wake-up of every thread per stamp (~75 µs on 15 threads).
template <typename Ready>
void AwaitOrSleep(Ready ready, std::mutex& mutex, std::condition_variable& signal,
                  int32_t& sleepers) // [thread-safe]
{
    constexpr auto kSpinTime = std::chrono::microseconds(200);
    const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
    for (int32_t spins = 1;; ++spins) {
        if (ready())
            return;
        _mm_pause();
        if (spins % 64 == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::yield(); // leaves the core to a busy thread on a crowded machine
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    ++sleepers;
    signal.wait(lock, ready);
    --sleepers;
}

} // namespace

struct PIThreadPool {
    int32_t count = 0;
    int32_t blockSize = 0;
    std::vector<uint64_t> blocks; // 8-byte aligned parameter blocks, count × blockSize bytes
    std::vector<std::thread> workers;

    // A job is published by a new generation. Its calls 1 ... count - 1 are claimed from
    // claims, which holds the generation's low 32 bits above the next index, so that a thread
    // still looking at an old job can never claim a call of the next one; unfinished counts
    // the claimed calls down to 0.
    std::atomic<uint64_t> generation{0};
    std::atomic<uint64_t> claims{0};
    std::atomic<int32_t> unfinished{0};
    std::atomic<PIThreadsProc> proc{nullptr};
    std::atomic<bool> quitting{false};

    // Only for sleeping: who sleeps is counted under the mutex, so no wake-up is lost.
    std::mutex mutex;
    std::condition_variable startSignal;
    std::condition_variable doneSignal;
    int32_t sleepingWorkers = 0;
    int32_t sleepingCallers = 0;

    void* Block(int32_t index)
    {
        return reinterpret_cast<uint8_t*>(blocks.data()) + size_t(index) * blockSize;
    }

    static uint64_t FirstClaim(uint64_t job)
    {
        return (job << 32) | 1;
    }

    // A new generation (a job, or the end) for every worker, waking those that sleep.
    void Publish(uint64_t job)
    {
        generation.store(job, std::memory_order_release);
        std::lock_guard<std::mutex> lock(mutex);
        if (sleepingWorkers > 0)
            startSignal.notify_all();
    }

    // Runs the calls of job that nobody has claimed yet. [thread-safe]
    void RunUnclaimed(uint64_t job)
    {
        uint64_t claim = claims.load(std::memory_order_acquire);
        for (;;) {
            const auto index = int32_t(claim & 0xffffffffu);
            if ((claim >> 32) != (job & 0xffffffffu) || index >= count)
                return;
            if (!claims.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
                continue;
            // The job cannot end before this call does, so proc is still the job's.
            proc.load(std::memory_order_relaxed)(Block(index), int16_t(index));
            if (unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(mutex);
                if (sleepingCallers > 0)
                    doneSignal.notify_one();
            }
            claim = claims.load(std::memory_order_acquire);
        }
    }

    void WorkerLoop() // [worker-thread]
    {
        uint64_t seen = 0;
        for (;;) {
            AwaitOrSleep([&] { return generation.load(std::memory_order_acquire) != seen; }, mutex,
                         startSignal, sleepingWorkers);
            seen = generation.load(std::memory_order_acquire);
            if (quitting.load(std::memory_order_acquire))
                return;
            RunUnclaimed(seen);
        }
    }
};

PLUGIN_API PIThreadPool* PIThreadsInit(int32_t blockSize)
{
    auto* pool = new (std::nothrow) PIThreadPool;
    if (pool == nullptr)
        return nullptr;
    pool->count = ConfiguredThreadCount();
    pool->blockSize = (std::max(blockSize, int32_t(0)) + 7) & ~7;
    try {
        pool->blocks.assign(size_t(pool->count) * pool->blockSize / 8 + 1, 0);
        for (int32_t i = 1; i < pool->count; ++i)
            pool->workers.emplace_back(&PIThreadPool::WorkerLoop, pool);
    } catch (...) { // out of memory or of threads: no pool, and nothing left running
        PIThreadsEndThreads(pool);
        return nullptr;
    }
    activeThreadCount.store(pool->count);
    return pool;
}

PLUGIN_API int32_t PIThreadsGetNumThreads()
{
    const int32_t active = activeThreadCount.load();
    return active > 0 ? active : ConfiguredThreadCount();
}

PLUGIN_API void* PIThreadsGetParamsPtr(PIThreadPool* pool, int32_t index)
{
    if (pool == nullptr || index < 0 || index >= pool->count)
        return nullptr;
    return pool->Block(index);
}

PLUGIN_API void PIThreadsDoAll(int32_t flags, PIThreadPool* pool, PIThreadsProc proc)
{
    (void)flags;
    if (pool == nullptr || proc == nullptr)
        return;
    const uint64_t job = pool->generation.load(std::memory_order_relaxed) + 1;
    pool->proc.store(proc, std::memory_order_relaxed);
    pool->unfinished.store(pool->count - 1, std::memory_order_relaxed);
    pool->claims.store(PIThreadPool::FirstClaim(job), std::memory_order_release);
    pool->Publish(job);
    proc(pool->Block(0), 0);
    pool->RunUnclaimed(job);
    AwaitOrSleep([pool] { return pool->unfinished.load(std::memory_order_acquire) == 0; },
                 pool->mutex, pool->doneSignal, pool->sleepingCallers);
}

PLUGIN_API void PIThreadsEndThreads(PIThreadPool* pool)
{
    if (pool == nullptr)
        return;
    pool->quitting.store(true, std::memory_order_release);
    pool->Publish(pool->generation.load(std::memory_order_relaxed) + 1);
    for (auto& worker : pool->workers)
        worker.join();
    delete pool;
    activeThreadCount.store(0);
}

PLUGIN_API void PITestingSetThreadCount(int32_t count)
{
    testingThreadCount.store(count);
}
