// A full render of each lens on a 6000 × 4000 RGB image through the module's entry point,
// driven as a host drives it (prepare, start, continue until no area is asked for, finish),
// also given as ratios to a copy of the image and a ScreenTable pass over it, measured in the
// same run on the same pool threads.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/stamp_layout.h"
#include "host/flare_globals.h"
#include "host/host_records.h"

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
        *ParametersOf(block_.parameters) = FlareParameters{0.4f, 0.4f, brightness, lensType};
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

// ---- Baselines on a pool of the same thread count, split into the stampings' row bands ----
struct BaselineJob {
    BenchHost* host;
    const uint8_t* screenTable;
    RowBand band;
};

void CopyRows(void* block, int16_t) // [worker-thread]
{
    const auto& job = *static_cast<BaselineJob*>(block);
    const size_t first = size_t(job.band.firstRow) * kRowBytes;
    const size_t count = size_t(job.band.endRow - job.band.firstRow) * kRowBytes;
    std::memcpy(job.host->image_.data() + first, job.host->background_.data() + first, count);
}

void BlendConstantRows(void* block, int16_t) // [worker-thread]
{
    const auto& job = *static_cast<BaselineJob*>(block);
    for (int32_t r = job.band.firstRow; r < job.band.endRow; ++r) {
        uint8_t* pixel = job.host->image_.data() + size_t(r) * kRowBytes;
        for (int32_t j = 0; j < kWidth; ++j, pixel += kPixelBytes) {
            pixel[0] = ScreenBlend(job.screenTable, pixel[0], 30);
            pixel[1] = ScreenBlend(job.screenTable, pixel[1], 20);
            pixel[2] = ScreenBlend(job.screenTable, pixel[2], 10);
        }
    }
}

void RunBaseline(benchmark::State& state, PIThreadsProc rows)
{
    BenchHost& host = TheHost();
    FlareGlobals globals{};
    BuildScreenTable(&globals);
    PIThreadPool* pool = PIThreadsInit(int32_t(sizeof(BaselineJob)));
    const int32_t threads = PIThreadsGetNumThreads();
    for (int32_t t = 0; t < threads; ++t)
        *static_cast<BaselineJob*>(PIThreadsGetParamsPtr(pool, t)) =
            BaselineJob{&host, globals.screenTable, BandOfThread(kHeight, threads, t)};
    for (auto _ : state) {
        PIThreadsDoAll(0, pool, rows);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    PIThreadsEndThreads(pool);
    DisposePtr(globals.screenTable);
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

// Keeps each run's median so that the ratios can be printed after the usual table.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void PrintRatios(const MedianReporter& reporter)
{
    const auto copy = reporter.medians.find("copy");
    const auto table = reporter.medians.find("table");
    if (copy == reporter.medians.end() || table == reporter.medians.end())
        return;
    std::printf("\nMedian time of a full render as a ratio to the baselines:\n");
    std::printf("%-28s %10s %10s %10s\n", "render", "ms", "/ copy", "/ table");
    for (const LensCase& lens : kLensCases)
        for (const int16_t brightness : kBrightnesses) {
            const auto found = reporter.medians.find(LensRunName(lens, brightness));
            if (found == reporter.medians.end())
                continue;
            std::printf("%-28s %10.1f %10.2f %10.2f\n", found->first.c_str(), found->second,
                        found->second / copy->second, found->second / table->second);
        }
}

void Register(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    Register(benchmark::RegisterBenchmark("copy", RunBaseline, CopyRows));
    Register(benchmark::RegisterBenchmark("table", RunBaseline, BlendConstantRows));
    for (const LensCase& lens : kLensCases)
        for (const int16_t brightness : kBrightnesses)
            Register(benchmark::RegisterBenchmark(LensRunName(lens, brightness).c_str(), RunLens,
                                                  lens.lensType, brightness));
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
}
