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

} // namespace

// [host-thread] Polls the host only around the streaks; the stamps notice a later abort.
void Render35mmPrimeFlare(FlareSpec* spec, FlareGlobals* globals)
{
    const FlareFrame frame = FrameWithWholeCentre(spec);
    const int32_t W = spec->width;
    const float b = spec->brightness;
    const float R1 = WholeShare(W, 20, 100);
    const float R2 = WholeShare(W, 7, 100);
    const float fx = frame.flareX;
    const float fy = frame.flareY;
    if (HostAborted(globals))
        return;
    globals->lineStyle = 1;

    // Spray: lengths R1 × (1 + 2b × noise), brightest at F and fading to the tip.
    for (int32_t i = 0; i < kSprayStreaks; ++i) {
        if (HostAborted(globals))
            return;
        ReportProgress(globals, i, kSprayProgressTotal);
        const int32_t L = StarburstLength(i, b, R1);
        const PixelOffset tip = TurnedFromDown(ShiftLeft(L, 16), i * kSprayAngleStep);
        const float v = float(std::fabs((0.01 - LatticeNoise(i) * (-0.06666667f)) * b));
        PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, v, v, v, spec, globals);
    }

    // Twelve-armed star: bundles of five equal streaks, each bundle painted twice.
    const int32_t L2 = int32_t(b * R2 + R2);
    const int32_t Lf = ShiftLeft(L2, 16);
    const float u = float(std::fmin(std::fabs(b * 0.03125), 1.0));
    int32_t group = 0;
    for (int32_t g = kStarFirstAngle; g < kStarAngleEnd; g += kStarAngleStep, ++group) {
        ReportProgress(globals, group + kStarProgressFirst, kStarProgressTotal);
        for (int32_t m = 0; m < kStarGroupStreaks; ++m) {
            const PixelOffset tip = TurnedFromDown(Lf, g + kStarStreakStep * m);
            PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, u, u, u, spec, globals);
        }
    }
    if (HostAborted(globals))
        return;

    // A: the hot spot, stamped at F itself.
    const float b2 = b * b;
    const float b3 = b * b2;
    BuildGlowProfile(float((b + 0.05) * W * 0.08), Tint{280, 280, 280}, 0, globals);
    BuildGlowProfile(float(0.04 * W), Scaled(250, 550, 250, b), 1, globals);
    BuildRingProfile(WholeShare(W, 9, 100),
                     Tint{Trunc16(80 * b2), Trunc16(15 * b2), Trunc16(4 * b2)}, 1, int16_t(W / 42),
                     globals);
    BuildGlowProfile(
        float((b + 0.35) * W * 0.14),
        Tint{Trunc16(100 * (b + 1.0)), Trunc16(15 * (b + 1.0)), Trunc16(17 * (b + 1.0))}, 1,
        globals);
    const float hotSpotRadius = float(0.5 * b * W);
    BuildGlowProfile(hotSpotRadius, Tint{Trunc16(70 * b3), Trunc16(60 * b3), Trunc16(65 * b3)}, 1,
                     globals);
    StampProfile(fx, fy, hotSpotRadius, spec, globals);
    ReportProgress(globals, 3, kElementProgressTotal);

    // B: a small glow with a green centre, beyond the image centre.
    const float r70th = WholeShare(W, 1, 70);
    BuildGlowProfile(WholeShare(W, 1, 200), Scaled(100, 230, 150, b), 0, globals);
    BuildGlowProfile(r70th, Scaled(50, 120, 100, b), 1, globals);
    StampOnAxis(frame, -0.57f, r70th, spec, globals);
    ReportProgress(globals, 4, kElementProgressTotal);

    // C: a small warm glow.
    const float r50th = WholeShare(W, 1, 50);
    BuildGlowProfile(r50th, Scaled(75, 45, 50, b), 0, globals);
    StampOnAxis(frame, -0.7f, r50th, spec, globals);
    ReportProgress(globals, 5, kElementProgressTotal);

    // D: a red ring around a glow and a pale blue-green disc.
    BuildRingProfile(WholeShare(W, 16, 100), Scaled(12, 3, 2, b), 0, int16_t(W / 25), globals);
    BuildGlowProfile(WholeShare(W, 14, 100), Scaled(20, 10, 0, b), 1, globals);
    BuildSoftDiscProfile(R1, Scaled(9, 27, 20, b), 1, 64, globals);
    StampOnAxis(frame, -0.9f, R1, spec, globals);
    ReportProgress(globals, 6, kElementProgressTotal);

    // E, F′, G: faint warm glows.
    const float r10 = WholeShare(W, 10, 100);
    BuildGlowProfile(r10, Scaled(10, 5, 0, b), 0, globals);
    StampOnAxis(frame, -0.98f, r10, spec, globals);
    ReportProgress(globals, 7, kElementProgressTotal);

    BuildGlowProfile(R2, Scaled(10, 5, 0, b), 0, globals);
    StampOnAxis(frame, -1.05f, R2, spec, globals);
    ReportProgress(globals, 8, kElementProgressTotal);

    BuildGlowProfile(R2, Scaled(15, 7, 0, b), 0, globals);
    StampOnAxis(frame, -1.1f, R2, spec, globals);
    ReportProgress(globals, 9, kElementProgressTotal);

    // H, I: blue discs between the image centre and the flare.
    const int16_t discEdge = int16_t(5 * W / 100);
    const float r5 = WholeShare(W, 5, 100);
    BuildSoftDiscProfile(r5, Scaled(5, 5, 20, b), 0, discEdge, globals);
    StampOnAxis(frame, 0.3f, r5, spec, globals);
    ReportProgress(globals, 10, kElementProgressTotal);

    const float r3 = WholeShare(W, 3, 100);
    BuildDiscProfile(r3, Scaled(5, 5, 20, b), 0, globals);
    StampOnAxis(frame, 0.34f, r3, spec, globals);
    ReportProgress(globals, 11, kElementProgressTotal);

    // J: two blue-green soft discs beyond the flare centre.
    const float r2 = WholeShare(W, 2, 100);
    BuildSoftDiscProfile(r2, Scaled(0, 35, 40, b), 0, discEdge, globals);
    StampOnAxis(frame, 1.74f, r2, spec, globals);
    ReportProgress(globals, 12, kElementProgressTotal);
    StampOnAxis(frame, 1.8f, r2, spec, globals);
    ReportProgress(globals, 13, kElementProgressTotal);

    // K: four overlapping blue-green soft discs further out.
    const float r4 = WholeShare(W, 4, 100);
    BuildSoftDiscProfile(r4, Scaled(0, 10, 12, b), 0, discEdge, globals);
    StampOnAxis(frame, 2.05f, r4, spec, globals);
    ReportProgress(globals, 14, kElementProgressTotal);
    StampOnAxis(frame, 2.1f, r4, spec, globals);
    ReportProgress(globals, 15, kElementProgressTotal);
    StampOnAxis(frame, 2.15f, r4, spec, globals);
    ReportProgress(globals, 16, kElementProgressTotal);
    StampOnAxis(frame, 2.0f, r4, spec, globals); // C − 2D: doubling D is exact
    ReportProgress(globals, 17, kElementProgressTotal);
}
