// The module's persistent state (kept in the host's data slot) and the render request that
// every lens model reads. Engine and lenses see these two records, never a host record.
#pragma once

#include <cstdint>

#include "abi/flare_parameters.h"
#include "support/plugin.h"

struct HostFilterBlock;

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

struct FlareGlobals {
    PIThreadPool* threads;
    int16_t result;
    int16_t previewCentre[2];       // x, y in preview pixels
    FlareParameters dialogSettings; // what the settings dialog is editing (dialog/dialog_model.h)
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
