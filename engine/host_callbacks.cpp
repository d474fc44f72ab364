// The host's abort and progress callbacks, silent while the settings dialog is pending so
// that previews neither consult nor move the host's progress display.
#include "engine.h"
#include "host/host_records.h"

bool TestAbort(FlareGlobals* globals)
{
    if (globals->dialogPending)
        return false;
    return static_cast<HostFilterBlock*>(globals->hostBlock)->abortProc() != 0;
}

void ReportProgress(FlareGlobals* globals, int32_t done, int32_t total)
{
    if (globals->dialogPending)
        return;
    static_cast<HostFilterBlock*>(globals->hostBlock)->progressProc(done, total);
}
