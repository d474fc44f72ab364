// The layer is filled before it joins the image, so that a cancel or a failure leaves the
// image as it was. Screen blends in perceptual RGB, where the module blends, and composites
// with the layer's alpha in linear RGB, where GIMP blends a filter's result with the selection.
#include "gimp/flare_layer.h"

namespace {

constexpr char kLayerName[] = "Lens Flare";

// The selection's coverage as alpha; without a selection, opaque.
PixelBuffer WithCoverage(const PixelBuffer& flare, const std::vector<uint8_t>& coverage)
{
    PixelBuffer layer;
    layer.Allocate(flare.width, flare.height, 4);
    const size_t count = size_t(flare.width) * flare.height;
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c)
            layer.pixels[i * 4 + c] = flare.pixels[i * 3 + c];
        layer.pixels[i * 4 + 3] = coverage.empty() ? 255 : coverage[i];
    }
    return layer;
}

// A new layer above the drawable: in the drawable's group, at its position.
bool Insert(gint32 image, gint32 drawable, gint32 layer)
{
    const gint32 parent = gimp_item_get_parent(drawable);
    const gint position = gimp_image_get_item_position(image, drawable);
    return position >= 0 && gimp_image_insert_layer(image, layer, parent, position);
}

} // namespace

Transfer AddFlareLayer(gint32 drawable, const PixelArea& area, const PixelBuffer& flare,
                       const StripDone& stripDone)
{
    Transfer transfer;
    const gint32 image = gimp_item_get_image(drawable);
    gint offsetX = 0, offsetY = 0;
    if (!gimp_drawable_offsets(drawable, &offsetX, &offsetY)) {
        transfer.error = GimpCallError("GIMP did not tell where the drawable lies");
        return transfer;
    }
    const gint32 layer = gimp_layer_new(image, kLayerName, area.width, area.height, GIMP_RGBA_IMAGE,
                                        100, GIMP_LAYER_MODE_SCREEN);
    if (layer == -1) {
        transfer.error = GimpCallError("GIMP did not make the new layer");
        return transfer;
    }
    if (!gimp_layer_set_blend_space(layer, GIMP_LAYER_COLOR_SPACE_RGB_PERCEPTUAL) ||
        !gimp_layer_set_composite_space(layer, GIMP_LAYER_COLOR_SPACE_RGB_LINEAR) ||
        !gimp_layer_set_offsets(layer, offsetX + area.x, offsetY + area.y)) {
        transfer.error = GimpCallError("GIMP did not set up the new layer");
    } else {
        const PixelBuffer pixels = WithCoverage(flare, SelectionCoverage(drawable, area));
        GeglBuffer* buffer = gimp_drawable_get_buffer(layer);
        transfer.cancelled = !WriteStrips(buffer, PixelArea{0, 0, area.width, area.height},
                                          babl_format("R'G'B'A u8"), pixels.pixels.data(),
                                          pixels.RowBytes(), stripDone);
        g_object_unref(buffer);
        if (!transfer.cancelled && !Insert(image, drawable, layer))
            transfer.error = GimpCallError("GIMP did not add the new layer to the image");
    }
    if (transfer.cancelled || !transfer.error.empty())
        gimp_item_delete(layer);
    return transfer;
}
