// Whether the plug-in can put a flare on a drawable, asked before any work (before the dialog
// opens): the refusal names what the drawable is, as GIMP's own messages do.
#pragma once

#include <libgimp/gimp.h>
#include <string>

// Where the flare goes: onto the drawable's pixels, or as a new layer above it.
enum class FlareTarget { kDrawable, kNewLayer };

// Empty when the flare can go there; otherwise why not, in one line.
std::string DrawableRefusal(gint32 drawable, FlareTarget target);
