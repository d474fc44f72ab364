// Plain row workers of the two stampings, written straight from their recipes: the oracle that
// the engine's tuned workers must match byte for byte.
#pragma once

#include <cstdint>

void ReferenceStampRows(void* job, int16_t threadIndex);         // [worker-thread] StampJob
void ReferenceJitteredStampRows(void* job, int16_t threadIndex); // [worker-thread] JitteredStampJob
