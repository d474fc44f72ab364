// The settings dialogs' one model, apart from any window system: the values being edited and
// what Reset returns to, the lens choice, the centre from a click in the preview, and the
// brightness field's reading and correction with its warning. The module's Win32 dialog and
// the GIMP plug-in's GTK dialog are views over it: they draw its values and forward events.
#pragma once

#include <cstdint>
#include <string>

#include "abi/flare_parameters.h"

// What a dialog edits. The centre is in the units of the dialog's host: fractions of the
// filter rectangle in the module's dialog, pixels of the layer in GIMP's.
struct DialogValues {
    int16_t lensType;
    int16_t brightness; // percent
    double centreX, centreY;
};

// Where the preview's pixels lie in the centre's units: the preview is width × height pixels
// and shows extentX × extentY units from (originX, originY).
struct PreviewFrame {
    double originX, originY, extentX, extentY;
    int32_t width, height;
};

// Readings of the brightness field's text.
enum : int16_t {
    kFieldAboveRange = -2, // clamped to the maximum
    kFieldBelowRange = -1, // clamped to the minimum
    kFieldNotANumber = 0,
    kFieldValid = 1,
};

struct BrightnessReading {
    int16_t code;
    int32_t value; // clamped into the range; meaningless for kFieldNotANumber
};

// The texts of the warning, as the dialog's resources hold them.
struct BrightnessWarningTexts {
    const char* rangeFormat; // with two %d for the least and the most; null when not loaded
    const char* closestValue;
    const char* lastGoodValue;
};

// A plain aggregate, so that it can live in memory the module clears rather than constructs.
struct FlareDialogModel {
    DialogValues opening, values;

    // The stored values: edited from now on, and what Reset returns to.
    void Open(const DialogValues& stored);
    void Reset();
    // Adopts a percent from the field or the slider; false when it is the one held.
    bool SetBrightness(int32_t percent);
    void ChooseLens(int16_t lensType);
    // A click at (x, y) of the preview: the centre under it.
    void PlaceCentre(double x, double y, const PreviewFrame& frame);
};

// The field's text as strtol reads it in base 10: an empty text or anything after the number
// (a space included) is not a number; others are clamped into the brightness range.
BrightnessReading ReadBrightness(const char* text);
// The range line with the least and the most filled in and a line break, then, when the range
// line was loaded, the closest value (out of range) or the last good value (not a number).
std::string BrightnessWarning(int16_t code, const BrightnessWarningTexts& texts);
