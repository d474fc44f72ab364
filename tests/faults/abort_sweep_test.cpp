// The host's abort callback answers true at each poll of a whole run in turn: the run ends
// with result 1, empties its requests, releases its profile arrays and pool, and the next
// run of the same instance renders exactly as a fresh one.
#include <gtest/gtest.h>
#include <string>
#include <tuple>

#include "fault_run.h"
#include "support/plugin_testing.h"

namespace {

constexpr int16_t kWidth = 120, kHeight = 80;

// A lens and a thread count: thread 0, which polls, has every row of a stamp to itself or
// a share of them.
using SweepCase = std::tuple<LensCase, int32_t>;

std::string SweepName(const testing::TestParamInfo<SweepCase>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" +
           std::to_string(std::get<1>(info.param)) + "_threads";
}

class AbortSweep : public testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override
    {
        PITestingSetThreadCount(std::get<1>(GetParam()));
        AbortAtPoll(0);
        settings.lens = std::get<0>(GetParam()).code;
        reference = ReferencePixels(kWidth, kHeight, settings);
        ASSERT_FALSE(reference.empty());
    }
    void TearDown() override
    {
        AbortAtPoll(0);
        PITestingSetThreadCount(0);
    }

    FlareSettings settings;
    std::vector<uint8_t> reference;
};

} // namespace

TEST_P(AbortSweep, EveryPollPoint)
{
    AbortingHost host(kWidth, kHeight);
    AbortAtPoll(0);
    ASSERT_EQ(host.Run(settings), kResultNoError);
    const int32_t polls = AbortPolls();
    ASSERT_GT(polls, 0);
    RecordProperty("polls", polls);
    for (int32_t k = 1; k <= polls; ++k) {
        SCOPED_TRACE(testing::Message() << "abort at poll " << k << " of " << polls);
        AbortAtPoll(k);
        EXPECT_EQ(host.Run(settings), kResultCancelled);
        EXPECT_GE(AbortPolls(), k);
        EXPECT_TRUE(EmptyRequests(host.block.inRect));
        EXPECT_TRUE(EmptyRequests(host.block.outRect));
        EXPECT_TRUE(ProfilesReleased(host.Globals()));
        EXPECT_EQ(host.Globals()->threads, nullptr);
        EXPECT_EQ(host.Globals()->screenTable, nullptr);

        AbortAtPoll(0);
        EXPECT_EQ(host.Run(settings), kResultNoError);
        EXPECT_EQ(AbortPolls(), polls) << "the same poll points on every run";
        EXPECT_EQ(host.pixels, reference);
    }
}

// Abort also holds with a mask present: the mask request is emptied with the others.
TEST_P(AbortSweep, MaskRequestIsEmptiedToo)
{
    AbortingHost host(kWidth, kHeight);
    host.block.haveMask = 1;
    AbortAtPoll(1);
    EXPECT_EQ(host.Run(settings), kResultCancelled);
    EXPECT_TRUE(EmptyRequests(host.block.maskRect));
}

INSTANTIATE_TEST_SUITE_P(EveryLens, AbortSweep,
                         testing::Combine(testing::ValuesIn(kLensCases), testing::Values(1, 4)),
                         SweepName);
