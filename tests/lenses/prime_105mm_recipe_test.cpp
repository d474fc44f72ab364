// The 105mm prime lens against the recording engine: rays, fans, side fan and spike, the
// worked example's sizes, the grainy halo and progress (its abort points are in
// lens_abort_test.cpp).
#include <array>
#include <cmath>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "lens_run.h"

namespace {

LensRequest Prime105Example(int brightnessPercent = 100)
{
    // 1,000 × 800 with the flare at (0.4, 0.4): F = (400, 320), C = (500, 400), D = (100, 80).
    return {kPrime105mm, 1000, 800, brightnessPercent, 0.4f, 0.4f};
}

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kFans = 60;            // after 30 ray pairs
constexpr size_t kSideFan = kFans + 10; // after two fans of five
constexpr size_t kSpike = kSideFan + 20;

float Length(const StreakSegment& s)
{
    return std::hypot(s.x2 - s.x1, s.y2 - s.y1);
}

void ExpectSegment(const StreakSegment& s, float x1, float y1, float x2, float y2)
{
    EXPECT_NEAR(s.x1, x1, 1e-3);
    EXPECT_NEAR(s.y1, y1, 1e-3);
    EXPECT_NEAR(s.x2, x2, 1e-3);
    EXPECT_NEAR(s.y2, y2, 1e-3);
}

TEST(Prime105mmLens, RayPairZeroRunsStraightDownAndUp)
{
    const LensRun run = RunLens(Prime105Example());
    const auto streaks = run.Of(EngineOp::Streak);
    ASSERT_EQ(streaks.size(), kSpike + 4);
    // L = trunc(200 − 329.22) = −129: the negative length only swaps the two rays.
    ExpectSegment(streaks[0].segment, 400, 320, 400, 320 + 129);
    ExpectSegment(streaks[1].segment, 400, 320, 400, 320 - 129);
    EXPECT_NEAR(streaks[0].segment.red, std::fabs(0.01 + 0.04 * LatticeNoise(0)), 1e-6);
    for (size_t i = 0; i < streaks.size(); ++i)
        EXPECT_EQ(streaks[i].style,
                  i < kFans ? LineStyle::FadeFromStart : LineStyle::FadeFromMiddle)
            << i;
}

TEST(Prime105mmLens, FansAreNearlyVerticalAndTwiceL2Long)
{
    const auto streaks = RunLens(Prime105Example()).Of(EngineOp::Streak);
    // L2 = 140, so each fan streak is 280 long, in the direction (−sin θ, cos θ) with
    // θ = 5.818° + 0.4467° j for the first fan and 179.506° more for the second.
    for (size_t i = kFans; i < kSideFan; ++i) {
        SCOPED_TRACE(i);
        const StreakSegment& s = streaks[i].segment;
        EXPECT_NEAR(Length(s), 280, 1.5);
        EXPECT_FLOAT_EQ(s.red, 0.04f);
        const int k = int(i - kFans) / 5;
        const int j = int(i - kFans) % 5;
        const double theta = (205322.0 * k + 511.0 * j + 6655.0) / 65536.0;
        EXPECT_NEAR(std::atan2(s.x1 - s.x2, s.y2 - s.y1), std::remainder(theta, 2 * kPi), 0.01);
    }
}

TEST(Prime105mmLens, SideFanPointsRightAndIsBrightestAtItsEdges)
{
    const auto streaks = RunLens(Prime105Example()).Of(EngineOp::Streak);
    // L3 = trunc(R2 × (b + 1.5)) = 175; the factor is b × (|10 − n| + 1) / 355.
    for (size_t n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        const StreakSegment& s = streaks[kSideFan + n].segment;
        EXPECT_NEAR(Length(s), 175, 1.5);
        EXPECT_GT(s.x2 - s.x1, 170);
        EXPECT_GE(s.y2 - s.y1, 0);
        const double v = (std::abs(10 - int(n)) + 1) / 355.0;
        EXPECT_NEAR(s.green, v, 1e-6);
        EXPECT_NEAR(s.red, v + 1 / 355.0, 1e-6);
    }
}

TEST(Prime105mmLens, SpikeIsFourShortVerticalStreaks)
{
    const auto streaks = RunLens(Prime105Example()).Of(EngineOp::Streak);
    // L4 = 175, h = 87.
    ExpectSegment(streaks[kSpike].segment, 400, 320, 400, 320 + 87);
    ExpectSegment(streaks[kSpike + 1].segment, 400, 320, 400, 320 - 87);
    ExpectSegment(streaks[kSpike + 2].segment, 400, 320 - 174, 400, 320 - 87);
    ExpectSegment(streaks[kSpike + 3].segment, 400, 320 - 130.5f, 400, 320 - 65.25f);
    const StreakSegment& s = streaks[kSpike].segment;
    EXPECT_EQ((std::array{s.red, s.green, s.blue}), (std::array{0.11111111f, 0.125f, 0.06666667f}));
}

TEST(Prime105mmLens, StampsTheWorkedExampleSizes)
{
    const LensRun run = RunLens(Prime105Example());
    const auto stamps = run.Of(EngineOp::Stamp);
    const auto jittered = run.Of(EngineOp::JitteredStamp);
    ASSERT_EQ(stamps.size(), 28u);
    ASSERT_EQ(jittered.size(), 1u);
    // Width 1,000, b = 1: the core radius trunc(W / 6) = 166 and the halo 650, both at F;
    // the last stamp, radius R1 = 200, at P(−0.5) = (550, 440).
    EXPECT_EQ(stamps[0].x, 400.0f);
    EXPECT_EQ(stamps[0].y, 320.0f);
    EXPECT_EQ(stamps[0].radius, 166.0f);
    EXPECT_EQ(jittered[0].x, 400.0f);
    EXPECT_EQ(jittered[0].y, 320.0f);
    EXPECT_EQ(jittered[0].radius, 650.0f);
    EXPECT_NEAR(stamps.back().x, 550, 1e-3);
    EXPECT_NEAR(stamps.back().y, 440, 1e-3);
    EXPECT_EQ(stamps.back().radius, 200.0f);
}

TEST(Prime105mmLens, BuildsTheWorkedExampleSoftDiscs)
{
    const auto builders = RunLens(Prime105Example()).Builders();
    ASSERT_GE(builders.size(), 3u);
    struct Case {
        size_t fromEnd;
        float radius;
        int edge;
    };
    // Step 25: radius 390, edge 6; step 26: radius 100, edge 1, then R1 = 200, edge 3.
    const Case cases[] = {{3, 390, 6}, {2, 100, 1}, {1, 200, 3}};
    for (const Case& c : cases) {
        const EngineCall& disc = builders[builders.size() - c.fromEnd];
        EXPECT_EQ(disc.op, EngineOp::SoftDisc);
        EXPECT_EQ(disc.radius, c.radius);
        EXPECT_EQ(disc.extra, c.edge);
    }
}

TEST(Prime105mmLens, AtHalfBrightnessMultiplierOneTruncatesToZero)
{
    const LensRun run = RunLens(Prime105Example(50));
    for (const EngineCall& ring : run.Of(EngineOp::Ring)) {
        if (ring.radius != 29) // step 7's ring, (1, 6, 4)
            continue;
        EXPECT_EQ((std::array{ring.red, ring.green, ring.blue}), (std::array{0, 3, 2}));
        return;
    }
    ADD_FAILURE() << "no ring of radius 29";
}

TEST(Prime105mmLens, AtThreeHundredPercentTheCoreSaturatesAndTheHaloOutgrowsTheImage)
{
    const auto builders = RunLens(Prime105Example(300)).Builders();
    const EngineCall& core = builders.at(0); // (290, 320, 250) × 3
    EXPECT_EQ((std::array{core.red, core.green, core.blue}), (std::array{870, 960, 750}));
    // The halo's first glow: 0.2 × b² × (b + 0.35) × W = 0.2 × 9 × 3.35 × 1,000.
    const EngineCall& halo = builders.at(8);
    EXPECT_EQ(halo.op, EngineOp::Glow);
    EXPECT_NEAR(halo.radius, 6030, 0.01);
}

TEST(Prime105mmLens, ReportsAgainst780Then52Then520Then27)
{
    const LensRun run = RunLens(Prime105Example());
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 30; ++i)
        expected.emplace_back(i, 780);
    expected.emplace_back(2, 52);
    expected.emplace_back(3, 52);
    for (int n = 0; n < 20; ++n)
        expected.emplace_back(62, 520);
    for (int step = 5; step <= 27; ++step)
        expected.emplace_back(step, 27);
    EXPECT_EQ(run.Progress(), expected);
}

} // namespace
