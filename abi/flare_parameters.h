// The record of the flare's three parameters that the host keeps, and the keys, ranges,
// defaults and lens codes the module reads them by, all taken from flare_parameter_table.h.
// The settings dialog's control ids stand in resources/resource_ids.h, which the resource
// compiler reads as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flare_parameter_table.h"

// The 12-byte record in the host's parameter handle; the host keeps it between invocations.
struct FlareParameters {
    float centreX;      // fraction of the filter rectangle's width
    float centreY;      // fraction of its height
    int16_t brightness; // percent, kLeastBrightness … kMostBrightness
    int16_t lensType;   // the type of a row of kLenses
};
static_assert(sizeof(FlareParameters) == 12);
static_assert(offsetof(FlareParameters, centreY) == 4);
static_assert(offsetof(FlareParameters, brightness) == 8);
static_assert(offsetof(FlareParameters, lensType) == 10);

// Descriptor keys: an integer percent, a point of fractions, an enumeration of type 'Lns '.
constexpr uint32_t kKeyBrightness = kBrightnessRow.key;
constexpr uint32_t kKeyCentre = kCentreRow.key;
constexpr uint32_t kKeyLens = kLensRow.key;
constexpr uint32_t kLensEnumType = kKeyLens;

constexpr int16_t kLeastBrightness = int16_t(kBrightnessRow.least);
constexpr int16_t kMostBrightness = int16_t(kBrightnessRow.most);
constexpr int16_t kDefaultBrightness = int16_t(kBrightnessRow.byDefault);
constexpr float kDefaultCentre = float(kCentreRow.byDefault); // both fractions
constexpr int16_t kDefaultLensType = int16_t(kLensRow.byDefault);
constexpr FlareParameters kDefaultParameters = {kDefaultCentre, kDefaultCentre, kDefaultBrightness,
                                                kDefaultLensType};

constexpr bool BrightnessInRange(int32_t percent)
{
    return percent >= kLeastBrightness && percent <= kMostBrightness;
}

constexpr double kCentreLimit = kCentreRow.most;
static_assert(kCentreRow.least == -kCentreLimit);
constexpr bool CentreInRange(double x, double y)
{
    return x >= -kCentreLimit && x <= kCentreLimit && y >= -kCentreLimit && y <= kCentreLimit;
}

// The factor every lens recipe scales its light by: percent × 0.01 in single precision, the
// constant itself single precision (the rounding is part of the output bytes).
constexpr float BrightnessFactor(int16_t percent)
{
    return float(percent) * 0.01f;
}

// Each lens's code is its type; every other code is kLensTypeOfOtherCodes.
constexpr int16_t LensTypeOfCode(uint32_t code)
{
    for (const LensRow& lens : kLenses)
        if (code == lens.code)
            return lens.type;
    return kLensTypeOfOtherCodes;
}

// Whether the code is one of the lenses'; a host refuses others, which the module would read
// as kLensTypeOfOtherCodes.
constexpr bool LensCodeKnown(uint32_t code)
{
    for (const LensRow& lens : kLenses)
        if (code == lens.code)
            return true;
    return false;
}

// Lens types out of range are written as kLensTypeOfOtherCodes.
constexpr uint32_t LensCodeOfType(int16_t lensType)
{
    return kLenses[lensType >= 0 && lensType < kLensTypeCount ? lensType : kLensTypeOfOtherCodes]
        .code;
}
