// PaintStreak written straight from its recipe, one step and one pixel at a time: the oracle
// that the engine's batched painter must match byte for byte.
#pragma once

#include "engine/engine.h"

void ReferencePaintStreak(const StreakSegment* segment, LineStyle style, FlareSpec* spec,
                          RenderState* globals);
