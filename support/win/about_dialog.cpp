// The about box's procedure: a box of static texts that any answer dismisses.
#include "support/win/plugin_win.h"

// [host-thread] OK, Escape (which the dialog manager turns into IDCANCEL) or a click
// anywhere on the box closes it.
PLUGIN_API INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        EndDialog(dialog, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}
