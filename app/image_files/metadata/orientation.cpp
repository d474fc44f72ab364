// The eight EXIF orientations as one mapping from displayed to stored pixels.
#include "app/image_files/metadata/orientation.h"

#include <cstring>
#include <new>

namespace {

// Where the displayed pixel (x, y) of a w × h upright picture is stored; w and h are the
// displayed sizes.
void StoredPosition(int orientation, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* sx,
                    int32_t* sy)
{
    // From 5 on, x picks the stored row and y the stored column. For orientation 6 and a picture
    // displayed 2 wide and 3 high, stored as 3 × 2, displayed (0, 0) comes from stored (0, 1), the
    // bottom left, and displayed (1, 0) from stored (0, 0).
    switch (orientation) {
    case 2:
        *sx = w - 1 - x, *sy = y;
        break;
    case 3:
        *sx = w - 1 - x, *sy = h - 1 - y;
        break;
    case 4:
        *sx = x, *sy = h - 1 - y;
        break;
    case 5:
        *sx = y, *sy = x;
        break;
    case 6:
        *sx = y, *sy = w - 1 - x;
        break;
    case 7:
        *sx = h - 1 - y, *sy = w - 1 - x;
        break;
    case 8:
        *sx = h - 1 - y, *sy = x;
        break;
    default:
        *sx = x, *sy = y;
        break;
    }
}

} // namespace

bool TurnUpright(Image& image, int orientation, std::string& error)
{
    if (orientation < 2 || orientation > 8)
        return true;
    Image upright;
    upright.channels = image.channels;
    upright.depth = image.depth;
    // The metadata is moved, not copied, before the allocation that may fail; the handler below
    // has to hand it back so that a failed turn leaves the image whole.
    upright.metadata = std::move(image.metadata);
    const bool swapped = orientation >= 5;
    upright.width = swapped ? image.height : image.width;
    upright.height = swapped ? image.width : image.height;
    try {
        // A turn only reorders pixels, so the byte count stays the same even when width and height
        // swap.
        upright.pixels.resize(image.pixels.size());
    } catch (const std::bad_alloc&) {
        image.metadata = std::move(upright.metadata);
        error = "not enough memory to turn the image upright";
        return false;
    }
    const size_t pixelBytes = image.PixelBytes();
    // The loop runs over displayed positions and fetches each from its stored place, so every
    // target pixel is written exactly once. The source must stay intact until the end, which is
    // why the turn needs a second buffer.
    for (int32_t y = 0; y < upright.height; ++y) {
        uint8_t* row = upright.Row(y);
        for (int32_t x = 0; x < upright.width; ++x) {
            int32_t sx, sy;
            StoredPosition(orientation, x, y, upright.width, upright.height, &sx, &sy);
            std::memcpy(row + size_t(x) * pixelBytes, image.Row(sy) + size_t(sx) * pixelBytes,
                        pixelBytes);
        }
    }
    image = std::move(upright);
    return true;
}
