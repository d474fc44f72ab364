// The "slider" control: a thumb on a horizontal track that the user drags, clicks or moves
// with the arrow keys, telling its dialog about every change of position.
#include <cstdlib>

#include "plugin_win.h"

namespace {

// Each slider window owns one heap-allocated state record, held in its user data from WM_NCCREATE
// to WM_NCDESTROY. Mouse and key input becomes a position, is clamped to the range and goes to the
// parent window through one registered message shared by the sliders. The exported setters clamp
// the same way but send nothing, so a dialog can set a slider from its own handler without being
// notified again. RegisterSlider must succeed before a dialog holding sliders is created, and each
// success is paired with one UnRegisterSlider after those windows are gone.
constexpr char kClassName[] = "slider";
constexpr int32_t kThumbWidth = 9;
constexpr int32_t kTrackHeight = 4;

struct Slider {
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t position = 0;
    uint32_t flags = 0;
    bool dragging = false;
    int32_t grabOffset = 0; // cursor x minus thumb left while dragging
};

int32_t registrations = 0; // RegisterSlider calls not yet undone
UINT notificationMessage = 0;

// Null until WM_NCCREATE has stored the record and again after WM_NCDESTROY, hence the null checks
// in the callers.
Slider* SliderOf(HWND window)
{
    return reinterpret_cast<Slider*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

int32_t Clamp(const Slider& slider, int32_t value)
{
    if (value < slider.minimum)
        return slider.minimum;
    if (value > slider.maximum)
        return slider.maximum;
    return value;
}

// How far the thumb's left edge can move: a client 209 wide gives 200. A window narrower than the
// thumb gives 0, which PositionAt must not divide by.
int32_t TravelOf(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    const int32_t travel = client.right - kThumbWidth;
    return travel > 0 ? travel : 0;
}

int32_t ThumbLeft(HWND window, const Slider& slider)
{
    const int32_t span = slider.maximum - slider.minimum;
    if (span <= 0)
        return 0;
    // MulDiv keeps a 64-bit product and rounds to nearest. With a range of -100 to 100 and a
    // travel of 200, position 0 puts the thumb at 100.
    return MulDiv(slider.position - slider.minimum, TravelOf(window), span);
}

int32_t PositionAt(HWND window, const Slider& slider, int32_t thumbLeft)
{
    const int32_t travel = TravelOf(window);
    if (travel == 0)
        return slider.minimum;
    // The cursor may be beyond either end during a drag, so the result is clamped. With range 0 to
    // 100 and travel 200, a left edge of 101 gives 50.5, rounded to 51.
    return Clamp(slider,
                 slider.minimum + MulDiv(thumbLeft, slider.maximum - slider.minimum, travel));
}

void Notify(HWND window, const Slider& slider, uint16_t code)
{
    const auto id = WPARAM(GetDlgCtrlID(window));
    // The position travels as a signed 16-bit value in the low word, with the code above it. Going
    // through uint16_t keeps a negative position from spilling into the code: -5 is sent as
    // 0xFFFB.
    const LPARAM position = LPARAM(uint16_t(int16_t(slider.position)));
    SendMessageA(GetParent(window), notificationMessage, id, position | LPARAM(code) << 16);
}

void MoveTo(HWND window, Slider& slider, int32_t value, bool redraw)
{
    slider.position = Clamp(slider, value);
    if (redraw)
        InvalidateRect(window, nullptr, TRUE);
}

// A change made by the user, told to the dialog when the position moved. Tracking changes
// are told only when the dialog asked for them.
void UserMoveTo(HWND window, Slider& slider, int32_t value, uint16_t code)
{
    const int32_t previous = slider.position;
    MoveTo(window, slider, value, true);
    // Compared after clamping, so pressing an arrow key at the end of the range sends nothing.
    if (slider.position == previous)
        return;
    if (code == kSliderTracking && !(slider.flags & kSliderTrackingNotices))
        return;
    Notify(window, slider, code);
}

void Paint(HWND window, const Slider& slider)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // The parent chooses the background brush as it would for a static control, so the slider
    // blends into a coloured dialog.
    auto background = reinterpret_cast<HBRUSH>(
        SendMessageA(GetParent(window), WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(window)));
    FillRect(dc, &client, background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));

    const int32_t middle = (client.bottom - client.top) / 2;
    // The track is inset by half a thumb (4 pixels), so at either end of the travel the thumb's
    // middle lies over the end of the track.
    RECT track = {kThumbWidth / 2, middle - kTrackHeight / 2, client.right - kThumbWidth / 2,
                  middle + kTrackHeight / 2};
    DrawEdge(dc, &track, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);

    RECT thumb = {ThumbLeft(window, slider), 0, 0, client.bottom};
    thumb.right = thumb.left + kThumbWidth;
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    if (GetFocus() == window) {
        InflateRect(&thumb, -2, -2);
        DrawFocusRect(dc, &thumb);
    }
    EndPaint(window, &paint);
}

