// The settings dialog's test host and the driver that works the dialog from a second thread.
#include "dialog_rig.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "built_programs.h"
#include "support/plugin_testing.h"
#include "support/win/plugin_win.h"

namespace {

constexpr WPARAM kDrainMark = 0x4C46; // a WM_NULL that the driver's hook recognises
constexpr uint8_t kProbeValue = 7;    // below every delivered value, so never a render
constexpr auto kPatience = std::chrono::seconds(30); // only a broken build waits this long
// The same values as IDOK and IDCANCEL.
constexpr int kOkButton = 1, kCancelButton = 2;

// Tests the condition before sleeping, so one that already holds costs no delay. The condition
// runs again about every 5 ms, and some callers post messages from inside it, so it must bear
// repeating. Returns false once the time is up; the steady clock is not affected by changes to the
// system time.
bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(5);
    }
    return true;
}

// Carries the criteria into MatchWindow and the result back out through the LPARAM. found stays
// null when nothing matches.
struct Search {
    DWORD processId;
    const char* className;
    const char* caption;
    HWND found;
};

// Sends no message: the thread that owns a window may be waiting for this one.
BOOL CALLBACK MatchWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[64] = {};
    WCHAR wideCaption[128] = {};
    char caption[128] = {};
    GetClassNameA(window, className, sizeof className);
    // Reads the caption without WM_GETTEXT, which the owning thread would have to answer. It
    // yields wide text, hence the conversion before the comparison.
    InternalGetWindowText(window, wideCaption, 128);
    WideCharToMultiByte(CP_ACP, 0, wideCaption, -1, caption, sizeof caption, nullptr, nullptr);
    // Captions must match exactly: the warning box "Lens Flare" and the dialog "Lens Flare
    // Settings" share a window class, and a prefix match would confuse them. A window that exists
    // but is not yet shown does not count.
    if (processId == search->processId && IsWindowVisible(window) &&
        std::strcmp(className, search->className) == 0 &&
        std::strcmp(caption, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The texts of a message box's static controls, each followed by "|".
BOOL CALLBACK CollectStaticText(HWND child, LPARAM context)
{
    char className[16] = {};
    GetClassNameA(child, className, sizeof className);
    if (std::strcmp(className, "Static") != 0)
        return TRUE;
    char text[512] = {};
    // This one does send a message, so the thread that owns the box must be handling messages at
    // the time.
    SendMessageA(child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    auto* all = reinterpret_cast<std::string*>(context);
    if (text[0] != '\0')
        *all += std::string(text) + "|";
    return TRUE;
}

} // namespace

// Returns null when there is no match. The result of EnumWindows is ignored because it is also
// FALSE when the callback stops the search at a match.
HWND FindTopWindow(DWORD processId, const char* className, const char* caption)
{
    Search search{processId, className, caption, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// ---- DialogRig -----------------------------------------------------------------------------

DialogRig* DialogRig::current_ = nullptr;

DialogRig::DialogRig(int32_t width, int32_t height, int16_t planes) : planes_(planes)
{
    const std::string path = FindBuiltFile("LensFlare.dll");
    module_ = LoadLibraryA(path.c_str());
    if (module_ == nullptr)
        throw std::runtime_error("cannot load LensFlare.dll from the output folder");
    entry_ = reinterpret_cast<decltype(entry_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "ENTRYPOINT1")));
    std::string error;
    if (!BeginInteractive(session_, error))
        throw std::runtime_error(error);
    // Display is a plain callback without a context argument and finds its rig through this
    // pointer, so only one rig can be in use at a time.
    current_ = this;

    block_.abortProc = [] { return uint8_t(0); };
    block_.progressProc = [](int32_t, int32_t) {};
    block_.planes = planes;
    // The order is top, left, bottom, right, so height comes before width. The casts limit both to
    // 32767.
    block_.filterRect = HostRect{0, 0, int16_t(height), int16_t(width)};
    block_.imageMode = kImageModeRGB;
    block_.colourPlanes = 3;
    // Planes beyond the three colours: 1 for a four-plane image, 0 for RGB.
    block_.extraPlanes[0] = int16_t(planes - 3);
    block_.hostCapability = 1;
    block_.inputRate = kFixedOne;
    block_.maskRate = kFixedOne;
    platform_.ownerWindow = session_.ownerWindow;
    block_.platformData = &platform_;
    block_.displayPixels = Display;
}

DialogRig::~DialogRig()
{
    // Finish is called while block_ still holds the parameters handle; only then is the handle
    // disposed of, and the session ended after that.
    if (started_)
        Call(kSelectorFinish);
    if (block_.parameters != nullptr)
        DisposeHandle(block_.parameters);
    EndInteractive(session_);
    current_ = nullptr;
    // The module stays loaded: its FlareGlobals are the host's data slot's, freed with it.
}

// block_ and dataSlot_ persist between calls and carry the plug-in's state from one selector to
// the next. A selector that writes no result counts as success, since result starts at 0.
int16_t DialogRig::Call(int16_t selector)
{
    int16_t result = 0;
    entry_(selector, &block_, &dataSlot_, &result);
    return result;
}

FlareGlobals* DialogRig::Globals() const
{
    return reinterpret_cast<FlareGlobals*>(dataSlot_);
}

// Lets a test change the parameters before the dialog opens. When this makes the parameters call,
// the flag tells RunDialog not to make it again; with a handle already present no call is made,
// and RunDialog makes its own.
FlareParameters& DialogRig::Parameters()
{
    if (block_.parameters == nullptr) {
        Call(kSelectorParameters);
        parametersCalled_ = true;
    }
    return *ParametersOf(block_.parameters);
}

// Depends only on full-image coordinates, so the preview and the full image follow one formula.
// Red stays within 30 to 69, green 40 to 79, blue 60 to 79; at (45, 3) the pixel is 35, 43, 68.
// Writes exactly three bytes, leaving further planes to the caller.
void DialogRig::SourcePixel(int32_t x, int32_t y, uint8_t* rgb)
{
    rgb[0] = uint8_t(30 + x % 40);
    rgb[1] = uint8_t(40 + y % 40);
    rgb[2] = uint8_t(60 + (x + y) % 20);
}

int16_t DialogRig::RunDialog(const std::function<void(DialogDriver&)>& scenario,
                             int32_t failAllocation)
{
    // Closes the previous run, so one rig can show the dialog several times. A result of -1 below
    // means that prepare or start failed and the dialog was never reached.
    if (started_)
        Call(kSelectorFinish);
    started_ = false;
    // Every interactive run starts with the parameters selector, which marks the dialog due.
    if (!parametersCalled_)
        Call(kSelectorParameters);
    parametersCalled_ = false;
    if (Call(kSelectorPrepare) != 0)
        return -1;
    // The preview image, delivered at the reduced coordinates that prepare asked for.
    const HostRect in = block_.inRect;
    const int32_t width = in.right - in.left, height = in.bottom - in.top;
    if (Call(kSelectorStart) != 0)
        return -1;
    started_ = true;
    // The plane range is inclusive: 0 to 2 makes three.
    const int32_t planes = block_.inHiPlane - block_.inLoPlane + 1;
    preview_.assign(size_t(width) * height * planes, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = &preview_[(size_t(y) * width + x) * planes];
            SourcePixel(in.left + x, in.top + y, pixel);
            // Planes after the colours get a ramp that falls from left to right: 255 in column 0,
            // 245 in column 10.
            for (int32_t p = 3; p < planes; ++p)
                pixel[p] = uint8_t(255 - x % 256);
        }
    block_.inData = preview_.data();
    block_.inRowBytes = width * planes;
    block_.inColumnBytes = planes;
    block_.inPlaneBytes = 1;

    std::atomic<bool> continueReturned{false};
    // Taken here because the lambda below runs on the worker, where the same call would return the
    // worker's own id and the hook would watch the wrong thread.
    const DWORD dialogThread = GetCurrentThreadId();
    // Continue keeps this thread busy for as long as the dialog is open, so the scenario has to
    // run on another one. The worker also stops looking for the dialog when Continue returns
    // without having shown it.
    std::thread worker([&] {
        HWND dialog = nullptr;
        WaitFor([&] {
            dialog = FindTopWindow(GetCurrentProcessId(), "#32770", "Lens Flare Settings");
            return dialog != nullptr || continueReturned.load();
        });
        if (dialog == nullptr)
            return;
        DialogDriver driver(dialog, dialogThread, *this);
        WaitFor([&] { return GetForegroundWindow() == dialog; }); // as a user sees it
        scenario(driver);
        // Whatever the scenario left open is closed, so that a failing test cannot hang.
        if (IsWindow(dialog)) {
            // Warning boxes are answered before the dialog is asked to close. WaitClosed then
            // deals with any box that the closing itself brings up.
            while (driver.WarningShown())
                driver.AnswerWarning();
            driver.SystemClose();
        }
        driver.WaitClosed();
    });
    // Set only around the continue call, so the allocations of the earlier selectors are not the
    // ones made to fail.
    PITestingFailAllocation(failAllocation);
    const int16_t result = Call(kSelectorContinue);
    PITestingFailAllocation(0);
    // Must be set before the join; otherwise a worker that never saw a dialog would sit out the
    // full wait.
    continueReturned = true;
    worker.join();
    return result;
}

int16_t DialogRig::RenderFullImage()
{
    const int32_t width = block_.filterRect.right, height = block_.filterRect.bottom;
    // Planes after the colours stay 0 here, unlike in the preview. filterRect starts at 0, 0, so
    // its right and bottom are the image's width and height.
    image_.assign(size_t(width) * height * planes_, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SourcePixel(x, y, &image_[(size_t(y) * width + x) * planes_]);
    block_.inData = image_.data(); // the top row only is asked for; the rendering draws out
    block_.inRowBytes = width * planes_;
    // Input and output are the same buffer, so the flare is drawn into image_ in place. The
    // input's column and plane steps keep the values RunDialog gave them.
    block_.outData = image_.data();
    block_.outRowBytes = width * planes_;
    block_.outColumnBytes = planes_;
    return Call(kSelectorContinue);
}

int16_t DialogRig::Display(const PreviewPixelMap* map, const HostDisplayRect* source,
                           int32_t destTop, int32_t destLeft, void* deviceContext)
{
    // Copies the map, the source rectangle and each mask, because the caller's structures need not
    // outlive this call. Use the masks vector afterwards: the copied map still points at the
    // caller's list.
    DisplayCall call{*map, {}, *source, destTop, destLeft};
    for (const PreviewMaskDescriptor* mask = map->masks; mask != nullptr; mask = mask->next)
        call.masks.push_back(*mask);
    current_->displayCalls_.push_back(call);
    // Counted after the record is stored, so whoever waits for a higher count finds the record in
    // place.
    ++current_->displayCount_;
    return current_->session_.display(map, source, destTop, destLeft, deviceContext);
}

// ---- DialogDriver --------------------------------------------------------------------------

std::atomic<long> DialogDriver::drained_{0};

DialogDriver::DialogDriver(HWND dialog, DWORD dialogThread, DialogRig& rig)
    : dialog_(dialog), rig_(rig)
{
    hook_ = SetWindowsHookExA(WH_GETMESSAGE, SeeMessages, nullptr, dialogThread);
}

DialogDriver::~DialogDriver()
{
    if (hook_ != nullptr)
        UnhookWindowsHookEx(hook_);
}

// Runs on the dialog's thread for each message it retrieves. Only removed messages count, since
// one that is merely peeked at will be seen again.
LRESULT CALLBACK DialogDriver::SeeMessages(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_NULL &&
        message->wParam == kDrainMark)
        drained_.store(long(message->lParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Posted messages are retrieved in order, so once the mark comes out, those posted earlier have
// been taken off the queue. Marks only grow, even across drivers, so an old one cannot satisfy a
// new wait: the third call posts 3 and waits for at least 3. A closed dialog ends the wait.
void DialogDriver::Drain()
{
    static long mark = 0;
    const long expected = ++mark;
    PostMessageA(dialog_, WM_NULL, kDrainMark, expected);
    WaitFor([&] { return drained_.load() >= expected || !IsWindow(dialog_); });
}

std::string DialogDriver::Text(int id) const
{
    char text[64] = {};
    SendMessageA(Item(id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

bool DialogDriver::Checked(int id) const
{
    return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int32_t DialogDriver::SliderPosition() const
{
    return GetSliderPos(Item(101));
}

void DialogDriver::ClickDialog(int32_t x, int32_t y)
{
    SendMessageA(dialog_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// previewRect stores top before left, hence the swapped indices. Its corner is relative to control
// 102 and is moved into dialog coordinates: a corner at (4, 6) in a control at (10, 20) becomes
// (14, 26), and a click at (1, 1) lands on (15, 27).
void DialogDriver::ClickPreview(int32_t x, int32_t y)
{
    POINT corner = {Globals()->previewRect[1], Globals()->previewRect[0]};
    MapWindowPoints(Item(102), dialog_, &corner, 1);
    ClickDialog(corner.x + x, corner.y + y);
}

void DialogDriver::Type(const std::string& text)
{
    HWND field = Item(100);
    // A position beyond the end puts the caret after the last character, so typing appends.
    SendMessageA(field, EM_SETSEL, 32767, 32767);
    for (char c : text)
        SendMessageA(field, WM_CHAR, WPARAM(uint8_t(c)), 1);
}

void DialogDriver::Replace(const std::string& text)
{
    HWND field = Item(100);
    SendMessageA(field, EM_SETSEL, 0, -1);
    // With everything selected, one backspace empties the field. An empty text therefore leaves it
    // empty.
    SendMessageA(field, WM_CHAR, VK_BACK, 1);
    Type(text);
}

void DialogDriver::FocusField()
{
    PostMessageA(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(100)), TRUE);
    Drain();
}

// With FALSE and 0 the focus moves to the next control. Unlike FocusField this returns without
// waiting for the dialog to react.
void DialogDriver::LeaveField()
{
    PostMessageA(dialog_, WM_NEXTDLGCTL, 0, FALSE);
}

void DialogDriver::PressEnter()
{
    // Posted so that it passes through the dialog's message loop, which handles Enter; a sent key
    // would go straight to the control.
    PostMessageA(GetFocus() != nullptr ? GetFocus() : Item(100), WM_KEYDOWN, VK_RETURN, 1);
}

// Posted, not sent: a click may open a warning box or close the dialog, and a sent message would
// not return until that was over.
void DialogDriver::ClickButton(int id)
{
    PostMessageA(Item(id), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    PostMessageA(Item(id), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

void DialogDriver::Command(int id, int notification)
{
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, notification),
                 reinterpret_cast<LPARAM>(Item(id)));
}

// Registering the name yields the same message number for everyone who uses it. The cast to
// uint16_t keeps a negative position within the low word: -1 becomes 0xFFFF and leaves the code in
// the high word alone.
void DialogDriver::SliderNotice(int16_t position, uint16_t code)
{
    const UINT message = RegisterWindowMessageA(kSliderMessageName);
    SendMessageA(dialog_, message, 101, MAKELPARAM(uint16_t(position), code));
}

void DialogDriver::HoldAlt(bool down)
{
    // Another key while Alt is held keeps its release from opening the window menu.
    if (!down) {
        keybd_event(VK_SHIFT, 0x2A, 0, 0);
        keybd_event(VK_SHIFT, 0x2A, KEYEVENTF_KEYUP, 0);
    }
    keybd_event(VK_MENU, 0x38, down ? 0 : KEYEVENTF_KEYUP, 0);
    // Wine brings its key state in line with the X server's when a window gains the X focus,
    // which lets go of a key pressed just before: until the dialog has seen the key as it
    // should be, it is pressed (or released) again.
    const std::string caption = down ? "Reset" : "Cancel";
    WaitFor([&] {
        if ((GetAsyncKeyState(VK_MENU) < 0) != down)
            keybd_event(VK_MENU, 0x38, down ? 0 : KEYEVENTF_KEYUP, 0);
        // A closed dialog has no caption left to read, so the key state alone decides.
        if (!IsWindow(dialog_))
            return (GetAsyncKeyState(VK_MENU) < 0) == down;
        // Gives the dialog a message to handle, so that it can notice the key. The Cancel button's
        // caption, "Reset" while Alt is held, then shows that it did.
        PokeControl(kOkButton);
        return Text(kCancelButton) == caption && (GetAsyncKeyState(VK_MENU) < 0) == down;
    });
}

void DialogDriver::PokeControl(int id)
{
    PostMessageA(Item(id), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    Drain();
}

void DialogDriver::SystemClose()
{
    PostMessageA(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool DialogDriver::WarningShown() const
{
    return FindTopWindow(GetCurrentProcessId(), "#32770", "Lens Flare") != nullptr;
}

// Reads the text before dismissing the box, as its controls vanish with it. The final Drain lets
// the dialog catch up before the caller looks at it. If no box appears in time, the returned
// placeholder makes a comparison fail readably.
std::string DialogDriver::AnswerWarning()
{
    HWND box = nullptr;
    if (!WaitFor([&] {
            box = FindTopWindow(GetCurrentProcessId(), "#32770", "Lens Flare");
            return box != nullptr;
        }))
        return "(no warning box)";
    std::string text;
    EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return !IsWindow(box); });
    Drain();
    return text;
}

// Answers a warning on each poll, because the dialog cannot go away while a box is waiting for an
// answer.
bool DialogDriver::WaitClosed()
{
    return WaitFor([&] {
        if (HWND box = FindTopWindow(GetCurrentProcessId(), "#32770", "Lens Flare"))
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        return !IsWindow(dialog_);
    });
}

// The caller must read the count before the action that should repaint; read afterwards, it could
// already include that paint.
bool DialogDriver::WaitPainted(long count) const
{
    return WaitFor([&] { return rig_.DisplayCount() > count; });
}

// Replaces the whole text in a single edit, where Replace sends one keystroke per character.
void DialogDriver::Paste(const std::string& text)
{
    HWND field = Item(100);
    SendMessageA(field, EM_SETSEL, 0, -1);
    SendMessageA(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

// Marks the last byte of the preview buffer. Rendered turns true once something else is written
// there, so the probe must be armed again before each rendering to be detected.
void DialogDriver::ArmRenderProbe()
{
    rig_.Preview().back() = kProbeValue;
}

bool DialogDriver::Rendered() const
{
    return rig_.Preview().back() != kProbeValue;
}

std::vector<uint8_t> DialogDriver::Capture(int32_t& width, int32_t& height) const
{
    RECT client;
    GetClientRect(dialog_, &client);
    width = client.right;
    height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top one. At 32 bits a pixel the
    // rows have no padding, which lets the copy below use one running index.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // From the window's own surface: the preview is drawn over its control by hand, which a
    // printed window would leave out.
    HDC window = GetDC(dialog_);
    BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
    ReleaseDC(dialog_, window);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        // A pixel reads as 0x00RRGGBB: 0x00102030 gives 16, 32, 48.
        rgb[3 * i] = uint8_t(pixels[i] >> 16);
        rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
        rgb[3 * i + 2] = uint8_t(pixels[i]);
    }
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return rgb;
}
