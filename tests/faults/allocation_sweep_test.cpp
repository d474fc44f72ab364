// Every allocation of a whole run fails in turn: the run reports out of memory, draws nothing,
// keeps no block, and the same module instance renders normally afterwards.
#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/plugin_testing.h"

namespace {

constexpr int16_t kWidth = 120, kHeight = 80;

// What a run holds when its k-th allocation fails, in the order the calling contract makes
// them: FlareGlobals at the first call, the parameter handle at prepare, the ScreenTable at
// start, then the red, green and blue profile arrays at the rendering continue.
enum class Phase { Globals, Parameters, ScreenTable, Profiles };

Phase PhaseOfFirstRun(int32_t k)
{
    return k == 1   ? Phase::Globals
           : k == 2 ? Phase::Parameters
           : k == 3 ? Phase::ScreenTable
                    : Phase::Profiles;
}

void ExpectNothingKept(const AbortingHost& host, Phase phase)
{
    EXPECT_EQ(host.pixels, host.pattern) << "nothing may be drawn";
    if (phase == Phase::Globals) {
        EXPECT_EQ(host.dataSlot, 0) << "the next call tries again";
        return;
    }
    EXPECT_EQ(host.block.parameters == nullptr, phase == Phase::Parameters);
    const FlareGlobals* globals = host.Globals();
    EXPECT_TRUE(ProfilesReleased(globals));
    EXPECT_EQ(globals->screenTable, nullptr);
    EXPECT_EQ(globals->threads, nullptr);
    if (phase == Phase::Profiles) {
        // The full-image request still stands: the rectangles are unchanged.
        EXPECT_EQ(host.block.outRect.bottom, host.block.filterRect.bottom);
        EXPECT_EQ(host.block.outRect.right, host.block.filterRect.right);
        EXPECT_EQ(host.block.inRect.bottom, host.block.filterRect.top + 1);
    }
}

int32_t AllocationsOfOneRun(AbortingHost& host, const FlareSettings& settings)
{
    const int32_t before = PITestingAllocationCount();
    EXPECT_EQ(host.Run(settings), kResultNoError);
    return PITestingAllocationCount() - before;
}

class AllocationSweep : public testing::TestWithParam<LensCase> {
protected:
    void SetUp() override
    {
        PITestingSetThreadCount(4);
        AbortAtPoll(0);
        settings.lens = GetParam().code;
        reference = ReferencePixels(kWidth, kHeight, settings);
        ASSERT_FALSE(reference.empty());
    }
    void TearDown() override
    {
        PITestingFailAllocation(0);
        PITestingSetThreadCount(0);
    }

    FlareSettings settings;
    std::vector<uint8_t> reference;
};

} // namespace

TEST_P(AllocationSweep, FirstRunOfAFreshInstance)
{
    int32_t allocations = 0;
    {
        AbortingHost counting(kWidth, kHeight);
        allocations = AllocationsOfOneRun(counting, settings);
    }
    ASSERT_EQ(allocations, 6) << "globals, parameter handle, ScreenTable, three profile arrays";
    for (int32_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
        AbortingHost host(kWidth, kHeight);
        PITestingFailAllocation(k);
        EXPECT_EQ(host.Run(settings), kResultOutOfMemory);
        PITestingFailAllocation(0);
        ExpectNothingKept(host, PhaseOfFirstRun(k));
        EXPECT_EQ(host.Run(settings), kResultNoError);
        EXPECT_EQ(host.pixels, reference);
    }
}

// One instance lives through every failure of its later runs, each followed by a clean run.
TEST_P(AllocationSweep, LaterRunsOfOneInstance)
{
    AbortingHost host(kWidth, kHeight);
    ASSERT_EQ(host.Run(settings), kResultNoError);
    const int32_t allocations = AllocationsOfOneRun(host, settings);
    ASSERT_EQ(allocations, 4) << "ScreenTable and three profile arrays";
    for (int32_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
        PITestingFailAllocation(k);
        EXPECT_EQ(host.Run(settings), kResultOutOfMemory);
        PITestingFailAllocation(0);
        ExpectNothingKept(host, k == 1 ? Phase::ScreenTable : Phase::Profiles);
        EXPECT_EQ(host.Run(settings), kResultNoError);
        EXPECT_EQ(host.pixels, reference);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLens, AllocationSweep, testing::ValuesIn(kLensCases), LensTestName);
