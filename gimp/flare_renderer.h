// The module loaded into the plug-in and driven through the shared module host: one
// instance for the final render and every preview of a run.
#pragma once

#include <memory>
#include <string>

#include "app/image_files/image.h"
#include "app/module_host/filter_host.h"
#include "app/module_host/module_loader.h"
#include "gimp/flare_settings.h"

struct RenderOutcome {
    bool cancelled = false;
    std::string error; // empty when the flare was drawn (or the run cancelled)
};

class FlareRenderer {
public:
    FlareRenderer() = default;
    ~FlareRenderer();
    FlareRenderer(const FlareRenderer&) = delete;
    FlareRenderer& operator=(const FlareRenderer&) = delete;

    // The error names the file.
    bool Load(const std::string& path, std::string& error);
    // Draws the flare over the whole image in place; the image is the filtered area alone.
    // Both callbacks are required.
    RenderOutcome Render(Image& image, const ModuleParameters& parameters, HostAbortProc abort,
                         HostProgressProc progress);

private:
    LoadedModule module_;
    std::unique_ptr<FilterHost> host_;
};
