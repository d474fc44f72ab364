// The module behind every lensflare:flare node of the process: loaded from beside the
// operation on the first render that finds it, and driving one render at a time, since the
// module keeps state between the selectors of a run.
#pragma once

#include <string>

#include "abi/filter_record.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/pixel_view.h"

// Draws the flare over the whole picture in place; false with the reason (which names the
// module's file when it is missing or cannot be loaded) when nothing was drawn.
bool DrawFlare(const PixelView& picture, const FlareRequest& request, HostProgressProc progress,
               std::string& error);
