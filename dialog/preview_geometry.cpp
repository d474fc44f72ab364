// Where the preview image sits, the bars of its centre marker, and the display record.
#include "preview_geometry.h"

#include <algorithm>

#include "abi/filter_record.h"

PreviewLayout LayOutPreview(int32_t imageWidth, int32_t imageHeight, int32_t clientWidth,
                            int32_t clientHeight)
{
    // A control without client area still shows one reduced pixel instead of dividing by 0.
    clientWidth = std::max(clientWidth, int32_t(1));
    clientHeight = std::max(clientHeight, int32_t(1));
    const auto byWidth = int16_t(imageWidth / clientWidth);
    const auto byHeight = int16_t(imageHeight / clientHeight);
    int16_t scale = byWidth > byHeight ? byWidth : byHeight;
    if (scale < 1)
        scale = 1;
    if (imageWidth / scale > clientWidth || imageHeight / scale > clientHeight)
        ++scale;

    PreviewLayout layout = {};
    layout.scale = scale;
    layout.width = int16_t(imageWidth / scale);
    layout.height = int16_t(imageHeight / scale);
    if (layout.width < 1)
        layout.width = 1;
    if (layout.height < 1)
        layout.height = 1;
    layout.left = int16_t((clientWidth - layout.width) / 2);
    layout.top = int16_t((clientHeight - layout.height) / 2);
    return layout;
}

CentreMarker CentreMarkerBars(int16_t centreX, int16_t centreY, const int16_t previewRect[4])
{
    const int32_t top = previewRect[0], left = previewRect[1];
    const int32_t bottom = previewRect[2], right = previewRect[3];
    const int32_t x = centreX + left, y = centreY + top;

    CentreMarker marker = {};
    // A bar whose row or column lies outside the image is clipped away whole: so is the
    // marker of the unset centre (-1, -1).
    const int32_t x0 = std::max(x - 7, left), x1 = std::min(x + 9, right);
    if (x1 > x0 && y >= top && y < bottom)
        marker.horizontal = {x0, y, x1 - x0, 1};
    const int32_t y0 = std::max(y - 7, top), y1 = std::min(y + 9, bottom);
    if (y1 > y0 && x >= left && x < right)
        marker.vertical = {x, y0, 1, y1 - y0};
    return marker;
}

void BuildPreviewPixelMap(const HostFilterBlock& block, PreviewPixelMap& map,
                          PreviewMaskDescriptor (&masks)[3])
{
    map = {};
    map.version = 1;
    map.bounds = {block.inRect.top, block.inRect.left, block.inRect.bottom, block.inRect.right};
    map.imageMode = block.imageMode;
    map.rowBytes = block.inRowBytes;
    map.columnBytes = block.inColumnBytes;
    map.planeBytes = block.inPlaneBytes;
    map.baseAddress = block.inData;

    if (block.isFloating) {
        masks[0] = {nullptr, block.maskData, block.maskRowBytes, 1, 0};
        map.masks = &masks[0];
        return;
    }
    if (block.colourPlanes == 0)
        return;
    // Each extra-plane count that is present adds a mask inside the interleaved pixels.
    const int32_t planesInBuffer = block.inHiPlane - block.inLoPlane + 1;
    constexpr int32_t kKinds[3] = {0, 0, 4};
    PreviewMaskDescriptor** link = &map.masks;
    int32_t offset = block.colourPlanes;
    int used = 0;
    for (int i = 0; i < 3; ++i) {
        if (block.extraPlanes[i] != 0) {
            masks[used] = {nullptr, block.inData + offset, block.inRowBytes, planesInBuffer,
                           kKinds[i]};
            *link = &masks[used];
            link = &masks[used].next;
            ++used;
        }
        offset += block.extraPlanes[i];
    }
}
