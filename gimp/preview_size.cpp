// Fitting the filtered area into the preview box.
#include "gimp/preview_size.h"

#include <algorithm>

// The tightest of three limits sets one scale for both sides: 2000 × 3 in a 400 box gives 0.2, so
// 400 × 1, not 0.
PreviewSize FitPreview(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight)
{
    PreviewSize size;
    size.scale = std::min({kMostEnlargement, double(std::max(1, boxWidth)) / width,
                           double(std::max(1, boxHeight)) / height});
    size.width = std::max(1, int32_t(width * size.scale));
    size.height = std::max(1, int32_t(height * size.scale));
    return size;
}
