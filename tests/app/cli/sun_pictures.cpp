// The synthetic suns: discs of white on a grainy gradient sky.
#include "sun_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fixtures.h"

// Paints the same picture for the same arguments, since the grain comes from a generator with a
// fixed seed that advances once per pixel. The README photograph is loaded instead of painted,
// from the source folder that an environment variable must name.
Image SkyWithSuns(int32_t width, int32_t height, const std::vector<Sun>& suns, int channels)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(image.RowBytes() * height);
    uint32_t grain = 12345;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            grain = grain * 1103515245u + 12345u;
            const double noise = double(grain >> 16 & 15) - 7.5;
            double light = 0;
            for (const Sun& sun : suns) {
                const double distance = std::hypot(x - sun.x, y - sun.y);
                // The glow stays 1 up to the radius and reaches 0 at twice the radius: with radius
                // 10, distance 15 gives 1 - 5 / 10 = 0.5.
                const double glow = 1.0 - (distance - sun.radius) / sun.radius;
                light = std::max(light, std::clamp(glow, 0.0, 1.0));
            }
            uint8_t* pixel = image.Row(y) + size_t(x) * channels;
            const double sky[3] = {60.0 + 130.0 * y / height, 80.0 + 90.0 * y / height, 150.0};
            for (int c = 0; c < 3; ++c)
                pixel[c] = uint8_t(std::clamp(sky[c] + noise + (255 - sky[c]) * light, 0.0, 255.0));
            // Alpha follows the column and wraps at 256, so column 300 gets 44.
            if (channels == 4)
                pixel[3] = uint8_t(x);
        }
    return image;
}

std::string ReadmePhotographPath()
{
    return std::string(std::getenv("LENSFLARE_SOURCE_DIR")) + "/docs/photo.png";
}

Image ReadmePhotograph()
{
    return Load(ReadmePhotographPath());
}
