// The size of the dialog's preview: the filtered area fitted to the preview's box, reduced or,
// for a small selection, enlarged up to a limit. The box starts at a default square and grows
// with the dialog.
#pragma once

#include <cstdint>

constexpr int32_t kPreviewSide = 400;  // the box the dialog opens with
constexpr double kMostEnlargement = 8; // a tiny selection stays recognisable as pixels

struct PreviewSize {
    int32_t width = 0, height = 0;
    double scale = 1; // preview pixels per pixel of the area
};

PreviewSize FitPreview(int32_t width, int32_t height, int32_t boxWidth = kPreviewSide,
                       int32_t boxHeight = kPreviewSide);
