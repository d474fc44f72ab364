// The brightness field and slider: acceptance while typing, correction with a warning on
// focus loss and before OK, and the slider kept in step.
#include "brightness_field.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog_model.h"
#include "dialog_state.h"
#include "keyboard_hook.h"
#include "preview.h"
#include "support/win/plugin_win.h"

namespace {

enum : UINT {
    kRangeMessage = LENSFLARE_STR_NEED_INTEGER, // "An integer between %d and %d is required."
    kClosestValue = LENSFLARE_STR_CLOSEST_VALUE,
    kLastGoodValue = LENSFLARE_STR_LAST_GOOD_VALUE,
    kWarningCaption = LENSFLARE_STR_MESSAGE_CAPTION,
};
constexpr int kStringLength = 249;

bool GetEditRange(int id, int16_t* minimum, int16_t* maximum)
{
    if (id != kBrightnessField)
        return false;
    *minimum = kLeastBrightness;
    *maximum = kMostBrightness;
    return true;
}

bool SetEditValue(int id, int16_t value, bool onlyIfChanged)
{
    if (id != kBrightnessField)
        return false;
    return SetDialogBrightness(value) || !onlyIfChanged;
}

int SliderOfEdit(int id)
{
    return id == kBrightnessField ? kBrightnessSlider : 0;
}

bool IsUserEdit(HWND dialog, WPARAM wParam)
{
    return HIWORD(wParam) == EN_CHANGE &&
           SendDlgItemMessageA(dialog, LOWORD(wParam), EM_GETMODIFY, 0, 0) != 0;
}

bool IsFocusLoss(WPARAM wParam)
{
    return HIWORD(wParam) == EN_KILLFOCUS;
}

void FocusEdit(HWND dialog, int id)
{
    SetFocus(GetDlgItem(dialog, id));
}

void SnapSlider(HWND dialog, int sliderId)
{
    if (sliderId != 0)
        SnapToLogPos(GetDlgItem(dialog, sliderId), DialogSettings().brightness, 1);
}

void ShowRangeWarning(HWND dialog, int16_t code, const int16_t* minimum, const int16_t* maximum)
{
    char format[kStringLength + 1] = "";
    char line[kStringLength + 1] = "";
    char text[2 * kStringLength + 4] = "";
    const bool loaded = LoadStringA(ModuleInstance(), kRangeMessage, format, kStringLength) > 0;
    std::snprintf(text, sizeof(text), format, int(*minimum), int(*maximum));
    std::snprintf(text + std::strlen(text), sizeof(text) - std::strlen(text), "\n");
    if (loaded && code <= 0) {
        LoadStringA(ModuleInstance(), code == kFieldNotANumber ? kLastGoodValue : kClosestValue,
                    line, kStringLength);
        std::snprintf(text + std::strlen(text), sizeof(text) - std::strlen(text), "%s", line);
    }
    char caption[kStringLength + 1] = "";
    if (LoadStringA(ModuleInstance(), kWarningCaption, caption, kStringLength) == 0)
        std::snprintf(caption, sizeof(caption), "Warning");
    MessageBoxA(dialog, text, caption, MB_TASKMODAL | MB_ICONSTOP | MB_OK);
}

// No box before the first initialisation has completed, nor while the user presses Cancel.
bool WarningsWanted()
{
    return gDialog.initialised && !gHook.cancelTarget;
}

void HandleFocusLoss(HWND dialog, int id, int sliderId)
{
    if (gModule.win32s && gHook.buttonTarget)
        return;
    // Closing the dialog takes the focus from the field too; a warning about a value that is
    // being thrown away would come after the dialog has gone.
    if (gDialog.ending)
        return;
    int16_t minimum, maximum;
    if (!GetEditRange(id, &minimum, &maximum))
        return;
    int32_t value = 0;
    const int16_t code = ParseEditInteger(dialog, id, minimum, maximum, &value);
    if (code == kFieldNotANumber) {
        SetDlgItemInt(dialog, id, UINT(DialogSettings().brightness), TRUE);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code, &minimum, &maximum);
    } else if (code < 0) {
        SetEditValue(id, int16_t(value), false);
        SetDlgItemInt(dialog, id, UINT(value), TRUE);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code, &minimum, &maximum);
        ReRender(dialog);
    } else if (SetEditValue(id, int16_t(value), true)) {
        ReRender(dialog);
    }
    SnapSlider(dialog, sliderId);
}

void HandleTyping(HWND dialog, int id, int sliderId)
{
    SendDlgItemMessageA(dialog, id, EM_SETMODIFY, 0, 0);
    int16_t minimum, maximum;
    if (!GetEditRange(id, &minimum, &maximum))
        return;
    int32_t value = 0;
    // Incomplete or out of range while typing: corrected only when the user leaves the field.
    if (ParseEditInteger(dialog, id, minimum, maximum, &value) != kFieldValid) {
        FocusEdit(dialog, id);
        return;
    }
    if (!SetEditValue(id, int16_t(value), true))
        return;
    SnapSlider(dialog, sliderId);
    ReRender(dialog);
}

int16_t ValidateEdit(HWND dialog, int id)
{
    int16_t minimum, maximum;
    if (!GetEditRange(id, &minimum, &maximum))
        return kFieldValid;
    int32_t value = 0;
    const int16_t code = ParseEditInteger(dialog, id, minimum, maximum, &value);
    HWND field = GetDlgItem(dialog, id);
    if (code == kFieldNotANumber) {
        SetDlgItemInt(dialog, id, UINT(DialogSettings().brightness), TRUE);
        UpdateWindow(field);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code, &minimum, &maximum);
    } else if (code < 0) {
        SetEditValue(id, int16_t(value), false);
        SetDlgItemInt(dialog, id, UINT(value), TRUE);
        UpdateWindow(field);
        ReRender(dialog);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code, &minimum, &maximum);
    }
    if (code != kFieldValid)
        SnapSlider(dialog, SliderOfEdit(id));
    return code;
}

} // namespace

int16_t ParseEditInteger(HWND dialog, int id, int32_t minimum, int32_t maximum, int32_t* value)
{
    char text[32];
    if (GetDlgItemTextA(dialog, id, text, sizeof(text)) == 0)
        return kFieldNotANumber;
    char* end = nullptr;
    long number = std::strtol(text, &end, 10);
    if (*end != '\0')
        return kFieldNotANumber; // no digits, or anything after them
    int16_t code = kFieldValid;
    if (number < minimum) {
        number = minimum;
        code = kFieldBelowRange;
    }
    if (number > maximum) {
        number = maximum;
        code = kFieldAboveRange;
    }
    *value = int32_t(number);
    return code;
}

void HandleEditNotification(HWND dialog, WPARAM wParam, LPARAM, int id, int sliderId)
{
    if (IsFocusLoss(wParam))
        HandleFocusLoss(dialog, id, sliderId);
    else if (IsUserEdit(dialog, wParam))
        HandleTyping(dialog, id, sliderId);
}

bool CheckBrightnessField(HWND dialog)
{
    return ValidateEdit(dialog, kBrightnessField) != kFieldValid;
}
