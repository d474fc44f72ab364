// Where --center puts the flare on one picture, as the fraction of the filtered area that
// the module takes: a centre in pixels converted, or the light source found for auto.
#pragma once

#include <optional>
#include <string>

#include "app/cli/options.h"
#include "app/image_files/image/image.h"

struct PictureCentre {
    double x = 0, y = 0; // fractions of the filtered area's width and height
    std::string note;    // what the user is told of a found centre; empty for pixels
};

// False with the reason when the centre lies farther from the area than the module takes.
// [any thread]
bool CentreOnPicture(const CentreOption& centre, const Image& image,
                     const std::optional<ImageArea>& area, PictureCentre* result,
                     std::string& error);
