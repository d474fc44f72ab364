// The thread pool: each block runs once on its own thread, index 0 on the caller's thread.
#include <atomic>
#include <gtest/gtest.h>
#include <set>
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
            std::set<std::thread::id> seen;
            for (int32_t i = 0; i < threads; ++i) {
                EXPECT_EQ(pool.At(i)->index, i);
                EXPECT_EQ(pool.At(i)->runs, round);
                seen.insert(pool.At(i)->thread);
            }
            EXPECT_EQ(pool.At(0)->thread, std::this_thread::get_id());
            EXPECT_EQ(int32_t(seen.size()), threads);
        }
        EXPECT_EQ(PIThreadsGetParamsPtr(pool.pool, threads), nullptr);
    }
}

TEST(ThreadPool, EndingANullPoolDoesNothing)
{
    PIThreadsEndThreads(nullptr);
    PIThreadsDoAll(0, nullptr, Record);
}
