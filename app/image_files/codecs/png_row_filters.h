// PNG row filters, chosen per row as libpng chooses them by default: the filter whose output
// has the smallest sum of magnitudes (each byte read as signed) wins, ties to the simpler one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Filters one row of `rowBytes` bytes into out: the filter type byte, then the filtered row.
// previous is the row above (zeros for the first row); bytesPerPixel is 3, 4, 6 or 8; spare
// has room for a row, for the candidates. [any thread]
void FilterPngRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                  uint8_t* out, uint8_t* spare);

using PngRowFilter = void (*)(const uint8_t* row, const uint8_t* previous, size_t rowBytes,
                              int bytesPerPixel, uint8_t* out, uint8_t* spare);
struct PngRowFilterPath {
    const char* name;
    PngRowFilter filter;
};
// The ways this build has of filtering a row that this processor runs, narrowest vectors
// first; FilterPngRow takes the last. They write the same bytes, as the tests hold them to.
const std::vector<PngRowFilterPath>& PngRowFilterPaths();
