// Lens type 1, the movie prime (scripting only): twelve bundles of equal streaks, a long blue
// horizontal band through the flare, short bars along the axis, a core and four cyan discs.
// History: first version of the recipe.
#include <initializer_list>

#include "flare_frame.h"
#include "lenses.h"
#include "recipe.h"

namespace {

// Bundles start at 0x20FF and step by 0x860A (30°) up to 0xCB1EF: 24 bundles, two turns.
constexpr int32_t kBundleFirstAngle = 0x20FF;
constexpr int32_t kBundleAngleStep = 0x860A;
constexpr int32_t kBundleAngleEnd = 0xCB1EF;
constexpr int32_t kBundleStreaks = 8;
constexpr int32_t kBundleStreakStep = 0x4FF; // 1.118°

// Colour factor of band row n = 0 … 4: (0.5 − (2 − n) × 0.5) × b × scale, capped at 1 only.
double BandFactor(int32_t n, float b, double scale)
{
    const double f = (0.5 - (2 - n) * 0.5) * b * scale;
    return f > 1 ? 1 : f;
}

class MoviePrimeRecipe : LensRecipe {
public:
    MoviePrimeRecipe(FlareSpec* spec, RenderState* render)
        : LensRecipe(spec, render, FrameWithHalfCentre(spec))
    {
    }

    // The recipe's elements in order.
    void Render() const
    {
        PaintStarburst();
        PaintBand();
        PaintBarsAtQ();
        PaintBarsAtS();
        StampCore();
        StampCyanDiscs();
    }

private:
    const float R7 = WholeShare(W, 7, 100);
    const float L5 = WholeShare(W, 1, 5);
    const float Q4 = WholeShare(W, 1, 4);
    const float rx = frame.MirrorX();
    const float ry = frame.MirrorY();

    // A bluish streak of band factor f, brightest at its middle.
    void PaintBandStreak(float x1, float y1, float x2, float y2, double f) const
    {
        PaintStreak(x1, y1, x2, y2, float(f * 0.3), float(f * 0.6), float(f),
                    LineStyle::FadeFromMiddle);
    }

    // A diagonal bar from upper left to lower right through (x, y + k), in two halves.
    void PaintDiagonalBar(float x, float y, int32_t k, double f) const
    {
        PaintBandStreak(x - Q4 + 2, y + k - Q4, x, y + k, f);
        PaintBandStreak(x + Q4 - 1, y + k + Q4, x, y + k, f);
    }

    // 24 bundles of 8 streaks, all of one length and brightness.
    void PaintStarburst() const
    {
        const int32_t L = int32_t(b * R7 + R7);
        const int32_t Lf = ShiftLeft(L, 16);
        const float v = b * 0.01923077f;
        for (int32_t a = kBundleFirstAngle; a < kBundleAngleEnd; a += kBundleAngleStep) {
            for (int32_t k = 0; k < kBundleStreaks; ++k) {
                float u = v < 0 ? -v : v;
                if (u > 1)
                    u = 1;
                const PixelOffset tip = TurnedFromDown(Lf, a + kBundleStreakStep * k);
                PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, u, u, u, LineStyle::FadeFromStart);
            }
        }
    }

    // Horizontal band through F, the first streak towards the image centre's side, and a
    // short bar across the mirror point. Rows k = −3 … 1.
    void PaintBand() const
    {
        const float towardsCentre = frame.deltaX > 0 ? frame.centreX + W : frame.centreX - W;
        const float awayFromCentre = frame.deltaX > 0 ? frame.centreX - W : frame.centreX + W;
        for (int32_t n = 0; n < 5; ++n) {
            const int32_t k = n - 3;
            const double f = BandFactor(n, b, 0.25);
            PaintBandStreak(fx, fy + k, towardsCentre, fy + k, f);
            PaintBandStreak(fx, fy + k, awayFromCentre, fy + k, f);
            PaintBandStreak(rx - L5, ry + k, rx + L5, ry + k, f);
        }
    }

    // Diagonal bars at Q = P(0.875), an eighth of the way from F to C.
    void PaintBarsAtQ() const
    {
        const float qx = float(fx - frame.deltaX * -0.125);
        const float qy = float(fy - frame.deltaY * -0.125);
        for (int32_t n = 0; n < 5; ++n)
            PaintDiagonalBar(qx, qy, n - 3, BandFactor(n, b, 0.5));
    }

    // Diagonal bars at S = P(−0.8).
    void PaintBarsAtS() const
    {
        const float sx = rx - frame.deltaX * 0.2f;
        const float sy = ry - frame.deltaY * 0.2f;
        for (int32_t n = 0; n < 5; ++n)
            PaintDiagonalBar(sx, sy, n - 3, BandFactor(n, b, 0.25));
    }

    void StampCore() const
    {
        const float b2 = b * b;
        BuildGlowProfile(float((b + 0.05) * W * 0.05), Tint{280, 280, 280}, Combine::Replace);
        BuildGlowProfile(float(W * 0.08), Scaled(250, 200, 150, b), Combine::Blend);
        BuildGlowProfile(
            float((b + 0.35) * W * 0.12),
            Tint{Trunc16(100 * (b + 1.0)), Trunc16(15 * (b + 1.0)), Trunc16(17 * (b + 1.0))},
            Combine::Blend);
        const float haloRadius = float(b * W * 0.3);
        BuildGlowProfile(haloRadius, Tint{Trunc16(70 * b2), Trunc16(60 * b2), Trunc16(65 * b2)},
                         Combine::Blend);
        StampProfile(fx, fy, haloRadius);
    }

    // Four small cyan discs between the flare and the image centre.
    void StampCyanDiscs() const
    {
        const float r3 = WholeShare(W, 3, 100);
        BuildSoftDiscProfile(r3, Scaled(0, 10, 12, b), Combine::Replace, int16_t(5 * W / 100));
        for (const float t : {0.25f, 0.3f, 0.35f, 0.2f})
            StampOnAxis(t, r3);
    }
};

} // namespace

// [host-thread] Rationale: this lens never asks the host to abort and reports no progress; only
// its stamps notice an abort, and the recipe still runs to its end.
void RenderMoviePrimeFlare(FlareSpec* spec, RenderState* render)
{
    MoviePrimeRecipe(spec, render).Render();
}
