// Pictures with suns at known places, for the tests of --center auto.
#pragma once

#include <vector>

#include "app/image_files/image/image.h"

struct Sun {
    double x, y, radius; // pixels
};

// A dusky sky (luminance up to about 190) with grain, and white suns fading into a glow as
// wide as their radius.
Image SkyWithSuns(int32_t width, int32_t height, const std::vector<Sun>& suns, int channels = 3);

// docs/photo.png, the README's photograph: clouds lit by a low sun, no sun in the picture.
Image ReadmePhotograph();
std::string ReadmePhotographPath();
