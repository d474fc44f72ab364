// One module instance through a hundred runs of mixed lenses, sizes, brightness, centres,
// aborts and failed allocations: every run ends as it should, and the heap holds no more
// afterwards than after the first run.
#include <gtest/gtest.h>
#include <random>

#include "fault_run.h"
#include "support/plugin_testing.h"

// Bytes the heap holds, for what the module allocates outside the support library (the pool's
// threads). The sanitizer's count is exact; glibc's (one arena and no per-thread caches, see
// CMakeLists.txt) may drift by a few chunk headers. The support library's live-block count
// below is exact everywhere and catches a single leaked block of any size.
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer runtime's
size_t HeapInUse()
{
    return __sanitizer_get_current_allocated_bytes();
}
constexpr size_t kHeapDrift = 0;
#elif defined(__GLIBC__)
#include <malloc.h>
size_t HeapInUse()
{
    return mallinfo2().uordblks;
}
constexpr size_t kHeapDrift = 1024;
#else
size_t HeapInUse()
{
    return 0; // no measure here; the outcome of every run is still checked
}
constexpr size_t kHeapDrift = 0;
#endif

namespace {

constexpr int kRuns = 100;

enum class Fault { None, Abort, OutOfMemory };

} // namespace

TEST(ManyRuns, OneInstanceKeepsNothingBetweenRuns)
{
    std::mt19937 random(2024);
    const auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    std::uniform_real_distribution<double> fraction(-0.5, 1.5);

    // The instance's own blocks (globals, parameter handle) come with its first run.
    AbortingHost host(300, 200);
    AbortAtPoll(0);
    ASSERT_EQ(host.Run(FlareSettings{}), kResultNoError);
    const size_t heapAfterFirstRun = HeapInUse();
    const int32_t blocksAfterFirstRun = PITestingLiveBlocks();

    int counts[3] = {0, 0, 0};
    for (int run = 0; run < kRuns; ++run) {
        const int16_t width = int16_t(pick(1, 300)), height = int16_t(pick(1, 200));
        host.block.filterRect = HostRect{0, 0, height, width};
        FlareSettings settings;
        settings.lens = kLensCases[pick(0, 3)].code;
        settings.brightness = pick(10, 300);
        settings.centreX = fraction(random);
        settings.centreY = fraction(random);
        PITestingSetThreadCount(pick(1, 8));
        const Fault fault = Fault(pick(0, 2));
        ++counts[int(fault)];
        const int32_t abortAt = fault == Fault::Abort ? pick(1, 40) : 0;
        AbortAtPoll(abortAt);
        PITestingFailAllocation(fault == Fault::OutOfMemory ? pick(1, 4) : 0); // table, 3 profiles

        const int16_t result = host.Run(settings);
        PITestingFailAllocation(0);
        if (fault == Fault::OutOfMemory)
            EXPECT_EQ(result, kResultOutOfMemory) << "run " << run;
        else if (fault == Fault::Abort && AbortPolls() >= abortAt) // the run polled that often
            EXPECT_EQ(result, kResultCancelled) << "run " << run;
        else
            EXPECT_EQ(result, kResultNoError) << "run " << run;
        EXPECT_TRUE(ProfilesReleased(host.Globals())) << "run " << run;
        EXPECT_EQ(host.Globals()->threads, nullptr) << "run " << run;
        EXPECT_EQ(host.Globals()->screenTable, nullptr) << "run " << run;
    }
    PITestingSetThreadCount(0);
    AbortAtPoll(0);
    EXPECT_GT(counts[int(Fault::Abort)], 0);
    EXPECT_GT(counts[int(Fault::OutOfMemory)], 0);
    EXPECT_EQ(PITestingLiveBlocks(), blocksAfterFirstRun);
    const size_t heap = HeapInUse();
    EXPECT_LE(heap, heapAfterFirstRun + kHeapDrift);
    EXPECT_GE(heap + kHeapDrift, heapAfterFirstRun);
}
