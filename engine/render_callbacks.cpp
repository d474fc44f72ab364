// The render's questions to its caller, through the hooks it was handed; a missing hook asks
// nothing and reports nothing.
#include "engine.h"

bool TestAbort(RenderState* render)
{
    const RenderCallbacks& hooks = render->callbacks;
    return hooks.shouldAbort != nullptr && hooks.shouldAbort(hooks.context);
}

void ReportProgress(RenderState* render, int32_t done, int32_t total)
{
    const RenderCallbacks& hooks = render->callbacks;
    if (hooks.reportProgress != nullptr)
        hooks.reportProgress(hooks.context, done, total);
}
