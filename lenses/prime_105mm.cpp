// Lens type 3, the 105mm prime: 60 noisy rays, two narrow fans and a coloured spike through
// the flare, a side fan, a core with a grainy halo, and reflections along the flare axis.
// History: first version of the recipe; then the halo's grain keyed to each pixel's offset from
// the flare centre, so that every run draws the same bytes.
#include <cmath>
#include <cstdlib>

#include "flare_frame.h"
#include "lenses.h"
#include "recipe.h"

namespace {

constexpr int32_t kRayPairs = 30;
constexpr int32_t kRayAngleStep = 0x2000; // 0.125 rad
constexpr int32_t kRayProgressTotal = 780;

constexpr int32_t kFanOuterStep = 0x3220A; // 179.506°
constexpr int32_t kFanInnerStep = 0x1FF;   // 0.4467°
constexpr int32_t kFanFirstAngle = 0x19FF; // 5.818°
constexpr int32_t kFanProgressTotal = 52;

constexpr int32_t kSideFanRays = 20;
constexpr int32_t kSideFanFirstAngle = 0x16C09; // 81.475°
constexpr int32_t kSideFanStep = 0x1FF;
constexpr float kSideFanShade = 0.0028169013f; // 1/355
constexpr int32_t kSideFanProgressDone = 62;   // the same on every ray
constexpr int32_t kSideFanProgressTotal = 520;

constexpr int32_t kElementProgressTotal = 27;

class Prime105mmRecipe : LensRecipe {
public:
    Prime105mmRecipe(FlareSpec* spec, RenderState* render)
        : LensRecipe(spec, render, FrameWithWholeCentre(spec))
    {
    }

    // The recipe's elements in order. The host is polled only around the streaks; the stamps
    // notice a later abort, and the recipe still runs to its end.
    void Render() const
    {
        if (HostAborted() || !PaintRays() || !PaintFans() || !PaintSideFan())
            return;
        PaintSpike();
        StampCore();
        StampHalo();
        StampGreenRingedDiscs();
        StampSoftGreenDiscs();
        StampFarSideGlowsAndDiscs();
        StampClusterAroundP138();
        StampLayeredWarmGlow();
        StampSmallCoolSpots();
        StampFaintWarmSoftDiscs();
        Progress(27);
    }

private:
    const float R1 = WholeShare(W, 20, 100);
    const float R2 = WholeShare(W, 7, 100);
    const int16_t ringHalfWidth = int16_t(W / 42);

    float OfWidth(double fraction) const
    {
        return float(fraction * W);
    }
    void Progress(int32_t done) const
    {
        ReportProgress(done, kElementProgressTotal);
    }

    // 1: 30 lines through F, lengths R1 × (1 + 2b × noise), brightest at F; false when the
    // host asked to stop.
    bool PaintRays() const
    {
        for (int32_t i = 0; i < kRayPairs; ++i) {
            ReportProgress(i, kRayProgressTotal);
            if (HostAborted())
                return false;
            const int32_t theta = i * kRayAngleStep;
            const int32_t L = StarburstLength(i, b, R1);
            const int32_t Lf = ShiftLeft(-L, 16);
            const int32_t ax = WholePart(FracMul(Lf, FracSin(theta)));
            const int32_t ay = WholePart(FracMul(Lf, FracCos(theta)));
            const float v = float(std::fabs((0.01 - LatticeNoise(i) * (-0.04f)) * b));
            PaintStreak(fx, fy, fx - ax, fy + ay, v, v, v, LineStyle::FadeFromStart);
            PaintStreak(fx, fy, fx + ax, fy - ay, v, v, v, LineStyle::FadeFromStart);
        }
        return true;
    }

