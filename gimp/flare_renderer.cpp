// One module instance behind the plug-in: the descriptor of each run, and its outcome in
// words for GIMP's error message.
#include "gimp/flare_renderer.h"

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

RenderOutcome FlareRenderer::Render(Image& image, const ModuleParameters& parameters,
                                    HostAbortProc abort, HostProgressProc progress)
{
    auto descriptor = std::make_shared<Descriptor>();
    SetFlareBrightness(*descriptor, parameters.brightness);
    SetFlareCentre(*descriptor, parameters.centreX, parameters.centreY);
    SetFlareLens(*descriptor, parameters.lensType);

    FilterRequest request;
    request.image = &image;
    request.descriptor = descriptor;
    request.abort = abort;
    request.progress = progress;
    const FilterOutcome outcome = host_->Run(request);

    RenderOutcome result;
    if (!outcome.failure.empty())
        result.error = outcome.failure;
    else if (outcome.result == kResultCancelled)
        result.cancelled = true;
    else if (outcome.result != kResultNoError)
        result.error = DescribeResult(outcome.result);
    return result;
}
