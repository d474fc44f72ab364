// The ScreenTable, CopyBytes, LatticeNoise and the host-callback wrappers.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "engine/engine.h"
#include "host/host_records.h"

namespace {

struct Globals {
    Globals()
    {
        std::memset(&globals, 0, sizeof globals);
    }
    ~Globals()
    {
        DisposePtr(globals.screenTable);
    }
    FlareGlobals globals;
};

int abortCalls = 0, progressDone = -1, progressTotal = -1;
uint8_t abortAnswer = 0;

uint8_t Abort()
{
    ++abortCalls;
    return abortAnswer;
}

void Progress(int32_t done, int32_t total)
{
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
        const double v = LatticeNoise(n * 7919);
        ASSERT_GT(v, -1.0);
        ASSERT_LE(v, 1.0);
    }
}

TEST(HostCallbacks, SilentWhileTheDialogIsPending)
{
    Globals g;
    HostFilterBlock block{};
    block.abortProc = Abort;
    block.progressProc = Progress;
    g.globals.hostBlock = &block;

    g.globals.dialogPending = 1;
    abortCalls = 0;
    abortAnswer = 1;
    progressDone = -1;
    EXPECT_FALSE(TestAbort(&g.globals));
    ReportProgress(&g.globals, 3, 17);
    EXPECT_EQ(abortCalls, 0);
    EXPECT_EQ(progressDone, -1);

    g.globals.dialogPending = 0;
    for (uint8_t answer : {uint8_t(0), uint8_t(1), uint8_t(7)}) {
        abortAnswer = answer;
        EXPECT_EQ(TestAbort(&g.globals), answer != 0);
    }
    EXPECT_EQ(abortCalls, 3);
    ReportProgress(&g.globals, 3, 17);
    EXPECT_EQ(progressDone, 3);
    EXPECT_EQ(progressTotal, 17);
}
