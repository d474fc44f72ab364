// Without a window system the preview control has its size at the standard dialog base
// units (118 × 76 dialog units at 6 × 13 pixels per 4 × 8 units).
#include "abi/filter_record.h"
#include "plugin.h"
#include "preview_rect.h"

PLUGIN_API void NewCalcProxyRect(void* instance, int16_t dialogId, void* ownerWindow,
                                 int16_t itemId, const HostRect* filterRect, HostRect* outRect,
                                 int32_t* outScale)
{
    (void)instance, (void)dialogId, (void)ownerWindow, (void)itemId;
    constexpr int32_t kClientWidth = 177, kClientHeight = 123;
    const int32_t scale =
        PreviewScale(filterRect->right - filterRect->left, filterRect->bottom - filterRect->top,
                     kClientWidth, kClientHeight);
    ReduceRect(filterRect, scale, outRect, outScale);
}
