// An 8-bit image held interleaved in memory: 3 channels (RGB) or 4 (RGBA, alpha last).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;
    std::vector<uint8_t> pixels; // rows top to bottom, width × channels bytes each

    size_t RowBytes() const
    {
        return size_t(width) * channels;
    }
    uint8_t* Row(int32_t y)
    {
        return pixels.data() + size_t(y) * RowBytes();
    }
    const uint8_t* Row(int32_t y) const
    {
        return pixels.data() + size_t(y) * RowBytes();
    }
};
