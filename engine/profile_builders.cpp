// The five radial profile builders: each lays one shape, in one colour, into the red, green and
// blue profile arrays, replacing the profile or screen-blending into what is already there.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"

namespace {

// Entries a shape covers, cut to 0..profileLength (a negative or NaN extent covers none).
int32_t ExtentEntries(double entries, int32_t profileLength)
{
    // Negated because NaN fails every ordered comparison and would slip past a plain entries <= 0.
    if (!(entries > 0))
        return 0;
    // Comparing before converting keeps a huge extent from overflowing int32_t; fractions are cut,
    // so 10.5 gives 10.
    return entries < profileLength ? int32_t(entries) : profileLength;
}

// Replace mode: nothing of an earlier shape may survive beyond this one's end.
void ClearFrom(int32_t first, RenderState* render)
{
    if (first < 0)
        first = 0;
    // A shape that fills the profile leaves zero or less here, which must not reach memset as a
    // huge size_t.
    const int32_t count = render->profileLength - first;
    if (count <= 0)
        return;
    std::memset(render->red + first, 0, size_t(count));
    std::memset(render->green + first, 0, size_t(count));
    std::memset(render->blue + first, 0, size_t(count));
}

// Writes shape value v (0..255) at entry i, scaled by each channel's colour intensity.
void StoreShapeValue(int32_t i, double v, const int16_t colour[3], Combine combine,
                     RenderState* render)
{
    uint8_t* const channels[3] = {render->red, render->green, render->blue};
    for (int c = 0; c < 3; ++c) {
        // Dividing by 256 makes v = 255 with colour 255 store 254. The clamp comes before the
        // narrowing, so a negative or oversized colour cannot wrap round.
        const uint8_t value = uint8_t(std::clamp(v * colour[c] / 256, 0.0, 255.0));
        uint8_t& entry = channels[c][i];
        entry = combine == Combine::Blend ? ScreenBlend(render->screenTable, entry, value) : value;
    }
}

} // namespace

void BuildDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      RenderState* render)
{
    const int16_t colour[3] = {red, green, blue};
    // Entries lie a quarter pixel apart, hence four per pixel of radius.
    const int32_t n = ExtentEntries(4.0 * radius, render->profileLength);
    if (combine == Combine::Replace)
        ClearFrom(n, render);
    for (int32_t i = 0; i < n; ++i) {
        // The disc is flat except for its last entries, which fall by 32 each. With n = 40, entry
        // 32 still has 255, entry 33 has 223 and entry 39 has 31.
        int32_t t = i - (n - 8);
        t = t < 0 ? 0 : t > 8 ? 8 : t;
        const int32_t v = 255 - 32 * t;
        StoreShapeValue(i, v < 0 ? 0 : v, colour, combine, render);
    }
}

void BuildSoftDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                          int16_t edge, RenderState* render)
{
    const int16_t colour[3] = {red, green, blue};
    const int32_t length = render->profileLength;
    const double extent = 4.0 * radius < length ? 4.0 * radius : double(length);
    // The minimum of 4 also rules out a zero or negative divisor for the slope.
    const int32_t e = edge < 4 ? 4 : edge;
    const float slope = float(256.0 / e);
    // Clearing comes before both the early return and the loop: an empty shape must still darken
    // the profile, and with an extent of 10.5 clearing starts at entry 10, which the loop then
    // writes.
    if (combine == Combine::Replace)
        ClearFrom(ExtentEntries(extent, length), render);
    if (extent <= 0)
        return;
    // With radius 10 and edge 16 the extent is 40, the ramp starts at 24 and the slope is 16, so
    // entry 32 gets 127. An edge wider than the extent puts the start below 0, and even the centre
    // is dimmed.
    const float rampStart = float(extent - e);
    for (int32_t i = 0; i < extent; ++i) {
        const double t = std::max(0.0, i - double(rampStart));
        StoreShapeValue(i, std::clamp(255 - t * slope, 0.0, 255.0), colour, combine, render);
    }
}

void BuildRingProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      int16_t halfWidth, RenderState* render)
{
    const int16_t colour[3] = {red, green, blue};
    const int32_t length = render->profileLength;
    const double extent = 4.0 * radius < length ? 4.0 * radius : double(length);
    const int32_t w = halfWidth < 4 ? 4 : halfWidth;
    const float slope = float(256.0 / w);
    if (combine == Combine::Replace)
        ClearFrom(ExtentEntries(extent, length), render);
    if (extent <= 0)
        return;
    // The brightest entry lies w inside the extent, so the outer slope ends at the radius. With
    // extent 40 and w = 8, entry 32 gets 255, entries 28 and 36 get 127, and those up to 24 get 0.
    const float peak = float(extent - w);
    for (int32_t i = 0; i < extent; ++i) {
        const double t = std::min(std::abs(i - double(peak)), double(w));
        StoreShapeValue(i, std::clamp(255 - t * slope, 0.0, 255.0), colour, combine, render);
    }
}

void BuildRimProfile(float radius, int16_t red, int16_t green, int16_t blue, RenderState* render)
{
    const int16_t colour[3] = {red, green, blue};
    const int32_t length = render->profileLength;
    // Stopping 8 entries short of the radius preserves the falloff of the disc laid below, unless
    // the profile's length cuts the shape first.
    double m = 4.0 * radius - 8;
    if (m > length)
        m = length;
    if (m < 4.0)
        m = 4.0;
    // The disc must come first, since the loop overwrites its interior and leaves only its edge.
    BuildDiscProfile(radius, red, green, blue, Combine::Replace, render);
    uint8_t* const channels[3] = {render->red, render->green, render->blue};
    // The 4-entry minimum must not reach past a profile shorter than that.
    for (int32_t i = 0; i < m && i < length; ++i) {
        const double k = i + 1;
        // Together with the next division this gives colour × (k / m)², rising towards the rim:
        // with m = 32 and colour 200, k = 16 gives 50 and k = 32 gives 200.
        const double q = std::clamp(k * k / m, 0.0, m);
        for (int c = 0; c < 3; ++c) {
            double x = q * colour[c] / m;
            // A channel of colour 0 therefore holds 1 across the interior, while a positive
            // fraction such as 0.2 is still cut to 0.
            if (x <= 0)
                x = 1;
            if (x > 255)
                x = 255;
            channels[c][i] = uint8_t(x);
        }
    }
}

void BuildGlowProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      RenderState* render)
{
    const int16_t colour[3] = {red, green, blue};
    const int32_t length = render->profileLength;
    double extent = 4.0 * radius < length ? 4.0 * radius : double(length);
    // Even a tiny or negative radius gives a glow of 4 entries, and the divisions by extent stay
    // defined. The loop also tests length because this minimum can exceed a very short profile.
    if (extent < 4.0)
        extent = 4.0;
    if (combine == Combine::Replace)
        ClearFrom(ExtentEntries(extent, length), render);
    // The screen formula in floating point, with 1/255 as the nearest single-precision value.
    const double inverse255 = 1.0f / 255.0f;
    uint8_t* const channels[3] = {render->red, render->green, render->blue};
    for (int32_t i = 0; i < extent && i < length; ++i) {
        // The square of the distance from the rim makes the glow fall steeply near the centre and
        // gently outside: with extent 40 and colour 200, entry 0 gets 190, entry 19 gets 50 and
        // entry 39 gets 0.
        const double fromRim = extent - (i + 1);
        const double q = std::clamp(fromRim * fromRim / extent, 0.0, extent);
        for (int c = 0; c < 3; ++c) {
            const double x = std::clamp(q * colour[c] / extent, 0.0, 255.0);
            uint8_t& entry = channels[c][i];
            // Here x keeps its fraction until the blended result is cut to a byte, whereas
            // StoreShapeValue cuts the value before its table lookup.
            entry = combine == Combine::Blend
                        ? uint8_t(255 - (255 - x) * (255 - entry) * inverse255)
                        : uint8_t(x);
        }
    }
}
