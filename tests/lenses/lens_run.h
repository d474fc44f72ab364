// Runs one lens model against the recording engine and answers questions about its calls.
#pragma once

#include <utility>
#include <vector>

#include "recording_engine.h"

struct LensRequest {
    int lensType = 0;
    int width = 1000;
    int height = 800;
    int brightnessPercent = 100;
    float centreX = 0.4f;
    float centreY = 0.4f;
};

struct LensRun {
    std::vector<EngineCall> calls;
    int result = 0;

    std::vector<EngineCall> Of(EngineOp op) const;
    int Count(EngineOp op) const;
    // (done, total) of every progress report, in order.
    std::vector<std::pair<int, int>> Progress() const;
    // Every profile builder call, of any shape, in order.
    std::vector<EngineCall> Builders() const;
};

LensRun RunLens(const LensRequest& request, HostScript script = {});

// The lens types, for tables.
constexpr int kZoom = 0;
constexpr int kMoviePrime = 1;
constexpr int kPrime35mm = 2;
constexpr int kPrime105mm = 3;
