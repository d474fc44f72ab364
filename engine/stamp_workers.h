// The row workers of the two stampings, and their schedulers taking the worker as an
// argument, so that a reference worker can be run over exactly the same bands.
#pragma once

#include "stamp_jobs.h"

void StampProfileRows(StampJob* job, int16_t threadIndex);                 // [worker-thread]
void StampProfileJitteredRows(JitteredStampJob* job, int16_t threadIndex); // [worker-thread]

// The bodies of StampProfile and StampProfileJittered with `rows` as the worker. [host-thread]
void ScheduleStamp(float x, float y, float radius, FlareSpec* spec, RenderState* render,
                   PIThreadsProc rows);
void ScheduleJitteredStamp(float x, float y, float radius, FlareSpec* spec, RenderState* render,
                           PIThreadsProc rows);
