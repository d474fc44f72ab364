/*
 * Draws one streak by walking whole pixels along its longer axis and blending a few pixels across
 * it at each step. ReferencePaintStreak fixes the fade's reference point and length, orders the
 * endpoints and picks the axis; Step then works out the coverages. Canvas maps major and minor
 * back to column and row, and keeps the light of the current step, so BeginStep must run before
 * that step's Paint calls.
 */
#include "reference_streak.h"

#include <cmath>
#include <cstddef>

namespace {

uint8_t LightByte(float value)
{
    // Negated so that NaN also gives 0 instead of reaching the cast.
    if (!(value > 0))
        return 0;
    return value < 255 ? uint8_t(value) : 255;
}

struct Canvas {
    float colour[3];
    float length;
    int32_t referenceX, referenceY;
    bool alongX;
    FlareSpec& spec;
    const RenderState& globals;
    float intensity[3] = {0, 0, 0};

    void BeginStep(int32_t major, int32_t minor)
    {
        const int32_t column = alongX ? major : minor, row = alongX ? minor : major;
        const int32_t d = Hypot(globals.hypotTable, referenceY - row, referenceX - column);
        const float falloff = (length - float(d)) / length;
        // One falloff serves the whole step, measured at the centre line. Past the length it turns
        // negative and is held at 0, while values above 1 stay until LightByte clamps them.
        for (int c = 0; c < 3; ++c) {
            const float value = falloff * colour[c];
            intensity[c] = value > 0 ? value : 0;
        }
    }

    void Paint(int32_t major, int32_t minor, float coverage)
    {
        const int32_t column = alongX ? major : minor, row = alongX ? minor : major;
        if (column < 0 || column >= spec.width || row < 0 || row >= spec.height)
            return;
        uint8_t* pixel = spec.pixels + std::ptrdiff_t(row) * spec.rowBytes +
                         std::ptrdiff_t(column) * spec.pixelBytes;
        for (int c = 0; c < 3; ++c)
            pixel[c] = ScreenBlend(globals.screenTable, pixel[c],
                                   LightByte((coverage * 255) * intensity[c]));
    }
};

void Step(float startMajor, float startMinor, float endMajor, float slope, float halfWidth,
          Canvas& canvas)
{
    float minor = startMinor;
    for (int32_t c = int32_t(startMajor + 1); float(c) <= endMajor; ++c) {
        minor += slope;
        const int32_t r = int32_t(minor);
        canvas.BeginStep(c, r);
        const float lo = minor - halfWidth, hi = minor + halfWidth;
        const int32_t lowEdge = int32_t(lo), highEdge = int32_t(hi);
        // Both edges are compared with the centre pixel r. Minor 20.5 with half width 0.75 spans
        // 19.75 to 21.25, so rows 19, 20 and 21 get 0.25, 1 and 0.25.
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

} // namespace

void ReferencePaintStreak(const StreakSegment* segment, LineStyle style, FlareSpec* spec,
                          RenderState* globals)
{
    const StreakSegment& s = *segment;
    const float dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    float length =
        float(Hypot(globals->hypotTable, int32_t(std::fabs(dy)), int32_t(std::fabs(dx))));
    // Deltas are truncated before Hypot, so a streak under one pixel on both axes gets 0 here,
    // which BeginStep would divide by.
    if (length == 0)
        length = 0.1f;
    // Taken before the endpoints are swapped, so the fade keeps to the caller's first endpoint.
    int32_t referenceX = int32_t(s.x1), referenceY = int32_t(s.y1);
    if (style == LineStyle::FadeFromMiddle) {
        referenceX = int32_t((s.x2 + s.x1) * 0.5f);
        referenceY = int32_t((s.y2 + s.y1) * 0.5f);
        length *= 0.5f;
    }
    const float absDx = std::fabs(dx), absDy = std::fabs(dy);
    // Step only counts upwards, so the major axis must ascend. Diagonals with deltas of opposite
    // sign need no swap: the signed comparison for alongX picks the rising axis.
    const bool reversed = (absDx > absDy && s.x1 > s.x2) || (absDy > absDx && s.y1 > s.y2) ||
                          (absDx == absDy && s.x1 > s.x2 && s.y1 > s.y2);
    const float sx = reversed ? s.x2 : s.x1, sy = reversed ? s.y2 : s.y1;
    const float ex = reversed ? s.x1 : s.x2, ey = reversed ? s.y1 : s.y2;
    const float stepX = ex - sx, stepY = ey - sy;
    Canvas canvas{
        {s.red, s.green, s.blue}, length, referenceX, referenceY, stepX > stepY, *spec, *globals};
    const float halfWidth = s.width * 0.5f;
    if (canvas.alongX)
        Step(sx, sy, ex, stepX != 0 ? stepY / stepX : 0, halfWidth, canvas);
    else
        Step(sy, sx, ey, stepY != 0 ? stepX / stepY : 0, halfWidth, canvas);
}
