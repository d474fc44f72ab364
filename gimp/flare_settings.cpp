// Checking the procedure's parameters and placing the centre in the filtered area.
#include "gimp/flare_settings.h"

#include <cmath>

#include "app/module_host/parameter_texts.h"

// The module's default centre as the decimal it stands for, so that the centre lands on
// whole pixels where it can; it reaches the module as the same single-precision value.
FlareSettings DefaultSettings(const ImageArea& area)
{
    FlareSettings settings;
    settings.centreX = CentrePixel(kCentreRow.byDefault, area.x, area.width);
    settings.centreY = CentrePixel(kCentreRow.byDefault, area.y, area.height);
    return settings;
}

std::string SettingsRefusal(const FlareSettings& settings, const ImageArea& area)
{
    if (settings.lens < 0 || settings.lens >= kLensTypeCount)
        return std::string(kLensRow.name) + " must be " + LensNumbersText() + ", not " +
               std::to_string(settings.lens);
    if (!BrightnessInRange(settings.brightness))
        return std::string(kBrightnessRow.name) + " must be from " + LeastText(kBrightnessRow) +
               " to " + MostText(kBrightnessRow) + ", not " + std::to_string(settings.brightness);
    if (!std::isfinite(settings.centreX) || !std::isfinite(settings.centreY))
        return std::string(kCentreRow.name) + "-x and " + kCentreRow.name + "-y must be numbers";
    const ModuleParameters parameters = ParametersInArea(settings, area);
    if (!CentreInRange(parameters.centreX, parameters.centreY))
        return "the centre lies more than ten times the filtered area's size away from it";
    return "";
}

ModuleParameters ParametersInArea(const FlareSettings& settings, const ImageArea& area)
{
    ModuleParameters parameters;
    parameters.lensType = int16_t(settings.lens);
    parameters.centreX = CentreFraction(settings.centreX, area.x, area.width);
    parameters.centreY = CentreFraction(settings.centreY, area.y, area.height);
    parameters.brightness = settings.brightness;
    return parameters;
}
