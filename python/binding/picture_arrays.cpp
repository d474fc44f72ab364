// The copy is the only pass over the pixels besides the module's own: numpy allocates the new
// array without clearing it, and packed rows are copied whole.
#include "python/binding/picture_arrays.h"

#include <cstring>
#include <string>

namespace py = pybind11;

namespace {

// Memory is numpy's to find: an array too large for it raises MemoryError.
void RefuseSize(uint64_t width, uint64_t height)
{
    const std::string refusal = ViewSizeRefusal(width, height);
    if (!refusal.empty())
        throw py::value_error(refusal);
}

template <typename Sample> bool Holds(const py::array& picture)
{
    return picture.dtype().num() == py::dtype::of<Sample>().num() &&
           picture.dtype().attr("isnative").cast<bool>();
}

// The sample types the module host takes, as numpy names them; deeper pictures keep their
// depth, the flare carried onto them by the module host.
SampleType SampleTypeOf(const py::array& picture)
{
    if (Holds<uint8_t>(picture))
        return SampleType::U8;
    if (Holds<uint16_t>(picture))
        return SampleType::U16;
    if (Holds<float>(picture))
        return SampleType::F32;
    throw py::type_error("image must hold uint8, uint16 or float32 samples in the machine's "
                         "byte order, not " +
                         py::str(picture.dtype()).cast<std::string>());
}

void Copy(const py::array& from, py::array& to)
{
    const auto* base = static_cast<const uint8_t*>(from.data());
    auto* out = static_cast<uint8_t*>(to.mutable_data());
    const int32_t height = int32_t(from.shape(0)), width = int32_t(from.shape(1));
    const int32_t channels = int32_t(from.shape(2));
    const size_t sampleBytes = size_t(from.itemsize());
    const py::ssize_t rowStride = from.strides(0), columnStride = from.strides(1);
    const py::ssize_t sampleStride = from.strides(2);
    const size_t rowBytes = size_t(width) * channels * sampleBytes;
    const bool packedRows = columnStride == py::ssize_t(channels * sampleBytes) &&
                            sampleStride == py::ssize_t(sampleBytes);
    py::gil_scoped_release unlocked; // both arrays are held by the caller
    for (int32_t y = 0; y < height; ++y, out += rowBytes) {
        const uint8_t* row = base + y * rowStride;
        if (packedRows) {
            std::memcpy(out, row, rowBytes);
            continue;
        }
        uint8_t* sample = out;
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c, sample += sampleBytes)
                std::memcpy(sample, row + x * columnStride + c * sampleStride, sampleBytes);
    }
}

std::vector<py::ssize_t> Shape(const py::array& picture)
{
    return {picture.shape(0), picture.shape(1), picture.shape(2)};
}

} // namespace

py::array CopyOfPicture(const py::array& picture)
{
    if (picture.ndim() != 3 || (picture.shape(2) != 3 && picture.shape(2) != 4))
        throw py::type_error("image must be an array of height x width x 3 or 4 samples (RGB or "
                             "RGBA), not one of shape " +
                             py::str(picture.attr("shape")).cast<std::string>());
    SampleTypeOf(picture);
    RefuseSize(uint64_t(picture.shape(1)), uint64_t(picture.shape(0)));
    py::array copy(picture.dtype(), Shape(picture));
    Copy(picture, copy);
    return copy;
}

py::array BlackPicture(py::handle width, py::handle height)
{
    if (!PyIndex_Check(width.ptr()) || !PyIndex_Check(height.ptr()) || PyBool_Check(width.ptr()) ||
        PyBool_Check(height.ptr()))
        throw py::type_error("width and height must be whole numbers of pixels");
    const py::int_ w = py::reinterpret_borrow<py::object>(width);
    const py::int_ h = py::reinterpret_borrow<py::object>(height);
    // Negative or huge sizes get the size check's message, as an image that large would.
    const auto side = [](const py::int_& n) {
        return n < py::int_(0)           ? uint64_t(0)
               : n > py::int_(INT32_MAX) ? uint64_t(INT32_MAX) + 1
                                         : n.cast<uint64_t>();
    };
    RefuseSize(side(w), side(h));
    // Zeroed by the system as the pages are first touched: no pass of its own.
    return py::module_::import("numpy").attr("zeros")(py::make_tuple(h, w, 3), "uint8");
}

PixelView ViewOf(py::array& picture)
{
    return PixelView{static_cast<uint8_t*>(picture.mutable_data()),
                     int32_t(picture.shape(1)),
                     int32_t(picture.shape(0)),
                     ptrdiff_t(picture.strides(0)),
                     int32_t(picture.shape(2)),
                     SampleTypeOf(picture)};
}
