// PNG files through libpng. Only 8-bit RGB and RGBA are accepted: the filter works on 8-bit
// RGB, and a silent conversion would change what the user gets back.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <png.h>

#include "image_io.h"

namespace {

// Reads and writes whole images through libpng, with the file held by a File that closes it on
// every return. libpng reports errors by calling OnError, which stores the message in the caller's
// error string and jumps back to the setjmp point in ReadImage or WriteImage. That branch frees
// the libpng structures, puts its own words before the message and returns false. ColourTypeName
// decides which PNG kinds are read at all.
struct FileCloser {
    void operator()(FILE* file) const
    {
        std::fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng requires that an error handler does not return, so the message is copied first and the
// jump comes last.
void OnError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

// Warnings are dropped, since the image can still be read or written after one.
void OnWarning(png_structp, png_const_charp) {}

// Returns the reason for a refusal, or an empty text for 8-bit RGB and RGBA. Depth is tested
// first, so a 16-bit greyscale image is refused for its depth.
std::string ColourTypeName(int colourType, int bitDepth)
{
    if (bitDepth != 8)
        return std::to_string(bitDepth) + "-bit images are not supported (the filter works on "
                                          "8-bit RGB)";
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return "greyscale images are not supported (the filter works on 8-bit RGB)";
    case PNG_COLOR_TYPE_PALETTE:
        return "indexed-colour images are not supported (the filter works on 8-bit RGB)";
    default:
        return "";
    }
}

} // namespace

bool ReadImage(const std::string& path, Image& image, std::string& error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png could not be created, so one test covers both failures.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    // Declared before setjmp, so that a jump back does not skip its destructor.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "damaged PNG: " + error;
        return false;
    }
    png_init_io(png, file.get());
    // The signature check has already consumed these 8 bytes; libpng must be told, or it would
    // look for them again.
    png_set_sig_bytes(png, 8);
    // Larger images fail in png_read_info through OnError, before pixel memory is allocated, and
    // the sizes fit int32_t.
    png_set_user_limits(png, 32767, 32767);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const std::string refusal = ColourTypeName(colourType, bitDepth);
    if (!refusal.empty()) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = refusal;
        return false;
    }
    image.width = int32_t(png_get_image_width(png, info));
    image.height = int32_t(png_get_image_height(png, info));
    image.channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    // Lets png_read_image run all the passes of an interlaced file; it must precede
    // png_read_update_info.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.pixels.assign(image.RowBytes() * image.height, 0);
    rows.resize(image.height);
    for (int32_t y = 0; y < image.height; ++y)
        rows[y] = image.Row(y);
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels is still reported as damaged.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool WriteImage(const std::string& path, const Image& image, std::string& error)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows(image.height);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write PNG: " + error;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, uint32_t(image.width), uint32_t(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes non-const row pointers but only reads from them when writing.
    for (int32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.Row(y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Data may still sit in the stdio buffer, and FileCloser ignores the result of fclose, so a
    // full disk has to be noticed here.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}
