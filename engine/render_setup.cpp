// What a render needs before the first element and gives back after the last: the screen table
// and the pool for a whole run, the three profile arrays for one render.
#include <initializer_list>

#include "engine.h"
#include "stamp_jobs.h"

void InitRenderState(RenderState* render)
{
    *render = RenderState{};
    InitHypotTable(render->hypotTable);
}

int32_t ProfileLength(int32_t width, int16_t brightnessPercent, float brightness)
{
    if (brightnessPercent <= 100)
        return 16 * width;
    return int32_t(double(width) * double(brightness) * 10.0);
}

bool PrepareRender(RenderState* render)
{
    ReleaseRender(render);
    if (!BuildScreenTable(render))
        return false;
    render->threads = PIThreadsInit(kStampJobBlockSize);
    if (render->threads == nullptr) {
        ReleaseRender(render);
        return false;
    }
    return true;
}

bool PrepareProfiles(RenderState* render, int32_t length)
{
    ReleaseProfiles(render);
    render->profileLength = length;
    for (uint8_t** profile : {&render->red, &render->green, &render->blue}) {
        *profile = static_cast<uint8_t*>(NewPtr(length));
        if (*profile == nullptr) {
            ReleaseProfiles(render);
            return false;
        }
    }
    return true;
}

void ReleaseProfiles(RenderState* render)
{
    for (uint8_t** profile : {&render->red, &render->green, &render->blue}) {
        DisposePtr(*profile);
        *profile = nullptr;
    }
    render->profileLength = 0;
}

void ReleaseRender(RenderState* render)
{
    ReleaseProfiles(render);
    PIThreadsEndThreads(render->threads);
    render->threads = nullptr;
    DisposePtr(render->screenTable);
    render->screenTable = nullptr;
}
