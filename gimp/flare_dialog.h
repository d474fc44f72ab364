// The settings dialog: a live preview rendered by the module, the centre placed by a click
// or a drag, brightness and lens; true when the user chose OK.
#pragma once

#include <libgimp/gimp.h>

#include "app/image_files/image.h"
#include "gimp/flare_renderer.h"
#include "gimp/flare_settings.h"

bool RunFlareDialog(gint32 drawable, const ImageArea& area, FlareRenderer& renderer,
                    FlareSettings& settings);
