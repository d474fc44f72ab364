// The real-engine render of the lens tests: the engine's render set-up as the filtering run
// makes it, and abort and progress hooks that the test controls.
#include "real_render.h"

#include <algorithm>

#include "abi/entry_point.h"
#include "abi/flare_parameters.h"
#include "engine/engine.h"
#include "lenses/lenses.h"
#include "support/plugin_testing.h"

namespace {

// The guard lies directly behind the last image row, so a write up to 4096 bytes past the end
// shows as a changed value.
constexpr size_t kGuardBytes = 4096;
constexpr uint8_t kGuardValue = 0xA5;

// Shared by the hooks below, which ignore their context pointer. RenderWithEngine sets both before
// each render, so renders must not overlap.
bool abortAnswer = false;
int progressReports = 0;

bool AnswerAbort(void*)
{
    return abortAnswer;
}

void CountProgress(void*, int32_t, int32_t)
{
    ++progressReports;
}

} // namespace

// Depends on the size alone, so a test can call it again to get the untouched picture. Halfway
// down a 120-row image (y = 60) red is 20 + 45 = 65 and blue 110 - 40 = 70; every channel stays
// within a byte.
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
    // Resizing fills only the appended bytes, so the background stays as it is.
    buffer.resize(imageBytes + kGuardBytes, kGuardValue);

    abortAnswer = request.hostAborts;
    progressReports = 0;

    RenderState render;
    InitRenderState(&render);
    // Set after InitRenderState, so that initialisation cannot overwrite the hooks.
    render.callbacks = RenderCallbacks{AnswerAbort, CountProgress, nullptr};
    PITestingSetThreadCount(request.threads);
    const auto percent = int16_t(request.brightnessPercent);
    FlareSpec spec{};
    spec.width = int16_t(request.width);
    spec.height = int16_t(request.height);
    spec.rowBytes = request.width * 3;
    spec.pixelBytes = 3;
    spec.pixels = buffer.data();
    spec.brightness = BrightnessFactor(percent);
    spec.centreX = request.centreX;
    spec.centreY = request.centreY;
    // Profiles are prepared only once PrepareRender has succeeded. On failure the outcome has no
    // pixels and guardIntact false, and the thread count is put back to 0 as on the normal way
    // out.
    if (!PrepareRender(&render) ||
        !PrepareProfiles(&render, ProfileLength(request.width, percent, spec.brightness))) {
        ReleaseRender(&render);
        PITestingSetThreadCount(0);
        return RenderOutcome{{}, false, kResultOutOfMemory, 0};
    }
    // Not cleared, as in the filtering run: the first profile must replace what lies there.
    for (uint8_t* profile : {render.red, render.green, render.blue})
        std::fill(profile, profile + render.profileLength, uint8_t(0x5A));

    RenderLens(int16_t(request.lensType), &spec, &render);

    RenderOutcome outcome;
    outcome.result = render.result;
    outcome.progressReports = progressReports;
    // Must run before the resize below cuts the guard off; after it the pixels compare directly
    // with BackgroundPixels.
    outcome.guardIntact = std::all_of(buffer.begin() + imageBytes, buffer.end(),
                                      [](uint8_t b) { return b == kGuardValue; });
    buffer.resize(imageBytes);
    outcome.pixels = std::move(buffer);

    ReleaseRender(&render);
    PITestingSetThreadCount(0);
    return outcome;
}
