// The 35mm prime lens against the recording engine: the worked example's sizes, the spray
// and star, and progress (its abort points are in lens_abort_test.cpp).
#include <array>
#include <cmath>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "lens_run.h"

namespace {

LensRequest Prime35Example(int brightnessPercent = 100)
{
    // 1,000 × 800 with the flare at (0.4, 0.4): F = (400, 320), C = (500, 400).
    return {kPrime35mm, 1000, 800, brightnessPercent, 0.4f, 0.4f};
}

TEST(Prime35mmLens, FirstSprayStreakRunsStraightUp)
{
    const auto streaks = RunLens(Prime35Example()).Of(EngineOp::Streak);
    const StreakSegment& first = streaks.at(0).segment;
    // L = trunc(200 − 329.22) = −129; colour |0.01 + LatticeNoise(0) / 15| ≈ 0.0088.
    EXPECT_EQ(first.x1, 400.0f);
    EXPECT_EQ(first.y1, 320.0f);
    EXPECT_EQ(first.x2, 400.0f);
    EXPECT_EQ(first.y2, 320.0f - 129);
    EXPECT_NEAR(first.red, std::fabs(0.01 + LatticeNoise(0) / 15), 1e-7);
    EXPECT_NEAR(first.red, 0.0088, 1e-4);
}

TEST(Prime35mmLens, StarIs24BundlesOfFiveEqualStreaks)
{
    const LensRun run = RunLens(Prime35Example());
    const auto streaks = run.Of(EngineOp::Streak);
    ASSERT_EQ(streaks.size(), 30u + 24 * 5);
    for (size_t i = 30; i < streaks.size(); ++i) {
        const StreakSegment& s = streaks[i].segment;
        // L2 = trunc(R2 × (1 + b)) = 140; colour b / 32.
        EXPECT_NEAR(std::hypot(s.x2 - s.x1, s.y2 - s.y1), 140, 1.5);
        EXPECT_EQ(s.red, 0.03125f);
    }
    for (const EngineCall& streak : streaks)
        EXPECT_EQ(streak.style, LineStyle::FadeFromStart);
}

TEST(Prime35mmLens, BuildsTheWorkedExampleSizes)
{
    const auto builders = RunLens(Prime35Example()).Builders();
    struct Case {
        EngineOp op;
        float radius;
        int extra; // edge or halfWidth, −1 where there is none
    };
    // Width 1,000, b = 1: A glows 84, 40, ring 90 / 23, glows 189, 500; B 5, 14; C 20;
    // D ring 160 / 40, glow 140, soft disc 200 / 64; E 100; F′ and G 70; H 50 / 50; I 30;
    // J 20 / 50; K 40 / 50.
    const Case expected[] = {
        {EngineOp::Glow, 84, -1},  {EngineOp::Glow, 40, -1},      {EngineOp::Ring, 90, 23},
        {EngineOp::Glow, 189, -1}, {EngineOp::Glow, 500, -1},     {EngineOp::Glow, 5, -1},
        {EngineOp::Glow, 14, -1},  {EngineOp::Glow, 20, -1},      {EngineOp::Ring, 160, 40},
        {EngineOp::Glow, 140, -1}, {EngineOp::SoftDisc, 200, 64}, {EngineOp::Glow, 100, -1},
        {EngineOp::Glow, 70, -1},  {EngineOp::Glow, 70, -1},      {EngineOp::SoftDisc, 50, 50},
        {EngineOp::Disc, 30, -1},  {EngineOp::SoftDisc, 20, 50},  {EngineOp::SoftDisc, 40, 50},
    };
    ASSERT_EQ(builders.size(), std::size(expected));
    for (size_t i = 0; i < builders.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(builders[i].op, expected[i].op);
        EXPECT_NEAR(builders[i].radius, expected[i].radius, 1e-4);
        EXPECT_EQ(builders[i].extra, expected[i].extra);
    }
}

TEST(Prime35mmLens, StampsTheHotSpotAtTheFlareCentreAndTheRestAlongTheAxis)
{
    const auto stamps = RunLens(Prime35Example()).Of(EngineOp::Stamp);
    ASSERT_EQ(stamps.size(), 15u);
    EXPECT_EQ(stamps[0].x, 400.0f);
    EXPECT_EQ(stamps[0].y, 320.0f);
    EXPECT_EQ(stamps[0].radius, 500.0f);
    // D = (100, 80): the last stamp is P(2) = (300, 240), the one before P(2.15).
    EXPECT_NEAR(stamps[14].x, 300, 1e-3);
    EXPECT_NEAR(stamps[14].y, 240, 1e-3);
    EXPECT_NEAR(stamps[13].x, 285, 1e-3);
    EXPECT_NEAR(stamps[13].y, 228, 1e-3);
    EXPECT_EQ(stamps[14].radius, 40.0f);
}

TEST(Prime35mmLens, ReportsAgainst510Then408Then17)
{
    const LensRun run = RunLens(Prime35Example());
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 30; ++i)
        expected.emplace_back(i, 510);
    for (int j = 0; j < 24; ++j)
        expected.emplace_back(j + 24, 408);
    for (int n = 3; n <= 17; ++n)
        expected.emplace_back(n, 17);
    EXPECT_EQ(run.Progress(), expected);
}

TEST(Prime35mmLens, AtHalfBrightnessSmallColoursTruncate)
{
    const auto builders = RunLens(Prime35Example(50)).Builders();
    const EngineCall& h = builders.at(14); // element H, (5, 5, 20)
    EXPECT_EQ((std::array{h.red, h.green, h.blue}), (std::array{2, 2, 10}));
    const EngineCall& core = builders.at(0); // element A's first glow is never scaled
    EXPECT_EQ((std::array{core.red, core.green, core.blue}), (std::array{280, 280, 280}));
}

} // namespace
