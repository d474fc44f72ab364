// Lens type 2, the 35mm prime: a spray of 30 noisy streaks, a twelve-armed star, a hot spot
// of five glows and a ring, and small glows and blue-green discs along the flare axis.
// History: first version of the recipe.
#include <cmath>

#include "flare_frame.h"
#include "lenses.h"
#include "recipe.h"

namespace {

constexpr int32_t kSprayStreaks = 30;
constexpr int32_t kSprayAngleStep = 0x2000; // 0.125 rad
constexpr int32_t kSprayProgressTotal = 510;

// Star groups start at 0x20FF and step by 0x860A (30°) up to 0xCB1EF: 24 groups, two turns.
constexpr int32_t kStarFirstAngle = 0x20FF;
constexpr int32_t kStarAngleStep = 0x860A;
constexpr int32_t kStarAngleEnd = 0xCB1EF;
constexpr int32_t kStarGroupStreaks = 5;
constexpr int32_t kStarStreakStep = 0x4FF; // 1.118°
constexpr int32_t kStarProgressFirst = 24;
constexpr int32_t kStarProgressTotal = 408;

constexpr int32_t kElementProgressTotal = 17;

class Prime35mmRecipe : LensRecipe {
public:
    Prime35mmRecipe(FlareSpec* spec, RenderState* render)
        : LensRecipe(spec, render, FrameWithWholeCentre(spec))
    {
    }

    // The recipe's elements in order. The host is polled only around the streaks; the stamps
    // notice a later abort, and the recipe still runs to its end.
    void Render() const
    {
        if (HostAborted() || !PaintSpray())
            return;
        PaintStar();
        if (HostAborted())
            return;
        StampHotSpot();
        StampGreenCentredGlow();
        StampWarmGlow();
        StampRingedGlowAndPaleDisc();
        StampFaintWarmGlows();
        StampBlueDiscs();
        StampBlueGreenPair();
        StampBlueGreenFour();
    }

private:
    const float R1 = WholeShare(W, 20, 100);
    const float R2 = WholeShare(W, 7, 100);
    const int16_t discEdge = int16_t(5 * W / 100);

    void Progress(int32_t done) const
    {
        ReportProgress(done, kElementProgressTotal);
    }

    // Lengths R1 × (1 + 2b × noise), brightest at F and fading to the tip; false when the host
    // asked to stop.
    bool PaintSpray() const
    {
        for (int32_t i = 0; i < kSprayStreaks; ++i) {
            if (HostAborted())
                return false;
            ReportProgress(i, kSprayProgressTotal);
            const int32_t L = StarburstLength(i, b, R1);
            const PixelOffset tip = TurnedFromDown(ShiftLeft(L, 16), i * kSprayAngleStep);
            const float v = float(std::fabs((0.01 - LatticeNoise(i) * (-0.06666667f)) * b));
            PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, v, v, v, LineStyle::FadeFromStart);
        }
        return true;
    }

