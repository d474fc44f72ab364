// Fixture files and independent readers. libpng and libjpeg are driven directly here; an error
// inside them fails the test through their default handlers, which is enough for fixtures.
#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <memory>
#include <png.h>

namespace {

// Builds metadata blocks byte by byte, and writes and reads image files for the tests. Save and
// Load go through the program's own WriteImage and ReadImage, while the other readers and writers
// call libpng or libjpeg, so each path can check the other. Those library functions share an
// order: open the file, create the structs, attach the file, do the work, destroy the structs, and
// let the file close on return. The two Put helpers overwrite bytes in place, so the vector must
// already be long enough.
void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Copies the text without its terminating zero, so a caller that needs one relies on the buffer
// being zero-filled.
void PutText(std::vector<uint8_t>& bytes, size_t at, const char* text)
{
    std::memcpy(&bytes[at], text, std::strlen(text));
}

// Lets unique_ptr own a FILE, so that early returns close it too. unique_ptr skips its deleter for
// null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const
    {
        std::fclose(file);
    }
};

} // namespace

// The fields an ICC reader checks: size, version, class, colour space, PCS, the 'acsp'
// signature and the D50 illuminant, then one copyright tag to make it recognisable.
std::vector<uint8_t> TestIccProfile()
{
    const char copyright[] = "lensflare test profile";
    const size_t tagData = 144, size = tagData + 8 + sizeof copyright + 1;
    // Rounds up to a multiple of four; 176 already is one. The zero fill also supplies the
    // reserved fields and the text's terminator.
    std::vector<uint8_t> profile((size + 3) & ~size_t(3), 0);
    PutBigEndian(profile, 0, uint32_t(profile.size()));
    PutBigEndian(profile, 8, 0x02100000);
    PutText(profile, 12, "mntr");
    PutText(profile, 16, "RGB ");
    PutText(profile, 20, "XYZ ");
    PutText(profile, 36, "acsp");
    PutBigEndian(profile, 68, 0x0000F6D6); // D50: X 0.9642, Y 1.0, Z 0.8249 in s15.16
    PutBigEndian(profile, 72, 0x00010000);
    PutBigEndian(profile, 76, 0x0000D32D);
    PutBigEndian(profile, 128, 1);
    PutText(profile, 132, "cprt");
    PutBigEndian(profile, 136, uint32_t(tagData));
    // The tag's length is 8 bytes of type and reserved space plus the text with its zero, 31 here,
    // without the padding after it.
    PutBigEndian(profile, 140, uint32_t(8 + sizeof copyright));
    PutText(profile, tagData, "text");
    PutText(profile, tagData + 8, copyright);
    return profile;
}

// Little-endian TIFF: header, one IFD with Make = "LensFlareCam", no next IFD.
std::vector<uint8_t> TestExif()
{
    const char make[] = "LensFlareCam";
    // The value sits at 26 because the header takes 8 bytes, the entry count 2, the entry 12 and
    // the next-IFD offset 4. With its zero the make is 13 bytes, too long for the entry's own
    // 4-byte value field, so the entry holds an offset. Adding an entry moves that offset.
    const uint8_t tiff[] = {'I',         'I',  42, 0, 8, 0, 0, 0, // header, IFD at 8
                            1,           0,                       // one entry
                            0x0F,        0x01, 2,  0,             // Make, ASCII
                            sizeof make, 0,    0,  0,             // count
                            26,          0,    0,  0,             // value at 26
                            0,           0,    0,  0};            // no next IFD
    std::vector<uint8_t> exif(sizeof tiff + sizeof make);
    std::memcpy(exif.data(), tiff, sizeof tiff);
    std::memcpy(exif.data() + sizeof tiff, make, sizeof make);
    return exif;
}

WriteOptions AsJpeg(int quality, bool progressive)
{
    WriteOptions options;
    options.format = ImageFormat::Jpeg;
    options.quality = quality;
    options.progressive = progressive;
    return options;
}

void Save(const Image& image, const std::string& path, const WriteOptions& options)
{
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for fatal
    // failures itself.
    ASSERT_TRUE(WriteImage(path, image, error, options)) << path << ": " << error;
}

Image Load(const std::string& path, const ReadOptions& options)
{
    Image image;
    std::string error;
    // EXPECT is used because ASSERT can't return from a function with a result. After a failure
    // the caller still gets an image, in whatever state ReadImage left it.
    EXPECT_TRUE(ReadImage(path, image, error, options)) << path << ": " << error;
    return image;
}

