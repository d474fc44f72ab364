// CIE L*a*b* pixels into sRGB through lcms2, as Lab TIFFs (scanners, prepress) need.
#pragma once

#include <cstddef>
#include <cstdint>

// Rows of 8-bit samples as a TIFF stores CIE L*a*b* (L* 0 … 255 for 0 … 100, a* and b* signed),
// `channels` apart (3, or 4 with alpha, which stays), turned into sRGB in place: D50 white,
// perceptual intent. False when lcms2 cannot make the transform.
bool LabToSrgb(uint8_t* pixels, size_t count, int channels);
