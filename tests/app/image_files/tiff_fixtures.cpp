// libtiff writes every layout; errors fail the test through libtiff's own messages.
#include "tiff_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <tiffio.h>
#include <vector>

namespace {

// One row of one plane (or all channels), in the sample size of the layout.
std::vector<uint8_t> RowSamples(const Image& image, int32_t y, const TiffLayout& layout, int plane,
                                int channels)
{
    // A negative plane asks for interleaved samples; otherwise the row holds one sample per pixel.
    const int per = plane < 0 ? channels : 1;
    const size_t bytes = size_t(layout.bits / 8);
    const bool single = layout.grey || layout.palette; // one colour sample, then alpha
    std::vector<uint8_t> row(size_t(image.width) * per * bytes);
    for (int32_t x = 0; x < image.width; ++x)
        for (int c = 0; c < per; ++c) {
            const uint8_t* pixel = image.Row(y) + size_t(x) * image.channels;
            const int sample = plane < 0 ? c : plane;
            // An even channel count, 2 or 4, means that the last sample is alpha.
            const bool alpha = sample == channels - 1 && channels % 2 == 0;
            // Grey or palette with alpha has alpha as sample 1, but the image keeps it at byte 3,
            // so keepAlpha needs a four-channel image.
            uint8_t value = pixel[single && alpha ? 3 : sample];
            // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. This
            // reads pixel[3], so it too needs four channels.
            if (layout.associated && !alpha)
                value = uint8_t((value * pixel[3] + 127) / 255);
            uint8_t* to = &row[(size_t(x) * per + c) * bytes];
            if (layout.bits == 16) {
                // Multiplying by 257 repeats the byte: 0xAB becomes 0xABAB, and 255 becomes 65535.
                const uint16_t sample = uint16_t(value * 257);
                std::memcpy(to, &sample, 2);
            } else if (layout.bits == 32) {
                // Floats span 0 to 1, so 51 is stored as 0.2.
                const float sample = value / 255.0f;
                std::memcpy(to, &sample, 4);
            } else {
                *to = value;
            }
        }
    return row;
}

// Sets the tags of one page and then writes its samples as strips or tiles. The tags come first
// because libtiff works out row, strip and tile sizes from them. It returns void, as gtest's
// ASSERT macros require.
void WritePage(TIFF* tiff, const Image& image, const TiffLayout& layout)
{
    const bool single = layout.grey || layout.palette;
    const int channels = single ? (layout.keepAlpha ? 2 : 1) : image.channels;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
                 layout.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 layout.grey      ? PHOTOMETRIC_MINISBLACK
                 : layout.palette ? PHOTOMETRIC_PALETTE
                 : layout.ycbcr   ? PHOTOMETRIC_YCBCR
                 : layout.lab     ? PHOTOMETRIC_CIELAB
                                  : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // ycbcr overrides the layout's own compression. It must be set before the JPEG tags below,
    // which libtiff knows only once the JPEG codec is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.ycbcr ? COMPRESSION_JPEG : layout.compression);
    if (layout.ycbcr) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB); // libjpeg converts
    }
    // libtiff takes 2^bits entries per colour from these arrays, so 256 entries fit only a layout
    // of 8 bits, and BITSPERSAMPLE has to be set already.
    if (layout.palette) {
        std::vector<uint16_t> map[3];
        for (int i = 0; i < 256; ++i) {
            uint8_t rgb[3];
            TestPaletteColour(uint8_t(i), rgb);
            for (int c = 0; c < 3; ++c)
                map[c].push_back(uint16_t(rgb[c] * 257));
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // Declares the last sample as alpha by the same even-count rule as RowSamples, so the tag and
    // the samples agree.
    if (channels % 2 == 0) {
        const uint16_t alpha[1] = {layout.associated ? uint16_t(EXTRASAMPLE_ASSOCALPHA)
                                                     : uint16_t(EXTRASAMPLE_UNASSALPHA)};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
    const int planes = layout.planes ? channels : 1;
    if (!layout.tiled) {
        // Several strips; JPEG's hold whole rows of 16 × 16 blocks.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(layout.ycbcr ? 16 : 3));
        // Planes are the outer loop because each plane has its own strips, and their rows are
        // written in order.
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
    // Asked for only now, since the size follows from the tile and sample tags. With separate
    // planes it covers a single channel.
    const size_t tileBytes = size_t(TIFFTileSize(tiff));
    const size_t pixelBytes = size_t(layout.planes ? 1 : channels) * (layout.bits / 8);
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t ty = 0; ty < uint32_t(image.height); ty += side)
            for (uint32_t tx = 0; tx < uint32_t(image.width); tx += side) {
                // Every tile is written at full size, so the part beyond the picture's edge stays
                // 0.
                std::vector<uint8_t> tile(tileBytes, 0);
                for (uint32_t row = 0; row < side && ty + row < uint32_t(image.height); ++row) {
                    const std::vector<uint8_t> samples = RowSamples(
                        image, int32_t(ty + row), layout, layout.planes ? plane : -1, channels);
                    // In a picture 40 wide the third tile starts at 32 and takes only 8 pixels.
                    const uint32_t across = std::min(side, uint32_t(image.width) - tx);
                    // Rows in the tile are always 16 pixels apart, however few are copied: in
                    // 8-bit interleaved RGB, row 2 starts at byte 2 * 16 * 3 = 96.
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
        // Ends the page and leaves libtiff with a fresh directory, which is why WritePage sets
        // every tag again for each page.
        ASSERT_TRUE(TIFFWriteDirectory(tiff)) << path;
    }
    TIFFClose(tiff);
}

void TestPaletteColour(uint8_t index, uint8_t rgb[3])
{
    rgb[0] = index;
    rgb[1] = uint8_t(255 - index);
    rgb[2] = uint8_t(index / 2);
}

void WriteBlankTiff(const std::string& path, int width, int height, int bits, int samples,
                    uint16_t photometric)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr) << path;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (samples == 2 || samples == 4) {
        const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
    // The scanline size rounds up to whole bytes: five 12-bit grey samples are 60 bits and take 8
    // bytes. Zero bytes are zero samples at any depth, so one row serves the whole picture.
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)), 0);
    for (int y = 0; y < height; ++y)
        ASSERT_GE(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tiff)) << path;
    TIFFClose(tiff);
}

