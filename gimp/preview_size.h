// The size of the dialog's preview: the filtered area reduced to fit a square box, never
// enlarged.
#pragma once

#include <cstdint>

constexpr int32_t kPreviewSide = 300;

struct PreviewSize {
    int32_t width = 0, height = 0;
    double scale = 1; // preview pixels per pixel of the area
};

PreviewSize FitPreview(int32_t width, int32_t height);
