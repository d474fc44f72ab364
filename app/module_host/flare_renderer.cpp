// One module instance behind a host: the descriptor of each run, and its outcome in words for
// the host's error message.
#include "app/module_host/flare_renderer.h"

#include "app/module_host/flare_descriptor.h"

FlareRenderer::~FlareRenderer()
{
    host_.reset(); // releases the module's blocks before the module goes
    UnloadModule(module_);
}

bool FlareRenderer::Load(const std::string& path, std::string& error)
{
    if (!LoadModule(path, module_, error)) {
        error = path + ": " + error;
        return false;
    }
    host_ = std::make_unique<FilterHost>(module_.entry);
    return true;
}

RenderOutcome FlareRenderer::Render(const PixelView& view, const FlareRequest& request,
                                    HostAbortProc abort, HostProgressProc progress,
                                    const std::optional<PixelArea>& area)
{
    auto descriptor = std::make_shared<Descriptor>();
    SetFlareBrightness(*descriptor, request.brightness);
    SetFlareCentre(*descriptor, request.centreX, request.centreY);
    SetFlareLens(*descriptor, request.lensType);

    FilterRequest filter;
    filter.view = view;
    filter.area = area;
    filter.descriptor = descriptor;
    filter.abort = abort;
    filter.progress = progress;
    const FilterOutcome outcome = host_->Run(filter);

    RenderOutcome result;
    if (!outcome.failure.empty())
        result.error = outcome.failure;
    else if (outcome.result == kResultCancelled)
        result.cancelled = true;
    else if (outcome.result != kResultNoError)
        result.error = DescribeResult(outcome.result);
    return result;
}
