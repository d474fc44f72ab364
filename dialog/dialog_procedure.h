// The settings dialog's procedure, exported by name ("FlareDlgProc").
#pragma once

#include <windows.h>

#include "abi/entry_point.h"

LENSFLARE_EXPORT INT_PTR CALLBACK FlareDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam);
