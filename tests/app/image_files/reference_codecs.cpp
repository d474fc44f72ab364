// libpng and libjpeg used plainly, and the two synthetic pictures.
#include "reference_codecs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <vector>

namespace {

// Computes two kinds of test picture and passes images to and from disk through libpng and
// libjpeg. Both pictures and both readers size their pixels with Blank and then fill them row by
// row. The JPEG settings and the row loop are functions of their own, so the same steps serve a
// file in WriteWithLibjpeg or memory in a MemoryCompressor. With the latter, the caller runs
// SetAsTheHostWrites, jpeg_start_compress and CompressAllRows in that order before asking for
// File().
struct FileCloser {
    void operator()(FILE* file) const
    {
        std::fclose(file);
    }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

Image Blank(int32_t width, int32_t height, int32_t channels)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    // RowBytes() takes no arguments, so the dimensions must already be in the fields.
    image.pixels.resize(image.RowBytes() * size_t(height));
    return image;
}

uint8_t Clamp(float value)
{
    // Adding 0.5 before the cast rounds to nearest: 12.6 becomes 13.1 and then 13. At exactly 255
    // the sum 255.5 still truncates to 255.
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value + 0.5f);
}

} // namespace

// Each colour sample is the sum of a column term, a row term, texture and noise. The seed reaches
// the noise alone, and the same arguments repeat the same picture. Three colours are written
// whatever `channels` says, so it must be at least 3.
Image PhotographLikeImage(int32_t width, int32_t height, int32_t channels, uint32_t seed)
{
    Image image = Blank(width, height, channels);
    // Separable waves keep the generation cheap: a sky-to-ground gradient, a few soft shapes.
    std::vector<float> across(size_t(width) * 3), down(size_t(height) * 3);
    for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            across[size_t(x) * 3 + c] =
                40 * std::sin(x * (0.0021f + 0.0007f * c) + c) + 18 * std::sin(x * 0.013f + 2 * c);
    // The gradient climbs from 90 towards 150 in red and green and sinks from 90 towards 30 in
    // blue.
    for (int32_t y = 0; y < height; ++y)
        for (int c = 0; c < 3; ++c)
            down[size_t(y) * 3 + c] = 90 + 60 * float(y) / float(height) * (c == 2 ? -1 : 1) +
                                      25 * std::sin(y * (0.0031f + 0.0005f * c));
    // The added 1 makes seed 0 start at state 1; from state 0 the shifts and xors below would
    // yield zeros for ever.
    uint32_t state = seed * 2654435761u + 1;
    auto noise = [&state] { // roughly normal, sigma about 3.5
        float sum = 0;
        for (int i = 0; i < 4; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            sum += float(state & 0xFF);
        }
        // Four bytes average 4 × 127.5 = 510, so subtracting that centres the noise on 0, with
        // extremes of about ±24.3.
        return (sum - 510) / 21;
    };
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            // This term mixes x and y inside its sines, so it cannot come from the two tables and
            // is worked out for each pixel.
            const float texture = 10 * std::sin(x * 0.11f + 0.7f * std::sin(y * 0.05f)) *
                                  std::sin(y * 0.09f + 0.3f * x * 0.01f);
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * channels + c] =
                    Clamp(down[size_t(y) * 3 + c] + across[size_t(x) * 3 + c] + texture + noise());
            // Alpha falls from 255 at the left edge to 255 - 255 / 4 = 192 at the right. The max
            // keeps a picture one pixel wide from dividing by zero.
            if (channels == 4)
                row[size_t(x) * 4 + 3] = uint8_t(255 - (x * 255 / std::max(1, width - 1)) / 4);
        }
    }
    return image;
}

