// The engine's per-pixel loops on a 6000 × 4000 RGB image, on all pool threads and on one,
// each also given as a ratio to two baselines measured in the same run on the same buffer:
// a copy of the buffer (the memory floor) and a pass blending a constant through the
// ScreenTable (the cheapest read-modify-write that a blend can be).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "baselines.h"
#include "engine/engine.h"
#include "engine/stamp_jobs.h"
#include "engine/stamp_layout.h"
#include "engine/stamp_workers.h"
#include "reference_stamps.h"
#include "support/plugin_testing.h"

namespace {

constexpr int16_t kWidth = 6000, kHeight = 4000;
constexpr int32_t kPixelBytes = 3;
constexpr int32_t kRowBytes = kWidth * kPixelBytes;

struct Rig {
    Rig() : pristine(size_t(kRowBytes) * kHeight), image(pristine.size()), copy(pristine.size())
    {
        // Photo-like: smooth gradients with a little grain, so the blends see varied values.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const uint32_t grain = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 29;
                    pristine[size_t(y) * kRowBytes + size_t(x) * 3 + size_t(c)] =
                        uint8_t(x / 24 + y / 16 + c * 40 + int32_t(grain));
                }
        image = pristine;
        // No hooks: nothing to ask about aborting, nowhere to report progress.
        InitRenderState(&globals);
        BuildScreenTable(&globals);
        PrepareProfiles(&globals, kWidth * 16);
        spec.width = kWidth, spec.height = kHeight;
        spec.rowBytes = kRowBytes, spec.pixelBytes = kPixelBytes;
        spec.pixels = image.data();
        spec.brightness = 1, spec.centreX = 0.4f, spec.centreY = 0.4f;
        // A glow with a ring over it, wide enough that every pixel of the image gets light.
        BuildGlowProfile(3700, 320, 250, 200, Combine::Replace, &globals);
        BuildRingProfile(1500, 90, 40, 255, Combine::Blend, 200, &globals);
    }
    void StartPool(int32_t threads)
    {
        PIThreadsEndThreads(globals.threads);
        PITestingSetThreadCount(threads);
        globals.threads = PIThreadsInit(kStampJobBlockSize);
    }

    std::vector<uint8_t> pristine, image, copy;
    RenderState globals{};
    FlareSpec spec{};
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

BaselineImage BaselineOf(Rig& rig)
{
    return BaselineImage{rig.image.data(), rig.copy.data(), kWidth,
                         kHeight,          kRowBytes,       rig.globals.screenTable};
}

// ---- The engine -----------------------------------------------------------------------------
// The zoom lens's starburst: 190 streaks of noisy length around the flare centre.
void PaintZoomStarburst(Rig& rig)
{
    const float b = rig.spec.brightness;
    const float fx = kWidth * rig.spec.centreX, fy = kHeight * rig.spec.centreY;
    const float r1 = float(20 * kWidth / 100);
    for (int32_t i = 0; i < 190; ++i) {
        const int32_t theta = i * 8192;
        const int32_t length = int32_t(LatticeNoise(i + 54) * (b * r1 + b * r1) + r1);
        const int32_t fixedLength = length * 65536;
        const int32_t dx = (-FracMul(fixedLength, FracSin(theta))) >> 16;
        const int32_t dy = FracMul(fixedLength, FracCos(theta)) >> 16;
        const float v = float(std::fabs(b * (0.01 - (-0.04f * LatticeNoise(i)))));
        const StreakSegment segment = {fx, fy, fx + dx, fy + dy, v, 1.8f, v, v};
        PaintStreak(&segment, LineStyle::FadeFromStart, &rig.spec, &rig.globals);
    }
}

enum class Pass { kCopy, kTable, kStamp, kJittered, kStreaks, kPlainStamp, kPlainJittered };

void RunPass(benchmark::State& state, Pass pass, int32_t threads)
{
    Rig& rig = TheRig();
    rig.StartPool(threads);
    for (auto _ : state) {
        // Every pass starts from the same picture; the restore is not timed.
        state.PauseTiming();
        rig.image = rig.pristine;
        state.ResumeTiming();
        switch (pass) {
        case Pass::kCopy:
            RunBaselinePass(rig.globals.threads, BaselineOf(rig), Baseline::kCopy);
            break;
        case Pass::kTable:
            RunBaselinePass(rig.globals.threads, BaselineOf(rig), Baseline::kTable);
            break;
        case Pass::kStamp:
            StampProfile(3000, 2000, 3700, &rig.spec, &rig.globals);
            break;
        case Pass::kJittered:
            StampProfileJittered(3000, 2000, 3700, &rig.spec, &rig.globals);
            break;
        case Pass::kStreaks:
            PaintZoomStarburst(rig);
            break;
        case Pass::kPlainStamp:
            ScheduleStamp(3000, 2000, 3700, &rig.spec, &rig.globals, ReferenceStampRows);
            break;
        case Pass::kPlainJittered:
            ScheduleJitteredStamp(3000, 2000, 3700, &rig.spec, &rig.globals,
                                  ReferenceJitteredStampRows);
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = PIThreadsGetNumThreads();
}

const std::pair<const char*, Pass> kPasses[] = {{"copy", Pass::kCopy},
                                                {"table", Pass::kTable},
                                                {"stamp", Pass::kStamp},
                                                {"jittered", Pass::kJittered},
                                                {"streaks", Pass::kStreaks},
                                                // The tests' plain workers: the untuned loops.
                                                {"stamp-plain", Pass::kPlainStamp},
                                                {"jitter-plain", Pass::kPlainJittered}};
const std::pair<const char*, int32_t> kThreadModes[] = {{"all", 0}, {"1", 1}};

std::string RunName(const char* pass, const char* threads)
{
    return std::string(pass) + "/threads:" + threads;
}

void PrintRatios(const AggregateReporter& reporter)
{
    std::printf("\nFastest time as a ratio to the baselines of the same thread count:\n");
    std::printf("%-13s %-8s %10s %10s %10s\n", "pass", "threads", "ms", "/ copy", "/ table");
    for (const auto& [threadName, threads] : kThreadModes) {
        const double copy = reporter.Time(RunName("copy", threadName));
        const double table = reporter.Time(RunName("table", threadName));
        if (copy <= 0 || table <= 0)
            continue;
        for (const auto& [passName, pass] : kPasses) {
            const double time = reporter.Time(RunName(passName, threadName));
            if (time < 0)
                continue;
            std::printf("%-13s %-8s %10.2f %10.2f %10.2f\n", passName, threadName, time,
                        time / copy, time / table);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [threadName, threads] : kThreadModes)
        for (const auto& [passName, pass] : kPasses)
            benchmark::RegisterBenchmark(RunName(passName, threadName).c_str(), RunPass, pass,
                                         threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(7)
                ->ComputeStatistics("min",
                                    [](const std::vector<double>& samples) {
                                        return *std::min_element(samples.begin(), samples.end());
                                    })
                ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    // The fastest sample is the one least disturbed by other work on the machine.
    AggregateReporter reporter("min");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    ReleaseRender(&TheRig().globals);
    benchmark::Shutdown();
}
