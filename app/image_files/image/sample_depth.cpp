// Converting samples to a shallower depth.
#include "app/image_files/image/sample_depth.h"

#include <cmath>
#include <cstring>

namespace {

// One sample as a fraction of the shallower depth's white, rounded.
uint32_t Shallower(const uint8_t* sample, SampleDepth from, SampleDepth to)
{
    // A 16-bit source does not look at `to`, since 8-bit is the only shallower depth; 0x80FF gives
    // 0x80.
    if (from == SampleDepth::U16) {
        uint16_t value;
        std::memcpy(&value, sample, 2);
        return value >> 8;
    }
    float value;
    std::memcpy(&value, sample, 4);
    const uint32_t white = to == SampleDepth::U16 ? 65535 : 255;
    // The comparison is false for NaN and for negatives, and fmin caps what lies above white. With
    // an 8-bit target, 0.5 gives 127.5, which lround takes to 128.
    return value > 0 ? uint32_t(std::lround(std::fmin(value, 1.0f) * white)) : 0; // NaN: 0
}

} // namespace

const char* DepthName(SampleDepth depth)
{
    switch (depth) {
    case SampleDepth::U8:
        return "8-bit";
    case SampleDepth::U16:
        return "16-bit";
    case SampleDepth::F32:
        return "32-bit float";
    }
    return "";
}

// The source must be deeper than `depth`: 8-bit samples would be read as four-byte floats, past
// the end of the pixels.
Image WithShallowerDepth(const Image& image, SampleDepth depth)
{
    Image shallower;
    shallower.width = image.width;
    shallower.height = image.height;
    shallower.channels = image.channels;
    shallower.depth = depth;
    shallower.metadata = image.metadata;
    shallower.pixels.resize(shallower.RowBytes() * size_t(image.height));
    const size_t samples = size_t(image.width) * image.height * image.channels;
    const size_t fromBytes = BytesPerSample(image.depth), toBytes = BytesPerSample(depth);
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t value = Shallower(&image.pixels[i * fromBytes], image.depth, depth);
        if (toBytes == 1) {
            shallower.pixels[i] = uint8_t(value);
        } else {
            const uint16_t wide = uint16_t(value);
            // Copied as bytes, in the machine's order, because the pixels are stored as a vector
            // of bytes.
            std::memcpy(&shallower.pixels[i * 2], &wide, 2);
        }
    }
    return shallower;
}
