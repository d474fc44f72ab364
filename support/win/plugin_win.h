// The Windows half of the support library: the "slider" control, dialog helpers and the
// about-box procedure.
#pragma once

#include <windows.h>

#include "support/plugin.h"

// Notification codes that a slider sends (high word of lParam): the position is changing,
// and the position has settled.
constexpr uint16_t kSliderTracking = 32763;
constexpr uint16_t kSliderSettled = 32764;
// SetSliderFlags: also tell the dialog about every position while the thumb is dragged.
constexpr uint32_t kSliderTrackingNotices = 0x40000000;
// The name RegisterWindowMessage gives the sliders' notification message number for.
constexpr char kSliderMessageName[] = "PLUGIN slider position";

// Registers window class "slider"; *message receives the message number that sliders send to
// their dialog (wParam = control id, lParam = position | code << 16). Non-zero on success.
PLUGIN_API int32_t RegisterSlider(HINSTANCE instance, uint32_t* message);
PLUGIN_API void UnRegisterSlider(HINSTANCE instance);
PLUGIN_API void SetSliderRange(HWND slider, int32_t minimum, int32_t maximum);
PLUGIN_API void SetSliderPos(HWND slider, int32_t value, int32_t redraw);
PLUGIN_API void SetSliderFlags(HWND slider, int32_t set, uint32_t flags);
PLUGIN_API void SnapToLogPos(HWND slider, int32_t value, int32_t redraw);
PLUGIN_API int32_t GetSliderPos(HWND slider);

// CenterWindow: centre horizontally, vertically, and keep the window on its monitor's work
// area. The centre is the owner's when the owner is visible, else the work area's.
constexpr int32_t kCentreHorizontally = 0x01;
constexpr int32_t kCentreVertically = 0x02;
constexpr int32_t kCentreKeepVisible = 0x10;

// Gives the dialog's field the focus with its whole text selected.
PLUGIN_API void InitEditWnd(HWND dialog, int32_t itemId);
PLUGIN_API void CenterWindow(HWND window, int32_t how);
// Lets the paint messages waiting for the calling thread's windows run now, so that what a
// window procedure draws by hand over its children comes after they have painted. No flags
// are defined; pass 0.
PLUGIN_API void DoYield(int32_t flags);

PLUGIN_API INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
