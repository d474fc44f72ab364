// Rectangles as the host records hold them: top, left, bottom, right.
#include "abi/filter_record.h"
#include "plugin.h"

PLUGIN_API void PISetRect(HostRect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    rect->top = top;
    rect->left = left;
    rect->bottom = bottom;
    rect->right = right;
}

PLUGIN_API uint8_t EmptyRect(const HostRect* rect)
{
    return rect->bottom <= rect->top || rect->right <= rect->left;
}
