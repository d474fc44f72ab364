// The thread pool under load: thousands of back-to-back stamps of random geometry through one
// pool, on every thread count from 1 to 64 in a spread, draw exactly the bytes of one thread
// and touch nothing outside the image.
#include <gtest/gtest.h>
#include <random>

#include "engine_rig.h"
#include "reference_stamps.h"

namespace {

#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
// Every access is watched, or every wake-up goes through Wine's server: fewer stamps, the
// same pattern of bands.
constexpr int kStamps = 600;
#else
constexpr int kStamps = 2000;
#endif
const int32_t kThreadCounts[] = {2, 3, 4, 7, 8, 16, 31, 64};

struct Stamp {
    float x, y, radius;
};

// Centres in and around the image, radii from none to most of its width, some whole numbers.
std::vector<Stamp> RandomStamps(int16_t width, int16_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-0.3f * width, 1.3f * width);
    std::uniform_real_distribution<float> y(-0.3f * height, 1.3f * height);
    std::uniform_real_distribution<float> radius(0, 0.7f * width);
    std::vector<Stamp> stamps(kStamps);
    for (Stamp& stamp : stamps) {
        stamp = {x(random), y(random), radius(random)};
        if (random() % 5 == 0)
            stamp = {std::round(stamp.x), std::round(stamp.y), std::round(stamp.radius)};
        if (random() % 9 == 0)
            stamp.radius = float(random() % 3);
    }
    return stamps;
}

class ThreadStress : public testing::Test {
protected:
    ThreadStress() : rig(kWidth * 16)
    {
        std::mt19937 random(7);
        for (uint8_t* channel : {rig.globals.red, rig.globals.green, rig.globals.blue})
            for (int32_t i = 0; i < rig.globals.profileLength; ++i)
                channel[i] = uint8_t(random() % 40); // light enough that stamps pile up visibly
    }

    // The stamps drawn back to back with `threads` threads.
    std::vector<uint8_t> Render(int16_t width, bool jittered, int32_t threads, StampWorkers workers)
    {
        rig.StartPool(threads);
        GuardedImage image(width, kHeight, 4, 0x10);
        for (const Stamp& s : RandomStamps(width, kHeight, 99)) {
            if (jittered)
                StampJitteredWith(workers, s.x, s.y, s.radius, &image.spec, &rig.globals);
            else
                StampWith(workers, s.x, s.y, s.radius, &image.spec, &rig.globals);
        }
        EXPECT_FALSE(image.GuardTouched()) << threads << " threads";
        return image.Colours();
    }

    static constexpr int16_t kWidth = 150, kHeight = 90;
    EngineRig rig;
};

} // namespace

TEST_F(ThreadStress, StampsDrawTheBytesOfOneThread)
{
    const std::vector<uint8_t> reference = Render(kWidth, false, 1, StampWorkers::Reference);
    EXPECT_EQ(Render(kWidth, false, 1, StampWorkers::Tuned), reference);
    for (int32_t threads : kThreadCounts)
        EXPECT_EQ(Render(kWidth, false, threads, StampWorkers::Tuned), reference)
            << threads << " threads";
}

// Narrower than 12 pixels the jitter mask is 0, so the grain cannot differ between threads.
TEST_F(ThreadStress, JitteredStampsWithoutJitterDrawTheBytesOfOneThread)
{
    constexpr int16_t kNarrow = 11;
    const std::vector<uint8_t> reference = Render(kNarrow, true, 1, StampWorkers::Reference);
    for (int32_t threads : kThreadCounts)
        EXPECT_EQ(Render(kNarrow, true, threads, StampWorkers::Tuned), reference)
            << threads << " threads";
}
