// The frame every lens recipe is laid out in: flare centre F, image centre C, D = C − F and
// the flare axis P(t) = C − t × D, all held in single precision.
#pragma once

#include "engine/render_state.h"

struct FlareFrame {
    float flareX, flareY;   // F
    float centreX, centreY; // C
    float deltaX, deltaY;   // D = C − F

    // P(t) with a single-precision t, formed in single precision.
    float AxisX(float t) const
    {
        return centreX - t * deltaX;
    }
    float AxisY(float t) const
    {
        return centreY - t * deltaY;
    }
    // P(t) with a double-precision t, formed in double and then rounded to single.
    float AxisX(double t) const
    {
        return float(centreX - t * deltaX);
    }
    float AxisY(double t) const
    {
        return float(centreY - t * deltaY);
    }
    // C + D, the flare centre mirrored through the image centre, formed by that addition.
    float MirrorX() const
    {
        return centreX + deltaX;
    }
    float MirrorY() const
    {
        return centreY + deltaY;
    }
};

// C at the halved integers, (W >> 1, H >> 1): the zoom and the two primes.
inline FlareFrame FrameWithWholeCentre(const FlareSpec* spec)
{
    FlareFrame frame;
    frame.flareX = float(spec->width) * spec->centreX;
    frame.flareY = float(spec->height) * spec->centreY;
    frame.centreX = float(spec->width >> 1);
    frame.centreY = float(spec->height >> 1);
    frame.deltaX = frame.centreX - frame.flareX;
    frame.deltaY = frame.centreY - frame.flareY;
    return frame;
}

// C at the floating-point halves, (W × 0.5, H × 0.5): the movie prime.
inline FlareFrame FrameWithHalfCentre(const FlareSpec* spec)
{
    FlareFrame frame;
    frame.flareX = spec->centreX * float(spec->width);
    frame.flareY = spec->centreY * float(spec->height);
    frame.centreX = float(spec->width) * 0.5f;
    frame.centreY = float(spec->height) * 0.5f;
    frame.deltaX = frame.centreX - frame.flareX;
    frame.deltaY = frame.centreY - frame.flareY;
    return frame;
}
