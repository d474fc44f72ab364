// The light-source finder of --center auto, on pictures with suns at known places and on the
// README's photograph: where it finds the light, and that it finds none where none stands out.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

#include "app/cli/light_source.h"
#include "fixtures.h"
#include "sun_pictures.h"

namespace {

ImageArea Whole(const Image& image)
{
    return ImageArea{0, 0, image.width, image.height};
}

} // namespace

TEST(LightSource, FoundWhereTheSunIs)
{
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<Sun> suns;
        ImageArea area; // empty: the whole picture
        int channels;
        double x, y, tolerance; // pixels; a disc's centroid is its centre
    };
    const Case cases[] = {
        {"in the corner", 480, 320, {{12, 10, 9}}, {}, 3, 12, 10, 1},
        // A quarter of it seen: near-white out to 1.14 radii, whose quarter disc has its
        // centroid at 4 × 1.14 × 24 / 3π from the corner.
        {"cut off by the corner", 480, 320, {{0, 0, 24}}, {}, 3, 11.6, 11.6, 1.5},
        {"off the centre line", 480, 320, {{350, 90, 20}}, {}, 3, 350, 90, 1},
        {"the larger of two", 480, 320, {{400, 60, 10}, {120, 220, 30}}, {}, 3, 120, 220, 1},
        {"with alpha", 300, 200, {{75, 150, 12}}, {}, 4, 75, 150, 1},
        {"inside the area, in the picture's pixels",
         480,
         320,
         {{400, 60, 10}, {120, 220, 30}},
         {300, 0, 180, 160},
         3,
         400,
         60,
         1},
        // 3 × 3 blocks, every pixel read; 6 × 6 blocks, every second one: within half a block.
        {"a small sun on 3 megapixels", 2100, 1400, {{1501, 433, 6}}, {}, 3, 1501, 433, 1.5},
        {"a small sun on 24 megapixels", 6000, 4000, {{4500, 700, 12}}, {}, 3, 4500, 700, 3},
    };
    for (const Case& c : cases) {
        const Image image = SkyWithSuns(c.width, c.height, c.suns, c.channels);
        const ImageArea area = c.area.width > 0 ? c.area : Whole(image);
        const std::optional<PixelPoint> found = FindLightSource(image, area);
        ASSERT_TRUE(found) << c.name;
        EXPECT_NEAR(found->x, c.x, c.tolerance) << c.name;
        EXPECT_NEAR(found->y, c.y, c.tolerance) << c.name;
    }
}

TEST(LightSource, NoneWhereNothingStandsOut)
{
    Image glint = SkyWithSuns(320, 200, {});
    std::fill_n(glint.Row(50) + 100 * 3, 3, uint8_t(255)); // one white pixel: noise, not light
    Image overcast = SkyWithSuns(320, 200, {});
    std::fill(overcast.pixels.begin(), overcast.pixels.begin() + overcast.RowBytes() * 80,
              uint8_t(250)); // white over 40 % of the picture
    const Image sunOutsideArea = SkyWithSuns(320, 200, {{280, 40, 15}});
    const struct {
        const char* name;
        const Image& image;
        ImageArea area;
    } cases[] = {
        {"a sky without a sun", SkyWithSuns(320, 200, {}), Whole(glint)},
        {"a lone glint", glint, Whole(glint)},
        {"an overcast white sky", overcast, Whole(overcast)},
        {"a sun outside the area", sunOutsideArea, {0, 0, 200, 200}},
        {"the README's photograph: clouds lit by a low sun", ReadmePhotograph(),
         Whole(ReadmePhotograph())},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(FindLightSource(c.image, c.area)) << c.name;
}

TEST(LightSource, SunPaintedIntoTheReadmePhotographIsFound)
{
    Image photo = ReadmePhotograph();
    const double sunX = 470, sunY = 95, radius = 11; // among the clouds, off the centre lines
    for (int32_t y = 0; y < photo.height; ++y)
        for (int32_t x = 0; x < photo.width; ++x)
            if (std::hypot(x - sunX, y - sunY) <= radius)
                std::fill_n(photo.Row(y) + size_t(x) * 3, 3, uint8_t(255));
    const std::optional<PixelPoint> found = FindLightSource(photo, Whole(photo));
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->x, sunX, 1);
    EXPECT_NEAR(found->y, sunY, 1);
}