    // 2: two fans of five streaks, 2 × L2 long and brightest at their middles, nearly
    // vertical; false when the host asked to stop.
    bool PaintFans() const
    {
        const int32_t L2 = int32_t(b * R2 + R2);
        const int32_t fanLength = ShiftLeft(L2, 17);
        const float fanShade = float(std::fmin(std::fabs(0.04 * b), 1.0));
        for (int32_t k = 0; k < 2; ++k) {
            ReportProgress(k + 2, kFanProgressTotal);
            for (int32_t j = 0; j < 5; ++j) {
                if (HostAborted())
                    return false;
                const int32_t theta = k * kFanOuterStep + kFanInnerStep * j + kFanFirstAngle;
                const PixelOffset tip = TurnedFromDown(fanLength, theta);
                PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, fanShade, fanShade, fanShade,
                            LineStyle::FadeFromMiddle);
            }
        }
        return true;
    }

    // 3: 20 rays towards +x, brightest at both edges, with a slight red excess; false when
    // the host asked to stop.
    bool PaintSideFan() const
    {
        const int32_t L3 = int32_t(b * R2 - R2 * -1.5);
        const int32_t sideLength = ShiftLeft(L3, 16);
        for (int32_t n = 0; n < kSideFanRays; ++n) {
            if (HostAborted())
                return false;
            ReportProgress(kSideFanProgressDone, kSideFanProgressTotal);
            const int32_t c = 10 - n;
            const PixelOffset tip =
                TurnedFromDown(sideLength, kSideFanFirstAngle + kSideFanStep * n);
            const float v = std::fmin(std::fabs(b * float(std::abs(c) + 1) * kSideFanShade), 1.0f);
            PaintStreak(fx, fy, fx - tip.dx, fy + tip.dy, v + kSideFanShade * b, v, v,
                        LineStyle::FadeFromMiddle);
        }
        return true;
    }

    // 4: the coloured spike, four short vertical streaks at F.
    void PaintSpike() const
    {
        const int32_t L4 = int32_t(R2 * (b + 1.5));
        const PixelOffset half = TurnedFromDown(ShiftLeft(L4, 15), 0);
        const int32_t h = half.dy;
        const float x2 = fx - half.dx;
        const float red = b * 0.11111111f; // 1/9
        const float green = float(b * 0.125);
        const float blue = std::fmin(std::fabs(b * 0.06666667f), 1.0f); // 1/15
        const LineStyle style = LineStyle::FadeFromMiddle;
        PaintStreak(fx, fy, x2, fy + h, red, green, blue, style);
        PaintStreak(fx, fy, x2, fy - h, red, green, blue, style);
        PaintStreak(fx, fy - 2 * h, x2, fy - h, green, green, 0, style);
        PaintStreak(fx, float(fy - 1.5 * h), x2, float(fy - 0.75 * h), 0, green, green, style);
    }

    // 5: the core.
    void StampCore() const
    {
        Progress(5);
        const Tint warm{Trunc16(20 + 60 * b), Trunc16(10 + 80 * b), Trunc16(10 + 60 * b)};
        BuildGlowProfile(OfWidth(0.04), Scaled(290, 320, 250, b), Combine::Replace);
        BuildGlowProfile(OfWidth(0.08), Scaled(290, 320, 250, b), Combine::Blend);
        BuildGlowProfile(float(0.1 * (b + 0.35) * W), warm, Combine::Blend);
        BuildGlowProfile(float(0.07 * (b + 0.35) * W), warm, Combine::Blend);
        BuildGlowProfile(float(0.05 * (b + 0.35) * W), warm, Combine::Blend);
        BuildGlowProfile(OfWidth(0.0075), Tint{280, 280, 280}, Combine::Blend);
        BuildGlowProfile(WholeShare(W, 1, 40),
                         Tint{Trunc16(25 * (b + 1.0)), Trunc16(b), Trunc16(b)}, Combine::Blend);
        BuildRingProfile(WholeShare(W, 1, 10), Scaled(25, 3, 1, b), Combine::Blend,
                         int16_t(W / 100));
        StampProfile(fx, fy, WholeShare(W, 1, 6));
    }

