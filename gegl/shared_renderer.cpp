// The module is looked for beside the operation's own file, where the install step puts it.
#include "gegl/shared_renderer.h"

#include <dlfcn.h>
#include <memory>
#include <mutex>

#include "app/module_host/flare_renderer.h"

namespace {

std::string ModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr)
        return LENSFLARE_GEGL_MODULE;
    const std::string self = info.dli_fname;
    return self.substr(0, self.rfind('/') + 1) + LENSFLARE_GEGL_MODULE;
}

// GEGL has no way to stop a filter that has begun.
uint8_t NeverAbort()
{
    return 0;
}

} // namespace

bool DrawFlare(const PixelView& picture, const FlareRequest& request, HostProgressProc progress,
               std::string& error)
{
    static std::mutex oneAtATime;
    static std::unique_ptr<FlareRenderer> renderer;
    std::lock_guard<std::mutex> hold(oneAtATime);
    if (renderer == nullptr) {
        auto loaded = std::make_unique<FlareRenderer>();
        if (!loaded->Load(ModulePath(), error))
            return false;
        renderer = std::move(loaded);
    }
    const RenderOutcome outcome = renderer->Render(picture, request, NeverAbort, progress);
    error = outcome.cancelled ? "cancelled" : outcome.error;
    return error.empty();
}