// The directory is written again at the end with the new entry in tag order.
std::vector<uint8_t> WithUntypedTag(const std::vector<uint8_t>& tiff)
{
    // Assembles a little-endian number from its lowest byte up; at() throws when the offset lies
    // outside the file.
    auto get = [&tiff](size_t at, int width) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= uint32_t(tiff.at(at + i)) << (8 * i);
        return value;
    };
    // Bytes 4 to 7 of the header hold the offset of the first directory, which opens with a
    // two-byte entry count.
    const uint32_t directory = get(4, 4);
    const uint32_t count = get(directory, 2);
    std::vector<std::vector<uint8_t>> entries;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the count: with the directory at 8, entry 1 starts at 8
        // + 2 + 12 = 22.
        const auto at = tiff.begin() + directory + 2 + 12 * i;
        entries.emplace_back(at, at + 12);
    }
    // Appending keeps the ascending tag order only while the file's own tags are below 50000.
    entries.push_back({0x50, 0xc3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}); // 50000, type 0, count 1
    std::vector<uint8_t> bytes = tiff;
    // A directory must begin at an even offset, so a file of 101 bytes is padded to 102.
    bytes.resize(bytes.size() + bytes.size() % 2);
    const uint32_t moved = uint32_t(bytes.size());
    // Only the header is redirected. The old directory stays behind unused, and as nothing before
    // the end moves, the offsets inside the copied entries remain right.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(moved >> (8 * i));
    bytes.push_back(uint8_t(entries.size()));
    bytes.push_back(uint8_t(entries.size() >> 8));
    for (const std::vector<uint8_t>& entry : entries)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    // Pages that followed the first directory are no longer reachable through the chain.
    bytes.insert(bytes.end(), 4, 0); // no next directory
    return bytes;
}

// libtiff cannot write this compression, so the bytes are laid out here: header, JPEG stream,
// bits per sample, then the directory.
std::vector<uint8_t> OldJpegTiff(const std::vector<uint8_t>& jpeg, uint32_t width, uint32_t height,
                                 uint32_t tileWidth, uint32_t tileHeight)
{
    const uint32_t size = uint32_t(jpeg.size());
    // The bits-per-sample values need an even offset, and their three shorts take 6 bytes. A
    // stream of 101 bytes puts them at 8 + 101 + 1 = 110 and the directory at 116.
    const uint32_t stream = 8, bits = stream + size + size % 2, directory = bits + 6;
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    // Written lowest byte first, this gives 'I', 'I', 42, 0, the little-endian TIFF signature.
    put('I' | 'I' << 8 | 42 << 16, 4);
    put(directory, 4);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    // Adds the zero pad byte after a stream of odd length, so that the values land at the offset
    // computed above.
    bytes.resize(bits);
    for (int i = 0; i < 3; ++i)
        put(8, 2);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Tags ascend, as TIFF requires. A value of up to four bytes sits in the entry itself, so 530
    // packs its two shorts into one number; the three shorts of 258 do not fit, and its value is
    // their offset.
    const Entry entries[] = {{256, 4, 1, width},  {257, 4, 1, height},     {258, 3, 3, bits},
                             {259, 3, 1, 6},      {262, 3, 1, 6},          {277, 3, 1, 3},
                             {284, 3, 1, 1},      {322, 4, 1, tileWidth},  {323, 4, 1, tileHeight},
                             {324, 4, 1, stream}, {325, 4, 1, size},       {513, 4, 1, stream},
                             {514, 4, 1, size},   {530, 3, 2, 2 | 2 << 16}};
    put(uint32_t(std::size(entries)), 2);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(entry.count, 4);
        put(entry.value, 4);
    }
    put(0, 4);
    return bytes;
}
