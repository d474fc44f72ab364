// The thread pool and the random streams: each block runs once on its own thread, index 0
// on the caller's thread, and random numbers never race.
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
    int32_t numbers[64];
};

void Record(void* data, int16_t index)
{
    auto* block = static_cast<Block*>(data);
    block->index = index;
    ++block->runs;
    block->thread = std::this_thread::get_id();
    for (int32_t& number : block->numbers)
        number = Random();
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

TEST(RandomStreams, SeededStreamsRepeatPerThreadIndex)
{
    Pool pool(4);
    std::vector<std::vector<int32_t>> first;
    for (int pass = 0; pass < 2; ++pass) {
        PITestingSeedRandom(42);
        PIThreadsDoAll(0, pool.pool, Record);
        std::vector<std::vector<int32_t>> numbers;
        for (int32_t i = 0; i < 4; ++i)
            numbers.emplace_back(pool.At(i)->numbers, pool.At(i)->numbers + 64);
        if (pass == 0)
            first = numbers;
        else
            EXPECT_EQ(numbers, first);
    }
    EXPECT_NE(first[0], first[1]); // each thread has a stream of its own
    for (const auto& stream : first)
        for (int32_t number : stream)
            ASSERT_TRUE(number >= 0 && number <= 0xFFFF);
}

TEST(RandomStreams, LowBitsAreEvenlySpread)
{
    int counts[64] = {};
    for (int i = 0; i < 64000; ++i)
        ++counts[Random() & 63];
    for (int count : counts)
        EXPECT_NEAR(count, 1000, 200);
}
