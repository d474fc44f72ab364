// The message hook that turns Cancel into Reset while Alt is held, and tells the brightness
// field which button a message is aimed at.
#pragma once

bool InstallKeyboardHook(); // [host-thread] false when a hook is already installed
void RemoveKeyboardHook();  // [host-thread]
