// Tiny files that claim huge images or huge chunks: each is refused with one line, and the
// program's peak memory, measured in a child process of its own, stays near that of any small
// run, since memory follows the data actually decoded. (How long they take is measured by
// bench/bomb_bench.cpp.)
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bomb_files.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

constexpr long kBudgetKilobytes = 60 * 1024; // beyond a small run's own peak
// AddressSanitizer maps shadow memory for every reservation, so the peak says nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakCounts = false;
#else
constexpr bool kPeakCounts = true;
#endif

} // namespace

TEST(Bombs, TinyFilesClaimingHugeImagesOrChunksStaySmall)
{
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("small.png"));
    long baseline = 0;
    const ProgramRun small = RunLensflareMeasured(
        {"--quiet", folder.Path("small.png"), folder.Path("small-out.png")}, &baseline);
    ASSERT_EQ(small.exitCode, 0) << small.errorOutput;

    const std::string pixelsOfAFewRows = FewRowsOfPixels();
    const std::string profileBomb =
        "icc" + std::string(1, '\0') + std::string(1, '\0') + DeflatedZeros(size_t(200) << 20);
    struct Bomb {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Bomb bombs[] = {
        {"a PNG header claiming 32767 x 32767", PngHead(32767, 32767) + pixelsOfAFewRows,
         "damaged PNG"},
        {"the same, RGBA", PngHead(32767, 32767, 6) + pixelsOfAFewRows, "damaged PNG"},
        {"the same, interlaced", PngHead(32767, 32767, 2, 1) + pixelsOfAFewRows, "damaged PNG"},
        {"a text chunk claiming 2^31 - 1 bytes", PngClaimingChunk("tEXt"), "damaged PNG"},
        {"a compressed text chunk claiming 2^31 - 1 bytes", PngClaimingChunk("zTXt"),
         "damaged PNG"},
        {"an international text chunk claiming 2^31 - 1 bytes", PngClaimingChunk("iTXt"),
         "damaged PNG"},
        {"a profile chunk claiming 2^31 - 1 bytes", PngClaimingChunk("iCCP"), "damaged PNG"},
        {"an EXIF chunk claiming 2^31 - 1 bytes", PngClaimingChunk("eXIf"), "damaged PNG"},
        {"an unknown chunk claiming 2^31 - 1 bytes", PngClaimingChunk("prVt"), "damaged PNG"},
        {"a profile that inflates to 200 MB",
         PngHead(16, 16) + PngChunk("iCCP", profileBomb) + pixelsOfAFewRows, "damaged PNG"},
        {"a text chunk that inflates to 200 MB",
         PngHead(16, 16) + PngChunk("zTXt", profileBomb) + pixelsOfAFewRows, "damaged PNG"},
        {"a baseline JPEG claiming 32767 x 32767", JpegClaimingHugeSize(folder.root, false),
         "damaged JPEG"},
        {"a progressive JPEG claiming 32767 x 32767", JpegClaimingHugeSize(folder.root, true),
         "damaged JPEG"},
    };
    std::vector<std::string> batch = {"--quiet", "--out-dir", folder.Path("done")};
    for (const Bomb& bomb : bombs) {
        const std::string path = folder.Path("bomb.bin");
        WriteFile(path, bomb.bytes);
        long peak = 0;
        const ProgramRun run =
            RunLensflareMeasured({"--quiet", path, folder.Path("out.png")}, &peak);
        EXPECT_EQ(run.exitCode, 2) << bomb.what << ": " << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(bomb.message), std::string::npos)
            << bomb.what << ": " << run.errorOutput;
        if (kPeakCounts) {
            EXPECT_LT(peak - baseline, kBudgetKilobytes)
                << bomb.what << " (" << bomb.bytes.size() << " bytes): peak " << peak
                << " kB, a small run's " << baseline << " kB";
        }
        EXPECT_FALSE(FileExists(folder.Path("out.png"))) << bomb.what;
    }

    // Eight header bombs read ahead on the batch's worker threads at once.
    for (int i = 0; i < 8; ++i) {
        const std::string path = folder.Path("bomb" + std::to_string(i) + ".png");
        WriteFile(path, PngHead(32767, 32767) + pixelsOfAFewRows);
        batch.push_back(path);
    }
    long peak = 0;
    const ProgramRun run = RunLensflareMeasured(batch, &peak);
    EXPECT_EQ(run.exitCode, 2) << run.errorOutput;
    if (kPeakCounts) {
        EXPECT_LT(peak - baseline, kBudgetKilobytes) << "eight in a batch: peak " << peak << " kB";
    }
}
