// The plug-in's GIMP-free part: its parameters checked and placed in the filtered area, the
// size of the dialog's preview, and the watch that notices GIMP's quit message.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

#include "gimp/flare_settings.h"
#include "gimp/pipe_watch.h"
#include "gimp/preview_size.h"

namespace {

constexpr ImageArea kBox{30, 20, 120, 90}; // a selection's bounding box in the layer

TEST(GimpSettings, CentreBecomesFractionsOfTheFilteredArea)
{
    const ModuleParameters parameters = ParametersInArea({2, 90, 65, 180}, kBox);
    EXPECT_EQ(parameters.lensType, 2);
    EXPECT_EQ(parameters.centreX, 0.5);
    EXPECT_EQ(parameters.centreY, 0.5);
    EXPECT_EQ(parameters.brightness, 180);
    // The module's own default, 0.4 of the area, placed in the box.
    const FlareSettings defaults = DefaultSettings(kBox);
    EXPECT_EQ(defaults.centreX, 78);
    EXPECT_EQ(defaults.centreY, 56);
    EXPECT_EQ(defaults.brightness, kDefaultBrightness);
}

TEST(GimpSettings, RefusesWhatTheModuleWouldNotTake)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        FlareSettings settings;
        const char* refusal; // a part of the message; empty: taken
    };
    // Lens types 0 … 3, brightness 10 … 300, centres up to ten areas away (the host
    // program's limit for fractions).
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

TEST(GimpPreview, FitsTheBoxWithoutEnlarging)
{
    struct Case {
        int32_t width, height, previewWidth, previewHeight;
    };
    const Case cases[] = {
        {200, 150, 200, 150},                       // fits: shown whole, pixel for pixel
        {4000, 3000, 300, 225},                     // the longer side fills the box
        {3000, 4000, 225, 300}, {32767, 5, 300, 1}, // a sliver keeps a row
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const PreviewSize size = FitPreview(c.width, c.height);
        EXPECT_EQ(size.width, c.previewWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.previewHeight) << c.width << "x" << c.height;
        EXPECT_LE(size.scale, 1.0);
    }
}

// The abort callback answers true once GIMP has written, or closed its end.
TEST(GimpPipe, InputOrAClosedWriterIsNoticed)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(PipeHasInput(ends[0]));
    ASSERT_EQ(write(ends[1], "q", 1), 1);
    EXPECT_TRUE(PipeHasInput(ends[0]));
    char byte;
    ASSERT_EQ(read(ends[0], &byte, 1), 1);
    EXPECT_FALSE(PipeHasInput(ends[0]));
    close(ends[1]);
    EXPECT_TRUE(PipeHasInput(ends[0]));
    close(ends[0]);
    EXPECT_FALSE(PipeHasInput(-1));
}

} // namespace
