// The thread pool: persistent workers that each run one call of a job, with the calling
// thread doing the share of thread index 0.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin_testing.h"
#include "pool_thread_index.h"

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

void SeedRandomFromEnvironment()
{
    if (const char* seed = std::getenv("LENSFLARE_RANDOM_SEED"))
        PITestingSeedRandom(uint32_t(std::strtoul(seed, nullptr, 10)));
}

} // namespace

struct PIThreadPool {
    int32_t count = 0;
    int32_t blockSize = 0;
    std::vector<uint64_t> blocks; // 8-byte aligned parameter blocks, count × blockSize bytes
    std::vector<std::thread> workers;

    std::mutex mutex;
    std::condition_variable startSignal;
    std::condition_variable doneSignal;
    uint64_t generation = 0;
    int32_t running = 0;
    PIThreadsProc proc = nullptr;
    bool quitting = false;

    void* Block(int32_t index)
    {
        return reinterpret_cast<uint8_t*>(blocks.data()) + size_t(index) * blockSize;
    }

    void WorkerLoop(int32_t index) // [worker-thread]
    {
        SetPoolThreadIndex(index);
        uint64_t seen = 0;
        for (;;) {
            PIThreadsProc job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                startSignal.wait(lock, [&] { return quitting || generation != seen; });
                if (quitting)
                    return;
                seen = generation;
                job = proc;
            }
            job(Block(index), int16_t(index));
            std::lock_guard<std::mutex> lock(mutex);
            if (--running == 0)
                doneSignal.notify_one();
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
            pool->workers.emplace_back(&PIThreadPool::WorkerLoop, pool, i);
    } catch (...) { // out of memory or of threads: no pool, and nothing left running
        PIThreadsEndThreads(pool);
        return nullptr;
    }
    activeThreadCount.store(pool->count);
    SeedRandomFromEnvironment();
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
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->proc = proc;
        pool->running = pool->count - 1;
        ++pool->generation;
    }
    pool->startSignal.notify_all();
    const int32_t callerIndex = PoolThreadIndex();
    SetPoolThreadIndex(0);
    proc(pool->Block(0), 0);
    SetPoolThreadIndex(callerIndex);
    std::unique_lock<std::mutex> lock(pool->mutex);
    pool->doneSignal.wait(lock, [&] { return pool->running == 0; });
}

PLUGIN_API void PIThreadsEndThreads(PIThreadPool* pool)
{
    if (pool == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->quitting = true;
    }
    pool->startSignal.notify_all();
    for (auto& worker : pool->workers)
        worker.join();
    delete pool;
    activeThreadCount.store(0);
}

PLUGIN_API void PITestingSetThreadCount(int32_t count)
{
    testingThreadCount.store(count);
}
