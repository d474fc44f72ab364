// The EXIF orientation: pictures are read upright and filtered as they are displayed, so
// that a centre lands where the user sees it; the output is upright with orientation 1.
#include <algorithm>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "metadata_fixtures.h"
#include "run_program.h"

namespace {

// Swaps rows and columns: the pixel at column x, row y comes from column y, row x. A 5 x 3 picture
// becomes 3 x 5, and its top right pixel (4, 0) moves to the bottom left (0, 4). The number of
// pixels stays the same, so the copied buffer still fits.
Image Transposed(const Image& image)
{
    Image out = image;
    std::swap(out.width, out.height);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            std::copy_n(image.Row(x) + y * image.channels, image.channels,
                        out.Row(y) + x * out.channels);
    return out;
}

// Reads from the original and writes to a copy, so no pixel is overwritten before it is read. In a
// row of 5, column 0 takes column 4 and column 2 stays where it is.
Image Mirrored(const Image& image, bool horizontally)
{
    Image out = image;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t sx = horizontally ? image.width - 1 - x : x;
            const int32_t sy = horizontally ? y : image.height - 1 - y;
            std::copy_n(image.Row(sy) + sx * image.channels, image.channels,
                        out.Row(y) + x * out.channels);
        }
    return out;
}

// The stored pixels of an upright picture under each orientation: the inverse of the turn
// that the EXIF standard describes for displaying it (6: turned a quarter clockwise, 8: a
// quarter anticlockwise, 5 and 7: mirrored across a diagonal).
Image Stored(const Image& upright, int orientation)
{
    const auto h = [](const Image& image) { return Mirrored(image, true); };
    const auto v = [](const Image& image) { return Mirrored(image, false); };
    // Orientations 2 to 5 undo themselves, so storing and displaying use the same step. 6 and 8
    // are quarter turns, each the inverse of the other, and must not be exchanged: under 6, the
    // first stored row is the right-hand column of the upright picture, read downwards.
    switch (orientation) {
    case 2:
        return h(upright);
    case 3:
        return h(v(upright));
    case 4:
        return v(upright);
    case 5:
        return Transposed(upright);
    case 6:
        return Transposed(h(upright));
    case 7:
        return Transposed(h(v(upright)));
    case 8:
        return Transposed(v(upright));
    default:
        return upright;
    }
}

Image Uniform(int32_t width, int32_t height, uint8_t value)
{
    Image image = TestImage(width, height, 3);
    std::fill(image.pixels.begin(), image.pixels.end(), value);
    return image;
}

// The mean position of the brightest pixels (by the sum of their channels).
void BrightestPoint(const Image& image, double* x, double* y)
{
    // Below any possible sum, so the first pixel always starts the count and the division at the
    // end is not by zero for a picture that has pixels.
    int best = -1;
    double sumX = 0, sumY = 0, count = 0;
    for (int32_t row = 0; row < image.height; ++row)
        for (int32_t column = 0; column < image.width; ++column) {
            const uint8_t* p = image.Row(row) + column * image.channels;
            const int light = p[0] + p[1] + p[2];
            // A brighter pixel discards everything gathered so far, then counts itself in the next
            // test. Equal pixels are averaged, so a burnt-out patch at columns 70, 71 and 72 gives
            // 71, not its first column.
            if (light > best)
                best = light, sumX = sumY = count = 0;
            if (light == best)
                sumX += column, sumY += row, ++count;
        }
    *x = sumX / count;
    *y = sumY / count;
}

} // namespace

TEST(Orientation, EveryOrientationIsReadUprightWithOrientationOne)
{
    // Unequal sides make a missed quarter turn show up in the width as well as in the pixels.
    const Image upright = TestImage(5, 3, 3);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        ScratchFolder folder;
        Image stored = Stored(upright, orientation);
        // The block gives the stored size, 3 x 5 for orientations 5 to 8, so the reader has to
        // exchange the two numbers to give the 5 x 3 expected below.
        stored.metadata.exif = CameraExif(orientation, stored.width, stored.height, false);
        // PNG is lossless, which allows the pixels to be compared exactly.
        Save(stored, folder.Path("stored.png"));
        const Image read = Load(folder.Path("stored.png"));
        EXPECT_EQ(read.width, 5) << "orientation " << orientation;
        EXPECT_EQ(read.pixels, upright.pixels) << "orientation " << orientation;
        const MetadataFacts facts = ExifFacts(read.metadata.exif);
        EXPECT_EQ(facts.orientation, 1) << "orientation " << orientation;
        EXPECT_EQ(facts.pixelWidth, 5) << "orientation " << orientation;
        EXPECT_EQ(facts.pixelHeight, 3) << "orientation " << orientation;
        EXPECT_EQ(facts.make, "LensFlareCam") << "orientation " << orientation;
    }
}

TEST(Orientation, TheFlareLandsWhereTheUprightPictureHasItsCentre)
{
    const int width = 90, height = 60; // as displayed
    for (int orientation = 1; orientation <= 8; ++orientation) {
        ScratchFolder folder;
        // An even, dark picture leaves the flare as the only thing that can be brightest.
        Image stored = Stored(Uniform(width, height, 20), orientation);
        stored.metadata.exif = CameraExif(orientation, stored.width, stored.height, false);
        stored.metadata.xmp = TitledXmp("sideways", orientation);
        const std::string input = folder.Path("phone.jpg"), output = folder.Path("out.jpg");
        Save(stored, input, AsJpeg());
        // The point is off centre in both directions, at (72, 12) of 90 x 60. A missed half turn
        // would put it near (18, 48), and a missed mirroring would move one of the two
        // coordinates.
        const ProgramRun run = RunLensflare("--center 0.8,0.2 " + input + " " + output);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const Image result = Load(output);
        ASSERT_EQ(result.width, width) << "orientation " << orientation;
        ASSERT_EQ(result.height, height) << "orientation " << orientation;
        double x, y;
        BrightestPoint(result, &x, &y);
        // The tolerance is 2.7 pixels across and, in the next check, 1.8 down.
        EXPECT_NEAR(x / width, 0.8, 0.03) << "orientation " << orientation;
        EXPECT_NEAR(y / height, 0.2, 0.03) << "orientation " << orientation;
        const MetadataFacts facts = ReadMetadataFacts(output);
        EXPECT_EQ(facts.orientation, 1) << "orientation " << orientation;
        // XMP repeats the orientation, and a viewer that follows it would turn the upright picture
        // again if it kept the old value.
        EXPECT_EQ(facts.xmpOrientation, 1) << "orientation " << orientation;
    }
}
