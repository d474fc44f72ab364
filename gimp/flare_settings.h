// The plug-in's parameters as GIMP hands them (centre in pixels of the drawable) and their
// conversion to what the module reads (centre as fractions of the filtered area).
#pragma once

#include <cstdint>
#include <string>

#include "abi/flare_parameters.h"
#include "app/image_files/image.h"

struct FlareSettings {
    int32_t lens = kDefaultLensType; // the procedure's lens numbers are the module's lens types
    double centreX = 0, centreY = 0; // pixels of the drawable
    int32_t brightness = kDefaultBrightness;
};

struct ModuleParameters {
    int16_t lensType = kDefaultLensType;
    double centreX = kDefaultCentre, centreY = kDefaultCentre; // fractions of the filtered area
    int32_t brightness = kDefaultBrightness;
};

// The module's own defaults, placed in this area.
FlareSettings DefaultSettings(const ImageArea& area);
// Empty when the settings can be applied to this area; otherwise why not, in one line.
std::string SettingsRefusal(const FlareSettings& settings, const ImageArea& area);
ModuleParameters ParametersInArea(const FlareSettings& settings, const ImageArea& area);
