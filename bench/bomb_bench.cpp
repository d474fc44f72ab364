// How long the host program takes to refuse tiny files that claim huge images or chunks, and
// its peak memory, against a run on a small real image and the program's start and end alone
// (--version), measured in the same run. The goal: under a tenth of a second and 64 MB each.
// Five samples each; the median is printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "image_files/bomb_files.h"
#include "run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double seconds = 0;
    long peakKilobytes = 0;
};

Sample Measure(const std::vector<std::string>& arguments)
{
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        long kilobytes = 0;
        RunLensflareMeasured(arguments, &kilobytes);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        peak = std::max(peak, kilobytes);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

} // namespace

int main()
{
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("small.png"));
    const Sample floor = Measure({"--version"});
    const Sample small = Measure({"--quiet", folder.Path("small.png"), folder.Path("out.png")});
    std::printf("start and end (--version): %.1f ms, %ld kB\n", floor.seconds * 1e3,
                floor.peakKilobytes);
    std::printf("a 16 x 16 PNG:             %.1f ms, %ld kB\n", small.seconds * 1e3,
                small.peakKilobytes);
    struct Bomb {
        const char* what;
        std::string bytes;
    };
    const Bomb bombs[] = {
        {"PNG claiming 32767 x 32767", PngHead(32767, 32767) + FewRowsOfPixels()},
        {"PNG text chunk claiming 2^31 - 1", PngClaimingChunk("tEXt")},
        {"baseline JPEG claiming 32767 x 32767", JpegClaimingHugeSize(folder.root, false)},
        {"progressive JPEG claiming 32767 x 32767", JpegClaimingHugeSize(folder.root, true)},
    };
    for (const Bomb& bomb : bombs) {
        const std::string path = folder.Path("bomb.bin");
        WriteFile(path, bomb.bytes);
        const Sample sample = Measure({"--quiet", path, folder.Path("out.png")});
        std::printf("%-40s %4zu bytes: %6.1f ms (%4.1f x start and end), %6ld kB (%4.1f x a "
                    "small run)  %s\n",
                    bomb.what, bomb.bytes.size(), sample.seconds * 1e3,
                    sample.seconds / floor.seconds, sample.peakKilobytes,
                    double(sample.peakKilobytes) / double(small.peakKilobytes),
                    sample.seconds < 0.1 && sample.peakKilobytes < 64 * 1024 ? "within the goal"
                                                                             : "OVER the goal");
    }
    return 0;
}
