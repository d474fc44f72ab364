// Images of one sample depth made from another, for formats that hold less (JPEG and WebP 8
// bits, PNG 16), and the depths' names for messages.
#pragma once

#include <string>

#include "app/image_files/image/image.h"

// "8-bit", "16-bit", "32-bit float".
const char* DepthName(SampleDepth depth);

// The image at a shallower depth, metadata and all: a 16-bit sample becomes its high byte, as
// --convert and the Windows Imaging Component take one; a float is cut to 0 … 1 and rounded.
// Throws std::bad_alloc.
Image WithShallowerDepth(const Image& image, SampleDepth depth);
