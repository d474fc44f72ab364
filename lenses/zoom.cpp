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

class ZoomRecipe : LensRecipe {
public:
    ZoomRecipe(FlareSpec* spec, RenderState* render)
        : LensRecipe(spec, render, FrameWithWholeCentre(spec))
    {
    }

    // The recipe's elements in order. The result code is looked at only after some of them:
    // the stamps notice an abort themselves, and an element built in vain costs little.
    void Render() const
    {
        if (HostAborted() || !PaintStarburst() || HostAborted())
            return;
        StampCore();
        if (Stopped())
            return;
        StampOrangeSoftDisc();
        if (Stopped())
            return;
        StampWarmSpotWithRing();
        StampAmberDiscs();
        if (Stopped())
            return;
        StampGreenDiscAndBlueGlow();
        StampRimLitDiscInRing();
        if (Stopped())
            return;
        StampSmallGreenGlows();
        if (Stopped())
            return;
        StampCoolDiscs();
        if (Stopped())
            return;
        StampRainbowRing();
        StampMirroredFlare();
    }

private:
    const float R1 = WholeShare(W, 20, 100);
    const int16_t ringHalfWidth = int16_t(W / 42);

    void Progress(int32_t done) const
    {
        ReportProgress(done, kElementProgressTotal);
    }

    // Lengths R1 × (1 + 2b × noise), brightest at F and fading to the tip; false when the host
    // asked to stop.
    bool PaintStarburst() const
    {
        for (int32_t i = 0; i < kStreakCount; ++i) {
            ReportProgress(i, kStreakProgressTotal);
            if (HostAborted())
                return false;
            const int32_t L = StarburstLength(i, b, R1);
            const PixelOffset tip = TurnedFromDown(ShiftLeft(L, 16), i * kStreakAngleStep);
            const float v = float(std::fabs((0.01 - (-0.04f) * LatticeNoise(i)) * b));
            PaintStreak(fx, fy, fx + tip.dx, fy + tip.dy, v, v, v, LineStyle::FadeFromStart);
        }
        return true;
    }

    // 2: white-hot centre, a warm ring at 9 % of the width and a halo growing with b³.
    void StampCore() const
    {
        const float b2 = b * b;
        const float b3 = b * b2;
        BuildGlowProfile(float((b + 0.05) * W * 0.08), Tint{280, 280, 280}, Combine::Replace);
        BuildGlowProfile(float(W * 0.04), Scaled(250, 250, 250, b), Combine::Blend);
        BuildRingProfile(WholeShare(W, 9, 100),
                         Tint{Trunc16(80 * b2), Trunc16(15 * b2), Trunc16(4 * b2)}, Combine::Blend,
                         ringHalfWidth);
        BuildGlowProfile(
            float((b + 0.35) * W * 0.14),
            Tint{Trunc16(100 * (b + 1.0)), Trunc16(15 * (b + 1.0)), Trunc16(17 * (b + 1.0))},
            Combine::Blend);
        const float haloRadius = float(b * W * 0.5);
        BuildGlowProfile(haloRadius, Tint{Trunc16(70 * b3), Trunc16(60 * b3), Trunc16(65 * b3)},
                         Combine::Blend);
        StampProfile(fx, fy, haloRadius);
        Progress(5);
    }

    // 3: a large faint orange soft disc beyond the flare centre.
    void StampOrangeSoftDisc() const
    {
        const float r15 = WholeShare(W, 15, 100);
        const float r35 = WholeShare(W, 35, 100);
        BuildSoftDiscProfile(r15, Scaled(5, 3, 0, b), Combine::Replace, Trunc16(r15 * 0.125));
        BuildSoftDiscProfile(r35, Scaled(10, 5, 0, b), Combine::Blend, Trunc16(r35 * 0.125));
        StampOnAxis(1.5f, r35);
        Progress(6);
    }

    // 4: a warm spot with a faint ring near the image centre.
    void StampWarmSpotWithRing() const
    {
        const float r21 = WholeShare(W, 21, 1000);
        BuildDiscProfile(WholeShare(W, 2, 100), Scaled(42, 20, 2, b), Combine::Replace);
        BuildRingProfile(r21, Scaled(7, 3, 2, b), Combine::Blend, ringHalfWidth);
        StampOnAxis(0.2f, r21);
        Progress(7);
    }

