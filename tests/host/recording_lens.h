// The lens dispatch of the contract tests: records what the filtering run hands a lens.
#pragma once

#include "engine/render_state.h"

struct LensCall {
    int calls = 0;
    int16_t lensType = -1;
    FlareSpec spec{};
    int32_t profileLength = 0;
    bool profilesAllocated = false;
    bool drawWhite = false; // paint the spec's pixels white, to see where they point
};

extern LensCall lastLens;
