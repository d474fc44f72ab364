// Finding a picture's brightest light source, so that the flare can sit on the sun: the
// centroid of the largest near-white region of a reduced, slightly blurred copy.
#pragma once

#include <optional>

#include "app/image_files/image/image.h"

struct PixelPoint {
    double x = 0, y = 0;
};

// The light source within `area`, in the image's pixels; none when no near-white region
// stands out (there is none, or it covers much of the area, as an overcast sky does).
// [any thread]
std::optional<PixelPoint> FindLightSource(const Image& image, const ImageArea& area);
