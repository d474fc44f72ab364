// StampProfile: screen-blends the current radial profile into a square around a centre, the
// square's rows split into bands over the thread pool.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine.h"
#include "lit_span.h"
#include "stamp_kernels.h"
#include "stamp_layout.h"
#include "stamp_workers.h"

namespace {

// The box takes in the last column or row unless the element's edge falls in its last tenth.
constexpr double kFarEdgeMargin = 0.9;
constexpr int32_t kMaxReach = 0x7FFFFFFF;

// Columns begin … end − 1 of a row.
void StampColumns(uint8_t* row, int32_t begin, int32_t end, int32_t pixelBytes, float centreX4,
                  int32_t dy, const ProfileTables& tables) // [worker-thread]
{
    int32_t distances[kRunLength];
    for (int32_t j = begin; j < end; j += kRunLength) {
        RunDistances(centreX4, j, dy, distances);
        const int32_t count = end - j < kRunLength ? end - j : kRunLength;
        BlendProfileRun(row + std::ptrdiff_t(j) * pixelBytes, count, pixelBytes, distances, tables);
    }
}

// One past the largest distance that a pixel of the job's band can have: |dx| and |dy| are
// truncated from the centre's offsets, so the box corners bound them.
int32_t BandReach(const StampJob& job) // [worker-thread]
{
    const double dx = std::max(std::fabs(double(job.centreX4)),
                               std::fabs(double(job.centreX4) - 4.0 * (job.columns - 1)));
    const double dy = std::max(std::fabs(double(job.centreY4) - 4.0 * job.firstRow),
                               std::fabs(double(job.centreY4) - 4.0 * (job.endRow - 1)));
    const double reach = std::sqrt(dx * dx + dy * dy) + 2;
    return reach < kMaxReach ? int32_t(reach) : kMaxReach; // not a number: all of it
}

} // namespace

void StampProfileRows(StampJob* job, int16_t threadIndex) // [worker-thread]
{
    if (job->firstRow >= job->endRow)
        return;
    RenderState* render = job->render;
    const FlareSpec& spec = *job->spec;
    const ProfileTables tables = ProfileTablesOf(*render);
    const LitEntries lit = FindLitEntries(tables, BandReach(*job));
    uint8_t* rowStart =
        spec.pixels + std::ptrdiff_t(spec.rowBytes) * job->firstRow + job->boxOffset;
    for (int32_t r = job->firstRow; r < job->endRow; ++r, rowStart += spec.rowBytes) {
        if (threadIndex == 0 && TestAbort(render)) {
            render->result = 1;
            return;
        }
        const int32_t dy = int32_t(job->centreY4 - float(4 * r));
        const LitSpan span = LitColumns(lit, job->centreX4, dy, job->columns);
        StampColumns(rowStart, span.begin, span.holeBegin, spec.pixelBytes, job->centreX4, dy,
                     tables);
        StampColumns(rowStart, span.holeEnd, span.end, spec.pixelBytes, job->centreX4, dy, tables);
    }
}

void ScheduleStamp(float x, float y, float radius, FlareSpec* spec, RenderState* render,
                   PIThreadsProc rows) // [host-thread]
{
    const StampBox box = PlaceStampBox(x, y, radius, *spec, kFarEdgeMargin);
    AssignRowBands(render->threads, box.rows, [&](void* block, RowBand band) {
        *static_cast<StampJob*>(block) =
            StampJob{render,       spec,         band.firstRow, band.endRow,
                     box.centreX4, box.centreY4, box.columns,   box.boxOffset};
    });
    PIThreadsDoAll(0, render->threads, rows);
}

void StampProfile(float x, float y, float radius, FlareSpec* spec, RenderState* render)
{
    ScheduleStamp(x, y, radius, spec, render, [](void* job, int16_t threadIndex) {
        StampProfileRows(static_cast<StampJob*>(job), threadIndex);
    });
}
