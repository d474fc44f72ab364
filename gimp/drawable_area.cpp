// Pixels between GIMP's drawables and the module host's buffers, through GEGL.
#include "gimp/drawable_area.h"

#include <algorithm>
#include <cstring>

namespace {

// GIMP's tiles are 64 rows high: a strip of whole tiles costs no more than the area at once.
constexpr int32_t kStripRows = 64;

// The precision belongs to the image, so its layers all take the same path. Both 8-bit encodings
// count as shallow; a 16-bit integer or half image is deep and goes through float samples.
bool Deep(gint32 drawable)
{
    const GimpPrecision precision = gimp_image_get_precision(gimp_item_get_image(drawable));
    return precision != GIMP_PRECISION_U8_LINEAR && precision != GIMP_PRECISION_U8_GAMMA;
}

// An 8-bit linear image is also read as R'G'B', with babl converting on the way in and again on
// the way back.
const Babl* EightBitFormat(gint32 drawable)
{
    return babl_format(gimp_drawable_has_alpha(drawable) ? "R'G'B'A u8" : "R'G'B' u8");
}

// What the module host gets: perceptual RGB, where the module blends.
const Babl* AreaFormat(gint32 drawable)
{
    if (!Deep(drawable))
        return EightBitFormat(drawable);
    return babl_format(gimp_drawable_has_alpha(drawable) ? "R'G'B'A float" : "R'G'B' float");
}

// The channel count rests on the same alpha test as the format functions. GEGL fills the pixels as
// packed rows of that format, so a buffer of 3 channels with a four-channel format would be
// overrun.
void Allocate(gint32 drawable, int32_t width, int32_t height, PixelBuffer& image,
              SampleType sample = SampleType::U8)
{
    image.Allocate(width, height, gimp_drawable_has_alpha(drawable) ? 4 : 3, sample);
}

template <typename Buffer> auto RowOf(Buffer& image, int32_t row)
{
    return image.pixels.data() + row * image.RowBytes();
}

// GEGL takes the rectangle in the scaled coordinates; (x, y) is the area's origin in the
// buffer's own coordinates.
GeglRectangle Scaled(const PixelArea& area, int32_t x, int32_t y, double scale)
{
    // Truncation can bring a thin area to nothing, which would leave no pixel to show: 300 by 5 at
    // a scale of 0.1 gives 30 by 0.5, kept as 30 by 1.
    return GeglRectangle{int(x * scale), int(y * scale), std::max(1, int(area.width * scale)),
                         std::max(1, int(area.height * scale))};
}

GeglRectangle Strip(const PixelArea& area, int32_t row)
{
    // The last strip holds what is left: an area 150 rows high goes as 64, 64 and 22 rows.
    return GeglRectangle{area.x, area.y + row, area.width, std::min(kStripRows, area.height - row)};
}

// The area in the drawable's own format: as the drawable holds it where the flare left the
// float samples as they were, converted from them where it changed them.
std::vector<uint8_t> InOwnFormat(gint32 drawable, const PixelArea& area, const PixelBuffer& lit,
                                 size_t& rowBytes)
{
    // The drawable is read twice, in its own format and in the working one. The second copy shows
    // which pixels the flare changed, so the drawable must still hold what ReadArea read, and
    // `lit` must have the area's size.
    const Babl* own = gimp_drawable_get_format(drawable);
    const Babl* work = AreaFormat(drawable);
    const size_t ownBytes = size_t(babl_format_get_bytes_per_pixel(own));
    const size_t workBytes = lit.RowBytes() / size_t(lit.width);
    rowBytes = ownBytes * size_t(area.width);
    std::vector<uint8_t> pixels(rowBytes * size_t(area.height)), before(lit.pixels.size());
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    const GeglRectangle rect{area.x, area.y, area.width, area.height};
    gegl_buffer_get(buffer, &rect, 1.0, own, pixels.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    gegl_buffer_get(buffer, &rect, 1.0, work, before.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    const Babl* fish = babl_fish(work, own);
    const size_t count = size_t(area.width) * size_t(area.height);
    const auto changed = [&](size_t at) {
        // Bytes are compared, not float values, so any difference in the bits counts as a change
        // and an untouched NaN does not.
        return std::memcmp(&before[at * workBytes], &lit.pixels[at * workBytes], workBytes) != 0;
    };
    for (size_t i = 0; i < count;) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        size_t end = i + 1; // a run of changed pixels, converted at once
        while (end < count && changed(end))
            ++end;
        // babl counts pixels, not bytes. If pixels 3, 4 and 5 changed, i is 3 and end is 6, so
        // three pixels are converted from offset 3 and the search goes on at 6.
        babl_process(fish, &lit.pixels[i * workBytes], &pixels[i * ownBytes], long(end - i));
        i = end;
    }
    return pixels;
}

} // namespace

// On false the caller's area is left as it was; on true both of its sides are at least one pixel.
bool FilteredArea(gint32 drawable, PixelArea& area)
{
    gint x = 0, y = 0, width = 0, height = 0;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height) || width <= 0 ||
        height <= 0)
        return false;
    area = PixelArea{x, y, width, height};
    return true;
}

