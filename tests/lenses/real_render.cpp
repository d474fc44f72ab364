// The real-engine render of the lens tests: ScreenTable, distance table, profile arrays sized
// as the filtering run sizes them, a pool and a host whose callbacks the test controls.
#include "real_render.h"

#include <algorithm>
#include <memory>

#include "abi/flare_parameters.h"
#include "engine/engine.h"
#include "engine/stamp_jobs.h"
#include "lenses/lenses.h"
#include "support/plugin_testing.h"

namespace {

constexpr size_t kGuardBytes = 4096;
constexpr uint8_t kGuardValue = 0xA5;

bool abortAnswer = false;
int progressReports = 0;

uint8_t AnswerAbort()
{
    return abortAnswer ? 1 : 0;
}

void CountProgress(int32_t, int32_t)
{
    ++progressReports;
}

int32_t ProfileLength(int width, int percent, float brightness)
{
    if (percent <= 100)
        return 16 * width;
    return int32_t(double(width) * double(brightness) * 10.0);
}

} // namespace

std::vector<uint8_t> BackgroundPixels(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(20 + 90 * y / std::max(height, 1));
            p[1] = uint8_t(30 + (x * 3 + y) % 60);
            p[2] = uint8_t(110 - 80 * y / std::max(height, 1));
        }
    return pixels;
}

RenderOutcome RenderWithEngine(const RenderRequest& request)
{
    const size_t imageBytes = size_t(request.width) * request.height * 3;
    std::vector<uint8_t> buffer = BackgroundPixels(request.width, request.height);
    buffer.resize(imageBytes + kGuardBytes, kGuardValue);

    HostFilterBlock block{};
    block.abortProc = AnswerAbort;
    block.progressProc = CountProgress;
    abortAnswer = request.hostAborts;
    progressReports = 0;

    auto globals = std::make_unique<FlareGlobals>(); // value-initialised: all zero
    globals->hostBlock = &block;
    InitHypotTable(globals->hypotTable);
    BuildScreenTable(globals.get());
    PITestingSetThreadCount(request.threads);
    globals->threads = PIThreadsInit(kStampJobBlockSize);
    PITestingSeedRandom(request.seed);

    FlareSpec& spec = globals->spec;
    spec.width = int16_t(request.width);
    spec.height = int16_t(request.height);
    spec.rowBytes = request.width * 3;
    spec.pixelBytes = 3;
    spec.pixels = buffer.data();
    spec.brightness = BrightnessFactor(int16_t(request.brightnessPercent));
    spec.centreX = request.centreX;
    spec.centreY = request.centreY;
    globals->imageWidth = request.width;
    globals->imageHeight = request.height;
    globals->profileLength =
        ProfileLength(request.width, request.brightnessPercent, spec.brightness);
    // Not cleared, as in the filtering run: the first profile must replace what lies there.
    std::vector<uint8_t> red(size_t(globals->profileLength), 0x5A);
    std::vector<uint8_t> green = red, blue = red, scratch = red;
    globals->red = red.data();
    globals->green = green.data();
    globals->blue = blue.data();
    globals->scratch = scratch.data();

    RenderLens(int16_t(request.lensType), &spec, globals.get());

    RenderOutcome outcome;
    outcome.result = globals->result;
    outcome.progressReports = progressReports;
    outcome.guardIntact = std::all_of(buffer.begin() + imageBytes, buffer.end(),
                                      [](uint8_t b) { return b == kGuardValue; });
    buffer.resize(imageBytes);
    outcome.pixels = std::move(buffer);

    PIThreadsEndThreads(globals->threads);
    DisposePtr(globals->screenTable);
    PITestingSetThreadCount(0);
    return outcome;
}
