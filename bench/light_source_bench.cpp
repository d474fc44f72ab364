// What --center auto adds to a run: the light-source finder on a 6000 × 4000 photograph, as a
// ratio to a copy of its pixels and to reading it from a JPEG, both measured in the same run.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/cli/light_source.h"
#include "app/image_files/image_io.h"
#include "baselines.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

// A sky with grain and a sun, so that the finder does all its work.
Image Photograph()
{
    Image image;
    image.width = kWidth;
    image.height = kHeight;
    // The size comes from RowBytes(), so the width has to be set before this line.
    image.pixels.resize(image.RowBytes() * kHeight);
    uint32_t grain = 1;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // A linear congruential generator with a fixed seed, so each run sees the same
            // picture. The unsigned product wraps modulo 2^32, and the shift by 28 below keeps the
            // top four bits, a grain of 0 to 15.
            grain = grain * 1103515245u + 12345u;
            const int dx = x - 4500, dy = y - 700;
            // A saturated disc of radius 40 pixels centred at (4500, 700). The sky stays darker:
            // in the last row red reaches at most 60 + 129 + 15 = 204, so the casts do not wrap
            // and 255 belongs to the sun alone.
            const bool sun = dx * dx + dy * dy < 40 * 40;
            uint8_t* pixel = image.Row(y) + size_t(x) * 3;
            pixel[0] = sun ? 255 : uint8_t(60 + 130 * y / kHeight + (grain >> 28));
            pixel[1] = sun ? 255 : uint8_t(80 + 90 * y / kHeight + (grain >> 28));
            pixel[2] = sun ? 255 : uint8_t(150 + (grain >> 28));
        }
    return image;
}

const Image& SharedPhotograph()
{
    // Built on the first call and then shared, so the benchmarks work on the same pixels and
    // building them stays out of the timed loops.
    static const Image image = Photograph();
    return image;
}

std::string JpegPath()
{
    // The lambda runs once, on the first call; later calls return the stored path without writing
    // again.
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "lensflare-light-source-bench.jpg").string();
        WriteOptions options;
        options.format = ImageFormat::Jpeg;
        std::string error;
        if (!WriteImage(file, SharedPhotograph(), error, options))
            std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.c_str());
        return file;
    }();
    return path;
}

void Copy(benchmark::State& state)
{
    const Image& image = SharedPhotograph();
    // Allocated and zeroed before the loop, so that the timing covers the copying and not the
    // first touch of the memory.
    std::vector<uint8_t> copy(image.pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.pixels.data(), copy.size());
        // Makes the result count as used, so the compiler cannot drop the memcpy.
        benchmark::DoNotOptimize(copy.data());
    }
}

void ReadJpeg(benchmark::State& state)
{
    // Fetched before the loop because the first call also encodes and writes the JPEG.
    const std::string path = JpegPath();
    for (auto _ : state) {
        // A new image on each pass, so no pixel buffer from the previous read can be reused.
        Image image;
        std::string error;
        benchmark::DoNotOptimize(ReadImage(path, image, error));
    }
}

void FindLight(benchmark::State& state)
{
    const Image& image = SharedPhotograph();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindLightSource(image, ImageArea{0, 0, kWidth, kHeight}));
}

} // namespace

int main(int argc, char** argv)
{
    // The names given here are the keys by which the reporter's times are looked up below, so both
    // places must change together.
    SampleInMilliseconds(benchmark::RegisterBenchmark("copy", Copy));
    SampleInMilliseconds(benchmark::RegisterBenchmark("read jpeg", ReadJpeg));
    SampleInMilliseconds(benchmark::RegisterBenchmark("light source", FindLight));
    benchmark::Initialize(&argc, argv);
    AggregateReporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.Time("copy"), read = reporter.Time("read jpeg"),
                 find = reporter.Time("light source");
    // Requiring three positive times also keeps the ratios from dividing by zero.
    if (copy > 0 && read > 0 && find > 0)
        std::printf("\nlight source on 6000 x 4000: %.1f ms, %.2f x a copy of the pixels, %.2f x "
                    "reading the JPEG\n",
                    find, find / copy, find / read);
    // Removed only after the run, since the library may enter ReadJpeg several times while it
    // settles the iteration count.
    std::filesystem::remove(JpegPath());
    benchmark::Shutdown();
}
