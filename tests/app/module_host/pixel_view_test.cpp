// The module host renders onto a plain pixel view: rows may be padded or lie in a larger
// buffer, and the flare lands on the same pixels as on a packed copy; other channel counts
// are refused before the module sees it.
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "app/module_host/flare_renderer.h"

namespace {

// Checks how the renderer treats the memory behind a pixel view: it follows the row stride, stays
// inside a given area, and refuses views or areas it can't draw on. The drawing tests fill a
// buffer with Gradient, render in place and compare the bytes with a second buffer. The refusal
// tests fill the memory with one value, so a single count afterwards shows whether anything was
// written.
uint8_t NeverAbort()
{
    return 0;
}

void NoProgress(int32_t, int32_t) {}

PixelBuffer Gradient(int32_t width, int32_t height, int32_t channels)
{
    PixelBuffer buffer;
    buffer.Allocate(width, height, channels);
    // Neighbouring bytes differ and the pattern repeats only after 251 bytes, so a row or channel
    // read from the wrong place gives other values.
    for (size_t i = 0; i < buffer.pixels.size(); ++i)
        buffer.pixels[i] = uint8_t(i * 7 % 251);
    return buffer;
}

// SetUp loads the module anew for each test, and a failed load stops the test before its body
// runs.
class PixelViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(renderer.Load(LENSFLARE_MODULE_PATH, error)) << error;
    }
    FlareRenderer renderer;
    FlareRequest request{2, 0.3, 0.6, 140};
};

TEST_F(PixelViewTest, PaddedRowsGetTheBytesOfPackedOnes)
{
    for (const int32_t channels : {3, 4}) {
        PixelBuffer packed = Gradient(97, 61, channels);
        // The same pixels inside a buffer with 13 spare bytes after every row.
        const ptrdiff_t stride = ptrdiff_t(packed.RowBytes()) + 13;
        // The spare bytes get a fixed marker, so a write past the end of a row can be seen below.
        std::vector<uint8_t> padded(size_t(stride) * packed.height, 0xA5);
        // The rows must be copied before the packed buffer is rendered, since Render draws in
        // place and both runs need the same input.
        for (int32_t y = 0; y < packed.height; ++y)
            std::copy_n(packed.View().Row(y), packed.RowBytes(), padded.data() + y * stride);
        const PixelView view{padded.data(), packed.width, packed.height,
                             stride,        channels,     SampleType::U8};

        ASSERT_EQ(renderer.Render(packed.View(), request, NeverAbort, NoProgress).error, "");
        ASSERT_EQ(renderer.Render(view, request, NeverAbort, NoProgress).error, "");
        for (int32_t y = 0; y < packed.height; ++y) {
            const uint8_t* row = padded.data() + y * stride;
            ASSERT_TRUE(std::equal(row, row + packed.RowBytes(), packed.View().Row(y)))
                << channels << " channels, row " << y;
            // Equal pixels are not enough: the bytes between the rows belong to the caller and
            // must keep the marker.
            for (size_t spare = packed.RowBytes(); spare < size_t(stride); ++spare)
                ASSERT_EQ(row[spare], 0xA5) << "row " << y << " padding";
        }
    }
}

TEST_F(PixelViewTest, AnAreaIsDrawnInsideItAlone)
{
    PixelBuffer whole = Gradient(80, 50, 3);
    const PixelBuffer before = whole;
    const PixelArea area{10, 5, 40, 30};
    ASSERT_EQ(renderer.Render(whole.View(), request, NeverAbort, NoProgress, area).error, "");
    // Guards against an empty success, as a render that drew nothing would also leave the outside
    // untouched.
    bool changedInside = false;
    for (int32_t y = 0; y < whole.height; ++y)
        for (int32_t x = 0; x < whole.width; ++x) {
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            const size_t at = (size_t(y) * whole.width + x) * 3;
            // Compares all three channels of the pixel at once; at is the byte offset of its first
            // one.
            const bool same =
                std::equal(&whole.pixels[at], &whole.pixels[at] + 3, &before.pixels[at]);
            changedInside = changedInside || (inside && !same);
            if (!inside) {
                ASSERT_TRUE(same) << x << "," << y;
            }
        }
    EXPECT_TRUE(changedInside);
}

TEST_F(PixelViewTest, OtherChannelCountsAreRefused)
{
    std::vector<uint8_t> samples(64 * 64 * 4 * 4, 7);
    // Channel counts on both sides of the accepted 3 and 4, over all three sample types, so the
    // refusal can't depend on the depth.
    const PixelView others[] = {
        {samples.data(), 64, 64, 64 * 2, 2, SampleType::U8},
        {samples.data(), 64, 64, 64 * 2 * 2, 2, SampleType::U16},
        {samples.data(), 64, 64, 64 * 5 * 4, 5, SampleType::F32},
    };
    for (const PixelView& view : others) {
        const RenderOutcome outcome = renderer.Render(view, request, NeverAbort, NoProgress);
        EXPECT_EQ(outcome.error, "the module draws on RGB or RGBA pixels only");
    }
    // Every byte still being 7 shows that the refusal came before any drawing.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 7), ptrdiff_t(samples.size()));
}

TEST_F(PixelViewTest, ViewsAndAreasTheRecordsCannotHoldAreRefused)
{
    // The records hold rectangles in 16 bits: larger views would be cut short, and an area
    // outside the view would be drawn beside its pixels. None reaches the module, so a few
    // bytes stand for every view.
    std::vector<uint8_t> samples(64 * 64 * 3, 7);
    uint8_t* base = samples.data();
    // An empty area stands for the whole view, and refusal holds the start of the expected
    // message.
    struct Case {
        PixelView view;
        std::optional<PixelArea> area;
        const char* refusal;
    };
    // The sizes begin one past the limit, at 32768. The first area fails by a single column, since
    // 40 + 25 = 65 in a view 64 wide.
    const Case cases[] = {
        {{base, 32768, 1, 0, 3, SampleType::U8},
         {},
         "the image is 32768 x 1 pixels; the filter "
         "takes at most 32767 in each direction"},
        {{base, 1, 40000, 3, 3, SampleType::U8}, {}, "the image is 1 x 40000 pixels"},
        {{base, 0, 64, 0, 3, SampleType::U8}, {}, "the image has no pixels (0 x 64 pixels)"},
        {{base, 64, 64, 64 * 3, 3, SampleType::U8},
         PixelArea{40, 0, 25, 10},
         "the area 40,0,25,10 lies outside the 64 x 64 image"},
        {{base, 64, 64, 64 * 3, 3, SampleType::U8},
         PixelArea{-1, 0, 10, 10},
         "the area -1,0,10,10 lies outside"},
        {{base, 64, 64, 64 * 3, 3, SampleType::U8}, PixelArea{0, 0, 0, 10}, "the area 0,0,0,10"},
    };
    for (const Case& c : cases) {
        const RenderOutcome outcome =
            renderer.Render(c.view, request, NeverAbort, NoProgress, c.area);
        // A search backwards from position 0 can match only at the start, so this tests for a
        // prefix and lets the shorter texts leave out the rest of the message.
        EXPECT_EQ(outcome.error.rfind(c.refusal, 0), 0u) << outcome.error;
    }
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 7), ptrdiff_t(samples.size()));
}

} // namespace
