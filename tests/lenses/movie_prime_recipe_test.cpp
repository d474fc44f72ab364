// The movie prime lens against the recording engine: its starburst, the horizontal band and
// the bars along the axis, the core and discs, and that it never consults the host.
#include <cmath>
#include <gtest/gtest.h>

#include "lens_run.h"

namespace {

LensRequest MovieExample(int brightnessPercent = 100, float centreX = 0.4f)
{
    // 1,000 × 800 with the flare at (0.4, 0.4): F = (400, 320), C = (500, 400), R = (600, 480).
    return {kMoviePrime, 1000, 800, brightnessPercent, centreX, 0.4f};
}

constexpr size_t kStarburst = 192;
constexpr size_t kBand = kStarburst;   // five rows of streaks a, b and c
constexpr size_t kBarsQ = kBand + 15;  // five rows of two half-bars at Q = P(0.875)
constexpr size_t kBarsS = kBarsQ + 10; // the same at S = P(−0.8)

void ExpectSegment(const StreakSegment& s, float x1, float y1, float x2, float y2)
{
    EXPECT_NEAR(s.x1, x1, 1e-3);
    EXPECT_NEAR(s.y1, y1, 1e-3);
    EXPECT_NEAR(s.x2, x2, 1e-3);
    EXPECT_NEAR(s.y2, y2, 1e-3);
}

// The band colour: red = 0.3 f, green = 0.6 f, blue = f.
void ExpectBandColour(const StreakSegment& s, double f)
{
    EXPECT_NEAR(s.blue, f, 1e-6);
    EXPECT_NEAR(s.red, 0.3 * f, 1e-6);
    EXPECT_NEAR(s.green, 0.6 * f, 1e-6);
}

TEST(MoviePrimeLens, StarburstIs192EqualStreaksFromTheFlareCentre)
{
    const LensRun run = RunLens(MovieExample());
    const auto streaks = run.Of(EngineOp::Streak);
    ASSERT_EQ(streaks.size(), kStarburst + 15 + 10 + 10);
    for (size_t i = 0; i < kStarburst; ++i) {
        const StreakSegment& s = streaks[i].segment;
        EXPECT_EQ(s.x1, 400.0f);
        EXPECT_EQ(s.y1, 320.0f);
        // L = trunc(R7 × (1 + b)) = 140, to within a pixel of the fixed-point turn.
        EXPECT_NEAR(std::hypot(s.x2 - s.x1, s.y2 - s.y1), 140, 1.5);
        EXPECT_EQ(s.red, 0.01923077f);
        EXPECT_EQ(s.width, 1.8f);
        EXPECT_EQ(streaks[i].style, LineStyle::FadeFromStart);
    }
    for (size_t i = kStarburst; i < streaks.size(); ++i)
        EXPECT_EQ(streaks[i].style, LineStyle::FadeFromMiddle);
}

TEST(MoviePrimeLens, HorizontalBandRunsAcrossTheImageAndBarsTheMirrorPoint)
{
    const auto streaks = RunLens(MovieExample()).Of(EngineOp::Streak);
    // Worked example: streaks a to (1,500, 320 + k), b to (−500, 320 + k), the bar from
    // (400, 480 + k) to (800, 480 + k); factors b × (−0.125, 0, 0.125, 0.25, 0.375).
    const double factors[] = {-0.125, 0, 0.125, 0.25, 0.375};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const float k = float(n - 3);
        const StreakSegment& a = streaks[kBand + 3 * n].segment;
        const StreakSegment& b = streaks[kBand + 3 * n + 1].segment;
        const StreakSegment& c = streaks[kBand + 3 * n + 2].segment;
        ExpectSegment(a, 400, 320 + k, 1500, 320 + k);
        ExpectSegment(b, 400, 320 + k, -500, 320 + k);
        ExpectSegment(c, 400, 480 + k, 800, 480 + k);
        for (const StreakSegment* s : {&a, &b, &c})
            ExpectBandColour(*s, factors[n]);
    }
}

