// Checking the procedure's parameters and placing the centre in the filtered area.
#include "gimp/flare_settings.h"

#include <cmath>

namespace {

// The host program takes centres up to ten areas away; a flare farther off shows nothing.
constexpr double kFarthestFraction = 10;

} // namespace

// The module's default centre as the decimal it stands for, so that the centre lands on
// whole pixels where it can; it reaches the module as the same single-precision value.
constexpr double kDefaultCentreFraction = 0.4;
static_assert(float(kDefaultCentreFraction) == kDefaultCentre);

FlareSettings DefaultSettings(const ImageArea& area)
{
    FlareSettings settings;
    settings.centreX = area.x + kDefaultCentreFraction * area.width;
    settings.centreY = area.y + kDefaultCentreFraction * area.height;
    return settings;
}

std::string SettingsRefusal(const FlareSettings& settings, const ImageArea& area)
{
    if (settings.lens < 0 || settings.lens >= kLensTypeCount)
        return "lens must be 0 (zoom), 1 (movie prime), 2 (35mm) or 3 (105mm), not " +
               std::to_string(settings.lens);
    if (!BrightnessInRange(settings.brightness))
        return "brightness must be from 10 to 300, not " + std::to_string(settings.brightness);
    if (!std::isfinite(settings.centreX) || !std::isfinite(settings.centreY))
        return "center-x and center-y must be numbers";
    const ModuleParameters parameters = ParametersInArea(settings, area);
    if (std::fabs(parameters.centreX) > kFarthestFraction ||
        std::fabs(parameters.centreY) > kFarthestFraction)
        return "the centre lies more than ten times the filtered area's size away from it";
    return "";
}

ModuleParameters ParametersInArea(const FlareSettings& settings, const ImageArea& area)
{
    ModuleParameters parameters;
    parameters.lensType = int16_t(settings.lens);
    parameters.centreX = (settings.centreX - area.x) / area.width;
    parameters.centreY = (settings.centreY - area.y) / area.height;
    parameters.brightness = settings.brightness;
    return parameters;
}
