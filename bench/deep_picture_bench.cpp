// The cost of a deep picture beside an 8-bit one: the same flare rendered through the module
// host onto a 12-megapixel picture of 8-bit, 16-bit and float samples (the float one with
// samples above white, so that it also draws the flare on black), with ratios to the 8-bit
// render, which is the module drawing in place.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/module_host/flare_renderer.h"
#include "baselines.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;

uint8_t NeverAbort()
{
    return 0;
}

void IgnoreProgress(int32_t, int32_t) {}

// The picture at each depth, with a pristine copy to restore before every render.
struct Pictures {
    std::vector<uint8_t> eight, sixteen, floats, pristine8, pristine16, pristineFloat;
    FlareRenderer renderer;
    bool loaded = false;

    Pictures()
    {
        const size_t samples = size_t(kWidth) * kHeight * 3;
        pristine8.resize(samples);
        pristine16.resize(samples * 2);
        pristineFloat.resize(samples * 4);
        for (size_t i = 0; i < samples; ++i) {
            const size_t pixel = i / 3, x = pixel % kWidth, y = pixel / kWidth;
            const uint16_t level = uint16_t((x * 7 + y * 13 + (i % 3) * 5000) % 60000 + 2000);
            pristine8[i] = uint8_t(level >> 8);
            std::memcpy(&pristine16[i * 2], &level, 2);
            const float value = i % 97 == 0 ? 3.5f : level / 65535.0f;
            std::memcpy(&pristineFloat[i * 4], &value, 4);
        }
        eight = pristine8;
        sixteen = pristine16;
        floats = pristineFloat;
        std::string error;
        loaded = renderer.Load(LENSFLARE_MODULE_PATH, error);
        if (!loaded)
            std::fprintf(stderr, "%s\n", error.c_str());
    }
};

Pictures& ThePictures()
{
    static Pictures pictures;
    return pictures;
}

void RunRender(benchmark::State& state, SampleType sample)
{
    Pictures& pictures = ThePictures();
    if (!pictures.loaded) {
        state.SkipWithError("the module cannot be loaded");
        return;
    }
    std::vector<uint8_t>& pixels = sample == SampleType::U8    ? pictures.eight
                                   : sample == SampleType::U16 ? pictures.sixteen
                                                               : pictures.floats;
    const std::vector<uint8_t>& pristine = sample == SampleType::U8    ? pictures.pristine8
                                           : sample == SampleType::U16 ? pictures.pristine16
                                                                       : pictures.pristineFloat;
    const ptrdiff_t rowBytes = ptrdiff_t(pixels.size() / kHeight);
    const PixelView view{pixels.data(), kWidth, kHeight, rowBytes, 3, sample};
    const FlareRequest flare{2, 0.35, 0.4, 140};
    for (auto _ : state) {
        state.PauseTiming(); // every render starts from the same picture; not timed
        std::memcpy(pixels.data(), pristine.data(), pixels.size());
        state.ResumeTiming();
        const RenderOutcome outcome =
            pictures.renderer.Render(view, flare, NeverAbort, IgnoreProgress);
        if (!outcome.error.empty())
            state.SkipWithError(outcome.error.c_str());
        benchmark::ClobberMemory();
    }
}

const std::pair<const char*, SampleType> kDepths[] = {
    {"render/8-bit", SampleType::U8},
    {"render/16-bit", SampleType::U16},
    {"render/float", SampleType::F32},
};

void PrintRatios(const AggregateReporter& reporter)
{
    const double eight = reporter.Time("render/8-bit");
    if (eight <= 0)
        return;
    std::printf("\nMedian time of the 35mm flare on a %dx%d RGB picture, as a ratio to the "
                "8-bit render:\n",
                kWidth, kHeight);
    std::printf("%-16s %10s %10s\n", "render", "ms", "/ 8-bit");
    for (const auto& [name, sample] : kDepths) {
        const double time = reporter.Time(name);
        if (time >= 0)
            std::printf("%-16s %10.1f %10.2f\n", name, time, time / eight);
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [name, sample] : kDepths)
        SampleInMilliseconds(benchmark::RegisterBenchmark(name, RunRender, sample));
    benchmark::Initialize(&argc, argv);
    AggregateReporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
}
