// The mix goes through tables: sRGB decoding for each byte, and encoding at 4096 steps of
// linear light, fine enough that a mix lands on the byte GIMP's float arithmetic gives or
// next to it; wholly selected and unselected pixels are copied.
#include "gimp/preview_finish.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kEncodingSteps = 4096;
constexpr int kMarkerArm = 7; // pixels from the centre to the end of each arm

double Decoded(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Encoded(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

struct LightTables {
    std::array<float, 256> linear;
    std::array<uint8_t, kEncodingSteps + 1> encoded;
};

const LightTables& Tables()
{
    static const LightTables tables = [] {
        LightTables t;
        for (int i = 0; i < 256; ++i)
            t.linear[i] = float(Decoded(i / 255.0));
        for (int i = 0; i <= kEncodingSteps; ++i)
            t.encoded[i] = uint8_t(std::lround(255 * Encoded(double(i) / kEncodingSteps)));
        return t;
    }();
    return tables;
}

void Paint(PixelBuffer& preview, int32_t x, int32_t y, uint8_t value)
{
    if (x < 0 || y < 0 || x >= preview.width || y >= preview.height)
        return;
    uint8_t* pixel = preview.pixels.data() + (size_t(y) * preview.width + x) * preview.channels;
    std::fill(pixel, pixel + 3, value);
    if (preview.channels == 4)
        pixel[3] = 255; // over transparent pixels too
}

} // namespace

void CutBySelection(const PixelBuffer& unfiltered, const std::vector<uint8_t>& coverage,
                    PixelBuffer& rendered)
{
    if (coverage.empty())
        return;
    const LightTables& tables = Tables();
    const size_t count = size_t(rendered.width) * rendered.height;
    const int channels = rendered.channels;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t share = coverage[i];
        if (share == 255)
            continue;
        uint8_t* out = rendered.pixels.data() + i * channels;
        const uint8_t* in = unfiltered.pixels.data() + i * channels;
        if (share == 0) {
            std::copy(in, in + 3, out);
            continue;
        }
        const float weight = share / 255.0f;
        for (int c = 0; c < 3; ++c) {
            const float mixed =
                tables.linear[in[c]] + (tables.linear[out[c]] - tables.linear[in[c]]) * weight;
            out[c] = tables.encoded[size_t(std::lround(mixed * kEncodingSteps))];
        }
    }
}

void DrawCentreMarker(PixelBuffer& preview, double x, double y)
{
    const int32_t cx = int32_t(std::floor(x)), cy = int32_t(std::floor(y));
    // The dark outline, then the light core over it.
    for (int32_t d = -kMarkerArm - 1; d <= kMarkerArm + 1; ++d)
        for (int32_t side = -1; side <= 1; ++side) {
            Paint(preview, cx + d, cy + side, 0);
            Paint(preview, cx + side, cy + d, 0);
        }
    for (int32_t d = -kMarkerArm; d <= kMarkerArm; ++d) {
        Paint(preview, cx + d, cy, 255);
        Paint(preview, cx, cy + d, 255);
    }
}
