// The reference row workers: one Hypot, one RandomAt (jittered) and three table blends a pixel.
#include "reference_stamps.h"

#include "engine/stamp_jobs.h"
#include "engine/stamp_workers.h"

namespace {

// Screen-blends profile entry `index` into a pixel; entries past the profile's end add nothing.
void BlendEntry(uint8_t* pixel, int32_t index, const RenderState& g)
{
    // Callers may pass an index beyond the arrays: a corner of the stamp's box can be farther away
    // than the profile reaches, and jitter can push an index past the end.
    if (index >= g.profileLength)
        return;
    // The table has a row of 256 entries for each background value: 128 under a profile value of
    // 127 reads entry 128 · 256 + 127 = 32895.
    pixel[0] = g.screenTable[(pixel[0] << 8) + g.red[index]];
    pixel[1] = g.screenTable[(pixel[1] << 8) + g.green[index]];
    pixel[2] = g.screenTable[(pixel[2] << 8) + g.blue[index]];
}

} // namespace

void ReferenceStampRows(void* block, int16_t threadIndex)
{
    const StampJob& job = *static_cast<StampJob*>(block);
    RenderState& g = *job.render;
    const FlareSpec& spec = *job.spec;
    for (int32_t r = job.firstRow; r < job.endRow; ++r) {
        // Polled once a row and only by thread 0. An abort sets the shared result and leaves this
        // block; the rows already drawn remain.
        if (threadIndex == 0 && TestAbort(&g)) {
            g.result = 1;
            return;
        }
        uint8_t* rowStart = spec.pixels + std::ptrdiff_t(spec.rowBytes) * r + job.boxOffset;
        // Offsets are in quarter pixels, matching the profile's four entries per pixel of radius,
        // so the Hypot result serves directly as the index. Rows and columns count from boxOffset,
        // as the centre does.
        const int32_t dy = int32_t(job.centreY4 - 4 * r);
        for (int32_t j = 0; j < job.columns; ++j) {
            const int32_t dx = int32_t(job.centreX4 - 4 * j);
            BlendEntry(rowStart + j * spec.pixelBytes, Hypot(g.hypotTable, dx, dy), g);
        }
    }
}

// Works like ReferenceStampRows, except that each index is moved by a share of its own distance,
// so the grain widens outward and vanishes at d = 0.
void ReferenceJitteredStampRows(void* block, int16_t threadIndex)
{
    const JitteredStampJob& job = *static_cast<JitteredStampJob*>(block);
    RenderState& g = *job.stamp.render;
    const FlareSpec& spec = *job.stamp.spec;
    for (int32_t r = job.stamp.firstRow; r < job.stamp.endRow; ++r) {
        if (threadIndex == 0 && TestAbort(&g)) {
            g.result = 1;
            return;
        }
        uint8_t* rowStart = spec.pixels + std::ptrdiff_t(spec.rowBytes) * r + job.stamp.boxOffset;
        const int32_t dy = int32_t(job.stamp.centreY4 - 4 * r);
        for (int32_t j = 0; j < job.stamp.columns; ++j) {
            const int32_t dx = int32_t(job.stamp.centreX4 - 4 * j);
            const int32_t d = Hypot(g.hypotTable, dx, dy);
            const int32_t k = RandomAt(dx, dy) & job.mask;
            // Tested on the distance before jitter, so a pixel outside the profile is left alone
            // whatever k is.
            if (d >= g.profileLength)
                continue;
            // With d = 100, k = 3 and a reach of 60 the index is 100 + 300 / 60 = 105. BlendEntry
            // checks the moved index again.
            BlendEntry(rowStart + j * spec.pixelBytes, int32_t(d + float(k * d) / job.reach), g);
        }
    }
}

// Lets a caller run the same stamp through either set of workers; any value other than Tuned takes
// the reference path.
void StampWith(StampWorkers workers, float x, float y, float radius, FlareSpec* spec,
               RenderState* globals)
{
    if (workers == StampWorkers::Tuned)
        StampProfile(x, y, radius, spec, globals);
    else
        ScheduleStamp(x, y, radius, spec, globals, ReferenceStampRows);
}

void StampJitteredWith(StampWorkers workers, float x, float y, float radius, FlareSpec* spec,
                       RenderState* globals)
{
    if (workers == StampWorkers::Tuned)
        StampProfileJittered(x, y, radius, spec, globals);
    else
        ScheduleJitteredStamp(x, y, radius, spec, globals, ReferenceJitteredStampRows);
}
