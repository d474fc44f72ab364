// The plug-in's GIMP-free part: the size of the dialog's preview and what it adds to the
// module's render, the watch that notices GIMP's quit message, and the guard that keeps the
// dialog's handlers from throwing into GTK.
#include <algorithm>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "gimp/handler_guard.h"
#include "gimp/pipe_watch.h"
#include "gimp/preview_finish.h"
#include "gimp/preview_size.h"

namespace {

TEST(GimpPreview, FitsTheBoxAndEnlargesASmallSelection)
{
    struct Case {
        int32_t width, height, boxWidth, boxHeight, previewWidth, previewHeight;
    };
    const Case cases[] = {
        {4000, 3000, 400, 400, 400, 300}, // the longer side fills the default box
        {3000, 4000, 400, 400, 300, 400},
        {400, 300, 400, 400, 400, 300},   // fits: pixel for pixel
        {200, 150, 400, 400, 400, 300},   // a small selection, enlarged to fill the box
        {20, 10, 400, 400, 160, 80},      // … at most eight times
        {32767, 5, 400, 400, 400, 1},     // a sliver keeps a row
        {4000, 3000, 800, 500, 666, 500}, // a grown dialog: the box's tighter side
        {1, 1, 0, 0, 1, 1},               // no room yet: one pixel
    };
    for (const Case& c : cases) {
        const PreviewSize size = FitPreview(c.width, c.height, c.boxWidth, c.boxHeight);
        EXPECT_EQ(size.width, c.previewWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.previewHeight) << c.width << "x" << c.height;
        EXPECT_LE(size.scale, kMostEnlargement);
    }
}

PixelBuffer Flat(int32_t width, int32_t height, int32_t channels, uint8_t value)
{
    PixelBuffer buffer;
    buffer.Allocate(width, height, channels);
    std::fill(buffer.pixels.begin(), buffer.pixels.end(), value);
    return buffer;
}

// Unselected pixels are the unfiltered ones, selected ones the render, and a half-selected one
// lies between them in linear light (brighter than the mean of the bytes); alpha stays.
TEST(GimpPreview, SelectionCutsTheRenderAsGimpBlends)
{
    const PixelBuffer unfiltered = Flat(3, 1, 4, 0);
    PixelBuffer rendered = Flat(3, 1, 4, 255);
    rendered.pixels[3] = rendered.pixels[7] = rendered.pixels[11] = 90; // alpha
    CutBySelection(unfiltered, {0, 128, 255}, rendered);
    const std::vector<uint8_t> expected = {0, 0, 0, 90, 188, 188, 188, 90, 255, 255, 255, 90};
    EXPECT_EQ(rendered.pixels, expected);

    PixelBuffer whole = Flat(2, 2, 3, 200);
    CutBySelection(Flat(2, 2, 3, 10), {}, whole);
    EXPECT_EQ(whole.pixels, Flat(2, 2, 3, 200).pixels) << "no selection: the whole render";
}

// The cross's core is light and its outline dark, both opaque, clipped at the edges of the preview.
TEST(GimpPreview, CentreMarkerIsACrossClippedToThePreview)
{
    PixelBuffer preview = Flat(40, 30, 3, 128);
    DrawCentreMarker(preview, 20.5, 15.2);
    auto at = [&](int x, int y) { return preview.pixels[(size_t(y) * 40 + x) * 3]; };
    EXPECT_EQ(at(20, 15), 255);
    EXPECT_EQ(at(27, 15), 255);
    EXPECT_EQ(at(20, 8), 255);
    EXPECT_EQ(at(28, 15), 0);
    EXPECT_EQ(at(21, 14), 0);
    EXPECT_EQ(at(29, 15), 128);
    EXPECT_EQ(at(24, 12), 128);

    PixelBuffer corner = Flat(10, 10, 4, 128);
    DrawCentreMarker(corner, -3, 0); // off the left edge: only the arm that reaches in
    EXPECT_EQ(corner.pixels[0], 255);
    EXPECT_EQ(corner.pixels[3], 255) << "opaque over any alpha";
    EXPECT_EQ(corner.pixels[(5 * 10 + 5) * 4 + 3], 128) << "alpha beside the cross";
    DrawCentreMarker(corner, 1e6, -1e6); // far away: nothing
}

// The abort callback answers true once GIMP has written, or closed its end.
TEST(GimpPipe, InputOrAClosedWriterIsNoticed)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(PipeHasInput(ends[0]));
    ASSERT_EQ(write(ends[1], "q", 1), 1);
    EXPECT_TRUE(PipeHasInput(ends[0]));
    char byte;
    ASSERT_EQ(read(ends[0], &byte, 1), 1);
    EXPECT_FALSE(PipeHasInput(ends[0]));
    close(ends[1]);
    EXPECT_TRUE(PipeHasInput(ends[0]));
    close(ends[0]);
    EXPECT_FALSE(PipeHasInput(-1));
}

// What a handler's work throws stops at the guard, in words the dialog can show.
TEST(GimpHandlerGuard, ThrownFailuresComeBackInWords)
{
    struct Case {
        void (*step)();
        bool failed;
        std::string text;
    };
    const Case cases[] = {
        {[] {}, false, ""},
        {[] { throw std::bad_alloc(); }, true, "not enough memory in the preview"},
        {[] { throw std::runtime_error("the drawable is gone"); }, true,
         "the preview failed: the drawable is gone"},
        {[] { throw 7; }, true, "the preview failed"},
    };
    for (const Case& c : cases) {
        const StepFailure failure = GuardedStep("the preview", c.step);
        EXPECT_EQ(failure.failed, c.failed) << c.text;
        EXPECT_EQ(std::string(failure.text), c.text);
    }
}

} // namespace
