// The host's abort and progress callbacks as the engine's hooks, muted while the settings
// dialog is pending.
#include "abi/filter_record.h"
#include "flare_globals.h"

namespace {

const HostFilterBlock* HostBlock(void* context)
{
    return HostBlockOf(static_cast<FlareGlobals*>(context));
}

bool Muted(void* context)
{
    return static_cast<FlareGlobals*>(context)->dialogPending != 0;
}

bool HostAsksToStop(void* context)
{
    return !Muted(context) && HostBlock(context)->abortProc() != 0;
}

void TellHostProgress(void* context, int32_t done, int32_t total)
{
    if (!Muted(context))
        HostBlock(context)->progressProc(done, total);
}

} // namespace

void ConnectHostCallbacks(FlareGlobals* globals)
{
    globals->callbacks = RenderCallbacks{HostAsksToStop, TellHostProgress, globals};
}
