// While the settings dialog runs, a message-filter hook on its thread shows "Reset" on
// button 2 as long as Alt is held, and notes which button a message is aimed at.
#include "keyboard_hook.h"

#include <initializer_list>

#include "dialog_state.h"

namespace {

// Watches the messages of the dialog's modal loop and leaves its findings as flags in
// gOpenDialog.hook for the dialog's other code. The hook covers only the thread that calls
// InstallKeyboardHook, so that has to be the dialog's thread. Until the dialog procedure has
// stored hookedDialog on activation, messages are merely passed on.
enum : UINT {
    kCancelText = LENSFLARE_STR_CANCEL,
    kResetText = LENSFLARE_STR_RESET,
};

bool IsControl(HWND dialog, HWND window, int id)
{
    // GetDlgItem gives null for a missing control, which a null window would otherwise match.
    return window != nullptr && window == GetDlgItem(dialog, id);
}

void ShowButtonText(UINT stringId)
{
    char text[256] = "";
    LoadStringA(ModuleInstance(), stringId, text, sizeof(text));
    SetDlgItemTextA(gOpenDialog.hook.hookedDialog, kCancelButton, text);
}

void TrackButtonTarget(const MSG* message)
{
    HWND dialog = gOpenDialog.hook.hookedDialog;
    // Cleared first, since the loop only adds bits.
    gOpenDialog.hook.buttonTarget = 0;
    for (int id : {int(kOkButton), int(kCancelButton), int(kFirstLensButton), int(k35mmButton),
                   int(kLastLensButton)})
        gOpenDialog.hook.buttonTarget |= uint8_t(IsControl(dialog, message->hwnd, id));
}

void TrackCancelTarget(const MSG* message)
{
    gOpenDialog.hook.cancelTarget =
        IsControl(gOpenDialog.hook.hookedDialog, message->hwnd, kCancelButton);
}

// [host-thread] Runs inside the dialog's message loop, before the dialog sees the message.
LRESULT CALLBACK DialogMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && gOpenDialog.hook.hookedDialog != nullptr &&
        GetParent(message->hwnd) == gOpenDialog.hook.hookedDialog) {
        // A negative result has the top bit set: Alt is down now. The tests of resetShown reload
        // the caption only when that state changes.
        if (GetAsyncKeyState(VK_MENU) < 0) {
            if (!gOpenDialog.hook.resetShown) {
                gOpenDialog.hook.resetShown = 1;
                ShowButtonText(kResetText);
            }
        } else if (gOpenDialog.hook.resetShown) {
            gOpenDialog.hook.resetShown = 0;
            ShowButtonText(kCancelText);
        }
        if (gModule.win32s)
            TrackButtonTarget(message);
        TrackCancelTarget(message);
    }
    return CallNextHookEx(gOpenDialog.hook.hook, code, wParam, lParam);
}

} // namespace

bool InstallKeyboardHook()
{
    if (gOpenDialog.hook.hook != nullptr)
        return false;
    gOpenDialog.hook.hook =
        SetWindowsHookExA(WH_MSGFILTER, DialogMessageHook, ModuleInstance(), GetCurrentThreadId());
    return true;
}

void RemoveKeyboardHook()
{
    if (gOpenDialog.hook.hook == nullptr)
        return;
    UnhookWindowsHookEx(gOpenDialog.hook.hook);
    gOpenDialog.hook.hook = nullptr;
    // A later dialog has its own handle, so the hook must wait for that dialog's activation.
    gOpenDialog.hook.hookedDialog = nullptr;
}
