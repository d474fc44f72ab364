// Lens type 0, the 50-300mm zoom: a starburst of 190 noisy streaks, a hot core with a warm
// ring, and fifteen reflections strung along the flare axis.
// History: first version of the recipe.
#include <cmath>

#include "flare_frame.h"
#include "lenses.h"
#include "recipe.h"

namespace {

constexpr int32_t kStreakCount = 190;
constexpr int32_t kStreakProgressTotal = 760;
constexpr int32_t kElementProgressTotal = 20;
constexpr int32_t kStreakAngleStep = 0x2000; // 0.125 rad

} // namespace

// [host-thread]
void RenderZoomFlare(FlareSpec* spec, FlareGlobals* globals)
{
    const FlareFrame frame = FrameWithWholeCentre(spec);
    const int32_t W = spec->width;
    const float b = spec->brightness;
    const float R1 = WholeShare(W, 20, 100);
    const int16_t ringHalfWidth = int16_t(W / 42);
    const float fx = frame.flareX;
    const float fy = frame.flareY;
    if (HostAborted(globals))
        return;

    // Starburst: lengths R1 × (1 + 2b × noise), brightest at F and fading to the tip.
    for (int32_t i = 0; i < kStreakCount; ++i) {
        ReportProgress(globals, i, kStreakProgressTotal);
        if (HostAborted(globals))
            return;
        const int32_t L = StarburstLength(i, b, R1);
        const PixelOffset tip = TurnedFromDown(ShiftLeft(L, 16), i * kStreakAngleStep);
        const float v = float(std::fabs((0.01 - (-0.04f) * LatticeNoise(i)) * b));
        globals->lineStyle = 1;
        PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, v, v, v, spec, globals);
    }
    if (HostAborted(globals))
        return;

    // Core: white-hot centre, a warm ring at 9 % of the width and a halo growing with b³.
    const float b2 = b * b;
    const float b3 = b * b2;
    BuildGlowProfile(float((b + 0.05) * W * 0.08), Tint{280, 280, 280}, 0, globals);
    BuildGlowProfile(float(W * 0.04), Scaled(250, 250, 250, b), 1, globals);
    BuildRingProfile(WholeShare(W, 9, 100),
                     Tint{Trunc16(80 * b2), Trunc16(15 * b2), Trunc16(4 * b2)}, 1, ringHalfWidth,
                     globals);
    BuildGlowProfile(
        float((b + 0.35) * W * 0.14),
        Tint{Trunc16(100 * (b + 1.0)), Trunc16(15 * (b + 1.0)), Trunc16(17 * (b + 1.0))}, 1,
        globals);
    const float haloRadius = float(b * W * 0.5);
    BuildGlowProfile(haloRadius, Tint{Trunc16(70 * b3), Trunc16(60 * b3), Trunc16(65 * b3)}, 1,
                     globals);
    StampProfile(fx, fy, haloRadius, spec, globals);
    ReportProgress(globals, 5, kElementProgressTotal);
    if (globals->result != 0)
        return;

    // 3: a large faint orange soft disc beyond the flare centre.
    const float r15 = WholeShare(W, 15, 100);
    const float r35 = WholeShare(W, 35, 100);
    BuildSoftDiscProfile(r15, Scaled(5, 3, 0, b), 0, Trunc16(r15 * 0.125), globals);
    BuildSoftDiscProfile(r35, Scaled(10, 5, 0, b), 1, Trunc16(r35 * 0.125), globals);
    StampOnAxis(frame, 1.5f, r35, spec, globals);
    ReportProgress(globals, 6, kElementProgressTotal);
    if (globals->result != 0)
        return;

    // 4: a warm spot with a faint ring near the image centre.
    const float r21 = WholeShare(W, 21, 1000);
    BuildDiscProfile(WholeShare(W, 2, 100), Scaled(42, 20, 2, b), 0, globals);
    BuildRingProfile(r21, Scaled(7, 3, 2, b), 1, ringHalfWidth, globals);
    StampOnAxis(frame, 0.2f, r21, spec, globals);
    ReportProgress(globals, 7, kElementProgressTotal);

    // 5–7: amber discs just past the image centre.
    const float r7 = WholeShare(W, 7, 100);
    BuildRimProfile(r7, Scaled(25, 15, 0, b), globals);
    BuildDiscProfile(r7, Scaled(12, 6, 0, b), 1, globals);
    StampOnAxis(frame, -0.45f, r7, spec, globals);
    ReportProgress(globals, 8, kElementProgressTotal);

    const float r4 = WholeShare(W, 4, 100);
    BuildDiscProfile(r4, Scaled(25, 15, 0, b), 0, globals);
    StampOnAxis(frame, -0.41f, r4, spec, globals);
    ReportProgress(globals, 9, kElementProgressTotal);

    const float r2 = WholeShare(W, 2, 100);
    BuildDiscProfile(r2, Scaled(25, 15, 0, b), 0, globals);
    StampOnAxis(frame, -0.47f, r2, spec, globals);
    ReportProgress(globals, 10, kElementProgressTotal);
    if (globals->result != 0)
        return;

    // 8, 9: a green disc and a blue glow.
    const float r3 = WholeShare(W, 3, 100);
    BuildDiscProfile(r3, Scaled(10, 30, 20, b), 0, globals);
    StampOnAxis(frame, -0.65f, r3, spec, globals);
    ReportProgress(globals, 11, kElementProgressTotal);

    BuildGlowProfile(r3, Scaled(0, 15, 120, b), 0, globals);
    StampOnAxis(frame, -0.67f, r3, spec, globals);
    ReportProgress(globals, 12, kElementProgressTotal);

    // 10: a green rim-lit disc inside a red-orange ring, beyond the flare centre.
    const float r41 = WholeShare(W, 41, 1000);
    BuildRimProfile(r4, Scaled(10, 25, 14, b), globals);
    BuildRingProfile(r41, Scaled(22, 5, 0, b), 1, ringHalfWidth, globals);
    StampOnAxis(frame, 1.3f, r41, spec, globals);
    ReportProgress(globals, 13, kElementProgressTotal);
    if (globals->result != 0)
        return;

    // 11, 12: small green glows.
    const float r200th = WholeShare(W, 1, 200);
    const float r70th = WholeShare(W, 1, 70);
    BuildGlowProfile(r200th, Scaled(100, 230, 150, b), 0, globals);
    BuildGlowProfile(r70th, Scaled(50, 120, 100, b), 1, globals);
    StampOnAxis(frame, -0.27f, r70th, spec, globals);
    ReportProgress(globals, 14, kElementProgressTotal);

    BuildGlowProfile(r200th, Scaled(100, 250, 190, b), 0, globals);
    StampOnAxis(frame, 0.01f, r200th, spec, globals);
    ReportProgress(globals, 15, kElementProgressTotal);
    if (globals->result != 0)
        return;

    // 13–15: cool discs between the image centre and the flare.
    const float r6 = WholeShare(W, 6, 100);
    BuildDiscProfile(r6, Scaled(0, 5, 11, b), 0, globals);
    StampOnAxis(frame, 0.45f, r6, spec, globals);
    ReportProgress(globals, 16, kElementProgressTotal);

    BuildDiscProfile(r3, Scaled(0, 10, 18, b), 0, globals);
    StampOnAxis(frame, 0.41f, r3, spec, globals);
    ReportProgress(globals, 17, kElementProgressTotal);

    BuildDiscProfile(r2, Scaled(6, 6, 15, b), 0, globals);
    StampOnAxis(frame, 0.51f, r2, spec, globals);
    ReportProgress(globals, 18, kElementProgressTotal);
    if (globals->result != 0)
        return;

    // 16: the wide rainbow ring, violet, green and amber from inside out.
    const float r200 = WholeShare(W, 200, 1000);
    BuildRingProfile(WholeShare(W, 190, 1000), Scaled(11, 0, 20, b), 0, ringHalfWidth, globals);
    BuildRingProfile(WholeShare(W, 195, 1000), Scaled(10, 18, 10, b), 1, ringHalfWidth, globals);
    BuildRingProfile(r200, Scaled(20, 10, 0, b), 1, ringHalfWidth, globals);
    StampOnAxis(frame, -1.31f, r200, spec, globals);
    ReportProgress(globals, 19, kElementProgressTotal);

    // 17: the mirrored flare position, a rim-lit disc inside a red-orange ring.
    const float r103 = WholeShare(W, 103, 1000);
    BuildRimProfile(WholeShare(W, 10, 100), Scaled(10, 22, 0, b), globals);
    BuildRingProfile(r103, Scaled(22, 5, 0, b), 1, ringHalfWidth, globals);
    StampProfile(frame.MirrorX(), frame.MirrorY(), r103, spec, globals);
    ReportProgress(globals, 20, kElementProgressTotal);
}
