// The clipped box of a stamp and the centre's position in it.
#include "stamp_layout.h"

namespace {

// Whole pixels in a span; a box wholly off the image has none (and no overflowing conversion).
int32_t WholePixels(float span)
{
    return span > 0 ? int32_t(span) : 0;
}

} // namespace

StampBox PlaceStampBox(float x, float y, float radius, const FlareSpec& spec, double farEdgeMargin)
{
    const float reach = radius + kStampReachMargin;
    float left = x - reach, right = x + reach, top = y - reach, bottom = y + reach;
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    const float lastRight = float(spec.width + farEdgeMargin);
    const float lastBottom = float(spec.height + farEdgeMargin);
    if (right > lastRight)
        right = lastRight;
    if (bottom > lastBottom)
        bottom = lastBottom;
    StampBox box;
    box.reach = reach;
    box.columns = WholePixels(right - left);
    box.rows = WholePixels(bottom - top);
    box.boxOffset = 0;
    if (box.columns > 0 && box.rows > 0)
        box.boxOffset = std::ptrdiff_t(int32_t(left)) * spec.pixelBytes +
                        std::ptrdiff_t(int32_t(top)) * spec.rowBytes;
    box.centreX4 = (x - left) * 4;
    box.centreY4 = (y - top) * 4;
    return box;
}
