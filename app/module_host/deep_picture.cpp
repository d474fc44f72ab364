// Carrying the 8-bit run's light onto 16-bit and float samples.
#include "app/module_host/deep_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Runs rows(first, end) over bands of the rows on the machine's cores, the last band on the
// calling thread, which also takes a band no thread could be had for. The bands write rows of
// their own.
template <typename Rows> void InRowBands(int32_t height, Rows rows)
{
    constexpr int32_t kRowsPerBand = 16, kMaxBands = 16;
    const int32_t cores = int32_t(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 and a low picture gives 0 bands, so the lower bound keeps
    // one. With 8 cores and 100 rows, 100 / 16 allows 6 bands.
    const int32_t bands = std::clamp(std::min(cores, height / kRowsPerBand), int32_t(1), kMaxBands);
    std::vector<std::thread> threads;
    int32_t first = 0;
    for (int32_t band = 1; band < bands; ++band) {
        // The product is taken in 64 bits so that a large height cannot overflow. For 100 rows in
        // 6 bands the ends are 16, 33, 50, 66 and 83, and the calling thread takes 83 to 100: no
        // gap and no overlap.
        const int32_t end = int32_t(int64_t(height) * band / bands);
        try {
            threads.emplace_back(rows, first, end);
        } catch (const std::system_error&) {
            rows(first, end);
        }
        first = end;
    }
    rows(first, height);
    // The callers' lambdas hold references to their locals, so no thread may outlive this call.
    for (std::thread& thread : threads)
        thread.join();
}

template <typename Sample> Sample Load(const uint8_t* at)
{
    Sample value;
    std::memcpy(&value, at, sizeof value); // views promise no alignment
    return value;
}

template <typename Sample> void Store(uint8_t* at, Sample value)
{
    std::memcpy(at, &value, sizeof value);
}

// Sample must be the type the view holds, since it sets the byte offset: x = 10 in a 16-bit RGBA
// row is 10 × 4 × 2 = 80 bytes in.
template <typename Sample> uint8_t* SampleAt(const PixelView& view, int32_t x, int32_t y)
{
    return view.Row(y) + (size_t(x) * view.channels) * sizeof(Sample);
}

// Every colour sample of the area goes through carry(sample, before, after, flare); alpha is
// not touched, nor is a sample whose value comes back the same (a float's sign of zero or NaN
// payload stays too).
template <typename Sample, typename Carry>
void CarryArea(const PixelView& picture, const PixelArea& area, const PixelView& lit,
               const PixelView& flare, Carry carry)
{
    // Bands run at the same time, so carry must not change anything they share.
    InRowBands(area.height, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t y = firstRow; y < endRow; ++y) {
            // Only the picture is indexed from the area's corner; lit and flare cover just the
            // area and start at their own row 0.
            uint8_t* sample = SampleAt<Sample>(picture, area.x, area.y + y);
            const uint8_t* after = lit.Row(y);
            const uint8_t* light = flare.base != nullptr ? flare.Row(y) : nullptr;
            for (int32_t x = 0; x < area.width; ++x) {
                for (int32_t c = 0; c < 3; ++c) {
                    uint8_t* at = sample + c * sizeof(Sample);
                    const Sample value = Load<Sample>(at);
                    // `before` is worked out from the sample while it still holds its old value,
                    // by the same rounding as EightBitCopy, so it matches what the 8-bit run was
                    // given. Without a flare view the light counts as 0.
                    const Sample carried = carry(value, EightBitSample(value), after[c],
                                                 light != nullptr ? light[c] : uint8_t(0));
                    // Bits are compared, not values, because a NaN never equals itself and would
                    // be stored each time.
                    if (std::memcmp(&carried, &value, sizeof value) != 0)
                        Store(at, carried);
                }
                sample += sizeof(Sample) * picture.channels;
                after += lit.channels;
                if (light != nullptr)
                    light += flare.channels;
            }
        }
    });
}

} // namespace

uint8_t EightBitSample(uint16_t sample)
{
    // Adding half the divisor rounds to the nearest level: 128 gives 0, 129 gives 1 and 65535
    // gives 255. The largest sum still fits in 32 bits.
    return uint8_t((uint32_t(sample) * 255 + 32767) / 65535);
}

