// The light-source finder works on block means of luminance, so that a 24-megapixel photograph
// costs a sparse pass over its pixels and the rest runs on a copy of about a million values.
#include "app/cli/light_source.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/image_files/image/sample_depth.h"

namespace {

// The reduced copy's longer side at most: a 6000 × 4000 photograph is read in 6 × 6 blocks,
// which still leaves a sun 20 pixels across a few blocks wide.
constexpr int32_t kReducedSide = 1024;
// Near-white: Rec. 709 luminance from 230 of 255 on, after the blur. Clouds and skies lit by
// the sun stay below it; a sun, a lamp or a bright reflection is clipped to white in a photo.
constexpr float kNearWhite = 230.0f;
// A region covering more of the area is a white sky or a wall, not a light source.
constexpr double kLargestShare = 0.25;

struct Grey {
    int32_t width = 0, height = 0;
    std::vector<float> values;

    float At(int32_t x, int32_t y) const
    {
        return values[size_t(y) * width + x];
    }
};

// Luminance of every `step`-th pixel of one row of the area added to the sums of its blocks,
// with the pixel size known to the compiler.
template <int kChannels>
void AddRow(const uint8_t* row, int32_t width, int32_t block, int32_t step, uint32_t* sums)
{
    for (int32_t start = 0; start < width; start += block, ++sums) {
        const int32_t end = std::min(start + block, width);
        uint32_t sum = 0;
        for (int32_t x = start; x < end; x += step) {
            const uint8_t* pixel = row + size_t(x) * kChannels;
            sum += 54u * pixel[0] + 183u * pixel[1] + 19u * pixel[2];
        }
        *sums += sum;
    }
}

// Samples a third of a block apart: a 24-megapixel photograph costs a pass over a quarter of
// its pixels, and the samples of each block still span the whole block.
int32_t SampleStep(int32_t block)
{
    return std::max(1, block / 3);
}

int32_t Samples(int32_t length, int32_t step)
{
    return (length + step - 1) / step;
}

// Block means of luminance over the sampled rows and columns.
Grey Reduce(const Image& image, const ImageArea& area, int32_t block)
{
    const int32_t step = SampleStep(block);
    Grey grey;
    grey.width = (area.width + block - 1) / block;
    grey.height = (area.height + block - 1) / block;
    grey.values.resize(size_t(grey.width) * grey.height);
    std::vector<uint32_t> sums(grey.width); // at most 32 × 32 × 255 × 256: fits
    for (int32_t by = 0; by < grey.height; ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int32_t top = by * block;
        const int32_t rows = std::min(block, area.height - top);
        for (int32_t y = top; y < top + rows; y += step) {
            const uint8_t* row = image.Row(area.y + y) + size_t(area.x) * image.channels;
            if (image.channels == 4)
                AddRow<4>(row, area.width, block, step, sums.data());
            else
                AddRow<3>(row, area.width, block, step, sums.data());
        }
        for (int32_t bx = 0; bx < grey.width; ++bx) {
            const int32_t columns = std::min(block, area.width - bx * block);
            grey.values[size_t(by) * grey.width + bx] =
                float(sums[bx]) / float(256 * Samples(rows, step) * Samples(columns, step));
        }
    }
    return grey;
}

// The mean of each value's 3 × 3 neighbourhood within the copy: a lone bright block (a
// glint, noise) falls below near-white while a light source's core stays above it.
Grey Blur(const Grey& grey)
{
    Grey blurred = grey;
    for (int32_t y = 0; y < grey.height; ++y)
        for (int32_t x = 0; x < grey.width; ++x) {
            float sum = 0;
            int count = 0;
            for (int32_t v = std::max(0, y - 1); v <= std::min(grey.height - 1, y + 1); ++v)
                for (int32_t u = std::max(0, x - 1); u <= std::min(grey.width - 1, x + 1); ++u) {
                    sum += grey.At(u, v);
                    ++count;
                }
            blurred.values[size_t(y) * grey.width + x] = sum / float(count);
        }
    return blurred;
}

struct Region {
    int64_t count = 0;
    double sumX = 0, sumY = 0;
};

// The largest 8-connected region of near-white values, by a flood fill from each value.
Region LargestNearWhiteRegion(const Grey& grey)
{
    std::vector<uint8_t> seen(grey.values.size(), 0);
    std::vector<int32_t> pending;
    Region largest;
    for (size_t start = 0; start < grey.values.size(); ++start) {
        if (seen[start] || grey.values[start] < kNearWhite)
            continue;
        Region region;
        seen[start] = 1;
        pending.assign(1, int32_t(start));
        while (!pending.empty()) {
            const int32_t index = pending.back();
            pending.pop_back();
            const int32_t x = index % grey.width, y = index / grey.width;
            ++region.count;
            region.sumX += x;
            region.sumY += y;
            for (int32_t v = std::max(0, y - 1); v <= std::min(grey.height - 1, y + 1); ++v)
                for (int32_t u = std::max(0, x - 1); u <= std::min(grey.width - 1, x + 1); ++u) {
                    const int32_t next = v * grey.width + u;
                    if (!seen[next] && grey.values[next] >= kNearWhite) {
                        seen[next] = 1;
                        pending.push_back(next);
                    }
                }
        }
        if (region.count > largest.count)
            largest = region;
    }
    return largest;
}

} // namespace

std::optional<PixelPoint> FindLightSource(const Image& image, const ImageArea& area)
{
    if (area.width <= 0 || area.height <= 0)
        return std::nullopt;
    // A deeper picture is looked at as it shows in 8 bits.
    if (image.depth != SampleDepth::U8)
        return FindLightSource(WithShallowerDepth(image, SampleDepth::U8), area);
    const int32_t block = (std::max(area.width, area.height) + kReducedSide - 1) / kReducedSide;
    const Grey grey = Blur(Reduce(image, area, block));
    const Region region = LargestNearWhiteRegion(grey);
    if (region.count == 0 || double(region.count) > kLargestShare * double(grey.values.size()))
        return std::nullopt;
    // Block b is sampled at b × block + k × step, centred between its first and last sample.
    const int32_t step = SampleStep(block);
    const double offset = 0.5 * (Samples(block, step) - 1) * step;
    PixelPoint point;
    point.x = area.x + region.sumX / double(region.count) * block + offset;
    point.y = area.y + region.sumY / double(region.count) * block + offset;
    return point;
}
