// The JPEG writer's strips: joined by restart markers they decode to the pixels of libjpeg's
// one optimised pass at the same settings, at any size, and the file is as small within 1 %
// (and a few bytes a strip).
#include <filesystem>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "reference_codecs.h"
#include "run_program.h"

TEST(JpegWriter, StripsDecodeAsOnePassAndAreAsSmall)
{
    struct Size {
        int32_t width, height;
        const char* what;
    };
    // A strip is eight MCU rows: 64 pixel rows at quality 90 and up, 128 below.
    const Size sizes[] = {{1, 1, "one pixel"},      {1500, 1, "one row"},
                          {1, 1500, "one column"},  {1234, 777, "a part strip at the end"},
                          {300, 4000, "4000 rows"}, {32767, 20, "the widest rows"}};
    ScratchFolder folder;
    const std::string ours = folder.Path("ours.jpg"), theirs = folder.Path("libjpeg.jpg");
    for (const Size& size : sizes)
        for (int32_t channels : {3, 4})
            for (int quality : {92, 75}) {
                const std::string what = std::string(size.what) + (channels == 4 ? ", RGBA" : "") +
                                         ", quality " + std::to_string(quality);
                const Image image = PhotographLikeImage(size.width, size.height, channels);
                WriteOptions options = AsJpeg(quality);
                options.dropAlpha = true;
                Save(image, ours, options);
                ASSERT_TRUE(WriteWithLibjpeg(image, theirs, quality)) << what;
                const Image decoded = ReadWithLibjpeg(ours);
                EXPECT_EQ(decoded.width, size.width) << what;
                EXPECT_TRUE(decoded.pixels == ReadWithLibjpeg(theirs).pixels) << what;
                // A restart marker and its padding cost a few bytes a strip.
                const size_t strips = size_t(size.height / (quality >= 90 ? 64 : 128) + 1);
                EXPECT_LE(std::filesystem::file_size(ours),
                          std::filesystem::file_size(theirs) * 101 / 100 + 8 * strips)
                    << what;
            }
}
