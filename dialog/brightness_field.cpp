// The brightness field and slider: acceptance while typing, correction with a warning on
// focus loss and before OK, and the slider kept in step.
#include "brightness_field.h"

#include <cstdio>
#include <string>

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

// Only the brightness field is checked; its range is the parameter table's.
bool IsCheckedField(int id)
{
    return id == kBrightnessField;
}

bool SetEditValue(int id, int16_t value, bool onlyIfChanged)
{
    if (id != kBrightnessField)
        return false;
    return DialogModel().SetBrightness(value) || !onlyIfChanged;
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
        SnapToLogPos(GetDlgItem(dialog, sliderId), DialogModel().values.brightness, 1);
}

void ShowRangeWarning(HWND dialog, int16_t code)
{
    char format[kStringLength + 1] = "";
    char closest[kStringLength + 1] = "";
    char lastGood[kStringLength + 1] = "";
    const bool loaded = LoadStringA(ModuleInstance(), kRangeMessage, format, kStringLength) > 0;
    if (loaded && code <= 0)
        LoadStringA(ModuleInstance(), code == kFieldNotANumber ? kLastGoodValue : kClosestValue,
                    code == kFieldNotANumber ? lastGood : closest, kStringLength);
    const std::string text = BrightnessWarning(
        code, BrightnessWarningTexts{loaded ? format : nullptr, closest, lastGood});
    char caption[kStringLength + 1] = "";
    if (LoadStringA(ModuleInstance(), kWarningCaption, caption, kStringLength) == 0)
        std::snprintf(caption, sizeof(caption), "Warning");
    MessageBoxA(dialog, text.c_str(), caption, MB_TASKMODAL | MB_ICONSTOP | MB_OK);
}

// No box before the first initialisation has completed, nor while the user presses Cancel.
bool WarningsWanted()
{
    return gOpenDialog.state.initialised && !gOpenDialog.hook.cancelTarget;
}

void HandleFocusLoss(HWND dialog, int id, int sliderId)
{
    if (gModule.win32s && gOpenDialog.hook.buttonTarget)
        return;
    // Closing the dialog takes the focus from the field too; a warning about a value that is
    // being thrown away would come after the dialog has gone.
    if (gOpenDialog.state.ending)
        return;
    if (!IsCheckedField(id))
        return;
    int32_t value = 0;
    const int16_t code = ParseEditInteger(dialog, id, &value);
    if (code == kFieldNotANumber) {
        SetDlgItemInt(dialog, id, UINT(DialogModel().values.brightness), TRUE);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code);
    } else if (code < 0) {
        SetEditValue(id, int16_t(value), false);
        SetDlgItemInt(dialog, id, UINT(value), TRUE);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code);
        ReRender(dialog);
    } else if (SetEditValue(id, int16_t(value), true)) {
        ReRender(dialog);
    }
    SnapSlider(dialog, sliderId);
}

void HandleTyping(HWND dialog, int id, int sliderId)
{
    SendDlgItemMessageA(dialog, id, EM_SETMODIFY, 0, 0);
    if (!IsCheckedField(id))
        return;
    int32_t value = 0;
    // Incomplete or out of range while typing: corrected only when the user leaves the field.
    if (ParseEditInteger(dialog, id, &value) != kFieldValid) {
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
    if (!IsCheckedField(id))
        return kFieldValid;
    int32_t value = 0;
    const int16_t code = ParseEditInteger(dialog, id, &value);
    HWND field = GetDlgItem(dialog, id);
    if (code == kFieldNotANumber) {
        SetDlgItemInt(dialog, id, UINT(DialogModel().values.brightness), TRUE);
        UpdateWindow(field);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code);
    } else if (code < 0) {
        SetEditValue(id, int16_t(value), false);
        SetDlgItemInt(dialog, id, UINT(value), TRUE);
        UpdateWindow(field);
        ReRender(dialog);
        if (WarningsWanted())
            ShowRangeWarning(dialog, code);
    }
    if (code != kFieldValid)
        SnapSlider(dialog, SliderOfEdit(id));
    return code;
}

} // namespace

int16_t ParseEditInteger(HWND dialog, int id, int32_t* value)
{
    char text[32];
    if (GetDlgItemTextA(dialog, id, text, sizeof(text)) == 0)
        return kFieldNotANumber;
    const BrightnessReading reading = ReadBrightness(text);
    if (reading.code != kFieldNotANumber)
        *value = reading.value;
    return reading.code;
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
