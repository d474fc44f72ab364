// Preview geometry shared by the portable and the Windows proxy calculation.
#pragma once

#include <cstdint>

struct HostRect;

// The reduction factor that fits an image into a client area, never enlarging it.
int32_t PreviewScale(int32_t imageWidth, int32_t imageHeight, int32_t clientWidth,
                     int32_t clientHeight);
// The filter rectangle in reduced coordinates, at least one pixel each way.
void ReduceRect(const HostRect* filterRect, int32_t scale, HostRect* outRect, int32_t* outScale);
