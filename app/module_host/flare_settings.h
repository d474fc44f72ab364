// The flare's settings as hosts take them from people and scripts (a lens by name or number,
// the centre in pixels of the picture, brightness), the checks every host shares with their
// messages, and the conversion to the request the module reads (the centre as fractions of
// the filtered area).
#pragma once

#include <cstdint>
#include <string>

#include "abi/flare_parameters.h"
#include "app/module_host/pixel_view.h"

struct FlareSettings {
    int32_t lens = kDefaultLensType; // a lens type of kLenses
    double centreX = 0, centreY = 0; // pixels of the picture
    int32_t brightness = kDefaultBrightness;
};

struct FlareRequest {
    int16_t lensType = kDefaultLensType;
    double centreX = kDefaultCentre, centreY = kDefaultCentre; // fractions of the filtered area
    int32_t brightness = kDefaultBrightness;
};

// A lens by its name or by its number, as kLenses has them; false for anything else.
bool LensByName(const std::string& text, int16_t* lensType);

// The centre in pixels as fractions of the filtered area; false when it lies farther away
// than the module takes (CentreTooFar says so).
bool CentreInArea(double x, double y, const PixelArea& area, double* fractionX, double* fractionY);
// "lies more than ten times the filtered area's size away from it"
std::string CentreTooFar();

// An area from X, Y ≥ 0 of W, H ≥ 1 pixels that the records can hold (AreaExpected says so).
bool AreaWellFormed(int64_t x, int64_t y, int64_t width, int64_t height);
// Whether the area lies inside a width × height picture; AreaOutside says why not.
bool AreaInPicture(const PixelArea& area, int32_t width, int32_t height);
// "X,Y,W,H"
std::string AreaText(const PixelArea& area);
// "lies outside the W x H image"
std::string AreaOutside(int32_t width, int32_t height);

// The module's own defaults, placed in this area.
FlareSettings DefaultSettings(const PixelArea& area);
// Empty when the settings can be applied to this area; otherwise why not, in one line.
std::string SettingsRefusal(const FlareSettings& settings, const PixelArea& area);
FlareRequest RequestInArea(const FlareSettings& settings, const PixelArea& area);
// The other way: the request's centre back in pixels of the picture, as a dialog shows it.
FlareSettings SettingsInArea(const FlareRequest& request, const PixelArea& area);
