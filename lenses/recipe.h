// What the lens recipes are written in: whole-pixel shares of the width, colour triples for the
// profile builders, 16.16 fixed-point steps, and the base whose members every recipe step uses.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "flare_frame.h"
#include "support/plugin.h"

// trunc(k × W / n): the integer division of k × W, used as a float.
inline float WholeShare(int32_t width, int32_t k, int32_t n)
{
    return float(k * width / n);
}

// A builder's 16-bit colour argument: the value truncated toward zero.
inline int16_t Trunc16(double value)
{
    return int16_t(int32_t(value));
}

struct Tint {
    int16_t red, green, blue;
};

// (mr, mg, mb) at brightness b: trunc(m × b) per channel, each product in single precision.
inline Tint Scaled(int32_t mr, int32_t mg, int32_t mb, float b)
{
    return {Trunc16(float(mr) * b), Trunc16(float(mg) * b), Trunc16(float(mb) * b)};
}

// n shifted left by `bits` with two's-complement wrap-around, negative lengths included.
inline int32_t ShiftLeft(int32_t n, int32_t bits)
{
    return int32_t(uint32_t(n) << bits);
}

// s >> 16, arithmetic: floor(s / 65,536).
inline int32_t WholePart(int32_t s)
{
    return s >> 16;
}

// A 16.16 length turned by theta from straight down (+y) towards −x, in whole pixels:
// ((−Lf·sin θ) >> 16, (Lf·cos θ) >> 16). The product is negated before the shift.
struct PixelOffset {
    int32_t dx, dy;
};
inline PixelOffset TurnedFromDown(int32_t lengthFixed, int32_t theta)
{
    return {WholePart(-FracMul(lengthFixed, FracSin(theta))),
            WholePart(FracMul(lengthFixed, FracCos(theta)))};
}

// Length of noisy starburst streak i: trunc(R1 × (1 + 2b × noise)), negative for low noise.
inline int32_t StarburstLength(int32_t i, float b, float R1)
{
    return int32_t(LatticeNoise(i + 54) * (b * R1 + b * R1) + R1);
}

// Every streak is 1.8 pixels wide (0x3FE66666).
constexpr float kStreakWidth = 1.8f;

// What every step of a recipe draws with: the render request, the module state, the frame, the
// width W and the brightness factor b. A lens's steps are the member functions of a class
// derived from this one, called in the recipe's order.
struct LensRecipe {
    FlareSpec* const spec;
    RenderState* const render;
    const FlareFrame frame;
    const int32_t W;
    const float b;
    const float fx, fy; // F

    LensRecipe(FlareSpec* spec, RenderState* render, const FlareFrame& frame)
        : spec(spec), render(render), frame(frame), W(spec->width), b(spec->brightness),
          fx(frame.flareX), fy(frame.flareY)
    {
    }

    // True, with result code 1 left for the host, when the host asks to stop.
    bool HostAborted() const
    {
        if (!TestAbort(render))
            return false;
        render->result = 1;
        return true;
    }
    // A stamp has noticed an abort.
    bool Stopped() const
    {
        return render->result != 0;
    }
    void ReportProgress(int32_t done, int32_t total) const
    {
        ::ReportProgress(render, done, total);
    }

    // The profile builders with their colour given as one triple.
    void BuildDiscProfile(float radius, Tint c, Combine combine) const
    {
        ::BuildDiscProfile(radius, c.red, c.green, c.blue, combine, render);
    }
    void BuildSoftDiscProfile(float radius, Tint c, Combine combine, int16_t edge) const
    {
        ::BuildSoftDiscProfile(radius, c.red, c.green, c.blue, combine, edge, render);
    }
    void BuildRingProfile(float radius, Tint c, Combine combine, int16_t halfWidth) const
    {
        ::BuildRingProfile(radius, c.red, c.green, c.blue, combine, halfWidth, render);
    }
    void BuildRimProfile(float radius, Tint c) const
    {
        ::BuildRimProfile(radius, c.red, c.green, c.blue, render);
    }
    void BuildGlowProfile(float radius, Tint c, Combine combine) const
    {
        ::BuildGlowProfile(radius, c.red, c.green, c.blue, combine, render);
    }

    void StampProfile(float x, float y, float radius) const
    {
        ::StampProfile(x, y, radius, spec, render);
    }
    void StampProfileJittered(float x, float y, float radius) const
    {
        ::StampProfileJittered(x, y, radius, spec, render);
    }
    // StampProfile at P(t) of the flare axis; the precision of t decides that of the position.
    void StampOnAxis(float t, float radius) const
    {
        ::StampProfile(frame.AxisX(t), frame.AxisY(t), radius, spec, render);
    }
    void StampOnAxis(double t, float radius) const
    {
        ::StampProfile(frame.AxisX(t), frame.AxisY(t), radius, spec, render);
    }

    void PaintStreak(float x1, float y1, float x2, float y2, float red, float green, float blue,
                     LineStyle style) const
    {
        const StreakSegment segment{x1, y1, x2, y2, red, kStreakWidth, green, blue};
        ::PaintStreak(&segment, style, spec, render);
    }
};
