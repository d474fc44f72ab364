// The preview rectangle on Windows: the preview item is measured in a hidden copy of the
// dialog itself, so fonts and dialog units come out exactly as the dialog will show them.
#include <cstring>
#include <vector>

#include "abi/filter_record.h"
#include "plugin_win.h"
#include "support/preview_rect.h"

namespace {

INT_PTR CALLBACK MeasuringProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The dialog template with its visible style cleared, so that the copy never shows.
bool HiddenTemplate(HINSTANCE instance, int16_t dialogId, std::vector<uint8_t>& copy)
{
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(uint16_t(dialogId)),
                                reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(instance, found) : 0;
    if (bytes == nullptr || size < sizeof(DLGTEMPLATE))
        return false;
    copy.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);

    // An extended template starts with version 1 and signature 0xFFFF; its style is at 12.
    uint16_t version = 0, signature = 0;
    std::memcpy(&version, copy.data(), 2);
    std::memcpy(&signature, copy.data() + 2, 2);
    const size_t styleOffset = version == 1 && signature == 0xFFFF ? 12 : 0;
    if (copy.size() < styleOffset + 4)
        return false;
    DWORD style = 0;
    std::memcpy(&style, copy.data() + styleOffset, 4);
    style &= ~DWORD(WS_VISIBLE);
    std::memcpy(copy.data() + styleOffset, &style, 4);
    return true;
}

bool MeasureItem(HINSTANCE instance, int16_t dialogId, HWND owner, int16_t itemId, SIZE& client)
{
    std::vector<uint8_t> copy;
    if (!HiddenTemplate(instance, dialogId, copy))
        return false;
    uint32_t sliderMessage = 0; // the template may hold sliders
    const bool sliders = RegisterSlider(instance, &sliderMessage) != 0;
    HWND dialog = CreateDialogIndirectParamA(
        instance, reinterpret_cast<const DLGTEMPLATE*>(copy.data()), owner, MeasuringProc, 0);
    bool measured = false;
    if (dialog != nullptr) {
        RECT rect;
        HWND item = GetDlgItem(dialog, itemId);
        if (item != nullptr && GetClientRect(item, &rect)) {
            client.cx = rect.right - rect.left;
            client.cy = rect.bottom - rect.top;
            measured = true;
        }
        DestroyWindow(dialog);
    }
    if (sliders)
        UnRegisterSlider(instance);
    return measured;
}

} // namespace

// Without a template to measure, nothing can be previewed in it: the area stays full size.
PLUGIN_API void NewCalcProxyRect(void* instance, int16_t dialogId, void* ownerWindow,
                                 int16_t itemId, const HostRect* filterRect, HostRect* outRect,
                                 int32_t* outScale)
{
    SIZE client = {};
    int32_t scale = 1;
    if (MeasureItem(static_cast<HINSTANCE>(instance), dialogId, static_cast<HWND>(ownerWindow),
                    itemId, client))
        scale = PreviewScale(filterRect->right - filterRect->left,
                             filterRect->bottom - filterRect->top, client.cx, client.cy);
    ReduceRect(filterRect, scale, outRect, outScale);
}
