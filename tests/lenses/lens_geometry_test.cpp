// What holds for every lens: the first profile replaces the uncleared arrays, streaks are
// 1.8 wide, reflections lie on the flare axis wherever the flare centre is.
#include <cmath>
#include <gtest/gtest.h>

#include "lens_run.h"

namespace {

constexpr int kLenses[] = {kZoom, kMoviePrime, kPrime35mm, kPrime105mm};

std::vector<EngineCall> AllStamps(const LensRun& run)
{
    std::vector<EngineCall> stamps;
    for (const EngineCall& call : run.calls)
        if (call.op == EngineOp::Stamp || call.op == EngineOp::JitteredStamp)
            stamps.push_back(call);
    return stamps;
}

TEST(EveryLens, FirstProfileReplacesWhatTheArraysHeld)
{
    for (const int lens : kLenses) {
        for (const int percent : {10, 100, 101, 300}) {
            SCOPED_TRACE(testing::Message() << "lens " << lens << " at " << percent << " %");
            const auto builders = RunLens({lens, 640, 480, percent, 0.3f, 0.6f}).Builders();
            ASSERT_FALSE(builders.empty());
            EXPECT_TRUE(builders[0].combine == Combine::Replace || builders[0].op == EngineOp::Rim);
        }
    }
}

TEST(EveryLens, PaintsEveryStreak1Point8Wide)
{
    for (const int lens : kLenses) {
        SCOPED_TRACE(lens);
        const LensRun run = RunLens({lens, 640, 480, 150, 0.3f, 0.6f});
        EXPECT_GT(run.Count(EngineOp::Streak), 0);
        for (const EngineCall& streak : run.Of(EngineOp::Streak))
            EXPECT_EQ(streak.segment.width, 1.8f);
    }
}

TEST(EveryLens, FlareOnTheImageCentreStampsEverythingThere)
{
    for (const int lens : kLenses) {
        SCOPED_TRACE(lens);
        const LensRun run = RunLens({lens, 1000, 800, 100, 0.5f, 0.5f});
        for (const EngineCall& stamp : AllStamps(run)) {
            EXPECT_EQ(stamp.x, 500.0f);
            EXPECT_EQ(stamp.y, 400.0f);
        }
    }
}

TEST(EveryLens, FlareNearACornerOrOutsideKeepsItsElementsOnTheAxis)
{
    struct Centre {
        float x, y;
    };
    // Near the top-left corner, outside to the lower left, outside to the upper right.
    const Centre centres[] = {{0.02f, 0.03f}, {-0.5f, 1.7f}, {1.3f, -0.2f}};
    for (const int lens : kLenses) {
        const LensRun reference = RunLens({lens, 1000, 800, 100, 0.4f, 0.4f});
        for (const Centre& centre : centres) {
            SCOPED_TRACE(testing::Message()
                         << "lens " << lens << " at " << centre.x << ", " << centre.y);
            const LensRun run = RunLens({lens, 1000, 800, 100, centre.x, centre.y});
            // Clipping is the painter's and the stamps' business: every element is still made.
            EXPECT_EQ(run.Count(EngineOp::Streak), reference.Count(EngineOp::Streak));
            EXPECT_EQ(run.Builders().size(), reference.Builders().size());
            EXPECT_EQ(AllStamps(run).size(), AllStamps(reference).size());
            // Each stamp lies on the line through F and C = (500, 400).
            const double dx = 500 - 1000 * centre.x;
            const double dy = 400 - 800 * centre.y;
            for (const EngineCall& stamp : AllStamps(run)) {
                const double offAxis =
                    ((stamp.x - 500) * dy - (stamp.y - 400) * dx) / std::hypot(dx, dy);
                EXPECT_NEAR(offAxis, 0, 0.01) << stamp.x << ", " << stamp.y;
            }
        }
    }
}

TEST(EveryLens, StreaksAroundTheFlareCentreAreOnlyMovedWithIt)
{
    struct Case {
        int lens;
        size_t streaks; // those placed from F alone
    };
    // The zoom's starburst, the movie prime's bundles, the 35mm's spray and star, and all
    // of the 105mm's rays, fans and spike.
    const Case cases[] = {{kZoom, 190}, {kMoviePrime, 192}, {kPrime35mm, 150}, {kPrime105mm, 94}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lens);
        // Whole-pixel flare centres, so that the offsets come back exactly.
        const auto here = RunLens({c.lens, 1000, 800, 170, 0.25f, 0.5f}).Of(EngineOp::Streak);
        const auto there = RunLens({c.lens, 1000, 600, 170, 0.75f, 0.125f}).Of(EngineOp::Streak);
        ASSERT_GE(here.size(), c.streaks);
        ASSERT_GE(there.size(), c.streaks);
        for (size_t i = 0; i < c.streaks; ++i) {
            const StreakSegment& a = here[i].segment;
            const StreakSegment& b = there[i].segment;
            EXPECT_EQ(a.x2 - a.x1, b.x2 - b.x1) << i;
            EXPECT_EQ(a.y2 - a.y1, b.y2 - b.y1) << i;
            EXPECT_EQ(a.red, b.red) << i;
        }
    }
}

TEST(EveryLens, UnknownLensTypeDrawsNothing)
{
    for (const int lens : {-1, 4, 99}) {
        const LensRun run = RunLens({lens, 1000, 800, 100, 0.4f, 0.4f});
        EXPECT_TRUE(run.calls.empty()) << lens;
        EXPECT_EQ(run.result, 0);
    }
}

} // namespace
