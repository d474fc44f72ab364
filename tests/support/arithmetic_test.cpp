// Distances and fixed-point trigonometry: exact, and the same bits on every target.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

#include "support/plugin.h"

TEST(Hypot, IsTheExactlyRoundedLength)
{
    uint8_t table[kHypotTableSize];
    InitHypotTable(table);
    // round(√n) = k exactly when k² − k < n ≤ k² + k; checked across quarter-pixel offsets of
    // the widest images (beyond 32,767, where a 16-bit length would wrap).
    uint64_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const int32_t dx = int32_t(state >> 33) % 140000 - 70000;
        const int32_t dy = int32_t(state >> 13 & 0xFFFFF) % 140000 - 70000;
        const int64_t n = int64_t(dx) * dx + int64_t(dy) * dy;
        const int64_t k = Hypot(table, dx, dy);
        ASSERT_TRUE(k * k - k < n && n <= k * k + k) << dx << "," << dy << " → " << k;
        ASSERT_EQ(Hypot(table, dy, -dx), k);
    }
    EXPECT_EQ(Hypot(table, 0, 0), 0);
    EXPECT_EQ(Hypot(table, 3, -4), 5);
    EXPECT_EQ(Hypot(table, 131068, 131068), 185358); // 4 × 32,767 each way
}

TEST(FixedTrig, ValuesAreFixedBits)
{
    struct Case {
        int32_t angle, sine, cosine;
    };
    // Expected bits of the library itself (2.30 results of 16.16 radians), pinned so that any
    // target that computes them differently fails here.
    const Case cases[] = {
        {0, 0, 1073741824},
        {8192, 133868476, 1065364133},
        {65536, 903522590, 580145183},
        {102944, 1073741824, -4783},
        {411775, 2748, 1073741824},
        {8447, 138012774, 1064835189},
        {93193, 1061879193, 159166843},
        {205322, 9263663, -1073701862},
        {-8192, -133868476, 1065364133},
        {1548288, -1071607962, 67660040},
        {831983, 137790748, 1064863942},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FracSin(c.angle), c.sine) << c.angle;
        EXPECT_EQ(FracCos(c.angle), c.cosine) << c.angle;
    }
}

TEST(FixedTrig, AgreesWithTheRealFunctions)
{
    for (int32_t angle = -2000000; angle <= 2000000; angle += 997) {
        const double radians = angle / 65536.0;
        EXPECT_NEAR(FracSin(angle), std::sin(radians) * 1073741824.0, 1.0) << angle;
        EXPECT_NEAR(FracCos(angle), std::cos(radians) * 1073741824.0, 1.0) << angle;
    }
}

TEST(FixedTrig, FracMulScalesByTwoToTheThirty)
{
    EXPECT_EQ(FracMul(-129 * 65536, 1073741824), -129 * 65536);
    EXPECT_EQ(FracMul(175 * 32768, FracCos(0)) >> 16, 87); // half of 175, floored
    EXPECT_EQ(FracMul(65536, 0), 0);
    EXPECT_EQ(FracMul(3, 1 << 29), 2); // 1.5 rounds to nearest
}
