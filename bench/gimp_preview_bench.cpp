// The GIMP plug-in's preview re-render, as a drag in its dialog repeats it: the reduced copy of
// the area restored, the flare rendered by the module (loaded and driven through the shared
// module host), cut by a feathered elliptical selection and marked at its centre, at the
// dialog's default preview size; with ratios to a copy and a ScreenTable pass over the same
// preview on the same pool, and to the 5 ms that keeps a drag fluid.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/module_host/flare_renderer.h"
#include "baselines.h"
#include "engine/engine.h"
#include "gimp/preview_finish.h"
#include "gimp/preview_size.h"

namespace {

constexpr double kBudgetMilliseconds = 5;
// A 12-megapixel photo, reduced to the preview box.
const PreviewSize kPreview = FitPreview(4000, 3000);

uint8_t NeverAbort()
{
    return 0;
}

void IgnoreProgress(int32_t, int32_t) {}

PixelBuffer Reduced()
{
    PixelBuffer image;
    image.Allocate(kPreview.width, kPreview.height, 3);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t* p = image.View().Row(y) + size_t(x) * 3;
            p[0] = uint8_t(20 + 90 * y / image.height);
            p[1] = uint8_t(30 + 40 * x / image.width);
            p[2] = uint8_t(110 - 80 * y / image.height);
        }
    return image;
}

// The ellipse inscribed in the preview, its edge feathered over about 12 pixels.
std::vector<uint8_t> Ellipse()
{
    std::vector<uint8_t> coverage;
    const double a = kPreview.width / 2.0, b = kPreview.height / 2.0;
    for (int32_t y = 0; y < kPreview.height; ++y)
        for (int32_t x = 0; x < kPreview.width; ++x) {
            const double dx = (x + 0.5 - a) / a, dy = (y + 0.5 - b) / b;
            const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(a, b) / 12;
            coverage.push_back(uint8_t(std::lround(255 * std::clamp(inside, 0.0, 1.0))));
        }
    return coverage;
}

struct Preview {
    FlareRenderer renderer;
    PixelBuffer reduced = Reduced(), shown = reduced;
    std::vector<uint8_t> selection = Ellipse();
    bool loaded = false;
};

Preview& ThePreview()
{
    static Preview preview;
    if (!preview.loaded) {
        std::string error;
        preview.loaded = preview.renderer.Load(LENSFLARE_MODULE_PATH, error);
        if (!preview.loaded)
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return preview;
}

void RunBaseline(benchmark::State& state, Baseline pass)
{
    Preview& preview = ThePreview();
    RenderState render;
    InitRenderState(&render);
    PrepareRender(&render);
    const BaselineImage image{
        preview.reduced.pixels.data(), preview.shown.pixels.data(),       preview.shown.width,
        preview.shown.height,          int32_t(preview.shown.RowBytes()), render.screenTable};
    for (auto _ : state) {
        RunBaselinePass(render.threads, image, pass);
        benchmark::ClobberMemory();
    }
    ReleaseRender(&render);
}

void RunPreview(benchmark::State& state, int16_t lensType)
{
    Preview& preview = ThePreview();
    if (!preview.loaded) {
        state.SkipWithError("the module cannot be loaded");
        return;
    }
    FlareRequest parameters;
    parameters.lensType = lensType;
    parameters.brightness = 300;
    for (auto _ : state) {
        preview.shown = preview.reduced;
        const RenderOutcome outcome =
            preview.renderer.Render(preview.shown.View(), parameters, NeverAbort, IgnoreProgress);
        if (!outcome.error.empty())
            state.SkipWithError(outcome.error.c_str());
        CutBySelection(preview.reduced, preview.selection, preview.shown);
        DrawCentreMarker(preview.shown, parameters.centreX * kPreview.width,
                         parameters.centreY * kPreview.height);
        benchmark::ClobberMemory();
    }
}

std::string PreviewRunName(const LensRow& lens)
{
    return std::string("preview/") + lens.name + "/brightness:300";
}

void PrintRatios(const AggregateReporter& reporter)
{
    const double copy = reporter.Time("copy"), table = reporter.Time("table");
    if (copy <= 0 || table <= 0)
        return;
    std::printf("\nMedian time of a %dx%d preview re-render as a ratio to the baselines and to "
                "the %.0f ms budget:\n",
                kPreview.width, kPreview.height, kBudgetMilliseconds);
    std::printf("%-30s %10s %10s %10s %10s\n", "render", "ms", "/ copy", "/ table", "/ budget");
    for (const LensRow& lens : kLenses) {
        const std::string name = PreviewRunName(lens);
        const double time = reporter.Time(name);
        if (time >= 0)
            std::printf("%-30s %10.3f %10.1f %10.1f %10.2f\n", name.c_str(), time, time / copy,
                        time / table, time / kBudgetMilliseconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    SampleInMilliseconds(benchmark::RegisterBenchmark("copy", RunBaseline, Baseline::kCopy));
    SampleInMilliseconds(benchmark::RegisterBenchmark("table", RunBaseline, Baseline::kTable));
    for (const LensRow& lens : kLenses)
        SampleInMilliseconds(
            benchmark::RegisterBenchmark(PreviewRunName(lens).c_str(), RunPreview, lens.type));
    benchmark::Initialize(&argc, argv);
    AggregateReporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
}
