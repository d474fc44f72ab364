// What the preview adds to the module's render: the selection's cut, as GIMP will blend the
// result into the drawable, and a marker at the flare's centre.
#pragma once

#include <cstdint>
#include <vector>

#include "app/module_host/pixel_view.h"

// Each pixel of `rendered` between itself and `unfiltered` by the selection's coverage
// (0 … 255, one byte a pixel), mixed in linear light as GIMP merges a filter's result with the
// selection; alpha, which the flare leaves, is kept. An empty coverage is the whole area.
void CutBySelection(const PixelBuffer& unfiltered, const std::vector<uint8_t>& coverage,
                    PixelBuffer& rendered);
// A small cross, dark with a light core and opaque so that it shows on any picture, centred on
// the pixel at x, y; the parts beyond the preview are left out.
void DrawCentreMarker(PixelBuffer& preview, double x, double y);
