// The settings every host but the command line takes (the centre in pixels of the picture):
// checked against the parameter table and placed in the filtered area.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "app/module_host/flare_settings.h"

namespace {

constexpr PixelArea kBox{30, 20, 120, 90}; // a selection's bounding box in the layer

TEST(FlareSettings, CentreBecomesFractionsOfTheFilteredArea)
{
    const FlareRequest parameters = RequestInArea({2, 90, 65, 180}, kBox);
    EXPECT_EQ(parameters.lensType, 2);
    EXPECT_EQ(parameters.centreX, 0.5);
    EXPECT_EQ(parameters.centreY, 0.5);
    EXPECT_EQ(parameters.brightness, 180);
    // The module's own default, 0.4 of the area, placed in the box.
    const FlareSettings defaults = DefaultSettings(kBox);
    EXPECT_EQ(defaults.centreX, 78);
    EXPECT_EQ(defaults.centreY, 56);
    EXPECT_EQ(defaults.brightness, kDefaultBrightness);
    // Back in pixels, as a dialog shows a request kept as fractions.
    const FlareSettings back = SettingsInArea(parameters, kBox);
    EXPECT_EQ(back.lens, 2);
    EXPECT_EQ(back.centreX, 90);
    EXPECT_EQ(back.centreY, 65);
    EXPECT_EQ(back.brightness, 180);
}

TEST(FlareSettings, RefusesWhatTheModuleWouldNotTake)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        FlareSettings settings;
        const char* refusal; // a part of the message; empty: taken
    };
    // Lens types 0 … 3, brightness 10 … 300, centres up to ten areas away (the command
    // line's limit for fractions).
    const Case cases[] = {
        {{0, 90, 65, 100}, ""},
        {{3, 90, 65, 10}, ""},
        {{1, 90, 65, 300}, ""},
        {{-1, 90, 65, 100}, "lens must be"},
        {{4, 90, 65, 100}, "not 4"},
        {{0, 90, 65, 9}, "brightness must be from 10 to 300, not 9"},
        {{0, 90, 65, 301}, "not 301"},
        {{0, nan, 65, 100}, "must be numbers"},
        {{0, 90, inf, 100}, "must be numbers"},
        {{0, 30 + 10 * 120, 20 - 10 * 90, 100}, ""},
        {{0, 30 + 10 * 120 + 1, 65, 100}, "ten times"},
        {{0, 90, 20 - 10 * 90 - 1, 100}, "ten times"},
    };
    for (const Case& c : cases) {
        const std::string refusal = SettingsRefusal(c.settings, kBox);
        SCOPED_TRACE(std::to_string(c.settings.lens) + " " + std::to_string(c.settings.centreX) +
                     "," + std::to_string(c.settings.centreY) + " " +
                     std::to_string(c.settings.brightness));
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, "");
        else
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
}

TEST(FlareSettings, AreasFromTheTopLeftCornerThatTheRecordsHold)
{
    struct Case {
        int64_t x, y, width, height;
        bool wellFormed;
    };
    // X, Y from 0, W, H from 1, and no edge past the records' 16-bit reach (32767).
    const Case cases[] = {
        {0, 0, 1, 1, true},          {0, 0, 32767, 32767, true}, {32766, 0, 1, 1, true},
        {-1, 0, 5, 5, false},        {0, -1, 5, 5, false},       {0, 0, 0, 5, false},
        {0, 0, 5, 0, false},         {32767, 0, 1, 1, false},    {0, 1, 5, 32767, false},
        {0, 0, INT32_MAX, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AreaWellFormed(c.x, c.y, c.width, c.height), c.wellFormed)
            << c.x << "," << c.y << "," << c.width << "," << c.height;

    EXPECT_TRUE(AreaInPicture({0, 0, 60, 40}, 60, 40));
    EXPECT_TRUE(AreaInPicture({59, 39, 1, 1}, 60, 40));
    EXPECT_FALSE(AreaInPicture({50, 0, 11, 10}, 60, 40));
    EXPECT_FALSE(AreaInPicture({0, 31, 10, 10}, 60, 40));
    EXPECT_FALSE(AreaInPicture({INT32_MAX, 0, INT32_MAX, 1}, 60, 40)); // no overflow
    EXPECT_EQ(AreaText({50, 0, 11, 10}) + " " + AreaOutside(60, 40),
              "50,0,11,10 lies outside the 60 x 40 image");
}

} // namespace