Image FlatSyntheticImage(int32_t width, int32_t height, int32_t channels)
{
    Image image = Blank(width, height, channels);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + size_t(x) * channels;
            // One number per 97 × 61 cell keeps its colour flat. At (100, 70) it is 7 + 13 = 20,
            // so red is 20 * 37 = 740, which wraps to 228.
            const int cell = (x / 97) * 7 + (y / 61) * 13;
            // With height 90 the gradient takes rows 61 to 89.
            const bool gradient = y > height * 2 / 3;
            pixel[0] = gradient ? uint8_t(x * 255 / std::max(1, width - 1)) : uint8_t(cell * 37);
            pixel[1] = gradient ? uint8_t(y % 256) : uint8_t(cell * 91);
            // Blue ignores the gradient: 8 × 8 blocks along every ninth diagonal are 255, and the
            // rest keeps the cell's value.
            pixel[2] = (x / 8 + y / 8) % 9 == 0 ? 255 : uint8_t(cell * 53);
            if (channels == 4)
                pixel[3] = (x / 128) % 2 == 0 ? 255 : 128;
        }
    }
    return image;
}

bool WriteWithLibpng(const Image& image, const std::string& path)
{
    OwnedFile file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Given no error handlers, libpng jumps back here on an error, so this must precede the calls
    // that write. The file and both structs are set before it and stay valid in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.Row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

Image ReadWithLibpng(const std::string& path)
{
    OwnedFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Only what the pointer holds changes after setjmp.
    const auto image = std::make_unique<Image>();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    // Other formats, such as palette or 16-bit files, skip the reading and leave the image as
    // constructed.
    if (png_get_bit_depth(png, info) == 8 &&
        (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA)) {
        *image =
            Blank(int32_t(png_get_image_width(png, info)), int32_t(png_get_image_height(png, info)),
                  colourType == PNG_COLOR_TYPE_RGB ? 3 : 4);
        for (int32_t y = 0; y < image->height; ++y)
            png_read_row(png, image->Row(y), nullptr);
        // Reads on past the last row to the end of the file, so an error found there also takes
        // the setjmp branch.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // Returning *image without the move would copy the pixels, since it is not a local object.
    return std::move(*image);
}

bool WriteWithLibjpeg(const Image& image, const std::string& path, int quality)
{
    OwnedFile file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error manager goes in before the create call, which may already report through it, and
    // must live as long as cinfo.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    SetAsTheHostWrites(cinfo, image, quality);
    jpeg_start_compress(&cinfo, TRUE);
    CompressAllRows(cinfo, image);
    jpeg_destroy_compress(&cinfo);
    return true;
}

MemoryCompressor::MemoryCompressor()
{
    cinfo.err = jpeg_std_error(&errors_);
    jpeg_create_compress(&cinfo);
    // libjpeg keeps the addresses of both members and updates them later, so the object must stay
    // where it is. Starting from null makes libjpeg allocate the buffer itself.
    jpeg_mem_dest(&cinfo, &buffer_, &size_);
}

MemoryCompressor::~MemoryCompressor()
{
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the memory destination's buffer; it came from
    // malloc and belongs to this class.
    std::free(buffer_);
}

std::string MemoryCompressor::File() const
{
    return std::string(reinterpret_cast<const char*>(buffer_), size_);
}

void SetAsTheHostWrites(jpeg_compress_struct& cinfo, const Image& image, int quality)
{
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = image.channels;
    cinfo.in_color_space = image.channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also overwrite
    // quality and sampling, so those follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (quality >= 90) {
        // Component 0 is luma, sampled 2 × 2 by default against 1 × 1 for chroma. Lowering it to 1
        // × 1 gives chroma full resolution; quality 89 still has it halved both ways.
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
}

void CompressAllRows(jpeg_compress_struct& cinfo, const Image& image)
{
    // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(int32_t(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
}

Image ReadWithLibjpeg(const std::string& path)
{
    OwnedFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks a default output space, so the override belongs between it and the
    // start. It also guarantees the three channels allocated below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Image image = Blank(int32_t(cinfo.output_width), int32_t(cinfo.output_height), 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.Row(int32_t(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // A damaged file only warns; a warning here means the file is not what was written.
    const bool clean = errors.num_warnings == 0;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return clean ? image : Image{};
}