uint8_t EightBitSample(float sample)
{
    // The test is false for NaN as well as for zero and negative samples, so lround never sees a
    // NaN. 0.5 becomes 127.5 and rounds up to 128.
    return sample > 0 ? uint8_t(std::lround(std::fmin(sample, 1.0f) * 255)) : 0;
}

uint16_t CarryLight(uint16_t sample, uint8_t before, uint8_t after)
{
    // Past this test `before` is below 255, so the division by the gap cannot be by zero.
    if (after <= before)
        return sample;
    const uint32_t gap = 255u - before, added = after - before;
    // Sample 32896 with 128 raised to 192 has a gap of 127 and 64 added: 32639 × 64 / 127 = 16448,
    // giving 49344, which is 192 in 8 bits. As `added` is at most `gap`, the result stays within
    // 65535.
    return uint16_t(sample + ((65535u - sample) * added + gap / 2) / gap);
}

float CarryLight(float sample, uint8_t before, uint8_t after, uint8_t flare)
{
    // In double, then rounded once: never below the sample, since every step adds light.
    const double s = sample;
    // Above white only the flare counts; before and after are not looked at. A sample of 2.0 under
    // flare 102 gains 0.4 × (1 − 1/2) = 0.2 and becomes 2.2.
    if (s > 1)
        return flare == 0 ? sample : float(s + flare / 255.0 * (1 - 1 / s));
    if (after <= before)
        return sample;
    // A sample of 0.5 with 128 raised to 192 closes 64/127 of its gap and becomes about 0.752. A
    // NaN has failed both tests above and stays NaN.
    return float(s + (1 - s) * (after - before) / (255.0 - before));
}

PixelBuffer EightBitCopy(const PixelView& picture, const PixelArea& area)
{
    PixelBuffer copy;
    copy.Allocate(area.width, area.height, picture.channels);
    const PixelView to = copy.View();
    // Serves as bytes for the plain copy and as samples for the two conversions, as a packed 8-bit
    // row has one byte to a sample. Alpha is converted too.
    const size_t count = copy.RowBytes();
    InRowBands(area.height, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t y = firstRow; y < endRow; ++y) {
            uint8_t* row = to.Row(y);
            if (picture.sample == SampleType::U16) {
                const uint8_t* from = SampleAt<uint16_t>(picture, area.x, area.y + y);
                for (size_t i = 0; i < count; ++i)
                    row[i] = EightBitSample(Load<uint16_t>(from + 2 * i));
            } else if (picture.sample == SampleType::F32) {
                const uint8_t* from = SampleAt<float>(picture, area.x, area.y + y);
                for (size_t i = 0; i < count; ++i)
                    row[i] = EightBitSample(Load<float>(from + 4 * i));
            } else {
                std::memcpy(row, SampleAt<uint8_t>(picture, area.x, area.y + y), count);
            }
        }
    });
    return copy;
}

bool HasSamplesAboveWhite(const PixelView& picture, const PixelArea& area)
{
    // Integer samples cannot go beyond white, so only float pictures are searched, up to the first
    // hit. NaN does not count, nor does alpha.
    if (picture.sample != SampleType::F32)
        return false;
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* row = SampleAt<float>(picture, area.x, area.y + y);
        for (int32_t x = 0; x < area.width; ++x)
            for (int32_t c = 0; c < 3; ++c)
                if (Load<float>(row + (size_t(x) * picture.channels + c) * 4) > 1)
                    return true;
    }
    return false;
}

void CarryLightOnto(const PixelView& picture, const PixelArea& area, const PixelView& lit,
                    const PixelView& flare)
{
    // The 16-bit rule has no use for the flare and drops it. A picture of any other sample type is
    // left unchanged.
    if (picture.sample == SampleType::U16)
        CarryArea<uint16_t>(picture, area, lit, flare,
                            [](uint16_t s, uint8_t before, uint8_t after, uint8_t) {
                                return CarryLight(s, before, after);
                            });
    else if (picture.sample == SampleType::F32)
        CarryArea<float>(picture, area, lit, flare,
                         [](float s, uint8_t before, uint8_t after, uint8_t light) {
                             return CarryLight(s, before, after, light);
                         });
}
