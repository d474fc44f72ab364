// Where the preview image sits in its control, the bars of the centre marker, and the record
// handed to the display callback.
#include <gtest/gtest.h>

#include "abi/filter_record.h"
#include "dialog/preview_geometry.h"

namespace {

struct LayoutCase {
    int32_t imageWidth, imageHeight, clientWidth, clientHeight;
    int16_t scale, width, height, left, top;
};

// The first two rows are the worked example of the preview: 1,000 × 800 into 200 × 120 needs
// scale 6 by the height's quotient, but 800 / 6 = 133 rows do not fit, so 7; a small image
// is never enlarged. The rest are edge cases worked out by hand from the same rules.
const LayoutCase kLayouts[] = {
    {1000, 800, 200, 120, 7, 142, 114, 29, 3}, {50, 40, 200, 120, 1, 50, 40, 75, 40},
    {200, 120, 200, 120, 1, 200, 120, 0, 0},  // exactly the client size
    {201, 120, 200, 120, 2, 100, 60, 50, 30}, // one column too many halves it
    {1, 500, 177, 123, 5, 1, 100, 88, 11},    // 1 pixel wide stays 1 wide
    {500, 1, 177, 123, 3, 166, 1, 5, 61},     // and 1 pixel high stays 1 high
    {640, 480, 177, 123, 4, 160, 120, 8, 1},
};

TEST(PreviewLayout, ReducesByTheSmallestWholeFactorThatFits)
{
    for (const LayoutCase& c : kLayouts) {
        const PreviewLayout layout =
            LayOutPreview(c.imageWidth, c.imageHeight, c.clientWidth, c.clientHeight);
        SCOPED_TRACE(testing::Message() << c.imageWidth << " x " << c.imageHeight);
        EXPECT_EQ(layout.scale, c.scale);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.top, c.top);
    }
}

TEST(PreviewLayout, AControlWithoutClientAreaShowsOnePixel)
{
    const PreviewLayout layout = LayOutPreview(100, 100, 0, 0);
    EXPECT_EQ(layout.width, 1);
    EXPECT_EQ(layout.height, 1);
}

struct MarkerCase {
    int16_t x, y;
    MarkerBar horizontal, vertical;
};

// The preview image of the worked example: 142 × 114 at left 29, top 3 (bottom 117, right
// 171). The bars run from 7 before to 8 after the centre, clipped to the image.
const int16_t kImage[4] = {3, 29, 117, 171};
const MarkerCase kMarkers[] = {
    {50, 50, {29 + 43, 53, 16, 1}, {79, 3 + 43, 1, 16}}, // whole
    {3, 50, {29, 53, 12, 1}, {32, 46, 1, 16}},           // x = 3: a 12-pixel bar
    {0, 0, {29, 3, 9, 1}, {29, 3, 1, 9}},                // the corner
    {141, 113, {163, 116, 8, 1}, {170, 109, 1, 8}},      // the last pixel
    {-1, -1, {0, 0, 0, 0}, {0, 0, 0, 0}},                // not placed yet: nothing drawn
    {200, 50, {0, 0, 0, 0}, {0, 0, 0, 0}},               // far outside: nothing drawn
};

TEST(CentreMarker, IsClippedToThePreviewImage)
{
    for (const MarkerCase& c : kMarkers) {
        const CentreMarker marker = CentreMarkerBars(c.x, c.y, kImage);
        SCOPED_TRACE(testing::Message() << "centre " << c.x << ", " << c.y);
        EXPECT_EQ(marker.horizontal.x, c.horizontal.x);
        EXPECT_EQ(marker.horizontal.y, c.horizontal.y);
        EXPECT_EQ(marker.horizontal.width, c.horizontal.width);
        EXPECT_EQ(marker.horizontal.height, c.horizontal.height);
        EXPECT_EQ(marker.vertical.x, c.vertical.x);
        EXPECT_EQ(marker.vertical.y, c.vertical.y);
        EXPECT_EQ(marker.vertical.width, c.vertical.width);
        EXPECT_EQ(marker.vertical.height, c.vertical.height);
    }
}

