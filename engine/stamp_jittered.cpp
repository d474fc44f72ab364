// StampProfileJittered: a stamp whose every pixel reads the profile at a randomly stretched
// distance, turning a smooth glow into a grainy halo.
#include <cstddef>

#include "engine.h"
#include "stamp_kernels.h"
#include "stamp_layout.h"
#include "stamp_workers.h"

namespace {

// The far edges are cut at the image's own width and height.
constexpr double kFarEdgeMargin = 0;
// The jitter mask follows the image width, so the grain keeps its look at every size.
constexpr int32_t kJitterWidthDivisor = 12;

// Profile indices of a run: trunc(d + (k × d) / reach) in single precision (k × d, below
// 2^31 inside the profile, converts exactly as the product of the converted factors); lanes
// whose distance already lies beyond the profile get the profile's end. [worker-thread]
void JitteredIndices(const int32_t* distances, const int32_t* jitter, float reach, int32_t length,
                     int32_t* indices)
{
    const __m128 divisor = _mm_set1_ps(reach);
    const __m128i end = _mm_set1_epi32(length);
    for (int32_t lane = 0; lane < kRunLength; lane += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(distances + lane));
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(jitter + lane));
        const __m128 distance = _mm_cvtepi32_ps(d);
        const __m128 stretch = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(k), distance), divisor);
        const __m128i index = _mm_cvttps_epi32(_mm_add_ps(distance, stretch));
        const __m128i inside = _mm_cmplt_epi32(d, end);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + lane),
                         _mm_or_si128(_mm_and_si128(inside, index), _mm_andnot_si128(inside, end)));
    }
}

void StampJitteredRow(uint8_t* row, int32_t columns, int32_t pixelBytes, float centreX4, int32_t dy,
                      int32_t mask, float reach,
                      const ProfileTables& tables) // [worker-thread]
{
    int32_t distances[kRunLength], jitter[kRunLength], indices[kRunLength];
    for (int32_t j = 0; j < columns; j += kRunLength) {
        RunDistances(centreX4, j, dy, distances);
        const int32_t count = columns - j < kRunLength ? columns - j : kRunLength;
        // The pixel's random number is keyed to its quarter-pixel offset from the centre (the
        // dx of RunDistances, and dy), so the grain is the same whichever thread draws the row.
        for (int32_t i = 0; i < kRunLength; ++i) {
            const int32_t dx = int32_t(centreX4 - float(4 * (j + i)));
            jitter[i] = i < count ? RandomAt(dx, dy) & mask : 0;
        }
        JitteredIndices(distances, jitter, reach, tables.length, indices);
        BlendProfileRun(row + std::ptrdiff_t(j) * pixelBytes, count, pixelBytes, indices, tables);
    }
}

} // namespace

uint32_t MaskNotAbove(uint32_t value)
{
    for (int32_t shift = 0; shift < 32; ++shift) {
        const uint32_t mask = 0xFFFFFFFFu >> shift;
        if (mask <= value)
            return mask;
    }
    return 0;
}

void StampProfileJitteredRows(JitteredStampJob* job, int16_t threadIndex) // [worker-thread]
{
    const StampJob& stamp = job->stamp;
    if (stamp.firstRow >= stamp.endRow)
        return;
    RenderState* render = stamp.render;
    const FlareSpec& spec = *stamp.spec;
    const ProfileTables tables = ProfileTablesOf(*render);
    uint8_t* rowStart =
        spec.pixels + std::ptrdiff_t(spec.rowBytes) * stamp.firstRow + stamp.boxOffset;
    for (int32_t r = stamp.firstRow; r < stamp.endRow; ++r, rowStart += spec.rowBytes) {
        if (threadIndex == 0 && TestAbort(render)) {
            render->result = 1;
            return;
        }
        const int32_t dy = int32_t(stamp.centreY4 - float(4 * r));
        StampJitteredRow(rowStart, stamp.columns, spec.pixelBytes, stamp.centreX4, dy, job->mask,
                         job->reach, tables);
    }
}

void ScheduleJitteredStamp(float x, float y, float radius, FlareSpec* spec, RenderState* render,
                           PIThreadsProc rows) // [host-thread]
{
    const StampBox box = PlaceStampBox(x, y, radius, *spec, kFarEdgeMargin);
    const int32_t mask = int32_t(MaskNotAbove(uint32_t(spec->width / kJitterWidthDivisor)));
    AssignRowBands(render->threads, box.rows, [&](void* block, RowBand band) {
        *static_cast<JitteredStampJob*>(block) =
            JitteredStampJob{{render, spec, band.firstRow, band.endRow, box.centreX4, box.centreY4,
                              box.columns, box.boxOffset},
                             mask,
                             box.reach};
    });
    PIThreadsDoAll(0, render->threads, rows);
}

void StampProfileJittered(float x, float y, float radius, FlareSpec* spec, RenderState* render)
{
    ScheduleJitteredStamp(x, y, radius, spec, render, [](void* job, int16_t threadIndex) {
        StampProfileJitteredRows(static_cast<JitteredStampJob*>(job), threadIndex);
    });
}
