// The settings dialog's state (one dialog at a time), its control ids, and how the code
// inside the dialog reaches FlareGlobals, the host block and the parameters.
#pragma once

#include <cstdint>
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

// The preview control (102) and where its image lies.
struct PreviewState {
    HWND control = nullptr;
    RECT clientRect = {};  // of the control
    RECT controlRect = {}; // the control, in dialog client coordinates
    RECT imageRect = {};   // the preview image: control coordinates, then the dialog's
    int32_t imageWidth = 0, imageHeight = 0;
};

// The message hook (Alt turns Cancel into Reset) and what it tells the brightness field.
struct HookState {
    HHOOK hook = nullptr;
    HWND hookedDialog = nullptr; // set by the dialog procedure on activation
    uint8_t resetShown = 0;      // button 2 reads "Reset"
    uint8_t cancelTarget = 0;    // the message being dispatched goes to button 2
    uint8_t buttonTarget = 0;    // (Win32s) … to button 1, 2, 110, 112 or 113
};

// Everything the settings dialog keeps between its messages, in one object: the modal dialog
// is one at a time. The values being edited live in FlareGlobals (DialogModel below).
struct OpenDialog {
    DialogState state;
    PreviewState preview;
    HookState hook;
};

extern OpenDialog gOpenDialog;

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

// The template's lens buttons are the lenses the parameter table offers in dialogs, each at
// 110 + its type: a lens added to the dialogs needs a button in the template too.
constexpr bool LensButtonsMatchTable()
{
    for (const LensRow& lens : kLenses) {
        const int id = kFirstLensButton + lens.type;
        const bool button = id == kFirstLensButton || id == k35mmButton || id == kLastLensButton;
        if (button != lens.inDialogs)
            return false;
    }
    return true;
}
static_assert(LensButtonsMatchTable(), "a lens of the dialogs without its button, or the reverse");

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
