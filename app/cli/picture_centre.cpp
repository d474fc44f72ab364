// Pixels are those of the whole picture, as a viewer shows them, also with --area: the
// fraction is taken of the area, so the flare stays where the user saw the sun.
#include "app/cli/picture_centre.h"

#include <cmath>
#include <cstdio>

#include "abi/flare_parameters.h"
#include "app/cli/image_view.h"
#include "app/cli/light_source.h"
#include "app/module_host/flare_settings.h"

namespace {

// Fractions to four digits; pixels in full, so that they can be given back.
std::string Number(double value, int digits = 4)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

} // namespace

bool CentreOnPicture(const CentreOption& centre, const Image& image,
                     const std::optional<ImageArea>& area, PictureCentre* result,
                     std::string& error)
{
    const ImageArea filtered = area.value_or(ImageArea{0, 0, image.width, image.height});
    double x = centre.x, y = centre.y;
    *result = PictureCentre{};
    if (centre.unit == CentreOption::Unit::Auto) {
        const std::optional<PixelPoint> light = FindLightSource(image, filtered);
        if (!light) {
            result->x = result->y = kDefaultCentre;
            result->note = "no light source stands out; the flare takes the default centre " +
                           Number(kDefaultCentre) + "," + Number(kDefaultCentre);
            return true;
        }
        // Whole pixels, so that the centre told can be given back as --center X,Ypx.
        x = std::round(light->x);
        y = std::round(light->y);
    } else if (centre.unit == CentreOption::Unit::Fraction) {
        result->x = x;
        result->y = y;
        return true;
    }
    // The same division as the dialog's for a pixel of its preview, so that a centre in
    // pixels is the fraction P / W exactly as if that fraction had been given.
    const std::string pixels = Number(x, 12) + "," + Number(y, 12) + "px";
    if (!CentreInArea(x, y, filtered, &result->x, &result->y)) {
        error = "--center " + pixels + " " + CentreTooFar();
        return false;
    }
    if (centre.unit == CentreOption::Unit::Auto)
        result->note = "light source at " + pixels + "; the flare centre is " + Number(result->x) +
                       "," + Number(result->y);
    return true;
}
