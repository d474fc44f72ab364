// The filtered area of a drawable: read as 8-bit R'G'B'(A) from an 8-bit image, and as
// R'G'B'(A) float from a deeper one (16-bit, 32-bit integer, half, float, double), whose
// flare the module host carries onto the float samples; written back through the shadow
// buffer, so that GIMP blends it with the selection (feathered edges included) and records one
// undo step, a deep area in the image's own precision. Whole areas go in strips of rows, each
// followed by a step of the run's progress, which may stop the transfer.
#pragma once

#include <functional>
#include <libgimp/gimp.h>
#include <string>
#include <vector>

#include "app/module_host/pixel_view.h"

// Called after each strip with the share of the area done; false stops the transfer.
using StripDone = std::function<bool(double done)>;

struct Transfer {
    bool cancelled = false;
    std::string error; // a GIMP call that failed, in words
};

// The selection's bounding box in the drawable's coordinates (the whole drawable without a
// selection); false when the selection does not meet the drawable.
bool FilteredArea(gint32 drawable, PixelArea& area);
// Three channels, or four when the drawable has alpha (kept as it is), 8-bit or float as the
// image's precision asks; false when stopped.
bool ReadArea(gint32 drawable, const PixelArea& area, PixelBuffer& image,
              const StripDone& stripDone);
// The area scaled (reduced, or enlarged for a small selection) for a preview: as many pixels as
// the area's size times the scale, rounded down, and at least one; 8-bit.
void ReadScaledArea(gint32 drawable, const PixelArea& area, double scale, PixelBuffer& image);
// Stopped before the merge, the drawable is left as it was. A deep area's pixels that the
// flare left as they were are written from the drawable itself, every bit kept.
Transfer WriteArea(gint32 drawable, const PixelArea& area, const PixelBuffer& image,
                   const StripDone& stripDone);

// How much of each pixel of the area the selection takes (0 … 255, one byte a pixel), at the
// scale of ReadScaledArea; empty without a selection (all of it).
std::vector<uint8_t> SelectionCoverage(gint32 drawable, const PixelArea& area, double scale = 1);
// Packed rows of `format` into the rectangle `area` of a buffer, in strips; false when stopped.
bool WriteStrips(GeglBuffer* buffer, const PixelArea& area, const Babl* format,
                 const uint8_t* pixels, size_t rowBytes, const StripDone& stripDone);
// The last failed GIMP call's message after the plug-in's own words.
std::string GimpCallError(const std::string& what);
