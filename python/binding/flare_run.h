// One render of the flare through the module host, as Python calls it: the interpreter lock
// released while the module draws, progress and Ctrl+C served on the calling thread.
#pragma once

#include <exception>
#include <pybind11/pybind11.h>
#include <string>

#include "app/module_host/pixel_view.h"
#include "python/binding/flare_arguments.h"

// Raised as lensflare.Cancelled when the progress callback returned False.
struct FlareCancelled : std::exception {
    const char* what() const noexcept override
    {
        return "the render was cancelled";
    }
};

// [python-thread] Draws the flare onto the view in place with the module at this path, the
// arguments placed on the view. A cancel raises what cancelled it: the progress callback's
// exception, KeyboardInterrupt, or FlareCancelled; a module error raises RuntimeError.
void RunFlare(const std::string& modulePath, const PixelView& view, const FlareArguments& arguments,
              pybind11::object progress);
