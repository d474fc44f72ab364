// The golden cases and their input.
#include "golden_cases.h"

#include <cstdlib>

const std::vector<GoldenCase>& GoldenCases()
{
    // Built on the first call and shared afterwards: 4 lenses, 2 brightness values and 2 centres
    // give 16 cases.
    static const std::vector<GoldenCase> cases = [] {
        std::vector<GoldenCase> all;
        for (const char* lens : {"zoom", "movie", "35mm", "105mm"})
            for (const int brightness : {50, 140})
                for (const char* centre : {"0.25,0.375", "0.75,0.625"})
                    all.push_back({lens, brightness, centre});
        return all;
    }();
    return cases;
}

// The centre must hold a comma, which becomes a dash: zoom, 50 and 0.25,0.375 give
// zoom-b50-c0.25-0.375.png. Each case gets a different name, so outputs can share a folder.
std::string GoldenCase::Name() const
{
    std::string place = centre;
    place[place.find(',')] = '-';
    return std::string(lens) + "-b" + std::to_string(brightness) + "-c" + place + ".png";
}

std::string GoldenCase::Arguments() const
{
    return std::string("--lens ") + lens + " --brightness " + std::to_string(brightness) +
           " --center " + centre;
}

// Draws a smooth gradient above an uneven edge and a grainy dark area below. Integer arithmetic
// alone makes it the same on every platform.
Image GoldenInput()
{
    Image image;
    image.width = 160;
    image.height = 120;
    image.channels = 3;
    image.pixels.resize(image.RowBytes() * image.height);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t* p = image.Row(y) + size_t(x) * 3;
            // The remainder runs from 0 to 36, so the edge lies between rows 78 and 84: x = 7
            // gives 83, x = 8 gives 78 again.
            const int32_t horizon = 78 + (x * 5 % 37) / 6;
            if (y < horizon) {
                p[0] = uint8_t(25 + y * 3 / 2);
                p[1] = uint8_t(30 + y * 2 / 3);
                p[2] = uint8_t(120 - y / 2);
            } else {
                // From 0 to 22, so the sums below reach at most 44 and fit a byte.
                const int32_t grain = (x * 7 + y * 13) % 23;
                p[0] = uint8_t(18 + grain);
                p[1] = uint8_t(22 + grain);
                p[2] = uint8_t(30 + grain / 2);
            }
        }
    return image;
}

std::string GoldenFolder()
{
    const char* source = std::getenv("LENSFLARE_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/golden";
}

// Exact equality with no tolerance; size and channel count are compared too, as equal bytes could
// belong to images of different shape.
bool SamePixels(const Image& a, const Image& b)
{
    return a.width == b.width && a.height == b.height && a.channels == b.channels &&
           a.pixels == b.pixels;
}
