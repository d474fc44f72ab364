// The ScreenTable, CopyBytes, LatticeNoise, the caller's hooks and the render set-up.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "engine/engine.h"
#include "support/plugin_testing.h"

namespace {

// Exercises the engine's parts directly, without a run of the module. Tests that need a
// RenderState hold it in a Globals, which initialises it on entry and releases it when the scope
// ends, so an ASSERT that returns early still frees what was prepared. The hooks are plain
// functions and report through the variables beside them, which outlive a test; a test that counts
// or compares must reset them first.
struct Globals {
    Globals()
    {
        InitRenderState(&globals);
    }
    ~Globals()
    {
        ReleaseRender(&globals);
    }
    RenderState globals;
};

int abortCalls = 0, progressDone = -1, progressTotal = -1;
bool abortAnswer = false;
void* seenContext = nullptr;

bool Abort(void* context)
{
    ++abortCalls;
    seenContext = context;
    return abortAnswer;
}

void Progress(void* context, int32_t done, int32_t total)
{
    seenContext = context;
    progressDone = done;
    progressTotal = total;
}

} // namespace

TEST(ScreenTable, ScreenBlendsAndIsSymmetric)
{
    Globals g;
    ASSERT_TRUE(BuildScreenTable(&g.globals));
    const uint8_t* t = g.globals.screenTable;
    // Values from the screen formula 255 − floor((255 − a)(255 − b) / 255).
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255 << 8], 255);
    EXPECT_EQ(t[255], 255);
    EXPECT_EQ(t[65535], 255);
    // The first operand is the high byte of the index, the second the low byte. Here 127 · 127 =
    // 16129, over 255 gives 63 rounded down, and 255 − 63 = 192.
    EXPECT_EQ(t[128 << 8 | 128], 192);
    EXPECT_EQ(t[0 << 8 | 100], 100);
    EXPECT_EQ(t[200 << 8 | 0], 200);
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(t[a << 8], a);         // blending 0 changes nothing
        EXPECT_EQ(t[a << 8 | 255], 255); // blending 255 saturates
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(t[a << 8 | b], t[b << 8 | a]);
    }
}

TEST(CopyBytes, CopiesExactlyTheCount)
{
    for (uint32_t count : {0u, 1u, 3u, 4u, 7u}) {
        std::vector<uint8_t> source(16), target(16, 0xEE);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i + 1);
        // Writing from the second byte leaves a guard on both sides: for a count of 7, bytes 0 and
        // 8 to 15 must stay 0xEE, a value the source never holds.
        CopyBytes(source.data(), target.data() + 1, count);
        EXPECT_EQ(target[0], 0xEE);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(target[1 + i], source[i]) << count;
        for (size_t i = 1 + count; i < target.size(); ++i)
            EXPECT_EQ(target[i], 0xEE) << count;
    }
}

TEST(LatticeNoise, KnownValues)
{
    // LatticeNoise(0) = 1 − 1376312589 / 2^30; the others as the recipes quote them.
    EXPECT_EQ(LatticeNoise(0), 1.0 - 1376312589.0 / 1073741824.0);
    EXPECT_NEAR(LatticeNoise(0), -0.2817909838631749, 1e-15);
    EXPECT_NEAR(LatticeNoise(1), -0.2263730512931943, 1e-15);
    EXPECT_NEAR(LatticeNoise(2), 0.29363288078457117, 1e-15);
    EXPECT_NEAR(LatticeNoise(54), -0.8230555383488536, 1e-15);
    for (int32_t n = -5000; n < 5000; ++n) {
        // The product stays within 39,595,000 either way, so it cannot overflow 32 bits.
        const double v = LatticeNoise(n * 7919);
        ASSERT_GT(v, -1.0);
        ASSERT_LE(v, 1.0);
    }
}

TEST(RenderHooks, AskAndTellThroughTheHooksWithTheirContext)
{
    Globals g;
    int context = 0;
    g.globals.callbacks = RenderCallbacks{Abort, Progress, &context};
    abortCalls = 0;
    for (bool answer : {false, true}) {
        abortAnswer = answer;
        EXPECT_EQ(TestAbort(&g.globals), answer);
        EXPECT_EQ(seenContext, &context);
    }
    EXPECT_EQ(abortCalls, 2);
    // Abort left the same pointer here; without the reset the last check would pass even if
    // Progress got no context.
    seenContext = nullptr;
    ReportProgress(&g.globals, 3, 17);
    EXPECT_EQ(progressDone, 3);
    EXPECT_EQ(progressTotal, 17);
    EXPECT_EQ(seenContext, &context);
}

TEST(RenderHooks, MissingHooksAskAndTellNothing)
{
    Globals g;
    EXPECT_FALSE(TestAbort(&g.globals));
    ReportProgress(&g.globals, 3, 17); // nothing to call
}

// A host that skips finish after a failed run: preparing again ends and frees what the
// earlier preparation left, so nothing accumulates.
TEST(RenderSetUp, PreparingAgainReleasesWhatAnEarlierRunLeft)
{
    Globals g;
    // Counted after the set-up, so the checks below see only what the prepare calls add.
    const int32_t before = PITestingLiveBlocks();
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(PrepareRender(&g.globals));
        ASSERT_TRUE(PrepareProfiles(&g.globals, 64));
        ASSERT_TRUE(PrepareProfiles(&g.globals, 96)); // replaces, never adds
        // A second pass that kept the first one's blocks would show before + 8 here.
        EXPECT_EQ(PITestingLiveBlocks(), before + 4) << "table and three profiles, run " << run;
    }
    EXPECT_EQ(g.globals.profileLength, 96);
    ReleaseRender(&g.globals);
    EXPECT_EQ(PITestingLiveBlocks(), before);
    EXPECT_EQ(g.globals.threads, nullptr);
    EXPECT_EQ(g.globals.screenTable, nullptr);
    EXPECT_EQ(g.globals.red, nullptr);
    ReleaseRender(&g.globals); // nothing held is no error
}

TEST(RenderSetUp, AFailedProfileAllocationHoldsNone)
{
    Globals g;
    const int32_t before = PITestingLiveBlocks();
    for (int32_t k = 1; k <= 3; ++k) {
        // With k = 2 one array already exists when the failure comes, and it must be given back
        // too.
        PITestingFailAllocation(k);
        EXPECT_FALSE(PrepareProfiles(&g.globals, 64)) << "allocation " << k;
        // Disarmed before the next pass, which sets its own count.
        PITestingFailAllocation(0);
        EXPECT_EQ(PITestingLiveBlocks(), before);
        EXPECT_EQ(g.globals.red, nullptr);
        EXPECT_EQ(g.globals.green, nullptr);
        EXPECT_EQ(g.globals.blue, nullptr);
    }
}
