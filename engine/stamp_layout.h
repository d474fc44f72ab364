// Where a stamp's box lies on the image and how its rows are cut into bands over the thread
// pool: one place for both stampings, so that they place and split elements alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render_state.h"

// Two pixels beyond the element's radius, where its profile has already fallen to 0.
constexpr float kStampReachMargin = 2;

struct StampBox {
    float reach;     // radius + kStampReachMargin
    int32_t columns; // 0 when the box misses the image
    int32_t rows;
    std::ptrdiff_t boxOffset; // bytes from the pixel pointer to the box's top-left pixel
    float centreX4;           // centre from the box's fractional left edge, quarter pixels
    float centreY4;
};

// The square of half-side reach around (x, y), clipped to the image. The far edges are cut
// farEdgeMargin beyond the last whole column and row before truncation.
StampBox PlaceStampBox(float x, float y, float radius, const FlareSpec& spec, double farEdgeMargin);

struct RowBand {
    int32_t firstRow; // from the box's top row
    int32_t endRow;   // exclusive
};

// Equal bands of rows / threads rows in thread order; the last also takes the remainder.
inline RowBand BandOfThread(int32_t rows, int32_t threads, int32_t thread)
{
    const int32_t share = rows / threads;
    RowBand band{thread * share, (thread + 1) * share};
    if (thread == threads - 1)
        band.endRow += rows % threads;
    return band;
}

// Gives every pool thread's parameter block its band: fill(block, band). [host-thread]
template <typename FillBlock> void AssignRowBands(PIThreadPool* pool, int32_t rows, FillBlock fill)
{
    const int16_t threads = int16_t(PIThreadsGetNumThreads());
    for (int16_t t = 0; t < threads; ++t)
        fill(PIThreadsGetParamsPtr(pool, t), BandOfThread(rows, threads, t));
}
