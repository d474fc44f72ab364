// The thread pool: each block runs once with its index, index 0 on the caller's thread,
// whichever thread takes the others.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "support/plugin_testing.h"

namespace {

struct Block {
    int32_t index;
    int32_t runs;
    std::thread::id thread;
};

void Record(void* data, int16_t index)
{
    auto* block = static_cast<Block*>(data);
    block->index = index;
    ++block->runs;
    block->thread = std::this_thread::get_id();
}

struct Pool {
    explicit Pool(int32_t threads)
    {
        PITestingSetThreadCount(threads);
        pool = PIThreadsInit(sizeof(Block));
        PITestingSetThreadCount(0);
    }
    ~Pool()
    {
        PIThreadsEndThreads(pool);
    }
    Block* At(int32_t i)
    {
        return static_cast<Block*>(PIThreadsGetParamsPtr(pool, i));
    }
    PIThreadPool* pool;
};

} // namespace

TEST(ThreadPool, RunsEveryBlockOnceWithIndexZeroOnTheCaller)
{
    for (int32_t threads : {1, 2, 3, 8, 64}) {
        Pool pool(threads);
        ASSERT_EQ(PIThreadsGetNumThreads(), threads);
        for (int round = 1; round <= 3; ++round) {
            PIThreadsDoAll(0, pool.pool, Record);
            for (int32_t i = 0; i < threads; ++i) {
                EXPECT_EQ(pool.At(i)->index, i);
                EXPECT_EQ(pool.At(i)->runs, round);
            }
            EXPECT_EQ(pool.At(0)->thread, std::this_thread::get_id());
        }
        EXPECT_EQ(PIThreadsGetParamsPtr(pool.pool, threads), nullptr);
    }
}

// Jobs back to back whose calls take very different times, so that threads still finishing
// or waking for one job meet the next: no call may be lost, repeated or run with the wrong
// job's function.
void RecordSlowly(void* data, int16_t index)
{
    Record(data, index);
    if (index % 3 == 1)
        std::this_thread::sleep_for(std::chrono::microseconds(50 * index));
}

void Count(void* data, int16_t index)
{
    auto* block = static_cast<Block*>(data);
    block->index = -index;
    ++block->runs;
}

TEST(ThreadPool, JobsBackToBackEachRunEveryBlockOnce)
{
    for (int32_t threads : {2, 5, 16}) {
        Pool pool(threads);
        for (int round = 1; round <= 400; ++round) {
            PIThreadsDoAll(0, pool.pool, round % 2 ? RecordSlowly : Count);
            for (int32_t i = 0; i < threads; ++i) {
                ASSERT_EQ(pool.At(i)->runs, round) << threads << " threads, block " << i;
                ASSERT_EQ(pool.At(i)->index, round % 2 ? i : -i);
            }
        }
    }
}

TEST(ThreadPool, EndingANullPoolDoesNothing)
{
    PIThreadsEndThreads(nullptr);
    PIThreadsDoAll(0, nullptr, Record);
}
