// A full render of each lens on a 6000 × 4000 RGB image through the module's entry point,
// driven as a host drives it (prepare, start, continue until no area is asked for, finish),
// also given as ratios to a copy of the image and a ScreenTable pass over it, measured in the
// same run on the same pool threads.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "baselines.h"
#include "engine/engine.h"
#include "host/flare_globals.h"

extern "C" void ENTRYPOINT1(int16_t selector, void* record, intptr_t* dataSlot, int16_t* result);

namespace {

constexpr int16_t kWidth = 6000, kHeight = 4000;
constexpr int32_t kPixelBytes = 3;
constexpr int32_t kRowBytes = kWidth * kPixelBytes;

uint8_t NeverAbort()
{
    return 0;
}

void IgnoreProgress(int32_t, int32_t) {}

// A dim gradient, so that the blends start from ordinary values.
std::vector<uint8_t> Background()
{
    std::vector<uint8_t> pixels(size_t(kRowBytes) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[size_t(y) * kRowBytes + size_t(x) * kPixelBytes];
            p[0] = uint8_t(20 + 90 * y / kHeight);
            p[1] = uint8_t(30 + 40 * x / kWidth);
            p[2] = uint8_t(110 - 80 * y / kHeight);
        }
    return pixels;
}

// The host: one filter block and data slot kept over all runs, as an editor keeps them.
class BenchHost {
public:
    BenchHost() : background_(Background()), image_(background_)
    {
        block_.abortProc = NeverAbort;
        block_.progressProc = IgnoreProgress;
        block_.planes = 3;
        block_.filterRect = HostRect{0, 0, kHeight, kWidth};
        block_.imageMode = kImageModeRGB;
        block_.colourPlanes = 3;
        block_.hostCapability = 1;
        block_.inputRate = kFixedOne;
        block_.maskRate = kFixedOne;
        block_.parameters = NewHandle(sizeof(FlareParameters));
    }
    ~BenchHost()
    {
        DisposeHandle(block_.parameters);
        DisposePtr(reinterpret_cast<void*>(dataSlot_));
    }

    void Restore()
    {
        std::memcpy(image_.data(), background_.data(), image_.size());
    }

    // One invocation without dialog: the parameters are those the host kept.
    int16_t Render(int16_t lensType, int16_t brightness)
    {
        *ParametersOf(block_.parameters) =
            FlareParameters{kDefaultCentre, kDefaultCentre, brightness, lensType};
        int16_t result = Call(kSelectorPrepare);
        if (result == 0)
            result = Call(kSelectorStart);
        while (result == 0 && (!EmptyRect(&block_.inRect) || !EmptyRect(&block_.outRect))) {
            block_.inData = image_.data(); // only the first row is asked for
            block_.inRowBytes = kRowBytes;
            block_.inColumnBytes = kPixelBytes;
            block_.outData = image_.data();
            block_.outRowBytes = kRowBytes;
            block_.outColumnBytes = kPixelBytes;
            result = Call(kSelectorContinue);
        }
        const int16_t finished = Call(kSelectorFinish);
        return result != 0 ? result : finished;
    }

    std::vector<uint8_t> background_, image_;

private:
    int16_t Call(int16_t selector)
    {
        int16_t result = 0;
        ENTRYPOINT1(selector, &block_, &dataSlot_, &result);
        return result;
    }

    HostFilterBlock block_{};
    intptr_t dataSlot_ = 0;
};

BenchHost& TheHost()
{
    static BenchHost host;
    return host;
}

// The baselines on a pool of the same thread count as the module's.
void RunBaseline(benchmark::State& state, Baseline pass)
{
    BenchHost& host = TheHost();
    RenderState render;
    InitRenderState(&render);
    PrepareRender(&render);
    const BaselineImage image{
        host.background_.data(), host.image_.data(), kWidth, kHeight, kRowBytes,
        render.screenTable};
    for (auto _ : state) {
        RunBaselinePass(render.threads, image, pass);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = PIThreadsGetNumThreads();
    ReleaseRender(&render);
}

void RunLens(benchmark::State& state, int16_t lensType, int16_t brightness)
{
    BenchHost& host = TheHost();
    for (auto _ : state) {
        state.PauseTiming();
        host.Restore();
        state.ResumeTiming();
        if (host.Render(lensType, brightness) != 0)
            state.SkipWithError("the module reported an error");
        benchmark::ClobberMemory();
    }
}

struct LensCase {
    const char* name;
    int16_t lensType;
};
const LensCase kLensCases[] = {{"zoom", 0}, {"movie", 1}, {"35mm", 2}, {"105mm", 3}};
const int16_t kBrightnesses[] = {100, 300};

std::string LensRunName(const LensCase& lens, int16_t brightness)
{
    return std::string("render/") + lens.name + "/brightness:" + std::to_string(brightness);
}

void PrintRatios(const AggregateReporter& reporter)
{
    const double copy = reporter.Time("copy"), table = reporter.Time("table");
    if (copy <= 0 || table <= 0)
        return;
    std::printf("\nMedian time of a full render as a ratio to the baselines:\n");
    std::printf("%-28s %10s %10s %10s\n", "render", "ms", "/ copy", "/ table");
    for (const LensCase& lens : kLensCases)
        for (const int16_t brightness : kBrightnesses) {
            const std::string name = LensRunName(lens, brightness);
            const double time = reporter.Time(name);
            if (time < 0)
                continue;
            std::printf("%-28s %10.1f %10.2f %10.2f\n", name.c_str(), time, time / copy,
                        time / table);
        }
}

} // namespace

int main(int argc, char** argv)
{
    SampleInMilliseconds(benchmark::RegisterBenchmark("copy", RunBaseline, Baseline::kCopy));
    SampleInMilliseconds(benchmark::RegisterBenchmark("table", RunBaseline, Baseline::kTable));
    for (const LensCase& lens : kLensCases)
        for (const int16_t brightness : kBrightnesses)
            SampleInMilliseconds(benchmark::RegisterBenchmark(LensRunName(lens, brightness).c_str(),
                                                              RunLens, lens.lensType, brightness));
    benchmark::Initialize(&argc, argv);
    AggregateReporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
}
