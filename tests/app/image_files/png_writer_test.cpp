// The parallel PNG writer: what it writes libpng reads back to the same pixels and pngcheck
// accepts, at any size and thread count, no more than 2 % larger than libpng's own file; a
// write that fails half-way leaves nothing behind and says why.
#include <filesystem>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "reference_codecs.h"
#include "run_program.h"

namespace {

bool PngcheckAccepts(const std::string& path)
{
    return std::system(("pngcheck -q '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

bool SamePixels(const Image& a, const Image& b)
{
    return a.width == b.width && a.height == b.height && a.channels == b.channels &&
           a.pixels == b.pixels;
}

} // namespace

TEST(PngWriter, RoundTripsThroughLibpngAndPngcheck)
{
    struct Size {
        int32_t width, height;
        const char* what;
    };
    // A band holds 512 KiB of filtered rows: 1234 × 3 + 1 bytes a row leaves a part band.
    const Size sizes[] = {{1, 1, "one pixel"},
                          {2000, 1, "one row"},
                          {1, 3000, "one column"},
                          {1234, 777, "bands that do not divide"},
                          {300, 4000, "4000 rows"},
                          {32767, 2, "the widest rows"},
                          {3, 2, "smaller than a window"}};
    ScratchFolder folder;
    for (const Size& size : sizes)
        for (int32_t channels : {3, 4}) {
            const std::string what = std::string(size.what) + (channels == 4 ? ", RGBA" : ", RGB");
            const Image image = PhotographLikeImage(size.width, size.height, channels);
            const std::string path = folder.Path("out.png");
            Save(image, path);
            EXPECT_TRUE(SamePixels(ReadWithLibpng(path), image)) << what;
            EXPECT_TRUE(PngcheckAccepts(path)) << what;
        }
}

TEST(PngWriter, FilesAreWithinTwoPercentOfLibpngsDefault)
{
    ScratchFolder folder;
    struct Case {
        const char* what;
        Image image;
    };
    const Case cases[] = {{"photograph-like", PhotographLikeImage(1600, 1200, 3)},
                          {"flat synthetic", FlatSyntheticImage(1600, 1200, 3)},
                          {"flat synthetic, RGBA", FlatSyntheticImage(1600, 1200, 4)}};
    for (const Case& c : cases) {
        Save(c.image, folder.Path("ours.png"));
        ASSERT_TRUE(WriteWithLibpng(c.image, folder.Path("libpng.png")));
        const double ours = double(std::filesystem::file_size(folder.Path("ours.png")));
        const double theirs = double(std::filesystem::file_size(folder.Path("libpng.png")));
        EXPECT_LE(ours, theirs * 1.02) << c.what;
    }
}

// PNG bands and JPEG strips are cut by the image alone, so the bytes do not depend on the
// thread count.
TEST(PngWriter, BytesAreTheSameForAnyThreadCount)
{
    ScratchFolder folder;
    const Image image = PhotographLikeImage(700, 2100, 4);
    Save(image, folder.Path("in.png"));
    for (const char* format : {"png", "jpg"}) {
        std::string first;
        for (const char* threads : {"1", "2", "7"}) {
            const std::string output = folder.Path(std::string("out-") + threads + "." + format);
            ProgramRun run =
                RunLensflare("--quiet --convert " + folder.Path("in.png") + " " + output,
                             std::string("export LENSFLARE_THREADS=") + threads + "; ");
            ASSERT_EQ(run.exitCode, 0) << threads << " threads: " << run.errorOutput;
            if (std::string(format) == "png") {
                EXPECT_TRUE(PngcheckAccepts(output)) << threads << " threads";
            }
            if (first.empty())
                first = ReadFile(output);
            else
                EXPECT_EQ(ReadFile(output), first) << format << ", " << threads << " threads";
        }
    }
}

TEST(PngWriter, AWriteThatFailsHalfWayLeavesNothingAndSaysWhy)
{
    ScratchFolder folder;
    Save(PhotographLikeImage(800, 600, 3), folder.Path("in.png"));
    const std::string output = folder.Path("done/out.png");
    std::filesystem::create_directory(folder.Path("done"));
    // A file size limit of 64 KiB, far below the image: the disk is full half-way.
    ProgramRun run =
        RunLensflare("--quiet " + folder.Path("in.png") + " " + output, "ulimit -f 64; ");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errorOutput, "lensflare: " + output + ": cannot write: File too large\n");
    EXPECT_EQ(CountFiles(folder.Path("done")), 0);
}
