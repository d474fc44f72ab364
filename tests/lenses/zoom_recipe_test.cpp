// The zoom lens against the recording engine: its worked example, progress, and the
// brightness and width extremes (its abort points are in lens_abort_test.cpp).
#include <array>
#include <cmath>
#include <gtest/gtest.h>

#include "lens_run.h"

namespace {

// Runs the zoom lens through RunLens and checks the recorded calls against numbers worked out by
// hand. Most tests start from one 1,000 × 800 request and vary only the brightness; the last two
// shrink the image until integer sizes reach zero. Each test makes its own run, then filters the
// log by operation, so an index such as at(0) counts calls of that kind in drawing order.
LensRequest ZoomExample(int brightnessPercent = 100)
{
    // 1,000 × 800 with the flare at (0.4, 0.3): F = (400, 240), C = (500, 400), D = (100, 160).
    return {kZoom, 1000, 800, brightnessPercent, 0.4f, 0.3f};
}

float StreakLength(const EngineCall& streak)
{
    return std::hypot(streak.segment.x2 - streak.segment.x1, streak.segment.y2 - streak.segment.y1);
}

TEST(ZoomLens, FirstStreakRunsStraightUpFromTheFlareCentre)
{
    const LensRun run = RunLens(ZoomExample());
    const StreakSegment first = run.Of(EngineOp::Streak).at(0).segment;
    // L = trunc(200 + 400 × LatticeNoise(54)) = −129.
    // 800 × 0.3f is 240 only to within single precision.
    EXPECT_EQ(first.x1, 400.0f);
    EXPECT_NEAR(first.y1, 240, 1e-4);
    EXPECT_EQ(first.x2, 400.0f);
    // The length is negative and y grows downwards, so the end point lies above the start: 240 −
    // 129 = 111.
    EXPECT_NEAR(first.y2, 111, 1e-4);
    EXPECT_NEAR(first.red, 0.0012716, 1e-7);
    EXPECT_EQ(first.green, first.red);
    EXPECT_EQ(first.blue, first.red);
    EXPECT_EQ(first.width, 1.8f);
}

TEST(ZoomLens, StarburstIs190StreaksFromTheFlareCentreInLineStyle1)
{
    const LensRun run = RunLens(ZoomExample());
    const auto streaks = run.Of(EngineOp::Streak);
    ASSERT_EQ(streaks.size(), 190u);
    for (const EngineCall& streak : streaks) {
        EXPECT_EQ(streak.segment.x1, 400.0f);
        EXPECT_NEAR(streak.segment.y1, 240, 1e-4);
        EXPECT_EQ(streak.style, LineStyle::FadeFromStart);
        // Colour factors stay within 0.05 × b.
        EXPECT_GE(streak.segment.red, 0.0f);
        EXPECT_LE(streak.segment.red, 0.05f);
    }
}

TEST(ZoomLens, StampsTheWorkedExamplePositions)
{
    const LensRun run = RunLens(ZoomExample());
    const auto stamps = run.Of(EngineOp::Stamp);
    // This must stop the test on a mismatch, because the cases below index up to 15.
    ASSERT_EQ(stamps.size(), 16u);
    struct Case {
        size_t index;
        float x, y, radius;
    };
    // Worked example of the zoom recipe: the core, step 3 (t = 1.5), step 16 (t = −1.31)
    // and step 17 (C + D).
    const Case cases[] = {
        {0, 400, 240, 500},
        {1, 350, 160, 350},
        {14, 631, 609.6f, 200},
        {15, 600, 560, 103},
    };
    // The expected centres follow C − t × D. For t = 1.5 that is (500 − 150, 400 − 240) = (350,
    // 160), and for t = −1.31 it is (631, 609.6). From step 3 on, the stamp index is the step
    // number minus 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_NEAR(stamps[c.index].x, c.x, 1e-3);
        EXPECT_NEAR(stamps[c.index].y, c.y, 1e-3);
        EXPECT_EQ(stamps[c.index].radius, c.radius);
    }
}

TEST(ZoomLens, EveryRingHasHalfWidthOneFortySecondOfTheWidth)
{
    const LensRun run = RunLens(ZoomExample());
    // 1,000 / 42 is 23.8, and the fraction is dropped.
    for (const EngineCall& ring : run.Of(EngineOp::Ring))
        EXPECT_EQ(ring.extra, 23);
}

