// What a render reads and writes besides the pixels: the render request, the engine's tables,
// profiles and pool, the result, and the caller's abort and progress hooks. The module keeps
// one inside its FlareGlobals; the engine and the lenses see this record and no host record.
#pragma once

#include <cstdint>

#include "support/plugin.h"

// The render request: everything a lens model reads of the image and the parameters.
struct FlareSpec {
    int16_t lensType;
    int16_t height;
    int16_t width;
    int32_t rowBytes;
    int32_t pixelBytes;
    uint8_t* pixels;
    float brightness; // BrightnessFactor of the percent
    float centreX;
    float centreY;
};

// How a render asks its caller whether to stop and tells it how far it has come. A null
// function asks and tells nothing; the module's hooks stay silent while its dialog is pending.
struct RenderCallbacks {
    bool (*shouldAbort)(void* context);                                 // [host-thread]
    void (*reportProgress)(void* context, int32_t done, int32_t total); // [host-thread]
    void* context;
};

struct RenderState {
    PIThreadPool* threads;
    int16_t result; // 1 once the caller asked to stop
    int32_t profileLength;
    uint8_t* red;
    uint8_t* green;
    uint8_t* blue;
    uint8_t* screenTable;
    RenderCallbacks callbacks;
    // Kept for the support library's interface: Hypot takes a table, though its exact root reads
    // none.
    uint8_t hypotTable[kHypotTableSize];
};
