// StampProfileJittered: a stamp whose every pixel reads the profile at a randomly stretched
// distance, turning a smooth glow into a grainy halo.
#include <cstddef>

#include "engine.h"
#include "stamp_layout.h"
#include "stamp_workers.h"

namespace {

// The far edges are cut at the image's own width and height.
constexpr double kFarEdgeMargin = 0;
// The jitter mask follows the image width, so the grain keeps its look at every size.
constexpr int32_t kJitterWidthDivisor = 12;

void StampJitteredRow(uint8_t* pixel, int32_t columns, int32_t pixelBytes, float centreX4,
                      int32_t dy, int32_t mask, float reach,
                      const FlareGlobals& globals) // [worker-thread]
{
    const uint8_t* screen = globals.screenTable;
    for (int32_t j = 0; j < columns; ++j, pixel += pixelBytes) {
        const int32_t dx = int32_t(centreX4 - float(4 * j));
        const int32_t d = Hypot(globals.hypotTable, dx, dy);
        const int32_t k = Random() & mask;
        // Past the profile's end the stretched index is too, and k × d would no longer fit.
        if (d >= globals.profileLength)
            continue;
        const int32_t index = int32_t(float(d) + float(k * d) / reach);
        if (index >= globals.profileLength)
            continue;
        pixel[0] = ScreenBlend(screen, pixel[0], globals.red[index]);
        pixel[1] = ScreenBlend(screen, pixel[1], globals.green[index]);
        pixel[2] = ScreenBlend(screen, pixel[2], globals.blue[index]);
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
    FlareGlobals* globals = stamp.globals;
    const FlareSpec& spec = *stamp.spec;
    uint8_t* rowStart =
        spec.pixels + std::ptrdiff_t(spec.rowBytes) * stamp.firstRow + stamp.boxOffset;
    for (int32_t r = stamp.firstRow; r < stamp.endRow; ++r, rowStart += spec.rowBytes) {
        if (threadIndex == 0 && TestAbort(globals)) {
            globals->result = 1;
            return;
        }
        const int32_t dy = int32_t(stamp.centreY4 - float(4 * r));
        StampJitteredRow(rowStart, stamp.columns, spec.pixelBytes, stamp.centreX4, dy, job->mask,
                         job->reach, *globals);
    }
}

void ScheduleJitteredStamp(float x, float y, float radius, FlareSpec* spec, FlareGlobals* globals,
                           PIThreadsProc rows) // [host-thread]
{
    const StampBox box = PlaceStampBox(x, y, radius, *spec, kFarEdgeMargin);
    const int32_t mask = int32_t(MaskNotAbove(uint32_t(spec->width / kJitterWidthDivisor)));
    AssignRowBands(globals->threads, box.rows, [&](void* block, RowBand band) {
        *static_cast<JitteredStampJob*>(block) =
            JitteredStampJob{{globals, spec, band.firstRow, band.endRow, box.centreX4, box.centreY4,
                              box.columns, box.boxOffset},
                             mask,
                             box.reach};
    });
    PIThreadsDoAll(0, globals->threads, rows);
}

void StampProfileJittered(float x, float y, float radius, FlareSpec* spec, FlareGlobals* globals)
{
    ScheduleJitteredStamp(x, y, radius, spec, globals, [](void* job, int16_t threadIndex) {
        StampProfileJitteredRows(static_cast<JitteredStampJob*>(job), threadIndex);
    });
}
