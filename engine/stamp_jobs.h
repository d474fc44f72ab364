// The per-thread job records of the two stampings, kept in the thread pool's parameter
// blocks. The pool is created with blocks of the larger one's size (40 bytes on 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render_state.h"

struct StampJob {
    RenderState* render;
    FlareSpec* spec;
    int32_t firstRow; // rows counted from the box's top row
    int32_t endRow;
    float centreX4; // element centre from the box's left edge, quarter pixels
    float centreY4;
    int32_t columns;
    std::ptrdiff_t boxOffset; // bytes from the pixel pointer to the box's top-left pixel
};

struct JitteredStampJob {
    StampJob stamp;
    int32_t mask; // all-ones jitter mask
    float reach;  // radius + 2, the divisor of the jitter term
};

constexpr int32_t kStampJobBlockSize = int32_t(sizeof(JitteredStampJob));

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(StampJob) == 32);
static_assert(kStampJobBlockSize == 40);
#endif
