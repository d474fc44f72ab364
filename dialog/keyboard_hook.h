// The message hook that turns Cancel into Reset while Alt is held, and tells the brightness
// field which button a message is aimed at.
#pragma once

#include <cstdint>
#include <windows.h>

struct HookState {
    HHOOK hook = nullptr;
    HWND hookedDialog = nullptr; // set by the dialog procedure on activation
    uint8_t resetShown = 0;      // button 2 reads "Reset"
    uint8_t cancelTarget = 0;    // the message being dispatched goes to button 2
    uint8_t buttonTarget = 0;    // (Win32s) … to button 1, 2, 110, 112 or 113
};

extern HookState gHook;

bool InstallKeyboardHook(); // [host-thread] false when a hook is already installed
void RemoveKeyboardHook();  // [host-thread]
