// The stampings against their plain reference workers, byte for byte, for several thread
// counts: the thread count and the tuned inner loops change no pixel.
#include <gtest/gtest.h>
#include <thread>

#include "engine_rig.h"
#include "reference_stamps.h"
#include "support/plugin_testing.h"

namespace {

const int32_t kThreadCounts[] = {1, 2, 3, 7, int32_t(std::thread::hardware_concurrency())};

struct StampCall {
    float x, y, radius;
};

// Whole, partly clipped at every edge, fractional centres, and one covering everything.
const StampCall kScene[] = {
    {150.3f, 100.7f, 80}, {-20.2f, 30.6f, 60},    {316.9f, 210.95f, 40}, {158, 105, 300},
    {0.45f, 209.1f, 25},  {300.6f, -3.3f, 17.5f}, {77.77f, 66.66f, 1},   {200, 50, 0},
};

// A profile that differs from entry to entry and channel to channel.
void BuildTestProfile(EngineRig& rig, float radius)
{
    BuildGlowProfile(radius, 320, 250, 200, Combine::Replace, &rig.globals);
    BuildRingProfile(radius * 0.6f, 90, 40, 255, Combine::Blend, 9, &rig.globals);
    BuildSoftDiscProfile(radius * 0.3f, 60, 120, 30, Combine::Blend, 11, &rig.globals);
}

std::vector<uint8_t> RenderScene(EngineRig& rig, int32_t threads, StampWorkers workers)
{
    rig.StartPool(threads);
    GuardedImage image(317, 211, 4, 0x30);
    for (const StampCall& call : kScene) {
        BuildTestProfile(rig, call.radius);
        StampWith(workers, call.x, call.y, call.radius, &image.spec, &rig.globals);
    }
    EXPECT_FALSE(image.GuardTouched());
    return image.Colours();
}

TEST(StampThreads, EveryThreadCountDrawsTheReferenceBytes)
{
    EngineRig rig(317 * 16);
    const std::vector<uint8_t> reference = RenderScene(rig, 1, StampWorkers::Reference);
    for (int32_t threads : kThreadCounts)
        EXPECT_EQ(RenderScene(rig, threads, StampWorkers::Tuned), reference)
            << threads << " threads";
}

// Rings alone are dark inside, so a stamp skips both the columns beyond them and a hole
// within them; glows with a dark tail beyond their end skip only the outside.
std::vector<uint8_t> RenderRings(EngineRig& rig, int32_t pixelBytes, StampWorkers workers)
{
    rig.StartPool(3);
    GuardedImage image(317, 211, pixelBytes, 0x30);
    const StampCall rings[] = {{150.3f, 100.7f, 90},  {-40.5f, 20.25f, 120}, {310.1f, 200.9f, 70},
                               {158.6f, 105.4f, 400}, {60.2f, 170.8f, 6},    {100, 100, 2}};
    for (const StampCall& call : rings) {
        BuildRingProfile(call.radius, 200, 90, 255, Combine::Replace, 13, &rig.globals);
        StampWith(workers, call.x, call.y, call.radius, &image.spec, &rig.globals);
        BuildGlowProfile(call.radius * 0.4f, 255, 255, 255, Combine::Replace, &rig.globals);
        StampWith(workers, call.x, call.y, call.radius, &image.spec, &rig.globals);
    }
    EXPECT_FALSE(image.GuardTouched());
    return image.Colours();
}

TEST(StampThreads, DarkColumnsAreSkippedWithoutChangingAByte)
{
    EngineRig rig(317 * 16);
    for (int32_t pixelBytes : {3, 4})
        EXPECT_EQ(RenderRings(rig, pixelBytes, StampWorkers::Tuned),
                  RenderRings(rig, pixelBytes, StampWorkers::Reference))
            << pixelBytes << " bytes a pixel";
}

std::vector<uint8_t> RenderJitteredScene(EngineRig& rig, int16_t width, int32_t threads,
                                         StampWorkers workers)
{
    rig.StartPool(threads);
    GuardedImage image(width, 97, 3, 0x30);
    for (const StampCall& call : kScene) {
        BuildTestProfile(rig, call.radius);
        const float x = call.x * width / 317;
        StampJitteredWith(workers, x, call.y, call.radius, &image.spec, &rig.globals);
    }
    EXPECT_FALSE(image.GuardTouched());
    return image.Colours();
}

// Each pixel's random number is keyed to its place, so the grain is the reference worker's on
// one thread whatever the thread count.
TEST(StampThreads, JitteredStampDrawsTheReferenceBytesOnEveryThreadCount)
{
    EngineRig rig(1200 * 16);
    const std::vector<uint8_t> reference =
        RenderJitteredScene(rig, 1200, 1, StampWorkers::Reference);
    for (int32_t threads : kThreadCounts)
        EXPECT_EQ(RenderJitteredScene(rig, 1200, threads, StampWorkers::Tuned), reference)
            << threads << " threads";
}

TEST(StampThreads, JitteredStampWithoutJitterIsTheSameOnEveryThreadCount)
{
    EngineRig rig(11 * 30);
    const std::vector<uint8_t> reference = RenderJitteredScene(rig, 11, 1, StampWorkers::Reference);
    for (int32_t threads : kThreadCounts)
        EXPECT_EQ(RenderJitteredScene(rig, 11, threads, StampWorkers::Tuned), reference)
            << threads << " threads";
}

// Quarter-pixel distances across an 8,000-pixel row pass 32,767; a 16-bit length would wrap
// and index before the profile.
class WideImage : public ::testing::Test {
protected:
    WideImage()
    {
        for (int32_t i = 0; i < rig.globals.profileLength; ++i) {
            rig.globals.red[i] = uint8_t(i % 251);
            rig.globals.green[i] = uint8_t(i / 7);
            rig.globals.blue[i] = uint8_t(255 - i % 256);
        }
    }
    EngineRig rig{8000 * 16};
};

TEST_F(WideImage, StampReadsDistancesBeyond32767)
{
    for (int32_t threads : {1, 0}) {
        rig.StartPool(threads);
        GuardedImage tuned(8000, 24), reference(8000, 24);
        StampWith(StampWorkers::Tuned, -1000, 12, 9000, &tuned.spec, &rig.globals);
        StampWith(StampWorkers::Reference, -1000, 12, 9000, &reference.spec, &rig.globals);
        EXPECT_EQ(tuned.Colours(), reference.Colours());
        // Column 7999 of the centre row: 4 × (−1000 − 7999) quarter pixels from the centre.
        const int32_t d = 35996;
        EXPECT_EQ(tuned.Rgb(7999, 12),
                  Rgb(rig.globals.red[d], rig.globals.green[d], rig.globals.blue[d]));
        EXPECT_FALSE(tuned.GuardTouched());
    }
}

TEST_F(WideImage, JitteredStampReadsDistancesBeyond32767)
{
    for (int32_t threads : {1, 0}) {
        rig.StartPool(threads);
        GuardedImage tuned(8000, 24), reference(8000, 24);
        StampJitteredWith(StampWorkers::Tuned, -1000, 12, 9000, &tuned.spec, &rig.globals);
        StampJitteredWith(StampWorkers::Reference, -1000, 12, 9000, &reference.spec, &rig.globals);
        EXPECT_EQ(tuned.Colours(), reference.Colours());
        EXPECT_FALSE(tuned.GuardTouched());
    }
}

} // namespace
