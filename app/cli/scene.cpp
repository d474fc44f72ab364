// A deterministic scene in integer arithmetic, the same on every target.
#include "app/cli/scene.h"

namespace {

// Linear blend by integer division, `from` at step 0 and `to` only at step == steps: Mix(18, 196,
// 35, 70) is 18 + 178 * 35 / 70 = 107. A `steps` of 0 or less divides by 1 instead.
uint8_t Mix(int32_t from, int32_t to, int32_t step, int32_t steps)
{
    return uint8_t(from + (to - from) * step / (steps > 0 ? steps : 1));
}

// Height of the hills above the horizon line at column x, as a fraction of 1024.
int32_t HillHeight(int32_t x, int32_t width)
{
    const int32_t u = x * 1024 / (width > 0 ? width : 1);
    const int32_t a = (u * 3) % 1024, b = (u * 7 + 300) % 1024;
    // Folds each sawtooth into a triangle wave of 0 to 511, so the ridges rise and fall without a
    // cliff where the sawtooth wraps.
    const int32_t ridgeA = a < 512 ? a : 1023 - a;
    const int32_t ridgeB = b < 512 ? b : 1023 - b;
    return 60 + ridgeA / 6 + ridgeB / 10;
}

} // namespace

Image DemoScene(int32_t width, int32_t height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.resize(image.RowBytes() * height);
    const int32_t horizon = height * 7 / 10;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + size_t(x) * 3;
            // At x = 0 the hill value is 60 + 0 + 300 / 10 = 90, so a height of 1000 puts the top
            // at 700 - 90 * 1000 / 4096 = 679.
            const int32_t hillTop = horizon - HillHeight(x, width) * height / 4096;
            if (y >= hillTop) {
                const int32_t depth = y - hillTop;
                pixel[0] = Mix(28, 8, depth, height - hillTop);
                pixel[1] = Mix(24, 10, depth, height - hillTop);
                pixel[2] = Mix(36, 16, depth, height - hillTop);
            } else {
                pixel[0] = Mix(18, 196, y, horizon);
                pixel[1] = Mix(32, 120, y, horizon);
                pixel[2] = Mix(92, 104, y, horizon);
            }
        }
    }
    return image;
}
