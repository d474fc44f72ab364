// Start, continue and finish: the requests to the host, the profile arrays and the render
// request handed to the lens.
#include <gtest/gtest.h>

#include "recording_lens.h"
#include "support/plugin_testing.h"
#include "test_host.h"

namespace {

// Takes a TestHost through the selectors and checks, between calls, the areas, planes and rates
// left in the host block and the request kept in lastLens. Start() brings a run to the point where
// areas are requested; a test then delivers the output buffer and calls continue, which hands the
// work to the lens and, on success, empties the requests. Tests that only need the outcome use
// RunWithoutDialog(). lastLens is a global shared between tests, so a test clears it before the
// run it wants to inspect.
bool Same(const HostRect& a, const HostRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Prepare and start for a run without the dialog.
void Start(TestHost& host)
{
    // A descriptor the test has already filled is kept. One must exist, because prepare without a
    // descriptor leaves the dialog pending.
    if (host.scripting.descriptor == nullptr)
        host.Record();
    ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    ASSERT_EQ(host.Call(kSelectorStart), kResultNoError);
}

} // namespace

TEST(FilterRun, StartAsksForTheWholeImageAndItsTopInputRow)
{
    TestHost host(640, 480);
    host.block.filterRect = HostRect{10, 20, 110, 220};
    Start(host);
    EXPECT_TRUE(Same(host.block.outRect, host.block.filterRect));
    // The rectangle's order is top, left, bottom, right: the input is row 10 alone, over the full
    // width from 20 to 220, while the output is all 100 rows.
    EXPECT_TRUE(Same(host.block.inRect, (HostRect{10, 20, 11, 220})));
    EXPECT_EQ(host.block.bufferRequest[0], -2);
    EXPECT_EQ(host.block.bufferRequest[2], -2);
    EXPECT_NE(host.Globals()->screenTable, nullptr);
    EXPECT_NE(host.Globals()->threads, nullptr);
    // Finish releases the screen table and the threads; the host's destructor frees only the
    // parameters and the globals.
    host.Call(kSelectorFinish);
}

TEST(FilterRun, PlaneRequests)
{
    struct Case {
        const char* what;
        int16_t planes, colour, extra;
        uint8_t separateMask;
        int16_t inHi;
    };
    // The last input plane is normally colour + extra − 1, so 3 and 1 give 3. With 3 and 2 it is
    // 4, although the image has 3 planes and the output stops at plane 2. A separate mask keeps it
    // at 2.
    const Case cases[] = {
        {"RGB", 3, 3, 0, 0, 2},
        {"RGB with one extra plane", 4, 3, 1, 0, 3},
        {"extra planes with a separate mask are not widened", 3, 3, 1, 1, 2},
        {"extra planes beyond the plane count", 3, 3, 2, 0, 4},
        {"no colour plane count", 4, 0, 1, 0, 3},
    };
    for (const Case& c : cases) {
        TestHost host(16, 16, c.planes);
        host.block.colourPlanes = c.colour;
        host.block.extraPlanes[0] = c.extra;
        host.block.isFloating = c.separateMask;
        Start(host);
        EXPECT_EQ(host.block.outLoPlane, 0) << c.what;
        EXPECT_EQ(host.block.outHiPlane, c.planes - 1) << c.what;
        EXPECT_EQ(host.block.inLoPlane, 0) << c.what;
        EXPECT_EQ(host.block.inHiPlane, c.inHi) << c.what;
        host.Call(kSelectorFinish);
    }
}

TEST(FilterRun, MaskFollowsTheInputRowThenEmpties)
{
    TestHost host(100, 50);
    host.block.haveMask = 1;
    // A rate other than the constructor's 1 shows that the mask takes over the input's rate and
    // not a fixed one.
    host.block.inputRate = 3 * kFixedOne;
    Start(host);
    EXPECT_TRUE(Same(host.block.maskRect, host.block.inRect));
    EXPECT_EQ(host.block.maskRate, 3 * kFixedOne);
    host.DeliverOutput();
    ASSERT_EQ(host.Call(kSelectorContinue), kResultNoError);
    EXPECT_TRUE(Same(host.block.maskRect, (HostRect{0, 0, 0, 0})));
    host.Call(kSelectorFinish);
}

TEST(FilterRun, SeparateMaskFollowsTheOutput)
{
    TestHost host(100, 50);
    host.block.haveMask = 1;
    host.block.isFloating = 1;
    Start(host);
    // With isFloating set the mask covers all 50 rows of the output, not the single row requested
    // as input.
    EXPECT_TRUE(Same(host.block.maskRect, host.block.outRect));
    host.Call(kSelectorFinish);
}

TEST(FilterRun, ProfileLengthFollowsWidthAndBrightness)
{
    struct Case {
        int16_t width, brightness;
        int32_t length;
    };
    // 16 × W up to 100 %; above it trunc(W × f × 10) with f the single-precision factor.
    const Case cases[] = {{1000, 100, 16000}, {1000, 101, 10099}, {1000, 150, 15000},
                          {1000, 300, 30000}, {640, 101, 6463},   {1, 100, 16},
                          {1000, 10, 16000}};
    for (const Case& c : cases) {
        TestHost host(c.width, 4);
        host.Record().Set(IntegerEntry("Brgh", c.brightness));
        lastLens = LensCall{};
        ASSERT_EQ(host.RunWithoutDialog(), kResultNoError);
        EXPECT_EQ(lastLens.profileLength, c.length) << c.width << " at " << c.brightness;
        // Noted by the lens during the call, because the arrays are already released when the run
        // returns.
        EXPECT_TRUE(lastLens.profilesAllocated);
        EXPECT_EQ(lastLens.spec.brightness, float(c.brightness) * 0.01f);
    }
}

TEST(FilterRun, TheRenderRequestDescribesTheOutputBuffer)
{
    TestHost host(30, 20, 4);
    // Smaller than the 30 × 20 image, so that width 20 and height 10 can only come from the filter
    // rectangle.
    host.block.filterRect = HostRect{5, 10, 15, 30};
    Descriptor& d = host.Record();
    d.Set(PointEntry(FourCC("FlrC"), 0.25, 0.5));
    d.Set(EnumEntry("Lns ", "Nkn1"));
    lastLens = LensCall{};
    lastLens.drawWhite = true;
    Start(host);
    // Must come after start and before continue, as the spec takes its pixel address and row bytes
    // from these fields.
    host.DeliverOutput();
    ASSERT_EQ(host.Call(kSelectorContinue), kResultNoError);
    EXPECT_EQ(lastLens.lensType, 3);
    EXPECT_EQ(lastLens.spec.width, 20);
    EXPECT_EQ(lastLens.spec.height, 10);
    EXPECT_EQ(lastLens.spec.pixels, host.pixels.data());
    EXPECT_EQ(lastLens.spec.rowBytes, 20 * 4);
    EXPECT_EQ(lastLens.spec.pixelBytes, 4);
    EXPECT_EQ(lastLens.spec.centreX, 0.25f);
    EXPECT_EQ(lastLens.spec.centreY, 0.5f);
    for (uint8_t** profile : {&host.Globals()->red, &host.Globals()->blue})
        EXPECT_EQ(*profile, nullptr); // released after the lens
    for (const HostRect* rect : {&host.block.inRect, &host.block.outRect})
        EXPECT_TRUE(Same(*rect, (HostRect{0, 0, 0, 0})));
    EXPECT_EQ(host.Call(kSelectorFinish), kResultNoError);
    // The globals outlive finish, so their cleared pointers can still be read here.
    EXPECT_EQ(host.Globals()->screenTable, nullptr);
    EXPECT_EQ(host.Globals()->threads, nullptr);
}

TEST(FilterRun, UnknownLensTypeDrawsNothing)
{
    TestHost host(20, 20);
    // Creates the record so that it can be edited. The prepare that follows reads an empty
    // descriptor, which has no lens key and so leaves the 9 in place.
    ASSERT_EQ(host.Call(kSelectorParameters), kResultNoError);
    host.Parameters()->lensType = 9;
    lastLens = LensCall{};
    EXPECT_EQ(host.RunWithoutDialog(), kResultNoError);
    EXPECT_EQ(lastLens.lensType, 9); // the dispatch draws nothing for it
    EXPECT_TRUE(Same(host.block.outRect, (HostRect{0, 0, 0, 0})));
}

// When the profiles cannot be allocated nothing is drawn and the requests stand as they were.
TEST(FilterRun, ProfileAllocationFailureLeavesTheRequestsAlone)
{
    // One round for each of the three profiles, so that the failure meets zero, one or two arrays
    // already allocated.
    for (int failing = 1; failing <= 3; ++failing) {
        TestHost host(50, 50);
        host.block.haveMask = 1;
        Start(host);
        host.DeliverOutput();
        lastLens = LensCall{};
        const HostRect in = host.block.inRect, out = host.block.outRect, mask = host.block.maskRect;
        // Set only after start, whose own allocations would otherwise use up the count.
        PITestingFailAllocation(failing);
        EXPECT_EQ(host.Call(kSelectorContinue), kResultOutOfMemory) << failing;
        EXPECT_EQ(lastLens.calls, 0);
        EXPECT_TRUE(Same(host.block.inRect, in));
        EXPECT_TRUE(Same(host.block.outRect, out));
        EXPECT_TRUE(Same(host.block.maskRect, mask));
        // Arrays allocated before the failing one must be freed and cleared, or the globals would
        // keep them after the error.
        EXPECT_EQ(host.Globals()->red, nullptr);
        EXPECT_EQ(host.Globals()->green, nullptr);
        host.Call(kSelectorFinish);
    }
}

TEST(FilterRun, ScreenTableFailureIsOutOfMemory)
{
    TestHost host(50, 50);
    host.Record();
    ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    // The screen table is the first allocation in start; the threads are not created once it
    // fails.
    PITestingFailAllocation(1);
    EXPECT_EQ(host.Call(kSelectorStart), kResultOutOfMemory);
    EXPECT_EQ(host.Globals()->threads, nullptr);
    // Finish must also succeed when start left nothing to release.
    EXPECT_EQ(host.Call(kSelectorFinish), kResultNoError);
}

TEST(FilterRun, CancelledDialogKeepsThePreviewRequest)
{
    // No window system here: the dialog cannot be shown, which cancels like the Cancel button.
    TestHost host(1000, 800);
    host.Record(1);
    ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    ASSERT_EQ(host.Call(kSelectorStart), kResultNoError);
    // Prepare set this area for the preview because the descriptor asked for the dialog; start has
    // not replaced it with the full filter rectangle.
    const HostRect preview = host.block.outRect;
    EXPECT_EQ(host.Call(kSelectorContinue), kResultCancelled);
    EXPECT_EQ(host.Globals()->dialogPending, 1);
    EXPECT_TRUE(Same(host.block.outRect, preview));
    EXPECT_EQ(host.Call(kSelectorFinish), kResultNoError);
}
