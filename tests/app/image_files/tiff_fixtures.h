// TIFF files for the tests, written with libtiff directly in the layouts cameras, scanners
// and editors use, so that the program's reader is checked against files it did not write.
#pragma once

#include <cstdint>
#include <string>

#include "app/image_files/image.h"

struct TiffLayout {
    bool tiled = false;
    uint16_t compression = 1; // libtiff's: 1 none, 5 LZW, 8 Deflate
    bool planes = false;      // each channel in a plane of its own
    int bits = 8;             // 8 or 16 (the 8-bit value in both bytes), or 32 for floats
    int pages = 1;            // the picture again on each further page
    bool grey = false;        // the first channel alone, as greyscale
};

void WriteTiff(const std::string& path, const Image& image, const TiffLayout& layout);
