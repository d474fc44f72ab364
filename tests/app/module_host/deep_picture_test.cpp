// Deep pictures keep their depth: the rules sample by sample, and whole renders of the real
// module onto 16-bit and float views checked against its 8-bit run of the same picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "app/module_host/deep_picture.h"
#include "app/module_host/flare_renderer.h"

namespace {

// Checks that deep pictures, in 16-bit or float samples, take the light of a flare without losing
// the precision their 8-bit copies lack. The DeepRules tests call CarryLight and EightBitCopy on
// single samples. The DeepRender tests render whole pictures built by DeepPictures, and
// EightBitRuns supplies the references: the 8-bit copy before and after the flare, and the flare
// drawn on black. Those references have to be made before the deep render, because Render writes
// into the picture it is given.
uint8_t NeverAbort()
{
    return 0;
}

// Answers the first request to abort with a nonzero value, which the renderer reports as a
// cancelled run.
uint8_t AlwaysAbort()
{
    return 1;
}

void NoProgress(int32_t, int32_t) {}

TEST(DeepRules, SixteenBitSamplesLandWithinALevelOfTheEightBitResult)
{
    // Covers all 65,536 samples with each brighter 8-bit result that can follow them, so rounding
    // is checked at every level boundary and not just at chosen points.
    for (int32_t sample = 0; sample < 65536; ++sample) {
        const uint8_t before = EightBitSample(uint16_t(sample));
        // When the 8-bit run left the level alone, the sample must come back exactly, low bits
        // included; rebuilding it from the 8-bit level would lose them.
        ASSERT_EQ(CarryLight(uint16_t(sample), before, before), sample);
        for (int32_t after = before + 1; after < 256; ++after) {
            const int32_t carried = CarryLight(uint16_t(sample), before, uint8_t(after));
            ASSERT_GE(carried, sample) << sample << " to " << after;
            // 257 is 65535 / 255, so the division puts the 16-bit result on the 8-bit scale before
            // the two are compared.
            ASSERT_LE(std::fabs(carried / 257.0 - after), 1.0) << sample << " to " << after;
        }
    }
    EXPECT_EQ(CarryLight(uint16_t(0), 0, 255), 65535);
    EXPECT_EQ(CarryLight(uint16_t(32768), 128, 192), 49281); // 64/127 of the gap of 32,767
}

TEST(DeepRules, FloatsTakeTheScreenUpToWhiteAndGainLightAboveIt)
{
    // The sample is the float value, before and after are its 8-bit levels around the run, and
    // flare is the level drawn on black, which counts only above white.
    struct Case {
        float sample;
        uint8_t before, after, flare;
        double expected;
    };
    // Up to white, the share of the 8-bit gap that was closed is applied to the float gap: 128 to
    // 153 closes 25/127, so 0.5 becomes about 0.598. Above white the expected gain is flare/255
    // times (1 - 1/sample): 2.0 under flare 51 gains 0.2 * 0.5 and gives 2.1.
    const Case cases[] = {
        {0.25f, 64, 64, 9, 0.25}, // the 8-bit run left it: kept
        {0.0f, 0, 255, 255, 1.0}, // the whole gap closed
        {0.5f, 128, 153, 0, 0.5 + 0.5 * 25 / 127.0},
        {-0.5f, 0, 51, 51, -0.5 + 1.5 * 0.2}, // below black: the screen still adds
        {1.0f, 255, 255, 255, 1.0},           // white itself: the screen ends
        {2.0f, 255, 255, 255, 2.5},           // above white the flare drawn on black adds
        {2.0f, 255, 255, 51, 2.1},
        {24.61f, 255, 255, 255, 24.61f + (1 - 1 / double(24.61f))},
        {24.61f, 255, 255, 0, 24.61f}, // no flare there: kept
        {1e30f, 255, 255, 255, 1e30},
    };
    // The tolerance is relative because the expected values run from 0.25 to 1e30, where even the
    // nearest float is about 1.5e22 away from the decimal number.
    for (const Case& c : cases)
        EXPECT_NEAR(CarryLight(c.sample, c.before, c.after, c.flare), c.expected,
                    std::fabs(c.expected) * 1e-7)
            << c.sample << " " << int(c.before) << " to " << int(c.after) << ", flare "
            << int(c.flare);
    // Infinity and NaN stand apart from the table: a difference of two infinities is NaN, and NaN
    // equals nothing, so a tolerance can't check either.
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CarryLight(infinity, 255, 255, 200), infinity);
    EXPECT_TRUE(std::isnan(CarryLight(std::nanf(""), 0, 200, 200)));
}

