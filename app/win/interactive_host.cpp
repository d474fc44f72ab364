// The window-system side of the interactive host: a hidden owner window for the module's
// dialogs, and the display callback that draws the preview pixels the module hands over.
#include <cstdint>
#include <vector>
#include <windows.h>

#include "abi/filter_record.h"
#include "abi/preview_pixel_map.h"
#include "app/module_host/interactive.h"

namespace {

constexpr char kOwnerClass[] = "LensFlareHost";
constexpr int32_t kCheckerSize = 8; // transparent pixels show over a checkerboard
constexpr uint8_t kCheckerLight = 0xCC, kCheckerDark = 0x99;

HINSTANCE ProgramInstance()
{
    return GetModuleHandleA(nullptr);
}

uint8_t OverChecker(uint8_t colour, uint8_t alpha, uint8_t checker)
{
    return uint8_t((colour * alpha + checker * (255 - alpha) + 127) / 255);
}

// [host-thread] Draws the source rectangle of the map (in the map's coordinates) with its
// top-left corner at (destLeft, destTop): RGB planes, over a checkerboard where the first
// mask says the pixel is transparent.
int16_t DrawPreviewPixels(const PreviewPixelMap* map, const HostDisplayRect* source,
                          int32_t destTop, int32_t destLeft, void* deviceContext)
{
    const int32_t width = source->right - source->left, height = source->bottom - source->top;
    if (map == nullptr || map->baseAddress == nullptr || width <= 0 || height <= 0 ||
        map->imageMode != kImageModeRGB)
        return -1;
    const PreviewMaskDescriptor* mask = map->masks;

    std::vector<uint32_t> rows(size_t(width) * size_t(height)); // top-down 0x00RRGGBB
    for (int32_t y = 0; y < height; ++y) {
        const int32_t row = source->top - map->bounds.top + y;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t column = source->left - map->bounds.left + x;
            const uint8_t* pixel =
                map->baseAddress + row * map->rowBytes + column * map->columnBytes;
            uint8_t rgb[3] = {pixel[0], pixel[map->planeBytes], pixel[2 * map->planeBytes]};
            if (mask != nullptr) {
                const uint8_t alpha = mask->data[row * mask->rowBytes + column * mask->columnBytes];
                const bool light =
                    ((x + destLeft) / kCheckerSize + (y + destTop) / kCheckerSize) % 2;
                for (uint8_t& channel : rgb)
                    channel = OverChecker(channel, alpha, light ? kCheckerLight : kCheckerDark);
            }
            rows[size_t(y) * width + x] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        }
    }

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(static_cast<HDC>(deviceContext), destLeft, destTop, DWORD(width),
                      DWORD(height), 0, 0, 0, UINT(height), rows.data(), &info, DIB_RGB_COLORS);
    return 0;
}

} // namespace

bool BeginInteractive(InteractiveSession& session, std::string& error)
{
    WNDCLASSEXA type = {};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = DefWindowProcA;
    type.hInstance = ProgramInstance();
    type.lpszClassName = kOwnerClass;
    if (RegisterClassExA(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "cannot register the owner window's class";
        return false;
    }
    // Never shown: it only owns the module's dialogs, which centre on the screen.
    HWND owner = CreateWindowExA(0, kOwnerClass, "Lens Flare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 ProgramInstance(), nullptr);
    if (owner == nullptr) {
        error = "cannot create the owner window (is a display available?)";
        UnregisterClassA(kOwnerClass, ProgramInstance());
        return false;
    }
    session.ownerWindow = owner;
    session.display = DrawPreviewPixels;
    return true;
}

void EndInteractive(InteractiveSession& session)
{
    if (session.ownerWindow != nullptr)
        DestroyWindow(static_cast<HWND>(session.ownerWindow));
    session.ownerWindow = nullptr;
    session.display = nullptr;
    UnregisterClassA(kOwnerClass, ProgramInstance());
}