bool ReadArea(gint32 drawable, const PixelArea& area, PixelBuffer& image,
              const StripDone& stripDone)
{
    Allocate(drawable, area.width, area.height, image,
             Deep(drawable) ? SampleType::F32 : SampleType::U8);
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    bool going = true;
    // With 150 rows the callback hears 64/150, 128/150 and then 1. A stop at the last strip still
    // counts as a stop, and the image then must not be used as a finished read.
    for (int32_t row = 0; row < area.height && going; row += kStripRows) {
        const GeglRectangle strip = Strip(area, row);
        gegl_buffer_get(buffer, &strip, 1.0, AreaFormat(drawable), RowOf(image, row),
                        GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        going = stripDone(double(row + strip.height) / area.height);
    }
    g_object_unref(buffer);
    return going;
}

void ReadScaledArea(gint32 drawable, const PixelArea& area, double scale, PixelBuffer& image)
{
    const GeglRectangle rect = Scaled(area, area.x, area.y, scale);
    Allocate(drawable, rect.width, rect.height, image);
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    // The clamp repeats the border pixels where the scaled read reaches past the drawable; without
    // it, emptiness would bleed into the preview's edges.
    gegl_buffer_get(buffer, &rect, scale, EightBitFormat(drawable), image.pixels.data(),
                    GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_CLAMP);
    g_object_unref(buffer);
}

// The row stride is left to GEGL, so rowBytes must be exactly the area's width times the format's
// bytes per pixel. Strips written before a stop stay in the buffer.
bool WriteStrips(GeglBuffer* buffer, const PixelArea& area, const Babl* format,
                 const uint8_t* pixels, size_t rowBytes, const StripDone& stripDone)
{
    for (int32_t row = 0; row < area.height; row += kStripRows) {
        const GeglRectangle strip = Strip(area, row);
        gegl_buffer_set(buffer, &strip, 0, format, pixels + row * rowBytes, GEGL_AUTO_ROWSTRIDE);
        gegl_buffer_flush(buffer); // the strip reaches GIMP now, not in one burst at the end
        if (!stripDone(double(row + strip.height) / area.height))
            return false;
    }
    return true;
}

Transfer WriteArea(gint32 drawable, const PixelArea& area, const PixelBuffer& image,
                   const StripDone& stripDone)
{
    Transfer transfer;
    size_t rowBytes = image.RowBytes();
    std::vector<uint8_t> own;
    // InOwnFormat also sets rowBytes to the stride of the converted pixels. An 8-bit image leaves
    // `own` empty, and that picks the source and the format below.
    if (image.sample != SampleType::U8)
        own = InOwnFormat(drawable, area, image, rowBytes);
    // Only the shadow buffer is written until the merge, so a stop, even at the last strip,
    // returns with the drawable untouched.
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    transfer.cancelled = own.empty()
                             ? !WriteStrips(shadow, area, AreaFormat(drawable), image.pixels.data(),
                                            rowBytes, stripDone)
                             : !WriteStrips(shadow, area, gimp_drawable_get_format(drawable),
                                            own.data(), rowBytes, stripDone);
    g_object_unref(shadow);
    if (transfer.cancelled)
        return transfer;
    // TRUE asks for the undo step. The redraw is asked for only after a merge that worked, and
    // each error text is fetched before another GIMP call can replace it.
    if (!gimp_drawable_merge_shadow(drawable, TRUE))
        transfer.error = GimpCallError("GIMP did not take the flare into the drawable");
    else if (!gimp_drawable_update(drawable, area.x, area.y, area.width, area.height))
        transfer.error = GimpCallError("GIMP did not redraw the drawable");
    return transfer;
}

std::vector<uint8_t> SelectionCoverage(gint32 drawable, const PixelArea& area, double scale)
{
    const gint32 image = gimp_item_get_image(drawable);
    gint offsetX = 0, offsetY = 0;
    if (gimp_selection_is_empty(image) || !gimp_drawable_offsets(drawable, &offsetX, &offsetY))
        return {};
    // The selection mask lies in the image's coordinates.
    const GeglRectangle rect = Scaled(area, offsetX + area.x, offsetY + area.y, scale);
    // The size comes from Scaled, as in ReadScaledArea, so at equal scale byte i belongs to pixel
    // i. A layer at (100, 50) with an area at (10, 20) reads the mask from (110, 70); parts of the
    // layer beyond the image read as 0, not selected.
    std::vector<uint8_t> coverage(size_t(rect.width) * rect.height);
    GeglBuffer* mask = gimp_drawable_get_buffer(gimp_image_get_selection(image));
    gegl_buffer_get(mask, &rect, scale, babl_format("Y u8"), coverage.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    g_object_unref(mask);
    return coverage;
}

std::string GimpCallError(const std::string& what)
{
    // GIMP keeps the message of the latest procedure call only, so this has to be called straight
    // after the one that failed. Without a message the plug-in's own words stand alone.
    const char* error = gimp_get_pdb_error();
    return error != nullptr && *error != '\0' ? what + ": " + error : what;
}
