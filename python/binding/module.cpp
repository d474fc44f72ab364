// lensflare._lensflare: the module host as Python sees it. The package's __init__ adds Pillow
// images and the documented signatures; everything about the flare is decided here or below.
#include <charconv>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <string>

#include "abi/flare_parameters.h"
#include "app/module_host/module_loader.h"
#include "app/module_host/parameter_texts.h"
#include "python/binding/flare_arguments.h"
#include "python/binding/flare_run.h"
#include "python/binding/picture_arrays.h"
#include "version/lensflare_version.h"

namespace py = pybind11;

namespace {

// The module is loaded once, by the package, and kept until the process ends (arrays and
// threads may still be rendering while the interpreter shuts down); each render loads it
// again, which only counts one more user of it.
std::string modulePath;

void Load(const std::string& path)
{
    if (!modulePath.empty())
        return;
    LoadedModule kept;
    std::string error;
    if (!LoadModule(path, kept, error))
        throw std::runtime_error(path + ": " + error);
    modulePath = path;
}

const std::string& ModulePath()
{
    if (modulePath.empty())
        throw std::runtime_error("the filter module is not loaded");
    return modulePath;
}

py::array Apply(const py::array& image, py::handle lens, py::handle centre, py::handle brightness,
                py::handle area, py::object progress)
{
    FlareArguments arguments = ReadFlareArguments(lens, centre, brightness, area);
    py::array flared = CopyOfPicture(image);
    const PixelView view = ViewOf(flared);
    PlaceOnPicture(arguments, view.width, view.height);
    RunFlare(ModulePath(), view, arguments, std::move(progress));
    return flared;
}

py::array Render(py::handle width, py::handle height, py::handle lens, py::handle centre,
                 py::handle brightness, py::handle area, py::object progress)
{
    FlareArguments arguments = ReadFlareArguments(lens, centre, brightness, area);
    py::array flare = BlackPicture(width, height);
    const PixelView view = ViewOf(flare);
    PlaceOnPicture(arguments, view.width, view.height);
    RunFlare(ModulePath(), view, arguments, std::move(progress));
    return flare;
}

// A single-precision default as the shortest decimal that reads back to it (0.4, not
// 0.4000000059604645), so that signatures show what a person would write.
double ShortestDecimal(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::stod(std::string(text, end));
}

py::dict Defaults()
{
    py::dict defaults;
    defaults[kLensRow.name] = kLenses[kDefaultLensType].name;
    defaults[kCentreRow.name] = py::make_tuple(ShortestDecimal(kDefaultParameters.centreX),
                                               ShortestDecimal(kDefaultParameters.centreY));
    defaults[kBrightnessRow.name] = kDefaultBrightness;
    return defaults;
}

// What each setting must be, in the messages' words, for the docstrings.
py::dict Expected()
{
    py::dict expected;
    expected[kLensRow.name] = LensExpected();
    expected[kCentreRow.name] = CentreExpected();
    expected[kBrightnessRow.name] = BrightnessExpected();
    return expected;
}

py::tuple LensNames()
{
    py::tuple names(kLensTypeCount);
    for (const LensRow& lens : kLenses)
        names[lens.type] = lens.name;
    return names;
}

} // namespace

PYBIND11_MODULE(_lensflare, module)
{
    module.doc() = "The Lens Flare filter module, hosted in memory.";
    py::register_exception<FlareCancelled>(module, "Cancelled");
    module.def("load", &Load, py::arg("path"), "Loads the filter module from this file, once.");
    module.def("apply", &Apply, py::arg("image"), py::arg("lens"), py::arg("center"),
               py::arg("brightness"), py::arg("area"), py::arg("progress"),
               "The image with the flare drawn onto a copy.");
    module.def("render", &Render, py::arg("width"), py::arg("height"), py::arg("lens"),
               py::arg("center"), py::arg("brightness"), py::arg("area"), py::arg("progress"),
               "The flare drawn on black.");
    module.attr("__version__") = LENSFLARE_VERSION_TEXT;
    module.attr("lenses") = LensNames();
    module.attr("defaults") = Defaults();
    module.attr("expected") = Expected();
}