    // 6: the halo, given its grain by the jittered stamp.
    void StampHalo() const
    {
        Progress(6);
        const float b3 = b * b * b;
        const float b4 = b * b3;
        const double A = b * b * (b + 0.35) * W;
        const Tint pale{Trunc16(2 * (b + 1.0)), Trunc16(6 * (b + 1.0)), Trunc16(10 * (b + 1.0))};
        BuildGlowProfile(float(0.2 * A), pale, Combine::Replace);
        BuildGlowProfile(float(0.25 * A), pale, Combine::Blend);
        BuildGlowProfile(float(0.3 * A), pale, Combine::Blend);
        const float r9 = float(0.09 * (b + 0.35) * W);
        BuildSoftDiscProfile(r9, Scaled(10, 15, 35, b), Combine::Blend, Trunc16(1.8 * r9));
        const float r11 = float(0.11 * (b + 0.35) * W);
        BuildSoftDiscProfile(r11, Scaled(10, 15, 35, b), Combine::Blend, Trunc16(1.8 * r11));
        BuildGlowProfile(float(0.45 * b * W), Scaled(50, 35, 25, b), Combine::Blend);
        const float haloRadius = float(0.65 * b * W);
        BuildGlowProfile(
            haloRadius,
            Tint{Trunc16(80 * b3), Trunc16(82 * b3), int16_t(Trunc16(85 * b3) + Trunc16(5 * b4))},
            Combine::Blend);
        StampProfileJittered(fx, fy, haloRadius);
    }

    // 7, 8: green discs inside faint rings towards the image centre.
    void StampGreenRingedDiscs() const
    {
        Progress(7);
        BuildDiscProfile(OfWidth(0.027), Scaled(2, 10, 6, b), Combine::Replace);
        BuildRingProfile(OfWidth(0.029), Scaled(1, 6, 4, b), Combine::Blend, ringHalfWidth);
        StampOnAxis(0.718, OfWidth(0.029));

        Progress(8);
        BuildDiscProfile(OfWidth(0.032), Scaled(2, 8, 4, b), Combine::Replace);
        BuildRingProfile(OfWidth(0.039), Scaled(1, 6, 4, b), Combine::Blend, ringHalfWidth);
        StampOnAxis(0.218, OfWidth(0.039));
    }

    // 9, 10: a soft green disc with a blue ring past the image centre, then a warmer copy.
    void StampSoftGreenDiscs() const
    {
        Progress(9);
        BuildSoftDiscProfile(OfWidth(0.015), Scaled(1, 8, 2, b), Combine::Replace, int16_t(W / 4));
        BuildDiscProfile(OfWidth(0.022), Scaled(1, 8, 2, b), Combine::Blend);
        BuildRingProfile(OfWidth(0.022), Scaled(1, 2, 5, b), Combine::Blend, int16_t(W / 50));
        StampOnAxis(-0.48, OfWidth(0.022));

        Progress(10);
        BuildDiscProfile(OfWidth(0.022), Scaled(2, 2, 0, b), Combine::Blend);
        StampOnAxis(-0.58, OfWidth(0.022));
    }

    // 11–17: warm glows and discs on the far side of the image centre, one beyond the flare.
    void StampFarSideGlowsAndDiscs() const
    {
        Progress(11);
        BuildGlowProfile(OfWidth(0.03), Scaled(30, 25, 6, b), Combine::Replace);
        StampOnAxis(-0.51, OfWidth(0.03));

        Progress(12);
        BuildDiscProfile(OfWidth(0.04), Scaled(8, 8, 5, b), Combine::Replace);
        StampOnAxis(-1.18, OfWidth(0.04));

        Progress(13);
        BuildDiscProfile(OfWidth(0.083), Scaled(8, 13, 5, b), Combine::Replace);
        StampOnAxis(-1.88, OfWidth(0.083));

        Progress(14);
        BuildRimProfile(OfWidth(0.04), Scaled(5, 13, 13, b));
        StampOnAxis(-2.0, OfWidth(0.04));

        Progress(15);
        BuildDiscProfile(OfWidth(0.06), Scaled(20, 13, 13, b), Combine::Replace);
        StampOnAxis(-1.9, OfWidth(0.06));

        Progress(16);
        BuildDiscProfile(OfWidth(0.08), Scaled(0, 10, 10, b), Combine::Replace);
        StampOnAxis(1.5, OfWidth(0.08));

        Progress(17);
        BuildDiscProfile(OfWidth(0.013), Scaled(120, 100, 50, b), Combine::Replace);
        StampOnAxis(-1.15, OfWidth(0.013));
    }

