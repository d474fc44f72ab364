// The lenses drawn by the real engine: the same request gives the same bytes, whatever the
// thread count; flares at the edges, outside and on tiny images stay inside the buffer; an
// abort at entry leaves the picture alone.
#include <gtest/gtest.h>

#include "lens_run.h"
#include "real_render.h"

namespace {

constexpr int kLenses[] = {kZoom, kMoviePrime, kPrime35mm, kPrime105mm};

TEST(LensRender, TwoRendersGiveTheSameBytes)
{
    for (const int lens : kLenses)
        for (const int percent : {100, 300}) {
            SCOPED_TRACE(testing::Message() << "lens " << lens << " at " << percent << " %");
            const RenderRequest request{lens, 160, 120, percent, 0.3f, 0.35f};
            const RenderOutcome first = RenderWithEngine(request);
            const RenderOutcome second = RenderWithEngine(request);
            EXPECT_TRUE(first.pixels == second.pixels);
            EXPECT_NE(first.pixels, BackgroundPixels(160, 120));
        }
}

// The 105mm halo's grain too: every pixel's random number is keyed to its place.
TEST(LensRender, ThreadCountChangesNoLens)
{
    for (const int lens : kLenses) {
        SCOPED_TRACE(lens);
        RenderRequest request{lens, 200, 150, 150, 0.6f, 0.3f};
        request.threads = 1;
        const RenderOutcome single = RenderWithEngine(request);
        for (const int threads : {2, 3, 7}) {
            request.threads = threads;
            EXPECT_TRUE(RenderWithEngine(request).pixels == single.pixels) << threads;
        }
    }
}

TEST(LensRender, FlaresAtTheEdgesOutsideAndOnTinyImagesStayInsideTheBuffer)
{
    struct Size {
        int width, height;
    };
    struct Centre {
        float x, y;
    };
    // Narrower than 42 and than 200 pixels, a single pixel, a sliver; the image centre, near
    // a corner, outside to the lower left and to the upper right.
    const Size sizes[] = {{160, 120}, {41, 30}, {150, 100}, {1, 1}, {7, 5}, {300, 2}};
    const Centre centres[] = {{0.5f, 0.5f}, {0.02f, 0.03f}, {-0.5f, 1.7f}, {1.3f, -0.2f}};
    for (const int lens : kLenses)
        for (const Size& size : sizes)
            for (const Centre& centre : centres)
                for (const int percent : {10, 300}) {
                    SCOPED_TRACE(testing::Message() << "lens " << lens << ", " << size.width
                                                    << " × " << size.height << " at " << centre.x
                                                    << ", " << centre.y << ", " << percent << " %");
                    const RenderOutcome outcome = RenderWithEngine(
                        {lens, size.width, size.height, percent, centre.x, centre.y});
                    EXPECT_TRUE(outcome.guardIntact);
                    EXPECT_EQ(outcome.result, 0);
                }
}

TEST(LensRender, AbortAtEntryLeavesThePictureUntouched)
{
    for (const int lens : {kZoom, kPrime35mm, kPrime105mm}) {
        SCOPED_TRACE(lens);
        RenderRequest request{lens, 160, 120, 100, 0.4f, 0.4f};
        request.hostAborts = true;
        const RenderOutcome outcome = RenderWithEngine(request);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.progressReports, 0);
        EXPECT_TRUE(outcome.pixels == BackgroundPixels(160, 120));
    }
}

TEST(LensRender, MoviePrimeStillPaintsItsStreaksWhenTheHostAborts)
{
    RenderRequest request{kMoviePrime, 160, 120, 100, 0.4f, 0.4f};
    request.hostAborts = true;
    const RenderOutcome aborted = RenderWithEngine(request);
    EXPECT_EQ(aborted.result, 1); // noticed by its stamps
    EXPECT_EQ(aborted.progressReports, 0);
    EXPECT_NE(aborted.pixels, BackgroundPixels(160, 120));
}

} // namespace
