// The flare's settings as Python passes them (lens by name or number, centre as fractions or
// pixels, brightness, area), read into the module host's request. Bad values raise TypeError
// or ValueError with the command line's words.
#pragma once

#include <optional>
#include <pybind11/pybind11.h>

#include "app/module_host/flare_settings.h"
#include "app/module_host/pixel_view.h"

struct FlareArguments {
    FlareRequest request;
    bool centreInPixels = false;   // the request's centre is in pixels of the picture until
                                   // PlaceOnPicture makes it fractions of the area
    std::optional<PixelArea> area; // unset: the whole picture
};

// [python-thread] The values alone; the picture's size is checked by PlaceOnPicture.
FlareArguments ReadFlareArguments(pybind11::handle lens, pybind11::handle centre,
                                  pybind11::handle brightness, pybind11::handle area);

// [python-thread] Checks the area against a width × height picture and turns a centre in
// pixels into the fractions of the area that the module reads.
void PlaceOnPicture(FlareArguments& arguments, int32_t width, int32_t height);