    // 5–7: amber discs just past the image centre.
    void StampAmberDiscs() const
    {
        const float r7 = WholeShare(W, 7, 100);
        BuildRimProfile(r7, Scaled(25, 15, 0, b));
        BuildDiscProfile(r7, Scaled(12, 6, 0, b), Combine::Blend);
        StampOnAxis(-0.45f, r7);
        Progress(8);

        const float r4 = WholeShare(W, 4, 100);
        BuildDiscProfile(r4, Scaled(25, 15, 0, b), Combine::Replace);
        StampOnAxis(-0.41f, r4);
        Progress(9);

        const float r2 = WholeShare(W, 2, 100);
        BuildDiscProfile(r2, Scaled(25, 15, 0, b), Combine::Replace);
        StampOnAxis(-0.47f, r2);
        Progress(10);
    }

    // 8, 9: a green disc and a blue glow.
    void StampGreenDiscAndBlueGlow() const
    {
        const float r3 = WholeShare(W, 3, 100);
        BuildDiscProfile(r3, Scaled(10, 30, 20, b), Combine::Replace);
        StampOnAxis(-0.65f, r3);
        Progress(11);

        BuildGlowProfile(r3, Scaled(0, 15, 120, b), Combine::Replace);
        StampOnAxis(-0.67f, r3);
        Progress(12);
    }

    // 10: a green rim-lit disc inside a red-orange ring, beyond the flare centre.
    void StampRimLitDiscInRing() const
    {
        const float r41 = WholeShare(W, 41, 1000);
        BuildRimProfile(WholeShare(W, 4, 100), Scaled(10, 25, 14, b));
        BuildRingProfile(r41, Scaled(22, 5, 0, b), Combine::Blend, ringHalfWidth);
        StampOnAxis(1.3f, r41);
        Progress(13);
    }

    // 11, 12: small green glows.
    void StampSmallGreenGlows() const
    {
        const float r200th = WholeShare(W, 1, 200);
        const float r70th = WholeShare(W, 1, 70);
        BuildGlowProfile(r200th, Scaled(100, 230, 150, b), Combine::Replace);
        BuildGlowProfile(r70th, Scaled(50, 120, 100, b), Combine::Blend);
        StampOnAxis(-0.27f, r70th);
        Progress(14);

        BuildGlowProfile(r200th, Scaled(100, 250, 190, b), Combine::Replace);
        StampOnAxis(0.01f, r200th);
        Progress(15);
    }

    // 13–15: cool discs between the image centre and the flare.
    void StampCoolDiscs() const
    {
        const float r6 = WholeShare(W, 6, 100);
        BuildDiscProfile(r6, Scaled(0, 5, 11, b), Combine::Replace);
        StampOnAxis(0.45f, r6);
        Progress(16);

        const float r3 = WholeShare(W, 3, 100);
        BuildDiscProfile(r3, Scaled(0, 10, 18, b), Combine::Replace);
        StampOnAxis(0.41f, r3);
        Progress(17);

        const float r2 = WholeShare(W, 2, 100);
        BuildDiscProfile(r2, Scaled(6, 6, 15, b), Combine::Replace);
        StampOnAxis(0.51f, r2);
        Progress(18);
    }

    // 16: the wide rainbow ring, violet, green and amber from inside out.
    void StampRainbowRing() const
    {
        const float r200 = WholeShare(W, 200, 1000);
        BuildRingProfile(WholeShare(W, 190, 1000), Scaled(11, 0, 20, b), Combine::Replace,
                         ringHalfWidth);
        BuildRingProfile(WholeShare(W, 195, 1000), Scaled(10, 18, 10, b), Combine::Blend,
                         ringHalfWidth);
        BuildRingProfile(r200, Scaled(20, 10, 0, b), Combine::Blend, ringHalfWidth);
        StampOnAxis(-1.31f, r200);
        Progress(19);
    }

    // 17: the mirrored flare position, a rim-lit disc inside a red-orange ring.
    void StampMirroredFlare() const
    {
        const float r103 = WholeShare(W, 103, 1000);
        BuildRimProfile(WholeShare(W, 10, 100), Scaled(10, 22, 0, b));
        BuildRingProfile(r103, Scaled(22, 5, 0, b), Combine::Blend, ringHalfWidth);
        StampProfile(frame.MirrorX(), frame.MirrorY(), r103);
        Progress(20);
    }
};

} // namespace

// [host-thread]
void RenderZoomFlare(FlareSpec* spec, RenderState* render)
{
    ZoomRecipe(spec, render).Render();
}