double MeanDifference(const Image& a, const Image& b)
{
    // Sizes are compared as sample counts, not as width and height. Two empty images also count as
    // different, so two failed loads can't pass for a match.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

Image Crop(const Image& image, const ImageArea& area)
{
    Image crop;
    crop.width = area.width;
    crop.height = area.height;
    crop.channels = image.channels;
    // The width and channels are set before the buffer is sized and the rows are addressed. The
    // area must lie inside the image, as nothing here clips it.
    crop.pixels.resize(crop.RowBytes() * size_t(area.height));
    for (int32_t y = 0; y < area.height; ++y)
        std::memcpy(crop.Row(y), image.Row(area.y + y) + size_t(area.x) * image.channels,
                    crop.RowBytes());
    return crop;
}

StoredImage ReadPngAsStored(const std::string& path)
{
    StoredImage stored;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    EXPECT_TRUE(file) << path;
    if (!file)
        return stored;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    // Reads the whole file up to its end chunk, so metadata stored after the pixels is found as
    // well. The identity transform keeps the stored channels: a palette image reports 1, not 3.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    stored.width = int(png_get_image_width(png, info));
    stored.height = int(png_get_image_height(png, info));
    stored.channels = png_get_channels(png, info);
    stored.progressive = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_charp name;
    int compression;
    png_bytep profile, exif;
    png_uint_32 length;
    // The pointers that libpng hands out belong to its info struct, so the bytes are copied before
    // that struct is destroyed.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length))
        stored.iccProfile.assign(profile, profile + length);
    if (png_get_eXIf_1(png, info, &length, &exif))
        stored.exif.assign(exif, exif + length);
    // A separate variable keeps densityUnit at -1 when the file has no pHYs chunk, which differs
    // from a stored unit of 0, unknown.
    int unit = 0;
    if (png_get_pHYs(png, info, &stored.densityX, &stored.densityY, &unit))
        stored.densityUnit = unit;
    png_destroy_read_struct(&png, &info, nullptr);
    return stored;
}

StoredImage ReadJpegAsStored(const std::string& path)
{
    StoredImage stored;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    EXPECT_TRUE(file) << path;
    if (!file)
        return stored;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    // libjpeg drops APP markers unless told to keep them before the header is read. APP1 carries
    // EXIF and APP2 the ICC profile; 0xFFFF is the longest a marker can be, so none is cut short.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    stored.width = int(cinfo.image_width);
    stored.height = int(cinfo.image_height);
    stored.channels = cinfo.num_components;
    stored.progressive = cinfo.progressive_mode != 0;
    if (cinfo.saw_JFIF_marker) {
        stored.densityX = cinfo.X_density;
        stored.densityY = cinfo.Y_density;
        stored.densityUnit = cinfo.density_unit;
    }
    // APP1 can hold other data, such as XMP, hence the check of the identifier. Its six bytes are
    // stripped, which leaves a block that starts at the TIFF header, like the one TestExif builds.
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0)
            stored.exif.assign(marker->data + 6, marker->data + marker->data_length);
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    // libjpeg joins a profile split over several APP2 markers into one block from malloc, which
    // the caller must free.
    if (jpeg_read_icc_profile(&cinfo, &profile, &length)) {
        stored.iccProfile.assign(profile, profile + length);
        std::free(profile);
    }
    // Only the header was read, so the decompressor is destroyed without decoding any pixels.
    jpeg_destroy_decompress(&cinfo);
    return stored;
}

void WritePlainPng(const std::string& path, int colourType, int bitDepth, int value)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(file) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    png_set_IHDR(png, info, 2, 2, bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette image has this single grey entry, and libpng needs it set before the header chunks
    // are written.
    png_color palette[1] = {{uint8_t(value), uint8_t(value), uint8_t(value)}};
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 1);
    png_write_info(png, info);
    // Samples of any depth: for 16-bit every byte is `value`; palette rows index entry 0.
    std::vector<png_byte> row(2 * 4 * 2, colourType == PNG_COLOR_TYPE_PALETTE ? 0 : value);
    // The row buffer has 16 bytes, enough for the widest case of 2 pixels with 4 channels of 2
    // bytes. libpng takes just what the format needs, such as 2 bytes for 8-bit grey.
    for (int y = 0; y < 2; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// The samples must number at least width * height * 3, as the index isn't checked. At width 2,
// sample 4 of row 1 is element 1 * 2 * 3 + 4 = 10.
void WriteRgb16Png(const std::string& path, int width, int height,
                   const std::vector<uint16_t>& samples)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(file) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width) * 6);
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < size_t(width) * 3; ++i) {
            const uint16_t sample = samples[size_t(y) * width * 3 + i];
            row[2 * i] = png_byte(sample >> 8); // PNG stores the high byte first
            row[2 * i + 1] = png_byte(sample);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// A file that can't be opened gives an empty result without failing the test, and leaves width and
// height untouched. A file of another format gives an empty result too, but with both set.
std::vector<uint16_t> ReadRgb16Png(const std::string& path, int* width, int* height)
{
    std::vector<uint16_t> samples;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return samples;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    png_read_info(png, info);
    *width = int(png_get_image_width(png, info));
    *height = int(png_get_image_height(png, info));
    if (png_get_bit_depth(png, info) == 16 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB) {
        std::vector<png_byte> row(size_t(*width) * 6);
        for (int y = 0; y < *height; ++y) {
            png_read_row(png, row.data(), nullptr);
            // Joins the two bytes high first, the reverse of WriteRgb16Png: 0x12 and 0x34 become
            // 0x1234.
            for (size_t i = 0; i < size_t(*width) * 3; ++i)
                samples.push_back(uint16_t(row[2 * i] << 8 | row[2 * i + 1]));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return samples;
}

void WritePngHeader(const std::string& path, uint32_t width, uint32_t height)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(file) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    // libpng's default limits would reject very large sizes as errors, so they are raised to the
    // largest the format allows.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // There is no png_write_end, because libpng treats ending a file without pixel data as an
    // error.
    png_destroy_write_struct(&png, &info);
}

void WriteGreyJpeg(const std::string& path, int width, int height)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(file) << path;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that must be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        // A diagonal ramp that wraps at 256: column 30 of row 2 gives 270 + 10 = 280, stored as
        // 24.
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = JSAMPLE((x * 9 + y * 5) % 256);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes out what is still buffered and the end marker, so it must come after the last row and
    // before the destroy.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}