HostFilterBlock PreviewBlock(uint8_t* pixels)
{
    HostFilterBlock block{};
    block.inRect = HostRect{2, 3, 42, 63};
    block.imageMode = kImageModeRGB;
    block.inRowBytes = 60 * 6;
    block.inColumnBytes = 6;
    block.inPlaneBytes = 1;
    block.inData = pixels;
    block.inLoPlane = 0;
    block.inHiPlane = 5;
    block.colourPlanes = 3;
    return block;
}

TEST(PreviewPixelMap, DescribesTheInputBuffer)
{
    uint8_t pixels[16] = {};
    const HostFilterBlock block = PreviewBlock(pixels);
    PreviewPixelMap map;
    PreviewMaskDescriptor masks[3];
    BuildPreviewPixelMap(block, map, masks);
    EXPECT_EQ(map.version, 1);
    EXPECT_EQ(map.bounds.top, 2);
    EXPECT_EQ(map.bounds.left, 3);
    EXPECT_EQ(map.bounds.bottom, 42);
    EXPECT_EQ(map.bounds.right, 63);
    EXPECT_EQ(map.imageMode, 3);
    EXPECT_EQ(map.rowBytes, 360);
    EXPECT_EQ(map.columnBytes, 6);
    EXPECT_EQ(map.planeBytes, 1);
    EXPECT_EQ(map.baseAddress, pixels);
    EXPECT_EQ(map.masks, nullptr); // no extra planes
    EXPECT_EQ(map.reserved40, 0u);
    EXPECT_EQ(map.reserved48, 0u);
    EXPECT_EQ(map.reserved52, 0u);
}

TEST(PreviewPixelMap, LinksAMaskForEachExtraPlaneCountInOrder)
{
    uint8_t pixels[16] = {};
    HostFilterBlock block = PreviewBlock(pixels);
    block.extraPlanes[0] = 1;
    block.extraPlanes[1] = 0; // absent counts add no descriptor but keep their offset
    block.extraPlanes[2] = 2;
    PreviewPixelMap map;
    PreviewMaskDescriptor masks[3];
    BuildPreviewPixelMap(block, map, masks);

    const PreviewMaskDescriptor* first = map.masks;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data, pixels + 3);
    EXPECT_EQ(first->rowBytes, 360);
    EXPECT_EQ(first->columnBytes, 6); // planes in the buffer: last − first + 1
    EXPECT_EQ(first->kind, 0);
    const PreviewMaskDescriptor* second = first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->data, pixels + 3 + 1 + 0);
    EXPECT_EQ(second->kind, 4);
    EXPECT_EQ(second->next, nullptr);
}

TEST(PreviewPixelMap, ASeparateMaskIsTheOnlyDescriptor)
{
    uint8_t pixels[1] = {}, mask[1] = {};
    HostFilterBlock block = PreviewBlock(pixels);
    block.extraPlanes[0] = 1;
    block.isFloating = 1;
    block.maskData = mask;
    block.maskRowBytes = 64;
    PreviewPixelMap map;
    PreviewMaskDescriptor masks[3];
    BuildPreviewPixelMap(block, map, masks);
    ASSERT_NE(map.masks, nullptr);
    EXPECT_EQ(map.masks->data, mask);
    EXPECT_EQ(map.masks->rowBytes, 64);
    EXPECT_EQ(map.masks->columnBytes, 1);
    EXPECT_EQ(map.masks->kind, 0);
    EXPECT_EQ(map.masks->next, nullptr);
}

TEST(PreviewPixelMap, NoColourPlanesMeansNoMasks)
{
    uint8_t pixels[16] = {};
    HostFilterBlock block = PreviewBlock(pixels);
    block.colourPlanes = 0;
    block.extraPlanes[0] = 1;
    PreviewPixelMap map;
    PreviewMaskDescriptor masks[3];
    BuildPreviewPixelMap(block, map, masks);
    EXPECT_EQ(map.masks, nullptr);
}

} // namespace
