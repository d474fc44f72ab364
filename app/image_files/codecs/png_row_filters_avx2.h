// The PNG row filters on AVX2, for a processor that has it (x86-64 builds only).
#pragma once

#include <cstddef>
#include <cstdint>

void FilterPngRowAvx2(const uint8_t* row, const uint8_t* previous, size_t rowBytes,
                      int bytesPerPixel, uint8_t* out, uint8_t* spare);
