// The built-in demo scene: an evening sky over dark hills, so a flare can be shown without
// an input file.
#pragma once

#include "app/image_files/image/image.h"

Image DemoScene(int32_t width, int32_t height);
