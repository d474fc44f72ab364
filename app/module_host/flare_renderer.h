// The module loaded by a host and driven through FilterHost: one instance for every render of
// a session, each a request drawn onto a pixel view. The API that every host but the command
// line (which drives FilterHost itself, for dialogs and recorded actions) builds on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/module_host/filter_host.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/module_loader.h"
#include "app/module_host/pixel_view.h"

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
    // Draws the flare onto the view in place, inside the area when one is given (the centre's
    // fractions are of that area). Both callbacks are required. [host-thread]
    RenderOutcome Render(const PixelView& view, const FlareRequest& request, HostAbortProc abort,
                         HostProgressProc progress,
                         const std::optional<PixelArea>& area = std::nullopt);

private:
    LoadedModule module_;
    std::unique_ptr<FilterHost> host_;
};