TEST(MoviePrimeLens, OnTheVerticalCentreLineTheBandStartsToTheLeft)
{
    const auto streaks = RunLens(MovieExample(100, 0.5f)).Of(EngineOp::Streak);
    EXPECT_EQ(streaks[kBand].segment.x2, -500.0f); // Dx = 0: streak a goes left
    EXPECT_EQ(streaks[kBand + 1].segment.x2, 1500.0f);
}

TEST(MoviePrimeLens, DiagonalBarsCrossTheAxisAtAnEighthAndBeyondTheMirrorPoint)
{
    const auto streaks = RunLens(MovieExample()).Of(EngineOp::Streak);
    // Q4 = 250; Q = F + D / 8 = (412.5, 330); S = R − 0.2 D = (580, 464). Row k = 0 (n = 3).
    ExpectSegment(streaks[kBarsQ + 6].segment, 412.5f - 248, 330 - 250, 412.5f, 330);
    ExpectSegment(streaks[kBarsQ + 7].segment, 412.5f + 249, 330 + 250, 412.5f, 330);
    ExpectBandColour(streaks[kBarsQ + 6].segment, 0.5);
    ExpectSegment(streaks[kBarsS + 6].segment, 580 - 248, 464 - 250, 580, 464);
    ExpectSegment(streaks[kBarsS + 7].segment, 580 + 249, 464 + 250, 580, 464);
    ExpectBandColour(streaks[kBarsS + 6].segment, 0.25);
}

TEST(MoviePrimeLens, AtThreeHundredPercentBandFactorsAreCappedAtOne)
{
    const auto streaks = RunLens(MovieExample(300)).Of(EngineOp::Streak);
    struct Case {
        size_t index;
        double factor;
    };
    // b = 3: band rows b × 0.375 = 1.125; Q rows b × (0.25, 0.5, 0.75) = 0.75, 1.5, 2.25.
    const Case cases[] = {
        {kBand + 3 * 3, 0.75},  {kBand + 3 * 4, 1},       {kBand + 3 * 4 + 2, 1},
        {kBarsQ + 2 * 2, 0.75}, {kBarsQ + 2 * 3, 1},      {kBarsQ + 2 * 4, 1},
        {kBarsS + 2 * 4, 1},    {kBarsS + 2 * 0, -0.375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ExpectBandColour(streaks[c.index].segment, c.factor);
    }
}

TEST(MoviePrimeLens, CoreAtTheFlareCentreAndFourCyanDiscsTowardsTheImageCentre)
{
    const LensRun run = RunLens(MovieExample());
    const auto stamps = run.Of(EngineOp::Stamp);
    ASSERT_EQ(stamps.size(), 5u);
    struct Case {
        float x, y, radius;
    };
    // Core radius b × W × 0.3; discs radius 3 % of W at P(0.25), P(0.3), P(0.35), P(0.2).
    const Case cases[] = {
        {400, 320, 300}, {475, 380, 30}, {470, 376, 30}, {465, 372, 30}, {480, 384, 30},
    };
    for (size_t i = 0; i < stamps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(stamps[i].x, cases[i].x, 1e-3);
        EXPECT_NEAR(stamps[i].y, cases[i].y, 1e-3);
        EXPECT_EQ(stamps[i].radius, cases[i].radius);
    }
    const EngineCall disc = run.Builders().back();
    EXPECT_EQ(disc.op, EngineOp::SoftDisc);
    EXPECT_EQ(disc.extra, 50); // edge 5 % of W, in quarter pixels
}

TEST(MoviePrimeLens, NeverConsultsTheHostAndAlwaysFinishes)
{
    // The host asks to stop from the first poll and during the first stamp.
    const LensRun run = RunLens(MovieExample(), HostScript{1, 1});
    EXPECT_EQ(run.Count(EngineOp::AbortPoll), 0);
    EXPECT_EQ(run.Count(EngineOp::Progress), 0);
    EXPECT_EQ(run.Count(EngineOp::Streak), 227);
    EXPECT_EQ(run.Count(EngineOp::Stamp), 5);
    EXPECT_EQ(run.result, 1); // left by the stamps
}

} // namespace
