// Python's values for the flare's settings, checked with the module host's rules and words:
// a value of the wrong kind is a TypeError, one of the right kind out of range a ValueError.
#include "python/binding/flare_arguments.h"

#include <cmath>
#include <string>

#include "abi/flare_parameters.h"
#include "app/module_host/parameter_texts.h"

namespace py = pybind11;

namespace {

constexpr const char* kPixelUnit = "px";

std::string Text(py::handle value)
{
    // Python's str() of the value, so a refusal quotes what the caller passed: the tuple (1, 2)
    // reads back as "(1, 2)".
    return py::str(value).cast<std::string>();
}

// Being noreturn, this and RefuseValue end the reader that calls them, so the code after a refused
// check may rely on the value.
[[noreturn]] void RefuseType(const char* name, const std::string& expected, py::handle value)
{
    throw py::type_error(Refusal(name, expected, Text(value)));
}

[[noreturn]] void RefuseValue(const char* name, const std::string& expected, py::handle value)
{
    throw py::value_error(Refusal(name, expected, Text(value)));
}

// Python's integers and numpy's, not bool.
bool IsWhole(py::handle value)
{
    // An integer is whatever offers __index__, which floats do not: 2.0 is refused although it is
    // whole. Python's bool is a subclass of int and has to be excluded by name.
    return PyIndex_Check(value.ptr()) && !PyBool_Check(value.ptr());
}

// A real number as a double; false for anything else.
bool ReadNumber(py::handle value, double* number)
{
    if (PyBool_Check(value.ptr()) || PyComplex_Check(value.ptr()) || !PyNumber_Check(value.ptr()))
        return false;
    *number = PyFloat_AsDouble(value.ptr());
    // PyFloat_AsDouble returns -1.0 on failure, which is also a valid number, so only the error
    // indicator tells the two apart.
    if (PyErr_Occurred() == nullptr)
        return true;
    // The caller raises its own refusal, so the pending Python error must go first. An integer too
    // large for a double, such as 10**400, ends here too and counts as the wrong kind.
    PyErr_Clear();
    return false;
}

// The items of a tuple or list, or none for anything else (a string is no sequence here).
std::optional<py::sequence> Items(py::handle value)
{
    if (!PyTuple_Check(value.ptr()) && !PyList_Check(value.ptr()))
        return std::nullopt;
    return py::reinterpret_borrow<py::sequence>(value);
}

// An unknown string is a ValueError, since a string is the right kind; a float, a bool or None is
// a TypeError.
int16_t ReadLens(py::handle lens)
{
    int16_t type = 0;
    if (py::isinstance<py::str>(lens)) {
        if (!LensByName(lens.cast<std::string>(), &type))
            RefuseValue(kLensRow.name, LensExpected(), lens);
        return type;
    }
    if (!IsWhole(lens))
        RefuseType(kLensRow.name, LensExpected(), lens);
    // A number as its text, so that the table's names and numbers are looked up in one place.
    if (!LensByName(Text(py::int_(py::reinterpret_borrow<py::object>(lens))), &type))
        RefuseValue(kLensRow.name, LensExpected(), lens);
    return type;
}

int32_t ReadBrightness(py::handle brightness)
{
    if (!IsWhole(brightness))
        RefuseType(kBrightnessRow.name, BrightnessExpected(), brightness);
    const py::int_ number = py::reinterpret_borrow<py::object>(brightness);
    // The bounds are compared as Python integers, which cannot overflow. The cast comes last in
    // the condition, so 2**40 is refused before it could fail to fit 32 bits.
    if (number < py::int_(INT32_MIN) || number > py::int_(INT32_MAX) ||
        !BrightnessInRange(number.cast<int32_t>()))
        RefuseValue(kBrightnessRow.name, BrightnessExpected(), brightness);
    return number.cast<int32_t>();
}

// (x, y) as fractions or (x, y, "px") as pixels of the picture.
void ReadCentre(py::handle centre, FlareArguments& arguments)
{
    const std::string forms = CentreExpected() + ", or (x, y, '" + kPixelUnit + "') in pixels";
    const std::optional<py::sequence> items = Items(centre);
    // References into the request: ReadNumber writes the coordinates straight to their place, even
    // when a later check refuses them.
    double& x = arguments.request.centreX;
    double& y = arguments.request.centreY;
    if (!items || (items->size() != 2 && items->size() != 3) || !ReadNumber((*items)[0], &x) ||
        !ReadNumber((*items)[1], &y))
        RefuseType(kCentreRow.name, forms, centre);
    // The unit is checked before the range, so (nan, 0, "cm") is a TypeError.
    if (items->size() == 3) {
        const py::object unit = (*items)[2];
        if (!py::isinstance<py::str>(unit) || unit.cast<std::string>() != kPixelUnit)
            RefuseType(kCentreRow.name, forms, centre);
    }
    arguments.centreInPixels = items->size() == 3;
    // Pixels need only be finite here, because the picture's size is not known yet; PlaceOnPicture
    // judges their distance. Fractions are checked in full.
    if (!std::isfinite(x) || !std::isfinite(y) ||
        (!arguments.centreInPixels && !CentreInRange(x, y)))
        RefuseValue(kCentreRow.name, forms, centre);
}

constexpr const char* kAreaName = "area";

PixelArea ReadArea(py::handle area)
{
    const std::optional<py::sequence> items = Items(area);
    if (!items || items->size() != 4)
        RefuseType(kAreaName, AreaExpected(), area);
    int64_t values[4];
    for (size_t i = 0; i < 4; ++i) {
        const py::object item = (*items)[i];
        if (!IsWhole(item))
            RefuseType(kAreaName, AreaExpected(), area);
        // Kind and range are checked item by item, so the first bad item decides the error:
        // (2**40, "a", 0, 0) is a ValueError.
        const py::int_ number = item;
        if (number < py::int_(INT32_MIN) || number > py::int_(INT32_MAX))
            RefuseValue(kAreaName, AreaExpected(), area);
        values[i] = number.cast<int64_t>();
    }
    if (!AreaWellFormed(values[0], values[1], values[2], values[3]))
        RefuseValue(kAreaName, AreaExpected(), area);
    // Narrowing loses nothing, as each value passed the 32-bit check above.
    return PixelArea{int32_t(values[0]), int32_t(values[1]), int32_t(values[2]),
                     int32_t(values[3])};
}

} // namespace

