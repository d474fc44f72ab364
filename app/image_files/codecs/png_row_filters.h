// PNG row filters, chosen per row as libpng chooses them by default: the filter whose output
// has the smallest sum of magnitudes (each byte read as signed) wins, ties to the simpler one.
#pragma once

#include <cstddef>
#include <cstdint>

// Filters one row of `rowBytes` bytes into out: the filter type byte, then the filtered row.
// previous is the row above (zeros for the first row); bytesPerPixel is 3, 4, 6 or 8.
void FilterPngRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                  uint8_t* out);
