// Deep pictures through the host program: 16-bit PNG and TIFF and float TIFF, written and read
// back here with libpng and libtiff themselves, come back at their depth, and every sample
// keeps to the rules against the 8-bit run of the same picture and the flare on black.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <vector>

#include "app/fixtures.h"
#include "app/run_program.h"

namespace {

constexpr int32_t kWidth = 96, kHeight = 64;

// A picture of 16-bit or float samples; `floats` empty for 16-bit ones.
struct DeepPicture {
    int32_t channels = 3;
    std::vector<uint16_t> sixteen;
    std::vector<float> floats;

    size_t Samples() const
    {
        return size_t(kWidth) * kHeight * channels;
    }
    double At(size_t i) const // as a share of white
    {
        return floats.empty() ? sixteen[i] / 65535.0 : floats[i];
    }
    bool SameBits(const DeepPicture& other, size_t i) const
    {
        return floats.empty() ? sixteen[i] == other.sixteen[i]
                              : std::memcmp(&floats[i], &other.floats[i], 4) == 0;
    }
};

// Smooth levels with every low bit in use; in float, every thirteenth sample above white.
DeepPicture MakePicture(int32_t channels, bool floats)
{
    DeepPicture picture;
    picture.channels = channels;
    for (size_t i = 0; i < size_t(kWidth) * kHeight * channels; ++i) {
        const size_t pixel = i / channels, x = pixel % kWidth, y = pixel / kWidth;
        const uint32_t level = uint32_t(20 + x * 2 + y + (i % channels) * 25) % 256;
        const uint16_t sample = uint16_t(level << 8 | (i * 97) % 256);
        if (!floats)
            picture.sixteen.push_back(sample);
        else
            picture.floats.push_back(i % 13 == 0 ? 1.0f + float(i % 7) * 3.5f : sample / 65535.0f);
    }
    return picture;
}

void WritePng16(const std::string& path, const DeepPicture& picture)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 16,
                 picture.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_swap(png); // the samples here are little-endian, as the machine's
    for (int32_t y = 0; y < kHeight; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(
                               picture.sixteen.data() + size_t(y) * kWidth * picture.channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The 16-bit samples of an RGB or RGBA PNG; none when it is another kind.
DeepPicture ReadPng16(const std::string& path)
{
    DeepPicture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16 && png_get_image_width(png, info) == kWidth &&
        png_get_image_height(png, info) == kHeight &&
        (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA)) {
        picture.channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
        picture.sixteen.resize(picture.Samples());
        png_set_swap(png);
        for (int32_t y = 0; y < kHeight; ++y)
            png_read_row(png,
                         reinterpret_cast<png_bytep>(picture.sixteen.data() +
                                                     size_t(y) * kWidth * picture.channels),
                         nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

void WriteDeepTiff(const std::string& path, const DeepPicture& picture)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const bool floats = !picture.floats.empty();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(picture.channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(floats ? 32 : 16));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (picture.channels == 4) {
        const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
    const size_t rowSamples = size_t(kWidth) * picture.channels;
    for (int32_t y = 0; y < kHeight; ++y) {
        std::vector<uint8_t> row(rowSamples * (floats ? 4 : 2));
        std::memcpy(row.data(),
                    floats ? static_cast<const void*>(picture.floats.data() + y * rowSamples)
                           : static_cast<const void*>(picture.sixteen.data() + y * rowSamples),
                    row.size());
        ASSERT_GE(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 0);
    }
    TIFFClose(tiff);
}

// The samples of a 16-bit or float RGB(A) TIFF, as libtiff reads them; none for another kind.
DeepPicture ReadDeepTiff(const std::string& path)
{
    DeepPicture picture;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return picture;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    const bool floats = format == SAMPLEFORMAT_IEEEFP && bits == 32;
    if (width == kWidth && height == kHeight && (samples == 3 || samples == 4) &&
        (floats || (format == SAMPLEFORMAT_UINT && bits == 16))) {
        picture.channels = samples;
        const size_t rowSamples = size_t(kWidth) * samples;
        std::vector<uint8_t> row(size_t(TIFFScanlineSize64(tiff)));
        (floats ? picture.floats.resize(picture.Samples())
                : picture.sixteen.resize(picture.Samples()));
        for (uint32_t y = 0; y < height; ++y) {
            TIFFReadScanline(tiff, row.data(), y, 0);
            std::memcpy(floats ? static_cast<void*>(picture.floats.data() + y * rowSamples)
                               : static_cast<void*>(picture.sixteen.data() + y * rowSamples),
                        row.data(), rowSamples * (floats ? 4 : 2));
        }
    }
    TIFFClose(tiff);
    return picture;
}

// The same picture at 8 bits: 16-bit samples by their high byte (as --convert takes them),
// floats cut to white and rounded.
Image EightBitOf(const DeepPicture& picture)
{
    Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.channels = picture.channels;
    for (size_t i = 0; i < picture.Samples(); ++i)
        image.pixels.push_back(
            picture.floats.empty()
                ? uint8_t(picture.sixteen[i] >> 8)
                : uint8_t(std::lround(std::clamp(double(picture.floats[i]), 0.0, 1.0) * 255)));
    return image;
}

const std::string kFlare = "--lens 35mm --center 0.4,0.45 --brightness 140 ";

// Every sample of `output` against `input`: alpha and the samples where the flare on black is
// 0 keep every bit; none is darker; up to white each lands within two 8-bit levels of the
// 8-bit run (whose input rounded one way where the program's copy rounds the nearest); above
// white each gains light under the flare.
void ExpectTheRules(const DeepPicture& input, const DeepPicture& output, const Image& eightBitRun,
                    const Image& onBlack)
{
    ASSERT_EQ(output.channels, input.channels);
    ASSERT_EQ(output.floats.empty(), input.floats.empty());
    ASSERT_EQ(output.Samples(), input.Samples());
    int32_t changed = 0, aboveWhite = 0;
    for (size_t i = 0; i < input.Samples(); ++i) {
        const size_t pixel = i / input.channels;
        const int32_t c = int32_t(i % input.channels);
        if (c == 3 || onBlack.pixels[pixel * 3 + c] == 0) {
            ASSERT_TRUE(output.SameBits(input, i)) << "sample " << i;
            continue;
        }
        ASSERT_GE(output.At(i), input.At(i)) << "sample " << i;
        if (input.At(i) > 1) {
            ASSERT_GT(output.At(i), input.At(i)) << "sample " << i;
            ++aboveWhite;
        } else {
            ASSERT_LE(std::fabs(output.At(i) * 255 - eightBitRun.pixels[i]), 2.0) << "sample " << i;
        }
        changed += !output.SameBits(input, i);
    }
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(aboveWhite > 0, !input.floats.empty());
}

class DeepFiles : public testing::Test {
protected:
    // The flare on black and the 8-bit run of the picture, drawn by the program.
    void SetUp() override
    {
        ASSERT_EQ(RunLensflare(kFlare + "--canvas 96x64 " + folder.Path("black.png")).exitCode, 0);
        onBlack = Load(folder.Path("black.png"));
    }
    Image EightBitRun(const DeepPicture& picture)
    {
        Save(EightBitOf(picture), folder.Path("eight.png"));
        const ProgramRun run =
            RunLensflare(kFlare + folder.Path("eight.png") + " " + folder.Path("eight-out.png"));
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        return Load(folder.Path("eight-out.png"));
    }
    ScratchFolder folder;
    Image onBlack;
};

TEST_F(DeepFiles, KeepTheirDepthInEveryFormatThatHoldsIt)
{
    struct Case {
        const char* what;
        int32_t channels;
        bool floats;
        const char *input, *output;
    };
    const Case cases[] = {
        {"16-bit PNG", 3, false, "in.png", "out.png"},
        {"16-bit PNG with alpha", 4, false, "in.png", "out.png"},
        {"16-bit TIFF", 3, false, "in.tif", "out.tif"},
        {"16-bit PNG into TIFF", 4, false, "in.png", "out.tif"},
        {"16-bit TIFF into PNG", 3, false, "in.tif", "out.png"},
        {"float TIFF with alpha", 4, true, "in.tif", "out.tif"},
        {"float TIFF", 3, true, "in.tif", "out.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeepPicture input = MakePicture(c.channels, c.floats);
        const std::string in = folder.Path(c.input), out = folder.Path(c.output);
        const bool png = std::string(c.input).find(".png") != std::string::npos;
        png ? WritePng16(in, input) : WriteDeepTiff(in, input);
        const ProgramRun run = RunLensflare(kFlare + in + " " + out);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(run.errorOutput, "");
        const bool pngOut = std::string(c.output).find(".png") != std::string::npos;
        ExpectTheRules(input, pngOut ? ReadPng16(out) : ReadDeepTiff(out), EightBitRun(input),
                       onBlack);
    }
}

// A batch into a folder keeps each file's depth too.
TEST_F(DeepFiles, KeepTheirDepthInABatch)
{
    const DeepPicture sixteen = MakePicture(3, false), floats = MakePicture(4, true);
    WritePng16(folder.Path("a.png"), sixteen);
    WriteDeepTiff(folder.Path("b.tif"), floats);
    const ProgramRun run = RunLensflare(kFlare + "--out-dir " + folder.Path("done") + " " +
                                        folder.Path("a.png") + " " + folder.Path("b.tif"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    ExpectTheRules(sixteen, ReadPng16(folder.Path("done/a.png")), EightBitRun(sixteen), onBlack);
    ExpectTheRules(floats, ReadDeepTiff(folder.Path("done/b.tif")), EightBitRun(floats), onBlack);
}

// Formats that hold less get the picture converted, and the program says so.
TEST_F(DeepFiles, FormatsThatHoldLessConvertAndSaySo)
{
    WritePng16(folder.Path("in.png"), MakePicture(3, false));
    WriteDeepTiff(folder.Path("in.tif"), MakePicture(3, true));
    struct Case {
        const char *input, *output, *note;
    };
    const Case cases[] = {
        {"in.png", "out.jpg",
         "JPEG holds 8-bit samples at most: the 16-bit picture is written "
         "as 8-bit\n"},
        {"in.tif", "out.webp",
         "WebP holds 8-bit samples at most: the 32-bit float picture is "
         "written as 8-bit, values above 1.0 as white\n"},
        {"in.tif", "out.png",
         "PNG holds 16-bit samples at most: the 32-bit float picture is "
         "written as 16-bit, values above 1.0 as white\n"},
    };
    for (const Case& c : cases) {
        const std::string out = folder.Path(c.output);
        const ProgramRun run = RunLensflare(kFlare + folder.Path(c.input) + " " + out);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(run.errorOutput, "lensflare: " + out + ": " + c.note);
        EXPECT_TRUE(FileExists(out)) << c.output;
    }
    EXPECT_EQ(ReadPng16(folder.Path("out.png")).channels, 3); // 16-bit RGB
}

} // namespace