// Above white: never darker, rising with the sample, and continuous at white itself.
TEST(DeepRules, FloatsAboveWhiteNeverDarkenAndKeepTheirOrder)
{
    for (int32_t flare = 0; flare < 256; flare += 5) {
        float previous = 1.0f;
        // A step of 1/512 is exact in binary, so the samples build up no rounding error over the
        // nearly 20,000 steps.
        for (float sample = 1.0f; sample < 40.0f; sample += 1.0f / 512) {
            const float carried = CarryLight(sample, 255, 255, uint8_t(flare));
            ASSERT_GE(carried, sample) << sample << " under " << flare;
            ASSERT_GE(carried, previous) << sample << " under " << flare;
            previous = carried;
        }
        // The float just above 1 must gain almost nothing, or a smooth ramp through white would
        // show an edge there.
        EXPECT_NEAR(CarryLight(std::nextafter(1.0f, 2.0f), 255, 255, uint8_t(flare)), 1.0f, 1e-6);
    }
}

TEST(DeepRules, EightBitCopiesScaleRoundAndCut)
{
    // The samples sit around the rounding points: 128 / 257 is 0.498 and gives 0, 129 / 257 is
    // 0.502 and gives 1. Among the floats, 0.5 gives 127.5 and rounds to 128, values outside 0 to
    // 1 are cut, and NaN becomes 0.
    const uint16_t sixteen[] = {0, 128, 129, 257, 32896, 65535};
    const float floats[] = {-1.0f, 0.0f, 0.5f, 1.0f, 24.61f, std::nanf("")};
    const PixelArea both{0, 0, 2, 1};
    // Six samples make one row of two RGB pixels, hence strides of 12 bytes for 16-bit samples and
    // 24 for floats. The view takes a mutable byte pointer, so const has to be cast away.
    const PixelBuffer a = EightBitCopy(
        {reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(sixteen)), 2, 1, 12, 3, SampleType::U16},
        both);
    const PixelBuffer b = EightBitCopy(
        {reinterpret_cast<uint8_t*>(const_cast<float*>(floats)), 2, 1, 24, 3, SampleType::F32},
        both);
    EXPECT_EQ(a.pixels, (std::vector<uint8_t>{0, 0, 1, 1, 128, 255}));
    EXPECT_EQ(b.pixels, (std::vector<uint8_t>{0, 0, 128, 255, 255, 0}));
}

// A picture in 16 bits, with low bits under every level, and in float, with every eleventh
// sample above white (up to 24.6).
struct DeepPictures {
    DeepPictures(int32_t width, int32_t height, int32_t channels)
        : width(width), height(height), channels(channels)
    {
        const size_t samples = size_t(width) * height * channels;
        for (size_t i = 0; i < samples; ++i) {
            // Levels run from 0 to 250, and i / 97 shifts the pattern as it repeats. For i = 1 the
            // level is 7 and the low byte 37, so the 16-bit sample is 7 * 256 + 37 = 1829.
            const uint32_t level = (i * 7 + i / 97) % 251;
            sixteen.push_back(uint16_t(level << 8 | (i * 37) % 256));
            floats.push_back(i % 11 == 0 ? 1.001f + float(i % 29) * 0.8436f : level / 250.0f);
        }
    }
    // The view points into the vector, so a render changes the samples in place; the object must
    // outlive the view and the vector must not grow meanwhile.
    PixelView View16()
    {
        return {reinterpret_cast<uint8_t*>(sixteen.data()),
                width,
                height,
                ptrdiff_t(width) * channels * 2,
                channels,
                SampleType::U16};
    }
    PixelView ViewFloat()
    {
        return {reinterpret_cast<uint8_t*>(floats.data()), width,    height,
                ptrdiff_t(width) * channels * 4,           channels, SampleType::F32};
    }
    int32_t width, height, channels;
    std::vector<uint16_t> sixteen;
    std::vector<float> floats;
};

