// Plain row workers of the two stampings, written straight from their recipes: the oracle that
// the engine's tuned workers must match byte for byte.
#pragma once

#include <cstdint>

#include "engine/engine.h"

void ReferenceStampRows(void* job, int16_t threadIndex);         // [worker-thread] StampJob
void ReferenceJitteredStampRows(void* job, int16_t threadIndex); // [worker-thread] JitteredStampJob

// Which row workers a stamping runs over the engine's bands: its tuned ones or the plain ones.
enum class StampWorkers { Tuned, Reference };
// StampProfile and StampProfileJittered with the chosen workers. [host-thread]
void StampWith(StampWorkers workers, float x, float y, float radius, FlareSpec* spec,
               RenderState* globals);
void StampJitteredWith(StampWorkers workers, float x, float y, float radius, FlareSpec* spec,
                       RenderState* globals);
