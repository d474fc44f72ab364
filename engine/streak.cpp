// PaintStreak: one thin anti-aliased streak of light, fading linearly with the distance from a
// reference point, screen-blended pixel by pixel on the caller's thread.
#include <cmath>
#include <cstddef>
#include <xmmintrin.h>

#include "engine.h"

namespace {

// A blend value from a coverage-scaled intensity; coverages near negative coordinates and
// colour factors above 1 leave 0..255, and the table must never be indexed outside.
uint8_t LightByte(float value)
{
    if (!(value > 0))
        return 0;
    return value < 255 ? uint8_t(value) : 255;
}

class StreakCanvas {
public:
    StreakCanvas(const StreakSegment& segment, float length, int32_t referenceX, int32_t referenceY,
                 bool alongX, const FlareSpec& spec, const FlareGlobals& globals)
        : colour_{segment.red, segment.green, segment.blue}, length_(length),
          referenceX_(referenceX), referenceY_(referenceY), alongX_(alongX), spec_(spec),
          globals_(globals)
    {
    }

    // The columns (or rows) of the image along the streak's major axis.
    int32_t MajorEnd() const
    {
        return alongX_ ? spec_.width : spec_.height;
    }

    // The intensities of one step, from the distance of its centre pixel to the reference.
    void BeginStep(int32_t major, int32_t minor)
    {
        const int32_t column = alongX_ ? major : minor, row = alongX_ ? minor : major;
        const int32_t d = Hypot(globals_.hypotTable, referenceY_ - row, referenceX_ - column);
        const float falloff = (length_ - float(d)) / length_;
        for (int c = 0; c < 3; ++c) {
            const float intensity = falloff * colour_[c];
            intensity_[c] = intensity > 0 ? intensity : 0;
        }
    }

    // Asks for the cache line of a pixel a few steps ahead; the streak's pixels lie a row or
    // more apart, so each step would otherwise wait for memory.
    void Prefetch(int32_t major, int32_t minor) const
    {
        int32_t column = alongX_ ? major : minor, row = alongX_ ? minor : major;
        if (column < 0 || column >= spec_.width || row < 0 || row >= spec_.height)
            return;
        _mm_prefetch(reinterpret_cast<const char*>(spec_.pixels +
                                                   std::ptrdiff_t(row) * spec_.rowBytes +
                                                   std::ptrdiff_t(column) * spec_.pixelBytes),
                     _MM_HINT_T0);
    }

    // Pixels off the image are skipped one by one.
    void Paint(int32_t major, int32_t minor, float coverage)
    {
        const int32_t column = alongX_ ? major : minor, row = alongX_ ? minor : major;
        if (column < 0 || column >= spec_.width || row < 0 || row >= spec_.height)
            return;
        uint8_t* pixel = spec_.pixels + std::ptrdiff_t(row) * spec_.rowBytes +
                         std::ptrdiff_t(column) * spec_.pixelBytes;
        const float light = coverage * 255;
        for (int c = 0; c < 3; ++c)
            pixel[c] =
                ScreenBlend(globals_.screenTable, pixel[c], LightByte(light * intensity_[c]));
    }

private:
    float colour_[3];
    float intensity_[3] = {0, 0, 0};
    float length_;
    int32_t referenceX_, referenceY_;
    bool alongX_;
    const FlareSpec& spec_;
    const FlareGlobals& globals_;
};

constexpr int32_t kPrefetchSteps = 40;

// One whole unit of the major axis per step; across it the span minor ± halfWidth covers one,
// two or three pixels, the outer ones by their fractional overlap.
void StepStreak(float startMajor, float startMinor, float endMajor, float slope, float halfWidth,
                StreakCanvas& canvas)
{
    float minor = startMinor;
    // 32 bits: a streak reaching far past a wide image must not wrap its counter.
    int32_t first = int32_t(startMajor + 1);
    // Steps before the image paint nothing; a level streak's minor coordinate stays as it is,
    // so its steps there can be skipped (a band from a far-off centre would take millions).
    if (slope == 0 && first < 0)
        first = 0;
    for (int32_t c = first; float(c) <= endMajor; ++c) {
        // Every pixel of step c lies in column (or row) c: past the image nothing more lands.
        if (c >= canvas.MajorEnd())
            break;
        minor += slope;
        const int32_t r = int32_t(minor);
        canvas.Prefetch(c + kPrefetchSteps, int32_t(minor + kPrefetchSteps * slope));
        canvas.BeginStep(c, r);
        const float lo = minor - halfWidth, hi = minor + halfWidth;
        const int32_t lowEdge = int32_t(lo), highEdge = int32_t(hi);
        if (lowEdge == r) {
            canvas.Paint(c, r, float(r + 1) - lo);
            canvas.Paint(c, r + 1, hi - float(highEdge));
        } else {
            const int32_t p = int32_t(minor - 1);
            canvas.Paint(c, p, float(r) - lo);
            if (highEdge != r) {
                canvas.Paint(c, p + 1, 1);
                canvas.Paint(c, p + 2, hi - float(highEdge));
            } else {
                canvas.Paint(c, p + 1, hi - float(highEdge));
            }
        }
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

void PaintStreak(const StreakSegment* segment, FlareSpec* spec, FlareGlobals* globals)
{
    const StreakSegment& s = *segment;
    if (!(OnReach(s.x1) && OnReach(s.y1) && OnReach(s.x2) && OnReach(s.y2)))
        return;
    const float dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const float absDx = std::fabs(dx), absDy = std::fabs(dy);
    float length = float(Hypot(globals->hypotTable, int32_t(absDy), int32_t(absDx)));
    if (length == 0)
        length = 0.1f;
    int32_t referenceX = int32_t(s.x1), referenceY = int32_t(s.y1);
    if (globals->lineStyle == 2) { // brightest at the middle, fading to both ends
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
    StreakCanvas canvas(s, length, referenceX, referenceY, alongX, *spec, *globals);
    const float halfWidth = s.width * 0.5f;
    if (alongX)
        StepStreak(sx, sy, ex, stepX != 0 ? stepY / stepX : 0, halfWidth, canvas);
    else
        StepStreak(sy, sx, ey, stepY != 0 ? stepX / stepY : 0, halfWidth, canvas);
}
