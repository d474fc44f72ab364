// libtiff and libwebp used plainly, beside the tests' plain libpng and libjpeg.
#include "plain_codecs.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tiffio.h>
#include <vector>
#include <webp/decode.h>
#include <webp/encode.h>

#include "image_files/reference_codecs.h"

namespace {

// Shared by the JPEG and WebP writers; PNG and TIFF are lossless here.
constexpr int kQuality = 92;

struct Named {
    const char* name;
    const char* extension;
};
// Indexed by the value of PlainFormat, so the rows must keep the order of its enumerators.
constexpr Named kNames[] = {{"png", "png"}, {"jpeg", "jpg"}, {"tiff", "tif"}, {"webp", "webp"}};

Image Blank(int32_t width, int32_t height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(image.RowBytes() * size_t(height));
    return image;
}

bool WriteTiffLzw(const Image& image, const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        return false;
    // TIFFSetField is variadic and cannot convert its arguments, so the casts must match the type
    // that libtiff reads for each tag.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the codec, so libtiff accepts it only once the compression has
    // been set.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Zero asks for libtiff's default, which it derives from the scanline size; width, samples and
    // bits must therefore be set already.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<uint8_t> row(image.RowBytes());
    bool ok = true;
    for (int32_t y = 0; ok && y < image.height; ++y) {
        std::memcpy(row.data(), image.Row(y), row.size()); // the predictor works in place
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    // Closing writes out what is still buffered and frees the handle, so the loop ends on a failed
    // row instead of returning.
    TIFFClose(tiff);
    return ok;
}

Image ReadTiff(const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return {};
    uint32_t width = 0, height = 0;
    uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // With the tag absent this yields the standard's default of 1, so such a file is turned down
    // by the test for three samples.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    Image image = samples == 3 ? Blank(int32_t(width), int32_t(height)) : Image{};
    // Rows are read in ascending order, because libtiff cannot seek freely within a compressed
    // strip.
    for (uint32_t y = 0; y < uint32_t(image.height); ++y)
        if (TIFFReadScanline(tiff, image.Row(int32_t(y)), y, 0) < 0) {
            // Drops the rows decoded so far, so that a damaged file gives an empty image and not a
            // partial one; the break still reaches TIFFClose.
            image = {};
            break;
        }
    TIFFClose(tiff);
    return image;
}

bool WriteWebP(const Image& image, const std::string& path)
{
    WebPConfig config;
    WebPPicture picture;
    // These calls fill in the defaults, so they must precede the assignments below. They fail when
    // the header and the library have incompatible ABI versions.
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return false;
    config.quality = kQuality;
    config.thread_level = 1;
    picture.width = image.width;
    picture.height = image.height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    // WebPMemoryWrite finds its buffer through this pointer, so the writer must outlive the
    // encoding.
    picture.custom_ptr = &writer;
    // The import takes the dimensions from the picture and allocates its planes; if it fails, the
    // encoder is not run.
    const bool encoded =
        WebPPictureImportRGB(&picture, image.pixels.data(), int(image.RowBytes())) &&
        WebPEncode(&config, &picture);
    // Frees the picture's planes only. The encoded bytes belong to the writer and stay valid until
    // it is cleared below.
    WebPPictureFree(&picture);
    // Opened only after a successful encode, so a failed one leaves a file already at this path
    // untouched.
    FILE* file = encoded ? std::fopen(path.c_str(), "wb") : nullptr;
    bool written = file != nullptr && std::fwrite(writer.mem, 1, writer.size, file) == writer.size;
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered bytes may reach the disk only then.
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    WebPMemoryWriterClear(&writer);
    return written;
}

Image ReadWebP(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    WebPDecoderConfig config;
    // Reading the header first gives the dimensions for the buffer. A file that cannot be opened
    // leaves an empty vector, which WebPGetFeatures refuses.
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(file.data(), file.size(), &config.input) != VP8_STATUS_OK)
        return {};
    Image image = Blank(config.input.width, config.input.height);
    config.options.use_threads = 1;
    config.output.colorspace = MODE_RGB;
    // The decoder writes straight into the image's pixels, which saves a copy and leaves no
    // library-owned output to free. The stride and size below tell it the bounds of that buffer.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = int(image.RowBytes());
    config.output.u.RGBA.size = image.pixels.size();
    return WebPDecode(file.data(), file.size(), &config) == VP8_STATUS_OK ? image : Image{};
}

} // namespace

bool PlainFormatNamed(const std::string& name, PlainFormat& format)
{
    // The match is exact and against the name, not the extension: "jpeg" gives index 1,
    // PlainFormat::Jpeg, while "jpg" is refused. On false, format is left unchanged.
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i].name) {
            format = PlainFormat(i);
            return true;
        }
    return false;
}

const char* PlainFormatName(PlainFormat format)
{
    return kNames[int(format)].name;
}

const char* PlainExtension(PlainFormat format)
{
    return kNames[int(format)].extension;
}

bool PlainWrite(PlainFormat format, const Image& image, const std::string& path)
{
    switch (format) {
    case PlainFormat::Png:
        return WriteWithLibpng(image, path);
    case PlainFormat::Jpeg:
        return WriteWithLibjpeg(image, path, kQuality);
    case PlainFormat::Tiff:
        return WriteTiffLzw(image, path);
    case PlainFormat::WebP:
        return WriteWebP(image, path);
    }
    // Reached only by a value outside the four enumerators; a new format needs a case here and in
    // PlainRead, and a row in kNames.
    return false;
}

Image PlainRead(PlainFormat format, const std::string& path)
{
    switch (format) {
    case PlainFormat::Png:
        return ReadWithLibpng(path);
    case PlainFormat::Jpeg:
        return ReadWithLibjpeg(path);
    case PlainFormat::Tiff:
        return ReadTiff(path);
    case PlainFormat::WebP:
        return ReadWebP(path);
    }
    return {};
}
