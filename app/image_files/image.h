// An 8-bit image held interleaved in memory: 3 channels (RGB) or 4 (RGBA, alpha last), with
// the metadata that travels from the input file to the output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ImageMetadata {
    std::vector<uint8_t> iccProfile; // the colour profile as stored, empty for none
    std::string iccName;             // PNG keeps a name with the profile
    std::vector<uint8_t> exif;       // the TIFF-structured EXIF block, without "Exif\0\0"
};

// A rectangle of an image in pixels, from its top-left corner.
struct ImageArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;
    std::vector<uint8_t> pixels; // rows top to bottom, width × channels bytes each
    ImageMetadata metadata;

    size_t RowBytes() const
    {
        return size_t(width) * channels;
    }
    uint8_t* Row(int32_t y)
    {
        return pixels.data() + size_t(y) * RowBytes();
    }
    const uint8_t* Row(int32_t y) const
    {
        return pixels.data() + size_t(y) * RowBytes();
    }
};
