// numpy arrays of height × width × 3 or 4 samples (uint8, uint16 or float32) as the module
// host's pixel views.
#pragma once

#include <pybind11/numpy.h>

#include "app/module_host/pixel_view.h"

// [python-thread] A new C-contiguous array with the picture's shape, dtype and pixels, read
// through any strides (a Pillow image's array is read-only, a slice is not contiguous).
// TypeError for an array of another shape or sample type; ValueError for one the module
// cannot take (a side too long, or no pixels), before anything is allocated.
pybind11::array CopyOfPicture(const pybind11::array& picture);

// [python-thread] A new black RGB array of this size, with the same checks.
pybind11::array BlackPicture(pybind11::handle width, pybind11::handle height);

// The view of an array that CopyOfPicture or BlackPicture made.
PixelView ViewOf(pybind11::array& picture);
