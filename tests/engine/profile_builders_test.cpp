// The five profile builders: shapes, clamps, clearing and combining.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "engine_rig.h"

namespace {

// Copies the half-open range first … end - 1, so the result still holds the earlier shape after a
// later build overwrites the arrays.
std::vector<uint8_t> Channel(const uint8_t* channel, int32_t first, int32_t end)
{
    return std::vector<uint8_t>(channel + first, channel + end);
}

class ProfileBuilders : public ::testing::Test {
protected:
    // The rig must be declared before g, whose initialiser points into it. Its constructor leaves
    // all three channels at zero, so tests that check clearing fill them first.
    EngineRig rig{1000};
    RenderState* g = &rig.globals;
};

// Expected values: the disc examples (v = 255 − 32t over the last eight entries, x = v·c/256).
TEST_F(ProfileBuilders, DiscOfRadiusTenHasAFlatTopAndAnEightEntryEdge)
{
    // The 77 makes the zeros from entry 40 on prove that Replace cleared them. A radius unit spans
    // four entries, so radius 10 ends at L = 40 and the edge starts at 32.
    rig.FillProfile(77);
    BuildDiscProfile(10, 256, 256, 256, Combine::Replace, g);
    EXPECT_EQ(Channel(g->red, 0, 32), std::vector<uint8_t>(32, 255));
    EXPECT_EQ(Channel(g->red, 32, 40), (std::vector<uint8_t>{255, 223, 191, 159, 127, 95, 63, 31}));
    EXPECT_EQ(Channel(g->red, 40, 1000), std::vector<uint8_t>(960, 0));
    EXPECT_EQ(Channel(g->green, 0, 1000), Channel(g->red, 0, 1000));
    EXPECT_EQ(Channel(g->blue, 0, 1000), Channel(g->red, 0, 1000));
}

TEST_F(ProfileBuilders, DiscScalesEachChannelAndClampsAt255)
{
    BuildDiscProfile(10, 128, 0, 512, Combine::Replace, g);
    EXPECT_EQ(g->red[0], 127);
    EXPECT_EQ(g->green[0], 0);
    EXPECT_EQ(g->blue[0], 255);
    // Scaling comes before clamping and truncates: 223 · 128 / 256 = 111.5 gives 111. With 512 the
    // values double, so 159 becomes 318 and is held at 255, and 127 at entry 36 is the first to
    // stay below it with 254.
    EXPECT_EQ(Channel(g->red, 32, 40), (std::vector<uint8_t>{127, 111, 95, 79, 63, 47, 31, 15}));
    EXPECT_EQ(Channel(g->blue, 32, 40),
              (std::vector<uint8_t>{255, 255, 255, 255, 254, 190, 126, 62}));
}

TEST_F(ProfileBuilders, DiscNarrowerThanItsEdgeIsDimmedAtTheCentre)
{
    BuildDiscProfile(1, 256, 256, 256, Combine::Replace, g);
    // With L = 4 the eight-entry edge would start at entry -4, so entry 0 is already four steps
    // down: 255 - 4 · 32 = 127.
    EXPECT_EQ(Channel(g->red, 0, 5), (std::vector<uint8_t>{127, 95, 63, 31, 0}));
}

TEST_F(ProfileBuilders, NegativeColourGivesZero)
{
    rig.FillProfile(9);
    BuildDiscProfile(10, -300, 256, -1, Combine::Replace, g);
    EXPECT_EQ(g->red[0], 0);
    EXPECT_EQ(g->green[0], 255);
    EXPECT_EQ(g->blue[0], 0);
}

// The first call clears the profile although its shape is empty; the two Blend calls must then
// leave the zeros alone.
TEST_F(ProfileBuilders, NegativeRadiusWritesNothingAndReplaceClearsEverything)
{
    rig.FillProfile(9);
    BuildDiscProfile(-3, 256, 256, 256, Combine::Replace, g);
    BuildSoftDiscProfile(-3, 256, 256, 256, Combine::Blend, 8, g);
    BuildRingProfile(-3, 256, 256, 256, Combine::Blend, 8, g);
    EXPECT_EQ(Channel(g->red, 0, 1000), std::vector<uint8_t>(1000, 0));
}

// Expected values: the soft-disc example (radius 10, edge 16: slope 16 from entry 24).
TEST_F(ProfileBuilders, SoftDiscRampsDownAcrossItsEdge)
{
    rig.FillProfile(77);
    BuildSoftDiscProfile(10, 256, 256, 256, Combine::Replace, 16, g);
    EXPECT_EQ(Channel(g->red, 0, 25), std::vector<uint8_t>(25, 255));
    // 255 - 16 · (32 - 24) = 127, and at entry 39 255 - 16 · 15 = 15. Entry 24 itself still has
    // the full 255, hence the 25 flat entries above.
    EXPECT_EQ(g->red[32], 127);
    EXPECT_EQ(g->red[39], 15);
    EXPECT_EQ(Channel(g->red, 40, 1000), std::vector<uint8_t>(960, 0));
}

// The result for edge 4 is copied first, since each later build writes into the same arrays.
TEST_F(ProfileBuilders, SoftDiscEdgeBelowFourActsAsFour)
{
    BuildSoftDiscProfile(7.3f, 300, 200, 100, Combine::Replace, 4, g);
    const std::vector<uint8_t> four = Channel(g->red, 0, 1000);
    for (int16_t edge : {0, 3, -5}) {
        BuildSoftDiscProfile(7.3f, 300, 200, 100, Combine::Replace, edge, g);
        EXPECT_EQ(Channel(g->red, 0, 1000), four) << "edge " << edge;
    }
}

TEST_F(ProfileBuilders, SoftDiscWithFractionalExtentWritesItsLastPartialEntry)
{
    // L = 10.5: entries 0..10 are written, entry 10 just past the cleared start trunc(L).
    BuildSoftDiscProfile(2.625f, 256, 256, 256, Combine::Replace, 4, g);
    // An edge of 4 falls by 64 an entry from 10.5 - 4 = 6.5: entry 7 is 255 - 32 = 223, entry 10
    // is 255 - 224 = 31. Entry 6 lies before the edge and is held at 255.
    EXPECT_EQ(Channel(g->red, 6, 12), (std::vector<uint8_t>{255, 223, 159, 95, 31, 0}));
}

TEST_F(ProfileBuilders, RingOverADiscBrightensOnlyTheRingBand)
{
    BuildDiscProfile(20, 100, 60, 20, Combine::Replace, g);
    const std::vector<uint8_t> disc = Channel(g->red, 0, 1000);
    // Peak at 40 − 8 = 32; its feet at 24 and 40.
    BuildRingProfile(10, 256, 256, 256, Combine::Blend, 8, g);
    // The ring is zero at its foot, entry 24, and screening zero through the table leaves the disc
    // as it was, so the unchanged range includes that entry.
    EXPECT_EQ(Channel(g->red, 0, 25), Channel(disc.data(), 0, 25));
    for (int32_t i = 25; i < 40; ++i)
        EXPECT_GT(g->red[i], disc[size_t(i)]) << "entry " << i;
    EXPECT_EQ(Channel(g->red, 40, 1000), Channel(disc.data(), 40, 1000));
    // The ring's peak value of 255 screens to 255 over any background.
    EXPECT_EQ(g->red[32], 255);
}

TEST_F(ProfileBuilders, RingAloneIsATriangleAroundItsPeak)
{
    BuildRingProfile(10, 256, 256, 256, Combine::Replace, 8, g);
    // The window starts at entry 22, so the peak of 255 at entry 32 is its eleventh value. Each
    // side falls by 32 an entry: entries 25 and 39 are seven steps away, 255 - 224 = 31.
    EXPECT_EQ(Channel(g->red, 22, 42),
              (std::vector<uint8_t>{0,   0,   0,   31,  63,  95, 127, 159, 191, 223,
                                    255, 223, 191, 159, 127, 95, 63,  31,  0,   0}));
}

// Every builder in replace mode, each ending at entry 20 (radius 5).
TEST_F(ProfileBuilders, ReplaceLeavesNothingOfAnEarlierShapeBeyondItsOwnEnd)
{
    const std::vector<std::pair<const char*, std::function<void()>>> builders = {
        {"disc", [&] { BuildDiscProfile(5, 256, 256, 256, Combine::Replace, g); }},
        {"soft disc", [&] { BuildSoftDiscProfile(5, 256, 256, 256, Combine::Replace, 6, g); }},
        {"ring", [&] { BuildRingProfile(5, 256, 256, 256, Combine::Replace, 6, g); }},
        {"rim", [&] { BuildRimProfile(5, 256, 256, 256, g); }},
        {"glow", [&] { BuildGlowProfile(5, 256, 256, 256, Combine::Replace, g); }},
    };
    for (const auto& [name, build] : builders) {
        // Refilled for each builder, so that zeros left by the previous one cannot pass for its
        // own clearing.
        rig.FillProfile(200);
        build();
        EXPECT_EQ(Channel(g->red, 20, 1000), std::vector<uint8_t>(980, 0)) << name;
        EXPECT_EQ(Channel(g->green, 20, 1000), std::vector<uint8_t>(980, 0)) << name;
        EXPECT_EQ(Channel(g->blue, 20, 1000), std::vector<uint8_t>(980, 0)) << name;
    }
}

// Radius 300 asks for 1200 entries, but L is limited to the 1000 there are, and the shape is
// fitted to that length. The disc's edge therefore still shows, with 255 - 7 · 32 = 31 in the last
// entry.
TEST_F(ProfileBuilders, RadiusBeyondTheProfileFillsItWhole)
{
    BuildDiscProfile(300, 256, 256, 256, Combine::Replace, g);
    EXPECT_EQ(Channel(g->red, 0, 992), std::vector<uint8_t>(992, 255));
    EXPECT_EQ(g->red[999], 31);
    BuildGlowProfile(300, 256, 256, 256, Combine::Replace, g);
    // An L of 1200 would give 201² · 256 / 1200², about 7, here; the zero shows that the limited
    // length enters the formula too.
    EXPECT_EQ(g->red[998], 0); // c·(L − i − 1)²/L² with L = 1000
    EXPECT_EQ(g->red[900], 2); // 99² / 1000 × 256 / 1000
}

// Expected values: k²/M·c/M with M raised to 4: 16, 64, 144, 256 → 255, then the disc's edge.
TEST_F(ProfileBuilders, RimOfRadiusTwoStillWritesItsQuadraticPart)
{
    BuildRimProfile(2, 256, 256, 256, g);
    // The quadratic part counts k from 1, so entry 0 is 1 / 4 · 256 / 4 = 16. The edge belongs to
    // a disc with L = 8, and entry 4 is four steps down it: 255 - 128 = 127.
    EXPECT_EQ(Channel(g->red, 0, 9), (std::vector<uint8_t>{16, 64, 144, 255, 127, 95, 63, 31, 0}));
}

// The rising part has a floor of 1 whatever the colour, while the disc's edge after it scales to
// plain zero.
TEST_F(ProfileBuilders, RimWithZeroColourGivesOneInItsRisingPart)
{
    BuildRimProfile(5, 0, 0, 0, g); // M = 12
    EXPECT_EQ(Channel(g->red, 0, 12), std::vector<uint8_t>(12, 1));
    EXPECT_EQ(Channel(g->red, 12, 21), std::vector<uint8_t>(9, 0));
}

TEST_F(ProfileBuilders, RimNeverReachesPastAShortProfile)
{
    EngineRig shortRig(3);
    BuildRimProfile(0.5f, 256, 256, 256, &shortRig.globals); // M = 4 > 3 entries
    // The fourth value, 255, would fall outside the arrays, so the rising part has to stop at the
    // profile's length and not at M.
    EXPECT_EQ(Channel(shortRig.globals.red, 0, 3), (std::vector<uint8_t>{16, 64, 144}));
}

// Radius 1 gives L = 4 and x = c·(3 − i)²/16: 0.5625c, c/4, c/16, 0.
TEST_F(ProfileBuilders, GlowFallsQuadraticallyToZero)
{
    BuildGlowProfile(1, 400, 16, 0, Combine::Replace, g);
    // For c = 400 the steps are 400 · 9 / 16 = 225, 400 · 4 / 16 = 100 and 400 / 16 = 25.
    EXPECT_EQ(Channel(g->red, 0, 5), (std::vector<uint8_t>{225, 100, 25, 0, 0}));
    EXPECT_EQ(Channel(g->green, 0, 4), (std::vector<uint8_t>{9, 4, 1, 0}));
}

// Expected values: the glow's floating-point screen with r = 1/255 rounded up to single precision.
TEST_F(ProfileBuilders, GlowBlendsByTheFloatingPointScreen)
{
    // Only red gets a background; green keeps the zeros from the rig's constructor, which the last
    // check relies on.
    g->red[0] = 255, g->red[1] = 0, g->red[2] = 0, g->red[3] = 128, g->red[4] = 0;
    BuildGlowProfile(1, 400, 0, 0, Combine::Blend, g);
    // x = 225 over 255, 100 over 0, 25 over 0, 0 over 128; nothing beyond the glow.
    EXPECT_EQ(Channel(g->red, 0, 5), (std::vector<uint8_t>{255, 99, 24, 127, 0}));
    EXPECT_EQ(g->green[3], 0); // 0 over 0
}

TEST_F(ProfileBuilders, GlowOfEveryWholeValueOverBlackLosesOne)
{
    // x runs from 1 to 254. 255 is left out because its product is zero and nothing is lost. The
    // refill matters because blending would otherwise build on the previous result.
    for (int16_t c = 4; c <= 1016; c += 4) {
        rig.FillProfile(0);
        BuildGlowProfile(1, c, c, c, Combine::Blend, g); // entry 1: x = c / 4
        ASSERT_EQ(g->red[1], c / 4 - 1) << "x " << c / 4;
    }
}

TEST_F(ProfileBuilders, CombinedDiscScreensThroughTheTable)
{
    rig.FillProfile(128);
    BuildDiscProfile(10, 128, 0, 256, Combine::Blend, g); // x = 127, 0, 255 on the flat part
    EXPECT_EQ(g->red[0], ScreenBlend(g->screenTable, 128, 127));
    // Zero over 128 stays 128 here, whereas the glow's floating-point screen gives 127.
    EXPECT_EQ(g->green[0], 128);
    EXPECT_EQ(g->blue[0], 255);
    EXPECT_EQ(g->red[40], 128); // beyond the shape: untouched
}

} // namespace