class DeepRender : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(renderer.Load(LENSFLARE_MODULE_PATH, error)) << error;
    }
    // The module's 8-bit run on the area's 8-bit copy, and the flare it draws on black.
    void EightBitRuns(const PixelView& picture, const FlareRequest& flare, const PixelArea& area)
    {
        // The copy is kept in before because the render overwrites after. Both have the picture's
        // channel count and the area's size, while onBlack has three channels whatever the picture
        // has, so the tests index it differently.
        before = EightBitCopy(picture, area);
        after = before;
        ASSERT_EQ(renderer.Render(after.View(), flare, NeverAbort, NoProgress).error, "");
        onBlack.Allocate(area.width, area.height, 3);
        ASSERT_EQ(renderer.Render(onBlack.View(), flare, NeverAbort, NoProgress).error, "");
    }
    FlareRenderer renderer;
    PixelBuffer before, after, onBlack;
};

const FlareRequest kFlares[] = {{0, 0.3, 0.6, 140}, {3, 0.7, 0.25, 300}, {2, 0.5, 0.5, 60}};
// The second area starts away from the corner, so an offset that is forgotten or applied twice
// shows up.
const PixelArea kAreas[] = {{0, 0, 120, 80}, {17, 9, 70, 51}};

bool Inside(const PixelArea& area, int32_t x, int32_t y)
{
    // The right and bottom edges are exclusive: the area from x = 17 with width 70 ends at 86.
    return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

// Every sample of 16-bit RGB and RGBA pictures, whole and inside an area: untouched outside
// the area, in alpha and where the flare on black is 0 or the 8-bit run changed nothing; never
// darker and within a level of the 8-bit run elsewhere.
TEST_F(DeepRender, SixteenBitPicturesFollowTheRules)
{
    for (const int32_t channels : {3, 4})
        for (const FlareRequest& flare : kFlares)
            for (const PixelArea& area : kAreas) {
                SCOPED_TRACE(testing::Message() << channels << " channels, lens " << flare.lensType
                                                << ", area at " << area.x);
                DeepPictures picture(120, 80, channels);
                const std::vector<uint16_t> input = picture.sixteen;
                // Must come before the deep render, which would otherwise add its own flare to the
                // picture the references are copied from.
                EightBitRuns(picture.View16(), flare, area);
                ASSERT_EQ(
                    renderer.Render(picture.View16(), flare, NeverAbort, NoProgress, area).error,
                    "");
                int32_t changed = 0;
                for (int32_t y = 0; y < 80; ++y)
                    for (int32_t x = 0; x < 120; ++x)
                        for (int32_t c = 0; c < channels; ++c) {
                            const size_t at = (size_t(y) * 120 + x) * channels + c;
                            const uint16_t got = picture.sixteen[at], was = input[at];
                            if (!Inside(area, x, y) || c == 3) {
                                ASSERT_EQ(got, was) << x << "," << y << "," << c;
                                continue;
                            }
                            // The reference buffers start at the area's corner. In the second
                            // area, pixel (20, 10) is number 1 * 70 + 3 = 73 there, but 10 * 120 +
                            // 20 = 1220 in the picture.
                            const size_t near = (size_t(y - area.y) * area.width + x - area.x);
                            const uint8_t eight = after.pixels[near * channels + c];
                            if (onBlack.pixels[near * 3 + c] == 0 ||
                                eight == before.pixels[near * channels + c]) {
                                ASSERT_EQ(got, was) << x << "," << y << "," << c;
                                continue;
                            }
                            ASSERT_GE(got, was);
                            ASSERT_LE(std::fabs(got / 257.0 - eight), 1.0) << x << "," << y;
                            changed += got != was;
                        }
                // Without a minimum, a render that changed nothing could pass wherever the sample
                // is allowed to stay as it was.
                EXPECT_GT(changed, 1000);
            }
}

TEST_F(DeepRender, FloatPicturesFollowTheRulesAboveWhiteToo)
{
    for (const FlareRequest& flare : kFlares) {
        SCOPED_TRACE(testing::Message() << "lens " << flare.lensType);
        DeepPictures picture(120, 80, 4);
        const std::vector<float> input = picture.floats;
        const PixelArea& whole = kAreas[0];
        EightBitRuns(picture.ViewFloat(), flare, whole);
        ASSERT_EQ(renderer.Render(picture.ViewFloat(), flare, NeverAbort, NoProgress).error, "");
        int32_t brightened = 0;
        for (size_t pixel = 0; pixel < size_t(120) * 80; ++pixel)
            for (int32_t c = 0; c < 4; ++c) {
                const size_t at = pixel * 4 + c;
                const float got = picture.floats[at], was = input[at];
                // Alpha counts as unlit, which also keeps the index inside onBlack, as that buffer
                // holds no fourth channel.
                const uint8_t light = c < 3 ? onBlack.pixels[pixel * 3 + c] : 0;
                if (light == 0) {
                    // Comparing the bytes demands the identical bit pattern, stricter than float
                    // equality, which takes 0 and -0 as the same.
                    ASSERT_EQ(std::memcmp(&got, &was, 4), 0) << at;
                    continue;
                }
                ASSERT_GE(got, was) << at;
                // The 8-bit run is cut at 255 and can't serve as a reference above white, so only
                // a real gain is required. Even flare level 1 on the smallest such sample, 1.001,
                // adds about 4e-6, well over the float spacing there.
                if (was > 1) {
                    ASSERT_GT(got, was) << "light is added above white, at " << at;
                    ++brightened;
                } else {
                    ASSERT_LE(std::fabs(got * 255 - after.pixels[at]), 1.0) << at;
                }
            }
        EXPECT_GT(brightened, 100);
    }
}

TEST_F(DeepRender, AnAbortedRunLeavesTheDeepPictureAsItWas)
{
    DeepPictures picture(64, 48, 3);
    const std::vector<uint16_t> sixteen = picture.sixteen;
    const std::vector<float> floats = picture.floats;
    // The two views lie on separate vectors, so one picture serves both runs.
    for (const PixelView& view : {picture.View16(), picture.ViewFloat()})
        EXPECT_TRUE(renderer.Render(view, kFlares[0], AlwaysAbort, NoProgress).cancelled);
    EXPECT_EQ(picture.sixteen, sixteen);
    EXPECT_EQ(std::memcmp(picture.floats.data(), floats.data(), floats.size() * 4), 0);
}

TEST_F(DeepRender, AnAreaOutsideTheDeepPictureIsRefused)
{
    DeepPictures picture(64, 48, 3);
    const std::vector<uint16_t> input = picture.sixteen;
    // In turn: a start left of the picture, a right edge at 65 of 64, a bottom edge at 49 of 48,
    // and no width at all.
    for (const PixelArea area : {PixelArea{-1, 0, 10, 10}, PixelArea{60, 0, 5, 10},
                                 PixelArea{0, 40, 10, 9}, PixelArea{0, 0, 0, 10}})
        EXPECT_EQ(renderer.Render(picture.View16(), kFlares[0], NeverAbort, NoProgress, area).error,
                  "the area " + AreaText(area) + " lies outside the 64 x 48 image");
    EXPECT_EQ(picture.sixteen, input);
}

} // namespace
