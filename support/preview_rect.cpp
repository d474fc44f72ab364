// The preview rectangle: the filter rectangle reduced by the smallest whole factor that
// fits the preview control.
#include "preview_rect.h"

#include "abi/filter_record.h"
#include "plugin.h"

PLUGIN_API uint8_t CheckProxiesSupported(void* displayCallback)
{
    return displayCallback != nullptr;
}

int32_t PreviewScale(int32_t imageWidth, int32_t imageHeight, int32_t clientWidth,
                     int32_t clientHeight)
{
    // A client area without a width or height would make the divisions below divide by zero.
    if (clientWidth < 1 || clientHeight < 1)
        return 1;
    int32_t scale = imageWidth / clientWidth;
    if (imageHeight / clientHeight > scale)
        scale = imageHeight / clientHeight;
    if (scale < 1)
        scale = 1;
    // The quotients were rounded down, so the image may still be too large; one step more is
    // enough. For 1000 × 500 in 177 × 123, 5 gives a width of 200, and 6 gives 166.
    if (imageWidth / scale > clientWidth || imageHeight / scale > clientHeight)
        ++scale;
    return scale;
}

void ReduceRect(const HostRect* filterRect, int32_t scale, HostRect* outRect, int32_t* outScale)
{
    // The size is divided by itself, not taken from reduced edges, so it doesn't vary with the
    // rectangle's position.
    const int32_t width = (filterRect->right - filterRect->left) / scale;
    const int32_t height = (filterRect->bottom - filterRect->top) / scale;
    outRect->top = int16_t(filterRect->top / scale);
    outRect->left = int16_t(filterRect->left / scale);
    outRect->bottom = int16_t(outRect->top + (height > 0 ? height : 1));
    outRect->right = int16_t(outRect->left + (width > 0 ? width : 1));
    *outScale = scale * kFixedOne;
}
