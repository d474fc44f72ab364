// The flare's three parameters, declared once for the module, its dialog and every host: the
// record the host keeps, the descriptor keys and lens codes of a recorded action, the brightness
// range and the defaults. The settings dialog's control ids stand in resources/resource_ids.h,
// which the resource compiler reads as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "four_cc.h"

// The 12-byte record in the host's parameter handle; the host keeps it between invocations.
struct FlareParameters {
    float centreX;      // fraction of the filter rectangle's width
    float centreY;      // fraction of its height
    int16_t brightness; // percent, kLeastBrightness … kMostBrightness
    int16_t lensType;   // index into kLensCodes
};
static_assert(sizeof(FlareParameters) == 12);
static_assert(offsetof(FlareParameters, centreY) == 4);
static_assert(offsetof(FlareParameters, brightness) == 8);
static_assert(offsetof(FlareParameters, lensType) == 10);

// Descriptor keys: an integer percent, a point of fractions, an enumeration of type 'Lns '.
constexpr uint32_t kKeyBrightness = FourCC("Brgh");
constexpr uint32_t kKeyCentre = FourCC("FlrC");
constexpr uint32_t kKeyLens = FourCC("Lns ");
constexpr uint32_t kLensEnumType = kKeyLens;

// Lens types 0 … 3 with their enumeration codes and the host program's names for them.
constexpr int16_t kLensTypeCount = 4;
constexpr uint32_t kLensCodes[kLensTypeCount] = {FourCC("Zm  "), FourCC("PnVs"), FourCC("Nkn "),
                                                 FourCC("Nkn1")};
constexpr const char* kLensNames[kLensTypeCount] = {"zoom", "movie", "35mm", "105mm"};

constexpr int16_t kLeastBrightness = 10;
constexpr int16_t kMostBrightness = 300;
constexpr int16_t kDefaultBrightness = 100;
constexpr float kDefaultCentre = 0.4f; // both fractions
constexpr int16_t kDefaultLensType = 0;
constexpr FlareParameters kDefaultParameters = {kDefaultCentre, kDefaultCentre, kDefaultBrightness,
                                                kDefaultLensType};

constexpr bool BrightnessInRange(int32_t percent)
{
    return percent >= kLeastBrightness && percent <= kMostBrightness;
}

// Hosts take centres up to ten filtered areas away, and no farther (nor a non-finite one).
constexpr double kCentreLimit = 10;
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

// 'Zm  ', 'PnVs', 'Nkn ' are lens types 0, 1, 2; every other code is 3.
constexpr int16_t LensTypeOfCode(uint32_t code)
{
    for (int16_t type = 0; type < kLensTypeCount - 1; ++type)
        if (code == kLensCodes[type])
            return type;
    return int16_t(kLensTypeCount - 1);
}

// Whether the code is one of the four; a host refuses others, which the module would read as 3.
constexpr bool LensCodeKnown(uint32_t code)
{
    for (const uint32_t known : kLensCodes)
        if (code == known)
            return true;
    return false;
}

// Lens types outside 0 … 2 are written as 'Nkn1'.
constexpr uint32_t LensCodeOfType(int16_t lensType)
{
    return lensType >= 0 && lensType < kLensTypeCount ? kLensCodes[lensType]
                                                      : kLensCodes[kLensTypeCount - 1];
}