TEST(ZoomLens, ReportsStreaksOutOf760ThenElementsOutOf20)
{
    const LensRun run = RunLens(ZoomExample());
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 190; ++i)
        expected.emplace_back(i, 760);
    // The two scales join up: 190 streaks are a quarter of 760, and the elements go on from 5 of
    // 20, also a quarter. The bar therefore never runs backwards.
    for (int n = 5; n <= 20; ++n)
        expected.emplace_back(n, 20);
    EXPECT_EQ(run.Progress(), expected);
    EXPECT_EQ(run.result, 0);
}

// Finds the first builder call with exactly this radius, or nullptr. The pointer leads into
// run.calls, so the run must outlive it.
const EngineCall* FindBuilder(const LensRun& run, EngineOp op, float radius)
{
    for (const EngineCall& call : run.calls)
        if (call.op == op && call.radius == radius)
            return &call;
    return nullptr;
}

TEST(ZoomLens, AtTenPercentSmallColoursTruncateWhileTheCoreStaysWhite)
{
    const LensRun run = RunLens(ZoomExample(10));
    const EngineCall* step13 = FindBuilder(run, EngineOp::Disc, 60); // (0, 5, 11)
    const EngineCall* step5 = FindBuilder(run, EngineOp::Rim, 70);   // (25, 15, 0)
    ASSERT_TRUE(step13 && step5);
    // A tenth of (0, 5, 11) is (0, 0.5, 1.1), which truncates to (0, 0, 1); rounding to nearest
    // could give a different green. The rim's (25, 15, 0) likewise becomes (2, 1, 0).
    EXPECT_EQ((std::array{step13->red, step13->green, step13->blue}), (std::array{0, 0, 1}));
    EXPECT_EQ((std::array{step5->red, step5->green, step5->blue}), (std::array{2, 1, 0}));
    const EngineCall core = run.Builders().at(0);
    EXPECT_EQ((std::array{core.red, core.green, core.blue}), (std::array{280, 280, 280}));
}

TEST(ZoomLens, AtThreeHundredPercentTheHaloGrowsWithTheCubeAndStreaksLengthen)
{
    const LensRun run = RunLens(ZoomExample(300));
    const EngineCall* halo = FindBuilder(run, EngineOp::Glow, 1500); // b × W × 0.5
    ASSERT_TRUE(halo);
    // With b = 3 the cube is 27, so these are 27 × (70, 60, 65), while the radius grows only
    // threefold.
    EXPECT_EQ((std::array{halo->red, halo->green, halo->blue}), (std::array{1890, 1620, 1755}));
    EXPECT_EQ(run.Of(EngineOp::Stamp).at(0).radius, 1500.0f);

    // R1 = 200: lengths reach up to R1 × 7, past anything drawn at 100 %.
    float longest = 0;
    for (const EngineCall& streak : run.Of(EngineOp::Streak))
        longest = std::fmax(longest, StreakLength(streak));
    // The extra 1 leaves room for single-precision error in the end points.
    EXPECT_LE(longest, 7 * 200 + 1);
    float longestAt100 = 0;
    for (const EngineCall& streak : RunLens(ZoomExample()).Of(EngineOp::Streak))
        longestAt100 = std::fmax(longestAt100, StreakLength(streak));
    EXPECT_LE(longestAt100, 3 * 200 + 1);
    // Without this check the upper bounds alone would also pass if brightness had no effect on the
    // lengths.
    EXPECT_GT(longest, 3 * 200 + 1);
}

TEST(ZoomLens, NarrowerThan42PixelsGivesRingsHalfWidthZero)
{
    // 41 is the widest image that still gives zero, since 41 / 42 truncates to 0 and 42 / 42 is 1.
    const LensRun run = RunLens({kZoom, 41, 30, 100, 0.4f, 0.3f});
    for (const EngineCall& ring : run.Of(EngineOp::Ring))
        EXPECT_EQ(ring.extra, 0);
}

TEST(ZoomLens, NarrowerThan200PixelsGivesTheSmallestGlowsRadiusZero)
{
    const LensRun run = RunLens({kZoom, 150, 100, 100, 0.4f, 0.3f});
    int zeroGlows = 0;
    for (const EngineCall& glow : run.Of(EngineOp::Glow))
        zeroGlows += glow.radius == 0;
    EXPECT_EQ(zeroGlows, 2); // the first glow of step 11 and the glow of step 12
    // Index 10 is step 12, and the stamp is still made although its radius is zero.
    EXPECT_EQ(run.Of(EngineOp::Stamp).at(10).radius, 0.0f); // step 12
}

} // namespace
