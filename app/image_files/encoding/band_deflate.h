// Deflating one band of a zlib stream that other bands continue: raw deflate primed with the
// data before it, ending on a byte boundary (a sync flush) or, for the last band, with the
// final block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BandData {
    const uint8_t* history; // what precedes the band, of which the last 32 KiB are used
    size_t historySize;
    const uint8_t* data;
    size_t size;
    bool last;
};

// Appends the band's deflate blocks to out. Throws std::bad_alloc when memory runs out.
void DeflateBand(const BandData& band, std::vector<uint8_t>& out);
