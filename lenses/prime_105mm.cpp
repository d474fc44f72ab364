// Lens type 3, the 105mm prime: 60 noisy rays, two narrow fans and a coloured spike through
// the flare, a side fan, a core with a grainy halo, and reflections along the flare axis.
// History: first version of the recipe.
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

} // namespace

// [host-thread] Polls the host only around the streaks; the stamps notice a later abort.
void Render105mmPrimeFlare(FlareSpec* spec, FlareGlobals* globals)
{
    const FlareFrame frame = FrameWithWholeCentre(spec);
    const int32_t W = spec->width;
    const float b = spec->brightness;
    const float R1 = WholeShare(W, 20, 100);
    const float R2 = WholeShare(W, 7, 100);
    const float fx = frame.flareX;
    const float fy = frame.flareY;
    const auto ofWidth = [W](double fraction) { return float(fraction * W); };
    if (HostAborted(globals))
        return;

    // Rays: 30 lines through F, lengths R1 × (1 + 2b × noise), brightest at F.
    globals->lineStyle = 1;
    for (int32_t i = 0; i < kRayPairs; ++i) {
        ReportProgress(globals, i, kRayProgressTotal);
        if (HostAborted(globals))
            return;
        const int32_t theta = i * kRayAngleStep;
        const int32_t L = StarburstLength(i, b, R1);
        const int32_t Lf = ShiftLeft(-L, 16);
        const int32_t ax = WholePart(FracMul(Lf, FracSin(theta)));
        const int32_t ay = WholePart(FracMul(Lf, FracCos(theta)));
        const float v = float(std::fabs((0.01 - LatticeNoise(i) * (-0.04f)) * b));
        PaintStreak(fx, fy, fx - ax, fy + ay, v, v, v, spec, globals);
        PaintStreak(fx, fy, fx + ax, fy - ay, v, v, v, spec, globals);
    }

    // Two fans of five streaks, 2 × L2 long and brightest at their middles, nearly vertical.
    globals->lineStyle = 2;
    const int32_t L2 = int32_t(b * R2 + R2);
    const int32_t fanLength = ShiftLeft(L2, 17);
    const float fanShade = float(std::fmin(std::fabs(0.04 * b), 1.0));
    for (int32_t k = 0; k < 2; ++k) {
        ReportProgress(globals, k + 2, kFanProgressTotal);
        for (int32_t j = 0; j < 5; ++j) {
            if (HostAborted(globals))
                return;
            const int32_t theta = k * kFanOuterStep + kFanInnerStep * j + kFanFirstAngle;
            const PixelOffset tip = TurnedFromDown(fanLength, theta);
            PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, fanShade, fanShade, fanShade, spec,
                        globals);
        }
    }

    // Side fan of 20 rays towards +x, brightest at both edges, with a slight red excess.
    const int32_t L3 = int32_t(b * R2 - R2 * -1.5);
    const int32_t sideLength = ShiftLeft(L3, 16);
    for (int32_t n = 0; n < kSideFanRays; ++n) {
        if (HostAborted(globals))
            return;
        ReportProgress(globals, kSideFanProgressDone, kSideFanProgressTotal);
        const int32_t c = 10 - n;
        const PixelOffset tip = TurnedFromDown(sideLength, kSideFanFirstAngle + kSideFanStep * n);
        const float v = std::fmin(std::fabs(b * float(std::abs(c) + 1) * kSideFanShade), 1.0f);
        PaintStreak(fx, fy, fx - tip.dx, fy + tip.dy, v + kSideFanShade * b, v, v, spec, globals);
    }

    // Coloured spike: four short vertical streaks at F.
    const int32_t L4 = int32_t(R2 * (b + 1.5));
    const PixelOffset half = TurnedFromDown(ShiftLeft(L4, 15), 0);
    const int32_t h = half.dy;
    const float x2 = fx - half.dx;
    const float spikeRed = b * 0.11111111f; // 1/9
    const float spikeGreen = float(b * 0.125);
    const float spikeBlue = std::fmin(std::fabs(b * 0.06666667f), 1.0f); // 1/15
    PaintStreak(fx, fy, x2, fy + h, spikeRed, spikeGreen, spikeBlue, spec, globals);
    PaintStreak(fx, fy, x2, fy - h, spikeRed, spikeGreen, spikeBlue, spec, globals);
    PaintStreak(fx, fy - 2 * h, x2, fy - h, spikeGreen, spikeGreen, 0, spec, globals);
    PaintStreak(fx, float(fy - 1.5 * h), x2, float(fy - 0.75 * h), 0, spikeGreen, spikeGreen, spec,
                globals);

    // 5: the core.
    ReportProgress(globals, 5, kElementProgressTotal);
    const Tint warm{Trunc16(20 + 60 * b), Trunc16(10 + 80 * b), Trunc16(10 + 60 * b)};
    BuildGlowProfile(ofWidth(0.04), Scaled(290, 320, 250, b), 0, globals);
    BuildGlowProfile(ofWidth(0.08), Scaled(290, 320, 250, b), 1, globals);
    BuildGlowProfile(float(0.1 * (b + 0.35) * W), warm, 1, globals);
    BuildGlowProfile(float(0.07 * (b + 0.35) * W), warm, 1, globals);
    BuildGlowProfile(float(0.05 * (b + 0.35) * W), warm, 1, globals);
    BuildGlowProfile(ofWidth(0.0075), Tint{280, 280, 280}, 1, globals);
    BuildGlowProfile(WholeShare(W, 1, 40), Tint{Trunc16(25 * (b + 1.0)), Trunc16(b), Trunc16(b)}, 1,
                     globals);
    BuildRingProfile(WholeShare(W, 1, 10), Scaled(25, 3, 1, b), 1, int16_t(W / 100), globals);
    StampProfile(fx, fy, WholeShare(W, 1, 6), spec, globals);

    // 6: the halo, given its grain by the jittered stamp.
    ReportProgress(globals, 6, kElementProgressTotal);
    const float b3 = b * b * b;
    const float b4 = b * b3;
    const double A = b * b * (b + 0.35) * W;
    const Tint pale{Trunc16(2 * (b + 1.0)), Trunc16(6 * (b + 1.0)), Trunc16(10 * (b + 1.0))};
    BuildGlowProfile(float(0.2 * A), pale, 0, globals);
    BuildGlowProfile(float(0.25 * A), pale, 1, globals);
    BuildGlowProfile(float(0.3 * A), pale, 1, globals);
    const float r9 = float(0.09 * (b + 0.35) * W);
    BuildSoftDiscProfile(r9, Scaled(10, 15, 35, b), 1, Trunc16(1.8 * r9), globals);
    const float r11 = float(0.11 * (b + 0.35) * W);
    BuildSoftDiscProfile(r11, Scaled(10, 15, 35, b), 1, Trunc16(1.8 * r11), globals);
    BuildGlowProfile(float(0.45 * b * W), Scaled(50, 35, 25, b), 1, globals);
    const float haloRadius = float(0.65 * b * W);
    BuildGlowProfile(
        haloRadius,
        Tint{Trunc16(80 * b3), Trunc16(82 * b3), int16_t(Trunc16(85 * b3) + Trunc16(5 * b4))}, 1,
        globals);
    StampProfileJittered(fx, fy, haloRadius, spec, globals);

    // 7, 8: green discs inside faint rings towards the image centre.
    const int16_t ringHalfWidth = int16_t(W / 42);
    ReportProgress(globals, 7, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.027), Scaled(2, 10, 6, b), 0, globals);
    BuildRingProfile(ofWidth(0.029), Scaled(1, 6, 4, b), 1, ringHalfWidth, globals);
    StampOnAxis(frame, 0.718, ofWidth(0.029), spec, globals);

    ReportProgress(globals, 8, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.032), Scaled(2, 8, 4, b), 0, globals);
    BuildRingProfile(ofWidth(0.039), Scaled(1, 6, 4, b), 1, ringHalfWidth, globals);
    StampOnAxis(frame, 0.218, ofWidth(0.039), spec, globals);

    // 9, 10: a soft green disc with a blue ring past the image centre, then a warmer copy.
    ReportProgress(globals, 9, kElementProgressTotal);
    BuildSoftDiscProfile(ofWidth(0.015), Scaled(1, 8, 2, b), 0, int16_t(W / 4), globals);
    BuildDiscProfile(ofWidth(0.022), Scaled(1, 8, 2, b), 1, globals);
    BuildRingProfile(ofWidth(0.022), Scaled(1, 2, 5, b), 1, int16_t(W / 50), globals);
    StampOnAxis(frame, -0.48, ofWidth(0.022), spec, globals);

    ReportProgress(globals, 10, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.022), Scaled(2, 2, 0, b), 1, globals);
    StampOnAxis(frame, -0.58, ofWidth(0.022), spec, globals);

    // 11–17: warm glows and discs on the far side of the image centre, one beyond the flare.
    ReportProgress(globals, 11, kElementProgressTotal);
    BuildGlowProfile(ofWidth(0.03), Scaled(30, 25, 6, b), 0, globals);
    StampOnAxis(frame, -0.51, ofWidth(0.03), spec, globals);

    ReportProgress(globals, 12, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.04), Scaled(8, 8, 5, b), 0, globals);
    StampOnAxis(frame, -1.18, ofWidth(0.04), spec, globals);

    ReportProgress(globals, 13, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.083), Scaled(8, 13, 5, b), 0, globals);
    StampOnAxis(frame, -1.88, ofWidth(0.083), spec, globals);

    ReportProgress(globals, 14, kElementProgressTotal);
    BuildRimProfile(ofWidth(0.04), Scaled(5, 13, 13, b), globals);
    StampOnAxis(frame, -2.0, ofWidth(0.04), spec, globals);

    ReportProgress(globals, 15, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.06), Scaled(20, 13, 13, b), 0, globals);
    StampOnAxis(frame, -1.9, ofWidth(0.06), spec, globals);

    ReportProgress(globals, 16, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.08), Scaled(0, 10, 10, b), 0, globals);
    StampOnAxis(frame, 1.5, ofWidth(0.08), spec, globals);

    ReportProgress(globals, 17, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.013), Scaled(120, 100, 50, b), 0, globals);
    StampOnAxis(frame, -1.15, ofWidth(0.013), spec, globals);

    // 18–20: a cluster of small discs and glows around P(−1.38).
    ReportProgress(globals, 18, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.01), Scaled(20, 45, 30, b), 0, globals);
    StampOnAxis(frame, -1.35, ofWidth(0.01), spec, globals);
    StampOnAxis(frame, -1.41, ofWidth(0.01), spec, globals);
    StampOnAxis(frame, -1.38, ofWidth(0.01), spec, globals);

    ReportProgress(globals, 19, kElementProgressTotal);
    BuildSoftDiscProfile(ofWidth(0.018), Scaled(0, 0, 90, b), 0, 32, globals);
    StampOnAxis(frame, -1.38, ofWidth(0.018), spec, globals);
    BuildGlowProfile(ofWidth(0.005), Scaled(140, 140, 140, b), 0, globals);
    StampOnAxis(frame, -1.38, ofWidth(0.005), spec, globals);

    ReportProgress(globals, 20, kElementProgressTotal);
    BuildGlowProfile(ofWidth(0.01), Scaled(240, 240, 240, b), 0, globals);
    StampOnAxis(frame, -1.18, ofWidth(0.01), spec, globals);

    // 21, 22: a layered warm glow at P(0.35) and P(2.5), a brighter core of it at P(−0.55).
    ReportProgress(globals, 21, kElementProgressTotal);
    const Tint amber = Scaled(30, 25, 5, b);
    BuildGlowProfile(ofWidth(0.007), amber, 0, globals);
    BuildGlowProfile(ofWidth(0.006), amber, 1, globals);
    BuildGlowProfile(ofWidth(0.003), amber, 1, globals);
    BuildGlowProfile(ofWidth(0.01), amber, 1, globals);
    BuildGlowProfile(ofWidth(0.015), amber, 1, globals);
    StampOnAxis(frame, 0.35, ofWidth(0.015), spec, globals);
    BuildGlowProfile(ofWidth(0.0025), Scaled(150, 120, 40, b), 1, globals);
    StampOnAxis(frame, -0.55, ofWidth(0.015), spec, globals);

    ReportProgress(globals, 22, kElementProgressTotal);
    StampOnAxis(frame, 2.5, ofWidth(0.015), spec, globals);
    BuildDiscProfile(ofWidth(0.008), Scaled(4, 45, 25, b), 0, globals);
    StampOnAxis(frame, 2.46, ofWidth(0.008), spec, globals);
    StampOnAxis(frame, 2.475, ofWidth(0.008), spec, globals);

    // 23, 24: small cool spots near the image centre and far beyond the flare.
    ReportProgress(globals, 23, kElementProgressTotal);
    BuildGlowProfile(ofWidth(0.004), Scaled(10, 90, 100, b), 0, globals);
    StampOnAxis(frame, 0.06, ofWidth(0.004), spec, globals);
    StampOnAxis(frame, 2.525, ofWidth(0.004), spec, globals);

    ReportProgress(globals, 24, kElementProgressTotal);
    BuildDiscProfile(ofWidth(0.007), Scaled(4, 24, 30, b), 0, globals);
    StampOnAxis(frame, 0.075, ofWidth(0.007), spec, globals);

    // 25, 26: two large, very faint warm soft discs.
    ReportProgress(globals, 25, kElementProgressTotal);
    const float R = WholeShare(W, 39, 100);
    BuildSoftDiscProfile(R, Scaled(7, 5, 0, b), 0, Trunc16(R / 64), globals);
    StampOnAxis(frame, 1.8, R, spec, globals);

    ReportProgress(globals, 26, kElementProgressTotal);
    const float r10 = WholeShare(W, 10, 100);
    BuildSoftDiscProfile(r10, Scaled(7, 5, 0, b), 0, Trunc16(r10 / 64), globals);
    BuildSoftDiscProfile(R1, Scaled(7, 5, 0, b), 1, Trunc16(R1 / 64), globals);
    StampOnAxis(frame, -0.5, R1, spec, globals);

    ReportProgress(globals, 27, kElementProgressTotal);
}
