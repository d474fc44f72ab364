// TIFF files for the tests, written with libtiff directly in the layouts cameras, scanners
// and editors use, so that the program's reader is checked against files it did not write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/image_files/image/image.h"

struct TiffLayout {
    bool tiled = false;
    uint16_t compression = 1; // libtiff's: 1 none, 5 LZW, 8 Deflate
    bool planes = false;      // each channel in a plane of its own
    int bits = 8;             // 8 or 16 (the 8-bit value in both bytes), or 32 for floats
    int pages = 1;            // the picture again on each further page
    bool grey = false;        // the first channel alone, as greyscale
    bool palette = false;     // the first channel alone, as an index into TestPaletteColour
    bool keepAlpha = false;   // grey or palette: the image's alpha as a second sample
    bool associated = false;  // alpha stored multiplied in (premultiplied), and tagged so
    bool ycbcr = false;       // JPEG-compressed YCbCr (compression 7), as editors write it
    bool lab = false;         // the channels as CIE L*a*b* samples (a* and b* signed bytes)
};

void WriteTiff(const std::string& path, const Image& image, const TiffLayout& layout);

// The colour of an index in the colour map of a palette TIFF fixture: (i, 255 − i, i / 2).
void TestPaletteColour(uint8_t index, uint8_t rgb[3]);

// A TIFF of `bits`-bit samples that libtiff writes but an editor rarely meets (12-bit grey,
// 4-bit grey with alpha …), every sample 0.
void WriteBlankTiff(const std::string& path, int width, int height, int bits, int samples,
                    uint16_t photometric);

// The little-endian TIFF with one more tag in its first directory, 50000 of type 0, which no
// reader knows; libtiff reports it and reads on.
std::vector<uint8_t> WithUntypedTag(const std::vector<uint8_t>& tiff);

// An old-style JPEG TIFF (compression 6) as scanners and early cameras wrote it: the whole
// picture in one tile of `tileWidth` × `tileHeight` that holds a complete JPEG stream of that
// size (YCbCr, subsampled 2 × 2), which its interchange-format tags point at too.
std::vector<uint8_t> OldJpegTiff(const std::vector<uint8_t>& jpeg, uint32_t width, uint32_t height,
                                 uint32_t tileWidth, uint32_t tileHeight);
