// Renders a lens with the real engine and the support library's pool onto an RGB buffer,
// set up as the filtering run sets it up, with guard bytes after the image.
#pragma once

#include <cstdint>
#include <vector>

struct RenderRequest {
    int lensType = 0;
    int width = 160;
    int height = 120;
    int brightnessPercent = 100;
    float centreX = 0.4f;
    float centreY = 0.4f;
    int threads = 0;         // 0: the machine's count
    bool hostAborts = false; // the host's abort callback answers true throughout
};

struct RenderOutcome {
    std::vector<uint8_t> pixels; // the image only, without the guard
    bool guardIntact = true;     // nothing was written past the image
    int result = 0;
    int progressReports = 0;
};

// A repeatable picture to draw on: smooth gradients, like a dim photograph.
std::vector<uint8_t> BackgroundPixels(int width, int height);

RenderOutcome RenderWithEngine(const RenderRequest& request);
