// StampProfile and StampProfileJittered: the box, the bands over the pool, abort, and that
// nothing outside the image or beyond a pixel's colour bytes is touched.
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "engine/stamp_layout.h"
#include "engine/stamp_workers.h"
#include "engine_rig.h"
#include "support/plugin_testing.h"

namespace {

using StampFunction = void (*)(float, float, float, FlareSpec*, RenderState*);

struct Extent {
    int32_t left, top, right, bottom; // inclusive; left > right when empty
};

// The columns and rows whose colour changed from black.
Extent ChangedExtent(GuardedImage& image)
{
    Extent e{image.spec.width, image.spec.height, -1, -1};
    for (int32_t row = 0; row < image.spec.height; ++row)
        for (int32_t column = 0; column < image.spec.width; ++column)
            if (image.Rgb(column, row) != 0) {
                e.left = std::min(e.left, column), e.right = std::max(e.right, column);
                e.top = std::min(e.top, row), e.bottom = std::max(e.bottom, row);
            }
    return e;
}

bool WholeExtentIsWhite(GuardedImage& image, const Extent& e)
{
    for (int32_t row = e.top; row <= e.bottom; ++row)
        for (int32_t column = e.left; column <= e.right; ++column)
            if (image.Rgb(column, row) != 0xFFFFFF)
                return false;
    return true;
}

class Stamp : public ::testing::Test {
protected:
    Stamp()
    {
        rig.StartPool(4);
    }
    EngineRig rig;
    GuardedImage image{100, 100};
};

struct BoxCase {
    float x, y, radius;
    Extent profile, jittered; // what each stamp covers
};

// Expected values: the box examples (reach = radius + 2; far edges at width + 0.9 for
// StampProfile and at width for the jittered stamp).
const BoxCase kBoxCases[] = {
    {10.0f, 10.0f, 5, {3, 3, 16, 16}, {3, 3, 16, 16}},
    {0.0f, 0.0f, 5, {0, 0, 6, 6}, {0, 0, 6, 6}},
    {96.5f, 50.0f, 5, {89, 43, 99, 56}, {89, 43, 98, 56}},
    {50.0f, 96.5f, 5, {43, 89, 56, 99}, {43, 89, 56, 98}},
    {107.5f, 50.0f, 5, {100, 100, -1, -1}, {100, 100, -1, -1}}, // beyond the right edge
    {-7.5f, -50.0f, 5, {100, 100, -1, -1}, {100, 100, -1, -1}},
    {50.0f, 50.0f, 500, {0, 0, 99, 99}, {0, 0, 99, 99}},
};

TEST_F(Stamp, FullProfileWhitensExactlyTheBox)
{
    rig.FillProfile(255);
    for (const BoxCase& c : kBoxCases) {
        for (bool jittered : {false, true}) {
            GuardedImage fresh(100, 100);
            (jittered ? StampProfileJittered : StampProfile)(c.x, c.y, c.radius, &fresh.spec,
                                                             &rig.globals);
            const Extent want = jittered ? c.jittered : c.profile;
            const Extent got = ChangedExtent(fresh);
            SCOPED_TRACE(testing::Message()
                         << "centre " << c.x << "," << c.y << (jittered ? " jittered" : ""));
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
            EXPECT_TRUE(WholeExtentIsWhite(fresh, got));
            EXPECT_FALSE(fresh.GuardTouched());
        }
    }
}

TEST_F(Stamp, BoxMeasuresTheCentreFromItsFractionalCorner)
{
    const StampBox centred = PlaceStampBox(10, 10, 5, image.spec, 0.9);
    EXPECT_EQ(centred.columns, 14);
    EXPECT_EQ(centred.rows, 14);
    EXPECT_EQ(centred.centreX4, 28);
    EXPECT_EQ(centred.centreY4, 28);
    EXPECT_EQ(centred.boxOffset, 3 * 3 + 3 * image.spec.rowBytes);

    const StampBox corner = PlaceStampBox(0, 0, 5, image.spec, 0.9);
    EXPECT_EQ(corner.columns, 7);
    EXPECT_EQ(corner.centreX4, 0);
    EXPECT_EQ(corner.boxOffset, 0);

    const StampBox fractional = PlaceStampBox(96.5f, 50, 5, image.spec, 0.9);
    EXPECT_EQ(fractional.columns, 11);
    EXPECT_EQ(fractional.centreX4, 28); // from 89.5, not from column 89
    EXPECT_EQ(fractional.boxOffset, 89 * 3 + 43 * image.spec.rowBytes);
}

TEST_F(Stamp, ThirteenRowsOnFourThreadsGiveBandsOfThreeThreeThreeFour)
{
    const RowBand expected[] = {{0, 3}, {3, 6}, {6, 9}, {9, 13}};
    for (int32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(BandOfThread(13, 4, t).firstRow, expected[t].firstRow);
        EXPECT_EQ(BandOfThread(13, 4, t).endRow, expected[t].endRow);
    }
}

// Each pool thread records the band it was given; only its own slot, so no locking.
std::array<StampJob, 4> recordedJobs;
void RecordJob(void* job, int16_t threadIndex)
{
    recordedJobs[size_t(threadIndex)] = *static_cast<StampJob*>(job);
}

TEST_F(Stamp, PoolThreadsGetTheirBandsOfTheBox)
{
    recordedJobs = {};
    // reach 6.5 around y = 50: top 43.5, bottom 56.5, so 13 rows.
    ScheduleStamp(50, 50, 4.5f, &image.spec, &rig.globals, RecordJob);
    const int32_t ends[] = {3, 6, 9, 13};
    for (int32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(recordedJobs[size_t(t)].firstRow, t * 3);
        EXPECT_EQ(recordedJobs[size_t(t)].endRow, ends[t]);
        EXPECT_EQ(recordedJobs[size_t(t)].columns, 13);
        EXPECT_EQ(recordedJobs[size_t(t)].render, &rig.globals);
        EXPECT_EQ(recordedJobs[size_t(t)].spec, &image.spec);
    }
}

JitteredStampJob recordedJitteredJob;
void RecordJitteredJob(void* job, int16_t threadIndex)
{
    if (threadIndex == 0)
        recordedJitteredJob = *static_cast<JitteredStampJob*>(job);
}

TEST_F(Stamp, JitterMaskFollowsTheImageWidth)
{
    const struct {
        int16_t width;
        int32_t mask;
    } cases[] = {{11, 0}, {12, 1}, {100, 7}, {1000, 63}, {32767, 2047}};
    for (const auto& c : cases) {
        GuardedImage strip(c.width, 1);
        ScheduleJitteredStamp(5, 0, 3, &strip.spec, &rig.globals, RecordJitteredJob);
        EXPECT_EQ(recordedJitteredJob.mask, c.mask) << "width " << c.width;
        EXPECT_EQ(recordedJitteredJob.reach, 5.0f);
    }
}

TEST(MaskNotAbove, IsTheLargestAllOnesMaskNotAboveTheValue)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},
                                                   {1, 1},
                                                   {2, 1},
                                                   {3, 3},
                                                   {5, 3},
                                                   {83, 63},
                                                   {2730, 2047},
                                                   {2047, 2047},
                                                   {0x80000000u, 0x7FFFFFFFu},
                                                   {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& [value, mask] : cases)
        EXPECT_EQ(MaskNotAbove(value), mask) << value;
}

