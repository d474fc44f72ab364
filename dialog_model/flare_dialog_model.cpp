// The model's rules: the numbers come from the parameter table, the arithmetic is the one
// every dialog shares.
#include "dialog_model/flare_dialog_model.h"

#include <cstdio>
#include <cstdlib>

void FlareDialogModel::Open(const DialogValues& stored)
{
    opening = values = stored;
}

void FlareDialogModel::Reset()
{
    values = opening;
}

bool FlareDialogModel::SetBrightness(int32_t percent)
{
    if (percent == values.brightness)
        return false;
    values.brightness = int16_t(percent);
    return true;
}

void FlareDialogModel::ChooseLens(int16_t lensType)
{
    values.lensType = lensType;
}

// In the module's dialog the frame is (0, 0, 1, 1) over the preview, which makes the centre
// x / width exactly; in GIMP's it is the filtered area in pixels of the layer.
void FlareDialogModel::PlaceCentre(double x, double y, const PreviewFrame& frame)
{
    values.centreX = frame.originX + x * frame.extentX / frame.width;
    values.centreY = frame.originY + y * frame.extentY / frame.height;
}

BrightnessReading ReadBrightness(const char* text)
{
    if (text[0] == '\0')
        return BrightnessReading{kFieldNotANumber, 0};
    char* end = nullptr;
    long number = std::strtol(text, &end, 10);
    if (*end != '\0')
        return BrightnessReading{kFieldNotANumber, 0}; // no digits, or anything after them
    int16_t code = kFieldValid;
    if (number < kLeastBrightness) {
        number = kLeastBrightness;
        code = kFieldBelowRange;
    }
    if (number > kMostBrightness) {
        number = kMostBrightness;
        code = kFieldAboveRange;
    }
    return BrightnessReading{code, int32_t(number)};
}

std::string BrightnessWarning(int16_t code, const BrightnessWarningTexts& texts)
{
    char range[512] = "";
    if (texts.rangeFormat != nullptr)
        std::snprintf(range, sizeof range, texts.rangeFormat, int(kLeastBrightness),
                      int(kMostBrightness));
    std::string text = std::string(range) + "\n";
    if (texts.rangeFormat != nullptr && code <= 0)
        text += code == kFieldNotANumber ? texts.lastGoodValue : texts.closestValue;
    return text;
}
