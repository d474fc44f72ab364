// Each phase a fixed share of the bar, about what it takes on a large layer.
#include "gimp/run_progress.h"

#include <algorithm>
#include <libgimp/gimp.h>

#include "gimp/pipe_watch.h"

namespace {

// Maps each phase's own 0 … 1 onto its stretch of a single bar, and takes input waiting on GIMP's
// pipe as the cancel. StartRunProgress has to come first, since both cancel checks use the pipe it
// stores.
int gimpPipe = -1;

struct Share {
    double start, size;
};

Share ShareOf(RunPhase phase)
{
    switch (phase) {
    case RunPhase::kRead:
        return {0, 0.2};
    case RunPhase::kRender:
        return {0.2, 0.6};
    case RunPhase::kWrite:
        break;
    }
    return {0.8, 0.2};
}

void ShowDone(RunPhase phase, double done)
{
    const Share share = ShareOf(phase);
    // Half the render shows as 0.2 + 0.6 × 0.5 = 0.5; the clamp keeps a phase within its share.
    gimp_progress_update(share.start + share.size * std::clamp(done, 0.0, 1.0));
}

} // namespace

void StartRunProgress(int pipe)
{
    gimpPipe = pipe;
    gimp_progress_init("Lens Flare");
}

bool RunProgressStep(RunPhase phase, double done)
{
    ShowDone(phase, done);
    return !PipeHasInput(gimpPipe);
}

uint8_t ModuleCancelled()
{
    return PipeHasInput(gimpPipe) ? 1 : 0;
}

void ModuleProgress(int32_t done, int32_t total)
{
    if (total > 0)
        ShowDone(RunPhase::kRender, double(done) / total);
}
