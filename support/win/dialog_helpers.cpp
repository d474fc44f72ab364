// Small helpers for the module's dialogs: focusing a field, placing a window, letting
// pending paints run.
#include "plugin_win.h"

PLUGIN_API void InitEditWnd(HWND dialog, int32_t itemId)
{
    HWND field = GetDlgItem(dialog, itemId);
    if (field == nullptr)
        return;
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

PLUGIN_API void CenterWindow(HWND window, int32_t how)
{
    RECT frame;
    if (!GetWindowRect(window, &frame))
        return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;

    RECT around = work;
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &around);

    const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
    LONG x = frame.left, y = frame.top;
    if (how & kCentreHorizontally)
        x = around.left + (around.right - around.left - width) / 2;
    if (how & kCentreVertically)
        y = around.top + (around.bottom - around.top - height) / 2;
    if (how & kCentreKeepVisible) {
        x = x + width > work.right ? work.right - width : x;
        y = y + height > work.bottom ? work.bottom - height : y;
        x = x < work.left ? work.left : x;
        y = y < work.top ? work.top : y;
    }
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

PLUGIN_API void DoYield(int32_t flags)
{
    (void)flags;
    // A window whose painting never validates it would come back for ever; stop after a
    // bounded number of rounds.
    constexpr int kMostPaints = 64;
    MSG message;
    for (int i = 0;
         i < kMostPaints && PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
        DispatchMessageA(&message);
}
