// The module's dialog as a view over FlareDialogModel (dialog_model/): the model loaded from
// and stored into the parameters record, the controls drawn from it at opening and at Reset,
// and a click in the preview turned into the centre.
#pragma once

#include <cstdint>
#include <windows.h>

void LoadStoredSettings();
void StoreDialogSettings();
// A click at (x, y) of the preview image: the marker there, the centre at x / width, y / height.
void PlaceDialogCentre(int32_t x, int32_t y);

// The brightness field, the lens buttons and the slider show the settings; the field has the
// focus with its text selected. [host-thread]
void ShowDialogSettings(HWND dialog);
// Back to the stored parameters: the settings, the controls, the marker and the preview. The
// field is not validated. [host-thread]
void ResetDialogSettings(HWND dialog);
