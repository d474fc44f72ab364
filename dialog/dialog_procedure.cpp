// FlareDlgProc, the procedure of the settings dialog: every user action becomes a change of
// the render request, rendered at once, until OK, Cancel or the close command ends it.
#include "dialog_procedure.h"

#include "brightness_field.h"
#include "dialog_state.h"
#include "keyboard_hook.h"
#include "preview.h"
#include "settings_view.h"
#include "support/win/plugin_win.h"

namespace {

// Turns dialog messages into changes of the shared settings and a fresh preview. FlareDlgProc
// picks the handler; the slider, lens and click handlers change the model before they call
// ReRender, which draws from it. InitialiseDialog has to come before clicks and repaints, because
// it fills the preview state they use. Accept and Cancel leave their outcome in the globals'
// result before they end the dialog.
constexpr DWORD kCtl3dAllControls = 0xFFFF;
constexpr int32_t kCentreOnOwnerAndKeepVisible =
    kCentreHorizontally | kCentreVertically | kCentreKeepVisible;

void FillControlBackground(HWND window, HDC dc, COLORREF colour)
{
    // An opaque ExtTextOutA without characters paints the whole rectangle in the background
    // colour, so no brush is needed.
    SetBkColor(dc, colour);
    RECT client;
    GetClientRect(window, &client);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
}

void HandleSliderNotice(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != kBrightnessSlider)
        return;
    const auto position = int16_t(LOWORD(lParam));
    const auto code = uint16_t(HIWORD(lParam));
    SetDlgItemInt(dialog, kBrightnessField, UINT(position), FALSE);
    // Painted at once, because WM_PAINT waits behind other queued messages and the number would
    // lag behind the drag.
    UpdateWindow(GetDlgItem(dialog, kBrightnessField));
    if (code == kSliderSettled || code == kSliderTracking)
        DialogModel().SetBrightness(position);
    // While the slider is tracking, this handler updates only the number and the model; the focus
    // change and the render wait until it settles.
    if (code == kSliderSettled) {
        SetFocus(GetDlgItem(dialog, kBrightnessField));
        SendDlgItemMessageA(dialog, kBrightnessField, EM_SETSEL, 0, 0x7FFF0000);
        ReRender(dialog);
    }
}

BOOL InitialiseDialog(HWND dialog)
{
    FlareGlobals* globals = DialogGlobals();
    // gOpenDialog outlives a single dialog, so the 1 left by an earlier Accept or Cancel is
    // cleared here.
    gOpenDialog.state.ending = 0;
    if (gOpenDialog.state.subclassDialog != nullptr)
        gOpenDialog.state.subclassDialog(dialog, kCtl3dAllControls);

    HWND slider = GetDlgItem(dialog, kBrightnessSlider);
    SetSliderRange(slider, kLeastBrightness, kMostBrightness);
    SetSliderFlags(slider, 1, kSliderTrackingNotices);
    ShowDialogSettings(dialog);

    // At (-1, -1) CentreMarkerBars clips both bars away; it stays so if SetUpPreview fails before
    // it places the marker.
    globals->previewCentre[0] = globals->previewCentre[1] = -1;
    gOpenDialog.preview.control = GetDlgItem(dialog, kPreviewArea);
    GetClientRect(gOpenDialog.preview.control, &gOpenDialog.preview.clientRect);
    // Without a preview the dialog still works; it is only not centred.
    if (!SetUpPreview())
        return FALSE;

    GetWindowRect(gOpenDialog.preview.control, &gOpenDialog.preview.controlRect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&gOpenDialog.preview.controlRect), 2);
    // SetUpPreview left imageRect in control coordinates. It is converted once per set-up; a
    // second pass would add the control's offset again.
    MapWindowPoints(gOpenDialog.preview.control, dialog,
                    reinterpret_cast<POINT*>(&gOpenDialog.preview.imageRect), 2);
    CenterWindow(dialog, kCentreOnOwnerAndKeepVisible);
    gOpenDialog.state.initialised = 1;
    return TRUE;
}

