// ReadImage and WriteImage on Windows: exact pixels both ways, and one clear refusal for every
// file the filter cannot take.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

#include "app/image_files/image_io.h"
#include "png_fixtures.h"

namespace {

std::string Utf8(const std::wstring& wide)
{
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    // Drops the null that the -1 length made part of the output; left in, it would end up in the
    // middle of any path built from this string.
    text.pop_back();
    return text;
}

// A scratch folder, emptied after each test, so that files from one test never feed another.
class ImageFiles : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test works with a folder
    // that was not made.
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        // GetTempPathW ends its result with a backslash, so the folder name follows directly. The
        // process id keeps two test programs running at once out of each other's folder.
        folder_ = std::wstring(temp) + L"wic-image-io-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
    }
    // RemoveDirectoryW takes only an empty folder, so the files must go first. Failed deletions
    // are ignored on purpose: created_ also holds names that were never written and names that
    // were asked for twice.
    void TearDown() override
    {
        for (const std::wstring& name : created_)
            DeleteFileW((folder_ + L"\\" + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // A path in the test's folder, as the host program passes it: UTF-8.
    std::string PathOf(const std::wstring& name)
    {
        // Recorded before anything is written, so a file that WriteImage creates later is cleaned
        // up just like a fixture. A path for a file that must not exist is recorded too, which
        // does no harm.
        created_.push_back(name);
        return Utf8(folder_ + L"\\" + name);
    }
    std::string FolderPath() const
    {
        return Utf8(folder_);
    }
    bool Exists(const std::string& path)
    {
        std::ifstream file(WidePath(path).c_str(), std::ios::binary);
        return file.good();
    }
    // Takes the array's size from its type, so a fixture is passed without a separate length, and
    // hands a copy to the overload below.
    template <size_t N>
    std::string FileWith(const std::wstring& name, const unsigned char (&bytes)[N])
    {
        return FileWith(name, std::vector<uint8_t>(bytes, bytes + N));
    }
    // The stream closes when the function returns, so the bytes are on file before the caller
    // opens the path. An empty vector still creates a file, of zero length.
    std::string FileWith(const std::wstring& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = PathOf(name);
        std::ofstream file(WidePath(path).c_str(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Binary mode keeps line-end translation away from the data, and istreambuf_iterator does not
    // skip whitespace bytes. A file that cannot be opened gives an empty vector.
    std::vector<uint8_t> BytesOf(const std::string& path)
    {
        std::ifstream file(WidePath(path).c_str(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

private:
    // The reverse of Utf8. UTF-16 never needs more units than the UTF-8 form has bytes, so
    // path.size() units are enough room, and the returned count then trims the string. The two
    // bytes of U+00E4 become one unit. The length is passed explicitly, so no null is added.
    static std::wstring WidePath(const std::string& path)
    {
        std::wstring wide(path.size(), L'\0');
        wide.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), &wide[0],
                                               int(wide.size()))));
        return wide;
    }

    // Has no trailing backslash; whatever joins a name to it adds one.
    std::wstring folder_;
    // Names relative to folder_, not full paths. Duplicates can occur.
    std::vector<std::wstring> created_;
};

// Does not check the pixel count against the dimensions. Pattern depends on that: it passes an
// empty vector and sizes it afterwards.
Image MakeImage(int32_t width, int32_t height, int32_t channels, std::vector<uint8_t> pixels)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels = std::move(pixels);
    return image;
}

// The same arguments give the same pixels each time, so a test can call it again for the expected
// value. Byte 1 is 37, byte 6 is 222, and byte 7 is 259 + 1 = 260, stored as 4. Without the i / 7
// term the sequence would repeat every 256 bytes and could hide a shift of that size.
Image Pattern(int32_t width, int32_t height, int32_t channels)
{
    Image image = MakeImage(width, height, channels, {});
    image.pixels.resize(image.RowBytes() * size_t(height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t(i * 37 + i / 7);
    return image;
}

WriteOptions AsJpeg(int quality = 92)
{
    WriteOptions options;
    options.format = ImageFormat::Jpeg;
    options.quality = quality;
    return options;
}

// Uses EXPECT, so all four fields are compared even after one differs, and the label tells which
// case of a table failed.
void ExpectSameImage(const Image& actual, const Image& expected, const std::string& what)
{
    EXPECT_EQ(actual.width, expected.width) << what;
    EXPECT_EQ(actual.height, expected.height) << what;
    EXPECT_EQ(actual.channels, expected.channels) << what;
    EXPECT_EQ(actual.pixels, expected.pixels) << what;
}

TEST_F(ImageFiles, ReadsPixelsInRgbOrder)
{
    // Pixels as make_png_fixtures.py stores them.
    const struct {
        std::string path;
        Image expected;
    } cases[] = {
        {FileWith(L"rgb.png", kRgb8Png),
         MakeImage(3, 2, 3,
                   {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 250, 251, 252, 0, 0, 255})},
        {FileWith(L"rgba.png", kRgba8Png),
         MakeImage(2, 2, 4, {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 4})},
        // A transparent colour comes back as alpha, so the transparency survives the filter.
        {FileWith(L"rgb-trns.png", kRgb8TransparentPng),
         MakeImage(2, 1, 4, {10, 20, 30, 0, 40, 50, 60, 255})},
    };
    // The files were written while the table was being initialised, so they exist by now. The
    // uneven values expose swapped channels: the first pixel 10, 20, 30 would come back as 30, 20,
    // 10 from a reader that kept blue first.
    for (const auto& c : cases) {
        Image image;
        std::string error;
        ASSERT_TRUE(ReadImage(c.path, image, error)) << c.path << ": " << error;
        ExpectSameImage(image, c.expected, c.path);
    }
}

TEST_F(ImageFiles, WrittenImagesReadBackByteForByte)
{
    // Odd widths make rows that are not a multiple of four bytes; the name tests UTF-8 paths.
    const Image images[] = {Pattern(1, 1, 3), Pattern(17, 5, 3), Pattern(1, 1, 4),
                            Pattern(13, 7, 4)};
    // A row of 17 RGB pixels is 51 bytes, where one padded to four bytes would take 52. Mixing up
    // the two would shift each row after the first, which is why the images need more than one
    // row. Each round overwrites the same file.
    for (const Image& written : images) {
        const std::string path = PathOf(L"flare-\u00e4\u03c0.png");
        std::string error;
        ASSERT_TRUE(WriteImage(path, written, error)) << error;
        Image read;
        ASSERT_TRUE(ReadImage(path, read, error)) << error;
        ExpectSameImage(read, written,
                        std::to_string(written.width) + "x" + std::to_string(written.height) + "x" +
                            std::to_string(written.channels));
    }
}

TEST_F(ImageFiles, WritesPlainEightBitPngs)
{
    // Other readers (libpng on Linux) take only 8-bit RGB and RGBA, so the encoder must not pick
    // a palette or another depth. Bytes 24 and 25 are the header's bit depth and colour type.
    const struct {
        int32_t channels;
        uint8_t colourType;
    } cases[] = {{3, 2}, {4, 6}};
    for (const auto& c : cases) {
        const std::string path = PathOf(L"plain.png");
        std::string error;
        ASSERT_TRUE(WriteImage(path, Pattern(2, 2, c.channels), error)) << error;
        const std::vector<uint8_t> bytes = BytesOf(path);
        // Guards the indexing below: a shorter file ends the test here instead of being read past
        // its end.
        ASSERT_GT(bytes.size(), 26u);
        // The signature takes bytes 0 to 7, the first chunk's length 8 to 11 and its type 12 to
        // 15. Width and height fill 16 to 23, which puts the depth at 24 and the colour type at
        // 25. Checking the names first shows that those offsets apply.
        EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
        EXPECT_EQ(bytes[24], 8);
        EXPECT_EQ(bytes[25], c.colourType);
    }
}

TEST_F(ImageFiles, WritingReplacesAnExistingFile)
{
    const std::string path = PathOf(L"again.png");
    std::string error;
    ASSERT_TRUE(WriteImage(path, Pattern(40, 30, 4), error)) << error;
    // Much smaller than the first image, 2 x 1 x 3 = 6 bytes of pixels against 40 x 30 x 4 = 4800,
    // so a write that left the old file in place could not pass.
    const Image smaller = Pattern(2, 1, 3);
    ASSERT_TRUE(WriteImage(path, smaller, error)) << error;
    Image read;
    ASSERT_TRUE(ReadImage(path, read, error)) << error;
    EXPECT_EQ(read.pixels, smaller.pixels);
}

TEST_F(ImageFiles, RefusesWhatTheFilterCannotTake)
{
    const std::string notRgb =
        " images are not supported (the filter works on 8-bit RGB; --convert converts them to "
        "8-bit RGB)";
    // Held as a vector so that the truncated cases below can be cut from it by iterator.
    const std::vector<uint8_t> rgb(std::begin(kRgb8Png), std::end(kRgb8Png));
    // Messages are compared whole, so a refusal for the wrong reason fails too. Depth is named
    // ahead of greyness: the 8-bit grey file expects "greyscale", the 16-bit one "16-bit" and the
    // 1-bit one "1-bit".
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {FileWith(L"rgb16.png", kRgb16Png), "16-bit" + notRgb},
        {FileWith(L"rgba16.png", kRgba16Png), "16-bit" + notRgb},
        {FileWith(L"grey8.png", kGrey8Png), "greyscale" + notRgb},
        {FileWith(L"grey1.png", kGrey1Png), "1-bit" + notRgb},
        {FileWith(L"grey16.png", kGrey16Png), "16-bit" + notRgb},
        // The decoder hands these out as colour or indexed pixels; they are greyscale all the same.
        {FileWith(L"grey-alpha.png", kGreyAlpha8Png), "greyscale" + notRgb},
        {FileWith(L"grey-alpha16.png", kGreyAlpha16Png), "16-bit" + notRgb},
        {FileWith(L"grey-trns.png", kGrey8TransparentPng), "greyscale" + notRgb},
        {FileWith(L"indexed.png", kIndexed8Png), "indexed-colour" + notRgb},
        {FileWith(L"indexed-trns.png", kIndexed8TransparentPng), "indexed-colour" + notRgb},
        // Cut inside the compressed image data, and inside the signature.
        {FileWith(L"cut-data.png", {rgb.begin(), rgb.begin() + 50}),
         "the PNG file is damaged or truncated"},
        {FileWith(L"cut-signature.png", {rgb.begin(), rgb.begin() + 4}), "not a PNG or JPEG file"},
        {FileWith(L"text.png", {'h', 'e', 'l', 'l', 'o', '\n'}), "not a PNG or JPEG file"},
        {FileWith(L"empty.png", std::vector<uint8_t>{}), "not a PNG or JPEG file"},
        {FileWith(L"image.bmp", kBmp), "BMP files are not supported (only PNG and JPEG)"},
        {PathOf(L"missing.png"), "cannot open: No such file or directory"},
        {PathOf(L"missing-folder\\image.png"), "cannot open: No such file or directory"},
        {FolderPath(), "cannot open: Permission denied"},
        {"\xff\xfe.png", "the file name is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        // Starts with known pixels instead of an empty image, so that the last check can tell
        // whether a refused read cleared or partly filled the caller's image.
        Image image = Pattern(1, 1, 3);
        std::string error;
        EXPECT_FALSE(ReadImage(c.path, image, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(image.pixels, Pattern(1, 1, 3).pixels) << c.path << " changed the image";
    }
}

TEST_F(ImageFiles, FailedWritesLeaveNoFile)
{
    Image shortOfPixels = Pattern(4, 4, 3);
    // Leaves 47 bytes where 4 x 4 x 3 needs 48, the smallest possible shortfall.
    shortOfPixels.pixels.pop_back();
    Image twoChannels = Pattern(4, 4, 3);
    twoChannels.channels = 2;
    // 4 x 4 x 2 = 32, so the pixel count agrees with the channel count and the layout alone is the
    // reason for the refusal.
    twoChannels.pixels.resize(32);
    const struct {
        std::string path;
        Image image;
        std::string error;
    } cases[] = {
        {PathOf(L"short.png"), shortOfPixels,
         "cannot write: the image has no pixels or an unsupported layout"},
        {PathOf(L"two.png"), twoChannels,
         "cannot write: the image has no pixels or an unsupported layout"},
        {PathOf(L"empty.png"), Image{},
         "cannot write: the image has no pixels or an unsupported layout"},
        {PathOf(L"missing-folder\\out.png"), Pattern(2, 2, 3),
         "cannot create: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteImage(c.path, c.image, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_FALSE(Exists(c.path)) << c.path;
    }
}

TEST_F(ImageFiles, ConvertTakesGreyIndexedAndDeepFilesAsRgb)
{
    // The expected pixels follow from the fixtures: grey g becomes (g, g, g), a palette index its
    // entry, a 16-bit sample its high byte, and transparency becomes alpha.
    const struct {
        std::string path;
        Image expected;
    } cases[] = {
        {FileWith(L"grey8.png", kGrey8Png), MakeImage(2, 1, 3, {7, 7, 7, 200, 200, 200})},
        {FileWith(L"grey16.png", kGrey16Png), MakeImage(1, 1, 3, {1, 1, 1})},
        {FileWith(L"rgb16.png", kRgb16Png), MakeImage(1, 1, 3, {0, 2, 4})},
        {FileWith(L"indexed.png", kIndexed8Png), MakeImage(2, 1, 3, {10, 20, 30, 40, 50, 60})},
        {FileWith(L"indexed-trns.png", kIndexed8TransparentPng),
         MakeImage(2, 1, 4, {10, 20, 30, 0, 40, 50, 60, 255})},
        {FileWith(L"grey-alpha.png", kGreyAlpha8Png), MakeImage(1, 1, 4, {7, 7, 7, 9})},
        {FileWith(L"grey-trns.png", kGrey8TransparentPng),
         MakeImage(2, 1, 4, {7, 7, 7, 0, 200, 200, 200, 255})},
    };
    ReadOptions convert;
    // The only difference from a default read, under which the refusal test expects these same
    // fixtures to fail.
    convert.convert = true;
    for (const auto& c : cases) {
        Image image;
        std::string error;
        ASSERT_TRUE(ReadImage(c.path, image, error, convert)) << c.path << ": " << error;
        ExpectSameImage(image, c.expected, c.path);
    }
}

// Only closeness: Wine's encoder takes the quality option without applying it.
TEST_F(ImageFiles, JpegRoundTripsClose)
{
    Image gradient = MakeImage(32, 16, 3, {});
    // Rows, then columns, then channels: the order in which Image keeps its bytes. Pixel (0, 0) is
    // 0, 20, 40 and its right neighbour 6, 26, 46; such small steps lose little in JPEG
    // compression.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            for (int32_t p = 0; p < 3; ++p)
                gradient.pixels.push_back(uint8_t(x * 6 + y * 3 + p * 20));
    const std::string path = PathOf(L"gradient.jpg");
    std::string error;
    ASSERT_TRUE(WriteImage(path, gradient, error, AsJpeg(100))) << error;
    Image read;
    ImageFileInfo info;
    ASSERT_TRUE(ReadImage(path, read, error, {}, &info)) << error;
    EXPECT_EQ(info.format, ImageFormat::Jpeg);
    ASSERT_EQ(read.width, 32);
    ASSERT_EQ(read.channels, 3);
    // Must hold before the loop, which uses one index for both vectors. With width and channels
    // already checked, 1536 bytes also settle the height: 1536 / (32 * 3) = 16.
    ASSERT_EQ(read.pixels.size(), gradient.pixels.size());
    double difference = 0;
    for (size_t i = 0; i < read.pixels.size(); ++i)
        difference += std::abs(int(read.pixels[i]) - int(gradient.pixels[i]));
    // The mean error per sample. With 1536 samples the sum has to stay below 6144.
    EXPECT_LT(difference / double(read.pixels.size()), 4.0);
}

TEST_F(ImageFiles, JpegTakesAlphaOnlyWhenItMayDropIt)
{
    const std::string path = PathOf(L"alpha.jpg");
    std::string error;
    EXPECT_FALSE(WriteImage(path, Pattern(4, 4, 4), error, AsJpeg()));
    EXPECT_EQ(error, "JPEG has no alpha channel; write PNG to keep it, or --convert to drop it");
    // Has to come before the second write, which uses the same path and is expected to create the
    // file.
    EXPECT_FALSE(Exists(path));
    WriteOptions dropAlpha = AsJpeg();
    dropAlpha.dropAlpha = true;
    ASSERT_TRUE(WriteImage(path, Pattern(4, 4, 4), error, dropAlpha)) << error;
    Image read;
    ASSERT_TRUE(ReadImage(path, read, error)) << error;
    EXPECT_EQ(read.channels, 3);
}

TEST_F(ImageFiles, ColourProfileOfAPngIsRead)
{
    Image image;
    std::string error;
    ASSERT_TRUE(ReadImage(FileWith(L"icc.png", kRgb8IccPng), image, error)) << error;
    EXPECT_EQ(image.metadata.iccProfile,
              std::vector<uint8_t>(std::begin(kIccProfile), std::end(kIccProfile)));
}

TEST_F(ImageFiles, RefusesOversizedAndDamagedFilesBeforeDecoding)
{
    const std::string jpeg = PathOf(L"whole.jpg");
    std::string error;
    // The file to be cut comes from WriteImage itself, so a failure to encode ends the test here
    // and is not mistaken for a failure to detect damage.
    ASSERT_TRUE(WriteImage(jpeg, Pattern(40, 30, 3), error, AsJpeg())) << error;
    const std::vector<uint8_t> bytes = BytesOf(jpeg);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {FileWith(L"wide.png", kWidePngHeader),
         "the image is 32768 x 1 pixels; the filter takes at most 32767 in each direction"},
        {FileWith(L"cut.jpg", {bytes.begin(), bytes.begin() + bytes.size() / 2}),
         "the JPEG file is damaged or truncated"},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(ReadImage(c.path, image, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

} // namespace
