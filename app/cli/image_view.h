// The host program's image as the module host sees it: a view of its pixels, in place.
#pragma once

#include "app/image_files/image/image.h"
#include "app/module_host/pixel_view.h"

inline PixelView ViewOf(Image& image)
{
    const SampleType sample = image.depth == SampleDepth::U16   ? SampleType::U16
                              : image.depth == SampleDepth::F32 ? SampleType::F32
                                                                : SampleType::U8;
    return PixelView{image.pixels.data(),         image.width,    image.height,
                     ptrdiff_t(image.RowBytes()), image.channels, sample};
}
