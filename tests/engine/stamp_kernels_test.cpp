// The stampings' vector kernels against the plain formulas they stand for: Hypot for the
// distances, the ScreenTable for the blend.
#include <cstring>
#include <gtest/gtest.h>

#include "engine/stamp_kernels.h"
#include "engine_rig.h"

namespace {

// Distance of column 0 from a centre dx quarter pixels to its right.
int32_t KernelDistance(int32_t dx, int32_t dy)
{
    int32_t distances[kRunLength];
    RunDistances(float(dx), 0, dy, distances);
    return distances[0];
}

TEST(RunDistances, MatchHypotAcrossWideOffsets)
{
    int32_t distances[kRunLength];
    for (int32_t dy = -150000; dy <= 150000; dy += 97) {
        for (int32_t first = 0; first < 40000; first += 16 * 61) {
            RunDistances(0.7f, first, dy, distances);
            for (int32_t lane = 0; lane < kRunLength; ++lane) {
                const int32_t dx = int32_t(0.7f - float(4 * (first + lane)));
                ASSERT_EQ(distances[lane], Hypot(nullptr, dx, dy)) << dx << "," << dy;
            }
        }
    }
}

// Lengths whose root lies just below or just above a half: d² + d rounds down to d and
// d² + d + 1 up to d + 1, where a single-precision root alone cannot tell them apart.
TEST(RunDistances, RoundJustBelowAndAboveAHalf)
{
    for (int32_t m = 1; m < 700; ++m) {
        const int32_t d = m * m;
        ASSERT_EQ(KernelDistance(d, m), d) << "(m², m) for m " << m; // s = d² + d
        ASSERT_EQ(KernelDistance(d - 1, m), d)
            << "(m² − 1, m) for m " << m; // s = (d−1)² + (d−1) + 1
        ASSERT_EQ(KernelDistance(d, m), Hypot(nullptr, d, m));
        ASSERT_EQ(KernelDistance(d - 1, m), Hypot(nullptr, d - 1, m));
    }
    EXPECT_EQ(KernelDistance(0, 0), 0);
    EXPECT_EQ(KernelDistance(1, 0), 1);
    EXPECT_EQ(KernelDistance(1, 1), 1);
    EXPECT_EQ(KernelDistance(-3, 4), 5);
}

class BlendRun : public ::testing::Test {
protected:
    BlendRun()
    {
        for (int32_t i = 0; i < 256; ++i) {
            rig.globals.red[i] = uint8_t(i);
            rig.globals.green[i] = uint8_t(i * 7);
            rig.globals.blue[i] = uint8_t(255 - i);
        }
    }
    EngineRig rig{257}; // the vector path reads entry pairs: every index up to 255 takes it
};

TEST_F(BlendRun, PackedRgbMatchesTheScreenTableForEveryPair)
{
    const ProfileTables tables = ProfileTablesOf(rig.globals);
    const uint8_t* screen = rig.globals.screenTable;
    int32_t indices[kRunLength];
    uint8_t pixels[3 * kRunLength];
    for (int32_t stored = 0; stored < 256; ++stored) {
        for (int32_t first = 0; first < 256; first += kRunLength) {
            for (int32_t i = 0; i < kRunLength; ++i)
                indices[i] = first + i;
            std::memset(pixels, stored, sizeof pixels);
            BlendProfileRun(pixels, kRunLength, 3, indices, tables);
            for (int32_t i = 0; i < kRunLength; ++i) {
                const int32_t e = indices[i];
                ASSERT_EQ(pixels[3 * i], screen[(stored << 8) + rig.globals.red[e]]);
                ASSERT_EQ(pixels[3 * i + 1], screen[(stored << 8) + rig.globals.green[e]]);
                ASSERT_EQ(pixels[3 * i + 2], screen[(stored << 8) + rig.globals.blue[e]]);
            }
        }
    }
}

TEST_F(BlendRun, IndicesOutsideTheProfileLeaveTheirPixelsAlone)
{
    const ProfileTables tables = ProfileTablesOf(rig.globals);
    for (int32_t pixelBytes : {3, 4}) {
        int32_t indices[kRunLength];
        for (int32_t i = 0; i < kRunLength; ++i)
            indices[i] = i % 4 == 0 ? 255 : i % 4 == 1 ? 257 : i % 4 == 2 ? -1 : 100000;
        std::vector<uint8_t> pixels(size_t(pixelBytes * kRunLength), 40);
        BlendProfileRun(pixels.data(), kRunLength, pixelBytes, indices, tables);
        for (int32_t i = 0; i < kRunLength; ++i) {
            const uint8_t want = i % 4 == 0 ? ScreenBlend(rig.globals.screenTable, 40, 255) : 40;
            EXPECT_EQ(pixels[size_t(i * pixelBytes)], want) << "pixel " << i;
        }
    }
}

} // namespace
