// Checking the settings against the parameter table and placing the centre in the filtered
// area.
#include "app/module_host/flare_settings.h"

#include <cmath>

#include "app/module_host/parameter_texts.h"

// Accepts a lens by its exact, case-sensitive name or by its type in plain decimal, so "1" can
// match where "01" does not. The output is left alone when nothing matches.
bool LensByName(const std::string& text, int16_t* lensType)
{
    for (const LensRow& lens : kLenses)
        if (text == lens.name || text == std::to_string(lens.type)) {
            *lensType = lens.type;
            return true;
        }
    return false;
}

// Both fractions are written even when the answer is false, which lets RequestInArea use this
// purely for the conversion.
bool CentreInArea(double x, double y, const PixelArea& area, double* fractionX, double* fractionY)
{
    *fractionX = CentreFraction(x, area.x, area.width);
    *fractionY = CentreFraction(y, area.y, area.height);
    return CentreInRange(*fractionX, *fractionY);
}

std::string CentreTooFar()
{
    // Stops the build if the limit changes without the wording below.
    static_assert(kCentreLimit == 10, "the message says ten");
    return "lies more than ten times the filtered area's size away from it";
}

// The 64-bit parameters keep the sum of two 32-bit values from wrapping. An area may end exactly
// at kMaxViewSide.
bool AreaWellFormed(int64_t x, int64_t y, int64_t width, int64_t height)
{
    return x >= 0 && y >= 0 && width >= 1 && height >= 1 && x + width <= kMaxViewSide &&
           y + height <= kMaxViewSide;
}

// Checks just the right and bottom edges: in a picture 100 wide, an area 10 wide fits at 90 but
// not at 91. Negative origins are left to AreaWellFormed, so both checks are needed.
bool AreaInPicture(const PixelArea& area, int32_t width, int32_t height)
{
    return int64_t(area.x) + area.width <= width && int64_t(area.y) + area.height <= height;
}

std::string AreaText(const PixelArea& area)
{
    return std::to_string(area.x) + "," + std::to_string(area.y) + "," +
           std::to_string(area.width) + "," + std::to_string(area.height);
}

std::string AreaOutside(int32_t width, int32_t height)
{
    return "lies outside the " + std::to_string(width) + " x " + std::to_string(height) + " image";
}

// The module's default centre as the decimal it stands for, so that the centre lands on
// whole pixels where it can; it reaches the module as the same single-precision value.
FlareSettings DefaultSettings(const PixelArea& area)
{
    // Lens and brightness keep the initial values of the struct; only the centre depends on the
    // area.
    FlareSettings settings;
    settings.centreX = CentrePixel(kCentreRow.byDefault, area.x, area.width);
    settings.centreY = CentrePixel(kCentreRow.byDefault, area.y, area.height);
    return settings;
}

// Returns the first problem found, or an empty string when the settings can be used.
std::string SettingsRefusal(const FlareSettings& settings, const PixelArea& area)
{
    if (settings.lens < 0 || settings.lens >= kLensTypeCount)
        return std::string(kLensRow.name) + " must be " + LensNumbersText() + ", not " +
               std::to_string(settings.lens);
    if (!BrightnessInRange(settings.brightness))
        return std::string(kBrightnessRow.name) + " must be from " + LeastText(kBrightnessRow) +
               " to " + MostText(kBrightnessRow) + ", not " + std::to_string(settings.brightness);
    // Tested before the distance, so that infinities and NaN get their own message and never enter
    // the fraction arithmetic.
    if (!std::isfinite(settings.centreX) || !std::isfinite(settings.centreY))
        return std::string(kCentreRow.name) + "-x and " + kCentreRow.name + "-y must be numbers";
    double x = 0, y = 0;
    if (!CentreInArea(settings.centreX, settings.centreY, area, &x, &y))
        return "the centre " + CentreTooFar();
    return "";
}

// Expects settings that SettingsRefusal has accepted: the lens is narrowed to 16 bits and the
// range answer of CentreInArea is ignored here.
FlareRequest RequestInArea(const FlareSettings& settings, const PixelArea& area)
{
    FlareRequest request;
    request.lensType = int16_t(settings.lens);
    CentreInArea(settings.centreX, settings.centreY, area, &request.centreX, &request.centreY);
    request.brightness = settings.brightness;
    return request;
}

// The reverse of RequestInArea, turning fractions back into picture coordinates; it needs the same
// area to arrive at the same centre.
FlareSettings SettingsInArea(const FlareRequest& request, const PixelArea& area)
{
    FlareSettings settings;
    settings.lens = request.lensType;
    settings.centreX = CentrePixel(request.centreX, area.x, area.width);
    settings.centreY = CentrePixel(request.centreY, area.y, area.height);
    settings.brightness = request.brightness;
    return settings;
}
