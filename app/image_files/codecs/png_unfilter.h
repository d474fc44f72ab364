// Undoing the PNG row filters (None, Sub, Up, Average, Paeth) of one row.
#pragma once

#include <cstddef>
#include <cstdint>

// Unfilters `rowBytes` bytes of filtered data into out, with previous the row above as it was
// unfiltered (nullptr for the first row). out may lie at or before filtered in the same buffer
// (rows compacted as they are undone), never after it. bytesPerPixel is 3, 4, 6 or 8. False
// for a filter type beyond Paeth.
bool UnfilterPngRow(uint8_t filter, const uint8_t* filtered, const uint8_t* previous,
                    size_t rowBytes, int bytesPerPixel, uint8_t* out);
