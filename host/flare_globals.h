// The module's persistent state (kept in the host's data slot) and the render request that
// every lens model reads. Engine and lenses see these two records, never a host record.
#pragma once

#include <cstdint>

#include "support/plugin.h"

struct HostFilterBlock;

// The 12-byte record in the host's parameter handle; the host keeps it between invocations.
struct FlareParameters {
    float centreX;      // fraction of the filter rectangle's width
    float centreY;      // fraction of its height
    int16_t brightness; // percent, 10 … 300
    int16_t lensType;   // 0 zoom, 1 movie prime, 2 35mm prime, 3 105mm prime
};
static_assert(sizeof(FlareParameters) == 12);

struct FlareSpec {
    int16_t lensType;
    int16_t height;
    int16_t width;
    int32_t rowBytes;
    int32_t pixelBytes;
    uint8_t* pixels;
    float brightness; // brightness percent × 0.01f
    float centreX;
    float centreY;
};

struct FlareGlobals {
    PIThreadPool* threads;
    int16_t result;
    int16_t previewCentre[2]; // x, y in preview pixels
    int16_t brightness;       // the dialog's working brightness
    int16_t previewWidth;
    int16_t previewHeight;
    int32_t imageHeight;
    int32_t imageWidth;
    int32_t profileLength;
    uint8_t* red;
    uint8_t* green;
    uint8_t* blue;
    uint8_t* scratch;
    uint8_t* screenTable;
    uint8_t* previewSource;
    int16_t previewRect[4]; // top, left, bottom, right
    uint8_t dialogPending;
    FlareSpec spec;
    void* hostBlock; // HostFilterBlock, or HostAboutRecord for selector 0
    uint8_t hypotTable[kHypotTableSize];
};

// The record of the parameter handle, dereferenced afresh at every access.
inline FlareParameters* ParametersOf(void** handle)
{
    return static_cast<FlareParameters*>(*handle);
}
