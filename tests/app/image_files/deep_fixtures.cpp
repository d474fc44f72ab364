// Deep pictures through libpng and libtiff, and the rules of a flare on them.
#include "app/image_files/deep_fixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "fixtures.h"

// Smooth levels with every low bit in use; in float, every thirteenth sample above white.
DeepPicture MakeDeepPicture(int32_t channels, bool floats)
{
    DeepPicture picture;
    picture.channels = channels;
    // Samples are interleaved: with 3 channels, i = 7 is pixel 2, channel 1.
    for (size_t i = 0; i < size_t(kDeepWidth) * kDeepHeight * channels; ++i) {
        const size_t pixel = i / channels, x = pixel % kDeepWidth, y = pixel / kDeepWidth;
        // The level climbs 2 a column, 1 a row and 25 a channel, and wraps at 256. In the low byte
        // below, 97 is odd, so 256 samples in a row take all 256 values. For i = 1 the level is 45
        // and the sample 45 << 8 | 97 = 11617.
        const uint32_t level = uint32_t(20 + x * 2 + y + (i % channels) * 25) % 256;
        const uint16_t sample = uint16_t(level << 8 | (i * 97) % 256);
        // Only one of the two vectors is filled, and the empty one tells the other functions which
        // kind the picture is. Among floats i = 13 gives 1 + 6 * 3.5 = 22, but a multiple of 91
        // gives exactly 1.0, which ExpectDeepRules does not count as above white.
        if (!floats)
            picture.sixteen.push_back(sample);
        else
            picture.floats.push_back(i % 13 == 0 ? 1.0f + float(i % 7) * 3.5f : sample / 65535.0f);
    }
    return picture;
}

