// The JPEG writer's strips: joined by restart markers they make, byte for byte, libjpeg's one
// optimised pass with a restart marker at each strip, at any size, quality and thread count,
// with or without metadata.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>

#include "fixtures.h"
#include "image_files/metadata_fixtures.h"
#include "reference_codecs.h"
#include "run_program.h"

namespace {

// A strip is eight MCU rows; a picture of one strip or less has no restart markers.
unsigned StripMcus(const Image& image, int quality)
{
    const int mcu = quality >= 90 ? 8 : 16; // 4:4:4 blocks, or 4:2:0 MCUs
    return image.height > 8 * mcu ? unsigned((image.width + mcu - 1) / mcu) * 8 : 0;
}

// libjpeg's file in one optimised pass at the writer's settings, restarting every
// `restartMcus`, with the image's EXIF block and colour profile.
std::string OnePass(const Image& image, int quality, unsigned restartMcus)
{
    MemoryCompressor jpeg;
    jpeg_compress_struct& cinfo = jpeg.cinfo;
    SetAsTheHostWrites(cinfo, image, quality);
    cinfo.restart_interval = restartMcus;
    const std::vector<uint8_t>& exif = image.metadata.exif;
    cinfo.write_JFIF_header = exif.empty() ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (!exif.empty()) {
        std::string block("Exif\0\0", 6);
        block.append(exif.begin(), exif.end());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(block.data()),
                          unsigned(block.size()));
    }
    const std::vector<uint8_t>& profile = image.metadata.iccProfile;
    if (!profile.empty())
        jpeg_write_icc_profile(&cinfo, profile.data(), unsigned(profile.size()));
    CompressAllRows(cinfo, image);
    return jpeg.File();
}

} // namespace

TEST(JpegWriter, StripsAreLibjpegsOnePassWithARestartAtEachStrip)
{
    struct Size {
        int32_t width, height;
        const char* what;
    };
    // A strip is 64 pixel rows at quality 90 and up, 128 below.
    const Size sizes[] = {{1, 1, "one pixel"},
                          {1500, 1, "one row"},
                          {1, 1500, "one column"},
                          {333, 97, "a strip and a half at 4:4:4"},
                          {333, 193, "a strip and a half at 4:2:0"},
                          {1234, 777, "odd sides, a part strip at the end"},
                          {300, 4000, "many strips"},
                          {32767, 20, "the widest rows"}};
    ScratchFolder folder;
    const std::string ours = folder.Path("ours.jpg");
    for (const Size& size : sizes)
        for (int32_t channels : {3, 4})
            for (int quality : {100, 92, 75, 20}) {
                const std::string what = std::string(size.what) + (channels == 4 ? ", RGBA" : "") +
                                         ", quality " + std::to_string(quality);
                const Image image = PhotographLikeImage(size.width, size.height, channels);
                WriteOptions options = AsJpeg(quality);
                options.dropAlpha = true;
                Save(image, ours, options);
                EXPECT_TRUE(ReadFile(ours) == OnePass(image, quality, StripMcus(image, quality)))
                    << what;
            }
}

TEST(JpegWriter, StripsWithExifAndAProfileAreLibjpegsOnePass)
{
    ScratchFolder folder;
    Image image = PhotographLikeImage(701, 301, 3);
    image.metadata.exif = CameraExif(1, image.width, image.height, false);
    // A profile too large for one marker: libjpeg spreads it over several.
    image.metadata.iccProfile.resize(100000);
    for (size_t i = 0; i < image.metadata.iccProfile.size(); ++i)
        image.metadata.iccProfile[i] = uint8_t(i * 7);
    for (int quality : {92, 75}) {
        Save(image, folder.Path("ours.jpg"), AsJpeg(quality));
        EXPECT_TRUE(ReadFile(folder.Path("ours.jpg")) ==
                    OnePass(image, quality, StripMcus(image, quality)))
            << "quality " << quality;
    }
}

// The program's strips are coded on as many threads as it is given: one or several make the
// same file.
TEST(JpegWriter, StripsAreLibjpegsOnePassAtAnyThreadCount)
{
    ScratchFolder folder;
    Save(PhotographLikeImage(1203, 1001, 3), folder.Path("in.png"));
    for (const char* threads : {"1", "3", "16"}) {
        const std::string environment = std::string("export LENSFLARE_THREADS=") + threads + "; ";
        for (const char* name : {"out.png", "out.jpg"}) {
            const ProgramRun run = RunLensflare(
                "--quiet " + folder.Path("in.png") + " " + folder.Path(name), environment);
            ASSERT_EQ(run.exitCode, 0) << threads << " threads: " << run.errorOutput;
        }
        // The flare's picture, as written losslessly by the same run's settings.
        const Image flared = Load(folder.Path("out.png"));
        EXPECT_TRUE(ReadFile(folder.Path("out.jpg")) == OnePass(flared, 92, StripMcus(flared, 92)))
            << threads << " threads";
    }
}
