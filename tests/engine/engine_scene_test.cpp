// A fixed scene of every engine operation, reduced to a digest of its bytes: both targets
// must draw exactly these bytes. After an intended change of output, run this test and copy
// the digest it prints into kSceneDigest.
#include <gtest/gtest.h>

#include "engine_rig.h"
#include "support/plugin_testing.h"

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

std::vector<uint8_t> DrawScene(int32_t pixelBytes)
{
    EngineRig rig(640 * 16);
    rig.StartPool(3); // the jittered grain follows the thread count
    GuardedImage image(640, 400, pixelBytes, 12);
    RenderState* g = &rig.globals;
    for (int32_t i = 0; i < 50; ++i) {
        const float dx = float(i * 37 % 201 - 100) * 2.5f, dy = float(i * 53 % 161 - 80) * 2.5f;
        const float v = float(i + 1) / 50;
        const StreakSegment streak = {300.5f, 180.25f, 300.5f + dx, 180.25f + dy,
                                      v,      1.8f,    v * 0.8f,    v * 0.5f};
        PaintStreak(&streak, i < 40 ? LineStyle::FadeFromStart : LineStyle::FadeFromMiddle,
                    &image.spec, g);
    }
    BuildGlowProfile(150, 280, 280, 280, Combine::Replace, g);
    BuildRingProfile(60, 200, 40, 10, Combine::Blend, 15, g);
    StampProfile(300.5f, 180.25f, 150, &image.spec, g);
    BuildSoftDiscProfile(30, 90, 120, 200, Combine::Replace, 20, g);
    StampProfile(100.3f, 300.7f, 30, &image.spec, g);
    BuildRimProfile(25, 60, 200, 90, g);
    StampProfile(620.9f, 10.1f, 25, &image.spec, g);
    BuildDiscProfile(40.5f, 255, 128, 64, Combine::Replace, g);
    StampProfile(-10.2f, 390.4f, 40.5f, &image.spec, g);
    BuildGlowProfile(250, 120, 90, 200, Combine::Replace, g);
    BuildGlowProfile(120, 50, 50, 90, Combine::Blend, g);
    StampProfileJittered(320, 200, 250, &image.spec, g);
    EXPECT_FALSE(image.GuardTouched());
    return image.Colours();
}

// Recorded from the Linux build; the Windows build under Wine must give the same. Packed RGB
// takes the vector blend, four bytes per pixel the plain one: the colours are the same.
constexpr uint64_t kSceneDigest = 0xcbcae5fac6700cd8ull;

TEST(EngineScene, DrawsTheRecordedBytes)
{
    for (int32_t pixelBytes : {3, 4}) {
        const uint64_t drawn = Fnv1a(DrawScene(pixelBytes));
        EXPECT_EQ(drawn, kSceneDigest) << pixelBytes << " bytes per pixel: 0x" << std::hex << drawn;
    }
}

} // namespace
