// How each lens stops when the host asks it to: at any poll of its own it returns at once,
// having built and stamped nothing; an abort that only a stamp notices ends the zoom at its
// next check of the result code and changes nothing the two primes do.
#include <gtest/gtest.h>
#include <vector>

#include "lens_run.h"

namespace {

LensRequest Example(int lens)
{
    return {lens, 1000, 800, 100, 0.4f, 0.4f};
}

std::vector<EngineOp> Ops(const LensRun& run)
{
    std::vector<EngineOp> ops;
    for (const EngineCall& call : run.calls)
        ops.push_back(call.op);
    return ops;
}

struct LensPolls {
    int lens;
    int polls; // in a run the host lets finish
};

// Zoom: entry, one per streak, one after the starburst. 35mm: entry, one per spray streak,
// one after the star. 105mm: entry, 30 ray pairs, 10 fan streaks and 20 side rays.
constexpr LensPolls kPollingLenses[] = {{kZoom, 192}, {kPrime35mm, 32}, {kPrime105mm, 61}};

TEST(LensAbort, EveryPollStopsTheLensAtOnce)
{
    for (const LensPolls& lens : kPollingLenses) {
        EXPECT_EQ(RunLens(Example(lens.lens)).Count(EngineOp::AbortPoll), lens.polls);
        for (int poll = 1; poll <= lens.polls; ++poll) {
            SCOPED_TRACE(testing::Message() << "lens " << lens.lens << ", poll " << poll);
            const LensRun run = RunLens(Example(lens.lens), HostScript{poll, 0});
            EXPECT_EQ(run.result, 1);
            ASSERT_FALSE(run.calls.empty());
            EXPECT_EQ(run.calls.back().op, EngineOp::AbortPoll);
            EXPECT_EQ(run.Count(EngineOp::AbortPoll), poll);
            // Every poll comes before the first profile: only streaks were painted.
            EXPECT_EQ(run.Count(EngineOp::Streak) + run.Count(EngineOp::Progress) + poll,
                      int(run.calls.size()));
        }
    }
}

TEST(LensAbort, StreaksAndReportsBeforeTheAbortingPoll)
{
    struct Case {
        int lens;
        int poll;
        int streaks;
        int reports;
    };
    const Case cases[] = {
        // Poll 1 is at entry, poll i + 2 follows streak i's report, poll 192 follows the loop.
        {kZoom, 1, 0, 0},
        {kZoom, 2, 0, 1},
        {kZoom, 3, 1, 2},
        {kZoom, 100, 98, 99},
        {kZoom, 191, 189, 190},
        {kZoom, 192, 190, 190},
        // Poll 1 is at entry, poll i + 2 comes before spray streak i, poll 32 after the star.
        {kPrime35mm, 1, 0, 0},
        {kPrime35mm, 2, 0, 0},
        {kPrime35mm, 3, 1, 1},
        {kPrime35mm, 31, 29, 29},
        {kPrime35mm, 32, 150, 54},
        // Poll 1 at entry; 2 … 31 after each pair's report; 32 … 41 before each fan streak
        // (after the fan's report); 42 … 61 before each side ray and its report.
        {kPrime105mm, 1, 0, 0},
        {kPrime105mm, 2, 0, 1},
        {kPrime105mm, 31, 58, 30},
        {kPrime105mm, 32, 60, 31},
        {kPrime105mm, 36, 64, 31},
        {kPrime105mm, 37, 65, 32},
        {kPrime105mm, 42, 70, 32},
        {kPrime105mm, 61, 89, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lens " << c.lens << ", poll " << c.poll);
        const LensRun run = RunLens(Example(c.lens), HostScript{c.poll, 0});
        EXPECT_EQ(run.Count(EngineOp::Streak), c.streaks);
        EXPECT_EQ(run.Count(EngineOp::Progress), c.reports);
    }
}

TEST(LensAbort, ZoomStopsAtTheNextCheckAfterTheStampThatNoticed)
{
    struct Case {
        int stamp;  // the stamp during which the host starts asking to stop
        int stamps; // stamps made before the lens returns
        int lastDone;
    };
    // The result code is looked at after the reports 5, 6, 10, 13, 15 and 18.
    const Case cases[] = {
        {1, 1, 5},    {2, 2, 6},    {3, 6, 10},   {6, 6, 10},   {7, 9, 13},
        {10, 11, 15}, {12, 14, 18}, {15, 16, 20}, {16, 16, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const LensRun run = RunLens(Example(kZoom), HostScript{0, c.stamp});
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.Count(EngineOp::Stamp), c.stamps);
        EXPECT_EQ(run.Progress().back(), std::make_pair(c.lastDone, 20));
        EXPECT_EQ(run.Count(EngineOp::AbortPoll), 192); // no poll of its own after the streaks
    }
}

TEST(LensAbort, PrimesRunToTheirEndWhicheverStampNoticed)
{
    struct Case {
        int lens;
        int stamp;
    };
    // The first, a middle and the last plain stamp; the 105mm's second is its grainy halo.
    const Case cases[] = {{kPrime35mm, 1},  {kPrime35mm, 5},   {kPrime35mm, 15}, {kPrime105mm, 1},
                          {kPrime105mm, 2}, {kPrime105mm, 20}, {kPrime105mm, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lens " << c.lens << ", stamp " << c.stamp);
        const LensRun run = RunLens(Example(c.lens), HostScript{0, c.stamp});
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(Ops(run), Ops(RunLens(Example(c.lens))));
    }
}

} // namespace
