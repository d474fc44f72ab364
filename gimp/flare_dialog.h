// The settings dialog: a live preview rendered by the module, the centre placed by a click
// or a drag, brightness and lens; true when the user chose OK.
#pragma once

#include <libgimp/gimp.h>

#include "app/module_host/flare_renderer.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/pixel_view.h"

bool RunFlareDialog(gint32 drawable, const PixelArea& area, FlareRenderer& renderer,
                    FlareSettings& settings);
