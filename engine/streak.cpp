// PaintStreak: one thin anti-aliased streak of light, fading linearly with the distance from a
// reference point, screen-blended pixel by pixel on the caller's thread.
#include <cmath>
#include <cstddef>

#include "engine.h"
#include "streak_steps.h"

namespace {

// Where a streak's steps land: step c in column (or row) c, its pixels across it.
struct StreakRaster {
    uint8_t* pixels;
    std::ptrdiff_t majorStride, minorStride;
    int32_t majorEnd, minorEnd;
};

// Each step paints only its own column (or row), so the pixels of one streak are all
// distinct and a batch can be blended in any order once its light is known.
void BlendSteps(const StepBatch& batch, const StreakRaster& raster, const uint8_t* screenTable)
{
    for (int32_t k = 0; k < batch.count; ++k) {
        uint8_t* line = raster.pixels + std::ptrdiff_t(batch.firstMajor + k) * raster.majorStride;
        for (int32_t j = 0; j < kStepPixels; ++j) {
            const uint32_t light = batch.light[j][k];
            const int32_t across = batch.firstMinor[k] + j;
            // Blending 0 leaves a byte as it is; pixels off the image are skipped.
            if (light == 0 || uint32_t(across) >= uint32_t(raster.minorEnd))
                continue;
            uint8_t* pixel = line + std::ptrdiff_t(across) * raster.minorStride;
            pixel[0] = ScreenBlend(screenTable, pixel[0], uint8_t(light));
            pixel[1] = ScreenBlend(screenTable, pixel[1], uint8_t(light >> 8));
            pixel[2] = ScreenBlend(screenTable, pixel[2], uint8_t(light >> 16));
        }
    }
}

// One whole unit of the major axis per step, the running minor coordinate advanced by the
// slope before each.
void StepStreak(float startMajor, float startMinor, float endMajor, float slope,
                const StreakLight& light, const StreakRaster& raster, const uint8_t* screenTable)
{
    float minor = startMinor;
    // 32 bits: a streak reaching far past a wide image must not wrap its counter.
    int32_t c = int32_t(startMajor + 1);
    // Steps before the image paint nothing; only their running minor coordinate counts, and a
    // level streak's stays as it is (a band from a far-off centre would take millions).
    if (slope == 0 && c < 0)
        c = 0;
    for (; c < 0 && float(c) <= endMajor; ++c)
        minor += slope;
    // Every pixel of step c lies in column (or row) c: past the image nothing more lands.
    const auto stepsLeft = [&] { return float(c) <= endMajor && c < raster.majorEnd; };
    StepBatch batch;
    while (stepsLeft()) {
        batch.firstMajor = c;
        int32_t k = 0;
        for (; k < kStepBatch && stepsLeft(); ++k, ++c) {
            minor += slope;
            batch.minor[k] = minor;
        }
        batch.count = k;
        LightSteps(light, batch);
        BlendSteps(batch, raster, screenTable);
    }
}

// A streak with an end this far out (or not a number, from a recorded centre that is none)
// would overflow the integer conversions. Images are at most 32,767 pixels across, so such a
// streak either misses the image or reaches it so far from its reference point that the light
// it would add there truncates to 0: it draws nothing.
constexpr float kFarOff = 536870912.0f; // 2^29

bool OnReach(float coordinate)
{
    return std::fabs(coordinate) < kFarOff; // false for NaN
}

} // namespace

void PaintStreak(const StreakSegment* segment, LineStyle style, FlareSpec* spec,
                 RenderState* render)
{
    const StreakSegment& s = *segment;
    if (!(OnReach(s.x1) && OnReach(s.y1) && OnReach(s.x2) && OnReach(s.y2)))
        return;
    const float dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const float absDx = std::fabs(dx), absDy = std::fabs(dy);
    float length = float(Hypot(render->hypotTable, int32_t(absDy), int32_t(absDx)));
    if (length == 0)
        length = 0.1f;
    int32_t referenceX = int32_t(s.x1), referenceY = int32_t(s.y1);
    if (style == LineStyle::FadeFromMiddle) {
        referenceX = int32_t((s.x2 + s.x1) * 0.5f);
        referenceY = int32_t((s.y2 + s.y1) * 0.5f);
        length *= 0.5f;
    }

    // Drawn towards increasing x or y along the major axis.
    const bool reversed = (absDx > absDy && s.x1 > s.x2) || (absDy > absDx && s.y1 > s.y2) ||
                          (absDx == absDy && s.x1 > s.x2 && s.y1 > s.y2);
    const float sx = reversed ? s.x2 : s.x1, sy = reversed ? s.y2 : s.y1;
    const float ex = reversed ? s.x1 : s.x2, ey = reversed ? s.y1 : s.y2;
    const float stepX = ex - sx, stepY = ey - sy;

    const bool alongX = stepX > stepY;
    const std::ptrdiff_t rowBytes = spec->rowBytes, pixelBytes = spec->pixelBytes;
    const StreakLight light{{s.red, s.green, s.blue},
                            length,
                            s.width * 0.5f,
                            alongX ? referenceX : referenceY,
                            alongX ? referenceY : referenceX};
    const StreakRaster raster{spec->pixels, alongX ? pixelBytes : rowBytes,
                              alongX ? rowBytes : pixelBytes, alongX ? spec->width : spec->height,
                              alongX ? spec->height : spec->width};
    if (alongX)
        StepStreak(sx, sy, ex, stepX != 0 ? stepY / stepX : 0, light, raster, render->screenTable);
    else
        StepStreak(sy, sx, ey, stepY != 0 ? stepX / stepY : 0, light, raster, render->screenTable);
}