FlareArguments ReadFlareArguments(py::handle lens, py::handle centre, py::handle brightness,
                                  py::handle area)
{
    FlareArguments arguments;
    arguments.request.lensType = ReadLens(lens);
    ReadCentre(centre, arguments);
    arguments.request.brightness = ReadBrightness(brightness);
    // None leaves the area unset, which PlaceOnPicture reads as the whole picture.
    if (!area.is_none())
        arguments.area = ReadArea(area);
    return arguments;
}

void PlaceOnPicture(FlareArguments& arguments, int32_t width, int32_t height)
{
    const PixelArea filtered = arguments.area.value_or(PixelArea{0, 0, width, height});
    if (!AreaInPicture(filtered, width, height))
        throw py::value_error(std::string(kAreaName) + " " + AreaText(filtered) + " " +
                              AreaOutside(width, height));
    if (!arguments.centreInPixels)
        return;
    FlareRequest& request = arguments.request;
    // Copies, because CentreInArea gets the request's own fields for its results while the message
    // must quote the pixels passed in.
    const double x = request.centreX, y = request.centreY;
    if (!CentreInArea(x, y, filtered, &request.centreX, &request.centreY))
        throw py::value_error(std::string(kCentreRow.name) + " (" + Text(py::float_(x)) + ", " +
                              Text(py::float_(y)) + ", '" + kPixelUnit + "') " + CentreTooFar());
    // Cleared only after a successful conversion; a second call then returns early instead of
    // converting fractions as if they were pixels.
    arguments.centreInPixels = false;
}
