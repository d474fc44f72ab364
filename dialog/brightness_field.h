// The brightness field (control 100) and its slider (101): typed values are taken at once,
// bad entries are corrected when the field loses the focus or before OK.
#pragma once

#include <cstdint>
#include <windows.h>

#include "dialog_model/flare_dialog_model.h"

// The field's text read by ReadBrightness: one of the kField… codes, the value when a number.
int16_t ParseEditInteger(HWND dialog, int id, int32_t* value);
// The command handler of field `id` (only 100 has one), with its slider `sliderId` or 0.
void HandleEditNotification(HWND dialog, WPARAM wParam, LPARAM lParam, int id, int sliderId);
// Checks and corrects the field before OK; true when it was not valid.
bool CheckBrightnessField(HWND dialog);
