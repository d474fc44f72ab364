// RandomAt: a key draws the same number on every thread and call, the numbers stay within 16
// bits, and their low bits are evenly spread, also jointly over neighbouring keys.
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "support/plugin_testing.h"

namespace {

// Keys on every side of 0, as the offsets of a stamp's pixels from its centre are.
constexpr int32_t kFirstKey = -128, kKeys = 256;

std::vector<int32_t> NumbersOfTheKeys()
{
    std::vector<int32_t> numbers;
    for (int32_t y = kFirstKey; y < kFirstKey + kKeys; ++y)
        for (int32_t x = kFirstKey; x < kFirstKey + kKeys; ++x)
            numbers.push_back(RandomAt(x, y));
    return numbers;
}

// Pearson's statistic of counts that should all be equal.
double ChiSquare(const std::vector<int32_t>& counts)
{
    double total = 0;
    for (int32_t count : counts)
        total += count;
    const double expected = total / double(counts.size());
    double sum = 0;
    for (int32_t count : counts)
        sum += (count - expected) * (count - expected) / expected;
    return sum;
}

// The 0.1 % tail of the statistic for 63 degrees of freedom (64 cells) starts at 103.4.
constexpr double kChiSquareBound64Cells = 103.4;

struct Pool {
    explicit Pool(int32_t threads)
    {
        PITestingSetThreadCount(threads);
        pool = PIThreadsInit(sizeof(std::vector<int32_t>*));
        PITestingSetThreadCount(0);
    }
    ~Pool()
    {
        PIThreadsEndThreads(pool);
    }
    PIThreadPool* pool;
};

} // namespace

TEST(RandomAt, AKeyDrawsTheSameNumberOnEveryThreadAndCall)
{
    const std::vector<int32_t> expected = NumbersOfTheKeys();
    constexpr int32_t kThreads = 4;
    Pool pool(kThreads);
    std::vector<std::vector<int32_t>> drawn(kThreads);
    for (int32_t i = 0; i < kThreads; ++i)
        *static_cast<std::vector<int32_t>**>(PIThreadsGetParamsPtr(pool.pool, i)) = &drawn[i];
    PIThreadsDoAll(0, pool.pool, [](void* block, int16_t) {
        **static_cast<std::vector<int32_t>**>(block) = NumbersOfTheKeys();
    });
    for (int32_t i = 0; i < kThreads; ++i)
        EXPECT_TRUE(drawn[i] == expected) << "thread " << i;
}

// The numbers feed the grain of a picture, whose references are recorded: a change of the
// generator must be a change on purpose, on every target alike.
TEST(RandomAt, DrawsTheRecordedNumbers)
{
    struct Case {
        int32_t x, y, number;
    };
    for (const Case& c :
         {Case{0, 0, 26510}, Case{1, 0, 8620}, Case{-4, 7, 46746}, Case{32767, -32768, 16201}})
        EXPECT_EQ(RandomAt(c.x, c.y), c.number) << c.x << "," << c.y;
}

TEST(RandomAt, StaysWithinSixteenBitsWithItsLowBitsEvenlySpread)
{
    std::vector<int32_t> counts(64);
    for (int32_t number : NumbersOfTheKeys()) {
        ASSERT_TRUE(number >= 0 && number <= 0xFFFF) << number;
        ++counts[number & 63];
    }
    EXPECT_LT(ChiSquare(counts), kChiSquareBound64Cells);
}

// A stamp's keys step by 1 or by 4 (quarter pixels) from pixel to pixel, across and down.
TEST(RandomAt, NeighbouringKeysAreIndependent)
{
    struct Step {
        int32_t x, y;
    };
    for (const Step step : {Step{1, 0}, Step{0, 1}, Step{4, 0}, Step{0, 4}, Step{4, 4}}) {
        std::vector<int32_t> counts(64);
        for (int32_t y = kFirstKey; y < kFirstKey + kKeys; ++y)
            for (int32_t x = kFirstKey; x < kFirstKey + kKeys; ++x)
                ++counts[(RandomAt(x, y) & 7) * 8 + (RandomAt(x + step.x, y + step.y) & 7)];
        EXPECT_LT(ChiSquare(counts), kChiSquareBound64Cells) << step.x << "," << step.y;
    }
}
