// The dialogs' model without a window system: Reset, the centre from a click in the preview
// in both dialogs' frames, and the brightness field's reading, correction and warning.
#include <gtest/gtest.h>
#include <string>

#include "dialog_model/flare_dialog_model.h"

namespace {

TEST(DialogModel, ResetReturnsToTheOpeningValuesWhateverWasChanged)
{
    FlareDialogModel model;
    const DialogValues stored{2, 180, 0.25, 0.75};
    model.Open(stored);
    EXPECT_TRUE(model.SetBrightness(40));
    EXPECT_FALSE(model.SetBrightness(40)); // the one held: nothing to render
    model.ChooseLens(3);
    model.PlaceCentre(10, 20, PreviewFrame{0, 0, 1, 1, 100, 50});
    EXPECT_EQ(model.values.brightness, 40);
    EXPECT_EQ(model.values.lensType, 3);

    model.Reset();
    EXPECT_EQ(model.values.lensType, stored.lensType);
    EXPECT_EQ(model.values.brightness, stored.brightness);
    EXPECT_EQ(model.values.centreX, stored.centreX);
    EXPECT_EQ(model.values.centreY, stored.centreY);
    // Reset again after more changes: still the opening, not the values of the first Reset.
    model.ChooseLens(0);
    model.Reset();
    EXPECT_EQ(model.values.lensType, 2);
}

TEST(DialogModel, AClickPlacesTheCentreUnderIt)
{
    struct Case {
        const char* frame;
        PreviewFrame preview;
        double x, y, centreX, centreY;
    };
    // The module's dialog: fractions x / width of a 229 × 163 preview, as the record keeps
    // them in single precision. GIMP's: pixels of a 1200 × 900 selection at (30, 20) in a
    // 300 × 225 preview, four layer pixels per preview pixel.
    const Case cases[] = {
        {"module, corner", {0, 0, 1, 1, 229, 163}, 0, 0, 0, 0},
        {"module, last column", {0, 0, 1, 1, 229, 163}, 228, 5, 228.0 / 229, 5.0 / 163},
        {"module, middle", {0, 0, 1, 1, 200, 100}, 100, 50, 0.5, 0.5},
        {"gimp, corner", {30, 20, 1200, 900, 300, 225}, 0, 0, 30, 20},
        {"gimp, inside", {30, 20, 1200, 900, 300, 225}, 75.5, 10, 30 + 302, 20 + 40},
    };
    for (const Case& c : cases) {
        FlareDialogModel model;
        model.Open(DialogValues{0, 100, -1, -1});
        model.PlaceCentre(c.x, c.y, c.preview);
        EXPECT_EQ(model.values.centreX, c.centreX) << c.frame;
        EXPECT_EQ(model.values.centreY, c.centreY) << c.frame;
    }
    // The module's fraction reaches the record as the single-precision x / width.
    FlareDialogModel model;
    model.PlaceCentre(77, 13, PreviewFrame{0, 0, 1, 1, 229, 163});
    EXPECT_EQ(float(model.values.centreX), float(77.0 / 229.0));
}

TEST(DialogModel, TheBrightnessFieldIsReadAsStrtolReadsIt)
{
    struct Case {
        const char* text;
        int16_t code;
        int32_t value; // after clamping; unused when not a number
    };
    // The field's range is 10 … 300; strtol takes leading space and a sign, nothing after.
    const Case cases[] = {
        {"150", kFieldValid, 150},     {"+150", kFieldValid, 150},
        {" 150", kFieldValid, 150},    {"10", kFieldValid, 10},
        {"300", kFieldValid, 300},     {"5", kFieldBelowRange, 10},
        {"-20", kFieldBelowRange, 10}, {"1000", kFieldAboveRange, 300},
        {"", kFieldNotANumber, 0},     {"abc", kFieldNotANumber, 0},
        {"-", kFieldNotANumber, 0},    {"120 ", kFieldNotANumber, 0},
        {"150x", kFieldNotANumber, 0},
    };
    for (const Case& c : cases) {
        const BrightnessReading reading = ReadBrightness(c.text);
        EXPECT_EQ(reading.code, c.code) << '"' << c.text << '"';
        if (c.code != kFieldNotANumber) {
            EXPECT_EQ(reading.value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(DialogModel, TheWarningNamesTheRangeAndWhatWasInserted)
{
    // The string table's texts 400, 402 and 403.
    const BrightnessWarningTexts texts{"An integer between %d and %d is required.",
                                       "Closest value inserted.", "Last good value inserted."};
    EXPECT_EQ(BrightnessWarning(kFieldBelowRange, texts),
              "An integer between 10 and 300 is required.\nClosest value inserted.");
    EXPECT_EQ(BrightnessWarning(kFieldAboveRange, texts),
              "An integer between 10 and 300 is required.\nClosest value inserted.");
    EXPECT_EQ(BrightnessWarning(kFieldNotANumber, texts),
              "An integer between 10 and 300 is required.\nLast good value inserted.");
    // Without the range text there is no second line either.
    EXPECT_EQ(BrightnessWarning(kFieldNotANumber, BrightnessWarningTexts{nullptr, "a", "b"}), "\n");
}

} // namespace