TEST_F(Stamp, EmptyProfileChangesNothing)
{
    GuardedImage grey(100, 100, 4, 0x5C);
    const std::vector<uint8_t> before = grey.Colours();
    StampProfile(50.3f, 40.7f, 30, &grey.spec, &rig.globals);
    StampProfileJittered(50.3f, 40.7f, 30, &grey.spec, &rig.globals);
    EXPECT_EQ(grey.Colours(), before);
    EXPECT_FALSE(grey.GuardTouched());
}

TEST_F(Stamp, FullProfileLeavesBytesBeyondTheColoursAlone)
{
    rig.FillProfile(255);
    for (StampFunction stamp : {StampProfile, StampProfileJittered}) {
        GuardedImage padded(40, 30, 5, 0x11);
        stamp(20, 15, 100, &padded.spec, &rig.globals);
        EXPECT_EQ(padded.Colours(), std::vector<uint8_t>(40 * 30 * 3, 255));
        EXPECT_FALSE(padded.GuardTouched());
    }
}

TEST_F(Stamp, AbortMidStampKeepsTheRowsDoneAndSetsTheResult)
{
    rig.FillProfile(255);
    for (StampFunction stamp : {StampProfile, StampProfileJittered}) {
        rig.StartPool(1);
        GuardedImage fresh(100, 100);
        rig.globals.result = 0;
        rig.AbortAtPoll(4); // asked before rows 0 … 3 of the box: three are drawn
        stamp(50, 50, 10, &fresh.spec, &rig.globals);
        EXPECT_EQ(rig.globals.result, 1);
        EXPECT_EQ(rig.AbortPolls(), 4);
        const Extent drawn = ChangedExtent(fresh);
        EXPECT_EQ(drawn.top, 38);
        EXPECT_EQ(drawn.bottom, 40);
        EXPECT_TRUE(WholeExtentIsWhite(fresh, drawn));
    }
}

