// The Windows half of the support library: the "slider" control, dialog helpers and the
// about-box procedure.
#pragma once

#include <windows.h>

#include "support/plugin.h"

// Notification codes that a slider sends (high word of lParam): the position is changing,
// and the position has settled.
constexpr uint16_t kSliderTracking = 32763;
constexpr uint16_t kSliderSettled = 32764;

// Registers window class "slider"; *message receives the message number that sliders send to
// their dialog (wParam = control id, lParam = position | code << 16). Non-zero on success.
PLUGIN_API int32_t RegisterSlider(HINSTANCE instance, uint32_t* message);
PLUGIN_API void UnRegisterSlider(HINSTANCE instance);
PLUGIN_API void SetSliderRange(HWND slider, int32_t minimum, int32_t maximum);
PLUGIN_API void SetSliderPos(HWND slider, int32_t value, int32_t redraw);
PLUGIN_API void SetSliderFlags(HWND slider, int32_t set, uint32_t flags);
PLUGIN_API void SnapToLogPos(HWND slider, int32_t value, int32_t redraw);

PLUGIN_API void InitEditWnd(HWND dialog, int32_t itemId);
PLUGIN_API void CenterWindow(HWND window, int32_t how);
PLUGIN_API void DoYield(int32_t flags);

PLUGIN_API INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                         LPARAM lParam);
