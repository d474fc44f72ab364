// The flare as a layer of its own: "Lens Flare" in Screen mode directly above the drawable,
// covering the filtered area, holding the flare rendered on black, with the selection as its
// alpha, so that it composites as the flare painted onto the drawable would.
#pragma once

#include <libgimp/gimp.h>

#include "app/module_host/pixel_view.h"
#include "gimp/drawable_area.h"

// `flare` is the module's render on black, three channels, the area's size. The image gains
// the layer in one step (one undo step) at the end, and nothing when stopped or failed.
Transfer AddFlareLayer(gint32 drawable, const PixelArea& area, const PixelBuffer& flare,
                       const StripDone& stripDone);
