// RunSettingsDialog: sets up what the modal settings dialog needs, runs it on the host's
// owner window, takes it all down again in reverse order and stores the user's choice.
#include "dialog_procedure.h"
#include "dialog_state.h"
#include "host/platform.h"
#include "keyboard_hook.h"
#include "preview.h"
#include "settings_view.h"
#include "support/win/plugin_win.h"

// Set-up and clean-up bracket one blocking DialogBoxParamA call. The slider message, the brush and
// the subclassing function are kept in gOpenDialog.state for the length of that call, so they must
// be in place before the dialog opens. Slider registration goes first because its failure ends the
// run, and at that point nothing else needs undoing.
OpenDialog gOpenDialog;

namespace {

using Ctl3dInstanceProc = BOOL(WINAPI*)(HINSTANCE instance);

enum BrushMode { kDeleteBrush, kCreateBrush };

// The optional three-dimensional control library; only the entry points found are called.
struct Ctl3dLibrary {
    HMODULE library = nullptr;
    Ctl3dInstanceProc registerApp = nullptr;
    Ctl3dInstanceProc unregisterApp = nullptr;
};

template <typename Proc> Proc EntryPoint(HMODULE library, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

Ctl3dLibrary LoadCtl3d()
{
    Ctl3dLibrary ctl3d;
    ctl3d.library = LoadLibraryA("CTL3D32.DLL");
    if (ctl3d.library == nullptr)
        return ctl3d;
    ctl3d.registerApp = EntryPoint<Ctl3dInstanceProc>(ctl3d.library, "Ctl3dRegister");
    ctl3d.unregisterApp = EntryPoint<Ctl3dInstanceProc>(ctl3d.library, "Ctl3dUnregister");
    // The function's code lies in the library, so the pointer holds only while that stays loaded;
    // it is null when the export is missing.
    gOpenDialog.state.subclassDialog =
        EntryPoint<Ctl3dSubclassProc>(ctl3d.library, "Ctl3dSubclassDlgEx");
    if (ctl3d.registerApp != nullptr)
        ctl3d.registerApp(ModuleInstance());
    return ctl3d;
}

void UnloadCtl3d(Ctl3dLibrary& ctl3d)
{
    // Unregistering calls into the library, so it must precede FreeLibrary. A Ctl3dLibrary left at
    // its null defaults, as when LoadCtl3d was skipped, passes through untouched.
    if (ctl3d.unregisterApp != nullptr)
        ctl3d.unregisterApp(ModuleInstance());
    if (ctl3d.library != nullptr) {
        FreeLibrary(ctl3d.library);
        gOpenDialog.state.subclassDialog = nullptr;
    }
}

void UpdateDialogBrush(BrushMode mode)
{
    // Either mode first deletes a brush still held, so creating twice leaks no GDI object.
    if (gOpenDialog.state.brush != nullptr) {
        DeleteObject(gOpenDialog.state.brush);
        gOpenDialog.state.brush = nullptr;
    }
    if (mode == kCreateBrush)
        gOpenDialog.state.brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

} // namespace

bool RunSettingsDialog(FlareGlobals* globals)
{
    gModule.dialogGlobals = globals;
    if (RegisterSlider(ModuleInstance(), &gOpenDialog.state.sliderMessage) == 0) {
        globals->result = kResultCancelled;
        return false;
    }
    LoadStoredSettings();

    Ctl3dLibrary ctl3d;
    if (!gModule.version4)
        ctl3d = LoadCtl3d();
    if (gModule.windows9x)
        UpdateDialogBrush(kCreateBrush);
    InstallKeyboardHook();

    const INT_PTR ending =
        DialogBoxParamA(ModuleInstance(), MAKEINTRESOURCEA(kSettingsDialogId),
                        static_cast<HWND>(OwnerWindowOf(DialogHostBlock())), FlareDlgProc, 0);

    RemoveKeyboardHook();
    if (gModule.windows9x)
        UpdateDialogBrush(kDeleteBrush);
    UnloadCtl3d(ctl3d);
    UnRegisterSlider(ModuleInstance());
    ReleasePreviewBuffers();

    // DialogBoxParamA gives -1 or 0 when it cannot open the dialog, so that failure returns false
    // just as a cancel does.
    return ending == IDOK; // OK has stored the settings
}
