// Module-level state of the settings dialog (one dialog at a time), its control ids, and
// how the code inside the dialog reaches FlareGlobals, the host block and the parameters.
#pragma once

#include <windows.h>

#include "abi/filter_record.h"
#include "host/flare_globals.h"
#include "host/module_state.h"
#include "resources/resource_ids.h"

using Ctl3dSubclassProc = BOOL(WINAPI*)(HWND dialog, DWORD types);

struct DialogState {
    uint32_t sliderMessage = 0;                 // what RegisterSlider delivered
    HBRUSH brush = nullptr;                     // background, only with the Windows 9x flag
    Ctl3dSubclassProc subclassDialog = nullptr; // null unless CTL3D32.DLL is loaded
    uint8_t initialised = 0; // set by the first complete initialisation; warnings wait for it
    uint8_t ending = 0;      // EndDialog was called: the field's value no longer matters
};

extern DialogState gDialog;

// Controls of dialog template 16001.
enum : int {
    kOkButton = IDOK,
    kCancelButton = IDCANCEL,
    kBrightnessField = LENSFLARE_BRIGHTNESS_FIELD,
    kBrightnessSlider = LENSFLARE_BRIGHTNESS_SLIDER,
    kPreviewArea = LENSFLARE_PREVIEW,
    kFirstLensButton = LENSFLARE_LENS_BUTTON_BASE, // lens type = id − 110; there is no 111
    k35mmButton = LENSFLARE_35MM_BUTTON,
    kLastLensButton = LENSFLARE_105MM_BUTTON,
};

constexpr int16_t kSettingsDialogId = LENSFLARE_SETTINGS_DIALOG;

inline FlareGlobals* DialogGlobals()
{
    return gModule.dialogGlobals;
}

// What the dialog is editing; it lives in FlareGlobals, where the host's tests can see it.
inline FlareDialogModel& DialogModel()
{
    return DialogGlobals()->dialog;
}

inline HostFilterBlock* DialogHostBlock()
{
    return HostBlockOf(DialogGlobals());
}

inline FlareParameters* StoredParameters()
{
    return ParametersOf(DialogHostBlock()->parameters);
}

inline HINSTANCE ModuleInstance()
{
    return static_cast<HINSTANCE>(gModule.instance);
}
