// Reading and writing image files: libpng and libjpeg on Linux, the Windows Imaging Component
// on Windows. Errors come back as one line of text, without the file name.
#pragma once

#include <functional>
#include <string>

#include "app/image_files/image/image.h"

enum class ImageFormat { Png, Jpeg, Tiff, WebP };

// How a TIFF file's pixels are compressed.
enum class TiffCompression { None, Lzw, Deflate };

struct ReadOptions {
    // Greyscale, indexed and 16-bit files become 8-bit RGB (or RGBA) instead of being refused.
    bool convert = false;
    // Polled between rows; true ends the read, which then fails.
    std::function<bool()> cancelled;
    // Told the share of the pixels read so far, 0 … 1, now and then. [reading thread]
    std::function<void(double)> progress;
    // Told, in one line, of metadata that cannot be read and will not be carried over.
    std::function<void(const std::string&)> warn;
};

// What the file held, beyond its pixels.
struct ImageFileInfo {
    ImageFormat format = ImageFormat::Png;
    bool progressive = false; // a progressive JPEG (or an interlaced PNG)
    bool lossless = true;     // false for JPEG and lossy WebP
    TiffCompression tiffCompression = TiffCompression::Deflate;
};

struct WriteOptions {
    ImageFormat format = ImageFormat::Png;
    int quality = 92;         // JPEG and lossy WebP, 1 … 100
    bool progressive = false; // JPEG
    bool lossless = false;    // WebP: lossless instead of at `quality`
    TiffCompression tiffCompression = TiffCompression::Deflate;
    bool dropAlpha = false; // JPEG has no alpha channel: without this, RGBA is refused
    // The path is a device, FIFO or socket: written into whole, as standard output is.
    bool stream = false;
    std::function<bool()> cancelled;
    // Told the share of the image written so far, 0 … 1, now and then. [writing thread]
    std::function<void(double)> progress;
    // Told, in one line, of metadata the platform's encoder could not store; the image is
    // written without it.
    std::function<void(const std::string&)> warn;
};

// The format is taken from the content. "-" reads standard input. The size is checked
// against the host's limits and the memory before the pixels are allocated. On Linux the
// pixels come upright, as the EXIF orientation says they are displayed, and the metadata
// follows them (orientation 1, their dimensions, no stale thumbnail), and the memory of the
// pixels `image` held is reused for the new ones where it fits (a batch passes a finished
// file's).
bool ReadImage(const std::string& path, Image& image, std::string& error,
               const ReadOptions& options = {}, ImageFileInfo* info = nullptr);
// Writes to exactly this path (the caller makes the write atomic); "-" writes standard output.
// A stream gets the image whole or nothing: it is encoded in memory first.
bool WriteImage(const std::string& path, const Image& image, std::string& error,
                const WriteOptions& options = {});
