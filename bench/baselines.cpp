// The baseline passes and the reporter shared by the benchmarks.
#include "baselines.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/stamp_jobs.h"
#include "engine/stamp_layout.h"

namespace {

// Runs a copy or a constant blend over an image in row bands on a thread pool, and collects the
// times that benchmarks compare. RunBaselinePass puts a job in the block of a band before it
// starts the workers, which find their rows from that job. Reporting is separate: ReportRuns fills
// a map by run name, which Time reads afterwards.
struct BaselineJob {
    const BaselineImage* image;
    RowBand band;
};
static_assert(sizeof(BaselineJob) <= kStampJobBlockSize);

void CopyRows(void* block, int16_t) // [worker-thread]
{
    const auto& job = *static_cast<BaselineJob*>(block);
    const BaselineImage image = *job.image;
    // endRow is exclusive and rows are copied with their padding: firstRow 10, endRow 20 and 18000
    // bytes a row give 180000 bytes from offset 180000.
    const size_t first = size_t(job.band.firstRow) * image.rowBytes;
    const size_t count = size_t(job.band.endRow - job.band.firstRow) * image.rowBytes;
    std::memcpy(image.pixels + first, image.source + first, count);
}

void BlendConstantRows(void* block, int16_t) // [worker-thread]
{
    // Locals, since the byte stores could alias the record and force reloads in the loop.
    const auto& job = *static_cast<BaselineJob*>(block);
    const BaselineImage image = *job.image;
    const uint8_t* screen = image.screenTable;
    for (int32_t r = job.band.firstRow; r < job.band.endRow; ++r) {
        // Stepping by rowBytes skips any padding, which the inner loop leaves untouched.
        uint8_t* pixel = image.pixels + size_t(r) * image.rowBytes;
        for (int32_t j = 0; j < image.width; ++j, pixel += 3) {
            pixel[0] = ScreenBlend(screen, pixel[0], 30);
            pixel[1] = ScreenBlend(screen, pixel[1], 20);
            pixel[2] = ScreenBlend(screen, pixel[2], 10);
        }
    }
}

} // namespace

void RunBaselinePass(PIThreadPool* pool, const BaselineImage& image, Baseline pass)
{
    // Jobs hold the address of the caller's image, so it must stay alive until the pass ends.
    AssignRowBands(pool, image.height, [&](void* block, RowBand band) {
        *static_cast<BaselineJob*>(block) = BaselineJob{&image, band};
    });
    PIThreadsDoAll(0, pool, pass == Baseline::kCopy ? CopyRows : BlendConstantRows);
}

void SampleInMilliseconds(benchmark::internal::Benchmark* benchmark)
{
    // Real time, since the calling thread's CPU time would miss work done on pool threads.
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

void AggregateReporter::ReportRuns(const std::vector<Run>& runs)
{
    // function_name omits suffixes such as the repetition count, so the registered name finds the
    // entry; times are in the run's own unit.
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == aggregate_)
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

double AggregateReporter::Time(const std::string& name) const
{
    const auto found = times_.find(name);
    return found == times_.end() ? -1 : found->second;
}
