// PaintStreak: falloff from the reference point, coverage across the streak, ordering of the
// endpoints, clipping and clamping.
#include <gtest/gtest.h>
#include <random>

#include "engine_rig.h"
#include "reference_streak.h"

namespace {

class Streak : public ::testing::Test {
protected:
    void Paint(StreakSegment segment, LineStyle style = LineStyle::FadeFromStart)
    {
        PaintStreak(&segment, style, &image.spec, &rig.globals);
    }
    bool ColumnBlack(int32_t column)
    {
        for (int32_t row = 0; row < 100; ++row)
            if (image.Rgb(column, row) != 0)
                return false;
        return true;
    }
    bool RowBlack(int32_t row)
    {
        for (int32_t column = 0; column < 100; ++column)
            if (image.Rgb(column, row) != 0)
                return false;
        return true;
    }

    EngineRig rig;
    GuardedImage image{100, 100};
};

// The horizontal example streak: from (10, 20.5) to (26, 20.5), width 1.5, colour (1, 0.5, 0).
constexpr StreakSegment kExample = {10.0f, 20.5f, 26.0f, 20.5f, 1.0f, 1.5f, 0.5f, 0.0f};

// Expected values: d = 1, L = 16, f = 15/16; coverage 1 in row 20 and 0.25 in rows 19 and 21.
TEST_F(Streak, FirstLineStyleFadesFromTheFirstEndpoint)
{
    Paint(kExample);
    EXPECT_EQ(image.Rgb(11, 19), Rgb(59, 29, 0));
    EXPECT_EQ(image.Rgb(11, 20), Rgb(239, 119, 0));
    EXPECT_EQ(image.Rgb(11, 21), Rgb(59, 29, 0));
    EXPECT_TRUE(RowBlack(18));
    EXPECT_TRUE(RowBlack(22));
    EXPECT_TRUE(ColumnBlack(10));
    EXPECT_TRUE(ColumnBlack(26)); // distance 16: intensity 0
    EXPECT_TRUE(ColumnBlack(27));
    for (int32_t column = 11; column < 26; ++column)
        EXPECT_NE(image.Rgb(column, 20), 0u) << "column " << column;
    EXPECT_FALSE(image.GuardTouched());
}

// Expected values: reference (18, 20), L = 8.
TEST_F(Streak, MiddleLineStyleIsBrightestAtTheMiddle)
{
    Paint(kExample, LineStyle::FadeFromMiddle);
    EXPECT_EQ(image.Rgb(18, 20), Rgb(255, 127, 0));
    EXPECT_EQ(image.Rgb(11, 20), Rgb(31, 15, 0));
    EXPECT_EQ(image.Rgb(25, 20), Rgb(31, 15, 0));
    EXPECT_TRUE(ColumnBlack(10));
    EXPECT_TRUE(ColumnBlack(26));
}

TEST_F(Streak, SwappedEndpointsStepTheSameColumnsButFadeFromTheOtherEnd)
{
    Paint({26.0f, 20.5f, 10.0f, 20.5f, 1.0f, 1.5f, 0.5f, 0.0f});
    EXPECT_EQ(image.Rgb(26, 20), Rgb(255, 127, 0)); // the reference is now (26, 20)
    EXPECT_EQ(image.Rgb(11, 20), Rgb(15, 7, 0));    // d = 15, f = 1/16
    EXPECT_TRUE(ColumnBlack(10));
    EXPECT_TRUE(ColumnBlack(27));
}

TEST_F(Streak, SwappedEndpointsWithTheMiddleReferenceDrawTheSame)
{
    Paint(kExample, LineStyle::FadeFromMiddle);
    const std::vector<uint8_t> forward = image.Colours();
    GuardedImage other(100, 100);
    const StreakSegment swapped = {26.0f, 20.5f, 10.0f, 20.5f, 1.0f, 1.5f, 0.5f, 0.0f};
    PaintStreak(&swapped, LineStyle::FadeFromMiddle, &other.spec, &rig.globals);
    EXPECT_EQ(other.Colours(), forward);
}

TEST_F(Streak, EqualNegativeDeltasDrawLikeEqualPositiveOnes)
{
    Paint({40.0f, 40.0f, 50.0f, 50.0f, 1.0f, 1.8f, 1.0f, 1.0f}, LineStyle::FadeFromMiddle);
    GuardedImage other(100, 100);
    const StreakSegment backwards = {50.0f, 50.0f, 40.0f, 40.0f, 1.0f, 1.8f, 1.0f, 1.0f};
    PaintStreak(&backwards, LineStyle::FadeFromMiddle, &other.spec, &rig.globals);
    EXPECT_EQ(other.Colours(), image.Colours());
    EXPECT_NE(image.Rgb(45, 45), 0u);
}

// The example turned on its side: stepped along y, painted across x.
TEST_F(Streak, SteepStreakIsSteppedAlongY)
{
    Paint({20.5f, 10.0f, 20.5f, 26.0f, 1.0f, 1.5f, 0.5f, 0.0f});
    EXPECT_EQ(image.Rgb(19, 11), Rgb(59, 29, 0));
    EXPECT_EQ(image.Rgb(20, 11), Rgb(239, 119, 0));
    EXPECT_EQ(image.Rgb(21, 11), Rgb(59, 29, 0));
    EXPECT_TRUE(RowBlack(10));
    EXPECT_TRUE(RowBlack(27));
}

TEST_F(Streak, StartLeftOfTheImageDrawsFromColumnZero)
{
    Paint({-5.0f, 10.5f, 20.0f, 10.5f, 1.0f, 1.5f, 1.0f, 1.0f});
    // Column 0: d = 5, L = 25, f = 0.8; coverage 1 in row 10.
    EXPECT_EQ(image.Rgb(0, 10), Rgb(204, 204, 204));
    EXPECT_NE(image.Rgb(0, 9), 0u);
    EXPECT_FALSE(image.GuardTouched());
}

TEST_F(Streak, RowZeroIsPaintedAndOverfullCoverageIsClamped)
{
    // y = 0.5: the lower edge −0.25 truncates to row 0, whose coverage becomes 1.25.
    Paint({-5.0f, 0.5f, 20.0f, 0.5f, 3.0f, 1.5f, 0.0f, 0.0f});
    EXPECT_EQ(image.Rgb(0, 0), Rgb(255, 0, 0));
    EXPECT_NE(image.Rgb(0, 1), 0u);
    EXPECT_FALSE(image.GuardTouched());
}

TEST_F(Streak, ZeroLengthDrawsNothing)
{
    Paint({30.2f, 40.7f, 30.2f, 40.7f, 1.0f, 1.8f, 1.0f, 1.0f});
    Paint({30.2f, 40.7f, 30.2f, 40.7f, 1.0f, 1.8f, 1.0f, 1.0f}, LineStyle::FadeFromMiddle);
    EXPECT_EQ(image.Colours(), std::vector<uint8_t>(30000, 0));
}

TEST_F(Streak, PixelsOffTheImageAreSkipped)
{
    const StreakSegment crossings[] = {
        {90.0f, 95.5f, 130.0f, 99.7f, 1.0f, 1.8f, 1.0f, 1.0f},
        {99.6f, 80.0f, 99.9f, 140.0f, 1.0f, 1.8f, 1.0f, 1.0f},
        {-20.0f, -0.6f, 60.0f, -0.9f, 5.0f, 2.0f, 5.0f, 5.0f},
        {-0.7f, -30.0f, -0.2f, 70.0f, 5.0f, 2.0f, 5.0f, 5.0f},
        {120.0f, 50.0f, -20.0f, 60.0f, 1.0f, 1.8f, 1.0f, 1.0f},
    };
    for (const StreakSegment& segment : crossings) {
        Paint(segment, LineStyle::FadeFromStart);
        Paint(segment, LineStyle::FadeFromMiddle);
    }
    EXPECT_FALSE(image.GuardTouched());
    EXPECT_NE(image.Rgb(99, 99), 0u);
    EXPECT_NE(image.Rgb(0, 55), 0u);
}

// Column counters are 32 bits: a 16-bit one would wrap before reaching the far end.
TEST_F(Streak, StreakEndingFarBeyondAWideImageFinishes)
{
    Paint({30000.0f, 10.0f, 40000.0f, 10.0f, 1.0f, 1.8f, 1.0f, 1.0f});
    EXPECT_EQ(image.Colours(), std::vector<uint8_t>(30000, 0));
}

// Many overlapping streaks of every kind, painted by the engine and by the one-pixel-at-a-time
// reference: steep, level and diagonal ones, ends on and far off the image, widths 1 to 2,
// grey and coloured, colour factors below 0 and above 1, lengths across several batches.
TEST(StreakBatches, DrawTheReferenceBytes)
{
    EngineRig rig;
    std::mt19937 random(20261222);
    const auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    const float widths[] = {1.0f, 1.5f, 1.8f, 2.0f};
    for (int32_t pixelBytes : {3, 4}) {
        GuardedImage tuned(211, 157, pixelBytes), reference(211, 157, pixelBytes);
        for (int32_t i = 0; i < 3000; ++i) {
            StreakSegment s{
                uniform(-150, 360), uniform(-150, 310), 0, 0, uniform(-0.2f, 3), widths[i % 4],
                uniform(0, 1),      uniform(0, 1.5f)};
            const float reach = i % 5 == 0 ? 400 : 60;
            s.x2 = s.x1 + uniform(-reach, reach);
            s.y2 = i % 7 == 0 ? s.y1 : s.y1 + uniform(-reach, reach);
            if (i % 11 == 0) // exactly diagonal
                s.y2 = s.y1 + (i % 2 ? 1 : -1) * (s.x2 - s.x1);
            if (i % 3 == 0) // grey, as most streaks are
                s.green = s.blue = s.red;
            if (i % 13 == 0) // at pixel centres and edges
                s.x1 = float(int32_t(s.x1)), s.y1 = float(int32_t(s.y1)) + 0.5f;
            const LineStyle style = i % 2 ? LineStyle::FadeFromMiddle : LineStyle::FadeFromStart;
            PaintStreak(&s, style, &tuned.spec, &rig.globals);
            ReferencePaintStreak(&s, style, &reference.spec, &rig.globals);
        }
        EXPECT_EQ(tuned.Colours(), reference.Colours()) << pixelBytes << "-byte pixels";
        EXPECT_FALSE(tuned.GuardTouched());
    }
}

} // namespace