    // 18–20: a cluster of small discs and glows around P(−1.38).
    void StampClusterAroundP138() const
    {
        Progress(18);
        BuildDiscProfile(OfWidth(0.01), Scaled(20, 45, 30, b), Combine::Replace);
        StampOnAxis(-1.35, OfWidth(0.01));
        StampOnAxis(-1.41, OfWidth(0.01));
        StampOnAxis(-1.38, OfWidth(0.01));

        Progress(19);
        BuildSoftDiscProfile(OfWidth(0.018), Scaled(0, 0, 90, b), Combine::Replace, 32);
        StampOnAxis(-1.38, OfWidth(0.018));
        BuildGlowProfile(OfWidth(0.005), Scaled(140, 140, 140, b), Combine::Replace);
        StampOnAxis(-1.38, OfWidth(0.005));

        Progress(20);
        BuildGlowProfile(OfWidth(0.01), Scaled(240, 240, 240, b), Combine::Replace);
        StampOnAxis(-1.18, OfWidth(0.01));
    }

    // 21, 22: a layered warm glow at P(0.35) and P(2.5), a brighter core of it at P(−0.55).
    void StampLayeredWarmGlow() const
    {
        Progress(21);
        const Tint amber = Scaled(30, 25, 5, b);
        BuildGlowProfile(OfWidth(0.007), amber, Combine::Replace);
        BuildGlowProfile(OfWidth(0.006), amber, Combine::Blend);
        BuildGlowProfile(OfWidth(0.003), amber, Combine::Blend);
        BuildGlowProfile(OfWidth(0.01), amber, Combine::Blend);
        BuildGlowProfile(OfWidth(0.015), amber, Combine::Blend);
        StampOnAxis(0.35, OfWidth(0.015));
        BuildGlowProfile(OfWidth(0.0025), Scaled(150, 120, 40, b), Combine::Blend);
        StampOnAxis(-0.55, OfWidth(0.015));

        Progress(22);
        StampOnAxis(2.5, OfWidth(0.015));
        BuildDiscProfile(OfWidth(0.008), Scaled(4, 45, 25, b), Combine::Replace);
        StampOnAxis(2.46, OfWidth(0.008));
        StampOnAxis(2.475, OfWidth(0.008));
    }

    // 23, 24: small cool spots near the image centre and far beyond the flare.
    void StampSmallCoolSpots() const
    {
        Progress(23);
        BuildGlowProfile(OfWidth(0.004), Scaled(10, 90, 100, b), Combine::Replace);
        StampOnAxis(0.06, OfWidth(0.004));
        StampOnAxis(2.525, OfWidth(0.004));

        Progress(24);
        BuildDiscProfile(OfWidth(0.007), Scaled(4, 24, 30, b), Combine::Replace);
        StampOnAxis(0.075, OfWidth(0.007));
    }

    // 25, 26: two large, very faint warm soft discs.
    void StampFaintWarmSoftDiscs() const
    {
        Progress(25);
        const float R = WholeShare(W, 39, 100);
        BuildSoftDiscProfile(R, Scaled(7, 5, 0, b), Combine::Replace, Trunc16(R / 64));
        StampOnAxis(1.8, R);

        Progress(26);
        const float r10 = WholeShare(W, 10, 100);
        BuildSoftDiscProfile(r10, Scaled(7, 5, 0, b), Combine::Replace, Trunc16(r10 / 64));
        BuildSoftDiscProfile(R1, Scaled(7, 5, 0, b), Combine::Blend, Trunc16(R1 / 64));
        StampOnAxis(-0.5, R1);
    }
};

} // namespace

// [host-thread]
void Render105mmPrimeFlare(FlareSpec* spec, RenderState* render)
{
    Prime105mmRecipe(spec, render).Render();
}
