// The colour profile that travels with converted pixels.
#pragma once

#include "app/image_files/image/image.h"

// A profile describes one colour space; after greyscale became RGB a grey profile would lie.
void KeepOnlyRgbProfile(ImageMetadata& metadata);
