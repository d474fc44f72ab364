// The interactive host: its display callback draws exactly the pixels of the map it gets,
// and lensflare.exe --dialog renders what the user chose, records it, or writes nothing on
// Cancel. The program is worked from this process through its dialog's messages.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "abi/filter_record.h"
#include "abi/preview_pixel_map.h"
#include "app/image_files/image_io.h"
#include "app/module_host/interactive.h"
#include "built_programs.h"
#include "dialog/preview_geometry.h"
#include "dialog_rig.h"

namespace {

// Draws the map into a 32-bit memory bitmap of width × height and returns its pixels.
std::vector<uint32_t> DrawIntoBitmap(const InteractiveSession& session, const PreviewPixelMap& map,
                                     const HostDisplayRect& source, int32_t destTop,
                                     int32_t destLeft, int32_t width, int32_t height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so pixel (x, y) is at index y * width + x in
    // the returned vector. With a positive height the first row in memory would be the bottom one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> before(pixels, pixels + width * height);
    session.display(&map, &source, destTop, destLeft, dc);
    // GDI may batch its drawing calls. The flush completes them before the bitmap's memory is read
    // directly; without it the copy could miss what the callback has just drawn.
    GdiFlush();
    std::vector<uint32_t> drawn(pixels, pixels + width * height);
    // A bitmap cannot be deleted while it is selected into a device context, so the previous
    // object goes back first, then the bitmap is deleted, and the context last.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return drawn;
}

TEST(InteractiveHost, DrawsTheSourceRectangleOfTheMapAtTheDestination)
{
    InteractiveSession session;
    std::string error;
    ASSERT_TRUE(BeginInteractive(session, error)) << error;
    ASSERT_NE(session.ownerWindow, nullptr);

    // A 6 × 4 RGB buffer whose bounds start at (10, 20), 4 bytes per pixel with padding.
    std::vector<uint8_t> buffer(4 * 6 * 4);
    // The 96 bytes count up in steps of 7 and wrap at 256, so neighbouring bytes differ and a
    // shift by one row, column or channel shows up as a wrong colour.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = uint8_t(i * 7);
    PreviewPixelMap map = {};
    map.version = 1;
    map.bounds = {10, 20, 14, 26};
    map.imageMode = kImageModeRGB;
    map.rowBytes = 24;
    map.columnBytes = 4;
    map.planeBytes = 1;
    map.baseAddress = buffer.data();
    // The rectangle is in the same coordinates as the map's bounds, which do not start at zero.
    // Row 11 is therefore buffer row 11 - 10 = 1, and column 21 is buffer column 21 - 20 = 1.
    const HostDisplayRect source = {11, 21, 13, 25}; // 4 × 2 from row 1, column 1
    const std::vector<uint32_t> drawn = DrawIntoBitmap(session, map, source, 3, 5, 16, 8);

    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // The destination is row 3, column 5, and the source is 2 rows by 4 columns, so only
            // rows 3 to 4 and columns 5 to 8 may change. Every other pixel must still be black,
            // which catches drawing beyond the rectangle.
            const bool inside = y >= 3 && y < 5 && x >= 5 && x < 9;
            uint32_t expected = 0;
            if (inside) {
                // Destination pixel (5, 3) maps to offset 1 * 24 + 1 * 4 = 28. The bytes there are
                // 28 * 7 = 196, 203 and 210, so the expected colour is 0xC4CBD2.
                const uint8_t* p = &buffer[(y - 3 + 1) * 24 + (x - 5 + 1) * 4];
                expected = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
            // A 32-bit pixel holds red, green and blue in its low 24 bits. The top byte carries no
            // colour here, so it is masked off before comparing.
            EXPECT_EQ(drawn[y * 16 + x] & 0xFFFFFF, expected) << "at " << x << ", " << y;
        }
    EndInteractive(session);
    EXPECT_EQ(session.ownerWindow, nullptr);
}

TEST(InteractiveHost, ShowsTransparentPixelsOverACheckerboard)
{
    InteractiveSession session;
    std::string error;
    ASSERT_TRUE(BeginInteractive(session, error)) << error;
    uint8_t pixel[4] = {255, 0, 0, 0}; // red, fully transparent
    // The mask points at the fourth byte of the same pixel and uses the same strides as the colour
    // data, so the alpha is interleaved and not a separate plane.
    PreviewMaskDescriptor alpha = {nullptr, pixel + 3, 4, 4, 0};
    PreviewPixelMap map = {};
    map.version = 1;
    map.bounds = {0, 0, 1, 1};
    map.imageMode = kImageModeRGB;
    map.rowBytes = 4;
    map.columnBytes = 4;
    map.planeBytes = 1;
    map.baseAddress = pixel;
    map.masks = &alpha;
    const HostDisplayRect source = map.bounds;
    // With alpha 0 nothing of the red may remain: the pixel at the origin has to be the plain grey
    // of the checkerboard square there.
    EXPECT_EQ(DrawIntoBitmap(session, map, source, 0, 0, 1, 1)[0] & 0xFFFFFF, 0x999999u);
    // The map and the mask both point into this array, so changing the byte is enough to turn the
    // same map opaque. The second drawing must then show pure red with no grey mixed in.
    pixel[3] = 255; // opaque
    EXPECT_EQ(DrawIntoBitmap(session, map, source, 0, 0, 1, 1)[0] & 0xFFFFFF, 0xFF0000u);
    EndInteractive(session);
}

constexpr int32_t kSceneWidth = 640, kSceneHeight = 480;

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// The process id in the name keeps test processes that run at the same time from overwriting or
// deleting each other's files.
std::string ScratchPath(const char* name)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "lensflare-dialog-" + std::to_string(GetCurrentProcessId()) + "-" +
           name;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls every 10 ms for up to 3000 tries, roughly 30 seconds, and returns false if no dialog
// appeared. The handle must be null on entry, because a non-null one ends the loop at once and
// counts as found.
bool WaitFor(DWORD processId, HWND& dialog)
{
    for (int tries = 0; tries < 3000 && dialog == nullptr; ++tries) { // a broken build only
        dialog = FindTopWindow(processId, "#32770", "Lens Flare Settings");
        Sleep(10);
    }
    return dialog != nullptr;
}

// Where preview pixel (x, y) is in the dialog's client area, and the preview's size.
POINT PreviewPoint(HWND dialog, int32_t x, int32_t y, PreviewLayout& layout)
{
    HWND preview = GetDlgItem(dialog, 102);
    RECT client;
    GetClientRect(preview, &client);
    // The layout is computed again from the control's real client size with the dialog's own
    // geometry function, so the test does not depend on how large the control turns out on this
    // system.
    layout = LayOutPreview(kSceneWidth, kSceneHeight, client.right, client.bottom);
    POINT point = {layout.left + x, layout.top + y};
    // The layout is relative to the preview control, but the mouse message goes to the dialog
    // itself, so the point has to be converted to the dialog's client coordinates.
    MapWindowPoints(preview, dialog, &point, 1);
    return point;
}

std::string Program()
{
    return Quoted(FindBuiltFile("lensflare.exe"));
}

std::string Scene()
{
    return " --scene " + std::to_string(kSceneWidth) + "x" + std::to_string(kSceneHeight) + " ";
}

TEST(InteractiveHostProgram, RendersAndRecordsWhatTheUserChose)
{
    const std::string chosen = ScratchPath("chosen.png"), action = ScratchPath("chosen.json");
    const std::string replayed = ScratchPath("replayed.png");
    std::thread user;
    PreviewLayout layout = {};
    const ProgramRun run =
        RunProgram(Program() + " --dialog --record " + Quoted(action) + Scene() + Quoted(chosen),
                   [&](DWORD processId) {
                       user = std::thread([&, processId] {
                           HWND dialog = nullptr;
                           if (!WaitFor(processId, dialog))
                               return;
                           // This first call is made only to fill in the layout; the click below
                           // is computed from its width and height.
                           PreviewPoint(dialog, 0, 0, layout);
                           // A centre whose fractions are exact, so that the replay gets the same
                           // bits.
                           const POINT click =
                               PreviewPoint(dialog, layout.width / 2, layout.height / 4, layout);
                           // Sent rather than posted, so the centre has been handled before the
                           // brightness and lens steps begin.
                           SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(click.x, click.y));
                           HWND field = GetDlgItem(dialog, 100);
                           // Selecting the whole text makes the first typed character replace the
                           // old value; otherwise the digits would be added to it.
                           SendMessageA(field, EM_SETSEL, 0, -1);
                           for (char c : std::string("180"))
                               SendMessageA(field, WM_CHAR, WPARAM(c), 1);
                           SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(112, BN_CLICKED),
                                        LPARAM(GetDlgItem(dialog, 112)));
                           // Enter is posted so that it passes through the dialog's message loop,
                           // which turns it into the default button. Sent directly to the field,
                           // it would bypass that translation.
                           PostMessageA(field, WM_KEYDOWN, VK_RETURN, 1);
                       });
                   });
    // The thread writes to layout, so it must have finished before the checks below read it.
    // Joining before the first ASSERT also matters because an early return would destroy a
    // joinable thread, which terminates the process.
    user.join();
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    // An even width and a height divisible by 4 make the clicked fractions exactly 0.5 and 0.25,
    // which binary floating point holds without rounding. Only then can the images be compared for
    // equality with the run given 0.5,0.25 below.
    ASSERT_EQ(layout.width % 2, 0);
    ASSERT_EQ(layout.height % 4, 0);

    const ProgramRun replay =
        RunProgram(Program() + " --action " + Quoted(action) + Scene() + Quoted(replayed));
    ASSERT_EQ(replay.exitCode, 0u) << replay.output;
    Image fromDialog, fromAction;
    std::string error;
    ASSERT_TRUE(ReadImage(chosen, fromDialog, error)) << error;
    ASSERT_TRUE(ReadImage(replayed, fromAction, error)) << error;
    EXPECT_TRUE(fromDialog.pixels == fromAction.pixels) << "the recorded action renders the same";

    // The replay alone would not notice a choice that was wrong both in the picture and in the
    // recording. This run states the same choices on the command line and overwrites the replayed
    // image, which has already been compared.
    const ProgramRun direct = RunProgram(Program() + " --center 0.5,0.25 --brightness 180" +
                                         " --lens 35mm" + Scene() + Quoted(replayed));
    ASSERT_EQ(direct.exitCode, 0u) << direct.output;
    ASSERT_TRUE(ReadImage(replayed, fromAction, error)) << error;
    EXPECT_TRUE(fromDialog.pixels == fromAction.pixels)
        << "the flare is where the user clicked, as bright and of the lens chosen";
    for (const std::string& path : {chosen, action, replayed})
        DeleteFileA(path.c_str());
}

TEST(InteractiveHostProgram, CancelWritesNothingAndExitsWithOne)
{
    const std::string output = ScratchPath("cancelled.png");
    std::thread user;
    const ProgramRun run =
        RunProgram(Program() + " --dialog" + Scene() + Quoted(output), [&](DWORD processId) {
            user = std::thread([processId] {
                HWND dialog = nullptr;
                // The bare IDCANCEL has a zero high word, which is the notification code of a
                // button click. Posting lets this thread end without waiting for the dialog to
                // close.
                if (WaitFor(processId, dialog))
                    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            });
        });
    user.join();
    // Cancelling is told apart from success by exit code 1, and the missing file shows that no
    // output was begun and left behind.
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_FALSE(FileExists(output));
}

} // namespace
