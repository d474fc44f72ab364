// The settings dialog's procedure, exported by name ("FlareDlgProc").
#pragma once

#include <windows.h>

#include "host/host_records.h"

LENSFLARE_EXPORT INT_PTR CALLBACK FlareDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam);