    // Twelve-armed star: bundles of five equal streaks, each bundle painted twice.
    void PaintStar() const
    {
        const int32_t L2 = int32_t(b * R2 + R2);
        const int32_t Lf = ShiftLeft(L2, 16);
        const float u = float(std::fmin(std::fabs(b * 0.03125), 1.0));
        int32_t group = 0;
        for (int32_t g = kStarFirstAngle; g < kStarAngleEnd; g += kStarAngleStep, ++group) {
            ReportProgress(group + kStarProgressFirst, kStarProgressTotal);
            for (int32_t m = 0; m < kStarGroupStreaks; ++m) {
                const PixelOffset tip = TurnedFromDown(Lf, g + kStarStreakStep * m);
                PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, u, u, u, LineStyle::FadeFromStart);
            }
        }
    }

    // A: the hot spot, stamped at F itself.
    void StampHotSpot() const
    {
        const float b2 = b * b;
        const float b3 = b * b2;
        BuildGlowProfile(float((b + 0.05) * W * 0.08), Tint{280, 280, 280}, Combine::Replace);
        BuildGlowProfile(float(0.04 * W), Scaled(250, 550, 250, b), Combine::Blend);
        BuildRingProfile(WholeShare(W, 9, 100),
                         Tint{Trunc16(80 * b2), Trunc16(15 * b2), Trunc16(4 * b2)}, Combine::Blend,
                         int16_t(W / 42));
        BuildGlowProfile(
            float((b + 0.35) * W * 0.14),
            Tint{Trunc16(100 * (b + 1.0)), Trunc16(15 * (b + 1.0)), Trunc16(17 * (b + 1.0))},
            Combine::Blend);
        const float hotSpotRadius = float(0.5 * b * W);
        BuildGlowProfile(hotSpotRadius, Tint{Trunc16(70 * b3), Trunc16(60 * b3), Trunc16(65 * b3)},
                         Combine::Blend);
        StampProfile(fx, fy, hotSpotRadius);
        Progress(3);
    }

    // B: a small glow with a green centre, beyond the image centre.
    void StampGreenCentredGlow() const
    {
        const float r70th = WholeShare(W, 1, 70);
        BuildGlowProfile(WholeShare(W, 1, 200), Scaled(100, 230, 150, b), Combine::Replace);
        BuildGlowProfile(r70th, Scaled(50, 120, 100, b), Combine::Blend);
        StampOnAxis(-0.57f, r70th);
        Progress(4);
    }

    // C: a small warm glow.
    void StampWarmGlow() const
    {
        const float r50th = WholeShare(W, 1, 50);
        BuildGlowProfile(r50th, Scaled(75, 45, 50, b), Combine::Replace);
        StampOnAxis(-0.7f, r50th);
        Progress(5);
    }

    // D: a red ring around a glow and a pale blue-green disc.
    void StampRingedGlowAndPaleDisc() const
    {
        BuildRingProfile(WholeShare(W, 16, 100), Scaled(12, 3, 2, b), Combine::Replace,
                         int16_t(W / 25));
        BuildGlowProfile(WholeShare(W, 14, 100), Scaled(20, 10, 0, b), Combine::Blend);
        BuildSoftDiscProfile(R1, Scaled(9, 27, 20, b), Combine::Blend, 64);
        StampOnAxis(-0.9f, R1);
        Progress(6);
    }

    // E, F′, G: faint warm glows.
    void StampFaintWarmGlows() const
    {
        const float r10 = WholeShare(W, 10, 100);
        BuildGlowProfile(r10, Scaled(10, 5, 0, b), Combine::Replace);
        StampOnAxis(-0.98f, r10);
        Progress(7);

        BuildGlowProfile(R2, Scaled(10, 5, 0, b), Combine::Replace);
        StampOnAxis(-1.05f, R2);
        Progress(8);

        BuildGlowProfile(R2, Scaled(15, 7, 0, b), Combine::Replace);
        StampOnAxis(-1.1f, R2);
        Progress(9);
    }

    // H, I: blue discs between the image centre and the flare.
    void StampBlueDiscs() const
    {
        const float r5 = WholeShare(W, 5, 100);
        BuildSoftDiscProfile(r5, Scaled(5, 5, 20, b), Combine::Replace, discEdge);
        StampOnAxis(0.3f, r5);
        Progress(10);

        const float r3 = WholeShare(W, 3, 100);
        BuildDiscProfile(r3, Scaled(5, 5, 20, b), Combine::Replace);
        StampOnAxis(0.34f, r3);
        Progress(11);
    }

    // J: two blue-green soft discs beyond the flare centre.
    void StampBlueGreenPair() const
    {
        const float r2 = WholeShare(W, 2, 100);
        BuildSoftDiscProfile(r2, Scaled(0, 35, 40, b), Combine::Replace, discEdge);
        StampOnAxis(1.74f, r2);
        Progress(12);
        StampOnAxis(1.8f, r2);
        Progress(13);
    }

    // K: four overlapping blue-green soft discs further out.
    void StampBlueGreenFour() const
    {
        const float r4 = WholeShare(W, 4, 100);
        BuildSoftDiscProfile(r4, Scaled(0, 10, 12, b), Combine::Replace, discEdge);
        StampOnAxis(2.05f, r4);
        Progress(14);
        StampOnAxis(2.1f, r4);
        Progress(15);
        StampOnAxis(2.15f, r4);
        Progress(16);
        StampOnAxis(2.0f, r4); // C − 2D: doubling D is exact
        Progress(17);
    }
};

} // namespace

// [host-thread]
void Render35mmPrimeFlare(FlareSpec* spec, RenderState* render)
{
    Prime35mmRecipe(spec, render).Render();
}
