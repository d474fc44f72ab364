// The filtered area of a drawable: read as 8-bit R'G'B'(A) whatever the image's precision,
// and written back through the shadow buffer, so that GIMP blends it with the selection
// (feathered edges included) and records one undo step.
#pragma once

#include <libgimp/gimp.h>
#include <string>

#include "app/module_host/pixel_view.h"

// The selection's bounding box in the drawable's coordinates (the whole drawable without a
// selection); false when the selection does not meet the drawable.
bool FilteredArea(gint32 drawable, PixelArea& area);
// Three channels, or four when the drawable has alpha (kept as it is).
void ReadArea(gint32 drawable, const PixelArea& area, PixelBuffer& image);
// The area reduced by scale (at most 1) into an image of the given size, for a preview.
void ReadReducedArea(gint32 drawable, const PixelArea& area, double scale, PixelBuffer& image);
void WriteArea(gint32 drawable, const PixelArea& area, const PixelBuffer& image);