TEST_F(Stamp, AbortStopsOnlyTheFirstThreadsBand)
{
    rig.FillProfile(255);
    rig.StartPool(2);
    rig.AbortAtPoll(2); // box rows 38 … 61: thread 0 has 38 … 49, thread 1 has 50 … 61
    StampProfile(50, 50, 10, &image.spec, &rig.globals);
    EXPECT_EQ(rig.globals.result, 1);
    EXPECT_EQ(image.Rgb(50, 38), 0xFFFFFFu);
    EXPECT_EQ(image.Rgb(50, 39), 0u);
    EXPECT_EQ(image.Rgb(50, 49), 0u);
    for (int32_t row = 50; row <= 61; ++row)
        EXPECT_EQ(image.Rgb(50, row), 0xFFFFFFu) << "row " << row;
}

// The preview renders without hooks: nothing is asked, and nothing stops it.
TEST_F(Stamp, WithoutAnAbortHookNothingIsAsked)
{
    rig.FillProfile(255);
    rig.AbortAtPoll(1);
    rig.globals.callbacks = RenderCallbacks{};
    StampProfile(50, 50, 10, &image.spec, &rig.globals);
    StampProfileJittered(50, 50, 10, &image.spec, &rig.globals);
    EXPECT_EQ(rig.AbortPolls(), 0);
    EXPECT_EQ(rig.globals.result, 0);
}

// Narrower than 12 pixels the mask is 0: every pixel reads its own distance.
TEST_F(Stamp, JitteredWithoutJitterMatchesStampProfileButForTheEdgeColumn)
{
    BuildGlowProfile(10, 300, 200, 100, Combine::Replace, &rig.globals);
    GuardedImage plain(11, 11), jittered(11, 11);
    StampProfile(8.5f, 5.5f, 4, &plain.spec, &rig.globals);
    StampProfileJittered(8.5f, 5.5f, 4, &jittered.spec, &rig.globals);
    for (int32_t row = 0; row < 11; ++row) {
        for (int32_t column = 0; column < 10; ++column)
            EXPECT_EQ(jittered.Rgb(column, row), plain.Rgb(column, row)) << column << "," << row;
        EXPECT_NE(plain.Rgb(10, row), 0u);    // StampProfile reaches the last column …
        EXPECT_EQ(jittered.Rgb(10, row), 0u); // … the jittered stamp stops at width
    }
}

