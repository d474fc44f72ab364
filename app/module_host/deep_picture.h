// Pictures deeper than 8 bits keep their depth. The module draws on 8-bit RGB: it runs on an
// 8-bit copy of the filtered area, and the light it added there is carried onto the deep
// samples, so that a sample the flare leaves alone keeps every bit, a changed one lands within
// a level of the 8-bit run's result, and nothing gets darker.
//
// With s the picture's sample, p its 8-bit copy and q the 8-bit run's result there, the flare
// closed the share g = (q − p) / (255 − p) of the gap to white (the screen's own measure):
// - 16-bit: s + (65535 − s) × g, rounded to the nearest;
// - float up to 1.0: s + (1 − s) × g;
// - float above 1.0 (brighter than white, as high-dynamic-range pictures hold), where the
//   8-bit copy is white and shows no flare: s + f × (1 − 1/s), with f the flare the module
//   draws on black, over 255. The flare adds light, never more than f, fading in from nothing
//   at 1.0, where the screen ends, so that the result is continuous. Nothing is clipped.
#pragma once

#include <cstdint>

#include "app/module_host/pixel_view.h"

// The 8-bit copy of one sample: scaled to 0 … 255 and rounded, floats cut to 0 … 1 first
// (NaN to 0).
uint8_t EightBitSample(uint16_t sample);
uint8_t EightBitSample(float sample);

// One sample under the rules above; `before` and `after` are its 8-bit copy and the 8-bit
// run's result, `flare` the flare drawn on black there.
uint16_t CarryLight(uint16_t sample, uint8_t before, uint8_t after);
float CarryLight(float sample, uint8_t before, uint8_t after, uint8_t flare);

// The area of the picture in 8 bits, packed, with the picture's channels. Throws std::bad_alloc.
PixelBuffer EightBitCopy(const PixelView& picture, const PixelArea& area);
// True when a float picture holds a colour sample above 1.0 in the area.
bool HasSamplesAboveWhite(const PixelView& picture, const PixelArea& area);

// Carries the light of `lit`, the 8-bit run on EightBitCopy(picture, area), onto the area of
// the picture (16-bit or float, RGB or RGBA: alpha is left alone). `flare`, 8-bit RGB of the
// area's size drawn on black, is read for float samples above 1.0 only. [any thread]
void CarryLightOnto(const PixelView& picture, const PixelArea& area, const PixelView& lit,
                    const PixelView& flare);
