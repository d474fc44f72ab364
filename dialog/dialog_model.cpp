// The dialog's model and the two ways the controls are drawn from it: at opening and at Reset.
#include "dialog_model.h"

#include "dialog_state.h"
#include "preview.h"
#include "support/win/plugin_win.h"

namespace {

// Keeps the values being edited apart from the stored parameters: LoadStoredSettings copies the
// whole struct in, the setters change that copy, and StoreDialogSettings copies it back, so no
// setter touches what is stored. The settings are reached through DialogGlobals(), which must be
// set before a call.
FlareParameters& Settings()
{
    return DialogGlobals()->dialogSettings;
}

} // namespace

const FlareParameters& DialogSettings()
{
    return Settings();
}

void LoadStoredSettings()
{
    Settings() = *StoredParameters();
}

bool SetDialogBrightness(int16_t percent)
{
    if (percent == Settings().brightness)
        return false;
    Settings().brightness = percent;
    return true;
}

void SetDialogLens(int16_t lensType)
{
    Settings().lensType = lensType;
}

void SetDialogCentre(int32_t x, int32_t y)
{
    FlareGlobals* globals = DialogGlobals();
    globals->previewCentre[0] = int16_t(x);
    globals->previewCentre[1] = int16_t(y);
    Settings().centreX = float(CentreFraction(x, 0, globals->previewWidth));
    Settings().centreY = float(CentreFraction(y, 0, globals->previewHeight));
}

void StoreDialogSettings()
{
    *StoredParameters() = Settings();
}

void ShowDialogSettings(HWND dialog)
{
    const FlareParameters& settings = Settings();
    SetDlgItemInt(dialog, kBrightnessField, UINT(settings.brightness), FALSE);
    // Button ids follow the lens type from 110 up: type 2 checks button 112.
    CheckRadioButton(dialog, kFirstLensButton, kLastLensButton,
                     kFirstLensButton + settings.lensType);
    SetSliderPos(GetDlgItem(dialog, kBrightnessSlider), settings.brightness, 0);
    InitEditWnd(dialog, kBrightnessField);
}

void ResetDialogSettings(HWND dialog)
{
    // Loading comes first, since ShowDialogSettings fills the controls from these settings.
    LoadStoredSettings();
    ShowDialogSettings(dialog);
    PlacePreviewCentre();
    ReRender(dialog);
}
