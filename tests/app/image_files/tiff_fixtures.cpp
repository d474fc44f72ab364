// libtiff writes every layout; errors fail the test through libtiff's own messages.
#include "tiff_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

// One row of one plane (or all channels), in the sample size of the layout.
std::vector<uint8_t> RowSamples(const Image& image, int32_t y, const TiffLayout& layout, int plane,
                                int channels)
{
    const int per = plane < 0 ? channels : 1;
    const size_t bytes = size_t(layout.bits / 8);
    std::vector<uint8_t> row(size_t(image.width) * per * bytes);
    for (int32_t x = 0; x < image.width; ++x)
        for (int c = 0; c < per; ++c) {
            const uint8_t value = image.Row(y)[x * image.channels + (plane < 0 ? c : plane)];
            uint8_t* to = &row[(size_t(x) * per + c) * bytes];
            if (layout.bits == 16) {
                const uint16_t sample = uint16_t(value * 257);
                std::memcpy(to, &sample, 2);
            } else if (layout.bits == 32) {
                const float sample = value / 255.0f;
                std::memcpy(to, &sample, 4);
            } else {
                *to = value;
            }
        }
    return row;
}

void WritePage(TIFF* tiff, const Image& image, const TiffLayout& layout)
{
    const int channels = layout.grey ? 1 : image.channels;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
                 layout.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    if (channels == 4) {
        const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
    const int planes = layout.planes ? channels : 1;
    if (!layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(3)); // several strips
        for (int plane = 0; plane < planes; ++plane)
            for (int32_t y = 0; y < image.height; ++y) {
                std::vector<uint8_t> row =
                    RowSamples(image, y, layout, layout.planes ? plane : -1, channels);
                ASSERT_GE(TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(plane)), 0);
            }
        return;
    }
    const uint32_t side = 16; // tiles that do not divide the picture
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
    const size_t tileBytes = size_t(TIFFTileSize(tiff));
    const size_t pixelBytes = size_t(layout.planes ? 1 : channels) * (layout.bits / 8);
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t ty = 0; ty < uint32_t(image.height); ty += side)
            for (uint32_t tx = 0; tx < uint32_t(image.width); tx += side) {
                std::vector<uint8_t> tile(tileBytes, 0);
                for (uint32_t row = 0; row < side && ty + row < uint32_t(image.height); ++row) {
                    const std::vector<uint8_t> samples = RowSamples(
                        image, int32_t(ty + row), layout, layout.planes ? plane : -1, channels);
                    const uint32_t across = std::min(side, uint32_t(image.width) - tx);
                    std::memcpy(&tile[row * side * pixelBytes], &samples[tx * pixelBytes],
                                across * pixelBytes);
                }
                ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, uint16_t(plane)), 0);
            }
}

} // namespace

void WriteTiff(const std::string& path, const Image& image, const TiffLayout& layout)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr) << path;
    for (int page = 0; page < layout.pages; ++page) {
        WritePage(tiff, image, layout);
        ASSERT_TRUE(TIFFWriteDirectory(tiff)) << path;
    }
    TIFFClose(tiff);
}