// Needs a picture with its 16-bit samples filled. The function returns nothing because ASSERT_NE
// can only be used in a void function.
void WritePng16(const std::string& path, const DeepPicture& picture)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kDeepWidth, kDeepHeight, 16,
                 picture.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the high byte first. The call has to follow png_write_info, since libpng takes up
    // the swap only once it knows the depth is 16 bits.
    png_set_swap(png); // the samples here are little-endian, as the machine's
    for (int32_t y = 0; y < kDeepHeight; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(
                               picture.sixteen.data() + size_t(y) * kDeepWidth * picture.channels));
    png_write_end(png, info);
    // libpng does not close a FILE it was handed, so fclose follows; it also flushes the last
    // bytes before anyone reads the file.
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The 16-bit samples of an RGB or RGBA PNG; none when it is another kind.
DeepPicture ReadPng16(const std::string& path)
{
    // A file that cannot be opened or is of another kind gives back a picture without samples,
    // which the size check in ExpectDeepRules turns into a failure.
    DeepPicture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    // The size is checked along with the kind because the rows below are read straight into a
    // buffer laid out for kDeepWidth by kDeepHeight.
    if (png_get_bit_depth(png, info) == 16 && png_get_image_width(png, info) == kDeepWidth &&
        png_get_image_height(png, info) == kDeepHeight &&
        (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA)) {
        picture.channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
        picture.sixteen.resize(picture.Samples());
        png_set_swap(png);
        for (int32_t y = 0; y < kDeepHeight; ++y)
            png_read_row(png,
                         reinterpret_cast<png_bytep>(picture.sixteen.data() +
                                                     size_t(y) * kDeepWidth * picture.channels),
                         nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

// Writes floats when the picture has them and 16-bit samples otherwise; the format tags and the
// row size in bytes follow from that one choice.
void WriteDeepTiff(const std::string& path, const DeepPicture& picture)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const bool floats = !picture.floats.empty();
    // TIFFSetField is variadic, so the compiler converts nothing to the type libtiff expects: the
    // casts have to match each tag.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kDeepWidth));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kDeepHeight));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(picture.channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(floats ? 32 : 16));
    // Without this tag a reader takes samples as unsigned integers, and ReadDeepTiff would turn
    // the float file down.
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // RGB accounts for three samples, so a fourth has to be declared as extra; unassociated means
    // the colours are not multiplied by alpha.
    if (picture.channels == 4) {
        const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
    const size_t rowSamples = size_t(kDeepWidth) * picture.channels;
    for (int32_t y = 0; y < kDeepHeight; ++y) {
        // The row is copied because libtiff takes a buffer it may change while encoding, and the
        // picture is const. An RGB pixel takes 6 bytes at 16 bits, an RGBA one 16 in float.
        std::vector<uint8_t> row(rowSamples * (floats ? 4 : 2));
        std::memcpy(row.data(),
                    floats ? static_cast<const void*>(picture.floats.data() + y * rowSamples)
                           : static_cast<const void*>(picture.sixteen.data() + y * rowSamples),
                    row.size());
        ASSERT_GE(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 0);
    }
    // Closing writes out the last strip and the directory, without which the file cannot be read
    // back.
    TIFFClose(tiff);
}

// The samples of a 16-bit or float RGB(A) TIFF, as libtiff reads them; none for another kind.
DeepPicture ReadDeepTiff(const std::string& path)
{
    DeepPicture picture;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return picture;
    // TIFFGetField leaves its variable alone when the tag is absent, so a missing size stays 0 and
    // fails the check below. The defaulted calls fill in the standard's values instead, such as
    // unsigned integers for the sample format.
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    // A 16-bit float file counts as neither kind and comes back empty.
    const bool floats = format == SAMPLEFORMAT_IEEEFP && bits == 32;
    if (width == kDeepWidth && height == kDeepHeight && (samples == 3 || samples == 4) &&
        (floats || (format == SAMPLEFORMAT_UINT && bits == 16))) {
        picture.channels = samples;
        const size_t rowSamples = size_t(kDeepWidth) * samples;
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
    image.width = kDeepWidth;
    image.height = kDeepHeight;
    image.channels = picture.channels;
    // The high byte gives back the level MakeDeepPicture started from: 11617 >> 8 = 45. It is not
    // always the nearest: 45 << 8 | 255 = 11775 also gives 45, though 11775 / 257 is about 45.8. A
    // float of 22 is cut to 1 and gives 255.
    for (size_t i = 0; i < picture.Samples(); ++i)
        image.pixels.push_back(
            picture.floats.empty()
                ? uint8_t(picture.sixteen[i] >> 8)
                : uint8_t(std::lround(std::clamp(double(picture.floats[i]), 0.0, 1.0) * 255)));
    return image;
}

// Every sample of `output` against `input`: alpha and the samples where the flare on black is
// 0 keep every bit; none is darker; up to white each lands within two 8-bit levels of the
// 8-bit run (whose input rounded one way where the program's copy rounds the nearest); above
// white each gains light under the flare.
void ExpectDeepRules(const DeepPicture& input, const DeepPicture& output, const Image& eightBitRun,
                     const Image& onBlack, double levels)
{
    // These three checks come first because the loop uses one index for both pictures.
    ASSERT_EQ(output.channels, input.channels);
    ASSERT_EQ(output.floats.empty(), input.floats.empty());
    ASSERT_EQ(output.sixteen.size() + output.floats.size(), input.Samples()) << "no picture";
    int32_t changed = 0, aboveWhite = 0;
    for (size_t i = 0; i < input.Samples(); ++i) {
        const size_t pixel = i / input.channels;
        const int32_t c = int32_t(i % input.channels);
        // The flare on black is indexed as RGB even when the input has alpha: sample 9 of an RGBA
        // picture is pixel 2, channel 1, so index 7. Testing for alpha first keeps c = 3 from
        // reading the next pixel's red.
        if (c == 3 || onBlack.pixels[pixel * 3 + c] == 0) {
            ASSERT_TRUE(output.SameBits(input, i)) << "sample " << i;
            continue;
        }
        ASSERT_GE(output.At(i), input.At(i)) << "sample " << i;
        // Above white the 8-bit run is stuck at 255 and can't be compared, so the sample only has
        // to grow. Exactly 1.0 takes the other branch.
        if (input.At(i) > 1) {
            ASSERT_GT(output.At(i), input.At(i)) << "sample " << i;
            ++aboveWhite;
        } else {
            // The 8-bit run is indexed by i itself, so it must have as many channels as the input.
            ASSERT_LE(std::fabs(output.At(i) * 255 - eightBitRun.pixels[i]), levels)
                << "sample " << i;
        }
        changed += !output.SameBits(input, i);
    }
    // A run that drew next to nothing could pass the checks in the loop; this asks for a flare
    // that really changed the picture.
    EXPECT_GT(changed, 1000);
    // Float input must have met the flare above white at least once, and 16-bit input, which ends
    // at white, never.
    EXPECT_EQ(aboveWhite > 0, !input.floats.empty());
}

// The canvas has the size of the deep pictures, so pixels match by index. The flare options are
// joined on as they are and must end in a space.
Image FlareOnBlack(const std::string& flare, const ScratchFolder& folder)
{
    const std::string black = folder.Path("black.png");
    const ProgramRun run = RunLensflare(flare + "--canvas " + std::to_string(kDeepWidth) + "x" +
                                        std::to_string(kDeepHeight) + " " + black);
    // EXPECT_EQ, not ASSERT_EQ, as the function returns a value; a failed run is reported and
    // gives an empty image.
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    return run.exitCode == 0 ? Load(black) : Image{};
}

Image EightBitRun(const std::string& flare, const DeepPicture& picture, const ScratchFolder& folder)
{
    // Each call overwrites these two files, so a test must not keep its own under the same names.
    // The result is loaded into memory before the next call.
    const std::string eight = folder.Path("eight.png"), out = folder.Path("eight-out.png");
    Save(EightBitOf(picture), eight);
    const ProgramRun run = RunLensflare(flare + eight + " " + out);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    return run.exitCode == 0 ? Load(out) : Image{};
}
