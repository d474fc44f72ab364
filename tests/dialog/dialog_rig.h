// A test host for the settings dialog: loads the built module, drives the interactive order
// of selectors on a generated image, and runs a scenario on a second thread that finds the
// dialog and works it through messages while the module's thread runs the modal loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "abi/preview_pixel_map.h"
#include "app/module_host/interactive.h"
#include "host/flare_globals.h"

// Everything a display call received, copied at the time of the call.
struct DisplayCall {
    PreviewPixelMap map;
    std::vector<PreviewMaskDescriptor> masks;
    HostDisplayRect source;
    int32_t destTop, destLeft;
};

class DialogDriver;

class DialogRig {
public:
    // A filter rectangle of width × height with `planes` interleaved planes (3 or 4).
    DialogRig(int32_t width, int32_t height, int16_t planes = 3);
    ~DialogRig();

    // The stored parameters; the first use runs the parameters selector, which creates them.
    FlareParameters& Parameters();
    // Prepare, start, and the first continue with the dialog worked by `scenario`; returns
    // the result of that continue.
    // the result of that continue. `failAllocation` (n >= 1) fails the n-th allocation that
    // the dialog makes.
    int16_t RunDialog(const std::function<void(DialogDriver&)>& scenario,
                      int32_t failAllocation = 0);
    // After OK: delivers the full image, renders, and returns the result of that continue.
    int16_t RenderFullImage();

    FlareGlobals* Globals() const;
    HostFilterBlock& Block()
    {
        return block_;
    }
    std::vector<uint8_t>& Preview()
    {
        return preview_;
    }
    // The preview pixel that the rig delivered at (x, y), before any rendering.
    static void SourcePixel(int32_t x, int32_t y, uint8_t* rgb);
    // Read them only after DisplayCount() has said that they are there.
    const std::vector<DisplayCall>& DisplayCalls() const
    {
        return displayCalls_;
    }
    long DisplayCount() const
    {
        return displayCount_.load();
    }
    // The full-size image after RenderFullImage.
    const std::vector<uint8_t>& Image() const
    {
        return image_;
    }

private:
    int16_t Call(int16_t selector);
    static int16_t Display(const PreviewPixelMap* map, const HostDisplayRect* source,
                           int32_t destTop, int32_t destLeft, void* deviceContext);

    HMODULE module_ = nullptr;
    void (*entry_)(int16_t, void*, intptr_t*, int16_t*) = nullptr;
    intptr_t dataSlot_ = 0;
    int16_t planes_;
    bool parametersCalled_ = false; // for the coming run
    bool started_ = false;
    HostFilterBlock block_{};
    HostPlatformData platform_{};
    InteractiveSession session_;
    std::vector<uint8_t> preview_, image_;
    std::vector<DisplayCall> displayCalls_;
    std::atomic<long> displayCount_{0};
    static DialogRig* current_;
};

// Works the dialog from the scenario thread. Every call returns when the dialog has handled
// what it caused (or when a message box stands in the way, for the calls that expect one).
class DialogDriver {
public:
    DialogDriver(HWND dialog, DWORD dialogThread, DialogRig& rig);
    ~DialogDriver();

    HWND Dialog() const
    {
        return dialog_;
    }
    HWND Item(int id) const
    {
        return GetDlgItem(dialog_, id);
    }
    std::string Text(int id) const;
    bool Checked(int id) const;
    int32_t SliderPosition() const;
    FlareGlobals* Globals() const
    {
        return rig_.Globals();
    }

    // A click at (x, y) of the preview image (preview pixels).
    void ClickPreview(int32_t x, int32_t y);
    // A click at a point of the dialog's client area.
    void ClickDialog(int32_t x, int32_t y);
    // Types into the brightness field after its text, one character at a time.
    void Type(const std::string& text);
    // Replaces the brightness field's text by typing.
    void Replace(const std::string& text);
    // Gives the field the focus back, as a click into it would.
    void FocusField();
    // Moves the focus from the field to the next control.
    void LeaveField();
    void PressEnter();
    // Posts a button press and release, as the mouse would deliver them.
    void ClickButton(int id);
    void Command(int id, int notification = BN_CLICKED);
    void SliderNotice(int16_t position, uint16_t code);
    // Presses or releases Alt, and waits until button 2 (of a dialog still open) shows it.
    void HoldAlt(bool down);
    // A message to a control, which lets the dialog's hook look at the Alt key.
    void PokeControl(int id);
    void SystemClose();

    // Waits until the dialog thread has handled every message posted so far.
    void Drain();
    // Waits for the warning box, returns its text and answers it with OK.
    std::string AnswerWarning();
    bool WarningShown() const;
    // Waits for the dialog to end, answering any warning box on the way.
    bool WaitClosed();
    // Waits until the preview has been painted more than `count` times.
    bool WaitPainted(long count = 0) const;
    // Puts the whole text into the field at once, as pasting does.
    void Paste(const std::string& text);

    // Marks the preview so that the next rendering, which restores the saved pixels first,
    // can be told from no rendering.
    void ArmRenderProbe();
    bool Rendered() const;

    // The dialog's client area as it is on the screen, as 8-bit RGB rows.
    std::vector<uint8_t> Capture(int32_t& width, int32_t& height) const;

private:
    static LRESULT CALLBACK SeeMessages(int code, WPARAM wParam, LPARAM lParam);

    HWND dialog_;
    DialogRig& rig_;
    HHOOK hook_ = nullptr;
    static std::atomic<long> drained_;
};

// Finds the visible window of `className` and caption in process `processId`, or null.
HWND FindTopWindow(DWORD processId, const char* className, const char* caption);
