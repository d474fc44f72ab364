// Selections and the black canvas: --area filters only its rectangle, with the flare laid out
// as for that rectangle alone; --canvas is a render onto black.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

// Runs the program on generated images and compares its decoded output byte by byte with a second
// run that must give the same picture: the cropped area rendered as its own file, or a black file
// in place of the canvas. The first test uses this half-open check to pick which picture each
// pixel must match, so the area {20, 10, 40, 30} covers x 20 to 59 and y 10 to 39.
bool Inside(const ImageArea& area, int32_t x, int32_t y)
{
    return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

} // namespace

TEST(Selection, OutsideStaysByteIdenticalAndInsideIsTheCropRenderedAlone)
{
    struct Case {
        const char* lens;
        ImageArea area;
        int channels;
    };
    // An area inside, one at the bottom-right corner, one a single row high, with alpha.
    const Case cases[] = {
        {"zoom", {20, 10, 40, 30}, 3},
        {"35mm", {56, 34, 40, 30}, 3},
        {"movie", {0, 25, 96, 1}, 3},
        {"zoom", {8, 4, 50, 40}, 4},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const Image input = TestImage(96, 64, c.channels);
        Save(input, folder.Path("in.png"));
        // PNG is lossless, so the cropped file holds exactly the pixels the selection covers.
        Save(Crop(input, c.area), folder.Path("crop.png"));
        const std::string area = std::to_string(c.area.x) + "," + std::to_string(c.area.y) + "," +
                                 std::to_string(c.area.width) + "," + std::to_string(c.area.height);
        const std::string flare = std::string("--lens ") + c.lens + " --brightness 250 ";
        ProgramRun selected = RunLensflare(flare + "--area " + area + " " + folder.Path("in.png") +
                                           " " + folder.Path("out.png"));
        ASSERT_EQ(selected.exitCode, 0) << area << ": " << selected.errorOutput;
        ProgramRun alone =
            RunLensflare(flare + folder.Path("crop.png") + " " + folder.Path("crop-out.png"));
        ASSERT_EQ(alone.exitCode, 0) << alone.errorOutput;

        const Image output = Load(folder.Path("out.png"));
        const Image expectedInside = Load(folder.Path("crop-out.png"));
        // Checked first, since the loops below index the output by the input's size.
        ASSERT_EQ(output.pixels.size(), input.pixels.size());
        int changedInside = 0;
        for (int32_t y = 0; y < input.height; ++y)
            for (int32_t x = 0; x < input.width; ++x)
                for (int32_t p = 0; p < c.channels; ++p) {
                    const uint8_t got = output.Row(y)[x * c.channels + p];
                    if (!Inside(c.area, x, y)) {
                        // A mismatch ends the whole test, so one misplaced area does not print a
                        // line for each byte.
                        ASSERT_EQ(got, input.Row(y)[x * c.channels + p])
                            << area << ": outside at " << x << "," << y;
                        continue;
                    }
                    // The crop has its own origin: in the first case pixel (25, 12) is compared
                    // with (5, 2) of the crop's output.
                    const int32_t cx = x - c.area.x, cy = y - c.area.y;
                    ASSERT_EQ(got, expectedInside.Row(cy)[cx * c.channels + p])
                        << area << ": inside at " << x << "," << y;
                    changedInside += got != input.Row(y)[x * c.channels + p];
                }
        // Guards against an empty success: if neither run drew anything, the comparisons above
        // would still pass.
        EXPECT_GT(changedInside, 0) << area << ": the flare was drawn";
    }
}

TEST(Canvas, IsARenderOntoAnAllBlackImage)
{
    ScratchFolder folder;
    Image black = TestImage(80, 50, 3);
    std::fill(black.pixels.begin(), black.pixels.end(), 0);
    Save(black, folder.Path("black.png"));
    // Both runs share these options, so the source of the black pixels is the only difference
    // between them.
    const std::string flare = "--lens 105mm --center 0.7,0.3 --brightness 180 ";
    ASSERT_EQ(
        RunLensflare(flare + folder.Path("black.png") + " " + folder.Path("expected.png")).exitCode,
        0);
    // The canvas size takes the place of the input, so the only path given is the output.
    ProgramRun canvas = RunLensflare(flare + "--canvas 80x50 " + folder.Path("canvas.png"));
    ASSERT_EQ(canvas.exitCode, 0) << canvas.errorOutput;
    const Image rendered = Load(folder.Path("canvas.png"));
    EXPECT_EQ(rendered.width, 80);
    EXPECT_EQ(rendered.channels, 3);
    EXPECT_EQ(rendered.pixels, Load(folder.Path("expected.png")).pixels);
}
