// An image held interleaved in memory: 3 channels (RGB) or 4 (RGBA, alpha last) of 8-bit,
// 16-bit or float samples, with the metadata that travels from the input file to the output
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/module_host/pixel_view.h"

// A PNG chunk kept byte for byte: the text entries (tEXt, zTXt, iTXt) and the colour chunks
// (gAMA, cHRM, sRGB).
struct RawPngChunk {
    std::string type; // four letters
    std::vector<uint8_t> data;
};

// The pixels per unit a file states for print, in TIFF's and EXIF's terms.
struct Resolution {
    enum Unit { None = 0, Aspect = 1, Inch = 2, Centimetre = 3 }; // Aspect: a ratio alone
    double x = 0, y = 0;
    Unit unit = None; // None: the file states no resolution
};

struct ImageMetadata {
    std::vector<uint8_t> iccProfile;    // the colour profile as stored, empty for none
    std::string iccName;                // PNG keeps a name with the profile
    std::vector<uint8_t> exif;          // the TIFF-structured EXIF block, without "Exif\0\0"
    std::string xmp;                    // the XMP packet
    std::vector<uint8_t> iptc;          // IPTC-IIM datasets, without a Photoshop wrapping
    std::vector<uint8_t> photoshop;     // a JPEG's other image resource blocks, as stored
    std::vector<std::string> comments;  // JPEG comments
    std::vector<RawPngChunk> pngChunks; // without an uncompressed XMP entry, which is `xmp`
    Resolution resolution;              // from TIFF tags, JFIF, pHYs or else EXIF
    // "JPEG", "PNG" or "WebP" when `xmp` could not be read: kept as stored for a file of the
    // format it came in, which other readers may understand, and for no other.
    std::string unreadXmpFormat;

    // The XMP packet to write into a file of this format ("JPEG" …).
    const std::string& XmpFor(const char* format) const
    {
        static const std::string none;
        return unreadXmpFormat.empty() || unreadXmpFormat == format ? xmp : none;
    }
};

// A rectangle of an image in pixels, from its top-left corner: the module host's.
using ImageArea = PixelArea;

// How a sample is held, in the machine's byte order: 0 … 255, 0 … 65535, or a float whose
// 0 … 1 is black to white (a float may lie beyond).
enum class SampleDepth : uint8_t { U8, U16, F32 };

constexpr size_t BytesPerSample(SampleDepth depth)
{
    return depth == SampleDepth::U8 ? 1 : depth == SampleDepth::U16 ? 2 : 4;
}

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;
    SampleDepth depth = SampleDepth::U8;
    std::vector<uint8_t> pixels; // rows top to bottom, width × channels samples each
    ImageMetadata metadata;

    size_t PixelBytes() const
    {
        return size_t(channels) * BytesPerSample(depth);
    }
    size_t RowBytes() const
    {
        return size_t(width) * PixelBytes();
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