void KeyDown(HWND window, Slider& slider, WPARAM key)
{
    // A page is a tenth of the range but at least 1, or short ranges would not move: 0 to 255
    // pages by 25, 0 to 5 by 1.
    const int32_t page =
        (slider.maximum - slider.minimum) / 10 > 1 ? (slider.maximum - slider.minimum) / 10 : 1;
    switch (key) {
    case VK_LEFT:
    case VK_DOWN:
        UserMoveTo(window, slider, slider.position - 1, kSliderSettled);
        break;
    case VK_RIGHT:
    case VK_UP:
        UserMoveTo(window, slider, slider.position + 1, kSliderSettled);
        break;
    case VK_PRIOR:
        UserMoveTo(window, slider, slider.position + page, kSliderSettled);
        break;
    case VK_NEXT:
        UserMoveTo(window, slider, slider.position - page, kSliderSettled);
        break;
    case VK_HOME:
        UserMoveTo(window, slider, slider.minimum, kSliderSettled);
        break;
    case VK_END:
        UserMoveTo(window, slider, slider.maximum, kSliderSettled);
        break;
    default:
        break;
    }
}

void ButtonDown(HWND window, Slider& slider, int32_t x)
{
    // Like a track bar, a click takes the focus, so a field being edited is committed first.
    SetFocus(window);
    const int32_t thumbLeft = ThumbLeft(window, slider);
    const bool onThumb = x >= thumbLeft && x < thumbLeft + kThumbWidth;
    // A grabbed thumb keeps its distance from the cursor and does not jump. A click on the bare
    // track centres the thumb instead: x = 60 asks for a left edge of 56.
    slider.grabOffset = onThumb ? x - thumbLeft : kThumbWidth / 2;
    slider.dragging = true;
    SetCapture(window);
    if (!onThumb)
        UserMoveTo(window, slider, PositionAt(window, slider, x - slider.grabOffset),
                   kSliderTracking);
}

void EndDrag(HWND window, Slider& slider)
{
    if (!slider.dragging)
        return;
    slider.dragging = false;
    // Sent even if the position never moved, and regardless of the tracking flag, so a dialog
    // without tracking notices still learns the final value.
    Notify(window, slider, kSliderSettled);
}

LRESULT CALLBACK SliderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Slider* slider = SliderOf(window);
    switch (message) {
    case WM_NCCREATE:
        // The switch then falls through to DefWindowProcA, whose nonzero answer lets the window
        // creation go on.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Slider));
        break;
    case WM_NCDESTROY:
        delete slider;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    case WM_PAINT:
        if (slider != nullptr) {
            Paint(window, *slider);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the whole client area
    case WM_GETDLGCODE:
        // Without this the dialog manager would take the arrow keys to move the focus between
        // controls.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_KEYDOWN:
        if (slider != nullptr)
            KeyDown(window, *slider, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        // The cast to int16_t keeps the sign: with the mouse captured, x can be negative left of
        // the window.
        if (slider != nullptr)
            ButtonDown(window, *slider, int16_t(LOWORD(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        if (slider != nullptr && slider->dragging)
            UserMoveTo(window, *slider,
                       PositionAt(window, *slider, int16_t(LOWORD(lParam)) - slider->grabOffset),
                       kSliderTracking);
        return 0;
    case WM_LBUTTONUP:
        if (slider != nullptr && slider->dragging) {
            // The drag ends before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED at once. That handler then finds no drag and does not report the
            // settled position twice.
            EndDrag(window, *slider);
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Reached with a drag still on when another window takes the capture; the drag ends where
        // the thumb stands.
        if (slider != nullptr)
            EndDrag(window, *slider);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

PLUGIN_API int32_t RegisterSlider(HINSTANCE instance, uint32_t* message)
{
    notificationMessage = RegisterWindowMessageA(kSliderMessageName);
    if (notificationMessage == 0)
        return 0;
    if (registrations == 0) {
        WNDCLASSEXA type = {};
        type.cbSize = sizeof(type);
        // Track and thumb depend on the client size, so a resize must repaint the whole control.
        type.style = CS_HREDRAW | CS_VREDRAW;
        type.lpfnWndProc = SliderProc;
        type.hInstance = instance;
        type.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        type.lpszClassName = kClassName;
        // A class that already exists is accepted. Any other failure returns before the count goes
        // up, so the caller must not undo it.
        if (RegisterClassExA(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return 0;
    }
    ++registrations;
    *message = notificationMessage;
    return 1;
}

PLUGIN_API void UnRegisterSlider(HINSTANCE instance)
{
    if (registrations > 0 && --registrations == 0)
        UnregisterClassA(kClassName, instance);
}

PLUGIN_API void SetSliderRange(HWND slider, int32_t minimum, int32_t maximum)
{
    Slider* state = SliderOf(slider);
    if (state == nullptr || maximum < minimum)
        return;
    state->minimum = minimum;
    state->maximum = maximum;
    // Brings the old position into the new range: 80 becomes 50 when the range shrinks to 0 to 50.
    MoveTo(slider, *state, state->position, true);
}

PLUGIN_API void SetSliderPos(HWND slider, int32_t value, int32_t redraw)
{
    if (Slider* state = SliderOf(slider))
        MoveTo(slider, *state, value, redraw != 0);
}

PLUGIN_API void SetSliderFlags(HWND slider, int32_t set, uint32_t flags)
{
    if (Slider* state = SliderOf(slider))
        state->flags = set ? state->flags | flags : state->flags & ~flags;
}

PLUGIN_API void SnapToLogPos(HWND slider, int32_t value, int32_t redraw)
{
    // The thumb keeps the exact value; a position maps to a pixel only when it is drawn.
    SetSliderPos(slider, value, redraw);
}

PLUGIN_API int32_t GetSliderPos(HWND slider)
{
    Slider* state = SliderOf(slider);
    return state != nullptr ? state->position : 0;
}
