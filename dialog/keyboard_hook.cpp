// While the settings dialog runs, a message-filter hook on its thread shows "Reset" on
// button 2 as long as Alt is held, and notes which button a message is aimed at.
#include "keyboard_hook.h"

#include <initializer_list>

#include "dialog_state.h"

HookState gHook;

namespace {

enum : UINT {
    kCancelText = LENSFLARE_STR_CANCEL,
    kResetText = LENSFLARE_STR_RESET,
};

bool IsControl(HWND dialog, HWND window, int id)
{
    return window != nullptr && window == GetDlgItem(dialog, id);
}

void ShowButtonText(UINT stringId)
{
    char text[256] = "";
    LoadStringA(ModuleInstance(), stringId, text, sizeof(text));
    SetDlgItemTextA(gHook.hookedDialog, kCancelButton, text);
}

void TrackButtonTarget(const MSG* message)
{
    HWND dialog = gHook.hookedDialog;
    gHook.buttonTarget = 0;
    for (int id : {int(kOkButton), int(kCancelButton), int(kFirstLensButton), int(k35mmButton),
                   int(kLastLensButton)})
        gHook.buttonTarget |= uint8_t(IsControl(dialog, message->hwnd, id));
}

void TrackCancelTarget(const MSG* message)
{
    gHook.cancelTarget = IsControl(gHook.hookedDialog, message->hwnd, kCancelButton);
}

// [host-thread] Runs inside the dialog's message loop, before the dialog sees the message.
LRESULT CALLBACK DialogMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && gHook.hookedDialog != nullptr &&
        GetParent(message->hwnd) == gHook.hookedDialog) {
        if (GetAsyncKeyState(VK_MENU) < 0) {
            if (!gHook.resetShown) {
                gHook.resetShown = 1;
                ShowButtonText(kResetText);
            }
        } else if (gHook.resetShown) {
            gHook.resetShown = 0;
            ShowButtonText(kCancelText);
        }
        if (gModule.win32s)
            TrackButtonTarget(message);
        TrackCancelTarget(message);
    }
    return CallNextHookEx(gHook.hook, code, wParam, lParam);
}

} // namespace

bool InstallKeyboardHook()
{
    if (gHook.hook != nullptr)
        return false;
    gHook.hook =
        SetWindowsHookExA(WH_MSGFILTER, DialogMessageHook, ModuleInstance(), GetCurrentThreadId());
    return true;
}

void RemoveKeyboardHook()
{
    if (gHook.hook == nullptr)
        return;
    UnhookWindowsHookEx(gHook.hook);
    gHook.hook = nullptr;
    gHook.hookedDialog = nullptr;
}
