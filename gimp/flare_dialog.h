// The settings dialog: a live preview rendered by the module, the centre placed by a click
// or a drag, brightness, lens, and whether the flare goes onto the layer or onto a new layer
// of its own; true when the user chose OK.
#pragma once

#include <libgimp/gimp.h>

#include "app/module_host/flare_renderer.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/pixel_view.h"
#include "gimp/drawable_check.h"

// A drawable that cannot be painted (locked pixels, a layer group) offers the new layer alone:
// `target` is then the new layer.
bool RunFlareDialog(gint32 drawable, const PixelArea& area, FlareRenderer& renderer,
                    FlareSettings& settings, FlareTarget& target);
