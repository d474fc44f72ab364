// What the image writers are measured against: libpng's and libjpeg's own writers, one thread
// and one pass, and their readers; and two kinds of picture to write, a photograph and a
// drawing.
#pragma once

#include <cstdint>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <jpeglib.h>
#include <string>

#include "app/image_files/image/image.h"

// Smooth shapes and gradients under fine texture and sensor noise, as a camera delivers.
Image PhotographLikeImage(int32_t width, int32_t height, int32_t channels, uint32_t seed = 1);
// Flat areas, hard edges and a clean gradient, as a screenshot or a diagram has.
Image FlatSyntheticImage(int32_t width, int32_t height, int32_t channels);

// libpng at its defaults (level 6, adaptive filters); false when the file cannot be written.
bool WriteWithLibpng(const Image& image, const std::string& path);
// The pixels of an 8-bit RGB or RGBA file as libpng reads them; an empty image when libpng
// refuses the file.
Image ReadWithLibpng(const std::string& path);

// libjpeg in one optimised pass at the host's settings for this quality (4:4:4 from 90 up),
// the colour of RGBA only.
bool WriteWithLibjpeg(const Image& image, const std::string& path, int quality);
// A libjpeg compressor into memory, created and ready for its settings; its file is whole once
// it has finished.
class MemoryCompressor {
public:
    MemoryCompressor();
    ~MemoryCompressor();
    MemoryCompressor(const MemoryCompressor&) = delete;
    MemoryCompressor& operator=(const MemoryCompressor&) = delete;
    std::string File() const;

    jpeg_compress_struct cinfo{};

private:
    jpeg_error_mgr errors_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};
// The same settings on a compressor created with its destination, before it starts.
void SetAsTheHostWrites(jpeg_compress_struct& cinfo, const Image& image, int quality);
// All the image's rows into a started compressor, and its finish.
void CompressAllRows(jpeg_compress_struct& cinfo, const Image& image);
// The RGB pixels of a JPEG as libjpeg decodes them; an empty image when libjpeg refuses it.
Image ReadWithLibjpeg(const std::string& path);
