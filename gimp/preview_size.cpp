// Fitting the filtered area into the preview box.
#include "gimp/preview_size.h"

#include <algorithm>

PreviewSize FitPreview(int32_t width, int32_t height)
{
    PreviewSize size;
    size.scale = std::min(1.0, double(kPreviewSide) / std::max(width, height));
    size.width = std::max(1, int32_t(width * size.scale));
    size.height = std::max(1, int32_t(height * size.scale));
    return size;
}
