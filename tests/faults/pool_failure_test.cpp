// The module's pools, through stand-ins for the support library's: a pool that cannot be
// created (none without memory) fails start with out of memory, and a host that skips finish
// after failed runs is left with no more than the last run's pool and table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/plugin_testing.h"

namespace {

bool refusePool = false;
int32_t livePools = 0;

// Prepare and start, and the rendering call with its first abort poll answered true; then
// the host goes on without finish.
int16_t AbortedRunWithoutFinish(AbortingHost& host)
{
    host.Record();
    host.pixels = host.pattern;
    AbortAtPoll(1);
    for (int16_t selector : {kSelectorPrepare, kSelectorStart})
        if (const int16_t result = host.Call(selector); result != kResultNoError)
            return result;
    host.DeliverOutput();
    return host.Call(kSelectorContinue);
}

} // namespace

// Stand in for the support library's pool functions in this program (the module's objects are
// linked into it): PIThreadsInit refuses while refusePool is set, and both count live pools.
extern "C" PIThreadPool* PIThreadsInit(int32_t blockSize)
{
    using Init = PIThreadPool* (*)(int32_t);
    static const auto library = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "PIThreadsInit"));
    PIThreadPool* pool = refusePool ? nullptr : library(blockSize);
    livePools += pool != nullptr;
    return pool;
}

extern "C" void PIThreadsEndThreads(PIThreadPool* pool)
{
    using End = void (*)(PIThreadPool*);
    static const auto library = reinterpret_cast<End>(dlsym(RTLD_NEXT, "PIThreadsEndThreads"));
    livePools -= pool != nullptr;
    library(pool);
}

TEST(PoolFailure, StartReportsOutOfMemoryAndTheNextRunRenders)
{
    const FlareSettings settings;
    const std::vector<uint8_t> reference = ReferencePixels(60, 40, settings);
    AbortingHost host(60, 40);
    AbortAtPoll(0);
    refusePool = true;
    EXPECT_EQ(host.Run(settings), kResultOutOfMemory);
    refusePool = false;
    EXPECT_EQ(host.pixels, host.pattern);
    EXPECT_EQ(host.Globals()->threads, nullptr);
    EXPECT_EQ(host.Globals()->screenTable, nullptr);

    EXPECT_EQ(host.Run(settings), kResultNoError);
    EXPECT_EQ(host.pixels, reference);
}

TEST(SkippedFinish, AbortedRunsLeaveNoPoolsOrTablesBehind)
{
    PITestingSetThreadCount(4);
    AbortingHost host(60, 40);
    AbortAtPoll(0);
    ASSERT_EQ(host.Run(FlareSettings{}), kResultNoError); // globals and parameter handle made
    const int32_t blocks = PITestingLiveBlocks();
    ASSERT_EQ(livePools, 0);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(testing::Message() << "aborted run " << run);
        EXPECT_EQ(AbortedRunWithoutFinish(host), kResultCancelled);
        EXPECT_EQ(livePools, 1) << "the last run's pool only";
        EXPECT_EQ(PITestingLiveBlocks(), blocks + 1) << "the last run's screen table only";
        EXPECT_TRUE(ProfilesReleased(host.Globals()));
    }
    AbortAtPoll(0);
    EXPECT_EQ(host.Run(FlareSettings{}), kResultNoError);
    EXPECT_EQ(livePools, 0);
    EXPECT_EQ(PITestingLiveBlocks(), blocks);
    PITestingSetThreadCount(0);
}
