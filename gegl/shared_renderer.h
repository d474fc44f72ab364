// The module behind every lensflare:flare node of the process: loaded from beside the
// operation on the first render that finds it, and driving one render at a time, since the
// module keeps state between the selectors of a run.
#pragma once

#include <string>

#include "abi/filter_record.h"
#include "app/image_files/image.h"
#include "gimp/flare_settings.h"

// Draws the flare over the whole image in place; false with the reason (which names the
// module's file when it is missing or cannot be loaded) when nothing was drawn.
bool DrawFlare(Image& image, const ModuleParameters& parameters, HostProgressProc progress,
               std::string& error);
