// The preview's arithmetic, apart from the window system: where the reduced image sits in
// the preview control, the two bars of the centre marker, and the record for the display
// callback.
#pragma once

#include <cstdint>

#include "abi/filter_record.h"
#include "abi/preview_pixel_map.h"

struct HostFilterBlock;

struct PreviewLayout {
    int16_t scale; // reduction from the image to the preview, at least 1
    int16_t width; // preview size in pixels, each at least 1
    int16_t height;
    int16_t left; // corner of the preview image inside the control's client area
    int16_t top;
};

// The image is reduced by a whole factor until it fits the client area, never enlarged.
PreviewLayout LayOutPreview(int32_t imageWidth, int32_t imageHeight, int32_t clientWidth,
                            int32_t clientHeight);

struct MarkerBar {
    int32_t x, y, width, height; // nothing to draw when width or height is 0
};
struct CentreMarker {
    MarkerBar horizontal, vertical;
};

// The inverted cross, 16 pixels each way from 7 before to 8 after the centre, clipped to the
// preview image (top, left, bottom, right in control coordinates).
CentreMarker CentreMarkerBars(int16_t centreX, int16_t centreY, const int16_t previewRect[4]);

// The map of the host's input buffer, with its masks linked from `masks`.
void BuildPreviewPixelMap(const HostFilterBlock& block, PreviewPixelMap& map,
                          PreviewMaskDescriptor (&masks)[3]);
