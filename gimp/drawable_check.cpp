// GIMP refuses to change a layer group's or a locked layer's pixels only when the shadow buffer
// is merged, after the whole render: the same rules are checked here first.
#include "gimp/drawable_check.h"

namespace {

std::string Name(gint32 item)
{
    gchar* name = gimp_item_get_name(item);
    std::string result = name != nullptr ? name : "";
    g_free(name);
    return "\"" + result + "\"";
}

// "the layer mask of "Photo"", "the greyscale layer "Photo"", "the layer group "Sky"" …
std::string WhatItIs(gint32 drawable)
{
    if (gimp_item_is_layer_mask(drawable))
        return "the layer mask of " + Name(gimp_layer_from_mask(drawable));
    if (gimp_item_is_selection(drawable))
        return "the selection mask";
    if (gimp_item_is_channel(drawable))
        return "the channel " + Name(drawable);
    if (gimp_item_is_group(drawable))
        return "the layer group " + Name(drawable);
    if (gimp_drawable_is_gray(drawable))
        return "the greyscale layer " + Name(drawable);
    if (gimp_drawable_is_indexed(drawable))
        return "the indexed layer " + Name(drawable);
    return "the layer " + Name(drawable);
}

// The drawable itself or the group it lies in, whichever has its pixels locked; -1 for none.
gint32 LockedPixels(gint32 item)
{
    for (; item != -1; item = gimp_item_get_parent(item))
        if (gimp_item_get_lock_content(item))
            return item;
    return -1;
}

} // namespace

std::string DrawableRefusal(gint32 drawable, FlareTarget target)
{
    if (!gimp_item_is_drawable(drawable))
        return "the drawable is not a layer or channel of an open image";
    const std::string what = WhatItIs(drawable);
    if (gimp_item_is_channel(drawable) || gimp_item_is_layer_mask(drawable) ||
        !gimp_drawable_is_rgb(drawable))
        return what + " is not an RGB layer: Lens Flare paints on RGB layers";
    if (gimp_image_get_item_position(gimp_item_get_image(drawable), drawable) < 0)
        return what + " has not been added to an image";
    if (target == FlareTarget::kNewLayer)
        return "";
    if (gimp_item_is_group(drawable))
        return what + " takes its pixels from its layers: choose one of them, or add the flare "
                      "as a new layer";
    const gint32 locked = LockedPixels(drawable);
    if (locked == drawable)
        return what + " has its pixels locked: unlock them, or add the flare as a new layer";
    if (locked != -1)
        return what + " lies in the layer group " + Name(locked) +
               ", whose pixels are locked: unlock them, or add the flare as a new layer";
    return "";
}