void PlaceCentre(HWND dialog, LPARAM lParam)
{
    const FlareGlobals* globals = DialogGlobals();
    POINT point = {LONG(LOWORD(lParam)), LONG(HIWORD(lParam))};
    MapWindowPoints(dialog, gOpenDialog.preview.control, &point, 1);
    // previewRect holds the top at index 0 and the left at 1: with top 10 and left 20, control
    // point (25, 12) is image pixel (5, 2).
    int32_t x = point.x - globals->previewRect[1];
    int32_t y = point.y - globals->previewRect[0];
    const int32_t width = globals->previewWidth, height = globals->previewHeight;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return; // in the margin around the image
    PlaceDialogCentre(x < width - 1 ? x : width - 1, y < height - 1 ? y : height - 1);
    ReRender(dialog);
}

void ChooseLens(HWND dialog, int id)
{
    // Under the Win32s flag, a field that had to be corrected stops the change and the lens stays
    // as it was.
    if (gModule.win32s && CheckBrightnessField(dialog))
        return;
    CheckRadioButton(dialog, kFirstLensButton, kLastLensButton, id);
    DialogModel().ChooseLens(int16_t(id - kFirstLensButton));
    ReRender(dialog);
}

void Accept(HWND dialog)
{
    if (CheckBrightnessField(dialog))
        return; // corrected and explained; the next OK may close
    StoreDialogSettings();
    DialogGlobals()->result = kResultNoError;
    // Set before EndDialog, so that a field notification arriving while the dialog closes already
    // finds it.
    gOpenDialog.state.ending = 1;
    EndDialog(dialog, IDOK);
}

void Cancel(HWND dialog)
{
    DialogGlobals()->result = kResultCancelled;
    gOpenDialog.state.ending = 1;
    EndDialog(dialog, IDCANCEL);
}

BOOL HandleCommand(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    switch (id) {
    case kOkButton:
        Accept(dialog);
        return TRUE;
    case kCancelButton:
        // Button 2 keeps its id when the hook relabels it, so only resetShown tells Reset from
        // Cancel.
        if (gOpenDialog.hook.resetShown)
            ResetDialogSettings(dialog);
        else
            Cancel(dialog);
        return TRUE;
    case kBrightnessField:
        HandleEditNotification(dialog, wParam, lParam, kBrightnessField, kBrightnessSlider);
        return TRUE;
    case kFirstLensButton:
    case k35mmButton:
    case kLastLensButton:
        ChooseLens(dialog, id);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR ColourControl(WPARAM wParam)
{
    if (!gModule.windows9x)
        return FALSE;
    auto dc = reinterpret_cast<HDC>(wParam);
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // For the WM_CTLCOLOR messages the dialog procedure's return value is itself the brush; zero
    // leaves the default colours.
    return reinterpret_cast<INT_PTR>(gOpenDialog.state.brush);
}

} // namespace

// [host-thread] Rationale: nothing may unwind into the dialog manager; a failure inside a
// message leaves that message unhandled.
LENSFLARE_EXPORT INT_PTR CALLBACK FlareDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    try {
        // The slider's message number is known only at run time, so it cannot be a case label.
        if (message == gOpenDialog.state.sliderMessage) {
            HandleSliderNotice(dialog, wParam, lParam);
            return FALSE;
        }
        switch (message) {
        case WM_ACTIVATE:
            if (wParam != 0)
                gOpenDialog.hook.hookedDialog = dialog;
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The pair draws nothing itself, but it validates the update region; without it
            // WM_PAINT would keep coming.
            BeginPaint(dialog, &paint);
            EndPaint(dialog, &paint);
            DoYield(0); // the controls paint first, the preview over them
            PaintPreview();
            return FALSE;
        }
        case WM_ERASEBKGND:
            if (!gModule.windows9x)
                return FALSE;
            FillControlBackground(dialog, reinterpret_cast<HDC>(wParam),
                                  GetSysColor(COLOR_BTNFACE));
            return TRUE;
        case WM_INITDIALOG:
            return InitialiseDialog(dialog);
        case WM_COMMAND:
            return HandleCommand(dialog, wParam, lParam);
        // The system uses the low four bits of wParam itself, hence the mask: 0xF063 still counts
        // as 0xF060, SC_CLOSE.
        case WM_SYSCOMMAND:
            // The close command always cancels, even while button 2 reads "Reset".
            if ((wParam & 0xFFF0) != SC_CLOSE)
                return FALSE;
            Cancel(dialog);
            return TRUE;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            return ColourControl(wParam);
        case WM_LBUTTONUP:
            PlaceCentre(dialog, lParam);
            return TRUE;
        default:
            return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}
