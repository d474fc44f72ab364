// A picture as a host holds it in memory, described without owning it: every host hands the
// module host such a view, whatever its own image type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class SampleType : uint8_t { U8, U16, F32 };

struct PixelView {
    uint8_t* base = nullptr; // the first sample of the top row
    int32_t width = 0, height = 0;
    ptrdiff_t rowBytes = 0; // from the start of one row to the next
    int32_t channels = 3;   // 3: RGB; 4: RGBA, alpha last
    SampleType sample = SampleType::U8;

    uint8_t* Row(int32_t y) const
    {
        return base + y * rowBytes;
    }
};

// The host records hold rectangles as signed 16-bit values: no view or area reaches farther.
constexpr int32_t kMaxViewSide = 32767;

// Empty when the records can hold a width × height picture (1 … kMaxViewSide pixels each way);
// otherwise why not, in one line. Inline, for the image files' checks, which have no module.
inline std::string ViewSizeRefusal(uint64_t width, uint64_t height)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width == 0 || height == 0)
        return "the image has no pixels (" + size + ")";
    if (width > uint64_t(kMaxViewSide) || height > uint64_t(kMaxViewSide))
        return "the image is " + size + "; the filter takes at most " +
               std::to_string(kMaxViewSide) + " in each direction";
    return "";
}

// A rectangle of the picture in pixels, from its top-left corner.
struct PixelArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

constexpr size_t BytesOfSample(SampleType sample)
{
    return sample == SampleType::U8 ? 1 : sample == SampleType::U16 ? 2 : 4;
}

// Pixels a host keeps for the module host, rows packed: for hosts that copy a picture in (the
// GIMP plug-in reads the filtered area into one), 8-bit unless said otherwise.
struct PixelBuffer {
    int32_t width = 0, height = 0, channels = 3;
    SampleType sample = SampleType::U8;
    std::vector<uint8_t> pixels;

    void Allocate(int32_t newWidth, int32_t newHeight, int32_t newChannels,
                  SampleType newSample = SampleType::U8)
    {
        width = newWidth;
        height = newHeight;
        channels = newChannels;
        sample = newSample;
        pixels.assign(size_t(width) * height * channels * BytesOfSample(sample), 0);
    }
    size_t RowBytes() const
    {
        return size_t(width) * channels * BytesOfSample(sample);
    }
    PixelView View()
    {
        return PixelView{pixels.data(), width, height, ptrdiff_t(RowBytes()), channels, sample};
    }
};