TEST_F(Stamp, JitteredCentrePixelReadsEntryZeroWhateverTheRandomValue)
{
    rig.globals.red[0] = 10, rig.globals.green[0] = 20, rig.globals.blue[0] = 30;
    GuardedImage wide(1000, 20);
    for (int i = 0; i < 20; ++i)
        StampProfileJittered(500, 10, 5, &wide.spec, &rig.globals);
    // Twenty screens of 10 over 0 … and nothing anywhere else (entries from 1 on are 0).
    uint8_t red = 0, green = 0, blue = 0;
    for (int i = 0; i < 20; ++i) {
        red = ScreenBlend(rig.globals.screenTable, red, 10);
        green = ScreenBlend(rig.globals.screenTable, green, 20);
        blue = ScreenBlend(rig.globals.screenTable, blue, 30);
    }
    EXPECT_EQ(wide.Rgb(500, 10), Rgb(red, green, blue));
    const Extent changed = ChangedExtent(wide);
    EXPECT_EQ(changed.left, 500);
    EXPECT_EQ(changed.right, 500);
    EXPECT_EQ(changed.top, 10);
    EXPECT_EQ(changed.bottom, 10);
}

TEST_F(Stamp, JitterOnlyEverReadsFurtherOut)
{
    // A step profile: 255 up to entry 40 (10 pixels), 0 beyond. Jitter moves samples outward,
    // so the inner part stays white and nothing lights up beyond 10 pixels from the centre.
    std::memset(rig.globals.red, 255, 41);
    std::memset(rig.globals.green, 255, 41);
    std::memset(rig.globals.blue, 255, 41);
    GuardedImage wide(1000, 60);
    StampProfileJittered(500, 30, 20, &wide.spec, &rig.globals);
    EXPECT_EQ(wide.Rgb(500, 30), 0xFFFFFFu);
    EXPECT_EQ(wide.Rgb(501, 30), 0xFFFFFFu); // d = 4: index ≤ 4 + 4·63/22 < 16
    int32_t darkened = 0;
    for (int32_t row = 0; row < 60; ++row)
        for (int32_t column = 470; column < 530; ++column) {
            const int32_t dx = column - 500, dy = row - 30;
            if (dx * dx + dy * dy > 11 * 11) {
                EXPECT_EQ(wide.Rgb(column, row), 0u) << column << "," << row;
            }
            if (dx * dx + dy * dy <= 8 * 8 && wide.Rgb(column, row) == 0)
                ++darkened;
        }
    EXPECT_GT(darkened, 0); // the grain: some samples inside the disc moved past its edge
}

#if !defined(_WIN32)
// The rows of the widest image span more than 2 GB, so a box far down it lies beyond the reach
// of a 32-bit byte offset. The pages are reserved, not committed: only the box's rows are used.
TEST_F(Stamp, BoxFarDownAnImageOfMoreThanTwoGigabytesLandsOnItsRows)
{
    constexpr int32_t kRowBytes = 32767 * 3, kRows = 32767;
    const size_t bytes = size_t(kRowBytes) * kRows;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    FlareSpec spec{};
    spec.width = 64; // the columns drawn; the stride is that of 32,767 columns
    spec.height = int16_t(kRows);
    spec.rowBytes = kRowBytes;
    spec.pixelBytes = 3;
    spec.pixels = static_cast<uint8_t*>(memory);
    rig.FillProfile(255);
    const auto pixel = [&](int32_t column, int32_t row) {
        const uint8_t* p = spec.pixels + std::ptrdiff_t(row) * kRowBytes + column * 3;
        return Rgb(p[0], p[1], p[2]);
    };
    for (StampFunction stamp : {StampProfile, StampProfileJittered}) {
        std::memset(spec.pixels + std::ptrdiff_t(30000 - 8) * kRowBytes, 0, size_t(17) * kRowBytes);
        stamp(32, 30000, 5, &spec, &rig.globals);
        EXPECT_EQ(pixel(32, 30000), 0xFFFFFFu);
        EXPECT_EQ(pixel(32, 30000 - 8), 0u);
        EXPECT_EQ(pixel(32, 30000 + 8), 0u);
    }
    EXPECT_EQ(pixel(32, 0), 0u); // an offset wrapped to 32 bits would land far above
    munmap(memory, bytes);
}
#endif

} // namespace
