// The parameters record in and out of the dialog's model, and the two ways the controls are
// drawn from it: at opening and at Reset.
#include "settings_view.h"

#include "dialog_state.h"
#include "preview.h"
#include "support/win/plugin_win.h"

void LoadStoredSettings()
{
    const FlareParameters& stored = *StoredParameters();
    DialogModel().Open(
        DialogValues{stored.lensType, stored.brightness, stored.centreX, stored.centreY});
}

// The centre goes back in single precision, the record's own.
void StoreDialogSettings()
{
    const DialogValues& values = DialogModel().values;
    *StoredParameters() = FlareParameters{float(values.centreX), float(values.centreY),
                                          values.brightness, values.lensType};
}

void PlaceDialogCentre(int32_t x, int32_t y)
{
    FlareGlobals* globals = DialogGlobals();
    globals->previewCentre[0] = int16_t(x);
    globals->previewCentre[1] = int16_t(y);
    DialogModel().PlaceCentre(
        x, y, PreviewFrame{0, 0, 1, 1, globals->previewWidth, globals->previewHeight});
}

void ShowDialogSettings(HWND dialog)
{
    const DialogValues& values = DialogModel().values;
    SetDlgItemInt(dialog, kBrightnessField, UINT(values.brightness), FALSE);
    CheckRadioButton(dialog, kFirstLensButton, kLastLensButton, kFirstLensButton + values.lensType);
    SetSliderPos(GetDlgItem(dialog, kBrightnessSlider), values.brightness, 0);
    InitEditWnd(dialog, kBrightnessField);
}

void ResetDialogSettings(HWND dialog)
{
    LoadStoredSettings();
    ShowDialogSettings(dialog);
    PlacePreviewCentre();
    ReRender(dialog);
}
