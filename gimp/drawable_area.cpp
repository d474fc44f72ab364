// Pixels between GIMP's drawables and the module host's 8-bit buffers, through GEGL.
#include "gimp/drawable_area.h"

#include <algorithm>

namespace {

const Babl* PixelFormat(gint32 drawable)
{
    return babl_format(gimp_drawable_has_alpha(drawable) ? "R'G'B'A u8" : "R'G'B' u8");
}

void Allocate(gint32 drawable, int32_t width, int32_t height, PixelBuffer& image)
{
    image.Allocate(width, height, gimp_drawable_has_alpha(drawable) ? 4 : 3);
}

} // namespace

bool FilteredArea(gint32 drawable, PixelArea& area)
{
    gint x = 0, y = 0, width = 0, height = 0;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height) || width <= 0 ||
        height <= 0)
        return false;
    area = PixelArea{x, y, width, height};
    return true;
}

void ReadArea(gint32 drawable, const PixelArea& area, PixelBuffer& image)
{
    Allocate(drawable, area.width, area.height, image);
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    const GeglRectangle rect{area.x, area.y, area.width, area.height};
    gegl_buffer_get(buffer, &rect, 1.0, PixelFormat(drawable), image.pixels.data(),
                    GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    g_object_unref(buffer);
}

void ReadReducedArea(gint32 drawable, const PixelArea& area, double scale, PixelBuffer& image)
{
    const int32_t width = std::max(1, int(area.width * scale));
    const int32_t height = std::max(1, int(area.height * scale));
    Allocate(drawable, width, height, image);
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    // GEGL takes the rectangle in the reduced coordinates.
    const GeglRectangle rect{int(area.x * scale), int(area.y * scale), width, height};
    gegl_buffer_get(buffer, &rect, scale, PixelFormat(drawable), image.pixels.data(),
                    GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_CLAMP);
    g_object_unref(buffer);
}

void WriteArea(gint32 drawable, const PixelArea& area, const PixelBuffer& image)
{
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    const GeglRectangle rect{area.x, area.y, area.width, area.height};
    gegl_buffer_set(shadow, &rect, 0, PixelFormat(drawable), image.pixels.data(),
                    GEGL_AUTO_ROWSTRIDE);
    gegl_buffer_flush(shadow);
    g_object_unref(shadow);
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_drawable_update(drawable, area.x, area.y, area.width, area.height);
}
