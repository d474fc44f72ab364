// The dialog's one model: the brightness, lens and centre being edited, kept in FlareGlobals'
// dialog settings. Loaded from the stored parameters when the dialog opens and at Reset,
// changed by the field, the slider, the lens buttons and clicks in the preview, stored at OK;
// the controls are redrawn from it and every preview renders it.
#pragma once

#include <windows.h>

#include "abi/flare_parameters.h"

const FlareParameters& DialogSettings();
void LoadStoredSettings();
// Adopts a brightness percent from the field or the slider; false when it is the one held.
bool SetDialogBrightness(int16_t percent);
void SetDialogLens(int16_t lensType);
// A click at (x, y) of the preview image: the marker there, the centre at x / width, y / height.
void SetDialogCentre(int32_t x, int32_t y);
void StoreDialogSettings();

// The brightness field, the lens buttons and the slider show the settings; the field has the
// focus with its text selected. [host-thread]
void ShowDialogSettings(HWND dialog);
// Back to the stored parameters: the settings, the controls, the marker and the preview. The
// field is not validated. [host-thread]
void ResetDialogSettings(HWND dialog);
