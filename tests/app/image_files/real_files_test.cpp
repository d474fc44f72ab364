// Files as other programs write them, in the constructs that photographers' tools meet and
// that broke the reader once: each read to the pixels it holds or refused in one plain line.
#include <algorithm>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"
#include "tiff_fixtures.h"

namespace {

ReadOptions Converting()
{
    ReadOptions options;
    options.convert = true;
    return options;
}

// A smooth picture, so that two JPEG decoders' rounding and upsampling stay close.
Image Gradient(int32_t width, int32_t height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(image.RowBytes() * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = image.Row(y) + size_t(x) * 3;
            pixel[0] = uint8_t(255 * y / height);
            pixel[1] = uint8_t(255 * x / width);
            pixel[2] = uint8_t(255 - 255 * y / height);
        }
    return image;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

// libtiff's old-style JPEG decoder cannot start part-way down a tile: read in bands, such a
// file crashed or came back with other rows below the first band.
TEST(RealFiles, OldJpegTiffIsReadWholeOrRefused)
{
    struct Case {
        const char* name;
        uint32_t width, height, tileWidth, tileHeight;
        bool damaged; // the second half of the JPEG stream zeroed
    };
    const Case cases[] = {
        {"one tile, taller than a band", 40, 150, 48, 160, false},
        {"one tile, the picture's size", 48, 80, 48, 80, false},
        {"damaged below the first rows", 40, 150, 48, 160, true},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        Save(Gradient(int32_t(c.tileWidth), int32_t(c.tileHeight)), folder.Path("tile.jpg"),
             AsJpeg(80)); // below 90: colour subsampled 2 × 2, as the tags say
        std::vector<uint8_t> jpeg = Bytes(ReadFile(folder.Path("tile.jpg")));
        const Image expected =
            Crop(Load(folder.Path("tile.jpg")), {0, 0, int32_t(c.width), int32_t(c.height)});
        if (c.damaged)
            std::fill(jpeg.begin() + jpeg.size() / 2, jpeg.end() - 2, 0);
        const std::vector<uint8_t> tiff =
            OldJpegTiff(jpeg, c.width, c.height, c.tileWidth, c.tileHeight);
        WriteFile(folder.Path("old.tif"), std::string(tiff.begin(), tiff.end()));
        Image read;
        std::string error;
        const bool ok = ReadImage(folder.Path("old.tif"), read, error, Converting());
        if (c.damaged) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error.rfind("damaged TIFF", 0), 0u) << c.name << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << c.name << ": " << error;
        EXPECT_LT(MeanDifference(read, expected), 3.0) << c.name;
    }
}

namespace {

// The image's colours as stored premultiplied and divided out again: what a reader of
// associated alpha can give back at best.
Image ThroughPremultiplied(Image image)
{
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint32_t alpha = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t stored = (image.pixels[i + c] * alpha + 127) / 255;
            image.pixels[i + c] = uint8_t(
                alpha == 0 ? 0 : std::min<uint32_t>(255, (stored * 255 + alpha / 2) / alpha));
        }
    }
    return image;
}

// The image as the grey or palette fixture stores it: its first channel as grey or through
// the test colour map, its alpha kept.
Image AsSingleChannel(Image image, bool palette)
{
    for (size_t i = 0; i < image.pixels.size(); i += size_t(image.channels)) {
        uint8_t rgb[3] = {image.pixels[i], image.pixels[i], image.pixels[i]};
        if (palette)
            TestPaletteColour(image.pixels[i], rgb);
        std::copy(rgb, rgb + 3, &image.pixels[i]);
    }
    return image;
}

} // namespace

// Alpha as stored: premultiplied (associated) alpha divided out, grey and palette pictures
// converted with their alpha, each as PNG and WebP hold it.
TEST(RealFiles, TiffAlphaIsReadAsStored)
{
    struct Case {
        const char* name;
        TiffLayout layout;
        bool convert;
        bool exact; // else within the rounding of premultiplied storage
    };
    TiffLayout associated;
    associated.associated = true;
    TiffLayout associatedDeep = associated;
    associatedDeep.bits = 16;
    TiffLayout associatedPlanes = associated;
    associatedPlanes.planes = true;
    associatedPlanes.tiled = true;
    TiffLayout grey;
    grey.grey = grey.keepAlpha = true;
    TiffLayout greyAssociated = grey;
    greyAssociated.associated = true;
    TiffLayout palette;
    palette.palette = palette.keepAlpha = true;
    TiffLayout paletteTiles = palette;
    paletteTiles.tiled = paletteTiles.planes = true;
    const Case cases[] = {
        {"RGBA, associated", associated, false, false},
        {"16-bit RGBA, associated", associatedDeep, true, false},
        {"RGBA in tiled planes, associated", associatedPlanes, false, false},
        {"grey and alpha", grey, true, true},
        {"grey and associated alpha", greyAssociated, true, false},
        {"palette and alpha", palette, true, true},
        {"palette and alpha in tiled planes", paletteTiles, true, true},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const Image picture = TestImage(37, 21, 4);
        WriteTiff(folder.Path("in.tif"), picture, c.layout);
        const bool single = c.layout.grey || c.layout.palette;
        Image expected = single ? AsSingleChannel(picture, c.layout.palette) : picture;
        if (c.layout.associated)
            expected = ThroughPremultiplied(expected);
        const Image read = Load(folder.Path("in.tif"), c.convert ? Converting() : ReadOptions{});
        ASSERT_EQ(read.channels, 4) << c.name;
        if (c.exact)
            EXPECT_EQ(read.pixels, expected.pixels) << c.name;
        else
            EXPECT_LT(MeanDifference(read, expected), 0.6) << c.name;
    }
}
