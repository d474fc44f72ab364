// The host program's image as the module host sees it: a view of its pixels, in place.
#pragma once

#include "app/image_files/image/image.h"
#include "app/module_host/pixel_view.h"

inline PixelView ViewOf(Image& image)
{
    return PixelView{image.pixels.data(),         image.width,    image.height,
                     ptrdiff_t(image.RowBytes()), image.channels, SampleType::U8};
}

inline PixelArea AreaOf(const ImageArea& area)
{
    return PixelArea{area.x, area.y, area.width, area.height};
}
